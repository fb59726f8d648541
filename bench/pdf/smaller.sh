#!/usr/bin/env bash
# Size and time of black-and-white PDFs: Group 4 (the default) against
# lossless JBIG2 (--bilevel jbig2), on PAGES bilevel A4 pages at 300 dpi
# (default 50) of two kinds, rendered by Ghostscript: clean text, and text
# on a scanned-looking page (a halftoned grey band, dust and a dark edge).
# Prints the file size and the median wall time of RUNS runs (default 3) of
# leafrun-convert pinned to CPUS (default 0,1), each as a ratio to Group 4,
# and checks that every page of each file decodes (pdfimages). Run by hand:
#   bash bench/pdf/smaller.sh
# LEAFRUN_CONVERT may point at a ready leafrun-convert; otherwise an
# optimised one is built in build/bench-smaller.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
pages=${PAGES:-50}
runs=${RUNS:-3}
cpus=${CPUS:-0,1}
work=${WORK:-/tmp/leafrun-bench-smaller}

need=()
command -v gs >/dev/null || need+=(ghostscript)
command -v pdfimages >/dev/null || need+=(poppler-utils)
if [ ${#need[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

convert=${LEAFRUN_CONVERT:-}
if [ -z "$convert" ]; then
  cmake -S "$root" -B "$root/build/bench-smaller" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$root/build/bench-smaller" --target leafrun-convert >/dev/null
  convert=$root/build/bench-smaller/bin/leafrun-convert
fi

rm -rf "$work"
mkdir -p "$work/clean" "$work/noisy"

# One PostScript program per kind; `noisy` adds what a scanner adds.
page_program() {
  local noisy=$1
  cat <<PS
%!PS
/Times-Roman findfont 11 scalefont setfont
/line (Leafrun turns paper documents into electronic files, page by page, exactly and fast.) def
1 1 $pages {
  /n exch def
  n srand
  $noisy {
    0.85 setgray 60 300 480 90 rectfill
    0.25 setgray 0 0 14 842 rectfill
    0 1 3000 { pop rand 595 mod rand 842 mod 0.4 0.4 rectfill } for
  } if
  0 setgray
  /Times-Bold findfont 18 scalefont setfont
  72 770 moveto (Chapter ) show n 3 string cvs show
  /Times-Roman findfont 11 scalefont setfont
  0 1 52 {
    /row exch def
    72 740 row 13 mul sub moveto
    line 0 60 rand 25 mod add line length min getinterval show
  } for
  showpage
} for
PS
}
page_program false >"$work/clean.ps"
page_program true >"$work/noisy.ps"
for kind in clean noisy; do
  gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffg4 -r300 -g2480x3508 \
    -sOutputFile="$work/$kind/page-%03d.tif" "$work/$kind.ps"
done

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-6s %-6s %10s %7s %9s %7s\n' kind scheme bytes size seconds time
for kind in clean noisy; do
  g4_bytes=0
  g4_time=0
  for scheme in g4 jbig2; do
    out=$work/$kind-$scheme.pdf
    times=()
    for _ in $(seq "$runs"); do
      start=$(date +%s.%N)
      taskset -c "$cpus" "$convert" --bilevel "$scheme" -o "$out" "$work/$kind"/page-*.tif >/dev/null
      end=$(date +%s.%N)
      times+=("$(echo "$end - $start" | bc -l)")
    done
    seconds=$(printf '%s\n' "${times[@]}" | median)
    bytes=$(stat -c %s "$out")
    decoded=$(pdfimages -list "$out" | tail -n +3 | wc -l)
    if [ "$decoded" -ne "$pages" ]; then
      echo "$out: $decoded images for $pages pages" >&2
      exit 1
    fi
    if [ "$scheme" = g4 ]; then
      g4_bytes=$bytes
      g4_time=$seconds
    fi
    printf '%-6s %-6s %10d %6.3fx %9.3f %6.2fx\n' "$kind" "$scheme" "$bytes" \
      "$(echo "$bytes / $g4_bytes" | bc -l)" "$seconds" "$(echo "$seconds / $g4_time" | bc -l)"
  done
done
