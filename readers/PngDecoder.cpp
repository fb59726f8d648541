// PNG pages through libpng: every depth and palette, interlaced or not;
// 16-bit samples are kept, transparency is laid over white paper, pHYs
// gives the resolution, any CRC error fails the file and no chunk is read
// that claims more than the limit or the file allow.

#include "readers/ImageDecoders.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace leafrun {

namespace {

// The state libpng's callbacks share with readPage: one object is handed over both as the error
// pointer and as the read pointer. It is declared before the guard that destroys the png struct,
// so it outlives that struct.
struct PngState {
    const ImageBytes* file;
    // Stays at or below the file's size, which keeps the subtraction in readData from wrapping.
    std::size_t pos = 0;
    bool cutShort = false;
    char message[256] = "";
};

// libpng forbids an error handler to return, so this jumps to the setjmp of readInfo or readRows,
// whichever was set last. The text is copied first, cut to 255 characters, because it may lie in a
// stack frame that the jump discards.
void onError(png_structp png, png_const_charp text) {
    auto* st = static_cast<PngState*>(png_get_error_ptr(png));
    std::snprintf(st->message, sizeof st->message, "%s", text ? text : "error");
    png_longjmp(png, 1);
}

// An empty handler, since libpng prints warnings to stderr when it is given none.
void onWarning(png_structp, png_const_charp) {}

// libpng expects exactly n bytes or an error; a short read cannot be reported through a return
// value.
void readData(png_structp png, png_bytep out, png_size_t n) {
    auto* st = static_cast<PngState*>(png_get_io_ptr(png));
    if (n > st->file->size - st->pos) {
        // Set before png_error, which does not return. problem() looks at this flag first.
        st->cutShort = true;
        png_error(png, "the file ends before its image data");
    }
    std::memcpy(out, st->file->data + st->pos, n);
    st->pos += n;
}

// PNG stores its integers big-endian: the bytes 00 00 01 2C give 300. Widening before the shift
// keeps a top byte of 0x80 or more out of the sign bit of int.
std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// libpng takes a chunk larger than its allocation limit for a benign error
// when reading: it allocates and clears the chunk's claimed size anyway
// (2 GiB for a chunk of a 45-byte file claiming 2^31 bytes). So every
// chunk's length is checked here first: none but IDAT (which libpng reads in
// pieces) may be larger than `limit`, and none may claim more bytes than
// the file holds after it.
void checkChunkLengths(const ImageBytes& file, std::uint64_t limit) {
    // The first chunk follows the 8-byte signature.
    std::size_t at = 8;
    while (file.size - at >= 8) {
        const std::uint32_t length = be32(file.data + at);
        const std::string type(reinterpret_cast<const char*>(file.data + at + 4), 4);
        for (const char c : type)
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
                return; // not a chunk: libpng refuses it
        if (type != "IDAT" && length > limit)
            failRead(file, "the PNG chunk \"" + type + "\" of " + std::to_string(length) +
                               " bytes is too large (at most " + std::to_string(limit >> 20) +
                               " MiB)");
        // What follows the length and type fields: the chunk's data and its 4-byte CRC.
        const std::size_t left = file.size - at - 8;
        if (length > left)
            failRead(file, "the image data ends early (the PNG chunk \"" + type + "\" claims " +
                               std::to_string(length) + " bytes, the file holds " +
                               std::to_string(left) + " more)");
        // With the data complete but the CRC cut off the walk stops quietly; libpng then runs into
        // the end through readData, which reports it. Stopping here also keeps `at` from passing
        // the end of the file.
        if (type == "IEND" || left - length < 4)
            return;
        // Length, type and CRC take 4 bytes each around the data: the 13-byte IHDR at 8 puts the
        // next chunk at 33.
        at += 12 + std::size_t(length);
    }
}

// What readInfo learns, kept in the caller's frame so that it survives both the return and a jump.
// Depth and colour type are those of the file, before the transforms.
struct Header {
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
    png_uint_32 resX = 0, resY = 0;
    int resUnit = -1;
    int blackWhitePalette = 0; // 1: index 0 black, 2: index 0 white
};

// Reads the chunks before the image data and sets up the transforms. The setjmp must belong to a
// function that is still running when libpng jumps, so readRows sets its own. longjmp runs no
// destructors, hence the locals here need none.
bool readInfo(png_structp png, png_infop info, Header& h) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    png_get_IHDR(png, info, &h.width, &h.height, &h.bitDepth, &h.colourType, &h.interlace, nullptr,
                 nullptr);
    if (!png_get_pHYs(png, info, &h.resX, &h.resY, &h.resUnit))
        h.resUnit = -1;
    // Everything as 8- or 16-bit grey or RGB, alpha when there is any.
    h.blackWhitePalette = 0;
    // A two-entry palette of pure black and white without transparency stays packed at one bit a
    // pixel and can become a bilevel page; other palettes are expanded to RGB below.
    if (h.colourType == PNG_COLOR_TYPE_PALETTE && h.bitDepth == 1 &&
        !png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_colorp palette = nullptr;
        int n = 0;
        if (png_get_PLTE(png, info, &palette, &n) && n == 2) {
            const auto is = [](const png_color& c, int v) {
                return c.red == v && c.green == v && c.blue == v;
            };
            if (is(palette[0], 0) && is(palette[1], 255))
                h.blackWhitePalette = 1;
            else if (is(palette[0], 255) && is(palette[1], 0))
                h.blackWhitePalette = 2; // bit 1 is black: inverted
        }
    }
    if (h.colourType == PNG_COLOR_TYPE_PALETTE && !h.blackWhitePalette)
        png_set_palette_to_rgb(png);
    // Grey of 2 and 4 bits is widened to 8, while 1-bit grey stays packed for a bilevel page.
    if (h.colourType == PNG_COLOR_TYPE_GRAY && h.bitDepth < 8 && h.bitDepth > 1)
        png_set_expand_gray_1_2_4_to_8(png);
    // On 1-bit grey this widens the samples to 8 bits as well, so such an image arrives with two
    // channels and becomes an 8-bit page.
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (h.bitDepth == 16)
        png_set_swap(png); // native order (little-endian hosts)
    if (h.interlace != PNG_INTERLACE_NONE)
        png_set_interlace_handling(png);
    // Must follow the transforms: from here on the info struct gives channels, depth and row size
    // as the rows will be delivered, which readPage relies on.
    png_read_update_info(png, info);
    return true;
}

