#pragma once
// ASCII85 encoding (the ASCII85Decode filter of PostScript and PDF), one
// whole buffer per call.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace leafrun {

// Upper bound of the bytes written for n input bytes (groups, line breaks
// and the closing "~>" CR LF).
constexpr std::size_t ascii85Bound(std::size_t n) {
    const std::size_t chars = (n + 3) / 4 * 5;
    return chars + 2 * (chars / 75 + 1) + 4;
}

// Encodes in[0..n) into out (room for ascii85Bound(n) bytes): groups of four
// bytes, most significant first, as five characters '!'..'u', an all-zero
// complete group as "z", a final group of k bytes as k + 1 characters. A CR
// LF follows every group after which the current line holds 75 or more
// group characters; the data end with "~>" CR LF. Returns the number of
// group characters written (without line breaks and "~>" CR LF); the bytes
// written are that count + 2 per line break + 4, stored in *written when
// not null. An empty input gives just "~>" CR LF.
std::size_t ascii85Encode(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                          std::size_t* written = nullptr);

// Appends the encoding of in[0..n) to `out`; returns the group character
// count as ascii85Encode does.
std::size_t ascii85EncodeAppend(const std::uint8_t* in, std::size_t n,
                                std::vector<std::uint8_t>& out);

} // namespace leafrun
