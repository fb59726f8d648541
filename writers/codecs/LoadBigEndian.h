#pragma once
// Reading packed rows a word at a time: eight bytes as one big-endian word,
// so the first pixel of a row is the word's most significant bit.

#include <bit>
#include <cstdint>
#include <cstring>

namespace leafrun {

// `p` must have 8 readable bytes; no alignment needed.
inline std::uint64_t loadBigEndian64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap64(v);
    return v;
}

} // namespace leafrun
