/*
 * Turns, crops, shrinks and merges page bitmaps, putting each result in a new bitmap and leaving
 * the inputs untouched. Bilevel pages mostly take a path of their own on packed bytes, where bits8
 * fetches eight pixels from any position and clearTailBits keeps the padding past the width at
 * zero. Other formats are moved as whole pixels, and averaging or blending works per sample at the
 * format's own depth, except in reducedCopy, which delivers 8-bit samples. mergeLayer first
 * converts page and layer to one common format chosen by widerFormat.
 */
#include "imaging/ImageProcessing.h"

#include "imaging/TIEConvert.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace leafrun {

namespace {

// Eight bits of a bilevel row starting at pixel `pos`, leftmost in the most
// significant bit; pixels outside 0..width-1 read as 0.
std::uint8_t bits8(const std::uint8_t* row, int width, int pos) {
    // All eight pixels lie inside the row, so whole bytes can be combined. Position 3 gives
    // (row[0] << 3) | (row[1] >> 5). An aligned position returns early because it needs no second
    // byte, which at the end of the row might not exist.
    if (pos >= 0 && pos + 8 <= width) {
        const int byte = pos >> 3, shift = pos & 7;
        if (shift == 0)
            return row[byte];
        return std::uint8_t((row[byte] << shift) | (row[byte + 1] >> (8 - shift)));
    }
    std::uint8_t v = 0;
    // Slow path for a window that sticks out on either side. With width 10, position 8 yields
    // pixels 8 and 9 in the top two bits and zeros below; position -6 yields pixels 0 and 1 in the
    // lowest two bits.
    for (int i = 0; i < 8; ++i) {
        const int x = pos + i;
        if (x >= 0 && x < width && (row[x >> 3] & (0x80 >> (x & 7))))
            v = std::uint8_t(v | (0x80 >> i));
    }
    return v;
}

// Clears the bits past the width in the last used byte of every row.
void clearTailBits(TIEBitmap& b) {
    // A width that is a multiple of 8 must leave early: the mask below would come out as 0 and
    // wipe a full byte of pixels. It also keeps a zero width from reaching the subtraction.
    const int tail = b.width() & 7;
    if (b.pixelFormat() != TIEPixelFormat::ie1g || tail == 0)
        return;
    const std::size_t last = b.usedRowBytes() - 1;
    // For width 10 the tail is 2 and the mask 0xC0, which keeps the two leftmost pixels.
    const std::uint8_t mask = std::uint8_t(0xFF << (8 - tail));
    for (int y = 0; y < b.height(); ++y)
        b.scanline(y)[last] &= mask;
}

// Transposes an 8 x 8 bit matrix held one row per byte, row 0 in the most
// significant byte, column 0 in each byte's most significant bit.
std::uint64_t transpose8(std::uint64_t x) {
    // Works in three rounds of swaps across the diagonal: single bits within 2 x 2 blocks, then 2
    // x 2 blocks within 4 x 4, then 4 x 4 blocks within the whole. In each round t holds the bits
    // that differ between the two places, so XORing it into both exchanges them without a branch.
    std::uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x = x ^ t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x = x ^ t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    x = x ^ t ^ (t << 28);
    return x;
}

// Maps a byte to its mirror image, such as 0x06 to 0x60. The table is built once, on the first
// call, and shared afterwards.
const std::array<std::uint8_t, 256>& reversedBits() {
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> t{};
        for (int v = 0; v < 256; ++v) {
            int r = 0;
            for (int i = 0; i < 8; ++i)
                if (v & (1 << i))
                    r |= 0x80 >> i;
            t[std::size_t(v)] = std::uint8_t(r);
        }
        return t;
    }();
    return table;
}

