/*
 * Checks the thumbnail grid: its entries and selection, the mapping between points and cells,
 * painting, the limit on decoded thumbnails, and moving pages by drag. Most tests name the entries
 * by number through fill, act on the grid by calls or by events sent to its viewport, and read the
 * order back with names. A drag starts from the selected page, moves a drop mark and ends in one
 * endDrag signal carrying source, target and whether the page was moved. The drag tests share a
 * shown grid of seven entries; the others build their own, which need not be shown.
 */
#include "widgets/ThumbnailGrid.h"

#include "widgets/ErrorGuard.h"

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "TestApp.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using leafrun::ThumbnailGrid;

namespace {

// A plain picture of one colour, so that a painted pixel can be compared exactly.
QImage page(int width, int height, QColor color = Qt::white) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// A grid holding `count` entries named "0", "1", ... by their file name.
void fill(ThumbnailGrid& grid, int count) {
    for (int i = 0; i < count; ++i) {
        int index = grid.appendImage();
        grid.setFileName(index, QString::number(i));
    }
}

// The file names stand for the entries' identity, so the result shows their order after a move.
// Standard strings let a failed comparison print readable text.
std::vector<std::string> names(const ThumbnailGrid& grid) {
    std::vector<std::string> result;
    for (int i = 0; i < grid.imageCount(); ++i)
        result.push_back(grid.fileName(i).toStdString());
    return result;
}

// The grids of these tests are local to the test body and destroyed before TearDown, so any
// top-level widget still there is a leftover.
class ThumbnailGridTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureTestApp(); }
    void TearDown() override { EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()); }
};

TEST_F(ThumbnailGridTest, AppendSelectsTheNewEntryAndReturnsItsIndex) {
    ThumbnailGrid grid;
    EXPECT_EQ(grid.selectedIndex(), -1);
    EXPECT_EQ(grid.appendImage(), 0);
    EXPECT_EQ(grid.selectedIndex(), 0);
    EXPECT_EQ(grid.appendImage(), 1);
    EXPECT_EQ(grid.selectedIndex(), 1);
    EXPECT_EQ(grid.imageCount(), 2);
}

TEST_F(ThumbnailGridTest, KeepsAReducedCopyWithItsAspectAndTheBitDepth) {
    ThumbnailGrid grid;
    int index = grid.appendImage();
    grid.setImage(index, page(2480, 3508), 1);
    QImage thumb = grid.image(index);
    QSize box = ThumbnailGrid::thumbnailBox();
    ASSERT_FALSE(thumb.isNull());
    EXPECT_LE(thumb.width(), box.width());
    EXPECT_LE(thumb.height(), box.height());
    // One side has to reach the box; otherwise a thumbnail much too small would pass the two
    // limits above.
    EXPECT_TRUE(thumb.width() == box.width() || thumb.height() == box.height());
    // Whole pixels shift the ratio a little: 57 x 80 would give 0.7125 against 0.7070 for the
    // page.
    EXPECT_NEAR(double(thumb.width()) / thumb.height(), 2480.0 / 3508.0, 0.02);
    // The bit depth is the one passed in with the picture, not that of the 32-bit image handed
    // over.
    EXPECT_EQ(grid.bitCount(index), 1);

    // A small picture is kept at its own size.
    grid.setImage(index, page(40, 30), 24);
    // A picture that fits the box is not enlarged.
    EXPECT_EQ(grid.image(index).size(), QSize(40, 30));
    EXPECT_EQ(grid.bitCount(index), 24);
}

TEST_F(ThumbnailGridTest, OutOfRangeIndexesAreIgnored) {
    ThumbnailGrid grid;
    fill(grid, 2);
    grid.setFileName(5, QStringLiteral("x"));
    grid.setTopText(-1, QStringLiteral("x"));
    // Index 2 is one past the last of two entries, the nearest value that has to be refused.
    grid.deleteImage(2);
    grid.setSelectedIndex(7);
    EXPECT_EQ(names(grid), (std::vector<std::string>{"0", "1"}));
    // Selecting an index that does not exist clears the selection: fill had left entry 1 selected.
    EXPECT_EQ(grid.selectedIndex(), -1);
    EXPECT_TRUE(grid.fileName(9).isEmpty());
    EXPECT_EQ(grid.bitCount(-3), 0);
}

