/*
 * Compresses a page into a JPEG stream in memory through libjpeg and turns the library's errors
 * into C++ exceptions. encodeJpegData checks and converts the page and owns the buffers, while
 * compress() drives the library on raw pointers to them. Compressed bytes arrive through
 * destination callbacks that grow a vector. On an error the handler jumps back into compress(),
 * which cleans up and returns false, and only then is JpegError thrown.
 */
#include "writers/JpegData.h"

#include "imaging/TIEConvert.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <jpeglib.h>
// jerror.h needs jpeglib.h first.
#include <jerror.h>

namespace leafrun {

namespace {

// libjpeg's default error handler calls exit(). Ours unwinds with longjmp
// to the encode function, which then throws; throwing straight through
// libjpeg's C frames is not safe.
struct ErrorManager {
    // Must stay the first member: libjpeg hands back a pointer to it, which errorExit casts to the
    // whole ErrorManager.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// The text is formatted before the jump into a struct the caller owns, so it outlasts
// jpeg_destroy_compress.
void errorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void silentOutput(j_common_ptr) {}

// Destination growing a vector.
struct VectorDestination {
    // First member for the same reason as in ErrorManager: the callbacks cast cinfo->dest back to
    // this struct.
    jpeg_destination_mgr pub;
    std::vector<std::uint8_t>* out;
};

constexpr std::size_t kDestChunk = 65536;

void initDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<VectorDestination*>(cinfo->dest);
    d->out->resize(kDestChunk);
    d->pub.next_output_byte = d->out->data();
    d->pub.free_in_buffer = d->out->size();
}

// libjpeg calls this when the buffer is full, so the vector's whole size counts as used. Growth is
// at least one chunk, later half the size: 65536, 131072, 196608, 294912. Resizing may move the
// storage, hence both fields are set anew.
boolean emptyOutputBuffer(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<VectorDestination*>(cinfo->dest);
    const std::size_t used = d->out->size();
    try {
        d->out->resize(used + std::max(kDestChunk, used / 2));
    } catch (const std::bad_alloc&) {
        // Report through libjpeg rather than unwinding through its C frames.
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    }
    d->pub.next_output_byte = d->out->data() + used;
    d->pub.free_in_buffer = d->out->size() - used;
    return TRUE;
}

// Cuts off the unused tail: with 196608 bytes allocated and 60000 free, 136608 remain.
void termDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<VectorDestination*>(cinfo->dest);
    d->out->resize(d->out->size() - d->pub.free_in_buffer);
}

J_COLOR_SPACE jpegSpace(std::uint8_t sel) {
    switch (sel) {
    case JpegColorSpaceSel::Rgb:
        return JCS_RGB;
    case JpegColorSpaceSel::Grey:
        return JCS_GRAYSCALE;
    case JpegColorSpaceSel::Cmyk:
        return JCS_CMYK;
    case JpegColorSpaceSel::YCbCrK:
        return JCS_YCCK;
    default:
        return JCS_YCbCr;
    }
}

J_DCT_METHOD dctMethod(std::uint8_t sel) {
    switch (sel) {
    case JpegDctMethodSel::IntFast:
        return JDCT_IFAST;
    case JpegDctMethodSel::Float:
        return JDCT_FLOAT;
    default:
        return JDCT_ISLOW;
    }
}

// JFIF densities are 16-bit, so 70000 is stored as 65535 instead of wrapping to 4464.
UINT16 density(std::int32_t dpi) {
    if (dpi <= 0)
        return 300;
    return static_cast<UINT16>(std::min<std::int32_t>(dpi, 65535));
}

constexpr JDIMENSION kRowsPerCall = 32;

// All libjpeg calls live here, in a function with no objects that need
// destructors, so that longjmp out of libjpeg skips nothing. Returns false
// with err.message filled on failure.
bool compress(jpeg_compress_struct& cinfo, ErrorManager& err, VectorDestination& dest,
              const TIEBitmapView& page, const TIOParamsVals& rec, int quality,
              std::uint8_t colorSpace, std::uint8_t* rowBuf) {
    // Has to be armed before the first libjpeg call that can fail. The caller zeroed cinfo, so
    // destroying it works even if creation itself failed.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    // Set after creation, because jpeg_create_compress keeps the error manager but clears this
    // pointer.
    cinfo.dest = &dest.pub;

    const J_COLOR_SPACE space = jpegSpace(colorSpace);
    const bool cmykInput = space == JCS_CMYK || space == JCS_YCCK;
    cinfo.image_width = static_cast<JDIMENSION>(page.width);
    cinfo.image_height = static_cast<JDIMENSION>(page.height);
    cinfo.input_components = cmykInput ? 4 : 3;
#ifdef JCS_EXTENSIONS
    // libjpeg-turbo takes the page's blue-green-red rows as they are.
    const bool bgrInput = !cmykInput;
    cinfo.in_color_space = cmykInput ? JCS_CMYK : JCS_EXT_BGR;
#else
    const bool bgrInput = false;
    cinfo.in_color_space = cmykInput ? JCS_CMYK : JCS_RGB;
#endif
    // Needs in_color_space set already and overwrites the other parameters, so the settings below
    // have to follow it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, space);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.dct_method = dctMethod(rec.JpegDctMethod);
    cinfo.optimize_coding = rec.JpegOptimalHuffman ? TRUE : FALSE;
    cinfo.smoothing_factor = std::clamp(rec.JpegSmoothing, 0, 100);
    // The scan script depends on the components chosen by jpeg_set_colorspace, so this comes after
    // it.
    if (rec.JpegProgressive)
        jpeg_simple_progression(&cinfo);
    cinfo.density_unit = 1;
    cinfo.X_density = density(rec.DpiX);
    cinfo.Y_density = density(rec.DpiY);

    jpeg_start_compress(&cinfo, TRUE);
    // libjpeg accepts extra markers only between jpeg_start_compress and the first row.
    for (const TIEJpegMarker& m : rec.JpegMarkers) {
        if (m.Type == 238)
            continue;
        jpeg_write_marker(&cinfo, m.Type, m.Bytes.data(),
                          static_cast<unsigned int>(m.Bytes.size()));
    }
    const auto w = static_cast<std::size_t>(page.width);
    // A page of 70 rows goes in as bands of 32, 32 and 6. Afterwards next_scanline equals the
    // height, so the loop below has nothing left to do.
    while (bgrInput && cinfo.next_scanline < cinfo.image_height) {
        // Several rows a call: libjpeg works in bands of up to 16 rows.
        JSAMPROW band[kRowsPerCall];
        const JDIMENSION first = cinfo.next_scanline;
        const JDIMENSION n = std::min<JDIMENSION>(kRowsPerCall, cinfo.image_height - first);
        for (JDIMENSION i = 0; i < n; ++i)
            band[i] = const_cast<JSAMPROW>(page.scanline(static_cast<int>(first + i)));
        jpeg_write_scanlines(&cinfo, band, n);
    }
    while (cinfo.next_scanline < cinfo.image_height) {
        const std::uint8_t* s = page.scanline(static_cast<int>(cinfo.next_scanline));
        if (cmykInput) {
            for (std::size_t x = 0; x < w; ++x) {
                // Blue 10, green 100, red 200 gives c 55, m 155, y 245; k is 55, and the stored
                // bytes are 0, 100, 190, 55.
                const int c = 255 - s[3 * x + 2], m = 255 - s[3 * x + 1], y = 255 - s[3 * x];
                const int k = std::min({c, m, y});
                std::uint8_t* d = rowBuf + 4 * x;
                d[0] = static_cast<std::uint8_t>(c - k);
                d[1] = static_cast<std::uint8_t>(m - k);
                d[2] = static_cast<std::uint8_t>(y - k);
                d[3] = static_cast<std::uint8_t>(k);
            }
        } else {
            for (std::size_t x = 0; x < w; ++x) {
                rowBuf[3 * x] = s[3 * x + 2];
                rowBuf[3 * x + 1] = s[3 * x + 1];
                rowBuf[3 * x + 2] = s[3 * x];
            }
        }
        JSAMPROW rows[1] = {rowBuf};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // Flushes the remaining data and calls termDestination, so the vector has its true length only
    // after this.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

std::vector<std::uint8_t> encodeJpegData(const TIEBitmapView& page, const TIOParamsVals& rec,
                                         int quality, std::uint8_t jpegColorSpace) {
    if (page.isEmpty())
        throw std::invalid_argument("JPEG data needs a page of at least 1 x 1 pixels");
    if (page.width > JPEG_MAX_DIMENSION || page.height > JPEG_MAX_DIMENSION)
        throw JpegError("page too large for JPEG (at most 65500 pixels a side)");
    // src may be a view of this bitmap's pixels, so the holder has to outlive the compress() call.
    TIEBitmap holder;
    const TIEBitmapView src =
        page.format == TIEPixelFormat::ie24RGB ? page : TIEBitmapView(holder = toBgr24(page));

    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> rowBuf(static_cast<std::size_t>(src.width) * 4);
    jpeg_compress_struct cinfo{};
    ErrorManager err{};
    // Fills in the default handlers, so ours are installed after it.
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    err.pub.output_message = silentOutput;
    VectorDestination dest{};
    dest.pub.init_destination = initDestination;
    dest.pub.empty_output_buffer = emptyOutputBuffer;
    dest.pub.term_destination = termDestination;
    dest.out = &out;
    if (!compress(cinfo, err, dest, src, rec, quality, jpegColorSpace, rowBuf.data()))
        throw JpegError(std::string("JPEG compression failed: ") + err.message);
    return out;
}

std::vector<std::uint8_t> encodeJpegData(const TIEBitmapView& page, const TIOParamsVals& rec) {
    return encodeJpegData(page, rec, rec.JpegQuality, rec.JpegColorSpace);
}

} // namespace leafrun
