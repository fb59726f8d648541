#pragma once
// Reading UTF-8 one character at a time, for the PDF texts (Info strings,
// the text layer). Plain C++.

#include <cstddef>
#include <optional>
#include <string_view>

namespace leafrun {

// The character that starts at `at` (which must lie in `text`), with its
// byte count in `length`; nullopt for a byte that starts no character, a
// character cut off by the end, or a bad continuation byte. Surrogates and
// values past U+10FFFF are returned as they are: the callers judge them.
inline std::optional<char32_t> utf8CharAt(std::string_view text, std::size_t at,
                                          std::size_t& length) {
    const auto b = static_cast<unsigned char>(text[at]);
    const int extra = b < 0x80             ? 0
                      : (b & 0xE0) == 0xC0 ? 1
                      : (b & 0xF0) == 0xE0 ? 2
                      : (b & 0xF8) == 0xF0 ? 3
                                           : -1;
    if (extra < 0 || at + static_cast<std::size_t>(extra) >= text.size())
        return std::nullopt;
    char32_t c = extra == 0 ? b : (b & (0x3Fu >> extra));
    for (int k = 1; k <= extra; ++k) {
        const auto next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(k)]);
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        c = (c << 6) | (next & 0x3Fu);
    }
    length = static_cast<std::size_t>(extra) + 1;
    return c;
}

} // namespace leafrun
