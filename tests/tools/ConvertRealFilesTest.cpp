// leafrun-convert on files shaped like those of cameras, scanners and other
// programs (issue 10): EXIF TIFFs, A4 600-dpi scans, files cut short, files
// without a resolution, turned TIFF pages and combined multi-page TIFFs.
// Results are checked with libtiff, poppler and the exit status.

#include "writers/JpegData.h"
#include "writers/tiff/TiffWriter.h"

#include "tests/common/Files.h"
#include "tests/common/ImageFixtures.h"
#include "tests/common/OutputCheck.h"
#include "tests/tools/ConvertRun.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

namespace leafrun {
namespace {

using testing::CommandResult;
using testing::convert;
using testing::filesIn;
using testing::quoted;
using testing::TempDir;

// The resolution goes in through the encoder's parameters, the same in both directions, so tests
// can look for it in the converted page.
std::string jpegBytes(const TIEBitmap& page, int dpi) {
    TIOParamsVals rec;
    rec.DpiX = rec.DpiY = dpi;
    const std::vector<std::uint8_t> jpeg = encodeJpegData(page, rec);
    return std::string(jpeg.begin(), jpeg.end());
}

// The PNG takes its resolution from the image's dots per metre. The check is an EXPECT because
// gtest's ASSERT macros work only in functions that return void.
std::string pngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "PNG"));
    return bytes.toStdString();
}

// What libtiff sees on each page of a TIFF.
struct TiffPage {
    std::uint32_t width = 0, height = 0;
    float xres = 0, yres = 0;
    // TIFFGetField leaves its arguments alone when a tag is absent. 0xFFFF therefore means "no
    // such tag" and cannot be mistaken for a page number of 0 that was really written.
    std::uint16_t pageNumber = 0xFFFF, pageCount = 0xFFFF;
    std::vector<std::uint32_t> rgba; // top row first
};

// Collects one entry for each directory of the file. A file that cannot be opened gives an empty
// list, so callers assert the size before they index it. Pixels are decoded only on request, as
// they cost four bytes each.
std::vector<TiffPage> tiffPages(const std::string& path, bool pixels = false) {
    std::vector<TiffPage> pages;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return pages;
    // TIFFOpen has already read the first directory, so the body runs once before
    // TIFFReadDirectory moves on; that returns 0 after the last one.
    do {
        TiffPage p;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &p.width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &p.height);
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &p.xres);
        TIFFGetField(tif, TIFFTAG_YRESOLUTION, &p.yres);
        TIFFGetField(tif, TIFFTAG_PAGENUMBER, &p.pageNumber, &p.pageCount);
        if (pixels) {
            // Widened before multiplying, since the product of two 32-bit sizes could overflow.
            p.rgba.resize(std::size_t(p.width) * p.height);
            EXPECT_TRUE(TIFFReadRGBAImageOriented(tif, p.width, p.height, p.rgba.data(),
                                                  ORIENTATION_TOPLEFT, 0));
        }
        pages.push_back(std::move(p));
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return pages;
}

class ConvertRealFiles : public ::testing::Test {
protected:
    void write(const std::string& name, const std::string& bytes) {
        testing::writeBytesToFile(dir.file(name), bytes);
        inputs.insert(name);
    }
    // Lists what a run created: every file in the folder that is not a registered input. A test
    // that makes an input without write() must insert the name itself, or it would count as
    // output.
    std::set<std::string> added() const {
        std::set<std::string> result;
        for (const std::string& name : filesIn(dir.path()))
            if (!inputs.count(name))
                result.insert(name);
        return result;
    }
    TempDir dir;
    std::set<std::string> inputs;
};

// The EXIF block of cameras and scanners crashed the reader in every output
// format (FileSource and SceneType come back from libtiff as one byte).
TEST_F(ConvertRealFiles, ExifTiffFromACameraConvertsToEveryFormat) {
    write("camera.tif", fixtures::exifTiff(40, 30));
    for (const char* format : {"pdf", "ps", "tif"}) {
        const CommandResult r = convert(std::string("-f ") + format + " -o out camera.tif", dir);
        EXPECT_EQ(r.exitCode, 0) << format << "\n" << r.output;
    }
    const std::vector<TiffPage> pages = tiffPages(dir.file("out.tif"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].width, 40u);
    EXPECT_EQ(pages[0].height, 30u);
    // The block travels into the new file.
    TIFF* tif = TIFFOpen(dir.file("out.tif").c_str(), "r");
    ASSERT_NE(tif, nullptr);
    toff_t exif = 0;
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_EXIFIFD, &exif));
    // This makes the EXIF directory the current one, so the tags asked for next are looked up
    // there and not in the page's directory.
    ASSERT_TRUE(TIFFReadEXIFDirectory(tif, exif));
    std::uint16_t isoCount = 0;
    std::uint16_t* iso = nullptr;
    ASSERT_TRUE(TIFFGetField(tif, EXIFTAG_ISOSPEEDRATINGS, &isoCount, &iso));
    ASSERT_GE(isoCount, 1);
    // iso points into memory that libtiff owns, so it has to be read before TIFFClose.
    EXPECT_EQ(iso[0], 200);
    TIFFClose(tif);
}

