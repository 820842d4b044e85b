#!/bin/bash
# korva-host's tree reads like its command table: commands/ holds one folder per command of
# main.cpp's table and nothing else, no source file but main.cpp sits at the top of the tool
# (shared code goes in a folder named for what it is), no file of the program is named like a
# test (test_*.cpp, *_test.cpp, and the same .h), and the table "korva-host's folders" of
# docs/development.md lists exactly the tool's folders. Prints each place that breaks this.
#   scripts/check-host-layout.sh [TOOL_DIR [DEVELOPMENT_MD]]
#   (default: tools/korva-host docs/development.md)
set -euo pipefail
export LC_ALL=C
dir=${1:-tools/korva-host}
doc=${2:-docs/development.md}
for needed in "$dir/main.cpp" "$doc"; do
    [ -f "$needed" ] || { echo "check-host-layout: no $needed" >&2; exit 2; }
done
[ -d "$dir/commands" ] || { echo "check-host-layout: no $dir/commands/" >&2; exit 2; }

# The names of main.cpp's command rows: {"NAME", entry, "summary"...}.
mapfile -t commands < <(sed -n 's/^[[:space:]]*{"\([a-z][a-z0-9-]*\)",[[:space:]]*[A-Za-z_].*/\1/p' \
    "$dir/main.cpp")
[ "${#commands[@]}" -gt 0 ] || { echo "check-host-layout: no command rows in $dir/main.cpp" >&2; exit 2; }

# The folders the table "korva-host's folders" names in its first column: | `NAME/` | ... |
mapfile -t documented < <(awk '
    /^#+ / { inside = ($0 ~ /korva-host.s folders/) ; next }
    inside && /^\| `[^`]+\/` \|/ { name = $2; gsub(/[`\/]/, "", name); print name }
' "$doc" | sort)

broken=0
say() {
    echo "$1"
    broken=1
}
in_list() {
    local wanted=$1
    shift
    local each
    for each in "$@"; do [ "$each" = "$wanted" ] && return 0; done
    return 1
}

while IFS= read -r -d '' entry; do
    name=${entry##*/}
    if [ ! -d "$entry" ]; then
        say "$entry: commands/ holds a folder per command, not other files"
    elif ! in_list "$name" "${commands[@]}"; then
        say "$entry/: no command of $dir/main.cpp's table is named $name"
    fi
done < <(find "$dir/commands" -mindepth 1 -maxdepth 1 -print0 | sort -z)
for name in "${commands[@]}"; do
    [ -d "$dir/commands/$name" ] ||
        say "$dir/main.cpp: the command $name has no folder $dir/commands/$name/"
done

while IFS= read -r -d '' file; do
    [ "${file##*/}" = main.cpp ] && continue
    say "$file: a source file at the top of the tool; only main.cpp stands there, shared code goes in a folder named for what it is"
done < <(find "$dir" -mindepth 1 -maxdepth 1 -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)

while IFS= read -r -d '' file; do
    say "$file: named like a test (test_*.cpp, *_test.cpp), but it is part of the program"
done < <(find "$dir" -type f \( -name 'test_*.cpp' -o -name '*_test.cpp' -o -name 'test_*.h' \
    -o -name '*_test.h' \) -print0 | sort -z)

mapfile -t folders < <(find "$dir" -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort)
for name in "${folders[@]}"; do
    in_list "$name" "${documented[@]}" ||
        say "$doc: the table \"korva-host's folders\" does not list $name/"
done
for name in "${documented[@]}"; do
    in_list "$name" "${folders[@]}" ||
        say "$doc: the table \"korva-host's folders\" lists $name/, which $dir/ does not hold"
done

if [ "$broken" -ne 0 ]; then
    exit 1
fi
echo "korva-host layout: ${#commands[@]} command folders, one per command of main.cpp;" \
    "${#folders[@]} folders, each in the table of $doc"
