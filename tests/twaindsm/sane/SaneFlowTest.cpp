// Whole-stack scans: the session layer, our source manager and the SANE
// bridge source against SANE's `test` device, with and without the source's
// own dialog.

#include "SaneTestSupport.h"

#include "scan/twain/IETW.h"
#include "scan/twain/IETWParams.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <set>

namespace leafrun::test {
namespace {

// One delivered page, copied inside the image hook so that a test can still examine it once the
// acquisition is over.
struct Received {
    int width = 0;
    int height = 0;
    int bitCount = 0;
    // Row by row from y = 0, as 0xRRGGBB with the top byte cleared; pixel (x, y) is at index y *
    // width + x.
    std::vector<std::uint32_t> pixels;
};

class SaneFlowTest : public SaneFixture {
protected:
    // Chooses the first source whose name has the test device's prefix and loads its capabilities,
    // so it must run before a test reads or changes settings on params. When no name matches, the
    // test is marked as failed but the caller carries on, with no source chosen.
    void prepare(TIETWainParams& params) {
        // Set before SourceCount, so that the sources are listed through this build's manager.
        // LEAFRUN_BIN_DIR has to be a string literal, since it is joined to the file name at
        // compile time.
        params.SessionShare.ManagerPath = QStringLiteral(LEAFRUN_BIN_DIR "/libleafrun-twaindsm.so");
        params.SetIdentityProduct(QStringLiteral("Leafrun"));
        const int count = params.SourceCount();
        for (int i = 0; i < count; ++i) {
            if (params.SourceName(i).startsWith(QStringLiteral("Noname frontend-tester"))) {
                params.ChooseSource(i);
                params.EnsureCapabilities();
                return;
            }
        }
        ADD_FAILURE() << "the test device is not listed";
    }

    // Runs one acquisition and returns the session layer's verdict. The hook runs for each bitmap
    // handed over and appends to both vectors, so m_images[i] and m_records[i] belong to the same
    // page; a feeder batch adds several pairs in one call.
    bool acquire(TIETWainParams& params) {
        ImageHook hook = [this](const TIEBitmap& bitmap) -> TwainImageParams* {
            Received image;
            image.width = bitmap.width();
            image.height = bitmap.height();
            image.bitCount = bitmap.bitCount();
            for (int y = 0; y < bitmap.height(); ++y) {
                for (int x = 0; x < bitmap.width(); ++x) {
                    // The mask drops the alpha byte: opaque black, 0xFF000000, is stored as
                    // 0x000000 and can be compared with plain RGB values.
                    image.pixels.push_back(bitmap.pixelRgb(x, y) & 0xFFFFFFu);
                }
            }
            m_images.push_back(std::move(image));
            // The hook hands out a raw pointer to this record. Each record has its own heap
            // allocation, so the pointer stays good when the vector grows for later pages.
            m_records.push_back(std::make_unique<TwainImageParams>());
            return m_records.back().get();
        };
        return IETW_Acquire(params, hook, nullptr, 0, params.SessionShare, false);
    }

