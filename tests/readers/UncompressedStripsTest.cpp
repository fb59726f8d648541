// Uncompressed TIFF pages read straight into recycled page memory (row
// widths around the four-pixel steps of the colour swap), and a strip cut
// short by the end of the file.

#include "imaging/PixelBuffer.h"
#include "imaging/TIEBitmap.h"
#include "readers/TiffReader.h"

#include "tests/common/TempDir.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace leafrun;

namespace {

using leafrun::testing::TempDir;

// Leaves a freed buffer of `size` bytes full of 0xAB for the next taker.
void leaveGarbage(std::size_t size) {
    PixelBuffer b = PixelBuffer::uninitialised(size);
    std::memset(b.data(), 0xAB, size);
}

// An uncompressed page written by libtiff in strips of `rowsPerStrip`; the
// expected bitmap is built from the same formula.
TIEBitmap writeColourPage(const std::string& path, int w, int h, int bits, bool bigEndian,
                          int rowsPerStrip) {
    TIFF* t = TIFFOpen(path.c_str(), bigEndian ? "wb" : "wl");
    EXPECT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    TIEBitmap want(w, h, bits == 8 ? TIEPixelFormat::ie24RGB : TIEPixelFormat::ie48RGB);
    std::vector<std::uint8_t> row(std::size_t(w) * 3 * (bits / 8));
    for (int y = 0; y < h; ++y) {
        std::uint8_t* d = want.scanline(y);
        for (int x = 0; x < w; ++x)
            for (int s = 0; s < 3; ++s) {
                const unsigned v = unsigned(x * 131 + y * 71 + s * 97 + x * y) * 257u;
                if (bits == 8) {
                    row[3 * x + s] = std::uint8_t(v);
                    d[3 * x + 2 - s] = std::uint8_t(v);
                } else {
                    const std::uint16_t v16 = std::uint16_t(v);
                    std::memcpy(&row[6 * x + 2 * s], &v16, 2);
                    std::memcpy(d + 6 * x + 2 * s, &v16, 2);
                }
            }
        TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0);
    }
    TIFFWriteDirectory(t);
    TIFFClose(t);
    return want;
}

struct StripCase {
    const char* name;
    int width, height, bits;
    bool bigEndian;
    int rowsPerStrip;
};
void PrintTo(const StripCase& c, std::ostream* os) {
    *os << c.name;
}

class UncompressedStrips : public ::testing::TestWithParam<StripCase> {};

TEST_P(UncompressedStrips, ReadIntoRecycledMemoryAsWritten) {
    const StripCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("page.tif");
    const TIEBitmap want =
        writeColourPage(path, c.width, c.height, c.bits, c.bigEndian, c.rowsPerStrip);
    const PixelBufferRecycling recycling;
    // A big page's buffer comes back dirty: every byte must be written.
    leaveGarbage(want.byteSize());
    const TIEBitmap got = readTiffPage(path, 0);
    ASSERT_EQ(got.width(), c.width);
    ASSERT_EQ(got.height(), c.height);
    EXPECT_TRUE(got == want);
    const std::size_t used = got.usedRowBytes();
    for (int y = 0; y < got.height(); ++y) {
        ASSERT_EQ(std::memcmp(got.scanline(y), want.scanline(y), used), 0) << "row " << y;
        for (std::size_t i = used; i < got.rowLength(); ++i)
            ASSERT_EQ(got.scanline(y)[i], 0) << "padding of row " << y;
    }
}

// Widths 1 to 9 cover the ends of the four-pixel steps; the big pages are
// recycled (over 1 MiB) and have a short last strip.
INSTANTIATE_TEST_SUITE_P(Pages, UncompressedStrips,
                         ::testing::Values(StripCase{"Width1", 1, 5, 8, false, 2},
                                           StripCase{"Width2", 2, 5, 8, false, 2},
                                           StripCase{"Width3", 3, 5, 8, false, 2},
                                           StripCase{"Width4", 4, 5, 8, false, 2},
                                           StripCase{"Width5", 5, 5, 8, false, 2},
                                           StripCase{"Width6", 6, 5, 8, false, 2},
                                           StripCase{"Width7", 7, 5, 8, false, 2},
                                           StripCase{"Width9", 9, 5, 8, false, 3},
                                           StripCase{"BigShortLastStrip", 1001, 700, 8, false, 71},
                                           StripCase{"BigOneStrip", 1003, 400, 8, false, 400},
                                           StripCase{"Colour48BigEndian", 333, 700, 16, true, 13}),
                         [](const ::testing::TestParamInfo<StripCase>& row) {
                             return std::string(row.param.name);
                         });

// A TIFF whose one strip of grey pixels is cut short by the end of the
// file: the directory comes first, so the file opens and only the pixels
// are missing.
TEST(UncompressedStrips, ACutStripIsAnError) {
    const int w = 64, h = 64;
    std::vector<std::uint8_t> f;
    auto put16 = [&](unsigned v) {
        f.push_back(std::uint8_t(v));
        f.push_back(std::uint8_t(v >> 8));
    };
    auto put32 = [&](std::uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    auto entry = [&](unsigned tag, unsigned type, std::uint32_t value) {
        put16(tag);
        put16(type);
        put32(1);
        if (type == 3) {
            put16(value);
            put16(0);
        } else {
            put32(value);
        }
    };
    const std::uint32_t dataAt = 8 + 2 + 9 * 12 + 4;
    f.insert(f.end(), {'I', 'I', 42, 0});
    put32(8);
    put16(9);
    entry(256, 3, w);
    entry(257, 3, h);
    entry(258, 3, 8);
    entry(259, 3, 1);
    entry(262, 3, 1);
    entry(273, 4, dataAt);
    entry(277, 3, 1);
    entry(278, 3, h);
    entry(279, 4, w * h);
    put32(0);
    ASSERT_EQ(f.size(), dataAt);
    for (int i = 0; i < w * h / 2; ++i)
        f.push_back(std::uint8_t(i));
    TempDir dir;
    const std::string path = dir.file("cut.tif");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
    EXPECT_THROW(readTiffPage(path, 0), ImageReadError);
    // The whole file reads.
    for (int i = w * h / 2; i < w * h; ++i)
        f.push_back(std::uint8_t(i));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
    const TIEBitmap page = readTiffPage(path, 0);
    ASSERT_EQ(page.width(), w);
    EXPECT_EQ(page.scanline(h - 1)[w - 1], std::uint8_t(w * h - 1));
}

} // namespace
