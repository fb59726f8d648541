/*
 * Takes the main window through its life as a user would: start-up, the four wizard pages, the
 * page menu, the stored window size and the question on closing. Most tests call start(), press
 * buttons by object name and ask page() where they have arrived; those concerned with the time
 * before activation build StartupWindows themselves. Message boxes go to m_fake, which needs its
 * answer before the action that asks and records each call for checking. Settings are written and
 * read back through tMemorizer, so values meant to affect the start must be stored before start().
 */
#include "app/Startup.h"
#include "app/fPDFproperties.h"
#include "app/uMain.h"
#include "i18n/fLocalize.h"
#include "i18n/utLocalizer.h"
#include "platform/htmlhelp/HelpFile.h"
#include "scan/fOptions.h"
#include "scan/fscanparm.h"
#include "settings/uMemorizer.h"
#include "support/fCheckUpgrade.h"
#include "tests/common/MainWindowFixture.h"
#include "viewer/fView.h"
#include "widgets/FakeDialogService.h"
#include "widgets/RadioGroup.h"
#include "widgets/ThumbnailGrid.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

using leafrun::FakeDialogService;
namespace sid = leafrun::settingid;

namespace {

// Kept in one place because it is compared word for word both when the answer is No and when it is
// Yes.
const QString kCloseQuestion =
    QStringLiteral("This will close this application. Do you wish to continue?");

class MainWindowTest : public leafrun::testing::MainWindowFixture {
protected:
    // Puts a blank page straight into the grid, with no scan behind it. The image itself is RGB32
    // whatever the argument; the bit count is handed over separately, so addPage(1) gives a page
    // that the menu rule treats as black and white.
    int addPage(int bitCount) {
        QImage image(60, 80, QImage::Format_RGB32);
        image.fill(Qt::white);
        int index = grid().appendImage();
        grid().setImage(index, image, bitCount);
        return index;
    }
};

// Builds the windows without showing the main one, so this is the state before any activation.
// Destroying them must then clear the global pointers, or a later test would find stale ones.
TEST_F(MainWindowTest, StartUpCreatesEveryWindowHiddenAndTheirSharedObjects) {
    m_windows = std::make_unique<leafrun::StartupWindows>();
    ASSERT_NE(frmMain, nullptr);
    const std::vector<QWidget*> dialogs = {frmView,           frmScanParms, frmOptionsPDF,
                                           frmUpgradeChecker, frmLocalize,  frmOptions};
    for (QWidget* dialog : dialogs) {
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(dialog->isVisible());
    }
    // Asks through the variant that may return null, because the same call is used after the
    // reset, when there is no localizer.
    EXPECT_NE(leafrun::localizerOrNull(), nullptr);
    EXPECT_NE(leafrun::sharedMemorizer(), nullptr);
    EXPECT_TRUE(leafrun::applicationHelpFile().endsWith(QStringLiteral("/leafrun.chm")));
    EXPECT_FALSE(frmMain->Activated);

    // The pointers copied into `dialogs` are dangling from here on; only the globals are looked at
    // below.
    m_windows.reset();
    EXPECT_EQ(frmMain, nullptr);
    EXPECT_EQ(frmLocalize, nullptr);
    EXPECT_EQ(frmOptions, nullptr);
    EXPECT_EQ(leafrun::localizerOrNull(), nullptr);
    EXPECT_EQ(leafrun::sharedMemorizer(), nullptr);
}

TEST_F(MainWindowTest, FirstRunOpensOnTheWelcomePageAtTheDefaultSize) {
    TfrmMain& window = start();
    // start() returns with the first activation already done, unlike the bare construction in the
    // test above.
    EXPECT_TRUE(window.Activated);
    EXPECT_EQ(window.PendingMoveIndex, -1);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Leafrun v1.8.5e"));
    // The default size, which also fills in for a missing half when only the width or the height
    // is stored.
    EXPECT_EQ(window.size(), QSize(667, 421));
    EXPECT_EQ(page(), QStringLiteral("TabSheet1"));
    EXPECT_EQ(find<QLabel>("lblWelcomeLine")->text(), QStringLiteral("Leafrun"));
    EXPECT_EQ(find<QLabel>("lblVersion")->text(), QStringLiteral("v1.8.5e"));
    EXPECT_EQ(find<QLabel>("lblClickNext")->text(), QStringLiteral("Click \"next\" to continue."));
    EXPECT_EQ(find<QToolButton>("chkUpdate")->toolTip(),
              QStringLiteral("Check Leafrun website for available updates"));
    EXPECT_EQ(find<QToolButton>("btnLanguage")->toolTip(),
              QStringLiteral("Select a specified language for the program interface"));
    EXPECT_TRUE(find<QPushButton>("btnNext")->isEnabled());
    EXPECT_TRUE(grid().thumbnailStore());
    EXPECT_FALSE(find<QWidget>("pnlprogress")->isVisible());
    EXPECT_FALSE(find<QWidget>("pnlSaving")->isVisible());

    // Opening stored nothing.
    tMemorizer store;
    // The returned number is of no interest; the read is made so that LastReadMissed() can tell
    // whether the value exists.
    store.ReadIntegerSetting(sid::WindowWidth);
    EXPECT_TRUE(store.LastReadMissed());
}

// Goes forward and back over each border between pages 2, 3 and 4: 2, 3, 2, 3, 4, 3. The name of
// the current page is compared after each turn, except where page 3 is merely passed through the
// second time.
TEST_F(MainWindowTest, NextAndPreviousWalkThroughTheFourPages) {
    start();
    click("btnNext");
    EXPECT_EQ(page(), QStringLiteral("TabSheet2"));
    EXPECT_TRUE(find<QPushButton>("btnNext2")->isEnabled());

    // Texts of page 2.
    EXPECT_EQ(find<QLabel>("lblTabSource")->text(),
              QStringLiteral("Document and Source definition"));
    EXPECT_EQ(find<QLabel>("lblTabSourceItem")->text(),
              QStringLiteral("Start a new document or retrieve a previous session and select a "
                             "scanning device."));
    auto* document = find<leafrun::RadioGroup>("grpDocument");
    EXPECT_EQ(document->title(), QStringLiteral("Document:"));
    ASSERT_EQ(document->count(), 2);
    EXPECT_EQ(document->itemText(0), QStringLiteral("New document"));
    EXPECT_EQ(document->itemText(1), QStringLiteral("Saved session..."));
    EXPECT_EQ(document->itemIndex(), 0);
    // Loading belongs to "Saved session...", and item 0, "New document", is the one selected at
    // first.
    EXPECT_FALSE(find<QToolButton>("btnLoadDocument")->isEnabled());
    EXPECT_EQ(find<QGroupBox>("grpSource")->title(), QStringLiteral("Source:"));
    EXPECT_EQ(find<QToolButton>("btnHelp2")->toolTip(), QStringLiteral("Help"));
    EXPECT_EQ(find<QPushButton>("btnExit")->text(), QStringLiteral("Exit"));
    EXPECT_EQ(find<QPushButton>("btnNext2")->text(), QStringLiteral("Next"));

    click("btnNext2");
    EXPECT_EQ(page(), QStringLiteral("TabSheet3"));
    click("btnPrev3");
    EXPECT_EQ(page(), QStringLiteral("TabSheet2"));
    click("btnNext2");
    click("btnNext3");
    EXPECT_EQ(page(), QStringLiteral("TabSheet4"));
    click("btnPrev4");
    EXPECT_EQ(page(), QStringLiteral("TabSheet3"));
    // No tabs: the page area is a plain stack.
    EXPECT_TRUE(frmMain->findChildren<QTabBar*>().isEmpty());
}

TEST_F(MainWindowTest, DocumentChoiceGovernsTheLoadButton) {
    start();
    click("btnNext");
    auto* load = find<QToolButton>("btnLoadDocument");
    auto* document = find<leafrun::RadioGroup>("grpDocument");
    // Clicks near the left edge instead of the default centre: a radio button reacts only on its
    // indicator and label, and in a wide button the centre can lie beyond them.
    QTest::mouseClick(document->button(1), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(document->itemIndex(), 1);
    EXPECT_TRUE(load->isEnabled());
    QTest::mouseClick(document->button(0), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(load->isEnabled());
}

// Reaches page 4 without a single page in the document, checks which buttons that leaves usable,
// then adds and removes a page to see them change.
TEST_F(MainWindowTest, OutputPageTextsAndEmptyDocumentButtons) {
    TfrmMain& window = start();
    click("btnNext");
    click("btnNext2");
    click("btnNext3");
    EXPECT_EQ(find<QLabel>("lblTabOutput")->text(), QStringLiteral("Output file definition"));
    EXPECT_EQ(find<QGroupBox>("grpOutput")->title(), QStringLiteral("Output:"));
    EXPECT_EQ(find<QLabel>("lblFilename")->text(), QStringLiteral("File name:"));
    EXPECT_EQ(find<QLabel>("lblTitlePaperSize")->text(), QStringLiteral("Paper Size:"));
    auto* orientation = find<QComboBox>("cmbOrientation");
    ASSERT_EQ(orientation->count(), 2);
    EXPECT_EQ(orientation->itemText(0), QStringLiteral("Portrait"));
    EXPECT_EQ(orientation->itemText(1), QStringLiteral("Landscape"));
    EXPECT_FALSE(orientation->isEditable());
    // PDF is chosen on a first run: compression and Summary... available.
    EXPECT_TRUE(find<QCheckBox>("chkCompressed")->isEnabled());
    EXPECT_FALSE(find<QToolButton>("btnDefFilenames")->isEnabled());
    EXPECT_TRUE(find<QPushButton>("btnSummary")->isEnabled());

    auto* createClose = find<QPushButton>("btnCreateClose");
    auto* done = find<QPushButton>("btnDone");
    auto* saveSession = find<QPushButton>("btnSaveSession");
    EXPECT_EQ(createClose->text(), QStringLiteral("Create && close")); // shows Create & close
    EXPECT_EQ(done->text(), QStringLiteral("Create"));
    EXPECT_TRUE(done->font().bold());
    // Stays enabled with an empty document, whereas Create and the session button depend on there
    // being pages.
    EXPECT_TRUE(createClose->isEnabled());
    EXPECT_FALSE(done->isEnabled());
    EXPECT_FALSE(saveSession->isEnabled());

    addPage(24);
    // addPage() goes round the scanning code, so the test asks for the update itself.
    window.UpdateDocumentButtons();
    EXPECT_TRUE(done->isEnabled());
    EXPECT_TRUE(saveSession->isEnabled());
    // Back to an empty document: the two buttons must go off again, not just come on once.
    grid().clear();
    window.UpdateDocumentButtons();
    EXPECT_FALSE(done->isEnabled());
    EXPECT_FALSE(saveSession->isEnabled());
    EXPECT_TRUE(createClose->isEnabled());
}

TEST_F(MainWindowTest, PopupMenuEntriesInOrderWithTheirKeys) {
    start();
    auto* menu = find<QMenu>("ppScans");
    const QList<QAction*> actions = menu->actions();
    struct Row {
        const char* name; // empty for a separator
        const char* text;
        const char* key;
    };
    // The order of the rows is the order expected in the menu, since they are compared by
    // position.
    const std::vector<Row> kept = {{"btnView", "View", "Alt+Return"},
                                   {"btnAdjust", "Adjust...", ""},
                                   {"", "", ""},
                                   {"btnNegative", "Negative", "Ctrl+N"},
                                   {"", "", ""},
                                   {"btnDrag", "Drag mode", "Ctrl+D"},
                                   {"", "", ""},
                                   {"Cut1", "Move...", "Ctrl+C"},
                                   {"Paste1", "To...", "Ctrl+V"},
                                   {"", "", ""},
                                   {"btnDelete", "Delete", "Del"}};
    // The page tools follow the entries above.
    const std::vector<Row> tools = {
        {"", "", ""},
        {"btnRotateLeft", "Rotate &left", "Ctrl+L"},
        {"btnRotateRight", "Rotate &right", "Ctrl+R"},
        {"btnRotate180", "Rotate 180\u00b0", ""},
        {"btnFlipHorizontal", "Flip left to right", ""},
        {"btnFlipVertical", "Flip top to bottom", ""},
        {"", "", ""},
        {"btnDeskew", "Deskew", ""},
        {"btnRemoveBorders", "Remove borders", ""},
        {"btnFixOrientation", "Fix orientation", ""},
        {"chkDeskewArriving", "Deskew new pages", ""},
        {"chkRemoveBordersArriving", "Remove borders of new pages", ""},
        {"chkFixOrientationArriving", "Fix orientation of new pages", ""},
        {"", "", ""},
        {"btnSelectAll", "Select &all", "Ctrl+A"},
        {"btnSelectBlank", "Select blank pages", ""},
        {"btnReverseOrder", "Reverse order", ""},
        {"btnInterleave", "Interleave fronts and backs", ""},
        {"chkBacksReversed", "Backs scanned in reverse order", ""},
        {"", "", ""},
        {"chkInsertAfter", "Insert new pages after the selected page", ""},
        {"", "", ""},
        {"btnUndo", "&Undo", "Ctrl+Z"},
        {"btnRedo", "Re&do", "Ctrl+Shift+Z"}};
    std::vector<Row> rows(kept);
    rows.insert(rows.end(), tools.begin(), tools.end());
    // Asserted before the loop so that actions[i] stays in range: 11 rows and then 24, separators
    // included, make 35.
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        // Adds the row number to each failure message, as the checks in the loop look alike.
        SCOPED_TRACE(i);
        QAction* action = actions[static_cast<qsizetype>(i)];
        if (*rows[i].name == '\0') {
            EXPECT_TRUE(action->isSeparator());
            continue;
        }
        EXPECT_EQ(action->objectName(), QLatin1String(rows[i].name));
        // The degree sign in "Rotate 180°" takes more than one byte in UTF-8, so the text is
        // decoded as such; the names and keys are plain ASCII and go through QLatin1String.
        EXPECT_EQ(action->text(), QString::fromUtf8(rows[i].text));
        EXPECT_EQ(action->shortcut(), QKeySequence(QLatin1String(rows[i].key)));
    }
    EXPECT_EQ(menu->defaultAction()->objectName(), QStringLiteral("btnView"));
    // The grid must hold this very menu object, not a second one with equal entries.
    EXPECT_EQ(grid().popupMenu(), menu);
}

// One row of the popup rule: the grid's state before UpdatePageMenu, and the
// entries enabled afterwards (V iew, A djust, N egative, D rag, M ove, T o,
// Del ete).
struct MenuCase {
    // Becomes part of the test's name, so it is limited to letters, digits and underscores and has
    // to be unique in the table.
    const char* name;
    std::vector<int> bitCounts; // pages in the grid
    // Index into bitCounts, or -1 for no selection.
    int selected;
    // The state of Cut1 beforehand matters because a pending move leaves that entry as it was.
    bool moveEnabledBefore;
    bool toEnabledBefore; // a move is pending
    // The letters in the order of the table in enabledEntries(), with one space between them.
    const char* enabledAfter;
};

// Found by gtest through the argument's namespace, so it has to stay beside MenuCase. Failures
// then show the case's name instead of a dump of its bytes.
void PrintTo(const MenuCase& c, std::ostream* os) {
    *os << c.name;
}

// Combines the window fixture, for start() and addPage(), with the parameter access that TEST_P
// needs.
class PageMenuRule : public MainWindowTest, public ::testing::WithParamInterface<MenuCase> {};

// Turns the state of the seven entries into one string, so that a single comparison shows both
// entries wrongly on and entries wrongly off. The order comes from the table here, not from the
// menu.
QString enabledEntries(TfrmMain& window) {
    const std::vector<std::pair<const char*, const char*>> entries = {
        {"btnView", "V"}, {"btnAdjust", "A"}, {"btnNegative", "N"}, {"btnDrag", "D"},
        {"Cut1", "M"},    {"Paste1", "T"},    {"btnDelete", "Del"}};
    QStringList result;
    for (const auto& [name, letter] : entries) {
        auto* action = window.findChild<QAction*>(QLatin1String(name));
        // An action that cannot be found is left out just like a disabled one.
        if (action && action->isEnabled())
            result << QLatin1String(letter);
    }
    return result.join(QLatin1Char(' '));
}

TEST_P(PageMenuRule, EnablesTheEntriesTheSelectionAllows) {
    const MenuCase& c = GetParam();
    TfrmMain& window = start();
    for (int bits : c.bitCounts)
        addPage(bits);
    grid().setSelectedIndex(c.selected);
    // Set after the pages and the selection, so that nothing these trigger can overwrite the
    // starting states, and before the rule is run.
    find<QAction>("Cut1")->setEnabled(c.moveEnabledBefore);
    find<QAction>("Paste1")->setEnabled(c.toEnabledBefore);
    window.UpdatePageMenu();
    EXPECT_EQ(enabledEntries(window).toStdString(), c.enabledAfter);
}

// With no selection everything goes off, even entries that were on. Otherwise Adjust depends on
// the selected page's own depth: {24, 1} with index 1 gives no A, although page 0 is in colour.
// Move is switched on unless To is enabled; then both keep their state, so false and true give "T"
// alone and true and true give "M T".
INSTANTIATE_TEST_SUITE_P(
    Table, PageMenuRule,
    ::testing::Values(
        MenuCase{"EmptyDocument", {}, -1, true, true, ""},
        MenuCase{"PagesButNoneSelected", {24, 24}, -1, true, true, ""},
        MenuCase{"ColourPageSelected", {24, 8}, 0, false, false, "V A N D M Del"},
        MenuCase{"GreyPageSelected", {24, 8}, 1, false, false, "V A N D M Del"},
        MenuCase{"BlackAndWhitePageSelected", {24, 1}, 1, false, false, "V N D M Del"},
        MenuCase{"MovePendingKeepsMoveOff", {24, 24}, 1, false, true, "V A N D T Del"},
        MenuCase{"MovePendingKeepsMoveOn", {24, 24}, 1, true, true, "V A N D M T Del"},
        MenuCase{"MovePendingOnBlackAndWhite", {1, 1}, 0, false, true, "V N D T Del"}),
    [](const auto& row) { return std::string(row.param.name); });

// Nothing calls UpdatePageMenu() here; the entries must be off merely from arriving on the page.
TEST_F(MainWindowTest, PageTwoBeforeAnyPageLeavesEveryEntryDisabled) {
    TfrmMain& window = start();
    click("btnNext");
    EXPECT_EQ(enabledEntries(window), QString());
}

TEST_F(MainWindowTest, ClickingTheGridAppliesTheRuleToTheClickedPage) {
    TfrmMain& window = start();
    click("btnNext");
    click("btnNext2");
    addPage(1);
    addPage(24);
    // Mouse events of a scrolling view arrive at its viewport, so that is where the click goes.
    // Cell 0 is the 1-bit page and lacks Adjust; cell 1 has 24 bits and offers it.
    QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, grid().cellRect(0).center());
    EXPECT_EQ(grid().selectedIndex(), 0);
    EXPECT_EQ(enabledEntries(window), QStringLiteral("V N D M Del"));
    QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, grid().cellRect(1).center());
    EXPECT_EQ(enabledEntries(window), QStringLiteral("V A N D M Del"));
}

