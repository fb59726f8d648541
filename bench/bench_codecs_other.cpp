// Throughput of the LZW, RunLength, ASCII85 and PackBits encoders on an A4
// 300-dpi colour page, LZW side by side with libtiff's encoder.

#include "writers/codecs/Ascii85.h"
#include "writers/codecs/Lzw.h"
#include "writers/codecs/PackBits.h"
#include "writers/codecs/RunLength.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace leafrun;

namespace {

// A row is 2480 * 3 = 7440 bytes and the page 7440 * 3508 = 26,099,520 bytes, the input size that
// the rates and ratios are based on.
constexpr int kWidth = 2480, kHeight = 3508, kRow = kWidth * 3;
// 3508 rows make 50 full strips and a last one of 8 rows (3500 to 3507), so the loops over strips
// must clamp the row count.
constexpr int kStripRows = 70; // the TIFF writer's strips for this page

// A deterministic page that looks like a scanned colour page: off-white
// paper with sensor noise, lines of dark "text" strokes, a coloured heading
// bar and a photograph-like gradient block. Samples red, green, blue.
const std::vector<std::uint8_t>& page() {
    // Built on the first call and shared by the benchmarks from then on. They fetch it ahead of
    // their timing loops, so filling it is not measured.
    static const std::vector<std::uint8_t> data = [] {
        std::vector<std::uint8_t> p(static_cast<std::size_t>(kRow) * kHeight);
        std::uint32_t seed = 12345;
        auto noise = [&seed] {
            // The arithmetic is unsigned, so it wraps by definition and gives the same page on
            // each run. The sample is taken from the top three bits because the low bits of such a
            // generator repeat after short periods.
            seed = seed * 1664525u + 1013904223u;
            return static_cast<int>(seed >> 29) - 3; // -3..4
        };
        for (int y = 0; y < kHeight; ++y) {
            std::uint8_t* r = p.data() + static_cast<std::size_t>(y) * kRow;
            // Below row 900 a text line covers 34 rows of each 60 and the other 26 stay paper:
            // rows 960 to 993 carry strokes, 994 to 1019 do not.
            const bool textLine = y > 900 && (y % 60) < 34;
            for (int x = 0; x < kWidth; ++x) {
                int c[3] = {246, 244, 238}; // paper
                if (y > 200 && y < 330 && x > 150 && x < 2330) {
                    c[0] = 30;
                    c[1] = 80;
                    c[2] = 160; // heading bar
                } else if (y > 400 && y < 850 && x > 150 && x < 1400) {
                    c[0] = (x * 255) / 1400;
                    c[1] = ((y - 400) * 255) / 450;
                    c[2] = 255 - (x + y) % 256; // photograph
                } else if (textLine && x > 150 && x < 2330) {
                    // Glyph-like strokes: vertical bars of varying width.
                    const int cell = (x * 7 + (y / 60) * 13) % 41;
                    // cell moves by 7 (mod 41) from one x to the next and is constant down a line,
                    // which keeps the strokes upright; the line number shifts the pattern by 13.
                    // At y = 960, x = 152 gives (1064 + 208) % 41 = 1, which is dark, and x = 153
                    // gives 8, which is paper. In a line's last five rows the wider test, cell <
                    // 30, makes a dense base.
                    if (cell < 5 || (cell > 18 && cell < 21) || ((y % 60) > 28 && cell < 30))
                        c[0] = c[1] = c[2] = 28;
                }
                // Noise is drawn anew for each sample, so even grey strokes differ slightly
                // between channels. Without the clamp a sum such as 255 + 4 would wrap to 3 and
                // put a dark speck in a bright area.
                for (int k = 0; k < 3; ++k)
                    r[3 * x + k] = static_cast<std::uint8_t>(std::clamp(c[k] + noise(), 0, 255));
            }
        }
        return p;
    }();
    return data;
}

// Takes the encoders' output, drops the bytes and keeps the position, so that neither disk nor
// memory growth enters the timing. The position equals the output size as long as the encoder
// finishes at the end of its data.
class CountingStream final : public OutStream {
public:
    std::size_t write(const void*, std::size_t size) override {
        m_pos += size;
        return size;
    }
    std::uint64_t position() const override { return m_pos; }
    bool seek(std::uint64_t pos) override {
        m_pos = pos;
        return true;
    }

private:
    std::uint64_t m_pos = 0;
};

// Throughput counts uncompressed input bytes. out must be the size from one iteration, not a sum,
// or the ratio would fall with the iteration count. A ratio below 1 means growth, as with ASCII85,
// which turns 4 bytes into 5 characters.
void setRate(benchmark::State& state, std::size_t in, std::size_t out) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in));
    state.counters["ratio"] = static_cast<double>(in) / static_cast<double>(out);
}

