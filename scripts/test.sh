#!/usr/bin/env bash
# Sets up a Debian machine (scripts/setup.sh), builds everything, the Windows program included, and
# runs every test: the native ones, then the Windows program's under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${MACULON_BUILD_DIR:-build}"
windows_build="${MACULON_WINDOWS_BUILD_DIR:-build-windows}"

scripts/setup.sh
cmake --build "$build"
cmake --build "$windows_build"
ctest --test-dir "$build" --output-on-failure
ctest --test-dir "$windows_build" --output-on-failure
