// Bitmap, pixel-format conversions, bilevel reduction and the quantiser.

#include "imaging/TIEBitmap.h"
#include "imaging/TIEConvert.h"
#include "imaging/TIEQuantizer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using namespace leafrun;

namespace {

// Tests the bitmap's memory layout, its size limit, the conversions between pixel formats, the
// reduction to black and white, and the palette quantiser. Inputs are small computed pages, and
// results are compared as bytes, as pixels or as whole bitmaps after a round trip. The helper here
// supplies a page of many colours, with red following x, green y and blue their sum. A
// TIEBitmapView points into pixels that a bitmap holds, so it must not outlive that bitmap.
TIEBitmap gradient(int w, int h) {
    TIEBitmap b(w, h, TIEPixelFormat::ie24RGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.setPixelRgb(x, y,
                          std::uint32_t((x * 5) & 255) << 16 | std::uint32_t((y * 9) & 255) << 8 |
                              std::uint32_t((x + y) & 255));
    return b;
}

TEST(TIEBitmap, RowsArePaddedToFourBytes) {
    struct Case {
        TIEPixelFormat f;
        int width;
        std::size_t used, row;
    };
    // The row length is the used bytes rounded up to a multiple of four. 33 bilevel pixels need 5
    // bytes and take 8; 2550 pixels of 24 bits need 7650 and take 7652; 2480 need 7440, already a
    // multiple, and get no padding.
    for (const Case& c :
         {Case{TIEPixelFormat::ie1g, 1, 1, 4}, Case{TIEPixelFormat::ie1g, 33, 5, 8},
          Case{TIEPixelFormat::ie8g, 5, 5, 8}, Case{TIEPixelFormat::ie8g, 3, 3, 4},
          Case{TIEPixelFormat::ie16g, 3, 6, 8}, Case{TIEPixelFormat::ie24RGB, 5, 15, 16},
          Case{TIEPixelFormat::ie24RGB, 2480, 7440, 7440},
          Case{TIEPixelFormat::ie24RGB, 2550, 7650, 7652}, Case{TIEPixelFormat::ie48RGB, 2, 12, 12},
          Case{TIEPixelFormat::ie48RGB, 3, 18, 20}}) {
        const TIEBitmap b(c.width, 2, c.f);
        EXPECT_EQ(b.usedRowBytes(), c.used) << c.width;
        EXPECT_EQ(b.rowLength(), c.row) << c.width;
        EXPECT_EQ(b.scanline(1) - b.scanline(0), static_cast<std::ptrdiff_t>(c.row));
        EXPECT_EQ(b.byteSize(), 2 * c.row);
        // The writers see the same layout through a view.
        const TIEBitmapView v = b;
        EXPECT_EQ(v.usedRowBytes(), c.used) << c.width;
        EXPECT_EQ(v.rowLength, c.row);
    }
}

TEST(TIEBitmap, BilevelBitsAreMsbFirst) {
    TIEBitmap p(10, 1, TIEPixelFormat::ie1g);
    // Pixel 9 is bit 1 of byte 1, counted from the high end, hence 0x40. Pixel 8 is not set here
    // and is expected to read black, as in a new bitmap.
    p.setPixelRgb(0, 0, 0xFFFFFF);
    p.setPixelRgb(9, 0, 0xFFFFFF);
    EXPECT_EQ(p.scanline(0)[0], 0x80);
    EXPECT_EQ(p.scanline(0)[1], 0x40);
    EXPECT_EQ(p.pixelRgb(9, 0), 0xFFFFFFu);
    EXPECT_EQ(p.pixelRgb(8, 0), 0u);
}

TEST(TIEBitmap, RefusesSizesBeyondTheLimitWithoutAllocating) {
    // 100000 by 100000 pixels are ten thousand million, more than 32 bits can count, so a check on
    // a wrapped product could miss it. A negative side raises the same error, while an empty
    // bitmap is allowed.
    EXPECT_THROW(TIEBitmap(100000, 100000, TIEPixelFormat::ie24RGB), ImageTooLargeError);
    EXPECT_THROW(TIEBitmap(-1, 10, TIEPixelFormat::ie8g), ImageTooLargeError);
    EXPECT_NO_THROW(TIEBitmap(0, 0, TIEPixelFormat::ie8g));
}

TEST(TIEConvert, LosslessRoundTrips) {
    const TIEBitmap colour = gradient(41, 13);
    EXPECT_TRUE(convertPixelFormat(convertPixelFormat(colour, TIEPixelFormat::ie48RGB),
                                   TIEPixelFormat::ie24RGB) == colour);
    TIEBitmap grey(41, 13, TIEPixelFormat::ie8g);
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 41; ++x)
            grey.scanline(y)[x] = std::uint8_t(x * 6 + y);
    for (TIEPixelFormat via :
         {TIEPixelFormat::ie16g, TIEPixelFormat::ie24RGB, TIEPixelFormat::ie48RGB}) {
        const TIEBitmap there = convertPixelFormat(grey, via);
        EXPECT_TRUE(isGreyPage(there));
        EXPECT_TRUE(convertPixelFormat(there, TIEPixelFormat::ie8g) == grey);
    }
    TIEBitmap bilevel(19, 3, TIEPixelFormat::ie1g);
    bilevel.scanline(1)[0] = 0xA5;
    // 0xF0 sets pixels 16 to 19, one beyond the last pixel, 18. A 24-bit page has no pixel for
    // that spare bit, so the comparison below must not hang on it.
    bilevel.scanline(2)[2] = 0xF0;
    EXPECT_TRUE(convertPixelFormat(convertPixelFormat(bilevel, TIEPixelFormat::ie24RGB),
                                   TIEPixelFormat::ie1g) == bilevel);
}

TEST(TIEConvert, TwoColoursBecomeBlackAndWhite) {
    TIEBitmap b(10, 4, TIEPixelFormat::ie24RGB);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x)
            b.setPixelRgb(x, y, x < 3 ? 0x2040FF : 0xFFD080); // blue ink on a cream page
    const TIEBitmap bw = reduceToBilevel(b);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(bw.pixelRgb(x, y), x < 3 ? 0u : 0xFFFFFFu);

