// The image view: zoom and fit, centring, what a paint converts, selection
// by mouse, and the floating layer.

#include "widgets/ImageView.h"

#include "imaging/ImageProcessing.h"

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "TestApp.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace leafrun;

namespace {

// Builds a white page of 2480 x 3508 pixels at three bytes each, about 26 MB. It is far larger
// than the 600 x 400 view, so the fit, scroll and tile tests have something to scale down or
// scroll through.
TIEBitmap a4Colour() {
    TIEBitmap page(2480, 3508, TIEPixelFormat::ie24RGB);
    page.fill(0xFF);
    return page;
}

// The view's viewport rendered into an image, as the screen would show it.
QImage rendered(ImageView& view) {
    // Magenta is put down first so that a spot the paint leaves out shows up as a colour that no
    // test here expects. Rendering the viewport rather than the view leaves the scroll bars and
    // frame out, so image coordinates match those of imageToViewport.
    QImage out(view.viewport()->size(), QImage::Format_RGB32);
    out.fill(Qt::magenta);
    view.viewport()->render(&out);
    return out;
}

// Each test gets a fresh, shown view of 600 x 400. The events are processed in SetUp so that the
// show and resize have taken effect before a test reads the viewport's size.
class ImageViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureTestApp(); }
    void SetUp() override {
        m_view = std::make_unique<ImageView>();
        m_view->resize(600, 400);
        m_view->show();
        QApplication::processEvents();
    }
    // The view has to be destroyed before the check, or it would itself be listed as a top-level
    // widget. What the check then catches is a window that a test or the view left behind.
    void TearDown() override {
        m_view.reset();
        QApplication::processEvents();
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
    }
    std::unique_ptr<ImageView> m_view;
};

TEST_F(ImageViewTest, SmallImageIsCentredOnTheButtonColour) {
    // Only the corner pixel is set; the test counts on a new bitmap starting out black, which is
    // the value expected at (1, 1).
    TIEBitmap page(100, 50, TIEPixelFormat::ie24RGB);
    page.setPixelRgb(0, 0, 0xFF0000);
    m_view->setBitmap(std::move(page));
    const QImage shot = rendered(*m_view);
    const QSize vp = m_view->viewport()->size();
    // The margin is halved in whole pixels: a viewport 598 wide gives (598 - 100) / 2 = 249. Red
    // at exactly this point and black one pixel further in pin the position down to the pixel.
    const QPoint tl((vp.width() - 100) / 2, (vp.height() - 50) / 2);
    EXPECT_EQ(shot.pixel(tl), qRgb(255, 0, 0));
    EXPECT_EQ(shot.pixel(tl + QPoint(1, 1)), qRgb(0, 0, 0));
    EXPECT_EQ(QColor(shot.pixel(2, 2)), m_view->palette().color(QPalette::Button));
    EXPECT_FALSE(m_view->horizontalScrollBar()->isVisible());
    // Blank: only the background.
    m_view->blank();
    EXPECT_TRUE(m_view->isBlank());
    EXPECT_EQ(QColor(rendered(*m_view).pixel(tl)), m_view->palette().color(QPalette::Button));
}

TEST_F(ImageViewTest, ZoomIgnoresNonPositiveValuesAndKeepsTheCentre) {
    TIEBitmap page(2000, 2000, TIEPixelFormat::ie8g);
    m_view->setBitmap(std::move(page));
    QApplication::processEvents(); // scroll bars take their room
    const QPointF centre = QRectF(m_view->viewport()->rect()).center();
    // At 50 % the page is still 1000 pixels each way, larger than the view, so both scroll bars
    // have the room needed to hold the centre.
    m_view->setZoom(50);
    const QPointF before = m_view->viewportToImage(centre);
    m_view->setZoom(0);
    m_view->setZoom(-15);
    EXPECT_EQ(m_view->zoom(), 50.0);
    m_view->setZoom(200);
    const QPointF after = m_view->viewportToImage(centre);
    // Scroll bars hold whole numbers, so the centre cannot be kept exactly; one viewport pixel is
    // two image pixels at 50 % and half a pixel at 200 %.
    EXPECT_NEAR(after.x(), before.x(), 1.0);
    EXPECT_NEAR(after.y(), before.y(), 1.0);
    // zoomAt keeps the point under the pointer.
    const QPoint pointer(100, 80);
    const QPointF under = m_view->viewportToImage(pointer);
    m_view->zoomAt(400, pointer);
    // At 400 % a viewport pixel is a quarter of an image pixel, so 0.5 allows a slip of two pixels
    // on screen.
    EXPECT_NEAR(m_view->viewportToImage(pointer).x(), under.x(), 0.5);
    EXPECT_NEAR(m_view->viewportToImage(pointer).y(), under.y(), 0.5);
}

