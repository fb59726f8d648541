// Quarter turns, crop, reduced copies and layer merging, checked pixel by
// pixel against the plain definition of each operation.

#include "imaging/ImageProcessing.h"
#include "imaging/TIEConvert.h"
#include "tests/common/ImageFixtures.h"
#include "tests/common/PageBitmaps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

using namespace leafrun;

namespace {

using fixtures::formatName;
using leafrun::testing::noiseBitmap;

// The whole pixel of (x, y), all bits of it, as a number.
std::uint64_t rawPixel(const TIEBitmap& b, int x, int y) {
    const std::uint8_t* row = b.scanline(y);
    // The leftmost pixel is the highest bit of its byte: x = 9 is byte 1, bit 6.
    if (b.pixelFormat() == TIEPixelFormat::ie1g)
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    const std::size_t n = std::size_t(b.bitCount() / 8);
    // A pixel has at most 6 bytes, so the rest of the number has to start as zero for two pixels
    // to compare equal.
    std::uint64_t v = 0;
    std::memcpy(&v, row + n * std::size_t(x), n);
    return v;
}

// Positive turns run counter-clockwise and negative ones clockwise; width and height are those of
// the page before turning.
struct TurnCase {
    TIEPixelFormat format;
    int turns;
    int width, height;
};

void PrintTo(const TurnCase& c, std::ostream* os) {
    *os << formatName(c.format) << " turned " << c.turns << " at " << c.width << "x" << c.height;
}

class QuarterTurn : public ::testing::TestWithParam<TurnCase> {};

TEST_P(QuarterTurn, MovesEveryPixelExactly) {
    const TurnCase c = GetParam();
    const TIEBitmap src = noiseBitmap(c.width, c.height, c.format);
    const TIEBitmap dst = rotateQuarterTurns(src, c.turns);
    const int w = src.width(), h = src.height();
    // In C++ the remainder keeps the sign, so -1 % 4 is -1; adding 4 and taking the remainder
    // again gives 3, the same position as three turns the other way.
    const int t = ((c.turns % 4) + 4) % 4;
    ASSERT_EQ(dst.pixelFormat(), c.format);
    // An odd number of quarter turns swaps the sides: 13 x 7 becomes 7 x 13.
    ASSERT_EQ(dst.width(), t % 2 ? h : w);
    ASSERT_EQ(dst.height(), t % 2 ? w : h);
    for (int y = 0; y < dst.height(); ++y)
        for (int x = 0; x < dst.width(); ++x) {
            // Counter-clockwise: the top right corner comes to the top left.
            const std::uint64_t expected = t == 1   ? rawPixel(src, w - 1 - y, x)
                                           : t == 2 ? rawPixel(src, w - 1 - x, h - 1 - y)
                                           : t == 3 ? rawPixel(src, y, h - 1 - x)
                                                    : rawPixel(src, x, y);
            // The formulas above run from target to source, so each target pixel is checked once.
            // For 13 x 7 and one turn, target (0, 0) comes from source (12, 0) and target (0, 12)
            // from source (0, 0).
            ASSERT_EQ(rawPixel(dst, x, y), expected) << x << "," << y;
        }
    // Four turns of the same kind give the page back, bit for bit.
    TIEBitmap round = src;
    // Four times any number of quarter turns is a whole number of full turns, so the loop holds
    // for -1, 2 and 3 as well.
    for (int i = 0; i < 4; ++i)
        round = rotateQuarterTurns(round, c.turns);
    EXPECT_TRUE(round == src);
}

// 5 formats x 4 turns x 4 sizes give 80 cases. The widths 13 and 70 end inside a byte of a bilevel
// row while 64 fills its last byte, and the heights matter in the same way because they become
// widths after an odd turn.
std::vector<TurnCase> turnCases() {
    std::vector<TurnCase> cases;
    for (TIEPixelFormat f : {TIEPixelFormat::ie1g, TIEPixelFormat::ie8g, TIEPixelFormat::ie16g,
                             TIEPixelFormat::ie24RGB, TIEPixelFormat::ie48RGB})
        for (int turns : {1, -1, 2, 3})
            // Sizes off and on byte and block boundaries.
            for (auto [w, h] :
                 {std::pair{13, 7}, std::pair{64, 17}, std::pair{1, 1}, std::pair{70, 129}})
                cases.push_back({f, turns, w, h});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Formats, QuarterTurn, ::testing::ValuesIn(turnCases()),
                         [](const ::testing::TestParamInfo<TurnCase>& i) {
                             // Test names may not hold a minus sign, so -1 is spelled minus1;
                             // without that the name would be rejected.
                             const TurnCase& c = i.param;
                             return std::string(formatName(c.format)) + "_" +
                                    (c.turns < 0 ? "minus" + std::to_string(-c.turns)
                                                 : std::to_string(c.turns)) +
                                    "_" + std::to_string(c.width) + "x" + std::to_string(c.height);
                         });

TEST(QuarterTurn, BilevelPageStaysBilevelWithCleanRowEnds) {
    TIEBitmap src(11, 5, TIEPixelFormat::ie1g);
    src.fill(0xFF);
    // The 11 x 5 page becomes 5 x 11, so each row has five white pixels in the high bits of its
    // first byte: 11111000 is 0xF8.
    const TIEBitmap dst = rotateQuarterTurns(src, 1);
    ASSERT_EQ(dst.pixelFormat(), TIEPixelFormat::ie1g);
    // 5 pixels wide: the three bits past the width of the only byte are 0.
    for (int y = 0; y < dst.height(); ++y)
        EXPECT_EQ(dst.scanline(y)[0], 0xF8) << y;
}

TEST(Crop, TakesTheRectangleClippedToThePage) {
    for (TIEPixelFormat f : {TIEPixelFormat::ie1g, TIEPixelFormat::ie8g, TIEPixelFormat::ie24RGB,
                             TIEPixelFormat::ie48RGB}) {
        SCOPED_TRACE(formatName(f));
        const TIEBitmap src = noiseBitmap(37, 21, f);
        // Starting at x = 3 makes the bilevel crop shift bits across byte borders instead of
        // copying whole bytes.
        const TIEBitmap part = cropBitmap(src, 3, 5, 20, 9);
        ASSERT_EQ(part.width(), 20);
        ASSERT_EQ(part.height(), 9);
        ASSERT_EQ(part.pixelFormat(), f);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(rawPixel(part, x, y), rawPixel(src, x + 3, y + 5));
        // Clipped at the page edges; nothing when outside.
        const TIEBitmap edge = cropBitmap(src, 30, -4, 20, 10);
        EXPECT_EQ(edge.width(), 7);
        EXPECT_EQ(edge.height(), 6);
        EXPECT_EQ(rawPixel(edge, 6, 5), rawPixel(src, 36, 5));
        EXPECT_TRUE(cropBitmap(src, 40, 0, 5, 5).isEmpty());
        EXPECT_TRUE(cropBitmap(src, 0, 0, 0, 5).isEmpty());
    }
}

TEST(Reduce, HalvingAveragesBlocksAndBilevelBecomesGrey) {
    TIEBitmap page(3, 3, TIEPixelFormat::ie1g); // all black
    page.setPixelRgb(0, 0, 0xFFFFFF);           // one white of the first 2 x 2
    page.setPixelRgb(2, 2, 0xFFFFFF);           // the odd corner alone
    // Odd sides round up, so 3 x 3 gives 2 x 2, and a block at the edge averages only the pixels
    // it has. One white of four is (255 + 2) / 4 = 64, the 2 rounding to nearest; the corner pixel
    // alone keeps its 255.
    const TIEBitmap half = halveBitmap(page);
    ASSERT_EQ(half.pixelFormat(), TIEPixelFormat::ie8g);
    ASSERT_EQ(half.width(), 2);
    ASSERT_EQ(half.height(), 2);
    EXPECT_EQ(half.scanline(0)[0], 64);
    EXPECT_EQ(half.scanline(1)[1], 255);
    EXPECT_EQ(half.scanline(0)[1], 0);

    TIEBitmap colour(2, 2, TIEPixelFormat::ie48RGB);
    for (int i = 0; i < 4; ++i)
        colour.setPixelRgb(i % 2, i / 2, i == 0 ? 0xFF0000 : 0x000000);
    const TIEBitmap c = halveBitmap(colour);
    ASSERT_EQ(c.pixelFormat(), TIEPixelFormat::ie48RGB);
    std::uint16_t red;
    // Red is the first 16-bit sample of a 48-bit pixel. One full red of four averages to 16384,
    // which shows that the mean is taken at 16 bits.
    std::memcpy(&red, c.scanline(0), 2);
    EXPECT_EQ(red, (65535 + 2) / 4);
}

TEST(Reduce, PreviewCopyFitsTheBoxWithTheAspectKept) {
    const TIEBitmap a4(2480, 3508, TIEPixelFormat::ie1g);
    // The height is the tighter side: 240 / 3508 of 2480 is 169.7, rounded to 170.
    const TIEBitmap r = reducedCopy(a4, 240, 240);
    EXPECT_EQ(r.height(), 240);
    EXPECT_EQ(r.width(), 170);
    EXPECT_EQ(r.pixelFormat(), TIEPixelFormat::ie8g);
    // Never enlarged; colour stays colour with red where red was.
    TIEBitmap small(10, 4, TIEPixelFormat::ie48RGB);
    small.setPixelRgb(0, 0, 0xFF0000);
    const TIEBitmap s = reducedCopy(small, 240, 240);
    EXPECT_EQ(s.width(), 10);
    // A reduced copy comes out with 8 bits per channel even when its size stays the same, so
    // 48-bit colour becomes 24-bit here.
    EXPECT_EQ(s.pixelFormat(), TIEPixelFormat::ie24RGB);
    EXPECT_EQ(s.pixelRgb(0, 0), 0xFF0000u);
}

TEST(Merge, LayerLandsAtItsPlaceClippedAndBlendedByAlpha) {
    TIEBitmap page(6, 4, TIEPixelFormat::ie8g);
    page.fill(200);
    FloatingLayer layer;
    layer.bitmap = TIEBitmap(3, 2, TIEPixelFormat::ie8g);
    layer.bitmap.fill(0);
    // Alpha runs row by row, three values to a row. Only the second row reaches the page; had the
    // first been used by mistake, its 128 would leave a grey in column 5 instead of 0.
    layer.alpha = {255, 128, 0, 255, 255, 255};
    layer.x = 4;  // the third column falls off the page
    layer.y = -1; // the first row is above it
    const TIEBitmap out = mergeLayer(page, layer);
    ASSERT_EQ(out.pixelFormat(), TIEPixelFormat::ie8g);
    EXPECT_EQ(out.scanline(0)[4], 0);   // layer row 1, alpha 255
    EXPECT_EQ(out.scanline(0)[5], 0);   // alpha 255
    EXPECT_EQ(out.scanline(1)[4], 200); // below the layer
    EXPECT_EQ(out.scanline(0)[3], 200); // left of it
}

TEST(Merge, ResultTakesTheWiderPixelKind) {
    struct Case {
        TIEPixelFormat page, layer, result;
    };
    // The result has colour if either side has it and the greater sample depth of the two. 16-bit
    // grey with 24-bit colour therefore gives 48-bit colour, a format neither side had.
    for (const Case& c :
         {Case{TIEPixelFormat::ie1g, TIEPixelFormat::ie1g, TIEPixelFormat::ie1g},
          Case{TIEPixelFormat::ie1g, TIEPixelFormat::ie8g, TIEPixelFormat::ie8g},
          Case{TIEPixelFormat::ie1g, TIEPixelFormat::ie24RGB, TIEPixelFormat::ie24RGB},
          Case{TIEPixelFormat::ie24RGB, TIEPixelFormat::ie1g, TIEPixelFormat::ie24RGB},
          Case{TIEPixelFormat::ie16g, TIEPixelFormat::ie24RGB, TIEPixelFormat::ie48RGB},
          Case{TIEPixelFormat::ie8g, TIEPixelFormat::ie16g, TIEPixelFormat::ie16g}}) {
        SCOPED_TRACE(std::string(formatName(c.page)) + "+" + formatName(c.layer));
        TIEBitmap page(4, 4, c.page);
        page.fill(0xFF);
        FloatingLayer layer;
        // Alpha is left unset, and the layer is then expected to cover the page fully: it hides
        // pixels (1, 1) to (2, 2), and the corners outside it stay white.
        layer.bitmap = TIEBitmap(2, 2, c.layer); // black
        layer.x = 1;
        layer.y = 1;
        const TIEBitmap out = mergeLayer(page, layer);
        ASSERT_EQ(out.pixelFormat(), c.result);
        EXPECT_EQ(out.pixelRgb(1, 1), 0u);
        EXPECT_EQ(out.pixelRgb(2, 2), 0u);
        EXPECT_EQ(out.pixelRgb(0, 0), 0xFFFFFFu);
        EXPECT_EQ(out.pixelRgb(3, 3), 0xFFFFFFu);
    }
}

TEST(Merge, HalfAlphaBlendsColours) {
    TIEBitmap page(1, 1, TIEPixelFormat::ie24RGB);
    page.setPixelRgb(0, 0, 0x0000FF);
    FloatingLayer layer;
    layer.bitmap = TIEBitmap(1, 1, TIEPixelFormat::ie24RGB);
    layer.bitmap.setPixelRgb(0, 0, 0xFF0000);
    layer.alpha = {128};
    const TIEBitmap out = mergeLayer(page, layer);
    // The layer's red counts 128 of 255, which gives 0x80, and the page's blue the remaining 127,
    // which gives 0x7F.
    EXPECT_EQ(out.pixelRgb(0, 0), 0x80007Fu);
}

} // namespace
