// The image file reader entry: kinds told by content, pages in order with
// their records, sizes refused before any pixel buffer, files cut short
// refused for every kind, and the fuzz targets' seed corpus.

#include "readers/ImageFileReader.h"

#include "readers/fuzz/ImageFileFuzz.h"
#include "tests/common/ImageFixtures.h"
#include "tests/common/Jp2MemoryStream.h"
#include "tests/common/TempDir.h"
#include "tests/common/UnwrittenFifo.h"
#include "tests/readers/ColourFixtures.h"

#include "writers/codecs/CcittEncoder.h"
#include "writers/codecs/OutStream.h"

#include <jpeglib.h>
#include <openjpeg.h>
#include <png.h>

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace leafrun {
namespace {

using testing::TempDir;

// Encodes through Qt into memory, so a test can use the bytes directly or write them to a file.
// The check is EXPECT and not ASSERT because ASSERT returns void, which a function returning a
// string cannot do; after a failed save the test goes on with whatever bytes were written.
std::string saved(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes.toStdString();
}

// The stream is a temporary, closed at the end of the statement, so the file is complete on disk
// before a reader opens the path.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A colour picture with a distinct top left corner.
QImage colourPicture(int w, int h) {
    // The gradient stays below 255, since x * 255 / w with x at most w - 1 gives 226 for w = 9.
    // Red at full strength therefore appears in the corner pixel alone.
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 90));
    // The kind tests look for exactly 0xFF0000 at (0, 0). The gradient alone would give (0, 0, 90)
    // there, and a picture flipped or mirrored on reading would put another colour in that place.
    image.setPixel(0, 0, qRgb(255, 0, 0));
    return image;
}

// JPEG 2000 made with OpenJPEG: pixel (x, y) = (x * 30, y * 40, 200) (grey:
// x * 30), as a JP2 file or a bare codestream.
std::string jpeg2000(int w, int h, int comps, bool container) {
    // One parameter block for each component, cleared first so that offsets and signedness are 0.
    // A step of 1 in both directions means no subsampling: each component has w * h samples.
    std::vector<opj_image_cmptparm_t> parms(static_cast<std::size_t>(comps));
    for (opj_image_cmptparm_t& c : parms) {
        c = opj_image_cmptparm_t{};
        c.dx = c.dy = 1;
        c.w = OPJ_UINT32(w);
        c.h = OPJ_UINT32(h);
        c.prec = 8;
    }
    opj_image_t* image = opj_image_create(OPJ_UINT32(comps), parms.data(),
                                          comps == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB);
    // opj_image_create takes the component sizes but leaves the image area on the reference grid
    // unset. Without x1 and y1 the area would be empty and there would be nothing to encode.
    image->x1 = OPJ_UINT32(w);
    image->y1 = OPJ_UINT32(h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The mask wraps values past 255, which larger pictures reach: x = 9 gives 270, stored
            // as 14. A grey picture has one component and so takes just v[0], the red ramp.
            const int v[3] = {(x * 30) & 0xFF, (y * 40) & 0xFF, 200};
            for (int c = 0; c < comps; ++c)
                image->comps[c].data[y * w + x] = v[c];
        }
    opj_cparameters_t params;
    opj_set_default_encoder_parameters(&params);
    // One quality layer with rate 0 keeps the whole of the data, and the tests need that because
    // they compare decoded pixels for equality. The rate counts only when allocation by rate is
    // switched on, which cp_disto_alloc does.
    params.tcp_numlayers = 1;
    params.tcp_rates[0] = 0; // lossless
    params.cp_disto_alloc = 1;
    // Two resolutions mean a single wavelet split, which suits pictures as small as 9 x 5.
    params.numresolution = 2;
    opj_codec_t* codec = opj_create_compress(container ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    opj_setup_encoder(codec, &params, image);
    // Declared before the stream that writes into it, so it outlives the stream. The bytes are
    // taken after opj_end_compress has written out the tail of the file.
    leafrun::testing::Jp2MemoryOutput out;
    opj_stream_t* stream = leafrun::testing::jp2MemoryStream(out);
    EXPECT_TRUE(opj_start_compress(codec, image, stream));
    EXPECT_TRUE(opj_encode(codec, stream));
    EXPECT_TRUE(opj_end_compress(codec, stream));
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    return out.bytes;
}

// A raw Group 3 fax page: 1728 wide, `rows` rows, a black square of 8 x 8 at
// the top left, then the six end-of-line codes that end a page.
std::string rawFax(int rows) {
    // The encoder writes into this stream as rows are given to it. The bytes are copied out after
    // finish(), when the last row is complete.
    MemoryStream stream;
    CcittEncoder enc(CcittScheme::Group3OneD, 1728, stream);
    // 1728 pixels at 8 to a byte make 216 bytes. The buffer is reused for each row, so it is
    // cleared to white before the black byte is set.
    std::vector<std::uint8_t> row(216);
    for (int y = 0; y < rows; ++y) {
        std::fill(row.begin(), row.end(), 0);
        if (y < 8)
            row[0] = 0xFF; // 1 bits code black
        enc.encodeRow(row.data());
    }
    enc.finish();
    // The pieces added below are two bytes each, 00 10 in hex: eleven zero bits and a one, which
    // is the end-of-line code, then four zero bits of fill. The explicit length 2 is needed
    // because the literal starts with a zero byte, where a plain C string would end.
    std::string bytes(stream.bytes().begin(), stream.bytes().end());
    // The page ends with six end-of-line codes (the encoder wrote one).
    for (int i = 0; i < 5; ++i)
        bytes += std::string("\x00\x10", 2);
    return bytes;
}

// --- TIFF: one handle, pages in order, EXIF read with libtiff's types ---

TEST(ImageFileReaderTiff, CameraExifBlockAndPagesInOrder) {
    const std::string tiff = fixtures::exifTiff(12, 7, 3, 0, 3);
    ImageFileReader reader(tiff.data(), tiff.size(), "camera.tif");
    EXPECT_EQ(reader.kind(), ImageFileKind::Tiff);
    ASSERT_EQ(reader.pageCount(), 3);
    for (int page = 0; page < 3; ++page) {
        // A fresh record for each page: the EXIF values checked below must be filled in by this
        // page's own read and cannot be left over from the page before.
        TIOParamsVals record;
        const TIEBitmap bmp = reader.readNextPage(record);
        ASSERT_EQ(bmp.pixelFormat(), TIEPixelFormat::ie8g);
        // The second sample tells the pages apart: 7, 57 and 107 for pages 0, 1 and 2. A page
        // skipped, repeated or out of order gives another number.
        EXPECT_EQ(bmp.scanline(0)[1], std::uint8_t(7 + page * 50)) << page;
        EXPECT_TRUE(record.HasExif);
        EXPECT_EQ(record.ExifFileSource, 3);
        EXPECT_EQ(record.ExifSceneType, 1);
        EXPECT_NEAR(record.ExifExposureTime, 1.0 / 125, 1e-6);
        EXPECT_EQ(record.ExifISOSpeedRatings[0], 200);
        // The version is held as characters without a terminating zero, so the string is built
        // from the range and not from a pointer.
        EXPECT_EQ(std::string(record.ExifExifVersion.begin(), record.ExifExifVersion.end()),
                  "0230");
        // The code is eight bytes with three zeros at the end. The length has to be given, or the
        // expected string would stop after "ASCII".
        EXPECT_EQ(record.ExifUserCommentCode, std::string("ASCII\0\0\0", 8));
        EXPECT_EQ(record.ExifUserComment, "scanner!");
        // A new document's page: no number carried over, 300 dpi.
        EXPECT_EQ(record.TiffPageNumber, 0);
        EXPECT_EQ(record.TiffPageCount, 0);
        EXPECT_EQ(record.DpiX, 300);
    }
    EXPECT_TRUE(reader.atEnd());
}

// A damaged page stops the reading there; the pages before it come out.
TEST(ImageFileReaderTiff, PagesBeforeADamagedPageAreRead) {
    std::string tiff = fixtures::exifTiff(4, 4, 5);
    // Reads a little-endian 16-bit number. The cast to uint8_t comes first because char may be
    // signed: a byte of 0x80 or more would otherwise spread its sign over the upper bits.
    const auto u16 = [&tiff](std::size_t at) {
        return std::uint32_t(std::uint8_t(tiff[at])) | std::uint32_t(std::uint8_t(tiff[at + 1]))
                                                           << 8;
    };
    // Two halves, low one first. The shift binds tighter than the |, so just the second half is
    // moved up by 16 bits.
    const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    // Bytes 4 to 7 of a TIFF header hold the offset of the first page's directory.
    std::size_t ifd = u32(4);
    // A directory is a 2-byte entry count, the 12-byte entries and then the offset of the next
    // directory. With 10 entries that offset lies 2 + 120 = 122 bytes in. Two hops lead from the
    // first page to the third.
    for (int page = 0; page < 2; ++page)
        ifd = u32(ifd + 2 + 12 * u16(ifd));
    for (std::uint32_t i = 0; i < u16(ifd); ++i) {
        // An entry is tag (2 bytes), type (2), count (4) and value (4), so the value starts at
        // byte 8. Tag 273 is StripOffsets. The new value is 0x7F000000 in little-endian order, far
        // beyond this small file whether it is read as the strip's offset or as the place of a
        // list of offsets.
        const std::size_t entry = ifd + 2 + 12 * i;
        if (u16(entry) == 273) // the third page's pixels lie past the end
            tiff.replace(entry + 8, 4, std::string("\0\0\0\x7F", 4));
    }
    // Only the pixel offset was changed and the chain of directories is whole, so five pages are
    // still counted. The damage shows when the third page is read.
    ImageFileReader reader(tiff.data(), tiff.size(), "five.tif");
    ASSERT_EQ(reader.pageCount(), 5);
    TIOParamsVals record;
    reader.readNextPage(record);
    reader.readNextPage(record);
    // The first two reads stand outside the try: an exception from either would fail the test.
    // FAIL returns from the test and is not an exception, so the catch below cannot swallow it.
    try {
        reader.readNextPage(record);
        FAIL() << "page 3 read";
    } catch (const ImageReadError& e) {
        EXPECT_EQ(e.fileName(), "five.tif");
    }
    // After the failed page the reader reports its end although two pages follow, so a loop on
    // atEnd() stops here instead of trying the damaged page again.
    EXPECT_TRUE(reader.atEnd());
}

TEST(ImageFileReaderTiff, OrientationTurnsThePage) {
    // Stored 5 x 3; shown, the stored top left corner (sample 0) is at:
    struct Case {
        // Width and height are those of the shown page, and x, y is where sample 0 lands.
        // Orientation 6 is a quarter turn clockwise: 5 x 3 becomes 3 x 5 and the top left corner
        // moves to the top right, x = 2, y = 0. Values 5 to 8 swap the sides, 2 to 4 keep them.
        int orientation, width, height, x, y;
    };
    for (const Case c :
         {Case{2, 5, 3, 4, 0}, Case{3, 5, 3, 4, 2}, Case{4, 5, 3, 0, 2}, Case{5, 3, 5, 0, 0},
          Case{6, 3, 5, 2, 0}, Case{7, 3, 5, 2, 4}, Case{8, 3, 5, 0, 4}}) {
        const std::string tiff = fixtures::exifTiff(5, 3, 1, c.orientation);
        ImageFileReader reader(tiff.data(), tiff.size(), "turned.tif");
        TIOParamsVals record;
        const TIEBitmap bmp = reader.readNextPage(record);
        EXPECT_EQ(bmp.width(), c.width) << c.orientation;
        EXPECT_EQ(bmp.height(), c.height) << c.orientation;
        EXPECT_EQ(bmp.scanline(c.y)[c.x], 0) << c.orientation;
        // The pixels are already turned, so the record must say 1, upright. If it kept the stored
        // value, whoever honoured the record later would turn the page a second time.
        EXPECT_EQ(record.ExifOrientation, 1) << c.orientation;
    }
}

// --- Every kind read from a file written by another program (Qt) ---

struct KindCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters and digits.
    const char* name;
    const char* file;
    // A function and not the bytes themselves, so the file is made while its test runs. A failed
    // save is then reported for that test and not lost during start-up.
    std::function<std::string()> bytes;
    ImageFileKind kind;
    TIEPixelFormat format;
    // The dpi is expected in both directions. The fax rows put 0 here because their two
    // resolutions differ and are checked separately.
    int width, height, dpi;
};

