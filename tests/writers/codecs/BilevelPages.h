#pragma once
// Bilevel test pages for the codec tests: rows with 1 bits for black, each
// row followed by `padding` bytes (see scribblePadding, which fills the
// padding and the bits past the width with garbage, so a test also shows
// that an encoder ignores them), and the page makers the tests share.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace leafrun::test {

struct BilevelPage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t stride = 0;
    std::vector<std::uint8_t> data;

    BilevelPage(std::uint32_t w, std::uint32_t h, std::size_t padding = 3)
        : width(w), height(h), stride((static_cast<std::size_t>(w) + 7) / 8 + padding),
          data(stride * h, 0) {}
    std::size_t rowBytes() const { return (static_cast<std::size_t>(width) + 7) / 8; }
    std::uint8_t* row(std::uint32_t y) { return data.data() + y * stride; }
    const std::uint8_t* row(std::uint32_t y) const { return data.data() + y * stride; }
    bool get(std::uint32_t x, std::uint32_t y) const { return (row(y)[x / 8] >> (7 - x % 8)) & 1; }
    void set(std::uint32_t x, std::uint32_t y, bool black = true) {
        const auto bit = static_cast<std::uint8_t>(0x80u >> (x % 8));
        if (black)
            row(y)[x / 8] |= bit;
        else
            row(y)[x / 8] &= static_cast<std::uint8_t>(~bit);
    }
    void fill(std::uint32_t x0, std::uint32_t x1, std::uint32_t y, bool black = true) {
        for (std::uint32_t x = x0; x < std::min(x1, width); ++x)
            set(x, y, black);
    }
    // The rows packed without padding, the bits past the width cleared (the
    // form of a PBM file's samples and of libtiff's WhiteIsZero rows).
    std::vector<std::uint8_t> packed() const {
        std::vector<std::uint8_t> out(rowBytes() * height, 0);
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x)
                if (get(x, y))
                    out[y * rowBytes() + x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
        return out;
    }
    void scribblePadding(std::uint32_t seed) {
        std::mt19937 rng(seed);
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = width; x < rowBytes() * 8; ++x)
                set(x, y, rng() & 1);
            for (std::size_t i = rowBytes(); i < stride; ++i)
                row(y)[i] = static_cast<std::uint8_t>(rng());
        }
    }
    // The same pixels with `padding` bytes after each row (0: packed rows).
    BilevelPage repadded(std::size_t padding) const {
        BilevelPage p(width, height, padding);
        for (std::uint32_t y = 0; y < height; ++y)
            std::copy(row(y), row(y) + rowBytes(), p.row(y));
        return p;
    }
    BilevelPage inverted() const {
        BilevelPage p = *this;
        for (auto& b : p.data)
            b = static_cast<std::uint8_t>(~b);
        return p;
    }
};

inline BilevelPage whitePage(std::uint32_t w, std::uint32_t h) {
    return BilevelPage(w, h);
}

