#!/usr/bin/env bash
# The Windows program as a user meets it, under Wine on the test display:
# the window appears centred with its title and outer size, the welcome box
# closes with Return, the keys reach the window at once with the focus on
# 停止播放, Tab and the arrow keys move the dotted focus rectangle in reading
# order and across the grid, the buttons take the XP-like look, a click on a
# clip button is heard on the test sink and Space on 停止播放 silences it, and
# Esc ends the program with exit code 0.
#
#   program_check.sh SFXBOARD_EXE WORK_DIR
#
# Needs DISPLAY (the display the prefix's Wine session runs on), WINEPREFIX
# (set up by wine_prefix.sh) and PULSE_SERVER with SFX_TEST_SINK (the private
# test server). WORK_DIR keeps the recording, Wine's output and the locale.
#
# Code page: the program hands its GBK texts to the A-functions, which read
# them in the ANSI code page; Wine takes that code page from the Unix locale,
# so the program runs under zh_CN.UTF-8 (code page 936). The locale is
# compiled once into WORK_DIR/locale with localedef and found through
# LOCPATH, so the system's locale list stays as it is.
set -euo pipefail

usage() {
  echo "usage: $0 SFXBOARD_EXE WORK_DIR" >&2
  exit 2
}
[[ $# -eq 2 ]] || usage
exe=$1
work=$2
for variable in DISPLAY WINEPREFIX PULSE_SERVER SFX_TEST_SINK; do
  [[ -n ${!variable:-} ]] || { echo "program_check: $variable is not set" >&2; exit 2; }
done
mkdir -p "$work"

fail() {
  echo "program_check: FAILED: $1" >&2
  echo "program_check: Wine's output ($work/wine.log):" >&2
  tail -n 20 "$work/wine.log" >&2 || true
  exit 1
}

# The board's texts, as xdotool sees them: Wine names X windows in UTF-8.
title='Vemmora音频简易音效助手 V1.2'
welcome_title='提示'
# Wine's fixed frame is 3 px on each side and its caption bar 19 px, so the
# client area starts 3 px right of and 22 px below the window's corner.
client_left=3 client_top=22
# 按钮1 covers client x -1 to 62, y 16 to 39 (its group box lies at x -1).
button_x=$((client_left + 31)) button_y=$((client_top + 28))
rate=48000 frame_bytes=4  # the recording: s16le stereo

export LOCPATH=$work/locale
if [[ ! -d $LOCPATH/zh_CN.UTF-8 ]]; then
  mkdir -p "$LOCPATH"
  localedef -i zh_CN -f UTF-8 "$LOCPATH/zh_CN.UTF-8"
fi

recording=$work/monitor.raw
parec -d "$SFX_TEST_SINK.monitor" --format=s16le --rate=$rate --channels=2 --raw --latency-msec=10 "$recording" &
recorder=$!
LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 wine "$exe" >"$work/wine.log" 2>&1 &
program=$!
cleanup() {
  kill "$recorder" 2>/dev/null || true
  if kill -0 "$program" 2>/dev/null; then kill "$program" 2>/dev/null || true; fi
}
trap cleanup EXIT

# find_window PATTERN SECONDS: the mapped X window whose whole name matches
# (Wine names a window before it maps it, and focusing an unmapped window is
# an X error).
find_window() {
  timeout "$2" xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1
}

echo "program_check: waiting for the window"
window=$(find_window "$title" 60) || true
[[ -n $window ]] || fail "no window titled '$title' within 60 s"
geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/ *Geometry: //p')
[[ $geometry == 579x520 ]] || fail "the window is $geometry, not 579x520"
# Centred on the screen by its outer size.
read -r screen_width screen_height < <(xdotool getdisplaygeometry)
position=$(xdotool getwindowgeometry "$window" | sed -n 's/ *Position: \([0-9]*,[0-9]*\).*/\1/p')
centred="$(((screen_width - 579) / 2)),$(((screen_height - 520) / 2))"
[[ $position == "$centred" ]] || fail "the window is at $position, not centred at $centred"
echo "program_check: window '$title', $geometry at $position"

box=$(find_window "$welcome_title" 20) || true
[[ -n $box ]] || fail "no welcome box '$welcome_title' within 20 s"
xdotool windowfocus --sync "$box"
xdotool key Return
for _ in $(seq 50); do
  [[ -z $(xdotool search --name "^$welcome_title\$" 2>/dev/null) ]] && break
  sleep 0.1
done
[[ -z $(xdotool search --name "^$welcome_title\$" 2>/dev/null) ]] || fail "Return did not close the welcome box"
echo "program_check: welcome box closed"

# The XP-like look is on once the welcome box has been shown: 按钮2's top
# edge (client x 94, y 16) is its dark green outline.
outline=$(xwd -silent -id "$window" | /usr/bin/convert xwd:- -crop "1x1+$((client_left + 94))+$((client_top + 16))" \
  -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | head -n 1)
[[ $outline == '#376206' ]] || fail "按钮2's outline is $outline, not the XP-like look's #376206"
echo "program_check: buttons in the XP-like look"

# focused_button NAME:LEFT:TOP:WIDTH...: which of the buttons (client area
# rectangles) shows the dotted focus rectangle, 3 pixels inside its edge:
# dark pixels every other pixel along its top line.
focused_button() {
  xwd -silent -id "$window" | /usr/bin/convert xwd:- -depth 8 "$work/grab.rgb"
  /usr/bin/python3 - "$work/grab.rgb" "$(xdotool getwindowgeometry "$window" | sed -n 's/ *Geometry: //p')" \
    "$client_left" "$client_top" "$@" <<'PY'
import sys
import numpy as np

width, height = (int(n) for n in sys.argv[2].split("x"))
image = np.fromfile(sys.argv[1], dtype=np.uint8)[: width * height * 3].reshape(height, width, 3)
grey = image.mean(axis=2)
left0, top0 = int(sys.argv[3]), int(sys.argv[4])
for button in sys.argv[5:]:
    name, left, top, span = button.split(":")
    y, x0, x1 = top0 + int(top) + 3, left0 + int(left) + 3, left0 + int(left) + int(span) - 4
    row = grey[y, x0 : x1 + 1]
    dots = max(sum(1 for i in range(start, len(row) - 1, 2) if row[i] < 64 and row[i + 1] > 128) for start in (0, 1))
    if dots >= (len(row) // 2) * 3 // 4:
        print(name)
PY
}
# The buttons the keys below visit (按钮1's group box lies at client x -1).
stop_button=按钮7:191:24:192 b1=按钮1:-1:16:64 b2=按钮2:63:16:64 b3=按钮3:127:16:64 b4=按钮4:447:16:64 b5=按钮5:383:16:64
buttons=("$stop_button" "$b1" "$b2" "$b3" "$b4" "$b5")
# expect_focus NAME WHAT: NAME alone shows the focus rectangle (waiting a moment for the repaint).
expect_focus() {
  local shown
  for _ in $(seq 20); do
    shown=$(focused_button "${buttons[@]}" | tr '\n' ' ')
    [[ $shown == "$1 " ]] && return 0
    sleep 0.1
  done
  fail "$2: the focus rectangle is on '${shown% }', not on $1"
}

# No click: the keys go to the window as soon as the box has gone.
expect_focus 按钮7 "after the welcome box"
xdotool key Tab
expect_focus 按钮5 "Tab from 按钮7"
xdotool key Right
expect_focus 按钮4 "Right from 按钮5"
xdotool key shift+Tab shift+Tab
expect_focus 按钮7 "Shift+Tab twice from 按钮4"
xdotool key Left
expect_focus 按钮3 "Left from 按钮7"
echo "program_check: Tab and the arrow keys move the focus rectangle in reading order"

# Recorded so far is the silence before the click.
sleep 0.5
click_at=$(stat -c %s "$recording")
xdotool mousemove --window "$window" $button_x $button_y click 1
sleep 2
echo "program_check: clicked 按钮1; checking the recording"
/usr/bin/python3 - "$recording" "$click_at" $rate $frame_bytes <<'PY' || fail "the click was not heard"
import sys
import numpy as np

path, click_at, rate, frame_bytes = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
samples = np.fromfile(path, dtype="<i2")
frames = samples[: len(samples) // 2 * 2].reshape(-1, 2).astype(np.float64) / 32768.0
click = click_at // frame_bytes
window = rate // 100  # 10 ms


def level_db(part):
    rms = np.sqrt(np.mean(part**2)) if len(part) else 0.0
    return 20 * np.log10(max(rms, 1e-10))


before = frames[max(0, click - rate // 2) : click]
print(f"program_check: before the click {level_db(before):.1f} dBFS")
if level_db(before) > -60:
    sys.exit("sound before the click")
# The first 10 ms window within 1 s of the click that is clearly sounding.
for start in range(click, min(len(frames), click + rate) - window, window):
    if level_db(frames[start : start + window]) > -40:
        loudest = level_db(frames[start : start + rate // 2])
        print(f"program_check: heard {1000 * (start - click) / rate:.0f} ms after the click, {loudest:.1f} dBFS")
        sys.exit(0)
sys.exit("silence for 1 s after the click")
PY

# The click gave 按钮1 the focus; Right thrice reaches 停止播放, and Space
# on it silences the clip.
xdotool key Right Right Right
expect_focus 按钮7 "Right thrice from 按钮1"
space_at=$(stat -c %s "$recording")
xdotool key space
sleep 1
/usr/bin/python3 - "$recording" "$space_at" $rate $frame_bytes <<'PY' || fail "Space on 按钮7 did not silence the clip"
import sys
import numpy as np

path, space_at, rate, frame_bytes = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
samples = np.fromfile(path, dtype="<i2")
frames = samples[: len(samples) // 2 * 2].reshape(-1, 2).astype(np.float64) / 32768.0
at = space_at // frame_bytes
before, after = frames[max(0, at - rate // 4) : at], frames[at + rate * 3 // 10 : at + rate * 8 // 10]
level = lambda part: 20 * np.log10(max(np.sqrt(np.mean(part**2)) if len(part) else 0.0, 1e-10))
print(f"program_check: before Space {level(before):.1f} dBFS, after {level(after):.1f} dBFS")
if level(before) < -40 or level(after) > -60:
    sys.exit("not silenced")
PY
echo "program_check: Space on 按钮7 silenced the clip"

xdotool key Escape
for _ in $(seq 150); do
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$program" 2>/dev/null && fail "the program still runs 15 s after Esc"
code=0
wait "$program" || code=$?
[[ $code -eq 0 ]] || fail "exit code $code after Esc, not 0"
echo "program_check: Esc ended the program with exit code 0"
