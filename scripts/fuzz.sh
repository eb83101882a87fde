#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz/ and runs each for a
# bounded time (FUZZ_SECONDS, default 20), all at once; fails when one finds
# a crash. Findings are kept in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-20}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTELVAR_FUZZ=ON -DTELVAR_TESTS=OFF -DTELVAR_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)"

mkdir -p build-fuzz/artifacts build-fuzz/logs
pids=()
names=()
while read -r fuzzer seeds; do
  [[ -n "$fuzzer" ]] || continue
  name=$(basename "$fuzzer")
  corpus=build-fuzz/corpus/$name
  mkdir -p "$corpus"
  [[ -d "$seeds" ]] || seeds=
  "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -artifact_prefix=build-fuzz/artifacts/"$name"- "$corpus" $seeds >build-fuzz/logs/"$name".log 2>&1 &
  pids+=($!)
  names+=("$name")
done <build-fuzz/fuzzers.txt

failed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "fuzz ${names[$i]}: $(grep -E '^Done [0-9]+ runs' build-fuzz/logs/"${names[$i]}".log || echo done)"
  else
    echo "fuzz ${names[$i]}: FAILED" >&2
    tail -n 40 build-fuzz/logs/"${names[$i]}".log >&2
    failed=1
  fi
done
exit "$failed"
