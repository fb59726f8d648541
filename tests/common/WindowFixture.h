#pragma once
// The fixture of tests that open windows: one application object for the
// test program, scripted dialog answers, and after each test the checks that
// it left no window, no unanswered question, no unused answer and no busy
// cursor behind. A test that leaks a window fails, naming the window's class
// and object name, and the window is deleted so the next test starts clean.

#include "widgets/DialogService.h"
#include "widgets/FakeDialogService.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace leafrun::testing {

// Makes the test program's application object (a GuardedApplication, named
// after the program) unless there is one already.
void ensureApplication();

// The top-level widgets that exist now, each as `Class "objectName"`.
QStringList topLevelWindows();

// Fails the running test if a top-level widget exists, naming each one, and
// then deletes them all. Deferred deletes are delivered first.
void expectNoWindowLeft();

class WindowFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApplication(); }
    // A test that owns windows deletes them in its own TearDown, then calls
    // this one.
    void TearDown() override;

    FakeDialogService m_fake;

private:
    ScopedDialogService m_scope{m_fake};
};

} // namespace leafrun::testing
