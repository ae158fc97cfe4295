#!/usr/bin/env bash
# Installs the Debian packages that building and testing Kodeon needs, when they are missing.
# Usage: scripts/install-deps.sh [--fuzz|--eval]   (--fuzz adds clang and its libFuzzer runtime, --eval the
# other readers the evaluation compares with)
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev libqrencode-dev libstb-dev)
if [[ "${1:-}" == "--fuzz" ]]; then
  packages+=(clang libclang-rt-14-dev)
fi
# The evaluation (scripts/eval.sh) compares Kodeon with two other readers' command-line programs.
if [[ "${1:-}" == "--eval" ]]; then
  packages+=(zbar-tools zxing-cpp-tools python3 imagemagick)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
