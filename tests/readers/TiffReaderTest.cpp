// The TIFF reader on files made by libtiff, and on damaged files.

#include "readers/TiffReader.h"
#include "readers/TiffRecord.h"

#include "tests/common/ImageFixtures.h"

#include "tests/common/TempDir.h"
#include "tests/common/UnwrittenFifo.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

// Checks the TIFF reader from both ends: pages it must decode exactly and files it must refuse
// with a usable error. For valid pages, one formula supplies the samples handed to libtiff and,
// separately, the bitmap expected back, so the reader is compared with a computed result and not
// with its own output. A table of layouts drives that round trip, and several later tests pick
// rows from the same table by position. Damaged files come from a data folder and must raise
// ImageReadError with the path in it. The last test passes those files, generated pages and
// truncated copies to the fuzz entry point declared here, which must be linked into this test
// program.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

using namespace leafrun;

namespace {

using leafrun::testing::TempDir;

// A case: a page that libtiff writes with the given layout.
struct Layout {
    // Also becomes the googletest case name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    // Raw TIFF tag values, compared directly with what the reader reports. Photometric 0 is
    // white-is-zero, 1 black-is-zero, 2 RGB and 3 palette; predictor 1 means none.
    std::uint16_t photometric, bits, samples, compression, predictor;
    bool bigEndian, tiled, separatePlanes;
    // Written only for COMPRESSION_CCITTFAX3, where bit 0 selects two-dimensional coding. Rows
    // that leave it out get 0.
    int group3Options = 0;
};
// Rows print as their names, not as bytes.
void PrintTo(const Layout& row, std::ostream* os) {
    *os << row.name;
}

// At 1 bit a row takes 5 bytes with 3 unused bits. With 16 x 16 tiles the page needs 3 across and
// 2 down, the last ones holding only 5 columns or 13 rows of image.
constexpr int W = 37, H = 29; // odd sizes: partial bytes, partial tiles

// The sample value of (x, y, s) for a layout, within its bit depth.
unsigned sampleOf(const Layout& l, int x, int y, int s) {
    const unsigned maxv = l.bits == 16 ? 65535u : (1u << l.bits) - 1u;
    // A pattern of uneven runs gives the fax coders something to encode: in row 0 only columns
    // 0-2, 15-17 and 30-32 are 1.
    if (l.bits == 1)
        return ((x / 3 + y / 2 + x * y) % 5 == 0) ? 1u : 0u;
    // The sum wraps to the sample depth. For x=1, y=2, s=1 it is 977 + 6602 + 12345 + 14 = 19938,
    // which gives 226 at 8 bits. The separate weight for s makes swapped channels show up as wrong
    // pixels.
    const unsigned v = unsigned(x * 977 + y * 3301 + s * 12345 + (x * y) * 7);
    return v % (maxv + 1u);
}

// Writes the page with libtiff and returns the bitmap the reader must give.
TIEBitmap makeFile(const Layout& l, const std::string& path) {
    // In libtiff modes the second letter sets the byte order of the file, b for big-endian and l
    // for little-endian; b does not mean binary as it does in fopen.
    TIFF* t = TIFFOpen(path.c_str(), l.bigEndian ? "wb" : "wl");
    EXPECT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, W);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, H);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, l.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, l.samples);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, l.photometric);
    TIFFSetField(t, TIFFTAG_COMPRESSION, l.compression);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG,
                 l.separatePlanes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    // Has to follow the compression tag: libtiff knows the predictor and Group 3 option tags only
    // once the codec that owns them is selected.
    if (l.predictor != 1)
        TIFFSetField(t, TIFFTAG_PREDICTOR, l.predictor);
    if (l.compression == COMPRESSION_CCITTFAX3)
        TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, l.group3Options);
    // RGB photometric accounts for three samples, so the fourth must be declared as an extra one.
    // Unassociated means the colours are not premultiplied, which the blend in the expected bitmap
    // relies on.
    if (l.samples == 4 && l.photometric == PHOTOMETRIC_RGB) {
        const std::uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    // The two axes differ so that a reader that swaps them fails the test.
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 200.0f);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 100.0f);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(t, TIFFTAG_IMAGEDESCRIPTION, "made by libtiff");
    TIFFSetField(t, TIFFTAG_PAGENAME, "page one");
    // Declared outside the palette branch because the expected bitmap looks its colours up here
    // again; it stays empty for other layouts.
    std::vector<std::uint16_t> map[3];
    if (l.photometric == PHOTOMETRIC_PALETTE) {
        // Each channel needs 1 << bits entries of 16 bits. Multiplying by 257 repeats the byte in
        // both halves, so the high byte restores it: entry 1 of channel 0 is 111, stored as 28527,
        // and 28527 >> 8 is 111.
        for (int c = 0; c < 3; ++c)
            for (unsigned i = 0; i < (1u << l.bits); ++i)
                map[c].push_back(std::uint16_t(((i * (c + 3) * 37 + c * 11) & 255) * 257));
        TIFFSetField(t, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
    }
    if (l.tiled) {
        // TIFF requires tile sides to be multiples of 16.
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
    } else {
        // 29 rows make five strips, the last with a single row, so a short final strip is covered
        // too.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 7);
    }

    // Rows of samples as libtiff wants them.
    const int planes = l.separatePlanes ? l.samples : 1;
    // With separate planes each stored row carries one sample per pixel and the planes follow one
    // another; otherwise one row interleaves all the samples.
    const int perPlane = l.separatePlanes ? 1 : l.samples;
    // Rounded up to whole bytes: 37 pixels take 5 bytes at 1 bit, 19 at 4 bits and 111 as 8-bit
    // RGB.
    const std::size_t rowBytes = (std::size_t(W) * l.bits * perPlane + 7) / 8;
    // Row y of plane p sits at index p * H + y. The zero fill matters because samples under 8 bits
    // are ORed in.
    std::vector<std::vector<std::uint8_t>> rows(std::size_t(H * planes),
                                                std::vector<std::uint8_t>(rowBytes, 0));
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < H; ++y) {
            std::uint8_t* r = rows[std::size_t(p * H + y)].data();
            for (int x = 0; x < W; ++x)
                for (int s = 0; s < perPlane; ++s) {
                    // With separate planes s is always 0 here, so the plane number chooses the
                    // channel.
                    const unsigned v = sampleOf(l, x, y, l.separatePlanes ? p : s);
                    const std::size_t i = std::size_t(x) * perPlane + s;
                    if (l.bits == 16) {
                        // Stored in the machine's own byte order; libtiff swaps it when the file's
                        // order differs.
                        const std::uint16_t w = std::uint16_t(v);
                        std::memcpy(r + 2 * i, &w, 2);
                    } else if (l.bits == 8) {
                        r[i] = std::uint8_t(v);
                    } else {
                        // Samples fill each byte from the high bits down. At 4 bits, sample 2
                        // starts at bit 8 and goes to the top half of byte 1 (shift 4), and sample
                        // 3 to the bottom half (shift 0).
                        const std::size_t bit = i * l.bits;
                        r[bit / 8] |= std::uint8_t(v << (8 - l.bits - bit % 8));
                    }
                }
        }
    if (l.tiled) {
        const std::size_t tileRow = TIFFTileRowSize(t);
        std::vector<std::uint8_t> tile(TIFFTileSize(t));
        for (int p = 0; p < planes; ++p)
            for (int ty = 0; ty < H; ty += 16)
                for (int tx = 0; tx < W; tx += 16) {
                    // The buffer is reused, and edge tiles are stored at full size, so clearing it
                    // keeps pixels of the previous tile out of the part beyond the page.
                    std::fill(tile.begin(), tile.end(), 0);
                    // Exact even at 1 bit, since 16 pixels always fill whole bytes. For tx = 32
                    // the offset is 4 of 5 bytes, so the std::min below copies just the one byte
                    // left in the row.
                    const std::size_t off = std::size_t(tx) * l.bits * perPlane / 8;
                    for (int r = 0; r < 16 && ty + r < H; ++r)
                        std::memcpy(&tile[r * tileRow],
                                    rows[std::size_t(p * H + ty + r)].data() + off,
                                    std::min(tileRow, rowBytes - off));
                    // The tile is addressed by the pixel position of its corner, not by a tile
                    // number; the last argument is the plane.
                    TIFFWriteTile(t, tile.data(), std::uint32_t(tx), std::uint32_t(ty), 0,
                                  std::uint16_t(p));
                }
    } else {
        // Rows go out in order, one plane after another, because compressed strips cannot be
        // filled at random.
        for (int p = 0; p < planes; ++p)
            for (int y = 0; y < H; ++y)
                TIFFWriteScanline(t, rows[std::size_t(p * H + y)].data(), std::uint32_t(y),
                                  std::uint16_t(p));
    }
    TIFFWriteDirectory(t);
    TIFFClose(t);

    // What the reader must produce.
    const bool grey = l.photometric <= 1;
    TIEPixelFormat f = TIEPixelFormat::ie24RGB;
    // Grey at 4 or 8 bits is expected as 8-bit grey. Palette and 8-bit RGB pages keep the ie24RGB
    // default, with or without alpha.
    if (grey)
        f = l.bits == 1    ? TIEPixelFormat::ie1g
            : l.bits == 16 ? TIEPixelFormat::ie16g
                           : TIEPixelFormat::ie8g;
    else if (l.photometric == PHOTOMETRIC_RGB && l.bits == 16)
        f = TIEPixelFormat::ie48RGB;
    // Recomputed from sampleOf and not copied from rows, so a byte swap libtiff makes in its input
    // cannot leak into the expectation. The 1-bit case only sets bits and counts on a bitmap that
    // starts at zero.
    TIEBitmap want(W, H, f);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            std::uint8_t* d = want.scanline(y);
            const unsigned v0 = sampleOf(l, x, y, 0);
            const bool whiteIsZero = l.photometric == PHOTOMETRIC_MINISWHITE;
            switch (f) {
            case TIEPixelFormat::ie1g:
                // The comparison acts as an exclusive or: a set bit means white in the result.
                // With white-is-zero a sample of 0 sets the bit and a sample of 1 leaves it clear.
                if ((v0 == 1) != whiteIsZero)
                    d[x / 8] |= std::uint8_t(0x80 >> (x % 8));
                break;
            case TIEPixelFormat::ie8g: {
                // Stretches the sample to the full 8-bit range before any inversion: at 4 bits, 5
                // becomes 5 * 255 / 15 = 85. At 8 bits it changes nothing.
                const unsigned v = v0 * 255u / ((1u << l.bits) - 1u);
                d[x] = std::uint8_t(whiteIsZero ? 255 - v : v);
                break;
            }
            case TIEPixelFormat::ie16g: {
                const std::uint16_t v = std::uint16_t(whiteIsZero ? 65535 - v0 : v0);
                std::memcpy(d + 2 * x, &v, 2);
                break;
            }
            case TIEPixelFormat::ie48RGB:
                // 48-bit pixels keep the red, green, blue order of the file, unlike the 24-bit
                // ones below, which are stored blue first.
                for (int s = 0; s < 3; ++s) {
                    const std::uint16_t v = std::uint16_t(sampleOf(l, x, y, s));
                    std::memcpy(d + 6 * x + 2 * s, &v, 2);
                }
                break;
            case TIEPixelFormat::ie24RGB:
                if (l.photometric == PHOTOMETRIC_PALETTE) {
                    for (int c = 0; c < 3; ++c)
                        d[3 * x + 2 - c] = std::uint8_t(map[c][v0] >> 8);
                } else {
                    // Alpha (unassociated) laid over white.
                    const unsigned a = l.samples == 4 ? sampleOf(l, x, y, 3) : 255;
                    // Adding 127 rounds the division to the nearest value. A sample of 100 with
                    // alpha 128 gives (12800 + 32385 + 127) / 255 = 177; alpha 255 returns the
                    // sample unchanged.
                    for (int s = 0; s < 3; ++s)
                        d[3 * x + 2 - s] =
                            std::uint8_t((sampleOf(l, x, y, s) * a + 255 * (255 - a) + 127) / 255);
                }
                break;
            }
        }
    return want;
}

