#include "app/Startup.h"
#include "app/uMain.h"
#include "platform/widgets/ErrorGuard.h"

#include <exception>

int main(int argc, char** argv) {
    leafrun::GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Leafrun"));
    int result = 1;
    // A failure while the windows are created is shown like any other error;
    // the program then ends.
    leafrun::guarded(nullptr, [&] {
        leafrun::StartupWindows windows;
        windows.mainWindow().show();
        result = QApplication::exec();
    });
    return result;
}
