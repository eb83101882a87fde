#!/usr/bin/env bash
# Installs what the build needs; with --test also what the tests need (the
# headless office among them). Installs only what is missing.
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-svg-dev libgl-dev
          libreoffice-dev libreoffice-dev-common libgtest-dev googletest libbenchmark-dev)
if [[ "${1:-}" == "--test" ]]; then
  packages+=(libpugixml-dev libreoffice-calc-nogui clang libclang-rt-14-dev python3 procps)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
