/*
 * Turns scanned images held in memory or in a file into TIEBitmap pages. The leading bytes decide
 * the route: TIFF data is read by libtiff through callbacks over a memory block, DIB data is
 * unpacked row by row here, and QImage takes other file contents. A native block first has its
 * length worked out from its own headers by the extent functions, and the decoder then uses that
 * length as the readable size. IndexedSink maps palette indices and grey levels to pixels and
 * picks the 8-bit grey or 24-bit result. The decoders clear the output on entry and fill it only
 * once a whole image has been decoded.
 */
#include "scan/twain/IETWImage.h"

#include <QFile>
#include <QImage>

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace leafrun {

namespace {

// Works byte by byte, so p needs no alignment and the host's byte order does not matter: the bytes
// 34 12 (hex) give 0x1234.
std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
// Each byte is widened to unsigned before the shift; a plain int would overflow when p[3] is 128
// or more.
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

// Needs four readable bytes. The number 42 is stored in the byte order that the two letters
// announce, so both halves must agree.
bool isTiff(const std::uint8_t* p) {
    return (p[0] == 'I' && p[1] == 'I' && p[2] == 42 && p[3] == 0) ||
           (p[0] == 'M' && p[1] == 'M' && p[2] == 0 && p[3] == 42);
}

// Reads TIFF integers in the file's byte order.
struct TiffOrder {
    // Set for files that start with MM; the little-endian readers above serve the other case.
    bool big = false;
    std::uint16_t u16(const std::uint8_t* p) const {
        return big ? static_cast<std::uint16_t>((p[0] << 8) | p[1]) : le16(p);
    }
    std::uint32_t u32(const std::uint8_t* p) const {
        return big ? (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) |
                         (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3])
                   : le32(p);
    }
};

// Bytes per value of a TIFF field type. An unknown type yields 0, which makes tiffExtent see a
// field of no bytes: it is never followed to an outside offset and does not enlarge the extent.
std::size_t tiffTypeSize(std::uint16_t type) {
    switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
        return 1;
    case 3:
    case 8:
        return 2;
    case 4:
    case 9:
    case 11:
    case 13:
        return 4;
    case 5:
    case 10:
    case 12:
        return 8;
    default:
        return 0;
    }
}

// Fills every pixel of a 24-bit row from an RGB triple source.
void putRgb(std::uint8_t* row, int x, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // Writes the one pixel at x, blue first. This is the same byte order as a DIB row, which is
    // why decodeDib can copy its 24-bit pixels unchanged.
    row[3 * x] = b;
    row[3 * x + 1] = g;
    row[3 * x + 2] = r;
}

// Grey means that red, green and blue agree in each entry; the top byte is ignored. An empty
// palette passes as grey.
bool isGreyPalette(const std::vector<std::uint32_t>& palette) {
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const std::uint32_t c = palette[i];
        const std::uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        if (r != g || g != b) {
            return false;
        }
    }
    return true;
}

// Builds a grey (ie8g with nativeFormats, else ie24RGB) or colour image from
// 8-bit indices or grey levels, row by row, through a 256-entry palette.
class IndexedSink {
public:
    IndexedSink(int width, int height, const std::vector<std::uint32_t>& palette,
                bool nativeFormats)
        : m_palette(palette) {
        // Padding with black up to 256 entries means a masked index always finds an entry. Black
        // is grey as well, so the padding cannot spoil the test on the next line.
        m_palette.resize(256, 0);
        // Decided once for the whole image from the palette, not from the pixels in use: a single
        // coloured entry makes the result 24-bit even if no pixel refers to it.
        m_grey = nativeFormats && isGreyPalette(m_palette);
        m_bitmap.allocate(width, height, m_grey ? TIEPixelFormat::ie8g : TIEPixelFormat::ie24RGB);
    }
    // x and y must lie within the size given to the constructor, as they are not checked here;
    // index is cut to its low 8 bits.
    void put(int x, int y, unsigned index) {
        const std::uint32_t c = m_palette[index & 0xFF];
        std::uint8_t* row = m_bitmap.scanline(y);
        if (m_grey) {
            // In a grey palette the three components are equal, so the low byte alone is the grey
            // level.
            row[x] = static_cast<std::uint8_t>(c & 0xFF);
        } else {
            putRgb(row, x, static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                   static_cast<std::uint8_t>(c));
        }
    }
    // Moves the bitmap out, so this must be the last call on the sink.
    TIEBitmap take() { return std::move(m_bitmap); }

private:
    std::vector<std::uint32_t> m_palette;
    bool m_grey = false;
    TIEBitmap m_bitmap;
};

