// The program as the recovery tests run it in a child process: start-up as
// in main() (the windows, then recovery enabled, then shown), on the
// offscreen platform, with the fake dialog service, driven by a script
// file given as the only argument. Each line is one step:
//
//   offer yes|no           the answer to the restore offer (before start)
//   scan-settings          an application scan, greyscale, 50 dpi (before start)
//   start                  the windows, shown, the first activation done
//   next                   welcome page -> page 2 -> page 3
//   import FILE...         Import with these files
//   scan                   Scan, OK in the scan settings, No to another page
//   delete N | negate N    the page operations on page N (from 1)
//   move N M               Move... on page N, Move to on page M
//   view-rotate N          the viewer on page N: a quarter turn, applied
//   open-session FILE      as the command line opens a session, then Next
//   session-save FILE      Save session file to FILE (Yes to replace it)
//   create FILE            page 4, PDF to FILE
//   kill-at-pages N        arm: stop once a change left N pages journaled
//   kill-at-save           arm: stop once a save's progress moves
//   kill                   stop now
//   report                 print the state (below)
//   wait                   print READY, wait for a line on stdin
//   exit                   close the window as the user does (Yes to close)
//
// To stop, the child prints the state and KILLPOINT and waits for its end:
// the test kills it then, so the kill point is reached by a handshake, not
// by time. The state is one line per fact, fields parted by tabs:
//   PAGE index bits caption file | SESSION name | WIZARD index |
//   DIALOG kind text | FOLDER document-folder | SPILL spill-file

#include "app/DocumentRecovery.h"
#include "app/Startup.h"
#include "app/uMain.h"
#include "app/uVuzAruv.h"
#include "document/PageList.h"
#include "settings/uMemorizer.h"
#include "tests/common/SourceListingWait.h"
#include "viewer/fView.h"
#include "widgets/ErrorGuard.h"
#include "widgets/FakeDialogService.h"
#include "widgets/RadioGroup.h"
#include "widgets/ThumbnailGrid.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using leafrun::FakeDialogService;

namespace {

FakeDialogService* fake = nullptr;
int killAtPages = -1;
bool killAtSave = false;

std::string oneLine(const QString& text) {
    std::string out = text.toStdString();
    for (std::size_t at = out.find('\n'); at != std::string::npos; at = out.find('\n', at + 2))
        out.replace(at, 1, "\\n");
    return out;
}

template <class T> T* find(const char* name) {
    T* widget = frmMain->findChild<T*>(QLatin1String(name));
    if (widget == nullptr) {
        std::cerr << "no control " << name << std::endl;
        std::_Exit(3);
    }
    return widget;
}

leafrun::ThumbnailGrid& grid() {
    return *find<leafrun::ThumbnailGrid>("Mviews");
}

leafrun::PageList& pages() {
    return *grid().pageList();
}

void click(const char* name) {
    QAbstractButton* button = find<QAbstractButton>(name);
    if (!button->isVisible() || !button->isEnabled()) {
        std::cerr << name << " cannot be clicked" << std::endl;
        std::_Exit(3);
    }
    QTest::mouseClick(button, Qt::LeftButton);
    if (!leafrun::testing::waitForSourceListing()) {
        std::cerr << "the source listing after " << name << " did not end" << std::endl;
        std::_Exit(3);
    }
}

void clickCell(int index) {
    QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, grid().cellRect(index).center());
}

void report() {
    const char* kinds[] = {"confirmation", "information", "error", "warning",
                           "warning-ok",   "input",       "open",  "save"};
    for (const FakeDialogService::Call& call : fake->calls())
        std::cout << "DIALOG\t" << kinds[static_cast<int>(call.kind)] << '\t' << oneLine(call.text)
                  << '\n';
    if (frmMain != nullptr) {
        leafrun::PageList& list = pages();
        for (int i = 0; i < list.imageCount(); ++i)
            std::cout << "PAGE\t" << i << '\t' << list.bitCount(i) << '\t'
                      << list.topText(i).toStdString() << '\t'
                      << QFile::encodeName(list.fileName(i)).toStdString() << '\n';
        std::cout << "WIZARD\t" << find<QStackedWidget>("Pagina")->currentIndex() << '\n';
        if (tVuzAruv* engine = frmMain->Engine())
            std::cout << "SESSION\t" << engine->SessionFileName.toStdString() << '\n';
        if (frmMain->Recovery() != nullptr)
            std::cout << "FOLDER\t" << frmMain->Recovery()->folder().folder() << '\n';
        std::cout << "SPILL\t" << QFile::encodeName(list.spillFileName()).toStdString() << '\n';
    }
    std::cout.flush();
}

[[noreturn]] void stopHere() {
    report();
    std::cout << "KILLPOINT" << std::endl;
    for (;;)
        ::pause();
}

// Presses OK in the scan settings dialog once it shows.
class ScanSettingsOk {
public:
    ScanSettingsOk() {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (m_done || !top->isVisible() ||
                    top->objectName() != QStringLiteral("TfrmScanParms"))
                    continue;
                if (auto* ok = top->findChild<QAbstractButton*>(QStringLiteral("btnOk"));
                    ok && ok->isEnabled()) {
                    m_done = true;
                    ok->click();
                }
            }
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
    bool m_done = false;
};

