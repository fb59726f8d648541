// The restore offer and the journal through the real main window, in this
// process: documents of runs that are gone are prepared on disk (or left by
// windows destroyed without closing, as a crash leaves them), the window
// starts with recovery enabled, and the fake dialog service answers.

#include "app/DocumentRecovery.h"
#include "app/Startup.h"
#include "app/uMain.h"
#include "app/uVuzAruv.h"
#include "document/DocumentFolder.h"
#include "document/PageFile.h"
#include "document/PageHistory.h"
#include "document/PageList.h"
#include "tests/common/FileSizeLimit.h"
#include "tests/common/SourceListingWait.h"
#include "tests/common/TempDir.h"
#include "widgets/ErrorGuard.h"
#include "widgets/FakeDialogService.h"
#include "widgets/ThumbnailGrid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using leafrun::FakeDialogService;
using leafrun::TIEBitmap;
using leafrun::TIEPixelFormat;
using leafrun::TIOParamsVals;
using Kind = FakeDialogService::Kind;

namespace {

// Binary mode keeps the bytes as they are on disk, so two reads can be compared exactly. A file
// that cannot be opened gives an empty string.
std::string readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Only the names directly inside the folder are taken. As a set they compare equal whatever order
// the directory lists them in. With the error code, a folder that cannot be opened gives an empty
// set instead of an exception.
std::set<std::string> entries(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.insert(entry.path().filename().string());
    return names;
}

// The seed shifts the whole grey pattern, so pages made with different small seeds have different
// pixels and a mixed-up page shows in a pixel comparison.
TIEBitmap greyPage(int seed) {
    TIEBitmap page(48, 32, TIEPixelFormat::ie8g);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x) {
            // The sum wraps at 256. With seed 1, x 2 and y 3 it is 10 + 9 + 40 = 59.
            const auto v = std::uint8_t((x * 5 + y * 3 + seed * 40) & 0xFF);
            // The product copies the grey value into the three colour bytes: 59, which is 0x3B,
            // becomes 0x3B3B3B.
            page.setPixelRgb(x, y, v * 0x010101u);
        }
    return page;
}

// Matches the pages of greyPage: one sample of 8 bits. LZW loses nothing, so pixels read back from
// the file can be compared for equality.
TIOParamsVals greyRecord() {
    TIOParamsVals record;
    record.BitsPerSample = 8;
    record.SamplesPerPixel = 1;
    record.TiffCompression = leafrun::TiffCompressionSel::Lzw;
    return record;
}

// Decodes the first image of a TIFF file through libtiff, one 32-bit value per pixel. A file that
// cannot be opened or decoded gives an empty vector. libtiff fills the raster from the bottom row
// up, which does not matter here because results are only compared with each other.
std::vector<std::uint32_t> pixels(const std::string& name) {
    TIFF* tif = TIFFOpen(name.c_str(), "r");
    if (tif == nullptr)
        return {};
    std::uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    std::vector<std::uint32_t> abgr(std::size_t(w) * h);
    if (!TIFFReadRGBAImage(tif, w, h, abgr.data(), 0))
        abgr.clear();
    TIFFClose(tif);
    return abgr;
}

// The number is that of the pages named in the journal, not of those that can be restored: a
// document of five pages with three unusable files is still offered as 5 pages.
std::string offerText(int pages) {
    return "Leafrun did not close properly. Restore the document of the last run (" +
           std::to_string(pages) + " pages)?";
}

