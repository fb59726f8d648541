// libFuzzer entry for one image file reader; the build makes one target per
// reader, each with the file name (and so the extension) of its kind in
// LEAFRUN_FUZZ_FILE_NAME. Seeds: readers/fuzz/seeds/<kind>.

#include "readers/fuzz/ImageFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return leafrun::fuzzImageFile(data, size, LEAFRUN_FUZZ_FILE_NAME);
}
