#pragma once
// Pixel formats of the writers' page image and of the platform bitmap: the
// layouts are the same, only the names differ (a palette page has no bitmap
// format of its own and is kept as colour).

#include "imaging/TIEBitmap.h"
#include "writers/PageImage.h"

namespace leafrun {

inline PagePixelFormat pageFormatOf(TIEPixelFormat f) {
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

inline TIEPixelFormat bitmapFormatOf(PagePixelFormat f) {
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

} // namespace leafrun
