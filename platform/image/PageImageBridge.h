#pragma once
// Between the platform bitmap and the writers' page image and record.
// Plain C++ (links the writers library for PageImage and TIOParamsVals).

#include "platform/image/TIEBitmap.h"
#include "platform/image/TiffReader.h"
#include "writers/IOParams.h"
#include "writers/PageImage.h"

#include <string>

namespace leafrun {

// Copies between the two image types; the pixel layouts are the same.
// A Palette8 page becomes ie24RGB.
PageImage toPageImage(const TIEBitmap& bitmap);
// Without a copy: the page takes over the bitmap's pixels and leaves it
// empty.
PageImage toPageImage(TIEBitmap&& bitmap);
TIEBitmap toBitmap(const PageImage& page);

// Fills the record from what the reader found: DpiX/DpiY (-1 when the file
// has no resolution), BitsPerSample, SamplesPerPixel, TiffCompression and
// TiffPhotometric as selectors, the TIFF texts, positions and page number,
// and HasExif with the EXIF values. ImageIndex and the LZW entry points are
// left as they are.
void applyTiffInfo(const TiffPageInfo& info, TIOParamsVals& params);

// Reads page params.ImageIndex of a TIFF file and fills the record as above.
// `pageCount` (when given) receives the number of pages in the file.
// Throws ImageReadError.
TIEBitmap readTiffPage(const std::string& fileName, TIOParamsVals& params,
                       int* pageCount = nullptr);

} // namespace leafrun
