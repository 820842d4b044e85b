#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
# Usage: scripts/install-deps.sh [SET...]   (sets: see PACKAGE_SETS below; default: native)
#   native  the native build and its tests
#   arm     the cross build for the unit (armhf) and its tests under qemu-arm; use it together
#           with native, which brings cmake and the yaml-cpp headers the cross build shares
#   fuzz    clang 14 with libFuzzer for the fuzz targets (make fuzz); use it with native, which
#           brings the libraries they link. The gcc sanitizer run times of make test-asan and
#           make test-tsan (libasan8, libubsan1, libtsan2) come with native's g++.
#   style   clang-format and clang-tidy 14 for make style; use it with native, whose configured
#           tree clang-tidy reads
#   browser Debian's chromium, which renders korva-host report headless (make test-browser),
#           and a font with Chinese glyphs for its screenshots; use it with native
#   package the Debian packaging tools (make package, make test-package); use it with native
#           and arm, whose builds the packages are made from
#   fresh-root  mmdebstrap, which makes the new Debian 12 roots of scripts/in-fresh-root.sh
#           (CI's native stage, scripts/fresh-root-test.sh, and make test-package)
# A package named NAME:ARCH is the foreign architecture's, installed beside the native one
# through multiarch; the script adds that architecture to dpkg first when it is missing.
set -euo pipefail

declare -A PACKAGE_SETS
# dpkg-dev brings dpkg-buildflags, the distribution's hardening flags of build/ and build-arm/.
# python3-pymodbus is the independent Modbus RTU slave the polling tests run against; its serial
# server imports serial_asyncio (and with it serial), which Debian only recommends.
# python3-jsonschema validates the settings files against docs/settings.schema.json, and with
# python3-yaml the site files against docs/site.schema.json.
# mbpoll, a Modbus master written by others, reads the pymodbus slave beside korva-host read.
# socat makes the pseudo-terminal pair of the guide's desk peers, which a test sets up so.
# tmux runs run --watch on a terminal for its test (capture-pane reads the screen).
# tzdata holds the zones a test file's host timezone names (a minimal Debian root has none).
# libssl-dev brings libcrypto, whose SHA-256 the commissioning report names its files by.
PACKAGE_SETS[native]="cmake g++ make pkg-config dpkg-dev libjsoncpp-dev libyaml-cpp-dev
  libboost-dev libmodbus-dev libssl-dev libgtest-dev libgmock-dev libbenchmark-dev gnuplot-nox python3
  python3-pymodbus python3-serial-asyncio python3-jsonschema python3-yaml tzdata
  tmux mbpoll socat"
# Debian 12 names. libyaml-cpp-dev is not multiarch (its armhf build would replace the native
# one), so the cross build takes its headers from the native package and links the armhf
# run-time library.
PACKAGE_SETS[arm]="g++-arm-linux-gnueabihf qemu-user libjsoncpp-dev:armhf
  libyaml-cpp0.7:armhf libboost-dev:armhf libmodbus-dev:armhf libssl-dev:armhf libgtest-dev:armhf
  libgmock-dev:armhf"
# chromium without its recommends is 25 packages; fonts-wqy-microhei draws the plug-in's
# Chinese messages in a screenshot; poppler-utils reads the pages of the report's printed PDF.
PACKAGE_SETS[browser]="chromium fonts-wqy-microhei poppler-utils"
# libclang-rt-14-dev holds libFuzzer and clang's sanitizer run times.
PACKAGE_SETS[fuzz]="clang-14 libclang-rt-14-dev"
PACKAGE_SETS[style]="clang-format-14 clang-tidy-14"
# debhelper makes the packages (dh_strip, dh_shlibdeps, dh_gencontrol, ...); lintian checks
# them; man-db renders the manual page, for lintian's check of it as for man korva-host.
PACKAGE_SETS[package]="debhelper lintian man-db"
PACKAGE_SETS[fresh-root]="mmdebstrap"

sets=("$@")
[ ${#sets[@]} -gt 0 ] || sets=(native)

native_arch=$(dpkg --print-architecture)

# True when PKG (NAME or NAME:ARCH) is installed for its architecture. With a foreign
# architecture added, an unqualified name can match one installed copy per architecture.
installed() {
  local pkg=$1 arch=$native_arch
  case $pkg in *:*) arch=${pkg##*:} ;; esac
  dpkg-query -W -f='${Architecture} ${Status}\n' "$pkg" 2>/dev/null |
    grep -qE "^($arch|all) install ok installed$"
}

missing=()
foreign=()
for set in "${sets[@]}"; do
  [ -n "${PACKAGE_SETS[$set]+x}" ] || { echo "install-deps: unknown package set '$set'" >&2; exit 2; }
  for pkg in ${PACKAGE_SETS[$set]}; do
    installed "$pkg" && continue
    missing+=("$pkg")
    case $pkg in *:*) foreign+=("${pkg##*:}") ;; esac
  done
done

[ ${#missing[@]} -eq 0 ] && exit 0

new_archs=()
for arch in $(printf '%s\n' ${foreign[@]+"${foreign[@]}"} | sort -u); do
  dpkg --print-foreign-architectures | grep -qx "$arch" || new_archs+=("$arch")
done

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages; run as root:" >&2
  for arch in ${new_archs[@]+"${new_archs[@]}"}; do
    echo "  dpkg --add-architecture $arch" >&2
  done
  echo "  apt-get update && apt-get install --no-remove -y ${missing[*]}" >&2
  exit 1
fi
for arch in ${new_archs[@]+"${new_archs[@]}"}; do
  echo "install-deps: adding the $arch architecture"
  dpkg --add-architecture "$arch"
done
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# --no-remove: never trade an installed package for a missing one (a foreign -dev package that
# is not multiarch would otherwise replace the native one); apt stops instead. Installing the
# first armhf packages may upgrade native base packages (libc6 and the like) to the same
# version, which multiarch requires.
apt-get install -y -qq --no-install-recommends --no-remove "${missing[@]}" >/dev/null