// Reads the pixels in one of two ways: into `rows`, which then holds the whole image for the
// caller to convert, or without it row by row through `single`, converting each row before the
// next overwrites it.
bool readRows(png_structp png, png_bytepp rows, int passes, png_uint_32 height, png_bytep single,
              void (*convert)(void*, png_uint_32, png_const_bytep), void* target) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    if (rows) {
        png_read_image(png, rows);
    } else {
        for (int p = 0; p < passes; ++p)
            for (png_uint_32 y = 0; y < height; ++y) {
                png_read_row(png, single, nullptr);
                convert(target, y, single);
            }
    }
    // Reads on to the end chunk, so damage behind the last row fails the page too.
    png_read_end(png, nullptr);
    return true;
}

struct Conversion {
    TIEBitmap* bmp;
    int channels;    // after the transforms: 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA
    bool invertBits; // a bilevel palette whose index 1 is black
};

// Blends with rounding: c = 0, a = 128, max = 255 gives (0 + 255 * 127 + 127) / 255 = 127. At 16
// bits the sum is at most 65535 * 65535 + 32767, which still fits 32 bits.
inline unsigned overWhite(unsigned c, unsigned a, unsigned max) {
    return (c * a + max * (max - a) + max / 2) / max;
}

// Turns one row as libpng delivers it into the page's format. It has the signature readRows calls
// through, and readPage calls it directly for interlaced images.
void convertRow(void* target, png_uint_32 y, png_const_bytep s) {
    const Conversion& cv = *static_cast<Conversion*>(target);
    TIEBitmap& bmp = *cv.bmp;
    std::uint8_t* d = bmp.scanline(int(y));
    const int w = bmp.width();
    switch (bmp.pixelFormat()) {
    case TIEPixelFormat::ie1g:
        for (std::size_t i = 0; i < (std::size_t(w) + 7) / 8; ++i)
            d[i] = cv.invertBits ? std::uint8_t(~s[i]) : s[i];
        // Clears the bits past the width: for w = 10 the mask's low byte is 0xC0, which keeps two
        // pixels of the last byte.
        if (w % 8)
            d[w / 8] = std::uint8_t(d[w / 8] & (0xFF00 >> (w % 8)));
        return;
    case TIEPixelFormat::ie8g:
        for (int x = 0; x < w; ++x)
            d[x] = cv.channels == 2 ? std::uint8_t(overWhite(s[2 * x], s[2 * x + 1], 255)) : s[x];
        return;
    case TIEPixelFormat::ie16g:
        for (int x = 0; x < w; ++x) {
            // Full alpha as the default lets overWhite return a sample without alpha unchanged.
            std::uint16_t v, a = 65535;
            std::memcpy(&v, s + 2 * std::size_t(x) * std::size_t(cv.channels), 2);
            if (cv.channels == 2)
                std::memcpy(&a, s + 4 * std::size_t(x) + 2, 2);
            v = std::uint16_t(overWhite(v, a, 65535));
            std::memcpy(d + 2 * x, &v, 2);
        }
        return;
    case TIEPixelFormat::ie24RGB:
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(x) * std::size_t(cv.channels);
            if (cv.channels == 4) {
                const unsigned a = s[i + 3];
                // 24-bit pages hold blue, green, red, while PNG delivers red first.
                d[3 * x] = std::uint8_t(overWhite(s[i + 2], a, 255));
                d[3 * x + 1] = std::uint8_t(overWhite(s[i + 1], a, 255));
                d[3 * x + 2] = std::uint8_t(overWhite(s[i], a, 255));
            } else {
                d[3 * x] = s[i + 2];
                d[3 * x + 1] = s[i + 1];
                d[3 * x + 2] = s[i];
            }
        }
        return;
    case TIEPixelFormat::ie48RGB:
        for (int x = 0; x < w; ++x) {
            // With three channels the copy below fills three entries and leaves alpha at 65535.
            // 48-bit pages keep the order red, green, blue.
            std::uint16_t c[4] = {0, 0, 0, 65535};
            std::memcpy(c, s + 2 * std::size_t(x) * std::size_t(cv.channels),
                        2 * std::size_t(cv.channels));
            for (int k = 0; k < 3; ++k) {
                const std::uint16_t v = std::uint16_t(overWhite(c[k], c[3], 65535));
                std::memcpy(d + 6 * x + 2 * k, &v, 2);
            }
        }
        return;
    }
}

