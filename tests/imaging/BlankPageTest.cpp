// Blank page scores on made-up sheets: what a blank sheet shows (specks,
// punch holes, dark borders, show-through) leaves it blank; a line of text
// does not, at any resolution and in any pixel format.
#include "imaging/BlankPage.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

using leafrun::TIEBitmap;
using leafrun::TIEPixelFormat;

namespace {

// A sheet of A5 (148 x 210 mm) at `dpi`; `paint` gets the bitmap and a
// function from millimetres to pixels.
using Painter = std::function<void(TIEBitmap&, const std::function<int(double)>&)>;

// The loops run only over the part of the rectangle that lies on the page, so a painter may pass a
// shape that sticks out over an edge.
void fillRect(TIEBitmap& page, int x, int y, int w, int h, std::uint32_t rgb) {
    for (int yy = std::max(0, y); yy < std::min(page.height(), y + h); ++yy)
        for (int xx = std::max(0, x); xx < std::min(page.width(), x + w); ++xx)
            page.setPixelRgb(xx, yy, rgb);
}

void fillDisc(TIEBitmap& page, int cx, int cy, int r, std::uint32_t rgb) {
    // Scans the box around the disc and paints pixels at distance r or less, so a radius of 18
    // gives a disc 37 pixels across.
    for (int y = cy - r; y <= cy + r; ++y)
        for (int x = cx - r; x <= cx + r; ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r && x >= 0 && y >= 0 &&
                x < page.width() && y < page.height())
                page.setPixelRgb(x, y, rgb);
}

struct Sheet {
    const char* name;
    bool blank;
    Painter paint;
};

const Sheet kSheets[] = {
    {"White", true, [](TIEBitmap&, const auto&) {}},
    {"DustSpecks", true,
     [](TIEBitmap& p, const auto& mm) {
         // 400 specks of 0.25 mm: together more ink than the limit.
         for (int i = 0; i < 20; ++i)
             for (int j = 0; j < 20; ++j)
                 fillRect(p, mm(22 + i * 5), mm(25 + j * 8), mm(0.25), mm(0.25), 0);
     }},
    {"PunchHolesAndDarkBorder", true,
     [](TIEBitmap& p, const auto& mm) {
         fillDisc(p, mm(10), mm(70), mm(3), 0);
         fillDisc(p, mm(10), mm(150), mm(3), 0);
         fillRect(p, 0, 0, p.width(), mm(4), 0); // scanner lid shadow
         fillRect(p, p.width() - mm(3), 0, mm(3), p.height(), 0);
     }},
    {"ShowThroughFromTheBack", true,
     [](TIEBitmap& p, const auto& mm) {
         // The bars are level 176 and cover 30 x 100 x 2 = 6000 of the sheet's 31080 square mm,
         // about 19 %, so the sheet is blank only if this grey does not count as ink.
         for (int line = 0; line < 30; ++line)
             fillRect(p, mm(20), mm(25 + line * 5), mm(100), mm(2), 0xB0B0B0u);
     }},
    {"OneLineOfText", false,
     [](TIEBitmap& p, const auto& mm) {
         // Twenty letters 2.5 mm high, strokes 0.3 mm wide.
         for (int c = 0; c < 20; ++c) {
             // An upright and a bar along its top make one letter. The 0.3 mm stroke is 2 pixels
             // at 150 dpi and 4 at 300, and has to count as ink although a 0.25 mm speck, 1 or 3
             // pixels, does not.
             fillRect(p, mm(30 + c * 2.2), mm(100), mm(0.3), mm(2.5), 0);
             fillRect(p, mm(30 + c * 2.2), mm(100), mm(1.5), mm(0.3), 0);
         }
     }},
    {"APageOfText", false,
     [](TIEBitmap& p, const auto& mm) {
         for (int line = 0; line < 30; ++line)
             for (int c = 0; c < 40; ++c)
                 fillRect(p, mm(20 + c * 2.6), mm(25 + line * 5), mm(1.6), mm(2.2), 0);
     }},
};

struct Format {
    const char* name;
    TIEPixelFormat format;
};
const Format kFormats[] = {
    {"Bilevel", TIEPixelFormat::ie1g},
    {"Grey", TIEPixelFormat::ie8g},
    {"Colour", TIEPixelFormat::ie24RGB},
};
const int kDpis[] = {150, 300};

// GoogleTest finds this by argument type and prints the name in failure messages instead of the
// bytes of the struct.
void PrintTo(const Sheet& row, std::ostream* out) {
    *out << row.name;
}
void PrintTo(const Format& row, std::ostream* out) {
    *out << row.name;
}

class BlankPage : public ::testing::TestWithParam<std::tuple<Sheet, Format, int>> {};

TEST_P(BlankPage, IsJudgedAsAPersonWould) {
    const auto& [sheet, format, dpi] = GetParam();
    // Rounds to the nearest pixel but gives at least 1, so a speck never vanishes: 0.25 mm at 150
    // dpi is 1.48 and becomes 1. The capture dpi = dpi makes a plain variable, since a C++17
    // lambda cannot capture a structured binding.
    const auto mm = [dpi = dpi](double millimetres) {
        return std::max(1, int(millimetres * dpi / 25.4 + 0.5));
    };
    TIEBitmap page(mm(148), mm(210), format.format);
    // A new bitmap is zeroed, which is black, so the paper has to be painted white first.
    fillRect(page, 0, 0, page.width(), page.height(), 0xFFFFFFu);
    // The match is by name, so renaming that row means changing this text too. std::string makes
    // it compare characters, not pointers.
    if (format.format == TIEPixelFormat::ie1g &&
        sheet.name == std::string("ShowThroughFromTheBack"))
        GTEST_SKIP() << "a bilevel scan has already decided what is ink";
    sheet.paint(page, mm);
    const leafrun::BlankScore score = leafrun::measureBlank(page, dpi, dpi);
    EXPECT_EQ(score.Blank, sheet.blank) << "coverage " << score.Coverage << " %";
}

// 6 sheets x 3 formats x 2 resolutions make 36 tests, of which the two bilevel show-through ones
// are skipped.
INSTANTIATE_TEST_SUITE_P(Sheets, BlankPage,
                         ::testing::Combine(::testing::ValuesIn(kSheets),
                                            ::testing::ValuesIn(kFormats),
                                            ::testing::ValuesIn(kDpis)),
                         [](const auto& row) {
                             return std::string(std::get<0>(row.param).name) + "_" +
                                    std::get<1>(row.param).name + "_" +
                                    std::to_string(std::get<2>(row.param)) + "dpi";
                         });

TEST(BlankPageScore, AnEmptyBitmapIsBlankAndCoverageIsAShare) {
    EXPECT_TRUE(leafrun::measureBlank(TIEBitmap(), 300, 300).Blank);
    TIEBitmap black(300, 300, TIEPixelFormat::ie8g); // zero: black
    // A resolution of 0 must still give a score, and the tolerance for dark borders must not
    // swallow a page that is black from edge to edge.
    const leafrun::BlankScore score = leafrun::measureBlank(black, 0, 0);
    EXPECT_FALSE(score.Blank);
    EXPECT_GE(score.Coverage, leafrun::kBlankCoverage);
}

} // namespace