    std::vector<Received> m_images;
    // Filled in by the session layer through the pointer the hook returned; the fixture keeps
    // ownership, so tests can read the records after acquire.
    std::vector<std::unique_ptr<TwainImageParams>> m_records;
};

TEST_F(SaneFlowTest, ReadingCapabilitiesGivesTheTestDeviceRanges) {
    TIETWainParams params;
    prepare(params);
    EXPECT_EQ(params.XRes().Minimum(), 1.0);
    EXPECT_EQ(params.XRes().Maximum(), 1200.0);
    EXPECT_EQ(params.YRes().Maximum(), 1200.0);
    ASSERT_EQ(params.PixelTypes().Count(), 3);
    EXPECT_EQ(params.PixelTypes().Item(0), TWPT_BW);
    EXPECT_EQ(params.PixelTypes().Item(1), TWPT_GRAY);
    EXPECT_EQ(params.PixelTypes().Item(2), TWPT_RGB);
    // The bed is 200 mm wide and the capability is in inches: 200 / 25.4 = 7.874.
    EXPECT_NEAR(params.PhysWidth(), 200.0 / 25.4, 1e-3);
    EXPECT_NEAR(params.PhysHeight(), 200.0 / 25.4, 1e-3);
    EXPECT_TRUE(params.UIControllableFlag());
    EXPECT_FALSE(params.UseFeeder());
    EXPECT_FALSE(params.DuplexCapable);
    EXPECT_TRUE(params.ShowIndicators());
}

// ---- Application scans without the source's dialog --------------------------

struct ScanCase {
    // Becomes the last part of the test's name, so it must be unique among the rows and use only
    // characters GoogleTest accepts there.
    const char* name;
    int pixelType;
    // Value of the device's test-picture option, without the quotes; the test adds those when it
    // writes the configuration line.
    const char* picture;
    int bitCount;      // of the bitmap the layer hands over
    int bitsPerSample; // as the layer fills the per-image record
    int samplesPerPixel;
    // The marker cannot be mistaken for a real colour, because stored pixels never exceed
    // 0xFFFFFF.
    std::uint32_t pixel; // every pixel, or 0xFFFFFFFF for "not uniform"
};

// Rows print as their names in test listings.
void PrintTo(const ScanCase& row, std::ostream* os) {
    *os << row.name;
}

class ApplicationScan : public SaneFlowTest, public ::testing::WithParamInterface<ScanCase> {};

// Scans one page for each row of the table and checks three things apart: the bitmap's size and
// depth, the record filled in for it, and the pixel values themselves.
TEST_P(ApplicationScan, DeliversAPageOfTheRightSizeAndDepth) {
    const ScanCase& param = GetParam();
    useConfig({std::string("test-picture \"") + param.picture + "\""});
    TIETWainParams params;
    prepare(params);
    params.ShowSourceUI = false;
    params.XRes().SetCurrent(150);
    params.YRes().SetCurrent(150);
    params.PixelTypes().SetCurrent(param.pixelType);
    EXPECT_TRUE(acquire(params)) << params.LastResultText.toStdString();
    ASSERT_EQ(m_images.size(), 1u);
    const Received& image = m_images.front();
    // 20 mm at 150 dpi.
    EXPECT_EQ(image.width, 118);
    // 20 / 25.4 * 150 = 118.1, and the fraction is dropped.
    EXPECT_EQ(image.height, 118);
    EXPECT_EQ(image.bitCount, param.bitCount);
    const TwainImageParams& record = *m_records.front();
    EXPECT_EQ(record.DpiX, 150);
    EXPECT_EQ(record.DpiY, 150);
    EXPECT_EQ(record.BitsPerSample, param.bitsPerSample);
    EXPECT_EQ(record.SamplesPerPixel, param.samplesPerPixel);
    if (param.pixel != 0xFFFFFFFFu) {
        // Finds the first pixel that differs, so a failure prints one index instead of the whole
        // page. With 118 pixels a row, index 250 means row 2, column 14.
        const auto wrong = std::find_if(image.pixels.begin(), image.pixels.end(),
                                        [&param](std::uint32_t p) { return p != param.pixel; });
        EXPECT_EQ(wrong, image.pixels.end()) << "pixel " << (wrong - image.pixels.begin());
    } else {
        // A set keeps each colour once, so its size is the number of different colours; the
        // pattern must show at least five.
        std::set<std::uint32_t> colours(image.pixels.begin(), image.pixels.end());
        EXPECT_GT(colours.size(), 4u);
    }
}

// The grey rows expect a 24-bit bitmap but a record of 8 bits and one sample: the record gives the
// scanned format, not that of the bitmap handed over.
INSTANTIATE_TEST_SUITE_P(
    Modes, ApplicationScan,
    ::testing::Values(ScanCase{"LineArtBlack", TWPT_BW, "Solid black", 1, 1, 1, 0x000000},
                      ScanCase{"LineArtWhite", TWPT_BW, "Solid white", 1, 1, 1, 0xFFFFFF},
                      ScanCase{"GreyWhite", TWPT_GRAY, "Solid white", 24, 8, 1, 0xFFFFFF},
                      ScanCase{"GreyBlack", TWPT_GRAY, "Solid black", 24, 8, 1, 0x000000},
                      ScanCase{"Colour", TWPT_RGB, "Color pattern", 24, 8, 3, 0xFFFFFFFFu}),
    [](const auto& row) { return std::string(row.param.name); });

// The feeder is chosen by the device configuration alone. That is why useConfig comes before
// prepare, and why UseFeeder is already expected to be true before the test changes any setting.
TEST_F(SaneFlowTest, FeederBatchDeliversEverySheetInOneAcquisition) {
    useConfig({"scan-source \"Automatic Document Feeder\"", "resolution 20.0"});
    TIETWainParams params;
    prepare(params);
    EXPECT_TRUE(params.UseFeeder());
    params.ShowSourceUI = false;
    EXPECT_TRUE(acquire(params)) << params.LastResultText.toStdString();
    // The test device's feeder holds 10 sheets.
    EXPECT_EQ(m_images.size(), 10u);
    for (const Received& image : m_images) {
        EXPECT_EQ(image.width, 15); // 20 mm at 20 dpi
    }
}

// Talks to the source directly instead of through the session layer, so the page loop and its end
// are visible here. A count of 3 against a feeder of 10 sheets tells the two possible stopping
// points apart.
TEST_F(SaneFlowTest, FeederBatchStopsAtTheTransferCountNotAtTheFeederEnd) {
    useConfig({"scan-source \"Automatic Document Feeder\"", "resolution 20.0"});
    openFirstSource();
    ASSERT_EQ(setOne(CAP_XFERCOUNT, TWTY_INT16, 3), TWRC_SUCCESS);
    ASSERT_EQ(enable(false), TWRC_SUCCESS);
    int pages = 0;
    TW_PENDINGXFERS pending{};
    // Each page needs both steps in this order: fetch the image, then MSG_ENDXFER, which reports
    // in pending.Count whether more follow. The limit of 20 pages ends the loop even if the count
    // never reaches zero.
    do {
        TW_HANDLE handle = nullptr;
        ASSERT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_XFERDONE);
        // After a native transfer the application owns the image memory, so each page is freed
        // here.
        freeHandle(handle);
        ++pages;
        ASSERT_EQ(call(&m_source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending),
                  TWRC_SUCCESS);
    } while (pending.Count != 0 && pages < 20);
    EXPECT_EQ(pages, 3);
}

// The failure is set for reading, so the scan gets under way before it fails. Both the condition
// code and the text for the user must name the feeder, and the hook must not have run.
TEST_F(SaneFlowTest, JamFromTheDeviceGivesPaperJam) {
    useConfig({"read-status-code \"SANE_STATUS_JAMMED\"", "resolution 20.0"});
    TIETWainParams params;
    prepare(params);
    params.ShowSourceUI = false;
    EXPECT_FALSE(acquire(params));
    EXPECT_TRUE(m_images.empty());
    EXPECT_EQ(params.LastResult, TWCC_PAPERJAM);
    EXPECT_EQ(params.LastResultText.toStdString(), "Transfer failed because of a feeder error");
}

// Counterpart of the jam test: another read failure must give the general condition code, not the
// one for paper.
TEST_F(SaneFlowTest, IoErrorFromTheDeviceIsAnOperationError) {
    useConfig({"read-status-code \"SANE_STATUS_IO_ERROR\"", "resolution 20.0"});
    TIETWainParams params;
    prepare(params);
    params.ShowSourceUI = false;
    EXPECT_FALSE(acquire(params));
    EXPECT_TRUE(m_images.empty());
    EXPECT_EQ(params.LastResult, TWCC_OPERATIONERROR);
}

TEST_F(SaneFlowTest, CancelInTheProgressDialogDeliversNoPage) {
    // The test device pauses 200 ms after every 64 KiB it produces; this page
    // (472 x 472 grey) takes about 0.8 s, the progress dialog polls every
    // 20 ms.
    useConfig({"read-delay true", "read-delay-duration 200000", "resolution 600.0"});
    TIETWainParams params;
    prepare(params);
    params.ShowSourceUI = false;
    params.SetShowIndicators(true);
    // Shows that Cancel was really pressed; without it, a scan that failed for some other reason
    // would pass the test too.
    bool sawProgress = false;
    QTimer presser;
    // Fires whenever events are processed, so Cancel is pressed as soon as
    // the progress dialog shows, before or while the page is read.
    presser.setInterval(0);
    // acquire does not return until the scan ends, so the press has to come from a timer that
    // fires while the scan processes events. The dialog is created inside that call, hence the
    // search by object name on each tick.
    QObject::connect(&presser, &QTimer::timeout, [&sawProgress] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<QProgressDialog*>(widget);
            if (progress != nullptr && progress->isVisible() &&
                progress->objectName() == QStringLiteral("SaneProgressDialog")) {
                sawProgress = true;
                progress->cancel();
            }
        }
    });
    presser.start();
    EXPECT_FALSE(acquire(params));
    // Stopped before the checks, so that no further tick searches for a dialog.
    presser.stop();
    EXPECT_TRUE(sawProgress);
    EXPECT_TRUE(m_images.empty());
}

