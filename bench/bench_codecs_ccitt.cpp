// Throughput of the CCITT encoders on a synthetic A4 300-dpi text page,
// Group 4 side by side with libtiff's own Group 4 encoder on the same rows.
// BM_Group4_SpeedRatio times both in the same iterations (thread CPU time)
// and reports libtiff's time divided by ours as the counter "ratio".

#include "writers/codecs/CcittEncoder.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

using namespace leafrun;

namespace {

// Draws one fixed page of letter-like shapes and compresses it repeatedly in memory, with the
// project's encoder and with libtiff. The page is built once and shared, and both encoding helpers
// empty their output before they encode the whole page as a single block. libtiff produces a
// complete TIFF file, so its strip is read back raw whenever code bytes are to be counted or
// compared. Widths and heights are in pixels, and a row takes 2480 / 8 = 310 bytes without padding
// bits.
constexpr std::uint32_t kWidth = 2480, kHeight = 3508, kRowBytes = (kWidth + 7) / 8;

// Linear congruential generator whose unsigned state wraps modulo 2^32. The same seed gives the
// same sequence, so the page is identical from run to run.
struct Rng {
    std::uint32_t state;
    std::uint32_t next() {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, and the callers take small
        // remainders, so the lowest eight are dropped.
        return state >> 8;
    }
};

// Sets the pixels from x0 up to but not including x1, leftmost pixel in the highest bit. A run
// from 6 to 10 ORs 0x03 into byte 0 and 0xC0 into byte 1. Only the right edge is clipped; y and x0
// must lie on the page.
void fillRun(std::vector<std::uint8_t>& page, std::uint32_t y, std::uint32_t x0, std::uint32_t x1) {
    std::uint8_t* row = page.data() + static_cast<std::size_t>(y) * kRowBytes;
    for (std::uint32_t x = x0; x < std::min(x1, kWidth); ++x)
        row[x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
}

// Text-like page with 1 bits for ink: one-inch margins, 50-pixel line
// pitch, glyph-like blobs of stems, bars, bowls and diagonals in words.
const std::vector<std::uint8_t>& textPage() {
    static const std::vector<std::uint8_t> page = [] {
        std::vector<std::uint8_t> p(static_cast<std::size_t>(kRowBytes) * kHeight, 0);
        Rng rng{2024};
        // Tops run from 300 to 3150, since 3150 + 50 is still below 3208; that makes 58 lines.
        for (std::uint32_t top = 300; top + 50 < kHeight - 300; top += 50) {
            // Ragged right edge, between 1781 and 2180.
            const std::uint32_t lineEnd = kWidth - 300 - rng.next() % 400;
            std::uint32_t x = 300;
            // A glyph is at most 27 pixels wide, so 30 free pixels keep it inside the line.
            while (x + 30 < lineEnd) {
                const std::uint32_t gw = 14 + rng.next() % 14;
                const std::uint32_t ascender = rng.next() % 3 == 0 ? 12 : 0;
                // The tallest glyph is 34 rows, so it starts at top + 2 and never reaches the line
                // above.
                const std::uint32_t base = top + 36;
                const std::uint32_t gh = 22 + ascender;
                switch (rng.next() % 5) {
                case 0: // stem and bar
                    for (std::uint32_t y = base - gh; y < base; ++y)
                        fillRun(p, y, x, x + 4);
                    for (std::uint32_t y = base - 22; y < base - 19; ++y)
                        fillRun(p, y, x, x + gw);
                    break;
                case 1: // bowl
                    for (std::uint32_t y = base - 22; y < base; ++y) {
                        const int dy = static_cast<int>(y) - static_cast<int>(base - 11);
                        const int half = static_cast<int>(gw) / 2;
                        // The half-width shrinks with the square of the distance from the middle
                        // row. With gw 20, half is 10: the middle row gets 10, the top row (dy
                        // -11) gets 10 - 1210 / 140 = 2. As dy * dy is at most 121, below 140, the
                        // span stays positive and the casts below are sound.
                        const int span = half - half * dy * dy / 140;
                        const std::uint32_t cx = x + gw / 2;
                        const std::uint32_t left = cx - static_cast<std::uint32_t>(span);
                        const std::uint32_t right = cx + static_cast<std::uint32_t>(span);
                        // True for dy -11, -10 and 10, which closes the bowl at top and bottom;
                        // the other rows get two walls of 4 pixels.
                        if (dy * dy > 90) {
                            fillRun(p, y, left, right + 1);
                        } else {
                            fillRun(p, y, left, left + 4);
                            fillRun(p, y, right - 3, right + 1);
                        }
                    }
                    break;
                case 2: // arch
                    for (std::uint32_t y = base - 22; y < base; ++y) {
                        fillRun(p, y, x, x + 4);
                        fillRun(p, y, x + gw - 4, x + gw);
                    }
                    for (std::uint32_t y = base - 22; y < base - 18; ++y)
                        fillRun(p, y, x, x + gw);
                    break;
                case 3: // diagonal pair
                    for (std::uint32_t y = base - gh; y < base; ++y) {
                        // Multiplying before dividing keeps the slope in integers. With gw 18 and
                        // gh 22, dx goes from 0 to 21 * 14 / 22 = 13, and the second stroke
                        // mirrors it, so the two cross.
                        const std::uint32_t dx = (y - (base - gh)) * (gw - 4) / gh;
                        fillRun(p, y, x + dx, x + dx + 4);
                        fillRun(p, y, x + gw - 4 - dx, x + gw - dx);
                    }
                    break;
                default: // small letter with a dot
                    for (std::uint32_t y = base - 16; y < base; ++y)
                        fillRun(p, y, x, x + 4);
                    for (std::uint32_t y = base - 24; y < base - 20; ++y)
                        fillRun(p, y, x, x + 4);
                    break;
                }
                // Leaves 3 to 5 pixels between glyphs; about one in six is followed by a wider
                // word gap.
                x += gw + 3 + rng.next() % 3;
                if (rng.next() % 6 == 0)
                    x += 16;
            }
        }
        return p;
    }();
    return page;
}

std::size_t encodeOurs(CcittScheme scheme, MemoryStream& out) {
    // Clearing keeps the vector's capacity, so repeated calls can reuse the memory the caller
    // reserved.
    out.bytes().clear();
    out.seek(0);
    bool abortFlag = false;
    CcittEncoder enc(scheme, kWidth, out, &abortFlag);
    enc.encodeRows(textPage().data(), kRowBytes, kHeight);
    enc.finish();
    return out.bytes().size();
}

// libtiff writing into memory.
struct MemoryFile {
    std::vector<std::uint8_t> bytes;
    // Offset of the next read or write. It may lie past the end after a seek: a read then yields 0
    // bytes, and a write fills the gap with zeros.
    std::size_t pos = 0;
};

// Returns a short count at the end: with 10 bytes held and pos 8, a request for 4 copies 2.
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
    // Grows only when the write passes the end, so going back to patch earlier bytes overwrites
    // them and keeps what follows.
    if (f->pos + static_cast<std::size_t>(n) > f->bytes.size())
        f->bytes.resize(f->pos + static_cast<std::size_t>(n));
    std::memcpy(f->bytes.data() + f->pos, buf, static_cast<std::size_t>(n));
    f->pos += static_cast<std::size_t>(n);
    return n;
}
toff_t memSeek(thandle_t h, toff_t off, int whence) {
    auto* f = static_cast<MemoryFile*>(h);
    // Any other whence counts from the start. The offset is unsigned, so a negative one arrives
    // wrapped and the addition wraps it back.
    std::size_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? f->bytes.size() : 0;
    f->pos = base + static_cast<std::size_t>(off);
    return f->pos;
}
// The caller owns the MemoryFile, so its bytes stay readable after TIFFClose.
int memClose(thandle_t) {
    return 0;
}
toff_t memSize(thandle_t h) {
    return static_cast<MemoryFile*>(h)->bytes.size();
}
// Returning 0 tells libtiff that mapping is unavailable, so it reads through memRead.
int memMap(thandle_t, void**, toff_t*) {
    return 0;
}
void memUnmap(thandle_t, void*, toff_t) {}

std::vector<std::uint8_t>& libtiffInput() {
    // libtiff encodes in place on some codecs; give it its own copy.
    static std::vector<std::uint8_t> rows = textPage();
    return rows;
}

// Returns the compressed strip size.
std::size_t encodeLibtiff(std::uint16_t compression, MemoryFile& file) {
    file.bytes.clear();
    file.pos = 0;
    TIFF* t = TIFFClientOpen("bench", "wl", &file, memRead, memWrite, memSeek, memClose, memSize,
                             memMap, memUnmap);
    if (t == nullptr)
        return 0;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    // Zero bits are white, matching textPage, where ink is 1.
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // One strip for the whole page, so strip 0 holds the entire code stream.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kHeight);
    const tmsize_t n = TIFFWriteEncodedStrip(t, 0, libtiffInput().data(),
                                             static_cast<tmsize_t>(libtiffInput().size()));
    // Closing writes out the directory, so the buffer is complete only now. The size returned
    // below covers header and directory as well as the strip.
    TIFFClose(t);
    return n < 0 ? 0 : file.bytes.size();
}

std::vector<std::uint8_t> libtiffRawStrip(MemoryFile& file) {
    file.pos = 0;
    TIFF* t = TIFFClientOpen("bench", "r", &file, memRead, memWrite, memSeek, memClose, memSize,
                             memMap, memUnmap);
    if (t == nullptr)
        return {};
    // Sized from the stored strip's byte count; the raw read copies the codes without decoding
    // them.
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(TIFFRawStripSize(t, 0)));
    TIFFReadRawStrip(t, 0, raw.data(), static_cast<tmsize_t>(raw.size()));
    TIFFClose(t);
    return raw;
}