TEST_F(MainWindowTest, EntryKeysActOnTheGridOnlyWhileEnabled) {
    TfrmMain& window = start();
    click("btnNext");
    click("btnNext2");
    // Shortcuts reach an action only in the active window, so without this and the focus below a
    // missing trigger would prove nothing.
    QApplication::setActiveWindow(&window);
    grid().setFocus();
    auto* remove = find<QAction>("btnDelete");
    QSignalSpy deletes(remove, &QAction::triggered);

    window.UpdatePageMenu(); // empty document: Delete is off
    QTest::keyClick(&grid(), Qt::Key_Delete);
    EXPECT_EQ(deletes.count(), 0);

    addPage(24);
    window.UpdatePageMenu();
    // Checked on its own so that a failure of the rule is not mistaken for a failure of the key.
    ASSERT_TRUE(remove->isEnabled());
    m_fake.answerConfirmation(false); // the delete question
    QTest::keyClick(&grid(), Qt::Key_Delete);
    // Counts the trigger, which comes before the question, so answering No does not change it.
    EXPECT_EQ(deletes.count(), 1);
}

TEST_F(MainWindowTest, WindowSizeIsStoredOnlyAfterTheFirstActivation) {
    // Built by hand because start() would return with the activation already past.
    m_windows = std::make_unique<leafrun::StartupWindows>();
    TfrmMain& window = m_windows->mainWindow();
    window.show();
    // Still before the first activation: resizing stores nothing.
    window.resize(800, 500);
    EXPECT_FALSE(window.Activated);
    tMemorizer store;
    store.ReadIntegerSetting(sid::WindowWidth);
    EXPECT_TRUE(store.LastReadMissed());
    // Checks the file too, since a missing value alone would not show that something else had been
    // written.
    EXPECT_FALSE(QFile::exists(store.registry().filePath()));

    // Delivers the activation that show() left waiting in the event queue.
    QCoreApplication::processEvents();
    ASSERT_TRUE(window.Activated);
    window.resize(701, 452);
    // Stored once the resize has settled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(store.registry().filePath()); }, 3000));
    // Neither 701 nor 452 occurs in the earlier resize to 800 by 500, so these values can only
    // come from the one after activation. The miss flag is asked after each read because it
    // describes the latest one.
    EXPECT_EQ(store.ReadIntegerSetting(sid::WindowWidth), 701);
    EXPECT_FALSE(store.LastReadMissed());
    EXPECT_EQ(store.ReadIntegerSetting(sid::WindowHeight), 452);
    EXPECT_FALSE(store.LastReadMissed());
}

