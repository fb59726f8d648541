// BMP and DIB pages ("BM" files, and packed DIBs: .dib files without the
// file header), read by our own code: OS/2's 12-byte info header and
// Windows' of 40, 52, 56, 108 and 124 bytes; 1, 4 and 8 bits through the
// colour table, also as RLE4 and RLE8; 16 and 32 bits with or without bit
// fields, each channel scaled to the full range whatever its width; 24 bits.
// An alpha mask is laid over white. Every offset and length is checked
// against the file, and the page size against the limits before anything
// is allocated.

#include "readers/ImageDecoders.h"

#include <algorithm>
#include <array>
#include <bit>

namespace leafrun {

namespace {

std::uint32_t le16(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
}

std::uint32_t le32(const std::uint8_t* p) {
    return le16(p) | le16(p + 2) << 16;
}

// One channel of a bit-field pixel, scaled so that its largest value is 255
// (a 5-bit 31 gives 255, not 248).
class Channel {
public:
    explicit Channel(std::uint32_t mask = 0)
        : m_mask(mask), m_shift(mask ? std::countr_zero(mask) : 0), m_max(mask >> m_shift) {}
    bool present() const { return m_max != 0; }
    unsigned operator()(std::uint32_t pixel) const {
        if (!m_max)
            return 0;
        const std::uint64_t v = (pixel & m_mask) >> m_shift;
        return unsigned((v * 255 + m_max / 2) / m_max);
    }

private:
    std::uint32_t m_mask;
    int m_shift;
    std::uint32_t m_max;
};

inline std::uint8_t overWhite(unsigned c, unsigned a) {
    return std::uint8_t((c * a + 255 * (255 - a) + 127) / 255);
}

class BmpDecoder final : public ImageFileReader::Decoder {
public:
    BmpDecoder(const ImageBytes& file, const ImageReadLimits& limits)
        : m_file(file), m_limits(limits) {}

    int pageCount() const override { return 1; }

