#!/usr/bin/env bash
# accessibility_bus.sh COMMAND...: runs COMMAND on a private session bus
# (dbus-run-session) that carries the accessibility bus, as a desktop
# session has it: at-spi2-core's bus launcher, which starts the
# accessibility bus and its registry. Programs that COMMAND starts with
# QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 publish their controls on it. The
# launcher's sockets go to a runtime directory of this run alone.
set -euo pipefail

launcher=/usr/libexec/at-spi-bus-launcher
[[ -x $launcher ]] || { echo "accessibility_bus.sh: $launcher is missing (at-spi2-core)" >&2; exit 1; }

if [[ ${1-} != --on-the-bus ]]; then
  runtime=$(mktemp -d /tmp/sfx-a11y.XXXXXX)
  status=0
  XDG_RUNTIME_DIR=$runtime dbus-run-session -- "$0" --on-the-bus "$@" || status=$?
  rm -rf "$runtime"
  exit "$status"
fi
shift

"$launcher" --launch-immediately 2>/dev/null &
launcher_pid=$!
# The launcher owns org.a11y.Bus once the accessibility bus runs.
for _ in $(seq 100); do
  dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
  sleep 0.05
done
status=0
"$@" || status=$?
kill "$launcher_pid" 2>/dev/null || true
wait "$launcher_pid" 2>/dev/null || true
exit "$status"
