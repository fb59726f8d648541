#include "widgets/RadioGroup.h"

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

    auto* second = group.findChild<QRadioButton*>(QStringLiteral("grpDocument_1"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->text(), QStringLiteral("Saved session..."));
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(5, second->height() / 2));
    EXPECT_EQ(group.itemIndex(), 1);
    EXPECT_EQ(clicks.count(), 1);

    // Two columns: the items sit side by side.
    EXPECT_EQ(group.button(0)->y(), group.button(1)->y());
    EXPECT_LT(group.button(0)->x(), group.button(1)->x());
}

TEST_F(RadioGroupTest, ClearingRemovesItemsAndTheChoice) {
    RadioGroup group;
    group.addItem(QStringLiteral("a"));
    group.addItem(QStringLiteral("b"));
    group.setItemIndex(1);
    group.clearItems();
    EXPECT_EQ(group.count(), 0);
    EXPECT_EQ(group.itemIndex(), -1);
    EXPECT_TRUE(group.findChildren<QRadioButton*>().isEmpty());

    group.addItem(QStringLiteral("c"));
    EXPECT_EQ(group.itemText(0), QStringLiteral("c"));
    EXPECT_EQ(group.itemIndex(), -1);
}

TEST_F(RadioGroupTest, MinusOneClearsTheChoice) {
    RadioGroup group;
    group.addItem(QStringLiteral("a"));
    group.addItem(QStringLiteral("b"));
    group.setItemIndex(0);
    group.setItemIndex(-1);
    EXPECT_EQ(group.itemIndex(), -1);
    EXPECT_FALSE(group.button(0)->isChecked());
}

} // namespace
