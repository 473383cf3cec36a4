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
# The server and the keeper run detached (detached_process.sh): the script
# returns while they keep running.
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

# shellcheck source=tests/support/detached_process.sh
source "$(dirname "$0")/detached_process.sh"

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

start() {
  stop
  rm -rf "${dir:?}/run" "${dir:?}/home"
  mkdir -p "$dir/run" "$dir/home"
  # The server refuses a runtime directory others could write to.
  chmod 700 "$dir/run"

  # Realtime scheduling off: as root the realtime thread gets a CPU limit and
  # is killed under load. norewinds=1: some clients stall at start otherwise.
  # Its configuration and state stay in its own home: XDG folders named by
  # the caller (a desktop's, or a test's for the board) are not the server's.
  start_detached pulseaudio "$server_pid_file" /dev/null "$dir/pa.log" \
    env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME \
    HOME="$dir/home" PULSE_RUNTIME_PATH="$dir/run" XDG_RUNTIME_DIR="$dir/run" \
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
