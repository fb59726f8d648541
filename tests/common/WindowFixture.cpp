/*
 * Gives window tests one application object and, when a test ends, turns what it left behind into
 * failures and clears it away. TearDown checks windows first, through expectNoWindowLeft(), then
 * the scripted answers and the cursor stack. The failures are non-fatal, so one leak neither hides
 * the others nor stops the clean-up the next test relies on.
 */
#include "tests/common/WindowFixture.h"

#include "widgets/ErrorGuard.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <cerrno>
#include <vector>

namespace leafrun::testing {

void ensureApplication() {
    if (qApp != nullptr)
        return;
    // QApplication keeps references to argc and argv for its whole life, so both are static.
    static int argc = 1;
    static char* argv[] = {program_invocation_short_name, nullptr};
    new GuardedApplication(argc, argv);
}

QStringList topLevelWindows() {
    QStringList names;
    for (QWidget* widget : QApplication::topLevelWidgets())
        names << QStringLiteral("%1 \"%2\"")
                     .arg(QLatin1String(widget->metaObject()->className()), widget->objectName());
    return names;
}

void expectNoWindowLeft() {
    // A window given to deleteLater() lives until its event is delivered, so without this it would
    // count as left.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QStringList left = topLevelWindows();
    if (left.isEmpty())
        return;
    ADD_FAILURE() << "the test left " << left.size()
                  << " window(s) behind: " << left.join(QStringLiteral(", ")).toStdString();
    // Deleting a window deletes the dialogs it owns, so owners go first and
    // the rest are only deleted if still there.
    std::vector<QPointer<QWidget>> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->parentWidget() == nullptr)
            windows.emplace_back(widget);
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->parentWidget() != nullptr)
            windows.emplace_back(widget);
    for (const QPointer<QWidget>& window : windows)
        delete window.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void WindowFixture::TearDown() {
    expectNoWindowLeft();
    EXPECT_EQ(m_fake.unanswered(), 0) << "questions the test did not answer";
    EXPECT_EQ(m_fake.pendingAnswers(), 0) << "answers queued but never asked for";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "a busy cursor was left on";
    // Override cursors stack, so one restore may not be enough.
    while (QApplication::overrideCursor() != nullptr)
        QApplication::restoreOverrideCursor();
}

} // namespace leafrun::testing
