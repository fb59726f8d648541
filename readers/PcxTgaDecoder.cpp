// PCX and the TGA family (.tga, .targa, .vda, .icb, .vst): small readers of
// our own. Every length in the file (header, identifier, colour map, runs)
// is checked against what is left of the file; data that ends before the
// last row is an error.

#include "readers/ImageDecoders.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace leafrun {

namespace {

// Puts the low byte first whatever the machine's own order: 2C 01 gives 300. It works at any
// address, aligned or not, but the caller must know that two bytes are there.
std::uint32_t le16(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
}

// Reads bytes of a file front to back; running out is an error.
class ByteReader {
public:
    ByteReader(const ImageBytes& file, std::size_t start) : m_file(file), m_pos(start) {}
    // A start position beyond the end counts as nothing left; a plain subtraction would wrap to a
    // huge number.
    std::size_t left() const { return m_pos <= m_file.size ? m_file.size - m_pos : 0; }
    std::uint8_t byte() {
        if (m_pos >= m_file.size)
            failRead(m_file, "the image data ends early");
        return m_file.data[m_pos++];
    }
    // Returns a pointer into the file's own bytes and steps past them. Comparing n with left()
    // avoids adding it to m_pos, which could overflow. Taking 0 bytes is allowed, even at the end.
    const std::uint8_t* take(std::size_t n) {
        if (n > left())
            failRead(m_file, "the image data ends early");
        const std::uint8_t* p = m_file.data + m_pos;
        m_pos += n;
        return p;
    }

private:
    // A reference, so the ImageBytes given to the constructor must outlive the reader.
    const ImageBytes& m_file;
    std::size_t m_pos;
};

// Here n counts colours of three bytes, not bytes.
bool allGrey(const std::uint8_t* rgb, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (rgb[3 * i] != rgb[3 * i + 1] || rgb[3 * i] != rgb[3 * i + 2])
            return false;
    return true;
}

// ---------------------------------------------------------------- PCX

class PcxDecoder final : public ImageFileReader::Decoder {
public:
    PcxDecoder(const ImageBytes& file, const ImageReadLimits& limits)
        : m_file(file), m_limits(limits) {
        // readPage reads header fields up to byte 67 and a palette up to byte 63 with no further
        // check, relying on this one.
        if (file.size < 128)
            failRead(file, "the PCX header is cut short");
    }

    int pageCount() const override { return 1; }