// Expects turns already reduced to 1, 2 or 3; anything other than 1 or 2 is handled as 3.
TIEBitmap rotateBilevel(const TIEBitmap& src, int turns) {
    const int w = src.width(), h = src.height();
    if (turns == 2) {
        TIEBitmap dst(w, h, TIEPixelFormat::ie1g);
        const auto& rev = reversedBits();
        const int bytes = int(dst.usedRowBytes());
        // Half turn: rows are taken bottom up and each row is read from its right end. Destination
        // byte bx covers source columns w - 8 - 8 bx to w - 1 - 8 bx in reverse, hence the table.
        // With w = 10, byte 1 starts at -6; after reversal pixel 1 lands at x = 8 and pixel 0 at x
        // = 9.
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* s = src.scanline(h - 1 - y);
            std::uint8_t* d = dst.scanline(y);
            for (int bx = 0; bx < bytes; ++bx)
                d[bx] = rev[bits8(s, w, w - 8 - 8 * bx)];
        }
        clearTailBits(dst);
        return dst;
    }
    // Quarter turns: 8 x 8 blocks transposed at a time. The destination is
    // h wide and w high.
    TIEBitmap dst(h, w, TIEPixelFormat::ie1g);
    const int dstBytes = int(dst.usedRowBytes());
    for (int y0 = 0; y0 < w; y0 += 8) {
        for (int bx = 0; bx < dstBytes; ++bx) {
            std::uint64_t m = 0;
            for (int j = 0; j < 8; ++j) {
                // Destination column x = 8 bx + j comes from one source row.
                const int x = 8 * bx + j;
                std::uint8_t s = 0;
                // Destination columns past the source height stay zero, which also keeps scanline
                // from being asked for a row that does not exist.
                if (x < h) {
                    if (turns == 1) // dst(x, y) = src(w - 1 - y, x)
                        s = bits8(src.scanline(x), w, w - 8 - y0);
                    else // dst(x, y) = src(y, h - 1 - x)
                        s = bits8(src.scanline(h - 1 - x), w, y0);
                }
                m |= std::uint64_t(s) << (8 * (7 - j));
            }
            m = transpose8(m);
            for (int i = 0; i < 8; ++i) {
                // Row i of the transposed block is source column y0 + i
                // (turns 3) or w - 8 - y0 + i (turns 1, read bottom up).
                const int y = turns == 1 ? y0 + 7 - i : y0 + i;
                // The last block may reach past the destination's w rows. With w = 10, turns 1 and
                // y0 = 8, the read starts at column -6, so i = 0 to 5 map to rows 15 to 10 and are
                // skipped, while i = 6 puts source column 0 in row 9.
                if (y < w)
                    dst.scanline(y)[bx] = std::uint8_t(m >> (8 * (7 - i)));
            }
        }
    }
    clearTailBits(dst);
    return dst;
}

template <std::size_t N> struct Pixel { std::uint8_t b[N]; };

// N must equal the bytes per pixel of src. Pixels are copied whole, so the order of samples within
// a pixel survives the turn.
template <std::size_t N> TIEBitmap rotateBytes(const TIEBitmap& src, int turns) {
    const int w = src.width(), h = src.height();
    const bool swap = turns != 2;
    TIEBitmap dst(swap ? h : w, swap ? w : h, src.pixelFormat());
    const int dw = dst.width(), dh = dst.height();
    // Signed on purpose, since the step through the source is negative for two of the three turns.
    const std::ptrdiff_t row = std::ptrdiff_t(src.rowLength());
    constexpr std::ptrdiff_t n = std::ptrdiff_t(N);
    constexpr int kBlock = 64; // keeps the source rows of a block in cache
    for (int by = 0; by < dh; by += kBlock) {
        const int ey = std::min(dh, by + kBlock);
        for (int bx = 0; bx < dw; bx += kBlock) {
            const int ex = std::min(dw, bx + kBlock);
            for (int y = by; y < ey; ++y) {
                std::uint8_t* d = dst.scanline(y) + N * std::size_t(bx);
                // Source of (bx, y) and the step from one destination pixel
                // to the next.
                const std::uint8_t* s;
                // A quarter turn walks up or down a source column while the destination moves
                // right, so the step is a whole row; a half turn walks backwards along one row.
                // For turns 1, destination (0, 0) starts at the source's top right corner.
                std::ptrdiff_t step;
                if (turns == 1) { // dst(x, y) = src(w - 1 - y, x)
                    s = src.scanline(bx) + n * (w - 1 - y);
                    step = row;
                } else if (turns == 3) { // dst(x, y) = src(y, h - 1 - x)
                    s = src.scanline(h - 1 - bx) + n * y;
                    step = -row;
                } else { // dst(x, y) = src(w - 1 - x, h - 1 - y)
                    s = src.scanline(h - 1 - y) + n * (w - 1 - bx);
                    step = -n;
                }
                for (int x = bx; x < ex; ++x, d += N, s += step)
                    std::memcpy(d, s, N);
            }
        }
    }
    return dst;
}

