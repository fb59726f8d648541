// The main window as a desktop program: where it opens, how resizes are
// stored, the keyboard, and that every text comes from the string table.

#include "app/CommandLine.h"
#include "app/Startup.h"
#include "app/uMain.h"
#include "i18n/utLocalizer.h"
#include "settings/uMemorizer.h"
#include "tests/common/MainWindowFixture.h"
#include "tests/common/SourceListingWait.h"
#include "viewer/fView.h"
#include "widgets/FakeDialogService.h"
#include "widgets/RadioGroup.h"
#include "widgets/ThumbnailGrid.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>

using leafrun::FakeDialogService;
namespace sid = leafrun::settingid;

namespace {

// The offscreen screen every test here runs on.
constexpr int kScreenWidth = 1024;
// With this screen the GeometryRow table is decidable: 800 x 600 fits in 1024 x 768, while 1920 x
// 1200 exceeds it both ways. SetUp checks that the screen really has this size.
constexpr int kScreenHeight = 768;

// Runs the real main window on a simulated screen of known size. SetUpTestSuite has to fix that
// screen before the application object exists, start() brings the window to the state a user would
// first see, and stored() looks at the settings file from outside the window. Dialogs go to the
// fixture's fake, so a test sets the answer first, then triggers the action, then reads the
// recorded calls.
class ShellFlowTest : public leafrun::testing::MainWindowFixture {
protected:
    // Runs before the first test of each suite built on this class, so WindowGeometry gets here as
    // well. Qt chooses its platform plugin while the application object is constructed, so a later
    // change of QT_QPA_PLATFORM would have no effect; with an application already there, nothing
    // is left to set up.
    static void SetUpTestSuite() {
        if (qApp)
            return;
        // Static, so the directory and the file in it last until the process ends and not just
        // until this function returns.
        static QTemporaryDir platformDir;
        const QString config = platformDir.path() + QStringLiteral("/screen.json");
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Each arg() fills the lowest marker left, so the width goes in first and then the height:
        // "width":1024,"height":768.
        file.write(QStringLiteral("{\"screens\":[{\"name\":\"test\",\"x\":0,\"y\":0,\"width\":%1,"
                                  "\"height\":%2,\"logicalDpi\":96}]}")
                       .arg(kScreenWidth)
                       .arg(kScreenHeight)
                       .toUtf8());
        // Closing flushes the buffered text to disk, which has to happen before the platform
        // plugin reads the file.
        file.close();
        // The part before the colon names the plugin and the rest is its parameter. encodeName()
        // gives the path in the byte encoding that file names use.
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
        leafrun::testing::ensureApplication();
    }

    // When the application existed before this suite, SetUpTestSuite returned early and the screen
    // may be another one. Stopping here keeps that from looking like a wrong window position in
    // the tests.
    void SetUp() override {
        MainWindowFixture::SetUp();
        ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(),
                  QRect(0, 0, kScreenWidth, kScreenHeight));
    }

    // Hides the fixture's start() and adds the wait for the first exposure and for the events
    // queued by it, so a test does not begin with a half-opened window. The checks are EXPECT
    // because an ASSERT cannot be used in a function that returns a value.
    TfrmMain& start() {
        TfrmMain& window = MainWindowFixture::start();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        EXPECT_TRUE(window.Activated);
        return window;
    }

    // Reads through a store of its own, so the answer reflects the settings file and not what the
    // window holds in memory.
    std::optional<int> stored(std::uint8_t id) {
        tMemorizer store(registryFile());
        int value = store.ReadIntegerSetting(id);
        // Tells an absent setting from a stored one, since the value returned for a miss would
        // look like a real number. It refers to the read just before it.
        if (store.LastReadMissed())
            return std::nullopt;
        return value;
    }

    // Resizes the way a drag does: many steps, each one delivered.
    void drag(TfrmMain& window, int steps, int from) {
        for (int i = 0; i < steps; ++i) {
            // Step i asks for from + i by 430 + i, so 20 steps from 700 end at 719 x 449.
            // Processing events after each step delivers every size separately.
            window.resize(from + i, 430 + i);
            QCoreApplication::processEvents();
        }
    }
};