// Samples are written through the scan line because setPixel takes 8-bit colours. The largest, 5 *
// 10000 + 3 = 50003, fits in 16 bits.
QImage grey16Picture() {
    QImage image(6, 4, QImage::Format_Grayscale16);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            reinterpret_cast<quint16*>(image.scanLine(y))[x] = quint16(x * 10000 + y);
    return image;
}

// Qt stores dots per metre as a whole number: 600 dpi is 23622.05 and is kept as 23622, which
// converts back to 599.999. The reader has to round to arrive at 600. The picture is taken by
// value, so the caller's copy keeps its resolution.
QImage withDpi(QImage image, int dpi) {
    image.setDotsPerMeterX(int(dpi / 0.0254 + 0.5));
    image.setDotsPerMeterY(int(dpi / 0.0254 + 0.5));
    return image;
}

// Index 1 is white and index 0 black in Qt's default table, so the page is white with one black
// pixel. A width of 21 leaves the last byte of a row partly used, which brings in the padding of
// each format.
QImage monoPicture() {
    QImage image(21, 9, QImage::Format_Mono);
    image.fill(1);
    image.setPixel(0, 0, 0);
    return image;
}

// Names such as a.rle and a.pxm check that content decides the kind. Pictures saved without
// withDpi expect 100 in PNG, JPEG and BMP, the value Qt writes itself; 300 is expected for
// PngNoPhys and the PNM, ICO, TGA, JPEG 2000 and WBMP rows. Cutting 14 bytes off a BMP removes its
// file header and leaves a packed DIB.
const KindCase kKinds[] = {
    {"PngColour", "a.png", [] { return saved(withDpi(colourPicture(9, 7), 600), "PNG"); },
     ImageFileKind::Png, TIEPixelFormat::ie24RGB, 9, 7, 600},
    {"PngGrey16", "a.png", [] { return saved(grey16Picture(), "PNG"); }, ImageFileKind::Png,
     TIEPixelFormat::ie16g, 6, 4, 100},
    {"PngNoPhys", "a.png", [] { return fixtures::withoutPhys(saved(colourPicture(5, 5), "PNG")); },
     ImageFileKind::Png, TIEPixelFormat::ie24RGB, 5, 5, 300},
    {"PngBilevel", "a.png", [] { return saved(monoPicture(), "PNG"); }, ImageFileKind::Png,
     TIEPixelFormat::ie1g, 21, 9, 100},
    {"JpegColour", "a.jpg", [] { return saved(withDpi(colourPicture(17, 9), 200), "JPEG"); },
     ImageFileKind::Jpeg, TIEPixelFormat::ie24RGB, 17, 9, 200},
    {"JpegGrey", "a.jpg",
     [] { return saved(colourPicture(8, 8).convertToFormat(QImage::Format_Grayscale8), "JPEG"); },
     ImageFileKind::Jpeg, TIEPixelFormat::ie8g, 8, 8, 100},
    {"Bmp", "a.bmp", [] { return saved(withDpi(colourPicture(7, 3), 150), "BMP"); },
     ImageFileKind::Bmp, TIEPixelFormat::ie24RGB, 7, 3, 150},
    {"RleNamedBmp", "a.rle", [] { return saved(colourPicture(4, 4), "BMP"); }, ImageFileKind::Bmp,
     TIEPixelFormat::ie24RGB, 4, 4, 100},
    {"PackedDib", "a.dib",
     [] { return saved(withDpi(colourPicture(7, 3), 150), "BMP").substr(14); }, ImageFileKind::Bmp,
     TIEPixelFormat::ie24RGB, 7, 3, 150},
    {"PackedDibWithPalette", "a.dib",
     [] {
         // The file header that is cut off holds the offset of the pixels, so the reader must work
         // it out from the info header and the size of the palette. A 7 x 3 picture has at most 21
         // colours, which fit in a palette of 256, and the corner must still be pure red.
         return saved(withDpi(colourPicture(7, 3), 150).convertToFormat(QImage::Format_Indexed8),
                      "BMP")
             .substr(14);
     },
     ImageFileKind::Bmp, TIEPixelFormat::ie24RGB, 7, 3, 150},
    {"Ppm", "a.ppm", [] { return saved(colourPicture(7, 5), "PPM"); }, ImageFileKind::Pnm,
     TIEPixelFormat::ie24RGB, 7, 5, 300},
    {"PgmAscii", "a.pgm", [] { return std::string("P2\n3 2\n255\n0 1 2\n3 4 5\n"); },
     ImageFileKind::Pnm, TIEPixelFormat::ie8g, 3, 2, 300},
    {"Pbm", "a.pxm", [] { return saved(monoPicture(), "PBM"); }, ImageFileKind::Pnm,
     TIEPixelFormat::ie1g, 21, 9, 300},
    {"Ico", "a.ico", [] { return saved(colourPicture(16, 16), "ICO"); }, ImageFileKind::Icon,
     TIEPixelFormat::ie24RGB, 16, 16, 300},
    {"PcxRgb", "a.pcx", [] { return fixtures::pcx(5, 3, 3); }, ImageFileKind::Pcx,
     TIEPixelFormat::ie24RGB, 5, 3, 150},
    {"PcxGreyPalette", "a.pcx", [] { return fixtures::pcx(7, 2, 1); }, ImageFileKind::Pcx,
     TIEPixelFormat::ie8g, 7, 2, 150},
    {"TgaBottomFirst", "a.tga", [] { return fixtures::tga(6, 4, false, false); },
     ImageFileKind::Tga, TIEPixelFormat::ie24RGB, 6, 4, 300},
    {"TgaThatLooksLikeACursor", "a.tga",
     [] {
         // Byte 4 belongs to the colour map fields of a TGA header, which mean nothing while byte
         // 1 says there is no map. Changing it alters how the file looks to a check for cursors
         // but not the picture, so the same page is expected.
         std::string f = fixtures::tga(6, 4, false, false);
         f[4] = 5; // 00 00 02 00 05 00: a cursor with five images, by its first bytes
         return f;
     },
     ImageFileKind::Tga, TIEPixelFormat::ie24RGB, 6, 4, 300},
    {"TgaRleTopFirst", "a.vst", [] { return fixtures::tga(6, 4, true, true); }, ImageFileKind::Tga,
     TIEPixelFormat::ie24RGB, 6, 4, 300},
    {"Jp2", "a.jp2", [] { return jpeg2000(9, 5, 3, true); }, ImageFileKind::Jpeg2000,
     TIEPixelFormat::ie24RGB, 9, 5, 300},
    {"J2kGrey", "a.j2c", [] { return jpeg2000(9, 5, 1, false); }, ImageFileKind::Jpeg2000,
     TIEPixelFormat::ie8g, 9, 5, 300},
    {"FaxNormal", "a.g3n", [] { return rawFax(20); }, ImageFileKind::Fax, TIEPixelFormat::ie1g,
     1728, 20, 0},
    {"FaxFine", "a.fax", [] { return rawFax(30); }, ImageFileKind::Fax, TIEPixelFormat::ie1g, 1728,
     30, 0},
    {"Wbmp", "a.wbmp", [] { return saved(monoPicture(), "WBMP"); }, ImageFileKind::Wbmp,
     TIEPixelFormat::ie1g, 21, 9, 300},
};

