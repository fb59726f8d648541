#pragma once
// "JPEG data": a page compressed with libjpeg using the record's settings.

#include "imaging/TIEBitmap.h"
#include "writers/IOParams.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace leafrun {

// Raised when libjpeg reports an error; the message is libjpeg's own text.
class JpegError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Compresses `page` to a complete JPEG stream (SOI to EOI) with libjpeg's
// defaults and then the record's settings: RGB input (libjpeg-turbo reads
// the blue-green-red rows as they are; the stream is the same as from RGB
// rows), JpegColorSpace, JpegQuality with baseline tables,
// JpegDctMethod, JpegOptimalHuffman, JpegSmoothing (clamped to 0..100),
// JpegProgressive, JFIF density in dots per inch from DpiX/DpiY (300 where
// 0), and every JpegMarkers entry except APP14 (code 238). A page in any
// format other than ie24RGB is converted with toBgr24() first. For the CMYK
// and YCbCrK colour spaces the rows are converted to CMYK (K from the
// darkest channel) because libjpeg has no RGB-to-CMYK conversion.
// Throws JpegError when libjpeg fails (it never exits the process) and
// std::invalid_argument for an empty page.
std::vector<std::uint8_t> encodeJpegData(const TIEBitmapView& page, const TIOParamsVals& rec);

// The same with the quality and colour space given explicitly (the TIFF
// writer passes TiffJpegQuality and the colour space of TiffJpegPhotometric).
std::vector<std::uint8_t> encodeJpegData(const TIEBitmapView& page, const TIOParamsVals& rec,
                                         int quality, std::uint8_t jpegColorSpace);

} // namespace leafrun

namespace leafrun {

// Components of the JPEG data encodeJpegData() writes for a JpegColorSpace
// selector: 1 for grey, 4 for CMYK and YCbCrK (decoded to CMYK), else 3.
inline int jpegComponentCount(std::uint8_t jpegColorSpace) {
    if (jpegColorSpace == JpegColorSpaceSel::Grey)
        return 1;
    if (jpegColorSpace == JpegColorSpaceSel::Cmyk || jpegColorSpace == JpegColorSpaceSel::YCbCrK)
        return 4;
    return 3;
}

// The JpegColorSpace value for a TiffJpegPhotometric selector (4 is RGB).
inline std::uint8_t jpegColorSpaceForTiff(std::uint8_t tiffJpegPhotometric) {
    return tiffJpegPhotometric <= TiffJpegPhotometricSel::Cmyk ? tiffJpegPhotometric
                                                               : JpegColorSpaceSel::Rgb;
}

} // namespace leafrun
