// The adjust dialog's effects: neutral settings change nothing, known inputs
// give known outputs, every format keeps its depth and kind.

#include "imaging/ImageAdjust.h"
#include "imaging/TIEConvert.h"
#include "tests/common/ImageFixtures.h"
#include "tests/common/PageBitmaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>

using namespace leafrun;

namespace {

using fixtures::formatName;
using leafrun::testing::noiseBitmap;

// Samples of pixel (x, y) as red, green, blue (grey: the one level three
// times), at the bitmap's own depth.
std::array<int, 3> samples(const TIEBitmap& b, int x, int y) {
    const std::uint8_t* p = b.scanline(y);
    // Copies the two bytes instead of casting the row pointer, which keeps clear of alignment and
    // aliasing rules. The index counts 16-bit samples, not bytes.
    auto ld16 = [&](std::size_t i) {
        std::uint16_t v;
        std::memcpy(&v, p + 2 * i, 2);
        return int(v);
    };
    switch (b.pixelFormat()) {
    case TIEPixelFormat::ie8g:
        return {p[x], p[x], p[x]};
    case TIEPixelFormat::ie16g:
        return {ld16(std::size_t(x)), ld16(std::size_t(x)), ld16(std::size_t(x))};
    case TIEPixelFormat::ie24RGB:
        // 24-bit pixels are stored blue first and 48-bit ones red first, so only this case turns
        // the order round.
        return {p[3 * x + 2], p[3 * x + 1], p[3 * x]};
    case TIEPixelFormat::ie48RGB:
        return {ld16(std::size_t(3 * x)), ld16(std::size_t(3 * x + 1)),
                ld16(std::size_t(3 * x + 2))};
    case TIEPixelFormat::ie1g:
        break;
    }
    // Bilevel pixels have no samples here; -1 is outside the range of a real level, so it cannot
    // pass for one.
    return {-1, -1, -1};
}

// The inverse of samples(): writes the values at the format's own depth and byte order. Grey
// formats take rgb[0] and ignore the other two; a bilevel pixel keeps its initial value.
TIEBitmap onePixel(TIEPixelFormat f, std::array<int, 3> rgb) {
    TIEBitmap b(1, 1, f);
    std::uint8_t* p = b.scanline(0);
    switch (f) {
    case TIEPixelFormat::ie8g:
        p[0] = std::uint8_t(rgb[0]);
        break;
    case TIEPixelFormat::ie16g: {
        const std::uint16_t v = std::uint16_t(rgb[0]);
        std::memcpy(p, &v, 2);
        break;
    }
    case TIEPixelFormat::ie24RGB:
        p[0] = std::uint8_t(rgb[2]), p[1] = std::uint8_t(rgb[1]), p[2] = std::uint8_t(rgb[0]);
        break;
    case TIEPixelFormat::ie48RGB: {
        const std::uint16_t v[3] = {std::uint16_t(rgb[0]), std::uint16_t(rgb[1]),
                                    std::uint16_t(rgb[2])};
        std::memcpy(p, v, 6);
        break;
    }
    case TIEPixelFormat::ie1g:
        break;
    }
    return b;
}

// One effect on one pixel: set changes fields of neutral settings, and in and out are red, green,
// blue at the depth of format. Grey rows use the first number only.
struct KnownCase {
    const char* name;
    TIEPixelFormat format;
    std::function<void(ImageAdjustments&)> set;
    std::array<int, 3> in, out;
};

void PrintTo(const KnownCase& c, std::ostream* os) {
    *os << c.name;
}

class KnownValues : public ::testing::TestWithParam<KnownCase> {};

TEST_P(KnownValues, GiveTheExpectedPixel) {
    const KnownCase& c = GetParam();
    TIEBitmap b = onePixel(c.format, c.in);
    ImageAdjustments s;
    c.set(s);
    // Catches a row whose set function changes nothing that counts, since such a row could pass
    // without the effect ever running.
    ASSERT_FALSE(s.isNeutral());
    applyAdjustments(b, s);
    ASSERT_EQ(b.pixelFormat(), c.format);
    const auto got = samples(b, 0, 0);
    const bool grey = c.format == TIEPixelFormat::ie8g || c.format == TIEPixelFormat::ie16g;
    // samples() repeats a grey level three times while the grey rows fill the rest of out with
    // zeros, so only the first channel can be compared.
    for (int k = 0; k < (grey ? 1 : 3); ++k)
        EXPECT_EQ(got[std::size_t(k)], c.out[std::size_t(k)]) << "channel " << k;
}

using F = TIEPixelFormat;
// The expected values follow from a scale of 255 or 65535, with halves rounded up and results
// clamped. Brightness 50 adds 127.5: 100 gives 227.5, so 228. Contrast 50 doubles the distance
// from 127.5: 100 gives 72.5, so 73, and 200 gives 272.5, cut to 255. Gamma 2 gives 255 * sqrt(64
// / 255) = 127.75, so 128. Removing HSV saturation leaves the largest channel, 200; removing HSL
// saturation leaves the middle of largest and smallest, (200 + 50) / 2 = 125.
const KnownCase kKnown[] = {
    {"BrightnessHalfAddsHalfScale",
     F::ie8g,
     [](auto& s) { s.brightness = 50; },
     {100, 0, 0},
     {228, 0, 0}},
    {"BrightnessMinusAllIsBlack",
     F::ie24RGB,
     [](auto& s) { s.brightness = -100; },
     {250, 9, 80},
     {0, 0, 0}},
    {"ContrastMinusAllIsMidGrey",
     F::ie8g,
     [](auto& s) { s.contrast = -100; },
     {13, 0, 0},
     {128, 0, 0}},
    {"ContrastDoublesDistanceFromMid",
     F::ie24RGB,
     [](auto& s) { s.contrast = 50; },
     {200, 100, 128},
     {255, 73, 129}},
    {"ContrastOn16BitGrey",
     F::ie16g,
     [](auto& s) { s.contrast = 50; },
     {40000, 0, 0},
     {47233, 0, 0}},
    {"GammaTwoIsSquareRoot", F::ie8g, [](auto& s) { s.gamma = 2.0; }, {64, 0, 0}, {128, 0, 0}},
    {"GammaTwoOn16BitGrey", F::ie16g, [](auto& s) { s.gamma = 2.0; }, {16384, 0, 0}, {32768, 0, 0}},
    {"HsvHueTurnsRedToGreen",
     F::ie24RGB,
     [](auto& s) { s.hsvHue = 120; },
     {255, 0, 0},
     {0, 255, 0}},
    {"HsvHueBackTurnsRedToBlue",
     F::ie48RGB,
     [](auto& s) { s.hsvHue = -120; },
     {65535, 0, 0},
     {0, 0, 65535}},
    {"HsvNoSaturationKeepsValue",
     F::ie24RGB,
     [](auto& s) { s.hsvSaturation = -100; },
     {200, 100, 50},
     {200, 200, 200}},
    {"HsvValueHalves",
     F::ie24RGB,
     [](auto& s) { s.hsvValue = -50; },
     {200, 100, 50},
     {100, 50, 25}},
    {"HsvValueOnGrey", F::ie8g, [](auto& s) { s.hsvValue = -50; }, {200, 0, 0}, {100, 0, 0}},
    {"HslNoSaturationKeepsLightness",
     F::ie24RGB,
     [](auto& s) { s.hslSaturation = -100; },
     {200, 100, 50},
     {125, 125, 125}},
    {"HslFullLightnessIsWhite",
     F::ie48RGB,
     [](auto& s) { s.hslLightness = 100; },
     {1000, 20000, 300},
     {65535, 65535, 65535}},
    {"HslNoLightnessIsBlack",
     F::ie16g,
     [](auto& s) { s.hslLightness = -100; },
     {30000, 0, 0},
     {0, 0, 0}},
    {"RgbAddsPerChannel",
     F::ie24RGB,
     [](auto& s) { s.red = 50, s.blue = -10; },
     {0, 7, 100},
     {128, 7, 75}},
    {"RgbAddsAt16Bits", F::ie48RGB, [](auto& s) { s.red = 50; }, {0, 7, 100}, {32768, 7, 100}},
    {"RgbLeavesGreyPagesAlone", F::ie8g, [](auto& s) { s.red = 50; }, {90, 0, 0}, {90, 0, 0}},
    {"HueLeavesGreyPagesAlone",
     F::ie16g,
     [](auto& s) { s.hsvHue = 90, s.hslSaturation = 50; },
     {900, 0, 0},
     {900, 0, 0}},
    // Contrast runs before gamma (page order): 64 -> 0.5 * (64 - 127.5) + 127.5 = 95.75 -> 96,
    // then 255 * sqrt(96 / 255) = 156.46.
    {"PagesApplyInOrder",
     F::ie8g,
     [](auto& s) { s.contrast = -50, s.gamma = 2.0; },
     {64, 0, 0},
     {156, 0, 0}},
};

INSTANTIATE_TEST_SUITE_P(Effects, KnownValues, ::testing::ValuesIn(kKnown),
                         [](const ::testing::TestParamInfo<KnownCase>& i) {
                             return std::string(i.param.name);
                         });

TEST(Equalization, SpreadsTheHistogramOverTheFullRange) {
    TIEBitmap b(4, 1, TIEPixelFormat::ie8g);
    const std::uint8_t levels[] = {10, 10, 20, 30};
    std::memcpy(b.scanline(0), levels, 4);
    // Each level maps to the share of pixels at or below it, with the lowest level taken as zero.
    // The running counts are 2, 3 and 4, so 20 becomes (3 - 2) / (4 - 2) * 255 = 127.5, rounded to
    // 128, and 30 becomes 255.
    equalizeHistogram(b);
    EXPECT_EQ(b.scanline(0)[0], 0);
    EXPECT_EQ(b.scanline(0)[1], 0);
    EXPECT_EQ(b.scanline(0)[2], 128);
    EXPECT_EQ(b.scanline(0)[3], 255);
    // A page of one level stays as it is.
    TIEBitmap flat(3, 3, TIEPixelFormat::ie16g);
    // With a single level the running count has no span to stretch: 9 - 9 would be the divisor in
    // the formula above.
    flat.fill(0x40);
    const TIEBitmap before = flat;
    equalizeHistogram(flat);
    EXPECT_TRUE(flat == before);
}

// Wrapping the enum gives this test a type of its own, so that the PrintTo below is picked and
// failures show the format's name.
struct FormatRow {
    TIEPixelFormat format;
};

void PrintTo(const FormatRow& r, std::ostream* os) {
    *os << formatName(r.format);
}

class EveryFormat : public ::testing::TestWithParam<FormatRow> {};

TEST_P(EveryFormat, NeutralSettingsAreIdentity) {
    // A width of 33 puts one pixel alone in the last used byte of a bilevel row, so partly filled
    // bytes are covered too.
    const TIEBitmap original = noiseBitmap(33, 17, GetParam().format, 7);
    TIEBitmap b = original;
    applyAdjustments(b, ImageAdjustments());
    EXPECT_TRUE(b == original);
    // A full turn and a gamma of one are neutral too.
    ImageAdjustments s;
    s.angle = 360;
    s.gamma = 1.0;
    EXPECT_TRUE(s.isNeutral());
}

TEST_P(EveryFormat, HueTurnsRoundTripAndKeepTheDepth) {
    if (GetParam().format == TIEPixelFormat::ie1g)
        GTEST_SKIP() << "colour effects leave bilevel pages alone";
    const TIEBitmap original = noiseBitmap(20, 9, GetParam().format, 7);
    TIEBitmap b = original;
    // Three turns of 120 degrees make a full circle, but each one rounds to whole samples, so the
    // colours come back close to the original and not exactly.
    for (int i = 0; i < 3; ++i)
        adjustHsv(b, 120, 0, 0);
    ASSERT_EQ(b.pixelFormat(), GetParam().format);
    // The remainder is 0 for 16 and 48 bits per pixel and 8 for 8 and 24, which tells 16-bit
    // samples from 8-bit ones. One step is far smaller at 16 bits, so 3 steps are allowed there.
    const int tolerance = b.bitCount() % 16 == 0 ? 3 : 1; // 16-bit samples
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const auto a = samples(original, x, y), c = samples(b, x, y);
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(a[std::size_t(k)], c[std::size_t(k)], tolerance) << x << "," << y;
        }
}

