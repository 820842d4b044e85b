#!/bin/bash
# korva-host's command folders stand side by side on its shared layer: no command folder
# includes another command's folder, and nothing of the shared layer (the files beside main.cpp
# and the folders that are no command) includes a command's folder. The command folders are
# those main.cpp includes, which dispatches to them. Prints each include that breaks this.
#   scripts/check-command-includes.sh [TOOL_DIR]   (default: tools/korva-host)
set -euo pipefail
dir=${1:-tools/korva-host}
[ -f "$dir/main.cpp" ] || { echo "check-command-includes: no $dir/main.cpp" >&2; exit 2; }

# The folder an include line names under tools/korva-host/, or nothing for a file beside main.
included_folder() {
    sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"tools/korva-host/\([^/"]*\)/.*|\1|p'
}

commands=$(included_folder <"$dir/main.cpp" | sort -u)
[ -n "$commands" ] || { echo "check-command-includes: $dir/main.cpp includes no command folder" >&2; exit 2; }
is_command() { grep -qx -- "$1" <<<"$commands"; }

broken=0
while IFS= read -r -d '' file; do
    relative=${file#"$dir"/}
    [ "$relative" = main.cpp ] && continue
    own=""
    [[ "$relative" == */* ]] && own=${relative%%/*}
    while IFS= read -r folder; do
        [ -n "$folder" ] || continue
        is_command "$folder" || continue
        [ "$folder" = "$own" ] && continue
        if [ -n "$own" ] && is_command "$own"; then
            echo "$dir/$relative: the command folder $own/ includes the command folder $folder/"
        else
            echo "$dir/$relative: the shared layer includes the command folder $folder/"
        fi
        broken=1
    done < <(included_folder <"$file")
done < <(find "$dir" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)

if [ "$broken" -ne 0 ]; then
    exit 1
fi
echo "command folders apart: $(echo $commands | wc -w) command folders, none includes another"