// Other tests use rows 2, 5, 17, 19 and 21 by index and depend on their compression, photometric
// and size, so new rows belong at the end.
const Layout kLayouts[] = {
    {"BilevelBlackIsZero", 1, 1, 1, COMPRESSION_NONE, 1, false, false, false},
    {"BilevelWhiteIsZero", 0, 1, 1, COMPRESSION_NONE, 1, false, false, false},
    {"BilevelG4", 0, 1, 1, COMPRESSION_CCITTFAX4, 1, false, false, false},
    {"BilevelG4BigEndian", 0, 1, 1, COMPRESSION_CCITTFAX4, 1, true, false, false},
    {"BilevelG3OneD", 0, 1, 1, COMPRESSION_CCITTFAX3, 1, false, false, false, 0},
    {"BilevelG3TwoD", 0, 1, 1, COMPRESSION_CCITTFAX3, 1, false, false, false, 1},
    {"BilevelHuffman", 0, 1, 1, COMPRESSION_CCITTRLE, 1, false, false, false},
    {"BilevelPackBits", 1, 1, 1, COMPRESSION_PACKBITS, 1, false, false, false},
    {"BilevelLzwTiled", 1, 1, 1, COMPRESSION_LZW, 1, false, true, false},
    {"Grey4", 1, 4, 1, COMPRESSION_NONE, 1, false, false, false},
    {"Grey8", 1, 8, 1, COMPRESSION_NONE, 1, false, false, false},
    {"Grey8WhiteIsZeroLzw", 0, 8, 1, COMPRESSION_LZW, 1, false, false, false},
    {"Grey8LzwPredictorBigEndianTiled", 1, 8, 1, COMPRESSION_LZW, 2, true, true, false},
    {"Grey8Deflate", 1, 8, 1, COMPRESSION_ADOBE_DEFLATE, 1, false, false, false},
    {"Grey16", 1, 16, 1, COMPRESSION_NONE, 1, false, false, false},
    {"Grey16BigEndianLzw", 1, 16, 1, COMPRESSION_LZW, 2, true, false, false},
    {"Palette4", 3, 4, 1, COMPRESSION_NONE, 1, false, false, false},
    {"Palette8Lzw", 3, 8, 1, COMPRESSION_LZW, 1, false, false, false},
    {"Palette8PackBitsTiled", 3, 8, 1, COMPRESSION_PACKBITS, 1, true, true, false},
    {"Rgb8", 2, 8, 3, COMPRESSION_NONE, 1, false, false, false},
    {"Rgb8LzwPredictor", 2, 8, 3, COMPRESSION_LZW, 2, false, false, false},
    {"Rgb8LzwPredictorBigEndianTiled", 2, 8, 3, COMPRESSION_LZW, 2, true, true, false},
    {"Rgb8PackBits", 2, 8, 3, COMPRESSION_PACKBITS, 1, false, false, false},
    {"Rgba8", 2, 8, 4, COMPRESSION_LZW, 1, false, false, false},
    {"Rgb8SeparatePlanes", 2, 8, 3, COMPRESSION_NONE, 1, false, false, true},
    {"Rgb16", 2, 16, 3, COMPRESSION_NONE, 1, false, false, false},
    {"Rgb16BigEndianTiled", 2, 16, 3, COMPRESSION_LZW, 1, true, true, false},
};