TEST_F(MainWindowTest, StoredWindowSizeIsAppliedWhenShown) {
    {
        // The block ends this object before start(), so the window takes the size from what was
        // stored.
        tMemorizer store;
        store.WriteIntegerSetting(sid::WindowWidth, 720);
        store.WriteIntegerSetting(sid::WindowHeight, 480);
    }
    TfrmMain& window = start();
    EXPECT_EQ(window.size(), QSize(720, 480));
}

TEST_F(MainWindowTest, OnlyTheStoredHalfOfTheSizeIsApplied) {
    {
        tMemorizer store;
        store.WriteIntegerSetting(sid::WindowWidth, 730);
    }
    TfrmMain& window = start();
    // Width and height are looked up separately: 730 is stored, and the missing height keeps the
    // default 421.
    EXPECT_EQ(window.size(), QSize(730, 421));
}

TEST_F(MainWindowTest, ClosingAnsweredNoKeepsTheWindowAndItsPages) {
    TfrmMain& window = start();
    click("btnNext");
    click("btnNext2");
    addPage(24);
    addPage(1);
    // The answer has to be in place before the click, because the question is asked while the
    // click is being handled.
    m_fake.answerConfirmation(false);
    click("btnExit5");
    ASSERT_EQ(m_fake.calls().size(), 1u);
    EXPECT_EQ(m_fake.calls()[0].kind, FakeDialogService::Kind::Confirmation);
    EXPECT_EQ(m_fake.calls()[0].text, kCloseQuestion);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(page(), QStringLiteral("TabSheet3"));
    // Refusing must cost no work: both pages are still there, and the wizard has not left page 3.
    EXPECT_EQ(grid().imageCount(), 2);
}