// GoogleTest finds this by argument type when it prints a parameter, so it must stay in the
// namespace of KindCase. Without it the raw bytes of the struct would be printed.
void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.name;
}

// Shared by two tests, so a row added to kKinds is read both normally and after its file has been
// cut to nothing.
class ImageFileReaderKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(ImageFileReaderKinds, ReadsThePageWithItsResolution) {
    const KindCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file(c.file);
    writeFile(path, c.bytes());
    // Opened by path, unlike the tests that hand over bytes in memory, so reading the file from
    // disk is covered as well.
    ImageFileReader reader(path);
    EXPECT_EQ(reader.kind(), c.kind);
    ASSERT_EQ(reader.pageCount(), 1);
    TIOParamsVals record;
    const TIEBitmap bmp = reader.readNextPage(record);
    EXPECT_EQ(bmp.pixelFormat(), c.format);
    EXPECT_EQ(bmp.width(), c.width);
    EXPECT_EQ(bmp.height(), c.height);
    if (c.kind == ImageFileKind::Fax) {
        // Fax files carry no resolution of their own. The same kind of raw data is taken as 204 x
        // 98 under the name a.g3n and as 204 x 196 under a.fax, so here the name does matter.
        EXPECT_EQ(record.DpiX, 204);
        EXPECT_EQ(record.DpiY, std::string(c.file) == "a.g3n" ? 98 : 196);
    } else {
        EXPECT_EQ(record.DpiX, c.dpi);
        EXPECT_EQ(record.DpiY, c.dpi);
    }
    if (c.format == TIEPixelFormat::ie1g) {
        EXPECT_EQ(bmp.pixelRgb(0, 0), 0x000000u);
        // The nearest white pixel to the corner is x = 8 for the fax page with its 8 x 8 square
        // and x = 1 for monoPicture() with its single black pixel.
        EXPECT_EQ(bmp.pixelRgb(c.kind == ImageFileKind::Fax ? 8 : 1, 0), 0xFFFFFFu);
        if (c.kind == ImageFileKind::Fax) {
            // The square's last black pixel is (7, 7), and its neighbours to the right and below
            // are white. A row lost or doubled, or a run off by one, would break one of the three
            // checks.
            EXPECT_EQ(bmp.pixelRgb(7, 7), 0x000000u);
            EXPECT_EQ(bmp.pixelRgb(8, 7), 0xFFFFFFu);
            EXPECT_EQ(bmp.pixelRgb(0, 8), 0xFFFFFFu);
        }
    } else if (c.kind == ImageFileKind::Pcx || c.kind == ImageFileKind::Tga ||
               c.kind == ImageFileKind::Jpeg2000) {
        // Own pattern of these fixtures: red x * k, green y * k.
        const std::uint32_t rgb = bmp.pixelRgb(2, 1);
        // At (2, 1) the jpeg2000() pattern gives 2 * 30 = 60 and 1 * 40 = 40, and 60 is the 0x3C
        // of the grey page. Taking row 1 and not row 0 also catches a page read upside down: in
        // the TGA's four rows it would show the green of row 2.
        if (c.kind == ImageFileKind::Tga)
            EXPECT_EQ(rgb, (80u << 16) | (50u << 8) | 77u);
        else if (c.kind == ImageFileKind::Jpeg2000 && c.format == TIEPixelFormat::ie8g)
            EXPECT_EQ(rgb, 0x3C3C3Cu);
        else if (c.kind == ImageFileKind::Jpeg2000)
            EXPECT_EQ(rgb, (60u << 16) | (40u << 8) | 200u);
        else if (c.format == TIEPixelFormat::ie8g)
            EXPECT_EQ(rgb, 0x212121u);
        else
            EXPECT_EQ(rgb, (81u << 16) | (171u << 8) | 5u);
    } else if (c.format == TIEPixelFormat::ie24RGB && c.kind != ImageFileKind::Jpeg) {
        // The red corner of colourPicture(). JPEG is left out above because lossy coding mixes a
        // single red pixel with its neighbours.
        EXPECT_EQ(bmp.pixelRgb(0, 0), 0xFF0000u);
    }
    EXPECT_TRUE(reader.atEnd());
}

// One instantiation serves the whole suite, including the truncation test defined after it.
INSTANTIATE_TEST_SUITE_P(Kinds, ImageFileReaderKinds, ::testing::ValuesIn(kKinds),
                         [](const auto& row) { return std::string(row.param.name); });

// Another program cutting the file down while it is imported: the bytes
// were read when the file was opened, so the page still comes out whole.
TEST_P(ImageFileReaderKinds, FileTruncatedAfterOpeningStillGivesThePage) {
    const KindCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file(c.file);
    writeFile(path, c.bytes());
    ImageFileReader reader(path);
    // The reader is open but has read no page yet. If it went back to the path now it would find
    // nothing, and touching a mapping of the emptied file would end the process with SIGBUS. TIFF
    // is not in this table, since its pages are read from the file in turn; it has its own
    // truncation test.
    ASSERT_EQ(::truncate(path.c_str(), 0), 0);
    TIOParamsVals record;
    const TIEBitmap bmp = reader.readNextPage(record);
    EXPECT_EQ(bmp.pixelFormat(), c.format);
    EXPECT_EQ(bmp.width(), c.width);
    EXPECT_EQ(bmp.height(), c.height);
}

// --- JPEG and PNG forms Qt does not write ---

// A JPEG in Adobe's CMYK form (inks stored inverted, as Photoshop writes
// them), or YCCK; the page colour is (r, g, b) everywhere.
std::string adobeCmykJpeg(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, bool ycck) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // The library allocates the buffer with malloc, replaces it when it grows, and leaves it to
    // the caller, which is why it is freed by hand below.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(w);
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    // The defaults depend on in_color_space, so they come after it, and they choose a stored
    // colour space, so jpeg_set_colorspace has to follow them. For CMYK and YCCK that call also
    // makes the library write the Adobe marker.
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, ycck ? JCS_YCCK : JCS_CMYK);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // Black takes what all three inks share. For (200, 60, 30), k = 55 and the inks are 0, 140 *
    // 255 / 200 = 178 and 216, stored inverted as 255, 77, 39 and 200 for black. Going back, 77 *
    // 200 / 255 is 60 and 39 * 200 / 255 is 30. Pure black has k = 255, where the division would
    // be by zero, so the inks are set to 0.
    const int k = 255 - std::max({r, g, b});
    const auto ink = [k](int c) { return k == 255 ? 0 : (255 - c - k) * 255 / (255 - k); };
    std::vector<JSAMPLE> row(std::size_t(w) * 4);
    for (int x = 0; x < w; ++x) {
        row[4 * std::size_t(x)] = JSAMPLE(255 - ink(r));
        row[4 * std::size_t(x) + 1] = JSAMPLE(255 - ink(g));
        row[4 * std::size_t(x) + 2] = JSAMPLE(255 - ink(b));
        row[4 * std::size_t(x) + 3] = JSAMPLE(255 - k);
    }
    // The colour is the same everywhere, so the one row is written again until the library's own
    // line counter reaches the height.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // The buffer pointer and the size are final only after this call, so the bytes are copied
    // below it.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return bytes;
}

