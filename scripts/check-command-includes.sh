#!/bin/bash
# korva-host's commands stand side by side on its shared layer: each command is a folder of
# commands/, no command folder includes another command's folder, and nothing of the shared
# layer (every folder that is not under commands/) includes a command's folder; main.cpp, the
# table of commands, includes each. Prints each include that breaks this.
#   scripts/check-command-includes.sh [TOOL_DIR]   (default: tools/korva-host)
set -euo pipefail
dir=${1:-tools/korva-host}
[ -f "$dir/main.cpp" ] || { echo "check-command-includes: no $dir/main.cpp" >&2; exit 2; }
[ -d "$dir/commands" ] || { echo "check-command-includes: no $dir/commands/" >&2; exit 2; }

# The command folder an include line names (commands/NAME), or nothing for any other include.
included_command() {
    sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"tools/korva-host/commands/\([^/"]*\)/.*|\1|p'
}

broken=0
while IFS= read -r -d '' file; do
    relative=${file#"$dir"/}
    [ "$relative" = main.cpp ] && continue
    own=""
    [[ "$relative" == commands/*/* ]] && { own=${relative#commands/}; own=${own%%/*}; }
    while IFS= read -r folder; do
        [ -n "$folder" ] || continue
        [ "$folder" = "$own" ] && continue
        if [ -n "$own" ]; then
            echo "$dir/$relative: the command folder $own/ includes the command folder $folder/"
        else
            echo "$dir/$relative: the shared layer includes the command folder $folder/"
        fi
        broken=1
    done < <(included_command <"$file")
done < <(find "$dir" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)

if [ "$broken" -ne 0 ]; then
    exit 1
fi
count=$(find "$dir/commands" -mindepth 1 -maxdepth 1 -type d | wc -l)
echo "command folders apart: $count command folders, none includes another"
