// Decoding speed of our CCITT Group 4 and LZW decoders against libtiff's on
// A4 pages at 300 dpi, strips as our TIFF writer lays them out:
//   - a text page rendered by Ghostscript (gs -sDEVICE=pbmraw -r300) from a
//     PostScript file made here, coded Group 4;
//   - a photo-like colour page (smooth shading, edges, noise), coded LZW
//     with Predictor 2 (8-bit RGB), and the same page as 16-bit RGB.
// The *_SpeedRatio benchmarks time both decoders in the same iterations
// (thread CPU time) and report libtiff's time over ours as "ratio"; run with
// --benchmark_repetitions to get medians, pinned: taskset -c 0 bench_decoders.
// libtiff reads the strips from memory it maps directly, so neither side
// pays for copying the input.

#include "writers/codecs/CcittDecoder.h"
#include "writers/codecs/CcittEncoder.h"
#include "writers/codecs/Lzw.h"
#include "writers/codecs/OutStream.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace leafrun;

namespace {

// The Ghostscript command below spells out the same size as text, so change both together. If they
// differ, the rendered page is rejected and the Group 4 benchmarks are skipped.
constexpr std::uint32_t kWidth = 2480, kHeight = 3508;

// CPU time of the calling thread, so time spent waiting or preempted does not count. Only
// differences between two calls mean anything.
double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// --- libtiff on memory --------------------------------------------------------

struct MemoryFile {
    std::vector<std::uint8_t> bytes;
    // May lie past the end after a seek: a read there gives 0 bytes, a write first grows the
    // vector.
    std::size_t pos = 0;
};

// Returns a short count at the end of the data: with 100 bytes, pos 90 and n 20 it copies 10 and
// moves pos to 100.
tmsize_t memRead(thandle_t h, void* buf, tmsize_t n) {
    auto* f = static_cast<MemoryFile*>(h);
    const std::size_t avail = f->pos < f->bytes.size() ? f->bytes.size() - f->pos : 0;
    const std::size_t k = std::min(avail, static_cast<std::size_t>(n));
    std::memcpy(buf, f->bytes.data() + f->pos, k);
    f->pos += k;
    return static_cast<tmsize_t>(k);
}
tmsize_t memWrite(thandle_t h, void* buf, tmsize_t n) {
    auto* f = static_cast<MemoryFile*>(h);
    // Grows only when the write passes the end, so going back to patch an earlier offset keeps
    // everything after it.
    if (f->pos + static_cast<std::size_t>(n) > f->bytes.size())
        f->bytes.resize(f->pos + static_cast<std::size_t>(n));
    std::memcpy(f->bytes.data() + f->pos, buf, static_cast<std::size_t>(n));
    f->pos += static_cast<std::size_t>(n);
    return n;
}
// Any whence other than SEEK_CUR and SEEK_END counts from the start. Nothing is checked against
// the size here; reads and writes deal with a position past the end.
toff_t memSeek(thandle_t h, toff_t off, int whence) {
    auto* f = static_cast<MemoryFile*>(h);
    const std::size_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? f->bytes.size() : 0;
    f->pos = base + static_cast<std::size_t>(off);
    return f->pos;
}
// Nothing to release, as the MemoryFile owns the bytes. They outlive TIFFClose, which lets
// openStrips write the file and then open it again for reading.
int memClose(thandle_t) {
    return 0;
}
toff_t memSize(thandle_t h) {
    return static_cast<MemoryFile*>(h)->bytes.size();
}
// Hands libtiff a pointer into the vector, and 1 says the mapping worked. The vector must not be
// resized while that pointer is in use.
int memMap(thandle_t h, void** base, toff_t* size) {
    auto* f = static_cast<MemoryFile*>(h);
    *base = f->bytes.data();
    *size = f->bytes.size();
    return 1;
}
void memUnmap(thandle_t, void*, toff_t) {}

TIFF* openMemory(MemoryFile& f, const char* mode) {
    // The previous open leaves the position wherever its last access ended, so each open starts
    // again from 0.
    f.pos = 0;
    return TIFFClientOpen("bench", mode, &f, memRead, memWrite, memSeek, memClose, memSize, memMap,
                          memUnmap);
}

// A page as raw strips in a TIFF that libtiff has open, and our view of it.
struct StripFile {
    MemoryFile file;
    // Null until openStrips has run, and so still null when the text page could not be rendered.
    TIFF* tif = nullptr;
    std::uint32_t rowsPerStrip = 0;
    std::size_t rowBytes = 0; // as libtiff decodes the rows
    // The same codes that are stored in file: our decoders take them from here, libtiff takes them
    // from the TIFF. Empty means that there is no page to decode.
    std::vector<std::vector<std::uint8_t>> strips;
    // Both decoders write here, at the same offsets, so a result must be copied before the other
    // decoder runs if the two are to be compared.
    std::vector<std::uint8_t> out; // the decoded page