// Palette that maps a grey level to itself: entry 128 is 0x808080. It lets grey levels go through
// IndexedSink as if they were indices.
std::vector<std::uint32_t> greyRamp() {
    std::vector<std::uint32_t> ramp(256);
    for (std::uint32_t i = 0; i < 256; ++i) {
        ramp[i] = (i << 16) | (i << 8) | i;
    }
    return ramp;
}

// ---- TIFF in memory through libtiff ---------------------------------------

struct MemoryTiff {
    // Borrowed, not copied: the block must stay alive until the TIFF handle is closed.
    const std::uint8_t* data;
    std::size_t size;
    // Stays within 0 to size: memSeek refuses a target past the end and memRead advances only by
    // what it copied.
    std::size_t pos;
};

// Copies at most what is left and returns that count. With 10 bytes left a request for 64 gives
// 10, and the next one gives 0, which libtiff sees as the end of the data.
tmsize_t memRead(thandle_t h, void* buf, tmsize_t n) {
    auto* m = static_cast<MemoryTiff*>(h);
    if (n <= 0 || m->pos >= m->size) {
        return 0;
    }
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(n), m->size - m->pos);
    std::memcpy(buf, m->data + m->pos, count);
    m->pos += count;
    return static_cast<tmsize_t>(count);
}
// The block is read-only, so a write reports failure.
tmsize_t memWrite(thandle_t, void*, tmsize_t) {
    return -1;
}
toff_t memSeek(thandle_t h, toff_t off, int whence) {
    auto* m = static_cast<MemoryTiff*>(h);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) {
        base = m->pos;
    } else if (whence == SEEK_END) {
        base = m->size;
    }
    // Unsigned arithmetic also handles backward seeks: from position 10 an offset of -4 arrives as
    // 2^64 - 4, and the sum wraps round to 6. A step to before the start wraps to a huge value and
    // fails the check below.
    const std::uint64_t target = base + off;
    // A target equal to size is allowed; it is the normal result of seeking to the end.
    if (target > m->size) {
        return static_cast<toff_t>(-1);
    }
    m->pos = static_cast<std::size_t>(target);
    return target;
}
// Nothing to release: the block belongs to the caller and the MemoryTiff lives on the stack of
// decodeTiffMemory.
int memClose(thandle_t) {
    return 0;
}
toff_t memSize(thandle_t h) {
    return static_cast<MemoryTiff*>(h)->size;
}
// Returning 0 says that no mapping is available, so libtiff fetches its data through memRead.
int memMap(thandle_t, void**, toff_t*) {
    return 0;
}
void memUnmap(thandle_t, void*, toff_t) {}

