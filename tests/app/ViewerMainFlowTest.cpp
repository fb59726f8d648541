// The page viewer opened from the real main window: pages enter through the
// engine, the viewer is opened by double-click, Alt+Enter and View, driven
// from a queued callback while it runs modally, and the rewritten page files
// are checked on disk with libtiff.

#include "app/Startup.h"
#include "app/uMain.h"
#include "app/uVuzAruv.h"
#include "document/PageHistory.h"
#include "document/PageList.h"
#include "imaging/ImageProcessing.h"
#include "tests/common/FileSizeLimit.h"
#include "tests/common/Files.h"
#include "tests/common/MainWindowFixture.h"
#include "tests/common/PageBitmaps.h"
#include "tests/common/PageFileRecord.h"
#include "tests/common/QtPrinting.h"
#include "tests/common/TiffFacts.h"
#include "viewer/fView.h"
#include "widgets/FakeDialogService.h"
#include "widgets/ImageView.h"
#include "widgets/ThumbnailGrid.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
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
using Kind = FakeDialogService::Kind;

namespace {

// Pages differ just in format and size, so tests that must tell pages apart give them different
// sizes.
TIEBitmap picture(TIEPixelFormat format, int width, int height) {
    return leafrun::testing::bandedPage(format, width, height, 5, 3, 0xF0E0D0u, 0x203050u);
}

using leafrun::testing::fileBytes;
using leafrun::testing::FileSizeLimit;
using leafrun::testing::pageFileRecord;
using leafrun::testing::TiffFacts;
using leafrun::testing::tiffFacts;

class ViewerMainFlowTest : public leafrun::testing::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        TfrmMain& window = start();
        // A fatal failure in SetUp keeps gtest from running the test body, which uses the engine
        // without asking again.
        ASSERT_NE(window.Engine(), nullptr);
        openPage(2);
    }

    leafrun::PageList& pages() { return *grid().pageList(); }
    // Actions are looked up by object name. A name that does not exist gives null, and the
    // trigger() that follows would crash.
    QAction* mainAction(const char* name) {
        return frmMain->findChild<QAction*>(QLatin1String(name));
    }
    QAction* viewAction(const char* name) {
        return frmView->findChild<QAction*>(QLatin1String(name));
    }
    leafrun::ImageView* iv() {
        return frmView->findChild<leafrun::ImageView*>(QStringLiteral("IV"));
    }

    // Adds a page through the engine, then brings numbering, buttons and menu up to date by hand.
    // The returned file name identifies the page wherever it moves later. An empty description
    // leaves the viewer title at "Page 1", without a suffix.
    QString addPage(TIEPixelFormat format, int w, int h, int dpiX = 300, int dpiY = 300,
                    std::string description = {}) {
        const int index = frmMain->Engine()->AddPage(
            picture(format, w, h), pageFileRecord(format, dpiX, dpiY, description));
        frmMain->Engine()->RenumberPages();
        frmMain->UpdateDocumentButtons();
        frmMain->UpdatePageMenu();
        return pages().fileName(index);
    }

    void clickCell(int index) {
        // The click goes to the viewport because a scrolling view receives its mouse events there,
        // not on its frame.
        QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, grid().cellRect(index).center());
    }

    // Queues `script` to run once the viewer is up; `open` then opens it.
    // The script ends by closing the viewer.
    bool runViewer(const std::function<void()>& open, const std::function<void()>& script) {
        bool ran = false;
        QTimer poll;
        poll.setInterval(0);
        // The viewer runs modally, so open() returns only once it is closed; the script has to
        // come from a timer inside that event loop. An interval of 0 fires as soon as the loop is
        // idle.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!frmView->isVisible())
                return;
            // Stopped before the script runs, because the script may enter event loops of its own
            // and a running timer would start it a second time.
            poll.stop();
            ran = true;
            script();
            // A viewer left open would keep open() from returning and hang the test, so it is
            // reported and closed.
            if (frmView->isVisible()) {
                ADD_FAILURE() << "the script left the viewer open";
                frmView->close();
            }
        });
        poll.start();
        open();
        // If open() returned without a viewer, this gives queued events and the poll one more
        // turn. A false result then means that no viewer came up, which tests use to show that
        // nothing opened.
        QCoreApplication::processEvents();
        poll.stop();
        return ran;
    }

    // A double-click as the user makes it: the first click selects.
    void doubleClick(int index) {
        clickCell(index);
        QTest::mouseDClick(grid().viewport(), Qt::LeftButton, {}, grid().cellRect(index).center());
    }

    QStringList filesInTmp() {
        QStringList names;
        for (const auto& entry : fs::directory_iterator(path("tmp")))
            names << QString::fromStdString(entry.path().filename().string());
        // A directory is listed in no particular order, so the names are sorted before lists are
        // compared.
        names.sort();
        return names;
    }
};

