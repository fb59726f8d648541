/*
 * Packs a row into runs and literals in one forward scan, with litStart marking the bytes scanned
 * but not yet written; the class method adds a reused buffer and a single stream write per row.
 */
#include "writers/codecs/PackBits.h"

namespace leafrun {

std::size_t packBitsEncodeRow(const std::uint8_t* row, std::size_t n, std::uint8_t* out) {
    std::uint8_t* o = out;
    std::size_t litStart = 0; // start of the pending literal
    std::size_t i = 0;
    auto flushLiteral = [&](std::size_t end) {
        while (litStart < end) {
            const std::size_t len = end - litStart < 128 ? end - litStart : 128;
            *o++ = static_cast<std::uint8_t>(len - 1);
            for (std::size_t k = 0; k < len; ++k)
                *o++ = row[litStart + k];
            litStart += len;
        }
    };
    while (i < n) {
        const std::uint8_t b = row[i];
        std::size_t run = 1;
        while (run < 128 && i + run < n && row[i + run] == b)
            ++run;
        // A run of 4 gets the header 1 - 4 = -3, stored as 253. The pending literal goes out first
        // to keep the bytes in order.
        if (run >= 4) {
            flushLiteral(i);
            *o++ = static_cast<std::uint8_t>(1 - static_cast<int>(run));
            *o++ = b;
            i += run;
            litStart = i;
        } else {
            // Shorter runs join the pending literal, because litStart stays where it is.
            i += run;
        }
    }
    flushLiteral(n);
    return static_cast<std::size_t>(o - out);
}

void PackBitsEncoder::encodeRow(const std::uint8_t* row, std::size_t n, OutStream& stream,
                                bool& aborting) {
    // The buffer only grows, so later rows of the same width reuse it.
    if (m_buffer.size() < packBitsBound(n))
        m_buffer.resize(packBitsBound(n));
    const std::size_t len = packBitsEncodeRow(row, n, m_buffer.data());
    if (stream.write(m_buffer.data(), len) < len)
        aborting = true;
}

} // namespace leafrun