    void readPage(int, DecodedPage& out) override {
        const std::uint8_t* h = m_file.data;
        const int encoding = h[2];
        const int bits = h[3];
        // The header stores inclusive corners, so 0 to 639 is 640 pixels. Signed 64-bit arithmetic
        // turns swapped corners into zero or less, which is refused below.
        const std::int64_t width = std::int64_t(le16(h + 8)) - std::int64_t(le16(h + 4)) + 1;
        const std::int64_t height = std::int64_t(le16(h + 10)) - std::int64_t(le16(h + 6)) + 1;
        const int planes = h[65];
        // This is the length of one plane's row; a full row takes lineBytes times planes.
        const std::size_t lineBytes = le16(h + 66);
        const bool mono = bits == 1 && planes == 1;
        // These layouts give an index of at most 15, which fits the sixteen colours in the header.
        const bool ega =
            (bits == 1 && planes >= 2 && planes <= 4) || ((bits == 2 || bits == 4) && planes == 1);
        const bool indexed = bits == 8 && planes == 1;
        const bool rgb = bits == 8 && (planes == 3 || planes == 4);
        if (!mono && !ega && !indexed && !rgb)
            failRead(m_file, "PCX files with " + std::to_string(planes) + " planes of " +
                                 std::to_string(bits) + " bits are not supported");
        if (width <= 0 || height <= 0)
            failRead(m_file, "the PCX header gives no valid size");
        // Compared in bits: a 10-pixel row of 1 bit needs two bytes, as one holds only 8. Longer
        // rows are fine, and their padding is read but not shown. The pixel loops rely on this to
        // stay inside the row buffer.
        if (lineBytes == 0 || lineBytes * 8 < std::uint64_t(width) * std::uint64_t(bits))
            failRead(m_file, "the PCX rows are shorter than the image is wide");

        // The 256-colour palette sits at the end, after a 12 byte.
        std::uint8_t palette[3 * 256] = {};
        std::memcpy(palette, h + 16, 48);
        if (indexed) {
            // The size test comes first: it keeps the subtraction from wrapping and guarantees
            // that the palette does not overlap the header.
            if (m_file.size < 128 + 769 || m_file.data[m_file.size - 769] != 12)
                failRead(m_file, "the PCX file has no 256-colour palette");
            std::memcpy(palette, m_file.data + m_file.size - 768, 768);
        }
        // A header that claims more rows than the file could hold even at
        // the best compression fails before anything is allocated.
        const std::size_t end = indexed ? m_file.size - 769 : m_file.size;
        const std::uint64_t needed =
            std::uint64_t(lineBytes) * std::uint64_t(planes) * std::uint64_t(height);
        // A run of two bytes gives at most 63.
        const std::uint64_t body = end - 128;
        // Each pair of bytes can give 63, and an odd last byte gives one more: a body of 5 bytes
        // yields at most 2 * 63 + 1 = 127.
        const std::uint64_t most = encoding == 1 ? body / 2 * 63 + body % 2 : body;
        if (most < needed)
            failRead(m_file, "the image data ends early (the header claims " +
                                 std::to_string(width) + " x " + std::to_string(height) +
                                 " pixels)");
        // Grey pixels are stored as the palette's value, not as the index, so the greys may stand
        // in any order in the palette.
        const bool greyPalette = indexed && allGrey(palette, 256);
        TIEPixelFormat format = mono          ? TIEPixelFormat::ie1g
                                : greyPalette ? TIEPixelFormat::ie8g
                                              : TIEPixelFormat::ie24RGB;
        TIEBitmap bmp = allocatePage(m_file, width, height, format, m_limits);

        ImageBytes data = m_file;
        // Shortening this copy is what makes the reader stop at the end of the pixel data. It is
        // declared before the reader, which refers to it.
        data.size = end;
        ByteReader in(data, 128);
        const std::size_t total = lineBytes * std::size_t(planes);
        std::vector<std::uint8_t> line(total);
        // The run state lives outside the row loop; resetting it for each row would lose the rest
        // of a run that crosses a row end.
        std::uint8_t runValue = 0;
        std::size_t runLeft = 0; // runs may go on into the next row
        const int w = int(width);
        for (int y = 0; y < int(height); ++y) {
            for (std::size_t i = 0; i < total;) {
                if (encoding != 1) {
                    line[i++] = in.byte();
                    continue;
                }
                if (runLeft == 0) {
                    const std::uint8_t c = in.byte();
                    // Two set top bits mark a run with its length in the low six: C5 07 means five
                    // bytes of 07. A length of 0 writes nothing, and the loop goes on to the next
                    // code.
                    if ((c & 0xC0) == 0xC0) {
                        runLeft = c & 0x3Fu;
                        runValue = in.byte();
                    } else {
                        runLeft = 1;
                        runValue = c;
                    }
                }
                // Cuts the run at the end of the row. With 4 bytes of room and a run of 10, 4 are
                // written now and 6 stay in runLeft for the next row.
                const std::size_t n = std::min(runLeft, total - i);
                std::memset(&line[i], runValue, n);
                i += n;
                runLeft -= n;
            }
            std::uint8_t* d = bmp.scanline(y);
            if (mono) {
                std::memcpy(d, line.data(), (std::size_t(w) + 7) / 8);
                // Clears the unused low bits of the last byte, where the file may hold anything.
                // For w = 10, 0xFF00 >> 2 is 0x3FC0, whose low byte C0 keeps just the two leftmost
                // pixels.
                if (w % 8)
                    d[w / 8] = std::uint8_t(d[w / 8] & (0xFF00 >> (w % 8)));
                continue;
            }
            for (int x = 0; x < w; ++x) {
                std::uint8_t r, g, b;
                if (rgb) {
                    // The planes of a row follow one another, each lineBytes long. A fourth plane
                    // is read with the row but not used.
                    r = line[std::size_t(x)];
                    g = line[lineBytes + std::size_t(x)];
                    b = line[2 * lineBytes + std::size_t(x)];
                } else {
                    unsigned index = 0;
                    if (indexed) {
                        index = line[std::size_t(x)];
                    } else if (planes == 1) {
                        // The leftmost pixel sits in the highest bits. With 2 bits per pixel, x =
                        // 5 starts at bit 10, which is byte 1, shifted right by 8 - 2 - 2 = 4 and
                        // masked with 3.
                        const std::size_t bit = std::size_t(x) * std::size_t(bits);
                        index = (line[bit / 8] >> (8 - bits - int(bit % 8))) & ((1u << bits) - 1);
                    } else {
                        // Each plane supplies one bit of the index, plane 0 the lowest. If the
                        // pixel is set in planes 0 and 2, the index is 1 + 4 = 5.
                        for (int p = 0; p < planes; ++p)
                            if (line[std::size_t(p) * lineBytes + std::size_t(x) / 8] &
                                (0x80 >> (x % 8)))
                                index |= 1u << p;
                    }
                    r = palette[3 * index];
                    g = palette[3 * index + 1];
                    b = palette[3 * index + 2];
                }
                // This format is chosen only when every palette colour has equal parts, so red
                // alone stands for the grey.
                if (format == TIEPixelFormat::ie8g) {
                    d[x] = r;
                } else {
                    d[3 * x] = b;
                    d[3 * x + 1] = g;
                    d[3 * x + 2] = r;
                }
            }
        }
        out.dpiX = int(le16(h + 12));
        out.dpiY = int(le16(h + 14));
        out.bitmap = std::move(bmp);
    }

private:
    ImageBytes m_file;
    ImageReadLimits m_limits;
};

// ---------------------------------------------------------------- TGA

class TgaDecoder final : public ImageFileReader::Decoder {
public:
    TgaDecoder(const ImageBytes& file, const ImageReadLimits& limits)
        : m_file(file), m_limits(limits) {
        if (file.size < 18)
            failRead(file, "the TGA header is cut short");
        // Checked this early because a TGA header has no signature; the type byte is the main sign
        // of an unsuitable file. readPage relies on it too, taking any type from 9 up as
        // run-length coded.
        const int type = file.data[2];
        if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11)
            failRead(file, "not a TGA file of a supported type (" + std::to_string(type) + ")");
    }

