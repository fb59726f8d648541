/*
 * Codes bytes as runs and literals closed by the byte 128, into a caller's buffer or onto the end
 * of a vector.
 */
#include "writers/codecs/RunLength.h"

namespace leafrun {

std::size_t runLengthEncode(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
    std::uint8_t* o = out;
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t b = in[i];
        std::size_t run = 1;
        while (run < 128 && i + run < n && in[i + run] == b)
            ++run;
        // Run headers go from 255 for 2 bytes down to 129 for 128 bytes, so none equals the
        // closing 128.
        if (run >= 2) {
            *o++ = static_cast<std::uint8_t>(257 - run);
            *o++ = b;
            i += run;
            continue;
        }
        // Literal: grows while each next byte differs from the one before;
        // the first byte of an equal pair still joins it.
        std::size_t len = 1;
        // For a, b, b, b this stops at length 2: the literal is a, b and the other two b form a
        // run.
        while (len < 128 && i + len < n && in[i + len] != in[i + len - 1])
            ++len;
        *o++ = static_cast<std::uint8_t>(len - 1);
        for (std::size_t k = 0; k < len; ++k)
            *o++ = in[i + k];
        i += len;
    }
    *o++ = 128;
    return static_cast<std::size_t>(o - out);
}

std::size_t runLengthEncodeAppend(const std::uint8_t* in, std::size_t n,
                                  std::vector<std::uint8_t>& out) {
    const std::size_t start = out.size();
    // Resizing may move the storage, so in must not point into out.
    out.resize(start + runLengthBound(n));
    const std::size_t written = runLengthEncode(in, n, out.data() + start);
    out.resize(start + written);
    return written;
}

} // namespace leafrun
