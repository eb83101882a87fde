#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the fuzz targets for
# a bounded time (a clang build of their own), the tests that drive the UNO
# runtime under LeakSanitizer (a build of their own), then the test suite (the
# office tests start a private headless LibreOffice of their own).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
scripts/build.sh -DTELVAR_TESTS=ON -DTELVAR_BENCH=ON
scripts/fuzz.sh
scripts/leaks.sh
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
