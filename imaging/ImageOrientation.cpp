/*
 * Turns or mirrors a page by filling a new bitmap pixel by pixel: for each shown position,
 * Source::at gives the stored position to read, so each output pixel is decided by exactly one
 * input pixel and no gaps arise. One-bit pages are handled bit by bit, other formats as whole
 * pixels, and the result then replaces the caller's bitmap.
 */
#include "imaging/ImageOrientation.h"

#include <cstring>
#include <utility>

namespace leafrun {

namespace {

// Where the shown pixel (x, y) comes from in the stored page (w x h).
struct Source {
    // w and h are the stored size, not the shown one. For a 3 x 2 page and orientation 6, shown
    // (0, 0) reads stored (0, 1), the bottom left corner.
    int orientation, w, h;
    void at(int x, int y, int& sx, int& sy) const {
        switch (orientation) {
        case 2:
            sx = w - 1 - x;
            sy = y;
            break;
        case 3:
            sx = w - 1 - x;
            sy = h - 1 - y;
            break;
        case 4:
            sx = x;
            sy = h - 1 - y;
            break;
        case 5:
            sx = y;
            sy = x;
            break;
        case 6:
            sx = y;
            sy = h - 1 - x;
            break;
        case 7:
            sx = w - 1 - y;
            sy = h - 1 - x;
            break;
        case 8:
            sx = w - 1 - y;
            sy = x;
            break;
        default:
            sx = x;
            sy = y;
            break;
        }
    }
};

} // namespace

void orientBitmap(TIEBitmap& bitmap, int orientation) {
    if (orientation < 2 || orientation > 8 || bitmap.isEmpty())
        return;
    const int w = bitmap.width();
    const int h = bitmap.height();
    const bool swaps = orientation >= 5;
    TIEBitmap out(swaps ? h : w, swaps ? w : h, bitmap.pixelFormat());
    const Source src{orientation, w, h};
    const int ow = out.width();
    if (bitmap.pixelFormat() == TIEPixelFormat::ie1g) {
        for (int y = 0; y < out.height(); ++y) {
            std::uint8_t* d = out.scanline(y);
            for (int x = 0; x < ow; ++x) {
                int sx = 0, sy = 0;
                src.at(x, y, sx, sy);
                // Only set bits are written, so this relies on the new bitmap starting out all
                // zero.
                if (bitmap.scanline(sy)[sx >> 3] & (0x80 >> (sx & 7)))
                    d[x >> 3] = std::uint8_t(d[x >> 3] | (0x80 >> (x & 7)));
            }
        }
    } else {
        const std::size_t bpp = std::size_t(bitsPerPixel(bitmap.pixelFormat()) / 8);
        for (int y = 0; y < out.height(); ++y) {
            std::uint8_t* d = out.scanline(y);
            for (int x = 0; x < ow; ++x) {
                int sx = 0, sy = 0;
                src.at(x, y, sx, sy);
                std::memcpy(d + bpp * std::size_t(x), bitmap.scanline(sy) + bpp * std::size_t(sx),
                            bpp);
            }
        }
    }
    // Assigned only now because the loops read the old pixels to the end.
    bitmap = std::move(out);
}

} // namespace leafrun