// The JPEG with an EXIF block (big-endian) giving `orientation`, after SOI.
std::string withExifOrientation(const std::string& jpeg, int orientation) {
    // Ten bytes: MM for big-endian, the number 42, the directory offset 8, and an entry count of
    // 1. The lengths are given throughout because the literals contain zero bytes.
    std::string tiff("MM\0*\0\0\0\x08\0\x01", 10);
    // The single entry: tag 0x0112 (orientation), type 3 (a 16-bit number), count 1, then the
    // value with its high byte first. Of the six zeros, two fill up the 4-byte value field and
    // four say that no directory follows.
    tiff += std::string("\x01\x12\0\x03\0\0\0\x01\0", 9) + char(orientation) +
            std::string("\0\0\0\0\0\0", 6);
    const std::string payload = std::string("Exif\0\0", 6) + tiff;
    // The segment length counts its own two bytes but not the marker: 6 + 26 bytes of payload give
    // 34, written high byte first. Too small or too large a number would make a reader look for
    // the next marker in the wrong place.
    const std::size_t len = payload.size() + 2;
    return jpeg.substr(0, 2) + "\xFF\xE1" + char(len >> 8) + char(len & 0xFF) + payload +
           jpeg.substr(2);
}

TEST(ImageFileReaderJpeg, AdobeCmykAndYcckBecomeRgb) {
    for (const bool ycck : {false, true}) {
        const std::string jpeg = adobeCmykJpeg(16, 8, 200, 60, 30, ycck);
        ImageFileReader reader(jpeg.data(), jpeg.size(), "cmyk.jpg");
        TIOParamsVals record;
        const TIEBitmap bmp = reader.readNextPage(record);
        ASSERT_EQ(bmp.pixelFormat(), TIEPixelFormat::ie24RGB);
        const std::uint32_t c = bmp.pixelRgb(5, 5);
        // The tolerance allows for the whole-number inks and for JPEG coding, which is lossy even
        // at quality 100. Inks taken the wrong way round would miss by far more than 6.
        EXPECT_NEAR(int(c >> 16), 200, 6) << ycck;
        EXPECT_NEAR(int((c >> 8) & 0xFF), 60, 6) << ycck;
        EXPECT_NEAR(int(c & 0xFF), 30, 6) << ycck;
    }
}

TEST(ImageFileReaderJpeg, ExifOrientationTurnsThePage) {
    // The dark corner is 4 x 4 and not one pixel, so that its middle stays dark after JPEG coding
    // and can be tested with a wide threshold.
    QImage image(20, 10, QImage::Format_RGB888);
    image.fill(Qt::white);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            image.setPixel(x, y, qRgb(0, 0, 0)); // dark stored top left
    const std::string plain = saved(withDpi(image, 200), "JPEG");
    // 6: a quarter clockwise, the corner goes to the top right, and the
    // resolutions change places (equal here, so only the size is seen).
    const std::string turned = withExifOrientation(plain, 6);
    ImageFileReader reader(turned.data(), turned.size(), "turned.jpg");
    TIOParamsVals record;
    const TIEBitmap bmp = reader.readNextPage(record);
    ASSERT_EQ(bmp.width(), 10);
    ASSERT_EQ(bmp.height(), 20);
    // The stored (x, y) goes to (9 - y, x), so the dark square covers x 6 to 9 and y 0 to 3 of the
    // turned page, with (8, 1) well inside. Without the turn (1, 1) would be the dark one.
    EXPECT_LT(bmp.pixelRgb(8, 1) & 0xFF, 60u);
    EXPECT_GT(bmp.pixelRgb(1, 1) & 0xFF, 200u);
    EXPECT_EQ(record.DpiX, 200);
}

// Interlaced RGBA: every pass lands in place and alpha is laid over white.
TEST(ImageFileReaderPng, InterlacedWithAlphaOverWhite) {
    // Neither side is a multiple of 8, so the interlacing passes have uneven widths and heights.
    constexpr int W = 13, H = 9;
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Instead of a file, libpng is given the string as its I/O pointer, and the callback appends
    // each piece of output to it.
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, png_size_t n) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), n);
        },
        nullptr);
    png_set_IHDR(png, info, W, H, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_ADAM7,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, 11811, 11811, PNG_RESOLUTION_METER); // 300 dpi
    png_write_info(png, info);
    std::vector<std::uint8_t> pixels(std::size_t(W) * H * 4);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            std::uint8_t* p = &pixels[(std::size_t(y) * W + std::size_t(x)) * 4];
            // The factors keep the products within a byte: 12 * 19 = 228 and 8 * 28 = 224.
            // Neighbouring pixels differ clearly, so a pixel put in the wrong place is noticed.
            p[0] = std::uint8_t(x * 19);
            p[1] = std::uint8_t(y * 28);
            p[2] = 0;
            // The clear pixel has the stored colour (57, 112, 0). It must come out white, which
            // shows that alpha is applied and not just dropped.
            p[3] = x == 3 && y == 4 ? 0 : 255; // one clear pixel
        }
    std::vector<png_bytep> rows(H);
    for (int y = 0; y < H; ++y)
        rows[std::size_t(y)] = &pixels[std::size_t(y) * W * 4];
    // With interlacing set, this call makes all seven passes itself. It needs the whole picture
    // through row pointers, which point into `pixels`, so that vector must not be resized after
    // they are taken.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);

    ImageFileReader reader(bytes.data(), bytes.size(), "interlaced.png");
    TIOParamsVals record;
    const TIEBitmap bmp = reader.readNextPage(record);
    ASSERT_EQ(bmp.pixelFormat(), TIEPixelFormat::ie24RGB);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::uint32_t want =
                x == 3 && y == 4 ? 0xFFFFFFu
                                 : std::uint32_t(x * 19) << 16 | std::uint32_t(y * 28) << 8;
            ASSERT_EQ(bmp.pixelRgb(x, y), want) << x << "," << y;
        }
    EXPECT_EQ(record.DpiX, 300);
}

// --- Colour forms: known colours at known places ---

struct Pixel {
    // Counted from the top left of the page as it is shown, whatever row order the file uses.
    int x, y;
    std::uint32_t rgb; // 0xRRGGBB
};

struct ColourCase {
    const char* name;
    // Passed to the reader as a name for the bytes; no such file is written.
    const char* file;
    std::function<std::string()> bytes;
    TIEPixelFormat format;
    std::vector<Pixel> pixels;
    // A 16-bit page whose samples are exactly the 8-bit values times 257.
    bool exact16 = false;
};

// The pixels of fixtures::rgbaUnassociated() laid over white.
const std::vector<Pixel> kRgbaOverWhite = {
    {0, 0, 0xC8280A}, {1, 0, 0xFFFFFF}, {2, 0, 0x7F7FFF}, {3, 0, 0xE0D6CC}};

// The inks of fixtures::cmykaUnassociated() as RGB laid over white.
const std::vector<Pixel> kCmykaOverWhite = {
    {0, 0, 0xFFFFFF}, {1, 0, 0x00FFFF}, {2, 0, 0xFF7F00}, {3, 0, 0xFFFFFF}, {4, 0, 0x7F7F7F}};

// Four different colours in a 2 x 2 square: rows in the wrong order or red and blue exchanged
// would each change what is found at these places.
const std::vector<Pixel> kBmpQuad = {
    {0, 0, 0xFF0000}, {1, 0, 0x00FF00}, {0, 1, 0x0000FF}, {1, 1, 0xFFFFFF}};
// fixtures::bmp565(): white, green, green 32 of 63, red 16 of 31.
const std::vector<Pixel> kBmp565 = {
    {0, 0, 0xFFFFFF}, {1, 0, 0x00FF00}, {2, 0, 0x008200}, {3, 0, 0x840000}};

