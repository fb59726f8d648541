// JPEG data decoded by libjpeg: size, pixels, header fields and markers.

#include "writers/JpegData.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <jpeglib.h>

using namespace leafrun;

namespace {

// Encodes small bitmaps with encodeJpegData, decodes the bytes again with libjpeg and compares the
// result with the settings in a TIOParamsVals record. decode() turns one in-memory stream into a
// Decoded, or returns false on a libjpeg error. colourPage() builds the usual source page, and
// meanRgbError() measures how far the decoded pixels are from it. Several tests change one record
// between encodes, so a setting stays in force until it is reset.
struct Decoded {
    int width = 0, height = 0, components = 0;
    J_COLOR_SPACE jpegSpace = JCS_UNKNOWN;
    bool progressive = false, jfif = false, adobe = false;
    int densityUnit = 0, xDensity = 0, yDensity = 0;
    std::vector<std::pair<int, std::string>> markers; // APPn and COM markers
    std::vector<std::uint8_t> pixels;                 // as decoded, RGB or grey
};

// pub has to stay the first member: libjpeg passes back only a pointer to the jpeg_error_mgr, and
// onError casts it to the whole struct to reach jump.
struct DecodeError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return. The jump lands in decode(), which must still
// be running.
[[noreturn]] void onError(j_common_ptr c) {
    std::longjmp(reinterpret_cast<DecodeError*>(c->err)->jump, 1);
}

bool decode(const std::vector<std::uint8_t>& data, Decoded& d) {
    jpeg_decompress_struct cinfo{};
    DecodeError err{};
    cinfo.err = jpeg_std_error(&err.pub);
    // Set after jpeg_std_error, which fills in all the handlers and would overwrite this one.
    err.pub.error_exit = onError;
    // setjmp gives 0 on the direct call and 1 when onError jumps back. It has to come before the
    // first libjpeg call that can fail. Fields of d filled before the error keep their values.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // Marker saving must be requested before jpeg_read_header, which reads the markers. The limit
    // 0xFFFF is above the largest payload, 65533 bytes, so nothing is cut.
    for (int m = 0; m < 16; ++m)
        jpeg_save_markers(&cinfo, JPEG_APP0 + m, 0xFFFF);
    jpeg_save_markers(&cinfo, JPEG_COM, 0xFFFF);
    jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    d.width = static_cast<int>(cinfo.image_width);
    d.height = static_cast<int>(cinfo.image_height);
    d.components = cinfo.num_components;
    d.jpegSpace = cinfo.jpeg_color_space;
    d.progressive = cinfo.progressive_mode;
    d.jfif = cinfo.saw_JFIF_marker;
    d.adobe = cinfo.saw_Adobe_marker;
    d.densityUnit = cinfo.density_unit;
    d.xDensity = cinfo.X_density;
    d.yDensity = cinfo.Y_density;
    // The list belongs to cinfo and goes away with it, hence the copies. Passing the length keeps
    // zero bytes inside a marker.
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next)
        d.markers.emplace_back(m->marker,
                               std::string(reinterpret_cast<char*>(m->data), m->data_length));
    // libjpeg cannot convert four-component data to RGB, so CMYK and YCCK keep its default output.
    // The choice must be made before jpeg_start_decompress.
    if (cinfo.jpeg_color_space != JCS_CMYK && cinfo.jpeg_color_space != JCS_YCCK)
        cinfo.out_color_space = cinfo.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const std::size_t stride = static_cast<std::size_t>(cinfo.output_width) *
                               static_cast<std::size_t>(cinfo.output_components);
    d.pixels.resize(stride * cinfo.output_height);
    // jpeg_read_scanlines advances output_scanline, so the row pointer is worked out afresh each
    // time. Rows are packed without padding: 67 RGB pixels take 201 bytes.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = d.pixels.data() + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Smooth colour test page: red rises left to right, green top to bottom.
TIEBitmap colourPage(int w, int h) {
    TIEBitmap p(w, h, TIEPixelFormat::ie24RGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* px = p.scanline(y) + 3 * x;
            px[0] = 60;                                           // blue
            // Dividing by h - 1 makes the last row exactly 255; with h = 45, row 22 gives 127.
            // Both sides must be at least 2, or this divides by zero.
            px[1] = static_cast<std::uint8_t>(y * 255 / (h - 1)); // green
            px[2] = static_cast<std::uint8_t>(x * 255 / (w - 1)); // red
        }
    return p;
}

// Mean absolute difference per channel. The page is BGR and the decoded data RGB, so indices 0 and
// 2 are crossed. Needs three components and equal sizes. On colourPage, swapped red and blue would
// give an error of roughly 54, far above the limits used below.
double meanRgbError(const TIEBitmap& page, const Decoded& d) {
    double sum = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const std::uint8_t* s = page.scanline(y) + 3 * x;
            const std::uint8_t* o =
                d.pixels.data() + 3 * (static_cast<std::size_t>(y) * d.width + x);
            sum += std::abs(o[0] - s[2]) + std::abs(o[1] - s[1]) + std::abs(o[2] - s[0]);
        }
    return sum / (3.0 * page.width() * page.height());
}

