#!/usr/bin/env bash
# Font settings a Wine prefix needs before the program's window can be read:
# the window's Windows faces (宋体, 楷体, 黑体 and their Latin names) are
# substituted by the installed Debian fonts of the same style, and the dialog
# faces Wine draws message boxes with link to a CJK font, so Chinese text
# never shows as boxes.
#
#   wine_fonts.sh PREFIX   (with DISPLAY set: Wine needs it from its first call)
#
# Written as one UTF-16 .reg file (regedit reads non-ASCII names only so) and
# imported in a single Wine call.
set -euo pipefail
[[ $# -eq 1 ]] || { echo "usage: $0 PREFIX" >&2; exit 2; }
export WINEPREFIX=$1 WINEDEBUG=${WINEDEBUG:--all}

reg=$WINEPREFIX/sfx_fonts.reg
# A REG_MULTI_SZ value in .reg notation: hex(7) over UTF-16LE, each string
# and the list ending in a 0 character.
multi_sz() {
  printf '%s\0' "$@" | iconv -f UTF-8 -t UTF-16LE | od -An -v -tx1 | tr -s ' \n' ',,' | sed 's/^,//; s/,$/,00,00/'
}
cjk_link=$(multi_sz "uming.ttc,AR PL UMing CN" "wqy-zenhei.ttc,WenQuanYi Zen Hei")
{
  printf '\xef\xbb\xbf'  # iconv keeps the byte-order mark, which regedit needs
  cat <<REG
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]
"宋体"="AR PL UMing CN"
"SimSun"="AR PL UMing CN"
"楷体"="AR PL UKai CN"
"KaiTi"="AR PL UKai CN"
"黑体"="WenQuanYi Zen Hei"
"SimHei"="WenQuanYi Zen Hei"

[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink]
"Tahoma"=hex(7):$cjk_link
"MS Shell Dlg"=hex(7):$cjk_link
"MS Shell Dlg 2"=hex(7):$cjk_link
"Microsoft Sans Serif"=hex(7):$cjk_link
REG
} | iconv -f UTF-8 -t UTF-16LE >"$reg"
wine regedit /S "$reg"
wineserver -w
