/*
 * Converts between the bitmap that reading yields and the page image the writers take, by passing
 * on size, mapped format and pixels; a TIFF page is read and its record filled in one call.
 */
#include "document/PageImageBridge.h"

#include "readers/TiffRecord.h"
#include "writers/BitmapFormat.h"

#include <algorithm>
#include <cstring>

namespace leafrun {

PageImage toPageImage(const TIEBitmap& bitmap) {
    return PageImage(bitmap.width(), bitmap.height(), pageFormatOf(bitmap.pixelFormat()),
                     bitmap.pixels());
}

PageImage toPageImage(TIEBitmap&& bitmap) {
    // Size and format are read first, because releasePixels() leaves the bitmap empty.
    const int width = bitmap.width();
    const int height = bitmap.height();
    const PagePixelFormat format = pageFormatOf(bitmap.pixelFormat());
    return PageImage(width, height, format, bitmap.releasePixels());
}

TIEBitmap toBitmap(const PageImage& page) {
    if (page.format() == PagePixelFormat::Palette8)
        return toBitmap(page.toBgr24());
    return TIEBitmap(page.width(), page.height(), bitmapFormatOf(page.format()), page.pixels());
}

TIEBitmap toBitmap(PageImage&& page) {
    // A palette page is expanded into a new 24-bit page first, so its own pixels are not taken
    // over.
    if (page.format() == PagePixelFormat::Palette8)
        return toBitmap(page.toBgr24());
    const int width = page.width();
    const int height = page.height();
    const TIEPixelFormat format = bitmapFormatOf(page.format());
    return TIEBitmap(width, height, format, page.releasePixels());
}

TIEBitmap readTiffPage(const std::string& fileName, TIOParamsVals& params, int* pageCount) {
    TiffPageInfo info;
    TIEBitmap bitmap = readTiffPage(fileName, params.ImageIndex, &info);
    // params.ImageIndex must name the page beforehand.
    applyTiffInfo(info, params);
    if (pageCount)
        *pageCount = info.ImageCount;
    return bitmap;
}

} // namespace leafrun