class TiffReaderLayouts : public ::testing::TestWithParam<Layout> {};

TEST_P(TiffReaderLayouts, ReadsThePixelsAndFields) {
    const Layout& l = GetParam();
    TempDir dir;
    const std::string path = dir.file("page.tif");
    const TIEBitmap want = makeFile(l, path);

    // Filled by the same call that returns the pixels, so both are checked from a single read.
    TiffPageInfo info;
    const TIEBitmap got = readTiffPage(path, 0, &info);
    EXPECT_EQ(got.pixelFormat(), want.pixelFormat());
    EXPECT_TRUE(got == want) << "pixels differ";
    EXPECT_EQ(info.Width, W);
    EXPECT_EQ(info.Height, H);
    EXPECT_EQ(info.BitsPerSample, l.bits);
    EXPECT_EQ(info.SamplesPerPixel, l.samples);
    EXPECT_EQ(info.Compression, l.compression);
    EXPECT_EQ(info.Photometric, l.photometric);
    EXPECT_EQ(info.Predictor, l.predictor);
    EXPECT_EQ(info.BigEndian, l.bigEndian);
    EXPECT_EQ(info.Tiled, l.tiled);
    EXPECT_EQ(info.DpiX, 200);
    EXPECT_EQ(info.DpiY, 100);
    EXPECT_EQ(info.ImageDescription, "made by libtiff");
    EXPECT_EQ(info.PageName, "page one");
    EXPECT_EQ(info.ImageCount, 1);
    EXPECT_FALSE(info.HasExif);

    // The same bytes from memory.
    std::ifstream f(path, std::ios::binary);
    // The empty braces stand for the default iterator, which marks the end of the stream.
    const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(f), {});
    // No file backs this read; the last argument is just a name for the data.
    EXPECT_TRUE(readTiffPageFromMemory(bytes.data(), bytes.size(), 0, "memory") == want);
}