    // The last strip takes what is left. With 71 rows per strip, strips 0 to 48 cover 3479 rows
    // and strip 49 gets 29. s must be a valid strip index, or the unsigned subtraction wraps.
    std::uint32_t rowsOf(std::size_t s) const {
        return std::min<std::uint32_t>(rowsPerStrip,
                                       kHeight - static_cast<std::uint32_t>(s) * rowsPerStrip);
    }
    std::size_t codeBytes() const {
        std::size_t n = 0;
        for (const auto& s : strips)
            n += s.size();
        return n;
    }
    void decodeLibtiff() {
        for (std::size_t s = 0; s < strips.size(); ++s) {
            // libtiff returns the number of bytes it decoded, so anything but the full strip size
            // is a failure. Aborting keeps a broken decode from being reported as a fast one.
            const tmsize_t want = tmsize_t(rowsOf(s) * rowBytes);
            if (TIFFReadEncodedStrip(tif, tstrip_t(s), out.data() + s * rowsPerStrip * rowBytes,
                                     want) != want)
                std::abort();
        }
    }
};

// Rows per strip as our TIFF writer chooses them: 512 KiB to 1 MiB of rows
// padded to 4 bytes.
std::uint32_t writerRowsPerStrip(std::size_t rowBytes) {
    const std::size_t padded = (rowBytes + 3) / 4 * 4;
    // The division rounds down, which keeps strips at or above the lower size, and the minimum of
    // 1 avoids dividing by zero below for a small page.
    const std::size_t strips = std::max<std::size_t>(padded * kHeight / 524288, 1);
    // A text row of 310 bytes pads to 312, giving 2 strips of 1754 rows. An 8-bit RGB row of 7440
    // bytes gives 3508 / 49 = 71 rows, and the rounding leaves a 50th, shorter strip.
    return static_cast<std::uint32_t>(kHeight / strips);
}

// Writes the raw strips into a TIFF, opens it for libtiff and reads it back.
void openStrips(StripFile& f, std::uint16_t compression, std::uint16_t bits, std::uint16_t samples,
                bool predictor) {
    // The "l" forces little-endian byte order, which matches the 16-bit samples as makeLzwFile
    // stores them.
    TIFF* t = openMemory(f.file, "wl");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    // MINISWHITE fits the text page, where 1 bits are black.
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, f.rowsPerStrip);
    // The predictor tag belongs to the LZW codec, so libtiff knows it only once the compression
    // tag has been set above.
    if (predictor)
        TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    // Raw writing stores the codes untouched, so libtiff later decodes exactly what our encoder
    // made.
    for (std::size_t s = 0; s < f.strips.size(); ++s)
        TIFFWriteRawStrip(t, tstrip_t(s), f.strips[s].data(), tmsize_t(f.strips[s].size()));
    // Closing writes the directory, without which the second open would find no image.
    TIFFClose(t);
    // Read-only opens map the file through memMap: no copy of the strips.
    f.tif = openMemory(f.file, "r");
    f.out.resize(f.rowBytes * kHeight);
}

// --- The text page --------------------------------------------------------------