TEST_F(MainWindowTest, EveryExitAsksOnceAndYesCloses) {
    // Pairs each exit button with the clicks that lead to its page, starting from the welcome
    // page.
    const std::vector<std::pair<const char*, std::vector<const char*>>> exits = {
        {"btnExit", {"btnNext"}},
        {"btnExit5", {"btnNext", "btnNext2"}},
        {"btnExitSht4", {"btnNext", "btnNext2", "btnNext3"}}};
    for (const auto& [exitButton, path] : exits) {
        SCOPED_TRACE(exitButton);
        TfrmMain& window = start();
        for (const char* step : path)
            click(step);
        m_fake.answerConfirmation(true);
        // The fake outlives the windows of a single round and keeps its earlier calls, so the
        // count is taken anew each time.
        size_t before = m_fake.calls().size();
        click(exitButton);
        EXPECT_EQ(m_fake.calls().size(), before + 1);
        EXPECT_EQ(m_fake.calls().back().text, kCloseQuestion);
        EXPECT_FALSE(window.isVisible());
        // `window` refers to an object destroyed here, so this stays the last step of the round;
        // the next start() then begins with no windows.
        m_windows.reset();
    }
}

TEST_F(MainWindowTest, CloseBoxAsksTheSameQuestion) {
    TfrmMain& window = start();
    m_fake.answerConfirmation(false);
    // close() returns false when the close event is refused. The same window is then closed with
    // Yes, which shows that a refusal does not block later attempts, and the total of two
    // questions means one for each attempt.
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    m_fake.answerConfirmation(true);
    EXPECT_TRUE(window.close());
    EXPECT_EQ(m_fake.calls(FakeDialogService::Kind::Confirmation).size(), 2u);
}

