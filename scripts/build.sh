#!/usr/bin/env bash
# Builds the UI page set and the app into build/ (the executable is build/bin/velmora).
# Usage: scripts/build.sh [--no-setup]
set -euo pipefail
cd "$(dirname "$0")/.."
[ "${1:-}" = "--no-setup" ] || bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
echo "==> Built $(pwd)/build/bin/velmora"
