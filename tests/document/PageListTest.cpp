/*
 * Checks the list of pages behind the document: its order, its selection, the parameter record
 * that belongs to an entry, and the thumbnails. An entry is appended or inserted first and given
 * its picture by setImage, which keeps a reduced copy in a spill file under TMPDIR. dropDecoded
 * discards the copies in memory, so the next call of thumbnail has to read the spill file, and a
 * record lost from there is remade from the page file and announced by entryChanged. The fixture
 * redirects TMPDIR before a test creates its list. Entries are named by their original index, so
 * an order can be compared as a list of names.
 */
#include "document/PageList.h"

#include "tests/common/ScopedEnv.h"
#include "tests/common/TempDir.h"
#include "tests/common/TiffFacts.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

using leafrun::PageList;
using leafrun::TIEBitmap;
using leafrun::TIEPixelFormat;

namespace {

// QSignalSpy::wait needs an application object for its event loop. QCoreApplication keeps
// references to argc and argv, so both are static, and the object is left alive until the process
// ends because later suites use it too.
void ensureApp() {
    static int argc = 1;
    static char name[] = "leafrun_pagelist_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// Entries named "0", "1", ... by their file name, and the same name in their
// parameter record, so a test sees that the record travels with its entry.
void fill(PageList& list, int count) {
    for (int i = 0; i < count; ++i) {
        int index = list.appendImage();
        list.setFileName(index, QString::number(i));
        // Goes through the index that appendImage returned, so it also depends on that index being
        // the new entry's.
        list.params(index).TiffPageName = std::to_string(i);
    }
}

std::vector<std::string> names(const PageList& list) {
    std::vector<std::string> result;
    for (int i = 0; i < list.imageCount(); ++i) {
        std::string name = list.fileName(i).toStdString();
        // Compares the record with the file name of the same entry. A move or delete that shifts
        // one without the other fails here, whatever test called this.
        EXPECT_EQ(list.params(i).TiffPageName, name) << "record of entry " << i;
        result.push_back(name);
    }
    return result;
}

TIEBitmap uniform(int width, int height, TIEPixelFormat format, std::uint32_t rgb) {
    TIEBitmap bitmap(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.setPixelRgb(x, y, rgb);
    return bitmap;
}

// The spill folder of every test is a private one.
class PageListTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApp(); }
    // Runs before the test body, so a list built there already sees the private folder.
    void SetUp() override { m_env.set("TMPDIR", m_tmp.path().string()); }

    // Members are destroyed in reverse order, so the environment helper goes first, while the
    // folder still exists.
    leafrun::testing::TempDir m_tmp;
    leafrun::testing::ScopedEnv m_env;
};

TEST_F(PageListTest, AppendAndInsertSelectTheNewEntry) {
    PageList list;
    // -1 stands for no selection, both here and in the case tables below.
    EXPECT_EQ(list.selectedIndex(), -1);
    EXPECT_EQ(list.appendImage(), 0);
    EXPECT_EQ(list.appendImage(), 1);
    EXPECT_EQ(list.selectedIndex(), 1);
    list.setFileName(0, QStringLiteral("a"));
    list.setFileName(1, QStringLiteral("b"));
    // The new entry takes index 1 and pushes "b" to 2.
    EXPECT_EQ(list.insertImage(1), 1);
    EXPECT_EQ(list.selectedIndex(), 1);
    // A position past the end means append: with three entries, 99 gives index 3.
    EXPECT_EQ(list.insertImage(99), 3);
    EXPECT_EQ(list.imageCount(), 4);
    EXPECT_EQ(list.fileName(0), QStringLiteral("a"));
    EXPECT_TRUE(list.fileName(1).isEmpty());
    EXPECT_EQ(list.fileName(2), QStringLiteral("b"));
}

// The calls with a bad index must leave entries and records alone, and the getters must answer
// with empty values.
TEST_F(PageListTest, OutOfRangeIndexesAreIgnored) {
    PageList list;
    fill(list, 2);
    list.setFileName(5, QStringLiteral("x"));
    list.setTopText(-1, QStringLiteral("x"));
    list.setImage(2, uniform(4, 4, TIEPixelFormat::ie8g, 0));
    // params has to return a reference even for a bad index. What is written through it must not
    // reach an entry, nor turn up in a later call with another bad index, which the last check of
    // this test covers.
    list.params(7).TiffPageName = "scratch";
    list.deleteImage(2);
    list.moveImage(-1, 0);
    list.setSelectedIndex(7);
    EXPECT_EQ(names(list), (std::vector<std::string>{"0", "1"}));
    // fill left entry 1 selected, since appending selects the new entry. Setting a selection out
    // of range is therefore not ignored: it clears the selection.
    EXPECT_EQ(list.selectedIndex(), -1);
    EXPECT_TRUE(list.fileName(9).isEmpty());
    EXPECT_TRUE(list.thumbnail(9).isNull());
    EXPECT_EQ(list.bitCount(-3), 0);
    EXPECT_TRUE(list.params(9).TiffPageName.empty());
}

struct DeleteCase {
    const char* name;
    int count;
    int selected;
    int deleted;
    int selectedAfter;
};

void PrintTo(const DeleteCase& c, std::ostream* os) {
    *os << c.name;
}

class PageListDelete : public PageListTest, public ::testing::WithParamInterface<DeleteCase> {};

// Names are original indexes, so the expected order is simply the count without the deleted
// number.
TEST_P(PageListDelete, SelectionFollowsAndTheRecordGoesWithItsEntry) {
    const DeleteCase& c = GetParam();
    PageList list;
    fill(list, c.count);
    list.setSelectedIndex(c.selected);
    list.deleteImage(c.deleted);
    std::vector<std::string> expected;
    for (int i = 0; i < c.count; ++i)
        if (i != c.deleted)
            expected.push_back(std::to_string(i));
    EXPECT_EQ(names(list), expected);
    EXPECT_EQ(list.selectedIndex(), c.selectedAfter);
}

// Deleting the selected entry 1 of 4 moves its successor into index 1, so the number stays while
// the entry changes. Deleting the selected last entry has no successor and steps back from 3 to 2.
// Deleting entry 0 while 2 is selected keeps the same entry selected, now at 1.
INSTANTIATE_TEST_SUITE_P(Table, PageListDelete,
                         ::testing::Values(DeleteCase{"SelectedMiddleGoesToItsSuccessor", 4, 1, 1,
                                                      1},
                                           DeleteCase{"SelectedLastGoesToNewLast", 4, 3, 3, 2},
                                           DeleteCase{"EntryBeforeSelectionShiftsIt", 4, 2, 0, 1},
                                           DeleteCase{"EntryAfterSelectionKeepsIt", 4, 1, 3, 1},
                                           DeleteCase{"OnlyEntryLeavesNoSelection", 1, 0, 0, -1},
                                           DeleteCase{"NoSelectionStaysNone", 3, -1, 1, -1}),
                         [](const auto& row) { return std::string(row.param.name); });

// `to` is the position the entry has after the move, counted once it has been taken out. `order`
// lists the original indexes in their new sequence.
struct MoveCase {
    const char* name;
    int selected;
    int from;
    int to;
    std::vector<std::string> order;
    int selectedAfter;
};

void PrintTo(const MoveCase& c, std::ostream* os) {
    *os << c.name;
}

class PageListMove : public PageListTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(PageListMove, ReordersWithRecordsAndKeepsTheSelectedEntry) {
    const MoveCase& c = GetParam();
    PageList list;
    fill(list, 4);
    // Taken before the move on purpose, and read again after it.
    leafrun::TIOParamsVals* record = &list.params(c.from);
    list.setSelectedIndex(c.selected);
    list.moveImage(c.from, c.to);
    EXPECT_EQ(names(list), c.order);
    EXPECT_EQ(list.selectedIndex(), c.selectedAfter);
    // A reference to a record stays good wherever its entry goes.
    EXPECT_EQ(record->TiffPageName, std::to_string(c.from));
}

// Moving 0 to 2 gives 1, 2, 0, 3, so the entry lands exactly at 2. A target of 4 or 99 is cut to
// the last position, 3. When another entry is selected its index follows: with 2 selected and 0
// moved to the end, the order is 1, 2, 3, 0 and the selected entry is now at 1.
INSTANTIATE_TEST_SUITE_P(
    Table, PageListMove,
    ::testing::Values(MoveCase{"ForwardSelectedMoves", 0, 0, 2, {"1", "2", "0", "3"}, 2},
                      MoveCase{"BackwardSelectedMoves", 3, 3, 1, {"0", "3", "1", "2"}, 1},
                      MoveCase{"BeyondTheEndGoesLast", 1, 1, 4, {"0", "2", "3", "1"}, 3},
                      MoveCase{"FarBeyondTheEndGoesLast", 1, 0, 99, {"1", "2", "3", "0"}, 0},
                      MoveCase{"OtherSelectedShiftsBack", 2, 0, 3, {"1", "2", "3", "0"}, 1},
                      MoveCase{"OtherSelectedShiftsOn", 1, 3, 0, {"3", "0", "1", "2"}, 2},
                      MoveCase{"OtherSelectedOutsideStays", 3, 0, 1, {"1", "0", "2", "3"}, 3},
                      MoveCase{"ThirdBeforeFirst", 0, 2, 0, {"2", "0", "1", "3"}, 1}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(PageListTest, ClearEmptiesTheListAndTheSpillFile) {
    PageList list;
    fill(list, 3);
    list.setImage(1, uniform(300, 400, TIEPixelFormat::ie24RGB, 0x336699));
    QString spill = list.spillFileName();
    ASSERT_FALSE(spill.isEmpty());
    EXPECT_GT(QFile(spill).size(), 0);
    // Created just before clear(), so the signals from filling the list are not counted. The three
    // entries must go with a single notification.
    QSignalSpy layout(&list, &PageList::layoutChanged);
    list.clear();
    EXPECT_EQ(list.imageCount(), 0);
    EXPECT_EQ(list.selectedIndex(), -1);
    EXPECT_EQ(list.decodedCount(), 0);
    EXPECT_EQ(layout.count(), 1);
    // The file is cut to nothing but still exists, so the name read earlier remains valid.
    EXPECT_EQ(QFile(spill).size(), 0);
    // The list is usable again afterwards.
    list.appendImage();
    // Exercises the spill file after it was emptied: dropDecoded forces the new picture to be
    // written and read from the start again.
    list.setImage(0, uniform(30, 40, TIEPixelFormat::ie8g, 0x808080));
    list.dropDecoded();
    EXPECT_EQ(list.thumbnail(0).pixel(5, 5), QColor(128, 128, 128).rgb());
}

// `bitCount` is the depth of the page and `thumbFormat` that of the reduced picture. They differ
// on purpose, since a 16-bit grey page still gives an 8-bit thumbnail.
struct FormatCase {
    const char* name;
    TIEPixelFormat format;
    std::uint32_t rgb;
    int bitCount;
    QImage::Format thumbFormat;
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

class PageListThumbnail : public PageListTest, public ::testing::WithParamInterface<FormatCase> {};

// An A4 page at 300 dpi reduced to the box with its aspect, in the colour it
// had (channel order and 16-bit samples are where reductions go wrong).
TEST_P(PageListThumbnail, FitsTheBoxWithTheColourAndDepthOfThePage) {
    const FormatCase& c = GetParam();
    PageList list;
    int index = list.appendImage();
    list.setImage(index, uniform(2480, 3508, c.format, c.rgb));
    EXPECT_EQ(list.bitCount(index), c.bitCount);
    list.dropDecoded(); // read back from the spill file
    QImage thumb = list.thumbnail(index);
    ASSERT_FALSE(thumb.isNull());
    EXPECT_EQ(thumb.format(), c.thumbFormat);
    // A tall page is limited by the height of the box, so the height must match exactly while the
    // width need only fit. The ratio is allowed 0.01 for rounding to whole pixels.
    EXPECT_EQ(thumb.height(), PageList::thumbnailBox().height());
    EXPECT_LE(thumb.width(), PageList::thumbnailBox().width());
    EXPECT_NEAR(double(thumb.width()) / thumb.height(), 2480.0 / 3508.0, 0.01);
    // Two opposite corners and a point inside, because errors in a reduction often show only at
    // the edges. The mask removes the alpha byte that QImage::pixel puts on top.
    for (QPoint p : {QPoint(0, 0), QPoint(thumb.width() - 1, thumb.height() - 1),
                     QPoint(thumb.width() / 2, thumb.height() / 3)})
        EXPECT_EQ(thumb.pixel(p) & 0xFFFFFF, c.rgb) << p.x() << "," << p.y();
}

// The colour rows use three different channel values, so swapped red and blue would be noticed.
// White and black are both needed for bilevel pages, where an inverted meaning of the bit would
// otherwise pass.
INSTANTIATE_TEST_SUITE_P(
    Table, PageListThumbnail,
    ::testing::Values(
        FormatCase{"BilevelWhite", TIEPixelFormat::ie1g, 0xFFFFFF, 1, QImage::Format_Grayscale8},
        FormatCase{"BilevelBlack", TIEPixelFormat::ie1g, 0x000000, 1, QImage::Format_Grayscale8},
        FormatCase{"Grey8", TIEPixelFormat::ie8g, 0x646464, 8, QImage::Format_Grayscale8},
        FormatCase{"Grey16", TIEPixelFormat::ie16g, 0x9A9A9A, 16, QImage::Format_Grayscale8},
        FormatCase{"Colour24", TIEPixelFormat::ie24RGB, 0xC01020, 24, QImage::Format_RGB888},
        FormatCase{"Colour48", TIEPixelFormat::ie48RGB, 0x2040E0, 48, QImage::Format_RGB888}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(PageListTest, BilevelPagesBecomeAntialiasedGrey) {
    // Alternate black and white columns (ten to a thumbnail column), and a
    // black left half in another page.
    TIEBitmap stripes(1600, 2000, TIEPixelFormat::ie1g);
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = 0; x < stripes.width(); ++x)
            stripes.setPixelRgb(x, y, x % 2 ? 0xFFFFFF : 0);
    QImage thumb = PageList::makeThumbnail(stripes);
    ASSERT_FALSE(thumb.isNull());
    // Equal shares of 0 and 255 average to 127.5, so 128 with a tolerance of 1 accepts either
    // rounding. Picking single pixels instead of averaging would give 0 or 255.
    for (int x = 0; x < thumb.width(); x += 7)
        EXPECT_NEAR(qGray(thumb.pixel(x, thumb.height() / 2)), 128, 1) << x;

    TIEBitmap half(800, 1000, TIEPixelFormat::ie1g);
    // Sets all the bits, which is white in a bilevel page, so only the left 400 of the 800 columns
    // need to be drawn.
    half.fill(0xFF);
    for (int y = 0; y < half.height(); ++y)
        for (int x = 0; x < 400; ++x)
            half.setPixelRgb(x, y, 0);
    thumb = PageList::makeThumbnail(half);
    EXPECT_EQ(qGray(thumb.pixel(0, 10)), 0);
    EXPECT_EQ(qGray(thumb.pixel(thumb.width() - 1, 10)), 255);
}

TEST_F(PageListTest, VeryTallPagesAverageEveryRow) {
    // Hundreds of rows to a thumbnail row: the sums must not overflow.
    struct Strip {
        TIEPixelFormat format;
        std::uint32_t top, bottom;
    };
    for (Strip c :
         {Strip{TIEPixelFormat::ie1g, 0xFFFFFF, 0}, Strip{TIEPixelFormat::ie8g, 0xF0F0F0, 0x101010},
          Strip{TIEPixelFormat::ie24RGB, 0xF0F0F0, 0x101010}}) {
        // With hundreds of rows to one thumbnail row, nine columns scale to less than one pixel.
        // The checks at x = 0 therefore also need the reduction to keep at least one column.
        TIEBitmap strip(9, 90000, c.format);
        for (int y = 0; y < strip.height(); ++y)
            for (int x = 0; x < strip.width(); ++x)
                strip.setPixelRgb(x, y, y < 45000 ? c.top : c.bottom);
        QImage thumb = PageList::makeThumbnail(strip);
        ASSERT_EQ(thumb.height(), PageList::thumbnailBox().height());
        // The colours have equal channels, so qGray returns the channel value, 240 for 0xF0F0F0.
        // The first and last thumbnail rows lie wholly inside one half of the page, so no mixed
        // value is expected.
        EXPECT_EQ(qGray(thumb.pixel(0, 0)), qGray(static_cast<QRgb>(c.top)));
        EXPECT_EQ(qGray(thumb.pixel(0, thumb.height() - 1)), qGray(static_cast<QRgb>(c.bottom)));
    }
}

// The reduction only ever shrinks: a page that already fits the box keeps its pixel size.
TEST_F(PageListTest, SmallPagesAreNotEnlarged) {
    QImage thumb = PageList::makeThumbnail(uniform(40, 30, TIEPixelFormat::ie24RGB, 0x102030));
    EXPECT_EQ(thumb.size(), QSize(40, 30));
}

TEST_F(PageListTest, SpillFileIsPrivateInTheTemporaryFolderAndGoesWithTheList) {
    // Declared outside the block so that the name outlives the list, whose destructor has to
    // remove the file.
    std::string spill;
    {
        PageList list;
        fill(list, 2);
        // Two pages of different depth, so that their records differ and reading one in place of
        // the other would show.
        list.setImage(0, uniform(600, 800, TIEPixelFormat::ie24RGB, 0x00FF00));
        list.setImage(1, uniform(600, 800, TIEPixelFormat::ie1g, 0));
        spill = list.spillFileName().toStdString();
        ASSERT_FALSE(spill.empty());
        EXPECT_EQ(std::filesystem::path(spill).parent_path(), m_tmp.path());
        struct stat info {};
        ASSERT_EQ(::stat(spill.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_GT(info.st_size, 0);
        // Nothing decoded is needed to get the pictures back.
        list.dropDecoded();
        EXPECT_EQ(list.thumbnail(0).pixel(3, 3) & 0xFFFFFF, 0x00FF00u);
        EXPECT_EQ(list.thumbnail(1).pixel(3, 3) & 0xFFFFFF, 0u);
    }
    EXPECT_FALSE(std::filesystem::exists(spill));
}

TEST_F(PageListTest, DeletedRecordsAreSqueezedOutOfTheSpillFile) {
    // Noise does not compress: about 100 KB a record, 12 MB for 120 pages.
    PageList list;
    // A fixed seed gives the same noise on each run, so a failure can be repeated.
    std::uint32_t seed = 1;
    std::vector<QImage> kept;
    for (int i = 0; i < 120; ++i) {
        TIEBitmap noise(160, 208, TIEPixelFormat::ie24RGB);
        for (int y = 0; y < noise.height(); ++y)
            for (std::size_t k = 0; k < noise.usedRowBytes(); ++k) {
                seed = seed * 1664525u + 1013904223u;
                // Takes the top byte because the low bits of a linear congruential generator
                // repeat after short periods and could compress.
                noise.scanline(y)[k] = static_cast<std::uint8_t>(seed >> 24);
            }
        list.appendImage();
        list.setImage(i, noise);
        // Made directly from the bitmap, without the list, so it is an independent record of what
        // must be read back later.
        kept.push_back(PageList::makeThumbnail(noise));
    }
    // Measured before the deletes, as the size to compare with. One page is 160 * 208 * 3 = 99,840
    // bytes and 120 of them are 11,980,800, which is above the 10,485,760 checked next.
    qint64 full = QFile(list.spillFileName()).size();
    EXPECT_GT(full, 10 << 20);
    // Keep every tenth page; the others go.
    for (int i = 119; i >= 0; --i)
        if (i % 10 != 3)
            list.deleteImage(i);
    // The loop deletes from the end, so indexes still to be visited do not shift. Pages 3, 13 and
    // so on up to 113 remain, which makes twelve.
    ASSERT_EQ(list.imageCount(), 12);
    // Twelve records need about a tenth of the space. The bound of one half leaves the list free
    // to squeeze now and then instead of after each delete.
    EXPECT_LT(QFile(list.spillFileName()).size(), full / 2);
    for (int i = 0; i < 12; ++i) {
        // Entry i was page i * 10 + 3, so entry 5 must show page 53. A record moved inside the
        // file without its position being updated would give the wrong picture here.
        EXPECT_EQ(list.thumbnail(i), kept[static_cast<std::size_t>(i * 10 + 3)]) << i;
        // Not pending means that the picture came from the list's own store and is not being
        // remade.
        EXPECT_FALSE(list.thumbnailPending(i)) << i;
    }
}

TEST_F(PageListTest, WithoutAWritableFolderThumbnailsStayInMemory) {
    // The folder does not exist, so no spill file can be created there. It has to be set before
    // the list is built.
    m_env.set("TMPDIR", (m_tmp.path() / "missing").string());
    PageList list;
    list.appendImage();
    list.setImage(0, uniform(300, 300, TIEPixelFormat::ie8g, 0x202020));
    EXPECT_TRUE(list.spillFileName().isEmpty());
    // With no spill file the copy in memory is the only one, so this call must not discard it.
    list.dropDecoded();
    EXPECT_EQ(qGray(list.thumbnail(0).pixel(1, 1)), 0x20);
}

// A page file written with libtiff: 24-bit colour, left half red, right blue.
void writePageFile(const std::string& name, int width, int height) {
    // Starts as zeros, so the green samples never need to be set. Only a single row is built,
    // since the picture does not change from top to bottom.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
    for (int x = 0; x < width; ++x) {
        bool left = x < width / 2;
        row[static_cast<std::size_t>(x) * 3] = left ? 255 : 0;
        row[static_cast<std::size_t>(x) * 3 + 2] = left ? 0 : 255;
    }
    leafrun::testing::writeTiffWithLibtiff(name, width, height, 3, row);
}

// Covers the whole repair: the loss is noticed on reading, a placeholder is shown, the page file
// is read in the background of the test's own steps, and the result is stored again.
TEST_F(PageListTest, ALostSpillRecordIsRemadeFromThePageFile) {
    std::string pageFile = m_tmp.file("page.tif");
    writePageFile(pageFile, 400, 500);
    PageList list;
    fill(list, 2);
    list.setFileName(1, QString::fromStdString(pageFile));
    // Must be the same picture as the one in the page file, because the remade thumbnail is
    // compared with the one derived from this bitmap.
    TIEBitmap full(400, 500, TIEPixelFormat::ie24RGB);
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 400; ++x)
            full.setPixelRgb(x, y, x < 200 ? 0xFF0000 : 0x0000FF);
    list.setImage(1, full);
    QImage before = list.thumbnail(1);

    // Something (a cleaner of the temporary folder) cut the spill file.
    ASSERT_TRUE(QFile::resize(list.spillFileName(), 0));
    // Without this the thumbnail would be answered from memory and the loss would not be noticed.
    list.dropDecoded();
    // Has to exist before the call that starts the repair, so that its signal cannot be missed.
    QSignalSpy changed(&list, &PageList::entryChanged);
    QImage placeholder = list.thumbnail(1);
    EXPECT_TRUE(list.thumbnailPending(1));
    // The placeholder keeps the size of the lost thumbnail, so a view does not have to lay out its
    // cells again.
    EXPECT_EQ(placeholder.size(), before.size());
    EXPECT_NE(placeholder, before);
    // The entry moves while it is being remade; the result finds it anyway.
    list.moveImage(1, 0);
    ASSERT_TRUE(changed.wait(10000));
    // The signal must carry the index at the time of delivery. The repair was asked for at index
    // 1, and the entry stands at 0 by now.
    EXPECT_EQ(changed.last().at(0).toInt(), 0);
    EXPECT_FALSE(list.thumbnailPending(0));
    EXPECT_EQ(list.thumbnail(0), before);
    // ... and it is stored again: readable once more without the page file.
    std::filesystem::remove(pageFile);
    // Memory and page file are both gone at this point, so an equal picture can only come from the
    // spill file.
    list.dropDecoded();
    EXPECT_EQ(list.thumbnail(0), before);
}

// The named file is never created, so the repair has to fail.
TEST_F(PageListTest, ALostRecordWithoutItsPageFileKeepsThePlaceholder) {
    PageList list;
    fill(list, 1);
    list.setFileName(0, QString::fromStdString(m_tmp.file("gone.tif")));
    list.setImage(0, uniform(100, 100, TIEPixelFormat::ie8g, 0));
    ASSERT_TRUE(QFile::resize(list.spillFileName(), 0));
    list.dropDecoded();
    QSignalSpy changed(&list, &PageList::entryChanged);
    QImage placeholder = list.thumbnail(0);
    // A failed repair must still be announced. It also has to end the pending state, or the entry
    // would seem to be loading for ever.
    ASSERT_TRUE(changed.wait(10000));
    EXPECT_FALSE(list.thumbnailPending(0));
    EXPECT_EQ(list.thumbnail(0), placeholder);
    EXPECT_FALSE(placeholder.isNull());
}

// The bound is the sum of both settings: 10 visible cells and 5 cached ones allow 15 decoded
// thumbnails for 60 pages.
TEST_F(PageListTest, DecodedThumbnailsNeverExceedTheVisibleCellsPlusTheCache) {
    PageList list;
    list.setVisibleCells(10);
    list.setImageCacheSize(5);
    for (int i = 0; i < 60; ++i) {
        list.appendImage();
        // Page i is filled with grey level i, for example 59 with 0x3B3B3B, so a thumbnail read
        // for the wrong page is recognised by its value.
        list.setImage(
            i, uniform(60, 80, TIEPixelFormat::ie8g, static_cast<std::uint32_t>(i) * 0x010101));
    }
    // Leaves out whatever was decoded while the pages were added, so the peak describes the
    // reading below.
    list.resetPeakDecoded();
    // At most 15 of 60 can be held, so the repeated rounds force thumbnails out and back in from
    // the spill file.
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 60; ++i)
            EXPECT_EQ(qGray(list.thumbnail(i).pixel(1, 1)), i);
    EXPECT_EQ(list.decodedCount(), 15);
    EXPECT_EQ(list.peakDecodedCount(), 15);
    // A smaller cache gives memory back at once.
    list.setImageCacheSize(0);
    // Only the 10 visible cells count now, and the reduction must not wait for the next thumbnail
    // to be read.
    EXPECT_EQ(list.decodedCount(), 10);
}

TEST_F(PageListTest, SeveralSelectedEntriesFollowMovesAndDeletes) {
    PageList list;
    fill(list, 6);
    // The second argument names the current entry within the selection. Index 9 does not exist and
    // is dropped without affecting the others.
    list.setSelectedIndexes({1, 3, 4, 9}, 3);
    EXPECT_EQ(list.selectedIndexes(), (QList<int>{1, 3, 4}));
    EXPECT_EQ(list.selectedIndex(), 3);
    EXPECT_EQ(list.selectedCount(), 3);
    EXPECT_FALSE(list.isSelected(0));

    list.moveImage(4, 0); // "4" goes first and stays selected
    // Entry "4" is now at 0, and "1" and "3" have each moved up by one, to 2 and 4.
    EXPECT_EQ(list.selectedIndexes(), (QList<int>{0, 2, 4}));
    EXPECT_EQ(list.fileName(list.selectedIndex()), QStringLiteral("3"));
    list.deleteImage(2); // "1"
    // "4" stays at 0 and "3" slides from 4 to 3. The deleted entry simply leaves the selection,
    // since it was not the current one.
    EXPECT_EQ(list.selectedIndexes(), (QList<int>{0, 3}));

    // Ctrl+click: out and in again; taking out the current one moves the
    // current entry to the nearest selected one.
    list.toggleSelected(3);
    EXPECT_EQ(list.selectedIndexes(), (QList<int>{0}));
    EXPECT_EQ(list.selectedIndex(), 0);
    list.toggleSelected(2);
    EXPECT_EQ(list.selectedIndexes(), (QList<int>{0, 2}));
    // Toggling an entry in makes it the current one.
    EXPECT_EQ(list.selectedIndex(), 2);
    // Taking out 0 leaves 2 selected and current. Taking out 2 then empties the selection, so the
    // current index falls back to -1.
    list.toggleSelected(0);
    list.toggleSelected(2);
    EXPECT_EQ(list.selectedIndex(), -1);
    EXPECT_TRUE(list.selectedIndexes().isEmpty());

    // A plain selection, and a new entry, select one entry alone.
    list.setSelectedIndexes({0, 1, 2}, 0);
    QSignalSpy changed(&list, &PageList::selectionChanged);
    // Entry 0 is already the current one. Comparing only the current index would return early and
    // leave 1 and 2 selected.
    list.setSelectedIndex(0);
    EXPECT_EQ(list.selectedIndexes(), (QList<int>{0}));
    EXPECT_EQ(changed.count(), 1) << "releasing the others is a selection change";
    list.setSelectedIndexes({0, 1}, 1);
    list.appendImage();
    EXPECT_EQ(list.selectedIndexes(), (QList<int>{list.imageCount() - 1}));
}

} // namespace
