// libFuzzer entry for the LZW decoder. Seeds: fuzz/seeds/lzw.

#include "writers/codecs/fuzz/CodecFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return leafrun::fuzzLzwDecoder(data, size);
}
