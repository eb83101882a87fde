#!/usr/bin/env bash
# The configuration writers on a million rows that select every pass, beside
# the same documents built by bench/config_writers.py and the same bytes
# written with one buffered write; checks that all three wrote the same files
# and prints the figures against the targets (at least 5 times faster than
# the script, within 3 times of the one buffered write).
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
  cmp "$work/ours/$f" "$work/baseline/$f"
done
echo "files: identical (writers, script, baseline)"

awk '
  { v[$1] = $2 }
  END {
    split("reception retransmission", kinds, " ")
    status = 0
    for (i = 1; i <= 2; i++) {
      k = kinds[i]
      faster = v["python_" k] / v["ours_" k]
      slower = v["ours_" k] / v["write_" k]
      printf "%-15s ours %.3f s, script %.3f s (%.1fx faster, target >= 5), one write %.3f s (%.2fx, target <= 3)\n",
             k, v["ours_" k], v["python_" k], faster, v["write_" k], slower
      if (faster < 5 || slower > 3) status = 1
    }
    print (status ? "targets: MISSED" : "targets: met")
    exit status
  }' "$work/figures"
