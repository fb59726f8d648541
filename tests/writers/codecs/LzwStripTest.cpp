// LZW strips with and without Predictor 2 decoded straight into rows, against
// libtiff's TIFFReadEncodedStrip on the same strips: files written by
// libtiff (both byte orders, 8- and 16-bit samples, 1 and 3 per pixel) and
// by our TIFF writer (the page files and sessions).

#include "writers/codecs/Lzw.h"

#include "imaging/TIEBitmap.h"
#include "tests/writers/codecs/MemTiff.h"
#include "writers/WriterProgress.h"
#include "writers/tiff/TiffWriter.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace leafrun;
using leafrun::test::MemTiff;

namespace {

// One strip held both ways: the compressed bytes go to our decoder, and libtiff's decoding of the
// same bytes is the expected answer. The row count is the strip's own, which is below a full
// strip's when the image height does not divide evenly.
struct Strip {
    std::vector<std::uint8_t> code;
    std::vector<std::uint8_t> pixels; // libtiff's decoding
    std::uint32_t rows = 0;
};

struct OpenedFile {
    LzwStripFormat format; // rows: of a full strip
    std::vector<Strip> strips;
};

// Parses a finished TIFF with libtiff and takes its strips twice, raw and decoded. A file that
// does not open yields a result without strips, which the callers' checks on the strip list then
// catch.
OpenedFile readStrips(std::vector<std::uint8_t> bytes) {
    // The handler is global to the process, so libtiff's warnings stay off for tests that run
    // later too.
    TIFFSetWarningHandler(nullptr);
    OpenedFile f;
    MemTiff mem;
    mem.bytes = std::move(bytes);
    TIFF* t = mem.open("r");
    EXPECT_NE(t, nullptr);
    if (!t)
        return f;
    std::uint32_t w = 0, h = 0, rps = 0;
    std::uint16_t spp = 1, bits = 1, predictor = 1, compression = 1;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    // The defaulted getter supplies a value for an absent tag: a file written without a Predictor
    // tag reads as 1, no predictor. An absent RowsPerStrip reads as a huge number, which is why it
    // is capped at the height below.
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rps);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_PREDICTOR, &predictor);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
    EXPECT_EQ(compression, COMPRESSION_LZW);
    f.format.width = w;
    f.format.rows = std::min(rps, h);
    f.format.samplesPerPixel = spp;
    f.format.bitsPerSample = bits;
    f.format.predictor = predictor == PREDICTOR_HORIZONTAL;
    // libtiff hands back 16-bit samples in the host's byte order, so our decoder must know the
    // file's order to produce the same bytes.
    f.format.bigEndian = TIFFIsBigEndian(t) != 0;
    // The array of byte counts belongs to libtiff and must not be used after TIFFClose.
    const auto* counts = static_cast<std::uint64_t*>(nullptr);
    TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts);
    for (tstrip_t s = 0; s < TIFFNumberOfStrips(t); ++s) {
        Strip st;
        // The last strip takes what is left: 120 rows in strips of 37 give 37, 37, 37 and 120 - 3
        // * 37 = 9.
        st.rows = std::min(rps, h - s * rps);
        st.code.resize(static_cast<std::size_t>(counts[s]));
        TIFFReadRawStrip(t, s, st.code.data(), tmsize_t(st.code.size()));
        st.pixels.resize(static_cast<std::size_t>(TIFFVStripSize(t, st.rows)));
        EXPECT_EQ(TIFFReadEncodedStrip(t, s, st.pixels.data(), tmsize_t(st.pixels.size())),
                  tmsize_t(st.pixels.size()));
        f.strips.push_back(std::move(st));
    }
    TIFFClose(t);
    return f;
}

// Photo-like samples: smooth shading with edges and a little noise.
std::vector<std::uint8_t> photoBytes(std::size_t n, std::size_t rowBytes, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> v(n);
    // The column x counts bytes, not pixels. At x = 40, y = 0 the shade is 120 / 5 = 24 and the
    // edge adds 60, so the sample is 84 to 88. Sums above 255 wrap in the cast, which adds further
    // sharp steps.
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t x = i % rowBytes, y = i / rowBytes;
        const int shade = static_cast<int>((x * 3 + y * 2) / 5 % 256);
        const int edge = (x / 40 + y / 30) % 2 ? 60 : 0;
        v[i] = static_cast<std::uint8_t>(shade + edge + static_cast<int>(rng() % 5));
    }
    return v;
}

struct LibtiffCase {
    const char* name;
    std::vector<std::uint32_t> widths;
    std::uint32_t height;
    std::uint32_t rowsPerStrip;
    std::uint16_t samples;
    std::uint16_t bits;
    bool predictor;
    bool bigEndian;
    bool random; // noise instead of a photo-like page
};

