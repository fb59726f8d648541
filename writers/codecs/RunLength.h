#pragma once
// Adobe RunLength encoding (the RunLengthDecode filter of PostScript and
// PDF), one whole buffer per call.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace leafrun {

// Upper bound of the encoded size of n input bytes: 2n + 1.
constexpr std::size_t runLengthBound(std::size_t n) {
    return 2 * n + 1;
}

// Encodes in[0..n) into out, which must hold runLengthBound(n) bytes, and
// ends with the end-of-data byte 128. Runs of 2 to 128 equal bytes become
// (257 - n, byte); other bytes become literals of at most 128 bytes, a
// literal ending on the first byte of a following equal pair. Returns the
// number of bytes written.
std::size_t runLengthEncode(const std::uint8_t* in, std::size_t n, std::uint8_t* out);

// Appends the encoding of in[0..n) to `out`; returns the bytes appended.
std::size_t runLengthEncodeAppend(const std::uint8_t* in, std::size_t n,
                                  std::vector<std::uint8_t>& out);

} // namespace leafrun
