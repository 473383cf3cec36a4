#!/usr/bin/env bash
# rtkit_bus.sh COMMAND...: runs COMMAND beside a private system bus that
# carries the real polkit and rtkit daemons, with DBUS_SYSTEM_BUS_ADDRESS set
# to that bus, and ends them all afterwards.
#
# On a desktop, polkit grants rtkit's requests to the programs of the active
# login session. There is no login session here, so polkit is given one rule
# that grants them to everyone; polkit reads rules only from fixed system
# directories, so it runs in a mount namespace of its own where a private
# directory stands over /etc/polkit-1/rules.d. The machine's own polkit and
# rules are untouched.
#
# Needs root (the daemons, the mount namespace, and the test's children that
# drop to an ordinary user). Exits 77, skipped, where that cannot be had.
set -euo pipefail

skip() { echo "rtkit_bus.sh: skipped: $*" >&2; exit 77; }
[[ $(id -u) -eq 0 ]] || skip "needs root"
polkitd=/usr/lib/polkit-1/polkitd
rtkit=/usr/libexec/rtkit-daemon
[[ -x $polkitd && -x $rtkit ]] || skip "polkitd or rtkit-daemon is not installed"

dir=$(mktemp -d /tmp/sfx-rtkit.XXXXXX)
pids=()
finish() {
  local status=$?
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$dir"
  exit "$status"
}
trap finish EXIT
# The test's children run as nobody and must reach the bus's socket.
chmod 755 "$dir"

cat >"$dir/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$dir/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
EOF
mkdir "$dir/rules"
cat >"$dir/rules/50-sfxboard-test.rules" <<'EOF'
polkit.addRule(function(action, subject) {
    if (action.id.indexOf("org.freedesktop.RealtimeKit1.") == 0) return polkit.Result.YES;
});
EOF
chmod -R a+rX "$dir/rules"

dbus-daemon --config-file="$dir/bus.conf" --nofork --nopidfile 2>"$dir/bus.log" &
pids+=($!)
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$dir/system_bus_socket

has_owner() {
  dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q "boolean true"
}
wait_for_name() {
  for _ in $(seq 100); do has_owner "$1" && return 0; sleep 0.05; done
  echo "rtkit_bus.sh: $1 did not appear on the bus" >&2
  cat "$dir"/*.log >&2
  exit 1
}

unshare --mount --propagation private mount --bind "$dir/rules" /etc/polkit-1/rules.d 2>/dev/null ||
  skip "no mount namespace with a bind mount allowed here"
unshare --mount --propagation private \
  sh -c "mount --bind '$dir/rules' /etc/polkit-1/rules.d && exec '$polkitd' --no-debug" \
  >"$dir/polkit.log" 2>&1 &
pids+=($!)
wait_for_name org.freedesktop.PolicyKit1

# As root, unconfined: rtkit's own sandbox (a chroot, dropped rights, a zero
# file size limit) would keep it from writing its log here.
"$rtkit" --stderr --no-drop-privileges --no-chroot --no-limit-resources --no-canary >"$dir/rtkit.log" 2>&1 &
pids+=($!)
wait_for_name org.freedesktop.RealtimeKit1

status=0
"$@" || status=$?
[[ $status -eq 0 ]] || { echo "--- rtkit's log:" >&2; cat "$dir/rtkit.log" >&2; }
exit "$status"
