#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them.
#   tools/fuzz.sh            every target for a short, fixed number of runs (CI)
#   tools/fuzz.sh 600        every target for 600 seconds, growing its corpus
#   tools/fuzz.sh 600 NAME   one target
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-0}
only=${2:-}
# CMAKE_ARGS as for vorn.sh: CI's -DVORN_WERROR=ON makes clang's warnings errors here too.
cmake --preset fuzz ${CMAKE_ARGS:-} >/dev/null
cmake --build --preset fuzz >/dev/null
for target in build-fuzz/fuzz/*_fuzz; do
  name=$(basename "$target")
  [ -n "$only" ] && [ "$only" != "$name" ] && continue
  mkdir -p "fuzz/corpus/$name"
  # fuzz/NAME.flags: extra libFuzzer flags of one target (e.g. its -max_len).
  flags=()
  [ -f "fuzz/$name.flags" ] && read -r -a flags < "fuzz/$name.flags"
  if [ "$seconds" -eq 0 ]; then
    # A fixed number of runs on a scratch copy: the committed corpus stays as it is.
    scratch=$(mktemp -d)
    "$target" "${flags[@]}" -runs=20000 -seed=1 -timeout=10 "$scratch" "fuzz/corpus/$name" 2>&1 | tail -1
    rm -rf "$scratch"
  else
    "$target" "${flags[@]}" -max_total_time="$seconds" -timeout=10 "fuzz/corpus/$name" 2>&1 | tail -1
  fi
  echo "$name: ok"
done
