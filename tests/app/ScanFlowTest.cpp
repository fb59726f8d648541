// Scanning through the real main window: page 2's source list, the Scan
// button, the scan settings dialog and SANE's `test` device behind our
// source manager and the SANE bridge. Message boxes are answered by the fake
// dialog service; the dialogs are driven by a timer while they run.

#include "app/Startup.h"
#include "app/uMain.h"
#include "app/uVuzAruv.h"
#include "document/PageList.h"
#include "scan/fscanparm.h"
#include "settings/uMemorizer.h"
#include "tests/common/MainWindowFixture.h"
#include "tests/common/OutputCheck.h"
#include "widgets/FakeDialogService.h"
#include "widgets/RadioGroup.h"
#include "widgets/ThumbnailGrid.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <tiffio.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using leafrun::FakeDialogService;
namespace sid = leafrun::settingid;

namespace {

const QString kAnotherPage = QStringLiteral("Scan another page ?");

// One SANE configuration folder for every test, its files rewritten per test
// (each scan's worker reads them anew).
QString saneFolder() {
    // Created on the first call and removed when the program ends, so the path stays the same from
    // test to test.
    static QTemporaryDir folder;
    return folder.path();
}

// Presses buttons of windows that show while a handler runs its own loop.
class Presser {
public:
    // When a visible top-level window named `window` has an enabled `button`,
    // `action` runs (default: click it), at most `times` times.
    void on(const QString& window, const QString& button, int times = 1,
            std::function<void(QWidget*)> action = {}) {
        // Rules are tried in the order they were added, and a used-up rule stays in the list.
        // Calling this again for the same button therefore allows further presses.
        m_rules.push_back({window, button, times, std::move(action)});
    }

    // A dialog's own event loop also runs timers, so presses happen while the test is still inside
    // the click that opened the dialog. The timer is a member, so its connection ends with the
    // Presser.
    Presser() {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start();
    }

    // Adds up the rules for this window, including those already used up.
    int pressed(const QString& window) const {
        int count = 0;
        for (const Rule& rule : m_rules)
            if (rule.window == window)
                count += rule.done;
        return count;
    }

private:
    struct Rule {
        QString window;
        QString button;
        int times;
        std::function<void(QWidget*)> action;
        int done = 0;
    };

    void tick() {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible())
                continue;
            for (Rule& rule : m_rules) {
                if (rule.done >= rule.times || top->objectName() != rule.window)
                    continue;
                // A button that is missing, disabled or hidden is not counted as pressed; the rule
                // is tried again on a later tick.
                auto* button = top->findChild<QAbstractButton*>(rule.button);
                if (!button || !button->isEnabled() || !button->isVisible())
                    continue;
                // Counted before the press, because the click may run an event loop in which this
                // timer fires again and would otherwise press a second time.
                ++rule.done;
                if (rule.action)
                    rule.action(top);
                else
                    button->click();
                return; // one press per tick: the window may be gone now
            }
        }
    }

    std::vector<Rule> m_rules;
    QTimer m_timer;
};

class ScanFlowTest : public leafrun::testing::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        ASSERT_FALSE(saneFolder().isEmpty());
        makeFolders({"no-sources"});
        // No standard TWAIN folder, no virtual source: only SANE's test device.
        setEnv("LEAFRUN_TWAIN_DS_DIRS", QByteArray());
        // Removed so that a value from the surrounding environment does not add a source or change
        // the timeout.
        unsetEnv("LEAFRUN_TWAIN_VIRTUAL_SCRIPT");
        unsetEnv("LEAFRUN_SANE_TIMEOUT_MS");
        useDevice({});
    }

    // One test device (none with devices 0) with a 20 x 20 mm area and
    // these test.conf lines.
    void useDevice(const std::vector<std::string>& lines, int devices = 1) {
        const std::string dir = saneFolder().toStdString();
        // With no devices the list of backends is empty, so the test backend is not loaded at all
        // and its own file below has no effect.
        std::ofstream(dir + "/dll.conf") << (devices > 0 ? "test\n" : "");
        std::ofstream conf(dir + "/test.conf");
        conf << "number_of_devices " << std::max(devices, 1) << "\nbr_x 20.0\nbr_y 20.0\n";
        for (const std::string& line : lines)
            conf << line << "\n";
        // Closed here so that the lines are on disk before a scan's worker opens the file.
        conf.close();
        setEnv("SANE_CONFIG_DIR", QFile::encodeName(saneFolder()));
    }

    // The misbehaving backend of tests/twaindsm/sane/FakeSaneBackend.c
    // instead of the test device: five grey sheets in a feeder.
    void useFakeDevice(const char* mode) {
        // The backend list names this driver alone, so a test.conf left from useDevice does not
        // matter.
        std::ofstream(saneFolder().toStdString() + "/dll.conf") << "lrfake\n";
        setEnv("SANE_CONFIG_DIR", QFile::encodeName(saneFolder()));
        // The dynamic loader reads this variable when a process starts, so it takes effect in
        // worker processes started from now on, not in this one.
        setEnv("LD_LIBRARY_PATH", LEAFRUN_FAKE_SANE_DIR);
        setEnv("LEAFRUN_FAKE_SANE", mode);
    }

    // Stored choices for the scan settings dialog.
    void storeScanSettings(int method, int colorType, double dpi) {
        // The tests call this before the window starts. Method 0 scans through the source's own
        // dialog and 1 without it; colour type 0 gives one-bit pages.
        tMemorizer store;
        store.WriteIntegerSetting(sid::ScanType, method);
        store.WriteIntegerSetting(sid::ColorType, colorType);
        store.WriteFloatSetting(sid::DPI, dpi);
    }

    // Welcome page, then page 2 (the source list), then page 3.
    void toPageThree() {
        start();
        click("btnNext");
        click("btnNext2");
    }

    leafrun::PageList& pages() { return *find<leafrun::ThumbnailGrid>("Mviews")->pageList(); }

    // Texts come in the order the dialogs were asked. Comparing the whole vector checks their
    // number as well as their wording.
    std::vector<QString> texts(FakeDialogService::Kind kind) const {
        std::vector<QString> result;
        for (const FakeDialogService::Call& call : m_fake.calls(kind))
            result.push_back(call.text);
        return result;
    }
};