TEST_F(ThumbnailGridTest, CellUnderAPointCountsRowByRowUpToTheCount) {
    ThumbnailGrid grid;
    grid.resize(500, 400);
    fill(grid, 7); // two rows: 5 + 2
    // Five cells side by side in the first row, the sixth under the first.
    EXPECT_EQ(grid.cellRect(4).top(), grid.cellRect(0).top());
    EXPECT_GT(grid.cellRect(4).left(), grid.cellRect(3).left());
    EXPECT_EQ(grid.cellRect(5).left(), grid.cellRect(0).left());
    // QRect::bottom() is the last pixel row inside the cell, so this accepts a shared edge row but
    // no deeper overlap.
    EXPECT_GT(grid.cellRect(5).top(), grid.cellRect(0).bottom() - 1);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(grid.imageAt(grid.cellRect(i).center()), i);
    // Cells past the last entry, and points below every row, give the count.
    EXPECT_EQ(grid.imageAt(grid.cellRect(8).center()), 7);
    // The count serves as the answer for "after the last entry", here far below the rows in the
    // third column. A drop there moves the page to the end.
    EXPECT_EQ(grid.imageAt(QPoint(grid.cellRect(2).center().x(), 5000)), 7);
    // Left of the first column there is no cell, which gives -1 and not the count.
    EXPECT_EQ(grid.imageAt(QPoint(-1, 3)), -1);
}

TEST_F(ThumbnailGridTest, LeftClickSelectsTheCellAndReportsTheClick) {
    ThumbnailGrid grid;
    grid.resize(500, 400);
    fill(grid, 3);
    grid.setSelectedIndex(0);
    QSignalSpy clicks(&grid, &ThumbnailGrid::clicked);
    // Cell rectangles are in viewport coordinates, and the click has to go to the viewport, as
    // that is the widget under the mouse in a scroll area.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.cellRect(2).center());
    EXPECT_EQ(grid.selectedIndex(), 2);
    EXPECT_EQ(clicks.count(), 1);
    // A click past the last entry keeps the selection but is still a click.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.cellRect(4).center());
    EXPECT_EQ(grid.selectedIndex(), 2);
    EXPECT_EQ(clicks.count(), 2);
}

TEST_F(ThumbnailGridTest, ClearEmptiesAndDropsTheSelection) {
    ThumbnailGrid grid;
    fill(grid, 3);
    grid.clear();
    EXPECT_EQ(grid.imageCount(), 0);
    EXPECT_EQ(grid.selectedIndex(), -1);
}

// ---- Painting -------------------------------------------------------------------

