#!/usr/bin/env bash
# Installs what is missing, builds, and starts the window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh -DTELVAR_TESTS=OFF -DTELVAR_BENCH=OFF
exec build/app/telvar-config "$@"
