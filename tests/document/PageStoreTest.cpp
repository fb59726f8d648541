// Turning, reordering and deleting pages through the page store; page files
// are checked with libtiff, not with our own reader.
#include "document/PageStore.h"
#include "document/PageList.h"
#include "imaging/ImageOrientation.h"
#include "imaging/TIEBitmap.h"
#include "tests/common/SkewedPages.h"
#include "tests/common/TempDir.h"

#include <QCoreApplication>
#include <QFile>

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdlib>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

using leafrun::PageList;
using leafrun::PageStore;
using leafrun::TIEBitmap;
using leafrun::TIEPixelFormat;
using leafrun::TIOParamsVals;
using leafrun::testing::TempDir;

namespace {

// Creates the application object once per process and leaves it in place for later tests.
// QCoreApplication keeps referring to argc and argv, so they are static and outlive this call.
void ensureApp() {
    static int argc = 1;
    static char name[] = "leafrun_page_store_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// An asymmetric picture, so every turn and mirror gives another one: the
// colour of (x, y) in 0x00RRGGBB.
std::uint32_t colourAt(int x, int y) {
    // Each channel is cut to eight bits and so wraps: (1, 1) gives 37, 11 and 8, that is 0x250B08,
    // while x = 7 gives red 259 & 0xFF = 3.
    return std::uint32_t((x * 37) & 0xFF) << 16 | std::uint32_t((y * 11) & 0xFF) << 8 |
           std::uint32_t((x * 5 + y * 3) & 0xFF);
}
std::uint8_t greyAt(int x, int y) {
    // Wraps in the same way: (20, 10) gives 270 & 0xFF = 14.
    return std::uint8_t((x * 7 + y * 13) & 0xFF);
}
bool blackAt(int x, int y) {
    // A bar along the top and the left edge's first third, plus a checker.
    return y < 3 || (x < 4 && y < 20) || ((x / 3 + y / 2) % 3 == 0);
}

// Paints through setPixelRgb whatever the format, so a test can later ask the same bitmap for
// pixelRgb and compare that with what libtiff decoded.
TIEBitmap picture(int w, int h, TIEPixelFormat format) {
    TIEBitmap bitmap(w, h, format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The value is always one the format can hold exactly: pure black or white for
            // bilevel, three equal channels for grey (0x010101 * 0x20 is 0x202020). Comparisons
            // therefore need no tolerance.
            std::uint32_t rgb = 0;
            if (format == TIEPixelFormat::ie1g)
                rgb = blackAt(x, y) ? 0 : 0xFFFFFFu;
            else if (format == TIEPixelFormat::ie8g)
                rgb = 0x010101u * greyAt(x, y);
            else
                rgb = colourAt(x, y);
            bitmap.setPixelRgb(x, y, rgb);
        }
    return bitmap;
}

// What libtiff found in a page file. The zeros and the empty rgba remain when the file cannot be
// opened, so callers must check the size before they index pixels.
struct TiffPage {
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 0, samples = 0, compression = 0;
    float xres = 0, yres = 0;
    std::vector<std::uint32_t> rgba; // top row first, libtiff's ABGR words
    // Rebuilds 0x00RRGGBB from libtiff's word, in which red is the lowest byte, and drops alpha.
    // The coordinates are not checked, so x must be below width and y below height.
    std::uint32_t rgb(std::uint32_t x, std::uint32_t y) const {
        const std::uint32_t p = rgba[y * width + x];
        return TIFFGetR(p) << 16 | TIFFGetG(p) << 8 | TIFFGetB(p);
    }
};

// Failures are recorded with ADD_FAILURE because a fatal assertion cannot be used in a function
// that returns a value. The caller goes on with whatever was read.
TiffPage readWithLibtiff(const QString& name) {
    TiffPage page;
    TIFF* tif = TIFFOpen(QFile::encodeName(name).constData(), "r");
    if (!tif) {
        ADD_FAILURE() << "libtiff cannot open " << name.toStdString();
        return page;
    }
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &page.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &page.height);
    // Both tags may be absent from a bilevel file, where TIFF defines 1 as their default; the
    // Defaulted call supplies it.
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &page.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &page.samples);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &page.compression);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &page.xres);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &page.yres);
    // Widened before multiplying, so the product is not computed in 32 bits.
    page.rgba.resize(std::size_t(page.width) * page.height);
    // Without an explicit orientation libtiff puts the bottom row first, and rgb() would then read
    // the picture upside down.
    if (!TIFFReadRGBAImageOriented(tif, page.width, page.height, page.rgba.data(),
                                   ORIENTATION_TOPLEFT, 0))
        ADD_FAILURE() << "libtiff cannot decode " << name.toStdString();
    TIFFClose(tif);
    return page;
}

