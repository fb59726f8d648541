#pragma once
// Reading packed rows and codes a word at a time: eight bytes as one
// big-endian word, so the first pixel or code bit is the word's most
// significant bit.

#include <bit>
#include <cstddef>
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

// Tops up an MSB-first bit buffer: `buf` holds `avail` bits at its top;
// afterwards at least 57 are there. Bytes are taken from [p, end); past the
// end zero bytes are shifted in and counted in `phantom` (in bits), so the
// caller can tell a code that ran past its input. Inlined into the decoding
// loops so that the buffer stays in registers.
[[gnu::always_inline]] inline void refillBitsMsbFirst(const std::uint8_t*& p,
                                                      const std::uint8_t* end, std::uint64_t& buf,
                                                      unsigned& avail, std::size_t& phantom) {
    if (end - p >= 8) [[likely]] {
        // The bytes beyond the counted ones are read again next time.
        buf |= loadBigEndian64(p) >> avail;
        p += (63 - avail) >> 3;
        avail |= 56;
    } else {
        while (avail <= 56) {
            std::uint64_t byte = 0;
            if (p < end)
                byte = *p++;
            else
                phantom += 8;
            buf |= byte << (56 - avail);
            avail += 8;
        }
    }
}

} // namespace leafrun
