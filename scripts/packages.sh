#!/usr/bin/env bash
# Installs the Debian packages of the named groups that are missing, and only
# those, so that ./run and ./test stay quiet and fast on a machine that
# already has them.
#
#   scripts/packages.sh GROUP...           install what the groups need
#   scripts/packages.sh --list GROUP...    print the missing ones, one a line;
#                                          install nothing
#   --admindir DIR                         read the package status from DIR
#                                          (as dpkg's --admindir does)
#
# Groups: run (building and running the program: ./run, and the base of
# ./test), test (what the tests, the benchmarks and the Debian package add:
# ./test only), windows (the Windows stage of ./test).
#
# A sound server this brings onto the machine stays off for desktop sessions
# (scripts/keep_sound_servers_off.sh): the tests start servers of their own,
# and the server a desktop user gets at the next login must stay the one they
# had.
set -euo pipefail
scripts=$(cd "$(dirname "$0")" && pwd)

run_packages=(
  # compiler, build system and the libraries the code links
  cmake ninja-build g++ make pkg-config libpulse-dev
  # the D-Bus client that asks rtkit to raise the mixing thread
  libdbus-1-dev
  # the window over Qt 6 Widgets, and the Song, Kai and Hei faces its fonts map to
  qt6-base-dev fonts-arphic-uming fonts-arphic-ukai fonts-wqy-zenhei
  # Qt's Wayland platform plugin, which the board opens its window with on a
  # Wayland session (without it, through XWayland)
  qt6-wayland
  # libwayland-client, whose log handler the start holds the plugin's lines
  # with, so a display that does not answer gets one line
  libwayland-dev
  # the MIDI sequencer's synthesiser and its small General MIDI soundfont
  # (libfluidsynth3 depends on a soundfont anyway)
  libfluidsynth-dev timgm6mb-soundfont
  # the Mandarin voice that speaks the phrase clips while the bank is
  # rendered (cmn-latn-pinyin, in espeak-ng-data), and the EBU R128 loudness
  # and true-peak meter the generator sets every clip's level with
  espeak-ng libebur128-dev
  # the resampler that brings every clip format to the board's one stream
  libspeexdsp-dev
  # the decoder of the sounds a user gives a button (WAV, FLAC, Ogg Vorbis,
  # Opus and MP3 in Debian 12's build); libebur128, above, then sets their
  # level at run time too, so both come into the package's Depends
  libsndfile1-dev
)

test_packages=(
  # unit tests (GoogleTest, and GoogleMock, a package of its own) and
  # benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # a private sound server with a null sink, and its command-line clients
  pulseaudio pulseaudio-utils
  # the same sound tests on a private PipeWire server (pipewire-pulse) and
  # its session manager
  pipewire wireplumber pipewire-pulse
  # a private session bus (and dbus-send, from dbus-bin, which comes with
  # it), for WirePlumber and for the board's remote control
  dbus-daemon
  # the real rtkit and polkit on a private system bus, raising the mixing
  # thread of a test that runs as an ordinary user
  rtkit polkitd
  # the fuzzer over the content dispatch (clang's libFuzzer and sanitizers)
  clang libclang-rt-14-dev
  # tools/bank_picture.py draws the bank's picture in README (its captions
  # use fonts-wqy-zenhei, of the run group)
  python3-numpy python3-matplotlib
  # the program on a bare X server, driven by pointer and keys, and the
  # window's picture in README (xwd, ImageMagick's convert)
  xvfb xauth xdotool x11-apps imagemagick
  # a stacking window manager on that X server (it honours WM_TRANSIENT_FOR
  # and _NET_WM_STATE): the boxes above the board, with the focus; and
  # xprop and xwininfo, which read its stacking list and the windows' owners
  openbox x11-utils
  # a headless Wayland compositor, for the board on Wayland natively and
  # through the compositor's XWayland
  weston xwayland
  # the board's stop and play commands counted while a key is held down
  # (tests/app_held_key_test), at breakpoints that print a line each
  gdb
  # what a screen reader sees of the program, through the real AT-SPI bus
  # (its bus launcher and registry) and pyatspi (tests/app_keyboard_test)
  at-spi2-core python3-pyatspi
  # CPack's Debian package (dpkg-shlibdeps finds its libraries, file tells it
  # which files are programs) and the validators of the desktop entry, the
  # AppStream metadata and the package
  dpkg-dev file desktop-file-utils appstream lintian
)

windows_packages=(
  # the MinGW-w64 cross compiler, and Wine (64-bit) to run what it builds
  g++-mingw-w64-x86-64 wine wine64
  # tests/windows/program_check.sh compiles the zh_CN locale its GBK texts
  # need from the locales package's sources
  locales
)

# The packages that bring a sound server, with units that start it for every
# user who logs in.
sound_servers=(pulseaudio pipewire pipewire-pulse wireplumber)

usage() {
  echo "usage: scripts/packages.sh [--list] [--admindir DIR] GROUP... (groups: run, test, windows)" >&2
  exit 2
}

list_only=no
dpkg_query=(dpkg-query)
packages=()
while [[ $# -gt 0 ]]; do
  case $1 in
    --list) list_only=yes ;;
    --admindir) [[ $# -ge 2 ]] || usage; dpkg_query+=(--admindir="$2"); shift ;;
    run) packages+=("${run_packages[@]}") ;;
    test) packages+=("${test_packages[@]}") ;;
    windows) packages+=("${windows_packages[@]}") ;;
    *) echo "packages.sh: unknown package group '$1'" >&2; usage ;;
  esac
  shift
done
[[ ${#packages[@]} -gt 0 ]] || usage

# The named packages that are not installed, in the order given.
not_installed() {
  local installed
  installed=$("${dpkg_query[@]}" -W -f='${db:Status-Status} ${Package}\n' "$@" 2>/dev/null |
              sed -n 's/^installed //p' || true)
  local package
  for package in "$@"; do
    grep -qxF "$package" <<<"$installed" || echo "$package"
  done
}

mapfile -t missing < <(not_installed "${packages[@]}")
if [[ $list_only == yes ]]; then
  [[ ${#missing[@]} -eq 0 ]] || printf '%s\n' "${missing[@]}"
  exit 0
fi
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "packages.sh: missing packages: ${missing[*]}" >&2
  echo "packages.sh: installing them needs root or sudo; run as root or install sudo" >&2
  exit 1
fi

mapfile -t servers_before < <(not_installed "${sound_servers[@]}")
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y --no-install-recommends "${missing[@]}"

# The sound servers missing before and installed now, as packages or as
# their dependencies.
mapfile -t servers_after < <(not_installed "${sound_servers[@]}")
brought=()
for server in "${servers_before[@]}"; do
  printf '%s\n' "${servers_after[@]}" | grep -qxF "$server" || brought+=("$server")
done
if [[ ${#brought[@]} -gt 0 ]]; then
  "${as_root[@]}" "$scripts/keep_sound_servers_off.sh" "${brought[@]}"
fi