// A4 at 600 dpi in colour is over Qt's default 128 MiB image limit.
TEST_F(ConvertRealFiles, A4ScanAt600DpiIsReadWhole) {
    // At four bytes a pixel this is 139,197,440 bytes, just over the 134,217,728 of 128 MiB. At
    // three bytes it would be 104,398,080 and fit, so a smaller page would no longer test the
    // limit.
    constexpr int W = 4960, H = 7016;
    write("scan.jpg", jpegBytes(testing::patternColour(W, H, true), 600));
    QImage image(W, H, QImage::Format_RGB888);
    image.fill(qRgb(20, 120, 220));
    // 600 / 0.0254 is 23622.05, and Qt takes whole dots per metre.
    image.setDotsPerMeterX(23622); // 600 dpi
    image.setDotsPerMeterY(23622);
    write("scan.png", pngBytes(image));

    CommandResult r = convert("-f tif -o jpeg.tif scan.jpg", dir);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::vector<TiffPage> pages = tiffPages(dir.file("jpeg.tif"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].width, std::uint32_t(W));
    EXPECT_EQ(pages[0].height, std::uint32_t(H));
    EXPECT_FLOAT_EQ(pages[0].xres, 600);
    EXPECT_FLOAT_EQ(pages[0].yres, 600);

    r = convert("-o png.pdf scan.png", dir);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string list =
        testing::squeezed(testing::run("pdfimages -list " + quoted(dir.file("png.pdf"))).output);
    // The columns are type, width, height, colour, components, bits and encoding: the PNG arrives
    // at full size as three 8-bit components, stored as JPEG. The search relies on single blanks
    // between them.
    EXPECT_NE(list.find("image 4960 7016 rgb 3 8 jpeg"), std::string::npos) << list;
    // 4960 pixels at 600 dpi are 595.2 points and 7016 are 841.92, shown here as 595 and 842. A
    // lost resolution would give a quite different page size.
    EXPECT_NE(testing::squeezed(testing::run("pdfinfo " + quoted(dir.file("png.pdf"))).output)
                  .find("Page size: 595 x 842 pts (A4)"),
              std::string::npos);
}

// A page whose file gives no resolution is 300 dpi, not Qt's screen default.
TEST_F(ConvertRealFiles, MissingResolutionIs300Dpi) {
    QImage image(30, 20, QImage::Format_RGB888);
    image.fill(qRgb(200, 10, 10));
    write("plain.png", fixtures::withoutPhys(pngBytes(image)));
    // Encoded with 72 and not 300, so a resolution that was still picked up from the file would
    // show in the result.
    write("plain.jpg", fixtures::withoutDensity(jpegBytes(testing::patternColour(30, 20), 72)));
    // 2 x 2 pixels of three bytes need exactly these 12 bytes. The PGM on the next line is the
    // plain form, with its samples as decimal text.
    write("plain.ppm", "P6\n2 2\n255\n" + std::string(12, '\x40'));
    write("plain.pgm", "P2\n2 2\n255\n1 2 3 4\n");
    const CommandResult r = convert("-f tif -o out plain.png plain.jpg plain.ppm plain.pgm", dir);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::vector<TiffPage> pages = tiffPages(dir.file("out.tif"));
    ASSERT_EQ(pages.size(), 4u);
    for (const TiffPage& p : pages) {
        EXPECT_FLOAT_EQ(p.xres, 300);
        EXPECT_FLOAT_EQ(p.yres, 300);
    }
}