// Both ends are included, so range(1, 65) gives 65 widths.
std::vector<std::uint32_t> range(std::uint32_t a, std::uint32_t b) {
    std::vector<std::uint32_t> v;
    for (std::uint32_t w = a; w <= b; ++w)
        v.push_back(w);
    return v;
}

// Writes one page strip by strip and returns the whole file. The width seeds the content, so a
// failing width gives the same pixels on the next run.
std::vector<std::uint8_t> libtiffFile(const LibtiffCase& c, std::uint32_t w) {
    MemTiff mem;
    // In libtiff's mode string the second letter picks the byte order, b for big-endian and l for
    // little-endian; b does not mean binary here.
    TIFF* t = mem.open(c.bigEndian ? "wb" : "wl");
    EXPECT_NE(t, nullptr);
    if (!t)
        return {};
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, c.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, c.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, c.samples);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, c.samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, c.rowsPerStrip);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // The Predictor tag belongs to the LZW codec, so it can be set only after the compression has
    // been chosen.
    if (c.predictor)
        TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    // For 500 pixels of three 16-bit samples this is 500 * 3 * 16 / 8 = 3000 bytes.
    const std::size_t rowBytes = std::size_t(w) * c.samples * c.bits / 8;
    std::mt19937 rng(w);
    const std::vector<std::uint8_t> all =
        c.random ? [&] {
            std::vector<std::uint8_t> v(rowBytes * c.height);
            for (auto& b : v)
                b = static_cast<std::uint8_t>(rng());
            return v;
        }()
                 : photoBytes(rowBytes * c.height, rowBytes, w);
    for (std::uint32_t y = 0, s = 0; y < c.height; y += c.rowsPerStrip, ++s) {
        const std::uint32_t n = std::min(c.rowsPerStrip, c.height - y);
        // The strip is copied out because libtiff may swap the bytes of the caller's buffer in
        // place when the file's order differs from the host's.
        std::vector<std::uint8_t> rows(all.begin() + std::ptrdiff_t(y * rowBytes),
                                       all.begin() + std::ptrdiff_t((y + n) * rowBytes));
        EXPECT_GE(TIFFWriteEncodedStrip(t, s, rows.data(), tmsize_t(rows.size())), 0);
    }
    // Closing writes the directory into the buffer, so the bytes are complete only after this
    // call.
    TIFFClose(t);
    return mem.bytes;
}

// Ours against libtiff's pixels, in place and through a padded stride.
void expectSameAsLibtiff(const OpenedFile& f) {
    ASSERT_FALSE(f.strips.empty());
    for (std::size_t s = 0; s < f.strips.size(); ++s) {
        SCOPED_TRACE("strip " + std::to_string(s));
        const Strip& st = f.strips[s];
        // The shared format holds the rows of a full strip; a shorter last strip needs its own
        // count, or the decoder would expect more data than the strip holds.
        LzwStripFormat format = f.format;
        format.rows = st.rows;
        const std::size_t rowBytes = st.pixels.size() / st.rows;
        // The filler makes bytes the decoder failed to write stand out in the comparison.
        std::vector<std::uint8_t> dense(st.pixels.size(), 0xA5);
        LzwDecodeResult r = tiffLzwDecodeStrip(st.code.data(), st.code.size(), format, dense.data(),
                                               std::ptrdiff_t(rowBytes));
        EXPECT_EQ(r.status, LzwDecodeStatus::Ok);
        EXPECT_EQ(r.produced, st.pixels.size());
        EXPECT_EQ(dense, st.pixels);
        // Five extra bytes make the stride differ from the row size and, for an even row size, put
        // odd-numbered rows at odd offsets: 3000 becomes 3005, so 16-bit samples in row 1 start
        // unaligned. The filler in the gap must survive.
        const std::size_t stride = rowBytes + 5;
        std::vector<std::uint8_t> padded(stride * st.rows, 0xA5);
        r = tiffLzwDecodeStrip(st.code.data(), st.code.size(), format, padded.data(),
                               std::ptrdiff_t(stride));
        EXPECT_EQ(r.status, LzwDecodeStatus::Ok);
        for (std::uint32_t y = 0; y < st.rows; ++y) {
            ASSERT_TRUE(std::equal(st.pixels.begin() + std::ptrdiff_t(y * rowBytes),
                                   st.pixels.begin() + std::ptrdiff_t((y + 1) * rowBytes),
                                   padded.begin() + std::ptrdiff_t(y * stride)))
                << "row " << y;
            ASSERT_TRUE(std::all_of(padded.begin() + std::ptrdiff_t(y * stride + rowBytes),
                                    padded.begin() + std::ptrdiff_t((y + 1) * stride),
                                    [](std::uint8_t b) { return b == 0xA5; }))
                << "row " << y << " padding";
        }
    }
}

