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
status=0
ctest --test-dir build/ci --output-on-failure -j2 --timeout 300 "$@" || status=$?
if [ "$status" -ne 0 ]; then
  # SANE's test device cancels its reader thread asynchronously; a cancel
  # that lands inside malloc leaves that thread's heap locked, and
  # sane_cancel then waits for it forever (seen now and then on a loaded
  # machine). Tests labelled sane that failed get one more run; any other
  # failure stands.
  failed=build/ci/Testing/Temporary/LastTestsFailed.log
  sane=$(ctest --test-dir build/ci -N -L sane | sed -n 's/^ *Test *#[0-9]*: //p')
  others=$(cut -d: -f2- "$failed" | grep -vxF -f <(printf '%s\n' "$sane") || true)
  if [ -n "$others" ]; then
    exit "$status"
  fi
  echo "Running the failed SANE tests once more:"
  ctest --test-dir build/ci --output-on-failure --timeout 300 --rerun-failed
fi
