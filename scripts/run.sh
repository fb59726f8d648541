#!/usr/bin/env bash
# Installs what is missing, builds Leafrun (optimised) and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
cmake --preset release
cmake --build build/release -j2 --target leafrun
exec build/release/bin/leafrun "$@"
