// Deskew, dark border removal and page orientation on pages of text that
// Ghostscript renders at known slants; the slant left is measured on ruled
// lines, apart from the detector.
#include "imaging/straighten/Straighten.h"

#include "imaging/ImageOrientation.h"
#include "tests/common/SkewedPages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>

using leafrun::TIEBitmap;
using leafrun::TIEPixelFormat;
using namespace leafrun::testing;

namespace {

// One rendered page: its slant, the Ghostscript device that draws it and the pixel format it is
// read into. Device and format go together in the table below: pbmraw with ie1g, pgmraw with ie8g,
// ppmraw with ie24RGB.
struct SkewRow {
    const char* name;
    double degrees; // anticlockwise, as rendered
    const char* device;
    TIEPixelFormat format;
};

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter; without
// it a failure would show the raw bytes of the struct.
void PrintTo(const SkewRow& row, std::ostream* out) {
    *out << row.name;
}

// Both directions appear, up to 8 degrees. The 0.2 degree rows matter for the tolerance of 0.1: a
// detector that took them for level and left the page alone would leave 0.2 degrees and fail.
const SkewRow kSkews[] = {
    {"Bilevel_minus8", -8, "pbmraw", TIEPixelFormat::ie1g},
    {"Bilevel_minus3_5", -3.5, "pbmraw", TIEPixelFormat::ie1g},
    {"Bilevel_minus0_2", -0.2, "pbmraw", TIEPixelFormat::ie1g},
    {"Bilevel_plus0_2", 0.2, "pbmraw", TIEPixelFormat::ie1g},
    {"Bilevel_plus1_3", 1.3, "pbmraw", TIEPixelFormat::ie1g},
    {"Bilevel_plus8", 8, "pbmraw", TIEPixelFormat::ie1g},
    {"Grey_minus6", -6, "pgmraw", TIEPixelFormat::ie8g},
    {"Grey_plus0_4", 0.4, "pgmraw", TIEPixelFormat::ie8g},
    {"Colour_plus4_5", 4.5, "ppmraw", TIEPixelFormat::ie24RGB},
};

class Deskew : public ::testing::TestWithParam<SkewRow> {};

// Turns a page of known slant in place, then checks the reported angle, the kept size and format,
// and the slant that is left on the ruled lines.
TEST_P(Deskew, LeavesAtMostATenthOfADegree) {
    const SkewRow& row = GetParam();
    TempDir dir;
    TIEBitmap page = bitmapOf(renderSkewedPage(row.degrees, row.device, dir), row.format);
    // The measurement sees the slant that was rendered.
    ASSERT_NEAR(worstRuleAngle(page, row.degrees), row.degrees, 0.05);
    // Taken before the call, since deskewBitmap changes the page it is given. The size must stay
    // the same although a turned rectangle needs more room.
    const int width = page.width(), height = page.height();

    // The return value is the slant that was found, with the sign of the rendered one, not the
    // correction: a page rendered at -3.5 must give about -3.5.
    const double turned = leafrun::deskewBitmap(page);

    EXPECT_NEAR(turned, row.degrees, 0.1);
    EXPECT_EQ(page.pixelFormat(), row.format);
    EXPECT_EQ(page.width(), width);
    EXPECT_EQ(page.height(), height);
    // The ruled lines are now looked for where a level page has them, hence 0 as the expected
    // angle. NaN would fail the comparison below as well, but the assertion before it says why.
    const double left = worstRuleAngle(page, 0);
    ASSERT_FALSE(std::isnan(left)) << "the ruled lines are not where a level page has them";
    EXPECT_LE(std::abs(left), 0.1) << "slant left: " << left;
    // A bilevel page can hold only two levels, so smooth edges can be asked of the other formats
    // alone.
    if (row.format != TIEPixelFormat::ie1g) {
        // Interpolated: the page held only black and white, the turned
        // edges of its lines are grey.
        std::set<std::uint32_t> levels;
        // Samples 17 rows around the top ruled line over 1100 columns. The low byte is one
        // channel, enough to count levels on a page of black, white and grey.
        for (int y = int(kRuleTopY) - 8; y <= int(kRuleTopY) + 8; ++y)
            for (int x = 300; x < 1400; ++x)
                levels.insert(page.pixelRgb(x, y) & 0xFF);
        // Copying the nearest pixel would leave just the two levels of the rendered page; more
        // than ten shows that neighbours were blended.
        EXPECT_GT(levels.size(), 10u);
    }
}

// GoogleTest allows only letters, digits and underscores in these names and wants them unique, so
// -3.5 is written minus3_5.
INSTANTIATE_TEST_SUITE_P(Angles, Deskew, ::testing::ValuesIn(kSkews),
                         [](const auto& row) { return std::string(row.param.name); });

// Nothing to correct must mean no resampling at all: the result is exactly 0 and the bitmap equals
// its copy, for a level page as for one without any text.
TEST(Deskew, ALevelPageAndAnEmptyPageAreLeftUntouched) {
    TempDir dir;
    const TIEBitmap level = bitmapOf(renderSkewedPage(0, "pbmraw", dir), TIEPixelFormat::ie1g);
    TIEBitmap page = level;
    EXPECT_EQ(leafrun::deskewBitmap(page), 0);
    EXPECT_EQ(page, level);

    TIEBitmap white(600, 800, TIEPixelFormat::ie8g);
    white.fill(0xFF);
    const TIEBitmap before = white;
    EXPECT_EQ(leafrun::deskewBitmap(white), 0);
    EXPECT_EQ(white, before);
}

// Runs the deskew on 16-bit samples, made here from an 8-bit rendering, and checks that the format
// survives along with the accuracy.
TEST(Deskew, SixteenBitSamplesStaySixteenBit) {
    TempDir dir;
    const TIEBitmap grey = bitmapOf(renderSkewedPage(-2.5, "pgmraw", dir), TIEPixelFormat::ie8g);
    TIEBitmap deep(grey.width(), grey.height(), TIEPixelFormat::ie16g);
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x) {
            // 257 spreads 8 bits over the full 16-bit range: 0 stays 0, 0x80 becomes 0x8080 and
            // 0xFF becomes 0xFFFF.
            const auto v = std::uint16_t(grey.scanline(y)[x] * 257);
            // The row is addressed as bytes, so it is cast first to make x count samples of two
            // bytes.
            reinterpret_cast<std::uint16_t*>(deep.scanline(y))[x] = v;
        }
    EXPECT_NEAR(leafrun::deskewBitmap(deep), -2.5, 0.1);
    EXPECT_EQ(deep.pixelFormat(), TIEPixelFormat::ie16g);
    EXPECT_LE(std::abs(worstRuleAngle(deep, 0)), 0.1);
}

