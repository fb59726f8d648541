#pragma once
// Page bitmaps whose pixels a test can predict.

#include "imaging/TIEBitmap.h"

#include <cstddef>
#include <cstdint>

namespace leafrun::testing {

// Diagonal bands: pixel (x, y) is `light` where (x / bandWidth + y /
// bandHeight) is odd, else `dark` (0xRRGGBB, converted to `format`).
inline TIEBitmap bandedPage(TIEPixelFormat format, int width, int height, int bandWidth,
                            int bandHeight, std::uint32_t light, std::uint32_t dark) {
    TIEBitmap bitmap(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.setPixelRgb(x, y, ((x / bandWidth + y / bandHeight) % 2) ? light : dark);
    return bitmap;
}

// Every byte of the pixel area from a linear congruential generator started
// at `seed`, so each pixel (and each bit of a bilevel page) differs from its
// neighbours.
inline TIEBitmap noiseBitmap(int width, int height, TIEPixelFormat format, std::uint32_t seed = 1) {
    TIEBitmap bitmap(width, height, format);
    std::uint32_t s = seed;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.scanline(y);
        for (std::size_t i = 0; i < bitmap.usedRowBytes(); ++i) {
            s = s * 1664525u + 1013904223u;
            row[i] = std::uint8_t(s >> 24);
        }
    }
    return bitmap;
}

} // namespace leafrun::testing
