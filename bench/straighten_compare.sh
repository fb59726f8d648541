#!/bin/sh
# Deskew of bilevel A4 300-dpi pages of text slanted by known angles, ours
# against unpaper's, each on one core (taskset): the time per page and the
# slant left, measured on two ruled lines of the page (bench_straighten
# --slant), apart from either tool's detector.
#
# "ours ms" is detection and rotation in memory; "ours run" and "unpaper
# run" are whole runs of one page (start, read the PBM file, deskew, write).
# unpaper runs with its defaults and a scan range of 10 degrees like ours
# (its default is 2); it also filters and wipes around the text, as it does
# when used for deskewing. Its defaults leave a page unturned when the
# slants found at its four edges disagree by more than 1 degree; the last
# column lets them disagree by up to 10 ("dev 10").
#
# Usage: bench/straighten_compare.sh [build folder, default build/bench] [core, default 0]
# Installs unpaper (Debian) when it is missing; that needs root.
set -eu
build="${1:-build/bench}"
core="${2:-0}"
bin="$build/bin/bench_straighten"
if ! command -v unpaper >/dev/null 2>&1; then
    apt-get install -y unpaper >/dev/null
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

now_ms() { date +%s%N | awk '{ printf "%.1f", $1 / 1000000 }'; }

echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; core $core"
printf '%7s | %8s %8s %9s | %11s %9s | %9s\n' slant "ours ms" "ours run" "left" \
    "unpaper run" "left" "dev 10"
for angle in -8 -5 -2 -0.5 -0.2 0.2 0.5 1 3 8; do
    "$bin" --write-page "$angle" "$dir/in.pbm"
    start=$(now_ms)
    ours=$(taskset -c "$core" "$bin" --deskew "$dir/in.pbm" "$dir/ours.pbm" |
        sed -n 's/.* in \([0-9.]*\) ms/\1/p')
    end=$(now_ms)
    ours_run=$(echo "$start $end" | awk '{ printf "%.0f", $2 - $1 }')
    ours_left=$("$bin" --slant "$dir/ours.pbm" "$angle")
    start=$(now_ms)
    taskset -c "$core" unpaper --overwrite --deskew-scan-range 10 \
        "$dir/in.pbm" "$dir/unpaper.pbm" >/dev/null 2>&1
    end=$(now_ms)
    unpaper_run=$(echo "$start $end" | awk '{ printf "%.0f", $2 - $1 }')
    unpaper_left=$("$bin" --slant "$dir/unpaper.pbm" "$angle")
    taskset -c "$core" unpaper --overwrite --deskew-scan-range 10 --deskew-scan-deviation 10 \
        "$dir/in.pbm" "$dir/unpaper.pbm" >/dev/null 2>&1
    loose_left=$("$bin" --slant "$dir/unpaper.pbm" "$angle")
    printf '%7s | %8s %8s %9s | %11s %9s | %9s\n' "$angle" "$ours" "$ours_run" "$ours_left" \
        "$unpaper_run" "$unpaper_left" "$loose_left"
done
