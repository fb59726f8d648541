#pragma once
// PackBits encoding (TIFF compression 32773), one row per call.

#include "writers/codecs/OutStream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace leafrun {

// Upper bound of the encoded size of a row of n bytes.
constexpr std::size_t packBitsBound(std::size_t n) {
    return n + (n + 127) / 128;
}

// Encodes one row into out (room for packBitsBound(n) bytes): runs of 4 to
// 128 equal bytes as (1 - n, byte), all other bytes as literals of at most
// 128 bytes (n - 1, bytes). Every row is complete by itself. Returns the
// bytes written.
std::size_t packBitsEncodeRow(const std::uint8_t* row, std::size_t n, std::uint8_t* out);

// Row encoder writing to a stream. Keeps one buffer between rows; each row
// is one write. When the stream stores fewer bytes than asked, `aborting` is
// set and encoding goes on.
class PackBitsEncoder {
public:
    void encodeRow(const std::uint8_t* row, std::size_t n, OutStream& stream, bool& aborting);

private:
    std::vector<std::uint8_t> m_buffer;
};

} // namespace leafrun
