#!/usr/bin/env bash
# A private PulseAudio server with one null sink "test", for tests that must
# be heard: nothing reaches a real device, and recording test.monitor gives
# back exactly what the tests played.
#
#   pulse_server.sh start DIR   start it (stopping one left in DIR before)
#   pulse_server.sh stop DIR    stop it; quiet when nothing runs
#
# Clients reach it with PULSE_SERVER=unix:DIR/run/native.
#
# `start` runs as a ctest fixture test, so the server and the keeper are
# detached into sessions of their own, with every standard stream redirected:
# the script returns while they keep running.
set -euo pipefail

usage() {
  echo "usage: $0 start|stop DIR" >&2
  exit 2
}
[[ $# -eq 2 && -n $2 ]] || usage
command=$1
dir=$2

server_pid_file=$dir/server.pid
keeper_pid_file=$dir/keeper.pid
export PULSE_SERVER=unix:$dir/run/native

# True while the process in pid file $1 runs and is still the program $2
# (a pid left from an earlier boot or run may belong to something else now).
is_running() {
  local pid_file=$1 program=$2 pid state
  [[ -f $pid_file ]] || return 1
  pid=$(<"$pid_file")
  [[ $(cat "/proc/$pid/comm" 2>/dev/null) == "$program" ]] || return 1
  # A zombie nobody has reaped yet no longer plays or records.
  state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null || true)
  [[ -n $state && $state != Z ]]
}

# Stops the process in pid file $1 if it is still program $2: TERM, up to
# 5 s to exit, then KILL.
stop_process() {
  local pid_file=$1 program=$2 pid
  if is_running "$pid_file" "$program"; then
    pid=$(<"$pid_file")
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 50); do
      is_running "$pid_file" "$program" || break
      sleep 0.1
    done
    if is_running "$pid_file" "$program"; then
      kill -KILL "$pid" 2>/dev/null || true
      for _ in $(seq 20); do
        is_running "$pid_file" "$program" || break
        sleep 0.1
      done
    fi
  fi
  rm -f "$pid_file"
}

stop() {
  # The keeper first: it is a client of the server.
  stop_process "$keeper_pid_file" parec
  stop_process "$server_pid_file" pulseaudio
}

fail() {
  echo "pulse_server.sh: $1; server log $dir/pa.log:" >&2
  cat "$dir/pa.log" >&2 || true
  stop
  exit 1
}

# Runs the rest of the arguments detached in a new session, with its pid in
# file $2, its standard output to file $3 and its errors to file $4, and
# returns once that process has become program $1.
start_detached() {
  local program=$1 pid_file=$2 out=$3 err=$4
  shift 4
  # The inner shell writes its own pid, and `exec` keeps it for the program.
  # shellcheck disable=SC2016  # $$ and $@ are the inner shell's
  setsid bash -c 'echo $$ >"$0"; exec "$@"' "$pid_file" "$@" </dev/null >"$out" 2>"$err" &
  for _ in $(seq 50); do
    is_running "$pid_file" "$program" && return 0
    sleep 0.1
  done
  return 1
}

start() {
  stop
  rm -rf "${dir:?}/run" "${dir:?}/home"
  mkdir -p "$dir/run" "$dir/home"
  # The server refuses a runtime directory others could write to.
  chmod 700 "$dir/run"

  # Realtime scheduling off: as root the realtime thread gets a CPU limit and
  # is killed under load. norewinds=1: some clients stall at start otherwise.
  start_detached pulseaudio "$server_pid_file" /dev/null "$dir/pa.log" \
    env HOME="$dir/home" PULSE_RUNTIME_PATH="$dir/run" XDG_RUNTIME_DIR="$dir/run" \
    DBUS_SESSION_BUS_ADDRESS= \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit=yes \
    --realtime=no --high-priority=no --log-target=stderr \
    -L "module-null-sink sink_name=test rate=48000 channels=2 norewinds=1" \
    -L "module-native-protocol-unix socket=$dir/run/native auth-anonymous=1" ||
    fail "the server did not start"

  local answered=no
  for _ in $(seq 100); do
    is_running "$server_pid_file" pulseaudio || fail "the server exited"
    if timeout 2 pactl info >/dev/null 2>&1; then
      answered=yes
      break
    fi
    sleep 0.1
  done
  [[ $answered == yes ]] || fail "the server did not answer within 10 s"

  # An idle null sink renders in 2-second blocks: recordings lose their start
  # and streams start late. A recorder held on the monitor all along keeps
  # the sink rendering in 10 ms steps.
  start_detached parec "$keeper_pid_file" /dev/null "$dir/keeper.log" \
    parec -d test.monitor --latency-msec=10 --raw ||
    fail "the keeper recorder did not start"
  for _ in $(seq 100); do
    is_running "$keeper_pid_file" parec || fail "the keeper recorder exited: $(cat "$dir/keeper.log")"
    if [[ -n $(pactl list short source-outputs 2>/dev/null) ]]; then
      return 0
    fi
    sleep 0.1
  done
  fail "the keeper recorder did not connect within 10 s"
}

case $command in
  start) start ;;
  stop) stop ;;
  *) usage ;;
esac
