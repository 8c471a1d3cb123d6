#!/usr/bin/env bash
# Builds the benchmarks in an optimised tree of their own (build-bench) and
# runs them all; extra arguments go to Google Benchmark, e.g.
#   tools/bench.sh --benchmark_filter=Interpret
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORN_BENCH=ON -DVORN_TESTS=OFF >/dev/null
cmake --build build-bench >/dev/null
echo "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
exec build-bench/bench/vorn_bench "$@"
