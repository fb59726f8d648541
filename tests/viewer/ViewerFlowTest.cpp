// The page viewer driven offscreen through its toolbar, with a page store
// over real TIFF page files in a private folder and scripted dialog answers.

#include "viewer/fView.h"

#include "i18n/utLocalizer.h"
#include "imaging/ImageProcessing.h"
#include "imaging/qt/TIEBitmapQt.h"
#include "readers/TiffRecord.h"
#include "tests/common/Files.h"
#include "tests/common/PageFileRecord.h"
#include "tests/common/QtPrinting.h"
#include "tests/common/TempDir.h"
#include "tests/common/TiffFacts.h"
#include "tests/common/WindowFixture.h"
#include "viewer/ViewerPageStore.h"
#include "widgets/ErrorGuard.h"
#include "widgets/FakeDialogService.h"
#include "widgets/ImageView.h"
#include "writers/tiff/TiffWriter.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace leafrun;
using Kind = FakeDialogService::Kind;
using leafrun::testing::fileBytes;

namespace {

// A page file as the program writes them (colour uncompressed, grey LZW,
// bilevel G4), with the given resolution.
void writePageFile(const std::string& name, const TIEBitmap& bitmap, int dpiX, int dpiY) {
    // The record is chosen by the bitmap's pixel format, so a bilevel page gets other settings
    // than a colour one. The two resolutions are kept apart because the rotation tests need them
    // to differ.
    TIOParamsVals values = leafrun::testing::pageFileRecord(bitmap.pixelFormat(), dpiX, dpiY);
    WriterProgress progress;
    // ASSERT_TRUE works only in a function returning void, and on failure it leaves just this
    // helper: the caller runs on with the failure recorded.
    ASSERT_TRUE(SaveTiffPage(bitmap, values, name, progress));
}

// An 8-bit grey TIFF without any resolution tag (written with libtiff).
void writeGreyWithoutResolution(const std::string& name, int w, int h) {
    // The buffer holds w samples of mid grey (128), one row's worth at one sample per pixel.
    leafrun::testing::writeTiffWithLibtiff(name, w, h, 1,
                                           std::vector<std::uint8_t>(std::size_t(w), 128));
}

// Builds a picture whose pixels tell their own position: red is x * 4 and green y * 4, both modulo
// 256, with blue fixed at 0x40. Pixel (50, 40) is therefore 0xC8A040. The pattern repeats after 64
// pixels in either direction, so a shift by a multiple of 64 would go unseen. Equal coordinates
// give equal colours on each call, which lets a test build the page again to compare against it.
TIEBitmap colourPage(int w, int h) {
    TIEBitmap b(w, h, TIEPixelFormat::ie24RGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.setPixelRgb(
                x, y, std::uint32_t(x * 4 & 255) << 16 | std::uint32_t(y * 4 & 255) << 8 | 0x40u);
    return b;
}

// The document as the viewer sees it: page files in a folder, captions,
// descriptions, a selection; writes replace the file through a temporary in
// the same folder (or fail on demand, leaving everything as it was).
class FakePageStore : public ViewerPageStore {
public:
    // Both numbers stay 0 until a replacement succeeds: thumbnailBits then takes the bit count of
    // the new image, and replaced counts the successes.
    struct Page {
        std::string file;
        QString top, description;
        int thumbnailBits = 0;
        int replaced = 0;
    };
    std::vector<Page> pages;
    // Tests set this directly to choose the opening page. That leaves no trace in selectCalls,
    // which records only calls made through selectPage.
    int selected = 0;
    bool failWrites = false;
    std::vector<int> selectCalls;

    int pageCount() const override { return int(pages.size()); }
    int selectedPageIndex() const override { return selected; }
    // Like the other lookups by index, this does no range check: i must lie between 0 and
    // pageCount() - 1.
    QString pageFileName(int i) const override {
        return QString::fromStdString(pages[std::size_t(i)].file);
    }
    QString pageTopText(int i) const override { return pages[std::size_t(i)].top; }
    QString pageDescription(int i) const override { return pages[std::size_t(i)].description; }
    void replacePageImage(int i, const TIEBitmap& image, const TIOParamsVals& values) override {
        Page& p = pages[std::size_t(i)];
        // Throws before the temporary exists, so the page file, thumbnailBits and replaced all
        // keep their values. A test can then count attempts by error dialogs and successes by
        // replaced.
        if (failWrites)
            throw std::runtime_error("no space left on device");
        const std::string temp = p.file + ".new";
        // Only the resolution is taken from the caller's values; the remaining settings follow
        // from the image's pixel format. A bilevel image that came back as colour would be written
        // as a colour file, and the format check in the tests would notice.
        writePageFile(temp, image, values.DpiX, values.DpiY);
        // The rename takes the place of the old file in one step, after the new one has been
        // written. The counters follow it, so an exception thrown here leaves them untouched.
        std::filesystem::rename(temp, p.file);
        p.thumbnailBits = image.bitCount();
        ++p.replaced;
    }
    void selectPage(int i) override {
        selected = i;
        selectCalls.push_back(i);
    }
};

// Each test gets a fresh store, folder and viewer. A test fills the store, queues the answers for
// the dialogs it expects, drives the viewer through runViewer, and afterwards checks the recorded
// dialogs and the page files.
class ViewerFlowTest : public leafrun::testing::WindowFixture {
protected:
    void SetUp() override {
        m_view = std::make_unique<TfrmView>();
        // The viewer gets a pointer to m_store, so the store must outlive it. Pages may still be
        // added after this point, since the tests do so before opening the viewer.
        m_view->setPageStore(&m_store);
    }

    void TearDown() override {
        // The viewer goes first, while the store it points to and whatever the base fixture set up
        // are still there.
        m_view.reset();
        WindowFixture::TearDown();
    }

    std::string addPage(const TIEBitmap& bitmap, int dpiX = 300, int dpiY = 300,
                        QString description = {}) {
        // The file name counts from 0 and the caption from 1: the first page is ~TM0.TMP, "Page
        // 1". A page pushed into the store by hand counts too, so the next one added here skips
        // its number.
        const int n = int(m_store.pages.size());
        const std::string file = m_dir.file("~TM" + std::to_string(n) + ".TMP");
        writePageFile(file, bitmap, dpiX, dpiY);
        // The two counters are left out of the braces and keep their default of 0.
        m_store.pages.push_back(
            {file, QStringLiteral("Page %1").arg(n + 1), std::move(description)});
        return file;
    }

    // Shows the viewer modally on the selected page and runs `script` once
    // it is up; the script ends by closing the viewer.
    void runViewer(const std::function<void()>& script) {
        bool ran = false;
        // exec() blocks until the viewer closes, so the script has to be queued beforehand. The
        // zero timer fires once the dialog's event loop runs. Capturing locals by reference works
        // because exec() returns before they go out of scope.
        QTimer::singleShot(0, [&] {
            ran = true;
            script();
            // A failed ASSERT inside the script returns from the script alone and skips its
            // closing call. Without this step exec() would go on waiting and the test would hang.
            if (m_view->isVisible()) {
                ADD_FAILURE() << "the script left the viewer open";
                m_view->close();
            }
        });
        m_view->exec();
        // Catches exec() returning before the timer fired, when none of the checks in the script
        // would have run.
        EXPECT_TRUE(ran);
    }

    // Gives null when no action carries that object name, so the names used here must match the
    // ones listed in the toolbar test.
    QAction* action(const char* name) {
        return m_view->findChild<QAction*>(QString::fromLatin1(name));
    }
    ImageView* iv() { return m_view->findChild<ImageView*>(QStringLiteral("IV")); }
    // Panels are numbered from 1: pixel size, bit depth, resolution and file name.
    QString panel(int i) {
        return m_view->findChild<QLabel*>(QStringLiteral("STSPanel%1").arg(i))->text();
    }
    // Counts the warnings of the whole test so far, over several openings if there are any. The
    // cast avoids comparing signed with unsigned numbers.
    int warnings() const { return int(m_fake.calls(Kind::Warning).size()); }
    void pressEscape() { QTest::keyClick(m_view.get(), Qt::Key_Escape); }

    // Declaration order matters for these members: they are destroyed from the last to the first,
    // so the viewer would go before the store, the folder and the localizer even without TearDown.
    tLocalizer m_localizer;
    leafrun::testing::TempDir m_dir;
    FakePageStore m_store;
    std::unique_ptr<TfrmView> m_view;
};

TEST_F(ViewerFlowTest, ShowsThePageWithCaptionPanelsHintsAndStartingButtons) {
    addPage(colourPage(170, 220), 300, 300);
    // The two resolutions differ to pin down which one the panel shows: 200, the horizontal one.
    addPage(colourPage(20, 10), 200, 100, QStringLiteral("Invoice"));
    m_store.selected = 1;
    runViewer([&] {
        EXPECT_EQ(m_view->windowTitle(), QStringLiteral("Page 2 - Invoice"));
        EXPECT_EQ(panel(1), QStringLiteral("20 x 10 pixels"));
        EXPECT_EQ(panel(2), QStringLiteral("24 bit(s)"));
        EXPECT_EQ(panel(3), QStringLiteral("200 DPI"));
        EXPECT_EQ(panel(4), QString::fromStdString(m_store.pages[1].file));
        // With no selection, no extra layer and nothing copied yet, these five have nothing to
        // work on.
        for (const char* name :
             {"btnCopy", "btnCrop", "btnPasteAsLayer", "btnMergeLayer", "btnDeleteLayer"})
            EXPECT_FALSE(action(name)->isEnabled()) << name;
        EXPECT_TRUE(action("btnAdjust")->isEnabled());
        EXPECT_EQ(action("btnZoomMais")->toolTip(), QStringLiteral("Zoom+"));
        EXPECT_EQ(action("btnNext")->toolTip(), QStringLiteral("Next"));
        EXPECT_EQ(action("btnDeleteLayer")->toolTip(), QStringLiteral("delete layer from image"));
        EXPECT_TRUE(action("btnFirst")->toolTip().isEmpty());
        // Picture buttons are named for screen readers by their hint.
        auto* bar = m_view->findChild<QToolBar*>();
        EXPECT_EQ(bar->widgetForAction(action("btnRotateLeft"))->accessibleName(),
                  QStringLiteral("Rotate left"));
        action("btnFirst")->trigger();
        // This page has no description, so the title is the caption alone, without the dash.
        EXPECT_EQ(m_view->windowTitle(), QStringLiteral("Page 1"));
        EXPECT_EQ(panel(1), QStringLiteral("170 x 220 pixels"));
        m_view->close();
    });
    EXPECT_EQ(m_store.selectCalls, std::vector<int>{0}); // the grid follows the viewer
    EXPECT_EQ(warnings(), 0);
}

// Reads the toolbar without opening the viewer: the actions, their order and the window size are
// in place once the viewer is constructed.
TEST_F(ViewerFlowTest, ToolbarHoldsTheActionsAndSeparatorsInOrder) {
    auto* bar = m_view->findChild<QToolBar*>();
    QStringList names;
    for (QAction* a : bar->actions())
        names << (a->isSeparator() ? QStringLiteral("|") : a->objectName());
    EXPECT_EQ(
        names.join(QLatin1Char(' ')),
        QStringLiteral(
            "btnZoomMais btnZoomMenos | btnFitWidth btnFitHeight btnRotateLeft btnRotateRight | "
            "btnCopy btnCrop | btnPasteAsLayer btnMergeLayer btnDeleteLayer | btnAdjust | "
            "btnFirst btnPrev btnNext btnLast"));
    EXPECT_EQ(m_view->size(), QSize(608, 434));
    EXPECT_TRUE(m_view->isModal());
}

TEST_F(ViewerFlowTest, ZoomStaysPositiveAndCarriesToOtherPagesAndOpenings) {
    addPage(colourPage(50, 50));
    addPage(colourPage(60, 40));
    runViewer([&] {
        EXPECT_EQ(iv()->zoom(), 100.0);
        // Each step is 15 points, so six of them take 100 down to 10. A seventh is refused as a
        // whole, not cut to a smaller step, and one step up then gives 25.
        for (int i = 0; i < 6; ++i)
            action("btnZoomMenos")->trigger();
        EXPECT_EQ(iv()->zoom(), 10.0);
        action("btnZoomMenos")->trigger(); // would reach -5
        EXPECT_EQ(iv()->zoom(), 10.0);
        action("btnZoomMais")->trigger();
        EXPECT_EQ(iv()->zoom(), 25.0);
        action("btnNext")->trigger();
        EXPECT_EQ(iv()->zoom(), 25.0);
        m_view->close();
    });
    // Going to the next page moved the store's selection to 1, so it is set back to open the first
    // page again. The same viewer object is reused, which is how the zoom can carry over.
    m_store.selected = 0;
    runViewer([&] {
        EXPECT_EQ(iv()->zoom(), 25.0);
        m_view->close();
    });
}

TEST_F(ViewerFlowTest, NavigationOutsideTheDocumentAndCopyAskNothing) {
    addPage(colourPage(40, 30));
    addPage(colourPage(30, 40));
    m_store.selected = 0;
    runViewer([&] {
        // Page indices count from 0, so both actions point at or before the page already shown and
        // must leave it there.
        action("btnPrev")->trigger();
        action("btnFirst")->trigger();
        EXPECT_EQ(m_view->CurrentPage, 0);
        iv()->setSelection(QRect(2, 3, 10, 8));
        EXPECT_TRUE(action("btnCopy")->isEnabled());
        EXPECT_TRUE(action("btnCrop")->isEnabled());
        action("btnCopy")->trigger();
        EXPECT_FALSE(action("btnCrop")->isEnabled()); // the copy removed the selection
        EXPECT_TRUE(action("btnPasteAsLayer")->isEnabled());
        const QImage copied = QGuiApplication::clipboard()->image();
        EXPECT_EQ(copied.size(), QSize(10, 8));
        action("btnNext")->trigger(); // copying changed nothing
        EXPECT_EQ(m_view->CurrentPage, 1);
        // The same at the far end: neither going on from the last page nor jumping to it may
        // change the page.
        action("btnNext")->trigger();
        action("btnLast")->trigger();
        EXPECT_EQ(m_view->CurrentPage, 1);
        m_view->close();
    });
    EXPECT_EQ(warnings(), 0);
    ASSERT_EQ(m_fake.calls(Kind::Information).size(), 1u);
    EXPECT_EQ(m_fake.calls(Kind::Information)[0].text,
              QStringLiteral("The selected area has been copied to the clipboard."));
}

TEST_F(ViewerFlowTest, RotateThenNoLeavesThePageFileAlone) {
    const std::string file = addPage(colourPage(30, 20), 200, 100);
    addPage(colourPage(10, 10));
    const std::vector<char> before = fileBytes(file);
    // Answers are queued before the viewer opens because the question comes up inside the running
    // script.
    m_fake.answerWarning(false);
    runViewer([&] {
        action("btnRotateLeft")->trigger();
        // A quarter turn swaps the sides: 30 x 20 becomes 20 x 30.
        EXPECT_EQ(iv()->imageWidth(), 20);
        EXPECT_TRUE(m_view->PageModified);
        action("btnNext")->trigger();
        EXPECT_EQ(m_view->CurrentPage, 1);
        EXPECT_FALSE(m_view->PageModified);
        m_view->close();
    });
    // ASSERT rather than EXPECT, since the next check reads the first recorded call and needs it
    // to exist.
    ASSERT_EQ(warnings(), 1);
    EXPECT_EQ(m_fake.calls(Kind::Warning)[0].text,
              QStringLiteral("Changes were made to this page. Apply changes?"));
    EXPECT_EQ(fileBytes(file), before);
    EXPECT_EQ(m_store.pages[0].replaced, 0);
}

TEST_F(ViewerFlowTest, RotateThenYesRewritesWithTheResolutionTurned) {
    // Kept so that the file read back can be compared pixel by pixel with a turn computed apart
    // from the viewer.
    const TIEBitmap page = colourPage(30, 20);
    const std::string file = addPage(page, 200, 100);
    addPage(colourPage(10, 10));
    // One answer is enough: the second page is unchanged when the viewer closes.
    m_fake.answerWarning(true);
    runViewer([&] {
        action("btnRotateRight")->trigger();
        action("btnNext")->trigger();
        m_view->close();
    });
    ASSERT_EQ(m_store.pages[0].replaced, 1);
    TIOParamsVals values;
    const TIEBitmap written = readTiffPage(file, values);
    // A right turn is -1 quarter turns here, and a left turn is +1 in the bilevel test. The sides
    // swap, so the resolution must swap as well: 200 x 100 DPI becomes 100 x 200, or the page
    // would print distorted.
    EXPECT_TRUE(written == rotateQuarterTurns(page, -1));
    EXPECT_EQ(values.DpiX, 100);
    EXPECT_EQ(values.DpiY, 200);
}

TEST_F(ViewerFlowTest, EscapeRemovesASelectionFirstThenClosesAskingToApply) {
    const std::string file = addPage(colourPage(40, 40));
    m_fake.answerWarning(true);
    runViewer([&] {
        iv()->setSelection(QRect(0, 0, 5, 5));
        // The key does one thing per press: while a selection exists it only removes that, and the
        // next press closes the viewer.
        pressEscape();
        EXPECT_TRUE(m_view->isVisible());
        EXPECT_FALSE(iv()->hasSelection());
        action("btnRotateLeft")->trigger();
        pressEscape(); // asks ApplyChanges and rewrites
        EXPECT_FALSE(m_view->isVisible());
    });
    EXPECT_EQ(warnings(), 1);
    EXPECT_EQ(m_store.pages[0].replaced, 1);
    EXPECT_TRUE(iv()->isBlank()); // the image was let go
}

TEST_F(ViewerFlowTest, PastedLayerLandsWhereItWasDragged) {
    TIEBitmap white(60, 40, TIEPixelFormat::ie24RGB);
    white.fill(0xFF);
    const std::string file = addPage(white);
    QImage red(6, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    m_fake.answerWarning(true);
    runViewer([&] {
        // Copy first so paste is on, then put our own picture on the clipboard.
        iv()->setSelection(QRect(0, 0, 2, 2));
        action("btnCopy")->trigger();
        QGuiApplication::clipboard()->setImage(red);
        action("btnPasteAsLayer")->trigger();
        // The page itself counts as a layer, so 2 means one pasted layer. Paste stays off while it
        // is there.
        EXPECT_EQ(iv()->layerCount(), 2);
        EXPECT_FALSE(action("btnPasteAsLayer")->isEnabled());
        EXPECT_TRUE(action("btnMergeLayer")->isEnabled());
        EXPECT_EQ(iv()->mouseMode(), ImageView::MouseMode::moveLayers);
        // Drag the layer by (20, 10) page pixels at 100 %.
        const QPoint from =
            iv()->imageToViewport(QPointF(iv()->layerPosition()) + QPointF(2, 2)).toPoint();
        const QPoint start = iv()->layerPosition();
        QTest::mousePress(iv()->viewport(), Qt::LeftButton, {}, from);
        // The single move covers half the way and the release the whole, so the final position
        // must take the release point into account.
        QTest::mouseMove(iv()->viewport(), from + QPoint(10, 5));
        QTest::mouseRelease(iv()->viewport(), Qt::LeftButton, {}, from + QPoint(20, 10));
        EXPECT_EQ(iv()->layerPosition(), start + QPoint(20, 10));
        m_view->close();
    });
    ASSERT_EQ(m_store.pages[0].replaced, 1);
    TIOParamsVals values;
    // The 6 x 4 layer dragged to (20, 10) covers x 20 to 25 and y 10 to 13. The checks take its
    // first and last red pixels and the white ones just beyond its left and right edges.
    const TIEBitmap written = readTiffPage(file, values);
    // The layer started at the top left of the visible area (0, 0 here).
    EXPECT_EQ(written.pixelRgb(20, 10), 0xFF0000u);
    EXPECT_EQ(written.pixelRgb(25, 13), 0xFF0000u);
    EXPECT_EQ(written.pixelRgb(26, 13), 0xFFFFFFu);
    EXPECT_EQ(written.pixelRgb(19, 10), 0xFFFFFFu);
    // The script never changes page, and the first test shows that opening and closing unchanged
    // select nothing, so this call belongs to applying the changes.
    EXPECT_EQ(m_store.selectCalls, std::vector<int>{0});
}

// A drag in many small steps, as a hand makes it, selects the whole area:
// the buttons that follow the selection must not end the drag.
TEST_F(ViewerFlowTest, MouseDragInStepsSelectsAndCropsTheWholeArea) {
    addPage(colourPage(400, 300));
    m_fake.answerWarning(true);  // crop
    m_fake.answerWarning(false); // do not apply on close
    runViewer([&] {
        // At 100 % one page pixel is one screen pixel, so the drags below can be checked for exact
        // rectangles.
        ASSERT_EQ(iv()->zoom(), 100.0);
        QWidget* vp = iv()->viewport();
        // Takes page coordinates and converts both ends before the press, so the mouse path is
        // fixed whatever the view does during the drag.
        const auto drag = [&](QPointF from, QPointF to, int steps) {
            const QPoint a = iv()->imageToViewport(from).toPoint();
            const QPoint b = iv()->imageToViewport(to).toPoint();
            QTest::mousePress(vp, Qt::LeftButton, {}, a);
            // Multiplies before dividing, so rounding does not add up and the last move lands
            // exactly on b. In the second drag, 150 pixels in 8 steps are 18.75 each: the first
            // move goes down 19 and the eighth the full 150.
            for (int i = 1; i <= steps; ++i)
                QTest::mouseMove(vp, a + (b - a) * i / steps);
            QTest::mouseRelease(vp, Qt::LeftButton, {}, b);
        };
        drag({20, 30}, {220, 180}, 10);
        EXPECT_EQ(iv()->selection(), QRect(20, 30, 200, 150));
        EXPECT_TRUE(action("btnCrop")->isEnabled());
        // A second drag begins while a selection exists.
        drag({50, 40}, {250, 190}, 8);
        // The new drag replaces the old selection instead of extending it or moving it.
        EXPECT_EQ(iv()->selection(), QRect(50, 40, 200, 150));
        action("btnCrop")->trigger();
        EXPECT_EQ(iv()->imageWidth(), 200);
        EXPECT_EQ(iv()->imageHeight(), 150);
        // The cropped corner must be the old pixel (50, 40), 0xC8A040. The first drag's corner,
        // (20, 30), would give 0x507840.
        EXPECT_EQ(iv()->bitmap().pixelRgb(0, 0), colourPage(400, 300).pixelRgb(50, 40));
        m_view->close();
    });
    EXPECT_EQ(warnings(), 2);
}

TEST_F(ViewerFlowTest, BilevelPageCannotBeAdjustedAndStaysBilevelWhenTurned) {
    TIEBitmap bilevel(64, 30, TIEPixelFormat::ie1g);
    bilevel.fill(0xFF);
    // One black pixel away from the centre makes a left turn differ from a right one; a plain
    // white page would look the same either way.
    bilevel.setPixelRgb(1, 2, 0);
    const std::string file = addPage(bilevel, 300, 300);
    const std::string noDpi = m_dir.file("nodpi.tif");
    writeGreyWithoutResolution(noDpi, 8, 8);
    // Pushed by hand because addPage writes a resolution into each file, and this page must have
    // none.
    m_store.pages.push_back({noDpi, QStringLiteral("Page 2"), {}});
    m_fake.answerWarning(true);
    runViewer([&] {
        EXPECT_EQ(panel(2), QStringLiteral("1 bit(s)"));
        EXPECT_FALSE(action("btnAdjust")->isEnabled());
        action("btnRotateLeft")->trigger();
        // The turned page must still be bilevel in memory, not only in the file, so adjusting
        // stays off.
        EXPECT_FALSE(action("btnAdjust")->isEnabled());
        action("btnNext")->trigger();
        EXPECT_EQ(panel(3), QStringLiteral("0 DPI"));
        EXPECT_TRUE(action("btnAdjust")->isEnabled());
        m_view->close();
    });
    TIOParamsVals values;
    const TIEBitmap written = readTiffPage(file, values);
    EXPECT_EQ(written.pixelFormat(), TIEPixelFormat::ie1g);
    EXPECT_EQ(values.TiffCompression, TiffCompressionSel::G4);
    EXPECT_TRUE(written == rotateQuarterTurns(bilevel, 1));
}

TEST_F(ViewerFlowTest, AdjustOnThePageMarksItChanged) {
    addPage(colourPage(30, 30));
    m_fake.answerWarning(false);
    runViewer([&] {
        // Queued before the action is triggered, because that call does not return until the
        // adjust dialog closes. The timer fires inside the dialog's own event loop, finds it by
        // object name and accepts it.
        QTimer::singleShot(0, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QStringLiteral("ImageAdjustDialog") && w->isVisible()) {
                    w->findChild<QDoubleSpinBox*>(QStringLiteral("edtAngle"))->setValue(90);
                    w->findChild<QAbstractButton*>(QStringLiteral("btnOK"))->click();
                }
        });
        action("btnAdjust")->trigger();
        EXPECT_TRUE(m_view->PageModified);
        // The page is square, so a turn by 90 degrees leaves the width at 30.
        EXPECT_EQ(iv()->imageWidth(), 30);
        m_view->close();
    });
    EXPECT_EQ(warnings(), 1);
}

// Mended: a page that cannot be read is not shown as an editable blank page.
TEST_F(ViewerFlowTest, UnreadablePageShowsAnErrorAndCannotBeEdited) {
    addPage(colourPage(20, 20));
    // Only the name is stored and no file is created, so reading the page fails. The page sits
    // between two good ones to let the test move on from it.
    m_store.pages.push_back({m_dir.file("missing.TMP"), QStringLiteral("Page 2"), {}});
    addPage(colourPage(10, 10));
    m_store.selected = 1;
    runViewer([&] {
        EXPECT_EQ(m_view->windowTitle(), QStringLiteral("Page 2"));
        EXPECT_TRUE(panel(4).endsWith(QStringLiteral("missing.TMP")));
        for (const char* name : {"btnRotateLeft", "btnRotateRight", "btnCopy", "btnCrop",
                                 "btnPasteAsLayer", "btnMergeLayer", "btnDeleteLayer", "btnAdjust"})
            EXPECT_FALSE(action(name)->isEnabled()) << name;
        // Triggering a disabled action has no effect, so the page must stay unmodified.
        action("btnRotateLeft")->trigger();
        EXPECT_FALSE(m_view->PageModified);
        action("btnNext")->trigger(); // navigation still works, nothing asked
        EXPECT_EQ(m_view->CurrentPage, 2);
        EXPECT_TRUE(action("btnRotateLeft")->isEnabled());
        m_view->close();
    });
    ASSERT_EQ(m_fake.calls(Kind::Error).size(), 1u);
    EXPECT_TRUE(m_fake.calls(Kind::Error)[0].text.contains(QStringLiteral("missing.TMP")));
    EXPECT_EQ(warnings(), 0);
    // Neither showing the broken page nor leaving it may write a blank file in its place.
    EXPECT_FALSE(std::filesystem::exists(m_dir.file("missing.TMP")));
}

// Mended: a failed save keeps the viewer on the page with its edits.
TEST_F(ViewerFlowTest, FailedSaveKeepsEditsAndStaysOnThePage) {
    const std::string file = addPage(colourPage(30, 20));
    addPage(colourPage(10, 10));
    const std::vector<char> before = fileBytes(file);
    m_store.failWrites = true;
    // Each attempt to leave the changed page asks anew and uses up one answer, so two failures and
    // one success need three.
    m_fake.answerWarning(true); // Next
    m_fake.answerWarning(true); // close, still failing
    m_fake.answerWarning(true); // close after the disk was freed
    runViewer([&] {
        action("btnRotateLeft")->trigger();
        action("btnNext")->trigger();
        EXPECT_EQ(m_view->CurrentPage, 0);
        EXPECT_TRUE(m_view->PageModified);
        EXPECT_EQ(iv()->imageWidth(), 20);
        // Closing is refused while the save fails, so the edits are not lost with the window.
        m_view->close();
        EXPECT_TRUE(m_view->isVisible());
        m_store.failWrites = false;
        m_view->close();
    });
    // One error for the failed page change and one for the first close; the second close saves
    // without any.
    EXPECT_EQ(m_fake.calls(Kind::Error).size(), 2u);
    EXPECT_TRUE(m_fake.calls(Kind::Error)[0].text.contains(QString::fromStdString(file)));
    EXPECT_EQ(m_store.pages[0].replaced, 1);
    EXPECT_NE(fileBytes(file), before);
}

// Mended: paste checks the clipboard and removes the selection.
TEST_F(ViewerFlowTest, PasteNeedsAnImageAndDropsTheSelection) {
    addPage(colourPage(40, 40));
    runViewer([&] {
        iv()->setSelection(QRect(1, 1, 4, 4));
        action("btnCopy")->trigger();
        // The copy switched paste on, and the text then takes the picture's place. The button is
        // still enabled, so the check has to happen when pasting.
        QGuiApplication::clipboard()->setText(QStringLiteral("not a picture"));
        action("btnPasteAsLayer")->trigger();
        EXPECT_EQ(iv()->layerCount(), 1);
        EXPECT_FALSE(m_view->PageModified);

        QImage picture(3, 3, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QGuiApplication::clipboard()->setImage(picture);
        // Selects again so the paste has a selection to remove; Copy going off below shows the
        // buttons followed.
        iv()->setSelection(QRect(5, 5, 4, 4));
        action("btnPasteAsLayer")->trigger();
        EXPECT_EQ(iv()->layerCount(), 2);
        EXPECT_FALSE(iv()->hasSelection());
        EXPECT_FALSE(action("btnCopy")->isEnabled());
        EXPECT_FALSE(action("btnPasteAsLayer")->isEnabled());
        action("btnDeleteLayer")->trigger();
        EXPECT_EQ(iv()->layerCount(), 1);
        EXPECT_TRUE(action("btnPasteAsLayer")->isEnabled());
        m_fake.answerWarning(false);
        m_view->close();
    });
    ASSERT_EQ(m_fake.calls(Kind::Error).size(), 1u);
    EXPECT_EQ(m_fake.calls(Kind::Error)[0].text, QStringLiteral("The clipboard holds no image."));
}

TEST_F(ViewerFlowTest, PasteStateSurvivesOpeningsAndNoRemovesTheLayer) {
    addPage(colourPage(40, 40));
    QImage picture(3, 3, QImage::Format_RGB32);
    picture.fill(Qt::green);
    // The first opening only copies, which is no change and asks nothing, so this answer is left
    // for closing the second one.
    m_fake.answerWarning(false);
    runViewer([&] {
        iv()->setSelection(QRect(1, 1, 4, 4));
        action("btnCopy")->trigger();
        m_view->close();
    });
    runViewer([&] {
        EXPECT_TRUE(action("btnPasteAsLayer")->isEnabled());
        QGuiApplication::clipboard()->setImage(picture);
        action("btnPasteAsLayer")->trigger();
        m_view->close(); // No: the layer goes, paste stays off
        EXPECT_EQ(iv()->layerCount(), 1);
    });
    EXPECT_FALSE(action("btnPasteAsLayer")->isEnabled());
}

// Mended: a crop swaps the page only once the cropped bitmap is complete.
TEST_F(ViewerFlowTest, CropAsksAndKeepsOnlyTheSelection) {
    addPage(colourPage(40, 30));
    m_fake.answerWarning(false); // first crop refused
    m_fake.answerWarning(true);  // second crop
    m_fake.answerWarning(false); // do not apply on close
    runViewer([&] {
        iv()->setSelection(QRect(5, 6, 10, 7));
        action("btnCrop")->trigger();
        EXPECT_EQ(iv()->imageWidth(), 40);
        EXPECT_FALSE(m_view->PageModified);
        // Works without selecting again: refusing the first crop left the selection in place.
        action("btnCrop")->trigger();
        EXPECT_EQ(iv()->imageWidth(), 10);
        EXPECT_EQ(iv()->imageHeight(), 7);
        // The corner of the crop is the old pixel (5, 6), 0x141840.
        EXPECT_EQ(iv()->bitmap().pixelRgb(0, 0), colourPage(40, 30).pixelRgb(5, 6));
        EXPECT_TRUE(m_view->PageModified);
        m_view->close();
    });
    // Index 0 is the question before the refused crop; the one about applying changes comes later
    // in the list.
    EXPECT_EQ(m_fake.calls(Kind::Warning)[0].text,
              QStringLiteral(
                  "The selected area will become the current page. Changes cannot be reversed. "
                  "Do you wish to proceed?"));
}

} // namespace

namespace {

TEST_F(ViewerFlowTest, KeyboardZoomsAndStepsThroughPages) {
    addPage(colourPage(40, 30));
    addPage(colourPage(30, 40));
    addPage(colourPage(20, 20));
    m_store.selected = 0;
    runViewer([&] {
        m_view->activateWindow(); // as the window system does for a new dialog
        QApplication::processEvents();
        QWidget* focus = QApplication::focusWidget();
        // Key presses are sent to the focused widget, so a null or wrong one must stop the script
        // here.
        ASSERT_EQ(focus, iv()); // the page has the keyboard
        QTest::keyClick(focus, Qt::Key_Plus, Qt::ControlModifier);
        // The keys use the same step of 15 as the buttons, up to 115 and back to 100.
        EXPECT_EQ(iv()->zoom(), 115.0);
        QTest::keyClick(focus, Qt::Key_Minus, Qt::ControlModifier);
        EXPECT_EQ(iv()->zoom(), 100.0);
        QTest::keyClick(focus, Qt::Key_PageDown);
        EXPECT_EQ(m_view->CurrentPage, 1);
        // Asks for the focused widget afresh after each page change instead of relying on the
        // earlier pointer, so the keys also have to work wherever the focus is by then.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        EXPECT_EQ(m_view->CurrentPage, 2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp);
        EXPECT_EQ(m_view->CurrentPage, 1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
        EXPECT_EQ(m_view->CurrentPage, 0);
        m_view->close();
    });
    EXPECT_EQ(warnings(), 0);
}

} // namespace
