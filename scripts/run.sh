#!/usr/bin/env bash
# Sets up a Debian machine (scripts/setup.sh), builds everything and starts Maculon.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${MACULON_BUILD_DIR:-build}"

scripts/setup.sh
cmake --build "$build"
exec "$build/src/main/maculon" "$@"