TEST_P(EveryFormat, AllPagesTogetherKeepKindAndDepth) {
    TIEBitmap b = noiseBitmap(31, 13, GetParam().format, 7);
    ImageAdjustments s;
    s.contrast = 10, s.brightness = -5, s.hsvHue = 30, s.hsvSaturation = 20, s.hsvValue = 5;
    s.hslHue = -30, s.hslSaturation = -20, s.hslLightness = 5, s.red = 3, s.green = -3, s.blue = 1;
    // Antialiasing has to be off: at an angle such as 33 it would turn the bilevel page into 8-bit
    // grey and the format check would fail.
    s.equalize = true, s.angle = 33, s.antialias = false, s.gamma = 1.4;
    applyAdjustments(b, s);
    EXPECT_EQ(b.pixelFormat(), GetParam().format);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, EveryFormat,
    ::testing::Values(FormatRow{TIEPixelFormat::ie1g}, FormatRow{TIEPixelFormat::ie8g},
                      FormatRow{TIEPixelFormat::ie16g}, FormatRow{TIEPixelFormat::ie24RGB},
                      FormatRow{TIEPixelFormat::ie48RGB}),
    [](const ::testing::TestParamInfo<FormatRow>& i) { return formatName(i.param.format); });

TEST(Rotate, OnlyOddQuarterTurnsSwapTheResolution) {
    // An odd number of quarter turns puts the horizontal axis where the vertical one was, so the
    // two resolutions change places. The sign and whole turns do not matter: -450 is -360 - 90 and
    // swaps. 90.5 is near a quarter turn but is none.
    const struct {
        double angle;
        bool swaps;
    } rows[] = {{0, false},   {90, true},   {-90, true}, {180, false}, {270, true},
                {-450, true}, {360, false}, {45, false}, {90.5, false}};
    for (const auto& row : rows) {
        ImageAdjustments s;
        s.angle = row.angle;
        EXPECT_EQ(s.swapsResolution(), row.swaps) << "angle " << row.angle;
    }
}

