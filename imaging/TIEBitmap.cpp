/*
 * Owns the pixel memory of a page image and keeps width, height, format and row length in step
 * with it. Allocation goes through reserve(), which checks the size limit, frees the old pixels
 * and then asks PixelBuffer for new ones. releasePixels() gives the memory away and also serves
 * both move operations, so a bitmap that has lost its pixels reads as 0 x 0. Pixel access finds
 * its row through scanline() and decodes it by format, without checking the coordinates.
 */
#include "imaging/TIEBitmap.h"

#include <algorithm>
#include <cstring>

namespace leafrun {

int bitsPerPixel(TIEPixelFormat format) {
    switch (format) {
    case TIEPixelFormat::ie1g:
        return 1;
    case TIEPixelFormat::ie8g:
        return 8;
    case TIEPixelFormat::ie16g:
        return 16;
    case TIEPixelFormat::ie24RGB:
        return 24;
    case TIEPixelFormat::ie48RGB:
        return 48;
    }
    // Reached only by a value that is none of the enumerators, since each of them returns above.
    return 24;
}

// Rounds the bits up to whole 32-bit words: 3 pixels of ie24RGB are 72 bits, so 3 words or 12
// bytes; 10 pixels of ie1g take 4 bytes. A negative width counts as 0, so callers test the sign
// themselves.
std::size_t rowLengthFor(int width, TIEPixelFormat format) {
    const std::uint64_t bits =
        std::uint64_t(std::max(width, 0)) * std::uint64_t(bitsPerPixel(format));
    return static_cast<std::size_t>(((bits + 31) / 32) * 4);
}

TIEBitmap::TIEBitmap(int width, int height, TIEPixelFormat format) {
    allocate(width, height, format);
}

TIEBitmap::TIEBitmap(int width, int height, TIEPixelFormat format, PixelBuffer pixels) {
    if (width < 0 || height < 0)
        throw ImageTooLargeError("image dimensions are negative");
    const std::uint64_t row = rowLengthFor(width, format);
    // Dividing the limit by the height avoids a product that could overflow; the test for 0 guards
    // the division.
    if (height != 0 && row > kMaxBytes / std::uint64_t(height))
        throw ImageTooLargeError("image of " + std::to_string(width) + " x " +
                                 std::to_string(height) + " pixels is too large");
    // The padding must be part of the buffer: 2 rows of 3 ie24RGB pixels need 24 bytes, and a
    // packed buffer of 18 is refused.
    if (pixels.size() != row * std::uint64_t(height))
        throw std::invalid_argument("the pixels do not match the bitmap size");
    m_data = std::move(pixels);
    m_width = width;
    m_height = height;
    m_format = format;
    m_rowLength = static_cast<std::size_t>(row);
}

// The order matters: releasePixels() zeroes the size of other, so its fields have to be read
// first. They are, because m_data is declared last and thus initialised last.
TIEBitmap::TIEBitmap(TIEBitmap&& other) noexcept
    : m_width(other.m_width), m_height(other.m_height), m_format(other.m_format),
      m_rowLength(other.m_rowLength), m_data(other.releasePixels()) {}

TIEBitmap& TIEBitmap::operator=(TIEBitmap&& other) noexcept {
    if (this != &other) {
        m_width = other.m_width;
        m_height = other.m_height;
        m_format = other.m_format;
        m_rowLength = other.m_rowLength;
        m_data = other.releasePixels();
    }
    return *this;
}

void TIEBitmap::allocate(int width, int height, TIEPixelFormat format) {
    reserve(width, height, format, true);
}

void TIEBitmap::allocateUninitialised(int width, int height, TIEPixelFormat format) {
    reserve(width, height, format, false);
    // Read after reserve(), so it already reflects the new width and format.
    const std::size_t used = usedRowBytes();
    if (used < m_rowLength)
        for (int y = 0; y < m_height; ++y)
            std::memset(scanline(y) + used, 0, m_rowLength - used);
}

void TIEBitmap::reserve(int width, int height, TIEPixelFormat format, bool zero) {
    if (width < 0 || height < 0)
        throw ImageTooLargeError("image dimensions are negative");
    const std::uint64_t row = rowLengthFor(width, format);
    if (height != 0 && row > kMaxBytes / std::uint64_t(height))
        throw ImageTooLargeError("image of " + std::to_string(width) + " x " +
                                 std::to_string(height) + " pixels is too large");
    const auto size = static_cast<std::size_t>(row * std::uint64_t(height));
    // The old pixels go before the new come; a failed allocation leaves
    // an empty bitmap.
    releasePixels();
    m_data = zero ? PixelBuffer::zeroed(size) : PixelBuffer::uninitialised(size);
    m_width = width;
    m_height = height;
    m_format = format;
    m_rowLength = static_cast<std::size_t>(row);
}

// The format stays as it was. When the caller ignores the result, as reserve() does, the temporary
// frees the pixels at the end of that statement.
PixelBuffer TIEBitmap::releasePixels() {
    PixelBuffer pixels = std::move(m_data);
    m_width = 0;
    m_height = 0;
    m_rowLength = 0;
    return pixels;
}

std::size_t TIEBitmap::usedRowBytes() const {
    return static_cast<std::size_t>((std::uint64_t(m_width) * std::uint64_t(bitCount()) + 7) / 8);
}

void TIEBitmap::fill(std::uint8_t value) {
    // An empty bitmap has no buffer, and memset must not be given a null pointer.
    if (!m_data.empty())
        std::memset(m_data.data(), value, m_data.size());
}

std::uint32_t TIEBitmap::pixelRgb(int x, int y) const {
    const std::uint8_t* p = scanline(y);
    switch (m_format) {
    case TIEPixelFormat::ie1g:
        // Pixel 10 is in byte 1 under the mask 0x80 >> 2 = 0x20.
        return (p[x >> 3] & (0x80 >> (x & 7))) ? 0xFFFFFFu : 0u;
    case TIEPixelFormat::ie8g:
        return p[x] * 0x010101u;
    case TIEPixelFormat::ie16g: {
        std::uint16_t v;
        std::memcpy(&v, p + 2 * x, 2);
        return sample16To8(v) * 0x010101u;
    }
    case TIEPixelFormat::ie24RGB:
        return std::uint32_t(p[3 * x + 2]) << 16 | std::uint32_t(p[3 * x + 1]) << 8 | p[3 * x];
    case TIEPixelFormat::ie48RGB: {
        std::uint16_t v[3];
        std::memcpy(v, p + 6 * x, 6);
        return std::uint32_t(sample16To8(v[0])) << 16 | std::uint32_t(sample16To8(v[1])) << 8 |
               sample16To8(v[2]);
    }
    }
    return 0;
}

void TIEBitmap::setPixelRgb(int x, int y, std::uint32_t rgb) {
    std::uint8_t* p = scanline(y);
    const std::uint8_t r = std::uint8_t(rgb >> 16), g = std::uint8_t(rgb >> 8),
                       b = std::uint8_t(rgb);
    switch (m_format) {
    case TIEPixelFormat::ie1g:
        if (luminance8(r, g, b) >= 128)
            p[x >> 3] = std::uint8_t(p[x >> 3] | (0x80 >> (x & 7)));
        else
            p[x >> 3] = std::uint8_t(p[x >> 3] & ~(0x80 >> (x & 7)));
        break;
    case TIEPixelFormat::ie8g:
        p[x] = luminance8(r, g, b);
        break;
    case TIEPixelFormat::ie16g: {
        // 257 spreads 0..255 over the full 16-bit range, as 255 * 257 = 65535, and sample16To8()
        // gets the same value back.
        const std::uint16_t v = std::uint16_t(luminance8(r, g, b) * 257);
        std::memcpy(p + 2 * x, &v, 2);
        break;
    }
    case TIEPixelFormat::ie24RGB:
        p[3 * x] = b;
        p[3 * x + 1] = g;
        p[3 * x + 2] = r;
        break;
    case TIEPixelFormat::ie48RGB: {
        const std::uint16_t v[3] = {std::uint16_t(r * 257), std::uint16_t(g * 257),
                                    std::uint16_t(b * 257)};
        std::memcpy(p + 6 * x, v, 6);
        break;
    }
    }
}

bool TIEBitmap::operator==(const TIEBitmap& other) const {
    if (m_width != other.m_width || m_height != other.m_height || m_format != other.m_format)
        return false;
    const std::size_t used = usedRowBytes();
    // Unused low bits in the last used byte. An ie1g row of 10 pixels uses 2 bytes, which leaves 6
    // bits, and the mask below becomes 0xC0. For the other formats this is 0 and the mask 0xFF.
    const int tailBits = int(used * 8 - std::uint64_t(m_width) * std::uint64_t(bitCount()));
    for (int y = 0; y < m_height; ++y) {
        const std::uint8_t* a = scanline(y);
        const std::uint8_t* b = other.scanline(y);
        if (used == 0)
            continue;
        if (std::memcmp(a, b, used - 1) != 0)
            return false;
        // Bits beyond the width in the last byte are not part of the image.
        const std::uint8_t mask = std::uint8_t(0xFF << tailBits);
        if ((a[used - 1] & mask) != (b[used - 1] & mask))
            return false;
    }
    return true;
}

} // namespace leafrun
