#pragma once

#include <QApplication>

#include <utility>

class QWidget;

namespace leafrun {

// Shows the exception now being handled in the application's general error
// box (through the dialog service). Call only from inside a catch block.
// Never throws.
void showCurrentException(QWidget* parent) noexcept;

// Runs a handler body. An exception that leaves it is shown in one error box
// and goes no further, so the event loop carries on; the rest of the body
// does not run. Returns true when the body finished normally.
template <class Body> bool guarded(QWidget* parent, Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
        return true;
    } catch (...) {
        showCurrentException(parent);
        return false;
    }
}

// Safety net for handlers that are not wrapped in guarded(): an exception
// that reaches event delivery is shown in the error box instead of ending
// the program. It also ignores SIGXFSZ, so a write beyond the user's
// file-size limit fails with "File too large" like any other write error
// instead of killing the program with the open document.
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace leafrun