// Gives each test its own state and settings folders and a fake dialog service. A test puts
// documents into the state folder, queues the answers, then calls start(); crash() followed by
// another start() plays two runs of the program within one process. The fake service lives through
// both, so its recorded dialogs add up.
class RecoveryFlowTest : public ::testing::Test {
protected:
    // Qt allows one application object per process and keeps references to argc and argv, so these
    // are static and the object is made once and not deleted between tests.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "leafrun_app_recovery_flow_tests";
        static char* argv[] = {name, nullptr};
        if (!qApp)
            new leafrun::GuardedApplication(argc, argv);
    }

    void SetUp() override {
        qputenv("XDG_STATE_HOME", QFile::encodeName(QString::fromStdString(m_state.path())));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(QString::fromStdString(m_config.path())));
        // An unset variable gives an empty array here, which TearDown takes to mean that there is
        // nothing to put back.
        m_savedTmp = qgetenv("TMPDIR");
        qunsetenv("TMPDIR"); // page files in the document folder
    }

    void TearDown() override {
        // The windows must go before the checks below. No event loop runs at this point, so
        // objects waiting on deleteLater are deleted by sending their events by hand; otherwise
        // they would still count as top-level widgets.
        m_windows.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
        // Both counts must be zero: a question without a queued answer fails the test, and so does
        // an answer that no dialog used up.
        EXPECT_EQ(m_fake.unanswered(), 0);
        EXPECT_EQ(m_fake.pendingAnswers(), 0);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        qunsetenv("XDG_STATE_HOME");
        qunsetenv("XDG_CONFIG_HOME");
        if (!m_savedTmp.isEmpty())
            qputenv("TMPDIR", m_savedTmp);
    }

    std::string stateFolder() const { return (m_state.path() / "leafrun").string(); }

    // The restore offer is asked in here, so its answers must be queued before the call. For a
    // second run call crash() first, because the new windows are built before the assignment lets
    // the old ones go.
    TfrmMain& start(bool recovery = true) {
        m_windows = std::make_unique<leafrun::StartupWindows>();
        TfrmMain& window = m_windows->mainWindow();
        if (recovery)
            window.EnableRecovery();
        window.show();
        QCoreApplication::processEvents();
        return window;
    }

    // The windows go without closing, as in a crash: journal and page files
    // stay, the lock is let go.
    void crash() {
        m_windows.reset();
        // Deferred deletions are carried out now, so that nothing of the old windows is left when
        // the next start() builds new ones.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // ASSERT_NE cannot be used in a function that returns a value, so a missing control is
    // recorded as a failure and null is returned.
    template <class T> T* find(const char* name) {
        T* widget = frmMain->findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    void click(const char* name) {
        QAbstractButton* button = find<QAbstractButton>(name);
        // A failed assertion leaves only this method; the test that called it goes on.
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        // Waits for the source listing to end, so the next step does not run into it.
        EXPECT_TRUE(leafrun::testing::waitForSourceListing());
    }
    // The reference belongs to the current windows. Fetch it again after crash() and start().
    leafrun::PageList& pages() { return *find<leafrun::ThumbnailGrid>("Mviews")->pageList(); }
    int wizardPage() { return find<QStackedWidget>("Pagina")->currentIndex(); }

    std::vector<std::string> texts(Kind kind) const {
        std::vector<std::string> result;
        for (const FakeDialogService::Call& call : m_fake.calls(kind))
            result.push_back(call.text.toStdString());
        return result;
    }

    // A document of a run that is gone, with these pages and texts; returns
    // its page files.
    std::vector<std::string> deadDocument(int count, const std::string& session = {},
                                          const std::string& title = {}) {
        // The folder objects are local: when the method returns they are destroyed and the lock is
        // let go, while the journal and page files stay on disk. That is what makes the document
        // look like one of a run that is gone.
        leafrun::StateFolder folder(stateFolder());
        leafrun::DocumentFolder doc = folder.createDocument();
        leafrun::JournalContent content;
        content.SessionFileName = session;
        content.PdfTitle = title;
        std::vector<std::string> files;
        for (int i = 0; i < count; ++i) {
            TIOParamsVals record = greyRecord();
            files.push_back(leafrun::writeNewPageFile(doc.pageFolder(), greyPage(i), record));
            // Captions count from 1, so a count of 2 gives "Page 1" and "Page 2". The 8 is the bit
            // depth that the restored list reports.
            content.Pages.push_back({files.back(), "Page " + std::to_string(i + 1), 8});
        }
        doc.writeJournal(content);
        return files;
    }

    leafrun::testing::TempDir m_state;
    leafrun::testing::TempDir m_config;
    QByteArray m_savedTmp;
    // The order of these three members matters. Members are destroyed in reverse, so the windows
    // go first, then the scope that puts the fake service in place, and last the service itself.
    FakeDialogService m_fake;
    leafrun::ScopedDialogService m_scope{m_fake};
    std::unique_ptr<leafrun::StartupWindows> m_windows;
};

TEST_F(RecoveryFlowTest, ADamagedJournalIsToldOnceSetAsideAndTheProgramStartsAsUsual) {
    const std::string folder = stateFolder() + "/doc-0000ABCD";
    fs::create_directories(folder);
    std::ofstream(folder + "/journal") << "leafrun-journal 1\npid 12\nboot \nfolder .\nsess";
    start();
    const std::vector<std::string> errors = texts(Kind::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "The journal of an earlier run, \"" + folder +
                             "/journal\", cannot be used: line 5: the journal ends in the middle "
                             "of a line. It was moved to \"" +
                             stateFolder() +
                             "/damaged-0000ABCD\". Leafrun starts with a new "
                             "document.");
    EXPECT_TRUE(texts(Kind::Confirmation).empty());
    EXPECT_EQ(wizardPage(), 0);
    EXPECT_EQ(pages().imageCount(), 0);
    EXPECT_TRUE(fs::exists(stateFolder() + "/damaged-0000ABCD/journal"));
    // Setting the damaged journal aside must not switch recovery off: the new document has an open
    // folder of its own.
    ASSERT_NE(frmMain->Recovery(), nullptr);
    EXPECT_TRUE(frmMain->Recovery()->folder().isOpen());
}

TEST_F(RecoveryFlowTest, MissingAndDamagedPagesAreListedInOneBoxTheRestComeBack) {
    const std::string outside = (m_config.path() / "outside.tif").string();
    const std::vector<std::string> files = deadDocument(5, "/home/ann/work.sis", "Minutes");
    // The link's target is a good copy of page 5, so page 4 can be refused only for being a link
    // and not for its content.
    fs::copy_file(files[4], outside);
    fs::remove(files[1]);                                   // missing
    fs::resize_file(files[2], fs::file_size(files[2]) / 2); // cut short
    fs::remove(files[3]);
    fs::create_symlink(outside, files[3]); // a link: not followed
    // Read before the start, to show later that restoring leaves the page files' pixels unchanged.
    const std::vector<std::uint32_t> first = pixels(files[0]);
    const std::vector<std::uint32_t> last = pixels(files[4]);

    m_fake.answerConfirmation(true);
    start();
    EXPECT_EQ(texts(Kind::Confirmation), std::vector<std::string>{offerText(5)});
    const std::vector<std::string> errors = texts(Kind::Error);
    ASSERT_EQ(errors.size(), 1u);
    const std::string& box = errors[0];
    EXPECT_EQ(box.rfind("These pages could not be restored:\n", 0), 0u) << box;
    // One line end after the heading and two between the three page lines make 3, so no further
    // page is listed.
    EXPECT_EQ(std::count(box.begin(), box.end(), '\n'), 3) << box;
    EXPECT_NE(box.find("Page 2: the page file is missing (" + files[1] + ")"), std::string::npos)
        << box;
    // For the page cut short, only the page number and the file name are checked, not the wording
    // of the reason.
    EXPECT_NE(box.find("Page 3: "), std::string::npos) << box;
    EXPECT_NE(box.find(files[2]), std::string::npos) << box;
    EXPECT_NE(box.find("Page 4: the page file is a symbolic link (" + files[3] + ")"),
              std::string::npos)
        << box;

    ASSERT_EQ(pages().imageCount(), 2);
    EXPECT_EQ(QFile::encodeName(pages().fileName(0)).toStdString(), files[0]);
    EXPECT_EQ(QFile::encodeName(pages().fileName(1)).toStdString(), files[4]);
    // Captions are renumbered after the gaps close: the former fifth page is now at index 1 and
    // reads "Page 2".
    EXPECT_EQ(pages().topText(1), QStringLiteral("Page 2"));
    EXPECT_EQ(pages().bitCount(0), 8);
    EXPECT_FALSE(pages().thumbnail(1).isNull());
    EXPECT_EQ(pixels(files[0]), first);
    EXPECT_EQ(pixels(files[4]), last);
    // The wizard goes straight to its third page, index 2, where the pages are shown.
    EXPECT_EQ(wizardPage(), 2);
    EXPECT_TRUE(find<QPushButton>("btnDone")->isEnabled());
    EXPECT_EQ(frmMain->Engine()->SessionFileName, QStringLiteral("/home/ann/work.sis"));
    EXPECT_EQ(frmMain->Engine()->PdfInfo.Title, QStringLiteral("Minutes"));

    // The journal is this run's now and names the two pages; what could
    // not be restored went, the link's target stays.
    const std::string folder = fs::path(files[0]).parent_path().string();
    const leafrun::JournalContent journal = leafrun::parseJournal(readFile(folder + "/journal"));
    EXPECT_EQ(journal.Pid, ::getpid());
    ASSERT_EQ(journal.Pages.size(), 2u);
    // The exact set of names shows that the cut file and the link were removed as well as left out
    // of the journal.
    EXPECT_EQ(entries(folder),
              (std::set<std::string>{"journal", "lock", fs::path(files[0]).filename().string(),
                                     fs::path(files[4]).filename().string()}));
    EXPECT_TRUE(fs::exists(outside));
}

TEST_F(RecoveryFlowTest, EachGoneRunIsOfferedTheLastWrittenFirst) {
    const std::vector<std::string> older = deadDocument(1);
    const std::vector<std::string> newer = deadDocument(2);
    // The two documents are written right after each other, so the older journal is dated back two
    // hours to make the order certain.
    fs::last_write_time(fs::path(older[0]).parent_path() / "journal",
                        fs::file_time_type::clock::now() - std::chrono::hours(2));
    m_fake.answerConfirmation(false); // the newer one goes
    m_fake.answerConfirmation(true);  // the older one comes back
    start();
    // The page counts tell the offers apart: 2 pages is the newer document, 1 page the older.
    EXPECT_EQ(texts(Kind::Confirmation), (std::vector<std::string>{offerText(2), offerText(1)}));
    EXPECT_TRUE(texts(Kind::Error).empty());
    ASSERT_EQ(pages().imageCount(), 1);
    EXPECT_EQ(QFile::encodeName(pages().fileName(0)).toStdString(), older[0]);
    // Declining an offer removes the whole document folder, not just its journal.
    EXPECT_FALSE(fs::exists(fs::path(newer[0]).parent_path()));
}

TEST_F(RecoveryFlowTest, ThePdfTextsAndThePagesComeBackAfterACrash) {
    start();
    EXPECT_TRUE(m_fake.calls().empty());
    click("btnNext");
    click("btnNext2");
    tVuzAruv& engine = *frmMain->Engine();
    // The pages go in through the engine without a scan or import. DocumentChanged is what has the
    // journal written, so it comes after the renumbering. The buttons are then updated by hand,
    // because click() needs btnNext3 to be enabled.
    engine.AddPage(greyPage(1), greyRecord());
    engine.AddPage(greyPage(2), greyRecord());
    engine.RenumberPages();
    engine.DocumentChanged();
    frmMain->UpdateDocumentButtons();
    click("btnNext3");
    // The PDF properties dialog, filled while it runs.
    QTimer fill;
    // The click on btnSummary does not return until the dialog closes, so the timer must be
    // running beforehand. With interval 0 it fires on each pass of the dialog's own event loop
    // until the dialog is visible, and it is stopped before the fields are filled so that this
    // happens once.
    fill.setInterval(0);
    QObject::connect(&fill, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && top->objectName() == QStringLiteral("TfrmOptionsPDF")) {
                fill.stop();
                top->findChild<QLineEdit*>(QStringLiteral("edtTitle"))
                    ->setText(QStringLiteral("Minutes \u2013 Mai"));
                top->findChild<QLineEdit*>(QStringLiteral("edtAuthor"))
                    ->setText(QStringLiteral("Ann \\ Bo"));
                top->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
            }
        }
    });
    fill.start();
    click("btnSummary");
    // The names are copied now because the page list goes away with the windows. No
    // DocumentChanged is called after the dialog, so its texts come back only if closing it with
    // OK has the journal written.
    const QString first = pages().fileName(0);
    const QString second = pages().fileName(1);
    crash();

    m_fake.answerConfirmation(true);
    start();
    EXPECT_EQ(texts(Kind::Confirmation), std::vector<std::string>{offerText(2)});
    ASSERT_EQ(pages().imageCount(), 2);
    EXPECT_EQ(pages().fileName(0), first);
    EXPECT_EQ(pages().fileName(1), second);
    // The dash outside ASCII and the backslash in the author show that such characters survive
    // being written to the journal and read back.
    EXPECT_EQ(frmMain->Engine()->PdfInfo.Title, QStringLiteral("Minutes \u2013 Mai"));
    EXPECT_EQ(frmMain->Engine()->PdfInfo.Author, QStringLiteral("Ann \\ Bo"));
    EXPECT_EQ(wizardPage(), 2);
}

