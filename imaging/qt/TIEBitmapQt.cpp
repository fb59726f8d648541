/*
 * Copies pixels between the two image classes one row at a time, because each side may pad its
 * rows differently. Both functions switch on the source's format and allocate the result in the
 * matching one. Grey rows are plain byte copies, 24-bit rows swap red and blue, and 64-bit rows
 * gain or lose a fourth sample. Bilevel input from Qt may also need its bits inverted.
 */
#include "imaging/qt/TIEBitmapQt.h"

#include <cstring>

namespace leafrun {

QImage toQImage(const TIEBitmap& b) {
    const int w = b.width(), h = b.height();
    switch (b.pixelFormat()) {
    case TIEPixelFormat::ie1g: {
        QImage img(w, h, QImage::Format_Mono);
        // Bit value 0 must show black and 1 white, so the rows can be copied without inverting
        // them.
        img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        for (int y = 0; y < h; ++y)
            std::memcpy(img.scanLine(y), b.scanline(y), b.usedRowBytes());
        return img;
    }
    case TIEPixelFormat::ie8g: {
        QImage img(w, h, QImage::Format_Grayscale8);
        for (int y = 0; y < h; ++y)
            std::memcpy(img.scanLine(y), b.scanline(y), std::size_t(w));
        return img;
    }
    case TIEPixelFormat::ie16g: {
        QImage img(w, h, QImage::Format_Grayscale16);
        for (int y = 0; y < h; ++y)
            std::memcpy(img.scanLine(y), b.scanline(y), std::size_t(w) * 2);
        return img;
    }
    case TIEPixelFormat::ie24RGB: {
        QImage img(w, h, QImage::Format_RGB888);
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* s = b.scanline(y);
            uchar* d = img.scanLine(y);
            for (int x = 0; x < w; ++x) {
                // The bitmap stores blue, green, red; Format_RGB888 wants red first.
                d[3 * x] = s[3 * x + 2];
                d[3 * x + 1] = s[3 * x + 1];
                d[3 * x + 2] = s[3 * x];
            }
        }
        return img;
    }
    case TIEPixelFormat::ie48RGB: {
        QImage img(w, h, QImage::Format_RGBX64);
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* s = b.scanline(y);
            auto* d = reinterpret_cast<quint16*>(img.scanLine(y));
            for (int x = 0; x < w; ++x) {
                // The three 16-bit samples are already in Qt's order, so six bytes move as they
                // are; the fourth sample is set to opaque.
                std::memcpy(d + 4 * x, s + 6 * x, 6);
                d[4 * x + 3] = 0xFFFF;
            }
        }
        return img;
    }
    }
    // Reached only for a format value outside the cases above; the result is a null image.
    return {};
}

TIEBitmap fromQImage(const QImage& image) {
    const int w = image.width(), h = image.height();
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: {
        // Puts the leftmost pixel in the top bit for both mono formats, so one loop serves them.
        const QImage mono = image.convertToFormat(QImage::Format_Mono);
        // Which index is the lighter colour decides where the 1 bits go.
        const auto table = mono.colorTable();
        // With a table of white then black, qGray gives 0 for index 1 against 255 for index 0, so
        // the bits are inverted: 0xF0 becomes 0x0F. Equal colours or a table of fewer than two
        // entries leave the bits as they are.
        const bool oneIsWhite = table.size() < 2 || qGray(table.value(1)) >= qGray(table.value(0));
        TIEBitmap b(w, h, TIEPixelFormat::ie1g);
        for (int y = 0; y < h; ++y) {
            const uchar* s = mono.constScanLine(y);
            std::uint8_t* d = b.scanline(y);
            for (std::size_t i = 0; i < b.usedRowBytes(); ++i)
                d[i] = oneIsWhite ? s[i] : std::uint8_t(~s[i]);
        }
        return b;
    }
    case QImage::Format_Grayscale8: {
        TIEBitmap b(w, h, TIEPixelFormat::ie8g);
        for (int y = 0; y < h; ++y)
            std::memcpy(b.scanline(y), image.constScanLine(y), std::size_t(w));
        return b;
    }
    case QImage::Format_Grayscale16: {
        TIEBitmap b(w, h, TIEPixelFormat::ie16g);
        for (int y = 0; y < h; ++y)
            std::memcpy(b.scanline(y), image.constScanLine(y), std::size_t(w) * 2);
        return b;
    }
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied: {
        // One conversion brings all three layouts to four samples per pixel, of which the loop
        // keeps the first three.
        const QImage rgbx = image.convertToFormat(QImage::Format_RGBX64);
        TIEBitmap b(w, h, TIEPixelFormat::ie48RGB);
        for (int y = 0; y < h; ++y) {
            const auto* s = reinterpret_cast<const quint16*>(rgbx.constScanLine(y));
            std::uint8_t* d = b.scanline(y);
            for (int x = 0; x < w; ++x)
                std::memcpy(d + 6 * x, s + 4 * x, 6);
        }
        return b;
    }
    default: {
        // Indexed, 32-bit and other layouts are left to Qt to convert, so the loop below handles
        // only one.
        const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
        TIEBitmap b(w, h, TIEPixelFormat::ie24RGB);
        for (int y = 0; y < h; ++y) {
            const uchar* s = rgb.constScanLine(y);
            std::uint8_t* d = b.scanline(y);
            for (int x = 0; x < w; ++x) {
                d[3 * x] = s[3 * x + 2];
                d[3 * x + 1] = s[3 * x + 1];
                d[3 * x + 2] = s[3 * x];
            }
        }
        return b;
    }
    }
}

} // namespace leafrun