// A page of running text in three sizes, rendered at 300 dpi; rows of
// ceil(2480 / 8) bytes, 1 bits black. Empty when Ghostscript fails.
std::vector<std::uint8_t> renderTextPage() {
    static const char* kWords[] = {
        "paper",   "documents", "turn",      "into",      "electronic", "files",  "one",
        "window",  "leads",     "through",   "four",      "page",       "wizard", "scan",
        "import",  "arrange",   "thumbnail", "grid",      "write",      "the",    "document",
        "session", "resumed",   "later",     "quality",   "resolution", "of",     "a",
        "bilevel", "colour",    "strips",    "rows",      "and",        "with",   "compression",
        "Group",   "fax",       "LZW",       "predictor", "reader",     "writer", "bytes"};
    std::string ps = "%!PS\n<< /PageSize [595 842] >> setpagedevice\n";
    // A fixed seed gives the same words, and so the same page, in every run.
    std::mt19937 rng(11);
    double y = 780;
    ps += "/Times-Bold findfont 18 scalefont setfont 72 " + std::to_string(y) +
          " moveto (Turning paper into files) show\n";
    y -= 30;
    while (y > 72) {
        // The size follows the height on the page in points: 11 above 600, 9 from there down to
        // 300, then 12. The line lengths below are chosen per size, so that smaller type gets more
        // characters.
        const int size = y > 600 ? 11 : y > 300 ? 9 : 12;
        ps += std::string(size == 9 ? "/Helvetica" : "/Times-Roman") + " findfont " +
              std::to_string(size) + " scalefont setfont\n";
        std::string line;
        while (line.size() < static_cast<std::size_t>(size == 9 ? 105 : size == 11 ? 92 : 80))
            line += std::string(kWords[rng() % std::size(kWords)]) + " ";
        ps += "72 " + std::to_string(y) + " moveto (" + line + ") show\n";
        y -= size * 1.25;
    }
    ps += "showpage\n";
    char dir[] = "/tmp/leafrun-bench-XXXXXX";
    if (!mkdtemp(dir))
        return {};
    const std::string psPath = std::string(dir) + "/page.ps", pbm = std::string(dir) + "/page.pbm";
    std::ofstream(psPath) << ps;
    // 595 x 842 points at 300 dpi come to about 2479.2 x 3508.3 pixels, so -g pins the exact size
    // that the check after rendering demands.
    const std::string cmd = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pbmraw -r300 -g2480x3508 "
                            "-sOutputFile=" +
                            pbm + " " + psPath + " >/dev/null 2>&1";
    std::vector<std::uint8_t> rows;
    if (std::system(cmd.c_str()) == 0) {
        std::ifstream in(pbm, std::ios::binary);
        // "P4", then width and height, with "#" comment lines between.
        auto token = [&in] {
            std::string t;
            // A token starting with "#" opens a comment, and getline drops the rest of that line
            // before the next try.
            while (in >> t && t[0] == '#')
                std::getline(in, t);
            return t;
        };
        const std::string magic = token();
        const std::uint32_t w = static_cast<std::uint32_t>(std::atol(token().c_str()));
        const std::uint32_t h = static_cast<std::uint32_t>(std::atol(token().c_str()));
        // Exactly one whitespace byte separates the height from the pixels. Skipping more could
        // swallow pixel bytes that happen to look like whitespace.
        in.get();
        if (magic == "P4" && w == kWidth && h == kHeight) {
            rows.resize((kWidth + 7) / 8 * kHeight);
            in.read(reinterpret_cast<char*>(rows.data()), std::streamsize(rows.size()));
            // A file shorter than 310 * 3508 bytes sets the stream's fail state; the partial page
            // is dropped so that callers see an empty one.
            if (!in)
                rows.clear();
        }
    }
    // The files go first, because rmdir removes only an empty directory.
    std::remove(psPath.c_str());
    std::remove(pbm.c_str());
    rmdir(dir);
    return rows;
}

// Rendered and encoded once, on first use, then shared by the three Group 4 benchmarks. If
// rendering fails, the strips stay empty and each of them must check for that before decoding.
StripFile& group4File() {
    static StripFile f = [] {
        StripFile s;
        const std::vector<std::uint8_t> page = renderTextPage();
        if (page.empty())
            return s;
        s.rowBytes = (kWidth + 7) / 8;
        s.rowsPerStrip = writerRowsPerStrip(s.rowBytes);
        for (std::uint32_t y = 0; y < kHeight; y += s.rowsPerStrip) {
            MemoryStream code;
            // Each strip gets a new encoder, since Group 4 codes a row against the one above and a
            // strip must decode without its predecessor.
            CcittEncoder enc(CcittScheme::Group4, kWidth, code);
            enc.encodeRows(page.data() + y * s.rowBytes, std::ptrdiff_t(s.rowBytes),
                           std::min(s.rowsPerStrip, kHeight - y));
            enc.finish();
            s.strips.push_back(code.bytes());
        }
        openStrips(s, COMPRESSION_CCITTFAX4, 1, 1, false);
        return s;
    }();
    return f;
}