// A non-zero result marks the message as handled, which keeps libtiff from passing it on to the
// global handler that would print it.
int quietHandler(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// Tries three direct layouts (1-bit, 8- or 16-bit single sample, 8- or 16-bit RGB) and leaves the
// rest to libtiff's RGBA conversion. It assigns out only on success. Allocations may throw;
// decodeTiffMemory catches that so that the handle still gets closed.
bool readTiff(TIFF* tif, bool nativeFormats, TIEBitmap& out) {
    std::uint32_t width = 0, height = 0;
    // Bitmap sizes and loop counters are int, so larger dimensions are refused before the casts
    // below.
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0 ||
        width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
        return false;
    }
    std::uint16_t bps = 1, spp = 1, planar = PLANARCONFIG_CONTIG, photometric = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) {
        // Without the tag the sample count decides: three or more samples are read as RGB, fewer
        // as grey with 0 as black.
        photometric = spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    }
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    // Scanline reading works for strips only, and the loops below expect the samples of a pixel
    // side by side, so tiled and separate-plane files take the general path.
    const bool simple = !TIFFIsTiled(tif) && planar == PLANARCONFIG_CONTIG;
    const bool grey =
        photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;

    if (simple && bps == 1 && spp == 1 && grey) {
        TIEBitmap bitmap(w, h, TIEPixelFormat::ie1g);
        std::vector<std::uint8_t> line(static_cast<std::size_t>(TIFFScanlineSize(tif)));
        // The smaller of the two row lengths, so the copy neither reads past the scanline buffer
        // nor writes past the bitmap row.
        const std::size_t used = std::min(line.size(), bitmap.rowLength());
        for (int y = 0; y < h; ++y) {
            if (TIFFReadScanline(tif, line.data(), static_cast<std::uint32_t>(y), 0) < 0) {
                return false;
            }
            // Bits stay as delivered: 1-bit pages keep the source's bits.
            std::memcpy(bitmap.scanline(y), line.data(), used);
        }
        out = std::move(bitmap);
        return true;
    }
    // A palette is accepted only at 8 bits because the colour map is read below as exactly 256
    // entries.
    if (simple && (bps == 8 || bps == 16) && spp == 1 &&
        (grey || (photometric == PHOTOMETRIC_PALETTE && bps == 8))) {
        std::vector<std::uint32_t> palette = greyRamp();
        if (photometric == PHOTOMETRIC_MINISWHITE) {
            // White-is-zero data needs only a reversed ramp: level 0 becomes 0xFFFFFF and level
            // 255 becomes 0.
            std::reverse(palette.begin(), palette.end());
        } else if (photometric == PHOTOMETRIC_PALETTE) {
            std::uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
            if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b)) {
                return false;
            }
            // TIFF colour maps hold 16-bit components in three separate arrays owned by libtiff;
            // each one is reduced to 8 bits and packed as red, green, blue.
            for (int i = 0; i < 256; ++i) {
                palette[i] = (std::uint32_t(sample16To8(r[i])) << 16) |
                             (std::uint32_t(sample16To8(g[i])) << 8) | sample16To8(b[i]);
            }
        }
        IndexedSink sink(w, h, palette, nativeFormats);
        std::vector<std::uint8_t> line(static_cast<std::size_t>(TIFFScanlineSize(tif)));
        // Guards the pixel loop, which indexes the line by width: 100 pixels at 16 bits need 200
        // bytes.
        if (line.size() < std::size_t(w) * (bps / 8)) {
            return false;
        }
        for (int y = 0; y < h; ++y) {
            if (TIFFReadScanline(tif, line.data(), static_cast<std::uint32_t>(y), 0) < 0) {
                return false;
            }
            for (int x = 0; x < w; ++x) {
                unsigned v = line[static_cast<std::size_t>(x)];
                if (bps == 16) {
                    std::uint16_t s;
                    // libtiff delivers 16-bit samples in the host's byte order, so no swap is
                    // needed; memcpy avoids an unaligned access.
                    std::memcpy(&s, line.data() + 2 * x, 2);
                    v = sample16To8(s);
                }
                sink.put(x, y, v);
            }
        }
        out = sink.take();
        return true;
    }
    if (simple && (bps == 8 || bps == 16) && spp >= 3 && photometric == PHOTOMETRIC_RGB) {
        TIEBitmap bitmap(w, h, TIEPixelFormat::ie24RGB);
        std::vector<std::uint8_t> line(static_cast<std::size_t>(TIFFScanlineSize(tif)));
        // The sample count is part of the product because extra channels sit between the pixels
        // and have to be stepped over.
        if (line.size() < std::size_t(w) * spp * (bps / 8)) {
            return false;
        }
        for (int y = 0; y < h; ++y) {
            if (TIFFReadScanline(tif, line.data(), static_cast<std::uint32_t>(y), 0) < 0) {
                return false;
            }
            std::uint8_t* row = bitmap.scanline(y);
            for (int x = 0; x < w; ++x) {
                std::uint8_t c[3];
                for (int k = 0; k < 3; ++k) {
                    // Takes the first three samples of a pixel and skips the others: with four
                    // samples, green of pixel 2 is sample 2 * 4 + 1 = 9.
                    const std::size_t at = std::size_t(x) * spp + std::size_t(k);
                    if (bps == 8) {
                        c[k] = line[at];
                    } else {
                        std::uint16_t s;
                        std::memcpy(&s, line.data() + 2 * at, 2);
                        c[k] = sample16To8(s);
                    }
                }
                putRgb(row, x, c[0], c[1], c[2]);
            }
        }
        out = std::move(bitmap);
        return true;
    }
    // Anything else goes through libtiff's general RGBA path.
    TIEBitmap bitmap(w, h, TIEPixelFormat::ie24RGB);
    // Holds one packed 32-bit value per pixel. This path always yields 24-bit colour, so a tiled
    // grey file becomes ie24RGB even with nativeFormats set.
    std::vector<std::uint32_t> rgba(std::size_t(width) * height);
    // Top-left orientation puts the top row first, so row y of the buffer is row y of the bitmap.
    // The final 0 asks libtiff to carry on after a read error.
    if (!TIFFReadRGBAImageOriented(tif, width, height, rgba.data(), ORIENTATION_TOPLEFT, 0)) {
        return false;
    }
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = bitmap.scanline(y);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = rgba[std::size_t(y) * width + std::size_t(x)];
            putRgb(row, x, static_cast<std::uint8_t>(TIFFGetR(p)),
                   static_cast<std::uint8_t>(TIFFGetG(p)), static_cast<std::uint8_t>(TIFFGetB(p)));
        }
    }
    out = std::move(bitmap);
    return true;
}

} // namespace