void BM_Lzw_Leafrun(benchmark::State& state) {
    const auto& p = page();
    std::uint64_t out = 0;
    for (auto _ : state) {
        CountingStream s;
        for (int y0 = 0; y0 < kHeight; y0 += kStripRows) {
            // TIFF strips are compressed independently, so the state starts from null for each
            // strip and the call without data below closes it.
            LzwEncoderState* st = nullptr;
            for (int y = y0; y < std::min(kHeight, y0 + kStripRows); ++y)
                tiffLzwEncode(p.data() + static_cast<std::size_t>(y) * kRow, kRow, s, st);
            tiffLzwEncode(nullptr, 0, s, st);
        }
        out = s.position();
        benchmark::DoNotOptimize(out);
    }
    setRate(state, p.size(), out);
}

// As the TIFF writer does with the predictor: each row differenced into a
// scratch row (the page stays as it is), then coded.
void BM_Lzw_Predictor_Leafrun(benchmark::State& state) {
    const auto& p = page();
    std::vector<std::uint8_t> row(kRow);
    std::uint64_t out = 0;
    for (auto _ : state) {
        CountingStream s;
        for (int y0 = 0; y0 < kHeight; y0 += kStripRows) {
            LzwEncoderState* st = nullptr;
            for (int y = y0; y < std::min(kHeight, y0 + kStripRows); ++y) {
                const std::uint8_t* in = p.data() + static_cast<std::size_t>(y) * kRow;
                // The first pixel has no left neighbour and is stored as it is; starting the loop
                // at 3 also keeps in[i - 3] inside the row.
                std::memcpy(row.data(), in, 3);
                // Differences are kept modulo 256: 10 after 250 gives -240, stored as 16, and a
                // decoder gets 250 + 16 = 266, again 10. This work is part of the measured time.
                for (int i = 3; i < kRow; ++i)
                    row[i] = static_cast<std::uint8_t>(in[i] - in[i - 3]);
                tiffLzwEncode(row.data(), kRow, s, st);
            }
            tiffLzwEncode(nullptr, 0, s, st);
        }
        out = s.position();
        benchmark::DoNotOptimize(out);
    }
    setRate(state, p.size(), out);
}

// libtiff's LZW encoder writing the same strips into a memory TIFF.
struct MemFile {
    std::vector<std::uint8_t> bytes;
    std::size_t pos = 0;
};
tmsize_t memRead(thandle_t, void*, tmsize_t) {
    return 0;
}
// Writes at pos, over existing bytes where there are some, and grows the buffer just for what
// passes its end. libtiff needs the overwriting to go back and fill in the directory offset in the
// header.
tmsize_t memWrite(thandle_t h, void* buf, tmsize_t size) {
    auto* m = static_cast<MemFile*>(h);
    const auto n = static_cast<std::size_t>(size);
    if (m->pos + n > m->bytes.size())
        m->bytes.resize(m->pos + n);
    std::memcpy(m->bytes.data() + m->pos, buf, n);
    m->pos += n;
    return size;
}
toff_t memSeek(thandle_t h, toff_t off, int whence) {
    auto* m = static_cast<MemFile*>(h);
    const std::uint64_t base = whence == SEEK_CUR   ? m->pos
                               : whence == SEEK_END ? m->bytes.size()
                                                    : 0;
    // off is unsigned, so a backward move arrives as a wrapped value and the sum wraps back to the
    // right place. A position past the end is accepted; the next write fills the gap with zeros.
    m->pos = static_cast<std::size_t>(base + off);
    return m->pos;
}
int memClose(thandle_t) {
    return 0;
}
toff_t memSize(thandle_t h) {
    return static_cast<MemFile*>(h)->bytes.size();
}
// Zero tells libtiff that the file cannot be mapped.
int memMap(thandle_t, void**, toff_t*) {
    return 0;
}
void memUnmap(thandle_t, void*, toff_t) {}