TEST_F(ScanFlowTest, PageTwoListsTheTestDeviceAndEnablesScan) {
    start();
    click("btnNext");
    auto* list = find<QListWidget>("lstSources");
    ASSERT_EQ(list->count(), 1);
    // Vendor and model as SANE's test backend reports them, joined by a space.
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Noname frontend-tester"));
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_TRUE(find<QPushButton>("btnScan")->isEnabled());
}

TEST_F(ScanFlowTest, WithoutADeviceTheListStaysEmptyAndScanDisabled) {
    // Replaces the device set in SetUp, and must come before the window lists its sources.
    useDevice({}, 0);
    start();
    click("btnNext");
    EXPECT_EQ(find<QListWidget>("lstSources")->count(), 0);
    EXPECT_FALSE(find<QPushButton>("btnScan")->isEnabled());
}

// A source lister that blocks until the test releases it, and counts its
// listings.
struct ListerGate {
    // Guards the flag and the counter, which the window's thread and the listing thread share.
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    int listings = 0;

    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the lock, so the lister cannot check the flag, miss the change and then sleep
        // through the notification. The flag stays set, so a later listing would not block.
        released = true;
        changed.notify_all();
    }
    tScanTwain::SourceLister lister(const char* productName) {
        // The function keeps a pointer to this gate and to the name, so both must outlive the
        // listing.
        return [this, productName] {
            std::unique_lock<std::mutex> lock(mutex);
            // The condition also covers a release that came before the wait, and wake-ups without
            // a release.
            changed.wait(lock, [this] { return released; });
            ++listings;
            // Zeroed first and copied with one byte less than the field holds, so that the name
            // ends with a zero whatever its length.
            TW_IDENTITY identity{};
            std::strncpy(identity.ProductName, productName, sizeof identity.ProductName - 1);
            return tScanTwain::SourceList{identity};
        };
    }
};

TEST_F(ScanFlowTest, SourcesAreListedOffTheWindowsThreadAndFillTheListWhenDone) {
    ListerGate gate;
    start();
    // Set before page 2 is opened, since opening it starts the listing.
    engine().SetSourceLister(gate.lister("Slow Scanner"));
    QTest::mouseClick(find<QPushButton>("btnNext"), Qt::LeftButton);

    auto* list = find<QListWidget>("lstSources");
    EXPECT_EQ(page(), QStringLiteral("TabSheet2"));
    // The single row is a placeholder while the lister blocks. It cannot be selected, and the
    // buttons that need a source stay disabled.
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Searching for sources\u2026"));
    EXPECT_FALSE(list->item(0)->flags() & Qt::ItemIsSelectable);
    EXPECT_FALSE(find<QPushButton>("btnNext2")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("btnScan")->isEnabled());
    EXPECT_TRUE(frmMain->ListingSources());

    // The window's events run while the lister blocks.
    bool timerRan = false;
    // Fires only if the event loop keeps running. A listing on the window's own thread would block
    // here, since the gate is not released yet.
    QTimer::singleShot(20, [&timerRan] { timerRan = true; });
    EXPECT_TRUE(QTest::qWaitFor([&timerRan] { return timerRan; }, 5000));
    EXPECT_TRUE(frmMain->ListingSources());
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Searching for sources\u2026"));

    gate.release();
    ASSERT_TRUE(QTest::qWaitFor([] { return !frmMain->ListingSources(); }, 10000));
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Slow Scanner"));
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_TRUE(find<QPushButton>("btnNext2")->isEnabled());
    EXPECT_TRUE(find<QPushButton>("btnScan")->isEnabled());
    // The keyboard's forward button is usable again: Return moves on.
    EXPECT_EQ(QApplication::focusWidget(), find<QPushButton>("btnNext2"));

    // Known sources are not listed again: the next visit fills the list at once.
    click("btnNext2");
    frmMain->ResetWizard();
    QTest::mouseClick(find<QPushButton>("btnNext"), Qt::LeftButton);
    // Checked straight after the click without waiting: the list must have been filled from the
    // known sources.
    EXPECT_FALSE(frmMain->ListingSources());
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Slow Scanner"));
    // Read without the lock, which is fine as the listing has ended and the second visit started
    // no other.
    EXPECT_EQ(gate.listings, 1);
}

TEST_F(ScanFlowTest, ClosingTheWindowWhileSourcesAreListedWaitsForTheListingAndDropsIt) {
    ListerGate gate;
    start();
    engine().SetSourceLister(gate.lister("Slow Scanner"));
    QTest::mouseClick(find<QPushButton>("btnNext"), Qt::LeftButton);
    ASSERT_TRUE(frmMain->ListingSources());

    // Prepared before the click, because the question is asked while the click is being handled.
    m_fake.answerConfirmation(true);
    QTest::mouseClick(find<QPushButton>("btnExit"), Qt::LeftButton);
    EXPECT_FALSE(frmMain->isVisible());
    // The window is hidden, but the blocked listing still runs behind it.
    EXPECT_TRUE(frmMain->ListingSources());
    // The release has to come from another thread: the next statement blocks this one until the
    // lister returns. The 100 ms let that wait begin before the gate opens.
    std::thread releaser([&gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        gate.release();
    });
    m_windows.reset(); // waits for the lister; its result must not reach the gone window
    releaser.join();
    // A result still queued for the window would be delivered here and show up as a crash.
    QCoreApplication::processEvents();
    EXPECT_EQ(frmMain, nullptr);
    EXPECT_EQ(gate.listings, 1);
}

