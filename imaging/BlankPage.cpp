#include "imaging/BlankPage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace leafrun {

namespace {

bool isInk(const TIEBitmap& page, int x, int y) {
    const std::uint8_t* row = page.scanline(y);
    switch (page.pixelFormat()) {
    case TIEPixelFormat::ie1g:
        return (row[x >> 3] & (0x80 >> (x & 7))) == 0;
    case TIEPixelFormat::ie8g:
        return row[x] < 128;
    case TIEPixelFormat::ie24RGB: {
        const std::uint8_t* p = row + 3 * x; // blue, green, red
        return (p[2] * 299 + p[1] * 587 + p[0] * 114) < 128 * 1000;
    }
    default: {
        const std::uint32_t rgb = page.pixelRgb(x, y);
        const int r = int(rgb >> 16 & 0xFF), g = int(rgb >> 8 & 0xFF), b = int(rgb & 0xFF);
        return (r * 299 + g * 587 + b * 114) < 128 * 1000;
    }
    }
}

int margin(int size, int dpi) {
    return std::min(dpi * 15 * 10 / 254, size * 15 / 100);
}

} // namespace

BlankScore measureBlank(const TIEBitmap& page, int dpiX, int dpiY) {
    BlankScore score;
    if (page.isEmpty())
        return score;
    dpiX = dpiX > 0 ? dpiX : 300;
    dpiY = dpiY > 0 ? dpiY : 300;
    const int x0 = margin(page.width(), dpiX), x1 = page.width() - x0;
    const int y0 = margin(page.height(), dpiY), y1 = page.height() - y0;
    const int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0)
        return score;
    // The smallest patch that counts, in pixels.
    const long long minPatch =
        std::max(1LL, (long long)(dpiX * 4 / 254) * (long long)(dpiY * 4 / 254));

    // Rows of the ink map are filled as the scan or a patch first reaches
    // them (not zeroed before: rows never reached cost no memory), so a
    // page with text is judged after its first lines.
    const std::size_t total = std::size_t(w) * std::size_t(h);
    const std::unique_ptr<std::uint8_t[]> ink(new std::uint8_t[total]);
    int filled = 0;
    const auto fillTo = [&](int last) {
        for (; filled <= last; ++filled) {
            std::uint8_t* out = ink.get() + std::size_t(filled) * std::size_t(w);
            if (page.pixelFormat() == TIEPixelFormat::ie1g) {
                // Most bytes of a page are white: eight pixels in one test.
                const std::uint8_t* row = page.scanline(y0 + filled);
                for (int x = 0; x < w;) {
                    const int px = x0 + x;
                    if ((px & 7) == 0 && x + 8 <= w && row[px >> 3] == 0xFF) {
                        std::memset(out + x, 0, 8);
                        x += 8;
                        continue;
                    }
                    out[x] = (row[px >> 3] & (0x80 >> (px & 7))) == 0;
                    ++x;
                }
            } else {
                for (int x = 0; x < w; ++x)
                    out[x] = isInk(page, x0 + x, y0 + filled);
            }
        }
    };

    // Patches by flood fill (8-connected); a visited pixel becomes 2. The
    // fill stops once the ink counted is past the limit, so the stack stays
    // small however dark the page.
    const double area = double(w) * double(h);
    const long long limit = (long long)(kBlankCoverage / 100.0 * area) + 1;
    long long counted = 0;
    std::vector<std::size_t> stack;
    for (std::size_t start = 0; start < total; ++start) {
        // The row below the scan is filled too, for the patches' first step.
        const int row = int(start / std::size_t(w));
        if (row + 1 >= filled)
            fillTo(std::min(row + 1, h - 1));
        if (ink[start] != 1) {
            const std::size_t end = std::size_t(filled) * std::size_t(w);
            const void* next = std::memchr(ink.get() + start, 1, end - start);
            if (next == nullptr) {
                start = end - 1; // on to the next row, which is filled then
                continue;
            }
            start = std::size_t(static_cast<const std::uint8_t*>(next) - ink.get());
        }
        long long patch = 0;
        stack.push_back(start);
        ink[start] = 2;
        while (!stack.empty()) {
            const std::size_t at = stack.back();
            stack.pop_back();
            ++patch;
            if (patch >= minPatch && counted + patch >= limit) {
                score.Coverage = 100.0 * double(counted + patch) / area;
                score.Blank = false;
                return score;
            }
            const int x = int(at % std::size_t(w)), y = int(at / std::size_t(w));
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                        continue;
                    if (ny >= filled)
                        fillTo(ny);
                    const std::size_t next = std::size_t(ny) * std::size_t(w) + std::size_t(nx);
                    if (ink[next] == 1) {
                        ink[next] = 2;
                        stack.push_back(next);
                    }
                }
        }
        if (patch >= minPatch)
            counted += patch;
    }
    score.Coverage = 100.0 * double(counted) / area;
    score.Blank = score.Coverage < kBlankCoverage;
    return score;
}

} // namespace leafrun
