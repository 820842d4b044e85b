#!/usr/bin/env bash
# Checks the packages of make package as an integrator would see them:
#  - lintian: any error or warning fails;
#  - korva-host depends on the run-time libraries it links (jsoncpp, yaml-cpp, libmodbus);
#  - each -dbgsym package holds the debug file of its stripped program or plug-in, by build id;
#  - the armhf packages unpacked into a scratch root (dpkg -x): the installed korva-host, under
#    qemu-arm, checks and replays the installed example site with the installed plug-in, which
#    it finds by itself; the native korva-host runs with the native tree's plug-in.
# Usage: packaging/check-debs.sh ARM_BUILD_DIR NATIVE_BUILD_DIR
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 ARM_BUILD_DIR NATIVE_BUILD_DIR" >&2; exit 2; }
arm_build=$(realpath "$1")
native_build=$(realpath "$2")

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
      for library in libjsoncpp libyaml-cpp libmodbus; do
        [[ $depends == *"$library"* ]] || fail "$deb does not depend on $library: $depends"
      done ;;
    *-dbgsym)
      continue ;;
  esac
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
echo "check-debs: every program and plug-in has its debug file, by build id"

# What a unit gets: the armhf packages installed into one root.
root=$scratch/root
for deb in "${arm_debs[@]}"; do
  [[ $deb == *-dbgsym_* ]] || dpkg -x "$deb" "$root"
done
host=$root/usr/bin/korva-host
site=$root/usr/share/korva_f/examples/mode5
[ -x "$host" ] && [ -f "$root/usr/lib/korva_f/korva_f.so" ] && [ -d "$site" ] ||
  fail "the armhf packages lack korva-host, the plug-in or the example site"
out=$scratch/out
(cd "$site" && qemu-arm "$host" check --settings settings.json) >"$out" 2>&1 ||
  { cat "$out"; fail "the installed korva-host check fails on the installed example site"; }
(cd "$site" && TZ=UTC qemu-arm "$host" replay --settings settings.json --readings readings.csv) \
  >"$out" 2>&1 || { cat "$out"; fail "the installed korva-host replay --readings fails"; }
grep -q "alarm raised: " "$out" && grep -q "alarm cleared: " "$out" ||
  { cat "$out"; fail "the installed replay of the recorded readings raised and cleared no alarm"; }
echo "check-debs: installed armhf korva-host, under qemu-arm: check and replay --readings of" \
  "the installed example site, with the installed plug-in"

# man korva-host finds the installed page, which renders without a warning.
MANPATH=$root/usr/share/man man --warnings -P cat korva-host >"$out" 2>"$out.err" &&
  [ -s "$out" ] && [ ! -s "$out.err" ] ||
  { cat "$out.err"; fail "man korva-host does not open the installed manual page cleanly"; }
echo "check-debs: man korva-host opens the installed manual page"

native_deb=$(printf '%s\n' "${native_debs[@]}" | grep '/korva-host_')
native_host=$scratch/$(basename "$native_deb" .deb)/usr/bin/korva-host
(cd "$site" && "$native_host" check --settings settings.json --plugin "$native_build/korva_f.so") \
  >"$out" 2>&1 || { cat "$out"; fail "the installed native korva-host check fails"; }
echo "check-debs: installed $(dpkg --print-architecture) korva-host: check with $2/korva_f.so"
