/*
 * Converts page images between pixel formats, row by row. The rowTo functions unpack one row of a
 * view into 8-bit or 16-bit samples, grey or red-green-blue, and the 16-bit ones fall back on the
 * 8-bit ones for formats without 16-bit samples. convertPixelFormat() picks the unpacker for the
 * target and packs each row into a new bitmap, but hands bilevel targets to reduceToBilevel(),
 * which has to read the whole page before it can set a pixel. Row output arrays belong to the
 * caller and must hold width samples for grey, three times as many for colour.
 */
#include "imaging/TIEConvert.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace leafrun {

namespace {

// Goes through memcpy because a byte pointer may not be aligned for 16 bits, and reading it
// through a cast pointer would break the aliasing rules.
std::uint16_t load16(const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// The 16-bit counterpart of luminance8(). The weights add up to 1000, so three equal samples come
// back unchanged, and the largest result is 65535500 / 1000 = 65535, which still fits.
std::uint16_t luminance16(std::uint16_t r, std::uint16_t g, std::uint16_t b) {
    return static_cast<std::uint16_t>((299ull * r + 587ull * g + 114ull * b + 500ull) / 1000ull);
}

} // namespace

void rowToGrey16(const TIEBitmapView& page, int row, std::uint16_t* out) {
    const std::uint8_t* p = page.scanline(row);
    const int w = page.width;
    switch (page.format) {
    case TIEPixelFormat::ie16g:
        for (int x = 0; x < w; ++x)
            out[x] = load16(p + 2 * x);
        return;
    case TIEPixelFormat::ie48RGB:
        for (int x = 0; x < w; ++x)
            out[x] = luminance16(load16(p + 6 * x), load16(p + 6 * x + 2), load16(p + 6 * x + 4));
        return;
    default: {
        // One element more than the width, so that data() points to real storage even for a page
        // of width 0.
        std::vector<std::uint8_t> g(std::size_t(w) + 1);
        rowToGrey8(page, row, g.data());
        for (int x = 0; x < w; ++x)
            out[x] = std::uint16_t(g[std::size_t(x)] * 257);
        return;
    }
    }
}

void rowToRgb16(const TIEBitmapView& page, int row, std::uint16_t* out) {
    const int w = page.width;
    // The stored order, red first, is already the order of the output, so the row is copied as it
    // is.
    if (page.format == TIEPixelFormat::ie48RGB) {
        std::memcpy(out, page.scanline(row), std::size_t(w) * 6);
        return;
    }
    if (page.format == TIEPixelFormat::ie16g) {
        const std::uint8_t* p = page.scanline(row);
        for (int x = 0; x < w; ++x)
            out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = load16(p + 2 * x);
        return;
    }
    std::vector<std::uint8_t> rgb(std::size_t(w) * 3 + 1);
    rowToRgb8(page, row, rgb.data());
    for (std::size_t i = 0; i < std::size_t(w) * 3; ++i)
        out[i] = std::uint16_t(rgb[i] * 257);
}

// The row length of a view may differ from that of the new bitmap, hence the smaller of the two is
// copied. For 3 ie24RGB pixels the new row has 12 bytes: a source stride of 9 copies 9 and leaves
// the last 3 at the zero the constructor wrote, and a stride of 16 copies 12.
TIEBitmap copyBitmap(const TIEBitmapView& src) {
    TIEBitmap dst(src.width, src.height, src.format);
    const std::size_t n = std::min(dst.rowLength(), src.rowLength);
    for (int y = 0; y < src.height; ++y)
        std::memcpy(dst.scanline(y), src.scanline(y), n);
    return dst;
}

// Writes blue, green, red directly, without the rowTo functions. 16-bit samples are cut to their
// high byte here, whereas rowToRgb8() rounds, so the two can differ by one level: a sample of 255
// gives 0 here and 1 there.
TIEBitmap toBgr24(const TIEBitmapView& src) {
    if (src.format == TIEPixelFormat::ie24RGB)
        return copyBitmap(src);
    // Every used byte is written below; the bitmap clears the padding.
    TIEBitmap out;
    out.allocateUninitialised(src.width, src.height, TIEPixelFormat::ie24RGB);
    const auto w = static_cast<std::size_t>(src.width);
    for (int y = 0; y < src.height; ++y) {
        const std::uint8_t* s = src.scanline(y);
        std::uint8_t* d = out.scanline(y);
        switch (src.format) {
        case TIEPixelFormat::ie1g:
            for (std::size_t x = 0; x < w; ++x) {
                const std::uint8_t v = ((s[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0;
                d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = v;
            }
            break;
        case TIEPixelFormat::ie8g:
            for (std::size_t x = 0; x < w; ++x)
                d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = s[x];
            break;
        case TIEPixelFormat::ie16g:
            for (std::size_t x = 0; x < w; ++x)
                d[3 * x] = d[3 * x + 1] = d[3 * x + 2] =
                    static_cast<std::uint8_t>(load16(s + 2 * x) >> 8);
            break;
        case TIEPixelFormat::ie48RGB:
            for (std::size_t x = 0; x < w; ++x) {
                d[3 * x] = static_cast<std::uint8_t>(load16(s + 6 * x + 4) >> 8);
                d[3 * x + 1] = static_cast<std::uint8_t>(load16(s + 6 * x + 2) >> 8);
                d[3 * x + 2] = static_cast<std::uint8_t>(load16(s + 6 * x) >> 8);
            }
            break;
        // Not reached, as this format returned at the top.
        case TIEPixelFormat::ie24RGB:
            break;
        }
    }
    return out;
}

// Pages in the two accepted formats are passed through without a copy and holder stays untouched.
// Otherwise the result looks into holder, so holder must live as long as the view and must not be
// changed meanwhile.
TIEBitmapView bilevelOrBgr24(const TIEBitmapView& page, TIEBitmap& holder) {
    if (page.format == TIEPixelFormat::ie1g || page.format == TIEPixelFormat::ie24RGB)
        return page;
    holder = toBgr24(page);
    return holder;
}

// Reads one byte per pixel as the index, so the view has to be in an 8-bit format. An index past
// the end of the palette takes a default-constructed entry instead of reading out of bounds.
TIEBitmap expandPalette(const TIEBitmapView& indices, const std::vector<PaletteEntry>& palette) {
    TIEBitmap out;
    out.allocateUninitialised(indices.width, indices.height, TIEPixelFormat::ie24RGB);
    const auto w = static_cast<std::size_t>(indices.width);
    for (int y = 0; y < indices.height; ++y) {
        const std::uint8_t* s = indices.scanline(y);
        std::uint8_t* d = out.scanline(y);
        for (std::size_t x = 0; x < w; ++x) {
            const PaletteEntry e = s[x] < palette.size() ? palette[s[x]] : PaletteEntry();
            d[3 * x] = e.b;
            d[3 * x + 1] = e.g;
            d[3 * x + 2] = e.r;
        }
    }
    return out;
}

// Output is red, green, blue, the reverse of the byte order in ie24RGB; code that writes the row
// back to such a bitmap has to swap it again, as convertPixelFormat() does.
void rowToRgb8(const TIEBitmapView& page, int row, std::uint8_t* rgb) {
    const std::uint8_t* p = page.scanline(row);
    const int w = page.width;
    switch (page.format) {
    case TIEPixelFormat::ie1g:
        for (int x = 0; x < w; ++x) {
            const std::uint8_t v = (p[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            rgb[3 * x] = rgb[3 * x + 1] = rgb[3 * x + 2] = v;
        }
        return;
    case TIEPixelFormat::ie8g:
        for (int x = 0; x < w; ++x)
            rgb[3 * x] = rgb[3 * x + 1] = rgb[3 * x + 2] = p[x];
        return;
    case TIEPixelFormat::ie16g:
        for (int x = 0; x < w; ++x)
            rgb[3 * x] = rgb[3 * x + 1] = rgb[3 * x + 2] = sample16To8(load16(p + 2 * x));
        return;
    case TIEPixelFormat::ie24RGB:
        for (int x = 0; x < w; ++x) {
            rgb[3 * x] = p[3 * x + 2];
            rgb[3 * x + 1] = p[3 * x + 1];
            rgb[3 * x + 2] = p[3 * x];
        }
        return;
    case TIEPixelFormat::ie48RGB:
        // Source and output share the channel order, so the row is treated as 3 * w independent
        // samples.
        for (int i = 0; i < 3 * w; ++i)
            rgb[i] = sample16To8(load16(p + 2 * i));
        return;
    }
}

void rowToGrey8(const TIEBitmapView& page, int row, std::uint8_t* grey) {
    const std::uint8_t* p = page.scanline(row);
    const int w = page.width;
    switch (page.format) {
    case TIEPixelFormat::ie1g:
        for (int x = 0; x < w; ++x)
            grey[x] = (p[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        return;
    case TIEPixelFormat::ie8g:
        std::memcpy(grey, p, std::size_t(w));
        return;
    case TIEPixelFormat::ie16g:
        for (int x = 0; x < w; ++x)
            grey[x] = sample16To8(load16(p + 2 * x));
        return;
    case TIEPixelFormat::ie24RGB:
        for (int x = 0; x < w; ++x)
            grey[x] = luminance8(p[3 * x + 2], p[3 * x + 1], p[3 * x]);
        return;
    // The weighting is done at 16 bits and the result reduced afterwards, so the channels are not
    // rounded to 8 bits first.
    case TIEPixelFormat::ie48RGB:
        for (int x = 0; x < w; ++x)
            grey[x] = sample16To8(
                luminance16(load16(p + 6 * x), load16(p + 6 * x + 2), load16(p + 6 * x + 4)));
        return;
    }
}

// A source already in the target format is copied, even for ie1g. The new bitmap starts zeroed and
// the loop writes pixel bytes only, which keeps the row padding at zero.
TIEBitmap convertPixelFormat(const TIEBitmapView& src, TIEPixelFormat target) {
    if (src.format == target)
        return copyBitmap(src);
    if (target == TIEPixelFormat::ie1g)
        return reduceToBilevel(src);
    TIEBitmap dst(src.width, src.height, target);
    const int w = src.width;
    // Scratch rows shared by all iterations, large enough for three samples per pixel. 16-bit rows
    // are built here and then copied, since the bitmap hands out byte pointers.
    std::vector<std::uint8_t> tmp8(std::size_t(w) * 3 + 4);
    std::vector<std::uint16_t> tmp16(std::size_t(w) * 3 + 4);
    for (int y = 0; y < src.height; ++y) {
        std::uint8_t* d = dst.scanline(y);
        switch (target) {
        case TIEPixelFormat::ie8g:
            rowToGrey8(src, y, d);
            break;
        case TIEPixelFormat::ie16g:
            rowToGrey16(src, y, tmp16.data());
            std::memcpy(d, tmp16.data(), std::size_t(w) * 2);
            break;
        case TIEPixelFormat::ie24RGB:
            rowToRgb8(src, y, tmp8.data());
            for (int x = 0; x < w; ++x) {
                d[3 * x] = tmp8[std::size_t(3 * x + 2)];
                d[3 * x + 1] = tmp8[std::size_t(3 * x + 1)];
                d[3 * x + 2] = tmp8[std::size_t(3 * x)];
            }
            break;
        case TIEPixelFormat::ie48RGB:
            rowToRgb16(src, y, tmp16.data());
            std::memcpy(d, tmp16.data(), std::size_t(w) * 6);
            break;
        case TIEPixelFormat::ie1g:
            break;
        }
    }
    return dst;
}

TIEBitmap reduceToBilevel(const TIEBitmapView& src) {
    if (src.format == TIEPixelFormat::ie1g)
        return copyBitmap(src);
    const int w = src.width, h = src.height;
    TIEBitmap dst(w, h, TIEPixelFormat::ie1g);
    std::vector<std::uint8_t> rgb(std::size_t(w) * 3 + 4);

    // Up to three distinct colours and the luminance histogram in one pass.
    std::uint32_t colours[3];
    // Stops counting at 3, which stands for more than two. Colours are compared after reduction to
    // 8 bits, so 16-bit shades that round to the same value count as one.
    int nColours = 0;
    std::array<std::uint64_t, 256> hist{};
    for (int y = 0; y < h; ++y) {
        rowToRgb8(src, y, rgb.data());
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* c = &rgb[std::size_t(3 * x)];
            const std::uint32_t v = std::uint32_t(c[0]) << 16 | std::uint32_t(c[1]) << 8 | c[2];
            if (nColours < 3) {
                bool known = false;
                for (int i = 0; i < nColours; ++i)
                    known = known || colours[i] == v;
                if (!known)
                    colours[nColours++] = v;
            }
            ++hist[luminance8(c[0], c[1], c[2])];
        }
    }

    auto lumOf = [](std::uint32_t v) {
        return luminance8(std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v));
    };
    // With two colours the page is split by colour and not by brightness. A page of grey 200 and
    // 255 turns into black and white, whereas a fixed threshold of 128 would make it entirely
    // white.
    if (nColours == 2) {
        // The lighter colour becomes white; equal luminance keeps the first
        // colour met as black.
        const std::uint32_t white =
            lumOf(colours[1]) >= lumOf(colours[0]) ? colours[1] : colours[0];
        for (int y = 0; y < h; ++y) {
            rowToRgb8(src, y, rgb.data());
            std::uint8_t* d = dst.scanline(y);
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* c = &rgb[std::size_t(3 * x)];
                const std::uint32_t v = std::uint32_t(c[0]) << 16 | std::uint32_t(c[1]) << 8 | c[2];
                // The bitmap starts out black, so just the white bits are set.
                if (v == white)
                    d[x >> 3] = std::uint8_t(d[x >> 3] | (0x80 >> (x & 7)));
            }
        }
        return dst;
    }

    int threshold = 128; // one-colour page: black below mid grey
    if (nColours > 2) {
        // Otsu: the level that maximises the between-class variance.
        std::uint64_t total = 0;
        double sumAll = 0;
        for (int i = 0; i < 256; ++i) {
            total += hist[std::size_t(i)];
            sumAll += double(i) * double(hist[std::size_t(i)]);
        }
        // Levels up to t form the dark class with weight wB, the rest the light class with weight
        // wF. Take three pixels of 10, 20 and 200, so sumAll is 230. At t = 10 the means are 10
        // and 110, giving 1 * 2 * 100 * 100 = 20000; at t = 20 they are 15 and 200, giving 2 * 1 *
        // 185 * 185 = 68450. The threshold becomes 21, and 10 and 20 turn black.
        double sumB = 0, best = -1;
        std::uint64_t wB = 0;
        for (int t = 0; t < 256; ++t) {
            wB += hist[std::size_t(t)];
            // No pixel is this dark yet, and the mean below would divide by zero.
            if (wB == 0)
                continue;
            const std::uint64_t wF = total - wB;
            // The light class is empty from here on. When differing colours share one luminance,
            // this ends the search before a level is scored and the threshold stays 128.
            if (wF == 0)
                break;
            sumB += double(t) * double(hist[std::size_t(t)]);
            const double mB = sumB / double(wB), mF = (sumAll - sumB) / double(wF);
            const double between = double(wB) * double(wF) * (mB - mF) * (mB - mF);
            // Strictly greater, so among equal scores the lowest level wins. Levels that no pixel
            // has repeat the score of the level before them and change nothing.
            if (between > best) {
                best = between;
                threshold = t + 1; // levels up to t are black
            }
        }
    }
    std::vector<std::uint8_t> grey(std::size_t(w) + 4);
    for (int y = 0; y < h; ++y) {
        rowToGrey8(src, y, grey.data());
        std::uint8_t* d = dst.scanline(y);
        for (int x = 0; x < w; ++x)
            if (grey[std::size_t(x)] >= threshold)
                d[x >> 3] = std::uint8_t(d[x >> 3] | (0x80 >> (x & 7)));
    }
    return dst;
}

// Tells whether the page can be stored as grey without losing colour. The three channels must
// match exactly in every pixel, so one that is off by a single level makes the page a colour page,
// and the scan ends there. Formats without colour channels, and pages without pixels, give true.
bool isGreyPage(const TIEBitmapView& page) {
    const int w = page.width;
    if (page.format == TIEPixelFormat::ie24RGB) {
        for (int y = 0; y < page.height; ++y) {
            const std::uint8_t* p = page.scanline(y);
            for (int x = 0; x < w; ++x)
                if (p[3 * x] != p[3 * x + 1] || p[3 * x] != p[3 * x + 2])
                    return false;
        }
        return true;
    }
    if (page.format == TIEPixelFormat::ie48RGB) {
        for (int y = 0; y < page.height; ++y) {
            const std::uint8_t* p = page.scanline(y);
            for (int x = 0; x < w; ++x)
                if (std::memcmp(p + 6 * x, p + 6 * x + 2, 2) != 0 ||
                    std::memcmp(p + 6 * x, p + 6 * x + 4, 2) != 0)
                    return false;
        }
        return true;
    }
    return true;
}

void invertBitmap(TIEBitmap& page) {
    // Every format stores intensities, so the negative is the bitwise
    // complement of every sample.
    // The size is read once: byte stores may alias it, which would keep the
    // compiler from vectorising the loop.
    std::uint8_t* p = page.bits();
    const std::size_t size = page.byteSize();
    // Complementing byte by byte also suits 16-bit samples in either byte order: 0x1234 becomes
    // 0xEDCB, which is 65535 minus the old value. A second call restores the page.
    for (std::size_t i = 0; i < size; ++i)
        p[i] = std::uint8_t(~p[i]);
}

} // namespace leafrun
