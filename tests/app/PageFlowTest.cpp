// The page operations of the main window, driven through the real window
// offscreen: pages enter through the engine's AddPage, the popup entries are
// triggered as the user would, questions are answered by the fake dialog
// service, and the page files are checked on disk with libtiff.

#include "app/Startup.h"
#include "app/uMain.h"
#include "app/uShellUtils.h"
#include "app/uVuzAruv.h"
#include "document/PageHistory.h"
#include "document/PageList.h"
#include "document/TempFile.h"
#include "tests/common/FileSizeLimit.h"
#include "tests/common/Files.h"
#include "tests/common/MainWindowFixture.h"
#include "tests/common/PageBitmaps.h"
#include "tests/common/PageFileRecord.h"
#include "tests/common/QtPrinting.h"
#include "tests/common/TempDir.h"
#include "tests/common/TiffFacts.h"
#include "widgets/FakeDialogService.h"
#include "widgets/ImageAdjustDialog.h"
#include "widgets/RadioGroup.h"
#include "widgets/ThumbnailGrid.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;
using leafrun::FakeDialogService;
using leafrun::TIEBitmap;
using leafrun::TIEPixelFormat;
using leafrun::TIOParamsVals;

namespace {

// Takes the list by value, so the caller's order survives. Tests need this because pageFilesOnDisk
// returns names sorted, while addPages returns them in page order; without it a comparison would
// depend on the generated file names.
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

// Flips the low 24 bits and keeps the top byte, which holds alpha in libtiff's ABGR words. For
// example 0xFF0000FF becomes 0xFFFFFF00: opaque before and after, with the three colour bytes
// inverted.
std::uint32_t negative(std::uint32_t abgr) {
    return (abgr & 0xFF000000u) | (~abgr & 0x00FFFFFFu);
}

// A page whose pixels tell pages apart: bands whose width depends on `seed`.
TIEBitmap pagePicture(TIEPixelFormat format, int seed, int width = 150, int height = 110) {
    // The seed changes both the band argument and one colour. Seed 0 gives 3 and 0x103070, seed 1
    // gives 4 and 0x203070. Seeds up to 14 keep the colour within 24 bits (0xF03070); 15 would
    // carry into the byte above.
    return leafrun::testing::bandedPage(format, width, height, 3 + seed, 4, 0xF0E0D0u,
                                        0x103070u + 0x100000u * std::uint32_t(seed));
}

using leafrun::testing::fileBytes;
using leafrun::testing::FileSizeLimit;
using leafrun::testing::pageFileRecord;
using leafrun::testing::TiffFacts;
using leafrun::testing::tiffFacts;

// Fixture for the window tests. It keeps no page state of its own: its helpers ask the engine, the
// grid or the disk again at each call, so a test can compare before and after by calling the same
// helper twice. start() has to run before the others.
class PageFlowTest : public leafrun::testing::MainWindowFixture {
protected:
    // Starts the program and shows the page configuration page.
    TfrmMain& start() {
        // The qualified name is needed: this start() hides the base one, and a plain call would
        // recurse without end.
        TfrmMain& window = MainWindowFixture::start();
        EXPECT_NE(window.Engine(), nullptr);
        openPage(2);
        return window;
    }

    // Goes through the grid at each call instead of storing the pointer, so it needs a running
    // window and is of no use once the windows are reset.
    leafrun::PageList& pages() { return *grid().pageList(); }
    QAction* action(const char* name) { return find<QAction>(name); }

    // Adds pages as scanning and import do, then renumbers; returns their
    // page file names in order.
    QStringList addPages(const std::vector<TIEPixelFormat>& formats) {
        // The names collected here serve the tests as page identities. Moves, deletes and rewrites
        // are checked against them, because a page keeps its file name while its index and caption
        // change.
        QStringList names;
        for (std::size_t i = 0; i < formats.size(); ++i) {
            // The loop index is the seed, so two pages of the same format still differ in their
            // pixels. The name is read through the index AddPage returns, not through an assumed
            // position.
            const int index =
                engine().AddPage(pagePicture(formats[i], int(i)), pageFileRecord(formats[i]));
            names << pages().fileName(index);
        }
        // Captions such as "Page 1" depend on position, so numbering runs once, after the last
        // page is in.
        engine().RenumberPages();
        // The pages came in through the engine and not through a window command, so the document
        // buttons are brought up to date here.
        frmMain->UpdateDocumentButtons();
        return names;
    }

    // Reads the page order as file names. This shows which page sits where, which captions cannot,
    // since they are renumbered after a change and read the same for different orders.
    QStringList fileOrder() {
        QStringList names;
        for (int i = 0; i < pages().imageCount(); ++i)
            names << pages().fileName(i);
        return names;
    }

    // Reads the visible labels in grid order; together with fileOrder it shows that a change moved
    // the pages and renumbered them too.
    QStringList captions() {
        QStringList texts;
        for (int i = 0; i < pages().imageCount(); ++i)
            texts << pages().topText(i);
        return texts;
    }

