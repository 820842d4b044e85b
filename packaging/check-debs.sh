#!/usr/bin/env bash
# Checks the packages of make package as an integrator would see them:
#  - lintian: any error or warning fails;
#  - korva-host depends on the run-time libraries it links (jsoncpp, yaml-cpp, libmodbus) and
#    recommends korva-f and korva-f-examples of its own version, on both architectures;
#  - each -dbgsym package holds the debug file of its stripped program or plug-in, by build id;
#  - the unit's armhf packages and the example site unpacked (dpkg -x) into a root that holds
#    nothing else but the packages their Depends name, fetched for armhf with apt-get download
#    and resolved through their own Depends: every library the dynamic loader takes comes from
#    that root, and the installed korva-host, under qemu-arm -L, checks, replays and tests the
#    installed example site with the installed plug-in, which it finds by itself;
#  - the amd64 packages installed with apt-get into a new Debian 12 root
#    (scripts/in-fresh-root.sh, packaging/desk-check.sh): korva-host demo, check and test of
#    the installed example site from /, with no option.
# Usage: packaging/check-debs.sh ARM_BUILD_DIR NATIVE_BUILD_DIR
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 ARM_BUILD_DIR NATIVE_BUILD_DIR" >&2; exit 2; }
arm_build=$(realpath "$1")
native_build=$(realpath "$2")
source_dir=$(realpath "$(dirname "$0")/..")

fail() { echo "check-debs: $*" >&2; exit 1; }

# The packages make-debs.sh made from a tree, as listed in its staging folder.
debs_of() {
  sed -n "s|^\([^ ]*\.deb\) .*|$1/\1|p" "$1/deb/debian/files"
}
mapfile -t arm_debs < <(debs_of "$arm_build")
mapfile -t native_debs < <(debs_of "$native_build")
all_debs=("${arm_debs[@]}" "${native_debs[@]}")

# (lintian's note that it runs as root, as CI does, is left out.)
lintian --fail-on error,warning "${all_debs[@]}" 2> >(grep -v 'with root privileges' >&2) ||
  fail "lintian reports errors or warnings"
echo "check-debs: lintian: no error or warning in ${#all_debs[@]} packages"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for deb in "${all_debs[@]}"; do
  case $(dpkg-deb -f "$deb" Package) in
    korva-host)
      depends=$(dpkg-deb -f "$deb" Depends)
      for library in libjsoncpp libyaml-cpp libmodbus libssl; do
        [[ $depends == *"$library"* ]] || fail "$deb does not depend on $library: $depends"
      done
      version=$(dpkg-deb -f "$deb" Version)
      recommends=$(dpkg-deb -f "$deb" Recommends)
      for package in korva-f korva-f-examples; do
        [[ ", $recommends," == *", $package (= $version),"* ]] ||
          fail "$deb does not recommend $package (= $version): $recommends"
      done ;;
    *-dbgsym)
      continue ;;
  esac
  [ "$(dpkg-deb -f "$deb" Architecture)" != all ] || continue
  # The stripped ELF files of the package, each with its debug file in the -dbgsym package.
  unpacked=$scratch/$(basename "$deb" .deb)
  dpkg -x "$deb" "$unpacked"
  dbgsym=${deb/_/-dbgsym_}
  [ -f "$dbgsym" ] || fail "no debug symbol package $dbgsym"
  dpkg -x "$dbgsym" "$unpacked.dbgsym"
  while IFS= read -r elf; do
    id=$(readelf -n "$elf" | sed -n 's/.*Build ID: //p')
    [ -n "$id" ] || fail "${elf#"$unpacked"} has no build id"
    debug=usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
    [ -f "$unpacked.dbgsym/$debug" ] ||
      fail "$(basename "$dbgsym") has no /$debug for ${elf#"$unpacked"}"
  done < <(find "$unpacked" -type f \( -name '*.so' -o -path '*/bin/*' \))
done
echo "check-debs: every program and plug-in has its debug file, by build id;" \
  "korva-host recommends korva-f and korva-f-examples of its version"

