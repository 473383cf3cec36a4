#!/usr/bin/env bash
# Installs the Debian packages sfxboard needs to build and test, and only those
# that are missing, so that ./run and ./test stay quiet and fast on a machine
# that already has them.
set -euo pipefail

packages=(
  # build: compiler, build system and the libraries the code links
  cmake g++ make pkg-config libpulse-dev
  # build: the D-Bus client that asks rtkit to raise the mixing thread
  libdbus-1-dev
  # build: unit tests and benchmarks
  googletest libgtest-dev libbenchmark-dev
  # tests: a private sound server with a null sink, and its command-line clients
  pulseaudio pulseaudio-utils
  # tests: the same sound tests on a private PipeWire server (pipewire-pulse),
  # its session manager, and the session bus WirePlumber needs
  pipewire wireplumber pipewire-pulse dbus-daemon
  # tests: the real rtkit and polkit on a private system bus, raising the
  # mixing thread of a test that runs as an ordinary user
  rtkit polkitd
  # tests: the fuzzer over the content dispatch (clang's libFuzzer and sanitizers)
  clang libclang-rt-14-dev
  # build: the window over Qt 6 Widgets, and the Song, Kai and Hei faces its fonts map to
  qt6-base-dev fonts-arphic-uming fonts-arphic-ukai fonts-wqy-zenhei
  # build and run: the MIDI sequencer's synthesiser and its small General MIDI soundfont
  libfluidsynth-dev timgm6mb-soundfont
  # build: the Mandarin voice that speaks the phrase clips while the bank is rendered
  espeak-ng
  # docs only: tools/bank_picture.py draws the bank's picture in README (its
  # captions use fonts-wqy-zenhei, above)
  python3-numpy python3-matplotlib
  # tests and docs: the program on a bare X server, driven by pointer and keys,
  # and the window's picture in README (xwd, ImageMagick's convert)
  xvfb xauth xdotool x11-apps imagemagick
  # tests: what a screen reader sees of the program, through the real AT-SPI
  # bus (its bus launcher and registry) and pyatspi (tests/app_keyboard_test)
  at-spi2-core python3-pyatspi
  # packaging: CPack's Debian package (dpkg-shlibdeps finds its libraries, file
  # tells it which files are programs) and the validators of the desktop
  # entry, the AppStream metadata and the package
  dpkg-dev file desktop-file-utils appstream lintian
)

# --- Extra groups, installed only when named: `scripts/packages.sh windows`.
# windows: the Windows stage of ./test (tests/windows/), the MinGW-w64 cross
# compiler and Wine (64-bit) to run what it builds; ./run needs neither.
windows_packages=(g++-mingw-w64-x86-64 wine wine64)
# windows: the program's check under Wine (tests/windows/program_check.sh)
# compiles the zh_CN locale its GBK texts need from the locales package's
# sources
windows_packages+=(locales)
for group in "$@"; do
  case $group in
    windows) packages+=("${windows_packages[@]}") ;;
    *) echo "packages.sh: unknown package group '$group' (known: windows)" >&2; exit 2 ;;
  esac
done

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  if [[ $status != "install ok installed" ]]; then
    missing+=("$package")
  fi
done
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

echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y --no-install-recommends "${missing[@]}"
