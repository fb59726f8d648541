#pragma once
// Small pages of every stored form for the multi-thread save tests, and a
// fixed clock so that two runs write the same dates.

#include "imaging/TIEBitmap.h"
#include "imaging/TIEConvert.h"
#include "writers/pdf/PdfWriter.h"

#include "tests/common/OutputCheck.h"

#include <cstdint>
#include <random>

namespace leafrun::testing {

inline LocalTimeSource fixedClock() {
    return [] { return fixedTime(); };
}

inline TIEBitmap greyPage(int w, int h) {
    TIEBitmap page(w, h, TIEPixelFormat::ie8g);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            page.scanline(y)[x] = static_cast<std::uint8_t>((x * 7 + y * 3) & 255);
    return page;
}

// A four-colour page, made as an indexed page is read.
inline TIEBitmap palettePage(int w, int h) {
    TIEBitmap indices(w, h, TIEPixelFormat::ie8g);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            indices.scanline(y)[x] = static_cast<std::uint8_t>((x / 3 + y / 2) % 4);
    return expandPalette(indices, {{0, 0, 0}, {250, 20, 20}, {20, 200, 40}, {255, 255, 255}});
}

inline TIEBitmap noisePage(int w, int h, unsigned seed) {
    TIEBitmap page(w, h, TIEPixelFormat::ie24RGB);
    std::mt19937 rnd(seed);
    for (int y = 0; y < h; ++y)
        for (std::size_t i = 0; i < page.usedRowBytes(); ++i)
            page.scanline(y)[i] = static_cast<std::uint8_t>(rnd());
    return page;
}

} // namespace leafrun::testing