    // Page files now in the private temporary folder.
    QStringList pageFilesOnDisk() {
        // Returns full paths, so the result can be compared directly with the names from
        // pages().fileName().
        QStringList names;
        for (const auto& entry : fs::directory_iterator(path("tmp"))) {
            const std::string base = entry.path().filename().string();
            // rfind with position 0 can match only at the start, so this is a prefix test. Files
            // with other names in the folder are left out of the list.
            if (base.rfind("~TM", 0) == 0)
                names << QString::fromStdString(entry.path().string());
        }
        // A directory iterator gives entries in no defined order, so the list is sorted before it
        // is compared.
        names.sort();
        return names;
    }
    // Files the undo history keeps: pages deleted and earlier versions.
    QStringList heldForUndo() {
        // Sorted like pageFilesOnDisk, so the two lists can be compared directly when the held
        // files are the ones left on disk.
        QStringList names = engine().History().heldFiles();
        names.sort();
        return names;
    }

    // Sends a real click to the viewport, since cellRect is used here in viewport coordinates.
    // Selection and the menu state that depends on it are then updated by the window's own
    // handlers.
    void clickCell(int index) {
        QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, grid().cellRect(index).center());
    }

    // Selects a page by clicking it and runs a popup entry.
    void run(const char* entry) {
        // Acts on whatever page is selected now, so clickCell comes first. A dialog opened by the
        // entry runs inside trigger(), so its answer must be prepared before this call. The ASSERT
        // leaves run() but not the calling test, which carries on after a disabled entry has been
        // reported.
        QAction* a = action(entry);
        ASSERT_TRUE(a->isEnabled()) << entry;
        a->trigger();
    }

    // Answers the next adjust dialog: brightens the page and presses OK, or
    // presses Cancel. Returns a flag that tells whether the dialog came.
    std::shared_ptr<bool> answerAdjust(bool ok) {
        // A brightness change is enough to alter both pixels and thumbnail, which lets the caller
        // tell OK from Cancel.
        leafrun::ImageAdjustments brighter;
        brighter.brightness = 40;
        return answerAdjust(ok, brighter);
    }
    // Must be called before the entry is run. The modal dialog blocks the test inside trigger(),
    // so the answer is left in a timer that fires once the dialog's own event loop is running. If
    // events are processed earlier, no dialog is found and the flag stays false.
    std::shared_ptr<bool> answerAdjust(bool ok, const leafrun::ImageAdjustments& settings) {
        // The flag is shared because the timer's lambda runs after this function has returned; a
        // reference to a local would dangle by then.
        auto shown = std::make_shared<bool>(false);
        QTimer::singleShot(0, [shown, ok, settings] {
            auto* dialog =
                qobject_cast<leafrun::ImageAdjustDialog*>(QApplication::activeModalWidget());
            // A different modal widget is left alone, and the flag stays false so the caller's
            // check fails.
            if (dialog == nullptr || dialog->objectName() != QStringLiteral("ImageAdjustDialog"))
                return;
            *shown = true;
            // Settings are entered before Cancel as well, so the cancel case shows that changed
            // settings are dropped and not merely that an untouched dialog does nothing.
            dialog->setSettings(settings);
            auto* button = dialog->findChild<QAbstractButton*>(ok ? QStringLiteral("btnOK")
                                                                  : QStringLiteral("btnCancel"));
            // Without the button the dialog is rejected instead, because a dialog left open would
            // keep trigger() from returning and hang the test.
            if (button != nullptr)
                button->click();
            else
                dialog->reject();
        });
        return shown;
    }

    // Returns the error texts the fake has recorded up to now, in call order. They add up over a
    // test, so a size of 1 means one error since the fake began recording, not one since the last
    // action.
    QStringList errors() {
        QStringList texts;
        for (const auto& call : m_fake.calls(FakeDialogService::Kind::Error))
            texts << call.text;
        return texts;
    }
};

// The captions expected for three pages in whatever order, since numbering follows position and
// not the page.
const QStringList kThreeCaptions = {QStringLiteral("Page 1"), QStringLiteral("Page 2"),
                                    QStringLiteral("Page 3")};

// ---- Adding pages ------------------------------------------------------------

TEST_F(PageFlowTest, AddedPagesGetTheirOwnPrivateFilesInTheRecordsForm) {
    start();
    const QStringList names = addPages({TIEPixelFormat::ie1g, TIEPixelFormat::ie24RGB});
    ASSERT_EQ(names.size(), 2);
    EXPECT_NE(names[0], names[1]);
    // Equality, not just inclusion: adding pages must leave no further page file behind.
    EXPECT_EQ(pageFilesOnDisk(), sorted(names));
    // The page added last is the selected one.
    EXPECT_EQ(pages().selectedIndex(), 1);
    EXPECT_EQ(captions(), QStringList({QStringLiteral("Page 1"), QStringLiteral("Page 2")}));
    EXPECT_EQ(pages().bitCount(0), 1);
    EXPECT_EQ(pages().bitCount(1), 24);

    // Bits are per sample here, unlike bitCount, which is per pixel: the 24-bit page is stored as
    // 3 samples of 8 bits.
    const struct {
        int bits, samples, compression;
    } expected[] = {{1, 1, COMPRESSION_CCITTFAX4}, {8, 3, COMPRESSION_NONE}};
    for (int i = 0; i < 2; ++i) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(names[i]).constData(), &st), 0);
        // Masking with 0777 drops the file type bits; what remains must be read and write for the
        // owner and nothing for group or others.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        TIFF* tif = TIFFOpen(QFile::encodeName(names[i]).constData(), "r");
        ASSERT_NE(tif, nullptr);
        std::uint16_t bits = 0, samples = 0, compression = 0;
        // The defaulted getter supplies the TIFF default of 1 when a writer left the tag out, so a
        // bilevel file without explicit tags still reads as 1 bit and 1 sample.
        TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
        EXPECT_EQ(TIFFNumberOfDirectories(tif), 1);
        TIFFClose(tif);
        EXPECT_EQ(bits, expected[i].bits);
        EXPECT_EQ(samples, expected[i].samples);
        EXPECT_EQ(compression, expected[i].compression);
    }
}

