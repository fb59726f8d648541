#pragma once
// Page images in memory. Plain C++ (no Qt), so the writers, the command-line
// tool and the benchmarks can link it alone.
//
// Pixel formats and their row layout (rows top first, each row padded with
// zero bytes to a multiple of 4 bytes):
//   ie1g     1 bit per pixel, leftmost pixel in the most significant bit,
//            0 = black, 1 = white
//   ie8g     8-bit grey, 0 = black
//   ie16g    16-bit grey in native byte order, 0 = black
//   ie24RGB  3 bytes per pixel in the order blue, green, red
//   ie48RGB  three 16-bit samples per pixel (native byte order) in the order
//            red, green, blue

#include "imaging/PixelBuffer.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace leafrun {

enum class TIEPixelFormat { ie1g, ie8g, ie16g, ie24RGB, ie48RGB };

// Bits per pixel of a format (1, 8, 16, 24 or 48).
int bitsPerPixel(TIEPixelFormat format);

// Thrown when a bitmap would exceed the size limit below (or has a negative
// dimension). Nothing has been allocated when it is thrown.
class ImageTooLargeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Row length in bytes (padded to 4) of a row of `width` pixels.
std::size_t rowLengthFor(int width, TIEPixelFormat format);

class TIEBitmap {
public:
    // Largest pixel buffer a bitmap may own (bytes). Callers that read outside
    // input check against it before allocating anything else.
    static constexpr std::uint64_t kMaxBytes = 1ull << 30;

    TIEBitmap() = default;
    // A zero-filled bitmap (all black). Throws ImageTooLargeError when the
    // buffer would exceed kMaxBytes, std::bad_alloc when memory runs out.
    TIEBitmap(int width, int height, TIEPixelFormat format);

    // Takes over `pixels`, laid out as below (rowLengthFor(width) x height
    // bytes). Throws std::invalid_argument when the size does not match.
    TIEBitmap(int width, int height, TIEPixelFormat format, PixelBuffer pixels);

    TIEBitmap(const TIEBitmap&) = default;
    TIEBitmap& operator=(const TIEBitmap&) = default;
    // A moved-from bitmap is empty, 0 x 0.
    TIEBitmap(TIEBitmap&& other) noexcept;
    TIEBitmap& operator=(TIEBitmap&& other) noexcept;

    // Reallocates to the given size and format, zero-filled.
    void allocate(int width, int height, TIEPixelFormat format);
    // The same for a caller that writes every used byte of every row: the
    // pixels are left undefined, only the row padding is zeroed.
    void allocateUninitialised(int width, int height, TIEPixelFormat format);

    // Hands the pixels over (rows laid out as below) and leaves the bitmap
    // empty, 0 x 0.
    PixelBuffer releasePixels();

    int width() const { return m_width; }
    int height() const { return m_height; }
    TIEPixelFormat pixelFormat() const { return m_format; }
    int bitCount() const { return bitsPerPixel(m_format); }
    bool isEmpty() const { return m_width == 0 || m_height == 0; }
    std::size_t rowLength() const { return m_rowLength; }
    // Bytes of a row that carry pixels (without the padding).
    std::size_t usedRowBytes() const;

    std::uint8_t* scanline(int row) { return m_data.data() + m_rowLength * std::size_t(row); }
    const std::uint8_t* scanline(int row) const {
        return m_data.data() + m_rowLength * std::size_t(row);
    }
    std::uint8_t* bits() { return m_data.data(); }
    const std::uint8_t* bits() const { return m_data.data(); }
    std::size_t byteSize() const { return m_data.size(); }
    const PixelBuffer& pixels() const { return m_data; }

    // Sets every byte of the pixel area (not only the used bytes) to `value`;
    // fill(0xFF) makes a white page in every format.
    void fill(std::uint8_t value);

    // Pixel access for tests and small tools (slow: one call per pixel).
    // Colour is 0xRRGGBB with 8 bits per channel; 16-bit samples are reduced.
    std::uint32_t pixelRgb(int x, int y) const;
    void setPixelRgb(int x, int y, std::uint32_t rgb);

    bool operator==(const TIEBitmap& other) const;

private:
    void reserve(int width, int height, TIEPixelFormat format, bool zero);

    int m_width = 0;
    int m_height = 0;
    TIEPixelFormat m_format = TIEPixelFormat::ie24RGB;
    std::size_t m_rowLength = 0;
    PixelBuffer m_data;
};

// Read-only view of pixels laid out as a TIEBitmap, so conversions, the
// quantiser and the writers work on a bitmap or on pixels held elsewhere
// without copying. The viewed pixels must outlive the view.
struct TIEBitmapView {
    int width = 0;
    int height = 0;
    TIEPixelFormat format = TIEPixelFormat::ie24RGB;
    const std::uint8_t* bits = nullptr;
    std::size_t rowLength = 0;

    TIEBitmapView() = default;
    TIEBitmapView(int w, int h, TIEPixelFormat f, const std::uint8_t* b, std::size_t stride)
        : width(w), height(h), format(f), bits(b), rowLength(stride) {}
    TIEBitmapView(const TIEBitmap& bmp) // NOLINT: a bitmap is usable wherever a view is
        : width(bmp.width()), height(bmp.height()), format(bmp.pixelFormat()), bits(bmp.bits()),
          rowLength(bmp.rowLength()) {}
    const std::uint8_t* scanline(int row) const { return bits + rowLength * std::size_t(row); }
    bool isEmpty() const { return width == 0 || height == 0; }
    // Bytes of a row that carry pixels (without the padding).
    std::size_t usedRowBytes() const {
        return static_cast<std::size_t>(
            (std::uint64_t(width) * std::uint64_t(bitsPerPixel(format)) + 7) / 8);
    }
};

// 16-bit sample to 8 bits, rounded; exact inverse of v * 257.
inline std::uint8_t sample16To8(std::uint16_t v) {
    return static_cast<std::uint8_t>((std::uint32_t(v) + 128u) / 257u);
}
// Luminance (ITU-R 601 weights), rounded; r == g == b gives that value.
inline std::uint8_t luminance8(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return static_cast<std::uint8_t>((299u * r + 587u * g + 114u * b + 500u) / 1000u);
}

} // namespace leafrun