// Orientation 6 turns the stored page a quarter clockwise, 8 anticlockwise:
// the stored top left corner shows at the top right, or bottom left.
TEST_F(ConvertRealFiles, TiffOrientationIsApplied) {
    struct Case {
        int orientation;
        std::uint32_t x, y; // where the stored top left pixel shows
    };
    // Orientation 1 is the control: the page must come through with its size and corner unchanged.
    for (const Case c : {Case{6, 29, 0}, Case{8, 0, 39}, Case{1, 0, 0}}) {
        const std::string name = "turned" + std::to_string(c.orientation) + ".tif";
        write(name, fixtures::exifTiff(40, 30, 1, c.orientation));
        const CommandResult r = convert("-f tif -o out " + name, dir);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        // Each round overwrites out.tif, so it has to be read before the next conversion.
        const std::vector<TiffPage> pages = tiffPages(dir.file("out.tif"), true);
        ASSERT_EQ(pages.size(), 1u);
        const TiffPage& p = pages[0];
        // A quarter turn swaps the sides: 40 x 30 becomes 30 x 40.
        const bool swapped = c.orientation != 1;
        EXPECT_EQ(p.width, swapped ? 30u : 40u) << c.orientation;
        EXPECT_EQ(p.height, swapped ? 40u : 30u) << c.orientation;
        // The stored sample at (x, y) is (x * 7 + y * 13) & 0xFF: corner 0,
        // its neighbour along the stored row 7.
        ASSERT_EQ(p.rgba.size(), std::size_t(p.width) * p.height);
        EXPECT_EQ(TIFFGetR(p.rgba[c.y * p.width + c.x]), 0u) << c.orientation;
        // The corner alone would also be right on a mirrored page, so its neighbour along the
        // stored row is checked too. For 6 that row runs down the right edge, so the neighbour of
        // (29, 0) is (29, 1), index 1 * 30 + 29 = 59. For 8 it runs up the left edge, from (0, 39)
        // to (0, 38), index 1140.
        const std::uint32_t nx = c.orientation == 1 ? 1 : c.x;
        const std::uint32_t ny = c.orientation == 6 ? 1 : c.orientation == 8 ? 38 : 0;
        EXPECT_EQ(TIFFGetR(p.rgba[ny * p.width + nx]), 7u) << c.orientation;
    }
}

// Pages of a new document start fresh: no "1 of 3" carried over from inputs.
TEST_F(ConvertRealFiles, CombinedTiffsGetFreshPageNumbers) {
    write("first.tif", fixtures::exifTiff(8, 8, 3, 0, 3));
    write("second.tif", fixtures::exifTiff(8, 8, 3, 0, 3));
    const CommandResult r = convert("-f tif -o both first.tif second.tif", dir);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::vector<TiffPage> pages = tiffPages(dir.file("both.tif"));
    ASSERT_EQ(pages.size(), 6u);
    for (const TiffPage& p : pages) {
        // Both must be written as 0, which in TIFF leaves the total unstated. A missing tag fails
        // as well, since the fields start at 0xFFFF.
        EXPECT_EQ(p.pageNumber, 0);
        EXPECT_EQ(p.pageCount, 0);
    }
}

// A position far out on the page (inches, from the file) is written in 64
// bits and clamped, not overflowed.
TEST_F(ConvertRealFiles, LargePagePositionsAreClamped) {
    const std::string input = dir.file("far.tif");
    // libtiff writes this file directly, so its name is registered by hand to keep added() right.
    inputs.insert("far.tif");
    TIFF* tif = TIFFOpen(input.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    // Over a denominator of 10000 this needs a numerator of 5,000,000,000, above the 32-bit
    // maximum of 4,294,967,295. The Y position of 3 needs only 30000 and must come through
    // unchanged.
    TIFFSetField(tif, TIFFTAG_XPOSITION, 500000.0f);
    TIFFSetField(tif, TIFFTAG_YPOSITION, 3.0f);
    std::uint8_t row[8] = {0, 30, 60, 90, 120, 150, 180, 210};
    for (std::uint32_t y = 0; y < 2; ++y)
        ASSERT_EQ(TIFFWriteScanline(tif, row, y, 0), 1);
    TIFFClose(tif);

    const CommandResult r = convert("-f tif -o out far.tif", dir);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    tif = TIFFOpen(dir.file("out.tif").c_str(), "r");
    ASSERT_NE(tif, nullptr);
    float x = 0, y = 0;
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_XPOSITION, &x));
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_YPOSITION, &y));
    // Floats of this size are 1/32 apart, about 0.031, so the tolerance allows a few steps of
    // rounding.
    EXPECT_NEAR(x, 429496.7295, 0.1); // the largest RATIONAL over 10000, as a float
    EXPECT_FLOAT_EQ(y, 3);
    TIFFClose(tif);
}

// Files cut short or claiming impossible sizes: exit 1, the file named,
// no output and no temporary left.
struct BadInput {
    const char* name;
    const char* file;
    // A function and not a string, so the images are encoded when a test runs and not while the
    // program's static data is set up.
    std::function<std::string()> bytes;
};