TEST_F(ImageViewTest, CtrlWheelZoomsByFifteenPoints) {
    m_view->setBitmap(TIEBitmap(500, 500, TIEPixelFormat::ie8g));
    // An angle delta of 120 is one notch of an ordinary wheel. The event goes to the viewport,
    // which is where a scroll area receives its wheel events.
    QWheelEvent wheel(QPointF(50, 50), m_view->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_view->viewport(), &wheel);
    EXPECT_EQ(m_view->zoom(), 115.0);
}

TEST_F(ImageViewTest, FitToWidthLeavesNoHorizontalScrollBar) {
    m_view->setBitmap(a4Colour());
    m_view->fitToWidth();
    QApplication::processEvents();
    EXPECT_FALSE(m_view->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(m_view->verticalScrollBar()->isVisible());
    // The scaled width has to fill the viewport to within one pixel without passing it: for a
    // viewport 580 wide, anything from 579 to 580 will do. Rounding up first matters, since a
    // fraction of a pixel too much would call for a scroll bar.
    EXPECT_LE(std::ceil(2480 * m_view->zoom() / 100), m_view->viewport()->width());
    EXPECT_GE(2480 * m_view->zoom() / 100, m_view->viewport()->width() - 1);
    m_view->fitToHeight();
    QApplication::processEvents();
    EXPECT_FALSE(m_view->verticalScrollBar()->isVisible());
    EXPECT_LE(std::ceil(3508 * m_view->zoom() / 100), m_view->viewport()->height());
}

TEST_F(ImageViewTest, PaintsConvertOnlyTheVisiblePartAtAnyZoom) {
    TIEBitmap page = a4Colour();
    // One blue pixel in the middle of the white page is the marker: finding it in the rendered
    // image proves that the right part was converted and drawn in the right place.
    page.setPixelRgb(1240, 1754, 0x0000FF);
    m_view->setBitmap(std::move(page));
    QApplication::processEvents();
    // Rounded up, the page takes 10 x 14 = 140 squares of 256 pixels, so the limit below is fewer
    // than 35. A 600 x 400 view at 100 % touches at most 4 x 3 of them.
    const int allTiles = ((2480 + 255) / 256) * ((3508 + 255) / 256);
    for (double zoom : {100.0, 400.0, 1600.0}) {
        m_view->setZoom(zoom);
        // Centre the page's middle pixel.
        const QPointF target = m_view->imageToViewport(QPointF(1240.5, 1754.5));
        const QPointF centre = QRectF(m_view->viewport()->rect()).center();
        // Scrolls by the distance between the marker and the middle of the viewport. The cast
        // drops the fraction, so the marker ends up near the centre and its place is computed
        // again before the pixel is read.
        m_view->horizontalScrollBar()->setValue(m_view->horizontalScrollBar()->value() +
                                                int(target.x() - centre.x()));
        m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->value() +
                                              int(target.y() - centre.y()));
        m_view->setBitmap(TIEBitmap(m_view->bitmap())); // fresh caches, same place
        const QImage shot = rendered(*m_view);
        EXPECT_LT(m_view->tilesConverted(), allTiles / 4) << zoom;
        // The added half aims at the middle of the marker pixel. At 1600 % it covers 16 x 16
        // screen pixels, and a point on its edge could round into a white neighbour.
        const QPointF c = m_view->imageToViewport(QPointF(1240.5, 1754.5));
        const QPoint at(int(std::floor(c.x())), int(std::floor(c.y())));
        EXPECT_EQ(shot.pixel(at), qRgb(0, 0, 255)) << zoom;
        EXPECT_EQ(m_view->reducedCopyBytes(), 0u);
    }
    // Below 50 % the reduced copies are drawn, never the full page.
    m_view->setZoom(20);
    rendered(*m_view);
    EXPECT_GT(m_view->reducedCopyBytes(), 0u);
    // Copies that each halve the sides of the one before would take 1/4 + 1/16 + ... of the page's
    // bytes, which stays below a third.
    EXPECT_LT(m_view->reducedCopyBytes(), m_view->bitmap().byteSize() / 3);
    // Tiles and reduced copies are held to one limit together, not to one each.
    EXPECT_LE(m_view->cachedTileBytes() + m_view->reducedCopyBytes(), ImageView::kTileCacheBytes);
    // Scrolling through the whole page at 100 % keeps the cache bounded.
    m_view->setZoom(100);
    // The step is smaller than the viewport's height, so successive paints overlap and no strip of
    // the page is skipped.
    for (int v = 0; v <= m_view->verticalScrollBar()->maximum(); v += 300) {
        m_view->verticalScrollBar()->setValue(v);
        rendered(*m_view);
    }
    EXPECT_LE(m_view->cachedTileBytes(), ImageView::kTileCacheBytes);
}