TEST_F(PageFlowTest, AddPageInAnUnusableTemporaryFolderAddsNothing) {
    start();
    addPages({TIEPixelFormat::ie8g});
    const std::string folder = path("tmp/gone");
    // Changed only after the first page is in, so that page has its file in the usable folder and
    // the failure concerns the second page alone.
    qputenv("TMPDIR", QByteArray::fromStdString(folder));
    try {
        // The error must leave AddPage as a TempFileError whose text names the folder. A return
        // without an exception reaches FAIL, and another exception type is not caught here and
        // fails the test too.
        engine().AddPage(pagePicture(TIEPixelFormat::ie24RGB, 1), {});
        FAIL() << "no error";
    } catch (const leafrun::TempFileError& error) {
        EXPECT_NE(std::string(error.what()).find(folder), std::string::npos) << error.what();
    }
    // The failed call must not leave a half-added page in the list or a file beside the first
    // page's.
    EXPECT_EQ(pages().imageCount(), 1);
    EXPECT_EQ(pageFilesOnDisk().size(), 1);
}

// ---- Delete ------------------------------------------------------------------

TEST_F(PageFlowTest, DeletingTheOnlyPageLeavesNothing) {
    start();
    addPages({TIEPixelFormat::ie24RGB});
    clickCell(0);
    // The answer is queued first, because the question is asked while run() is still executing.
    m_fake.answerConfirmation(true);
    run("btnDelete");

    const auto asked = m_fake.calls(FakeDialogService::Kind::Confirmation);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, QStringLiteral("Page 1 will be deleted. Continue ?"));
    EXPECT_EQ(pages().imageCount(), 0);
    // -1 stands for no selection, the one possible value when the list is empty.
    EXPECT_EQ(pages().selectedIndex(), -1);
    // The file stays only while Undo can bring the page back.
    EXPECT_EQ(pageFilesOnDisk(), heldForUndo());
    // Once the history is cleared nothing refers to the deleted page any more, so its file has to
    // go too.
    engine().ClearHistory();
    EXPECT_TRUE(pageFilesOnDisk().isEmpty());
    EXPECT_FALSE(find<QPushButton>("btnSaveSession")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("btnDone")->isEnabled());
    EXPECT_FALSE(action("btnDelete")->isEnabled());
}

// One row of the delete test. Indexes are zero-based; the last field names the page by its old
// index, so the test can look up the file expected at the new selection.
struct DeleteCase {
    const char* name;
    int deleted;
    int selectedAfter;   // index
    int selectedPageWas; // index before the delete
};

// GoogleTest finds this overload through the namespace of the type. Without it a failure would
// print the row as raw bytes.
void PrintTo(const DeleteCase& row, std::ostream* out) {
    *out << row.name;
}

class PageFlowDelete : public PageFlowTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(PageFlowDelete, SelectsThePageThatTookThePlaceAndRenumbers) {
    start();
    const QStringList names =
        addPages({TIEPixelFormat::ie24RGB, TIEPixelFormat::ie8g, TIEPixelFormat::ie1g});
    const DeleteCase& c = GetParam();
    clickCell(c.deleted);
    m_fake.answerConfirmation(true);
    run("btnDelete");

    // The question uses the one-based page number, hence the added 1.
    EXPECT_EQ(m_fake.calls(FakeDialogService::Kind::Confirmation)[0].text,
              QStringLiteral("Page %1 will be deleted. Continue ?").arg(c.deleted + 1));
    EXPECT_EQ(pages().imageCount(), 2);
    EXPECT_EQ(pages().selectedIndex(), c.selectedAfter);
    EXPECT_EQ(pages().fileName(c.selectedAfter), names[c.selectedPageWas]);
    EXPECT_EQ(captions(), QStringList({QStringLiteral("Page 1"), QStringLiteral("Page 2")}));
    // The deleted page's file is held for undo and nothing else is, so deleting leaves the other
    // two pages' files out of the history.
    EXPECT_EQ(heldForUndo(), QStringList{names[c.deleted]});
    engine().ClearHistory();
    EXPECT_FALSE(QFile::exists(names[c.deleted]));
    EXPECT_EQ(pageFilesOnDisk().size(), 2);
}

// The selection stays at the same index, where the next page has moved up: deleting index 1 of 0,
// 1, 2 selects index 1, which was page index 2. Deleting the last page has no successor, so the
// selection falls back from 2 to 1.
const DeleteCase kDeletes[] = {
    {"LastPage", 2, 1, 1},
    {"MiddlePage", 1, 1, 2},
    {"FirstPage", 0, 0, 1},
};

// GoogleTest accepts only letters, digits and underscores in these names, so the row names must
// keep to that and stay unique.
INSTANTIATE_TEST_SUITE_P(Pages, PageFlowDelete, ::testing::ValuesIn(kDeletes),
                         [](const auto& row) { return std::string(row.param.name); });

