#pragma once
// The record a page file of each pixel format is written with.

#include "imaging/TIEBitmap.h"
#include "writers/IOParams.h"

#include <string>
#include <utility>

namespace leafrun::testing {

// The storage form the program gives a page file of `format`: bilevel G4,
// grey 8-bit LZW, colour 24-bit uncompressed.
inline TIOParamsVals pageFileRecord(TIEPixelFormat format, int dpiX = 300, int dpiY = 300,
                                    std::string description = {}) {
    TIOParamsVals record;
    record.DpiX = dpiX;
    record.DpiY = dpiY;
    record.TiffImageDescription = std::move(description);
    switch (format) {
    case TIEPixelFormat::ie1g:
        record.BitsPerSample = 1, record.SamplesPerPixel = 1;
        record.TiffCompression = TiffCompressionSel::G4;
        break;
    case TIEPixelFormat::ie8g:
    case TIEPixelFormat::ie16g:
        record.BitsPerSample = 8, record.SamplesPerPixel = 1;
        record.TiffCompression = TiffCompressionSel::Lzw;
        break;
    case TIEPixelFormat::ie24RGB:
    case TIEPixelFormat::ie48RGB:
        record.BitsPerSample = 8, record.SamplesPerPixel = 3;
        record.TiffCompression = TiffCompressionSel::None;
        break;
    }
    return record;
}

} // namespace leafrun::testing
