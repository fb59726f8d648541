// Whole-file TIFF writing: 50 bilevel A4 300-dpi pages as one Group 4 TIFF
// and 20 colour A4 pages as one LZW + predictor TIFF, with our writer and
// with libtiff writing the same pages with the same compression and strip
// size into a file of the same kind. Each iteration times both (wall clock,
// files in $TMPDIR); the counter "ratio" is libtiff's time divided by ours
// (above 1: ours is faster).

#include "writers/tiff/TiffWriter.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

using namespace leafrun;

namespace {

// A4 at 300 dpi: 210 mm / 25.4 * 300 gives about 2480 pixels, and 297 mm gives about 3508.
constexpr int kWidth = 2480, kHeight = 3508;

// The tag keeps our file and libtiff's apart, and the process id keeps two concurrent runs apart.
// An unset or empty TMPDIR falls back to /tmp.
std::string tempName(const char* tag) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/leafrun-bench-" + tag + "-" +
           std::to_string(::getpid()) + ".tif";
}

// A linear congruential generator whose unsigned arithmetic wraps modulo 2^32. It advances the
// caller's state in place, so a seed gives the same page on every run. The low 8 bits are dropped
// because they repeat with short periods when the modulus is a power of two.
std::uint32_t rng(std::uint32_t& s) {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
}

// A text-like bilevel page (0 = black ink on white), varied per seed.
TIEBitmap textPage(std::uint32_t seed) {
    TIEBitmap p(kWidth, kHeight, TIEPixelFormat::ie1g);
    for (int y = 0; y < kHeight; ++y)
        std::memset(p.scanline(y), 0xFF, p.rowLength());
    std::uint32_t s = seed;
    // Text lines start 50 rows apart and are 32 rows high. The first starts at row 300 and the
    // last at 3150, since 3200 + 40 is not below 3208.
    for (int line = 300; line + 40 < kHeight - 300; line += 50) {
        int x = 300;
        while (x < kWidth - 300) {
            const int word = 40 + int(rng(s) % 160);
            // Glyph cells are 14 pixels apart and 10 wide, so a 40-pixel word gets three, at
            // offsets 0, 14 and 28. A cell may run up to 9 pixels past the limit of 2180, which is
            // still inside the page.
            for (int gx = x; gx < std::min(x + word, kWidth - 300); gx += 14) {
                const int kind = int(rng(s) % 4);
                for (int y = line; y < line + 32; ++y)
                    for (int dx = 0; dx < 10; ++dx) {
                        // The four kinds are a 3-pixel stem, bars at rows 0-2 and 16-18 of the
                        // line, a slanting stroke that moves one pixel right every 3 rows, and a
                        // diagonal hatch.
                        const bool ink = kind == 0   ? dx < 3
                                         : kind == 1 ? (y - line) % 16 < 3
                                         : kind == 2 ? std::abs(dx - (y - line) / 3) < 2
                                                     : (dx + y) % 7 < 2;
                        if (ink)
                            p.setPixelRgb(gx + dx, y, 0);
                    }
            }
            x += word + 20;
        }
    }
    return p;
}

// A photo-like colour page: smooth gradients with mild noise.
TIEBitmap colourPage(std::uint32_t seed) {
    TIEBitmap p(kWidth, kHeight, TIEPixelFormat::ie24RGB);
    std::uint32_t s = seed;
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* r = p.scanline(y);
        for (int x = 0; x < kWidth; ++x) {
            // One noise value from 0 to 4 is shared by the three channels. The sums are cut to 8
            // bits, so a gradient that passes 255 starts again at 0.
            const std::uint32_t n = rng(s) % 5;
            r[3 * x] = std::uint8_t((x / 10 + y / 20 + n + seed) & 255);
            r[3 * x + 1] = std::uint8_t((y / 14 + n) & 255);
            r[3 * x + 2] = std::uint8_t(((x + y) / 19 + n) & 255);
        }
    }
    return p;
}

double ourFile(const std::vector<const TIEBitmap*>& pages, int bits, int samples,
               std::uint8_t compression, const std::string& name, std::uint64_t& bytes) {
    const auto start = std::chrono::steady_clock::now();
    // The mode truncates the file the previous iteration left, so each iteration writes the whole
    // document anew.
    std::FILE* f = std::fopen(name.c_str(), "w+b");
    FileTiffStream stream(f);
    WriterProgress progress;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        TIOParamsVals params;
        params.BitsPerSample = bits;
        params.SamplesPerPixel = samples;
        params.TiffCompression = compression;
        params.ImageIndex = int(i);
        stream.seek(0);
        // The second argument is false for page 0, which starts the file, and true for the pages
        // appended after it.
        WriteTiffPage(stream, i > 0, *pages[i], progress, params);
    }
    bytes = stream.size();
    std::fclose(f);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// libtiff with the same strips (rows per strip as ours) and compression.