// Writes each strip where decodeLibtiff would put it, which lets speedRatio compare whole pages
// byte by byte. It aborts on an error so that no failed decode is timed.
void decodeGroup4Ours(StripFile& f) {
    CcittDecodeOptions o;
    for (std::size_t s = 0; s < f.strips.size(); ++s) {
        const CcittDecodeResult r =
            ccittDecode(f.strips[s].data(), f.strips[s].size(), o, kWidth, f.rowsOf(s),
                        f.out.data() + s * f.rowsPerStrip * f.rowBytes, std::ptrdiff_t(f.rowBytes));
        if (!r.ok())
            std::abort();
    }
}

void pageCounters(benchmark::State& state, const StripFile& f) {
    // kIsRate makes the library divide the iteration count by the elapsed time; one iteration
    // decodes one page.
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["code_bytes"] = static_cast<double>(f.codeBytes());
    state.counters["strips"] = static_cast<double>(f.strips.size());
}

void BM_Group4Decode_Leafrun(benchmark::State& state) {
    // Fetched before the loop, so rendering and encoding on first use are not timed.
    StripFile& f = group4File();
    if (f.strips.empty()) {
        state.SkipWithError("Ghostscript could not render the text page");
        return;
    }
    for (auto _ : state) {
        decodeGroup4Ours(f);
        benchmark::DoNotOptimize(f.out.data());
    }
    pageCounters(state, f);
}
BENCHMARK(BM_Group4Decode_Leafrun)->Unit(benchmark::kMillisecond);

void BM_Group4Decode_Libtiff(benchmark::State& state) {
    StripFile& f = group4File();
    if (f.strips.empty()) {
        state.SkipWithError("Ghostscript could not render the text page");
        return;
    }
    for (auto _ : state) {
        f.decodeLibtiff();
        benchmark::DoNotOptimize(f.out.data());
    }
    pageCounters(state, f);
}
BENCHMARK(BM_Group4Decode_Libtiff)->Unit(benchmark::kMillisecond);

