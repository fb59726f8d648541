#include "app/CommandLine.h"
#include "app/Startup.h"
#include "app/uMain.h"
#include "support/SPHTMLHelp.h"
#include "widgets/ErrorGuard.h"

#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <exception>

// The window icon lives in a static library, so its resources are
// registered by name.
static void initIconResources() {
    Q_INIT_RESOURCE(window_icon);
}

static QIcon applicationIcon() {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/leafrun-%1.png").arg(size), QSize(size, size));
    return icon;
}

int main(int argc, char** argv) {
    // Without a display Qt would abort with a message about reinstalling:
    // none named is found here, one named that cannot be opened by the guard.
    if (!leafrun::displayAvailable(argc, argv)) {
        std::fprintf(stderr, "%s\n", leafrun::kNoDisplayMessage);
        return 1;
    }
    leafrun::DisplayFailureGuard displayGuard;
    leafrun::GuardedApplication app(argc, argv);
    displayGuard.release();
    QApplication::setApplicationName(QStringLiteral("Leafrun"));
    QGuiApplication::setDesktopFileName(QStringLiteral("leafrun"));
    initIconResources();
    QApplication::setWindowIcon(applicationIcon());
    const QString session = leafrun::sessionFileArgument(QCoreApplication::arguments());
    // Help is loaded before any window; without it the program still runs.
    leafrun::SPHTMLHelpStartup();
    int result = 1;
    // A failure while the windows are created is shown like any other error;
    // the program then ends.
    leafrun::guarded(nullptr, [&] {
        leafrun::StartupWindows windows;
        TfrmMain& window = windows.mainWindow();
        window.EnableRecovery();
        window.show();
        if (!session.isEmpty()) {
            QTimer::singleShot(0, &window, [&window, session] {
                leafrun::guarded(&window, [&] { leafrun::openSessionArgument(window, session); });
            });
        }
        result = QApplication::exec();
    });
    leafrun::SPHTMLHelpShutdown();
    return result;
}
