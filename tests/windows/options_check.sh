#!/usr/bin/env bash
# The command line's options in the Windows build, under Wine: --list prints
# the clip buttons as on Linux, --play and --stop say that Windows has no
# session bus and exit with 1, and a bad N is refused with 2.
#
#   options_check.sh SFXBOARD_EXE
#
# Needs WINEPREFIX (set up by wine_prefix.sh) and DISPLAY, which stays set:
# the first Wine process of a session sets the display up for every later
# one, the program check's window included.
set -euo pipefail
[[ $# -eq 1 ]] || { echo "usage: $0 SFXBOARD_EXE" >&2; exit 2; }
exe=$1

fail() {
  echo "options_check: FAILED: $1" >&2
  exit 1
}

# run ARGS...: sets $code, $out (CR removed: the Windows C runtime's text
# mode) and $err.
run() {
  local err_file
  err_file=$(mktemp)
  code=0
  out=$(wine "$exe" "$@" 2>"$err_file") || code=$?
  out=${out//$'\r'/}
  err=$(tr -d '\r' <"$err_file")
  rm -f "$err_file"
}

run --list
[[ $code -eq 0 ]] || fail "--list exits with $code"
[[ $(wc -l <<<"$out") -eq 87 ]] || fail "--list prints $(wc -l <<<"$out") lines, not 87"
grep -qx $'70\t刮痧转场' <<<"$out" || fail "--list has no line for 按钮70"
! grep -q $'^7\t' <<<"$out" || fail "--list lists 按钮7"

for option in "--play 70" --stop; do
  # shellcheck disable=SC2086
  run $option
  [[ $code -eq 1 ]] || fail "$option exits with $code, not 1"
  [[ $err == *"Windows has no session bus"* ]] || fail "$option says: $err"
done

run --play 7
[[ $code -eq 2 ]] || fail "--play 7 exits with $code, not 2"
[[ $err == *"no clip button 7"* ]] || fail "--play 7 says: $err"
echo "options_check: passed"
