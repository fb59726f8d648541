/*
 * Checks which owners TWinXP accepts: a window that has none yet is taken, while a second
 * instance, a child widget, a plain object and null are refused. messageOf turns the exception
 * into text, so each refusal is compared word for word.
 */
#include "support/WinXP.h"
#include "tests/common/WindowFixture.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

class WinXPTest : public leafrun::testing::WindowFixture {};

std::string messageOf(QObject* owner) {
    try {
        TWinXP theme(owner);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(no error)";
}

TEST_F(WinXPTest, AWindowTakesExactlyOne) {
    QWidget window;
    // The window is its QObject parent and deletes it, so no delete is needed here.
    auto* first = new TWinXP(&window);
    EXPECT_EQ(first->parent(), &window);
    EXPECT_EQ(messageOf(&window), "Only one instance of TWinXP allowed on form");
    // The refused one did not attach itself.
    EXPECT_EQ(window.findChildren<TWinXP*>().size(), 1);
}

TEST_F(WinXPTest, OwnerMustBeAWindow) {
    QWidget window;
    auto* child = new QWidget(&window);
    QObject plain;
    EXPECT_EQ(messageOf(child), "Control parent must be a form!");
    EXPECT_EQ(messageOf(&plain), "Control parent must be a form!");
    EXPECT_EQ(messageOf(nullptr), "Control parent must be a form!");
    EXPECT_TRUE(window.findChildren<TWinXP*>().isEmpty());
}

} // namespace