// The rows copy the pixel lists above while the table is being initialised. Objects in one source
// file are initialised in the order they are defined, so those lists have to stay above the table.
const ColourCase kColours[] = {
    {"Jp2Palette8",
     "p.jp2",
     [] { return fixtures::jp2PaletteFile(8); },
     TIEPixelFormat::ie24RGB,
     {{0, 0, 0xFF0000}, {1, 0, 0x008000}, {2, 0, 0x0000FF}, {3, 0, 0xFAC80A}, {0, 1, 0xFAC80A}}},
    {"Jp2Palette16",
     "p.jp2",
     [] { return fixtures::jp2PaletteFile(16); },
     TIEPixelFormat::ie48RGB,
     {{0, 0, 0xFF0000}, {1, 0, 0x008000}, {2, 0, 0x0000FF}, {3, 0, 0xFAC80A}, {1, 1, 0x0000FF}},
     true},
    // Red at full size, green and blue subsampled; pixels where a sample's
    // first column or row falls past the origin.
    {"Jp2SubsampledOrigin1And1Factor2",
     "s.jp2",
     [] { return fixtures::jp2SubsampledFile(1, 1, 2); },
     TIEPixelFormat::ie24RGB,
     {{0, 0, 0x0A1414}, {2, 2, 0x321414}, {3, 3, 0x463C3C}, {8, 8, 0xAA8C8C}}},
    {"Jp2SubsampledOrigin3And5Factor4",
     "s.jp2",
     [] { return fixtures::jp2SubsampledFile(3, 5, 4); },
     TIEPixelFormat::ie24RGB,
     {{0, 0, 0x0A1414}, {4, 6, 0x5A1414}, {5, 7, 0x6E3C3C}}},
    {"Jp2SubsampledOrigin5And0Factor3",
     "s.jp2",
     [] { return fixtures::jp2SubsampledFile(5, 0, 3); },
     TIEPixelFormat::ie24RGB,
     {{0, 0, 0x0A1414}, {3, 2, 0x461414}, {4, 3, 0x5A3C3C}}},
    // (Y, Cb, Cr) (100, 128, 228), (128, 28, 128), (200, 128, 128) with the
    // sYCC inverse 1.402, 0.344136, 0.714136, 1.772; blue below 0 is 0.
    {"Jp2Sycc",
     "y.jp2",
     [] { return fixtures::jp2YccFile(18, false); },
     TIEPixelFormat::ie24RGB,
     {{0, 0, 0xF01D64}, {1, 0, 0x80A200}, {2, 0, 0xC8C8C8}}},
    {"Jp2ESycc",
     "y.jp2",
     [] { return fixtures::jp2YccFile(24, false); },
     TIEPixelFormat::ie24RGB,
     {{0, 0, 0xF01D64}, {1, 0, 0x80A200}, {2, 0, 0xC8C8C8}}},
    {"Jp2ESyccSignedChroma",
     "y.jp2",
     [] { return fixtures::jp2YccFile(24, true); },
     TIEPixelFormat::ie24RGB,
     {{0, 0, 0xF01D64}, {1, 0, 0x80A200}, {2, 0, 0xC8C8C8}}},
    // L* 100, 0 and 50.2 with a* = b* = 0: white, black and sRGB grey 119.
    {"Jp2CieLabDefaultRanges",
     "l.jp2",
     [] { return fixtures::jp2CieLabDefaultFile(); },
     TIEPixelFormat::ie24RGB,
     {{0, 0, 0xFFFFFF}, {1, 0, 0x000000}, {2, 0, 0x777777}}},
    // sRGB (100, 150, 200), (230, 80, 40), (20, 120, 60) as L*a*b* under
    // each illuminant.
    {"Jp2CieLabD50",
     "l.jp2",
     [] {
         // The L*a*b* numbers are rounded to four decimals, so the 16-bit samples need not be
         // exact multiples of 257. The row therefore leaves exact16 off and compares 8-bit
         // colours.
         return fixtures::jp2CieLabFile({{{60.0695, -6.6715, -31.4998},
                                          {55.5696, 57.7687, 54.3401},
                                          {44.0806, -39.2336, 24.7174}}},
                                        "D50");
     },
     TIEPixelFormat::ie48RGB,
     {{0, 0, 0x6496C8}, {1, 0, 0xE65028}, {2, 0, 0x14783C}}},
    {"Jp2CieLabD65",
     "l.jp2",
     [] {
         // The same three colours as under D50, with other numbers because the white point
         // differs: a* of the first is -2.7871 here and -6.6715 there. A reader that ignored the
         // illuminant would get one of the two rows wrong.
         return fixtures::jp2CieLabFile({{{60.5072, -2.7871, -30.9306},
                                          {54.7816, 56.2981, 52.8762},
                                          {44.0992, -41.5826, 25.2689}}},
                                        "D65");
     },
     TIEPixelFormat::ie48RGB,
     {{0, 0, 0x6496C8}, {1, 0, 0xE65028}, {2, 0, 0x14783C}}},
    // Alpha laid over white: opaque (200, 40, 10), clear, blue at half,
    // (100, 50, 0) at a fifth, stored either way (see rgbaUnassociated()).
    {"TiffRgbaUnassociated8", "a.tif",
     [] { return fixtures::tiffRow(2, 8, fixtures::rgbaUnassociated(), {EXTRASAMPLE_UNASSALPHA}); },
     TIEPixelFormat::ie24RGB, kRgbaOverWhite},
    {"TiffRgbaAssociated8", "a.tif",
     [] { return fixtures::tiffRow(2, 8, fixtures::rgbaAssociated(), {EXTRASAMPLE_ASSOCALPHA}); },
     TIEPixelFormat::ie24RGB, kRgbaOverWhite},
    {"TiffRgbaUnassociated16", "a.tif",
     [] {
         // White shows through by what alpha leaves over. (100, 50, 0) at 51 of 255 gives 20, 10,
         // 0 plus 204, which is (224, 214, 204) or 0xE0D6CC. Blue at 128 leaves 127 for red and
         // green. In 16 bits, 65535 - 128 * 257 = 127 * 257, so the result is still an exact
         // multiple.
         return fixtures::tiffRow(2, 16, fixtures::wide(fixtures::rgbaUnassociated()),
                                  {EXTRASAMPLE_UNASSALPHA});
     },
     TIEPixelFormat::ie48RGB, kRgbaOverWhite, true},
    {"TiffRgbaAssociated16", "a.tif",
     [] {
         // Associated alpha means the colours are already multiplied by it: (100, 50, 0) at a
         // fifth is stored as (20, 10, 0), and 204 of white is simply added. Multiplying again
         // would give 4 + 204 for red instead of 224.
         return fixtures::tiffRow(2, 16, fixtures::wide(fixtures::rgbaAssociated()),
                                  {EXTRASAMPLE_ASSOCALPHA});
     },
     TIEPixelFormat::ie48RGB, kRgbaOverWhite, true},
    {"TiffRgbaSeparatePlanesUnassociated", "a.tif",
     [] {
         return fixtures::tiffRow(2, 8, fixtures::rgbaUnassociated(), {EXTRASAMPLE_UNASSALPHA},
                                  true);
     },
     TIEPixelFormat::ie24RGB, kRgbaOverWhite},
    {"TiffRgbaSeparatePlanesAssociated", "a.tif",
     [] {
         return fixtures::tiffRow(2, 8, fixtures::rgbaAssociated(), {EXTRASAMPLE_ASSOCALPHA}, true);
     },
     TIEPixelFormat::ie24RGB, kRgbaOverWhite},
    {"TiffGreyUnassociated8",
     "a.tif",
     [] {
         // Pairs of grey and alpha. Black at 128 leaves 127 = 0x7F, and 100 at 51 gives 20 + 204 =
         // 224 = 0xE0. The clear pixel becomes white although its stored grey is 0.
         return fixtures::tiffRow(1, 8, {{200, 255}, {0, 0}, {0, 128}, {100, 51}},
                                  {EXTRASAMPLE_UNASSALPHA});
     },
     TIEPixelFormat::ie8g,
     {{0, 0, 0xC8C8C8}, {1, 0, 0xFFFFFF}, {2, 0, 0x7F7F7F}, {3, 0, 0xE0E0E0}}},
    // CMYK inks (see cmykaUnassociated()) as RGB, alpha laid over white.
    {"TiffCmyk8UnassociatedAlpha", "k.tif",
     [] {
         return fixtures::tiffRow(5, 8, fixtures::cmykaUnassociated(), {EXTRASAMPLE_UNASSALPHA});
     },
     TIEPixelFormat::ie24RGB, kCmykaOverWhite},
    {"TiffCmyk16",
     "k.tif",
     [] {
         // With no black ink, a channel is 255 less its ink: (0, 128, 255, 0) becomes (255, 127,
         // 0), or 0xFF7F00. Full black ink alone must give 0x000000. The empty list says that
         // there is no extra sample.
         return fixtures::tiffRow(
             5, 16,
             fixtures::wide({{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 128, 255, 0}, {0, 0, 0, 255}}), {});
     },
     TIEPixelFormat::ie48RGB,
     {{0, 0, 0xFFFFFF}, {1, 0, 0x00FFFF}, {2, 0, 0xFF7F00}, {3, 0, 0x000000}},
     true},
    {"TiffCmyk16UnassociatedAlpha", "k.tif",
     [] {
         return fixtures::tiffRow(5, 16, fixtures::wide(fixtures::cmykaUnassociated()),
                                  {EXTRASAMPLE_UNASSALPHA});
     },
     TIEPixelFormat::ie48RGB, kCmykaOverWhite, true},
    {"TiffCmyk16AssociatedAlpha", "k.tif",
     [] {
         return fixtures::tiffRow(5, 16, fixtures::wide(fixtures::cmykaAssociated()),
                                  {EXTRASAMPLE_ASSOCALPHA});
     },
     TIEPixelFormat::ie48RGB, kCmykaOverWhite, true},
    // BMP: 2 x 2 red, green / blue, white behind each info header.
    {"BmpV2Header", "b.bmp", [] { return fixtures::bmp24(52); }, TIEPixelFormat::ie24RGB, kBmpQuad},
    {"BmpV3Header", "b.bmp", [] { return fixtures::bmp24(56); }, TIEPixelFormat::ie24RGB, kBmpQuad},
    {"BmpV4Header", "b.bmp", [] { return fixtures::bmp24(108); }, TIEPixelFormat::ie24RGB,
     kBmpQuad},
    {"BmpV3HeaderPalette8",
     "b.bmp",
     [] { return fixtures::bmpPalette8(56); },
     TIEPixelFormat::ie24RGB,
     {{0, 0, 0xFF0000}, {1, 0, 0x00FF00}, {2, 0, 0x0000FF}, {3, 0, 0x4D4D4D}}},
    {"BmpV3Header32BitAlpha", "b.bmp", [] { return fixtures::bmp32Alpha(56); },
     TIEPixelFormat::ie24RGB, kRgbaOverWhite},
    // 16 bits: a channel's largest value is 255; 16 of 31 is 132, 32 of 63 130.
    {"Bmp16Bit555",
     "b.bmp",
     [] { return fixtures::bmp555(); },
     TIEPixelFormat::ie24RGB,
     {{0, 0, 0xFFFFFF}, {1, 0, 0xFF0000}, {2, 0, 0x000084}, {3, 0, 0x008484}}},
    {"Bmp16Bit565BitFields", "b.bmp", [] { return fixtures::bmp565(40); }, TIEPixelFormat::ie24RGB,
     kBmp565},
    {"BmpV3Header16Bit565", "b.bmp", [] { return fixtures::bmp565(56); }, TIEPixelFormat::ie24RGB,
     kBmp565},
    {"BmpRle8WithDelta",
     "b.bmp",
     [] { return fixtures::bmpRle8(); },
     TIEPixelFormat::ie8g,
     {{0, 0, 0x0A0A0A},
      {2, 0, 0x0A0A0A},
      {3, 0, 0x141414},
      {5, 0, 0x282828},
      {0, 1, 0x000000},
      {5, 1, 0x000000},
      {1, 2, 0x323232},
      {2, 2, 0x3C3C3C},
      {5, 2, 0x3C3C3C}}},
    {"BmpRle4",
     "b.bmp",
     [] { return fixtures::bmpRle4(); },
     TIEPixelFormat::ie8g,
     {{0, 0, 0x111111},
      {1, 0, 0x222222},
      {2, 0, 0x111111},
      {3, 0, 0xFFFFFF},
      {4, 0, 0xEEEEEE},
      {5, 0, 0xDDDDDD}}},
};

