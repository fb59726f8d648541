#pragma once
// The output record of a page read from a TIFF file: what the reader found,
// as the record's fields and selectors. Plain C++ (the record is a header).

#include "readers/TiffReader.h"
#include "writers/IOParams.h"

namespace leafrun {

// Fills the record from what the reader found: DpiX/DpiY (-1 when the file
// has no resolution), BitsPerSample, SamplesPerPixel, TiffCompression and
// TiffPhotometric as selectors, the TIFF texts, positions and page number,
// and HasExif with the EXIF values. ImageIndex and the LZW entry points are
// left as they are.
void applyTiffInfo(const TiffPageInfo& info, TIOParamsVals& params);

} // namespace leafrun
