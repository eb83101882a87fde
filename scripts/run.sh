#!/usr/bin/env bash
# Installs what is missing, builds, installs the program into its program
# folder and starts it in the folder this command was run from, where the
# configuration files are written.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
program_folder="$HOME/.local/lib/telvar-config"
"$repo/scripts/install-deps.sh"
"$repo/scripts/build.sh" -DTELVAR_TESTS=OFF -DTELVAR_BENCH=OFF
# Replaces only the executable: the settings file and templates beside it stay.
cmake --install "$repo/build" --prefix "$program_folder" >/dev/null
exec "$program_folder/telvar-config" "$@"