INSTANTIATE_TEST_SUITE_P(Libtiff, TiffReaderLayouts, ::testing::ValuesIn(kLayouts),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(TiffReader, RecordFieldsFromTheFile) {
    TempDir dir;
    const std::string path = dir.file("g4.tif");
    makeFile(kLayouts[2], path); // Group 4, white is zero
    TIOParamsVals params;
    int pages = 0;
    const TIEBitmap page = readTiffPage(path, params, &pages);
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(params.BitsPerSample, 1);
    EXPECT_EQ(params.SamplesPerPixel, 1);
    EXPECT_EQ(params.TiffCompression, TiffCompressionSel::G4);
    EXPECT_EQ(params.TiffPhotometric, TiffPhotometricSel::WhiteIsZero);
    EXPECT_EQ(params.DpiX, 200);
    EXPECT_EQ(params.DpiY, 100);
    EXPECT_EQ(params.TiffImageDescription, "made by libtiff");
    EXPECT_EQ(params.TiffPageName, "page one");
    // Reading must leave a decoder in the record even though this page is not LZW.
    EXPECT_NE(params.LzwDecoder, nullptr); // stays installed

    const std::string g3 = dir.file("g3.tif");
    makeFile(kLayouts[5], g3);
    // Each file gets a fresh record, so values left from an earlier read cannot make a check pass.
    TIOParamsVals p3;
    readTiffPage(g3, p3);
    EXPECT_EQ(p3.TiffCompression, TiffCompressionSel::G3TwoD);

    const std::string pal = dir.file("pal.tif");
    makeFile(kLayouts[17], pal);
    TIOParamsVals pp;
    readTiffPage(pal, pp);
    EXPECT_EQ(pp.TiffCompression, TiffCompressionSel::Lzw);
    EXPECT_EQ(pp.TiffPhotometric, TiffPhotometricSel::Palette);
    EXPECT_EQ(pp.BitsPerSample, 8);
}

TEST(TiffReader, ResolutionMissingOrInCentimetres) {
    TempDir dir;
    const std::string path = dir.file("res.tif");
    // Mode 0 writes no resolution, mode 1 gives it per centimetre, and mode 2 gives 1 by 1 without
    // a unit. Opening with "w" replaces the file each time.
    for (int mode = 0; mode < 3; ++mode) {
        TIFF* t = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(t, nullptr);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 8);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 2);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        if (mode == 1) {
            // 118.11 * 2.54 is 299.9994 and 59.055 * 2.54 is 149.9997, so the expected 300 and 150
            // need rounding; truncation would give 299 and 149.
            TIFFSetField(t, TIFFTAG_XRESOLUTION, 118.11f);
            TIFFSetField(t, TIFFTAG_YRESOLUTION, 59.055f);
            TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
        } else if (mode == 2) {
            // Without a unit the numbers state only the pixel's shape, so the record must show -1,
            // the same as for missing tags.
            TIFFSetField(t, TIFFTAG_XRESOLUTION, 1.0f);
            TIFFSetField(t, TIFFTAG_YRESOLUTION, 1.0f);
            TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_NONE);
        }
        std::uint8_t row[8] = {};
        TIFFWriteScanline(t, row, 0, 0);
        TIFFWriteScanline(t, row, 1, 0);
        TIFFClose(t);
        TIOParamsVals params;
        readTiffPage(path, params);
        EXPECT_EQ(params.DpiX, mode == 1 ? 300 : -1) << "mode " << mode;
        EXPECT_EQ(params.DpiY, mode == 1 ? 150 : -1) << "mode " << mode;
    }
}

