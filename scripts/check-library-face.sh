#!/usr/bin/env bash
# Checks that two builds of korva_f.so show the host the same face: the same soname, the same
# needed libraries in the same order, and the same exported symbols of our own.
# Usage: scripts/check-library-face.sh build/korva_f.so build-arm/korva_f.so
# Exports from the standard library, Boost, yaml-cpp and jsoncpp (template and inline code of
# their headers instantiated in the library) are left out: which of them the compiler emits,
# and the offsets in the names of their thunks, follow each architecture's pointer size and
# inlining, not our code.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 LIBRARY LIBRARY" >&2; exit 2; }

# Built with the stack protector, the armhf library also names glibc's dynamic loader, which
# holds the protector's canary (__stack_chk_guard) on ARM; x86-64 keeps it in thread-local
# storage. The loader is the one the host process runs under, so that entry is left out.
dynamic() {
  readelf -d "$1" | sed -n -E 's/.*\((NEEDED|SONAME)\).*\[(.*)\]/\1 \2/p' |
    grep -v -x 'NEEDED ld-linux-armhf[.]so[.]3'
}

own_exports() {
  nm -D --defined-only "$1" | awk '{print $3}' | c++filt |
    grep -v -E '^(std|boost|__gnu_cxx|YAML|Json)::|^[a-z][a-z -]* (std|boost|__gnu_cxx|YAML|Json)::' |
    sort -u
}

status=0
for part in dynamic own_exports; do
  if ! diff -u --label "$1" --label "$2" <($part "$1") <($part "$2"); then
    echo "check-library-face: $part differs between $1 and $2" >&2
    status=1
  fi
done
[ $status -eq 0 ] && echo "check-library-face: $1 and $2 have the same soname, needed libraries and exports"
exit $status