// Walks the first directory and keeps the furthest end seen among the directory, the field values
// stored outside it and the strips or tiles. Offsets and sums are 64-bit, so they can be compared
// with the limit before any of them is used to address the block.
std::size_t tiffExtent(const std::uint8_t* data) {
    if (!data || !isTiff(data)) {
        return 0;
    }
    const TiffOrder order{data[0] == 'M'};
    const std::uint64_t limit = kMaxNativeImageBytes;
    const std::uint64_t ifd = order.u32(data + 4);
    // The header takes the first 8 bytes, so a directory cannot start earlier.
    if (ifd < 8 || ifd + 2 > limit) {
        return 0;
    }
    const std::uint16_t entries = order.u16(data + ifd);
    // A directory is a 2-byte count, 12 bytes per entry and a 4-byte link to the next one.
    // Starting at 8 with 10 entries it ends at 8 + 2 + 120 + 4 = 134.
    std::uint64_t extent = ifd + 2 + 12ull * entries + 4;
    if (extent > limit) {
        return 0;
    }
    std::uint64_t stripOffsets = 0, stripCounts = 0, offsetsCount = 0, countsCount = 0;
    std::uint16_t offsetsType = 0, countsType = 0;
    for (std::uint16_t i = 0; i < entries; ++i) {
        const std::uint8_t* e = data + ifd + 2 + 12ull * i;
        const std::uint16_t tag = order.u16(e);
        const std::uint16_t type = order.u16(e + 2);
        const std::uint64_t count = order.u32(e + 4);
        const std::uint64_t bytes = count * tiffTypeSize(type);
        // A value of up to 4 bytes sits in the entry itself, 8 bytes in; a longer one is replaced
        // there by its offset. Either way valueAt ends up as the position of the first element, so
        // the strip loop needs no special case for a single strip.
        std::uint64_t valueAt = std::uint64_t(e + 8 - data);
        if (bytes > 4) {
            valueAt = order.u32(e + 8);
            if (valueAt + bytes > limit) {
                return 0;
            }
            extent = std::max(extent, valueAt + bytes);
        }
        if (tag == 273 || tag == 324) { // strip or tile offsets
            stripOffsets = valueAt;
            offsetsCount = count;
            offsetsType = type;
        } else if (tag == 279 || tag == 325) { // strip or tile byte counts
            stripCounts = valueAt;
            countsCount = count;
            countsType = type;
        }
    }
    // Offsets and byte counts are read in pairs below, so both lists must exist, be equally long
    // and use 16-bit (3) or 32-bit (4) elements.
    if (offsetsCount == 0 || offsetsCount != countsCount ||
        (offsetsType != 3 && offsetsType != 4) || (countsType != 3 && countsType != 4)) {
        return 0;
    }
    for (std::uint64_t i = 0; i < offsetsCount; ++i) {
        const std::uint64_t offset = offsetsType == 3 ? order.u16(data + stripOffsets + 2 * i)
                                                      : order.u32(data + stripOffsets + 4 * i);
        const std::uint64_t count = countsType == 3 ? order.u16(data + stripCounts + 2 * i)
                                                    : order.u32(data + stripCounts + 4 * i);
        if (offset + count > limit) {
            return 0;
        }
        // Strips may lie in any order and before or after the directory, hence the maximum and not
        // the last end.
        extent = std::max(extent, offset + count);
    }
    return static_cast<std::size_t>(extent);
}