TEST_F(ThumbnailGridTest, PaintsCaptionAboveABlackBorderedPictureAndARedFrameOnTheSelection) {
    ThumbnailGrid grid;
    grid.resize(600, 500);
    fill(grid, 2);
    grid.setImage(0, page(600, 800, QColor(0, 200, 0)), 24);
    grid.setImage(1, page(600, 800, QColor(0, 200, 0)), 24);
    grid.setTopText(0, QStringLiteral("Page 1"));
    grid.setSelectedIndex(1);
    // Grabbing paints the viewport into an image without the grid being shown.
    QImage shot = grid.viewport()->grab().toImage();
    QRect cell0 = grid.cellRect(0);
    QRect cell1 = grid.cellRect(1);
    // Selection frame: 3 red pixels inside the selected cell's edge only.
    for (int inset = 1; inset <= 3; ++inset)
        EXPECT_EQ(shot.pixelColor(cell1.left() + inset, cell1.center().y()), QColor(Qt::red))
            << inset;
    EXPECT_NE(shot.pixelColor(cell0.left() + 2, cell0.center().y()), QColor(Qt::red));
    // Picture centred in its box, with a black border.
    QColor middle = shot.pixelColor(cell0.center().x(), cell0.center().y() + 10);
    // Green in the middle is also the condition for the walk below, which starts inside the
    // picture.
    EXPECT_EQ(middle, QColor(0, 200, 0));
    int x = cell0.center().x();
    int y = cell0.center().y();
    // Walks left from the cell's centre while the next pixel is still green; the first other pixel
    // must be the black border. This finds the edge without knowing the picture's painted width.
    while (x > cell0.left() && shot.pixelColor(x - 1, y) == QColor(0, 200, 0))
        --x;
    EXPECT_EQ(shot.pixelColor(x - 1, y), QColor(Qt::black));
    // Some ink of the caption above the picture's top.
    int captionRow = cell0.top() + 6 + grid.fontMetrics().height() / 2;
    // Looks along one row at half the caption's text height and compares each pixel with the
    // cell's background near its left edge. Any difference counts as ink, so the test does not
    // depend on the font's shapes.
    bool ink = false;
    for (int cx = cell0.left(); cx < cell0.right(); ++cx)
        ink =
            ink || shot.pixelColor(cx, captionRow) != shot.pixelColor(cell0.left() + 1, captionRow);
    EXPECT_TRUE(ink);
}

TEST_F(ThumbnailGridTest, ScreenReadersGetTheSelectedCaption) {
    ThumbnailGrid grid;
    fill(grid, 3);
    for (int i = 0; i < 3; ++i)
        grid.setTopText(i, QStringLiteral("Page %1").arg(i + 1));
    grid.setSelectedIndex(1);
    // The description follows the selected entry, so it has to change when another entry is
    // selected, when the selected one is renamed and when the grid is emptied.
    EXPECT_EQ(grid.accessibleDescription(), QStringLiteral("Page 2"));
    grid.setTopText(1, QStringLiteral("Page 9"));
    EXPECT_EQ(grid.accessibleDescription(), QStringLiteral("Page 9"));
    grid.clear();
    EXPECT_TRUE(grid.accessibleDescription().isEmpty());
}

TEST_F(ThumbnailGridTest, ScrollingThrough500PagesKeepsOnlyVisibleCellsAndTheCacheDecoded) {
    ThumbnailGrid grid;
    grid.resize(600, 450);
    grid.setImageCacheSize(20);
    // The entries are added straight to the grid's own page list, which also holds the counters
    // read below.
    leafrun::PageList& list = *grid.pageList();
    for (int i = 0; i < 500; ++i) {
        int index = list.appendImage();
        list.setImage(index, page(62, 80, QColor(i % 256, 0, 0)), 24);
    }
    // At any time the visible cells and the 20 cached thumbnails may be decoded. The check that
    // follows makes sure that this is less than the whole list, or the limit would prove nothing.
    int limit = grid.visibleCellCount() + 20;
    ASSERT_LT(limit, 500);
    // Starts the measurement from nothing: whatever was decoded while filling the list must not
    // count towards the peak.
    list.dropDecoded();
    list.resetPeakDecoded();
    QScrollBar* bar = grid.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Each step is painted by grabbing the viewport, since a scroll value alone decodes nothing
    // that could be counted.
    for (int value = 0; value <= bar->maximum(); value += bar->singleStep()) {
        bar->setValue(value);
        (void)grid.viewport()->grab();
        ASSERT_LE(list.decodedCount(), limit) << "at " << value;
    }
    // Steps of singleStep need not land on the maximum, so the end is painted once more on its
    // own.
    bar->setValue(bar->maximum());
    (void)grid.viewport()->grab();
    // The peak also covers moments within a paint, which the counts taken between the paints would
    // miss.
    EXPECT_LE(list.peakDecodedCount(), limit);
    // The last cells were painted from decoded thumbnails (the counter moves).
    EXPECT_GE(list.peakDecodedCount(), grid.visibleCellCount() / 2);
}

