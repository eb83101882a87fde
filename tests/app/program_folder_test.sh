#!/usr/bin/env bash
# The install that the run command makes: a program folder that holds the
# executable alone, which runs without the build tree, and an install over it
# keeps the user's settings file as it was.
# Usage: program_folder_test.sh <build folder>
set -euo pipefail
build="$1"
folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT

settings=$'[csv]\r\ndir=/srv/lists\r\n'
printf '%s' "$settings" >"$folder/conf_csv.ini"
cmake --install "$build" --prefix "$folder" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
[[ "$(ls -A "$folder" | LC_ALL=C sort | tr '\n' ' ')" == "conf_csv.ini telvar-config " ]] ||
  fail "the program folder holds: $(ls -A "$folder")"
[[ "$(cat "$folder/conf_csv.ini"; echo .)" == "$settings." ]] || fail "the settings file changed"
[[ -x "$folder/telvar-config" ]] || fail "no executable"
if ldd "$folder/telvar-config" | grep -q "not found"; then fail "libraries not found: $(ldd "$folder/telvar-config")"; fi
if readelf -d "$folder/telvar-config" | grep -F -q "$(realpath "$build")"; then fail "the executable looks into the build tree"; fi
echo "program folder: OK"