double libtiffFile(const std::vector<const TIEBitmap*>& pages, bool colour, const std::string& name,
                   std::uint64_t& bytes) {
    const auto start = std::chrono::steady_clock::now();
    // The "l" asks libtiff for little-endian byte order whatever the host's own order is.
    TIFF* t = TIFFOpen(name.c_str(), "wl");
    // Sized for a colour row of 7440 bytes; a bilevel row fills just its start. Rows pass through
    // this buffer because TIFFWriteScanline takes a non-const pointer and the pages are const.
    std::vector<std::uint8_t> row(std::size_t(kWidth) * 3);
    for (const TIEBitmap* pagePtr : pages) {
        const TIEBitmap& page = *pagePtr;
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, kHeight);
        TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0f);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.0f);
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(t, TIFFTAG_SUBFILETYPE, 0);
        // Aims at strips of about 512 KiB. A colour page has 3508 * 7440 / 524288 = 49 strips by
        // this count, hence 3508 / 49 = 71 rows each, and the 29 rows left over go into a 50th.
        // The minimum of 1 keeps the division below from dividing by zero on a small page.
        const std::uint64_t strips =
            std::max<std::uint64_t>(std::uint64_t(kHeight) * page.rowLength() / 524288, 1);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, std::uint32_t(kHeight / strips));
        if (colour) {
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
            TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
            // The predictor tag belongs to the LZW codec, so libtiff knows it only once the
            // compression has been set.
            TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
            for (int y = 0; y < kHeight; ++y) {
                const std::uint8_t* s = page.scanline(y);
                for (int x = 0; x < kWidth; ++x) {
                    // The bitmap holds its colour bytes in the reverse of the order
                    // PHOTOMETRIC_RGB requires, so the first and third are swapped. This copying
                    // counts in libtiff's time.
                    row[std::size_t(3 * x)] = s[3 * x + 2];
                    row[std::size_t(3 * x + 1)] = s[3 * x + 1];
                    row[std::size_t(3 * x + 2)] = s[3 * x];
                }
                TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0);
            }
        } else {
            // Min-is-black keeps the page's bits as they are; libtiff's fax
            // coder then codes the same runs ours does.
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
            TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
            TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
            for (int y = 0; y < kHeight; ++y) {
                std::memcpy(row.data(), page.scanline(y), page.usedRowBytes());
                TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0);
            }
        }
        // Ends the page and resets the directory to its defaults, which is why the loop sets every
        // field again for each page.
        TIFFWriteDirectory(t);
    }
    TIFFClose(t);
    std::FILE* f = std::fopen(name.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    bytes = std::uint64_t(std::ftell(f));
    std::fclose(f);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void compare(benchmark::State& state, const std::vector<const TIEBitmap*>& pages, bool colour) {
    const std::string ours = tempName("ours"), theirs = tempName("libtiff");
    double oursTotal = 0, theirsTotal = 0;
    std::uint64_t oursBytes = 0, theirsBytes = 0;
    for (auto _ : state) {
        const double a = colour ? ourFile(pages, 8, 3, TiffCompressionSel::Lzw, ours, oursBytes)
                                : ourFile(pages, 1, 1, TiffCompressionSel::G4, ours, oursBytes);
        const double b = libtiffFile(pages, colour, theirs, theirsBytes);
        oursTotal += a;
        theirsTotal += b;
        // The benchmark's own time is ours alone, as both are registered with UseManualTime;
        // libtiff's time shows in the counters.
        state.SetIterationTime(a);
    }
    std::remove(ours.c_str());
    std::remove(theirs.c_str());
    const double n = double(state.iterations());
    state.counters["leafrun_s"] = oursTotal / n;
    state.counters["libtiff_s"] = theirsTotal / n;
    state.counters["ratio"] = theirsTotal / oursTotal;
    state.counters["leafrun_MB"] = double(oursBytes) / 1e6;
    state.counters["libtiff_MB"] = double(theirsBytes) / 1e6;
    state.counters["pages"] = double(pages.size());
}

void BM_Tiff_Group4_50Pages(benchmark::State& state) {
    // Five different pages, each written ten times.
    std::vector<TIEBitmap> distinct;
    // All distinct pages are made before any address is taken, because push_back may move the
    // elements and leave earlier pointers dangling.
    for (std::uint32_t i = 0; i < 5; ++i)
        distinct.push_back(textPage(i + 1));
    std::vector<const TIEBitmap*> pages;
    for (std::size_t i = 0; i < 50; ++i)
        pages.push_back(&distinct[i % distinct.size()]);
    compare(state, pages, false);
}

void BM_Tiff_LzwPredictor_20ColourPages(benchmark::State& state) {
    std::vector<TIEBitmap> distinct;
    for (std::uint32_t i = 0; i < 3; ++i)
        distinct.push_back(colourPage(i + 1));
    std::vector<const TIEBitmap*> pages;
    // Twenty pages from three: the first two are written seven times each and the third six times.
    for (std::size_t i = 0; i < 20; ++i)
        pages.push_back(&distinct[i % distinct.size()]);
    compare(state, pages, true);
}

} // namespace

BENCHMARK(BM_Tiff_Group4_50Pages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Tiff_LzwPredictor_20ColourPages)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

BENCHMARK_MAIN();
