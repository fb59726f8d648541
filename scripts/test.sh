#!/usr/bin/env bash
# Installs what is missing, builds Leafrun with warnings as errors and runs
# the whole test suite. Extra arguments go to ctest (e.g. -L unit, -R Tiff).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
cmake --preset ci
cmake --build build/ci -j2
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build/ci --output-on-failure -j2 --timeout 300 "$@"