TEST_F(ScanFlowTest, LineArtApplicationScanGivesABilevelGroup4PageAtTheChosenResolution) {
    storeScanSettings(1, 0, 150);
    toPageThree();
    Presser presser;
    // Accepts the stored settings unchanged, so the page shows what storeScanSettings chose.
    presser.on(QStringLiteral("TfrmScanParms"), QStringLiteral("btnOk"));
    m_fake.answerConfirmation(false);
    click("btnScan");
    EXPECT_EQ(presser.pressed(QStringLiteral("TfrmScanParms")), 1);
    EXPECT_TRUE(texts(FakeDialogService::Kind::Error).empty());
    EXPECT_EQ(texts(FakeDialogService::Kind::Confirmation), std::vector<QString>{kAnotherPage});
    ASSERT_EQ(pages().imageCount(), 1);
    EXPECT_EQ(pages().topText(0), QStringLiteral("Page 1"));
    EXPECT_TRUE(find<QPushButton>("btnDone")->isEnabled());

    const QByteArray file = QFile::encodeName(pages().fileName(0));
    struct stat info {};
    ASSERT_EQ(::stat(file.constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    TIFF* tiff = TIFFOpen(file.constData(), "r");
    ASSERT_NE(tiff, nullptr);
    std::uint16_t bits = 0, compression = 0;
    float xres = 0, yres = 0;
    std::uint32_t width = 0;
    // The defaulted form fills in the TIFF default when a tag is absent, so the variables have a
    // value either way.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xres);
    TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yres);
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFClose(tiff);
    // One bit per pixel with Group 4 compression is the line art choice, and both resolutions must
    // be the stored one. The width follows from them: 20 / 25.4 * 150 = 118.1, in whole pixels
    // 118.
    EXPECT_EQ(bits, 1);
    EXPECT_EQ(compression, COMPRESSION_CCITTFAX4);
    EXPECT_EQ(xres, 150);
    EXPECT_EQ(yres, 150);
    EXPECT_EQ(width, 118u); // 20 mm at 150 dpi
}

TEST_F(ScanFlowTest, ARescanGoesAfterTheSelectedPageWhenAsked) {
    storeScanSettings(1, 0, 150);
    toPageThree();
    Presser presser;
    presser.on(QStringLiteral("TfrmScanParms"), QStringLiteral("btnOk"));
    // Answers are used in order: yes brings a second page without the settings dialog, which is
    // why one press of its button is enough, and no ends the scan.
    m_fake.answerConfirmation(true); // another page
    m_fake.answerConfirmation(false);
    click("btnScan");
    ASSERT_EQ(pages().imageCount(), 2);
    const QString first = pages().fileName(0), second = pages().fileName(1);

    // With the first page selected, the new page goes to index 1 and the old second one moves to
    // index 2. The captions follow the position, not the order of scanning.
    find<QAction>("chkInsertAfter")->setChecked(true);
    pages().setSelectedIndex(0);
    // The first rule has used its single press, so the second scan needs another one.
    presser.on(QStringLiteral("TfrmScanParms"), QStringLiteral("btnOk"));
    m_fake.answerConfirmation(false);
    click("btnScan");
    ASSERT_EQ(pages().imageCount(), 3);
    EXPECT_EQ(pages().fileName(0), first);
    EXPECT_EQ(pages().fileName(2), second);
    EXPECT_EQ(pages().selectedIndex(), 1);
    EXPECT_EQ(pages().topText(1), QStringLiteral("Page 2"));
    EXPECT_EQ(pages().topText(2), QStringLiteral("Page 3"));
}

TEST_F(ScanFlowTest, TheFeederGivesTenPagesFromOneScanWithOneQuestion) {
    useDevice({"scan-source \"Automatic Document Feeder\""});
    storeScanSettings(1, 1, 50);
    toPageThree();
    Presser presser;
    presser.on(QStringLiteral("TfrmScanParms"), QStringLiteral("btnOk"));
    m_fake.answerConfirmation(false);
    // Pages show while the batch goes on, the newest one selected.
    std::vector<int> seenMidBatch;
    bool newestSelected = true;
    QTimer watch;
    // Interval 0 fires whenever the event loop has nothing else to do, which is often enough to
    // see counts between two pages.
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const int count = pages().imageCount();
        // The window is disabled while a scan runs, so an enabled one means the batch has not
        // begun or is over. Counts 0 and 10 say nothing about pages shown on the way.
        if (frmMain->isEnabled() || count == 0 || count == 10)
            return;
        // A count is noted once, when it is first seen. At that moment the newest page, at index
        // count - 1, must be the selected one.
        if (seenMidBatch.empty() || seenMidBatch.back() != count) {
            seenMidBatch.push_back(count);
            newestSelected = newestSelected && pages().selectedIndex() == count - 1;
        }
    });
    watch.start();
    click("btnScan");
    watch.stop();
    // Nine counts, 1 to 9, are possible in between. Asking for three leaves room for pages that
    // arrive between two ticks.
    EXPECT_GE(seenMidBatch.size(), 3u);
    EXPECT_TRUE(newestSelected);
    EXPECT_TRUE(texts(FakeDialogService::Kind::Error).empty());
    // One question for ten pages: it belongs to the batch, not to the sheet.
    EXPECT_EQ(texts(FakeDialogService::Kind::Confirmation), std::vector<QString>{kAnotherPage});
    ASSERT_EQ(pages().imageCount(), 10);
    EXPECT_EQ(pages().topText(9), QStringLiteral("Page 10"));
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(QFile::exists(pages().fileName(i))) << i;
}

