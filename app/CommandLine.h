#pragma once

#include <QString>
#include <QStringList>

class TfrmMain;

namespace leafrun {

// The message printed when no display can be opened.
inline constexpr const char* kNoDisplayMessage =
    "leafrun: cannot open a display (is DISPLAY or WAYLAND_DISPLAY set?)";

// Whether a window system can be reached, judged before the application
// object exists (Qt aborts the process when it finds none). A platform
// chosen with QT_QPA_PLATFORM or "-platform" that needs no display server
// (offscreen, minimal, vnc...) counts as one.
bool displayAvailable(int argc, char** argv);

// The message printed when a display is named (DISPLAY, WAYLAND_DISPLAY) but
// cannot be opened: no server answers there, or it refuses this user. Names
// the display; kNoDisplayMessage when none is named.
QString unreachableDisplayMessage();

// Covers the construction of the application object. displayAvailable only
// sees whether a display is named; when the one named cannot be opened, Qt's
// platform plugin ends the process with a fatal message (an abort, advising a
// reinstall). While a guard is in place, that fatal message prints
// unreachableDisplayMessage() to stderr and exits with code 1 instead; every
// other message goes to the handler that was installed before. One guard at a
// time, on the main thread.
class DisplayFailureGuard {
public:
    DisplayFailureGuard();
    ~DisplayFailureGuard();
    DisplayFailureGuard(const DisplayFailureGuard&) = delete;
    DisplayFailureGuard& operator=(const DisplayFailureGuard&) = delete;

    // Puts the earlier handler back (also done by the destructor).
    void release();

private:
    bool m_installed = true;
};

// The session file given on the command line ("leafrun FILE.sis"): the first
// argument after the program name that is not an option; empty when none.
// `arguments` are QCoreApplication::arguments() (Qt's own options removed).
QString sessionFileArgument(const QStringList& arguments);

// Opens the session file named on the command line once the main window is
// up. Filled in by the session feature; until then the file is accepted and
// ignored.
void openSessionArgument(TfrmMain& window, const QString& path);

} // namespace leafrun