void armHooks() {
    tVuzAruv* engine = frmMain->Engine();
    if (engine == nullptr || !engine->OnDocumentChanged) {
        std::cerr << "recovery is not running" << std::endl;
        std::_Exit(3);
    }
    // After the journal is written.
    engine->OnDocumentChanged = [inner = engine->OnDocumentChanged] {
        inner();
        if (killAtPages >= 0 && pages().imageCount() == killAtPages)
            stopHere();
    };
    for (const char* name : {"Progress", "ProgressSaving"})
        QObject::connect(find<QProgressBar>(name), &QProgressBar::valueChanged, [](int value) {
            if (killAtSave && value > 0)
                stopHere();
        });
}

int run(const std::string& scriptFile) {
    std::ifstream script(scriptFile);
    if (!script) {
        std::cerr << "no script " << scriptFile << std::endl;
        return 2;
    }
    std::unique_ptr<leafrun::StartupWindows> windows;
    std::string line;
    while (std::getline(script, line)) {
        std::istringstream words(line);
        std::string step;
        words >> step;
        std::vector<std::string> args;
        for (std::string arg; words >> arg;)
            args.push_back(arg);
        const auto number = [&](std::size_t i) { return std::stoi(args.at(i)) - 1; };
        const auto file = [&](std::size_t i) { return QFile::decodeName(args.at(i).c_str()); };
        if (step.empty() || step[0] == '#') {
            continue;
        } else if (step == "offer") {
            fake->answerConfirmation(args.at(0) == "yes");
        } else if (step == "scan-settings") {
            tMemorizer store;
            store.WriteIntegerSetting(leafrun::settingid::ScanType, 1);
            store.WriteIntegerSetting(leafrun::settingid::ColorType, 1);
            store.WriteFloatSetting(leafrun::settingid::DPI, 50);
        } else if (step == "start") {
            windows = std::make_unique<leafrun::StartupWindows>();
            TfrmMain& window = windows->mainWindow();
            window.EnableRecovery();
            window.show();
            QCoreApplication::processEvents();
            if (window.Recovery() != nullptr)
                armHooks();
        } else if (step == "next") {
            click("btnNext");
            click("btnNext2");
        } else if (step == "import") {
            QStringList files;
            for (std::size_t i = 0; i < args.size(); ++i)
                files << file(i);
            fake->answerOpen(files);
            click("btnImport");
        } else if (step == "scan") {
            ScanSettingsOk ok;
            fake->answerConfirmation(false);
            click("btnScan");
        } else if (step == "delete") {
            clickCell(number(0));
            fake->answerConfirmation(true);
            find<QAction>("btnDelete")->trigger();
        } else if (step == "negate") {
            clickCell(number(0));
            find<QAction>("btnNegative")->trigger();
        } else if (step == "move") {
            clickCell(number(0));
            find<QAction>("Cut1")->trigger();
            clickCell(number(1));
            find<QAction>("Paste1")->trigger();
        } else if (step == "view-rotate") {
            clickCell(number(0));
            fake->answerWarning(true); // apply the changes
            QTimer poll;
            poll.setInterval(0);
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (!frmView->isVisible())
                    return;
                poll.stop();
                frmView->findChild<QAction*>(QStringLiteral("btnRotateRight"))->trigger();
                QTest::keyClick(frmView, Qt::Key_Escape);
            });
            poll.start();
            find<QAction>("btnView")->trigger();
        } else if (step == "open-session") {
            frmMain->OpenSessionFile(file(0));
            if (find<QStackedWidget>("Pagina")->currentIndex() == 1)
                click("btnNext2");
        } else if (step == "session-save") {
            fake->answerSave(file(0));
            // Replacing is asked twice: by the button, then by the save.
            if (QFile::exists(file(0))) {
                fake->answerConfirmation(true);
                fake->answerConfirmation(true);
            }
            click("btnSaveSession");
        } else if (step == "create") {
            click("btnNext3");
            auto* format = find<QComboBox>("cmbFormat");
            format->setCurrentIndex(0);
            Q_EMIT format->activated(0);
            find<QLineEdit>("edtFileName")->setText(file(0));
            click("btnDone");
        } else if (step == "kill-at-pages") {
            killAtPages = std::stoi(args.at(0));
        } else if (step == "kill-at-save") {
            killAtSave = true;
        } else if (step == "kill") {
            stopHere();
        } else if (step == "report") {
            report();
        } else if (step == "wait") {
            std::cout << "READY" << std::endl;
            std::string answer;
            std::getline(std::cin, answer);
        } else if (step == "exit") {
            fake->answerConfirmation(true); // close the application
            if (frmMain->Engine() && !frmMain->Engine()->SessionFileName.isEmpty())
                fake->answerWarning(false); // no update of the session
            frmMain->close();
            QCoreApplication::processEvents();
            report();
            std::cout << "CLOSED\t" << (frmMain->isVisible() ? "no" : "yes") << std::endl;
            windows.reset();
        } else {
            std::cerr << "unknown step " << step << std::endl;
            return 2;
        }
    }
    windows.reset();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: leafrun_recovery_child SCRIPT" << std::endl;
        return 2;
    }
    leafrun::GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Leafrun"));
    FakeDialogService service;
    fake = &service;
    leafrun::ScopedDialogService scope(service);
    int result = 1;
    leafrun::guarded(nullptr, [&] { result = run(argv[1]); });
    return result;
}