std::size_t bytesPerPixel(TIEPixelFormat f) {
    return std::size_t(bitsPerPixel(f) / 8);
}

} // namespace

TIEBitmap rotateQuarterTurns(const TIEBitmap& page, int turns) {
    // The % operator keeps the sign of its left operand, so 4 is added before the second
    // reduction: -1 becomes 3 and 5 becomes 1.
    turns = ((turns % 4) + 4) % 4;
    if (turns == 0)
        return copyBitmap(page);
    switch (page.pixelFormat()) {
    case TIEPixelFormat::ie1g:
        return rotateBilevel(page, turns);
    case TIEPixelFormat::ie8g:
        return rotateBytes<1>(page, turns);
    case TIEPixelFormat::ie16g:
        return rotateBytes<2>(page, turns);
    case TIEPixelFormat::ie24RGB:
        return rotateBytes<3>(page, turns);
    case TIEPixelFormat::ie48RGB:
        return rotateBytes<6>(page, turns);
    }
    // Reached only for a format value outside the cases above; the page comes back unturned.
    return copyBitmap(page);
}

// The rectangle is clipped to the page, so the result can be smaller than asked: x = -5 with width
// 20 keeps columns 0 to 14. A negative size counts as zero, and a rectangle that misses the page
// gives a default-constructed bitmap. The right and bottom edges are added in 64 bits so that
// large arguments cannot overflow.
TIEBitmap cropBitmap(const TIEBitmap& page, int x, int y, int width, int height) {
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = int(std::min<long long>(page.width(), (long long)x + std::max(width, 0)));
    const int y1 = int(std::min<long long>(page.height(), (long long)y + std::max(height, 0)));
    if (x1 <= x0 || y1 <= y0)
        return {};
    TIEBitmap dst(x1 - x0, y1 - y0, page.pixelFormat());
    if (page.pixelFormat() == TIEPixelFormat::ie1g) {
        const int bytes = int(dst.usedRowBytes());
        for (int row = 0; row < dst.height(); ++row) {
            const std::uint8_t* s = page.scanline(y0 + row);
            std::uint8_t* d = dst.scanline(row);
            // Passing x1 as the row width makes pixels to the right of the crop read as 0, so none
            // of them leak into the last byte.
            for (int bx = 0; bx < bytes; ++bx)
                d[bx] = bits8(s, x1, x0 + 8 * bx);
        }
        clearTailBits(dst);
        return dst;
    }
    const std::size_t bpp = bytesPerPixel(page.pixelFormat());
    for (int row = 0; row < dst.height(); ++row)
        std::memcpy(dst.scanline(row), page.scanline(y0 + row) + bpp * std::size_t(x0),
                    bpp * std::size_t(dst.width()));
    return dst;
}