TEST_F(ScanFlowTest, InTheSourcesDialogScanAddsAPageAndCancelNothing) {
    // Sets the device's own resolution, as the scan goes through the source's dialog here and not
    // through the stored 150 dpi.
    useDevice({"resolution 30.0"});
    storeScanSettings(0, 0, 150);
    toPageThree();
    {
        // Ends with its block, so its rules are gone before the next scan, where the same dialog
        // has to be cancelled.
        Presser presser;
        presser.on(QStringLiteral("TfrmScanParms"), QStringLiteral("btnOk"));
        presser.on(QStringLiteral("SaneSourceDialog"), QStringLiteral("btnScan"));
        click("btnScan");
        EXPECT_EQ(presser.pressed(QStringLiteral("SaneSourceDialog")), 1);
    }
    ASSERT_EQ(pages().imageCount(), 1);
    EXPECT_EQ(pages().topText(0), QStringLiteral("Page 1"));
    // The source's dialog asks nothing more.
    EXPECT_TRUE(m_fake.calls().empty());

    {
        Presser presser;
        presser.on(QStringLiteral("TfrmScanParms"), QStringLiteral("btnOk"));
        presser.on(QStringLiteral("SaneSourceDialog"), QStringLiteral("btnCancel"));
        click("btnScan");
        EXPECT_EQ(presser.pressed(QStringLiteral("SaneSourceDialog")), 1);
    }
    // Still the page of the first scan: cancelling added none and took none away.
    EXPECT_EQ(pages().imageCount(), 1);
    EXPECT_TRUE(m_fake.calls().empty());
    EXPECT_TRUE(frmMain->isEnabled());
}

TEST_F(ScanFlowTest, CancelInTheScanSettingsDialogScansNothing) {
    storeScanSettings(1, 0, 150);
    toPageThree();
    Presser presser;
    // Object names are compared with their case, and this dialog spells its cancel button with a
    // capital B.
    presser.on(QStringLiteral("TfrmScanParms"), QStringLiteral("BtnCancel"));
    click("btnScan");
    EXPECT_EQ(presser.pressed(QStringLiteral("TfrmScanParms")), 1);
    EXPECT_EQ(pages().imageCount(), 0);
    // No call of any kind, so cancelling brings neither an error nor a question.
    EXPECT_TRUE(m_fake.calls().empty());
}

TEST_F(ScanFlowTest, AJamGivesItsErrorAndNoPageNorQuestion) {
    // The test backend returns this status when data is read, so the scan starts normally and
    // fails during the transfer.
    useDevice({"read-status-code \"SANE_STATUS_JAMMED\""});
    storeScanSettings(1, 0, 50);
    toPageThree();
    bool disabledDuringScan = false;
    Presser presser;
    presser.on(QStringLiteral("TfrmScanParms"), QStringLiteral("btnOk"), 1, [&](QWidget* dialog) {
        dialog->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
    });
    QTimer watch;
    watch.setInterval(1);
    // Samples the window during the scan; the state after the click alone could not show that it
    // had been disabled.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (frmMain && !frmMain->isEnabled())
            disabledDuringScan = true;
    });
    watch.start();
    click("btnScan");
    watch.stop();
    EXPECT_EQ(texts(FakeDialogService::Kind::Error),
              std::vector<QString>{
                  QStringLiteral("Unexpected error: Transfer failed because of a feeder error")});
    EXPECT_TRUE(texts(FakeDialogService::Kind::Confirmation).empty());
    EXPECT_EQ(pages().imageCount(), 0);
    EXPECT_TRUE(disabledDuringScan);
    // An error must undo what the scan set up: the window takes input again and no waiting cursor
    // is left.
    EXPECT_TRUE(frmMain->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ScanFlowTest, AStalledDeviceGivesAnErrorWhileTheWindowKeepsRunning) {
    // The device pauses 200 ms after its data; we give up after 150 ms.
    useDevice({"read-delay true", "read-delay-duration 200000"});
    // Has to be shorter than the device's pause of 200000 microseconds; the message shows it in
    // seconds, as 0.15.
    setEnv("LEAFRUN_SANE_TIMEOUT_MS", "150");
    storeScanSettings(1, 1, 50);
    toPageThree();
    Presser presser;
    presser.on(QStringLiteral("TfrmScanParms"), QStringLiteral("btnOk"));
    // Timer ticks while the source is enabled (the main window disabled):
    // the device stalls for 150 ms of that, and the window must keep going.
    int ticksWhileScanning = 0;
    QElapsedTimer clock;
    QTimer ticker;
    ticker.setInterval(10);
    // The test itself is stuck inside the click, so the ticks come from the event loop that runs
    // during the scan.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (frmMain && !frmMain->isEnabled())
            ++ticksWhileScanning;
    });
    clock.start();
    ticker.start();
    click("btnScan");
    ticker.stop();
    const qint64 took = clock.elapsed();
    const std::vector<QString> errors = texts(FakeDialogService::Kind::Error);
    // An assertion rather than an expectation, because the next check reads the first element.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              QStringLiteral("Unexpected error: The scanner did not answer within 0.15 seconds"));
    EXPECT_GE(took, 150);
    // 150 ms hold up to 15 ticks of 10 ms. Four are enough to show a running loop and leave room
    // for a slow machine.
    EXPECT_GE(ticksWhileScanning, 4) << "the scan took " << took << " ms";
    EXPECT_EQ(pages().imageCount(), 0);
    EXPECT_TRUE(texts(FakeDialogService::Kind::Confirmation).empty());
}