// ---- Drag state ---------------------------------------------------------------

class ThumbnailGridDrag : public ThumbnailGridTest {
protected:
    // Seven entries lie in rows of five and two, which the targets and arrow keys below rely on.
    void SetUp() override {
        m_grid.resize(600, 500);
        fill(m_grid, 7);
        m_grid.show();
    }
    // Takes the place of the base class's check for leftover widgets: the grid is a member and
    // still exists here, so it would be found itself.
    void TearDown() override {
        m_grid.hide();
        m_grid.close();
    }
    QWidget* viewport() { return m_grid.viewport(); }
    QPoint centre(int index) { return m_grid.cellRect(index).center(); }

    ThumbnailGrid m_grid;
};

TEST_F(ThumbnailGridDrag, StartsAtOnceAndAClickDropsWhereTheMarkFollowedThePointer) {
    m_grid.setSelectedIndex(1);
    QSignalSpy ended(&m_grid, &ThumbnailGrid::endDrag);
    // The drag begins without a mouse button held, so the mark follows plain moves and the next
    // click drops.
    ASSERT_TRUE(m_grid.startDrag());
    EXPECT_TRUE(m_grid.isDragging());
    EXPECT_EQ(m_grid.dragSource(), 1);
    QTest::mouseMove(viewport(), centre(3));
    EXPECT_EQ(m_grid.dropIndex(), 3);
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, centre(4));
    EXPECT_FALSE(m_grid.isDragging());
    // The target is the index the page has after the move: "1" is taken out, leaving 0 2 3 4 5 6,
    // and put in at index 4.
    EXPECT_EQ(names(m_grid), (std::vector<std::string>{"0", "2", "3", "4", "1", "5", "6"}));
    EXPECT_EQ(m_grid.selectedIndex(), 4);
    ASSERT_EQ(ended.count(), 1);
    // The three arguments are the source, the target and whether the page was moved.
    EXPECT_EQ(ended[0][0].toInt(), 1);
    EXPECT_EQ(ended[0][1].toInt(), 4);
    EXPECT_TRUE(ended[0][2].toBool());
}

TEST_F(ThumbnailGridDrag, ADropPastTheLastCellMovesThePageToTheEnd) {
    m_grid.setSelectedIndex(0);
    QSignalSpy ended(&m_grid, &ThumbnailGrid::endDrag);
    m_grid.startDrag();
    // The point is just above the viewport's lower edge, below both rows, where no cell holds an
    // entry.
    QTest::mouseClick(viewport(), Qt::LeftButton, {},
                      QPoint(centre(2).x(), viewport()->height() - 3));
    EXPECT_EQ(names(m_grid), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "0"}));
    ASSERT_EQ(ended.count(), 1);
    // The target is reported as 6, the last index, and not as the count of 7 that a point past the
    // entries maps to.
    EXPECT_EQ(ended[0][1].toInt(), 6);
}

TEST_F(ThumbnailGridDrag, EscapeOrARightClickCancelsAndKeepsTheOrder) {
    QSignalSpy ended(&m_grid, &ThumbnailGrid::endDrag);
    const std::vector<std::string> order = names(m_grid);
    m_grid.setSelectedIndex(2);
    m_grid.startDrag();
    QTest::mouseMove(viewport(), centre(5));
    // Keys go to the grid, while the mouse events go to its viewport.
    QTest::keyClick(&m_grid, Qt::Key_Escape);
    EXPECT_FALSE(m_grid.isDragging());
    // The page is not selected again: cancelling has to leave the selection at 2, which the second
    // signal's source confirms.
    m_grid.startDrag();
    QTest::mouseMove(viewport(), centre(5));
    QTest::mouseClick(viewport(), Qt::RightButton, {}, centre(5));
    EXPECT_FALSE(m_grid.isDragging());
    EXPECT_EQ(names(m_grid), order);
    ASSERT_EQ(ended.count(), 2);
    for (const auto& call : ended) {
        EXPECT_EQ(call[0].toInt(), 2);
        // A cancelled drag still ends with one signal, with -1 for the target, so a listener can
        // tidy up in either case.
        EXPECT_EQ(call[1].toInt(), -1);
        EXPECT_FALSE(call[2].toBool());
    }
}

