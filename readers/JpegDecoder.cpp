// JPEG pages through libjpeg-turbo: grey stays 8-bit, colour comes out as
// blue-green-red, CMYK and YCCK are turned into RGB, the JFIF density gives
// the resolution and the EXIF orientation is applied.

#include "imaging/ImageOrientation.h"
#include "readers/ImageDecoders.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
// jerror.h needs jpeglib.h first.
#include <jerror.h>

namespace leafrun {

namespace {

// libjpeg's default error handler calls exit(); ours jumps back to the
// function that called libjpeg, which then throws outside libjpeg's frames.
struct ErrorManager {
    // This must stay the first member: errorExit and emitMessage get only cinfo->err, which points
    // at it, and cast that address back to the whole ErrorManager.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool dataCutShort;
};

void errorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    // libjpeg does not expect error_exit to return. The message is formatted before the jump so
    // that readPage can still quote it afterwards.
    std::longjmp(err->jump, 1);
}

// Warnings are collected, not printed. Data that ends before the image is
// complete is only a warning to libjpeg (it pads with grey); it is an error
// here.
void emitMessage(j_common_ptr cinfo, int level) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    // Negative levels are warnings; zero and above are trace messages, which are dropped.
    if (level >= 0)
        return;
    const int code = cinfo->err->msg_code;
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) {
        // Only the first such warning keeps its text, so the error reported later names where the
        // trouble began.
        if (!err->dataCutShort)
            (*cinfo->err->format_message)(cinfo, err->message);
        err->dataCutShort = true;
    }
    ++cinfo->err->num_warnings;
}

// All libjpeg calls sit in functions without objects that need destructors,
// so that longjmp skips nothing.
bool readHeader(jpeg_decompress_struct& cinfo, ErrorManager& err, const ImageBytes& file,
                long maxMemory) {
    // setjmp gives 0 when called directly and 1 when errorExit jumps here. Each function that
    // calls libjpeg sets the target anew, because a jump into a function that has returned is
    // undefined.
    if (setjmp(err.jump))
        return false;
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = maxMemory;
    // The source reads straight from file.data without copying, so those bytes must stay in place
    // until decode is done.
    jpeg_mem_src(&cinfo, file.data, static_cast<unsigned long>(file.size));
    // This must come before jpeg_read_header, which otherwise skips APP1 data and leaves no EXIF
    // block to search.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    return true;
}

// Expects readPage to have set out_color_space and to pass a bitmap of matching size and format.
// cmykRow must hold four bytes per pixel for CMYK output and is not touched otherwise.
bool decode(jpeg_decompress_struct& cinfo, ErrorManager& err, TIEBitmap& bmp,
            std::uint8_t* cmykRow) {
    if (setjmp(err.jump))
        return false;
    jpeg_start_decompress(&cinfo);
    const bool cmyk = cinfo.out_color_space == JCS_CMYK;
    const bool inverted = cinfo.saw_Adobe_marker;
    const JDIMENSION w = cinfo.output_width;
    while (cinfo.output_scanline < cinfo.output_height) {
        // Taken before the read, because jpeg_read_scanlines advances output_scanline and the CMYK
        // step below still needs this row's number.
        const int y = int(cinfo.output_scanline);
        JSAMPROW row = cmyk ? cmykRow : bmp.scanline(y);
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1)
            break;
        if (cmyk) {
            std::uint8_t* d = bmp.scanline(y);
            for (JDIMENSION x = 0; x < w; ++x) {
                const std::uint8_t* s = cmykRow + 4 * std::size_t(x);
                // Adobe's files store the inks inverted; plain CMYK does not.
                unsigned c = s[0], m = s[1], yy = s[2], k = s[3];
                if (!inverted) {
                    c = 255 - c;
                    m = 255 - m;
                    yy = 255 - yy;
                    k = 255 - k;
                }
                // All four values now mean "absence of ink", so 255 is blank paper and k scales
                // the others. Adding 127 rounds to nearest: yy = 200 and k = 128 give 25727 / 255
                // = 100.
                d[3 * x] = std::uint8_t((yy * k + 127) / 255);
                d[3 * x + 1] = std::uint8_t((m * k + 127) / 255);
                d[3 * x + 2] = std::uint8_t((c * k + 127) / 255);
            }
        }
    }
    // This also reads on to the end marker, so a file that stops just before it still raises the
    // cut-short warning.
    jpeg_finish_decompress(&cinfo);
    return true;
}

class JpegDecoder final : public ImageFileReader::Decoder {
public:
    JpegDecoder(const ImageBytes& file, const ImageReadLimits& limits)
        : m_file(file), m_limits(limits) {}

    int pageCount() const override { return 1; }