// CPU time of the calling thread; only differences between two calls mean anything.
double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// Call after the timed loop, when the iteration count is final. Throughput counts uncompressed
// input, 310 * 3508 = 1087480 bytes per iteration, whatever the compressed size.
void setPageCounters(benchmark::State& state, std::size_t codeBytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kRowBytes * kHeight);
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["code_bytes"] = static_cast<double>(codeBytes);
}

void BM_Group4_Leafrun(benchmark::State& state) {
    MemoryStream out;
    out.bytes().reserve(1 << 20);
    std::size_t size = 0;
    for (auto _ : state) {
        size = encodeOurs(CcittScheme::Group4, out);
        benchmark::DoNotOptimize(out.bytes().data());
    }
    setPageCounters(state, size);
}
BENCHMARK(BM_Group4_Leafrun)->Unit(benchmark::kMillisecond);

void BM_Group4_Libtiff(benchmark::State& state) {
    MemoryFile file;
    // Reserved before timing, so a file of up to 1 MiB causes no reallocation in the loop.
    file.bytes.reserve(1 << 20);
    std::size_t size = 0;
    for (auto _ : state) {
        size = encodeLibtiff(COMPRESSION_CCITTFAX4, file);
        benchmark::DoNotOptimize(file.bytes.data());
    }
    // The strip alone is counted, so code_bytes compares directly with the figure for our encoder.
    setPageCounters(state, libtiffRawStrip(file).size());
    if (size == 0)
        state.SkipWithError("libtiff could not encode the page");
}
BENCHMARK(BM_Group4_Libtiff)->Unit(benchmark::kMillisecond);