TEST_F(ThumbnailGridDrag, ArrowsMoveTheMarkAndEnterDrops) {
    m_grid.setSelectedIndex(5);
    m_grid.setFocus();
    QSignalSpy ended(&m_grid, &ThumbnailGrid::endDrag);
    // Without the drag state the arrows move the selection only.
    QTest::keyClick(&m_grid, Qt::Key_Left);
    EXPECT_EQ(m_grid.selectedIndex(), 4);
    m_grid.setSelectedIndex(5);
    m_grid.startDrag();
    // The mark starts on the page's own place.
    EXPECT_EQ(m_grid.dropIndex(), 5);
    // Up moves by a row of five, so 5 becomes 0.
    QTest::keyClick(&m_grid, Qt::Key_Up);    // 0
    QTest::keyClick(&m_grid, Qt::Key_Right); // 1
    QTest::keyClick(&m_grid, Qt::Key_Right); // 2
    QTest::keyClick(&m_grid, Qt::Key_Left);  // 1
    EXPECT_EQ(m_grid.dropIndex(), 1);
    QTest::keyClick(&m_grid, Qt::Key_Return);
    // Entry "5" is taken out and put back in at index 1, and the entries from "1" on move along by
    // one.
    EXPECT_EQ(names(m_grid), (std::vector<std::string>{"0", "5", "1", "2", "3", "4", "6"}));
    EXPECT_EQ(m_grid.selectedIndex(), 1);
    ASSERT_EQ(ended.count(), 1);
    EXPECT_TRUE(ended[0][2].toBool());
    // End and Down stop at the last page.
    m_grid.startDrag();
    QTest::keyClick(&m_grid, Qt::Key_Down);
    QTest::keyClick(&m_grid, Qt::Key_Down);
    // Down from 1 gives 6; a second Down would give 11 and stays at 6.
    EXPECT_EQ(m_grid.dropIndex(), 6);
    QTest::keyClick(&m_grid, Qt::Key_Enter);
    EXPECT_EQ(names(m_grid), (std::vector<std::string>{"0", "1", "2", "3", "4", "6", "5"}));
}

TEST_F(ThumbnailGridDrag, PressingAndMovingPastTheStartDistanceDragsAndReleaseDrops) {
    QSignalSpy ended(&m_grid, &ThumbnailGrid::endDrag);
    // The press alone selects the page, and that selection is what a following drag picks up.
    QTest::mousePress(viewport(), Qt::LeftButton, {}, centre(0));
    EXPECT_EQ(m_grid.selectedIndex(), 0);
    // A wobble shorter than the start distance is still a click.
    QMouseEvent small(QEvent::MouseMove, centre(0) + QPoint(1, 0),
                      viewport()->mapToGlobal(centre(0)), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The move events are built by hand so that they state the left button as held, which is what
    // sets this kind of drag apart from a plain hover.
    QApplication::sendEvent(viewport(), &small);
    EXPECT_FALSE(m_grid.isDragging());
    QMouseEvent far(QEvent::MouseMove, centre(2), viewport()->mapToGlobal(centre(2)), Qt::NoButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport(), &far);
    EXPECT_TRUE(m_grid.isDragging());
    EXPECT_EQ(m_grid.dropIndex(), 2);
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, centre(3));
    EXPECT_FALSE(m_grid.isDragging());
    // The release point decides, not the last mark: the mark stood at 2, but the page lands at 3.
    EXPECT_EQ(names(m_grid), (std::vector<std::string>{"1", "2", "3", "0", "4", "5", "6"}));
    EXPECT_EQ(ended.count(), 1);
}

