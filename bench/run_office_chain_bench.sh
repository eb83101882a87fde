#!/usr/bin/env bash
# Runs the OpenOffice wrapper benchmark against a private headless office of their own
# (unique pipe, throw-away profile). Arguments go to Google Benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
[[ -x build/bench/open_office_chain_bench ]] || scripts/build.sh -DTELVAR_BENCH=ON
profile=$(mktemp -d "${TMPDIR:-/tmp}/telvar-bench-office-XXXXXX")
trap 'rm -rf "$profile"' EXIT
TELVAR_OFFICE_HEADLESS=1 TELVAR_OFFICE_PIPE="telvar_chain_bench_$$_$RANDOM" TELVAR_OFFICE_PROFILE="$profile" \
  build/bench/open_office_chain_bench "$@"