// Reads the first 36 bytes of the header and adds up header, colour table and rows. A result of 0
// stands for anything decodeDib does not handle, including compressed pixels.
std::size_t dibExtent(const std::uint8_t* data) {
    if (!data) {
        return 0;
    }
    const std::uint32_t headerSize = le32(data);
    if (headerSize < 40 || headerSize > 124) {
        return 0;
    }
    const std::int32_t width = static_cast<std::int32_t>(le32(data + 4));
    const std::int32_t height = static_cast<std::int32_t>(le32(data + 8));
    const std::uint16_t bitCount = le16(data + 14);
    const std::uint32_t compression = le32(data + 16);
    std::uint32_t colours = le32(data + 32);
    // A negative height means that the rows run top-down. INT32_MIN is excluded because it has no
    // positive counterpart in 32 bits, and decodeDib negates the height as an int.
    if (width <= 0 || height == 0 || height == INT32_MIN) {
        return 0;
    }
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) {
        return 0;
    }
    if (compression != 0) {
        return 0;
    }
    // Zero stands for the full table: 2 entries at 1 bit, 16 at 4 bits, 256 at 8 bits. For 24 and
    // 32 bits it means no table.
    if (bitCount <= 8 && colours == 0) {
        colours = 1u << bitCount;
    }
    if (colours > 256) {
        return 0;
    }
    // Rows are padded to a multiple of 4 bytes: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32
    // = 8 words, so 32 bytes.
    const std::uint64_t stride = ((std::uint64_t(width) * bitCount + 31) / 32) * 4;
    const std::uint64_t rows = height < 0 ? std::uint64_t(-std::int64_t(height)) : height;
    const std::uint64_t total = headerSize + 4ull * colours + stride * rows;
    if (total > kMaxNativeImageBytes) {
        return 0;
    }
    return static_cast<std::size_t>(total);
}

