#pragma once
// Geometry of page images: exact quarter turns, crop, reduced copies and
// layer merging. Plain C++; every function works in all pixel formats.

#include "imaging/TIEBitmap.h"

#include <cstdint>
#include <vector>

namespace leafrun {

// The page turned by turns * 90 degrees, positive = counter-clockwise.
// Pixels are moved, never interpolated: a bilevel page stays bilevel and
// turning four times gives the page back. A page's DpiX and DpiY swap
// with an odd number of turns (the caller keeps them).
TIEBitmap rotateQuarterTurns(const TIEBitmap& page, int turns);

// The pixels of the rectangle (x, y, width, height), clipped to the page,
// in the page's format. Empty when nothing of it lies on the page.
TIEBitmap cropBitmap(const TIEBitmap& page, int x, int y, int width, int height);

// The page halved in both directions (rounded up), each pixel the mean of
// its 2 x 2 block. Bilevel pages become 8-bit grey so that text stays
// legible; other formats are kept.
TIEBitmap halveBitmap(const TIEBitmapView& page);

// A copy that fits in maxWidth x maxHeight with the aspect kept (box
// filter; never enlarged), in 8-bit grey for bilevel and grey pages and
// 24-bit colour for colour pages. Meant for previews.
TIEBitmap reducedCopy(const TIEBitmapView& page, int maxWidth, int maxHeight);

// Pixel kinds ordered by width, for merging: bilevel < grey < colour.
enum class PixelKind { bilevel, grey, colour };
PixelKind pixelKind(TIEPixelFormat format);

// The format that holds both a and b without loss of kind or depth:
// the wider kind, 16-bit samples when either has them.
TIEPixelFormat widerFormat(TIEPixelFormat a, TIEPixelFormat b);

// A layer floating over the page: its pixels, an optional alpha plane
// (one byte per pixel, row after row without padding; empty = opaque) and
// its place on the page in page pixels (may lie partly or wholly off it).
struct FloatingLayer {
    TIEBitmap bitmap;
    std::vector<std::uint8_t> alpha;
    int x = 0;
    int y = 0;
};

// The page with the layer drawn into it at (layer.x, layer.y), clipped to
// the page and alpha composited, in widerFormat of the two. On a bilevel
// result a pixel is taken from the layer where its alpha is at least half.
TIEBitmap mergeLayer(const TIEBitmap& page, const FloatingLayer& layer);

} // namespace leafrun
