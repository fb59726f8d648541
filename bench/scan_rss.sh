#!/bin/sh
# Peak resident size of a bilevel A4 300-dpi feeder batch of 10 and of 50
# pages through the scan controller. The two should differ by less than one
# page image (2480 x 3508 x 3 bytes = 25.5 MiB at most, 1 MiB as bilevel).
# Usage: bench/scan_rss.sh [build folder, default build/bench]
set -eu
bin="${1:-build/bench}/bin/bench_scan"
small=$("$bin" --rss=10 | sed -n 's/.*peak_rss_kib=\([0-9]*\).*/\1/p')
large=$("$bin" --rss=50 | sed -n 's/.*peak_rss_kib=\([0-9]*\).*/\1/p')
echo "peak RSS: 10 pages ${small} KiB, 50 pages ${large} KiB, difference $((large - small)) KiB"