TIEBitmap halveBitmap(const TIEBitmapView& page) {
    const int w = page.width, h = page.height;
    // Rounds up so that an odd last column or row is kept: width 5 becomes 3.
    const int hw = (w + 1) / 2, hh = (h + 1) / 2;
    const TIEPixelFormat f =
        page.format == TIEPixelFormat::ie1g ? TIEPixelFormat::ie8g : page.format;
    TIEBitmap dst(hw, hh, f);
    if (hw == 0 || hh == 0)
        return dst;
    for (int y = 0; y < hh; ++y) {
        // With an odd height the last row is paired with itself, as the last column is below. For
        // h = 5 and y = 2 both rows are 4, so the divisor can stay 4 everywhere.
        const int r0 = 2 * y, r1 = std::min(2 * y + 1, h - 1);
        const std::uint8_t* a = page.scanline(r0);
        const std::uint8_t* b = page.scanline(r1);
        std::uint8_t* d = dst.scanline(y);
        switch (page.format) {
        case TIEPixelFormat::ie1g:
            for (int x = 0; x < hw; ++x) {
                const int c0 = 2 * x, c1 = std::min(2 * x + 1, w - 1);
                auto bit = [](const std::uint8_t* r, int c) {
                    return (r[c >> 3] >> (7 - (c & 7))) & 1;
                };
                const int sum = bit(a, c0) + bit(a, c1) + bit(b, c0) + bit(b, c1);
                // Zero to four set bits give 0, 64, 128, 191 and 255. This is why a bilevel page
                // comes out as 8-bit grey.
                d[x] = std::uint8_t((sum * 255 + 2) / 4);
            }
            break;
        case TIEPixelFormat::ie8g:
        case TIEPixelFormat::ie24RGB: {
            const int n = page.format == TIEPixelFormat::ie8g ? 1 : 3;
            for (int x = 0; x < hw; ++x) {
                const int c0 = 2 * x * n, c1 = std::min(2 * x + 1, w - 1) * n;
                for (int k = 0; k < n; ++k)
                    d[x * n + k] =
                        std::uint8_t((a[c0 + k] + a[c1 + k] + b[c0 + k] + b[c1 + k] + 2) / 4);
            }
            break;
        }
        case TIEPixelFormat::ie16g:
        case TIEPixelFormat::ie48RGB: {
            const int n = page.format == TIEPixelFormat::ie16g ? 1 : 3;
            // Samples go through memcpy because a byte pointer need not be aligned for 16-bit
            // access. They are widened to 32 bits so that the sum of four cannot overflow.
            auto ld = [](const std::uint8_t* p, int i) {
                std::uint16_t v;
                std::memcpy(&v, p + 2 * i, 2);
                return std::uint32_t(v);
            };
            for (int x = 0; x < hw; ++x) {
                const int c0 = 2 * x * n, c1 = std::min(2 * x + 1, w - 1) * n;
                for (int k = 0; k < n; ++k) {
                    const std::uint16_t v = std::uint16_t(
                        (ld(a, c0 + k) + ld(a, c1 + k) + ld(b, c0 + k) + ld(b, c1 + k) + 2) / 4);
                    std::memcpy(d + 2 * (x * n + k), &v, 2);
                }
            }
            break;
        }
        }
    }
    return dst;
}

