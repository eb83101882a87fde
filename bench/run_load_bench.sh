#!/usr/bin/env bash
# Loads a generated signal list of 1,000,000 lines (about 60 MB, Windows-1251)
# into the table, and reads the same file with Python's csv module, in one
# run; prints both times, their ratio and the memory of the loaded table.
# Usage: bench/run_load_bench.sh [build-dir] [lines]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
lines=${2:-1000000}

if [[ ! -x "$build/bench/load_signal_list_bench" ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTELVAR_BENCH=ON >/dev/null
fi
cmake --build "$build" --target load_signal_list_bench >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
list="$work/signals.csv"
python3 bench/generate_signal_list.py "$list" "$lines"
size=$(stat -c %s "$list")

ours=$("$build/bench/load_signal_list_bench" "$list" 5)
python=$(python3 bench/load_signal_list.py "$list")

value() { awk -v k="$1" '$1 == k { print $2 }' <<<"$ours"; }
ours_s=$(value load_seconds)
python_s=${python%% *}
awk -v size="$size" -v rows="$(value rows)" -v ours="$ours_s" -v py="$python_s" \
    -v table="$(value table_bytes)" -v rss="$(value rss_growth_bytes)" -v peak="$(value peak_growth_bytes)" 'BEGIN {
  mb = 1024 * 1024
  printf "file:                 %.1f MB, %d lines\n", size / mb, rows
  printf "LoadSignalFile:       %.3f s (fastest of 5)\n", ours
  printf "Python csv module:    %.3f s\n", py
  printf "speed-up:             %.1fx (target at least 3x)\n", py / ours
  printf "table (accounted):    %.1f MB = %.2fx the file\n", table / mb, table / size
  printf "resident growth:      %.1f MB = %.2fx the file\n", rss / mb, rss / size
  printf "peak growth of load:  %.1f MB = %.2fx the file (target at most 3x)\n", peak / mb, peak / size
}'
