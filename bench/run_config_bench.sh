#!/usr/bin/env bash
# The configuration writers as the program uses them, on a list of a million
# rows that selects every pass: the list loaded and the documents saved, in
# turns with the I/O floor (the list read by cat, the same byte counts written
# by dd, synced), best of several rounds each; beside them the same documents
# built by bench/config_writers.py. Checks that the script and our writers
# wrote the same files and the floor as many bytes, and prints the figures
# against the targets: the save at least 5 times faster than the script (both
# from rows in memory, writing included), load and save within 3 times of
# the floor.
#
#   bench/run_config_bench.sh [folder] [rows]
#
# The folder defaults to a fresh one in /dev/shm (memory), so the disk's
# speed does not enter the figures; name a folder on a disk to see it.
set -euo pipefail
cd "$(dirname "$0")/.."
rows=${2:-1000000}
if [[ -n "${1:-}" ]]; then
  work=$(mktemp -d "$1/config-bench-XXXXXX")
elif [[ -d /dev/shm && -w /dev/shm ]]; then
  work=$(mktemp -d /dev/shm/config-bench-XXXXXX)
else
  work=$(mktemp -d)
fi
trap 'rm -rf -- "$work"' EXIT

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target config_bench >/dev/null

echo "rows: $rows, folder: $work"
build/bench/config_bench "$work" "$rows" | tee "$work/figures"
python3 bench/config_writers.py "$work/python" "$rows" | tee -a "$work/figures"

for f in tms.cfg hw.cfg retransmission/hw.cfg; do
  cmp "$work/ours/$f" "$work/python/$f"
  [[ $(stat -c %s "$work/ours/$f") == $(stat -c %s "$work/floor/$f") ]] || { echo "floor/$f: other size" >&2; exit 1; }
done
echo "files: identical (writers, script); floor: the same sizes"

awk '
  { v[$1] = $2 }
  END {
    split("reception retransmission", kinds, " ")
    status = 0
    for (i = 1; i <= 2; i++) {
      k = kinds[i]
      slower = v["ours_" k] / v["floor_" k]
      faster = v["python_" k] / v["save_" k]
      printf "%-15s load + save %.3f s, cat + dd %.3f s (%.2fx, target <= 3); save %.3f s, script %.3f s (%.1fx faster, target >= 5)\n",
             k, v["ours_" k], v["floor_" k], slower, v["save_" k], v["python_" k], faster
      if (faster < 5 || slower > 3) status = 1
    }
    print (status ? "targets: MISSED" : "targets: met")
    exit status
  }' "$work/figures"
