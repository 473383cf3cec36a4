#!/usr/bin/env bash
# The board's start with every clip button given a sound of its own, beside
# its start with none: from just before exec to the welcome box mapped (a
# window titled 提示 visible, xdotool polling), on a private Xvfb and
# PulseAudio server, RUNS times each (default 7), alternating. The 87
# sounds are the bank's own clips written out by the generator and given
# with `sfxboard --assign`. Prints median and range of each, in ms.
#
#   bench/own_sounds_start.sh SFXBOARD SFX_CLIPGEN WORK_DIR [RUNS]
set -euo pipefail
[[ $# -ge 3 ]] || { echo "usage: $0 SFXBOARD SFX_CLIPGEN WORK_DIR [RUNS]" >&2; exit 2; }
board=$1
clipgen=$2
work=$3
runs=${4:-7}
repo=$(cd "$(dirname "$0")/.." && pwd)
rm -rf "$work"
mkdir -p "$work/sounds"
export LANG=C.UTF-8 LC_ALL=C.UTF-8

display=$("$repo/tests/support/x_server.sh" start "$work/x")
"$repo/tests/support/pulse_server.sh" start "$work/pulse" >/dev/null
trap '"$repo/tests/support/x_server.sh" stop "$work/x"; "$repo/tests/support/pulse_server.sh" stop "$work/pulse" >/dev/null' EXIT
export DISPLAY=$display PULSE_SERVER=unix:$work/pulse/run/native

# The assigned home: button N gets one of the bank's clips as a file.
export XDG_CONFIG_HOME=$work/assigned/config XDG_DATA_HOME=$work/assigned/data
n=0
while read -r button caption; do
  n=$((n % 86 + 1))
  "$clipgen" --wav "$n" "$work/sounds/$button.wav"
  "$board" --assign "$button" "$work/sounds/$button.wav"
done < <(XDG_CONFIG_HOME=$work/none/config XDG_DATA_HOME=$work/none/data "$board" --list)
[[ $("$board" --list | grep -c '	[0-9]*$') -eq 87 ]] || { echo "not every button took its sound" >&2; exit 1; }

# ms from exec to the welcome box, for the board with the given homes.
start_once() {
  XDG_CONFIG_HOME=$work/$1/config XDG_DATA_HOME=$work/$1/data
  export XDG_CONFIG_HOME XDG_DATA_HOME
  local t0 t1 pid
  t0=$(date +%s%N)
  "$board" 2>/dev/null &
  pid=$!
  until xdotool search --onlyvisible --name '^提示$' >/dev/null 2>&1; do :; done
  t1=$(date +%s%N)
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  echo $(((t1 - t0) / 1000000))
}

declare -A times=([none]="" [assigned]="")
for ((run = 0; run < runs; run++)); do
  for kind in none assigned; do times[$kind]+="$(start_once "$kind") "; done
done
for kind in none assigned; do
  sorted=$(tr ' ' '\n' <<<"${times[$kind]}" | grep . | sort -n)
  count=$(wc -l <<<"$sorted")
  median=$(sed -n "$(((count + 1) / 2))p" <<<"$sorted")
  echo "| start to the welcome box, $kind | $median ms ($(head -1 <<<"$sorted")-$(tail -1 <<<"$sorted")) |"
done