inline BilevelPage blackPage(std::uint32_t w, std::uint32_t h) {
    BilevelPage p(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        p.fill(0, w, y);
    return p;
}

inline BilevelPage noisePage(std::uint32_t w, std::uint32_t h, unsigned percentBlack,
                             std::uint32_t seed) {
    BilevelPage p(w, h);
    std::mt19937 rng(seed);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            p.set(x, y, rng() % 100 < percentBlack);
    return p;
}

inline BilevelPage checkerPage(std::uint32_t w, std::uint32_t h) {
    BilevelPage p(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            p.set(x, y, ((x + y) & 1) != 0);
    return p;
}

// An ordered-dither (8 x 8 Bayer) halftone of a diagonal grey ramp, as a
// scanner's halftone mode makes of a photograph: many short runs.
inline BilevelPage halftonePage(std::uint32_t w, std::uint32_t h) {
    static const int bayer[8][8] = {
        {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
        {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
        {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
        {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
    };
    BilevelPage p(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const int grey = static_cast<int>(64 * (x + y) / (w + h));
            p.set(x, y, grey > bayer[y % 8][x % 8]);
        }
    return p;
}

// Lines of glyph-like blobs (stems, bars, bowls, diagonals) in words, some
// runs long, most short, the rows of one line alike as in text; `speckle`
// adds a little scanner dust.
inline BilevelPage textPage(std::uint32_t w, std::uint32_t h, std::uint32_t seed,
                            bool speckle = false) {
    BilevelPage p(w, h);
    std::mt19937 rng(seed);
    for (std::uint32_t top = 10; top + 40 < h; top += 50) {
        std::uint32_t x = 20 + rng() % 10;
        while (x + 30 < w) {
            const std::uint32_t gw = 12 + rng() % 14;
            const std::uint32_t gh = 22 + rng() % 12;
            const std::uint32_t base = top + 34;
            switch (rng() % 4) {
            case 0: // stem with a bar
                for (std::uint32_t y = base - gh; y < base; ++y)
                    p.fill(x, x + 4, y);
                for (std::uint32_t y = base - gh / 2; y < base - gh / 2 + 3; ++y)
                    p.fill(x, x + gw, y);
                break;
            case 1: // bowl
                for (std::uint32_t y = base - gh * 2 / 3; y < base; ++y) {
                    const int dy = static_cast<int>(y) - static_cast<int>(base - gh / 3);
                    const int r = static_cast<int>(gh / 3);
                    const int half = static_cast<int>(gw / 2);
                    const int span = half * (r * r - std::min(dy * dy, r * r)) / std::max(1, r * r);
                    const std::uint32_t cx = x + gw / 2;
                    p.fill(cx - static_cast<std::uint32_t>(span),
                           cx - static_cast<std::uint32_t>(span) + 3, y);
                    p.fill(cx + static_cast<std::uint32_t>(span) - 2,
                           cx + static_cast<std::uint32_t>(span) + 1, y);
                }
                break;
            case 2: // two stems joined at the top
                for (std::uint32_t y = base - gh * 2 / 3; y < base; ++y) {
                    p.fill(x, x + 3, y);
                    p.fill(x + gw - 3, x + gw, y);
                }
                for (std::uint32_t y = base - gh * 2 / 3; y < base - gh * 2 / 3 + 3; ++y)
                    p.fill(x, x + gw, y);
                break;
            default: // diagonal
                for (std::uint32_t y = base - gh; y < base; ++y) {
                    const std::uint32_t dx = (y - (base - gh)) * gw / gh;
                    p.fill(x + dx, x + dx + 4, y);
                }
                break;
            }
            x += gw + 3 + rng() % 4;
            if (rng() % 6 == 0)
                x += 18;
        }
    }
    if (speckle)
        for (std::uint32_t k = 0; k < w * h / 2000; ++k)
            p.set(rng() % w, rng() % h);
    return p;
}

// Rows of a white run n then black, and black n then white, for every run
// length up to 200 and around every make-up code, so each code of the CCITT
// tables is used.
inline BilevelPage runLadderPage() {
    std::vector<std::uint32_t> lengths;
    for (std::uint32_t n = 0; n <= 200; ++n)
        lengths.push_back(n);
    for (std::uint32_t m = 192; m <= 2560; m += 64)
        for (std::uint32_t n : {m - 1, m, m + 1, m + 63})
            lengths.push_back(n);
    for (std::uint32_t n : {2623u, 2624u, 2625u, 5119u, 5120u, 5183u, 5184u, 5185u, 5999u})
        lengths.push_back(n);
    const std::uint32_t w = 6000;
    BilevelPage p(w, static_cast<std::uint32_t>(lengths.size() * 2));
    std::uint32_t y = 0;
    for (std::uint32_t n : lengths) {
        p.fill(n, w, y++); // white n, then black
        p.fill(0, n, y++); // black n, then white
    }
    return p;
}

} // namespace leafrun::test
