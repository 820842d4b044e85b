#!/usr/bin/env bash
# Runs a command in a new Debian 12 root, as a new machine would: mmdebstrap's apt variant (the
# Essential packages and apt) from deb.debian.org, plus the packages --include names. While the
# command runs, /proc, /sys, /dev and /dev/pts are bound into the root; afterwards, however the
# command or this script ends, what is still running in the root is stopped by process id, the
# four are unmounted and the root is removed.
# Usage: scripts/in-fresh-root.sh [--include PKG,...] [--copy SRC DEST]... -- COMMAND [ARG...]
#   --copy SRC DEST  copies the file or folder SRC to DEST in the root before the command runs
# The command runs as root in the root (chroot), with only PATH, HOME=/root and LANG=C.UTF-8 in
# its environment. The root is made under $TMPDIR (default /var/tmp); root only.
set -euo pipefail

usage() {
  echo "usage: $0 [--include PKG,...] [--copy SRC DEST]... -- COMMAND [ARG...]" >&2
  exit 2
}

include=""
copies=()
while [ $# -gt 0 ]; do
  case $1 in
    --include) [ $# -ge 2 ] || usage; include=$2; shift 2 ;;
    --copy) [ $# -ge 3 ] || usage; copies+=("$2" "$3"); shift 3 ;;
    --) shift; break ;;
    *) usage ;;
  esac
done
[ $# -gt 0 ] || usage
[ "$(id -u)" -eq 0 ] || { echo "in-fresh-root: must run as root (mmdebstrap, mount, chroot)" >&2; exit 1; }
command -v mmdebstrap >/dev/null ||
  { echo "in-fresh-root: mmdebstrap is missing: scripts/install-deps.sh fresh-root" >&2; exit 1; }

# The Debian 12 archive, its point-release updates and its security updates.
mirrors=(
  "deb http://deb.debian.org/debian bookworm main"
  "deb http://deb.debian.org/debian bookworm-updates main"
  "deb http://deb.debian.org/debian-security bookworm-security main"
)

root=$(mktemp -d "${TMPDIR:-/var/tmp}/korva-fresh-root.XXXXXX")
log=$root.mmdebstrap.log
# apt's download user must reach the root's package lists.
chmod 755 "$root"
# Mount points under the root, deepest first.
mounts_under_root() {
  awk -v root="$root/" 'index($2, root) == 1 { print $2 }' /proc/self/mounts | sort -r
}

cleanup() {
  local status=$? pid
  trap - EXIT INT TERM
  # A process the command left behind (a test's peer, say) would keep the mounts busy.
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$root" ] && kill -KILL "$pid" 2>/dev/null
  done
  local point
  for point in $(mounts_under_root); do
    umount "$point" 2>/dev/null || umount --lazy "$point" ||
      echo "in-fresh-root: cannot unmount $point" >&2
  done
  if [ -n "$(mounts_under_root)" ]; then
    # Removing the root now would remove what is still mounted in it.
    echo "in-fresh-root: $root still has mounts; left in place" >&2
  else
    rm -rf --one-file-system "$root"
  fi
  rm -f "$log"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

start=$SECONDS
# The package lists are kept, so that the first apt-get update in the root has little to fetch.
if ! mmdebstrap --variant=apt ${include:+--include="$include"} --skip=cleanup/apt/lists \
  bookworm "$root" "${mirrors[@]}" >"$log" 2>&1; then
  cat "$log" >&2
  echo "in-fresh-root: mmdebstrap failed" >&2
  exit 1
fi
echo "in-fresh-root: new Debian 12 root${include:+ with $include} in $((SECONDS - start))s"

for ((i = 0; i < ${#copies[@]}; i += 2)); do
  mkdir -p "$root/$(dirname "${copies[i + 1]}")"
  cp -a "${copies[i]}" "$root/${copies[i + 1]}"
done

for point in /proc /sys /dev /dev/pts; do
  mkdir -p "$root$point"
  mount --bind "$point" "$root$point"
done

chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  HOME=/root LANG=C.UTF-8 "$@"
