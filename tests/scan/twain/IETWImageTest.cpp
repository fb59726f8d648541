// Images of native and file transfers: every format a source may hand over
// becomes the right page bitmap, pixel for pixel.

#include "TwainTestSupport.h"

#include "scan/twain/IETW.h"
#include "scan/twain/IETWImage.h"

#include <QDir>
#include <QFile>

#include <tiffio.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace leafrun::test {
namespace {

// Expected 0xRRGGBB pixels of rows given as hex, the way the virtual source
// takes them.
using PixelRule = std::function<std::uint32_t(const std::vector<std::uint8_t>& row, int x)>;

// Takes two hex digits per byte, so "F0C0" becomes {0xF0, 0xC0}. An odd last digit is dropped,
// because the loop needs i + 1 to be inside the string, and an empty string gives no bytes. A pair
// that does not start with a hex digit makes std::stoi throw, which fails the test.
std::vector<std::uint8_t> hexBytes(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// The multiplication copies one byte into all three channels: 0x40 becomes 0x404040. The value has
// to lie in 0..255, since anything larger would carry into the next channel.
std::uint32_t grey(int v) {
    return std::uint32_t(v) * 0x010101u;
}

// The leftmost pixel is the top bit of a byte. For x = 9 the rule reads byte 1 with mask 0x40, so
// in "F0C0" that bit of 0xC0 is set and the pixel is white.
const PixelRule kBitOneIsWhite = [](const std::vector<std::uint8_t>& row, int x) {
    return (row[std::size_t(x / 8)] & (0x80 >> (x % 8))) ? 0xFFFFFFu : 0u;
};
// Reads the same bit as kBitOneIsWhite and swaps the two answers. The vanilla cases can therefore
// use the same rows and differ just in what they expect.
const PixelRule kBitOneIsBlack = [](const std::vector<std::uint8_t>& row, int x) {
    return (row[std::size_t(x / 8)] & (0x80 >> (x % 8))) ? 0u : 0xFFFFFFu;
};
const PixelRule kGrey = [](const std::vector<std::uint8_t>& row, int x) {
    return grey(row[std::size_t(x)]);
};
// Vanilla grey counts from white, so the sample is mirrored: 0x40 is expected as 0xBF in each
// channel.
const PixelRule kInverseGrey = [](const std::vector<std::uint8_t>& row, int x) {
    return grey(255 - row[std::size_t(x)]);
};
// Three bytes per pixel, red first. In "FF000000FF00" pixel 1 starts at byte 3 and gives 0x00FF00.
const PixelRule kRgb = [](const std::vector<std::uint8_t>& row, int x) {
    const std::size_t i = 3 * std::size_t(x);
    return (std::uint32_t(row[i]) << 16) | (std::uint32_t(row[i + 1]) << 8) | row[i + 2];
};

// One native transfer: what the script lets the source offer, and what has to reach the hook. The
// height is not stored because it follows from the number of rows. The width must be given, since
// a two-byte BW row has room for 16 pixels and only 10 of them count.
struct NativeCase {
    const char* name;
    const char* format; // "dib" or "tiff"
    const char* pixelType;
    int width;
    std::vector<std::string> rows;
    // True makes the script ignore a request to set the pixel flavor, so the source keeps
    // reporting 1 and the samples have to be inverted on our side.
    bool vanilla;
    PixelRule expected;
    int bitCount;
};
// Rows print as their names, not as bytes.
void PrintTo(const NativeCase& row, std::ostream* os) {
    *os << row.name;
}

// WithParamInterface is used instead of TestWithParam because VirtualSourceFixture already derives
// from ::testing::Test, and a second copy of that base would be ambiguous.
class NativeImages : public VirtualSourceFixture,
                     public ::testing::WithParamInterface<NativeCase> {};

TEST_P(NativeImages, BecomeExactPageBitmaps) {
    const NativeCase& c = GetParam();
    // Builds the inside of a JSON array: the first row gets a plain quote, later ones a comma
    // before it, so two rows come out as "F0C0", "0F40".
    std::string rows;
    for (const std::string& row : c.rows) {
        rows += (rows.empty() ? "\"" : ", \"") + row + "\"";
    }
    // A source that stays vanilla ignores the request for chocolate.
    const std::string flavor =
        c.vanilla
            ? R"("ICAP_PIXELFLAVOR": {"container": "ONEVALUE", "type": "UINT16", "value": 1, "set": "ignore"})"
            : R"("ICAP_PIXELFLAVOR": {"container": "ONEVALUE", "type": "UINT16", "value": 0})";
    // The height is taken from the row count, so the script cannot announce more or fewer rows
    // than it supplies.
    useScript(std::string(R"({"nativeFormat": ")") + c.format + R"(", "capabilities": {)" + flavor +
              R"(}, "images": [{"pixelType": ")" + c.pixelType + R"(", "width": )" +
              std::to_string(c.width) + R"(, "height": )" + std::to_string(c.rows.size()) +
              R"(, "rows": [)" + rows + "]}]}");
    TIETWainParams params;
    prepare(params);
    // A new record asks for memory transfer. Turning that off, with ViaFile left at false, selects
    // the native transfer this test is about.
    params.MemoryTransfer = false;
    // Marks the capabilities as already read, so the record's getters do not start a reading
    // session of their own before the acquisition.
    params.CapsLoaded = true;
    ImageCollector images;
    // With false as the last argument grey pages arrive as 24-bit bitmaps, which is why the grey
    // cases expect 24. NativeFormatsKeepEightBitGrey passes true and gets 8.
    EXPECT_TRUE(IETW_Acquire(params, images.hook(), nullptr, 0, params.SessionShare, false));
    // The log line names the format that was handed over. Without this check a TIFF case could
    // pass on a DIB.
    ASSERT_EQ(logLinesWith(std::string("TWRC_XFERDONE ") + c.format).size(), 1u);
    ASSERT_EQ(images.images.size(), 1u);
    const ReceivedImage& image = images.images[0];
    // These size checks must stop the test on a mismatch, because the loops below use the received
    // width and height to index the rows of the case.
    ASSERT_EQ(image.width, c.width);
    ASSERT_EQ(image.height, int(c.rows.size()));
    EXPECT_EQ(image.bitCount, c.bitCount);
    for (int y = 0; y < image.height; ++y) {
        const std::vector<std::uint8_t> row = hexBytes(c.rows[std::size_t(y)]);
        for (int x = 0; x < image.width; ++x) {
            // The received pixels are stored row after row without padding: at width 4, pixel x =
            // 1 of row 2 is entry 9.
            EXPECT_EQ(image.pixels[std::size_t(y * image.width + x)], c.expected(row, x))
                << "pixel " << x << "," << y;
        }
    }
}

// Ten pixels fill one byte and the top two bits of the next; the low six bits are padding and stay
// zero. The three rows differ, so a bitmap delivered upside down would not match.
const std::vector<std::string> kBwRows = {"F0C0", "0F40", "AA80"};
const std::vector<std::string> kGreyRows = {"00407FFF", "10203040", "FFEEDDCC"};
// Six bytes per row is not a multiple of four, so a DIB has to pad each row to eight. Colours such
// as 0x123456 have three different channels and expose a swap of red and blue.
const std::vector<std::string> kRgbRows = {"FF000000FF00", "0000FF123456", "ABCDEF000000"};

// The same five images go through both formats with the same rules, so a DIB and a TIFF must end
// in identical pages. GoogleTest needs the names from the last argument to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Formats, NativeImages,
    ::testing::Values(
        NativeCase{"DibBw", "dib", "BW", 10, kBwRows, false, kBitOneIsWhite, 1},
        NativeCase{"DibBwVanilla", "dib", "BW", 10, kBwRows, true, kBitOneIsBlack, 1},
        NativeCase{"DibGrey", "dib", "GRAY", 4, kGreyRows, false, kGrey, 24},
        NativeCase{"DibGreyVanilla", "dib", "GRAY", 4, kGreyRows, true, kInverseGrey, 24},
        NativeCase{"DibRgb", "dib", "RGB", 2, kRgbRows, false, kRgb, 24},
        NativeCase{"TiffBw", "tiff", "BW", 10, kBwRows, false, kBitOneIsWhite, 1},
        NativeCase{"TiffBwVanilla", "tiff", "BW", 10, kBwRows, true, kBitOneIsBlack, 1},
        NativeCase{"TiffGrey", "tiff", "GRAY", 4, kGreyRows, false, kGrey, 24},
        NativeCase{"TiffGreyVanilla", "tiff", "GRAY", 4, kGreyRows, true, kInverseGrey, 24},
        NativeCase{"TiffRgb", "tiff", "RGB", 2, kRgbRows, false, kRgb, 24}),
    [](const auto& row) { return std::string(row.param.name); });

// The counterpart to the grey cases above: the last argument of IETW_Acquire is true, and the page
// keeps 8 bits per pixel. The colours read from it must be the same either way.
TEST_F(VirtualSourceFixture, NativeFormatsKeepEightBitGrey) {
    useScript(
        R"({"images": [{"pixelType": "GRAY", "width": 4, "height": 1, "rows": ["00407FFF"]}]})");
    TIETWainParams params;
    prepare(params);
    params.MemoryTransfer = false;
    params.CapsLoaded = true;
    ImageCollector images;
    EXPECT_TRUE(IETW_Acquire(params, images.hook(), nullptr, 0, params.SessionShare, true));
    ASSERT_EQ(images.images.size(), 1u);
    EXPECT_EQ(images.images[0].bitCount, 8);
    EXPECT_EQ(images.images[0].pixels,
              (std::vector<std::uint32_t>{grey(0), grey(0x40), grey(0x7F), grey(0xFF)}));
}

// ---- File transfer ---------------------------------------------------------------------

struct FileCase {
    const char* name;
    // The format the script gives the source as its own. It can differ from the one asked for:
    // PICT is answered with a request for BMP.
    const char* preferred;
    const char* asked; // format of the MSG_SET request
    bool delivered;
};
// Rows print as their names, not as bytes.
void PrintTo(const FileCase& row, std::ostream* os) {
    *os << row.name;
}

class FileTransfer : public VirtualSourceFixture, public ::testing::WithParamInterface<FileCase> {};

// The request is compared for every case, the pixels just for those that deliver. TIFF and BMP are
// requested unchanged and arrive; PICT, XBM, FPX and TIFFMULTI are replaced by BMP; JFIF and PNG
// are requested unchanged, and the acquisition returns false.
TEST_P(FileTransfer, KeepsReadableFormatsAndAsksForBmpOtherwise) {
    useScript(
        std::string(R"({"fileFormat": ")") + GetParam().preferred +
        R"(", "images": [{"pixelType": "RGB", "width": 2, "height": 3, "rows": ["FF000000FF00", "0000FF123456", "ABCDEF000000"]}]})");
    TIETWainParams params;
    prepare(params);
    params.MemoryTransfer = false;
    params.CapsLoaded = true;
    params.ViaFile = true;
    ImageCollector images;
    // The result is kept for later because the checks on the request and on the emptied folder
    // apply to failed transfers too.
    const bool acquired =
        IETW_Acquire(params, images.hook(), nullptr, 0, params.SessionShare, false);

    const auto requests = logLinesWith("DAT_SETUPFILEXFER MSG_SET");
    ASSERT_EQ(requests.size(), 1u);
    const std::string& request = requests[0];
    // A private file in the user's temporary folder.
    const std::string folder = path(QStringLiteral("tmp")).toStdString() + "/leafrun-twain-";
    EXPECT_NE(request.find("file=\"" + folder), std::string::npos) << request;
    // The space after the format name matters: without it TWFF_TIFF would also match
    // TWFF_TIFFMULTI. The file name ends in .bmp whatever format is requested.
    EXPECT_NE(request.find(".bmp\" format=TWFF_" + std::string(GetParam().asked) + " "),
              std::string::npos)
        << request;
    // Removed once read (or once the transfer failed).
    EXPECT_TRUE(QDir(path(QStringLiteral("tmp"))).isEmpty());

    EXPECT_EQ(acquired, GetParam().delivered);
    if (GetParam().delivered) {
        ASSERT_EQ(images.images.size(), 1u);
        EXPECT_EQ(images.images[0].pixels,
                  (std::vector<std::uint32_t>{0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xABCDEF,
                                              0x000000}));
    }
    // A file transfer that fails must not fall back to a native one, so this holds for the JFIF
    // and PNG cases as well.
    EXPECT_TRUE(logLinesWith("DAT_IMAGENATIVEXFER").empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, FileTransfer,
                         ::testing::Values(FileCase{"Tiff", "TIFF", "TIFF", true},
                                           FileCase{"Bmp", "BMP", "BMP", true},
                                           FileCase{"Pict", "PICT", "BMP", true},
                                           FileCase{"Xbm", "XBM", "BMP", true},
                                           FileCase{"Fpx", "FPX", "BMP", true},
                                           FileCase{"TiffMulti", "TIFFMULTI", "BMP", true},
                                           FileCase{"Jfif", "JFIF", "JFIF", false},
                                           FileCase{"Png", "PNG", "PNG", false}),
                         [](const auto& row) { return std::string(row.param.name); });

// Same transfer as above, but TransferFolder is set, so the temporary file has to be created there
// and be gone again afterwards. The folder is made first and starts empty, which lets the later
// check see a leftover file.
TEST_F(VirtualSourceFixture, FileTransferGoesToTheTransferFolderWhenOneIsSet) {
    useScript(
        R"({"fileFormat": "BMP", "images": [{"pixelType": "RGB", "width": 1, "height": 1, "rows": ["123456"]}]})");
    const QString pages = path(QStringLiteral("pages"));
    ASSERT_TRUE(QDir().mkpath(pages));
    TIETWainParams params;
    prepare(params);
    params.MemoryTransfer = false;
    params.CapsLoaded = true;
    params.ViaFile = true;
    params.TransferFolder = pages;
    ImageCollector images;
    EXPECT_TRUE(IETW_Acquire(params, images.hook(), nullptr, 0, params.SessionShare, false));

    const auto requests = logLinesWith("DAT_SETUPFILEXFER MSG_SET");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].find("file=\"" + pages.toStdString() + "/leafrun-twain-"),
              std::string::npos)
        << requests[0];
    EXPECT_TRUE(QDir(pages).isEmpty());
    ASSERT_EQ(images.images.size(), 1u);
    EXPECT_EQ(images.images[0].pixels, (std::vector<std::uint32_t>{0x123456}));
}

