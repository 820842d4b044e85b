#!/usr/bin/env bash
# Compares the host framework symbols that a build of korva_f.so imports with the expected
# list (host/expected_imports.txt): a declaration in host/ that differs from the host's own,
# by a parameter type, a const or a reference, makes the library import a symbol the unit's
# host does not export, and the plug-in fails to load there.
# Usage: scripts/check-host-imports.sh LIBRARY EXPECTED   (NM: the nm for the library's
# architecture; default nm)
# Imports from the system libraries (versioned: glibc, libstdc++, libgcc), jsoncpp, yaml-cpp,
# Boost and the standard library, and weak references are left out; everything else is the
# host's. A sanitizer build imports more (its run time's functions, unversioned): check the
# library as the unit gets it.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 LIBRARY EXPECTED" >&2; exit 2; }
nm=${NM:-nm}

host_imports() {
  "$nm" -D --undefined-only "$1" | awk '$1 == "U" && $2 !~ /@/ { print $2 }' |
    c++filt |
    sed 's/std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >/std::string/g' |
    grep -v -E '^([a-z][a-z -]* for )?(std|boost|__gnu_cxx|Json|YAML)::' | LC_ALL=C sort -u || true
}

expected() {
  grep -v -E '^[[:space:]]*(#|$)' "$1" | LC_ALL=C sort -u
}

imports=$(host_imports "$1")
[ -n "$imports" ] || { echo "check-host-imports: no host symbol imported by $1" >&2; exit 1; }
if ! diff -u --label "$2" --label "$1" <(expected "$2") <(printf '%s\n' "$imports"); then
  echo "check-host-imports: $1 imports other host symbols than $2 declares" \
    "(-: declared, not imported; +: imported, not declared)" >&2
  exit 1
fi
echo "check-host-imports: $1 imports exactly the $(printf '%s\n' "$imports" | wc -l) declared host symbols"