// The refused question must leave order and files untouched; comparing file names and not captions
// makes a swapped page visible.
TEST_F(PageFlowTest, AnsweringNoToTheDeleteQuestionKeepsThePage) {
    start();
    const QStringList names = addPages({TIEPixelFormat::ie24RGB, TIEPixelFormat::ie8g});
    clickCell(0);
    m_fake.answerConfirmation(false);
    run("btnDelete");
    EXPECT_EQ(fileOrder(), names);
    EXPECT_EQ(pageFilesOnDisk().size(), 2);
}

// ---- Reordering --------------------------------------------------------------

TEST_F(PageFlowTest, MoveThirdPageToFirstGivesThreeOneTwo) {
    start();
    const QStringList names =
        addPages({TIEPixelFormat::ie24RGB, TIEPixelFormat::ie8g, TIEPixelFormat::ie1g});
    clickCell(2);
    run("Cut1");
    // The pending move is stored as an index, so operations that shift pages have to adjust it;
    // the tests further down check that.
    EXPECT_EQ(frmMain->PendingMoveIndex, 2);
    EXPECT_TRUE(action("Paste1")->isEnabled());
    EXPECT_FALSE(action("btnDrag")->isEnabled());
    // An ASSERT, because the next line dereferences the cursor.
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::PointingHandCursor);

    clickCell(0);
    // The click runs the menu rule; Drag mode stays off while the move waits.
    EXPECT_FALSE(action("btnDrag")->isEnabled());
    run("Paste1");

    // Taking index 2 out and putting it at index 0 shifts the other two down by one place and
    // keeps their mutual order.
    EXPECT_EQ(fileOrder(), QStringList({names[2], names[0], names[1]}));
    EXPECT_EQ(captions(), kThreeCaptions);
    EXPECT_EQ(frmMain->PendingMoveIndex, -1);
    EXPECT_FALSE(action("Paste1")->isEnabled());
    EXPECT_TRUE(action("btnDrag")->isEnabled());
    // Override cursors form a stack in Qt, so a null result shows that each one set for the move
    // was also restored.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(PageFlowTest, DoubleClickDuringAPendingMoveCompletesIt) {
    start();
    const QStringList names = addPages({TIEPixelFormat::ie24RGB, TIEPixelFormat::ie8g});
    clickCell(0);
    run("Cut1");
    QSignalSpy spy(&grid(), &leafrun::ThumbnailGrid::doubleClicked);
    // Press and release come before the double-click event, as in a real double click, so the
    // single click is handled during the pending move as well. The signal must still arrive once.
    QTest::mousePress(grid().viewport(), Qt::LeftButton, {}, grid().cellRect(1).center());
    QTest::mouseRelease(grid().viewport(), Qt::LeftButton, {}, grid().cellRect(1).center());
    QTest::mouseDClick(grid().viewport(), Qt::LeftButton, {}, grid().cellRect(1).center());
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(fileOrder(), QStringList({names[1], names[0]}));
    EXPECT_EQ(frmMain->PendingMoveIndex, -1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(PageFlowTest, PendingMoveFollowsItsPageWhenAnEarlierPageIsDeleted) {
    start();
    const QStringList names = addPages({TIEPixelFormat::ie24RGB, TIEPixelFormat::ie8g,
                                        TIEPixelFormat::ie1g, TIEPixelFormat::ie24RGB});
    clickCell(2);
    run("Cut1");
    clickCell(0);
    m_fake.answerConfirmation(true);
    run("btnDelete");
    // Deleting index 0 moves the cut page from index 2 to 1, and the stored index has to follow.
    EXPECT_EQ(frmMain->PendingMoveIndex, 1);
    EXPECT_TRUE(action("Paste1")->isEnabled());

    // The list is now old pages 1, 2, 3 by index. Moving index 1 to 2 gives 1, 3, 2. An index left
    // at 2 would have picked old page 3 and changed nothing.
    clickCell(2);
    run("Paste1");
    // Page 3 of the old numbering went to the end, not page 4.
    EXPECT_EQ(fileOrder(), QStringList({names[1], names[3], names[2]}));
    EXPECT_EQ(captions(), kThreeCaptions);
}

TEST_F(PageFlowTest, DeletingThePendingPageEndsTheMove) {
    start();
    const QStringList names =
        addPages({TIEPixelFormat::ie24RGB, TIEPixelFormat::ie8g, TIEPixelFormat::ie1g});
    clickCell(1);
    run("Cut1");
    m_fake.answerConfirmation(true);
    run("btnDelete");
    // No page is left to paste, so the index, Paste, Drag mode and the cursor all have to return
    // to their idle state together.
    EXPECT_EQ(frmMain->PendingMoveIndex, -1);
    EXPECT_FALSE(action("Paste1")->isEnabled());
    EXPECT_TRUE(action("btnDrag")->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(fileOrder(), QStringList({names[0], names[2]}));
}

TEST_F(PageFlowTest, PendingMoveFollowsItsPageThroughAMouseDrag) {
    start();
    const QStringList names = addPages({TIEPixelFormat::ie24RGB, TIEPixelFormat::ie8g,
                                        TIEPixelFormat::ie1g, TIEPixelFormat::ie24RGB});
    clickCell(1);
    run("Cut1");
    // Page 1 is carried with the mouse past the pending page 2 to the end.
    const QPoint press = grid().cellRect(0).center();
    const QPoint drop = grid().cellRect(3).center();
    QTest::mousePress(grid().viewport(), Qt::LeftButton, {}, press);
    // The 40-pixel first step is longer than Qt's default start-drag distance of 10, so a drag
    // that waits for that distance has begun before the jump to the target.
    QTest::mouseMove(grid().viewport(), press + QPoint(40, 0));
    QTest::mouseMove(grid().viewport(), drop);
    QTest::mouseRelease(grid().viewport(), Qt::LeftButton, {}, drop);
    // Fatal on a mismatch, because the index checks and the paste below make sense only from this
    // order.
    ASSERT_EQ(fileOrder(), QStringList({names[1], names[2], names[3], names[0]}));
    // Page index 0 left its place in front of the pending page, so the pending index drops from 1
    // to 0.
    EXPECT_EQ(frmMain->PendingMoveIndex, 0);

    // From the order 1, 2, 3, 0 the page at index 0 goes to index 2, which gives 2, 3, 1, 0.
    clickCell(2);
    run("Paste1");
    EXPECT_EQ(fileOrder(), QStringList({names[2], names[3], names[1], names[0]}));
}

TEST_F(PageFlowTest, OnlyAThumbnailGridIsAcceptedAsDragSource) {
    start();
    addPages({TIEPixelFormat::ie24RGB});
    QObject stranger;
    // The flag starts as the opposite of the expected answer in both halves, so a handler that
    // left it alone would be noticed.
    bool accept = true;
    Q_EMIT grid().dragOver(&stranger, 0, &accept);
    EXPECT_FALSE(accept);
    accept = false;
    Q_EMIT grid().dragOver(&grid(), 0, &accept);
    EXPECT_TRUE(accept);
}

TEST_F(PageFlowTest, DropBelowTheLastRowMovesThePageToTheEnd) {
    start();
    const QStringList names =
        addPages({TIEPixelFormat::ie24RGB, TIEPixelFormat::ie8g, TIEPixelFormat::ie1g});
    clickCell(0);
    run("btnDrag");
    ASSERT_TRUE(grid().isDragging());
    const QRect last = grid().cellRect(2);
    // The point lies a full cell height under the last cell, in its column, so it falls in no cell
    // and the grid has to resolve it to the end of the list.
    const QPoint below(last.center().x(), last.bottom() + last.height());
    // With Drag mode on, the pointer moves without a button held and the click drops the page,
    // unlike the press-and-hold drag tested above.
    QTest::mouseMove(grid().viewport(), below);
    QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, below);
    EXPECT_FALSE(grid().isDragging());
    EXPECT_EQ(fileOrder(), QStringList({names[1], names[2], names[0]}));
    EXPECT_EQ(captions(), kThreeCaptions);
}

TEST_F(PageFlowTest, KeyboardDragReordersAndEscapeKeepsTheOrder) {
    start();
    const QStringList names =
        addPages({TIEPixelFormat::ie24RGB, TIEPixelFormat::ie8g, TIEPixelFormat::ie1g});
    clickCell(0);
    grid().setFocus();
    QTest::keyClick(grid().viewport(), Qt::Key_D, Qt::ControlModifier);
    ASSERT_TRUE(grid().isDragging());
    // The target is moved before Escape, so the check shows that a changed target is discarded and
    // not just that an idle drag ends.
    QTest::keyClick(&grid(), Qt::Key_Right);
    QTest::keyClick(&grid(), Qt::Key_Escape);
    EXPECT_FALSE(grid().isDragging());
    EXPECT_EQ(fileOrder(), names);

    // Selects the first page again, so the second drag starts from a known cell: one step right
    // and Return then swap the first two pages.
    clickCell(0);
    QTest::keyClick(&grid(), Qt::Key_D, Qt::ControlModifier);
    ASSERT_TRUE(grid().isDragging());
    QTest::keyClick(&grid(), Qt::Key_Right);
    QTest::keyClick(&grid(), Qt::Key_Return);
    EXPECT_EQ(fileOrder(), QStringList({names[1], names[0], names[2]}));
    EXPECT_EQ(captions(), kThreeCaptions);
}

// ---- Negative ----------------------------------------------------------------

struct PageKind {
    const char* name;
    TIEPixelFormat format;
};

// Prints the row's name in failure messages in place of its bytes.
void PrintTo(const PageKind& row, std::ostream* out) {
    *out << row.name;
}

class PageFlowNegative : public PageFlowTest, public ::testing::WithParamInterface<PageKind> {};

TEST_P(PageFlowNegative, TwiceRestoresFilePixelsAndThumbnail) {
    start();
    const QStringList names = addPages({GetParam().format});
    const TiffFacts original = tiffFacts(names[0].toStdString());
    // With no pixels the comparison loop below would pass without checking anything.
    ASSERT_FALSE(original.abgr.empty());
    const QImage thumbnail = pages().thumbnail(0);
    clickCell(0);

    run("btnNegative");
    const TiffFacts once = tiffFacts(names[0].toStdString());
    ASSERT_EQ(once.abgr.size(), original.abgr.size());
    EXPECT_EQ(once.directories, 1);
    // The result is gathered in one flag, so a wrong page gives one failure and not up to 16500
    // for a 150 by 110 picture.
    bool allInverted = true;
    for (std::size_t i = 0; i < once.abgr.size(); ++i)
        allInverted = allInverted && once.abgr[i] == negative(original.abgr[i]);
    EXPECT_TRUE(allInverted);
    EXPECT_NE(pages().thumbnail(0), thumbnail);

    run("btnNegative");
    // Decoded pixels are compared, not file bytes, so the rewritten file may be laid out
    // differently as long as the picture is the same.
    EXPECT_EQ(tiffFacts(names[0].toStdString()).abgr, original.abgr);
    EXPECT_EQ(pages().thumbnail(0), thumbnail);
    // Each version stays for undo until the history lets it go.
    EXPECT_EQ(heldForUndo().size(), 2);
    // The current version stays under the page's own name, and the two earlier ones lie under
    // other names. Were a held name equal to the page's, the joined list would have a duplicate
    // that the folder listing cannot have.
    EXPECT_EQ(pageFilesOnDisk(), sorted(names + heldForUndo()));
    engine().ClearHistory();
    EXPECT_EQ(pageFilesOnDisk(), sorted(names));
    EXPECT_TRUE(errors().isEmpty());
}

const PageKind kNegatives[] = {
    {"BilevelG4", TIEPixelFormat::ie1g},
    {"GreyLzw", TIEPixelFormat::ie8g},
    {"ColourUncompressed", TIEPixelFormat::ie24RGB},
};

INSTANTIATE_TEST_SUITE_P(Forms, PageFlowNegative, ::testing::ValuesIn(kNegatives),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(PageFlowTest, NegativeOfAMissingPageFileNamesThePageAndChangesNothing) {
    start();
    const QStringList names = addPages({TIEPixelFormat::ie24RGB, TIEPixelFormat::ie8g});
    // Takes the file away behind the list's back: the page is still listed, so the command stays
    // enabled and fails only on reading.
    QFile::remove(names[1]);
    const QImage thumbnail = pages().thumbnail(1);
    clickCell(1);
    run("btnNegative");
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors()[0].startsWith(QStringLiteral("Page 2: "))) << errors()[0].toStdString();
    EXPECT_EQ(pages().thumbnail(1), thumbnail);
    // The failed command must neither create the missing file again nor leave a temporary one.
    EXPECT_EQ(pageFilesOnDisk(), QStringList{names[0]});
}

TEST_F(PageFlowTest, AFullDiskLeavesPageFilesAndThumbnailsAsTheyWere) {
    start();
    const QStringList names = addPages({TIEPixelFormat::ie24RGB});
    // Large enough that no rewrite fits under the limit below.
    const int big = engine().AddPage(pagePicture(TIEPixelFormat::ie24RGB, 3, 400, 300),
                                     pageFileRecord(TIEPixelFormat::ie24RGB));
    engine().RenumberPages();
    const QString bigFile = pages().fileName(big);
    // Bytes, thumbnail and folder listing are recorded before the limit applies, so each can be
    // compared after the failures.
    const std::vector<char> before = fileBytes(bigFile.toStdString());
    const QImage thumbnail = pages().thumbnail(big);
    const QStringList filesBefore = pageFilesOnDisk();
    clickCell(big);
    {
        // The block bounds the limit to the two failing operations. Uncompressed, the page needs
        // 400 x 300 x 3 = 360000 bytes, far above the 65536 allowed here.
        FileSizeLimit limit(64 * 1024);
        run("btnNegative");
        // AddPage reports to its caller by throwing, while the popup command shows a dialog. That
        // is why one error is expected below and not two.
        EXPECT_THROW(engine().AddPage(pagePicture(TIEPixelFormat::ie24RGB, 4, 400, 300), {}),
                     leafrun::TempFileError);
    }
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors()[0].startsWith(QStringLiteral("Page 2: "))) << errors()[0].toStdString();
    // This is the system's text for EFBIG, so the message has to carry the cause of the write
    // failure and not just the page number.
    EXPECT_TRUE(errors()[0].contains(QStringLiteral("File too large")))
        << errors()[0].toStdString();
    EXPECT_EQ(fileBytes(bigFile.toStdString()), before);
    EXPECT_EQ(pages().thumbnail(big), thumbnail);
    EXPECT_EQ(pages().imageCount(), 2);
    // The same listing as before also means that no partly written file stays behind from either
    // attempt.
    EXPECT_EQ(pageFilesOnDisk(), filesBefore);
}

