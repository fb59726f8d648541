/*
 * Turns exceptions that escape event handlers into an error box, so the event loop carries on.
 */
#include "widgets/ErrorGuard.h"

#include <QCoreApplication>

#include "widgets/DialogService.h"

#include <csignal>
#include <exception>

namespace leafrun {

// Call only from within a catch handler: the bare throw rethrows the current exception, and with
// none active it ends the program.
void showCurrentException(QWidget* parent) noexcept {
    QString message;
    try {
        throw;
    } catch (const std::exception& error) {
        message = QString::fromUtf8(error.what());
    } catch (...) {
    }
    if (message.isEmpty())
        message = QCoreApplication::translate("ErrorGuard", "An unexpected error occurred.");
    try {
        dialogService().showError(parent, message);
    } catch (...) {
        // Nothing sensible is left to show it with.
    }
}

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // With the signal ignored, a write beyond the file size limit fails with an error instead of
    // killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showCurrentException(nullptr);
        return false;
    }
}

} // namespace leafrun
