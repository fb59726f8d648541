#!/usr/bin/env bash
# Installs what is missing, builds Leafrun with warnings as errors and runs
# the whole test suite; then builds the asan preset (AddressSanitizer and
# UBSan) and runs the unit and flow tests again under it. Extra arguments go
# to both ctest runs (e.g. -L unit, -R Tiff). LEAFRUN_NO_ASAN=1 leaves out the
# sanitizer run (a quicker check while working; CI always runs it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen

# Runs ctest in build directory $1 with the remaining arguments.
run_tests() {
  local dir=$1
  shift
  ctest --test-dir "$dir" --output-on-failure -j2 --timeout 300 "$@"
}

cmake --preset ci
cmake --build build/ci -j2
run_tests build/ci "$@"

if [ "${LEAFRUN_NO_ASAN:-}" != 1 ]; then
  echo "Unit and flow tests under AddressSanitizer and UBSan (build/asan):"
  cmake --preset asan
  cmake --build build/asan -j2
  run_tests build/asan -L 'unit|flow' "$@"
fi

# Every C++ file keeps the project's .clang-format.
bash scripts/check-format.sh