void PrintTo(const ColourCase& c, std::ostream* os) {
    *os << c.name;
}

class ImageFileReaderColour : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ImageFileReaderColour, KnownColoursAtKnownPlaces) {
    const ColourCase& c = GetParam();
    const std::string bytes = c.bytes();
    ImageFileReader reader(bytes.data(), bytes.size(), c.file);
    TIOParamsVals record;
    const TIEBitmap bmp = reader.readNextPage(record);
    // Names are compared so that a failure prints words and not enum numbers. It is an ASSERT
    // because the pixel checks below make no sense for a page of another format.
    ASSERT_STREQ(fixtures::formatName(bmp.pixelFormat()), fixtures::formatName(c.format));
    for (const Pixel& p : c.pixels) {
        EXPECT_EQ(bmp.pixelRgb(p.x, p.y), p.rgb)
            << "at " << p.x << "," << p.y << ": " << std::hex << bmp.pixelRgb(p.x, p.y);
        // pixelRgb gives 8 bits a channel, which would hide an error in the low half of a sample,
        // so the raw samples are checked too. The value 0xC8 has to be 200 * 257 = 51400, which is
        // 0xC8C8.
        if (c.exact16 && bmp.pixelFormat() == TIEPixelFormat::ie48RGB) {
            std::uint16_t v[3];
            // Three samples of two bytes make 6 bytes a pixel. Copying them out avoids reading
            // 16-bit numbers through a byte pointer that may not be aligned for them.
            std::memcpy(v, bmp.scanline(p.y) + 6 * p.x, 6);
            EXPECT_EQ(v[0], ((p.rgb >> 16) & 0xFF) * 257) << "red at " << p.x << "," << p.y;
            EXPECT_EQ(v[1], ((p.rgb >> 8) & 0xFF) * 257) << "green at " << p.x << "," << p.y;
            EXPECT_EQ(v[2], (p.rgb & 0xFF) * 257) << "blue at " << p.x << "," << p.y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, ImageFileReaderColour, ::testing::ValuesIn(kColours),
                         [](const auto& row) { return std::string(row.param.name); });

// OpenJPEG makes a component of every palette column: 4 x 2 pixels of one
// index component and three columns hold 4 x 2 x 4 x 4 = 128 bytes.
TEST(ImageFileReaderJp2, PaletteColumnsCountInTheDecoderMemory) {
    const std::string jp2 = fixtures::jp2PaletteFile(8);
    ImageReadLimits limits;
    // One byte less than the picture needs. The reader is made outside the try below, so the
    // refusal has to come from readNextPage and not from opening.
    limits.maxDecoderBytes = 127;
    ImageFileReader refused(jp2.data(), jp2.size(), "p.jp2", limits);
    TIOParamsVals record;
    try {
        refused.readNextPage(record);
        FAIL() << "read within 127 bytes";
    } catch (const ImageReadError& e) {
        EXPECT_NE(e.problem().find("needs too much memory"), std::string::npos) << e.problem();
    }
    // Exactly the amount needed must be accepted: the limit is inclusive.
    limits.maxDecoderBytes = 128;
    ImageFileReader read(jp2.data(), jp2.size(), "p.jp2", limits);
    EXPECT_EQ(read.readNextPage(record).pixelRgb(0, 0), 0xFF0000u);
}

// --- PNG chunks that claim about 2^31 bytes ---

// A PNG of one grey pixel whose next chunk claims 0x7FFFFF00 bytes and
// holds four (the PNG reader's fuzz seeds huge-*-chunk.png are such files).
std::string pngWithHugeChunk(const std::string& type) {
    // Width 1 and height 1, then bit depth 8, colour type 0 for grey, and zeros for compression,
    // filter and interlacing.
    std::string ihdr;
    fixtures::put32be(ihdr, 1);
    fixtures::put32be(ihdr, 1);
    ihdr += std::string("\x08\x00\x00\x00\x00", 5);
    std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + fixtures::pngChunk("IHDR", ihdr);
    // A chunk starts with its length, then its type. 0x7FFFFF00 is 2147483392, just under the 2^31
    // - 1 that PNG allows, so the length is not invalid in itself. The file ends after four data
    // bytes, without a checksum.
    fixtures::put32be(png, 0x7FFFFF00);
    return png + type + std::string(4, '\0');
}

// Kilobytes of a /proc/self/status line ("VmSize", "VmPeak").
long statusKiB(const char* field) {
    // The rfind at position 0 tests whether the line starts with the field's name. stol skips the
    // blanks after the colon and stops at the unit, so "VmPeak:  5120 kB" gives 5120. A field that
    // is not there gives -1.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(std::string(field) + ":", 0) == 0)
            return std::stol(line.substr(line.find(':') + 1));
    return -1;
}

// A default value stands for a child that could not be run or did not end normally. Check `exited`
// first, since the other two fields mean nothing without it.
struct ChildRead {
    bool exited = false;    // the child ended normally
    std::string problem;    // the reader's message, empty when it read the page
    long peakGrowthKiB = 0; // its address space at its largest, over that at the start
};

// Opens and reads `path` in a child process, which measures how far its
// address space grew: a new process's VmPeak starts at its VmSize, so any
// allocation shows, whether its memory was touched or not.
ChildRead readInChild(const std::string& path) {
    int out[2];
    if (::pipe(out) != 0)
        return {};
    // The child must not return from this function, or a second copy of the test program would go
    // on running tests. It leaves through _exit, which also skips exit handlers and the flushing
    // of output buffers copied from the parent.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        // Taken before the reader exists, so that what the child inherited from the test program
        // is not counted as growth.
        const long start = statusKiB("VmSize");
        std::string problem;
        // Exceptions are caught here and sent as text, because one that escaped would unwind into
        // the child's copy of the test framework. One of another type gets a prefix of its own,
        // which keeps it apart from the reader's messages.
        try {
            ImageFileReader reader(path);
            TIOParamsVals record;
            reader.readNextPage(record);
        } catch (const ImageReadError& e) {
            problem = e.problem();
        } catch (const std::exception& e) {
            problem = std::string("not an ImageReadError: ") + e.what();
        }
        // The number, a newline, then the message. The peak stays at its highest value after
        // memory is given back, so it can be read when the reader is already gone.
        const std::string report = std::to_string(statusKiB("VmPeak") - start) + "\n" + problem;
        const ssize_t written = ::write(out[1], report.data(), report.size());
        ::_exit(written == ssize_t(report.size()) ? 0 : 1);
    }
    ::close(out[1]);
    // The parent's write end is closed by now; if it stayed open, read would not report the end of
    // the data and the loop would wait for ever. The pipe is emptied before waitpid, so the child
    // cannot be stuck on a full pipe while the parent waits for it.
    std::string report;
    char buf[512];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0)
        report.append(buf, std::size_t(n));
    ::close(out[0]);
    int status = 0;
    ChildRead result;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return result;
    // The exit status has a meaning only after a normal exit, so WIFEXITED is asked first. A child
    // killed by a signal counts as not exited.
    result.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // The first newline ends the number. What follows belongs to the message, including further
    // newlines.
    const std::size_t eol = report.find('\n');
    if (eol == std::string::npos)
        return result;
    result.peakGrowthKiB = std::stol(report.substr(0, eol));
    result.problem = report.substr(eol + 1);
    return result;
}