// Shrinks by averaging the block of source pixels behind each output pixel. An empty page or limit
// gives a 0 x 0 bitmap that still has the format a real result would have.
TIEBitmap reducedCopy(const TIEBitmapView& page, int maxWidth, int maxHeight) {
    const int w = page.width, h = page.height;
    const bool colour = pixelKind(page.format) == PixelKind::colour;
    const TIEPixelFormat f = colour ? TIEPixelFormat::ie24RGB : TIEPixelFormat::ie8g;
    if (w <= 0 || h <= 0 || maxWidth <= 0 || maxHeight <= 0)
        return TIEBitmap(0, 0, f);
    // One factor for both directions keeps the proportions, and the 1.0 prevents enlarging. A 2000
    // x 1000 page with limits of 300 x 300 gets 0.15 and becomes 300 x 150. The next line keeps
    // very thin pages at least one pixel wide and high.
    const double scale = std::min({1.0, double(maxWidth) / w, double(maxHeight) / h});
    const int ow = std::max(1, int(w * scale + 0.5)), oh = std::max(1, int(h * scale + 0.5));
    const int n = colour ? 3 : 1;
    TIEBitmap dst(ow, oh, f);
    std::vector<std::uint8_t> row(std::size_t(w) * 3 + 4);
    std::vector<std::uint32_t> sums(std::size_t(ow) * std::size_t(n));
    // Source column ranges of the output columns.
    std::vector<int> colStart(std::size_t(ow) + 1);
    // Neighbouring ranges share a boundary, so each source column is counted exactly once. Width
    // 10 reduced to 4 gives the boundaries 0, 2, 5, 7, 10.
    for (int x = 0; x <= ow; ++x)
        colStart[std::size_t(x)] = int((long long)x * w / ow);
    for (int oy = 0; oy < oh; ++oy) {
        const int y0 = int((long long)oy * h / oh),
                  y1 = std::max(y0 + 1, int((long long)(oy + 1) * h / oh));
        // The sums cover one output row at a time and must restart from zero for the next.
        std::fill(sums.begin(), sums.end(), 0u);
        for (int y = y0; y < y1; ++y) {
            if (colour)
                rowToRgb8(page, y, row.data());
            else
                rowToGrey8(page, y, row.data());
            for (int ox = 0; ox < ow; ++ox) {
                const int x0 = colStart[std::size_t(ox)],
                          x1 = std::max(x0 + 1, colStart[std::size_t(ox) + 1]);
                for (int x = x0; x < x1; ++x)
                    for (int k = 0; k < n; ++k)
                        sums[std::size_t(ox * n + k)] += row[std::size_t(x * n + k)];
            }
        }
        std::uint8_t* d = dst.scanline(oy);
        for (int ox = 0; ox < ow; ++ox) {
            const int x0 = colStart[std::size_t(ox)],
                      x1 = std::max(x0 + 1, colStart[std::size_t(ox) + 1]);
            // Must use the same ranges as the summing loop, or the average is wrong. Both ranges
            // are at least 1 long, so the division below never meets zero.
            const std::uint32_t count = std::uint32_t((x1 - x0) * (y1 - y0));
            for (int k = 0; k < n; ++k) {
                // Adding half the count rounds to nearest: a sum of 1000 over 6 pixels gives 1003
                // / 6 = 167.
                const std::uint32_t v = (sums[std::size_t(ox * n + k)] + count / 2) / count;
                // rowToRgb8 gives red, green, blue; the bitmap stores blue first.
                d[ox * n + (colour ? 2 - k : k)] = std::uint8_t(v);
            }
        }
    }
    return dst;
}

PixelKind pixelKind(TIEPixelFormat format) {
    switch (format) {
    case TIEPixelFormat::ie1g:
        return PixelKind::bilevel;
    case TIEPixelFormat::ie8g:
    case TIEPixelFormat::ie16g:
        return PixelKind::grey;
    case TIEPixelFormat::ie24RGB:
    case TIEPixelFormat::ie48RGB:
        return PixelKind::colour;
    }
    return PixelKind::colour;
}

TIEPixelFormat widerFormat(TIEPixelFormat a, TIEPixelFormat b) {
    // Relies on PixelKind being declared in the order bilevel, grey, colour.
    const PixelKind kind = std::max(pixelKind(a), pixelKind(b));
    // Depth is judged apart from kind, so neither side loses any: 16-bit grey with 24-bit colour
    // gives 48-bit colour.
    const bool deep = a == TIEPixelFormat::ie16g || a == TIEPixelFormat::ie48RGB ||
                      b == TIEPixelFormat::ie16g || b == TIEPixelFormat::ie48RGB;
    switch (kind) {
    case PixelKind::bilevel:
        return TIEPixelFormat::ie1g;
    case PixelKind::grey:
        return deep ? TIEPixelFormat::ie16g : TIEPixelFormat::ie8g;
    case PixelKind::colour:
        return deep ? TIEPixelFormat::ie48RGB : TIEPixelFormat::ie24RGB;
    }
    return TIEPixelFormat::ie24RGB;
}