// ---- Adjust ------------------------------------------------------------------

TEST_F(PageFlowTest, AdjustIsOfferedOnlyForPagesWithMoreThanOneBit) {
    start();
    addPages({TIEPixelFormat::ie1g, TIEPixelFormat::ie8g, TIEPixelFormat::ie24RGB});
    const bool expected[] = {false, true, true};
    for (int i = 0; i < 3; ++i) {
        // The entry's state follows the selected page, so it is read after each click.
        clickCell(i);
        EXPECT_EQ(action("btnAdjust")->isEnabled(), expected[i]) << "page " << i + 1;
    }
}

TEST_F(PageFlowTest, AdjustOkRewritesFileAndThumbnailCancelChangesNothing) {
    start();
    const QStringList names = addPages({TIEPixelFormat::ie24RGB, TIEPixelFormat::ie8g});
    for (int page = 0; page < 2; ++page) {
        const std::vector<char> before = fileBytes(names[page].toStdString());
        const TiffFacts original = tiffFacts(names[page].toStdString());
        const QImage thumbnail = pages().thumbnail(page);
        clickCell(page);

        // Cancel goes first, while the file still has its original content; the OK pass then
        // starts from the same state.
        auto cancelled = answerAdjust(false);
        run("btnAdjust");
        EXPECT_TRUE(*cancelled);
        // Byte equality is stricter than equal pixels: after Cancel the file must not even have
        // been rewritten with different content.
        EXPECT_EQ(fileBytes(names[page].toStdString()), before);
        EXPECT_EQ(pages().thumbnail(page), thumbnail);

        auto confirmed = answerAdjust(true);
        run("btnAdjust");
        EXPECT_TRUE(*confirmed);
        const TiffFacts adjusted = tiffFacts(names[page].toStdString());
        EXPECT_EQ(adjusted.directories, 1);
        ASSERT_EQ(adjusted.abgr.size(), original.abgr.size());
        EXPECT_NE(adjusted.abgr, original.abgr);
        EXPECT_NE(pages().thumbnail(page), thumbnail);
        // Adjusting must keep the page's depth: 24 bits for the first page and 8 for the second.
        EXPECT_EQ(pages().bitCount(page), page == 0 ? 24 : 8);
    }
    // The cancelled runs add nothing to the history, so two pages give two held files and not
    // four.
    EXPECT_EQ(heldForUndo().size(), 2); // one earlier version per adjusted page
    EXPECT_EQ(pageFilesOnDisk(), sorted(names + heldForUndo()));
    engine().ClearHistory();
    EXPECT_EQ(pageFilesOnDisk(), sorted(names));
    EXPECT_TRUE(errors().isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(PageFlowTest, AdjustQuarterTurnTurnsTheResolutionToo) {
    start();
    TIOParamsVals record;
    // Both the resolutions and the sides differ, so a missing swap shows up. The page measures
    // 150/200 = 0.75 by 110/100 = 1.1 inches; after the turn 110/100 by 150/200 gives the same
    // sheet on its side.
    record.DpiX = 200;
    record.DpiY = 100;
    engine().AddPage(pagePicture(TIEPixelFormat::ie24RGB, 3, 150, 110), record);
    const QString name = pages().fileName(0);
    clickCell(0);
    leafrun::ImageAdjustments turn;
    turn.angle = 90;
    auto confirmed = answerAdjust(true, turn);
    run("btnAdjust");
    EXPECT_TRUE(*confirmed);

    TIFF* tif = TIFFOpen(QFile::encodeName(name).constData(), "r");
    ASSERT_NE(tif, nullptr);
    std::uint32_t width = 0, height = 0;
    float xres = 0, yres = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres);
    TIFFClose(tif);
    EXPECT_EQ(width, 110u);
    EXPECT_EQ(height, 150u);
    EXPECT_FLOAT_EQ(xres, 100.0f);
    EXPECT_FLOAT_EQ(yres, 200.0f);
    EXPECT_TRUE(errors().isEmpty());
}

TEST_F(PageFlowTest, AdjustOnAFullDiskShowsAnErrorAndKeepsThePage) {
    start();
    engine().AddPage(pagePicture(TIEPixelFormat::ie24RGB, 2, 400, 300),
                     pageFileRecord(TIEPixelFormat::ie24RGB));
    engine().RenumberPages();
    const QString file = pages().fileName(0);
    const std::vector<char> before = fileBytes(file.toStdString());
    const QImage thumbnail = pages().thumbnail(0);
    clickCell(0);
    {
        // The dialog is answered with OK under the limit, so the failure comes from storing the
        // result and not from the dialog.
        FileSizeLimit limit(64 * 1024);
        auto confirmed = answerAdjust(true);
        run("btnAdjust");
        EXPECT_TRUE(*confirmed);
    }
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors()[0].startsWith(QStringLiteral("Page 1: "))) << errors()[0].toStdString();
    EXPECT_EQ(fileBytes(file.toStdString()), before);
    EXPECT_EQ(pages().thumbnail(0), thumbnail);
    // Nothing beside the page's own file: no partial output and no earlier version kept for a
    // change that did not happen.
    EXPECT_EQ(pageFilesOnDisk(), QStringList{file});
}