// A private temporary folder for the page files, and a document in it.
class Document : public ::testing::Test {
protected:
    // Runs before each test adds pages, so files made under TMPDIR land in this test's own folder.
    // The flag keeps "not set" apart from "set to an empty value", which TearDown has to restore
    // differently.
    void SetUp() override {
        ensureApp();
        m_hadTmpdir = qEnvironmentVariableIsSet("TMPDIR");
        m_saved = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(QString::fromStdString(m_dir.path().string())));
    }
    // The page files go first, while m_pages still holds their names; only then is the list
    // emptied and the old environment put back.
    void TearDown() override {
        m_store.deleteAllPageFiles();
        m_pages.clear();
        if (m_hadTmpdir)
            qputenv("TMPDIR", m_saved);
        else
            qunsetenv("TMPDIR");
    }
    // Adds a page of the form; its caption names its number of addition.
    int add(const TIEBitmap& bitmap, int bits, int samples, std::uint8_t compression,
            int dpiX = 200, int dpiY = 100) {
        // The default resolution of 200 by 100 is unequal on purpose of the checks: with equal
        // values a missing swap after a quarter turn would go unnoticed.
        TIOParamsVals record;
        record.BitsPerSample = bits;
        record.SamplesPerPixel = samples;
        record.TiffCompression = compression;
        record.DpiX = dpiX;
        record.DpiY = dpiY;
        const int index = m_store.addPreparedPage(PageStore::preparePage(bitmap, record));
        // m_added only grows, so a caption stays the page's identity however the list is later
        // reordered or thinned out.
        m_pages.setTopText(index, QString::number(m_added++));
        return index;
    }
    // The captions in current page order. Three additions give {0, 1, 2}, and moving the last page
    // to the front would give {2, 0, 1}.
    std::vector<int> captions() const {
        std::vector<int> out;
        for (int i = 0; i < m_pages.imageCount(); ++i)
            out.push_back(m_pages.topText(i).toInt());
        return out;
    }

    TempDir m_dir;
    QByteArray m_saved;
    bool m_hadTmpdir = false;
    PageList m_pages;
    // Built on m_pages, which therefore has to be declared above it: members are constructed in
    // this order and destroyed in reverse, so the list outlives the store.
    PageStore m_store{m_pages};
    int m_added = 0;
};

// ---- Turning ------------------------------------------------------------------

struct PageForm {
    const char* name;
    TIEPixelFormat format;
    int width, height;
    // Bits per sample and samples per pixel; their product is the bit count expected from the page
    // list, such as 8 * 3 = 24 for colour.
    int bits, samples;
    std::uint8_t compression; // selector
    // The value expected in the file's Compression tag when the selector above is asked for. The
    // two are separate numberings and must be kept in step by hand.
    std::uint16_t tiffCompression;
};

// One turn, with the test's own statement of where pixels go, so the production code is not
// checked against itself.
struct Turn {
    const char* name;
    int orientation;
    // Where the stored pixel (x, y) of a w x h page is after the turn.
    void to(int x, int y, int w, int h, int& nx, int& ny) const {
        switch (orientation) {
        // The right edge becomes the top: on a 173 x 61 page the top right pixel (172, 0) moves to
        // (0, 0).
        case 8: // a quarter anticlockwise
            nx = y;
            ny = w - 1 - x;
            break;
        // The left edge becomes the top: on a 173 x 61 page (0, 0) moves to (60, 0), the top right
        // corner of the 61 x 173 result.
        case 6: // a quarter clockwise
            nx = h - 1 - y;
            ny = x;
            break;
        // A half turn reverses both axes: on a 50 x 23 page (0, 0) moves to (49, 22).
        case 3:
            nx = w - 1 - x;
            ny = h - 1 - y;
            break;
        case 2:
            nx = w - 1 - x;
            ny = y;
            break;
        // Any number without a case of its own lands here, so a new row in kTurns needs a new case
        // too.
        default: // 4
            nx = x;
            ny = h - 1 - y;
            break;
        }
    }
    // True for the turns that exchange width with height, and with them the horizontal and
    // vertical resolution.
    bool quarter() const { return orientation == 6 || orientation == 8; }
};

