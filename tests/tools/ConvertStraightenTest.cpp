// leafrun-convert --deskew, --auto-rotate and --remove-borders: the written
// pages are read back with libtiff.
#include "tests/common/SkewedPages.h"
#include "tests/common/TiffFacts.h"
#include "tests/tools/ConvertRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace leafrun::testing;
using leafrun::TIEBitmap;
using leafrun::TIEPixelFormat;

namespace {

// `raster` as a PBM file, turned half round when `upsideDown`, with a dark
// band along its right edge `border` pixels wide.
void writePbm(const std::string& name, const Raster& raster, bool upsideDown, int border) {
    const int w = raster.width, h = raster.height;
    std::string bytes = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
    for (int y = 0; y < h; ++y)
        for (int b = 0; b < (w + 7) / 8; ++b) {
            // Starts white, so the padding bits after the last pixel stay 0. With a width of 10 a
            // row takes two bytes, and the last six bits are padding.
            unsigned char byte = 0;
            for (int bit = 0; bit < 8 && b * 8 + bit < w; ++bit) {
                const int x = b * 8 + bit;
                // In a PBM a set bit is black and the leftmost pixel is the highest bit: x = 10 is
                // bit 2 of byte 1, mask 0x20. The band is laid over the page after any turn, so it
                // stays at the right edge; a border of 0 matches no pixel.
                const bool black = x >= w - border || (upsideDown ? raster.at(w - 1 - x, h - 1 - y)
                                                                  : raster.at(x, y)) < 128;
                if (black)
                    byte = static_cast<unsigned char>(byte | (0x80 >> bit));
            }
            bytes += char(byte);
        }
    writeBytesToFile(name, bytes);
}

// Takes the red channel alone, which is enough for black and white pages, where all three channels
// are equal.
TIEBitmap greyOf(const TiffFacts& facts) {
    TIEBitmap page(int(facts.width), int(facts.height), TIEPixelFormat::ie8g);
    for (std::uint32_t y = 0; y < facts.height; ++y)
        for (std::uint32_t x = 0; x < facts.width; ++x)
            page.scanline(int(y))[x] = std::uint8_t(TIFFGetR(facts.pixel(x, y)));
    return page;
}

TEST(ConvertStraighten, PagesComeOutLevelUprightAndWithoutBordersStillBilevel) {
    TempDir dir;
    const Raster slanted = renderSkewedPage(5, "pbmraw", dir);
    const Raster upright = renderSkewedPage(0, "pbmraw", dir, false);
    writePbm(dir.file("slanted.pbm"), slanted, false, 40);
    writePbm(dir.file("upside-down.pbm"), upright, true, 0);

    // With --individual each input gets its own file, numbered from 0 in the order given: slanted
    // is out_Pg_0 and upside-down out_Pg_1.
    const CommandResult r = convert("--deskew --auto-rotate --remove-borders --individual -f tif "
                                    "-o out.tif slanted.pbm upside-down.pbm",
                                    dir);
    ASSERT_EQ(r.exitCode, 0) << r.output;

    const TiffFacts first = tiffFacts(dir.file("out_Pg_0.tif"));
    ASSERT_EQ(first.directories, 1);
    // Turning a page by a small angle could easily leave grey pixels, so one bit and fax
    // compression show that it went back to bilevel.
    EXPECT_EQ(first.bits, 1);
    EXPECT_EQ(first.compression, COMPRESSION_CCITTFAX4);
    ASSERT_FALSE(first.abgr.empty());
    const TIEBitmap level = greyOf(first);
    EXPECT_LE(std::abs(worstRuleAngle(level, 0)), 0.1);
    int dark = 0;
    // Looks down a column 10 pixels from the right edge, inside the former band of 40. The top and
    // bottom 300 rows are skipped, so the page must be taller than 600 rows for this to test
    // anything.
    for (int y = 300; y < level.height() - 300; ++y)
        dark += level.scanline(y)[level.width() - 10] < 128;
    EXPECT_EQ(dark, 0) << "the border stayed";

    const TiffFacts second = tiffFacts(dir.file("out_Pg_1.tif"));
    ASSERT_EQ(second.directories, 1);
    EXPECT_EQ(second.bits, 1);
    // The sizes must match first, as the loop below uses the same coordinates in both pages.
    ASSERT_EQ(second.width, std::uint32_t(upright.width));
    ASSERT_EQ(second.height, std::uint32_t(upright.height));
    ASSERT_FALSE(second.abgr.empty());
    int wrong = 0;
    // A half turn only moves pixels, so not one may differ from the upright page. Both sides are
    // reduced to black or white at 128 before they are compared.
    for (int y = 0; y < upright.height; ++y)
        for (int x = 0; x < upright.width; ++x)
            wrong += (TIFFGetR(second.pixel(std::uint32_t(x), std::uint32_t(y))) < 128) !=
                     (upright.at(x, y) < 128);
    EXPECT_EQ(wrong, 0) << "the upside-down page was not turned upright";

    // Without the options the pages are written as they came.
    const CommandResult plain = convert("-f tif -o plain.tif slanted.pbm", dir);
    ASSERT_EQ(plain.exitCode, 0) << plain.output;
    // Shows that the input really slants by 5 degrees, so the level result above is the work of
    // --deskew.
    EXPECT_NEAR(worstRuleAngle(greyOf(tiffFacts(dir.file("plain.tif"))), 5), 5, 0.05);
}

TEST(ConvertStraighten, HelpNamesTheOptions) {
    TempDir dir;
    const CommandResult r = convert("--help", dir);
    ASSERT_EQ(r.exitCode, 0);
    for (const char* option : {"--deskew", "--auto-rotate", "--remove-borders"})
        EXPECT_NE(r.output.find(option), std::string::npos) << option;
}

} // namespace