template <class Ours> void speedRatio(benchmark::State& state, StripFile& f, Ours ours) {
    // Both must give the same page first.
    f.decodeLibtiff();
    // A copy, because our decoder is about to write into the same buffer.
    const std::vector<std::uint8_t> theirsPage = f.out;
    // Cleared so that rows our decoder fails to write cannot pass as equal thanks to libtiff's
    // leftovers.
    std::fill(f.out.begin(), f.out.end(), 0);
    ours(f);
    if (f.out != theirsPage) {
        state.SkipWithError("our decoder's page differs from libtiff's");
        return;
    }
    double oursTime = 0, theirsTime = 0;
    // Alternating the decoders inside one iteration exposes both to the same changes in clock
    // speed and load, which steadies the ratio.
    for (auto _ : state) {
        const double t0 = threadSeconds();
        ours(f);
        const double t1 = threadSeconds();
        f.decodeLibtiff();
        const double t2 = threadSeconds();
        oursTime += t1 - t0;
        theirsTime += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["leafrun_ms"] = 1000 * oursTime / n;
    state.counters["libtiff_ms"] = 1000 * theirsTime / n;
    // Above 1 means ours is faster: 12 ms for libtiff against 8 ms for ours gives 1.5.
    state.counters["ratio"] = theirsTime / oursTime;
}

void BM_Group4Decode_SpeedRatio(benchmark::State& state) {
    StripFile& f = group4File();
    if (f.strips.empty()) {
        state.SkipWithError("Ghostscript could not render the text page");
        return;
    }
    speedRatio(state, f, decodeGroup4Ours);
}
BENCHMARK(BM_Group4Decode_SpeedRatio)->Unit(benchmark::kMillisecond);

// --- The colour page -------------------------------------------------------------

// A photo-like A4 page: a sky-like vertical gradient, a sunlit diagonal
// ramp, soft discs and sensor noise. Samples red, green, blue; 8 or 16 bits.
std::vector<std::uint8_t> photoPage(unsigned bits) {
    const std::size_t samples = std::size_t(kWidth) * kHeight * 3;
    std::vector<std::uint8_t> page(samples * (bits / 8));
    // The seed is fixed, but normal_distribution may give different values in another standard
    // library, so compare code sizes only between builds using the same one.
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0.0, 1.5);
    struct Disc {
        double x, y, r, tint;
    };
    std::vector<Disc> discs;
    // Radii run from 60 to 359 and tints from 0 to 0.99. The braces guarantee that the random
    // calls run left to right, which keeps the discs repeatable.
    for (int i = 0; i < 40; ++i)
        discs.push_back({double(rng() % kWidth), double(rng() % kHeight), 60.0 + rng() % 300,
                         (rng() % 100) / 100.0});
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            double rgb[3] = {90 + 80.0 * y / kHeight, 120 + 60.0 * x / kWidth,
                             200 - 120.0 * y / kHeight};
            // A sawtooth along the diagonal: x + y = 300 adds 20, 599 adds almost 40, and 600
            // drops back to 0, which makes the hard edges.
            const double ramp = 40.0 * ((x + y) % 600) / 600.0;
            for (double& c : rgb)
                c += ramp;
            for (const Disc& d : discs) {
                // q is 0 at the centre and 1 on the rim. At q = 0.25 a pixel keeps a quarter of
                // its old colour and takes three quarters of the disc's, so discs fade out without
                // an edge.
                const double dx = x - d.x, dy = y - d.y, q = (dx * dx + dy * dy) / (d.r * d.r);
                if (q < 1) {
                    rgb[0] = rgb[0] * q + (1 - q) * (230 * d.tint);
                    rgb[1] = rgb[1] * q + (1 - q) * (180 * (1 - d.tint));
                    rgb[2] = rgb[2] * q + (1 - q) * 90;
                }
            }
            for (int c = 0; c < 3; ++c) {
                // Noise can push a dark sample below 0, and converting a negative value to an
                // unsigned type would be undefined.
                const double v = std::clamp(rgb[c] + noise(rng), 0.0, 255.0);
                // Counts samples, not bytes, hence the doubled index in the 16-bit case.
                const std::size_t i = (std::size_t(y) * kWidth + x) * 3 + std::size_t(c);
                if (bits == 8) {
                    page[i] = static_cast<std::uint8_t>(v);
                } else {
                    // Times 257 stretches 0 to 255 over 0 to 65535, so 128 becomes 32896. The
                    // random 0 to 63 adds noise in the low bits.
                    const auto w = static_cast<std::uint16_t>(v * 257 + (rng() % 64));
                    std::memcpy(&page[2 * i], &w, 2); // little-endian file, little-endian host
                }
            }
        }
    return page;
}

// The page as LZW strips with Predictor 2, coded as our TIFF writer codes
// them (differences per sample, our encoder).
StripFile makeLzwFile(unsigned bits) {
    StripFile s;
    const std::vector<std::uint8_t> page = photoPage(bits);
    s.rowBytes = std::size_t(kWidth) * 3 * (bits / 8);
    s.rowsPerStrip = writerRowsPerStrip(s.rowBytes);
    // Differences go into a separate row, since each needs the unchanged sample to its left and
    // the page itself must stay as it is.
    std::vector<std::uint8_t> row(s.rowBytes);
    for (std::uint32_t y = 0; y < kHeight; y += s.rowsPerStrip) {
        MemoryStream code;
        // One state runs through all calls for a strip and starts out null for the next, so strips
        // are coded independently.
        LzwEncoderState* state = nullptr;
        for (std::uint32_t r = y; r < std::min(kHeight, y + s.rowsPerStrip); ++r) {
            const std::uint8_t* src = page.data() + r * s.rowBytes;
            if (bits == 8) {
                // The first pixel has no left neighbour and is stored as it is.
                row[0] = src[0], row[1] = src[1], row[2] = src[2];
                // Each sample is set against the same colour one pixel back, modulo 256: 5 after
                // 10 gives 251, and the decoder's 10 + 251 wraps to 5 again.
                for (std::size_t i = 3; i < s.rowBytes; ++i)
                    row[i] = static_cast<std::uint8_t>(src[i] - src[i - 3]);
            } else {
                std::memcpy(row.data(), src, 6);
                // Here i counts 16-bit samples, and the difference is taken on whole samples: 256
                // after 255 gives 1, where separate bytes would give two unrelated values. memcpy
                // avoids any need for alignment.
                for (std::size_t i = 3; i < s.rowBytes / 2; ++i) {
                    std::uint16_t a, b;
                    std::memcpy(&a, src + 2 * i, 2);
                    std::memcpy(&b, src + 2 * (i - 3), 2);
                    const auto d = static_cast<std::uint16_t>(a - b);
                    std::memcpy(&row[2 * i], &d, 2);
                }
            }
            tiffLzwEncode(row.data(), row.size(), code, state);
        }
        // The call without data ends the strip, so it has to come before the code is taken from
        // the stream.
        tiffLzwEncode(nullptr, 0, code, state);
        s.strips.push_back(code.bytes());
    }
    openStrips(s, COMPRESSION_LZW, static_cast<std::uint16_t>(bits), 3, true);
    return s;
}

