#!/usr/bin/env bash
# Installs what building and testing Maculon needs on a Debian machine, then configures the build.
# Safe to run again: it installs only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build g++             # native build
  clang-14 lld-14                   # the engine's WebAssembly module
  libgtest-dev libbenchmark-dev     # engine tests and benchmarks
)
command -v node >/dev/null || packages+=(nodejs)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if ((${#missing[@]})); then
  as_root=()
  ((EUID == 0)) || as_root=(sudo)
  "${as_root[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S . -B "${MACULON_BUILD_DIR:-build}" -G Ninja -DCMAKE_BUILD_TYPE=Release