// Width and height differ in each row, so a page whose sides were not exchanged shows up. 173 and
// 61 both leave five pixels over after whole bytes, so bilevel rows end in a partial byte before
// and after a quarter turn.
const PageForm kForms[] = {
    {"BilevelG4OddWidth", TIEPixelFormat::ie1g, 173, 61, 1, 1, leafrun::TiffCompressionSel::G4,
     COMPRESSION_CCITTFAX4},
    {"GreyLzwOddWidth", TIEPixelFormat::ie8g, 37, 90, 8, 1, leafrun::TiffCompressionSel::Lzw,
     COMPRESSION_LZW},
    {"ColourUncompressed", TIEPixelFormat::ie24RGB, 50, 23, 8, 3, leafrun::TiffCompressionSel::None,
     COMPRESSION_NONE},
};

// Combined with the three forms above, these give fifteen cases.
const Turn kTurns[] = {
    {"Left", 8}, {"Right", 6}, {"HalfRound", 3}, {"MirrorLeftRight", 2}, {"MirrorTopBottom", 4},
};

// GoogleTest finds this by argument lookup and prints the name in place of the raw bytes of the
// struct.
void PrintTo(const PageForm& row, std::ostream* out) {
    *out << row.name;
}
void PrintTo(const Turn& row, std::ostream* out) {
    *out << row.name;
}

// Document is already a ::testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class PageTurn : public Document,
                 public ::testing::WithParamInterface<std::tuple<PageForm, Turn>> {};

TEST_P(PageTurn, KeepsTheFilesFormAndSwapsResolutionOnQuarterTurns) {
    const auto& [form, turn] = GetParam();
    const TIEBitmap original = picture(form.width, form.height, form.format);
    const int index = add(original, form.bits, form.samples, form.compression, 200, 100);
    const QString fileName = m_pages.fileName(index);
    // Kept for the last part of the test, which must see a different thumbnail after the turn.
    const QImage thumbBefore = m_pages.thumbnail(index);

    m_store.orientPage(index, turn.orientation);

    EXPECT_EQ(m_pages.fileName(index), fileName) << "the page keeps its file";
    const TiffPage page = readWithLibtiff(fileName);
    const int w = form.width, h = form.height;
    EXPECT_EQ(page.width, std::uint32_t(turn.quarter() ? h : w));
    EXPECT_EQ(page.height, std::uint32_t(turn.quarter() ? w : h));
    EXPECT_EQ(page.bits, form.bits);
    EXPECT_EQ(page.samples, form.samples);
    EXPECT_EQ(page.compression, form.tiffCompression);
    EXPECT_FLOAT_EQ(page.xres, turn.quarter() ? 100.f : 200.f);
    EXPECT_FLOAT_EQ(page.yres, turn.quarter() ? 200.f : 100.f);
    // Fatal, because the loop below indexes rgba with coordinates computed from the expected size.
    ASSERT_EQ(page.rgba.size(), std::size_t(w) * std::size_t(h));
    // Mismatches are counted so that a wrong turn gives one failure instead of one per pixel.
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int nx = 0, ny = 0;
            turn.to(x, y, w, h, nx, ny);
            // Each source pixel is looked up at its target place. As a turn maps pixels one to one
            // and the sizes agree, this covers the whole result.
            if (page.rgb(std::uint32_t(nx), std::uint32_t(ny)) != original.pixelRgb(x, y))
                ++wrong;
        }
    EXPECT_EQ(wrong, 0) << "pixels not where the turn puts them";

    // The thumbnail follows the page.
    const QImage thumb = m_pages.thumbnail(index);
    // Two null images would compare equal, so the comparison below means nothing without this
    // check.
    ASSERT_FALSE(thumb.isNull());
    TIOParamsVals record;
    EXPECT_EQ(thumb, PageList::makeThumbnail(m_store.loadPage(index, record)));
    EXPECT_NE(thumb, thumbBefore);
    EXPECT_EQ(m_pages.bitCount(index), form.bits * form.samples);
}

