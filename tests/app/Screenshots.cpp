// Makes the screenshots of the metainfo: the window offscreen at the four
// steps, with a few generated pages imported. Run by scripts/screenshots.sh.
//
//   leafrun_screenshots OUTPUT_FOLDER

#include "app/Startup.h"
#include "app/uMain.h"
#include "widgets/DialogService.h"
#include "widgets/FakeDialogService.h"
#include "widgets/ThumbnailGrid.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// A page of a letter: a heading and lines of text, as a scan shows it.
QImage letterPage(int number) {
    QImage page(1240, 1754, QImage::Format_RGB32);
    page.fill(QColor(250, 250, 246));
    QPainter painter(&page);
    painter.setPen(QColor(30, 30, 30));
    QFont heading(QStringLiteral("DejaVu Serif"), 40, QFont::Bold);
    painter.setFont(heading);
    painter.drawText(120, 220, QStringLiteral("Chapter %1").arg(number));
    QFont body(QStringLiteral("DejaVu Serif"), 18);
    painter.setFont(body);
    // The full sentence has 66 characters, which is also the longest cut the loop below can ask
    // for.
    const QString line =
        QStringLiteral("The quick brown fox jumps over the lazy dog, and the page goes on.");
    // Row and page number vary the line ends between 40 and 66 characters, so the pages differ.
    // Row 0 of page 1 gives 40 + 3 = 43 and stops after "dog". The last baseline is 330 + 37 * 36
    // = 1662, inside the page height of 1754.
    for (int row = 0; row < 38; ++row)
        painter.drawText(120, 330 + row * 36, line.left(40 + (row * 7 + number * 3) % 27));
    return page;
}

bool save(QWidget& window, const QString& file) {
    // Handles pending layout and paint events first, so that the grab shows the state just set by
    // the caller.
    QCoreApplication::processEvents();
    if (!window.grab().save(file, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: leafrun_screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    // Declared before the application, so the folder is removed only after the application and
    // windows are destroyed.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    // Set before QApplication exists, so settings, state and temporary files looked up through
    // these variables land in the throwaway folder, not the user's own.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "TMPDIR"}) {
        QDir(home.path()).mkpath(QLatin1String(name));
        ::setenv(name, QFile::encodeName(home.filePath(QLatin1String(name))).constData(), 1);
    }
    QApplication app(argc, argv);
    const QString out = QFile::decodeName(argv[1]);
    if (!QDir().mkpath(out))
        return 1;

    // Declaration order matters: the windows are destroyed first, then the scope, and the fake it
    // refers to last.
    leafrun::FakeDialogService dialogs;
    leafrun::ScopedDialogService scope(dialogs);
    leafrun::StartupWindows windows;
    TfrmMain& window = windows.mainWindow();
    window.resize(900, 640);
    window.show();
    auto* pages = window.findChild<QStackedWidget*>(QStringLiteral("Pagina"));

    bool ok = save(window, out + QStringLiteral("/leafrun-start.png"));

    QStringList files;
    for (int i = 1; i <= 6; ++i) {
        const QString file = home.filePath(QStringLiteral("page%1.png").arg(i));
        letterPage(i).save(file, "PNG");
        files << file;
    }
    pages->setCurrentIndex(2);
    // The answer has to be ready before the click, because click() emits its signal at once.
    dialogs.answerOpen(files);
    window.findChild<QPushButton*>(QStringLiteral("btnImport"))->click();
    window.findChild<leafrun::ThumbnailGrid*>(QStringLiteral("Mviews"))->setSelectedIndex(1);
    // save() stands before "&& ok" so that an earlier failure doesn't skip this picture.
    ok = save(window, out + QStringLiteral("/leafrun-pages.png")) && ok;

    pages->setCurrentIndex(3);
    ok = save(window, out + QStringLiteral("/leafrun-output.png")) && ok;
    return ok ? 0 : 1;
}