// This process's resident memory.
long residentKb() {
    std::ifstream status("/proc/self/status");
    // The search from position 0 matches a prefix only. For "VmRSS:   12345 kB" the number is read
    // from behind the six characters of the key, and the unit stops it. Without such a line the
    // result is -1.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

struct DriverFault {
    const char* name;
    // Handed to the fake backend through the environment to choose how it misbehaves.
    const char* mode;
    // Pages the first scan must leave in the document, whether or not it failed. A crash after two
    // sheets keeps those two.
    int pagesKept;
    // Empty when the batch counts as complete; the test then expects the question about another
    // page instead of an error.
    const char* error;
    // A short device timeout, for the drivers that hang; the others keep the
    // default, since a loaded machine may stall a well-going worker longer.
    const char* timeoutMs = nullptr;
};

void PrintTo(const DriverFault& fault, std::ostream* os) {
    *os << fault.name;
}

// Adds the table of faults to the scan fixture, whose SetUp runs first; the test then switches
// from the test device to the fake driver.
class FaultyDriver : public ScanFlowTest, public ::testing::WithParamInterface<DriverFault> {};

TEST_P(FaultyDriver, KeepsTheWindowAndThePagesAndScansAgain) {
    const DriverFault& fault = GetParam();
    useFakeDevice(fault.mode);
    if (fault.timeoutMs != nullptr)
        setEnv("LEAFRUN_SANE_TIMEOUT_MS", fault.timeoutMs);
    storeScanSettings(1, 1, 100);
    toPageThree();
    Presser presser;
    // Two presses, as the test scans twice: once with the fault and once without.
    presser.on(QStringLiteral("TfrmScanParms"), QStringLiteral("btnOk"), 2);
    // A batch that failed asks no question.
    if (fault.error[0] == '\0')
        m_fake.answerConfirmation(false);
    // The bound of 100 * 1024 kB is 100 MB. A driver that leaks 64 MB a page would add 320 MB over
    // five pages if it ran in this process.
    const long before = residentKb();
    click("btnScan");
    // Whatever the driver holds goes with its process. (AddressSanitizer keeps
    // freed blocks in quarantine, so the program's own size says nothing there.)
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(residentKb() - before, 100 * 1024);
#else
    (void)before;
#endif
    // Kept as a copy, so that the number of errors after the second scan can be compared with it.
    const std::vector<QString> errors = texts(FakeDialogService::Kind::Error);
    if (fault.error[0] != '\0') {
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], QStringLiteral("Unexpected error: ") + QLatin1String(fault.error));
    } else {
        EXPECT_TRUE(errors.empty()) << errors.front().toStdString();
    }
    EXPECT_EQ(pages().imageCount(), fault.pagesKept);
    EXPECT_TRUE(frmMain->isEnabled());
    // The next scan gets a new driver process.
    setEnv("LEAFRUN_FAKE_SANE", "");
    m_fake.answerConfirmation(false);
    click("btnScan");
    // No new error, and five more sheets behind those kept: after the crash that makes 2 + 5 = 7
    // pages, after a complete batch 5 + 5 = 10.
    EXPECT_EQ(texts(FakeDialogService::Kind::Error).size(), errors.size());
    EXPECT_EQ(pages().imageCount(), fault.pagesKept + 5);
}

// The timeout of 300 ms appears as 0.3 seconds in the message. A driver that hangs in cancel has
// already delivered its five sheets, so that row expects them all and no error.
INSTANTIATE_TEST_SUITE_P(
    Drivers, FaultyDriver,
    ::testing::Values(
        DriverFault{"CrashInReadAfterTwoPages", "crash-read", 2,
                    "The scanner driver stopped unexpectedly (signal 11, Segmentation fault)"},
        DriverFault{"StartNeverReturns", "hang-start", 0,
                    "The scanner did not answer within 0.3 seconds", "300"},
        DriverFault{"CancelNeverReturns", "hang-cancel", 5, "", "300"},
        DriverFault{"Leaks64MbAPage", "leak", 5, ""}),
    [](const ::testing::TestParamInfo<DriverFault>& row) { return std::string(row.param.name); });

TEST_F(ScanFlowTest, CancelInTheProgressIndicatorStopsTheScan) {
    // The pauses and the 600 dpi below draw the transfer out, so the indicator is up long enough
    // to be found.
    useDevice({"read-delay true", "read-delay-duration 200000"});
    storeScanSettings(1, 1, 600);
    {
        // Written before the window starts, and in a block of its own so that the store is gone by
        // then.
        tMemorizer store;
        store.WriteBoolSetting(sid::Progress, true);
    }
    toPageThree();
    bool sawProgress = false;
    Presser presser;
    presser.on(QStringLiteral("TfrmScanParms"), QStringLiteral("btnOk"));
    QTimer canceller;
    canceller.setInterval(0);
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // The cast gives null for windows of another class; the name then picks out this one
            // progress dialog.
            auto* progress = qobject_cast<QProgressDialog*>(widget);
            if (progress && progress->isVisible() &&
                progress->objectName() == QStringLiteral("SaneProgressDialog")) {
                sawProgress = true;
                progress->cancel();
            }
        }
    });
    canceller.start();
    click("btnScan");
    canceller.stop();
    // Without this check the test could pass although the indicator had not come up and nothing
    // had been cancelled.
    EXPECT_TRUE(sawProgress);
    EXPECT_EQ(pages().imageCount(), 0);
    // Stopping by hand is not an error, and no further page is offered.
    EXPECT_TRUE(m_fake.calls().empty());
}