// ---- Clearing and closing ----------------------------------------------------

// Move... and To..., a drag and a delete through the window, undone and
// redone in turn; closing then leaves no file, the one kept for undo
// included.
TEST_F(PageFlowTest, MoveDragAndDeleteAreUndoneInTurnAndClosingLeavesNoFile) {
    TfrmMain& window = start();
    const QStringList names =
        addPages({TIEPixelFormat::ie24RGB, TIEPixelFormat::ie8g, TIEPixelFormat::ie1g});
    // Undo now starts from the three added pages, so the three undo steps below end exactly at
    // this order.
    engine().ClearHistory(); // the pages as the document starts
    EXPECT_FALSE(action("btnUndo")->isEnabled());
    EXPECT_FALSE(action("btnRedo")->isEnabled());
    clickCell(2);
    run("Cut1");
    clickCell(0);
    run("Paste1");
    const QStringList moved = {names[2], names[0], names[1]};
    ASSERT_EQ(fileOrder(), moved);
    // Index 1 now holds the first added page. Dropping it below the last row turns 2, 0, 1 into 2,
    // 1, 0.
    clickCell(1);
    run("btnDrag");
    const QRect last = grid().cellRect(2);
    const QPoint below(last.center().x(), last.bottom() + last.height());
    QTest::mouseMove(grid().viewport(), below);
    QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, below);
    const QStringList dragged = {names[2], names[1], names[0]};
    ASSERT_EQ(fileOrder(), dragged);
    clickCell(0);
    m_fake.answerConfirmation(true);
    run("btnDelete");
    const QStringList deleted = {names[1], names[0]};
    ASSERT_EQ(fileOrder(), deleted);
    EXPECT_TRUE(action("btnUndo")->isEnabled());

    // The states in reverse: undoing the delete gives the dragged order, undoing the drag the
    // moved one, undoing the move the first.
    const std::vector<QStringList> back = {dragged, moved, names};
    for (const QStringList& order : back) {
        run("btnUndo");
        EXPECT_EQ(fileOrder(), order);
        EXPECT_EQ(captions().size(), order.size());
        // The last caption equals the page count only if undo renumbers as well; after the delete
        // is undone it must read "Page 3".
        EXPECT_EQ(captions().constLast(), QStringLiteral("Page %1").arg(order.size()));
    }
    EXPECT_FALSE(action("btnUndo")->isEnabled());
    EXPECT_TRUE(action("btnRedo")->isEnabled());
    // With the delete undone, the file held for it belongs to a listed page again and no copy is
    // left over.
    EXPECT_EQ(pageFilesOnDisk(), sorted(names));
    for (const QStringList& order : {moved, dragged, deleted}) {
        run("btnRedo");
        EXPECT_EQ(fileOrder(), order);
    }
    EXPECT_FALSE(action("btnRedo")->isEnabled());
    // After the redo the deleted page's file is back in the history's care, so closing has a held
    // file to remove besides those of the listed pages.
    EXPECT_EQ(heldForUndo(), QStringList{names[2]});

    m_fake.answerConfirmation(true);
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(pageFilesOnDisk().isEmpty());
    EXPECT_TRUE(errors().isEmpty());
}