class PngDecoder final : public ImageFileReader::Decoder {
public:
    PngDecoder(const ImageBytes& file, const ImageReadLimits& limits)
        : m_file(file), m_limits(limits) {}

    int pageCount() const override { return 1; }

    void readPage(int, DecodedPage& out) override {
        // The size from the header first: nothing is allocated for a page
        // that cannot be held.
        if (m_file.size >= 26) {
            // Signature, chunk length and type take 16 bytes; width and height follow, then the
            // depth at 24 and the colour type at 25.
            const std::uint8_t* d = m_file.data + 16;
            const bool colour = (m_file.data[25] & 2) != 0;
            const bool wide = m_file.data[24] == 16;
            checkPageSize(
                m_file, be32(d), be32(d + 4),
                colour ? (wide ? TIEPixelFormat::ie48RGB : TIEPixelFormat::ie24RGB)
                       : (m_file.data[24] == 1 ? TIEPixelFormat::ie1g : TIEPixelFormat::ie8g),
                m_limits);
        }
        const std::uint64_t chunkLimit =
            std::min<std::uint64_t>(m_limits.maxDecoderBytes, 64ull << 20);
        checkChunkLengths(m_file, chunkLimit);
        PngState st;
        st.file = &m_file;
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &st, onError, onWarning);
        if (!png)
            failRead(m_file, "not enough memory to read PNG data");
        png_infop info = png_create_info_struct(png);
        // Frees both structs however readPage is left. It holds the addresses of the pointers, so
        // it also covers the case where the info struct could not be made.
        struct Destroy {
            png_structp* p;
            png_infop* i;
            ~Destroy() { png_destroy_read_struct(p, i, nullptr); }
        } destroy{&png, &info};
        if (!info)
            failRead(m_file, "not enough memory to read PNG data");
        png_set_read_fn(png, &st, readData);
        png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
        // Lifts libpng's own default limit on width and height; the page limits decide instead.
        png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
        png_set_chunk_malloc_max(png, png_alloc_size_t(chunkLimit));

