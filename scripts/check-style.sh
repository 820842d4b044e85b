#!/usr/bin/env bash
# The style checks of CI (make style):
#   format  clang-format: every C++ file in git is as .clang-format makes it (fix: clang-format -i)
#   tidy    clang-tidy with .clang-tidy on the product code (plugin/, device/, config/, host/,
#           modbus/, tools/) of a build tree's compile_commands.json; every finding fails
# Usage: scripts/check-style.sh format|tidy [BUILD_DIR] [JOBS]. Prints what is wrong, then one
# summary line.
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:?format or tidy}
build=${2:-build}
jobs=${3:-$(nproc)}

case $what in
format)
    mapfile -t files < <(git ls-files '*.cpp' '*.h')
    if ! clang-format-14 --dry-run --Werror "${files[@]}"; then
        echo "style: clang-format differs (clang-format -i FILE fixes it)"
        exit 1
    fi
    echo "style: clang-format: ${#files[@]} files as .clang-format makes them"
    ;;
tidy)
    [ -f "$build/compile_commands.json" ] || {
        echo "style: no $build/compile_commands.json (configure with cmake --preset native)" >&2
        exit 2
    }
    product="$PWD/(plugin|device|config|host|modbus|tools)/"
    count=$(grep -cE "\"file\": \"$product" "$build/compile_commands.json" || true)
    log=$(mktemp)
    trap 'rm -f "$log"' EXIT
    # run-clang-tidy lists each file it runs on and clang-tidy counts the warnings it hides
    # (those of system headers); only the findings are worth showing.
    if ! run-clang-tidy-14 -p "$build" -j "$jobs" -quiet -header-filter="^$product" \
        "^$product" >"$log" 2>&1; then
        sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -vE '^(clang-tidy-14 |[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|Suppressed [0-9]+ warnings|Use -header-filter|Error while processing )' || true
        echo "style: clang-tidy found something in the product code ($count files)"
        exit 1
    fi
    echo "style: clang-tidy: $count product files without a finding"
    ;;
*)
    echo "usage: scripts/check-style.sh format|tidy [BUILD_DIR] [JOBS]" >&2
    exit 2
    ;;
esac