    // Two light colours: still black and white, the darker one black.
    for (int x = 0; x < 10; ++x)
        b.setPixelRgb(x, 0, x % 2 ? 0xF0F0F0 : 0xE0E0E0);
    for (int y = 1; y < 4; ++y)
        for (int x = 0; x < 10; ++x)
            b.setPixelRgb(x, y, 0xF0F0F0);
    // 0xE0 and 0xF0 both lie above the middle of the range, so a fixed threshold of 128 would turn
    // the whole page white.
    const TIEBitmap light = reduceToBilevel(b);
    EXPECT_EQ(light.pixelRgb(0, 0), 0u);
    EXPECT_EQ(light.pixelRgb(1, 0), 0xFFFFFFu);
}

TEST(TIEConvert, ManyColoursAreThresholdedBetweenTheirClasses) {
    // Dark text (levels 20..60) on a light page (levels 170..230), noisy.
    TIEBitmap b(64, 64, TIEPixelFormat::ie8g);
    std::uint32_t s = 5;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // A fixed seed and unsigned arithmetic, which wraps at 32 bits, give the same noise in
            // each run.
            s = s * 1103515245u + 12345u;
            const bool ink = (x / 4 + y / 4) % 4 == 0;
            // The noise adds 0 to 60, so ink lies in 20 to 80 and paper in 170 to 230. The
            // threshold has to fall in the gap for each pixel to come out right.
            b.scanline(y)[x] = std::uint8_t((ink ? 20 : 170) + (s >> 16) % 61);
        }
    const TIEBitmap bw = reduceToBilevel(b);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(bw.pixelRgb(x, y) == 0, (x / 4 + y / 4) % 4 == 0) << x << "," << y;
}

TEST(TIEQuantizer, FewColoursGiveAnExactPalette) {
    TIEBitmap b(30, 20, TIEPixelFormat::ie24RGB);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            b.setPixelRgb(x, y, std::uint32_t((x * y) % 7) * 0x251137u);
    // The products modulo 7 give seven colours, from 0 to 6 * 0x251137 = 0xDE674A, which stays
    // within 24 bits. Seven fit the limit of 16, so the palette must hold them unchanged.
    const TIEQuantizer q(b, 16);
    EXPECT_TRUE(q.isExact());
    EXPECT_EQ(q.palette().size(), 7u);
    std::vector<std::uint8_t> idx(30);
    for (int y = 0; y < 20; ++y) {
        // Gives one index for each pixel, so the buffer is as long as the row.
        q.mapRow(b, y, idx.data());
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(q.palette()[idx[std::size_t(x)]], b.pixelRgb(x, y));
    }
}

TEST(TIEQuantizer, ManyColoursAreReducedToAtMostTheLimit) {
    const TIEBitmap b = gradient(200, 100);
    for (int limit : {2, 16, 256}) {
        const TIEQuantizer q(b, limit);
        EXPECT_FALSE(q.isExact());
        EXPECT_LE(q.palette().size(), std::size_t(limit));
        EXPECT_GE(q.palette().size(), std::size_t(limit) / 2);
        std::vector<std::uint8_t> idx(200);
        std::set<int> used;
        for (int y = 0; y < 100; ++y) {
            q.mapRow(b, y, idx.data());
            for (std::uint8_t i : idx) {
                ASSERT_LT(i, q.palette().size());
                used.insert(i);
            }
        }
        // Catches a palette padded with entries that no pixel uses: of two entries, both must
        // occur.
        EXPECT_GT(used.size(), q.palette().size() / 2);
    }
}