TEST(JpegData, DecodesToThePageWithDefaults) {
    const TIEBitmap page = colourPage(67, 45);
    TIOParamsVals rec;
    rec.JpegQuality = 90;
    rec.DpiX = 200;
    rec.DpiY = 0; // 0 means 300
    Decoded d;
    ASSERT_TRUE(decode(encodeJpegData(page, rec), d));
    EXPECT_EQ(d.width, 67);
    EXPECT_EQ(d.height, 45);
    EXPECT_EQ(d.components, 3);
    EXPECT_EQ(d.jpegSpace, JCS_YCbCr);
    EXPECT_FALSE(d.progressive);
    EXPECT_TRUE(d.jfif);
    EXPECT_FALSE(d.adobe);
    EXPECT_EQ(d.densityUnit, 1);
    EXPECT_EQ(d.xDensity, 200);
    EXPECT_EQ(d.yDensity, 300);
    // Channel order: a BGR page must come back with red and blue in place.
    EXPECT_LT(meanRgbError(page, d), 4.0);
}

TEST(JpegData, SettingsReachTheFile) {
    const TIEBitmap page = colourPage(40, 30);
    TIOParamsVals rec;
    rec.JpegProgressive = true;
    rec.JpegOptimalHuffman = true;
    rec.JpegSmoothing = 30;
    rec.JpegDctMethod = JpegDctMethodSel::Float;
    // 238 is 0xEE, APP14. libjpeg would recognise these twelve bytes as an Adobe marker, so
    // d.adobe would be true had they been written.
    rec.JpegMarkers = {{0xE1, {'E', 'x', 'i', 'f', 0, 0}},
                       {0xFE, {'h', 'e', 'l', 'l', 'o'}},
                       {238, {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 1}}};
    Decoded d;
    ASSERT_TRUE(decode(encodeJpegData(page, rec), d));
    EXPECT_TRUE(d.progressive);
    EXPECT_FALSE(d.adobe) << "APP14 markers are never written";
    ASSERT_EQ(d.markers.size(), 3u);
    EXPECT_EQ(d.markers[0].first, 0xE0); // libjpeg's own JFIF marker
    EXPECT_EQ(d.markers[1], std::make_pair(0xE1, std::string("Exif\0\0", 6)));
    EXPECT_EQ(d.markers[2], std::make_pair(0xFE, std::string("hello")));
    EXPECT_LT(meanRgbError(page, d), 8.0);

    // Quality changes the size: 10 is far smaller than 100.
    rec.JpegMarkers.clear();
    // Smoothing, the DCT method and optimal Huffman tables stay set for both encodes, so only
    // quality differs between the two sizes.
    rec.JpegProgressive = false;
    rec.JpegQuality = 10;
    const auto small = encodeJpegData(page, rec);
    rec.JpegQuality = 100;
    EXPECT_LT(small.size() * 2, encodeJpegData(page, rec).size());
}