TEST_F(ViewerMainFlowTest, OpensByDoubleClickAltEnterAndViewOnTheSelectedPage) {
    addPage(TIEPixelFormat::ie24RGB, 40, 30);
    addPage(TIEPixelFormat::ie8g, 30, 20, 300, 300, "Receipt");
    QStringList titles;
    // Serves as the script for each way of opening: it notes the title, then closes the viewer as
    // runViewer() demands.
    auto record = [&] {
        titles << frmView->windowTitle();
        frmView->close();
    };
    EXPECT_TRUE(runViewer([&] { doubleClick(0); }, record));
    clickCell(1);
    EXPECT_TRUE(runViewer(
        // The keyboard is back on the grid once the viewer is gone.
        [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::AltModifier); },
        record));
    EXPECT_TRUE(runViewer([&] { mainAction("btnView")->trigger(); }, record));
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Page 1"), QStringLiteral("Page 2 - Receipt"),
                                   QStringLiteral("Page 2 - Receipt")}));
    // No selected page: nothing opens.
    pages().setSelectedIndex(-1);
    // The result is false because record never ran; the three titles were compared before this
    // attempt.
    EXPECT_FALSE(runViewer([&] { mainAction("btnView")->trigger(); }, record));
}

TEST_F(ViewerMainFlowTest, PendingMoveRunsToInsteadOfOpening) {
    const QString a = addPage(TIEPixelFormat::ie24RGB, 20, 20);
    const QString b = addPage(TIEPixelFormat::ie24RGB, 21, 20);
    const QString c = addPage(TIEPixelFormat::ie24RGB, 22, 20);
    clickCell(2);
    // With the third page cut, the double-click on the first one names the place to move to: a, b,
    // c becomes c, a, b.
    mainAction("Cut1")->trigger();
    EXPECT_FALSE(runViewer([&] { doubleClick(0); }, [] { frmView->close(); }));
    EXPECT_FALSE(frmView->isVisible());
    // -1 stands for no pending move, so the next double-click is free to open the viewer again.
    EXPECT_EQ(frmMain->PendingMoveIndex, -1);
    EXPECT_EQ((QStringList{pages().fileName(0), pages().fileName(1), pages().fileName(2)}),
              (QStringList{c, a, b}));
}

TEST_F(ViewerMainFlowTest, RotateThenNoLeavesFileAndThumbnailAlone) {
    const QString file = addPage(TIEPixelFormat::ie24RGB, 40, 30);
    // Next needs a second page to go to; its size does not matter here.
    addPage(TIEPixelFormat::ie24RGB, 10, 10);
    clickCell(0);
    const std::vector<char> before = fileBytes(file.toStdString());
    const QImage thumbnail = pages().thumbnail(0);
    // Answers are queued before the viewer opens, since nothing can be answered while the test is
    // blocked. Next raises the question about the rotated page, and No drops the rotation but
    // still moves on.
    m_fake.answerWarning(false);
    EXPECT_TRUE(runViewer([&] { doubleClick(0); },
                          [&] {
                              viewAction("btnRotateLeft")->trigger();
                              viewAction("btnNext")->trigger();
                              frmView->close();
                          }));
    EXPECT_EQ(fileBytes(file.toStdString()), before);
    EXPECT_EQ(pages().thumbnail(0), thumbnail);
    EXPECT_EQ(pages().selectedIndex(), 1); // the grid follows the viewer
}

