#pragma once
// Straightening scanned pages: levelling a page scanned at a slant,
// whitening the dark borders a scanner leaves around a sheet, and turning a
// page scanned upside down or sideways. Skew is found with Leptonica,
// orientation with Tesseract's orientation detection (its "osd" data),
// pages are turned with Leptonica except where it has no rotation for the
// format; borders are our own pixel code. No Qt.
//
// Every function works on each pixel format of TIEBitmap and keeps it: a
// bilevel page stays bilevel (rotated without grey levels), grey and
// colour pages are interpolated. A function that finds nothing to do leaves
// the bitmap untouched and says so.

#include "imaging/TIEBitmap.h"

#include <cstdint>
#include <stdexcept>

namespace leafrun {

// The orientation data cannot be loaded (tesseract-ocr-osd is missing).
class OrientationUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SkewEstimate {
    // Degrees the page must turn clockwise to level its lines; within
    // +-kMaxSkewDegrees.
    double Angle = 0;
    // Leptonica's confidence (the peak's height over the background); below
    // kMinSkewConfidence the angle means nothing.
    double Confidence = 0;
};

inline constexpr double kMaxSkewDegrees = 10.0;
inline constexpr double kMinSkewConfidence = 3.0;
// A smaller slant is left alone: turning a bilevel page by less would only
// move edges by single pixels.
inline constexpr double kMinSkewDegrees = 0.1;

// The skew of the page's lines of text (or ruled lines). Needs a 1-bit copy
// of the page.
SkewEstimate detectSkew(const TIEBitmapView& page);

// Turns the page clockwise by `degrees` around its centre, keeping its size;
// what comes in at the corners is white. Bilevel pages are rotated by
// sampling (every pixel stays black or white), 8-bit grey and 24-bit colour
// by Leptonica's area mapping, 16-bit samples by our bilinear interpolation.
void rotateBitmap(TIEBitmap& page, double degrees);

// Levels the page when its skew is found with confidence and is at least
// kMinSkewDegrees. Returns the angle turned, 0 when the page was left
// untouched.
double deskewBitmap(TIEBitmap& page);

// Whitens the dark borders along the sides of the page: on each side, the
// dark band that starts at the edge and runs along most of it (at least
// half the side, at least 0.5 mm deep, ending within a quarter of the page;
// a page dark all over has no border). The page keeps its size, so its
// paper and resolution stay. Sizes follow the resolution (0 or less counts
// as 300 dpi). Returns true when a border was whitened.
bool removeDarkBorders(TIEBitmap& page, int dpiX, int dpiY);

// How the page's text stands, as the TIFF Orientation value that turns it
// upright (imaging/ImageOrientation.h): 1 upright or not sure, 3 upside
// down, 6 to be turned a quarter right, 8 a quarter left. Throws
// OrientationUnavailable when the orientation data is missing. A page with
// too little text to judge counts as upright.
int detectOrientation(const TIEBitmapView& page, int dpi);

// What straightenBitmap does.
struct StraightenChoice {
    bool RemoveBorders = false;
    bool AutoRotate = false;
    bool Deskew = false;
    bool any() const { return RemoveBorders || AutoRotate || Deskew; }
    bool operator==(const StraightenChoice&) const = default;
};

// Borders first (they would disturb the rest), then orientation, then skew.
// A quarter turn swaps `dpiX` and `dpiY`. Returns true when the page
// changed; false leaves the page and the resolution untouched. Throws as
// detectOrientation.
bool straightenBitmap(TIEBitmap& page, std::int32_t& dpiX, std::int32_t& dpiY,
                      const StraightenChoice& choice);

} // namespace leafrun
