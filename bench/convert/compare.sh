#!/usr/bin/env bash
# Compares leafrun-convert with tiff2pdf, img2pdf and ImageMagick on two jobs:
#   bilevel: 50 black-and-white A4 pages at 300 dpi -> one CCITT G4 PDF
#   colour:  20 colour A4 pages at 300 dpi           -> one JPEG PDF
# and prints wall time (best of RUNS), the ratio to leafrun-convert and the
# peak resident memory of each run (/usr/bin/time -v). Run by hand, not in CI:
#   bash bench/convert/compare.sh            (RUNS=3, WORK=/tmp/leafrun-bench-convert)
# LEAFRUN_CONVERT may point at a ready leafrun-convert; otherwise an optimised
# one is built in build/bench-convert.
#
# Inputs: the bilevel job reads one 50-page G4 TIFF (every tool reads the
# same file). The colour job reads one 20-page uncompressed RGB TIFF, except
# img2pdf, which cannot make JPEG data itself and embeds JPEG files as they
# are: it gets the same pages as JPEG files (quality 80), so it skips the
# compression the others do. leafrun-convert is also run on those JPEG files.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${RUNS:-3}
max_seconds=${MAX_SECONDS:-900} # a run taking longer is stopped and reported
work=${WORK:-/tmp/leafrun-bench-convert}