TEST_F(ViewerMainFlowTest, RotateThenYesRewritesEveryKindByThePageFileRules) {
    // bits counts per sample as TIFF stores it, depth counts per pixel: a 24-bit colour page has 8
    // bits in each of three samples.
    struct Case {
        TIEPixelFormat format;
        std::uint16_t bits, compression;
        int depth;
    };
    const Case cases[] = {{TIEPixelFormat::ie1g, 1, COMPRESSION_CCITTFAX4, 1},
                          {TIEPixelFormat::ie8g, 8, COMPRESSION_LZW, 8},
                          {TIEPixelFormat::ie24RGB, 8, COMPRESSION_NONE, 24}};
    QStringList files;
    for (const Case& c : cases)
        files << addPage(c.format, 64, 40, 200, 100, "Scan");
    // Taken after the pages are added and before any rewrite, so it serves as the base for both
    // later comparisons.
    const QStringList before = filesInTmp();
    std::vector<std::vector<char>> scanned;
    for (const QString& file : files)
        scanned.push_back(fileBytes(file.toStdString()));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        clickCell(i);
        const QImage thumbnail = pages().thumbnail(i);
        m_fake.answerWarning(true);
        EXPECT_TRUE(runViewer([&] { mainAction("btnView")->trigger(); },
                              [&] {
                                  viewAction("btnRotateRight")->trigger();
                                  QTest::keyClick(frmView,
                                                  Qt::Key_Escape); // asks ApplyChanges, rewrites
                              }));
        const TiffFacts f = tiffFacts(files[i].toStdString());
        // One directory shows that the page was replaced and not appended to the file as a second
        // image.
        EXPECT_EQ(f.directories, 1);
        // A quarter turn swaps the sides, so 64 x 40 at 200 x 100 dpi must come back as 40 x 64 at
        // 100 x 200 dpi. Uneven values are used because a square page would hide a missing swap.
        EXPECT_EQ(f.width, 40u);
        EXPECT_EQ(f.height, 64u);
        EXPECT_EQ(f.bits, cases[i].bits);
        EXPECT_EQ(f.compression, cases[i].compression);
        EXPECT_EQ(f.xres, 100.0f); // turned with the page
        EXPECT_EQ(f.yres, 200.0f);
        EXPECT_EQ(f.description, "Scan");
        EXPECT_EQ(pages().bitCount(i), cases[i].depth);
        EXPECT_NE(pages().thumbnail(i), thumbnail);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(files[i]).constData(), &st), 0);
        // The mask removes the file type bits. 0600 means that just the owner may read and write,
        // which the rewritten file must keep to.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    // Same names; besides them only the earlier versions kept for undo.
    QStringList expected = before;
    // The history keeps its earlier versions in the same folder, one for each of the three saves,
    // so their names belong in the expected list.
    for (const QString& held : engine().History().heldFiles())
        expected << QFileInfo(held).fileName();
    expected.sort();
    EXPECT_EQ(engine().History().heldFiles().size(), 3);
    EXPECT_EQ(filesInTmp(), expected);
    // Each save is one step: undone, the pages are as they were added.
    for (int i = 0; i < 3; ++i)
        mainAction("btnUndo")->trigger();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(fileBytes(files[i].toStdString()) == scanned[std::size_t(i)]) << i;
    // Clearing the history lets go of the files it held, after which the folder must list the same
    // names as before the rewrites.
    engine().ClearHistory();
    EXPECT_EQ(filesInTmp(), before); // no stray file
    ASSERT_EQ(m_fake.calls(Kind::Warning).size(), 3u);
    EXPECT_EQ(m_fake.calls(Kind::Warning)[0].text,
              QStringLiteral("Changes were made to this page. Apply changes?"));
}

