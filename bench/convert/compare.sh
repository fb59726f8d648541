#!/usr/bin/env bash
# Times leafrun-convert against the libtiff tools on the same input files,
# in one run, and prints for every job the median wall time of RUNS runs
# (default 5), the ratio leafrun / peer and the peak resident memory of each
# (/usr/bin/time -v). Run by hand, not in CI:
#   bash bench/convert/compare.sh          (RUNS=5, WORK=/tmp/leafrun-bench-convert)
#
# Jobs (A4 pages at 300 dpi):
#   1. 50 bilevel pages -> one G4 PDF        peer: tiffcp -r 3508 -c g4, then tiff2pdf
#                                            (one strip a page: tiff2pdf passes it through)
#   2. 50 bilevel pages -> one G4 TIFF       peer: tiffcp -c g4
#   3. 20 colour pages  -> one JPEG PDF      peer: tiff2pdf -j -q 80
#   4. 10 colour pages  -> one LZW TIFF      peer: tiffcp -c lzw:2 (predictor)
#   5. 50 bilevel pages -> one PostScript    peer: tiffcp -c g4, then tiff2ps -2
# Inputs are uncompressed TIFF files, the same for both sides. Peak memory is
# also measured for job 1 on 10 and 100 pages, for job 3 on 10 pages and for
# job 4 on 100 pages (the 10 pages ten times), to show it does not grow with
# the page count: the pages in flight are held to a memory budget of 256 MB.
# Last, the most threads leafrun-convert runs for job 4, and under
# `taskset -c 0,1` (one thread reads and writes, one worker a usable CPU).
#
# LEAFRUN_CONVERT may point at a ready leafrun-convert; otherwise an optimised
# one is built in build/bench-convert. LEAFRUN_THREADS is passed on (unset:
# one worker per CPU the process may use). Every command runs pinned to the
# CPUs in PIN (default 0,1: two cores) with taskset; JOBS picks jobs by
# number (default "1 2 3 4 5"; the memory runs go with their job).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${RUNS:-5}
max_seconds=${MAX_SECONDS:-900} # a run taking longer is stopped and reported
work=${WORK:-/tmp/leafrun-bench-convert}
pin=${PIN:-0,1}
jobs=" ${JOBS:-1 2 3 4 5} "

need=()
command -v tiffcp >/dev/null || need+=(libtiff-tools)
command -v taskset >/dev/null || need+=(util-linux)
command -v pdfinfo >/dev/null || need+=(poppler-utils)
[ -x /usr/bin/time ] || need+=(time)
if [ ${#need[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

convert_bin=${LEAFRUN_CONVERT:-}
if [ -z "$convert_bin" ]; then
  cmake -S "$root" -B "$root/build/bench-convert" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DLEAFRUN_BUILD_TESTS=OFF >/dev/null
  cmake --build "$root/build/bench-convert" -j2 --target leafrun-convert >/dev/null
  convert_bin="$root/build/bench-convert/bin/leafrun-convert"
fi

mkdir -p "$work"
cd "$work"

# --- inputs -----------------------------------------------------------------
if [ ! -f bw50.tif ] || [ ! -f bw10.tif ] || [ ! -f bw100.tif ] || [ ! -f colour20.tif ] ||
   [ ! -f colour10.tif ]; then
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
# Colour pages: gradients with coloured blocks and a little noise, as scans.
shift = [bytes((i + s) & 255 for i in range(256)) for s in range(256)]
for p in range(20):
    rnd = random.Random(100 + p)
    noise = [[bytes(rnd.randrange(-3, 4) & 255 for _ in range(W)) for _ in range(3)]
             for _ in range(7)]
    base = bytes((x * 255 // W + p * 11) % 256 for x in range(W))
    reds = [bytes((a + b) & 255 for a, b in zip(base, noise[k][0])) for k in range(7)]
    rows = []
    for y in range(H):
        k = y % 7
        row = bytearray(3 * W)
        row[0::3] = reds[k]
        row[1::3] = noise[k][1].translate(shift[(y * 255 // H + p * 7) % 256])
        row[2::3] = noise[k][2].translate(shift[(128 + p * 5) % 256])
        if (y // 200) % 3 == 0:
            x0 = (p * 97 + y // 200 * 131) % (W - 600)
            row[3 * x0:3 * (x0 + 500)] = bytes([200, 40, 60]) * 500
        rows.append(bytes(row))
    with open(f"colour-{p:02d}.ppm", "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (W, H))
        f.write(b"".join(rows))
PY
  "$convert_bin" -f tif --no-compress -o bw50.tif bw-*.pbm
  "$convert_bin" -f tif --no-compress -o bw10.tif bw-0*.pbm
  "$convert_bin" -f tif --no-compress -o bw100.tif bw-*.pbm bw-*.pbm
  "$convert_bin" -f tif --no-compress -o colour20.tif colour-*.ppm
  "$convert_bin" -f tif --no-compress -o colour10.tif colour-0*.ppm
  rm -f bw-*.pbm colour-*.ppm
fi

# --- timing -----------------------------------------------------------------
# measure NAME CHECK COMMAND: median wall time of $runs runs of COMMAND (a
# shell command line) and the largest peak RSS; CHECK is a command line that
# must succeed on the output afterwards.
declare -A seconds memory
measure() {
  local name=$1 check=$2 cmd=$3
  local times=() peak=0 t m
  case "$jobs" in *" ${name%% *} "*) ;; *) return 0 ;; esac
  for _ in $(seq "$runs"); do
    rm -f out.* tmp.*
    if ! /usr/bin/time -v -o time.log timeout "$max_seconds" taskset -c "$pin" bash -c "$cmd" >/dev/null 2>run.log; then
      if grep -q "status 124" time.log; then
        echo "$name: stopped after $max_seconds s"
      else
        echo "$name failed:"; cat run.log
      fi
      return 0
    fi
    t=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,a,":"); s=0; for(i=1;i<=n;i++) s=s*60+a[i]; print s}' time.log)
    m=$(awk -F': ' '/Maximum resident set size/ {print $2}' time.log)
    times+=("$t")
    [ "$m" -gt "$peak" ] && peak=$m
  done
  if ! bash -c "$check" >/dev/null 2>&1; then
    echo "$name: the output failed its check ($check)"
    return 0
  fi
  seconds[$name]=$(printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  memory[$name]=$peak
}

pdf_pages() { [ "$(pdfinfo "$1" | awk '/^Pages:/ {print $2}')" = "$2" ]; }
export -f pdf_pages

lr=$convert_bin
measure "1 leafrun" "pdf_pages out.pdf 50" "'$lr' -o out.pdf bw50.tif"
measure "1 peer" "pdf_pages out.pdf 50" "tiffcp -r 3508 -c g4 bw50.tif tmp.tif && tiff2pdf -o out.pdf tmp.tif"
measure "2 leafrun" "tiffinfo out.tif 2>/dev/null | grep -c 'Compression Scheme: CCITT Group 4' | grep -qx 50" "'$lr' -f tif -o out.tif bw50.tif"
measure "2 peer" "tiffinfo out.tif 2>/dev/null | grep -c 'Compression Scheme: CCITT Group 4' | grep -qx 50" "tiffcp -c g4 bw50.tif out.tif"
measure "3 leafrun" "pdf_pages out.pdf 20" "'$lr' -o out.pdf colour20.tif"
measure "3 peer" "pdf_pages out.pdf 20" "tiff2pdf -j -q 80 -o out.pdf colour20.tif"
measure "4 leafrun" "tiffinfo out.tif 2>/dev/null | grep -c 'Compression Scheme: LZW' | grep -qx 10" "'$lr' -f tif -o out.tif colour10.tif"
measure "4 peer" "tiffinfo out.tif 2>/dev/null | grep -c 'Compression Scheme: LZW' | grep -qx 10" "tiffcp -c lzw:2 colour10.tif out.tif"
measure "5 leafrun" "grep -c '^%%Page: ' out.ps | grep -qx 50" "'$lr' -f ps -o out.ps bw50.tif"
measure "5 peer" "grep -c '^%%Page: ' out.ps | grep -qx 50" "tiffcp -c g4 bw50.tif tmp.tif && tiff2ps -2 -a tmp.tif > out.ps"
measure "1 leafrun, 10 pages" "pdf_pages out.pdf 10" "'$lr' -o out.pdf bw10.tif"
measure "1 leafrun, 100 pages" "pdf_pages out.pdf 100" "'$lr' -o out.pdf bw100.tif"
measure "3 leafrun, 10 pages" "pdf_pages out.pdf 10" "'$lr' -o out.pdf colour10.tif"
colour100=$(printf 'colour10.tif %.0s' $(seq 10))
measure "4 leafrun, 100 pages" "tiffinfo out.tif 2>/dev/null | grep -c 'Compression Scheme: LZW' | grep -qx 100" "'$lr' -f tif -o out.tif $colour100"

# most_threads COMMAND...: the most threads the command's process had,
# sampled every 5 ms.
most_threads() {
  "$@" >/dev/null 2>&1 &
  local pid=$! most=0 n
  while kill -0 "$pid" 2>/dev/null; do
    n=$( (ls "/proc/$pid/task" 2>/dev/null || true) | wc -l)
    [ "$n" -gt "$most" ] && most=$n
    sleep 0.005
  done
  wait "$pid" || true
  echo "$most"
}
threads_all=$(most_threads "$lr" -f tif -o out.tif colour10.tif)
threads_two=""
if command -v taskset >/dev/null && [ "$(nproc --all)" -ge 2 ]; then
  threads_two=$(most_threads taskset -c 0,1 "$lr" -f tif -o out.tif colour10.tif)
fi

titles=(
  ""
  "50 bilevel pages -> G4 PDF (peer: tiffcp -r 3508 -c g4 + tiff2pdf)"
  "50 bilevel pages -> G4 TIFF (peer: tiffcp -c g4)"
  "20 colour pages -> JPEG PDF (peer: tiff2pdf -j -q 80)"
  "10 colour pages -> LZW + predictor TIFF (peer: tiffcp -c lzw:2)"
  "50 bilevel pages -> PostScript (peer: tiffcp -c g4 + tiff2ps -2)"
)
echo
echo "Median of $runs runs; LEAFRUN_THREADS=${LEAFRUN_THREADS:-unset}; pinned to CPUs $pin of $(nproc); load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-66s %9s %9s %7s %10s %10s\n' job "leafrun s" "peer s" ratio "leafrun MB" "peer MB"
for j in 1 2 3 4 5; do
  a=${seconds["$j leafrun"]:-}
  b=${seconds["$j peer"]:-}
  if [ -z "$a" ] || [ -z "$b" ]; then
    printf '%-66s %s\n' "${titles[$j]}" "(not measured)"
    continue
  fi
  printf '%-66s %9.2f %9.2f %7.2f %10.1f %10.1f\n' "${titles[$j]}" "$a" "$b" \
    "$(awk -v a="$a" -v b="$b" 'BEGIN{print a/b}')" \
    "$(awk -v m="${memory["$j leafrun"]}" 'BEGIN{print m/1024}')" \
    "$(awk -v m="${memory["$j peer"]}" 'BEGIN{print m/1024}')"
done
for k in "1 leafrun, 10 pages" "1 leafrun, 100 pages" "3 leafrun, 10 pages" \
         "4 leafrun, 100 pages"; do
  [ -n "${seconds[$k]:-}" ] || continue
  printf '%-66s %9.2f %9s %7s %10.1f\n' "job ${k%% *} on ${k#*, }" "${seconds[$k]}" - - \
    "$(awk -v m="${memory[$k]}" 'BEGIN{print m/1024}')"
done
echo "Threads of job 4 (main + workers): $threads_all on $(nproc) usable CPUs${threads_two:+, $threads_two under taskset -c 0,1}"
