#!/usr/bin/env bash
# The first ./run of a fresh clone, with the packages present: the tree as
# committed (git archive of HEAD) in a new directory, ./run started there on
# a private Xvfb against a private PulseAudio server, timed from the start
# of ./run until the welcome box is on the screen. Then the box is closed
# and the board ended with Esc, and the directory removed.
#   bench/first_run.sh [RUNS]    (default 1)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-1}

work=$(mktemp -d)
xvfb=
board=
clean_up() {
  set +e
  [[ -n $board ]] && kill "$board" 2>/dev/null
  wait 2>/dev/null
  [[ -n $xvfb ]] && "$repo/tests/support/x_server.sh" stop "$work/x-server"
  "$repo/tests/support/pulse_server.sh" stop "$work/pulse" >/dev/null
  rm -rf "$work"
}
trap clean_up EXIT

"$repo/tests/support/pulse_server.sh" start "$work/pulse" >/dev/null
export PULSE_SERVER=unix:$work/pulse/run/native
DISPLAY=$("$repo/tests/support/x_server.sh" start "$work/x-server")
xvfb=yes
export DISPLAY LC_ALL=C.UTF-8

for run in $(seq "$runs"); do
  rm -rf "$work/clone"
  mkdir "$work/clone"
  git -C "$repo" archive HEAD | tar -x -C "$work/clone"
  start=$(date +%s.%N)
  "$work/clone/run" >"$work/run.log" 2>&1 &
  board=$!
  welcome=$(timeout 120 xdotool search --sync --onlyvisible --name '^提示$' | head -n1)
  shown=$(date +%s.%N)
  [[ -n $welcome ]] || { cat "$work/run.log" >&2; exit 1; }
  printf 'run %d: welcome box after %.1f s (load average %s)\n' "$run" "$(awk "BEGIN { print $shown - $start }")" \
    "$(cut -d' ' -f1 /proc/loadavg)"
  xdotool windowfocus --sync "$welcome" key Return
  main=$(timeout 20 xdotool search --sync --onlyvisible --name '^Vemmora' | head -n1)
  xdotool windowfocus --sync "$main" key Escape
  wait "$board"
  board=
done