need=()
command -v img2pdf >/dev/null || need+=(img2pdf)
command -v convert-im6.q16 >/dev/null || need+=(imagemagick)
command -v tiff2pdf >/dev/null || need+=(libtiff-tools)
[ -x /usr/bin/time ] || need+=(time)
if [ ${#need[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
# Debian's ImageMagick 6 binary, by its own name (a plain "convert" may be
# something else on PATH). Debian's policy forbids the PDF coder; ImageMagick
# writes through its PDFA coder instead, the same PDF writer plus a little
# PDF/A metadata. Debian's resource limits (1 GiB of disk cache) are too small
# for 50 A4 pages; a private policy folder raises them for its runs only.
magick=convert-im6.q16

convert_bin=${LEAFRUN_CONVERT:-}
if [ -z "$convert_bin" ]; then
  cmake -S "$root" -B "$root/build/bench-convert" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DLEAFRUN_BUILD_TESTS=OFF >/dev/null
  cmake --build "$root/build/bench-convert" -j2 --target leafrun-convert >/dev/null
  convert_bin="$root/build/bench-convert/bin/leafrun-convert"
fi

mkdir -p "$work/im-policy"
cat >"$work/im-policy/policy.xml" <<'XML'
<policymap>
  <policy domain="resource" name="memory" value="4GiB"/>
  <policy domain="resource" name="map" value="8GiB"/>
  <policy domain="resource" name="area" value="4GP"/>
  <policy domain="resource" name="disk" value="16GiB"/>
</policymap>
XML
export MAGICK_CONFIGURE_PATH="$work/im-policy"
cd "$work"

# --- inputs -----------------------------------------------------------------
if [ ! -f bilevel50.tif ] || [ ! -f bilevel10.tif ] || [ ! -f colour20.tif ]; then
  echo "Making inputs in $work ..."
  python3 - <<'PY'
import random
W, H = 2480, 3508
# Bilevel pages: lines of "words" (black boxes) on white, like typed text.
for p in range(50):
    rnd = random.Random(p)
    white = b"\xff" * (W // 8)
    rows = [white] * H
    y = 250
    while y < H - 300:
        line = bytearray(white)
        x = 300
        while x < W - 300:
            n = rnd.randint(4, 30)
            for b in range(x // 8, min((x + n * 2) // 8, (W - 300) // 8)):
                line[b] = 0x00 if rnd.random() < 0.55 else 0x81
            x += n * 2 + 40
        pattern = bytes(line)
        for yy in range(y, y + 28):
            rows[yy] = pattern
        y += 50
    with open(f"bw-{p:02d}.pbm", "wb") as f:
        f.write(b"P4\n%d %d\n" % (W, H))
        # PBM stores 1 for black, the rows 0 for black.
        f.write(b"".join(rows).translate(bytes(255 - i for i in range(256))))
# Colour pages: gradients with coloured blocks, different per page.
for p in range(20):
    rows = []
    base = bytes((x * 255 // W + p * 11) % 256 for x in range(W))
    for y in range(H):
        g = (y * 255 // H + p * 7) % 256
        row = bytearray(3 * W)
        row[0::3] = base
        row[1::3] = bytes([g]) * W
        row[2::3] = bytes([(128 + p * 5) % 256]) * W
        if (y // 200) % 3 == 0:
            x0 = (p * 97 + y // 200 * 131) % (W - 600)
            row[3 * x0:3 * (x0 + 500)] = bytes([200, 40, 60]) * 500
        rows.append(bytes(row))
    with open(f"colour-{p:02d}.ppm", "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (W, H))
        f.write(b"".join(rows))
PY
  "$convert_bin" -f tif -o bilevel50.tif bw-*.pbm
  "$convert_bin" -f tif -o bilevel10.tif bw-0*.pbm
  "$convert_bin" -f tif --no-compress -o colour20.tif colour-*.ppm
  for f in colour-*.ppm; do "$magick" "$f" -quality 80 "${f%.ppm}.jpg"; done
  rm -f bw-*.pbm colour-*.ppm
fi

# --- timing -----------------------------------------------------------------
# measure NAME OUTPUT CMD...: best wall time of $runs runs and the largest
# peak RSS; the output must be a PDF with the expected page count.
declare -A seconds memory
measure() {
  local name=$1 out=$2 pages=$3
  shift 3
  local best="" peak=0 t m
  for _ in $(seq "$runs"); do
    rm -f "$out"
    if ! /usr/bin/time -v -o time.log timeout "$max_seconds" "$@" >/dev/null 2>run.log; then
      if grep -q "status 124" time.log; then
        echo "$name: stopped after $max_seconds s"
      else
        echo "$name failed:"; cat run.log
      fi
      return 0
    fi
    t=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,a,":"); s=0; for(i=1;i<=n;i++) s=s*60+a[i]; print s}' time.log)
    m=$(awk -F': ' '/Maximum resident set size/ {print $2}' time.log)
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN{exit !(a<b)}'; then best=$t; fi
    [ "$m" -gt "$peak" ] && peak=$m
  done
  local got
  got=$(pdfinfo "$out" 2>/dev/null | awk '/^Pages:/ {print $2}')
  if [ "$got" != "$pages" ]; then echo "$name wrote $got pages, expected $pages"; return 1; fi
  seconds[$name]=$best
  memory[$name]=$peak
}

report() {
  local title=$1 ref=$2
  shift 2
  echo
  echo "$title"
  printf '  %-34s %9s %9s %12s\n' tool seconds "x leafrun" "peak MiB"
  for name in "$@"; do
    [ -n "${seconds[$name]:-}" ] || continue
    printf '  %-34s %9.2f %9.2f %12.1f\n' "$name" "${seconds[$name]}" \
      "$(awk -v a="${seconds[$name]}" -v b="${seconds[$ref]}" 'BEGIN{print a/b}')" \
      "$(awk -v m="${memory[$name]}" 'BEGIN{print m/1024}')"
  done
}

echo "Bilevel job: 50 A4 pages at 300 dpi to one G4 PDF ($runs runs each)"
measure "leafrun-convert" bw-leafrun.pdf 50 "$convert_bin" -o bw-leafrun.pdf bilevel50.tif
measure "tiff2pdf" bw-tiff2pdf.pdf 50 tiff2pdf -o bw-tiff2pdf.pdf bilevel50.tif
measure "img2pdf" bw-img2pdf.pdf 50 img2pdf -o bw-img2pdf.pdf bilevel50.tif
measure "imagemagick" bw-magick.pdf 50 "$magick" bilevel50.tif -compress Group4 PDFA:bw-magick.pdf

echo "Colour job: 20 A4 pages at 300 dpi to one JPEG PDF ($runs runs each)"
measure "c-leafrun-convert" c-leafrun.pdf 20 "$convert_bin" -o c-leafrun.pdf colour20.tif
measure "c-leafrun-convert (JPEG inputs)" c-leafrun-jpg.pdf 20 "$convert_bin" -o c-leafrun-jpg.pdf colour-*.jpg
measure "c-tiff2pdf -j -q 80" c-tiff2pdf.pdf 20 tiff2pdf -j -q 80 -o c-tiff2pdf.pdf colour20.tif
measure "c-img2pdf (JPEG inputs, no encode)" c-img2pdf.pdf 20 img2pdf -o c-img2pdf.pdf colour-*.jpg
measure "c-imagemagick" c-magick.pdf 20 "$magick" colour20.tif -compress JPEG -quality 80 PDFA:c-magick.pdf

# Peak memory against page count: the same bilevel job on 10 pages.
measure "leafrun-convert, 10 pages" bw10.pdf 10 "$convert_bin" -o bw10.pdf bilevel10.tif

report "Bilevel (G4)" "leafrun-convert" "leafrun-convert" tiff2pdf img2pdf imagemagick "leafrun-convert, 10 pages"
report "Colour (JPEG)" "c-leafrun-convert" "c-leafrun-convert" "c-leafrun-convert (JPEG inputs)" \
  "c-tiff2pdf -j -q 80" "c-img2pdf (JPEG inputs, no encode)" "c-imagemagick"
