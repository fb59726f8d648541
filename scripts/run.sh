#!/usr/bin/env bash
# Installs what is missing, builds Leafrun (optimised) and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# Leafrun is a desktop program: say so before spending minutes on a build.
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "leafrun: cannot open a display (is DISPLAY or WAYLAND_DISPLAY set?)" >&2
  exit 1
fi
bash scripts/install-deps.sh
cmake --preset release
# Everything: the program, its TWAIN source manager and data sources (loaded
# at run time, so no link line pulls them in) and leafrun-convert.
cmake --build build/release -j2

# When SANE finds no scanner, SANE's virtual "test" device stands in so that
# a first start shows a working source. LEAFRUN_NO_TEST_SCANNER=1 turns this
# off; a SANE_CONFIG_DIR set by the user is left alone.
if [[ -z "${LEAFRUN_NO_TEST_SCANNER:-}" && -z "${SANE_CONFIG_DIR:-}" ]] &&
  command -v scanimage >/dev/null 2>&1 &&
  ! timeout 60 scanimage -L 2>/dev/null | grep -q '^device `'; then
  sane_dir="${XDG_CACHE_HOME:-$HOME/.cache}/leafrun/sane-test-scanner"
  mkdir -p "$sane_dir"
  printf 'test\n' >"$sane_dir/dll.conf"
  printf '%s\n' 'number_of_devices 1' 'mode Color' 'depth 8' 'resolution 150.0' \
    'test-picture "Color pattern"' 'geometry_max 300.0' 'br_x 210.0' 'br_y 297.0' \
    >"$sane_dir/test.conf"
  export SANE_CONFIG_DIR="$sane_dir"
  echo "No scanner found: using SANE's test scanner (set LEAFRUN_NO_TEST_SCANNER=1 to turn this off)."
fi

exec build/release/bin/leafrun "$@"