// Both encoders on the same page in the same iterations; also checks once
// that both produce the same code stream.
void BM_Group4_SpeedRatio(benchmark::State& state) {
    MemoryStream out;
    out.bytes().reserve(1 << 20);
    MemoryFile file;
    file.bytes.reserve(1 << 20);
    encodeOurs(CcittScheme::Group4, out);
    encodeLibtiff(COMPRESSION_CCITTFAX4, file);
    // Checked before any timing, since a ratio means little unless both encoders do the same work.
    // A failed reopen gives an empty strip.
    if (out.bytes() != libtiffRawStrip(file)) {
        state.SkipWithError("Group 4 code streams differ from libtiff's");
        return;
    }
    // Thread CPU time, so that other load on the machine does not skew the ratio.
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const double t0 = threadSeconds();
        encodeOurs(CcittScheme::Group4, out);
        // One reading ends our interval and starts libtiff's, so nothing falls between them.
        const double t1 = threadSeconds();
        encodeLibtiff(COMPRESSION_CCITTFAX4, file);
        const double t2 = threadSeconds();
        ours += t1 - t0;
        theirs += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["leafrun_ms"] = 1000 * ours / n;
    state.counters["libtiff_ms"] = 1000 * theirs / n;
    // Ratio of the summed times: 6 ms against 2 ms gives 3, and above 1 our encoder is the faster.
    state.counters["ratio"] = theirs / ours;
}
BENCHMARK(BM_Group4_SpeedRatio)->Unit(benchmark::kMillisecond);

void BM_Group3TwoD_Leafrun(benchmark::State& state) {
    MemoryStream out;
    out.bytes().reserve(1 << 20);
    std::size_t size = 0;
    for (auto _ : state) {
        size = encodeOurs(CcittScheme::Group3TwoD, out);
        benchmark::DoNotOptimize(out.bytes().data());
    }
    setPageCounters(state, size);
}
BENCHMARK(BM_Group3TwoD_Leafrun)->Unit(benchmark::kMillisecond);

void BM_ModifiedHuffman_Leafrun(benchmark::State& state) {
    MemoryStream out;
    out.bytes().reserve(1 << 20);
    std::size_t size = 0;
    for (auto _ : state) {
        size = encodeOurs(CcittScheme::ModifiedHuffman, out);
        benchmark::DoNotOptimize(out.bytes().data());
    }
    setPageCounters(state, size);
}
BENCHMARK(BM_ModifiedHuffman_Leafrun)->Unit(benchmark::kMillisecond);

void BM_ModifiedHuffman_Libtiff(benchmark::State& state) {
    MemoryFile file;
    file.bytes.reserve(1 << 20);
    for (auto _ : state) {
        // libtiff's name for the modified Huffman scheme. Unlike Group 4, the two streams are not
        // compared here; only their sizes and times are reported.
        encodeLibtiff(COMPRESSION_CCITTRLE, file);
        benchmark::DoNotOptimize(file.bytes.data());
    }
    setPageCounters(state, libtiffRawStrip(file).size());
}
BENCHMARK(BM_ModifiedHuffman_Libtiff)->Unit(benchmark::kMillisecond);

} // namespace