// libtiff may difference the rows it is given in place, so with the
// predictor every run gets a fresh copy of the page (not timed).
void lzwLibtiff(benchmark::State& state, bool predictor) {
    const auto& page0 = page();
    std::vector<std::uint8_t> p = page0;
    std::uint64_t out = 0;
    for (auto _ : state) {
        if (predictor) {
            state.PauseTiming();
            p = page0;
            state.ResumeTiming();
        }
        MemFile mem;
        // Half the page size is reserved to limit reallocations while libtiff writes; larger
        // output still grows the vector.
        mem.bytes.reserve(p.size() / 2);
        TIFF* t = TIFFClientOpen("bench", "w", &mem, memRead, memWrite, memSeek, memClose, memSize,
                                 memMap, memUnmap);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, kHeight);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kStripRows);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        // The predictor tag belongs to the codec, so libtiff knows it only after the compression
        // has been set.
        if (predictor)
            TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        tstrip_t strip = 0;
        for (int y0 = 0; y0 < kHeight; y0 += kStripRows, ++strip) {
            const int rows = std::min(kHeight - y0, kStripRows);
            TIFFWriteEncodedStrip(
                t, strip, const_cast<std::uint8_t*>(p.data()) + static_cast<std::size_t>(y0) * kRow,
                static_cast<tmsize_t>(rows) * kRow);
        }
        TIFFClose(t);
        // Read after TIFFClose, which writes out the directory. The size therefore includes the
        // TIFF header and directory as well as the LZW data.
        out = mem.bytes.size();
        benchmark::DoNotOptimize(out);
    }
    setRate(state, p.size(), out);
}

void BM_Lzw_Libtiff(benchmark::State& state) {
    lzwLibtiff(state, false);
}
void BM_Lzw_Predictor_Libtiff(benchmark::State& state) {
    lzwLibtiff(state, true);
}

void BM_RunLength(benchmark::State& state) {
    const auto& p = page();
    // One worst-case buffer, allocated ahead of the loop, serves all iterations. The page is coded
    // as a single run of bytes, without regard to row ends.
    std::vector<std::uint8_t> buf(runLengthBound(p.size()));
    std::size_t out = 0;
    for (auto _ : state) {
        out = runLengthEncode(p.data(), p.size(), buf.data());
        benchmark::DoNotOptimize(buf.data());
    }
    setRate(state, p.size(), out);
}

void BM_Ascii85(benchmark::State& state) {
    const auto& p = page();
    std::vector<std::uint8_t> buf(ascii85Bound(p.size()));
    std::size_t out = 0;
    for (auto _ : state) {
        ascii85Encode(p.data(), p.size(), buf.data(), &out);
        benchmark::DoNotOptimize(buf.data());
    }
    setRate(state, p.size(), out);
}

void BM_PackBits(benchmark::State& state) {
    const auto& p = page();
    std::uint64_t out = 0;
    for (auto _ : state) {
        CountingStream s;
        // A new encoder and stream per iteration make out the size of one page. Rows are handed
        // over one at a time, as TIFF wants PackBits runs to end with the row.
        PackBitsEncoder enc;
        bool aborting = false;
        for (int y = 0; y < kHeight; ++y)
            enc.encodeRow(p.data() + static_cast<std::size_t>(y) * kRow, kRow, s, aborting);
        out = s.position();
        benchmark::DoNotOptimize(out);
    }
    setRate(state, p.size(), out);
}

} // namespace

BENCHMARK(BM_Lzw_Leafrun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lzw_Libtiff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lzw_Predictor_Leafrun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lzw_Predictor_Libtiff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunLength)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ascii85)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackBits)->Unit(benchmark::kMillisecond);
