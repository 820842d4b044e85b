#!/usr/bin/env bash
# Makes the Debian packages of one built tree with debhelper, for that tree's architecture:
# korva-f and korva-host, each with a -dbgsym package holding the debug information under
# /usr/lib/debug/.build-id/; and, from the tree of this machine's own architecture, the
# Architecture: all package korva-f-examples.
# Usage: packaging/make-debs.sh BUILD_DIR DEBIAN_ARCH   (the tree is built: make package)
# The packages land in BUILD_DIR; the staging folder is BUILD_DIR/deb.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 BUILD_DIR DEBIAN_ARCH" >&2; exit 2; }
build=$(realpath "$1")
arch=$2
source_dir=$(realpath "$(dirname "$0")/..")
stage=$build/deb

rm -rf "$stage"
mkdir -p "$stage"
cp -r "$source_dir/packaging/debian" "$stage/debian"
DESTDIR=$stage/debian/tmp cmake --install "$build" --prefix /usr >/dev/null

cd "$stage"
# debhelper works for the host architecture dpkg-architecture names: armhf is a cross build,
# whose strip and objcopy are arm-linux-gnueabihf-*.
eval "$(dpkg-architecture -a"$arch" -s 2>/dev/null)"
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -STimestamp)
export DH_QUIET=1
# The cross-built tree makes only the packages of its architecture (-a), so that the
# Architecture: all package is made once.
packages=()
[ "$arch" = "$(dpkg --print-architecture)" ] || packages=(-a)
dh_install "${packages[@]}"
dh_installdocs "${packages[@]}"
dh_installchangelogs "${packages[@]}"
dh_lintian "${packages[@]}"
# The settings reference and the guides stay plain text, read as they are under the names the
# manual page gives.
dh_compress "${packages[@]}" -X.md
dh_fixperms "${packages[@]}"
# Strips .comment and .note sections as well as the symbols, into the -dbgsym packages.
dh_strip "${packages[@]}"
# The plug-in's host-framework symbols are unresolved by design; dpkg-shlibdeps would warn of
# each of them.
dh_shlibdeps "${packages[@]}" -- --warnings=2
dh_installdeb "${packages[@]}"
dh_gencontrol "${packages[@]}"
dh_md5sums "${packages[@]}"
dh_builddeb "${packages[@]}" --destdir="$build" >/dev/null

for deb in $(sed -n 's/^\([^ ]*\.deb\) .*/\1/p' debian/files); do
  echo "package: ${build#"$source_dir"/}/$deb"
done