// The files kept for undo are not in the journal: after a crash the
// document comes back as it was last changed, without its history, and
// those files go as stale ones.
TEST_F(RecoveryFlowTest, FilesKeptForUndoAreStaleAfterACrash) {
    start();
    click("btnNext");
    click("btnNext2");
    tVuzAruv& engine = *frmMain->Engine();
    for (int i = 0; i < 3; ++i)
        engine.AddPage(greyPage(i), greyRecord());
    engine.RenumberPages();
    engine.DocumentChanged();
    // Indexes count from 0: the first page is negated, then the second deleted, which moves the
    // third page to index 1.
    engine.NegatePages({0});
    engine.DeletePages({1});
    const QStringList held = engine.History().heldFiles();
    ASSERT_EQ(held.size(), 2); // the first page before the negative, the deleted page
    // Taken after the negative, so the comparison below shows that the changed page comes back and
    // not the one kept for undo.
    const std::vector<std::uint32_t> negated = pixels(pages().fileName(0).toStdString());
    const QString first = pages().fileName(0);
    const QString third = pages().fileName(1);
    // A crash leaves the files; the windows' destruction here would not.
    std::vector<std::string> kept;
    // Each held file is copied under a second name, which the windows' destruction does not touch,
    // and renamed back after crash(). The second start then finds the files as a killed process
    // would have left them.
    for (const QString& file : held) {
        kept.push_back(file.toStdString());
        fs::copy_file(kept.back(), kept.back() + ".keep");
    }
    crash();
    for (const std::string& file : kept)
        fs::rename(file + ".keep", file);

    m_fake.answerConfirmation(true);
    start();
    EXPECT_EQ(texts(Kind::Confirmation), std::vector<std::string>{offerText(2)});
    ASSERT_EQ(pages().imageCount(), 2);
    EXPECT_EQ(pages().fileName(0), first);
    EXPECT_EQ(pages().fileName(1), third);
    EXPECT_EQ(pixels(first.toStdString()), negated);
    // The history starts empty in the new run, so nothing refers to the held files any more and
    // they must be gone.
    EXPECT_FALSE(frmMain->Engine()->CanUndo());
    for (const std::string& file : kept)
        EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_TRUE(texts(Kind::Error).empty());
}

