/*
 * Checks what assistive programs see of the thumbnail grid: a list whose children are the pages,
 * with a one-column table interface on top. The tests change the grid and read it back through
 * Qt's accessibility interfaces, or act through those interfaces and look at the grid's selection
 * and clicked signals. Indexes count from zero throughout, while the spoken positions count from
 * one.
 */
#include "widgets/ThumbnailGrid.h"

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "TestApp.h"

#include <gtest/gtest.h>

using leafrun::ThumbnailGrid;

namespace {

class ThumbnailGridAccessibleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureTestApp(); }
    // Appending a page selects it, so page 0 is selected explicitly at the end to give each test
    // the same start. The blank flag at index 1 belongs to "Page 2".
    void SetUp() override {
        grid.resize(500, 400);
        for (const char* caption : {"Page 1", "Page 2", "Page 3"}) {
            const int index = grid.appendImage();
            grid.setTopText(index, QString::fromLatin1(caption));
        }
        grid.pageList()->setBlank(1, true);
        grid.setSelectedIndex(0);
    }

    // Qt owns and caches the interface it returns, so callers must not delete it.
    QAccessibleInterface* gridInterface() { return QAccessible::queryAccessibleInterface(&grid); }

    // Reads the names through the interface rather than from the grid, so a stale child list would
    // show up here.
    QStringList childNames() {
        QStringList names;
        QAccessibleInterface* list = gridInterface();
        for (int i = 0; i < list->childCount(); ++i)
            names << list->child(i)->text(QAccessible::Name);
        return names;
    }

    ThumbnailGrid grid;
};

TEST_F(ThumbnailGridAccessibleTest, PagesAreChildrenWithCaptionPositionBlankFlagAndSelection) {
    QAccessibleInterface* list = gridInterface();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Pages"));
    EXPECT_EQ(childNames(), (QStringList{QStringLiteral("Page 1"), QStringLiteral("Page 2"),
                                         QStringLiteral("Page 3")}));

    QAccessibleInterface* second = list->child(1);
    EXPECT_EQ(second->role(), QAccessible::ListItem);
    // The position is index + 1 of the count, and the word "blank" is added only for a flagged
    // page.
    EXPECT_EQ(second->text(QAccessible::Description), QStringLiteral("Page 2 of 3, blank"));
    EXPECT_EQ(list->child(2)->text(QAccessible::Description), QStringLiteral("Page 3 of 3"));
    // Compares pointers: going up from a child has to lead to the very same list object, not to an
    // equal one.
    EXPECT_EQ(second->parent(), list);
    EXPECT_EQ(list->indexOfChild(second), 1);
    EXPECT_TRUE(list->child(0)->state().selected);
    EXPECT_TRUE(second->state().selectable);
    EXPECT_FALSE(second->state().selected);

    QAccessibleTableInterface* table = list->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->columnCount(), 1);
    EXPECT_EQ(table->selectedRows(), QList<int>{0});
    // Row 2, column 0 is the third page; the cell has to report the row it was asked for.
    QAccessibleTableCellInterface* cell = table->cellAt(2, 0)->tableCellInterface();
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->rowIndex(), 2);
}

TEST_F(ThumbnailGridAccessibleTest, ChildrenFollowDeletesMovesAndRenames) {
    QAccessibleInterface* list = gridInterface();
    EXPECT_EQ(list->childCount(), 3);
    grid.deleteImage(0);
    // Captions belong to the pages and are not numbered anew, so deleting the first leaves "Page
    // 2" at index 0.
    EXPECT_EQ(childNames(), (QStringList{QStringLiteral("Page 2"), QStringLiteral("Page 3")}));
    grid.moveImage(1, 0);
    EXPECT_EQ(childNames(), (QStringList{QStringLiteral("Page 3"), QStringLiteral("Page 2")}));
    grid.setTopText(0, QStringLiteral("Cover"));
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), QStringLiteral("Cover"));
    // Two pages are left, so index 2 is just past the end and gives null.
    EXPECT_EQ(list->child(2), nullptr);
}

TEST_F(ThumbnailGridAccessibleTest, ChoosingThroughTheBusActsAsAClick) {
    QSignalSpy clicks(&grid, &ThumbnailGrid::clicked);
    QAccessibleInterface* list = gridInterface();

    // The selection interface adds a page; the press action chooses one.
    ASSERT_TRUE(list->tableInterface()->selectRow(2));
    // selectRow adds to the selection, so page 0 stays selected beside page 2, and the change is
    // reported as a click.
    EXPECT_EQ(grid.selectedIndexes(), (QList<int>{0, 2}));
    EXPECT_EQ(clicks.count(), 1);
    ASSERT_TRUE(list->tableInterface()->unselectRow(0));
    EXPECT_EQ(grid.selectedIndexes(), QList<int>{2});
    EXPECT_EQ(clicks.count(), 2);

    QAccessibleActionInterface* action = list->child(1)->actionInterface();
    ASSERT_NE(action, nullptr);
    action->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(grid.selectedIndex(), 1);
    // Press replaces the selection, {2} becoming {1}, as a plain click would.
    EXPECT_EQ(grid.selectedIndexes(), QList<int>{1});
    EXPECT_EQ(clicks.count(), 3);
    action->doAction(QAccessibleActionInterface::toggleAction());
    // Toggling the only selected page leaves nothing selected; that too counts as a click.
    EXPECT_TRUE(grid.selectedIndexes().isEmpty());
    EXPECT_EQ(clicks.count(), 4);
}

TEST_F(ThumbnailGridAccessibleTest, MenuKeyAndShiftF10OpenThePopupWithoutWaiting) {
    QMenu menu;
    menu.addAction(QStringLiteral("View"));
    grid.setPopupMenu(&menu);
    grid.show();
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_F10, Qt::ShiftModifier}, std::pair{Qt::Key_Menu, Qt::NoModifier}}) {
        QTest::keyClick(&grid, key, modifiers);
        // The menu has to be open when keyClick returns. A popup that ran its own event loop would
        // hold the test inside the key press.
        EXPECT_TRUE(menu.isVisible()) << key;
        // Closed again so that the second key is tested from a closed menu.
        menu.hide();
    }
    // F10 without Shift must not open the popup.
    QTest::keyClick(&grid, Qt::Key_F10);
    EXPECT_FALSE(menu.isVisible());
    grid.hide();
}

} // namespace