TEST(Rotate, CanvasGrowsAndTheUncoveredAreaIsWhite) {
    TIEBitmap b(100, 50, TIEPixelFormat::ie24RGB); // black
    const TIEBitmap r = rotateBitmap(b, 30, true);
    // The canvas is the box around the turned page, rounded up so that no corner is cut: 86.6 + 25
    // = 111.6 gives 112, and 50 + 43.3 = 93.3 gives 94.
    EXPECT_EQ(r.width(), 112); // ceil(100 cos 30 + 50 sin 30)
    EXPECT_EQ(r.height(), 94); // ceil(100 sin 30 + 50 cos 30)
    // The box corners lie outside the turned page and must be white, although the page itself is
    // black; the centre shows that the page is still there.
    EXPECT_EQ(r.pixelRgb(0, 0), 0xFFFFFFu);
    EXPECT_EQ(r.pixelRgb(r.width() - 1, r.height() - 1), 0xFFFFFFu);
    EXPECT_EQ(r.pixelRgb(r.width() / 2, r.height() / 2), 0u);
    // 16-bit white is full scale.
    const TIEBitmap g = rotateBitmap(TIEBitmap(10, 10, TIEPixelFormat::ie16g), 45, false);
    EXPECT_EQ(samples(g, 0, 0)[0], 65535);
}

