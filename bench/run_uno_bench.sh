#!/usr/bin/env bash
# Builds and runs the UNO benchmarks; the program starts a private headless
# office of its own (unique pipe, throw-away profile). Arguments go to
# Google Benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
[[ -f build/CMakeCache.txt ]] || scripts/build.sh -DTELVAR_BENCH=ON
cmake -S . -B build -DTELVAR_BENCH=ON >/dev/null
cmake --build build --target uno_cell_writes_bench >/dev/null
exec build/bench/uno_cell_writes_bench --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true "$@"
