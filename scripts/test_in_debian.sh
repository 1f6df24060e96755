#!/usr/bin/env bash
# The README's test command on a fresh Debian 13 (trixie) machine, or Debian testing: makes the
# system with debootstrap from the Debian mirror this machine uses, clones the project's committed
# HEAD into it and runs `bash scripts/test.sh` there (or the command given), as root, on this
# machine's kernel and X sockets; after the tests, the package they made is installed with apt,
# run and purged there (tests/package/package_test.sh --install). Needs root, debootstrap and
# about 8 GB.
#
#   scripts/test_in_debian.sh [trixie|testing] [--reuse] [--online] [-- COMMAND...]
#   scripts/test_in_debian.sh [trixie|testing] [--reuse] --play-bench [-- BENCH_ARGS...]
#
# The system is made afresh in build/debian-RELEASE (GAMEBOX_DEBIAN_ROOT says otherwise) and
# left there afterwards; --reuse runs in the one left by an earlier run instead, with the clone
# brought up to date (for a bench or a second look: `-- bash bench/run_play_bench.sh`).
# `taskset -c 0-3 scripts/test_in_debian.sh` keeps the build to four processors.
#
# Inside, /proc, /sys and /dev (with /dev/shm) are this machine's; /tmp is the system's own. The
# tests run in a network of their own (loopback only): an X server's abstract socket lives in the
# network namespace, so the system's virtual displays would otherwise take the numbers of this
# machine's (and fail), and this machine's tests and cleaners never reach the system's temporary
# folders. scripts/setup.sh runs first, on this machine's network, with its extra CA certificates
# in the system's store: npm's registry is reached through whatever this machine trusts. A
# COMMAND runs in the private network too unless --online is given (apt-get, npm).
#
# --play-bench: the play bench there (bench/run_play_bench.sh --threads, then BENCH_ARGS): the
# program on that release's Qt beside that release's own Chromium package, in one run; setup.sh
# and the installation of Chromium run first, on this machine's network.
set -euo pipefail
# Read whole before it runs (one brace group): a run takes an hour, and the file may change
# meanwhile.
{
here=$(cd "$(dirname "$0")/.." && pwd)

release=trixie
reuse=0
online=0
command=(bash scripts/test.sh)
default=1
bench=0
usage="usage: $0 [trixie|testing] [--reuse] [--online] [-- COMMAND...] | [--reuse] --play-bench [-- BENCH_ARGS...]"
while [ $# -gt 0 ]; do
  case "$1" in
    trixie | testing | forky | sid | bookworm) release=$1; shift ;;
    --reuse) reuse=1; shift ;;
    --online) online=1; shift ;;
    --play-bench) bench=1; shift ;;
    --) shift; command=("$@"); default=0; break ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
if [ $bench -eq 1 ]; then
  [ $default -eq 1 ] && command=()
  [ $online -eq 0 ] || { echo "$usage" >&2; exit 2; }
  command=(bash bench/run_play_bench.sh --threads "${command[@]}")
  default=0
fi
[ "$(id -u)" -eq 0 ] || { echo "$0: needs root (debootstrap, chroot, mounts)" >&2; exit 1; }
command -v debootstrap >/dev/null || {
  echo "$0: needs debootstrap (apt-get install debootstrap)" >&2
  exit 1
}
root=${GAMEBOX_DEBIAN_ROOT:-$here/build/debian-$release}

# The mirror this machine's apt uses for Debian itself.
mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources \
  2>/dev/null | grep -v '^ *#' | grep -o -E 'https?://[^ ]+/debian/?( |$)' | sed -n '1{s/ //g;p}' ||
  true)
mirror=${mirror%/}
mirror=${mirror:-http://deb.debian.org/debian}
security=${mirror%/debian}/debian-security

mounted=()
unmount_all() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -R "${mounted[$i]}" 2>/dev/null || umount -R -l "${mounted[$i]}" 2>/dev/null || true
  done
  mounted=()
}
trap unmount_all EXIT
bind() {  # FROM TO [rbind]
  mkdir -p "$2"
  mount "--${3:-bind}" "$1" "$2"
  mounted+=("$2")
  [ "${3:-}" = rbind ] && mount --make-rslave "$2"
  return 0
}

