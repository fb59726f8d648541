// The main window among other desktop programs: its keys, its colours under
// a dark palette, files dropped on it and the places it remembers.

#include "app/Startup.h"
#include "app/uMain.h"
#include "app/uVuzAruv.h"
#include "document/PageList.h"
#include "imaging/qt/TIEBitmapQt.h"
#include "tests/common/TempDir.h"
#include "widgets/ErrorGuard.h"
#include "widgets/FakeDialogService.h"
#include "widgets/RadioGroup.h"
#include "widgets/ThumbnailGrid.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPalette>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <vector>

// Readable values in failure messages.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

using leafrun::FakeDialogService;

namespace {

// The values are the indexes of the pages in the stacked widget "Pagina", which showPage passes on
// unchanged, so the order here must follow the order there.
enum Page { Welcome = 0, Source = 1, Pages = 2, Output = 3 };

// Runs the real main window against a fake dialog service, with folders of its own for settings,
// temporary files and test files. A test queues the answers to the dialogs it expects, calls
// start(), acts through keys, clicks or drops, and then reads the recorded dialog calls and the
// page files. TearDown also fails a test that left an answer unused or met a dialog without one.
class DesktopFlowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Qt keeps referring to argc and argv for as long as the application object lives, so they
        // are static. The object is made once and kept for the tests that follow.
        static int argc = 1;
        static char name[] = "leafrun_app_desktop_tests";
        static char* argv[] = {name, nullptr};
        if (!qApp)
            new leafrun::GuardedApplication(argc, argv);
    }

    void SetUp() override {
        // Set before start() creates the windows, so that settings and temporary files go to this
        // test's folders from the beginning. Both stay the same until TearDown, which lets a test
        // restart the windows and find its earlier settings.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(QString::fromStdString(m_config.path())));
        qputenv("TMPDIR", QFile::encodeName(QString::fromStdString(m_tmp.path())));
    }

    void TearDown() override {
        m_windows.reset();
        // Objects given to deleteLater wait for an event loop, and none is running here. Without
        // this call they could still count among the top-level widgets checked next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
        EXPECT_EQ(m_fake.unanswered(), 0);
        EXPECT_EQ(m_fake.pendingAnswers(), 0);
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("TMPDIR");
    }

    // A test that plays a second program run must reset m_windows before calling this again: the
    // new windows are built before the assignment destroys the old ones, so both sets would
    // otherwise exist for a while.
    TfrmMain& start() {
        m_windows = std::make_unique<leafrun::StartupWindows>();
        TfrmMain& window = m_windows->mainWindow();
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        // Key presses go to the focus widget, which exists only once the window is active.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        QCoreApplication::processEvents();
        EXPECT_NE(window.Engine(), nullptr);
        return window;
    }

    // Looks the object up by object name and type below the main window. The expectation puts the
    // name into the failure message but does not stop the test.
    template <class T> T* find(const char* name) {
        T* object = frmMain->findChild<T*>(QLatin1String(name));
        EXPECT_NE(object, nullptr) << name;
        return object;
    }

    void showPage(Page page) {
        find<QStackedWidget>("Pagina")->setCurrentIndex(page);
        QCoreApplication::processEvents();
    }

    leafrun::ThumbnailGrid& grid() { return *find<leafrun::ThumbnailGrid>("Mviews"); }

    // A page in the document, as scanning adds one.
    void addPage() {
        leafrun::TIEBitmap bitmap(60, 40, leafrun::TIEPixelFormat::ie24RGB);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x)
                bitmap.setPixelRgb(x, y, (x + y) % 2 != 0 ? 0x204080u : 0xF0F0F0u);
        // The page goes straight into the engine, not through a command of the window, so the
        // numbering and the state of the buttons are brought up to date here.
        frmMain->Engine()->AddPage(bitmap, leafrun::TIOParamsVals{});
        frmMain->Engine()->RenumberPages();
        frmMain->UpdateDocumentButtons();
    }

    // A key pressed where the focus is, as the user would.
    void press(QKeySequence keys) {
        QWidget* target =
            QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : frmMain;
        // Only the first combination of the sequence is sent; a shortcut of several strokes would
        // need more than this helper does.
        const QKeyCombination combination = keys[0];
        QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
        QCoreApplication::processEvents();
    }

    std::size_t count(FakeDialogService::Kind kind) const { return m_fake.calls(kind).size(); }

    QString tempName(const char* base) const {
        return QString::fromStdString((m_files.path() / base).string());
    }

    // A grey TIFF file written by libtiff, one directory per width.
    QString writeTiff(const char* base, const std::vector<int>& widths) const {
        // The widths serve as fingerprints: tests give each page a different width and later
        // recognise it by that number, whatever the order.
        const QString name = tempName(base);
        TIFF* tif = TIFFOpen(QFile::encodeName(name).constData(), "w");
        EXPECT_NE(tif, nullptr);
        for (int width : widths) {
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 20);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 20);
            // One grey sample of 8 bits per pixel makes a row exactly width bytes long; the same
            // row is written 20 times.
            std::vector<unsigned char> row(std::size_t(width), 0x80);
            for (int y = 0; y < 20; ++y)
                TIFFWriteScanline(tif, row.data(), std::uint32_t(y), 0);
            // Closes the current directory and begins an empty one, which is why the loop sets all
            // the tags again for the next width.
            TIFFWriteDirectory(tif);
        }
        TIFFClose(tif);
        return name;
    }

    QString writeQtImage(const char* base, int width, const char* format) const {
        QImage image(width, 20, QImage::Format_RGB32);
        image.fill(QColor(200, 90, 40));
        const QString name = tempName(base);
        EXPECT_TRUE(image.save(name, format)) << base;
        return name;
    }

    // The widths of the page files, in grid order, as libtiff reads them.
    std::vector<int> pageWidths() {
        // Reads the files behind the pages and not the thumbnails, so it shows what was really
        // stored.
        std::vector<int> widths;
        for (int i = 0; i < grid().imageCount(); ++i) {
            TIFF* tif =
                TIFFOpen(QFile::encodeName(grid().pageList()->fileName(i)).constData(), "r");
            // A file that cannot be opened counts as width 0 instead of being left out, so the
            // other widths keep their positions in the comparison.
            std::uint32_t width = 0;
            if (tif != nullptr) {
                TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
                TIFFClose(tif);
            }
            widths.push_back(int(width));
        }
        return widths;
    }

    // Drops files where the user lets go of them: over `target` at `point`.
    bool drop(QWidget* target, QPoint point, const QStringList& files) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& file : files)
            urls << QUrl::fromLocalFile(file);
        mime.setUrls(urls);
        // A drop is delivered only after its enter event was accepted, as on a real desktop. A
        // false result can therefore mean that the target refused the files before any drop took
        // place. `point` is in the coordinates of `target`.
        QDragEnterEvent enter(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        // Lets work that the drop posted run before the caller looks at the pages.
        QCoreApplication::processEvents();
        return dropped.isAccepted();
    }

    leafrun::testing::TempDir m_config;
    leafrun::testing::TempDir m_tmp;
    leafrun::testing::TempDir m_files;
    FakeDialogService m_fake;
    // Declared after the fake it refers to and before the windows. Members are destroyed in
    // reverse order, so the windows go first, then this scope, then the fake.
    leafrun::ScopedDialogService m_scope{m_fake};
    std::unique_ptr<leafrun::StartupWindows> m_windows;
};