bool decodeDib(const std::uint8_t* data, std::size_t size, bool nativeFormats, TIEBitmap& out,
               std::size_t pixelOffset) {
    out = TIEBitmap();
    // 40 bytes cover the header fields that dibExtent reads before it knows anything about the
    // image.
    if (!data || size < 40) {
        return false;
    }
    std::size_t extent = dibExtent(data);
    if (extent == 0) {
        return false;
    }
    // The fields can be read again without new checks, since dibExtent has just accepted their
    // values.
    const std::uint32_t headerSize = le32(data);
    const int width = static_cast<int>(le32(data + 4));
    const std::int32_t rawHeight = static_cast<std::int32_t>(le32(data + 8));
    const bool bottomUp = rawHeight > 0;
    const int height = bottomUp ? rawHeight : -rawHeight;
    const int bitCount = le16(data + 14);
    std::uint32_t colours = le32(data + 32);
    if (bitCount <= 8 && colours == 0) {
        colours = 1u << bitCount;
    }
    std::vector<std::uint32_t> palette;
    const std::uint8_t* table = data + headerSize;
    for (std::uint32_t i = 0; i < (bitCount <= 8 ? colours : 0u); ++i) {
        const std::uint8_t* q = table + 4 * i; // blue, green, red, reserved
        palette.push_back((std::uint32_t(q[2]) << 16) | (std::uint32_t(q[1]) << 8) | q[0]);
    }
    // A 24- or 32-bit image may carry a colour table too; it is not used, but the pixels start
    // after it.
    const std::size_t tableEnd = headerSize + 4 * std::size_t(colours);
    if (pixelOffset == 0) {
        pixelOffset = tableEnd;
    }
    if (pixelOffset < tableEnd) {
        return false;
    }
    // Adds the gap between table and pixels: with a table ending at 40 and pixels at 60, the image
    // needs 20 bytes more than dibExtent counted.
    extent += pixelOffset - tableEnd;
    if (extent > size) {
        return false;
    }
    const std::uint8_t* pixels = data + pixelOffset;
    const std::size_t stride = ((std::size_t(width) * bitCount + 31) / 32) * 4;
    // Maps a top-down row number to the stored row: in a bottom-up image of 100 rows, row 0 is
    // stored row 99.
    auto sourceRow = [&](int y) {
        return pixels + stride * std::size_t(bottomUp ? height - 1 - y : y);
    };
    try {
        if (bitCount == 1) {
            // A 1-bit image keeps its bits as delivered.
            TIEBitmap bitmap(width, height, TIEPixelFormat::ie1g);
            // Copies only the bytes that hold pixels, without the DIB's row padding: 10 pixels
            // take 2 bytes.
            const std::size_t used = (std::size_t(width) + 7) / 8;
            for (int y = 0; y < height; ++y) {
                std::memcpy(bitmap.scanline(y), sourceRow(y), used);
            }
            out = std::move(bitmap);
            return true;
        }
        if (bitCount == 4 || bitCount == 8) {
            IndexedSink sink(width, height, palette, nativeFormats);
            for (int y = 0; y < height; ++y) {
                const std::uint8_t* row = sourceRow(y);
                for (int x = 0; x < width; ++x) {
                    unsigned index = row[bitCount == 8 ? x : x / 2];
                    if (bitCount == 4) {
                        // Two pixels share a byte and the left one is in the high half: x = 5
                        // reads byte 2 and takes its low four bits.
                        index = (x % 2 == 0) ? (index >> 4) : (index & 0x0F);
                    }
                    // An index beyond the stored colour table falls back to entry 0.
                    sink.put(x, y, index < colours ? index : 0);
                }
            }
            out = sink.take();
            return true;
        }
        TIEBitmap bitmap(width, height, TIEPixelFormat::ie24RGB);
        // 3 or 4 source bytes per pixel; the copy takes three, so the fourth byte of a 32-bit
        // pixel is dropped.
        const int step = bitCount / 8;
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* row = sourceRow(y);
            std::uint8_t* target = bitmap.scanline(y);
            for (int x = 0; x < width; ++x) {
                std::memcpy(target + 3 * x, row + step * x, 3); // blue, green, red
            }
        }
        out = std::move(bitmap);
        return true;
    } catch (const std::exception&) {
        out = TIEBitmap();
        return false;
    }
}

bool decodeTiffMemory(const std::uint8_t* data, std::size_t size, bool nativeFormats,
                      TIEBitmap& out) {
    out = TIEBitmap();
    if (!data || size < 8 || !isTiff(data)) {
        return false;
    }
    // Must outlive the TIFF handle, whose callbacks work on it until TIFFClose.
    MemoryTiff memory{data, size, 0};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, quietHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, quietHandler, nullptr);
    // Caps a single libtiff allocation at 256 MiB, so that sizes claimed by a damaged file cannot
    // demand more in one piece.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, 256 << 20);
    // In the mode string r opens for reading and m turns off memory mapping.
    TIFF* tif = TIFFClientOpenExt("native image", "rm", &memory, memRead, memWrite, memSeek,
                                  memClose, memSize, memMap, memUnmap, options);
    // The options are needed only for the open call, so they are freed before its result is looked
    // at and no path leaks them.
    TIFFOpenOptionsFree(options);
    if (!tif) {
        return false;
    }
    bool ok = false;
    // An exception must not skip TIFFClose below.
    try {
        ok = readTiff(tif, nativeFormats, out);
    } catch (const std::exception&) {
        ok = false;
    }
    TIFFClose(tif);
    if (!ok) {
        out = TIEBitmap();
    }
    return ok;
}