TEST(JpegData, ColourSpaces) {
    const TIEBitmap page = colourPage(16, 16);
    TIOParamsVals rec;
    struct Row {
        std::uint8_t sel;
        J_COLOR_SPACE space;
        int components;
    };
    // libjpeg tells YCCK from CMYK by the Adobe marker alone, so the last row also depends on the
    // encoder writing one.
    for (const Row& r :
         {Row{JpegColorSpaceSel::Rgb, JCS_RGB, 3}, Row{JpegColorSpaceSel::Grey, JCS_GRAYSCALE, 1},
          Row{JpegColorSpaceSel::YCbCr, JCS_YCbCr, 3}, Row{JpegColorSpaceSel::Cmyk, JCS_CMYK, 4},
          Row{JpegColorSpaceSel::YCbCrK, JCS_YCCK, 4}}) {
        rec.JpegColorSpace = r.sel;
        Decoded d;
        ASSERT_TRUE(decode(encodeJpegData(page, rec), d)) << int(r.sel);
        EXPECT_EQ(d.jpegSpace, r.space) << int(r.sel);
        EXPECT_EQ(d.components, r.components) << int(r.sel);
        if (r.sel == JpegColorSpaceSel::Rgb) {
            EXPECT_LT(meanRgbError(page, d), 4.0);
        }
    }
    // The TIFF writer's explicit quality and colour space.
    Decoded d;
    // The loop leaves YCbCrK in rec, so an RGB result shows that the explicit argument overrides
    // the record.
    ASSERT_TRUE(decode(encodeJpegData(page, rec, 75, jpegColorSpaceForTiff(4)), d));
    EXPECT_EQ(d.jpegSpace, JCS_RGB);
}

TEST(JpegData, OtherFormatsAreConvertedFirst) {
    TIEBitmap bilevel(20, 10, TIEPixelFormat::ie1g);
    for (int y = 0; y < 10; ++y)
        for (int x = 10; x < 20; ++x)
            bilevel.setPixelRgb(x, y, 0xFFFFFF); // right half white
    Decoded d;
    ASSERT_TRUE(decode(encodeJpegData(bilevel, TIOParamsVals{}), d));
    ASSERT_EQ(d.width, 20);
    // The edge at x = 10 lies in the 8-pixel block of columns 8 to 15. Columns 2 and 17 are in
    // other blocks, away from its ringing.
    EXPECT_LT(d.pixels[3 * (5 * 20 + 2)], 40);   // left: black
    EXPECT_GT(d.pixels[3 * (5 * 20 + 17)], 215); // right: white
}

TEST(JpegData, LibraryErrorsAreThrownNotFatal) {
    TIOParamsVals rec;
    // A marker's two-byte length counts itself, which leaves 65533 bytes of payload.
    rec.JpegMarkers = {{0xE2, std::vector<std::uint8_t>(70000, 1)}}; // longer than a marker holds
    EXPECT_THROW(encodeJpegData(TIEBitmap(8, 8, TIEPixelFormat::ie24RGB), rec), JpegError);
    // rec still holds the oversized marker, yet the zero width must be reported as
    // std::invalid_argument.
    EXPECT_THROW(encodeJpegData(TIEBitmap(0, 8, TIEPixelFormat::ie24RGB), rec),
                 std::invalid_argument);
    // The encoder is usable again after an error.
    rec.JpegMarkers.clear();
    Decoded d;
    EXPECT_TRUE(decode(encodeJpegData(TIEBitmap(8, 8, TIEPixelFormat::ie24RGB), rec), d));
}

} // namespace