// ---- Where the window opens --------------------------------------------

struct GeometryRow {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    std::optional<int> width; // stored value, none when absent
    std::optional<int> height;
    QSize expected; // 0: the whole available extent, frame included
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the row type's
// namespace. Without it a failure would print the row as raw bytes.
void PrintTo(const GeometryRow& row, std::ostream* out) {
    *out << row.name;
}

class WindowGeometry : public ShellFlowTest, public ::testing::WithParamInterface<GeometryRow> {};

// Writes the row's values, opens the window and checks size, position and the settings file in
// turn. The size is judged per dimension, because one may be fitted to the screen while the other
// is taken as stored.
TEST_P(WindowGeometry, OpensFullyOnScreenAndCentred) {
    const GeometryRow& row = GetParam();
    {
        // The inner block ends this store before the window starts and reads the same file. An
        // absent value is left unwritten, which is a different case from writing 0.
        tMemorizer store(registryFile());
        if (row.width)
            store.WriteIntegerSetting(sid::WindowWidth, *row.width);
        if (row.height)
            store.WriteIntegerSetting(sid::WindowHeight, *row.height);
    }
    TfrmMain& window = start();
    // The available area and the frame are compared with each other because the frame includes the
    // window's decorations, while width() and height() cover only the inside.
    const QRect area = window.screen()->availableGeometry();
    const QRect frame = window.frameGeometry();
    // A 0 means the frame must fill the area; any other number is the size of the inside.
    // WideOnly, stored as 3000 x 500, therefore checks the frame's width but the inner height of
    // 500.
    if (row.expected.width() == 0)
        EXPECT_EQ(frame.width(), area.width());
    else
        EXPECT_EQ(window.width(), row.expected.width());
    if (row.expected.height() == 0)
        EXPECT_EQ(frame.height(), area.height());
    else
        EXPECT_EQ(window.height(), row.expected.height());
    EXPECT_TRUE(area.contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    // The gaps on both sides may differ by one pixel when the rest is odd: a 667 wide frame in a
    // 1024 wide area leaves 357, split into 178 and 179. QRect::right() lies one less than left
    // plus width, but that cancels out in the difference.
    EXPECT_LE(std::abs((frame.left() - area.left()) - (area.right() - frame.right())), 1);
    EXPECT_LE(std::abs((frame.top() - area.top()) - (area.bottom() - frame.bottom())), 1);
    // Opening fits the window; the stored values are the user's and stay.
    EXPECT_EQ(stored(sid::WindowWidth), row.width);
    // For a row without a stored value both sides are empty, so opening must not write its default
    // size either.
    EXPECT_EQ(stored(sid::WindowHeight), row.height);
}

// Absent, negative and very small values all lead to 667 x 421, and values beyond the screen lead
// to the whole area. OnlyHeight shows that both rules can apply at once: the width takes its
// default while the height of 5000 is cut down.
INSTANTIATE_TEST_SUITE_P(
    Stored, WindowGeometry,
    ::testing::Values(GeometryRow{"FirstRun", std::nullopt, std::nullopt, QSize(667, 421)},
                      GeometryRow{"Fits", 800, 600, QSize(800, 600)},
                      GeometryRow{"LargerThanScreen", 1920, 1200, QSize(0, 0)},
                      GeometryRow{"WideOnly", 3000, 500, QSize(0, 500)},
                      GeometryRow{"Negative", -5, -300, QSize(667, 421)},
                      GeometryRow{"Tiny", 10, 10, QSize(667, 421)},
                      GeometryRow{"Huge", 100000, 100000, QSize(0, 0)},
                      GeometryRow{"OnlyHeight", std::nullopt, 5000, QSize(667, 0)}),
    [](const ::testing::TestParamInfo<GeometryRow>& row) { return std::string(row.param.name); });

// ---- Storing the size ---------------------------------------------------

TEST_F(ShellFlowTest, DragIsStoredOnceWhenItSettles) {
    TfrmMain& window = start();
    // Long enough that a slow machine still finishes the drag within it.
    window.setWindowSizeSettleMs(3000);
    drag(window, 20, 700);
    // Nothing is written while the drag goes on...
    EXPECT_EQ(stored(sid::WindowWidth), std::nullopt);
    // ...and the final size once it rests.
    EXPECT_TRUE(QTest::qWaitFor([&] { return stored(sid::WindowWidth).has_value(); }, 10000));
    // The last of the 20 steps has i = 19, which gives 700 + 19 = 719 and, on the next line, 430 +
    // 19 = 449. Any other number would be a size from the middle of the drag.
    EXPECT_EQ(stored(sid::WindowWidth), 719);
    EXPECT_EQ(stored(sid::WindowHeight), 449);
}

// There is no wait for the settle time here, and the file is read as soon as close() returns.
// Closing itself therefore has to write a size that is still waiting.
TEST_F(ShellFlowTest, ClosingRightAfterAResizeStillStoresIt) {
    TfrmMain& window = start();
    window.resize(730, 470);
    QCoreApplication::processEvents();
    // Set before close(), because the closing question is asked inside that call and the fake
    // needs its answer by then.
    m_fake.answerConfirmation(true);
    window.close();
    EXPECT_EQ(stored(sid::WindowWidth), 730);
    EXPECT_EQ(stored(sid::WindowHeight), 470);
}

// Follows the error count through three phases: the first failed write shows one box, further
// failures add none, and after a successful write the next failure shows a second one. The order
// matters, since each phase starts from the state the one before left behind.
TEST_F(ShellFlowTest, FailingSettingsFileIsReportedOnceUntilAWriteSucceeds) {
    {
        tMemorizer store(registryFile());
        store.WriteIntegerSetting(sid::Source, 0); // the file exists
    }
    // Only writing is blocked. The file can still be read, so the window starts normally and
    // stored() keeps working throughout.
    ASSERT_TRUE(QFile::setPermissions(registryFile(), QFileDevice::ReadOwner));
    TfrmMain& window = start();
    window.setWindowSizeSettleMs(100);
    // Asks the fake again on each call, so the waits below notice boxes that appear while they
    // run.
    const auto errorCount = [this] { return m_fake.calls(FakeDialogService::Kind::Error).size(); };

    drag(window, 20, 700);
    EXPECT_TRUE(QTest::qWaitFor([&] { return errorCount() == 1; }, 5000));
    // Starts at 760 so that there is a new size to store, ending at 779 instead of 719.
    drag(window, 20, 760);
    // Five times the settle time of 100 ms, long enough for another write attempt and its box to
    // show up if there were one.
    QTest::qWait(500);
    auto errors = m_fake.calls(FakeDialogService::Kind::Error);
    // An ASSERT, because the next lines use errors[0], which must exist.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].text.contains(QStringLiteral("read-only"))) << qPrintable(errors[0].text);
    EXPECT_TRUE(errors[0].text.contains(QStringLiteral("WindowWidth")))
        << qPrintable(errors[0].text);

    // Writable again: stored without a box; failing again: one new box.
    ASSERT_TRUE(
        QFile::setPermissions(registryFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // Three steps from 800 end at 802, the width awaited next. Reaching it proves a successful
    // write, which is what allows a new box later.
    drag(window, 3, 800);
    EXPECT_TRUE(QTest::qWaitFor([&] { return stored(sid::WindowWidth) == 802; }, 5000));
    EXPECT_EQ(errorCount(), 1u);
    ASSERT_TRUE(QFile::setPermissions(registryFile(), QFileDevice::ReadOwner));
    drag(window, 5, 820);
    EXPECT_TRUE(QTest::qWaitFor([&] { return errorCount() == 2; }, 5000));
    // The drag ended at 824, but that write failed, so the file still has the last width written
    // successfully.
    EXPECT_EQ(stored(sid::WindowWidth), 802);
    // Gives the write permission back before the fixture is taken down, so that nothing there
    // meets a read-only file.
    ASSERT_TRUE(
        QFile::setPermissions(registryFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
}

// ---- Keyboard -----------------------------------------------------------

TEST_F(ShellFlowTest, ReturnMovesThroughTheWizardFromTheFocusedForwardButton) {
    start();
    struct Step {
        const char* page;
        const char* forward;
        const char* next;
    };
    // Each step starts on the page the previous one reached, so a wrong page ends the test at once
    // instead of sending keys to the wrong place.
    for (const Step& step :
         {Step{"TabSheet1", "btnNext", "TabSheet2"}, Step{"TabSheet2", "btnNext2", "TabSheet3"},
          Step{"TabSheet3", "btnNext3", "TabSheet4"}}) {
        SCOPED_TRACE(step.page);
        ASSERT_EQ(page(), QLatin1String(step.page));
        // Taken from the application and not looked up by name, so the key goes where a user's key
        // would go. The next check then shows that changing the page also moved the focus.
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused->objectName(), QLatin1String(step.forward));
        QTest::keyClick(focused, Qt::Key_Return);
        QCoreApplication::processEvents();
        // Waits out a running source listing, so neither the page check nor the next step's key
        // comes in the middle of it.
        ASSERT_TRUE(leafrun::testing::waitForSourceListing());
        EXPECT_EQ(page(), QLatin1String(step.next));
    }
    // Page 4 with no pages: Create is off, the focus waits in the file name
    // field and Return does nothing.
    EXPECT_EQ(QApplication::focusWidget(), find<QLineEdit>("edtFileName"));
    // Enter on the number pad is a key code of its own in Qt, different from Return, so it is
    // tried here too.
    QTest::keyClick(find<QLineEdit>("edtFileName"), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(page(), QStringLiteral("TabSheet4"));
    // Without a kind, calls() covers every dialog of the whole walk: no step may have asked or
    // reported anything.
    EXPECT_TRUE(m_fake.calls().empty());
}

TEST_F(ShellFlowTest, ReturnFromTheSourceListMovesOnAndOnAButtonPressesIt) {
    start();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_TRUE(leafrun::testing::waitForSourceListing());
    ASSERT_EQ(page(), QStringLiteral("TabSheet2"));
    QWidget* list = find<QWidget>("lstSources");
    // Takes the focus away from the button that would handle Return itself, so the key has to work
    // from the list.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(page(), QStringLiteral("TabSheet3"));

    // Return on the focused Exit button asks the closing question.
    QPushButton* exit = find<QPushButton>("btnExit5");
    exit->setFocus();
    // The user declines, so one question must have been recorded while page and window stay as
    // they were.
    m_fake.answerConfirmation(false);
    QTest::keyClick(exit, Qt::Key_Return);
    ASSERT_EQ(m_fake.calls(FakeDialogService::Kind::Confirmation).size(), 1u);
    EXPECT_EQ(page(), QStringLiteral("TabSheet3"));
    EXPECT_TRUE(frmMain->isVisible());
}

// Asks twice with opposite answers. Declining has to come first, because the window must still be
// there to receive the second key.
TEST_F(ShellFlowTest, EscapeAsksBeforeClosing) {
    TfrmMain& window = start();
    m_fake.answerConfirmation(false);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_EQ(m_fake.calls(FakeDialogService::Kind::Confirmation).size(), 1u);
    EXPECT_TRUE(window.isVisible());
    m_fake.answerConfirmation(true);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(ShellFlowTest, AltReturnAndAltEnterViewTheSelectedPage) {
    start();
    leafrun::ThumbnailGrid* grid = find<leafrun::ThumbnailGrid>("Mviews");
    QAction* view = find<QAction>("btnView");
    // Goes straight to the third page without the wizard's buttons; index 2 is TabSheet3, as the
    // last check confirms.
    find<QStackedWidget>("Pagina")->setCurrentIndex(2);
    QImage image(40, 50, QImage::Format_RGB32);
    image.fill(Qt::white);
    const int index = grid->appendImage();
    grid->setImage(index, image, 24);
    grid->setSelectedIndex(index);
    // The image was put directly into the grid, so the action is enabled by hand. A disabled
    // QAction does not fire for its shortcut.
    view->setEnabled(true);
    grid->setFocus();
    QSignalSpy spy(view, &QAction::triggered);
    // Each one opens the modal viewer; close it as soon as it shows.
    QTimer closer;
    // A zero interval fires on each pass of the event loop, also in the nested loop that the modal
    // viewer runs inside keyClick(). Without the timer the first key would not return. It also
    // fires with no viewer open, hence the test for one that is visible.
    closer.setInterval(0);
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (frmView && frmView->isVisible())
            frmView->close();
    });
    closer.start();
    QTest::keyClick(grid, Qt::Key_Return, Qt::AltModifier);
    QTest::keyClick(grid, Qt::Key_Enter, Qt::AltModifier);
    QTest::keyClick(grid, Qt::Key_Enter, Qt::AltModifier | Qt::KeypadModifier);
    // One for each of Return, Enter and Enter on the number pad. The page check after it shows
    // that none of them was also taken as a step forward in the wizard.
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(page(), QStringLiteral("TabSheet3"));
}

// ---- Texts --------------------------------------------------------------

// Every entry replaced by its marked number, so a missing, shifted or wrong
// text shows.
QStringList markedTable() {
    QStringList texts;
    for (int id = 0; id < leafrun::StringCount; ++id)
        texts << QStringLiteral("#%1#").arg(id);
    return texts;
}

TEST_F(ShellFlowTest, EveryTextComesFromTheStringTable) {
    // Has to be in place before start(), because the controls take their texts from the table
    // while the window is built.
    leafrun::ScopedStringTable marked(markedTable());
    start();
    struct Row {
        const char* object;
        const char* property;
        const char* expected;
    };
    // Characters outside the marks are added by the program and not by the table, as in "#11#:" or
    // "#40#...". A number that occurs in several rows is one shared entry, such as 5 for the help
    // buttons.
    const Row rows[] = {
        {"lblClickNext", "text", "#0#"},
        {"lblRights", "text", "#1#"},
        {"chkUpdate", "toolTip", "#4#"},
        {"btnHelp", "toolTip", "#5#"},
        {"btnLanguage", "toolTip", "#6#"},
        {"btnNext", "text", "#7#"},
        {"lblTabSource", "text", "#9#"},
        {"lblTabSourceItem", "text", "#10#"},
        {"grpDocument", "title", "#11#:"},
        {"btnLoadDocument", "toolTip", "#13#"},
        {"grpSource", "title", "#14#:"},
        {"btnHelp2", "toolTip", "#5#"},
        {"btnExit", "text", "#15#"},
        {"btnNext2", "text", "#7#"},
        {"lblTabPage", "text", "#16#"},
        {"lblTabPageItem", "text", "#17#"},
        {"btnScan", "text", "#18#"},
        {"btnImport", "text", "#19#"},
        {"btnSaveSession", "text", "#21#"},
        {"lblProgress", "text", "#22#"},
        {"btnHelp3", "toolTip", "#5#"},
        {"btnExit5", "text", "#15#"},
        {"btnPrev3", "text", "#20#"},
        {"btnNext3", "text", "#7#"},
        {"lblTabOutput", "text", "#23#"},
        {"lblTabOutputItem", "text", "#24#"},
        {"grpOutput", "title", "#25#:"},
        {"lblFilename", "text", "#26#:"},
        {"btnFilename", "toolTip", "#26#"},
        {"lblFormat", "text", "#27#:"},
        {"lblTitlePaperSize", "text", "#28#:"},
        {"lblOrientation", "text", "#29#:"},
        {"grpFileOptions", "title", "#32#:"},
        {"chkCompressed", "text", "#35#"},
        {"chkIndividual", "text", "#36#"},
        {"btnDefFilenames", "toolTip", "#37#"},
        {"btnSummary", "text", "#34#"},
        {"lblSaving", "text", "#38#"},
        {"btnHelp4", "toolTip", "#5#"},
        {"btnExitSht4", "text", "#15#"},
        {"btnCreateClose", "text", "#116#"},
        {"btnPrev4", "text", "#20#"},
        {"btnDone", "text", "#33#"},
        {"btnView", "text", "#39#"},
        {"btnAdjust", "text", "#40#..."},
        {"btnNegative", "text", "#41#"},
        {"btnDrag", "text", "#42#"},
        {"Cut1", "text", "#43#"},
        {"Paste1", "text", "#44#"},
        {"btnDelete", "text", "#45#"},
    };
    for (const Row& row : rows) {
        QObject* object = find<QObject>(row.object);
        if (object == nullptr)
            continue;
        // Reading by property name lets labels, group boxes and actions share one table, although
        // their classes have no common text function.
        EXPECT_EQ(object->property(row.property).toString(), QLatin1String(row.expected))
            << row.object << "." << row.property;
    }
    auto* document = find<leafrun::RadioGroup>("grpDocument");
    // Choices inside a control are no properties, so they are read through the class. The count is
    // asserted first because the items are then read by index.
    ASSERT_EQ(document->count(), 2);
    EXPECT_EQ(document->itemText(0), QStringLiteral("#12#"));
    EXPECT_EQ(document->itemText(1), QStringLiteral("#13#"));
    EXPECT_EQ(document->itemIndex(), 0);
    auto* orientation = find<QComboBox>("cmbOrientation");
    ASSERT_EQ(orientation->count(), 2);
    EXPECT_EQ(orientation->itemText(0), QStringLiteral("#30#"));
    EXPECT_EQ(orientation->itemText(1), QStringLiteral("#31#"));

    // Texts that are not in the table.
    EXPECT_EQ(frmMain->windowTitle(), QStringLiteral("Leafrun v1.8.5e"));
    EXPECT_EQ(find<QObject>("lblWelcomeLine")->property("text").toString(),
              QStringLiteral("Leafrun"));
    EXPECT_EQ(find<QObject>("lblVersion")->property("text").toString(), QStringLiteral("v1.8.5e"));

    // The closing question.
    m_fake.answerConfirmation(false);
    frmMain->close();
    ASSERT_EQ(m_fake.calls(FakeDialogService::Kind::Confirmation).size(), 1u);
    EXPECT_EQ(m_fake.calls(FakeDialogService::Kind::Confirmation)[0].text, QStringLiteral("#90#"));
}

// ---- Start without a display ----------------------------------------------

TEST(ShellStart, WithoutADisplayTheProgramSaysSoAndExitsWithOne) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child inherits this process's environment, including the QT_QPA_PLATFORM that
    // SetUpTestSuite may have set. Left in, it would give the program an offscreen display.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(LEAFRUN_BIN_DIR "/leafrun"), {QStringLiteral("letter.sis")});
    ASSERT_TRUE(program.waitForFinished(30000));
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    // The whole error output is compared, so a further line, for instance from Qt, would fail the
    // test as well.
    EXPECT_EQ(errors.trimmed(), QString::fromLatin1(leafrun::kNoDisplayMessage));
}

// A display that is named but answers nobody: the program says which one and
// exits with 1, where Qt alone would abort with advice to reinstall.
struct UnreachableRow {
    const char* name;
    bool x11;             // DISPLAY names a free X display number, else unset
    const char* wayland;  // WAYLAND_DISPLAY, or null for unset
    const char* platform; // QT_QPA_PLATFORM, or null for unset
};

void PrintTo(const UnreachableRow& row, std::ostream* out) {
    *out << row.name;
}

// Needs no window fixture, because the program runs as a process of its own.
class UnreachableDisplay : public ::testing::TestWithParam<UnreachableRow> {};

TEST_P(UnreachableDisplay, TheProgramNamesItAndExitsWithOne) {
    const UnreachableRow& row = GetParam();
    // A display number no X server listens on.
    int number = 4711;
    // A local X server keeps its socket under this path with its display number at the end, so the
    // loop moves on past numbers in use.
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
        ++number;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // XDG_SESSION_TYPE goes too, since Qt looks at it when it chooses between Wayland and X11, and
    // the machine's own session must not decide the outcome.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        env.remove(QLatin1String(name));
    QString named;
    if (row.x11) {
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(number));
        named = QStringLiteral("DISPLAY=:%1").arg(number);
    }
    if (row.wayland) {
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), QLatin1String(row.wayland));
        // The comma is added only when DISPLAY is already there. BothNamed gives "DISPLAY=:4711,
        // WAYLAND_DISPLAY=leafrun-nowhere-0" if 4711 was free.
        named += (named.isEmpty() ? QString() : QStringLiteral(", ")) +
                 QStringLiteral("WAYLAND_DISPLAY=") + QLatin1String(row.wayland);
    }
    if (row.platform)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QLatin1String(row.platform));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(LEAFRUN_BIN_DIR "/leafrun"));
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    const QStringList lines = errors.trimmed().split(u'\n');
    // Only the last line is fixed, so libraries may print warnings before it. split() returns at
    // least one element even for empty output, so last() is valid and the test fails with a
    // readable comparison.
    EXPECT_EQ(lines.last().toStdString(),
              QStringLiteral("leafrun: cannot open the display (%1); is its display server "
                             "running, and may this user connect to it?")
                  .arg(named)
                  .toStdString())
        << errors.toStdString();
    EXPECT_FALSE(errors.contains(QStringLiteral("Reinstalling"))) << errors.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Environments, UnreachableDisplay,
    ::testing::Values(UnreachableRow{"X11DefaultPlatform", true, nullptr, nullptr},
                      UnreachableRow{"X11Xcb", true, nullptr, "xcb"},
                      UnreachableRow{"WaylandOnly", false, "leafrun-nowhere-0", nullptr},
                      UnreachableRow{"BothNamed", true, "leafrun-nowhere-0", nullptr}),
    [](const ::testing::TestParamInfo<UnreachableRow>& row) {
        return std::string(row.param.name);
    });