TEST(TiffReader, PagesOfAMultiPageFile) {
    TempDir dir;
    const std::string path = dir.file("multi.tif");
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    for (int page = 0; page < 3; ++page) {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 4);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        // The first pixel holds the page number, which tells the pages apart when they are read
        // back.
        std::uint8_t row[4] = {std::uint8_t(page), 1, 2, 3};
        TIFFWriteScanline(t, row, 0, 0);
        // Ends the current page. Tags do not carry over to the next directory, so the loop sets
        // them again.
        TIFFWriteDirectory(t);
    }
    TIFFClose(t);
    EXPECT_EQ(tiffPageCount(path), 3);
    for (int page = 0; page < 3; ++page) {
        TiffPageInfo info;
        const TIEBitmap b = readTiffPage(path, page, &info);
        EXPECT_EQ(b.scanline(0)[0], page);
        EXPECT_EQ(info.ImageCount, 3);
    }
    try {
        // Page indexes start at 0, so 3 is one past the last page. The error must also tell how
        // many pages there are.
        readTiffPage(path, 3);
        FAIL() << "page 4 of 3 was read";
    } catch (const ImageReadError& e) {
        EXPECT_EQ(e.fileName(), path);
        EXPECT_NE(std::string(e.what()).find("3 pages"), std::string::npos) << e.what();
    }
}

