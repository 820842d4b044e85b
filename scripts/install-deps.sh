#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
# Usage: scripts/install-deps.sh [native]   (more sets may be named: see PACKAGE_SETS below)
set -euo pipefail

declare -A PACKAGE_SETS
PACKAGE_SETS[native]="cmake g++ make pkg-config libjsoncpp-dev libyaml-cpp-dev libboost-dev
  libmodbus-dev libgtest-dev libgmock-dev libbenchmark-dev"

sets=("$@")
[ ${#sets[@]} -gt 0 ] || sets=(native)

missing=()
for set in "${sets[@]}"; do
  [ -n "${PACKAGE_SETS[$set]+x}" ] || { echo "install-deps: unknown package set '$set'" >&2; exit 2; }
  for pkg in ${PACKAGE_SETS[$set]}; do
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$pkg")
  done
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages; run as root:" >&2
  echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
