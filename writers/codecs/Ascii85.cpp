/*
 * Turns bytes into ASCII85 text in one pass, with no state kept between calls. ascii85Encode
 * writes through a raw pointer into room the caller has sized with ascii85Bound();
 * ascii85EncodeAppend does that sizing for a vector and trims it afterwards.
 */
#include "writers/codecs/Ascii85.h"

namespace leafrun {

std::size_t ascii85Encode(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                          std::size_t* written) {
    std::uint8_t* o = out;
    std::size_t chars = 0;
    std::size_t lineChars = 0;
    std::size_t i = 0;
    auto endGroup = [&](std::size_t groupChars) {
        chars += groupChars;
        lineChars += groupChars;
        // Lines break only between groups, so with "z" groups in the mix a line can reach 74 + 5 =
        // 79 characters.
        if (lineChars >= 75) {
            *o++ = '\r';
            *o++ = '\n';
            lineChars = 0;
        }
    };
    for (; i + 4 <= n; i += 4) {
        const std::uint32_t v = (std::uint32_t{in[i]} << 24) | (std::uint32_t{in[i + 1]} << 16) |
                                (std::uint32_t{in[i + 2]} << 8) | in[i + 3];
        if (v == 0) {
            *o++ = 'z';
            endGroup(1);
            continue;
        }
        std::uint32_t t = v;
        for (int k = 4; k >= 0; --k) {
            o[k] = static_cast<std::uint8_t>(t % 85 + 33);
            t /= 85;
        }
        o += 5;
        endGroup(5);
    }
    if (const std::size_t rest = n - i; rest > 0) {
        std::uint32_t v = 0;
        // Missing bytes count as zero and only rest + 1 digits are kept: the single byte 0xFF
        // becomes 0xFF000000 and gives "rr". A lone zero byte gives "!!", never "z".
        for (std::size_t k = 0; k < 4; ++k)
            v = (v << 8) | (k < rest ? in[i + k] : 0u);
        std::uint8_t digits[5];
        for (int k = 4; k >= 0; --k) {
            digits[k] = static_cast<std::uint8_t>(v % 85 + 33);
            v /= 85;
        }
        for (std::size_t k = 0; k < rest + 1; ++k)
            *o++ = digits[k];
        endGroup(rest + 1);
    }
    *o++ = '~';
    *o++ = '>';
    *o++ = '\r';
    *o++ = '\n';
    if (written)
        *written = static_cast<std::size_t>(o - out);
    return chars;
}

std::size_t ascii85EncodeAppend(const std::uint8_t* in, std::size_t n,
                                std::vector<std::uint8_t>& out) {
    const std::size_t start = out.size();
    // This may move the vector's storage, so `in` must not point into `out`.
    out.resize(start + ascii85Bound(n));
    std::size_t written = 0;
    const std::size_t chars = ascii85Encode(in, n, out.data() + start, &written);
    out.resize(start + written);
    return chars;
}

} // namespace leafrun
