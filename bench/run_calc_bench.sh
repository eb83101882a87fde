#!/usr/bin/env bash
# Builds and runs the Calc report benchmark: form 1 for a table of 1,000 data
# rows against a private headless office, and the office's own CSV import of
# the same table. Usage: bench/run_calc_bench.sh [data rows]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DTELVAR_BENCH=ON >/dev/null
cmake --build build --target calc_form1_bench
build/bench/calc_form1_bench "${1:-1000}"
