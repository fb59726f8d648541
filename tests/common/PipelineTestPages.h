#pragma once
// Small pages of every stored form for the multi-thread save tests, and a
// fixed clock so that two runs write the same dates.

#include "writers/PageImage.h"
#include "writers/pdf/PdfWriter.h"

#include "tests/common/OutputCheck.h"

#include <cstdint>
#include <random>

namespace leafrun::testing {

inline LocalTimeSource fixedClock() {
    return [] { return fixedTime(); };
}

inline PageImage greyPage(int w, int h) {
    PageImage page(w, h, PagePixelFormat::Grey8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            page.row(y)[x] = static_cast<std::uint8_t>((x * 7 + y * 3) & 255);
    return page;
}

inline PageImage palettePage(int w, int h) {
    PageImage page(w, h, PagePixelFormat::Palette8);
    page.setPalette({{0, 0, 0}, {250, 20, 20}, {20, 200, 40}, {255, 255, 255}});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            page.row(y)[x] = static_cast<std::uint8_t>((x / 3 + y / 2) % 4);
    return page;
}

inline PageImage noisePage(int w, int h, unsigned seed) {
    PageImage page(w, h, PagePixelFormat::Bgr24);
    std::mt19937 rnd(seed);
    for (int y = 0; y < h; ++y)
        for (std::size_t i = 0; i < page.usedBytesPerRow(); ++i)
            page.row(y)[i] = static_cast<std::uint8_t>(rnd());
    return page;
}

} // namespace leafrun::testing
