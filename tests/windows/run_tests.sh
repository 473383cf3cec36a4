#!/usr/bin/env bash
# The Windows stage of ./test: cross-builds the program and the player's
# tests with MinGW-w64 and runs them under Wine, on a private X display and
# against the private PulseAudio test server.
#
#   tests/windows/run_tests.sh [--werror] HOST_BUILD WINDOWS_BUILD
#
# HOST_BUILD is a native build directory of this tree (./test's build/): the
# Windows build embeds its clip bank and icon, and the check that records
# what Wine played is a native program built there. WINDOWS_BUILD is the
# cross build directory; its Wine prefix (WINDOWS_BUILD/wine-prefix) is made
# on the first run and kept.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)

usage() {
  echo "usage: $0 [--werror] HOST_BUILD WINDOWS_BUILD" >&2
  exit 2
}
werror=OFF
if [[ ${1-} == --werror ]]; then
  werror=ON
  shift
fi
[[ $# -eq 2 ]] || usage
host_build=$(realpath "$1")
windows_build=$(realpath -m "$2")

step() { echo "=== Windows stage: $*"; }

step "packages (MinGW-w64, Wine)"
"$repo/scripts/packages.sh" run test windows

# What the cross build takes from the native one: the clip bank, the icon,
# and the native check that records what Wine played.
step "native parts in $host_build"
cmake --build "$host_build" -j"$(nproc)" --target sfx_clips sfx_icons winmm_heard_check

step "cross build in $windows_build"
cmake -S "$repo" -B "$windows_build" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64.cmake" \
  -DSFX_HOST_BUILD="$host_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSFX_WERROR="$werror" >/dev/null
cmake --build "$windows_build" -j"$(nproc)"

# One X display for the whole run: Wine's session keeps the display it
# started with (the wine_prefix test comes first and sets DISPLAY's session up).
step "tests under Wine (ctest in $windows_build)"
cd "$windows_build"
x_dir=$windows_build/x-server
trap '"$repo/tests/support/x_server.sh" stop "$x_dir"' EXIT
DISPLAY=$("$repo/tests/support/x_server.sh" start "$x_dir" 1280x1024x24)
export DISPLAY LANG=C.UTF-8 LC_ALL=C.UTF-8
ctest --output-on-failure -j"$(nproc)"
