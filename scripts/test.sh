#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (the office tests
# start a private headless LibreOffice of their own).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
scripts/build.sh -DTELVAR_TESTS=ON -DTELVAR_BENCH=ON
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"

# Fuzz targets: a clang build of their own, each run for a bounded time.
cd ..
scripts/fuzz.sh
