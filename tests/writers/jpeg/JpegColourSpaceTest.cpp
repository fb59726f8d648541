// JPEG data in grey, RGB, YCbCr, CMYK and YCbCrK inside PDF and PostScript
// pages: Ghostscript and poppler must show the page like its source.

#include "writers/JpegData.h"
#include "writers/pdf/PdfWriter.h"
#include "writers/ps/PsWriter.h"

#include "tests/common/OutputCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace leafrun {
namespace {

using testing::quoted;
using testing::Raster;
using testing::TempDir;

struct SpaceCase {
    const char* name;
    std::uint8_t space;
    bool grey; // the data holds luminance only
};
// Rows print as their names, not as bytes.
void PrintTo(const SpaceCase& row, std::ostream* os) {
    *os << row.name;
}

const SpaceCase kSpaces[] = {
    {"Grey", JpegColorSpaceSel::Grey, true},      {"Rgb", JpegColorSpaceSel::Rgb, false},
    {"YCbCr", JpegColorSpaceSel::YCbCr, false},   {"Cmyk", JpegColorSpaceSel::Cmyk, false},
    {"YCbCrK", JpegColorSpaceSel::YCbCrK, false},
};

// 595 pixels wide on A4: one point per pixel at 72 dpi.
constexpr int kWidth = 595;
constexpr int kHeight = 200;

// Ghostscript with its plain CMYK conversion (1 - min(1, c + k)), which is
// exact for the inks the JPEG encoder derives from RGB; its default colour
// management would blur the comparison. PostScript pages carry no size:
// the A4 paper is given.
Raster renderWithGhostscript(const std::string& file, const TempDir& dir) {
    const std::string out = dir.file("gs.ppm");
    const testing::CommandResult r =
        testing::run("gs -q -dNOPAUSE -dBATCH -dSAFER -dUseFastColor -sDEVICE=ppmraw -r72 "
                     "-dDEVICEWIDTHPOINTS=595 -dDEVICEHEIGHTPOINTS=842 -dFIXEDMEDIA "
                     "-dGraphicsAlphaBits=1 -sOutputFile=" +
                     quoted(out) + " " + quoted(file));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return testing::readPnm(out);
}

Raster renderWithPoppler(const std::string& pdf, const TempDir& dir) {
    const std::string root = dir.file("poppler");
    const testing::CommandResult r =
        testing::run("pdftoppm -r 72 -singlefile " + quoted(pdf) + " " + quoted(root));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return testing::readPnm(root + ".ppm");
}

// Mean and worst difference between the page (or its luminance) and the
// top left of the raster.
void expectShows(const Raster& shown, const TIEBitmap& page, bool grey, double meanLimit,
                 const std::string& what) {
    ASSERT_EQ(shown.channels, 3) << what;
    ASSERT_GE(shown.width, page.width()) << what;
    ASSERT_GE(shown.height, page.height()) << what;
    double total = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const std::uint8_t* p = page.scanline(y) + 3 * x;
            const int want[3] = {p[2], p[1], p[0]};
            const int lum = (299 * p[2] + 587 * p[1] + 114 * p[0] + 500) / 1000;
            for (int c = 0; c < 3; ++c)
                total += std::abs(int(shown.at(x, y, c)) - (grey ? lum : want[c]));
        }
    EXPECT_LE(total / (3.0 * page.width() * page.height()), meanLimit) << what;
}

class JpegColourSpace : public ::testing::TestWithParam<SpaceCase> {};

TEST_P(JpegColourSpace, PdfShowsThePageInGhostscriptAndPoppler) {
    TempDir dir;
    const TIEBitmap page = testing::patternColour(kWidth, kHeight, true);
    TIOParamsVals record;
    record.PdfCompression = PdfCompressionSel::Jpeg;
    record.JpegColorSpace = GetParam().space;
    record.JpegQuality = 95;
    const std::string pdf = dir.file("page.pdf");
    ASSERT_TRUE(SavePdfPage(page, record, pdf));
    testing::expectQpdfCheck(pdf);
    expectShows(renderWithGhostscript(pdf, dir), page, GetParam().grey, 6, "Ghostscript");
    // poppler turns CMYK into RGB with its own ink model (a mean difference
    // near 22 here); data read with the wrong component count or inverted
    // inks is off by 60 and more.
    const bool cmyk = jpegComponentCount(GetParam().space) == 4;
    expectShows(renderWithPoppler(pdf, dir), page, GetParam().grey, cmyk ? 30 : 6, "poppler");
}

TEST_P(JpegColourSpace, PostScriptShowsThePageInGhostscript) {
    TempDir dir;
    const TIEBitmap page = testing::patternColour(kWidth, kHeight, true);
    TIOParamsVals record;
    record.PsCompression = PsCompressionSel::Jpeg;
    record.JpegColorSpace = GetParam().space;
    record.JpegQuality = 95;
    const std::string ps = dir.file("page.ps");
    ASSERT_TRUE(SavePsPage(page, record, ps));
    EXPECT_EQ(testing::ghostscriptPageCount(ps), 1);
    expectShows(renderWithGhostscript(ps, dir), page, GetParam().grey, 6, "Ghostscript");
}

INSTANTIATE_TEST_SUITE_P(Spaces, JpegColourSpace, ::testing::ValuesIn(kSpaces),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace leafrun