# What a unit gets: the armhf packages and the example site, with the packages their Depends
# name, and theirs in turn, for armhf (the first of alternatives; versions are the archive's).
examples_deb=$(printf '%s\n' "${native_debs[@]}" | grep '/korva-f-examples_')
unit_debs=("$examples_deb")
for deb in "${arm_debs[@]}"; do
  [[ $deb == *-dbgsym_* ]] || unit_debs+=("$deb")
done

# The package names a Depends or Pre-Depends field names, one a line.
named_packages() {
  tr ',' '\n' | sed -E 's/\|.*//; s/\(.*\)//; s/:any//; s/[[:space:]]//g' | grep -v '^$' || true
}
declare -A wanted=()
queue=()
for deb in "${unit_debs[@]}"; do
  wanted[$(dpkg-deb -f "$deb" Package)]=ours
  mapfile -t -O ${#queue[@]} queue < <(dpkg-deb -f "$deb" Depends Pre-Depends |
    sed 's/^[A-Za-z-]*: //' | named_packages)
done
while [ ${#queue[@]} -gt 0 ]; do
  package=${queue[0]}
  queue=("${queue[@]:1}")
  [ -z "${wanted[$package]+x}" ] || continue
  fields=$(apt-cache show --no-all-versions "$package:armhf" 2>/dev/null) ||
    fail "no armhf package $package in apt's lists (apt-get update?)"
  wanted[$package]=archive
  mapfile -t -O ${#queue[@]} queue < <(sed -n -E 's/^(Pre-)?Depends: //p' <<<"$fields" |
    named_packages)
done
archive_packages=()
for package in "${!wanted[@]}"; do
  [ "${wanted[$package]}" = ours ] || archive_packages+=("$package:armhf")
done
downloads=$scratch/armhf-debs
mkdir -p "$downloads"
# apt's download user writes into the folder.
chmod 755 "$scratch"
chown _apt "$downloads"
(cd "$downloads" && apt-get download -qq "${archive_packages[@]}") ||
  fail "apt-get download ${archive_packages[*]} failed"

root=$scratch/root
for deb in "${unit_debs[@]}" "$downloads"/*.deb; do
  dpkg -x "$deb" "$root"
done
# A Debian 12 root has a merged /usr: /lib is usr/lib. Otherwise the loader, looking in
# /lib/arm-linux-gnueabihf before /usr/lib/arm-linux-gnueabihf, would be handed this machine's
# copy of a library the root holds under /usr (qemu-arm -L falls back to the machine's own
# file, below). The links are relative, so that they stay in the root.
for folder in bin sbin lib; do
  [ -d "$root/$folder" ] && [ ! -L "$root/$folder" ] || continue
  mkdir -p "$root/usr/$folder"
  cp -a "$root/$folder/." "$root/usr/$folder/"
  rm -rf "$root/$folder"
  ln -s "usr/$folder" "$root/$folder"
done
# Without a cache of its own the loader would read this machine's /etc/ld.so.cache (qemu-arm
# takes a file from outside the root when the root has none); an empty one is no cache.
mkdir -p "$root/etc"
: >"$root/etc/ld.so.cache"
host=$root/usr/bin/korva-host
plugin=$root/usr/lib/korva_f/korva_f.so
site=$root/usr/share/korva_f/examples
[ -x "$host" ] && [ -f "$plugin" ] && [ -d "$site" ] ||
  fail "the armhf packages lack korva-host, the plug-in or the example site"

# qemu-arm -L opens a file under the root when it is there and falls back to this machine's
# own (its armhf multiarch libraries) when it is not: each library the loader takes must be
# under the root.
interpreter=$(readelf -l "$host" | sed -n 's/.*program interpreter: \(.*\)]/\1/p')
[ -e "$root$interpreter" ] || fail "no package of the root holds the loader $interpreter"
for elf in "$host" "$plugin"; do
  libraries=$(qemu-arm -L "$root" "$root$interpreter" --list "$elf") ||
    fail "the loader cannot list the libraries of ${elf#"$root"}:"$'\n'"$libraries"
  while read -r name arrow path _; do
    [ "$arrow" = "=>" ] || continue
    [ "$path" != not ] || fail "${elf#"$root"} needs $name, which no package of the root holds"
    # (The loader, run by its path in the root, names itself by that path.)
    [ -e "$root$path" ] || [ "$path" = "$root$interpreter" ] ||
      fail "${elf#"$root"} takes $path from outside the root"
  done <<<"$libraries"
done
echo "check-debs: armhf root of ${#unit_debs[@]} packages and the ${#archive_packages[@]} their" \
  "Depends name (${archive_packages[*]%:armhf}): every library korva-host and the plug-in" \
  "need is in it"

# README.Debian states what the unit's host program must provide as the armhf build needs it:
# the newest symbol version of each run-time library, and jsoncpp and yaml-cpp by the soname
# korva-host links and the version of the armhf package it was built against.
readme=$root/usr/share/doc/korva-f/README.Debian
[ -f "$readme" ] || fail "korva-f has no /usr/share/doc/korva-f/README.Debian"
readme_text=$(tr -s ' \n' ' ' <"$readme")
for version in GLIBC GLIBCXX CXXABI GCC; do
  newest=$(readelf -V "$plugin" | grep -o -E "\b${version}_[0-9.]+" | sort -V | tail -n 1)
  [ -n "$newest" ] || continue
  stated="${newest%%_*} ${newest#*_}"
  [ "$version" != GCC ] || stated=$newest
  [[ $readme_text == *"$stated"* ]] || fail "README.Debian does not state $stated (korva_f.so)"
done
for library in libjsoncpp libyaml-cpp; do
  soname=$(readelf -d "$host" | sed -n "s/.*(NEEDED).*\[\($library[.]so[^]]*\)\]/\1/p")
  package=$(dpkg-query -S "/usr/lib/arm-linux-gnueabihf/$soname" | sed 's/:.*//')
  built=$(dpkg-query -W -f='${Version}' "$package:armhf")
  [[ $readme_text == *"$soname"* && $readme_text == *"$package $built"* ]] ||
    fail "README.Debian does not name $soname and $package $built, which korva-host links"
done
echo "check-debs: korva-f's README.Debian states the run-time floor and the libraries' sonames" \
  "and versions of the armhf build"

out=$scratch/out
unit() { (cd "$site/$1" && shift && qemu-arm -L "$root" "$host" "$@") >"$out" 2>&1; }
unit mode5 check --settings settings.json ||
  { cat "$out"; fail "the installed korva-host check fails on the installed example site"; }
TZ=UTC unit mode5 replay --settings settings.json --readings readings.csv ||
  { cat "$out"; fail "the installed korva-host replay --readings fails"; }
grep -q "alarm raised: " "$out" && grep -q "alarm cleared: " "$out" ||
  { cat "$out"; fail "the installed replay of the recorded readings raised and cleared no alarm"; }
unit . test mode5/alarms.test.yaml mode1/reports.test.yaml ||
  { cat "$out"; fail "the installed korva-host test of the example site's tests fails"; }
echo "check-debs: in that root, the installed armhf korva-host under qemu-arm -L: check," \
  "replay --readings and test of the installed example site, with the installed plug-in"

# man korva-host finds the installed page, which renders without a warning.
MANPATH=$root/usr/share/man man --warnings -P cat korva-host >"$out" 2>"$out.err" &&
  [ -s "$out" ] && [ ! -s "$out.err" ] ||
  { cat "$out.err"; fail "man korva-host does not open the installed manual page cleanly"; }
echo "check-debs: man korva-host opens the installed manual page"

# The desk: the amd64 packages installed with apt into a new Debian 12 root.
desk=()
for deb in "${native_debs[@]}"; do
  [[ $deb == *-dbgsym_* ]] || desk+=(--copy "$deb" "/root/debs/$(basename "$deb")")
done
"$source_dir/scripts/in-fresh-root.sh" "${desk[@]}" \
  --copy "$source_dir/packaging/desk-check.sh" /root/desk-check.sh -- \
  /bin/sh /root/desk-check.sh /root/debs || fail "the $(dpkg --print-architecture) packages" \
  "installed with apt-get into a new Debian 12 root do not work on their own"
