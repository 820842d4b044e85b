#!/usr/bin/env bash
# Runs fuzz targets of a fuzzing build tree (make build-fuzz) for a bounded time each, from
# their seed corpus fuzz/corpus/TARGET/ (never written to) and fuzz/dict/TARGET.dict when there
# is one. What a run finds is kept in TREE/corpus/TARGET/ for the next run. A crash, leak,
# time-out or sanitizer report ends the run: the input is kept as TREE/artifacts/TARGET-*, its
# report is printed and the script exits with status 1.
# Targets run side by side, as many at a time as there are processors (FUZZ_JOBS to choose).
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
  [ -x "$tree/$target" ] || { echo "fuzz: no program $tree/$target" >&2; exit 2; }
done

# One target's run, in a subshell of its own; its log is TREE/TARGET.log.
fuzz_one() {
  local target=$1
  mkdir -p "$tree/corpus/$target"
  # Control payloads must be able to nest past the JSON reader's limit of about a thousand
  # levels (two bytes a level), with room to spare; 4 KiB is ample for every other input.
  local max_len=4096
  [ "$target" = control_fuzzer ] && max_len=16384
  local options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=$max_len
    -artifact_prefix="$tree/artifacts/$target-")
  [ -f "$fuzz_dir/dict/$target.dict" ] && options+=(-dict="$fuzz_dir/dict/$target.dict")
  # The targets change their working directory: every path given is absolute. Run in the
  # background, the program takes the place of its subshell, so that a kill reaches it.
  exec "$tree/$target" "${options[@]}" "$tree/corpus/$target" "$fuzz_dir/corpus/$target" \
    >"$tree/$target.log" 2>&1
}

# Says how a finished run went; a failed one ends the whole run, stopping the others.
finished() {
  local target=$1 status=$2 log=$tree/$1.log
  if [ "$status" -eq 0 ]; then
    echo "fuzz: $target: $(grep -E '^#[0-9]+.*DONE' "$log" | tail -n1 | sed -E 's/ +/ /g')"
    return
  fi
  tail -n 60 "$log"
  echo "fuzz: $target FAILED; input kept in $tree/artifacts/, log $log" >&2
  kill "${!running[@]}" 2>/dev/null
  wait
  exit 1
}

jobs=${FUZZ_JOBS:-$(nproc)}
declare -A running=()  # pid -> target
for target in "${targets[@]}"; do
  while [ ${#running[@]} -ge "$jobs" ]; do
    wait -n -p done_pid; status=$?
    done_target=${running[$done_pid]}; unset "running[$done_pid]"
    finished "$done_target" "$status"
  done
  fuzz_one "$target" &
  running[$!]=$target
done
while [ ${#running[@]} -gt 0 ]; do
  wait -n -p done_pid; status=$?
  done_target=${running[$done_pid]}; unset "running[$done_pid]"
  finished "$done_target" "$status"
done