// ---- Keys -------------------------------------------------------------------

using Kind = FakeDialogService::Kind;

TEST_F(DesktopFlowTest, CtrlOLoadsASessionOnlyWhileTheLoadButtonIsAvailable) {
    start();
    showPage(Source);
    // "New document" chosen: the load button is disabled, so is the key.
    press(QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(count(Kind::Open), 0u);

    auto* group = find<leafrun::RadioGroup>("grpDocument");
    group->setItemIndex(1);
    // The test sends the signal itself after setting the index, so that the window reacts as it
    // does to a click on the second choice.
    Q_EMIT group->clicked();
    ASSERT_TRUE(find<QToolButton>("btnLoadDocument")->isEnabled());
    m_fake.answerOpen({}); // cancelled
    press(QKeySequence(Qt::CTRL | Qt::Key_O));
    ASSERT_EQ(count(Kind::Open), 1u);
    EXPECT_TRUE(m_fake.calls(Kind::Open)[0].options.filter.contains(QStringLiteral("*.sis")));

    // Page 3 has no load button.
    showPage(Pages);
    press(QKeySequence(Qt::CTRL | Qt::Key_O));
    // The count stays at 1, so the key opened no second dialog. No answer is queued for one
    // either, so TearDown would notice it too.
    EXPECT_EQ(count(Kind::Open), 1u);
}

TEST_F(DesktopFlowTest, CtrlSSavesTheSessionOnlyOnThePageConfigurationPageWithPages) {
    start();
    showPage(Pages);
    press(QKeySequence(Qt::CTRL | Qt::Key_S)); // no page: Save session file is disabled
    EXPECT_EQ(count(Kind::Save), 0u);

    addPage();
    // An empty optional plays the user cancelling the save dialog; the test only needs to see that
    // it opened.
    m_fake.answerSave(std::nullopt);
    press(QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(count(Kind::Save), 1u);

    showPage(Output);
    press(QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(count(Kind::Save), 1u);
}

TEST_F(DesktopFlowTest, CtrlIImportsOnlyOnThePageConfigurationPage) {
    start();
    showPage(Source);
    press(QKeySequence(Qt::CTRL | Qt::Key_I));
    EXPECT_EQ(count(Kind::Open), 0u);

    showPage(Pages);
    // An empty list of files stands for a cancelled dialog, so nothing is imported and only the
    // call is recorded.
    m_fake.answerOpen({});
    press(QKeySequence(Qt::CTRL | Qt::Key_I));
    ASSERT_EQ(count(Kind::Open), 1u);
    EXPECT_TRUE(m_fake.calls(Kind::Open)[0].options.multiSelect);

    // Still on the right page, but with the button disabled: the key has to follow the button's
    // state and not just the page.
    find<QPushButton>("btnImport")->setEnabled(false);
    press(QKeySequence(Qt::CTRL | Qt::Key_I));
    EXPECT_EQ(count(Kind::Open), 1u);
}

TEST_F(DesktopFlowTest, CtrlQAsksTheClosingQuestionOnEveryPage) {
    TfrmMain& window = start();
    for (Page page : {Welcome, Source, Pages, Output}) {
        showPage(page);
        // Answers are queued before the key is pressed because the question is asked, and
        // answered, during the key press. Answering no must leave the window open on each of the
        // four pages.
        m_fake.answerConfirmation(false);
        press(QKeySequence(Qt::CTRL | Qt::Key_Q));
        EXPECT_TRUE(window.isVisible()) << page;
    }
    const auto questions = m_fake.calls(Kind::Confirmation);
    ASSERT_EQ(questions.size(), 4u);
    for (const auto& question : questions)
        EXPECT_EQ(question.text,
                  QStringLiteral("This will close this application. Do you wish to continue?"));

    // A single yes then closes the window, which shows that the refusals before were what kept it
    // open.
    m_fake.answerConfirmation(true);
    press(QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_FALSE(window.isVisible());
}

TEST_F(DesktopFlowTest, DeleteDeletesTheSelectedPageFromTheGrid) {
    start();
    showPage(Pages);
    addPage();
    addPage();
    grid().setFocus();
    grid().setSelectedIndex(1);
    // The selection was changed from code, so the menu entries are refreshed here before the key
    // relies on them.
    frmMain->UpdatePageMenu();
    m_fake.answerConfirmation(true);
    press(QKeySequence(Qt::Key_Delete));
    EXPECT_EQ(grid().imageCount(), 1);
    ASSERT_EQ(count(Kind::Confirmation), 1u);
    // Index 1 is the second page, and the question has to name it by its number counted from one.
    EXPECT_TRUE(m_fake.calls(Kind::Confirmation)[0].text.contains(QLatin1Char('2')));

    // Nothing selected: the entry is disabled and the key does nothing.
    grid().setSelectedIndex(-1);
    frmMain->UpdatePageMenu();
    // No answer is queued this time, so a question asked here would fail the test in TearDown even
    // if the page count stayed the same.
    press(QKeySequence(Qt::Key_Delete));
    EXPECT_EQ(grid().imageCount(), 1);
}

TEST_F(DesktopFlowTest, TheCaptionedButtonsHintsNameTheirKeys) {
    start();
    const struct {
        const char* button;
        const char* hint;
    } rows[] = {{"btnSaveSession", "Save session file (Ctrl+S)"},
                {"btnImport", "Import... (Ctrl+I)"},
                {"btnExit", "Exit (Ctrl+Q)"},
                {"btnExit5", "Exit (Ctrl+Q)"},
                {"btnExitSht4", "Exit (Ctrl+Q)"}};
    // Searching for QAbstractButton finds push buttons and tool buttons alike, so the table need
    // not say which kind each one is.
    for (const auto& row : rows)
        EXPECT_EQ(find<QAbstractButton>(row.button)->toolTip(), QLatin1String(row.hint))
            << row.button;
}

// ---- Dropped files ----------------------------------------------------------------

TEST_F(DesktopFlowTest, ImageFilesDroppedOnAPageGoThereInTheirOrder) {
    start();
    showPage(Pages);
    for (int i = 0; i < 3; ++i)
        addPage(); // 60 pixels wide
    const QStringList files = {writeTiff("scan.tif", {30}), writeQtImage("photo.png", 40, "PNG"),
                               writeQtImage("photo.jpg", 50, "JPEG")};
    // Let go over the third page: the files become pages 3 to 5.
    ASSERT_TRUE(drop(grid().viewport(), grid().cellRect(2).center(), files));
    // The drop lands on index 2, so the widths 30, 40 and 50 go in there in the order of the list,
    // and the page that was third moves to index 5.
    EXPECT_EQ(pageWidths(), (std::vector<int>{60, 60, 30, 40, 50, 60}));
    EXPECT_EQ(grid().pageList()->topText(2), QStringLiteral("Page 3"));
    // The captions follow the new positions: the page pushed from third to last place now reads
    // Page 6.
    EXPECT_EQ(grid().pageList()->topText(5), QStringLiteral("Page 6"));
    EXPECT_TRUE(find<QPushButton>("btnSaveSession")->isEnabled());
    EXPECT_FALSE(find<QWidget>("pnlprogress")->isVisible());

    // Past the last page, or on the window beside the grid: after the last.
    ASSERT_TRUE(drop(grid().viewport(),
                     QPoint(grid().viewport()->width() - 2, grid().viewport()->height() - 2),
                     {writeTiff("two.tif", {31, 32})}));
    ASSERT_TRUE(drop(frmMain, QPoint(2, 2), {writeQtImage("last.png", 33, "PNG")}));
    // The file with two directories yields two pages, 31 and 32, and the picture dropped on the
    // window itself comes after them.
    EXPECT_EQ(pageWidths(), (std::vector<int>{60, 60, 30, 40, 50, 60, 31, 32, 33}));
}

TEST_F(DesktopFlowTest, AnUnreadableDroppedFileIsReportedAsImportReportsIt) {
    start();
    showPage(Pages);
    QFile broken(tempName("broken.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    // Closing flushes the text to disk, so the import meets a file with wrong contents and not an
    // empty one.
    broken.close();
    ASSERT_TRUE(drop(grid().viewport(), QPoint(5, 5),
                     {broken.fileName(), writeQtImage("good.png", 40, "PNG")}));
    // The unreadable file comes first in the list, yet the good one behind it is still imported,
    // and there is one error message for the whole drop.
    EXPECT_EQ(pageWidths(), (std::vector<int>{40}));
    ASSERT_EQ(count(Kind::Error), 1u);
    EXPECT_TRUE(m_fake.calls(Kind::Error)[0].text.startsWith(
        QStringLiteral("These files could not be imported:")));
}

TEST_F(DesktopFlowTest, ImagesAreTakenOnlyWhereImportIsOffered) {
    start();
    const QString png = writeQtImage("photo.png", 40, "PNG");
    showPage(Source);
    // False comes from the refused enter event, so the user would see that the window does not
    // take the file there.
    EXPECT_FALSE(drop(frmMain, QPoint(5, 5), {png}));
    showPage(Output);
    EXPECT_FALSE(drop(frmMain, QPoint(5, 5), {png}));
    showPage(Pages);
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    // Built by hand because drop() can only carry file addresses. The page is the one that does
    // accept images, so the refusal is due to the plain text.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid().viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_EQ(grid().imageCount(), 0);
}

TEST_F(DesktopFlowTest, ADroppedSessionIsLoadedAfterTheUsualQuestion) {
    start();
    showPage(Pages);
    addPage();
    // A session is written here as a plain TIFF with two directories and the session extension;
    // the widths 41 and 42 identify its pages after loading.
    const QString session = writeTiff("work.sis", {41, 42});

    m_fake.answerConfirmation(false); // keep the document
    // The drop itself is accepted even though the answer is no: a true result says that the file
    // was taken, and the unchanged page width says that it was not loaded.
    ASSERT_TRUE(drop(grid().viewport(), QPoint(5, 5), {session}));
    EXPECT_EQ(pageWidths(), (std::vector<int>{60}));

    m_fake.answerConfirmation(true);
    ASSERT_TRUE(drop(frmMain, QPoint(5, 5), {session}));
    EXPECT_EQ(pageWidths(), (std::vector<int>{41, 42}));
    EXPECT_EQ(frmMain->Engine()->SessionFileName, session);
    // Index 1 is the choice that enables the load button, so the radio group has to agree with the
    // session that was just loaded.
    EXPECT_EQ(find<leafrun::RadioGroup>("grpDocument")->itemIndex(), 1);
    const auto questions = m_fake.calls(Kind::Confirmation);
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].text, QStringLiteral("Clear all and create another document ?"));
}

// ---- Remembered places ---------------------------------------------------------------

QStringList listed(QListWidget& list) {
    QStringList names;
    // Reads the full path stored with each entry and not the text shown, which may be shortened or
    // styled differently.
    for (int i = 0; i < list.count(); ++i)
        names << list.item(i)->data(Qt::UserRole).toString();
    return names;
}

TEST_F(DesktopFlowTest, RecentSessionsListTheLastSavesNewestFirstAndGreyTheMissing) {
    start();
    showPage(Pages);
    addPage();
    // The last name has no extension on purpose, to see which name ends up in the list.
    const QStringList saved = {tempName("one.sis"), tempName("two.sis"), tempName("three")};
    for (const QString& name : saved) {
        m_fake.answerSave(name);
        find<QPushButton>("btnSaveSession")->click();
    }
    ASSERT_EQ(count(Kind::Information), 3u);
    // The second and third save dialogs open where the session before went.
    const auto dialogs = m_fake.calls(Kind::Save);
    EXPECT_EQ(dialogs[1].options.directory, QString::fromStdString(m_files.path().string()));

    // The file is removed behind the program's back after it was listed, so the entry has to stay
    // in the list but look different.
    ASSERT_TRUE(QFile::remove(saved[1]));
    showPage(Source);
    auto* list = find<QListWidget>("lstRecentSessions");
    ASSERT_TRUE(list->isVisible());
    // The session is listed under the name written, with its extension.
    EXPECT_EQ(listed(*list), (QStringList{tempName("three.sis"), saved[1], saved[0]}));
    // The newest entry exists on disk and gives the reference colour. The missing one must differ
    // from it and the oldest, which still exists, must match it, so greying every entry would not
    // pass.
    const QColor normal = list->item(0)->foreground().color();
    EXPECT_NE(list->item(1)->foreground().color(), normal);
    EXPECT_EQ(list->item(2)->foreground(), list->item(0)->foreground());

    // The missing one is removed from the list, which is kept for the next run.
    list->setFocus();
    list->setCurrentRow(1);
    find<QAction>("actRemoveRecentSession")->trigger();
    EXPECT_EQ(listed(*list), (QStringList{tempName("three.sis"), saved[0]}));
    // Ends the first run before the second one starts. The settings folder is the same for both,
    // so the shortened list must have been stored there.
    m_windows.reset();
    start();
    showPage(Source);
    EXPECT_EQ(listed(*find<QListWidget>("lstRecentSessions")),
              (QStringList{tempName("three.sis"), saved[0]}));
}

TEST_F(DesktopFlowTest, ARecentSessionOpensAndMovesToTheTopAndTheListKeepsEight) {
    start();
    showPage(Source);
    EXPECT_FALSE(find<QWidget>("grpRecent")->isVisible()); // nothing yet
    showPage(Pages);
    addPage();
    // Nine saves, s0 to s8, for a list of eight: the newest, s8, comes first, s1 last, and s0 has
    // dropped out.
    for (int i = 0; i < 9; ++i) {
        m_fake.answerSave(tempName("s") + QString::number(i) + QStringLiteral(".sis"));
        find<QPushButton>("btnSaveSession")->click();
    }
    m_fake.answerConfirmation(true); // clear the pages before loading
    showPage(Source);
    auto* list = find<QListWidget>("lstRecentSessions");
    ASSERT_EQ(list->count(), 8);
    EXPECT_EQ(listed(*list).constFirst(), tempName("s8.sis"));
    EXPECT_EQ(listed(*list).constLast(), tempName("s1.sis"));

    // The order is s8, s7, s6, s5, so row 3 is s5. The signal is what a double click or Return on
    // the entry would send.
    Q_EMIT list->itemActivated(list->item(3)); // s5
    EXPECT_EQ(frmMain->Engine()->SessionFileName, tempName("s5.sis"));
    EXPECT_EQ(grid().imageCount(), 1);
    EXPECT_EQ(listed(*list).constFirst(), tempName("s5.sis"));
    // Opening an entry moves it to the top instead of adding it a second time, so the count is
    // still eight.
    EXPECT_EQ(list->count(), 8);
}

TEST_F(DesktopFlowTest, TheImportDialogOpensInTheFolderOfTheLastImport) {
    start();
    showPage(Pages);
    m_fake.answerOpen({writeQtImage("photo.png", 40, "PNG")});
    find<QPushButton>("btnImport")->click();
    m_windows.reset();
    start();
    showPage(Pages);
    m_fake.answerOpen({});
    find<QPushButton>("btnImport")->click();
    // The fake belongs to the fixture and not to the windows, so its record covers both runs:
    // dialog 0 is from the first, dialog 1 from the second.
    const auto dialogs = m_fake.calls(Kind::Open);
    ASSERT_EQ(dialogs.size(), 2u);
    // With fresh settings there is no earlier import, so no folder is suggested.
    EXPECT_TRUE(dialogs[0].options.directory.isEmpty());
    EXPECT_EQ(dialogs[1].options.directory, QString::fromStdString(m_files.path().string()));
}

// A screen reader hears every page of the grid, with its caption and whether
// it is selected, and choosing one through the bus acts as a click.
TEST_F(DesktopFlowTest, TheGridTellsScreenReadersItsPagesAfterAnImport) {
    start();
    showPage(Pages);
    m_fake.answerOpen({writeQtImage("one.png", 40, "PNG"), writeQtImage("two.png", 60, "PNG"),
                       writeQtImage("three.png", 80, "PNG")});
    find<QPushButton>("btnImport")->click();
    ASSERT_EQ(grid().imageCount(), 3);

    QAccessibleInterface* pages = QAccessible::queryAccessibleInterface(&grid());
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->childCount(), 3);
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface* page = pages->child(i);
        EXPECT_FALSE(grid().topText(i).isEmpty());
        // Name, description and selected state are each compared with the grid's own values, so
        // the two views cannot drift apart unnoticed. The description counts from one: index 0
        // reads Page 1 of 3.
        EXPECT_EQ(page->text(QAccessible::Name), grid().topText(i));
        EXPECT_EQ(page->text(QAccessible::Description), QStringLiteral("Page %1 of 3").arg(i + 1));
        EXPECT_EQ(page->state().selected, grid().isSelected(i)) << i;
    }
    EXPECT_EQ(pages->tableInterface()->selectedRows(), grid().selectedIndexes());

    QAccessibleActionInterface* first = pages->child(0)->actionInterface();
    ASSERT_NE(first, nullptr);
    first->doAction(QAccessibleActionInterface::pressAction());
    // Pressing leaves page 0 as the only selected one, whatever the import had selected.
    EXPECT_EQ(grid().selectedIndexes(), QList<int>{0});
    EXPECT_TRUE(pages->child(0)->state().selected);
    EXPECT_TRUE(find<QAction>("btnView")->isEnabled());
    // The page commands follow the choice as after a click.
    first->doAction(QAccessibleActionInterface::toggleAction());
    // The page is already selected, so toggling it takes the selection away, and the view command
    // is disabled along with it.
    EXPECT_TRUE(grid().selectedIndexes().isEmpty());
    EXPECT_FALSE(find<QAction>("btnView")->isEnabled());
}

// A page dragged to another program carries its page file as TIFF and its
// picture.
TEST_F(DesktopFlowTest, APageDraggedOutCarriesItsTiffAndItsPicture) {
    start();
    showPage(Pages);
    m_fake.answerOpen({writeQtImage("photo.png", 40, "PNG")});
    find<QPushButton>("btnImport")->click();
    ASSERT_EQ(grid().imageCount(), 1);
    leafrun::TIOParamsVals record;
    const QImage picture = leafrun::toQImage(frmMain->Engine()->LoadPage(0, record));
    // The raw pointer returned by PageMimeData is owned by the caller here, since no drag takes it
    // over.
    std::unique_ptr<QMimeData> data(TfrmMain::PageMimeData(grid().fileName(0), picture));
    ASSERT_TRUE(data->hasImage());
    // writeQtImage makes each picture 20 pixels high, so a 40 pixel wide one arrives as 40 x 20.
    EXPECT_EQ(qvariant_cast<QImage>(data->imageData()).size(), QSize(40, 20));
    const QByteArray tiff = data->data(QStringLiteral("image/tiff"));
    const QString copy = tempName("dragged.tif");
    QFile out(copy);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(tiff);
    // The bytes have to be on disk before libtiff opens the copy by its name.
    out.close();
    TIFF* tif = TIFFOpen(QFile::encodeName(copy).constData(), "r");
    ASSERT_NE(tif, nullptr) << "not a TIFF that libtiff reads";
    std::uint32_t width = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFClose(tif);
    EXPECT_EQ(width, 40u);
}

// ---- Colours ------------------------------------------------------------------

// A dark scheme as desktop themes have it: light text on dark ground.
QPalette darkPalette() {
    QPalette dark;
    // Text on the window colour has a contrast of about 9.8 and on the base colour about 12.6, far
    // above the 4.5 the tests ask for. A label that fails therefore does not use this pair of
    // colours; black text left on the window grey, for instance, reaches only about 1.7.
    const QColor window(53, 53, 53), base(35, 35, 35), text(230, 230, 230);
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, base);
    dark.setColor(QPalette::AlternateBase, window);
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, window);
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::BrightText, Qt::red);
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::black);
    dark.setColor(QPalette::ToolTipBase, window);
    dark.setColor(QPalette::ToolTipText, text);
    dark.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
    dark.setColor(QPalette::Light, QColor(80, 80, 80));
    dark.setColor(QPalette::Midlight, QColor(66, 66, 66));
    dark.setColor(QPalette::Mid, QColor(45, 45, 45));
    dark.setColor(QPalette::Dark, QColor(25, 25, 25));
    dark.setColor(QPalette::Shadow, Qt::black);
    return dark;
}