class LzwStripVsLibtiff : public ::testing::TestWithParam<LibtiffCase> {};

TEST_P(LzwStripVsLibtiff, RowsEqualLibtiffs) {
    const LibtiffCase& c = GetParam();
    for (std::uint32_t w : c.widths) {
        SCOPED_TRACE("width " + std::to_string(w));
        const OpenedFile f = readStrips(libtiffFile(c, w));
        // Confirms that the file really carries the predictor setting the case asks for; otherwise
        // the comparison could pass without exercising it.
        EXPECT_EQ(f.format.predictor, c.predictor);
        expectSameAsLibtiff(f);
    }
}

// Several heights leave a short last strip, such as 9 rows in strips of 4, giving 4, 4 and 1.
// Width 1 has no left neighbour for the predictor to add. The tall random strip decodes to 800 * 3
// * 600 = 1,440,000 bytes, enough noise to fill the code table many times over.
const LibtiffCase kLibtiffCases[] = {
    {"rgb8_predictor_2480_by_37", {2480}, 120, 37, 3, 8, true, false, false},
    {"rgb8_predictor_widths_1_to_65", range(1, 65), 9, 4, 3, 8, true, false, false},
    {"grey8_predictor_widths_1_to_65", range(1, 65), 9, 9, 1, 8, true, false, false},
    {"grey8_no_predictor_1700", {1700}, 300, 300, 1, 8, false, false, false},
    {"rgb8_random_one_tall_strip_800", {800}, 600, 600, 3, 8, true, false, true},
    {"rgb16_predictor_little_endian_500", {500}, 50, 17, 3, 16, true, false, false},
    {"rgb16_predictor_big_endian_500", {500}, 50, 17, 3, 16, true, true, false},
    {"grey16_predictor_big_endian_widths_1_to_33", range(1, 33), 7, 3, 1, 16, true, true, false},
    {"grey16_no_predictor_big_endian_301", {301}, 40, 40, 1, 16, false, true, true},
    {"rgba8_predictor_four_samples_123", {123}, 30, 30, 4, 8, true, false, false},
};

INSTANTIATE_TEST_SUITE_P(Files, LzwStripVsLibtiff, ::testing::ValuesIn(kLibtiffCases),
                         [](const auto& row) { return std::string(row.param.name); });

// The page files and sessions our TIFF writer makes: 24-bit pages as RGB
// with the predictor, 48-bit pages as 16-bit RGB with it, grey pages
// without, each in several strips.
struct WriterCase {
    const char* name;
    TIEPixelFormat format;
    int width, height;
    int bits, samples;
};

class LzwStripOfOurWriter : public ::testing::TestWithParam<WriterCase> {};

TEST_P(LzwStripOfOurWriter, RowsEqualLibtiffs) {
    const WriterCase& c = GetParam();
    TIEBitmap page(c.width, c.height, c.format);
    std::mt19937 rng(3);
    const std::size_t used = page.usedRowBytes();
    const std::vector<std::uint8_t> photo = photoBytes(used * std::size_t(c.height), used, 5);
    // Rows are copied through scanline(), so nothing is assumed about the distance between rows in
    // the bitmap.
    for (int y = 0; y < c.height; ++y)
        std::memcpy(page.scanline(y), photo.data() + std::size_t(y) * used, used);
    TIOParamsVals params;
    params.BitsPerSample = c.bits;
    params.SamplesPerPixel = c.samples;
    // This is the TIFF number for LZW, and readStrips expects to find that compression in the
    // file.
    params.TiffCompression = 5;
    MemoryTiffStream stream;
    WriterProgress progress;
    ASSERT_EQ(WriteTiffPage(stream, false, page, progress, params), 1);
    const OpenedFile f = readStrips(stream.bytes());
    // With a single strip, the restart of decoder and predictor at a strip boundary would go
    // untested.
    EXPECT_GT(f.strips.size(), 1u);
    // Both sides are decodings of the strips the writer made; the page's own pixels are not part
    // of the comparison.
    expectSameAsLibtiff(f);
}

const WriterCase kWriterCases[] = {
    {"bgr24_page_1100x400", TIEPixelFormat::ie24RGB, 1100, 400, 8, 3},
    {"rgb48_page_700x300", TIEPixelFormat::ie48RGB, 700, 300, 16, 3},
    {"grey8_page_1500x800", TIEPixelFormat::ie8g, 1500, 800, 8, 1},
};

INSTANTIATE_TEST_SUITE_P(Pages, LzwStripOfOurWriter, ::testing::ValuesIn(kWriterCases),
                         [](const auto& row) { return std::string(row.param.name); });

