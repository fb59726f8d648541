/*
 * Checks that tool buttons answer accessibility queries with a role, a name and actions, and that
 * an action takes effect only once events are processed. The suite setup creates the application
 * and installs the accessibility support before a test asks for an interface. Each test then
 * builds its buttons on the stack, fetches their interfaces through QAccessible, starts an action
 * and drains the event queue to see the result.
 */
#include "widgets/ButtonAccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QToolButton>

#include "TestApp.h"

#include <gtest/gtest.h>

namespace {

class ButtonAccessibleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ensureTestApp();
        leafrun::installButtonAccessibility();
    }
};

// The press runs after the accessibility call has returned, so a handler
// that opens a modal dialog does not hold the screen reader's call.
TEST_F(ButtonAccessibleTest, APressRunsTheClickOnceTheCallReturned) {
    QToolButton button;
    // With neither a text nor an accessible name set, the name has to come from the tool tip.
    button.setToolTip(QStringLiteral("Help"));
    QSignalSpy clicks(&button, &QToolButton::clicked);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&button);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Button);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Help"));
    ASSERT_TRUE(
        face->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));

    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks.count(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks.count(), 1);

    // A button disabled before the posted press runs is not pressed.
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    button.setEnabled(false);
    QCoreApplication::processEvents();
    // The count is still the 1 from the first press.
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_TRUE(face->actionInterface()->actionNames().filter(QStringLiteral("Press")).isEmpty());
}

TEST_F(ButtonAccessibleTest, NamesComeFromTheAccessibleNameTheTextOrTheHint) {
    QToolButton named, captioned, toggle;
    named.setAccessibleName(QStringLiteral("Language"));
    named.setText(QStringLiteral("&Lang"));
    // "&&" stands for one literal ampersand and a single "&" marks the shortcut letter, so the
    // spoken name is "Save & close".
    captioned.setText(QStringLiteral("Save && &close"));
    toggle.setCheckable(true);
    toggle.setChecked(true);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&named)->text(QAccessible::Name),
              QStringLiteral("Language"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&captioned)->text(QAccessible::Name),
              QStringLiteral("Save & close"));
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&toggle);
    EXPECT_TRUE(face->state().checkable);
    EXPECT_TRUE(face->state().checked);
    // The button starts checked, so one toggle leaves it unchecked.
    face->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QCoreApplication::processEvents();
    EXPECT_FALSE(toggle.isChecked());
}

} // namespace