TEST_F(ScanFlowTest, ADeviceGoneSinceTheListingGivesTheNoSourceError) {
    toPageThree();
    // The window still lists the device found on page 2; the scan reads the rewritten
    // configuration and no longer finds it.
    useDevice({}, 0);
    Presser presser;
    // Not expected to be used. Should the dialog open after all, it is closed and the count below
    // fails, instead of the test hanging in it.
    presser.on(QStringLiteral("TfrmScanParms"), QStringLiteral("BtnCancel"));
    click("btnScan");
    // Stopped before the settings dialog.
    EXPECT_EQ(presser.pressed(QStringLiteral("TfrmScanParms")), 0);
    EXPECT_EQ(texts(FakeDialogService::Kind::Error),
              std::vector<QString>{QStringLiteral(
                  "Unexpected error: Source Manager unable to find the specified Source.")});
    // The settings form exists all the time, so its visibility is checked and not its existence.
    EXPECT_FALSE(frmScanParms->isVisible());
    EXPECT_EQ(pages().imageCount(), 0);
}

// ---- Closing after a session, an output and a feeder batch -----------------

// A two-page session file (a multi-page TIFF) of 8-bit grey pages.
void writeSession(const QString& name) {
    TIFF* tiff = TIFFOpen(QFile::encodeName(name).constData(), "w");
    ASSERT_NE(tiff, nullptr);
    for (int page = 0; page < 2; ++page) {
        // Set anew for both pages, because writing a directory clears the tags.
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 40);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 30);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        // The pages differ by 50 in brightness: the top-left pixel is 0 on the first and 50 on the
        // second. Sums above 255 wrap round.
        std::vector<std::uint8_t> row(40);
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 40; ++x)
                row[x] = std::uint8_t(x * 6 + y + page * 50);
            ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), std::uint32_t(y), 0), 1);
        }
        ASSERT_TRUE(TIFFWriteDirectory(tiff));
    }
    TIFFClose(tiff);
}

class CloseFlowTest : public ScanFlowTest {
protected:
    void SetUp() override {
        ScanFlowTest::SetUp();
        // Only the virtual source, with a ten-sheet feeder batch.
        useDevice({}, 0);
        std::string images;
        // JSON allows no comma before the first element, so the separator starts with the second
        // sheet.
        for (int i = 0; i < 10; ++i)
            images += std::string(i ? ", " : "") +
                      R"({"width": 60, "height": 40, "pixelType": "GRAY", "pattern": "gradient"})";
        const QString script = filePath(QStringLiteral("feeder.json"));
        std::ofstream(QFile::encodeName(script).toStdString())
            << R"({"sources": [{"productName": "Feeder"}], "capabilities": {
                 "ICAP_PIXELTYPE": {"container": "ENUMERATION", "type": "UINT16",
                                    "values": [0, 1, 2], "current": 1},
                 "CAP_FEEDERENABLED": {"container": "ONEVALUE", "type": "BOOL", "value": true}},
                 "xferReady": "afterEnable", "images": [)"
            << images << "]}";
        // Set after the script has been written and closed, and before a test starts the window.
        setEnv("LEAFRUN_TWAIN_VIRTUAL_SCRIPT", QFile::encodeName(script));
        m_session = filePath(QStringLiteral("work.sis"));
        writeSession(m_session);
        storeScanSettings(1, 1, 50);
    }

    // The page files in the temporary folder (the grid's thumbnail spill
    // file lives as long as the window).
    QStringList temporaryFiles() const {
        // Lists plain files directly in the folder; the thumbnail spill is left out because it
        // says nothing about pages.
        QStringList files = QDir(filePath(QStringLiteral("tmp"))).entryList(QDir::Files);
        files.removeIf(
            [](const QString& name) { return name.startsWith(QStringLiteral("leafrun-thumbs-")); });
        return files;
    }

    // Loads the session on page 2, writes it as TIFF on page 4 (no to the
    // update offer and to "Clear all"), goes back to page 3.
    void sessionCreatedAndBack() {
        start();
        click("btnNext");
        auto* document = find<leafrun::RadioGroup>("grpDocument");
        // Choosing the item in code stands in for the user, so the click signal is sent by hand
        // for the program to react to the choice.
        document->setItemIndex(1);
        Q_EMIT document->clicked();
        // Queued before the click, as the file dialog is asked while the click is being handled.
        m_fake.answerOpen({m_session});
        click("btnLoadDocument");
        ASSERT_EQ(pages().imageCount(), 2);
        click("btnNext2");
        click("btnNext3");
        auto* format = find<QComboBox>("cmbFormat");
        // setCurrentIndex does not emit activated, which Qt keeps for choices made by the user, so
        // it is emitted here.
        format->setCurrentIndex(2);
        Q_EMIT format->activated(2);
        find<QLineEdit>("edtFileName")->setText(filePath(QStringLiteral("out.tif")));
        m_fake.answerWarning(false);      // 92: no update of the session
        m_fake.answerConfirmation(false); // 86: keep the pages
        click("btnDone");
        // Proves that an output was really written before the test goes back; otherwise closing
        // would be tried from another state.
        ASSERT_TRUE(QFile::exists(filePath(QStringLiteral("out.tif"))));
        click("btnPrev4");
        ASSERT_EQ(find<QStackedWidget>("Pagina")->currentIndex(), 2);
    }

    QString m_session;
};