TEST_F(PageFlowTest, NewDocumentOnLeavingPageTwoRemovesEveryPageFile) {
    start();
    addPages({TIEPixelFormat::ie24RGB, TIEPixelFormat::ie1g});
    // A name that is merely set, so that the later check can show that the new document forgets
    // it.
    engine().SessionFileName = QStringLiteral("/somewhere/old.sis");
    clickCell(0);
    run("Cut1"); // a pending move ends with the document
    find<QStackedWidget>("Pagina")->setCurrentIndex(1);
    // Leaving the page with the first choice selected is what leads to the new document here, so a
    // different default would make the rest meaningless.
    ASSERT_EQ(find<leafrun::RadioGroup>("grpDocument")->itemIndex(), 0);
    // A document with pages is cleared only after Yes to 86.
    m_fake.answerConfirmation(true);
    QTest::mouseClick(find<QPushButton>("btnNext2"), Qt::LeftButton);
    // Looks at the last recorded call of whatever kind, so a further dialog after the question
    // would fail the check.
    EXPECT_EQ(m_fake.calls().back().text,
              QStringLiteral("Clear all and create another document ?"));

    EXPECT_EQ(pages().imageCount(), 0);
    EXPECT_TRUE(pageFilesOnDisk().isEmpty());
    EXPECT_TRUE(engine().SessionFileName.isEmpty());
    EXPECT_FALSE(find<QPushButton>("btnSaveSession")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("btnDone")->isEnabled());
    EXPECT_EQ(frmMain->PendingMoveIndex, -1);
    EXPECT_FALSE(action("Paste1")->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(PageFlowTest, ClosingRemovesPageFilesAndSpillFileOnlyAfterYes) {
    TfrmMain& window = start();
    const QStringList names = addPages({TIEPixelFormat::ie24RGB, TIEPixelFormat::ie1g});
    // Read now, because the list cannot be asked once the windows are gone.
    const QString spill = pages().spillFileName();

    // A refused close must leave pages and files as they are, and the same window must accept a
    // second close with Yes.
    m_fake.answerConfirmation(false);
    EXPECT_FALSE(window.close());
    EXPECT_EQ(pageFilesOnDisk(), sorted(names));
    EXPECT_EQ(pages().imageCount(), 2);

    m_fake.answerConfirmation(true);
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(pageFilesOnDisk().isEmpty());
    // Destroys the window objects, since the spill file may last as long as the list does; the
    // page files have to be gone already after close().
    m_windows.reset();
    if (!spill.isEmpty()) {
        EXPECT_FALSE(QFile::exists(spill));
    }
    // Stricter than pageFilesOnDisk, which sees just one name prefix: the folder must hold nothing
    // at all.
    EXPECT_TRUE(fs::is_empty(path("tmp")));
}

} // namespace

namespace {

TEST(MakeTempFileName, ReservesAnEmptyPrivateFileInTheTemporaryFolder) {
    leafrun::testing::TempDir tmp;
    qputenv("TMPDIR", QByteArray::fromStdString(tmp.path().string()));
    const QString first = MakeTempFileName();
    // The first file already exists at this point and has not been removed, so the second call has
    // to settle on another name.
    const QString second = MakeTempFileName();
    // TMPDIR belongs to the whole process, so it is cleared before the checks; otherwise later
    // code would be pointed at this test's folder.
    qunsetenv("TMPDIR");
    EXPECT_NE(first, second);
    for (const QString& name : {first, second}) {
        const fs::path path(name.toStdString());
        EXPECT_EQ(path.parent_path(), tmp.path());
        EXPECT_TRUE(path.filename().string().rfind("~TM", 0) == 0) << path;
        EXPECT_EQ(path.extension(), ".TMP");
        // This overload throws when the file does not exist, so the line checks both that the name
        // is reserved on disk and that the file is empty.
        EXPECT_EQ(fs::file_size(path), 0u);
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
    }
}

} // namespace
