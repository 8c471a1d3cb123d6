#!/usr/bin/env bash
# clang-tidy's checks of .clang-tidy over every file of the program, the
# hosts, the tests and the tools that a build tree compiles (its
# compile_commands.json), headers included; fails on any finding.
#   tools/tidy.sh    (in build-tidy/, a tree configured for clang, whose
#                    compile commands clang-tidy reads as they are)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-tidy
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DVORN_TESTS=ON >/dev/null
# The generated sources (the font tables) first, so that every file compiles.
cmake --build "$dir" --target vorn_font_table >/dev/null
run-clang-tidy -p "$dir" -quiet -j "$(nproc)" "^$PWD/(src|tests|tools|fuzz|bench)/" > "$dir/tidy.log" 2>&1 || {
  grep -E 'warning:|error:' "$dir/tidy.log" | sort -u >&2
  echo "tidy.sh: clang-tidy found the above (all of it in $dir/tidy.log)" >&2
  exit 1
}
echo "tidy.sh: clean"
