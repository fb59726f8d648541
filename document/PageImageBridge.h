#pragma once
// Between the platform bitmap and the writers' page image: the one place
// that knows both, above imaging, readers and writers. Plain C++.

#include "imaging/TIEBitmap.h"
#include "readers/TiffReader.h"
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
TIEBitmap toBitmap(PageImage&& page);

// Reads page params.ImageIndex of a TIFF file and fills the record as
// applyTiffInfo() does. `pageCount` (when given) receives the number of
// pages in the file. Throws ImageReadError.
TIEBitmap readTiffPage(const std::string& fileName, TIOParamsVals& params,
                       int* pageCount = nullptr);

} // namespace leafrun
