/*
 * Holds page pixels in rows padded to a multiple of four bytes, and converts the other pixel
 * formats to 24-bit blue-green-red. The size functions define the row layout, and both
 * constructors and the conversion rely on them, so a change there affects every buffer handed in
 * or out. Pixels can be adopted from a buffer and released again without passing through a second
 * format.
 */
#include "writers/PageImage.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace leafrun {

namespace {

std::size_t bytesPerPixel(PagePixelFormat f) {
    switch (f) {
    case PagePixelFormat::Bilevel:
        // Bilevel pixels are smaller than a byte; usedBytesPerRow handles them before it gets
        // here.
        return 0;
    case PagePixelFormat::Grey8:
    case PagePixelFormat::Palette8:
        return 1;
    case PagePixelFormat::Grey16:
        return 2;
    case PagePixelFormat::Bgr24:
        return 3;
    case PagePixelFormat::Rgb48:
        return 6;
    }
    return 3;
}

} // namespace

// The width must not be negative, as the cast would make it huge; the constructors check that
// first. Ten bilevel pixels need (10 + 7) / 8 = 2 bytes.
std::size_t PageImage::usedBytesPerRow(int width, PagePixelFormat format) {
    const auto w = static_cast<std::size_t>(width);
    if (format == PagePixelFormat::Bilevel)
        return (w + 7) / 8;
    return w * bytesPerPixel(format);
}

std::size_t PageImage::bytesPerRow(int width, PagePixelFormat format) {
    // Rounds up to a multiple of four: a Bgr24 row of 5 pixels uses 15 bytes and takes 16.
    return (usedBytesPerRow(width, format) + 3) & ~std::size_t{3};
}

std::size_t PageImage::usedBytesPerRow() const {
    return usedBytesPerRow(m_width, m_format);
}

PageImage::PageImage(int width, int height, PagePixelFormat format)
    : m_width(width), m_height(height), m_format(format) {
    if (width < 0 || height < 0)
        throw std::invalid_argument("page size must not be negative");
    m_stride = bytesPerRow(width, format);
    // Dividing the limit avoids computing a product that could wrap around. The height test also
    // prevents a division by zero.
    if (height > 0 &&
        m_stride > std::numeric_limits<std::size_t>::max() / 2 / static_cast<std::size_t>(height))
        throw std::length_error("page too large");
    m_data = PixelBuffer::zeroed(m_stride * static_cast<std::size_t>(height));
}

// Starts as an empty image and fills in the fields only after all checks have passed.
PageImage::PageImage(int width, int height, PagePixelFormat format, PixelBuffer pixels)
    : PageImage() {
    if (width < 0 || height < 0)
        throw std::invalid_argument("page size must not be negative");
    const std::size_t stride = bytesPerRow(width, format);
    if (height > 0 &&
        stride > std::numeric_limits<std::size_t>::max() / 2 / static_cast<std::size_t>(height))
        throw std::length_error("page too large");
    // The size must match exactly, row padding included; a tightly packed buffer is refused unless
    // its rows need no padding.
    if (pixels.size() != stride * static_cast<std::size_t>(height))
        throw std::invalid_argument("the pixels do not match the page size");
    m_width = width;
    m_height = height;
    m_format = format;
    m_stride = stride;
    m_data = std::move(pixels);
}

// Leaves an image of 0 x 0 pixels, so callers that need the size or palette must read them first.
// The buffer keeps its row padding, and the format is left as it was.
PixelBuffer PageImage::releasePixels() {
    PixelBuffer pixels = std::move(m_data);
    m_width = 0;
    m_height = 0;
    m_stride = 0;
    m_palette.clear();
    return pixels;
}

PageImage PageImage::toBgr24() const {
    if (m_format == PagePixelFormat::Bgr24)
        return *this;
    // Every used byte is written below, so only the padding is cleared.
    const std::size_t stride = bytesPerRow(m_width, PagePixelFormat::Bgr24);
    PageImage out(m_width, m_height, PagePixelFormat::Bgr24,
                  PixelBuffer::uninitialised(stride * static_cast<std::size_t>(m_height)));
    const auto w = static_cast<std::size_t>(m_width);
    for (int y = 0; y < m_height; ++y) {
        const std::uint8_t* s = row(y);
        std::uint8_t* d = out.row(y);
        // Clears the 0 to 3 bytes of padding, which the uninitialised buffer would otherwise leave
        // undefined.
        std::memset(d + 3 * w, 0, stride - 3 * w);
        switch (m_format) {
        case PagePixelFormat::Bilevel:
            for (std::size_t x = 0; x < w; ++x) {
                // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5. A
                // set bit becomes white.
                const std::uint8_t v = ((s[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0;
                d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = v;
            }
            break;
        case PagePixelFormat::Grey8:
            for (std::size_t x = 0; x < w; ++x)
                d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = s[x];
            break;
        case PagePixelFormat::Grey16:
            for (std::size_t x = 0; x < w; ++x) {
                std::uint16_t v;
                // memcpy reads the sample in the machine's byte order without needing alignment.
                // Only the high byte is kept, so 4660 becomes 18.
                std::memcpy(&v, s + 2 * x, 2);
                d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = static_cast<std::uint8_t>(v >> 8);
            }
            break;
        case PagePixelFormat::Rgb48:
            for (std::size_t x = 0; x < w; ++x) {
                std::uint16_t rgb[3];
                std::memcpy(rgb, s + 6 * x, 6);
                // The source order is red, green, blue, so the samples are written in reverse.
                d[3 * x] = static_cast<std::uint8_t>(rgb[2] >> 8);
                d[3 * x + 1] = static_cast<std::uint8_t>(rgb[1] >> 8);
                d[3 * x + 2] = static_cast<std::uint8_t>(rgb[0] >> 8);
            }
            break;
        case PagePixelFormat::Palette8:
            for (std::size_t x = 0; x < w; ++x) {
                PaletteEntry e;
                // An index beyond the palette keeps the default entry instead of reading past the
                // end.
                if (s[x] < m_palette.size())
                    e = m_palette[s[x]];
                d[3 * x] = e.b;
                d[3 * x + 1] = e.g;
                d[3 * x + 2] = e.r;
            }
            break;
        case PagePixelFormat::Bgr24:
            break;
        }
    }
    return out;
}

// The result refers to either page or holder, so both must outlive its use. Grey and palette pages
// are the ones converted, and holder stays untouched otherwise.
const PageImage& writerReadyPage(const PageImage& page, PageImage& holder) {
    if (page.isBilevel() || page.isBgr24())
        return page;
    holder = page.toBgr24();
    return holder;
}

} // namespace leafrun
