// Smaller PDF files: lossless JBIG2 for bilevel pages, grey pages kept
// grey, Flate where it beats JPEG. Checked with qpdf, poppler and
// Ghostscript, never with our own reader.

#include "writers/pdf/PdfWriter.h"

#include "tests/common/OutputCheck.h"

#include <gtest/gtest.h>

#include <string>

namespace leafrun {
namespace {

using testing::CommandResult;
using testing::quoted;
using testing::run;
using testing::TempDir;

LocalTimeSource fixedClock() {
    return [] { return testing::fixedTime(); };
}

// Page 1 as poppler renders it at 72 dpi: "-mono" (PBM), "-gray" or "" (PPM).
testing::Raster popplerPage(const std::string& pdf, const std::string& mode, const TempDir& dir) {
    const std::string root = dir.file("poppler");
    const CommandResult r = run("pdftoppm -r 72 -aa no -aaVector no -f 1 -l 1 -singlefile " + mode +
                                " " + quoted(pdf) + " " + quoted(root));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const char* ext = mode == "-mono" ? ".pbm" : mode == "-gray" ? ".pgm" : ".ppm";
    return testing::readPnm(root + ext);
}

// The "enc" column and the colour, components and bits of the first image.
std::string imageListRow(const std::string& pdf) {
    const CommandResult list = run("pdfimages -list " + quoted(pdf));
    EXPECT_EQ(list.exitCode, 0) << list.output;
    const std::string text = testing::squeezed(list.output);
    const std::size_t at = text.find("1 0 image ");
    return at == std::string::npos ? text : text.substr(at, text.find('\n', at) - at);
}

TIOParamsVals smallerRecord(std::uint8_t compression, int paperWidth, int paperHeight) {
    TIOParamsVals record;
    record.PdfCompression = compression;
    record.PdfPaperWidth = paperWidth;
    record.PdfPaperHeight = paperHeight;
    record.PdfBilevelJbig2 = true;
    record.GreyAsGrey = true;
    record.PdfFlateWhenSmaller = true;
    return record;
}

// Bilevel pages of awkward shapes and contents.
struct BilevelCase {
    const char* name;
    int width, height;
    int fill; // 0 pattern, 1 all black, 2 all white
};
void PrintTo(const BilevelCase& row, std::ostream* os) {
    *os << row.name;
}

TIEBitmap bilevelPage(const BilevelCase& c) {
    if (c.fill == 0)
        return testing::patternBilevel(c.width, c.height);
    TIEBitmap page(c.width, c.height, TIEPixelFormat::ie1g);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            page.setPixelRgb(x, y, c.fill == 1 ? 0 : 0xFFFFFF);
    return page;
}

class PdfJbig2Pages : public ::testing::TestWithParam<BilevelCase> {};

TEST_P(PdfJbig2Pages, WrittenAsJbig2AndRenderedExactly) {
    const BilevelCase& c = GetParam();
    TempDir dir;
    const TIEBitmap page = bilevelPage(c);
    // One point per pixel: rendering at 72 dpi gives the image's pixels.
    TIOParamsVals record = smallerRecord(PdfCompressionSel::G4, c.width, c.height);
    const std::string path = dir.file("page.pdf");
    ASSERT_TRUE(SavePdfPage(page, record, path, fixedClock()));

    testing::expectQpdfCheck(path);
    const std::string pdf = testing::readText(path);
    EXPECT_NE(pdf.find("/Filter /JBIG2Decode\n/ColorSpace /DeviceGray\n/BitsPerComponent 1"),
              std::string::npos);
    EXPECT_EQ(pdf.find("/Decode "), std::string::npos);
    EXPECT_EQ(pdf.find("JBIG2Globals"), std::string::npos);
    const std::string size = std::to_string(c.width) + " " + std::to_string(c.height);
    EXPECT_EQ(imageListRow(path).find("1 0 image " + size + " gray 1 1 jbig2"), 0u)
        << imageListRow(path);

    // Black is black: poppler's decoding and Ghostscript's rendering are
    // exact. Poppler's renderer drops and doubles a few rows and columns
    // of fine patterns even at one pixel per point, so its page must be
    // the one it renders from the Group 4 image, pixel for pixel.
    testing::expectRasterShowsBilevel(testing::extractFirstImage(path, dir), page);
    testing::expectRasterShowsBilevel(testing::renderPdf(path, 1, 72, false, dir), page);
    TIOParamsVals g4Record = record;
    g4Record.PdfBilevelJbig2 = false;
    const std::string g4Path = dir.file("g4.pdf");
    ASSERT_TRUE(SavePdfPage(page, g4Record, g4Path, fixedClock()));
    const testing::Raster shown = popplerPage(path, "-mono", dir);
    const testing::Raster g4Shown = popplerPage(g4Path, "-mono", dir);
    ASSERT_EQ(shown.width, c.width);
    ASSERT_EQ(shown.height, c.height);
    EXPECT_TRUE(shown.samples == g4Shown.samples);
    if (c.fill != 0)
        testing::expectRasterShowsBilevel(shown, page);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, PdfJbig2Pages,
    ::testing::Values(BilevelCase{"Pattern203x97", 203, 97, 0},
                      BilevelCase{"PatternWidth8", 8, 40, 0},
                      BilevelCase{"PatternWidth33", 33, 21, 0},
                      BilevelCase{"OnePixelBlack", 1, 1, 1}, BilevelCase{"OnePixelWhite", 1, 1, 2},
                      BilevelCase{"OneColumn", 1, 50, 0}, BilevelCase{"OneRow", 77, 1, 1},
                      BilevelCase{"AllBlack", 131, 64, 1}, BilevelCase{"AllWhite", 131, 64, 2}),
    [](const ::testing::TestParamInfo<BilevelCase>& row) { return std::string(row.param.name); });

TEST(PdfSmaller, Jbig2OnlyWhenAskedAndOnlyForGroup4) {
    const TIEBitmap page = testing::patternBilevel(64, 32);
    TempDir dir;
    for (const auto& [jbig2, compression, enc] :
         {std::tuple{false, PdfCompressionSel::G4, "ccitt"},
          std::tuple{true, PdfCompressionSel::G3TwoD, "ccitt"},
          std::tuple{true, PdfCompressionSel::None, "image"}}) {
        TIOParamsVals record = smallerRecord(compression, 64, 40);
        record.PdfBilevelJbig2 = jbig2;
        const std::string path = dir.file("page.pdf");
        ASSERT_TRUE(SavePdfPage(page, record, path, fixedClock()));
        EXPECT_NE(imageListRow(path).find(std::string("gray 1 1 ") + enc), std::string::npos)
            << imageListRow(path);
    }
}

// A grey page: smooth shading with noise (photo-like) or black text-like
// blocks on white.
TIEBitmap greyPage(int w, int h, bool photo) {
    TIEBitmap page(w, h, TIEPixelFormat::ie8g);
    unsigned seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int v;
            if (photo) {
                seed = seed * 1103515245u + 12345u;
                v = 40 + (x * 150) / w + (y * 50) / h + static_cast<int>((seed >> 16) % 24);
            } else {
                v = ((x / 4 + y / 6) % 3 == 0 && y % 24 < 16) ? 0 : 255;
            }
            page.scanline(y)[x] = static_cast<std::uint8_t>(v);
        }
    return page;
}

TEST(PdfSmaller, GreyPageIsOneComponentJpegOrFlate) {
    TempDir dir;
    const int w = 120, h = 90;
    // Photo-like: JPEG wins and stays grey.
    {
        const TIEBitmap page = greyPage(w, h, true);
        TIOParamsVals record = smallerRecord(PdfCompressionSel::Jpeg, w, h);
        const std::string path = dir.file("photo.pdf");
        ASSERT_TRUE(SavePdfPage(page, record, path, fixedClock()));
        testing::expectQpdfCheck(path);
        EXPECT_EQ(imageListRow(path).find("1 0 image 120 90 gray 1 8 jpeg"), 0u)
            << imageListRow(path);
        EXPECT_EQ(record.SamplesPerPixel, 1);
        const testing::Raster shown = testing::renderPdf(path, 1, 72, false, dir);
        ASSERT_EQ(shown.channels, 1);
        ASSERT_EQ(shown.width, w);
        long long total = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                total += std::abs(int(shown.at(x, y)) - int(page.scanline(y)[x]));
        EXPECT_LE(double(total) / (w * h), 6.0);
    }
    // Text-like: Flate wins, the pixels are exact.
    {
        const TIEBitmap page = greyPage(w, h, false);
        TIOParamsVals record = smallerRecord(PdfCompressionSel::Jpeg, w, h);
        const std::string path = dir.file("text.pdf");
        ASSERT_TRUE(SavePdfPage(page, record, path, fixedClock()));
        testing::expectQpdfCheck(path);
        const std::string pdf = testing::readText(path);
        EXPECT_NE(pdf.find("/Filter /FlateDecode\n/DecodeParms << /Predictor 15\n/Colors 1\n"
                           "/BitsPerComponent 8\n/Columns 120\n>>\n/ColorSpace /DeviceGray"),
                  std::string::npos);
        EXPECT_EQ(imageListRow(path).find("1 0 image 120 90 gray 1 8 image"), 0u)
            << imageListRow(path);
        // Poppler's decoding and Ghostscript's page, both exact.
        for (const testing::Raster& shown :
             {testing::extractFirstImage(path, dir), testing::renderPdf(path, 1, 72, false, dir)}) {
            // pdfimages writes grey as PPM.
            ASSERT_EQ(shown.width, w);
            int wrong = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int ch = 0; ch < shown.channels; ++ch)
                        wrong += shown.at(x, y, ch) != page.scanline(y)[x];
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST(PdfSmaller, ColourFlateOnScreenshotJpegOnPhoto) {
    TempDir dir;
    const int w = 150, h = 70;
    // Sharp blocks of few colours compress far better losslessly.
    {
        TIEBitmap flat(w, h, TIEPixelFormat::ie24RGB);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                flat.setPixelRgb(x, y, (x / 7 + y / 5) % 4 == 0 ? 0xFF2010 : 0xFFFFFF);
        TIOParamsVals record = smallerRecord(PdfCompressionSel::Jpeg, w, h);
        const std::string path = dir.file("shot.pdf");
        ASSERT_TRUE(SavePdfPage(flat, record, path, fixedClock()));
        testing::expectQpdfCheck(path);
        EXPECT_NE(testing::readText(path).find("/Predictor 15\n/Colors 3\n"), std::string::npos);
        EXPECT_EQ(imageListRow(path).find("1 0 image 150 70 rgb 3 8 image"), 0u)
            << imageListRow(path);
        testing::expectRasterShowsColour(testing::renderPdf(path, 1, 72, true, dir), flat, 0, 0.0);
        testing::expectRasterShowsColour(testing::extractFirstImage(path, dir), flat, 0, 0.0);
    }
    // A noisy photo: JPEG stays.
    {
        TIEBitmap photo(w, h, TIEPixelFormat::ie24RGB);
        unsigned seed = 99;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                seed = seed * 1103515245u + 12345u;
                const int n = static_cast<int>((seed >> 16) % 32);
                photo.setPixelRgb(x, y,
                                  (std::uint32_t(60 + x + n) << 16) |
                                      (std::uint32_t(80 + y + n) << 8) | std::uint32_t(100 + n));
            }
        TIOParamsVals record = smallerRecord(PdfCompressionSel::Jpeg, w, h);
        const std::string path = dir.file("photo.pdf");
        ASSERT_TRUE(SavePdfPage(photo, record, path, fixedClock()));
        EXPECT_EQ(imageListRow(path).find("1 0 image 150 70 rgb 3 8 jpeg"), 0u)
            << imageListRow(path);
    }
}

// Flate on pages of odd shapes and single colours decodes exactly.
TEST(PdfSmaller, FlateEdgePagesDecodeExactly) {
    TempDir dir;
    for (const auto& [w, h, rgb] :
         {std::tuple{1, 1, 0x000000u}, std::tuple{1, 1, 0xFFFFFFu}, std::tuple{7, 3, 0x000000u},
          std::tuple{33, 17, 0xFFFFFFu}, std::tuple{1, 40, 0x123456u}}) {
        TIEBitmap page(w, h, TIEPixelFormat::ie24RGB);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                page.setPixelRgb(x, y, rgb);
        TIOParamsVals record = smallerRecord(PdfCompressionSel::Jpeg, w, h);
        record.GreyAsGrey = false; // compared as RGB
        const std::string path = dir.file("edge.pdf");
        ASSERT_TRUE(SavePdfPage(page, record, path, fixedClock()));
        testing::expectQpdfCheck(path);
        const std::string pdf = testing::readText(path);
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        ASSERT_NE(pdf.find("/FlateDecode"), std::string::npos);
        testing::expectRasterShowsColour(testing::extractFirstImage(path, dir), page, 0, 0.0);
    }
}

} // namespace
} // namespace leafrun