TEST_F(ViewerMainFlowTest, DraggedLayerIsAppliedWhereItWasLeft) {
    // A plain white page makes each pixel outside the layer predictable, which the banded picture
    // would not.
    TIEBitmap white(80, 60, TIEPixelFormat::ie24RGB);
    white.fill(0xFF);
    frmMain->Engine()->AddPage(white, TIOParamsVals());
    addPage(TIEPixelFormat::ie24RGB, 10, 10);
    clickCell(0);
    const QString first = pages().fileName(0);
    const QImage thumbnail = pages().thumbnail(0);
    QImage red(5, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    m_fake.answerWarning(true);
    EXPECT_TRUE(runViewer(
        [&] { doubleClick(0); },
        [&] {
            iv()->setSelection(QRect(0, 0, 2, 2));
            viewAction("btnCopy")->trigger();
            // Replaces what Copy put on the clipboard, so the pasted layer is the red image of 5 x
            // 4 pixels.
            QGuiApplication::clipboard()->setImage(red);
            viewAction("btnPasteAsLayer")->trigger();
            // Grabs the layer one pixel inside its corner, converted to viewport coordinates
            // because the mouse events below are sent there.
            const QPoint from =
                iv()->imageToViewport(QPointF(iv()->layerPosition()) + QPointF(1, 1)).toPoint();
            QTest::mousePress(iv()->viewport(), Qt::LeftButton, {}, from);
            QTest::mouseMove(iv()->viewport(), from + QPoint(15, 12));
            // The release lies beyond the last move, so the layer must end at the release point
            // (30, 25) and not at (15, 12).
            QTest::mouseRelease(iv()->viewport(), Qt::LeftButton, {}, from + QPoint(30, 25));
            frmView->close();
        }));
    const TiffFacts f = tiffFacts(first.toStdString());
    ASSERT_EQ(f.width, 80u);
    // The layer covers x 30 to 34 and y 25 to 28. The first two pixels are its opposite corners,
    // the next two lie one step outside to the right and left. The mask drops alpha.
    EXPECT_EQ(f.pixel(30, 25) & 0xFFFFFFu, 0x0000FFu); // libtiff gives ABGR
    EXPECT_EQ(f.pixel(34, 28) & 0xFFFFFFu, 0x0000FFu);
    EXPECT_EQ(f.pixel(35, 28) & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_EQ(f.pixel(29, 25) & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_NE(pages().thumbnail(0), thumbnail);
    EXPECT_EQ(pages().selectedIndex(), 0);
    EXPECT_EQ(m_fake.calls(Kind::Information).size(), 1u);
}

TEST_F(ViewerMainFlowTest, FailedRewriteKeepsTheOldFileAndTheViewerOpen) {
    // 200 x 150 pixels of 3 bytes make 90000 bytes, far above the limit of 4096 set below, so the
    // rewrite cannot finish.
    const QString file = addPage(TIEPixelFormat::ie24RGB, 200, 150);
    addPage(TIEPixelFormat::ie24RGB, 10, 10);
    clickCell(0);
    const std::vector<char> before = fileBytes(file.toStdString());
    const QImage thumbnail = pages().thumbnail(0);
    const QStringList filesBefore = filesInTmp();
    m_fake.answerWarning(true);  // Next: Yes, fails
    m_fake.answerWarning(false); // close: No
    EXPECT_TRUE(runViewer([&] { doubleClick(0); },
                          [&] {
                              viewAction("btnRotateLeft")->trigger();
                              {
                                  // The limit sits in a block of its own so that it covers the
                                  // failing save and is lifted before the checks and the close.
                                  FileSizeLimit limit(4096);
                                  viewAction("btnNext")->trigger();
                              }
                              // Next must not leave the page when saving failed: the viewer stays
                              // on page 0, still marked as modified. Width 150 shows that the
                              // rotated picture is still there, so the change could be saved
                              // again.
                              EXPECT_EQ(frmView->CurrentPage, 0);
                              EXPECT_TRUE(frmView->PageModified);
                              EXPECT_EQ(iv()->imageWidth(), 150);
                              frmView->close();
                          }));
    ASSERT_EQ(m_fake.calls(Kind::Error).size(), 1u);
    EXPECT_TRUE(m_fake.calls(Kind::Error)[0].text.contains(file));
    EXPECT_EQ(fileBytes(file.toStdString()), before);
    EXPECT_EQ(pages().thumbnail(0), thumbnail);
    // An unchanged listing shows that the failed attempt left no partial file behind.
    EXPECT_EQ(filesInTmp(), filesBefore);
}

} // namespace