INSTANTIATE_TEST_SUITE_P(FormsAndTurns, PageTurn,
                         ::testing::Combine(::testing::ValuesIn(kForms),
                                            ::testing::ValuesIn(kTurns)),
                         [](const auto& row) {
                             // Test names may hold only letters, digits and underscores; this
                             // gives names such as GreyLzwOddWidth_Left.
                             return std::string(std::get<0>(row.param).name) + "_" +
                                    std::get<1>(row.param).name;
                         });

// G4 is lossless, so exact equality is expected. The sides go 173 x 61, 61 x 173 and back twice,
// and the resolution is swapped four times, ending at 200 by 100 again.
TEST_F(Document, FourQuarterTurnsGiveTheSamePageBack) {
    const TIEBitmap original = picture(173, 61, TIEPixelFormat::ie1g);
    const int index = add(original, 1, 1, leafrun::TiffCompressionSel::G4);
    for (int i = 0; i < 4; ++i)
        m_store.orientPage(index, 6);
    TIOParamsVals record;
    EXPECT_EQ(m_store.loadPage(index, record), original);
    EXPECT_EQ(record.DpiX, 200);
    EXPECT_EQ(record.DpiY, 100);
}

TEST_F(Document, TurningAMissingPageFileChangesNothing) {
    const int index =
        add(picture(20, 10, TIEPixelFormat::ie8g), 8, 1, leafrun::TiffCompressionSel::None);
    const QImage thumb = m_pages.thumbnail(index);
    // The list still knows the page; only its file is gone, so the failure comes from reading it.
    QFile::remove(m_pages.fileName(index));
    EXPECT_THROW(m_store.orientPage(index, 6), leafrun::PageFileError);
    EXPECT_EQ(m_pages.thumbnail(index), thumb);
    // There is one page, so index 5 is out of range; that is reported with the same exception type
    // as a missing file.
    EXPECT_THROW(m_store.orientPage(5, 6), leafrun::PageFileError);
}

// ---- Straightening --------------------------------------------------------------