struct HugeChunkCase {
    const char* name;
    const char* type;
    const char* problem; // part of the message
};

void PrintTo(const HugeChunkCase& c, std::ostream* os) {
    *os << c.name;
}

// 2147483392 is the claimed 0x7FFFFF00. IDAT is refused because the file does not hold what the
// chunk claims; the other types are refused for their size.
const HugeChunkCase kHugeChunks[] = {
    {"Idat", "IDAT", "ends early (the PNG chunk \"IDAT\" claims 2147483392 bytes"},
    {"Itxt", "iTXt", "the PNG chunk \"iTXt\" of 2147483392 bytes is too large"},
    {"Ztxt", "zTXt", "the PNG chunk \"zTXt\" of 2147483392 bytes is too large"},
    {"Iccp", "iCCP", "the PNG chunk \"iCCP\" of 2147483392 bytes is too large"},
    {"Text", "tEXt", "the PNG chunk \"tEXt\" of 2147483392 bytes is too large"},
    {"UnknownAncillary", "lfRn", "the PNG chunk \"lfRn\" of 2147483392 bytes is too large"},
};

class ImageFileReaderHugeChunk : public ::testing::TestWithParam<HugeChunkCase> {};

// Refused from the chunk's header, before anything is allocated for it:
// the reader's whole address space grows by less than 16 MiB.
TEST_P(ImageFileReaderHugeChunk, RefusedBeforeItsDataIsAllocated) {
    const HugeChunkCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("huge.png");
    writeFile(path, pngWithHugeChunk(c.type));
    const ChildRead child = readInChild(path);
    // An ASSERT, because a child that crashed leaves an empty message and a growth of 0, which
    // would pass the memory check.
    ASSERT_TRUE(child.exited);
    EXPECT_NE(child.problem.find(c.problem), std::string::npos) << child.problem;
    // Reserving the claimed chunk would add about 2097152 KiB, over a hundred times this bound, so
    // ordinary allocations by the reader do not disturb the result.
    EXPECT_LT(child.peakGrowthKiB, 16 * 1024);
}

INSTANTIATE_TEST_SUITE_P(Chunks, ImageFileReaderHugeChunk, ::testing::ValuesIn(kHugeChunks),
                         [](const auto& row) { return std::string(row.param.name); });

// A chunk the file does hold is capped too (at the decoder limit): a tEXt
// chunk within it is read past, one over it refuses the file.
TEST(ImageFileReaderPng, AncillaryChunkOverTheDecoderLimitIsRefused) {
    const std::string png = saved(colourPicture(6, 4), "PNG");
    // Returns the picture with a tEXt chunk whose data is exactly `bytes` long: the 7 letters of
    // the keyword, a zero byte, and the rest x. `bytes` must be at least 8, or the unsigned
    // subtraction wraps round.
    const auto withText = [&png](std::size_t bytes) {
        // After the signature and IHDR (8 + 25 bytes).
        return png.substr(0, 33) +
               fixtures::pngChunk("tEXt",
                                  "Comment" + std::string(1, '\0') + std::string(bytes - 8, 'x')) +
               png.substr(33);
    };
    ImageReadLimits limits;
    limits.maxDecoderBytes = 1 << 20;
    // Half of the 1 MiB limit. The chunk is passed over and the picture behind it is still read.
    const std::string within = withText(1 << 19);
    ImageFileReader reader(within.data(), within.size(), "within.png", limits);
    TIOParamsVals record;
    EXPECT_EQ(reader.readNextPage(record).width(), 6);

    // One byte over the limit, 1048577, so the boundary itself is tested.
    const std::string over = withText((1 << 20) + 1);
    // Opening is inside the try as well, so the test does not depend on whether the chunk is met
    // on opening or on reading the page.
    try {
        ImageFileReader overReader(over.data(), over.size(), "over.png", limits);
        overReader.readNextPage(record);
        FAIL() << "read";
    } catch (const ImageReadError& e) {
        EXPECT_EQ(e.problem(),
                  "the PNG chunk \"tEXt\" of 1048577 bytes is too large (at most 1 MiB)");
    }
}

// --- Damaged and hostile files: an ImageReadError naming the file ---

struct BadCase {
    const char* name;
    const char* file;
    std::function<std::string()> bytes;
    const char* problem; // part of the message
};

// Keeps the first part of the bytes and rounds down: 0.7 of 12342 is 8639.4, so 8639 are kept. For
// the larger pictures the header stays whole and the pixel data breaks off.
std::string cut(const std::string& bytes, double share) {
    return bytes.substr(0, std::size_t(double(bytes.size()) * share));
}

// The rows of 100000 x 100000 consist of a header alone, so the refusal has to rest on the claimed
// size: at 3 bytes a pixel it would take 30 GB. The name is part of each row because the files are
// written and opened under it.
const BadCase kBad[] = {
    {"Empty", "e.png", [] { return std::string(); }, "empty"},
    {"UnknownKind", "notes.txt", [] { return std::string("hello there"); }, "not an image"},
    {"JpegCutShort", "c.jpg", [] { return cut(saved(colourPicture(64, 64), "JPEG"), 0.7); },
     "ends early"},
    {"PngCutShort", "c.png", [] { return cut(saved(colourPicture(64, 64), "PNG"), 0.7); },
     "ends early"},
    {"BmpCutShort", "c.bmp", [] { return cut(saved(colourPicture(64, 64), "BMP"), 0.7); },
     "ends early"},
    {"PpmCutShort", "c.ppm", [] { return cut(saved(colourPicture(64, 64), "PPM"), 0.7); },
     "ends early"},
    {"PngCrcError", "crc.png",
     [] {
         // IEND takes the last 12 bytes and the checksum of the chunk before it 4 more, so this
         // byte lies in that chunk's data. Changing it makes the stored checksum wrong while the
         // structure of the file stays intact.
         std::string png = saved(colourPicture(8, 8), "PNG");
         png[png.size() - 20] ^= 0x55; // inside the last chunk before IEND
         return png;
     },
     ""},
    {"Png100000Squared", "h.png", [] { return fixtures::pngHeaderOnly(100000, 100000); },
     "too large"},
    {"Bmp100000Squared", "h.bmp", [] { return fixtures::bmpHeaderOnly(100000, 100000); },
     "too large"},
    {"BmpV3HeaderCutShort", "c.bmp",
     [] {
         // A row is 40 * 3 = 120 bytes, already a multiple of 4, so a BMP adds no padding and the
         // 3600 bytes of x are the whole picture before the cut.
         return cut(fixtures::bmpFile(56, 24, 0, 40, 30, {}, "", std::string(40 * 3 * 30, 'x')),
                    0.7);
     },
     "ends early"},
    {"BmpRle8CutShort", "c.bmp", [] { return cut(fixtures::bmpRle8(), 0.97); }, "ends early"},
    {"BmpColourTablePastTheEnd", "c.bmp",
     [] { return fixtures::bmpFile(40, 8, 0, 4, 1, {}, std::string(64, '\0'), "").substr(0, 80); },
     "ends early"},
    {"BmpHeaderOf20Bytes", "c.bmp",
     [] {
         // The file header is 14 bytes long, so byte 14 is the low byte of the info header's size.
         // It turns 40 into 20, which is not the size of a known header.
         std::string f = fixtures::bmp24(40);
         f[14] = 20;
         return f;
     },
     "not supported"},
    {"Ppm100000Squared", "h.ppm", [] { return std::string("P6\n100000 100000\n255\n"); },
     "too large"},
    {"PcxRowsPastTheEnd", "long.pcx",
     [] {
         // Bytes 10 and 11 hold the last row's number, low byte first. 65535 counted from 0 makes
         // 65536 rows, while the data is still that of three.
         std::string f = fixtures::pcx(5, 3, 3);
         f[10] = char(0xFF); // 65536 rows claimed
         f[11] = char(0xFF);
         return f;
     },
     "ends early"},
    {"PcxCutShort", "c.pcx", [] { return cut(fixtures::pcx(40, 30, 3), 0.6); }, "ends early"},
    {"TgaColourMapPastTheEnd", "map.tga",
     [] {
         // Bytes 5 and 6 are the number of entries, 0xEA60 = 60000, and byte 7 is the size of an
         // entry in bits. The map would take 180000 bytes ahead of the pixels.
         std::string f = fixtures::tga(4, 4, false, false);
         f[1] = 1; // a colour map of 60000 entries that the file does not hold
         f[5] = char(0x60);
         f[6] = char(0xEA);
         f[7] = 24;
         return f;
     },
     "ends early"},
    {"TgaRleCutShort", "c.tga", [] { return cut(fixtures::tga(40, 30, true, false), 0.7); },
     "ends early"},
    {"Tga100000Wide", "h.tga",
     [] {
         // Width is in bytes 12 and 13, height in 14 and 15. Both become 65535, the most a 16-bit
         // field can hold. The expected message is about the missing data and not about the size.
         std::string f = fixtures::tga(4, 4, false, false);
         f[12] = char(0xFF);
         f[13] = char(0xFF);
         f[14] = char(0xFF);
         f[15] = char(0xFF);
         return f;
     },
     "ends early"},
    {"Jp2CutShort", "c.jp2", [] { return cut(jpeg2000(64, 64, 3, true), 0.6); }, ""},
    {"J2kCutShort", "c.j2k", [] { return cut(jpeg2000(64, 64, 1, false), 0.6); }, ""},
    {"FaxWithoutRows", "none.g3f", [] { return std::string(100, 'x'); }, "no fax rows"},
    {"Wmf", "a.wmf", [] { return std::string("\xD7\xCD\xC6\x9A\0\0", 6); }, "on Linux"},
    {"Emf", "a.emf", [] { return std::string(64, '\0'); }, "on Linux"},
    {"Avi", "a.avi", [] { return std::string("RIFF\0\0\0\0AVI LIST", 16); }, "on Linux"},
};

