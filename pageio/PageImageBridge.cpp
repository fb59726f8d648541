/*
 * Converts between the page image and bitmap types, mapping their pixel formats onto each other,
 * and reads a TIFF page together with its settings. The overloads taking an rvalue hand the pixel
 * buffer over; the others leave their source unchanged.
 */
#include "pageio/PageImageBridge.h"

#include "platform/image/TiffRecord.h"

#include <algorithm>
#include <cstring>

namespace leafrun {

namespace {

PagePixelFormat pageFormat(TIEPixelFormat f) {
    switch (f) {
    case TIEPixelFormat::ie1g:
        return PagePixelFormat::Bilevel;
    case TIEPixelFormat::ie8g:
        return PagePixelFormat::Grey8;
    case TIEPixelFormat::ie16g:
        return PagePixelFormat::Grey16;
    case TIEPixelFormat::ie48RGB:
        return PagePixelFormat::Rgb48;
    case TIEPixelFormat::ie24RGB:
        break;
    }
    return PagePixelFormat::Bgr24;
}

// Palette8 has no case and would be labelled 24-bit, so callers must expand such pages first.
TIEPixelFormat bitmapFormat(PagePixelFormat f) {
    switch (f) {
    case PagePixelFormat::Bilevel:
        return TIEPixelFormat::ie1g;
    case PagePixelFormat::Grey8:
        return TIEPixelFormat::ie8g;
    case PagePixelFormat::Grey16:
        return TIEPixelFormat::ie16g;
    case PagePixelFormat::Rgb48:
        return TIEPixelFormat::ie48RGB;
    default:
        return TIEPixelFormat::ie24RGB;
    }
}

} // namespace

PageImage toPageImage(const TIEBitmap& bitmap) {
    return PageImage(bitmap.width(), bitmap.height(), pageFormat(bitmap.pixelFormat()),
                     bitmap.pixels());
}

PageImage toPageImage(TIEBitmap&& bitmap) {
    // Size and format are read before releasePixels, since the order in which function arguments
    // are evaluated is not fixed.
    const int width = bitmap.width();
    const int height = bitmap.height();
    const PagePixelFormat format = pageFormat(bitmap.pixelFormat());
    return PageImage(width, height, format, bitmap.releasePixels());
}

TIEBitmap toBitmap(const PageImage& page) {
    // The expanded page is no longer Palette8, so the nested call does not come back here.
    if (page.format() == PagePixelFormat::Palette8)
        return toBitmap(page.toBgr24());
    return TIEBitmap(page.width(), page.height(), bitmapFormat(page.format()), page.pixels());
}

TIEBitmap toBitmap(PageImage&& page) {
    if (page.format() == PagePixelFormat::Palette8)
        return toBitmap(page.toBgr24());
    const int width = page.width();
    const int height = page.height();
    const TIEPixelFormat format = bitmapFormat(page.format());
    return TIEBitmap(width, height, format, page.releasePixels());
}

// The page is chosen by params.ImageIndex, and what the file says about it is then written into
// params. pageCount may be null; if the read throws, it is left as it was.
TIEBitmap readTiffPage(const std::string& fileName, TIOParamsVals& params, int* pageCount) {
    TiffPageInfo info;
    TIEBitmap bitmap = readTiffPage(fileName, params.ImageIndex, &info);
    applyTiffInfo(info, params);
    if (pageCount)
        *pageCount = info.ImageCount;
    return bitmap;
}

} // namespace leafrun