TEST_F(ImageViewTest, BilevelPageStaysSmallInMemory) {
    TIEBitmap page(2480, 3508, TIEPixelFormat::ie1g);
    page.fill(0xFF);
    m_view->setBitmap(std::move(page));
    m_view->setZoom(100);
    rendered(*m_view);
    EXPECT_EQ(m_view->bitsPerPixel(), 1);
    // At one bit per pixel a row is 310 bytes, or 312 when padded to four, so 3508 rows take at
    // most 1,094,496 bytes. Checking after a paint shows that drawing did not widen the stored
    // page.
    EXPECT_LT(m_view->bitmap().byteSize(), 1100000u);
}

TEST_F(ImageViewTest, MouseDragSelectsARectangleClippedToTheImage) {
    m_view->setBitmap(TIEBitmap(200, 100, TIEPixelFormat::ie8g));
    QSignalSpy changes(m_view.get(), &ImageView::selectionChanged);
    QWidget* vp = m_view->viewport();
    const QPoint a = m_view->imageToViewport(QPointF(10, 20)).toPoint();
    const QPoint b = m_view->imageToViewport(QPointF(400, 30)).toPoint(); // beyond the right edge
    QTest::mousePress(vp, Qt::LeftButton, {}, a);
    QTest::mouseMove(vp, b);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, b);
    // The drag ends at x = 400, but the image is 200 wide, so the width is cut to 200 - 10 = 190.
    // The height is the plain difference, 30 - 20 = 10.
    EXPECT_EQ(m_view->selection(), QRect(10, 20, 190, 10));
    EXPECT_GE(changes.count(), 1);
    const TIEBitmap copy = m_view->copySelection();
    EXPECT_EQ(copy.width(), 190);
    EXPECT_EQ(copy.height(), 10);
    // A click without a drag is no selection.
    const int before = int(changes.count());
    QTest::mouseClick(vp, Qt::LeftButton, {}, a);
    EXPECT_FALSE(m_view->hasSelection());
    // Dropping the old selection is one change and is reported once, not once for the press and
    // again for the release.
    EXPECT_EQ(changes.count(), before + 1);
    EXPECT_TRUE(m_view->copySelection().isEmpty());
    m_view->setSelection(QRect(-5, -5, 10, 10));
    // A rectangle set by code is clipped too: of the ten pixels from -5, only 0 to 4 lie on the
    // image.
    EXPECT_EQ(m_view->selection(), QRect(0, 0, 5, 5));
    m_view->removeSelection();
    EXPECT_FALSE(m_view->hasSelection());
}

