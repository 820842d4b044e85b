#!/usr/bin/env bash
# The README's two commands as a new user runs them on a new machine: a clean clone of the commit
# under test (HEAD; changes not committed are not in it) in a new Debian 12 root that has only
# apt, make and git (scripts/in-fresh-root.sh), where `make demo` and then `make test` must
# pass. Every package they need must then be installed by the project's own files.
# Usage: scripts/fresh-root-test.sh   (JOBS=N in the environment is handed to make)
set -euo pipefail
repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
"$repo/scripts/install-deps.sh" fresh-root

commit=$(git -C "$repo" rev-parse HEAD)
git -C "$repo" diff --quiet HEAD ||
  echo "fresh-root-test: testing commit ${commit:0:12}, without the changes not committed"
clone=$(mktemp -d)
trap 'rm -rf "$clone"' EXIT
git clone --quiet --no-local --no-checkout "$repo" "$clone/korva_f"
git -C "$clone/korva_f" checkout --quiet --detach "$commit"

jobs=${JOBS:+ JOBS=$JOBS}
"$repo/scripts/in-fresh-root.sh" --include make,git --copy "$clone/korva_f" /root/korva_f -- \
  /bin/sh -c "cd /root/korva_f && make demo$jobs && make test$jobs"