    void readPage(int, DecodedPage& out) override {
        const std::uint8_t* d = m_file.data;
        const std::size_t size = m_file.size;
        const bool fileHeader = size >= 2 && d[0] == 'B' && d[1] == 'M';
        const std::size_t info = fileHeader ? 14 : 0;
        if (size < info + 4)
            failRead(m_file, "the BMP header is cut short");
        const std::uint32_t headerSize = le32(d + info);
        if (headerSize != 12 && headerSize != 40 && headerSize != 52 && headerSize != 56 &&
            headerSize != 108 && headerSize != 124)
            failRead(m_file, "BMP info headers of " + std::to_string(headerSize) +
                                 " bytes are not supported");
        if (size - info < headerSize)
            failRead(m_file, "the BMP header is cut short");
        const std::uint8_t* h = d + info;

        std::int64_t width = 0, height = 0;
        std::uint32_t bits = 0, compression = 0, coloursUsed = 0;
        std::size_t entrySize = 4;
        if (headerSize == 12) {
            width = le16(h + 4);
            height = le16(h + 6);
            bits = le16(h + 10);
            entrySize = 3;
        } else {
            width = std::int32_t(le32(h + 4));
            height = std::int32_t(le32(h + 8));
            bits = le16(h + 14);
            compression = le32(h + 16);
            coloursUsed = le32(h + 32);
            const std::uint32_t x = le32(h + 24), y = le32(h + 28);
            if (x > 0 && y > 0 && x < 0x7FFFFFFF && y < 0x7FFFFFFF) {
                out.dpiX = int(x * 0.0254 + 0.5);
                out.dpiY = int(y * 0.0254 + 0.5);
            }
        }
        const bool topDown = height < 0;
        if (topDown)
            height = -height;
        const bool rle = compression == 1 || compression == 2;
        const bool fields = compression == 3 || compression == 6;
        const bool valid = (compression == 0 && (bits == 1 || bits == 4 || bits == 8 ||
                                                 bits == 16 || bits == 24 || bits == 32)) ||
                           (compression == 1 && bits == 8) || (compression == 2 && bits == 4) ||
                           (fields && (bits == 16 || bits == 32));
        if (compression == 4 || compression == 5)
            failRead(m_file, "JPEG or PNG data inside a BMP file cannot be read");
        if (!valid)
            failRead(m_file, "BMP files of " + std::to_string(bits) + " bits with compression " +
                                 std::to_string(compression) + " are not supported");

        // Bit fields: in the header where it has room for them, otherwise in
        // a table after it; 16 and 32 bits without them have fixed masks.
        std::size_t tableAt = info + headerSize;
        std::array<std::uint32_t, 4> masks{};
        if (fields) {
            for (std::size_t i = 0; i < (compression == 6 ? 4u : 3u); ++i) {
                std::size_t at = info + 40 + 4 * i;
                if (40 + 4 * i + 4 > headerSize) {
                    at = tableAt;
                    tableAt += 4;
                }
                if (at + 4 > size)
                    failRead(m_file, "the BMP header is cut short");
                masks[i] = le32(d + at);
            }
            if (compression == 3 && headerSize >= 56)
                masks[3] = le32(h + 52);
        } else if (bits == 16) {
            masks = {0x7C00, 0x03E0, 0x001F, 0};
        } else if (bits == 32) {
            masks = {0xFF0000, 0xFF00, 0xFF, 0};
        }

        // The colour table: entries as the header counts them (at most one
        // for each index); indices past its end are black.
        std::array<std::uint32_t, 256> palette{};
        std::uint64_t tableEntries = bits <= 8 ? std::uint64_t(1) << bits : 0;
        if (coloursUsed && headerSize != 12)
            tableEntries = coloursUsed;
        const std::uint64_t tableBytes = tableEntries * entrySize;
        std::size_t paletteSize = 0;
        if (bits <= 8) {
            paletteSize = std::size_t(std::min<std::uint64_t>(tableEntries, 1u << bits));
            if (tableAt > size || (size - tableAt) / entrySize < paletteSize)
                failRead(m_file, "the colour table ends early");
            for (std::size_t i = 0; i < paletteSize; ++i) {
                const std::uint8_t* e = d + tableAt + i * entrySize;
                palette[i] = std::uint32_t(e[2]) << 16 | std::uint32_t(e[1]) << 8 | e[0];
            }
        }

        // The pixels: where the file header says (a packed DIB has them
        // right after the colour table).
        std::uint64_t pixelsAt = tableAt + tableBytes;
        if (fileHeader && le32(d + 10) != 0)
            pixelsAt = le32(d + 10);

        bool grey = true;
        for (std::size_t i = 0; i < paletteSize; ++i)
            grey = grey && (palette[i] >> 16) == (palette[i] & 0xFF) &&
                   ((palette[i] >> 8) & 0xFF) == (palette[i] & 0xFF);
        const TIEPixelFormat format = bits == 1 && !rle   ? TIEPixelFormat::ie1g
                                      : bits <= 8 && grey ? TIEPixelFormat::ie8g
                                                          : TIEPixelFormat::ie24RGB;
        checkPageSize(m_file, width, height, format, m_limits);
        const std::uint32_t w = std::uint32_t(width), rows = std::uint32_t(height);
        const auto pageRow = [&](std::uint64_t stored) {
            return int(topDown ? stored : rows - 1 - stored);
        };

        if (rle) {
            // Indices first (skipped pixels keep index 0), then colours.
            TIEBitmap indices = allocatePage(m_file, width, height, TIEPixelFormat::ie8g, m_limits);
            decodeRle(pixelsAt, bits, w, rows, topDown, indices);
            out.bitmap = allocatePage(m_file, width, height, format, m_limits);
            for (std::uint32_t y = 0; y < rows; ++y)
                putIndices(indices.scanline(int(y)), 8, w, palette, out.bitmap, int(y));
            return;
        }

        const std::uint64_t stride = (std::uint64_t(w) * bits + 31) / 32 * 4;
        const std::uint64_t used = (std::uint64_t(w) * bits + 7) / 8;
        if (pixelsAt > size || stride * (rows - 1) + used > size - pixelsAt)
            failRead(m_file, "the image data ends early");
        const std::uint8_t* pixels = d + pixelsAt;
        out.bitmap = allocatePage(m_file, width, height, format, m_limits);

        if (bits <= 8) {
            // Bilevel pages store 0 for black: the darker colour of the two.
            const auto lum = [](std::uint32_t c) {
                return 299 * (c >> 16) + 587 * ((c >> 8) & 0xFF) + 114 * (c & 0xFF);
            };
            const bool invert = bits == 1 && lum(palette[0]) > lum(palette[1]);
            for (std::uint32_t r = 0; r < rows; ++r) {
                const std::uint8_t* s = pixels + stride * r;
                if (bits == 1) {
                    std::uint8_t* t = out.bitmap.scanline(pageRow(r));
                    for (std::uint64_t i = 0; i < used; ++i)
                        t[i] = invert ? std::uint8_t(~s[i]) : s[i];
                } else {
                    putIndices(s, bits, w, palette, out.bitmap, pageRow(r));
                }
            }
            return;
        }

        const Channel red(masks[0]), green(masks[1]), blue(masks[2]);
        Channel alpha(masks[3]);
        // Many writers give an alpha mask and leave every alpha value 0;
        // such a picture is opaque.
        if (alpha.present()) {
            bool seen = false;
            for (std::uint32_t r = 0; r < rows && !seen; ++r)
                for (std::uint32_t x = 0; x < w && !seen; ++x)
                    seen = alpha(pixelAt(pixels + stride * r, x, bits)) != 0;
            if (!seen)
                alpha = Channel();
        }
        for (std::uint32_t r = 0; r < rows; ++r) {
            const std::uint8_t* s = pixels + stride * r;
            std::uint8_t* t = out.bitmap.scanline(pageRow(r));
            for (std::uint32_t x = 0; x < w; ++x) {
                if (bits == 24) {
                    std::copy(s + 3 * std::size_t(x), s + 3 * std::size_t(x) + 3, t + 3 * x);
                    continue;
                }
                const std::uint32_t v = pixelAt(s, x, bits);
                const unsigned a = alpha.present() ? alpha(v) : 255;
                t[3 * x] = overWhite(blue(v), a);
                t[3 * x + 1] = overWhite(green(v), a);
                t[3 * x + 2] = overWhite(red(v), a);
            }
        }
    }

private:
    static std::uint32_t pixelAt(const std::uint8_t* row, std::uint32_t x, std::uint32_t bits) {
        return bits == 16 ? le16(row + 2 * std::size_t(x)) : le32(row + 4 * std::size_t(x));
    }

