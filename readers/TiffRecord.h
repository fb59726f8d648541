#pragma once
// The output record of a page read from a TIFF file: what the reader found,
// as the record's fields and selectors. Plain C++ (the record is a header).

#include "readers/TiffReader.h"
#include "writers/IOParams.h"

#include <string>

namespace leafrun {

// Fills the record from what the reader found: DpiX/DpiY (-1 when the file
// has no resolution), BitsPerSample, SamplesPerPixel, TiffCompression and
// TiffPhotometric as selectors, the TIFF texts, positions and page number,
// and HasExif with the EXIF values. ImageIndex and the LZW entry points are
// left as they are.
void applyTiffInfo(const TiffPageInfo& info, TIOParamsVals& params);

// Reads page params.ImageIndex of a TIFF file and fills the record as
// applyTiffInfo() does. `pageCount` (when given) receives the number of
// pages in the file. Throws ImageReadError.
TIEBitmap readTiffPage(const std::string& fileName, TIOParamsVals& params,
                       int* pageCount = nullptr);

} // namespace leafrun