// ---- Orientation ---------------------------------------------------------------

struct TurnRow {
    const char* name;
    int scannedAs; // orientBitmap value that made the scan from the upright page
    int fix;       // the value detectOrientation must give
};

void PrintTo(const TurnRow& row, std::ostream* out) {
    *out << row.name;
}

// The half turn 3 undoes itself, while the quarter turns 6 and 8 undo each other, so a page
// scanned as 6 needs 8 to stand upright.
const TurnRow kTurns[] = {
    {"Upright", 1, 1},
    {"UpsideDown", 3, 3},
    {"TurnedRight", 6, 8},
    {"TurnedLeft", 8, 6},
};

class Orientation : public ::testing::TestWithParam<TurnRow> {};

// Turns an upright page, asks the detector for the value that turns it back, then lets
// straightenBitmap do the whole work and compares with the start.
TEST_P(Orientation, TurnsThePageUpright) {
    const TurnRow& row = GetParam();
    TempDir dir;
    const TIEBitmap upright =
        bitmapOf(renderSkewedPage(0, "pbmraw", dir, false), TIEPixelFormat::ie1g);
    TIEBitmap page = upright;
    leafrun::orientBitmap(page, row.scannedAs);
    EXPECT_EQ(leafrun::detectOrientation(page, kSkewDpi), row.fix);

    // The two resolutions differ so that a forgotten or doubled exchange shows up; with 300 by 300
    // it would pass unseen.
    std::int32_t dpiX = 300, dpiY = 200;
    leafrun::StraightenChoice choice;
    choice.AutoRotate = true;
    // Of the values in the table this picks 6 and 8, the quarter turns. Such a scan starts with
    // 200 by 300, and straightening must exchange the two back to 300 by 200.
    const bool quarter = row.scannedAs >= 5;
    if (quarter)
        std::swap(dpiX, dpiY);
    // The result tells whether the page was changed, so only the upright row expects false.
    EXPECT_EQ(leafrun::straightenBitmap(page, dpiX, dpiY, choice), row.fix != 1);
    // Quarter and half turns only move pixels, so the page must come back exactly, without any
    // tolerance.
    EXPECT_EQ(page, upright);
    EXPECT_EQ(dpiX, 300);
    EXPECT_EQ(dpiY, 200);
}

INSTANTIATE_TEST_SUITE_P(Turns, Orientation, ::testing::ValuesIn(kTurns),
                         [](const auto& row) { return std::string(row.param.name); });

// With no letters to judge by, the answer must be 1, the value that leaves a page as it is, not a
// guess from the shape of the box.
TEST(Orientation, APageWithoutTextCountsAsUpright) {
    TIEBitmap page(1200, 1700, TIEPixelFormat::ie1g);
    page.fill(0xFF);
    for (int y = 400; y < 900; ++y)
        for (int x = 300; x < 700; ++x)
            page.setPixelRgb(x, y, 0); // a black box, no letters
    EXPECT_EQ(leafrun::detectOrientation(page, 300), 1);
}

// ---- Dark borders --------------------------------------------------------------

// Where the scanner's border lies on the test page: a band of changing
// depth along the left side and an even one along the top.
bool inBorder(int x, int y) {
    // The sine moves the edge by at most 20 columns about 45, so the left band is between 25 and
    // 65 deep; the top band covers rows 0 to 59.
    const int left = 45 + int(20 * std::sin(y / 97.0));
    return x < left || y < 60;
}