TEST(TiffReader, LimitsAreCheckedBeforeAllocating) {
    TempDir dir;
    const std::string path = dir.file("big.tif");
    makeFile(kLayouts[19], path); // 37 x 29 RGB: 29 rows of 112 bytes
    TiffReadLimits small;
    small.maxBitmapBytes = 1000;
    EXPECT_THROW(readTiffPage(path, 0, nullptr, small), ImageReadError);
    // Rows of 37 * 3 = 111 bytes are padded to 112, so the bitmap needs 3248 bytes. A limit of
    // exactly that size must pass: the bound is inclusive.
    small.maxBitmapBytes = 112 * 29;
    EXPECT_NO_THROW(readTiffPage(path, 0, nullptr, small));
}

// ---------------------------------------------------------------------------
// Damaged files: a clear error naming the file and the problem.

std::vector<std::string> fixtures() {
    std::vector<std::string> names;
    // Runs while tests are being registered, so any .tif file put in this folder becomes a case,
    // and one that reads without an error fails.
    for (const auto& e : std::filesystem::directory_iterator(LEAFRUN_TEST_DATA_DIR))
        if (e.path().extension() == ".tif")
            names.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting keeps the order of cases the same on every machine.
    std::sort(names.begin(), names.end());
    return names;
}

class TiffReaderMalformed : public ::testing::TestWithParam<std::string> {};

