#!/usr/bin/env bash
# A private PipeWire server with one null sink "test", reached through its
# PulseAudio protocol (pipewire-pulse), as on most desktops today: the same
# sound tests that run on pulse_server.sh run here too.
#
#   pipewire_server.sh start DIR   start it (stopping one left in DIR before)
#   pipewire_server.sh stop DIR    stop it; quiet when nothing runs
#   pipewire_server.sh kill-wireplumber DIR    kill its session manager (SIGKILL)
#   pipewire_server.sh start-wireplumber DIR   start it again
#
# Clients reach it with PULSE_SERVER=unix:DIR/run/pulse/native.
#
# Four processes, each detached (detached_process.sh): a session bus of its
# own (WirePlumber exits without one), the PipeWire daemon, WirePlumber as
# its session manager, and pipewire-pulse. They see only the environment
# built below, so no runtime directory, bus or configuration of the caller's
# desktop session reaches them, and WirePlumber is told to leave every
# device alone: nothing reaches a real sound card, camera or Bluetooth.
set -euo pipefail

usage() {
  echo "usage: $0 start|stop|kill-wireplumber|start-wireplumber DIR" >&2
  exit 2
}
[[ $# -eq 2 && -n $2 ]] || usage
command=$1
dir=$2

bus_pid_file=$dir/bus.pid
pipewire_pid_file=$dir/pipewire.pid
wireplumber_pid_file=$dir/wireplumber.pid
pulse_pid_file=$dir/pipewire-pulse.pid
export PULSE_SERVER=unix:$dir/run/pulse/native

# shellcheck source=tests/support/detached_process.sh
source "$(dirname "$0")/detached_process.sh"

# All the environment the four processes get.
server_env=(env -i PATH="$PATH" HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run"
  DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/run/bus")

stop() {
  # Clients before what they are clients of.
  stop_process "$pulse_pid_file" pipewire-pulse
  stop_process "$wireplumber_pid_file" wireplumber
  stop_process "$pipewire_pid_file" pipewire
  stop_process "$bus_pid_file" dbus-daemon
}

fail() {
  echo "pipewire_server.sh: $1; logs:" >&2
  for log in bus pipewire wireplumber pipewire-pulse; do
    echo "--- $dir/$log.log" >&2
    cat "$dir/$log.log" >&2 || true
  done
  stop
  exit 1
}

# Fails unless all four still run.
check_running() {
  is_running "$bus_pid_file" dbus-daemon || fail "the session bus exited"
  is_running "$pipewire_pid_file" pipewire || fail "pipewire exited"
  is_running "$wireplumber_pid_file" wireplumber || fail "wireplumber exited"
  is_running "$pulse_pid_file" pipewire-pulse || fail "pipewire-pulse exited"
}

# Waits up to 10 s for socket $1 to appear while program $2 (pid file $3) runs.
wait_for_socket() {
  local socket=$1 program=$2 pid_file=$3
  for _ in $(seq 100); do
    [[ -S $socket ]] && return 0
    is_running "$pid_file" "$program" || fail "$program exited"
    sleep 0.1
  done
  fail "$program did not open $socket within 10 s"
}

# Loaded after Debian's own WirePlumber settings (50-*) and before they take
# effect (90-enable-all): the device monitors stay off.
write_wireplumber_settings() {
  local config=$dir/home/.config/wireplumber
  mkdir -p "$config/main.lua.d" "$config/bluetooth.lua.d"
  cat >"$config/main.lua.d/51-test-server-no-devices.lua" <<'EOF'
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
EOF
  echo "bluez_monitor.enabled = false" >"$config/bluetooth.lua.d/51-test-server-no-devices.lua"
}

start_wireplumber() {
  start_detached wireplumber "$wireplumber_pid_file" /dev/null "$dir/wireplumber.log" \
    "${server_env[@]}" wireplumber || fail "wireplumber did not start"
}

# As a crash would: no time to tidy up.
kill_wireplumber() {
  is_running "$wireplumber_pid_file" wireplumber || fail "wireplumber is not running"
  kill -KILL "$(<"$wireplumber_pid_file")"
  for _ in $(seq 50); do
    is_running "$wireplumber_pid_file" wireplumber || return 0
    sleep 0.1
  done
  fail "wireplumber did not end"
}

start() {
  stop
  rm -rf "${dir:?}/run" "${dir:?}/home"
  mkdir -p "$dir/run" "$dir/home"
  chmod 700 "$dir/run"
  write_wireplumber_settings

  start_detached dbus-daemon "$bus_pid_file" /dev/null "$dir/bus.log" \
    "${server_env[@]}" dbus-daemon --session --nofork --nopidfile --address="unix:path=$dir/run/bus" ||
    fail "the session bus did not start"
  wait_for_socket "$dir/run/bus" dbus-daemon "$bus_pid_file"
  start_detached pipewire "$pipewire_pid_file" /dev/null "$dir/pipewire.log" \
    "${server_env[@]}" pipewire || fail "pipewire did not start"
  wait_for_socket "$dir/run/pipewire-0" pipewire "$pipewire_pid_file"
  start_wireplumber
  start_detached pipewire-pulse "$pulse_pid_file" /dev/null "$dir/pipewire-pulse.log" \
    "${server_env[@]}" pipewire-pulse || fail "pipewire-pulse did not start"

  local answered=no
  for _ in $(seq 100); do
    check_running
    if timeout 2 pactl info >/dev/null 2>&1; then
      answered=yes
      break
    fi
    sleep 0.1
  done
  [[ $answered == yes ]] || fail "pipewire-pulse did not answer within 10 s"

  # The default sink is kept by WirePlumber, which may still be starting:
  # set it until it holds.
  for _ in $(seq 100); do
    check_running
    if ! pactl list short sinks 2>/dev/null | awk '{print $2}' | grep -qx test; then
      pactl load-module module-null-sink sink_name=test rate=48000 channels=2 >/dev/null 2>&1 || true
    fi
    pactl set-default-sink test >/dev/null 2>&1 || true
    [[ $(pactl get-default-sink 2>/dev/null) == test ]] && return 0
    sleep 0.1
  done
  fail "the null sink did not become the default within 10 s"
}

case $command in
  start) start ;;
  stop) stop ;;
  kill-wireplumber) kill_wireplumber ;;
  start-wireplumber) start_wireplumber ;;
  *) usage ;;
esac
