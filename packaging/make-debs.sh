#!/usr/bin/env bash
# Makes the Debian packages of one built tree with debhelper, for that tree's architecture:
# korva-f (where packaging/debian/control builds it) and korva-host, each with a -dbgsym
# package holding the debug information under /usr/lib/debug/.build-id/.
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
dh_install
dh_installdocs
dh_installchangelogs
dh_lintian
# The settings reference stays plain text, read as it is under the name the manual page gives.
dh_compress -Xsettings.md
dh_fixperms
# Strips .comment and .note sections as well as the symbols, into the -dbgsym packages.
dh_strip
# The plug-in's host-framework symbols are unresolved by design; dpkg-shlibdeps would warn of
# each of them.
dh_shlibdeps -- --warnings=2
dh_installdeb
dh_gencontrol
dh_md5sums
dh_builddeb --destdir="$build" >/dev/null

for deb in $(sed -n 's/^\([^ ]*\.deb\) .*/\1/p' debian/files); do
  echo "package: ${build#"$source_dir"/}/$deb"
done
