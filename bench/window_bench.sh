#!/usr/bin/env bash
# What the board's window costs beside a bare Qt window that shows the same:
# bare_qt_window puts the board's captions at their places in the same CJK
# fonts with Qt's own widgets and runs the clock and the marquee at the same
# rates with the same texts. Time to the first painted frame, resident
# memory, idle CPU.
# Each program runs RUNS times (default 5), each time on a fresh private
# Xvfb; sfxboard also gets a fresh private PulseAudio server so its audio
# engine has somewhere to connect. Prints table rows: median and range.
#
#   bench/window_bench.sh SFXBOARD BARE_QT_WINDOW WORK_DIR [RUNS]
#
# First frame: from just before exec to the first grab (xwd) of the mapped
# window whose pixels are not all one colour; polled without pause, so the
# figure includes up to one poll (an xwd + convert, about 50 ms).
# For sfxboard that window is the welcome box, its first sight at start.
# Memory: VmRSS at the first frame and at the end of the idle stretch below;
# each program's /proc/PID/smaps then is kept as WORK_DIR/KIND-RUN.smaps, for
# bench/rss_by_mapping.py to say where the difference lies.
# CPU: utime + stime of all threads over 10 s of idle running with both timers
# on, as % of one core (1 tick = 0.1 % here); the stretch starts 1 s after
# the welcome box closed (for the bare window, after its first frame).
# SETTLE_SECONDS and IDLE_SECONDS change those two (e.g. 20 and 30: past the
# marquee's first cycle, whose captions and glyphs are all new, and in finer
# steps).
set -euo pipefail
[[ $# -ge 3 ]] || { echo "usage: $0 SFXBOARD BARE_QT_WINDOW WORK_DIR [RUNS]" >&2; exit 2; }
board_program=$1
bare_program=$2
work=$3
runs=${4:-5}
repo=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$work"
idle_seconds=${IDLE_SECONDS:-10}
settle_seconds=${SETTLE_SECONDS:-1}
ticks_per_second=$(getconf CLK_TCK)

now_ns() { date +%s%N; }
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
# utime + stime (fields 14 and 15; the name in field 2 holds no spaces here).
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# A window grab counts as painted once its pixels are not all one colour.
painted() {
  local spread
  spread=$(xwd -silent -id "$1" 2>/dev/null | /usr/bin/convert xwd:- -format '%[fx:standard_deviation]' info: 2>/dev/null) || return 1
  [[ -n $spread && $spread != 0 ]]
}

xvfb=
pid=
server_dir=
cleanup() {
  [[ -n $pid ]] && { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
  [[ -n $xvfb ]] && "$repo/tests/support/x_server.sh" stop "$xvfb"
  [[ -n $server_dir ]] && "$repo/tests/support/pulse_server.sh" stop "$server_dir"
  pid='' xvfb='' server_dir=''
}
trap cleanup EXIT

# measure KIND RUN: one run; appends "first_ms rss_start_kb rss_later_kb cpu_percent".
measure() {
  local kind=$1 run=$2 program title window started
  xvfb=$work/x-server-$kind-$run
  DISPLAY=$("$repo/tests/support/x_server.sh" start "$xvfb")
  export DISPLAY LC_ALL=C.UTF-8
  if [[ $kind == sfxboard ]]; then
    program=$board_program title='^提示$'
    server_dir=$work/pulse-$run
    "$repo/tests/support/pulse_server.sh" start "$server_dir"
    export PULSE_SERVER=unix:$server_dir/run/native
  else
    program=$bare_program title='^bare_qt_window$'
    unset PULSE_SERVER
  fi

  started=$(now_ns)
  "$program" >"$work/$kind-$run.log" 2>&1 &
  pid=$!
  window=
  until [[ -n $window ]] && painted "$window"; do
    kill -0 "$pid" 2>/dev/null || { echo "$kind exited early, see $work/$kind-$run.log" >&2; return 1; }
    window=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -n1 || true)
  done
  local first_ms=$((($(now_ns) - started) / 1000000))
  local rss_start
  rss_start=$(rss_kb "$pid")

  if [[ $kind == sfxboard ]]; then
    xdotool windowfocus --sync "$window" key Return
    timeout 20 xdotool search --sync --onlyvisible --name '^Vemmora音频简易音效助手 V1.2$' >/dev/null
    while xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; do sleep 0.05; done
  fi
  sleep "$settle_seconds" # past the start's own work: layout, font loading, the first stream
  local before after
  before=$(cpu_ticks "$pid")
  sleep "$idle_seconds"
  after=$(cpu_ticks "$pid")
  local rss_later
  rss_later=$(rss_kb "$pid")
  cp "/proc/$pid/smaps" "$work/$kind-$run.smaps"
  local cpu
  cpu=$(awk -v t=$((after - before)) -v hz="$ticks_per_second" -v s="$idle_seconds" \
    'BEGIN { printf "%.2f", 100 * t / hz / s }')
  echo "$first_ms $rss_start $rss_later $cpu" >>"$work/$kind.figures"
  cleanup
}

# column FILE N: "median (low-high)" of column N.
column() {
  sort -g -k"$2,$2" "$1" | awk -v n="$2" '{ v[NR] = $n }
    END { printf "%s (%s-%s)", v[int((NR + 1) / 2)], v[1], v[NR] }'
}
median() { sort -g -k"$2,$2" "$1" | awk -v n="$2" '{ v[NR] = $n } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.1fx", a / b; else print "-" }'; }

for kind in bare sfxboard; do
  rm -f "$work/$kind.figures"
  for ((run = 1; run <= runs; run++)); do
    echo "window_bench: $kind, run $run of $runs" >&2
    measure "$kind" "$run"
  done
done

bare=$work/bare.figures board=$work/sfxboard.figures
row() { # NAME COLUMN UNIT GOAL
  echo "| $1 | $(column "$board" "$2") $3 | $(column "$bare" "$2") $3 |" \
    "$(ratio "$(median "$board" "$2")" "$(median "$bare" "$2")")${4:+, $4} |"
}
echo "| figure, median (range) of $runs | sfxboard | bare Qt window | ratio |"
echo "|---|---|---|---|"
row "start to first painted frame" 1 ms
row "resident memory at the first frame" 2 kB
row "resident memory after ${idle_seconds} s idle" 3 kB
row "CPU, ${idle_seconds} s idle, both timers on" 4 "% of a core" "goal < 0.5 %"