// A strip cut short or with a bad code: the status says so, the bytes
// decoded before agree with libtiff's, and the rest is 0 (then the
// predictor runs over it).
TEST(LzwStripDamage, TruncatedAndCorruptStripsEndCleanly) {
    // The predictor is off so that the zero filling stays visible as zeros. Width 300 with three
    // samples gives the 900-byte stride used below, and 60 rows fit in one strip.
    LibtiffCase c{"", {}, 60, 60, 3, 8, false, false, false};
    const OpenedFile f = readStrips(libtiffFile(c, 300));
    ASSERT_EQ(f.strips.size(), 1u);
    const Strip& st = f.strips[0];
    LzwStripFormat format = f.format;
    format.rows = st.rows;
    std::vector<std::uint8_t> out(st.pixels.size(), 0xA5);
    const auto half = std::vector<std::uint8_t>(
        st.code.begin(), st.code.begin() + std::ptrdiff_t(st.code.size() / 2));
    LzwDecodeResult r = tiffLzwDecodeStrip(half.data(), half.size(), format, out.data(), 900);
    EXPECT_EQ(r.status, LzwDecodeStatus::Truncated);
    // This must stop the test on failure, because the iterators below are offset by the produced
    // count.
    ASSERT_LT(r.produced, out.size());
    EXPECT_TRUE(
        std::equal(out.begin(), out.begin() + std::ptrdiff_t(r.produced), st.pixels.begin()));
    EXPECT_TRUE(std::all_of(out.begin() + std::ptrdiff_t(r.produced), out.end(),
                            [](std::uint8_t b) { return b == 0; }));
    // Clear, 'A', then a code far past the next free one.
    const std::vector<std::uint8_t> bad = {0x80, 0x10, 0x7F, 0xFF, 0xFF};
    r = tiffLzwDecodeStrip(bad.data(), bad.size(), format, out.data(), 900);
    // In 9-bit codes the bytes read 256 (Clear), 65 ('A') and 511, while the next free code is
    // only 258. One byte is therefore produced. The buffer still held the earlier decoding, so the
    // zeros after it show that the rest was overwritten.
    EXPECT_EQ(r.status, LzwDecodeStatus::Corrupt);
    EXPECT_EQ(r.produced, 1u);
    EXPECT_EQ(out[0], 'A');
    EXPECT_TRUE(std::all_of(out.begin() + 1, out.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(LzwStripDamage, LayoutsItCannotUndoWriteNothing) {
    // A well-formed stream of 256 (Clear), 65 and 257 (end), so a refusal can come only from the
    // layout.
    const std::vector<std::uint8_t> code = {0x80, 0x10, 0x60, 0x20};
    std::vector<std::uint8_t> out(64, 0x5A);
    // Ten 4-bit samples fill 5 bytes, which matches the stride passed below, so the predictor on
    // 4-bit samples is the only obstacle.
    const LzwStripFormat fourBitPredictor{10, 2, 1, 4, true, false};
    const LzwStripFormat zeroWidth{0, 2, 1, 8, false, false};
    const LzwStripFormat ok{10, 2, 1, 8, false, false};
    EXPECT_EQ(tiffLzwDecodeStrip(code.data(), code.size(), fourBitPredictor, out.data(), 5).status,
              LzwDecodeStatus::Unsupported);
    EXPECT_EQ(tiffLzwDecodeStrip(code.data(), code.size(), zeroWidth, out.data(), 10).status,
              LzwDecodeStatus::Unsupported);
    EXPECT_EQ(tiffLzwDecodeStrip(code.data(), code.size(), ok, out.data(), 9).status,
              LzwDecodeStatus::Unsupported); // stride below the row
    // The three calls share one buffer, so this single check covers them all.
    EXPECT_EQ(out, std::vector<std::uint8_t>(64, 0x5A));
}

// Bottom-up rows: a negative stride from the last row up.
TEST(LzwStripLayout, NegativeStrideFillsRowsUpwards) {
    LibtiffCase c{"", {}, 20, 20, 1, 8, true, false, false};
    const OpenedFile f = readStrips(libtiffFile(c, 50));
    const Strip& st = f.strips.at(0);
    LzwStripFormat format = f.format;
    format.rows = st.rows;
    // Rows of 50 bytes lie 56 apart. The decoder gets the address of the last one, offset 56 * 19
    // = 1064, and steps back until strip row 19 lands at offset 0.
    std::vector<std::uint8_t> out(56 * 20, 0);
    const LzwDecodeResult r =
        tiffLzwDecodeStrip(st.code.data(), st.code.size(), format, out.data() + 56 * 19, -56);
    ASSERT_EQ(r.status, LzwDecodeStatus::Ok);
    for (int y = 0; y < 20; ++y)
        ASSERT_TRUE(std::equal(st.pixels.begin() + y * 50, st.pixels.begin() + (y + 1) * 50,
                               out.begin() + (19 - y) * 56))
            << "row " << y;
}

} // namespace