    // A row of 1-, 4- or 8-bit indices into page row y (grey or colour).
    static void putIndices(const std::uint8_t* s, std::uint32_t bits, std::uint32_t w,
                           const std::array<std::uint32_t, 256>& palette, TIEBitmap& page, int y) {
        std::uint8_t* t = page.scanline(y);
        const bool grey = page.pixelFormat() == TIEPixelFormat::ie8g;
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::size_t bit = std::size_t(x) * bits;
            const unsigned i = (s[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
            const std::uint32_t c = palette[i];
            if (grey) {
                t[x] = std::uint8_t(c);
            } else {
                t[3 * x] = std::uint8_t(c);
                t[3 * x + 1] = std::uint8_t(c >> 8);
                t[3 * x + 2] = std::uint8_t(c >> 16);
            }
        }
    }

    // RLE8 or RLE4 from `at` into one index a pixel: runs, ends of lines,
    // deltas and absolute runs (padded to two bytes). Pixels past a row's
    // end are dropped; the data may stop after the last row without an end
    // of bitmap.
    void decodeRle(std::uint64_t at, std::uint32_t bits, std::uint32_t w, std::uint32_t rows,
                   bool topDown, TIEBitmap& indices) const {
        const std::uint8_t* d = m_file.data;
        const std::uint64_t end = m_file.size;
        std::uint64_t x = 0, row = 0;
        const auto put = [&](unsigned v) {
            if (x < w && row < rows)
                indices.scanline(int(topDown ? row : rows - 1 - row))[x] = std::uint8_t(v);
            ++x;
        };
        while (row < rows) {
            if (at > end || end - at < 2)
                failRead(m_file, "the image data ends early");
            const unsigned n = d[at], v = d[at + 1];
            at += 2;
            if (n > 0) {
                for (unsigned i = 0; i < n; ++i)
                    put(bits == 8 ? v : i % 2 ? v & 15 : v >> 4);
                continue;
            }
            if (v == 0) { // end of line
                x = 0;
                ++row;
            } else if (v == 1) { // end of bitmap
                return;
            } else if (v == 2) { // delta
                if (end - at < 2)
                    failRead(m_file, "the image data ends early");
                x += d[at];
                row += d[at + 1];
                at += 2;
            } else { // v pixels as they are
                const std::uint64_t bytes = bits == 8 ? v : (v + 1) / 2;
                if (end - at < bytes)
                    failRead(m_file, "the image data ends early");
                for (unsigned i = 0; i < v; ++i)
                    put(bits == 8 ? d[at + i] : i % 2 ? d[at + i / 2] & 15 : d[at + i / 2] >> 4);
                at += (bytes + 1) / 2 * 2;
            }
        }
    }

    ImageBytes m_file;
    ImageReadLimits m_limits;
};

} // namespace

DecoderPtr makeBmpDecoder(const ImageBytes& file, const ImageReadLimits& limits) {
    return std::make_unique<BmpDecoder>(file, limits);
}

} // namespace leafrun
