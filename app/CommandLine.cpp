#include "app/CommandLine.h"

#include "app/uMain.h"

#include <QByteArray>

#include <cstring>

namespace leafrun {

namespace {

// Platforms that talk to a display server named by the environment.
bool needsDisplayServer(const QByteArray& platform) {
    const qsizetype colon = platform.indexOf(':');
    const QByteArray name = (colon >= 0 ? platform.left(colon) : platform).trimmed();
    return name.isEmpty() || name == "xcb" || name.startsWith("wayland");
}

} // namespace

bool displayAvailable(int argc, char** argv) {
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            platform = argv[i + 1];
    }
    // A list such as "wayland;xcb" needs a server as soon as one entry does.
    bool serverNeeded = false;
    for (const QByteArray& entry : platform.split(';'))
        serverNeeded = serverNeeded || needsDisplayServer(entry);
    if (!serverNeeded)
        return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

QString sessionFileArgument(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (!argument.isEmpty() && !argument.startsWith(u'-'))
            return argument;
    }
    return QString();
}

void openSessionArgument(TfrmMain& window, const QString& path) {
    window.OpenSessionFile(path);
}

} // namespace leafrun
