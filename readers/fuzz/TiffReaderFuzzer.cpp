// libFuzzer entry for the TIFF reader: arbitrary bytes must give a page or
// an ImageReadError, nothing else. The same function runs over the seed
// corpus in the ordinary tests.

#include "readers/TiffReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    leafrun::TiffReadLimits limits;
    // Keep each run small: the limits are what is being tested, not memory.
    limits.maxBitmapBytes = 64ull << 20;
    limits.maxLibtiffAlloc = 16ull << 20;
    try {
        const int pages = leafrun::tiffPageCountFromMemory(data, size, "fuzz input");
        for (int i = 0; i < pages && i < 4; ++i) {
            leafrun::TiffPageInfo info;
            leafrun::readTiffPageFromMemory(data, size, i, "fuzz input", &info, limits);
        }
    } catch (const leafrun::ImageReadError&) {
    }
    return 0;
}