std::string fileBytes(const QString& name) {
    // Binary mode keeps the bytes as they are. A file that cannot be opened yields an empty
    // string, not an error, so callers check for that.
    std::ifstream in(QFile::encodeName(name).toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TIEBitmap bitmapFromLibtiff(const TiffPage& page) {
    TIEBitmap bitmap(int(page.width), int(page.height), TIEPixelFormat::ie8g);
    // One channel is enough here: the pages read this way are black and white, where red, green
    // and blue are equal.
    for (std::uint32_t y = 0; y < page.height; ++y)
        for (std::uint32_t x = 0; x < page.width; ++x)
            bitmap.scanline(int(y))[x] = std::uint8_t(page.rgb(x, y) & 0xFF);
    return bitmap;
}

TEST_F(Document, StraighteningKeepsABilevelG4PageBilevelG4) {
    TempDir render;
    TIEBitmap slanted = leafrun::testing::bitmapOf(
        leafrun::testing::renderSkewedPage(4, "pbmraw", render), TIEPixelFormat::ie1g);
    // A scanner's dark edge along the bottom.
    for (int y = slanted.height() - 40; y < slanted.height(); ++y)
        for (int x = 0; x < slanted.width(); ++x)
            slanted.setPixelRgb(x, y, 0);
    // The dark rows are painted before the page is added, so the stored file already contains both
    // the slant and the edge.
    const int index = add(slanted, 1, 1, leafrun::TiffCompressionSel::G4, 300, 300);
    const QImage thumbBefore = m_pages.thumbnail(index);

    leafrun::StraightenChoice choice;
    choice.Deskew = choice.RemoveBorders = true;
    EXPECT_TRUE(m_store.straightenPage(index, choice));

    const TiffPage page = readWithLibtiff(m_pages.fileName(index));
    EXPECT_EQ(page.bits, 1);
    EXPECT_EQ(page.samples, 1);
    EXPECT_EQ(page.compression, COMPRESSION_CCITTFAX4);
    // Straightening leaves the canvas size alone, although the content is rotated and the edge
    // removed.
    EXPECT_EQ(page.width, std::uint32_t(slanted.width()));
    EXPECT_EQ(page.height, std::uint32_t(slanted.height()));
    EXPECT_FLOAT_EQ(page.xres, 300.f);
    const TIEBitmap read = bitmapFromLibtiff(page);
    EXPECT_LE(std::abs(leafrun::testing::worstRuleAngle(read, 0)), 0.1);
    int dark = 0;
    // Looks at a single row ten from the bottom, well inside the forty that were painted black. A
    // hundred columns at either side are left out.
    for (int x = 100; x < read.width() - 100; ++x)
        dark += read.scanline(read.height() - 10)[x] < 128;
    EXPECT_EQ(dark, 0) << "the dark edge stayed";
    EXPECT_NE(m_pages.thumbnail(index), thumbBefore) << "the thumbnail follows the page";
}

TEST_F(Document, APageWithNothingToStraightenKeepsItsFileByteForByte) {
    TempDir render;
    const TIEBitmap level = leafrun::testing::bitmapOf(
        leafrun::testing::renderSkewedPage(0, "pbmraw", render), TIEPixelFormat::ie1g);
    const int index = add(level, 1, 1, leafrun::TiffCompressionSel::G4, 300, 300);
    const std::string before = fileBytes(m_pages.fileName(index));
    // If the file could not be read, two empty strings would compare equal below and the test
    // would prove nothing.
    ASSERT_FALSE(before.empty());

    // Every option given here is on, yet a level page must return false. Comparing bytes also
    // catches a file that was encoded again with the same pixels.
    EXPECT_FALSE(m_store.straightenPage(index, leafrun::StraightenChoice{true, true, true}));
    EXPECT_EQ(fileBytes(m_pages.fileName(index)), before);
}

TEST_F(Document, APageTurnedUprightSwapsItsResolution) {
    TempDir render;
    TIEBitmap page = leafrun::testing::bitmapOf(
        leafrun::testing::renderSkewedPage(0, "pbmraw", render, false), TIEPixelFormat::ie1g);
    // Taken before the turn, since these are the sides the page must have once it is upright
    // again.
    const int w = page.width(), h = page.height();
    leafrun::orientBitmap(page, 6); // scanned lying on its left side
    // Stored as h x w at 200 by 300. Setting it upright is a quarter turn, so the file must end as
    // w x h at 300 by 200.
    const int index = add(page, 1, 1, leafrun::TiffCompressionSel::G4, 200, 300);

    leafrun::StraightenChoice choice;
    choice.AutoRotate = true;
    EXPECT_TRUE(m_store.straightenPage(index, choice));
    const TiffPage upright = readWithLibtiff(m_pages.fileName(index));
    EXPECT_EQ(upright.width, std::uint32_t(w));
    EXPECT_EQ(upright.height, std::uint32_t(h));
    EXPECT_FLOAT_EQ(upright.xres, 300.f);
    EXPECT_FLOAT_EQ(upright.yres, 200.f);
    EXPECT_EQ(upright.compression, COMPRESSION_CCITTFAX4);
}

// ---- Orders --------------------------------------------------------------------

struct OrderRow {
    const char* name;
    int count;
    bool backsReversed;
    // Entry i names the old position of the page that ends up at i.
    std::vector<int> order; // old positions, 0-based, in their new order
};

void PrintTo(const OrderRow& row, std::ostream* out) {
    *out << row.name;
}

class InterleaveTable : public ::testing::TestWithParam<OrderRow> {};

// With six pages the fronts are 0 to 2 and the backs 3 to 5. Backs scanned from the last sheet
// first make 5 the back of 0, giving {0, 5, 1, 4, 2, 3}; in feeder order it is 3. With five pages
// there are three fronts and two backs, so front 2 ends the list.
TEST_P(InterleaveTable, PutsEachBackAfterItsFront) {
    const OrderRow& row = GetParam();
    EXPECT_EQ(PageStore::interleavedOrder(row.count, row.backsReversed), row.order);
}

// Odd counts: the last sheet has no back, so the front that is left over
// ends the document.
const OrderRow kInterleave[] = {
    {"NoPages", 0, true, {}},
    {"OnePage", 1, true, {0}},
    {"TwoPagesReversed", 2, true, {0, 1}},
    {"SixPagesReversed", 6, true, {0, 5, 1, 4, 2, 3}},
    {"SixPagesInFeederOrder", 6, false, {0, 3, 1, 4, 2, 5}},
    {"FivePagesReversed", 5, true, {0, 4, 1, 3, 2}},
    {"FivePagesInFeederOrder", 5, false, {0, 3, 1, 4, 2}},
    {"ThreePagesReversed", 3, true, {0, 2, 1}},
    {"SevenPagesInFeederOrder", 7, false, {0, 4, 1, 5, 2, 6, 3}},
};

INSTANTIATE_TEST_SUITE_P(Counts, InterleaveTable, ::testing::ValuesIn(kInterleave),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(PageOrder, ReversedOrderCountsDown) {
    EXPECT_EQ(PageStore::reversedOrder(0), std::vector<int>{});
    // The extra parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(PageStore::reversedOrder(4), (std::vector<int>{3, 2, 1, 0}));
}

// Each page can be told apart in three ways: its caption, its file name and its width of 10 to 14.
// The list entry and the image on disk are thus checked separately.
TEST_F(Document, ReorderMovesPagesFilesAndSelectionTogether) {
    for (int i = 0; i < 5; ++i)
        add(picture(10 + i, 8, TIEPixelFormat::ie8g), 8, 1, leafrun::TiffCompressionSel::None);
    std::vector<QString> files;
    for (int i = 0; i < 5; ++i)
        files.push_back(m_pages.fileName(i));
    // Pages 1 and 3 are selected, with 3 as the current one.
    m_pages.setSelectedIndexes({1, 3}, 3);

    m_store.reorder(PageStore::interleavedOrder(5, true));

    EXPECT_EQ(captions(), (std::vector<int>{0, 4, 1, 3, 2}));
    // For i = 1 the caption is 4, so the page must have the fifth file and a width of 14.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(m_pages.fileName(i), files[std::size_t(captions()[std::size_t(i)])]);
        TIOParamsVals record;
        EXPECT_EQ(m_store.loadPage(i, record).width(), 10 + captions()[std::size_t(i)]);
    }
    // Pages 1 and 3 (old numbering) are still the selected ones.
    EXPECT_EQ(m_pages.selectedIndexes(), (QList<int>{2, 3}));
    EXPECT_EQ(m_pages.selectedIndex(), 3);
}

// The three orders are too short, have a duplicate and name a position past the end. The captions
// afterwards show that nothing was moved before the error was found.
TEST_F(Document, AnOrderThatIsNoPermutationMovesNothing) {
    for (int i = 0; i < 3; ++i)
        add(picture(10, 8, TIEPixelFormat::ie8g), 8, 1, leafrun::TiffCompressionSel::None);
    EXPECT_THROW(m_store.reorder({0, 1}), std::invalid_argument);
    EXPECT_THROW(m_store.reorder({0, 1, 1}), std::invalid_argument);
    EXPECT_THROW(m_store.reorder({0, 1, 3}), std::invalid_argument);
    EXPECT_EQ(captions(), (std::vector<int>{0, 1, 2}));
}

TEST_F(Document, DeletePagesRemovesThemAndTheirFilesOnly) {
    for (int i = 0; i < 5; ++i)
        add(picture(10, 8, TIEPixelFormat::ie8g), 8, 1, leafrun::TiffCompressionSel::None);
    // Names are fetched before the deletion, because afterwards the same indexes refer to other
    // pages.
    const QString gone1 = m_pages.fileName(1), gone3 = m_pages.fileName(3);
    const QString kept = m_pages.fileName(4);
    // The repeated 3 must not remove a second page, and 9 and -1, which match no page, are passed
    // over without an error.
    m_store.deletePages({3, 1, 3, 9, -1});
    EXPECT_EQ(captions(), (std::vector<int>{0, 2, 4}));
    EXPECT_FALSE(QFile::exists(gone1));
    EXPECT_FALSE(QFile::exists(gone3));
    EXPECT_TRUE(QFile::exists(kept));
}

TEST_F(Document, InsertedPagesGoBeforeTheIndex) {
    for (int i = 0; i < 3; ++i)
        add(picture(10, 8, TIEPixelFormat::ie8g), 8, 1, leafrun::TiffCompressionSel::None);
    TIOParamsVals record;
    // Goes to the store directly because add() only appends. The width of 30 tells the new page
    // from the others, which are 10 wide.
    const int at = m_store.addPreparedPage(
        PageStore::preparePage(picture(30, 8, TIEPixelFormat::ie8g), record), 1);
    EXPECT_EQ(at, 1);
    // The inserted page becomes the selected one.
    EXPECT_EQ(m_pages.selectedIndex(), 1);
    EXPECT_EQ(m_store.loadPage(1, record).width(), 30);
    // The page that was at 1 has moved up to 2 with its caption.
    EXPECT_EQ(m_pages.topText(2), QStringLiteral("1"));
}

} // namespace
