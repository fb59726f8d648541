#pragma once
// The body of the image file readers' fuzz targets, shared with the test
// that runs their seed corpus: arbitrary bytes must give pages or an
// ImageReadError, nothing else. `name` stands for the file; its extension
// picks the reader for kinds that have no signature (TGA, WBMP, fax).

#include "readers/ImageFileReader.h"

#include <cstddef>
#include <cstdint>

namespace leafrun {

inline int fuzzImageFile(const std::uint8_t* data, std::size_t size, const char* name) {
    ImageReadLimits limits;
    // Keep each run small: the limits are what is being tested, not memory.
    limits.maxBitmapBytes = 64ull << 20;
    limits.maxDecoderBytes = 128ull << 20;
    try {
        ImageFileReader reader(data, size, name, limits);
        TIOParamsVals record;
        for (int i = 0; i < 4 && !reader.atEnd(); ++i)
            reader.readNextPage(record);
    } catch (const ImageReadError&) {
    }
    return 0;
}

} // namespace leafrun
