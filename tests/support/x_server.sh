#!/usr/bin/env bash
# A private X server (Xvfb) for the tests that drive a window: a display of
# its own, never one that another X server on the machine answers on.
#
#   x_server.sh start DIR [SCREEN]   start it (stopping one left in DIR
#                                    before) and print its display, ":N",
#                                    once it answers; SCREEN is Xvfb's
#                                    WxHxD, 1024x768x24 unless given
#   x_server.sh stop DIR             stop it; quiet when nothing runs
#
# Xvfb's own -displayfd picks a display by lock files alone. Those live in
# /tmp, but an X client tries the abstract socket @/tmp/.X11-unix/XN first,
# and abstract sockets belong to the network namespace, not the file system:
# the X server of a chroot, a container or another user's /tmp can hold
# display N while its lock file is nowhere to be seen, and the test would
# then drive that server's windows. So a display counts as free only when no
# lock file, no socket file and no abstract socket has its number, and a
# started server counts only once the abstract socket is its own. A server
# that loses a race for its display to another one starting at the same
# moment exits at once: the next free display is tried then.
set -euo pipefail

usage() {
  echo "usage: $0 start DIR [WxHxD] | stop DIR" >&2
  exit 2
}
[[ $# -ge 2 && -n $2 ]] || usage
command=$1
dir=$2
screen=${3:-1024x768x24}

pid_file=$dir/xvfb.pid
ready_file=$dir/display
log=$dir/xvfb.log

# shellcheck source=tests/support/detached_process.sh
source "$(dirname "$0")/detached_process.sh"

# Whether any X server on this machine holds display $1.
display_taken() {
  local n=$1
  [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && return 0
  grep -qE " @?/tmp/\.X11-unix/X$n\$" /proc/net/unix
}

# Whether the abstract socket of display $1 is one the process $2 listens on.
socket_is_ours() {
  local n=$1 pid=$2 inode
  for inode in $(awk -v name="@/tmp/.X11-unix/X$n" '$8 == name { print $7 }' /proc/net/unix); do
    find "/proc/$pid/fd" -lname "socket:\[$inode\]" 2>/dev/null | grep -q . && return 0
  done
  return 1
}

stop() {
  stop_process "$pid_file" Xvfb
}

# Starts Xvfb on display $1 and waits for it: 0 when it answers as our own,
# 1 when it lost the display to another server (try the next one), and the
# script ends with Xvfb's own words for anything else.
start_on() {
  local n=$1
  rm -f "$ready_file"
  # Xvfb writes the number to the -displayfd once it accepts clients.
  # -noreset: a server resets when its last client leaves, closing every
  # connection still being set up, so a test's first client (a window
  # manager started just after a probe) could be turned away.
  start_detached Xvfb "$pid_file" "$ready_file" "$log" \
    Xvfb ":$n" -displayfd 1 -nolisten tcp -noreset -screen 0 "$screen" || true
  local deadline=$((SECONDS + 60))
  while [[ ! -s $ready_file ]]; do
    if ! is_running "$pid_file" Xvfb; then
      if grep -qE 'already running|Cannot establish any listening sockets|Cannot write display number' "$log"; then
        return 1
      fi
      echo "x_server.sh: Xvfb on :$n exited; its words:" >&2
      cat "$log" >&2
      exit 1
    fi
    if ((SECONDS > deadline)); then
      echo "x_server.sh: Xvfb on :$n did not answer within 60 s; its words:" >&2
      cat "$log" >&2
      stop
      exit 1
    fi
    sleep 0.05
  done
  if ! socket_is_ours "$n" "$(<"$pid_file")"; then
    stop
    return 1
  fi
}

start() {
  stop
  mkdir -p "$dir"
  local n=$((100 + RANDOM % 800)) attempt
  for attempt in $(seq 20); do
    while display_taken "$n"; do n=$((n >= 999 ? 100 : n + 1)); done
    if start_on "$n"; then
      echo ":$n"
      return 0
    fi
    n=$((n >= 999 ? 100 : n + 1))
  done
  echo "x_server.sh: no free display after 20 tries; Xvfb's last words:" >&2
  cat "$log" >&2
  exit 1
}

case $command in
  start) start ;;
  stop) stop ;;
  *) usage ;;
esac
