// QImage conversions keep every pixel format exactly.

#include "imaging/qt/TIEBitmapQt.h"

#include <gtest/gtest.h>

using namespace leafrun;

namespace {

// Copies bitmaps to QImage and back and expects equality for five pixel formats, then checks on
// single pixels that colour channels, mono polarity and an image with alpha come out right.
TEST(TIEBitmapQt, RoundTripsEveryFormat) {
    for (TIEPixelFormat f : {TIEPixelFormat::ie1g, TIEPixelFormat::ie8g, TIEPixelFormat::ie16g,
                             TIEPixelFormat::ie24RGB, TIEPixelFormat::ie48RGB}) {
        // The odd width leaves padding in the rows: 23 pixels of 24 bits use 69 bytes of 72.
        TIEBitmap b(23, 7, f);
        for (std::size_t i = 0; i < b.byteSize(); ++i)
            b.bits()[i] = std::uint8_t(i * 37 + 11);
        const QImage img = toQImage(b);
        EXPECT_EQ(img.width(), 23);
        EXPECT_TRUE(fromQImage(img) == b) << int(f);
    }
}

TEST(TIEBitmapQt, ColoursLandInTheirChannels) {
    TIEBitmap b(2, 1, TIEPixelFormat::ie24RGB);
    b.setPixelRgb(0, 0, 0x123456);
    b.setPixelRgb(1, 0, 0xFFFFFF);
    const QImage img = toQImage(b);
    // pixel gives 0xAARRGGBB, so the mask removes the alpha byte.
    EXPECT_EQ(img.pixel(0, 0) & 0xFFFFFF, 0x123456u);

    TIEBitmap bw(8, 1, TIEPixelFormat::ie1g);
    bw.scanline(0)[0] = 0x0F; // four black, four white
    const QImage mono = toQImage(bw);
    EXPECT_EQ(qGray(mono.pixel(0, 0)), 0);
    EXPECT_EQ(qGray(mono.pixel(7, 0)), 255);

    // A mono image whose index 1 is black still reads with 0 = black.
    QImage inverted(8, 1, QImage::Format_Mono);
    inverted.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    inverted.fill(1);
    EXPECT_EQ(fromQImage(inverted).pixelRgb(3, 0), 0u);

    QImage argb(3, 1, QImage::Format_ARGB32);
    argb.fill(qRgba(10, 20, 30, 128));
    // The alpha of 128 has no place in a 24-bit page, so the format without it is expected.
    EXPECT_EQ(fromQImage(argb).pixelFormat(), TIEPixelFormat::ie24RGB);
}

} // namespace
