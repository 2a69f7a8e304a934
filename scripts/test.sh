#!/usr/bin/env bash
# Sets up a Debian machine (scripts/setup.sh), builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${MACULON_BUILD_DIR:-build}"

scripts/setup.sh
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure
