#!/usr/bin/env bash
# Searchable PDF from 20 colour A4 300-dpi page files, with no text
# recognised in advance: leafrun-convert --ocr against img2pdf + ocrmypdf
# on the same pages, the same language and the same cores (both pinned with
# taskset -c). Prints the median wall time of RUNS runs (default 3) and the
# ratio, the character error rate of each output against the known text
# (pdftotext, whitespace runs made one blank), and the peak resident memory
# (/usr/bin/time -v; for ocrmypdf that of its largest process, as its
# Tesseract runs are processes of their own), and last Leafrun's peak with
# a worker on every CPU. Leafrun's run without --ocr is timed too, for the
# share of recognition in the whole. Run by hand, not in CI:
#   bash bench/ocr/compare.sh           (CORES=4, RUNS=3, LANG_CODE=eng,
#                                        WORK=/tmp/leafrun-bench-ocr)
#
# The pages are made with Ghostscript from generated text in four fonts and
# sizes, dark blue on a cream paper, turned by 0.3 degrees; the text of each
# page is kept beside it. ocrmypdf writes plain PDF (--output-type pdf), as
# leafrun-convert does; its other settings are its defaults.
#
# LEAFRUN_CONVERT may point at a ready leafrun-convert; otherwise an
# optimised one is built in build/bench-convert. ocrmypdf and img2pdf are
# installed when missing (they are for this comparison only).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${RUNS:-3}
cores=${CORES:-4}
lang=${LANG_CODE:-eng}
pages=${PAGES:-20}
work=${WORK:-/tmp/leafrun-bench-ocr}
cpus="0-$((cores - 1))"

need=()
command -v ocrmypdf >/dev/null || need+=(ocrmypdf)
command -v img2pdf >/dev/null || need+=(img2pdf)
command -v pdftotext >/dev/null || need+=(poppler-utils)
command -v gs >/dev/null || need+=(ghostscript)
[ -x /usr/bin/time ] || need+=(time)
command -v bc >/dev/null || need+=(bc)
if [ ${#need[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

convert_bin=${LEAFRUN_CONVERT:-}
if [ -z "$convert_bin" ]; then
  cmake -S "$root" -B "$root/build/bench-convert" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DLEAFRUN_BUILD_TESTS=OFF >/dev/null
  cmake --build "$root/build/bench-convert" -j4 --target leafrun-convert >/dev/null
  convert_bin="$root/build/bench-convert/bin/leafrun-convert"
fi

mkdir -p "$work"
cd "$work"

# --- pages of known text -------------------------------------------------------
if [ ! -f "page$(printf %02d "$pages").tif" ]; then
  echo "Making $pages pages in $work ..."
  PAGES=$pages python3 - <<'PY'
import os, random
random.seed(24)
words = ("the of and to in is was for on that with as by at from this which be or are an "
         "it not have has had were but their they one all been more other new can some "
         "council garden report meeting budget members planted tulips river bridge "
         "library morning evening winter summer harvest village market station letter "
         "invoice number order shipment delivery customer account balance payment "
         "quarterly annual statement committee approved proposal schedule weather "
         "company service address telephone museum history century industry workers "
         "children school teacher lesson chapter volume edition printed paper machine").split()
fonts = [("Times-Roman", 11), ("Helvetica", 10), ("Courier", 10), ("Times-Bold", 12)]
n = int(os.environ["PAGES"])
ps = ["%!PS", "<< /PageSize [595 842] >> setpagedevice"]
for p in range(n):
    text = []
    ps.append("0.99 0.97 0.88 setrgbcolor 0 0 595 842 rectfill 0.10 0.14 0.49 setrgbcolor")
    ps.append("gsave 0.3 rotate")
    y = 790
    font, size = fonts[p % len(fonts)]
    while y > 60:
        line = []
        width = 0
        while True:
            w = random.choice(words)
            if random.random() < 0.08:
                w = str(random.randint(1, 9999))
            if random.random() < 0.1:
                w = w.capitalize()
            est = (len(w) + 1) * size * (0.6 if font == "Courier" else 0.5)
            if width + est > 490:
                break
            line.append(w)
            width += est
        s = " ".join(line) + "."
        text.append(s)
        ps.append(f"/{font} {size} selectfont 50 {y} moveto ({s}) show")
        y -= size * 1.7
        if len(text) % 8 == 0:
            font, size = fonts[(fonts.index((font, size)) + 1) % len(fonts)]
            y -= size
    ps.append("grestore showpage")
    open(f"page{p + 1:02d}.txt", "w").write("\n".join(text) + "\n")
open("pages.ps", "w").write("\n".join(ps) + "\n")
PY
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=tiff24nc -r300 -dTextAlphaBits=4 \
    -sOutputFile=page%02d.tif pages.ps
fi
inputs=$(ls page[0-9][0-9].tif | head -n "$pages" | tr "\n" " ")

# --- the runs ------------------------------------------------------------------
seconds() { # command... ; prints wall seconds, keeps /usr/bin/time -v output in time.log
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -v -o time.log "$@" >run.log 2>&1 || { tail -n 20 run.log; exit 1; }
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
peak_mib() { sed -n 's/.*Maximum resident set size (kbytes): \([0-9]*\)/\1/p' time.log |
  awk '{printf "%.0f", $1 / 1024}'; }
median() { sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

peer_script="img2pdf $inputs -o img2pdf.pdf &&
  ocrmypdf -q -l $lang -j $cores --output-type pdf img2pdf.pdf peer.pdf"

: >leafrun.times; : >peer.times; : >plain.times
leafrun_peak=0; peer_peak=0
for ((i = 1; i <= runs; ++i)); do
  seconds taskset -c "$cpus" "$convert_bin" --ocr "$lang" -o leafrun.pdf $inputs >>leafrun.times
  leafrun_peak=$(( $(peak_mib) > leafrun_peak ? $(peak_mib) : leafrun_peak ))
  seconds taskset -c "$cpus" "$convert_bin" -o plain.pdf $inputs >>plain.times
  # img2pdf and ocrmypdf in one shell: time -v reports its largest process.
  seconds taskset -c "$cpus" bash -c "$peer_script" >>peer.times
  peer_peak=$(( $(peak_mib) > peer_peak ? $(peak_mib) : peer_peak ))
done

cer() { # pdf; per page against its text, edits and lengths summed
  PAGES=$pages PDF=$1 python3 - <<'PY'
import os, subprocess
def norm(t): return " ".join(t.split())
def distance(a, b):
    # Levenshtein distance within a band of k, doubled until it holds.
    k = max(64, abs(len(a) - len(b)))
    while True:
        inf = len(a) + len(b) + 1
        prev = {j: j for j in range(0, min(len(b), k) + 1)}
        for i in range(1, len(a) + 1):
            cur = {}
            for j in range(max(0, i - k), min(len(b), i + k) + 1):
                if j == 0:
                    cur[j] = i
                    continue
                cur[j] = min(prev.get(j, inf) + 1, cur.get(j - 1, inf) + 1,
                             prev.get(j - 1, inf) + (a[i - 1] != b[j - 1]))
            prev = cur
        d = prev.get(len(b), inf)
        if d <= k:
            return d
        k *= 2
edits = chars = 0
for p in range(1, int(os.environ["PAGES"]) + 1):
    got = subprocess.run(["pdftotext", "-enc", "UTF-8", "-f", str(p), "-l", str(p),
                          os.environ["PDF"], "-"], capture_output=True, text=True).stdout
    want = norm(open(f"page{p:02d}.txt", encoding="utf-8").read())
    edits += distance(want, norm(got))
    chars += len(want)
print(f"{100.0 * edits / chars:.2f}")
PY
}

t_leafrun=$(median <leafrun.times)
t_peer=$(median <peer.times)
t_plain=$(median <plain.times)
echo "pages: $pages colour A4 at 300 dpi, language $lang, cores $cpus ($cores), runs $runs"
echo "machine: $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf "leafrun-convert --ocr   %7.2f s  %6.2f pages/s  CER %s %%  peak %s MiB\n" \
  "$t_leafrun" "$(echo "$pages / $t_leafrun" | bc -l)" "$(cer leafrun.pdf)" "$leafrun_peak"
printf "img2pdf + ocrmypdf -j   %7.2f s  %6.2f pages/s  CER %s %%  peak %s MiB (largest process)\n" \
  "$t_peer" "$(echo "$pages / $t_peer" | bc -l)" "$(cer peer.pdf)" "$peer_peak"
printf "leafrun-convert no OCR  %7.2f s\n" "$t_plain"
printf "time leafrun / ocrmypdf: %.2f\n" "$(echo "$t_leafrun / $t_peer" | bc -l)"

# Peak memory with a worker on every CPU of the machine.
seconds "$convert_bin" --ocr "$lang" -o leafrun-all.pdf $inputs >/dev/null
printf "leafrun-convert --ocr on all %s CPUs: peak %s MiB\n" "$(nproc)" "$(peak_mib)"