TEST_F(RecoveryFlowTest, AJournalThatCannotBeWrittenIsToldOnceUntilAWriteSucceeds) {
    start();
    tVuzAruv& engine = *frmMain->Engine();
    engine.AddPage(greyPage(1), greyRecord());
    engine.DocumentChanged();
    const std::string journal = frmMain->Recovery()->folder().journalFile();
    const std::string before = readFile(journal);
    {
        // The limit applies only inside this block. Both changes in it fail to write the journal,
        // yet a single message is expected.
        leafrun::testing::FileSizeLimit limit(64); // smaller than any journal
        engine.DocumentChanged();
        engine.DocumentChanged();
    }
    ASSERT_EQ(texts(Kind::Error).size(), 1u);
    EXPECT_EQ(texts(Kind::Error)[0].rfind("Leafrun cannot keep a copy of the document for "
                                          "recovery after a crash: ",
                                          0),
              0u);
    EXPECT_EQ(readFile(journal), before); // the last good one stays
    EXPECT_EQ(pages().imageCount(), 1);
    // This write succeeds and so arms the message again: the next failure is told, which brings
    // the total to 2.
    engine.DocumentChanged();
    {
        leafrun::testing::FileSizeLimit limit(64);
        engine.DocumentChanged();
    }
    EXPECT_EQ(texts(Kind::Error).size(), 2u);
}

TEST_F(RecoveryFlowTest, AWindowWithoutRecoveryKeepsNoJournal) {
    leafrun::testing::TempDir tmp;
    // SetUp cleared TMPDIR; it is set again here to show that without recovery the page files go
    // there and no state folder is created.
    qputenv("TMPDIR", QFile::encodeName(QString::fromStdString(tmp.path().string())));
    start(false);
    ASSERT_NE(frmMain->Engine(), nullptr);
    frmMain->Engine()->AddPage(greyPage(1), greyRecord());
    frmMain->Engine()->DocumentChanged();
    EXPECT_EQ(frmMain->Recovery(), nullptr);
    EXPECT_FALSE(fs::exists(stateFolder()));
    EXPECT_EQ(fs::path(QFile::encodeName(pages().fileName(0)).toStdString()).parent_path(),
              tmp.path());
    // The windows must go before the local folder is deleted at the end of the test; TearDown
    // would be too late.
    crash();
    // TearDown puts TMPDIR back only if it was set before the test, so it has to be cleared here
    // or later code could see a deleted folder.
    qunsetenv("TMPDIR");
}

} // namespace
