// libFuzzer entry for the CCITT decoder. Seeds: fuzz/seeds/ccitt.

#include "writers/codecs/fuzz/CodecFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return leafrun::fuzzCcittDecoder(data, size);
}