TIEBitmap mergeLayer(const TIEBitmap& page, const FloatingLayer& layer) {
    const TIEPixelFormat f = widerFormat(page.pixelFormat(), layer.bitmap.pixelFormat());
    TIEBitmap out = convertPixelFormat(page, f);
    const int lw = layer.bitmap.width(), lh = layer.bitmap.height();
    // Clips the layer to the page; a layer at x = -3 starts at page column 0 with its own column
    // 3.
    const int x0 = std::max(0, layer.x), y0 = std::max(0, layer.y);
    const int x1 = int(std::min<long long>(out.width(), (long long)layer.x + lw));
    const int y1 = int(std::min<long long>(out.height(), (long long)layer.y + lh));
    // The layer lies wholly outside, yet the returned page may still have changed to the wider
    // format.
    if (x1 <= x0 || y1 <= y0)
        return out;
    const TIEBitmap src = convertPixelFormat(layer.bitmap, f);
    // Alpha holds one byte per layer pixel, row by row. If there are too few entries it is ignored
    // and the layer is drawn opaque.
    const bool hasAlpha = layer.alpha.size() >= std::size_t(lw) * std::size_t(lh);
    const std::size_t bpp = f == TIEPixelFormat::ie1g ? 0 : bytesPerPixel(f);
    const bool deep = f == TIEPixelFormat::ie16g || f == TIEPixelFormat::ie48RGB;
    const int samples = f == TIEPixelFormat::ie24RGB || f == TIEPixelFormat::ie48RGB ? 3 : 1;
    for (int y = y0; y < y1; ++y) {
        const int ly = y - layer.y;
        const std::uint8_t* s = src.scanline(ly);
        std::uint8_t* d = out.scanline(y);
        const std::uint8_t* a =
            hasAlpha ? layer.alpha.data() + std::size_t(ly) * std::size_t(lw) : nullptr;
        for (int x = x0; x < x1; ++x) {
            const int lx = x - layer.x;
            const unsigned alpha = a ? a[lx] : 255u;
            if (alpha == 0)
                continue;
            if (f == TIEPixelFormat::ie1g) {
                // A bilevel pixel cannot be blended, so it is replaced from alpha 128 upwards and
                // left alone below that.
                if (alpha >= 128) {
                    const bool white = s[lx >> 3] & (0x80 >> (lx & 7));
                    if (white)
                        d[x >> 3] = std::uint8_t(d[x >> 3] | (0x80 >> (x & 7)));
                    else
                        d[x >> 3] = std::uint8_t(d[x >> 3] & ~(0x80 >> (x & 7)));
                }
                continue;
            }
            std::uint8_t* dp = d + bpp * std::size_t(x);
            const std::uint8_t* sp = s + bpp * std::size_t(lx);
            // Shortcut for opaque pixels; the blend below would give the same values.
            if (alpha == 255) {
                std::memcpy(dp, sp, bpp);
                continue;
            }
            for (int k = 0; k < samples; ++k) {
                if (deep) {
                    std::uint16_t sv, dv;
                    std::memcpy(&sv, sp + 2 * k, 2);
                    std::memcpy(&dv, dp + 2 * k, 2);
                    // The weights add up to 255, and 65535 * 255 + 127 still fits in 32 bits.
                    const std::uint16_t v = std::uint16_t(
                        (std::uint32_t(sv) * alpha + std::uint32_t(dv) * (255 - alpha) + 127) /
                        255);
                    std::memcpy(dp + 2 * k, &v, 2);
                } else {
                    // Adding 127 rounds to nearest. Layer 200 over page 100 at alpha 128 gives
                    // (25600 + 12700 + 127) / 255 = 150.
                    dp[k] = std::uint8_t((sp[k] * alpha + dp[k] * (255 - alpha) + 127) / 255);
                }
            }
        }
    }
    return out;
}

} // namespace leafrun
