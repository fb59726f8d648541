/*
 * Drives a thumbnail grid widget through its public calls and simulated mouse clicks, without
 * showing it. Entries are named after their starting position, so after a delete or move the names
 * tell which entries are where, apart from the selected index. Tables of cases cover how the
 * selection follows its entry through deletes and moves. The layout tests set a fixed widget size
 * first, because the number of cells in a row depends on it.
 */
#include "platform/widgets/ThumbnailGrid.h"

#include "platform/widgets/ErrorGuard.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include "TestApp.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using leafrun::ThumbnailGrid;

namespace {

QImage page(int width, int height, QColor color = Qt::white) {
    // A new QImage has undefined pixels until it is filled. Its format is 32-bit whatever bit
    // depth a test reports for it.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// A grid holding `count` entries named "0", "1", ... by their file name.
void fill(ThumbnailGrid& grid, int count) {
    for (int i = 0; i < count; ++i) {
        // Appending also selects, so a filled grid has its last entry selected. Tests that need
        // another selection must set it afterwards.
        int index = grid.appendImage();
        grid.setFileName(index, QString::number(i));
    }
}

std::vector<std::string> names(const ThumbnailGrid& grid) {
    std::vector<std::string> result;
    for (int i = 0; i < grid.imageCount(); ++i)
        result.push_back(grid.fileName(i).toStdString());
    return result;
}

class ThumbnailGridTest : public ::testing::Test {
protected:
    // A widget cannot be built before the application object exists. gtest runs this once for each
    // suite, the derived parameterised ones included, so the call is repeated within one process.
    static void SetUpTestSuite() { ensureTestApp(); }
    // Runs after the test body's local grids are destroyed, so a top-level widget still present,
    // even a hidden one, was left behind.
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
    // At least one side must fill the box, otherwise the copy was reduced more than needed.
    EXPECT_TRUE(thumb.width() == box.width() || thumb.height() == box.height());
    // 2480 / 3508 is about 0.707. The tolerance leaves room for rounding both sides to whole
    // pixels.
    EXPECT_NEAR(double(thumb.width()) / thumb.height(), 2480.0 / 3508.0, 0.02);
    // The depth is the number passed in, not one taken from the picture, which is 32-bit here.
    EXPECT_EQ(grid.bitCount(index), 1);

    // A small picture is kept at its own size.
    grid.setImage(index, page(40, 30), 24);
    EXPECT_EQ(grid.image(index).size(), QSize(40, 30));
    EXPECT_EQ(grid.bitCount(index), 24);
}

TEST_F(ThumbnailGridTest, OutOfRangeIndexesAreIgnored) {
    ThumbnailGrid grid;
    fill(grid, 2);
    grid.setFileName(5, QStringLiteral("x"));
    grid.setTopText(-1, QStringLiteral("x"));
    grid.deleteImage(2);
    grid.setSelectedIndex(7);
    EXPECT_EQ(names(grid), (std::vector<std::string>{"0", "1"}));
    // Unlike the other calls, selecting an index out of range has an effect: entry 1 was selected
    // after filling, and 7 clears that to -1.
    EXPECT_EQ(grid.selectedIndex(), -1);
    EXPECT_TRUE(grid.fileName(9).isEmpty());
    EXPECT_EQ(grid.bitCount(-3), 0);
}

// The indexes refer to the grid before the delete, except selectedAfter; -1 stands for no
// selection.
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

class ThumbnailGridDelete : public ThumbnailGridTest,
                            public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(ThumbnailGridDelete, SelectionFollows) {
    const DeleteCase& c = GetParam();
    ThumbnailGrid grid;
    fill(grid, c.count);
    // Must follow the filling, which leaves the last entry selected. The -1 row relies on this
    // call to clear that.
    grid.setSelectedIndex(c.selected);
    grid.deleteImage(c.deleted);
    EXPECT_EQ(grid.imageCount(), c.count - 1);
    EXPECT_EQ(grid.selectedIndex(), c.selectedAfter);
    // The right entry went away.
    for (int i = 0; i < grid.imageCount(); ++i)
        EXPECT_NE(grid.fileName(i), QString::number(c.deleted));
}

// With four entries, deleting selected entry 1 leaves the index at 1, now the old entry 2.
// Deleting selected entry 3 has no successor and falls back to 2. Deleting 0 while 2 is selected
// moves the index to 1, still the same entry.
INSTANTIATE_TEST_SUITE_P(Table, ThumbnailGridDelete,
                         ::testing::Values(DeleteCase{"SelectedMiddleGoesToItsSuccessor", 4, 1, 1,
                                                      1},
                                           DeleteCase{"SelectedLastGoesToNewLast", 4, 3, 3, 2},
                                           DeleteCase{"EntryBeforeSelectionShiftsIt", 4, 2, 0, 1},
                                           DeleteCase{"EntryAfterSelectionKeepsIt", 4, 1, 3, 1},
                                           DeleteCase{"OnlyEntryLeavesNoSelection", 1, 0, 0, -1},
                                           DeleteCase{"NoSelectionStaysNone", 3, -1, 1, -1}),
                         [](const auto& row) { return std::string(row.param.name); });

// The target is the index the entry has once the move is done, not a gap in the old order; a
// target past the end means last place.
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

class ThumbnailGridMove : public ThumbnailGridTest,
                          public ::testing::WithParamInterface<MoveCase> {};

TEST_P(ThumbnailGridMove, ReordersAndKeepsTheSelectedEntry) {
    const MoveCase& c = GetParam();
    ThumbnailGrid grid;
    fill(grid, 4);
    grid.setSelectedIndex(c.selected);
    grid.moveImage(c.from, c.to);
    EXPECT_EQ(names(grid), c.order);
    EXPECT_EQ(grid.selectedIndex(), c.selectedAfter);
}

// Moving 0 to 2 turns 0 1 2 3 into 1 2 0 3. The selection belongs to the entry, not the place:
// with 2 selected, moving 0 to 3 puts that entry at 1, and with 1 selected, moving 3 to 0 puts it
// at 2.
INSTANTIATE_TEST_SUITE_P(
    Table, ThumbnailGridMove,
    ::testing::Values(MoveCase{"ForwardSelectedMoves", 0, 0, 2, {"1", "2", "0", "3"}, 2},
                      MoveCase{"BackwardSelectedMoves", 3, 3, 1, {"0", "3", "1", "2"}, 1},
                      MoveCase{"BeyondTheEndGoesLast", 1, 1, 4, {"0", "2", "3", "1"}, 3},
                      MoveCase{"FarBeyondTheEndGoesLast", 1, 0, 99, {"1", "2", "3", "0"}, 0},
                      MoveCase{"OtherSelectedShiftsBack", 2, 0, 3, {"1", "2", "3", "0"}, 1},
                      MoveCase{"OtherSelectedShiftsOn", 1, 3, 0, {"3", "0", "1", "2"}, 2},
                      MoveCase{"OtherSelectedOutsideStays", 3, 0, 1, {"1", "0", "2", "3"}, 3}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ThumbnailGridTest, CellUnderAPointCountsRowByRowUpToTheCount) {
    ThumbnailGrid grid;
    // At this width five cells fit in a row; the indexes used below depend on that.
    grid.resize(500, 400);
    fill(grid, 7); // two rows: 5 + 2
    // Five cells side by side in the first row, the sixth under the first.
    EXPECT_EQ(grid.cellRect(4).top(), grid.cellRect(0).top());
    EXPECT_GT(grid.cellRect(4).left(), grid.cellRect(3).left());
    EXPECT_EQ(grid.cellRect(5).left(), grid.cellRect(0).left());
    // QRect::bottom() is the last line inside the rectangle, so the rows may touch or share one
    // line but not overlap further.
    EXPECT_GT(grid.cellRect(5).top(), grid.cellRect(0).bottom() - 1);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(grid.imageAt(grid.cellRect(i).center()), i);
    // Cells past the last entry, and points below every row, give the count.
    EXPECT_EQ(grid.imageAt(grid.cellRect(8).center()), 7);
    EXPECT_EQ(grid.imageAt(QPoint(grid.cellRect(2).center().x(), 5000)), 7);
    // Left of the cells there is no position at all, which is told apart from "after the last
    // entry" by -1 instead of the count.
    EXPECT_EQ(grid.imageAt(QPoint(-1, 3)), -1);
}

TEST_F(ThumbnailGridTest, LeftClickSelectsTheCellAndReportsTheClick) {
    ThumbnailGrid grid;
    grid.resize(500, 400);
    fill(grid, 3);
    // Filling leaves entry 2 selected, the very one clicked next, so without this the click would
    // prove nothing.
    grid.setSelectedIndex(0);
    QSignalSpy clicks(&grid, &ThumbnailGrid::clicked);
    // The event goes to the viewport, whose coordinates the cell rectangles are used in, and not
    // to the grid itself.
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
    // Three entries were filled in and the last one selected, so an index left at 2 would now
    // point at nothing.
    EXPECT_EQ(grid.selectedIndex(), -1);
}

} // namespace
