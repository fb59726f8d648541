/*
 * Decides before Qt starts whether a display can be reached, and turns Qt's fatal abort into a
 * readable message and exit code 1. displayAvailable reads only the environment and the raw
 * arguments, so it can run before the application object exists. The guard then keeps exitOnFatal
 * installed until release puts the earlier handler back. The last two functions pick the session
 * file from the arguments and hand it to the main window.
 */
#include "app/CommandLine.h"

#include "app/uMain.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace leafrun {

namespace {

// Set by the guard's constructor, read by exitOnFatal and release. A second guard would store
// exitOnFatal itself here, and forwarding a message would then recurse without end.
QtMessageHandler g_previousHandler = nullptr;

void exitOnFatal(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        g_previousHandler(type, context, message);
        return;
    }
    // Inside the application object's constructor: nothing to tear down.
    std::fprintf(stderr, "%s\n", unreachableDisplayMessage().toLocal8Bit().constData());
    std::fflush(stderr);
    std::_Exit(1);
}

// Platforms that talk to a display server named by the environment.
bool needsDisplayServer(const QByteArray& platform) {
    const qsizetype colon = platform.indexOf(':');
    // Plugin options follow a colon: "vnc:size=800x600" gives "vnc", which needs no server. An
    // empty name leaves the choice to Qt and counts as needing one.
    const QByteArray name = (colon >= 0 ? platform.left(colon) : platform).trimmed();
    return name.isEmpty() || name == "xcb" || name.startsWith("wayland");
}

} // namespace

bool displayAvailable(int argc, char** argv) {
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // The bound keeps argv[i + 1] valid, so a trailing "-platform" without a value is ignored. The
    // last option given wins, also over the environment.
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

QString unreachableDisplayMessage() {
    QStringList named;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            named << QLatin1String(name) + u'=' + value;
    }
    if (named.isEmpty())
        return QString::fromLatin1(kNoDisplayMessage);
    return QStringLiteral("leafrun: cannot open the display (%1); is its display server running, "
                          "and may this user connect to it?")
        .arg(named.join(QStringLiteral(", ")));
}

DisplayFailureGuard::DisplayFailureGuard() {
    g_previousHandler = qInstallMessageHandler(exitOnFatal);
}

DisplayFailureGuard::~DisplayFailureGuard() {
    release();
}

void DisplayFailureGuard::release() {
    if (!m_installed)
        return;
    qInstallMessageHandler(g_previousHandler);
    m_installed = false;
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