// Built on first use and kept, so benchmarks left out by a filter do not pay for making the page.
StripFile& lzwFile8() {
    static StripFile f = makeLzwFile(8);
    return f;
}
StripFile& lzwFile16() {
    static StripFile f = makeLzwFile(16);
    return f;
}

// bits must be the depth f was made with. The predictor is undone as well, so the output holds
// plain samples, as libtiff's does.
void decodeLzwOurs(StripFile& f, unsigned bits) {
    LzwStripFormat format;
    format.width = kWidth;
    format.samplesPerPixel = 3;
    format.bitsPerSample = static_cast<std::uint16_t>(bits);
    format.predictor = true;
    for (std::size_t s = 0; s < f.strips.size(); ++s) {
        // Set for each strip, because the last one is shorter: 29 rows instead of 71 at 8 bits, 8
        // instead of 35 at 16.
        format.rows = f.rowsOf(s);
        const LzwDecodeResult r = tiffLzwDecodeStrip(f.strips[s].data(), f.strips[s].size(), format,
                                                     f.out.data() + s * f.rowsPerStrip * f.rowBytes,
                                                     std::ptrdiff_t(f.rowBytes));
        if (r.status != LzwDecodeStatus::Ok)
            std::abort();
    }
}

void BM_LzwPredictorRgb8Decode_Leafrun(benchmark::State& state) {
    StripFile& f = lzwFile8();
    for (auto _ : state) {
        decodeLzwOurs(f, 8);
        benchmark::DoNotOptimize(f.out.data());
    }
    pageCounters(state, f);
    // Throughput counts decoded bytes, 26,099,520 per page, not the size of the LZW code.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(f.out.size()));
}
BENCHMARK(BM_LzwPredictorRgb8Decode_Leafrun)->Unit(benchmark::kMillisecond);

void BM_LzwPredictorRgb8Decode_Libtiff(benchmark::State& state) {
    StripFile& f = lzwFile8();
    for (auto _ : state) {
        // Works on the same file and output buffer as our decoder's benchmark, so the two rates
        // compare directly.
        f.decodeLibtiff();
        benchmark::DoNotOptimize(f.out.data());
    }
    pageCounters(state, f);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(f.out.size()));
}
BENCHMARK(BM_LzwPredictorRgb8Decode_Libtiff)->Unit(benchmark::kMillisecond);

void BM_LzwPredictorRgb8Decode_SpeedRatio(benchmark::State& state) {
    // speedRatio passes only the file, so the lambda supplies the depth, which must match it.
    speedRatio(state, lzwFile8(), [](StripFile& f) { decodeLzwOurs(f, 8); });
}
BENCHMARK(BM_LzwPredictorRgb8Decode_SpeedRatio)->Unit(benchmark::kMillisecond);

void BM_LzwPredictorRgb16Decode_Leafrun(benchmark::State& state) {
    StripFile& f = lzwFile16();
    for (auto _ : state) {
        decodeLzwOurs(f, 16);
        benchmark::DoNotOptimize(f.out.data());
    }
    pageCounters(state, f);
    // A 16-bit page decodes to 52,199,040 bytes, twice the 8-bit figure, so bytes per second
    // compare across depths better than pages do.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(f.out.size()));
}
BENCHMARK(BM_LzwPredictorRgb16Decode_Leafrun)->Unit(benchmark::kMillisecond);

void BM_LzwPredictorRgb16Decode_SpeedRatio(benchmark::State& state) {
    // The page check in speedRatio compares raw bytes, so here it also covers the byte order of
    // the samples.
    speedRatio(state, lzwFile16(), [](StripFile& f) { decodeLzwOurs(f, 16); });
}
BENCHMARK(BM_LzwPredictorRgb16Decode_SpeedRatio)->Unit(benchmark::kMillisecond);

} // namespace
