#!/usr/bin/env bash
# Runs the UNO benchmarks against a private headless office of their own
# (unique pipe, throw-away profile). Arguments go to Google Benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
[[ -x build/bench/uno_cell_writes_bench ]] || scripts/build.sh -DTELVAR_BENCH=ON
profile=$(mktemp -d "${TMPDIR:-/tmp}/telvar-bench-office-XXXXXX")
trap 'rm -rf "$profile"' EXIT
TELVAR_OFFICE_HEADLESS=1 TELVAR_OFFICE_PIPE="telvar_bench_$$_$RANDOM" TELVAR_OFFICE_PROFILE="$profile" \
  build/bench/uno_cell_writes_bench "$@"