struct CloseCase {
    const char* name;
    bool duringBatch; // the window's close box while pages arrive, else Exit after
    bool yes;         // the answer to 90
};

void PrintTo(const CloseCase& row, std::ostream* os) {
    *os << row.name;
}

// Joins the session, the output and the feeder of the base class with the four ways of closing.
class ClosingAfterAScan : public CloseFlowTest, public ::testing::WithParamInterface<CloseCase> {};

// Closing either completes, with every page file gone, or leaves the whole
// document: a request that comes while the feeder delivers waits for the
// batch, then asks 90; "Scan another page ?" is not asked then.
TEST_P(ClosingAfterAScan, ClosesCompletelyOrKeepsTheDocument) {
    const CloseCase& row = GetParam();
    // Leaves two pages in the document, so with the ten sheets of the feeder a complete batch
    // makes twelve.
    sessionCreatedAndBack();
    Presser presser;
    presser.on(QStringLiteral("TfrmScanParms"), QStringLiteral("btnOk"));
    int pagesWhenAsked = -1;
    QTimer closer;
    closer.setInterval(0);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // Six pages are the two of the session and four sheets, well inside the batch. The
        // negative start value makes sure that the close is requested once.
        if (pagesWhenAsked < 0 && pages().imageCount() >= 6) {
            pagesWhenAsked = pages().imageCount();
            // Sent to the native window as the window system would do it. postEvent takes
            // ownership of the event, which therefore has to be on the heap.
            QCoreApplication::postEvent(frmMain->windowHandle(), new QCloseEvent);
        }
    });
    // Just one answer is queued for a close during the batch, since the question about another
    // page is skipped then. The other way needs one answer for each of its two questions.
    if (row.duringBatch) {
        closer.start();
        m_fake.answerConfirmation(row.yes); // 90
    } else {
        m_fake.answerConfirmation(false); // 87
    }
    click("btnScan");
    closer.stop();
    if (!row.duringBatch) {
        ASSERT_EQ(pages().imageCount(), 12);
        m_fake.answerConfirmation(row.yes); // 90
        click("btnExit5");
    }
    // Lets anything still queued by the close run before the result is judged.
    QCoreApplication::processEvents();
    if (row.duringBatch) {
        // Fewer than twelve proves that the request came while sheets were still arriving; the
        // lower bound shows that it was sent at all.
        EXPECT_TRUE(pagesWhenAsked >= 6 && pagesWhenAsked < 12) << pagesWhenAsked;
    }
    EXPECT_EQ(texts(FakeDialogService::Kind::Confirmation).back().toStdString(),
              "This will close this application. Do you wish to continue?");
    EXPECT_TRUE(texts(FakeDialogService::Kind::Error).empty());

    // Yes hides the window, no leaves it as it was.
    EXPECT_EQ(frmMain->isVisible(), !row.yes);
    if (row.yes) {
        EXPECT_TRUE(temporaryFiles().isEmpty()) << temporaryFiles().join(u' ').toStdString();
        // After a yes the document is gone, and the checks below, which read its pages, no longer
        // apply.
        return;
    }
    ASSERT_EQ(pages().imageCount(), 12);
    // One file for each page and none beyond that, the two pages from the session included.
    EXPECT_EQ(temporaryFiles().size(), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(QFile::exists(pages().fileName(i))) << i;
    EXPECT_EQ(pages().topText(11), QStringLiteral("Page 12"));
    EXPECT_EQ(find<QStackedWidget>("Pagina")->currentIndex(), 2);
    EXPECT_TRUE(frmMain->isEnabled());
}

// The first flag is the moment of closing, the second the answer, so the four rows cover every
// combination.
INSTANTIATE_TEST_SUITE_P(When, ClosingAfterAScan,
                         ::testing::Values(CloseCase{"ExitAfterTheBatchYes", false, true},
                                           CloseCase{"ExitAfterTheBatchNo", false, false},
                                           CloseCase{"CloseBoxDuringTheBatchYes", true, true},
                                           CloseCase{"CloseBoxDuringTheBatchNo", true, false}),
                         [](const auto& param) { return std::string(param.param.name); });

// ---- Undo after a feeder scan ----------------------------------------------

// Six sheets from the virtual source's feeder, each of its own size, so
// that the written PDF tells them apart.
class UndoFlowTest : public ScanFlowTest {
protected:
    // Sheets count from 0: the widths run from 60 to 65 and the heights from 40 to 50. As no
    // height reaches a width, a turned sheet cannot be mistaken for another one.
    static int widthOf(int sheet) { return 60 + sheet; }
    static int heightOf(int sheet) { return 40 + 2 * sheet; }

    void SetUp() override {
        ScanFlowTest::SetUp();
        useDevice({}, 0);
        std::string images;
        for (int i = 0; i < 6; ++i)
            images += std::string(i ? ", " : "") + R"({"width": )" + std::to_string(widthOf(i)) +
                      R"(, "height": )" + std::to_string(heightOf(i)) +
                      R"(, "pixelType": "GRAY", "pattern": "gradient"})";
        const QString script = filePath(QStringLiteral("feeder.json"));
        std::ofstream(QFile::encodeName(script).toStdString())
            << R"({"sources": [{"productName": "Feeder"}], "capabilities": {
                 "ICAP_PIXELTYPE": {"container": "ENUMERATION", "type": "UINT16",
                                    "values": [0, 1, 2], "current": 1},
                 "CAP_FEEDERENABLED": {"container": "ONEVALUE", "type": "BOOL", "value": true}},
                 "xferReady": "afterEnable", "images": [)"
            << images << "]}";
        setEnv("LEAFRUN_TWAIN_VIRTUAL_SCRIPT", QFile::encodeName(script));
        // Method 1 skips the source's dialog, so one press in the settings dialog starts the
        // batch.
        storeScanSettings(1, 1, 50);
    }

    void clickCell(int index) {
        // Cell rectangles are in the viewport's coordinates, so the click goes there and not to
        // the grid itself. It selects the page that the next command works on.
        QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, grid().cellRect(index).center());
    }
    QAction* action(const char* name) { return find<QAction>(name); }
};