TEST_F(MainWindowTest, FailedSizeWriteShowsOneErrorAndTheWizardGoesOn) {
    // The settings folder cannot be created: its parent is a plain file.
    QString blocker = filePath(QStringLiteral("config/not-a-folder"));
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Set before start() so that the settings path already lies beneath the plain file when the
    // program first uses it.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(blocker + QStringLiteral("/config")));
    TfrmMain& window = start();
    ASSERT_TRUE(window.Activated);
    // Changes both width and height, so two values are due to be written, yet just one error may
    // appear. The box names the width, which is the first to fail.
    window.resize(690, 430);
    // The write happens once the resize has settled.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !m_fake.calls(FakeDialogService::Kind::Error).empty(); }, 3000));
    auto errors = m_fake.calls(FakeDialogService::Kind::Error);
    ASSERT_EQ(errors.size(), 1u);
    // The box names the value and the settings file, not a registry key.
    const QString settingsFile =
        QDir::toNativeSeparators(blocker + QStringLiteral("/config/leafrun/registry.txt"));
    // The path is converted to native separators above because the message is expected to show it
    // in that form.
    EXPECT_TRUE(errors[0].text.contains(settingsFile)) << errors[0].text.toStdString();
    EXPECT_TRUE(errors[0].text.contains(QStringLiteral("\"WindowWidth\" (section \"App\")")))
        << errors[0].text.toStdString();
    EXPECT_FALSE(errors[0].text.contains(QStringLiteral("HKEY"))) << errors[0].text.toStdString();
    // The error must not leave the wizard stuck: the next page still opens.
    click("btnNext");
    EXPECT_EQ(page(), QStringLiteral("TabSheet2"));
}

} // namespace