TEST(Rotate, PositiveAnglesTurnCounterClockwise) {
    // A dark mark in the middle of the right edge goes to the top.
    TIEBitmap b(41, 41, TIEPixelFormat::ie8g);
    b.fill(255);
    // The mark is 5 x 5 pixels, centred 18 pixels to the right of the page centre.
    for (int y = 18; y < 23; ++y)
        for (int x = 36; x < 41; ++x)
            b.scanline(y)[x] = 0;
    // 80 degrees rather than 90 avoids the exact quarter turn and tests the general rotation. The
    // canvas becomes 48 x 48, and the mark lands about 3 pixels right of the centre and 18 above
    // it, inside the band searched below. A clockwise turn would put it at the bottom.
    const TIEBitmap r = rotateBitmap(b, 80, true);
    const int cx = r.width() / 2;
    int darkTop = 0, darkRight = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = cx - 6; x <= cx + 6; ++x)
            darkTop += r.scanline(y)[x] < 128;
    for (int y = r.height() / 2 - 3; y <= r.height() / 2 + 3; ++y)
        for (int x = r.width() - 6; x < r.width(); ++x)
            darkRight += r.scanline(y)[x] < 128;
    // The mark has 25 pixels, but blending at its rim and the limit of 8 rows can lose some, so
    // only a clear group of dark pixels is asked for.
    EXPECT_GT(darkTop, 5);
    EXPECT_EQ(darkRight, 0);
}

TEST(Rotate, BilevelPagesStayBilevelUnlessAntialiased) {
    TIEBitmap b(20, 10, TIEPixelFormat::ie1g);
    EXPECT_EQ(rotateBitmap(b, 10, false).pixelFormat(), TIEPixelFormat::ie1g);
    // Blended edges need levels between black and white, which one bit cannot hold.
    EXPECT_EQ(rotateBitmap(b, 10, true).pixelFormat(), TIEPixelFormat::ie8g);
    // Quarter turns stay exact even when antialiasing is asked for.
    EXPECT_EQ(rotateBitmap(b, -90, true).pixelFormat(), TIEPixelFormat::ie1g);
    // 450 degrees is a full turn plus a quarter, so the 20 x 10 page comes out 10 wide.
    EXPECT_EQ(rotateBitmap(b, 450, true).width(), 10);
}

} // namespace