        Header h;
        if (!readInfo(png, info, h))
            failRead(m_file, problem(st, "the PNG header cannot be read"));
        const int channels = png_get_channels(png, info);
        const bool sixteen = png_get_bit_depth(png, info) == 16;
        const bool colour = (h.colourType & PNG_COLOR_MASK_COLOR) != 0;

        TIEPixelFormat format = colour
                                    ? (sixteen ? TIEPixelFormat::ie48RGB : TIEPixelFormat::ie24RGB)
                                    : (sixteen ? TIEPixelFormat::ie16g : TIEPixelFormat::ie8g);
        // A 1-bit image whose transparency became a second channel does not match here and stays
        // 8-bit grey.
        if ((!colour || h.blackWhitePalette) && h.bitDepth == 1 && channels == 1)
            format = TIEPixelFormat::ie1g;
        TIEBitmap bmp = allocatePage(m_file, h.width, h.height, format, m_limits);

        Conversion cv{&bmp, channels, h.blackWhitePalette == 2};
        const std::size_t rowBytes = png_get_rowbytes(png, info);
        std::vector<std::uint8_t> whole;
        std::vector<png_bytep> rows;
        std::vector<std::uint8_t> single;
        if (h.interlace != PNG_INTERLACE_NONE) {
            // Every pass adds to the rows of the one before: keep them all.
            if (std::uint64_t(rowBytes) * h.height > m_limits.maxDecoderBytes)
                failRead(m_file, "the interlaced image of " + std::to_string(h.width) + " x " +
                                     std::to_string(h.height) + " pixels is too large");
            try {
                whole.resize(rowBytes * h.height);
                rows.resize(h.height);
            } catch (const std::bad_alloc&) {
                failRead(m_file, "not enough memory for the interlaced image");
            }
            for (png_uint_32 y = 0; y < h.height; ++y)
                rows[y] = whole.data() + rowBytes * y;
        } else {
            // One row is enough without interlacing; `rows` stays empty, which makes readRows
            // convert as it reads and the loop after it do nothing.
            single.resize(rowBytes);
        }
        if (!readRows(png, rows.empty() ? nullptr : rows.data(), 1, h.height, single.data(),
                      convertRow, &cv))
            failRead(m_file, problem(st, "the PNG image data cannot be decoded"));
        for (std::size_t y = 0; y < rows.size(); ++y)
            convertRow(&cv, png_uint_32(y), rows[y]);

        // pHYs counts pixels per metre: 11811 * 0.0254 + 0.5 = 300.5, cut to 300. A file that
        // gives no unit leaves the resolution unset.
        if (h.resUnit == PNG_RESOLUTION_METER && h.resX > 0 && h.resY > 0) {
            out.dpiX = int(double(h.resX) * 0.0254 + 0.5);
            out.dpiY = int(double(h.resY) * 0.0254 + 0.5);
        }
        out.bitmap = std::move(bmp);
    }

private:
    static std::string problem(const PngState& st, const char* what) {
        if (st.cutShort)
            return "the image data ends early";
        return std::string(what) + (st.message[0] ? std::string(": ") + st.message : "");
    }

    ImageBytes m_file;
    ImageReadLimits m_limits;
};

} // namespace

DecoderPtr makePngDecoder(const ImageBytes& file, const ImageReadLimits& limits) {
    return std::make_unique<PngDecoder>(file, limits);
}

} // namespace leafrun
