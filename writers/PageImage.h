#pragma once
// The page image the writers work on. Plain C++, no Qt; the platform bitmap
// converts to and from it.

#include "imaging/PixelBuffer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace leafrun {

// Pixel formats a page can arrive in. The PDF and PostScript writers accept
// Bilevel and Bgr24 only; every other format is converted with toBgr24()
// first. The TIFF writer reads the others directly.
enum class PagePixelFormat {
    Bilevel, // 1 bit per pixel, leftmost pixel in the MSB, 0 = black, 1 = white
    Grey8,   // 1 byte per pixel, 0 = black
    Grey16,  // 1 native-endian 16-bit word per pixel, 0 = black
    Bgr24,   // 3 bytes per pixel: blue, green, red
    Rgb48,   // 3 native-endian 16-bit words per pixel: red, green, blue
    Palette8 // 1 byte per pixel: index into palette()
};

// One palette entry.
struct PaletteEntry {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const PaletteEntry&) const = default;
};

// A page image: width x height pixels, rows top first, each row padded to a
// multiple of 4 bytes (bytesPerRow()). The padding bytes are zero after
// construction and carry no meaning. A value type that owns its pixels;
// copying copies them. A default-constructed page is empty (0 x 0).
class PageImage {
public:
    PageImage() = default;
    // Allocates a zero-filled page (all black for Bilevel, grey and Bgr24).
    // Throws std::invalid_argument for negative sizes and std::length_error
    // when the size does not fit in memory arithmetic.
    PageImage(int width, int height, PagePixelFormat format);
    // Takes over `pixels`, laid out as above (bytesPerRow() x height bytes,
    // the padding zero). Throws std::invalid_argument when the size does not
    // match.
    PageImage(int width, int height, PagePixelFormat format, PixelBuffer pixels);
    // Hands the pixels over and leaves the page empty (0 x 0).
    PixelBuffer releasePixels();

    int width() const { return m_width; }
    int height() const { return m_height; }
    PagePixelFormat format() const { return m_format; }
    bool isEmpty() const { return m_width == 0 || m_height == 0; }
    bool isBilevel() const { return m_format == PagePixelFormat::Bilevel; }
    bool isBgr24() const { return m_format == PagePixelFormat::Bgr24; }

    // Bytes per row in memory: the used bytes rounded up to a multiple of 4.
    std::size_t bytesPerRow() const { return m_stride; }
    // Bytes of a row that carry pixels: ceil(width / 8) for Bilevel,
    // width x bytes-per-pixel otherwise.
    std::size_t usedBytesPerRow() const;
    static std::size_t usedBytesPerRow(int width, PagePixelFormat format);
    static std::size_t bytesPerRow(int width, PagePixelFormat format);

    // Address of row r (0 = top). r must be in [0, height).
    std::uint8_t* row(int r) { return m_data.data() + static_cast<std::size_t>(r) * m_stride; }
    const std::uint8_t* row(int r) const {
        return m_data.data() + static_cast<std::size_t>(r) * m_stride;
    }
    std::uint8_t* data() { return m_data.data(); }
    const std::uint8_t* data() const { return m_data.data(); }
    std::size_t byteSize() const { return m_data.size(); }
    const PixelBuffer& pixels() const { return m_data; }

    // Palette of a Palette8 page (up to 256 entries; an index beyond the
    // palette reads as black).
    const std::vector<PaletteEntry>& palette() const { return m_palette; }
    void setPalette(std::vector<PaletteEntry> palette) { m_palette = std::move(palette); }

    // Bilevel pixel access (format must be Bilevel): true = white (1 bit).
    bool bit(int x, int y) const {
        return (row(y)[static_cast<std::size_t>(x) >> 3] >> (7 - (x & 7))) & 1;
    }
    void setBit(int x, int y, bool white) {
        std::uint8_t& b = row(y)[static_cast<std::size_t>(x) >> 3];
        const std::uint8_t m = static_cast<std::uint8_t>(0x80u >> (x & 7));
        b = white ? static_cast<std::uint8_t>(b | m) : static_cast<std::uint8_t>(b & ~m);
    }

    // A 24-bit blue-green-red copy of this page: bilevel 0 -> black,
    // 1 -> white; grey levels repeated in the three channels; 16-bit samples
    // keep their high byte; palette indices looked up. A Bgr24 page is
    // copied as it is.
    PageImage toBgr24() const;

    bool operator==(const PageImage&) const = default;

private:
    int m_width = 0;
    int m_height = 0;
    PagePixelFormat m_format = PagePixelFormat::Bgr24;
    std::size_t m_stride = 0;
    PixelBuffer m_data;
    std::vector<PaletteEntry> m_palette;
};

// The page as the PDF and PostScript writers accept it: `page` itself when it
// is Bilevel or Bgr24, else its toBgr24() copy stored in `holder`.
const PageImage& writerReadyPage(const PageImage& page, PageImage& holder);

} // namespace leafrun