    int pageCount() const override { return 1; }

    void readPage(int, DecodedPage& out) override {
        const std::uint8_t* h = m_file.data;
        const int idLength = h[0];
        const int mapType = h[1];
        const int type = h[2];
        const std::uint32_t mapFirst = le16(h + 3), mapLength = le16(h + 5);
        const int mapBits = h[7];
        const std::int64_t width = le16(h + 12), height = le16(h + 14);
        const int depth = h[16];
        const int descriptor = h[17];
        const bool mapped = type == 1 || type == 9;
        const bool grey = type == 3 || type == 11;
        const bool rle = type >= 9;
        // Each kind of image has its own list of depths. They keep a pixel within one to four
        // bytes, which the pixel buffer and the division by pixelBytes below depend on.
        if (mapped ? (depth != 8 && depth != 16) || mapType != 1
            : grey ? depth != 8 && depth != 16
                   : depth != 15 && depth != 16 && depth != 24 && depth != 32)
            failRead(m_file, "TGA pixels of " + std::to_string(depth) +
                                 " bits are not supported for image type " + std::to_string(type));
        if (mapped && mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32)
            failRead(m_file,
                     "TGA colour maps of " + std::to_string(mapBits) + " bits are not supported");
        if (width <= 0 || height <= 0)
            failRead(m_file, "the TGA header gives no valid size");

        ByteReader in(m_file, 18);
        // Identifier, colour map and pixels follow one another without offsets, so each part must
        // be consumed in turn, even if unused, to reach the next.
        in.take(std::size_t(idLength));
        std::vector<std::uint32_t> map; // 0xRRGGBB
        if (mapType == 1) {
            // Rounds up to whole bytes, so 15-bit entries take two.
            const std::size_t entry = (std::size_t(mapBits) + 7) / 8;
            const std::uint8_t* p = in.take(entry * mapLength);
            // Only a colour-mapped image uses its map (whose entry size was
            // checked above); any other skips it.
            if (mapped) {
                map.resize(mapLength);
                for (std::size_t i = 0; i < mapLength; ++i)
                    map[i] = colourOf(p + i * entry, mapBits);
            }
        }
        // Pixels the rest of the file could hold at most (a run packet of
        // 1 + pixel bytes gives 128 pixels).
        const std::size_t pixelBytes = (std::size_t(depth) + 7) / 8;
        // With 400 bytes left and 3-byte pixels, 400 / 4 * 128 = 12800 is the most that run
        // packets can give. Testing this before allocatePage stops a tiny file from claiming a
        // huge bitmap.
        const std::uint64_t most = rle ? std::uint64_t(in.left()) / (1 + pixelBytes) * 128
                                       : std::uint64_t(in.left()) / pixelBytes;
        if (most < std::uint64_t(width) * std::uint64_t(height))
            failRead(m_file, "the image data ends early (the header claims " +
                                 std::to_string(width) + " x " + std::to_string(height) +
                                 " pixels)");
        const TIEPixelFormat format = grey ? TIEPixelFormat::ie8g : TIEPixelFormat::ie24RGB;
        TIEBitmap bmp = allocatePage(m_file, width, height, format, m_limits);

        const bool topFirst = (descriptor & 0x20) != 0;
        const bool rightFirst = (descriptor & 0x10) != 0;
        const int w = int(width), hgt = int(height);
        // Keeps its content from one pixel to the next, which is how a repeat packet shows the
        // same colour until runLeft reaches 0. Four bytes fit the largest depth.
        std::uint8_t pixel[4] = {};
        std::size_t runLeft = 0;
        bool repeat = false;
        for (int row = 0; row < hgt; ++row) {
            // Without the top-first bit the first stored row is the bottom one, so row 0 goes to
            // hgt - 1.
            std::uint8_t* d = bmp.scanline(topFirst ? row : hgt - 1 - row);
            for (int col = 0; col < w; ++col) {
                if (!rle) {
                    std::memcpy(pixel, in.take(pixelBytes), pixelBytes);
                } else {
                    // Packets may go on into the next row.
                    if (runLeft == 0) {
                        const std::uint8_t c = in.byte();
                        // The low seven bits hold the count less one: 82 repeats one pixel 3
                        // times, and 02 is followed by 3 separate pixels. The count is at least 1,
                        // so the decrement below cannot wrap.
                        runLeft = (c & 0x7Fu) + 1;
                        repeat = (c & 0x80) != 0;
                        if (repeat)
                            std::memcpy(pixel, in.take(pixelBytes), pixelBytes);
                    }
                    if (!repeat)
                        std::memcpy(pixel, in.take(pixelBytes), pixelBytes);
                    --runLeft;
                }
                const int x = rightFirst ? w - 1 - col : col;
                if (grey) {
                    // In 16-bit grey the second byte has been read with the pixel but is not used.
                    d[x] = pixel[0];
                    continue;
                }
                std::uint32_t c = 0;
                if (mapped) {
                    const std::uint32_t index = depth == 8 ? pixel[0] : le16(pixel);
                    // The map's first entry stands for colour mapFirst: if that is 16, index 18
                    // means entry 2. Testing for a smaller index first keeps the subtraction from
                    // wrapping, and an empty map refuses every index.
                    if (index < mapFirst || index - mapFirst >= map.size())
                        failRead(m_file, "a pixel refers to colour " + std::to_string(index) +
                                             ", outside the colour map");
                    c = map[index - mapFirst];
                } else {
                    c = colourOf(pixel, depth);
                }
                // Each cast keeps the low eight bits, so 0xRRGGBB is laid down as blue, green,
                // red.
                d[3 * x] = std::uint8_t(c);
                d[3 * x + 1] = std::uint8_t(c >> 8);
                d[3 * x + 2] = std::uint8_t(c >> 16);
            }
        }
        // Handed over only when all rows are complete; a failure above leaves out.bitmap as it
        // was.
        out.bitmap = std::move(bmp);
    }

private:
    // A stored colour (blue, green, red order; 15/16 bits as 5-5-5) as
    // 0xRRGGBB; alpha is not used on paper.
    static std::uint32_t colourOf(const std::uint8_t* p, int bits) {
        if (bits == 15 || bits == 16) {
            const std::uint32_t v = le16(p);
            // Repeating the top bits at the bottom spreads 0 to 31 over the full range: 31 becomes
            // 248 | 7 = 255 and 16 becomes 128 | 4 = 132. A shift alone would leave white at 248.
            const auto five = [](std::uint32_t c) { return (c << 3) | (c >> 2); };
            return five((v >> 10) & 31) << 16 | five((v >> 5) & 31) << 8 | five(v & 31);
        }
        return std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
    }

    ImageBytes m_file;
    ImageReadLimits m_limits;
};

} // namespace

// The constructor already checks the header's length, so a file that is too short fails here and
// not first in readPage.
DecoderPtr makePcxDecoder(const ImageBytes& file, const ImageReadLimits& limits) {
    return std::make_unique<PcxDecoder>(file, limits);
}

// This can fail at once too, for a short header or an image type outside the supported six.
DecoderPtr makeTgaDecoder(const ImageBytes& file, const ImageReadLimits& limits) {
    return std::make_unique<TgaDecoder>(file, limits);
}

} // namespace leafrun
