#!/bin/sh
# Builds and runs the Excel report benchmark against a private headless office.
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTELVAR_TESTS=OFF >/dev/null
cmake --build build-bench --target excel_report_bench
exec build-bench/bench/excel_report_bench "$@"
