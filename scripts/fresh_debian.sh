#!/usr/bin/env bash
# The two set-up commands as a new user meets them: this tree in a Debian 12
# made afresh with debootstrap, as root, in a shell with no locale set.
#
#   sudo scripts/fresh_debian.sh [TEST_OPTION...]
#
# In that system, in this order:
#   1. ./run --version     installs what building and running need, builds
#                          the program alone and prints its version;
#   2. ./test --packages-only ...   installs what the tests need, and nothing
#                          is there that ./run and ./test did not install;
#   3. ./test ...          every test, in a network namespace of its own
#                          (nothing reaches the network or another X server's
#                          abstract socket), with its Windows stage;
#   4. .ci/package-check   the Debian package built, installed and started.
# The options go to ./test (--werror, --no-windows, ...). The exit status is
# the first failing step's, 0 when all passed.
#
# The bare debootstrap result is kept between runs in SFX_FRESH_CACHE
# (/var/cache/sfxboard-fresh-debian); the system made from it, with every
# package installed in it, is new each run and removed at the end, also when a
# step fails or the run is interrupted: its processes first, then its mounts,
# and the folder only once nothing is mounted in it any more. The mirror is
# the one this machine's apt uses.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cache=${SFX_FRESH_CACHE:-/var/cache/sfxboard-fresh-debian}
suite=bookworm

[[ $(id -u) -eq 0 ]] || { echo "fresh_debian.sh: debootstrap and chroot need root: run it with sudo" >&2; exit 2; }

say() { echo "=== fresh Debian 12: $*" >&2; }

# The first Debian mirror of this machine's apt sources that carries $suite.
mirror() {
  local uri
  uri=$(awk -v suite="$suite" '
      /^URIs:/ { uris = $2 }
      /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite) { print uris; exit } }
    ' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  if [[ -z $uri && -f /etc/apt/sources.list ]]; then
    uri=$(awk -v suite="$suite" '$1 == "deb" { for (i = 2; i < NF; i++) if ($(i + 1) == suite && $i !~ /^\[/) { print $i; exit } }' \
      /etc/apt/sources.list)
  fi
  [[ -n $uri ]] || { echo "fresh_debian.sh: no apt source of this machine carries $suite" >&2; exit 1; }
  echo "$uri"
}

# The bare system, debootstrapped once and kept as a tarball.
bare_system() {
  local tarball=$cache/$suite.tar
  if [[ ! -f $tarball ]]; then
    command -v debootstrap >/dev/null || {
      say "installing debootstrap"
      apt-get update -q >/dev/null
      DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap >/dev/null
    }
    local source
    source=$(mirror)
    say "debootstrap $suite from $source (kept in $cache)"
    mkdir -p "$cache"
    local made
    made=$(mktemp -d "$cache/debootstrap.XXXXXX")
    debootstrap "$suite" "$made" "$source" >"$cache/debootstrap.log" 2>&1 ||
      { tail -n 20 "$cache/debootstrap.log" >&2; rm -rf --one-file-system "$made"; exit 1; }
    # A real root is open to every user (mktemp made it the owner's alone),
    # and every file keeps the system's own owner, whatever this machine's
    # users are called.
    chmod 755 "$made"
    tar -C "$made" --numeric-owner -cf "$tarball.part" .
    rm -rf --one-file-system "$made"
    mv "$tarball.part" "$tarball"
  fi
  echo "$tarball"
}

root=
mounted=()

# Every mount point at or below the new system's root, deepest first.
mounts_below() {
  awk -v root="$root" '$5 == root || index($5, root "/") == 1 { print $5 }' /proc/self/mountinfo | sort -r
}

clean_up() {
  set +e
  trap - EXIT INT TERM
  [[ -n $root && -d $root ]] || return
  # Processes first: a test's server or X server left running in the system
  # would keep its mounts busy.
  local signal pid
  for signal in TERM TERM KILL; do
    local left=0
    for pid in /proc/[0-9]*; do
      [[ $(readlink "$pid/root" 2>/dev/null) == "$root" ]] || continue
      kill -"$signal" "${pid#/proc/}" 2>/dev/null && left=1
    done
    [[ $left == 0 ]] && break
    sleep 2
  done
  local point
  for point in $(mounts_below); do umount "$point" 2>/dev/null || umount -l "$point"; done
  if [[ -n $(mounts_below) ]]; then
    echo "fresh_debian.sh: still mounted below $root, so it is left in place:" >&2
    mounts_below >&2
    return
  fi
  rm -rf --one-file-system "$root"
}
trap clean_up EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# A new system from the bare one, with this tree in /root/sfxboard (what git
# tracks and what is new and not ignored: no build directory comes along).
make_system() {
  local tarball=$1
  root=$(mktemp -d /var/tmp/sfxboard-fresh.XXXXXX)
  tar -C "$root" --numeric-owner -xf "$tarball"
  # The system's root a mount point of its own, as a real root is: a mount
  # namespace made inside (the rtkit test's) can then make its mounts private.
  mount --bind "$root" "$root"
  mount -t proc proc "$root/proc"
  mount -t sysfs sysfs "$root/sys"
  mount --bind /dev "$root/dev"
  mount --bind /dev/pts "$root/dev/pts"
  mount -t tmpfs -o mode=1777 shm "$root/dev/shm"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  # The same sources and settings this machine's apt reaches its mirror with.
  rm -f "$root/etc/apt/sources.list"
  cp -a /etc/apt/sources.list.d/. "$root/etc/apt/sources.list.d/"
  [[ -f /etc/apt/sources.list ]] && cp /etc/apt/sources.list "$root/etc/apt/sources.list"
  cp -an /etc/apt/apt.conf.d/. "$root/etc/apt/apt.conf.d/"
  mkdir -p "$root/root/sfxboard"
  (cd "$repo" && git ls-files -z --cached --others --exclude-standard |
    tar --null --ignore-failed-read -T - -cf - 2>/dev/null) | tar -C "$root/root/sfxboard" -xf -
}

# Runs the shell command $1 in the new system, as root, with no locale and
# nothing else of this shell's environment but CI.
# It runs in the background so that an interrupt is taken at once, not when
# the step ends: the clean-up then ends the step's processes.
in_system() {
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin TERM="${TERM:-dumb}" \
    ${CI:+CI="$CI"} bash -c "cd /root/sfxboard && $1" &
  wait $!
}

started=$SECONDS
tarball=$(bare_system)
make_system "$tarball"
say "system in $root ($((SECONDS - started)) s)"

test_args=$(printf ' %q' "$@")
step=$SECONDS
say "./run --version"
in_system './run --version'
say "./run took $((SECONDS - step)) s"

step=$SECONDS
say "./test --packages-only$test_args"
in_system "./test --packages-only$test_args"
say "packages: $(in_system 'dpkg-query -W -f=. | wc -c') installed in all, $((SECONDS - step)) s"

step=$SECONDS
say "./test$test_args, offline"
# A namespace of its own: its loopback only, and abstract sockets (X's among
# them) of its own.
in_system "unshare --net bash -c 'ip link set lo up 2>/dev/null; exec ./test$test_args'"
say "./test took $((SECONDS - step)) s"

step=$SECONDS
say ".ci/package-check build"
in_system '.ci/package-check build'
say "package check took $((SECONDS - step)) s; all steps $((SECONDS - started)) s"