void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

class ImageFileReaderBad : public ::testing::TestWithParam<BadCase> {};

TEST_P(ImageFileReaderBad, FailsNamingTheFile) {
    const BadCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file(c.file);
    writeFile(path, c.bytes());
    // Opening and reading are both inside the try, since some files are refused on opening and
    // others at their page. The loop goes on to the end of the file, so damage on a later page
    // would count too.
    try {
        ImageFileReader reader(path);
        TIOParamsVals record;
        while (!reader.atEnd())
            reader.readNextPage(record);
        FAIL() << "no error";
    } catch (const ImageReadError& e) {
        EXPECT_EQ(e.fileName(), path);
        // The path must be in what() as well, because a caller that catches std::exception sees
        // nothing but that text.
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
        EXPECT_NE(e.problem().find(c.problem), std::string::npos) << e.problem();
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ImageFileReaderBad, ::testing::ValuesIn(kBad),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ImageFileReader, MissingFileNamesIt) {
    try {
        // The constructor itself has to throw; no page is asked for.
        ImageFileReader reader("/nonexistent/scan.png");
        FAIL();
    } catch (const ImageReadError& e) {
        EXPECT_EQ(e.fileName(), "/nonexistent/scan.png");
        // These words are the system's own text for ENOENT, so the reason given by the failed open
        // must be carried into the message.
        EXPECT_NE(e.problem().find("No such file"), std::string::npos) << e.problem();
    }
}

// A TIFF is read page by page from the file: pages that are gone when
// their turn comes are an error naming the file.
TEST(ImageFileReaderTiff, FileTruncatedBetweenPagesIsAnError) {
    TempDir dir;
    const std::string path = dir.file("three.tif");
    writeFile(path, fixtures::exifTiff(40, 30, 3));
    ImageFileReader reader(path);
    ASSERT_EQ(reader.pageCount(), 3);
    TIOParamsVals record;
    reader.readNextPage(record);
    // Eight bytes are the TIFF header alone. The page count was settled on opening, so the reader
    // still expects a second page whose directory is now gone.
    ASSERT_EQ(::truncate(path.c_str(), 8), 0);
    try {
        reader.readNextPage(record);
        FAIL() << "page 2 read from a file cut to its header";
    } catch (const ImageReadError& e) {
        EXPECT_EQ(e.fileName(), path);
    }
}

// A file that holds fewer bytes than its size says, as one cut down while it
// is read does. Files of the kernel's sysfs are such files: their size is a
// page, their text is shorter.
TEST(ImageFileReader, FileEndingBeforeItsSizeIsAnError) {
    std::string path;
    for (const char* candidate : {"/sys/kernel/mm/transparent_hugepage/enabled",
                                  "/sys/devices/system/cpu/online", "/sys/kernel/profiling"}) {
        struct stat st {};
        // A size of 4096 is what the file system claims; the real text is read and measured below.
        // A file that cannot be read is passed over, since it would fail for another reason.
        if (::stat(candidate, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 4096 &&
            std::filesystem::file_size(candidate) == 4096 && ::access(candidate, R_OK) == 0) {
            std::ifstream f(candidate, std::ios::binary);
            // The extra parentheses round the first argument keep the compiler from taking this
            // line for a function declaration.
            const std::string text((std::istreambuf_iterator<char>(f)), {});
            if (!text.empty() && text.size() < 4096) {
                path = candidate;
                break;
            }
        }
    }
    // A container or another kernel may offer none of these files, so the test is skipped there
    // and not failed.
    if (path.empty())
        GTEST_SKIP() << "no sysfs file here whose size says more than it holds";
    try {
        ImageFileReader reader(path);
        FAIL() << "read";
    } catch (const ImageReadError& e) {
        EXPECT_EQ(e.fileName(), path);
        EXPECT_NE(e.problem().find("got shorter while it was read"), std::string::npos)
            << e.problem();
    }
}

// Named pipes and devices are refused for what they are, and a pipe no
// program writes to never keeps the reader waiting.
TEST(ImageFileReader, NamedPipesAndDevicesAreNotRegularFiles) {
    // Reports with ADD_FAILURE, which does not leave the function, so a wrongly accepted path is
    // recorded and the other cases still run.
    const auto expectRefused = [](const std::string& path, const char* what) {
        try {
            ImageFileReader reader(path);
            ADD_FAILURE() << path << " was read";
        } catch (const ImageReadError& e) {
            EXPECT_EQ(e.fileName(), path);
            EXPECT_NE(e.problem().find(std::string("it is a ") + what + ", not a regular file"),
                      std::string::npos)
                << e.problem();
        }
    };
    TempDir dir;
    {
        // Opening a pipe for reading normally waits until some program opens it for writing. The
        // call runs the check and tells whether the reader was caught in that wait.
        testing::UnwrittenFifo fifo(dir.file("nobody-writes.png"));
        const bool waited = fifo.call([&] { expectRefused(fifo.path(), "named pipe"); });
        EXPECT_FALSE(waited) << "the reader waited for a program to write to the pipe";
    }
    {
        testing::UnwrittenFifo fifo(dir.file("written.tif"));
        // Opening for both reading and writing does not wait for a partner on Linux. The
        // descriptor stays open during the check, so here a reader could open the pipe and get
        // data.
        const int writer = ::open(fifo.path().c_str(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(writer, 0);
        // The four bytes that start a little-endian TIFF, with the zero counted explicitly. Even
        // with matching content the pipe must be refused for what it is.
        EXPECT_EQ(::write(writer, "II*\0", 4), 4);
        expectRefused(fifo.path(), "named pipe");
        ::close(writer);
    }
    expectRefused("/dev/null", "device");
}

// --- The fuzz targets' seed corpus, run as an ordinary test ---

// Every seed of every reader, whole and cut short at many points, must give
// pages or an ImageReadError (the function returns 0 either way; a crash or
// a sanitizer report fails the test run).
TEST(ImageFileReaderFuzzCorpus, SeedsRunWithoutCrashing) {
    // The directory comes from a macro set by the build, so the test finds the seeds whatever
    // directory it is started from.
    const std::filesystem::path root = std::string(LEAFRUN_SOURCE_DIR) + "/readers/fuzz/seeds";
    int seeds = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream f(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(f)), {});
        // The name goes along with the bytes because for some kinds the reader takes account of
        // it.
        const std::string name = entry.path().filename().string();
        // At least 1, or a seed shorter than 40 bytes would give a step of 0 and the loop would
        // not end. A seed of 1000 bytes is cut at every 25th byte, which makes 41 runs starting
        // with an empty input.
        const std::size_t step = std::max<std::size_t>(1, bytes.size() / 40);
        for (std::size_t n = 0; n <= bytes.size(); n += step)
            EXPECT_EQ(
                fuzzImageFile(reinterpret_cast<const std::uint8_t*>(bytes.data()), n, name.c_str()),
                0);
        // The steps need not land on the full length: 1010 bytes in steps of 25 stop at 1000. This
        // run makes sure that the whole seed is read.
        EXPECT_EQ(fuzzImageFile(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                                name.c_str()),
                  0);
        ++seeds;
    }
    // Without this count an empty seed directory would let the test pass with nothing tried.
    EXPECT_GT(seeds, 0);
}

} // namespace
} // namespace leafrun