// A speckled band: a few light pixels, as a scanner's dark lid shows.
bool speck(int x, int y) {
    // Unsigned multiplication wraps, which scatters the coordinates; about one pixel in 23 is a
    // speck. It depends on x and y alone, so every run paints the same pattern.
    return (std::uint32_t(x) * 2654435761u ^ std::uint32_t(y) * 40503u) % 23u == 0;
}

struct BorderRow {
    const char* name;
    const char* device;
    TIEPixelFormat format;
};

void PrintTo(const BorderRow& row, std::ostream* out) {
    *out << row.name;
}

class DarkBorder : public ::testing::TestWithParam<BorderRow> {};

// Paints a known border over a clean page and then judges each pixel by the same inBorder: inside
// nothing dark may remain, outside nothing may differ from the clean page.
TEST_P(DarkBorder, IsWhitenedAndTheTextKept) {
    const BorderRow& row = GetParam();
    TempDir dir;
    const TIEBitmap clean = bitmapOf(renderSkewedPage(0, row.device, dir), row.format);
    TIEBitmap page = clean;
    // Two passes cover the border: the left 100 columns at full height, then the top 100 rows at
    // full width. Both bands are less than 100 deep, and the shared corner gets the same values
    // twice.
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < 100; ++x)
            if (inBorder(x, y))
                page.setPixelRgb(x, y, speck(x, y) ? 0xE0E0E0 : 0x202020);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < page.width(); ++x)
            if (inBorder(x, y))
                page.setPixelRgb(x, y, speck(x, y) ? 0xE0E0E0 : 0x202020);

    EXPECT_TRUE(leafrun::removeDarkBorders(page, 300, 300));

    EXPECT_EQ(page.pixelFormat(), row.format);
    int darkLeft = 0, changedText = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            // The border was painted in greys, so one channel is enough to tell 0x20 (32, dark)
            // from 0xE0 (224, light) at the limit of 128.
            const std::uint32_t v = page.pixelRgb(x, y) & 0xFF;
            if (inBorder(x, y))
                darkLeft += v < 128;
            else
                changedText += page.pixelRgb(x, y) != clean.pixelRgb(x, y);
        }
    EXPECT_EQ(darkLeft, 0);
    EXPECT_EQ(changedText, 0);
}

INSTANTIATE_TEST_SUITE_P(Forms, DarkBorder,
                         ::testing::Values(BorderRow{"Bilevel", "pbmraw", TIEPixelFormat::ie1g},
                                           BorderRow{"Grey", "pgmraw", TIEPixelFormat::ie8g},
                                           BorderRow{"Colour", "ppmraw", TIEPixelFormat::ie24RGB}),
                         [](const auto& row) { return std::string(row.param.name); });

// Text alone, a picture touching the edge and an evenly dark page must each give false and stay
// equal to their original.
TEST(DarkBorder, PagesWithoutABorderAreLeftUntouched) {
    TempDir dir;
    const TIEBitmap text = bitmapOf(renderSkewedPage(0, "pbmraw", dir), TIEPixelFormat::ie1g);
    // A dark picture that reaches one edge for a short stretch is no border.
    TIEBitmap picture = text;
    // The box touches the left edge over 300 rows only, but reaches 500 columns into the page.
    for (int y = 800; y < 1100; ++y)
        for (int x = 0; x < 500; ++x)
            picture.setPixelRgb(x, y, 0);
    // Nor is a page dark all over (a scan with the lid open on nothing).
    TIEBitmap dark(800, 1100, TIEPixelFormat::ie8g);
    dark.fill(0x18);
    for (const TIEBitmap& original : {text, picture, dark}) {
        // Works on a copy, since removeDarkBorders changes its argument and the original is needed
        // for the comparison.
        TIEBitmap page = original;
        EXPECT_FALSE(leafrun::removeDarkBorders(page, 300, 300));
        EXPECT_EQ(page, original);
    }
}

// Runs the three steps together, where they could disturb each other: the border is upright while
// the text slants by 3 degrees, so a border left in place would be turned with the page.
TEST(Straighten, AllThreeOnABorderedSlantedPage) {
    TempDir dir;
    TIEBitmap page = bitmapOf(renderSkewedPage(3, "pbmraw", dir), TIEPixelFormat::ie1g);
    for (int y = 0; y < page.height(); ++y)
        for (int x = page.width() - 50; x < page.width(); ++x)
            page.setPixelRgb(x, y, 0);
    leafrun::StraightenChoice all{true, true, true};
    std::int32_t dpiX = 300, dpiY = 300;
    EXPECT_TRUE(leafrun::straightenBitmap(page, dpiX, dpiY, all));
    EXPECT_EQ(page.pixelFormat(), TIEPixelFormat::ie1g);
    EXPECT_LE(std::abs(worstRuleAngle(page, 0)), 0.1);
    int dark = 0;
    // The column 20 from the right lies inside the 50 columns painted black. The first and last
    // 200 rows are left out, away from the corners.
    for (int y = 200; y < page.height() - 200; ++y)
        dark += (page.pixelRgb(page.width() - 20, y) & 0xFF) < 128;
    EXPECT_EQ(dark, 0) << "the border came back";
}

} // namespace
