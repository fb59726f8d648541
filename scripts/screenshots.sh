#!/usr/bin/env bash
# Makes the screenshots named in the metainfo (docs/screenshots/*.png) from
# the window drawn offscreen. Publish them at the addresses the metainfo
# gives when they change.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake --preset ci >/dev/null
cmake --build build/ci --target leafrun_screenshots
QT_QPA_PLATFORM=offscreen SANE_CONFIG_DIR=/nonexistent LEAFRUN_TWAIN_DS_DIRS= \
  build/ci/bin/leafrun_screenshots docs/screenshots