// ---- The source's own dialog ---------------------------------------------------

QWidget* sourceDialog() {
    // Searched afresh on each call, so no pointer to a closed dialog is kept. A hidden dialog
    // counts as none.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QStringLiteral("SaneSourceDialog") && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

// Gives null both when no source dialog is visible and when it has no child of that name and type.
// Tests rely on the first case to see that the dialog has gone.
template <typename T> T* findInDialog(const char* name) {
    QWidget* dialog = sourceDialog();
    return dialog ? dialog->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

// Follows one dialog session from start to end: change options, press Scan, transfer the page,
// press Cancel, disable the source. Capabilities are read back between the steps to show that the
// dialog and the TWAIN side share the same settings.
TEST_F(SaneFlowTest, DialogListsTheOptionsAndScansWhatItShows) {
    openFirstSource();
    ASSERT_EQ(enable(true), TWRC_SUCCESS);
    EXPECT_TRUE(notes().take().empty()); // nothing happens before Scan
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QStringLiteral("SaneSourceDialog")) {
            EXPECT_EQ(widget->windowTitle(), QStringLiteral("Noname frontend-tester"));
        }
    }

    // One control per option of the test device.
    for (const char* name : {"opt_mode", "opt_depth", "opt_resolution", "opt_source",
                             "opt_test-picture", "opt_tl-x", "opt_br-y", "opt_three-pass"}) {
        EXPECT_NE(findInDialog<QWidget>(name), nullptr) << name;
    }
    // Inactive options are greyed.
    EXPECT_FALSE(findInDialog<QWidget>("opt_three-pass")->isEnabled());
    EXPECT_TRUE(findInDialog<QWidget>("opt_resolution")->isEnabled());
    EXPECT_NE(findInDialog<QWidget>("pnlPreview"), nullptr);

    auto* resolution = findInDialog<QDoubleSpinBox>("opt_resolution");
    ASSERT_NE(resolution, nullptr);
    resolution->setValue(100);
    Container c;
    // Read before Scan is pressed: the new value must reach the capability as soon as the box
    // changes.
    ASSERT_EQ(getCap(ICAP_XRESOLUTION, MSG_GETCURRENT, c), TWRC_SUCCESS);
    EXPECT_DOUBLE_EQ(fix(c.items.at(0)), 100.0);

    // Choosing colour makes the device's three-pass option active.
    auto* mode = findInDialog<QComboBox>("opt_mode");
    ASSERT_NE(mode, nullptr);
    mode->setCurrentIndex(mode->findText(QStringLiteral("Color")));
    // setCurrentIndex does not send activated, which Qt keeps for a choice made by the user, so
    // the test sends it itself.
    Q_EMIT mode->activated(mode->currentIndex());
    EXPECT_TRUE(findInDialog<QWidget>("opt_three-pass")->isEnabled());
    ASSERT_EQ(getCap(ICAP_PIXELTYPE, MSG_GETCURRENT, c), TWRC_SUCCESS);
    EXPECT_EQ(c.items, std::vector<TW_UINT32>{TWPT_RGB});

    auto* scan = findInDialog<QPushButton>("btnScan");
    ASSERT_NE(scan, nullptr);
    scan->click();
    EXPECT_EQ(notes().take(), std::vector<TW_UINT16>{MSG_XFERREADY});
    // Scan stays disabled while a page waits to be transferred and is enabled again after
    // MSG_ENDXFER below.
    EXPECT_FALSE(scan->isEnabled());

    TW_IMAGEINFO info{};
    ASSERT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    EXPECT_EQ(info.ImageWidth, 78); // 20 mm at 100 dpi
    EXPECT_EQ(info.BitsPerPixel, 24);
    TW_HANDLE handle = nullptr;
    ASSERT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_XFERDONE);
    std::int32_t width = 0;
    // The image starts with a bitmap info header: four bytes of header size, then the width as a
    // signed 32-bit number, hence offset 4.
    std::memcpy(&width, static_cast<const std::uint8_t*>(handle) + 4, 4);
    EXPECT_EQ(width, 78);
    freeHandle(handle);
    TW_PENDINGXFERS pending{};
    ASSERT_EQ(call(&m_source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0);
    EXPECT_TRUE(scan->isEnabled()); // ready for the next page

    findInDialog<QPushButton>("btnCancel")->click();
    // Cancel only asks to be closed. The application has to answer with MSG_DISABLEDS, as the next
    // call does.
    EXPECT_EQ(notes().take(), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
    TW_USERINTERFACE ui{};
    ASSERT_EQ(call(&m_source, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
    // Widgets released with deleteLater go only when their deferred delete event is handled; no
    // event loop runs here, so the test delivers those events itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(findInDialog<QWidget>("btnScan"), nullptr);
}

// The option pane is wide enough for every value box, however long the
// entries of one list are, and scrolls sideways when the window is made
// narrower; a click in the middle of a box reaches it.
TEST_F(SaneFlowTest, OptionPaneShowsEveryValueBoxWhole) {
    openFirstSource();
    ASSERT_EQ(enable(true), TWRC_SUCCESS);
    QWidget* dialog = sourceDialog();
    ASSERT_NE(dialog, nullptr);
    // Lets the pending show and layout events run first; the positions measured below are not
    // final before that.
    QCoreApplication::processEvents();
    auto* pane = dialog->findChild<QScrollArea*>();
    ASSERT_NE(pane, nullptr);
    EXPECT_NE(pane->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QWidget* viewport = pane->viewport();
    int boxes = 0;
    for (QWidget* control : pane->widget()->findChildren<QWidget*>()) {
        if (!control->objectName().startsWith(QStringLiteral("opt_"))) {
            continue;
        }
        ++boxes;
        // The box in viewport coordinates. QRect::right() is left + width - 1, so in a viewport
        // 300 wide the last column allowed is 299.
        const QRect shown(control->mapTo(viewport, QPoint(0, 0)), control->size());
        EXPECT_GE(shown.left(), 0) << control->objectName().toStdString();
        EXPECT_LE(shown.right(), viewport->width() - 1) << control->objectName().toStdString();
        EXPECT_GE(control->width(), control->sizeHint().width())
            << control->objectName().toStdString();
    }
    // Keeps the loop from passing because it matched no boxes, or only a few.
    EXPECT_GT(boxes, 20);

    auto* source = findInDialog<QComboBox>("opt_source");
    ASSERT_NE(source, nullptr);
    const QPoint middle = source->mapTo(dialog, source->rect().center());
    EXPECT_EQ(dialog->childAt(middle), source);
    // Sent to the window rather than to the combo box, so Qt finds the widget under the point as
    // it does for a real click. Anything covering the box would receive the click instead.
    QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, Qt::NoModifier, middle);
    EXPECT_TRUE(source->view()->isVisible());
    source->hidePopup();

    // Narrower than the boxes: the pane scrolls sideways to them.
    dialog->resize(dialog->minimumSizeHint().width(), dialog->height());
    QCoreApplication::processEvents();
    // Precondition for the scroll bar checks: the content must really be wider than the view,
    // otherwise there is nothing to scroll.
    ASSERT_LT(pane->viewport()->width(), pane->widget()->minimumSizeHint().width());
    EXPECT_TRUE(pane->horizontalScrollBar()->isVisible());
    EXPECT_GT(pane->horizontalScrollBar()->maximum(), 0);

    findInDialog<QPushButton>("btnCancel")->click();
    EXPECT_EQ(notes().take(), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
}

TEST_F(SaneFlowTest, PreviewAndDraggedAreaChangeTheFrame) {
    openFirstSource();
    ASSERT_EQ(enable(true), TWRC_SUCCESS);
    auto* preview = findInDialog<QWidget>("pnlPreview");
    ASSERT_NE(preview, nullptr);
    findInDialog<QPushButton>("btnPreview")->click();
    // The preview scan leaves the settings as they were: 0..20 mm.
    TW_IMAGELAYOUT layout{};
    ASSERT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout), TWRC_SUCCESS);
    // The frame is in inches: 20 / 25.4 = 0.787.
    EXPECT_NEAR(twain::fromFix32(layout.Frame.Right), 20.0 / 25.4, 1e-3);

    // Drag over the top-left quarter of the 200 x 200 mm bed.
    preview->resize(202, 202);
    // The expected values treat the 202-pixel preview as a one-pixel edge around 200 pixels, one
    // for each millimetre. Pixel 1 is then 0 mm and pixel 101 is 100 mm, or 3.94 inches.
    QTest::mousePress(preview, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    QTest::mouseMove(preview, QPoint(51, 51));
    // Released further on than the last move, so the frame must follow the release point (100 mm)
    // and not the move (50 mm).
    QTest::mouseRelease(preview, Qt::LeftButton, Qt::NoModifier, QPoint(101, 101));
    ASSERT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout), TWRC_SUCCESS);
    // The tolerance of 0.05 inch is 1.27 mm, a little more than one preview pixel.
    EXPECT_NEAR(twain::fromFix32(layout.Frame.Left), 0.0, 0.05);
    EXPECT_NEAR(twain::fromFix32(layout.Frame.Right), 100.0 / 25.4, 0.05);
    EXPECT_NEAR(twain::fromFix32(layout.Frame.Bottom), 100.0 / 25.4, 0.05);
    findInDialog<QPushButton>("btnCancel")->click();
    EXPECT_EQ(notes().take(), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
}

// Here acquire waits for the user, so a timer started beforehand plays that part from within the
// wait.
TEST_F(SaneFlowTest, ModalAcquisitionWithTheDialogDeliversThePageScanned) {
    useConfig({"resolution 30.0"});
    TIETWainParams params;
    prepare(params);
    params.ShowSourceUI = true;
    // Press Scan in the source's dialog once the application waits for it.
    QTimer presser;
    presser.setInterval(5);
    QObject::connect(&presser, &QTimer::timeout, [&presser] {
        if (auto* scan = findInDialog<QPushButton>("btnScan"); scan && scan->isEnabled()) {
            // Stopped before the click, so that events handled during the scan cannot press Scan a
            // second time.
            presser.stop();
            scan->click();
        }
    });
    presser.start();
    EXPECT_TRUE(acquire(params)) << params.LastResultText.toStdString();
    ASSERT_EQ(m_images.size(), 1u);
    EXPECT_EQ(m_images.front().width, 23); // 20 mm at 30 dpi
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(findInDialog<QWidget>("btnScan"), nullptr); // closed with the source
}

} // namespace
} // namespace leafrun::test