// A listener that sets the mouse mode on every selection change (as the
// viewer does) must not end the drag; switching to another mode does.
TEST_F(ImageViewTest, SettingTheSameMouseModeKeepsADragGoing) {
    m_view->setBitmap(TIEBitmap(300, 200, TIEPixelFormat::ie8g));
    QObject::connect(m_view.get(), &ImageView::selectionChanged, m_view.get(),
                     [this] { m_view->setMouseMode(ImageView::MouseMode::selectRectangle); });
    QWidget* vp = m_view->viewport();
    const QPoint a = m_view->imageToViewport(QPointF(10, 10)).toPoint();
    QTest::mousePress(vp, Qt::LeftButton, {}, a);
    // Several moves are needed, since the listener runs in the middle of the drag. If setting the
    // same mode ended it, the selection would stop growing before 100 x 50.
    for (int i = 1; i <= 5; ++i)
        QTest::mouseMove(vp, a + QPoint(20 * i, 10 * i));
    EXPECT_EQ(m_view->selection(), QRect(10, 10, 100, 50));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, a + QPoint(120, 60));
    // The release point counts as the last move: no mouse move went to (120, 60).
    EXPECT_EQ(m_view->selection(), QRect(10, 10, 120, 60));
    EXPECT_EQ(m_view->viewport()->cursor().shape(), Qt::CrossCursor);

    QTest::mousePress(vp, Qt::LeftButton, {}, a);
    QTest::mouseMove(vp, a + QPoint(30, 30));
    m_view->setMouseMode(ImageView::MouseMode::moveLayers);
    EXPECT_EQ(m_view->viewport()->cursor().shape(), Qt::SizeAllCursor);
    QTest::mouseMove(vp, a + QPoint(80, 80));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, a + QPoint(80, 80));
    // The mode change ended the drag at 30 x 30. The selection made so far stays, and the later
    // move and release do not stretch it.
    EXPECT_EQ(m_view->selection(), QRect(10, 10, 30, 30));
}

TEST_F(ImageViewTest, FloatingLayerStartsAtTheVisibleTopLeftAndMergesWhereLeft) {
    TIEBitmap page(2000, 2000, TIEPixelFormat::ie1g);
    page.fill(0xFF);
    m_view->setBitmap(std::move(page));
    // A scroll bar clamps its value to its range, so the bitmap must be set before this. At 100 %
    // the scroll values are the image coordinates of the visible top left corner.
    m_view->horizontalScrollBar()->setValue(300);
    m_view->verticalScrollBar()->setValue(500);
    TIEBitmap layer(4, 3, TIEPixelFormat::ie24RGB);
    layer.fill(0);
    m_view->addLayer(std::move(layer));
    EXPECT_EQ(m_view->layerCount(), 2);
    EXPECT_EQ(m_view->currentLayer(), 1);
    EXPECT_EQ(m_view->bitsPerPixel(), 24); // the current layer's
    EXPECT_EQ(m_view->layerPosition(), QPoint(300, 500));

    m_view->setMouseMode(ImageView::MouseMode::moveLayers);
    QWidget* vp = m_view->viewport();
    // The layer is only 4 x 3 pixels, so the grab point (301, 501) has to lie within 300 to 303
    // and 500 to 502. The drag moves the layer by the pointer's travel; its corner does not jump
    // to the pointer.
    const QPoint grab = m_view->imageToViewport(QPointF(301, 501)).toPoint();
    QTest::mousePress(vp, Qt::LeftButton, {}, grab);
    QTest::mouseMove(vp, grab + QPoint(7, 9));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, grab + QPoint(7, 9));
    EXPECT_EQ(m_view->layerPosition(), QPoint(307, 509));
    // Pressing outside the layer moves nothing.
    QTest::mousePress(vp, Qt::LeftButton, {}, grab + QPoint(100, 100));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, grab + QPoint(150, 150));
    EXPECT_EQ(m_view->layerPosition(), QPoint(307, 509));

    m_view->mergeLayers();
    EXPECT_EQ(m_view->layerCount(), 1);
    EXPECT_EQ(m_view->bitmap().pixelFormat(), TIEPixelFormat::ie24RGB); // the wider kind
    // The layer at (307, 509) covers 307 to 310 and 509 to 511. The first two points are its
    // opposite corners, and (311, 511) is the first page pixel to its right.
    EXPECT_EQ(m_view->bitmap().pixelRgb(307, 509), 0u);
    EXPECT_EQ(m_view->bitmap().pixelRgb(310, 511), 0u);
    EXPECT_EQ(m_view->bitmap().pixelRgb(311, 511), 0xFFFFFFu);

    m_view->addLayer(TIEBitmap(2, 2, TIEPixelFormat::ie8g));
    m_view->removeLayer();
    EXPECT_EQ(m_view->layerCount(), 1);
    // The removed layer had been placed at the visible corner (300, 500); white there shows that
    // nothing of it was merged into the page.
    EXPECT_EQ(m_view->bitmap().pixelRgb(300, 500), 0xFFFFFFu);
}

} // namespace