// Carried out of the grid with the mouse, a page is offered to other
// programs and stays where it was; a drag by keys never leaves.
TEST_F(ThumbnailGridDrag, APageCarriedOutOfTheGridIsOfferedAndNotMoved) {
    QSignalSpy outside(&m_grid, &ThumbnailGrid::dragOutside);
    // Sends a move with the left button held to a point in viewport coordinates, which may lie
    // outside the viewport.
    const auto move = [this](QPoint to) {
        QMouseEvent event(QEvent::MouseMove, to, viewport()->mapToGlobal(to), Qt::NoButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &event);
    };
    QTest::mousePress(viewport(), Qt::LeftButton, {}, centre(1));
    move(centre(3));
    ASSERT_TRUE(m_grid.isDragging());
    EXPECT_TRUE(outside.isEmpty());
    // Twenty pixels left of the viewport is outside it. The drag inside the grid ends there, and
    // the signal names page 1 as the one carried out.
    move(QPoint(-20, centre(3).y()));
    EXPECT_FALSE(m_grid.isDragging());
    ASSERT_EQ(outside.count(), 1);
    EXPECT_EQ(outside.at(0).at(0).toInt(), 1);
    // The late release must not be taken for a drop, so the order stays as it was.
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, QPoint(-20, 5));
    EXPECT_EQ(names(m_grid), (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6"}));

    m_grid.setSelectedIndex(2);
    ASSERT_TRUE(m_grid.startDrag());
    move(QPoint(-20, 5));
    // A drag begun by startDrag goes on although the pointer is outside, and nothing more is
    // offered. It is cancelled at the end so that the grid is not left dragging.
    EXPECT_TRUE(m_grid.isDragging());
    EXPECT_EQ(outside.count(), 1);
    m_grid.cancelDrag();
}

TEST_F(ThumbnailGridDrag, ARefusedSourceMovesNothing) {
    QObject::connect(&m_grid, &ThumbnailGrid::dragOver, &m_grid,
                     [](QObject* source, int, bool* accept) {
                         // The listener is given the dragging object and answers through the
                         // pointer, so it has to be called directly, before the signal returns.
                         EXPECT_NE(qobject_cast<ThumbnailGrid*>(source), nullptr);
                         *accept = false;
                     });
    QSignalSpy ended(&m_grid, &ThumbnailGrid::endDrag);
    m_grid.setSelectedIndex(0);
    m_grid.startDrag();
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, centre(3));
    // The refusal also holds for the drop itself: the click ends the drag, the order stays, and
    // endDrag carries false.
    EXPECT_EQ(names(m_grid), (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6"}));
    ASSERT_EQ(ended.count(), 1);
    EXPECT_FALSE(ended[0][2].toBool());
}

TEST_F(ThumbnailGridDrag, NothingSelectedStartsNoDrag) {
    m_grid.setSelectedIndex(-1);
    // The drag takes the selected page as its source, so without one it reports failure and the
    // state stays off.
    EXPECT_FALSE(m_grid.startDrag());
    EXPECT_FALSE(m_grid.isDragging());
}

TEST_F(ThumbnailGridDrag, ShowsAnotherPageList) {
    leafrun::PageList other;
    other.appendImage();
    other.setFileName(0, QStringLiteral("x"));
    m_grid.setPageList(&other);
    EXPECT_EQ(m_grid.pageList(), &other);
    EXPECT_EQ(names(m_grid), (std::vector<std::string>{"x"}));
    // Null brings back the grid's own list with its seven entries, which showing another list had
    // left untouched. It matters here too because m_grid outlives the local list.
    m_grid.setPageList(nullptr);
    EXPECT_EQ(m_grid.imageCount(), 7);
}

} // namespace