// WCAG 2 relative luminance and contrast ratio.
double luminance(QRgb rgb) {
    // Turns a stored channel value of 0 to 255 into linear light from 0 to 1. Very dark values
    // take the straight part of the curve: 10 becomes 10 / 255 / 12.92, about 0.003.
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) +
           0.0722 * channel(qBlue(rgb));
}

double contrast(QRgb a, QRgb b) {
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. Equal colours
    // give 1, and white on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of a label's text as it shows: the commonest colour of its
// area is the ground, the pixel that stands out most from it the text.
double shownContrast(const QImage& window, const QLabel& label) {
    // The picture shows the whole window, so the label's corner is translated into window
    // coordinates first.
    const QRect area(label.mapTo(label.window(), QPoint(0, 0)), label.size());
    QHash<QRgb, int> counts;
    // QRect's bottom and right are the last row and column inside the rectangle, hence the
    // inclusive bounds. Alpha is forced to opaque so that equal colours share one counter.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[window.pixel(x, y) | 0xFF000000u];
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    // A label whose text cannot be told from its ground has one colour only and stays at 1.0.
    // Smoothed edges lie between text and ground, so taking the maximum finds the core of the
    // strokes.
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrast(ground, it.key()));
    return best;
}

class DarkPaletteTest : public DesktopFlowTest {
protected:
    void SetUp() override {
        DesktopFlowTest::SetUp();
        m_saved = QApplication::palette();
        // The palette is changed before the test calls start(), so the windows are built under the
        // dark colours, as on a desktop that is dark from the beginning.
        QApplication::setPalette(darkPalette());
    }
    void TearDown() override {
        // The windows are destroyed first and the palette is put back afterwards, so no living
        // window sees the change and later tests start with the original colours.
        DesktopFlowTest::TearDown();
        QApplication::setPalette(m_saved);
    }
    QPalette m_saved;
};

