#!/usr/bin/env bash
# Runs fuzz targets of a fuzzing build tree (make build-fuzz) for a bounded time each, from
# their seed corpus fuzz/corpus/TARGET/ (never written to) and fuzz/dict/TARGET.dict when there
# is one. What a run finds is kept in TREE/corpus/TARGET/ for the next run. A crash, leak,
# time-out or sanitizer report ends the run: the input is kept as TREE/artifacts/TARGET-*, its
# report is printed and the script exits with status 1.
# Usage: fuzz/run-fuzzers.sh TREE SECONDS [TARGET...]   (default: every target with a corpus)
set -uo pipefail
[ $# -ge 2 ] || { echo "usage: $0 TREE SECONDS [TARGET...]" >&2; exit 2; }
fuzz_dir=$(cd "$(dirname "$0")" && pwd)
tree=$(cd "$1" && pwd)
seconds=$2
shift 2
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for corpus in "$fuzz_dir"/corpus/*/; do
    targets+=("$(basename "$corpus")")
  done
fi

mkdir -p "$tree/artifacts"
for target in "${targets[@]}"; do
  program=$tree/$target
  [ -x "$program" ] || { echo "fuzz: no program $program" >&2; exit 2; }
  mkdir -p "$tree/corpus/$target"
  # Control payloads must be able to nest past the JSON reader's limit of about a thousand
  # levels (two bytes a level), with room to spare; 4 KiB is ample for every other input.
  max_len=4096
  [ "$target" = control_fuzzer ] && max_len=16384
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=$max_len
    -artifact_prefix="$tree/artifacts/$target-")
  [ -f "$fuzz_dir/dict/$target.dict" ] && options+=(-dict="$fuzz_dir/dict/$target.dict")
  log=$tree/$target.log
  # The targets change their working directory: every path given is absolute.
  if "$program" "${options[@]}" "$tree/corpus/$target" "$fuzz_dir/corpus/$target" >"$log" 2>&1; then
    echo "fuzz: $target: $(grep -E '^#[0-9]+.*DONE' "$log" | tail -n1 | sed -E 's/ +/ /g')"
  else
    tail -n 60 "$log"
    echo "fuzz: $target FAILED; input kept in $tree/artifacts/, log $log" >&2
    exit 1
  fi
done
