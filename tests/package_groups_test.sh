#!/usr/bin/env bash
# The package groups of scripts/packages.sh as a fresh machine meets them:
# - what ./run would install on a machine missing everything (the run group
#   against an empty package status), with everything apt would bring along
#   with it: no sound server, no system daemon, nothing of the test group;
# - ./test's groups add the test servers and tools to that list;
# - a sound server the script brings stays off for desktop sessions: its
#   user units are disabled, the units of servers already there stay as they
#   were (scripts/keep_sound_servers_off.sh, on a unit tree of the test's own).
# Exit 77 (skipped) where apt knows no packages (no package lists yet).
#   tests/package_groups_test.sh WORK_DIR
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
work=${1:?usage: $0 WORK_DIR}
rm -rf "$work"
mkdir -p "$work/empty"
: >"$work/empty/status"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

list() { "$repo/scripts/packages.sh" --list --admindir "$work/empty" "$@"; }
mapfile -t run_group < <(list run)
mapfile -t run_and_test < <(list run test)
mapfile -t test_group < <(printf '%s\n' "${run_and_test[@]}" | grep -vxF -f <(printf '%s\n' "${run_group[@]}"))

echo "--- ./run on a machine missing everything installs: ${run_group[*]}"
[[ ${#run_group[@]} -gt 0 ]] || fail "the run group is empty"
for needed in pulseaudio xvfb googletest lintian; do
  printf '%s\n' "${test_group[@]}" | grep -qxF "$needed" || fail "./test's groups lack $needed"
done

# Everything apt would install for the run group on an empty machine.
if [[ -z $(apt-cache pkgnames cmake 2>/dev/null) ]]; then
  echo "apt knows no packages here (no package lists): the closure is not checked"
  exit 77
fi
apt-get -s -q -o Dir::State::status="$work/empty/status" -o Debug::NoLocking=1 \
  install --no-install-recommends "${run_group[@]}" >"$work/closure.log" 2>&1 ||
  { cat "$work/closure.log" >&2; fail "apt cannot install the run group"; }
sed -n 's/^Inst \([^ ]*\).*/\1/p' "$work/closure.log" | sort -u >"$work/closure"
echo "--- with what it brings: $(wc -l <"$work/closure") packages"
# Packages that start a sound server or a system service for every user or
# at boot, beyond the test group's own.
daemons=(pulseaudio pipewire pipewire-bin pipewire-pulse wireplumber rtkit polkitd
         dbus dbus-daemon dbus-system-bus-common systemd systemd-sysv)
for package in "${daemons[@]}" "${test_group[@]}"; do
  grep -qxF "$package" "$work/closure" && fail "./run would install $package"
done

echo "--- a sound server brought onto a desktop stays off"
# A machine with pipewire-pulse enabled for every user that is given the
# pulseaudio package, whose installation enabled its socket and service.
root=$work/root
mkdir -p "$root/usr/lib/systemd/user" "$root/etc/systemd/user/sockets.target.wants" \
         "$root/etc/systemd/user/default.target.wants"
cp /usr/lib/systemd/user/pulseaudio* /usr/lib/systemd/user/pipewire-pulse.* "$root/usr/lib/systemd/user/"
for unit in pulseaudio.socket pulseaudio.service pipewire-pulse.socket pipewire-pulse.service; do
  case $unit in
    *.socket) wants=sockets.target.wants ;;
    *) wants=default.target.wants ;;
  esac
  ln -s "/usr/lib/systemd/user/$unit" "$root/etc/systemd/user/$wants/$unit"
done
"$repo/scripts/keep_sound_servers_off.sh" --root "$root" pulseaudio
for unit in pulseaudio.socket pulseaudio.service; do
  [[ -z $(find "$root/etc/systemd/user" -name "$unit") ]] || fail "$unit is still enabled for desktop sessions"
done
for unit in pipewire-pulse.socket pipewire-pulse.service; do
  [[ -n $(find "$root/etc/systemd/user" -name "$unit") ]] || fail "$unit, there before, was disabled"
done

[[ $failures -eq 0 ]] && echo "package groups: all checks passed"
exit $((failures > 0))