bool decodeNativeImage(const void* block, bool nativeFormats, TIEBitmap& out) {
    const auto* data = static_cast<const std::uint8_t*>(block);
    out = TIEBitmap();
    if (!data) {
        return false;
    }
    // The block carries no size of its own: each format's structure tells how
    // far it reaches.
    if (isTiff(data)) {
        const std::size_t extent = tiffExtent(data);
        return extent != 0 && decodeTiffMemory(data, extent, nativeFormats, out);
    }
    const std::size_t extent = dibExtent(data);
    return extent != 0 && decodeDib(data, extent, nativeFormats, out);
}

bool decodeImageFile(const QString& path, bool nativeFormats, TIEBitmap& out) {
    out = TIEBitmap();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > qint64(kMaxNativeImageBytes)) {
        return false;
    }
    const QByteArray bytes = file.readAll();
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    const std::size_t size = static_cast<std::size_t>(bytes.size());
    if (size >= 8 && isTiff(data)) {
        return decodeTiffMemory(data, size, nativeFormats, out);
    }
    // 14 bytes of file header and at least 40 of DIB header. Once the letters BM match, the result
    // of decodeDib is final; QImage is not tried afterwards.
    if (size >= 14 + 40 && data[0] == 'B' && data[1] == 'M') {
        const std::uint32_t offBits = le32(data + 10);
        if (offBits < 14 + 40 || offBits >= size) {
            return false;
        }
        // The file counts the pixel offset from its own start, decodeDib from the DIB header, so
        // 14 is taken off: 1078 becomes 1064, which is 40 + 256 * 4.
        return decodeDib(data + 14, size - 14, nativeFormats, out, offBits - 14);
    }
    QImage image;
    if (!image.loadFromData(bytes)) {
        return false;
    }
    try {
        if (nativeFormats && image.isGrayscale()) {
            const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
            TIEBitmap bitmap(grey.width(), grey.height(), TIEPixelFormat::ie8g);
            for (int y = 0; y < grey.height(); ++y) {
                // QImage pads its rows, so each row is copied separately and only for its width.
                std::memcpy(bitmap.scanline(y), grey.constScanLine(y), std::size_t(grey.width()));
            }
            out = std::move(bitmap);
            return true;
        }
        const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
        TIEBitmap bitmap(rgb.width(), rgb.height(), TIEPixelFormat::ie24RGB);
        for (int y = 0; y < rgb.height(); ++y) {
            const uchar* src = rgb.constScanLine(y);
            std::uint8_t* row = bitmap.scanline(y);
            for (int x = 0; x < rgb.width(); ++x) {
                // RGB888 stores red first; putRgb turns the order round for the bitmap.
                putRgb(row, x, src[3 * x], src[3 * x + 1], src[3 * x + 2]);
            }
        }
        out = std::move(bitmap);
        return true;
    } catch (const std::exception&) {
        out = TIEBitmap();
        return false;
    }
}

// Bitmaps of other formats are left alone. A second call restores the original bits.
void invertBits(TIEBitmap& bitmap) {
    if (bitmap.pixelFormat() != TIEPixelFormat::ie1g) {
        return;
    }
    const std::size_t used = bitmap.usedRowBytes();
    for (int y = 0; y < bitmap.height(); ++y) {
        std::uint8_t* row = bitmap.scanline(y);
        for (std::size_t i = 0; i < used; ++i) {
            row[i] = static_cast<std::uint8_t>(~row[i]);
        }
    }
}

} // namespace leafrun
