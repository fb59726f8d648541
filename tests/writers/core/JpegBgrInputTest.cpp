// The JPEG data of a page is the very stream libjpeg makes from the page's
// pixels handed over as plain red-green-blue rows, one at a time, with the
// same settings: whatever way the rows reach libjpeg, the bytes do not move.

#include "writers/JpegData.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

#include <jpeglib.h>

using namespace leafrun;

namespace {

// One set of encoder settings, given both to our encoder and to the libjpeg reference; a setting
// that reached only one of them would make the streams differ.
struct Case {
    const char* name;
    int width, height;
    int quality;
    std::uint8_t colorSpace;
    std::uint8_t dct;
    bool optimal, progressive;
    int smoothing;
};
// Rows print as their names, not as bytes.
void PrintTo(const Case& row, std::ostream* os) {
    *os << row.name;
}

// The generator starts from a fixed seed and relies on unsigned wrap-around, so a given size
// yields the same page on each run. The ramp advances per byte, not per pixel, so blue and red of
// one pixel differ and swapped channels would alter the JPEG.
TIEBitmap noisyPage(int w, int h) {
    TIEBitmap page(w, h, TIEPixelFormat::ie24RGB);
    std::uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 3 * w; ++x) {
            seed = seed * 1103515245u + 12345u;
            // Smooth ramps with noise, so every coefficient path is used.
            page.scanline(y)[x] = std::uint8_t((x * 7 + y * 3) / 4 + ((seed >> 16) & 31));
        }
    return page;
}

// Drives libjpeg directly, in the order it requires, to build the expected stream.
std::vector<std::uint8_t> referenceJpeg(const TIEBitmap& page, const Case& c) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    // The error manager must be in place before the compressor is created. The standard one ends
    // the process on a fatal error, so such a failure does not return here.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    // Starting from a null buffer makes libjpeg allocate the output itself; the caller then owns
    // it and must free it.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(page.width());
    cinfo.image_height = JDIMENSION(page.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space set above and overwrite the compression
    // settings, so the case's own choices have to follow this call.
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, c.colorSpace == JpegColorSpaceSel::Rgb    ? JCS_RGB
                                : c.colorSpace == JpegColorSpaceSel::Grey ? JCS_GRAYSCALE
                                                                          : JCS_YCbCr);
    jpeg_set_quality(&cinfo, c.quality, TRUE);
    cinfo.dct_method = c.dct == JpegDctMethodSel::IntFast ? JDCT_IFAST
                       : c.dct == JpegDctMethodSel::Float ? JDCT_FLOAT
                                                          : JDCT_ISLOW;
    cinfo.optimize_coding = c.optimal ? TRUE : FALSE;
    cinfo.smoothing_factor = c.smoothing;
    // The scan script is built from the component count and colour space, so this must come after
    // the colour space is set.
    if (c.progressive)
        jpeg_simple_progression(&cinfo);
    // Unit 1 means dots per inch. The density is stored in the JFIF header, so it must equal the
    // 300 dpi the test puts in the record.
    cinfo.density_unit = 1;
    cinfo.X_density = 300;
    cinfo.Y_density = 300;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<std::uint8_t> rgb(std::size_t(page.width()) * 3);
    // Writing a scanline advances next_scanline, which is what ends this loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        const std::uint8_t* s = page.scanline(int(cinfo.next_scanline));
        for (int x = 0; x < page.width(); ++x) {
            // The bitmap stores blue, green, red; bytes 0 and 2 change places for libjpeg's RGB
            // input.
            rgb[3 * x] = s[3 * x + 2];
            rgb[3 * x + 1] = s[3 * x + 1];
            rgb[3 * x + 2] = s[3 * x];
        }
        JSAMPROW row = rgb.data();
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Buffer and size are final only after jpeg_finish_compress. Destroying the compressor does
    // not release the buffer, so it is copied and then freed.
    std::vector<std::uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

class JpegRowOrder : public ::testing::TestWithParam<Case> {};

TEST_P(JpegRowOrder, SameBytesAsFromRgbRows) {
    const Case& c = GetParam();
    const TIEBitmap page = noisyPage(c.width, c.height);
    TIOParamsVals rec;
    rec.DpiX = 300;
    rec.DpiY = 300;
    rec.JpegDctMethod = c.dct;
    rec.JpegOptimalHuffman = c.optimal;
    rec.JpegProgressive = c.progressive;
    rec.JpegSmoothing = c.smoothing;
    // Quality and colour space travel as arguments, while the other settings go through the
    // record.
    const std::vector<std::uint8_t> ours = encodeJpegData(page, rec, c.quality, c.colorSpace);
    const std::vector<std::uint8_t> reference = referenceJpeg(page, c);
    // Keeps two empty or stunted streams from counting as a match.
    ASSERT_GT(reference.size(), 100u);
    // Comparing inside EXPECT_TRUE reports just the two sizes on failure instead of dumping both
    // streams.
    EXPECT_TRUE(ours == reference) << ours.size() << " bytes against " << reference.size();
}

// Heights around the bands of rows handed to libjpeg per call (32) and its
// own 8- and 16-row units; a 1-pixel page; widths that are not a multiple of
// the sampling blocks.
INSTANTIATE_TEST_SUITE_P(
    Settings, JpegRowOrder,
    ::testing::Values(Case{"YCbCr_q80", 61, 70, 80, JpegColorSpaceSel::YCbCr,
                           JpegDctMethodSel::IntSlow, false, false, 0},
                      Case{"OnePixel", 1, 1, 80, JpegColorSpaceSel::YCbCr,
                           JpegDctMethodSel::IntSlow, false, false, 0},
                      Case{"ExactBand", 16, 32, 90, JpegColorSpaceSel::YCbCr,
                           JpegDctMethodSel::IntSlow, false, false, 0},
                      Case{"RgbComponents", 45, 33, 95, JpegColorSpaceSel::Rgb,
                           JpegDctMethodSel::IntSlow, false, false, 0},
                      Case{"Grey", 37, 65, 75, JpegColorSpaceSel::Grey, JpegDctMethodSel::IntSlow,
                           false, false, 0},
                      Case{"ProgressiveOptimal", 50, 40, 60, JpegColorSpaceSel::YCbCr,
                           JpegDctMethodSel::IntSlow, true, true, 0},
                      Case{"FastDctSmoothed", 29, 97, 85, JpegColorSpaceSel::YCbCr,
                           JpegDctMethodSel::IntFast, false, false, 30},
                      Case{"FloatDct", 33, 17, 50, JpegColorSpaceSel::YCbCr,
                           JpegDctMethodSel::Float, false, false, 0}),
    [](const ::testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

} // namespace