    void readPage(int, DecodedPage& out) override {
        jpeg_decompress_struct cinfo{};
        ErrorManager err{};
        // jpeg_std_error fills in every handler, so our two replacements have to be set after it.
        cinfo.err = jpeg_std_error(&err.pub);
        err.pub.error_exit = errorExit;
        err.pub.emit_message = emitMessage;
        struct Destroy {
            jpeg_decompress_struct* c;
            // Runs on normal return and when failRead throws. cinfo starts zeroed, so this is
            // harmless even if creating the decompressor failed.
            ~Destroy() { jpeg_destroy_decompress(c); }
        } destroy{&cinfo};

        const long maxMemory =
            long(std::min<std::uint64_t>(m_limits.maxDecoderBytes, 0x7FFFFFFFFFFFull));
        if (!readHeader(cinfo, err, m_file, maxMemory))
            failRead(m_file, std::string("the JPEG data cannot be decoded: ") + err.message);
        // Saved markers go when decoding finishes.
        int orientation = 0;
        // Other kinds of APP1 block give 0, so the search goes on until one yields an orientation.
        for (jpeg_saved_marker_ptr m = cinfo.marker_list; m && !orientation; m = m->next)
            if (m->marker == JPEG_APP0 + 1)
                orientation = exifOrientation(m->data, m->data_length);
        TIEPixelFormat format = TIEPixelFormat::ie24RGB;
        switch (cinfo.jpeg_color_space) {
        case JCS_GRAYSCALE:
            cinfo.out_color_space = JCS_GRAYSCALE;
            format = TIEPixelFormat::ie8g;
            break;
        // libjpeg converts YCCK to CMYK but not CMYK to RGB; decode does that last step itself.
        case JCS_CMYK:
        case JCS_YCCK:
            cinfo.out_color_space = JCS_CMYK;
            break;
        default:
            cinfo.out_color_space = JCS_EXT_BGR;
            break;
        }
        checkPageSize(m_file, cinfo.image_width, cinfo.image_height, format, m_limits);
        TIEBitmap bmp =
            allocatePage(m_file, cinfo.image_width, cinfo.image_height, format, m_limits);
        // Allocated here and not in decode, where a longjmp would skip the vector's destructor.
        std::vector<std::uint8_t> cmykRow(
            cinfo.out_color_space == JCS_CMYK ? 4 * std::size_t(cinfo.image_width) : 0);
        if (!decode(cinfo, err, bmp, cmykRow.data()))
            failRead(m_file, std::string("the JPEG data cannot be decoded: ") + err.message);
        // decode can succeed on an image that libjpeg padded out, so its result alone does not
        // prove the data was complete.
        if (err.dataCutShort || cinfo.output_scanline < cinfo.output_height)
            failRead(m_file, std::string("the image data ends early (") + err.message + ")");

        if (cinfo.saw_JFIF_marker && cinfo.X_density > 0 && cinfo.Y_density > 0) {
            if (cinfo.density_unit == 1) {
                out.dpiX = cinfo.X_density;
                out.dpiY = cinfo.Y_density;
            } else if (cinfo.density_unit == 2) {
                // Unit 2 is dots per centimetre: 118 becomes 299.72, plus 0.5, cut to 300. Unit 0
                // gives only an aspect ratio, so the resolution is left as it was.
                out.dpiX = int(cinfo.X_density * 2.54 + 0.5);
                out.dpiY = int(cinfo.Y_density * 2.54 + 0.5);
            }
        }
        if (orientation > 1) {
            try {
                orientBitmap(bmp, orientation);
            } catch (const std::exception&) {
                failRead(m_file, "not enough memory to turn the image upright");
            }
            // Orientations 5 to 8 exchange width and height, so the two resolutions must change
            // places as well.
            if (orientation >= 5)
                std::swap(out.dpiX, out.dpiY);
        }
        out.bitmap = std::move(bmp);
    }

private:
    ImageBytes m_file;
    ImageReadLimits m_limits;
};

// Reads n bytes, at most four, as one number. The bytes 01 12 give 0x0112 when bigEndian is set
// and 0x1201 when not. Bounds are the caller's duty.
std::uint32_t get(const std::uint8_t* p, int n, bool bigEndian) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v |= std::uint32_t(p[bigEndian ? i : n - 1 - i]) << (8 * (n - 1 - i));
    return v;
}

} // namespace

int exifOrientation(const std::uint8_t* data, std::size_t size) {
    // Fourteen bytes are the six of the signature plus the eight-byte TIFF header, which makes the
    // fixed reads below stay inside the data.
    if (size < 14 || std::memcmp(data, "Exif\0\0", 6) != 0)
        return 0;
    const std::uint8_t* t = data + 6;
    const std::size_t n = size - 6;
    bool big = false;
    if (std::memcmp(t, "MM\0*", 4) == 0)
        big = true;
    else if (std::memcmp(t, "II*\0", 4) != 0)
        return 0;
    const std::uint32_t ifd = get(t + 4, 4, big);
    // The first test keeps n - ifd from wrapping round. Offsets count from t, not from data.
    if (ifd > n || n - ifd < 2)
        return 0;
    const std::uint32_t entries = get(t + ifd, 2, big);
    for (std::uint32_t i = 0; i < entries; ++i) {
        // Computed in 64 bits so that a huge offset cannot wrap. With ifd = 8, entry 2 starts at 8
        // + 2 + 24 = 34 and needs n to be at least 46.
        const std::uint64_t at = std::uint64_t(ifd) + 2 + 12ull * i;
        if (at + 12 > n)
            return 0;
        const std::uint8_t* e = t + at;
        if (get(e, 2, big) == 0x0112 && get(e + 2, 2, big) == 3) {
            // A 16-bit value fills the first two bytes of the four-byte value field in either byte
            // order.
            const std::uint32_t v = get(e + 8, 2, big);
            return v >= 1 && v <= 8 ? int(v) : 0;
        }
    }
    return 0;
}

DecoderPtr makeJpegDecoder(const ImageBytes& file, const ImageReadLimits& limits) {
    return std::make_unique<JpegDecoder>(file, limits);
}

} // namespace leafrun
