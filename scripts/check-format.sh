#!/usr/bin/env bash
# Checks that every tracked C++ source and header (*.cpp, *.h) is formatted
# as .clang-format says (clang-format 14, Debian's clang-format). Prints each
# place that differs and exits non-zero if there is one; changes nothing.
# To format a file: clang-format -i FILE.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null 2>&1; then
  echo "check-format: clang-format not found (bash scripts/install-deps.sh installs it)" >&2
  exit 2
fi
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  list_sources() { git ls-files -z -- '*.cpp' '*.h'; }
else
  list_sources() { find . -path ./build -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print0; }
fi
status=0
list_sources | xargs -0 -r clang-format --dry-run --Werror || status=$?
if [ "$status" -ne 0 ]; then
  echo "check-format: the files above are not formatted (clang-format -i FILE fixes one)" >&2
  exit 1
fi
echo "check-format: every C++ file is formatted"