// The rows state the rules: an empty variable counts as no display, offscreen and minimal need
// none, with or without parameters after a colon, and -platform beats the environment. The last
// row shows this, as xcb on the command line overrides offscreen and so needs a display.
TEST(ShellStart, DisplayIsJudgedFromTheEnvironmentAndPlatformChoice) {
    struct Row {
        const char* display;
        const char* wayland;
        const char* platform;
        const char* argument; // given with -platform
        bool available;
    };
    const Row rows[] = {
        {"", "", "", nullptr, false},
        {":0", "", "", nullptr, true},
        {"", "wayland-0", "", nullptr, true},
        {"", "", "offscreen", nullptr, true},
        {"", "", "offscreen:configfile=/x.json", nullptr, true},
        {"", "", "xcb", nullptr, false},
        {"", "", "wayland;xcb", nullptr, false},
        {"", "", "", "minimal", true},
        {"", "", "offscreen", "xcb", false},
    };
    // Copied first because the rows below overwrite these variables for the whole process.
    const QByteArray saved[] = {qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"),
                                qgetenv("QT_QPA_PLATFORM")};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.display) + "|" + row.wayland + "|" + row.platform + "|" +
                     (row.argument ? row.argument : "-"));
        qputenv("DISPLAY", row.display);
        qputenv("WAYLAND_DISPLAY", row.wayland);
        qputenv("QT_QPA_PLATFORM", row.platform);
        char program[] = "leafrun";
        char option[] = "-platform";
        std::string value = row.argument ? row.argument : "";
        // Built like the argv of main(): writable strings with a null pointer at the end.
        char* argv[] = {program, option, value.data(), nullptr};
        // With a count of 1 the option and its value are still in the array but lie beyond the
        // count, so they must be ignored.
        EXPECT_EQ(leafrun::displayAvailable(row.argument ? 3 : 1, argv), row.available);
    }
    qputenv("DISPLAY", saved[0]);
    qputenv("WAYLAND_DISPLAY", saved[1]);
    qputenv("QT_QPA_PLATFORM", saved[2]);
}

// The first element is the program itself and does not count. Of the rest, the first that is not
// an option wins, so "--verbose" is skipped and "y.sis" ignored; with nothing left the result is
// empty.
TEST(ShellStart, CommandLineNamesTheSessionFile) {
    using leafrun::sessionFileArgument;
    EXPECT_EQ(sessionFileArgument({QStringLiteral("leafrun")}), QString());
    EXPECT_EQ(sessionFileArgument({QStringLiteral("leafrun"), QStringLiteral("/tmp/a b.sis")}),
              QStringLiteral("/tmp/a b.sis"));
    EXPECT_EQ(sessionFileArgument({QStringLiteral("leafrun"), QStringLiteral("--verbose"),
                                   QStringLiteral("x.sis"), QStringLiteral("y.sis")}),
              QStringLiteral("x.sis"));
}

} // namespace
