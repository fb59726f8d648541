/*
 * Checks that a radio group keeps one chosen index and reports a choice made by the user exactly
 * once, while a choice set by code stays silent. The tests drive the real child buttons by mouse,
 * key and accessibility actions, then compare the group's index with the number of clicked
 * signals. The index is -1 whenever nothing is chosen, also after the items are cleared.
 */
#include "widgets/RadioGroup.h"

#include <QAccessible>
#include <QApplication>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include "TestApp.h"

#include <gtest/gtest.h>

using leafrun::RadioGroup;

namespace {

class RadioGroupTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureTestApp(); }
    // The groups live on the stack of the test body and are gone by now, so a widget found here
    // was left behind.
    void TearDown() override { EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()); }
};

TEST_F(RadioGroupTest, UserClickChoosesAndReportsButSettingDoesNotReport) {
    RadioGroup group;
    group.setObjectName(QStringLiteral("grpDocument"));
    group.setColumns(2);
    group.addItem(QStringLiteral("New document"));
    group.addItem(QStringLiteral("Saved session..."));
    group.show();
    QSignalSpy clicks(&group, &RadioGroup::clicked);

    group.setItemIndex(0);
    EXPECT_EQ(group.itemIndex(), 0);
    EXPECT_EQ(clicks.count(), 0);

    // The buttons can be found by name: the group's object name, an underscore and the index from
    // zero. The group is named before its items are added.
    auto* second = group.findChild<QRadioButton*>(QStringLiteral("grpDocument_1"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->text(), QStringLiteral("Saved session..."));
    // Clicks near the left edge, on the indicator. A radio button reacts only on its indicator and
    // label, so the middle of a wide button could miss.
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(5, second->height() / 2));
    EXPECT_EQ(group.itemIndex(), 1);
    EXPECT_EQ(clicks.count(), 1);

    // Two columns: the items sit side by side.
    EXPECT_EQ(group.button(0)->y(), group.button(1)->y());
    EXPECT_LT(group.button(0)->x(), group.button(1)->x());
}

// Each way of choosing reports once: a click, an arrow key, a click on the
// chosen item again, and the accessibility bus's toggle and press actions,
// which check the button without a mouse click.
TEST_F(RadioGroupTest, EveryWayOfChoosingReportsOnce) {
    RadioGroup group;
    group.setObjectName(QStringLiteral("grpMethod"));
    for (const char* text : {"Lineart", "Grey", "Colour"})
        group.addItem(QString::fromLatin1(text));
    group.setItemIndex(0);
    group.show();
    QSignalSpy clicks(&group, &RadioGroup::clicked);

    QAccessibleActionInterface* grey =
        QAccessible::queryAccessibleInterface(group.button(1))->actionInterface();
    ASSERT_NE(grey, nullptr);
    grey->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(group.itemIndex(), 1);
    EXPECT_EQ(clicks.count(), 1);
    // Lets anything the last step queued run now, so that a late second report is not taken for
    // one of the next step.
    QCoreApplication::processEvents();

    QTest::mouseClick(group.button(1), Qt::LeftButton, {},
                      QPoint(5, group.button(1)->height() / 2));
    EXPECT_EQ(clicks.count(), 2); // already chosen, chosen again

    group.button(1)->setFocus();
    QTest::keyClick(group.button(1), Qt::Key_Down);
    // Down moves the choice from button 1 to button 2, and the group has to learn of it although
    // no mouse was involved.
    EXPECT_EQ(group.itemIndex(), 2);
    EXPECT_EQ(clicks.count(), 3);
    QCoreApplication::processEvents();

    QAccessibleActionInterface* lineart =
        QAccessible::queryAccessibleInterface(group.button(0))->actionInterface();
    lineart->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(group.itemIndex(), 0); // the press animates its click
    // Leaves time for a second report to arrive before the count is read.
    QTest::qWait(50);
    EXPECT_EQ(clicks.count(), 4);

    group.setItemIndex(2);
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks.count(), 4);
}

TEST_F(RadioGroupTest, ClearingRemovesItemsAndTheChoice) {
    RadioGroup group;
    group.addItem(QStringLiteral("a"));
    group.addItem(QStringLiteral("b"));
    group.setItemIndex(1);
    group.clearItems();
    EXPECT_EQ(group.count(), 0);
    EXPECT_EQ(group.itemIndex(), -1);
    // The buttons have to be gone as soon as clearItems returns, since no events are processed in
    // between.
    EXPECT_TRUE(group.findChildren<QRadioButton*>().isEmpty());

    group.addItem(QStringLiteral("c"));
    EXPECT_EQ(group.itemText(0), QStringLiteral("c"));
    // Numbering starts again at zero, and adding an item does not choose it.
    EXPECT_EQ(group.itemIndex(), -1);
}

TEST_F(RadioGroupTest, MinusOneClearsTheChoice) {
    RadioGroup group;
    group.addItem(QStringLiteral("a"));
    group.addItem(QStringLiteral("b"));
    group.setItemIndex(0);
    group.setItemIndex(-1);
    EXPECT_EQ(group.itemIndex(), -1);
    // Qt refuses to uncheck the chosen button of an exclusive set through setChecked(false) alone,
    // so the button is checked as well as the index.
    EXPECT_FALSE(group.button(0)->isChecked());
}

} // namespace