TEST_F(UndoFlowTest, InterleaveRotateDeleteThenUndoTwiceWritesTheInterleavedPdf) {
    toPageThree();
    auto* undo = find<QToolButton>("btnUndoButton");
    auto* redo = find<QToolButton>("btnRedoButton");
    EXPECT_EQ(undo->accessibleName(), QStringLiteral("Undo"));
    EXPECT_EQ(redo->accessibleName(), QStringLiteral("Redo"));
    EXPECT_FALSE(undo->toolTip().isEmpty());
    // Nothing has been done yet, so there is no step to take back or to repeat.
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());

    Presser presser;
    presser.on(QStringLiteral("TfrmScanParms"), QStringLiteral("btnOk"));
    m_fake.answerConfirmation(false); // 87: no other page
    click("btnScan");
    ASSERT_EQ(pages().imageCount(), 6);
    ASSERT_TRUE(texts(FakeDialogService::Kind::Error).empty())
        << texts(FakeDialogService::Kind::Error).front().toStdString();
    EXPECT_TRUE(undo->isEnabled()); // the scan itself is a step

    // Fronts 1 to 3, backs 6 to 4: interleaved 1 6 2 5 3 4.
    clickCell(0);
    action("btnInterleave")->trigger();
    // Which sheet ends up at which position, counted from 0: the first half forwards (0, 1, 2)
    // alternates with the second half backwards (5, 4, 3).
    const std::vector<int> interleaved = {0, 5, 1, 4, 2, 3};
    // Noted after the interleaving and before the turn and the delete, the state two undos must
    // bring back.
    QStringList files;
    for (int i = 0; i < 6; ++i)
        files << pages().fileName(i);

    // Page 2 a quarter to the right, page 3 deleted.
    clickCell(1);
    // The bytes are read before the page is turned. If the file does not open the result is empty,
    // which the next assertion catches.
    const QByteArray unturned = [&] {
        QFile file(files[1]);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_FALSE(unturned.isEmpty());
    click("btnRotateRightButton");
    clickCell(2);
    // Deleting asks first, so the yes is queued before the action runs.
    m_fake.answerConfirmation(true);
    action("btnDelete")->trigger();
    ASSERT_EQ(pages().imageCount(), 5);

    // Undo twice: once with the button, once with the key.
    click("btnUndoButton");
    EXPECT_EQ(pages().imageCount(), 6);
    EXPECT_TRUE(redo->isEnabled());
    frmMain->activateWindow();
    // A key press reaches the shortcut only when the window is active and the focus is inside it,
    // so the test waits for the activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frmMain));
    grid().setFocus();
    QTest::keyClick(&grid(), Qt::Key_Z, Qt::ControlModifier);
    // Taking back the turn does not change the number of pages; the names and the file's contents
    // checked below show what it did.
    ASSERT_EQ(pages().imageCount(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(pages().fileName(i), files[i]) << i;
        EXPECT_EQ(pages().topText(i), QStringLiteral("Page %1").arg(i + 1));
    }
    QFile restored(files[1]);
    ASSERT_TRUE(restored.open(QIODevice::ReadOnly));
    // Compared byte for byte, since a turned page could keep its name.
    EXPECT_TRUE(restored.readAll() == unturned) << "page 2 is back as it was scanned";
    EXPECT_TRUE(undo->isEnabled()); // the interleave and the scan remain
    EXPECT_TRUE(action("btnRedo")->isEnabled());

    click("btnNext3");
    const std::string pdf = path("doc.pdf");
    choose("cmbFormat", 0);
    find<QLineEdit>("edtFileName")->setText(QString::fromStdString(pdf));
    m_fake.answerConfirmation(false); // 86: no new document
    click("btnDone");
    ASSERT_TRUE(texts(FakeDialogService::Kind::Error).empty())
        << texts(FakeDialogService::Kind::Error).front().toStdString();

    leafrun::testing::expectQpdfCheck(pdf);
    // Each page's image by its size (every sheet has its own, and a turned
    // one would show it swapped), with poppler.
    const auto listed = leafrun::testing::run("pdfimages -list " + leafrun::testing::quoted(pdf));
    ASSERT_EQ(listed.exitCode, 0) << listed.output;
    std::istringstream lines(listed.output);
    std::string line;
    std::vector<std::pair<int, int>> sizes;
    std::vector<int> onPage;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        int page = 0, width = 0, height = 0;
        std::string num, type;
        // The heading and the dashed line do not start with a number, so reading the page fails
        // and they are skipped.
        if (fields >> page >> num >> type >> width >> height) {
            onPage.push_back(page);
            sizes.emplace_back(width, height);
        }
    }
    // One image to a page, and the guard for the indexing in the loop below.
    ASSERT_EQ(sizes.size(), 6u) << listed.output;
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        // Position 1 must show sheet 5, which is 65 x 50. Had the turn not been taken back, it
        // would be listed as 50 x 65.
        const int sheet = interleaved[std::size_t(i)];
        EXPECT_EQ(onPage[std::size_t(i)], i + 1);
        EXPECT_EQ(sizes[std::size_t(i)], std::make_pair(widthOf(sheet), heightOf(sheet)));
    }
}

} // namespace