start=$SECONDS
if [ $reuse -eq 0 ] || [ ! -f "$root/.gamebox-system" ]; then
  # Nothing of a system made before may stay mounted before it goes.
  if [ -d "$root" ]; then
    grep -q " $root/" /proc/mounts && { echo "$0: $root is in use (mounted)" >&2; exit 1; }
    rm -rf --one-file-system "$root"
  fi
  script=$release
  # An older debootstrap knows no codename past its own release: testing is made as sid is.
  [ -f "/usr/share/debootstrap/scripts/$release" ] || script=sid
  echo "== debootstrap $release from $mirror into $root"
  debootstrap --variant=minbase --include=ca-certificates,git "$release" "$root" "$mirror" \
    "/usr/share/debootstrap/scripts/$script" >"$root.debootstrap.log" 2>&1 ||
    { tail -20 "$root.debootstrap.log" >&2; exit 1; }
  # The release's updates and security fixes, as an installed machine has them.
  case "$release" in
    trixie | bookworm)
      cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror $release main
deb $mirror $release-updates main
deb $security $release-security main
EOF
      ;;
    *)
      # Testing's Release file is valid for a week only; a mirror that lags behind (or a clock
      # ahead of it) would leave apt without lists in a system made to be thrown away.
      echo 'Acquire::Check-Valid-Until "false";' >"$root/etc/apt/apt.conf.d/99gamebox-mirror"
      ;;
  esac
  # Packages start no services here: they would run on in the host's process space.
  printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
  chmod +x "$root/usr/sbin/policy-rc.d"
  touch "$root/.gamebox-system"
  echo "   made in $((SECONDS - start)) s"
fi

# The host's CA certificates that Debian's store lacks (a proxy's, a company's).
if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
  mkdir -p "$root/usr/local/share/ca-certificates"
  cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
  chroot "$root" update-ca-certificates >/dev/null
fi
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

bind /proc "$root/proc" rbind
bind /sys "$root/sys" rbind
bind /dev "$root/dev" rbind
[ -d /dev/shm ] && ! mountpoint -q "$root/dev/shm" && bind /dev/shm "$root/dev/shm"
chmod 1777 "$root/tmp"

# The project as committed: a clone of this checkout's HEAD.
clone=$root/root/gamebox
if [ -d "$clone/.git" ]; then
  git -C "$clone" fetch -q "$here" HEAD
  git -C "$clone" checkout -q --force FETCH_HEAD
else
  git clone -q --no-hardlinks "$here" "$clone"
  git -C "$clone" checkout -q --force "$(git -C "$here" rev-parse HEAD)"
fi
echo "== $(git -C "$clone" log -1 --format='%h %s' | cut -c1-100)"
echo "== in $(. "$root/etc/os-release" && echo "$PRETTY_NAME"): ${command[*]}"

online() {  # COMMAND...: on this machine's network
  chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt \
    bash -c 'cd /root/gamebox && exec "$@"' bash "$@"
}
inside() {  # COMMAND...: in a network of its own
  unshare --net bash -c 'ip link set lo up && "$@"' bash online "$@"
}
export -f online
export root
run_start=$SECONDS
status=0
if [ $default -eq 1 ] || [ $bench -eq 1 ]; then
  online bash scripts/setup.sh || status=$?
  echo "== set up in $((SECONDS - run_start)) s"
fi
if [ $bench -eq 1 ] && [ $status -eq 0 ]; then
  online bash -c 'command -v chromium >/dev/null ||
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends chromium >/dev/null' ||
    status=$?
fi
if [ $status -eq 0 ]; then
  if [ $online -eq 1 ]; then
    online "${command[@]}" || status=$?
  else
    inside "${command[@]}" || status=$?
  fi
fi
echo "== ended with status $status after $((SECONDS - run_start)) s ($((SECONDS - start)) s in all)"
if [ $default -eq 1 ] && [ $status -eq 0 ]; then
  package_start=$SECONDS
  echo "== the package installed with apt, run and purged"
  inside bash tests/package/package_test.sh --install build/release build/package-installed ||
    status=$?
  echo "== ended with status $status after $((SECONDS - package_start)) s"
fi
exit $status
}
