#!/usr/bin/env bash
# Makes the Wine prefix the Windows build's tests run in, once per build
# directory: wine_prefix.sh PREFIX. A fresh prefix takes about 10 s and
# 700 MB, so a prefix that is already set up is left as it is (delete it to
# start over).
#
# DISPLAY must be set: Wine's session (its wineserver and desktop process)
# keeps the display it started with, and a session started without one
# cannot open windows later.
set -euo pipefail

usage() {
  echo "usage: $0 PREFIX" >&2
  exit 2
}
[[ $# -eq 1 && $1 == /* ]] || usage
prefix=$1
ready=$prefix/.sfx-prefix-ready
[[ -f $ready ]] && exit 0

if [[ -z ${DISPLAY:-} ]]; then
  echo "wine_prefix.sh: DISPLAY is not set; start an X server (Xvfb) first" >&2
  exit 1
fi
export WINEPREFIX=$prefix WINEDEBUG=-all
# No Mono or Gecko: the programs need neither, and their installers would
# ask to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="

echo "wine_prefix.sh: creating the Wine prefix $prefix"
rm -rf "$prefix"
mkdir -p "$prefix"
# Its log stays in the prefix; shown when it fails. (Without 32-bit Wine it
# always says it cannot open syswow64's rundll32.exe: harmless.)
if ! wineboot --init >"$prefix/wineboot.log" 2>&1 || ! wineserver -w; then
  echo "wine_prefix.sh: wineboot failed:" >&2
  cat "$prefix/wineboot.log" >&2
  exit 1
fi

reg_add() {
  wine reg add "$1" /v "$2" /t "$3" /d "$4" /f >/dev/null
}

# --- Sound: PulseAudio only, so Wine does not try ALSA devices first (there
# are none here); the server is the one $PULSE_SERVER names at run time.
reg_add 'HKCU\Software\Wine\Drivers' Audio REG_SZ pulse

# --- Windows: without a window manager, a window Wine lets the manager
# handle costs about 2 s as it closes.
reg_add 'HKCU\Software\Wine\X11 Driver' Managed REG_SZ N

# --- Fonts of the program's window: its Windows faces and the message boxes'
# dialog faces mapped to the installed CJK fonts (wine_fonts.sh).
"$(dirname "$0")/wine_fonts.sh" "$prefix"

wineserver -w
touch "$ready"
