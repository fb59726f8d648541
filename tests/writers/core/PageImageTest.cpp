// Page image layout and the conversion to 24-bit colour.

#include "writers/PageImage.h"
#include "writers/IOParams.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace leafrun;

namespace {

// Pins down how page pixels lie in memory and what each format becomes as 24-bit BGR. The layout
// tests compare row sizes, pointer distances and raw bytes; the conversion tests write raw samples
// into row 0 and read the result through expectPixel. Later tests cover writerReadyPage, which
// either passes a page through or fills a holder supplied by the caller, and the default settings
// record.
TEST(PageImage, RowsArePaddedToFourBytes) {
    struct Row {
        int width;
        PagePixelFormat format;
        std::size_t used, stride;
    };
    // used is the pixel data rounded up to whole bytes, and stride rounds that up to a multiple of
    // 4. A bilevel width of 33 needs 5 bytes and takes 8; 2480 BGR pixels need 7440, already a
    // multiple of 4, so nothing is added.
    for (const Row& r :
         {Row{1, PagePixelFormat::Bilevel, 1, 4}, Row{33, PagePixelFormat::Bilevel, 5, 8},
          Row{5, PagePixelFormat::Bgr24, 15, 16}, Row{3, PagePixelFormat::Grey8, 3, 4},
          Row{3, PagePixelFormat::Grey16, 6, 8}, Row{2, PagePixelFormat::Rgb48, 12, 12},
          Row{2480, PagePixelFormat::Bgr24, 7440, 7440}}) {
        PageImage p(r.width, 2, r.format);
        EXPECT_EQ(p.usedBytesPerRow(), r.used) << r.width;
        EXPECT_EQ(p.bytesPerRow(), r.stride) << r.width;
        // Measures the real distance between rows, so code that steps by bytesPerRow lands on the
        // next row.
        EXPECT_EQ(p.row(1) - p.row(0), static_cast<std::ptrdiff_t>(r.stride));
        EXPECT_EQ(p.byteSize(), 2 * r.stride);
    }
    EXPECT_THROW(PageImage(-1, 2, PagePixelFormat::Grey8), std::invalid_argument);
}

// Pixel x is in byte x / 8 under mask 0x80 >> (x % 8), so pixel 9 is byte 1, mask 0x40.
TEST(PageImage, BilevelBitsAreMsbFirst) {
    PageImage p(10, 1, PagePixelFormat::Bilevel);
    p.setBit(0, 0, true);
    p.setBit(9, 0, true);
    EXPECT_EQ(p.row(0)[0], 0x80);
    EXPECT_EQ(p.row(0)[1], 0x40);
    EXPECT_TRUE(p.bit(9, 0));
    EXPECT_FALSE(p.bit(8, 0));
}

// Expected blue, green, red of pixel x of each format's test row.
void expectPixel(const PageImage& bgr, int x, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    const std::uint8_t* p = bgr.row(0) + 3 * x;
    EXPECT_EQ(p[0], b) << "x " << x;
    EXPECT_EQ(p[1], g) << "x " << x;
    EXPECT_EQ(p[2], r) << "x " << x;
}

TEST(PageImage, ConvertsEveryFormatToBgr24) {
    {
        // Pixels 0 and 2 are left unset: a new page starts zeroed, and a clear bit means black.
        PageImage p(3, 1, PagePixelFormat::Bilevel);
        p.setBit(1, 0, true);
        const PageImage c = p.toBgr24();
        ASSERT_TRUE(c.isBgr24());
        expectPixel(c, 0, 0, 0, 0);
        expectPixel(c, 1, 255, 255, 255);
    }
    {
        PageImage p(2, 1, PagePixelFormat::Grey8);
        p.row(0)[0] = 17;
        p.row(0)[1] = 200;
        const PageImage c = p.toBgr24();
        expectPixel(c, 0, 17, 17, 17);
        expectPixel(c, 1, 200, 200, 200);
    }
    {
        PageImage p(1, 1, PagePixelFormat::Grey16);
        // Samples are 16-bit values in the machine's own byte order, hence the memcpy. Conversion
        // keeps the high byte, so 0xAB12 becomes 0xAB.
        const std::uint16_t v = 0xAB12;
        std::memcpy(p.row(0), &v, 2);
        expectPixel(p.toBgr24(), 0, 0xAB, 0xAB, 0xAB);
    }
    {
        PageImage p(1, 1, PagePixelFormat::Rgb48);
        // Samples are stored red first, so the expected blue comes from the third one, 0xF0F0.
        const std::uint16_t rgb[3] = {0x1111, 0x2222, 0xF0F0};
        std::memcpy(p.row(0), rgb, 6);
        expectPixel(p.toBgr24(), 0, 0xF0, 0x22, 0x11);
    }
    {
        PageImage p(3, 1, PagePixelFormat::Palette8);
        // Palette entries are red, green, blue. Index 1 picks {40, 50, 60}, expected below as blue
        // 60, green 50, red 40; an index past the end gives black instead of an error.
        p.setPalette({{10, 20, 30}, {40, 50, 60}});
        p.row(0)[0] = 1;
        p.row(0)[1] = 0;
        p.row(0)[2] = 7; // beyond the palette
        const PageImage c = p.toBgr24();
        expectPixel(c, 0, 60, 50, 40);
        expectPixel(c, 1, 30, 20, 10);
        expectPixel(c, 2, 0, 0, 0);
    }
}

TEST(PageImage, WriterReadyPageConvertsOnlyOtherFormats) {
    PageImage bilevel(8, 8, PagePixelFormat::Bilevel);
    PageImage grey(8, 8, PagePixelFormat::Grey8);
    PageImage holder;
    // Comparing addresses proves that a bilevel page is handed on without a copy.
    EXPECT_EQ(&writerReadyPage(bilevel, holder), &bilevel);
    const PageImage& g = writerReadyPage(grey, holder);
    // The result refers to the caller's holder, so it is valid only while the holder lives and is
    // not reused.
    EXPECT_EQ(&g, &holder);
    EXPECT_TRUE(g.isBgr24());
}

// Fields left unset in a record take these values, so changing a default changes the output of
// callers that rely on it.
TEST(TIOParamsVals, DefaultsAreTheDocumentedOnes) {
    const TIOParamsVals r;
    EXPECT_EQ(r.BitsPerSample, 8);
    EXPECT_EQ(r.SamplesPerPixel, 3);
    EXPECT_EQ(r.DpiX, 300);
    EXPECT_EQ(r.TiffPhotometric, TiffPhotometricSel::Rgb);
    EXPECT_EQ(r.TiffJpegPhotometric, TiffJpegPhotometricSel::YCbCr);
    EXPECT_EQ(r.JpegQuality, 80);
    EXPECT_EQ(r.JpegColorSpace, JpegColorSpaceSel::YCbCr);
    EXPECT_EQ(r.PsCompression, PsCompressionSel::G4);
    EXPECT_EQ(r.PsTitle, "No Title");
    EXPECT_EQ(r.PdfCompression, PdfCompressionSel::G4);
    EXPECT_EQ(r.PdfPaperWidth, 595);
    EXPECT_EQ(r.PsPaperHeight, 842);
}

} // namespace