TEST_F(DarkPaletteTest, EveryTextOfEveryPageIsLegible) {
    TfrmMain& window = start();
    // Counts the labels examined, so that the test cannot pass merely because the loop found
    // nothing to look at.
    int checked = 0;
    for (Page page : {Welcome, Source, Pages, Output}) {
        showPage(page);
        const QImage shot = window.grab().toImage();
        for (QLabel* label : window.findChildren<QLabel*>()) {
            // Labels on the pages not showing are skipped: the picture holds only the current
            // page, and their area would contain something else.
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            ++checked;
            EXPECT_GE(shownContrast(shot, *label), 4.5)
                << "page " << page << ", " << label->objectName().toStdString() << ": "
                << label->text().toStdString();
        }
    }
    // The titles and explanations of the header bands are among them.
    EXPECT_GE(checked, 10);
}

TEST_F(DarkPaletteTest, ThePageCaptionsOfTheGridAreLegible) {
    start();
    showPage(Pages);
    addPage();
    // With nothing selected, the caption is measured on the normal ground and not on the highlight
    // colour.
    grid().setSelectedIndex(-1);
    const QImage shot = grid().viewport()->grab().toImage();
    const QRect cell = grid().cellRect(0);
    // The strip at the top of the cell where the caption is drawn: one line of text plus 8 pixels.
    // cellRect is in viewport coordinates, and so is the picture.
    const QRect caption(cell.left(), cell.top(), cell.width(), grid().fontMetrics().height() + 8);
    QHash<QRgb, int> counts;
    for (int y = caption.top(); y <= caption.bottom(); ++y)
        for (int x = caption.left(); x <= caption.right(); ++x)
            ++counts[shot.pixel(x, y) | 0xFF000000u];
    // The same measure as in shownContrast: the commonest colour is the ground, and the one that
    // stands out most from it is the text.
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrast(ground, it.key()));
    EXPECT_GE(best, 4.5);
    // Contrast alone would also accept black captions on white. The dark window grey has a
    // luminance of about 0.04, so a bound of 0.1 admits it and refuses a light ground.
    EXPECT_LT(luminance(ground), 0.1) << "the grid follows the dark ground";
}

} // namespace
