#!/usr/bin/env bash
# Sets everything up, builds, and starts Velmora.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
exec ./build/bin/velmora
