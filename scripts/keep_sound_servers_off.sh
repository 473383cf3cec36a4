#!/usr/bin/env bash
# Keeps the sound servers of the named packages off for desktop sessions:
# disables, for every user, the systemd user units (sockets and services)
# the packages install. Debian enables them on installation, so a PipeWire
# desktop that gains the pulseaudio package would start both servers at the
# next login, and the one that wins the socket would be chance. The tests
# start servers of their own and need none of these units. A user who wants
# the server can still enable it (`systemctl --user enable UNIT`).
#
#   scripts/keep_sound_servers_off.sh [--root DIR] PACKAGE...
#
# --root DIR acts on the unit links under DIR instead of / (systemctl's
# --root); the units themselves are read from the installed packages.
set -euo pipefail

root=/
if [[ ${1-} == --root ]]; then
  root=$2
  shift 2
fi
[[ $# -gt 0 ]] || { echo "usage: $0 [--root DIR] PACKAGE..." >&2; exit 2; }

units=()
for package in "$@"; do
  # Templates (name@.service) are started per instance, never enabled here.
  mapfile -t -O "${#units[@]}" units < <(
    dpkg-query -L "$package" 2>/dev/null |
      sed -n 's#^\(/usr\)\{0,1\}/lib/systemd/user/\([^/@]*\.\(socket\|service\)\)$#\2#p')
done
[[ ${#units[@]} -gt 0 ]] || exit 0

if command -v systemctl >/dev/null; then
  systemctl --root="$root" --global disable --quiet "${units[@]}"
else
  # Without systemd's tools the links the packages' scripts made are removed
  # by hand: the same result.
  for unit in "${units[@]}"; do
    find "$root/etc/systemd/user" -name "$unit" -type l -delete 2>/dev/null || true
  done
fi
echo "Kept off for desktop sessions: ${units[*]}"
