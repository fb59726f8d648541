#pragma once
// Conversions between the pixel formats of TIEBitmap. Plain C++.

#include "imaging/TIEBitmap.h"

#include <cstdint>
#include <vector>

namespace leafrun {

// A bitmap holding a copy of the viewed pixels.
TIEBitmap copyBitmap(const TIEBitmapView& src);

// A 24-bit copy of `src` the way the output writers widen a page: bilevel
// 0 -> black, 1 -> white; grey levels repeated in the three channels;
// 16-bit samples keep their high byte (unlike convertPixelFormat, which
// rounds). An ie24RGB page is copied as it is.
TIEBitmap toBgr24(const TIEBitmapView& src);
// `page` itself when it is ie1g or ie24RGB (the forms the PDF and
// PostScript writers take), else its toBgr24() copy, kept in `holder`.
TIEBitmapView bilevelOrBgr24(const TIEBitmapView& page, TIEBitmap& holder);

// One colour of an indexed page's palette.
struct PaletteEntry {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const PaletteEntry&) const = default;
};
// An indexed page as 24-bit colour: `indices` holds one palette index per
// pixel (ie8g layout); an index beyond `palette` reads as black. Pages are
// kept and written as colour; an indexed page is expanded on its way in.
TIEBitmap expandPalette(const TIEBitmapView& indices, const std::vector<PaletteEntry>& palette);

// A copy of `src` in `target` format. Colour to grey uses luminance; 16-bit
// samples become 8-bit by rounding (v * 257 round-trips exactly); conversion
// to ie1g goes through reduceToBilevel(). Converting to the same format
// returns a plain copy.
TIEBitmap convertPixelFormat(const TIEBitmapView& src, TIEPixelFormat target);

// The page reduced to 1 bit. A page of exactly two colours keeps them as
// black (the darker one) and white (the lighter one); a one-colour page is
// black or white by its luminance; any other page is thresholded at the
// luminance that best separates its histogram into two classes (Otsu).
// An ie1g page is returned as a copy.
TIEBitmap reduceToBilevel(const TIEBitmapView& src);

// True when every pixel has equal red, green and blue (always true for the
// grey and bilevel formats).
bool isGreyPage(const TIEBitmapView& page);

// Inverts every pixel in place (photographic negative).
void invertBitmap(TIEBitmap& page);

} // namespace leafrun

namespace leafrun {

// Row `row` of `page` as 8-bit red, green, blue triples (3 * width bytes).
void rowToRgb8(const TIEBitmapView& page, int row, std::uint8_t* rgb);
// Row `row` of `page` as 8-bit grey levels (width bytes), by luminance.
void rowToGrey8(const TIEBitmapView& page, int row, std::uint8_t* grey);
// Row as 16-bit grey (exact for ie16g; 8-bit levels become v * 257).
void rowToGrey16(const TIEBitmapView& page, int row, std::uint16_t* grey);
// Row as 16-bit red, green, blue triples (exact for ie48RGB).
void rowToRgb16(const TIEBitmapView& page, int row, std::uint16_t* rgb);

} // namespace leafrun
