#!/usr/bin/env bash
# Takes the picture of the running window in README: build/sfxboard on a
# private Xvfb, the welcome box closed with Return as a user would, then the
# main window alone, once the clock shows and the marquee is well under way.
#   tools/screenshot.sh [PROGRAM] [PNG]    (defaults: build/sfxboard docs/window.png)
# A Windows build's sfxboard.exe runs under Wine: give WINEPREFIX (a prefix
# made by tests/windows/wine_prefix.sh, its Wine session not running) and
# LOCPATH (holding zh_CN.UTF-8, as tests/windows/program_check.sh compiles it).
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/sfxboard}
picture=${2:-docs/window.png}

x_dir=$(mktemp -d)
DISPLAY=$(tests/support/x_server.sh start "$x_dir")
export DISPLAY
runner=(env LC_ALL=C.UTF-8)
if [[ $program == *.exe ]]; then
  # The GBK texts need Wine's ANSI code page 936, which the zh_CN locale gives.
  runner=(env LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 WINEDEBUG=-all wine)
fi
"${runner[@]}" "$program" 2>/dev/null &
board=$!
trap 'kill "$board" 2>/dev/null || true; wait 2>/dev/null || true; tests/support/x_server.sh stop "$x_dir"; rm -rf "$x_dir"' EXIT

welcome=$(timeout 20 xdotool search --sync --onlyvisible --name '^提示$' | head -n1)
xdotool windowfocus --sync "$welcome" key Return
main=$(timeout 20 xdotool search --sync --onlyvisible --name '^Vemmora音频简易音效助手 V1.2$' | head -n1)
sleep 6  # a few clock ticks, and the advert line about 40 bytes in
# ImageMagick's own convert: /usr/local/bin may hold a stand-in.
xwd -silent -id "$main" | /usr/bin/convert xwd:- "$picture"
echo "wrote $picture"
