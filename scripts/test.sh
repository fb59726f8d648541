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
# SANE's test device cancels its reader thread asynchronously; a cancel that
# lands inside malloc leaves that thread's heap locked, and sane_cancel then
# waits for it forever (seen now and then on a loaded machine). Tests
# labelled sane that failed get one more run; any other failure stands.
run_tests() {
  local dir=$1
  shift
  local status=0
  ctest --test-dir "$dir" --output-on-failure -j2 --timeout 300 "$@" || status=$?
  if [ "$status" -eq 0 ]; then
    return 0
  fi
  local failed=$dir/Testing/Temporary/LastTestsFailed.log
  local sane others
  sane=$(ctest --test-dir "$dir" -N -L sane | sed -n 's/^ *Test *#[0-9]*: //p')
  others=$(cut -d: -f2- "$failed" | grep -vxF -f <(printf '%s\n' "$sane") || true)
  if [ -n "$others" ]; then
    return "$status"
  fi
  echo "Running the failed SANE tests once more:"
  ctest --test-dir "$dir" --output-on-failure --timeout 300 --rerun-failed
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