// ---- Decoders on their own ---------------------------------------------------------------

// A TIFF written by libtiff (not by us or the virtual source), as bytes.
QByteArray libtiffImage(const QString& file, int width, int height, int bps, int spp,
                        int photometric, const std::vector<std::uint8_t>& pixels,
                        const std::vector<std::uint16_t>& colormap = {}) {
    TIFF* tif = TIFFOpen(file.toLocal8Bit().constData(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bps);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // One row per strip gives an image of several rows as many strips, so a reader cannot get by
    // with the first strip alone.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
    if (!colormap.empty()) {
        // libtiff takes the colour map as three separate arrays. The vector holds 256 red entries,
        // then 256 green, then 256 blue, so it needs 768 values and suits 8-bit palettes.
        TIFFSetField(tif, TIFFTAG_COLORMAP, colormap.data(), colormap.data() + 256,
                     colormap.data() + 512);
    }
    // Rows must be equally long and the height above zero. Two 16-bit grey pixels in one row give
    // 4 / 1 = 4 bytes.
    const std::size_t stride = pixels.size() / std::size_t(height);
    for (int y = 0; y < height; ++y) {
        TIFFWriteScanline(tif, const_cast<std::uint8_t*>(pixels.data()) + stride * std::size_t(y),
                          std::uint32_t(y), 0);
    }
    // Closing writes the directory and flushes the file, so it has to come before the file is read
    // back.
    TIFFClose(tif);
    QFile in(file);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    return in.readAll();
}

// The decoders are called directly on bytes in memory, with no source or session. Each test gets
// its own temporary folder for the files libtiff writes, removed together with the test object.
class Decoders : public ::testing::Test {
protected:
    QTemporaryDir m_dir;
};

TEST_F(Decoders, TiffFromLibtiffInMemory) {
    // 8-bit palette, 16-bit grey (min is white) and 16-bit RGB, LZW-compressed
    // in strips of one row.
    std::vector<std::uint16_t> colormap(768, 0);
    colormap[1] = 0xFFFF;       // index 1: red
    colormap[256 + 2] = 0xFFFF; // index 2: green
    const QByteArray palette = libtiffImage(m_dir.filePath(QStringLiteral("p.tif")), 3, 1, 8, 1,
                                            PHOTOMETRIC_PALETTE, {0, 1, 2}, colormap);
    // The samples are copied in the byte order of the machine, which is what libtiff expects for
    // 16-bit scanlines.
    std::vector<std::uint8_t> grey16(4);
    const std::uint16_t samples[2] = {0, 0xFFFF}; // white, black
    std::memcpy(grey16.data(), samples, 4);
    const QByteArray white = libtiffImage(m_dir.filePath(QStringLiteral("g.tif")), 2, 1, 16, 1,
                                          PHOTOMETRIC_MINISWHITE, grey16);
    std::vector<std::uint8_t> rgb16(6);
    // 0x8080 is 128 * 257, so it comes down to exactly 0x80 in eight bits and the expected colour
    // is 0xFF8000.
    const std::uint16_t rgbSamples[3] = {0xFFFF, 0x8080, 0};
    std::memcpy(rgb16.data(), rgbSamples, 6);
    const QByteArray rgb =
        libtiffImage(m_dir.filePath(QStringLiteral("c.tif")), 1, 1, 16, 3, PHOTOMETRIC_RGB, rgb16);

    struct Case {
        const QByteArray* bytes;
        std::vector<std::uint32_t> pixels;
    };
    for (const Case& c : {Case{&palette, {0x000000, 0xFF0000, 0x00FF00}},
                          Case{&white, {0xFFFFFF, 0x000000}}, Case{&rgb, {0xFF8000}}}) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(c.bytes->constData());
        // decodeNativeImage receives an address without a length, so the end of the data has to be
        // worked out from the TIFF itself. An extent beyond the real size would mean reading past
        // the buffer.
        EXPECT_LE(tiffExtent(data), std::size_t(c.bytes->size()));
        TIEBitmap bitmap;
        ASSERT_TRUE(decodeNativeImage(data, false, bitmap));
        ASSERT_EQ(bitmap.width(), int(c.pixels.size()));
        for (int x = 0; x < bitmap.width(); ++x) {
            EXPECT_EQ(bitmap.pixelRgb(x, 0), c.pixels[std::size_t(x)]) << x;
        }
    }
}