TEST_P(TiffReaderMalformed, GivesAClearError) {
    const std::string path = std::string(LEAFRUN_TEST_DATA_DIR) + "/" + GetParam();
    try {
        // Every page the file claims; a file must fail somewhere.
        const int n = tiffPageCount(path);
        // Counting pages may already throw, which is as good as a failing page. Only
        // ImageReadError is caught, so any other exception fails the test.
        for (int i = 0; i < n; ++i)
            readTiffPage(path, i);
        FAIL() << GetParam() << " was read without an error";
    } catch (const ImageReadError& e) {
        EXPECT_EQ(e.fileName(), path);
        const std::string what = e.what();
        EXPECT_NE(what.find(path), std::string::npos) << what;
        EXPECT_FALSE(e.problem().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TiffReaderMalformed, ::testing::ValuesIn(fixtures()),
                         [](const auto& row) {
                             // Drops the four characters of ".tif", then replaces what googletest
                             // does not allow in names: "a-b.tif" becomes "a_b". Two files that
                             // differ only in such characters would get the same name.
                             std::string n = row.param.substr(0, row.param.size() - 4);
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return n;
                         });

TEST(TiffReader, MissingFileIsAClearError) {
    try {
        readTiffPage("/nonexistent/folder/page.tif", 0);
        FAIL();
    } catch (const ImageReadError& e) {
        EXPECT_EQ(e.fileName(), "/nonexistent/folder/page.tif");
    }
}

// Page files and sessions are read by name too: a named pipe there is
// refused for what it is, without waiting for a program to write to it.
TEST(TiffReader, NamedPipeIsNotARegularFile) {
    TempDir dir;
    leafrun::testing::UnwrittenFifo fifo(dir.file("page.tif"));
    // The result tells whether the call had to wait. The checks inside cover the error itself, and
    // the one after it covers the waiting.
    const bool waited = fifo.call([&] {
        try {
            readTiffPage(fifo.path(), 0);
            ADD_FAILURE() << "read";
        } catch (const ImageReadError& e) {
            EXPECT_EQ(e.fileName(), fifo.path());
            EXPECT_EQ(e.problem(), "it is a named pipe, not a regular file");
        }
    });
    EXPECT_FALSE(waited) << "the reader waited for a program to write to the pipe";
}

// The fuzz target's seed corpus, run as an ordinary test: every fixture and
// a few valid files, whole and cut short at many points.
TEST(TiffReaderFuzzCorpus, RunsWithoutCrashing) {
    std::vector<std::vector<std::uint8_t>> corpus;
    // Calls the function above. The fixtures:: used further down is a different name: before ::
    // C++ looks up only namespaces and types, so the two do not clash.
    for (const std::string& name : fixtures()) {
        std::ifstream f(std::string(LEAFRUN_TEST_DATA_DIR) + "/" + name, std::ios::binary);
        corpus.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    TempDir dir;
    // A Group 4 page, an LZW palette page and a big-endian tiled RGB page with predictor, so the
    // cuts fall in quite different decoding paths.
    for (const Layout& l : {kLayouts[2], kLayouts[17], kLayouts[21]}) {
        const std::string path = dir.file("valid.tif");
        makeFile(l, path);
        std::ifstream f(path, std::ios::binary);
        const std::vector<std::uint8_t> whole(std::istreambuf_iterator<char>(f), {});
        // The first cut is at 0, so the target also gets an input of no bytes. The loop stops
        // short of the full size, hence the separate push of the whole file.
        for (std::size_t cut = 0; cut < whole.size(); cut += 37)
            corpus.emplace_back(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
        corpus.push_back(whole);
    }
    // EXIF blocks as cameras and scanners write them, on turned and
    // numbered pages, so the runs reach the EXIF and orientation code.
    for (const std::string& tiff : {fixtures::exifTiff(9, 5), fixtures::exifTiff(6, 4, 3, 6, 3),
                                    fixtures::exifTiff(5, 3, 2, 8)}) {
        // A step of 23 bytes places cuts at 0, 23, 46 and so on, ending some of the inputs inside
        // a structure and not at its edge.
        for (std::size_t cut = 0; cut < tiff.size(); cut += 23)
            corpus.emplace_back(tiff.begin(), tiff.begin() + std::ptrdiff_t(cut));
        corpus.emplace_back(tiff.begin(), tiff.end());
    }
    // Reader errors on these inputs are expected and must stay inside the target: an exception
    // that escapes fails the test, and a crash ends the whole run.
    for (const auto& input : corpus)
        EXPECT_EQ(LLVMFuzzerTestOneInput(input.data(), input.size()), 0);
}

} // namespace