// The writers take pages as views: a view of every format copies back to
// the bitmap.
TEST(TIEBitmapView, CopiesEveryFormat) {
    for (TIEPixelFormat f : {TIEPixelFormat::ie1g, TIEPixelFormat::ie8g, TIEPixelFormat::ie16g,
                             TIEPixelFormat::ie24RGB, TIEPixelFormat::ie48RGB}) {
        TIEBitmap b(13, 5, f);
        for (std::size_t i = 0; i < b.byteSize(); ++i)
            b.bits()[i] = std::uint8_t(i * 31);
        const TIEBitmap p = copyBitmap(b);
        EXPECT_EQ(p.width(), 13);
        EXPECT_TRUE(p == b);
    }
}

// Expected blue, green, red of pixel x of a 24-bit test row.
void expectPixel(const TIEBitmap& bgr, int x, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    // A pixel takes three bytes, blue first, so pixel 2 starts at byte 6.
    const std::uint8_t* p = bgr.scanline(0) + 3 * x;
    EXPECT_EQ(p[0], b) << "x " << x;
    EXPECT_EQ(p[1], g) << "x " << x;
    EXPECT_EQ(p[2], r) << "x " << x;
}

TEST(TIEConvert, ToBgr24WidensEveryFormatKeepingHighBytes) {
    {
        TIEBitmap p(3, 1, TIEPixelFormat::ie1g);
        p.setPixelRgb(1, 0, 0xFFFFFF);
        const TIEBitmap c = toBgr24(p);
        ASSERT_EQ(c.pixelFormat(), TIEPixelFormat::ie24RGB);
        expectPixel(c, 0, 0, 0, 0);
        expectPixel(c, 1, 255, 255, 255);
    }
    {
        TIEBitmap p(2, 1, TIEPixelFormat::ie8g);
        p.scanline(0)[0] = 17;
        p.scanline(0)[1] = 200;
        const TIEBitmap c = toBgr24(p);
        expectPixel(c, 0, 17, 17, 17);
        expectPixel(c, 1, 200, 200, 200);
    }
    {
        TIEBitmap p(1, 1, TIEPixelFormat::ie16g);
        const std::uint16_t v = 0xAB12;
        std::memcpy(p.scanline(0), &v, 2);
        expectPixel(toBgr24(p), 0, 0xAB, 0xAB, 0xAB);
    }
    {
        TIEBitmap p(1, 1, TIEPixelFormat::ie48RGB);
        // Stored red first, while the 24-bit row holds blue first; the high bytes come out as F0,
        // 22, 11.
        const std::uint16_t rgb[3] = {0x1111, 0x2222, 0xF0F0};
        std::memcpy(p.scanline(0), rgb, 6);
        expectPixel(toBgr24(p), 0, 0xF0, 0x22, 0x11);
    }
}

TEST(TIEConvert, BilevelOrBgr24ConvertsOnlyOtherFormats) {
    const TIEBitmap bilevel(8, 8, TIEPixelFormat::ie1g);
    const TIEBitmap colour(8, 8, TIEPixelFormat::ie24RGB);
    const TIEBitmap grey(8, 8, TIEPixelFormat::ie8g);
    // Receives converted pixels only if a conversion is needed. The grey page's view points into
    // it, so it must live as long as that view.
    TIEBitmap holder;
    EXPECT_EQ(bilevelOrBgr24(bilevel, holder).bits, bilevel.bits());
    EXPECT_EQ(bilevelOrBgr24(colour, holder).bits, colour.bits());
    EXPECT_TRUE(holder.isEmpty());
    const TIEBitmapView g = bilevelOrBgr24(grey, holder);
    EXPECT_EQ(g.bits, holder.bits());
    EXPECT_EQ(g.format, TIEPixelFormat::ie24RGB);
}

TEST(TIEConvert, ExpandPaletteLooksUpEachIndex) {
    TIEBitmap indices(3, 1, TIEPixelFormat::ie8g);
    indices.scanline(0)[0] = 1;
    indices.scanline(0)[1] = 0;
    indices.scanline(0)[2] = 7; // beyond the palette
    const TIEBitmap c = expandPalette(indices, {{10, 20, 30}, {40, 50, 60}});
    ASSERT_EQ(c.pixelFormat(), TIEPixelFormat::ie24RGB);
    EXPECT_EQ(c.pixelRgb(0, 0), 0x28323Cu);
    EXPECT_EQ(c.pixelRgb(1, 0), 0x0A141Eu);
    expectPixel(c, 2, 0, 0, 0);
}

TEST(TIEConvert, InvertIsTheNegative) {
    TIEBitmap b = gradient(9, 4);
    const TIEBitmap before = b;
    invertBitmap(b);
    // For pixel (3, 2) the gradient gives 0x0F1205, whose negative is 0xF0EDFA.
    EXPECT_EQ(b.pixelRgb(3, 2), 0xFFFFFFu ^ before.pixelRgb(3, 2));
    invertBitmap(b);
    EXPECT_TRUE(b == before);
}

} // namespace