// Keeps the first part of a valid JPEG, so the header can be read and the data ends early. JPEG
// decoders may fill in missing rows and carry on, which is why even the cut at 95 percent has to
// be an error.
std::string cutJpeg(double share) {
    const std::string whole = jpegBytes(testing::patternColour(300, 200, true), 300);
    return whole.substr(0, std::size_t(double(whole.size()) * share));
}

// The pixels take 64 * 64 * 3 = 12288 bytes and the header only a few dozen, so half the file
// keeps the header whole and loses rows.
std::string cutBmp() {
    QImage image(64, 64, QImage::Format_RGB888);
    image.fill(qRgb(1, 2, 3));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes.toStdString().substr(0, std::size_t(bytes.size()) / 2);
}

// The varied pattern keeps the compressed data long. A flat image would shrink to so little that
// the cut might not fall within the pixels.
std::string cutPng() {
    QImage image(200, 200, QImage::Format_RGB888);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            image.setPixel(x, y, qRgb(x, y, x ^ y));
    const std::string png = pngBytes(image);
    return png.substr(0, png.size() * 2 / 3);
}

// The short PPM promises 10 * 10 * 3 = 300 bytes and has 200. The huge images claim 10,000,000,000
// pixels in a file of hardly more than a header, so they must fail without that memory being
// available.
const BadInput kBadInputs[] = {
    {"JpegCutAt30Percent", "cut30.jpg", [] { return cutJpeg(0.3); }},
    {"JpegCutAt60Percent", "cut60.jpg", [] { return cutJpeg(0.6); }},
    {"JpegCutAt95Percent", "cut95.jpg", [] { return cutJpeg(0.95); }},
    {"PngCutShort", "cut.png", cutPng},
    {"BmpCutShort", "cut.bmp", cutBmp},
    {"PpmCutShort", "cut.ppm", [] { return "P6\n10 10\n255\n" + std::string(200, 'x'); }},
    {"EmptyFile", "empty.png", [] { return std::string(); }},
    {"PngOf100000Squared", "huge.png", [] { return fixtures::pngHeaderOnly(100000, 100000); }},
    {"BmpOf100000Squared", "huge.bmp", [] { return fixtures::bmpHeaderOnly(100000, 100000); }},
    {"PpmOf100000Squared", "huge.ppm", [] { return std::string("P6\n100000 100000\n255\n"); }},
    {"TextFile", "notes.jpg", [] { return std::string("just some words"); }},
};

void PrintTo(const BadInput& c, std::ostream* os) {
    *os << c.name;
}

// The base fixture already derives from ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in Test a second time.
class ConvertBadInput : public ConvertRealFiles, public ::testing::WithParamInterface<BadInput> {};

TEST_P(ConvertBadInput, ExitsOneNamingTheFile) {
    const BadInput& c = GetParam();
    write(c.file, c.bytes());
    // Both formats run in the same folder, so whatever the first left behind would also fail the
    // second.
    for (const char* format : {"pdf", "tif"}) {
        const CommandResult r = convert(std::string("-f ") + format + " -o out " + c.file, dir);
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_NE(r.output.find(std::string("'") + c.file + "'"), std::string::npos) << r.output;
        // Qt's own warnings must not reach the user beside the tool's message.
        EXPECT_EQ(r.output.find("Qt"), std::string::npos) << r.output;
        EXPECT_TRUE(added().empty()) << format;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ConvertBadInput, ::testing::ValuesIn(kBadInputs),
                         [](const auto& row) { return std::string(row.param.name); });

// A write that fails says why.
TEST_F(ConvertRealFiles, FailedWriteGivesTheSystemsReason) {
    // Written before the limit exists. The limit is set in the shell started below and holds for
    // that shell and its children, so this process can go on writing files.
    write("photo.jpg", jpegBytes(testing::patternColour(400, 300), 300));
    // 1 KiB file size limit, SIGXFSZ ignored: writes fail with EFBIG.
    const CommandResult r =
        testing::run("cd " + quoted(dir.path().string()) + " && trap '' XFSZ && ulimit -f 1 && " +
                     quoted(testing::kConvertTool) + " -o out.pdf photo.jpg </dev/null");
    EXPECT_EQ(r.exitCode, 1) << r.output;
    // The path after the quote is left open; only the wording and the system's reason are fixed.
    EXPECT_NE(r.output.find("cannot write '"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("File too large"), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.pdf")));
}

} // namespace
} // namespace leafrun