// A packed DIB with the given header fields, colour table and rows.
std::vector<std::uint8_t> dib(int width, int height, int bitCount,
                              const std::vector<std::uint32_t>& colours,
                              const std::vector<std::uint8_t>& rows) {
    // The 40 header bytes start as zero, so fields not set below keep 0. In the compression field
    // at offset 16 that means uncompressed.
    std::vector<std::uint8_t> out(40 + 4 * colours.size());
    auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(out.data() + at, &v, 4); };
    put32(0, 40);
    put32(4, std::uint32_t(width));
    // A negative height marks a top-down image. The cast keeps its bit pattern: -2 is stored as
    // 0xFFFFFFFE.
    put32(8, std::uint32_t(height));
    out[12] = 1;
    out[14] = static_cast<std::uint8_t>(bitCount);
    put32(32, std::uint32_t(colours.size()));
    for (std::size_t i = 0; i < colours.size(); ++i) {
        put32(40 + 4 * i, colours[i]); // 0x00RRGGBB is blue, green, red, 0 in memory
    }
    // The rows are appended as they are. The caller has to pad each one to a multiple of four
    // bytes and put them in the order that the sign of the height calls for.
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

TEST_F(Decoders, DibTopDownFourBitAndThirtyTwoBit) {
    // Top-down (negative height) 4-bit with a colour palette.
    const auto fourBit =
        dib(3, -2, 4, {0x000000, 0x112233, 0xFFFFFF}, {0x01, 0x20, 0, 0, 0x21, 0x00, 0, 0});
    TIEBitmap bitmap;
    ASSERT_TRUE(decodeNativeImage(fourBit.data(), false, bitmap));
    // Four-bit pixels start with the high half of the byte. Row 0 is 0x01 0x20, which gives
    // indexes 0, 1, 2; row 1 is 0x21 0x00 and gives 2, 1, 0. Both rows are padded to four bytes.
    EXPECT_EQ(bitmap.pixelRgb(0, 0), 0x000000u);
    EXPECT_EQ(bitmap.pixelRgb(1, 0), 0x112233u);
    EXPECT_EQ(bitmap.pixelRgb(2, 0), 0xFFFFFFu);
    EXPECT_EQ(bitmap.pixelRgb(0, 1), 0xFFFFFFu);
    EXPECT_EQ(bitmap.pixelRgb(1, 1), 0x112233u);
    // Bottom-up 32-bit: the first row in memory is the bottom one.
    const auto thirtyTwo = dib(1, 2, 32, {}, {0x03, 0x02, 0x01, 0, 0x30, 0x20, 0x10, 0});
    ASSERT_TRUE(decodeNativeImage(thirtyTwo.data(), false, bitmap));
    EXPECT_EQ(bitmap.pixelRgb(0, 0), 0x102030u);
    EXPECT_EQ(bitmap.pixelRgb(0, 1), 0x010203u);
}

TEST_F(Decoders, RejectWhatTheyCannotRead) {
    TIEBitmap bitmap;
    // Neither a TIFF byte-order mark nor a DIB header: the first four bytes read as 0x04030201
    // where a DIB would have 40.
    const std::uint8_t garbage[64] = {1, 2, 3, 4};
    EXPECT_FALSE(decodeNativeImage(garbage, false, bitmap));
    EXPECT_FALSE(decodeNativeImage(nullptr, false, bitmap));
    // Compressed DIB, 16-bit DIB, absurd size.
    auto rle = dib(2, 2, 8, std::vector<std::uint32_t>(256), std::vector<std::uint8_t>(8));
    // Sets the compression field to 1, run-length encoding. Everything else is a complete 8-bit
    // DIB, so compression is the one reason to refuse it.
    rle[16] = 1;
    EXPECT_FALSE(decodeNativeImage(rle.data(), false, bitmap));
    const auto sixteen = dib(2, 2, 16, {}, std::vector<std::uint8_t>(8));
    EXPECT_FALSE(decodeNativeImage(sixteen.data(), false, bitmap));
    // There are no pixel bytes behind this header, so it must be refused from the sizes alone.
    // Three bytes times 0x7FFFFFFF already exceeds 32 bits for a single row.
    const auto huge = dib(0x7FFFFFFF, 0x7FFFFFFF, 24, {}, {});
    EXPECT_FALSE(decodeNativeImage(huge.data(), false, bitmap));
    // A DIB cut short in a file.
    const auto whole = dib(4, 4, 24, {}, std::vector<std::uint8_t>(48));
    // Four pixels of three bytes make 12 bytes per row, so the whole DIB takes 40 + 48 = 88 bytes.
    // With 87 it is refused, with 88 it is accepted.
    EXPECT_FALSE(decodeDib(whole.data(), whole.size() - 1, false, bitmap));
    EXPECT_TRUE(decodeDib(whole.data(), whole.size(), false, bitmap));
    // A TIFF header pointing nowhere sensible.
    const std::uint8_t badTiff[16] = {'I', 'I', 42, 0, 0, 0, 0, 0x80};
    EXPECT_EQ(tiffExtent(badTiff), 0u);
    EXPECT_FALSE(decodeNativeImage(badTiff, false, bitmap));
    // The bitmap was filled by the successful decodeDib call above, so this shows that a failed
    // decode leaves it empty instead of keeping the previous image.
    EXPECT_TRUE(bitmap.isEmpty());
}

TEST_F(Decoders, InvertBitsKeepsThePadding) {
    TIEBitmap bitmap(3, 1, TIEPixelFormat::ie1g);
    // Three pixels occupy one byte. Inverting works on that whole byte, so 0xA0 becomes 0x5F with
    // its five unused bits flipped too, while the next byte of the scanline stays 0.
    bitmap.scanline(0)[0] = 0xA0;
    invertBits(bitmap);
    EXPECT_EQ(bitmap.scanline(0)[0], 0x5F);
    EXPECT_EQ(bitmap.scanline(0)[1], 0);
}

} // namespace
} // namespace leafrun::test
