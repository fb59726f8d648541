// Help through the main window: the help buttons, F1, and start-up without
// the help library.

#include "app/Startup.h"
#include "app/uMain.h"
#include "platform/htmlhelp/ChmLibrary.h"
#include "platform/htmlhelp/HelpFile.h"
#include "platform/htmlhelp/HelpWindow.h"
#include "support/SPHTMLHelp.h"
#include "tests/common/MainWindowFixture.h"
#include "widgets/FakeDialogService.h"

#include <QApplication>
#include <QFile>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

using leafrun::FakeDialogService;

namespace {

const QString kNoLibraryWarning = QStringLiteral(
    "Unable to view HTML help (*.chm). Get new \"libchm.so.1\" library (Debian package libchm1).");

class HelpFlowTest : public leafrun::testing::MainWindowFixture {
protected:
    // The windows go first, as the help window is a child of the main window, and the help is shut
    // down after them. The library name is shared by the whole process, so a name set by one test
    // must not reach the next.
    void TearDown() override {
        m_windows.reset();
        leafrun::SPHTMLHelpShutdown();
        leafrun::ChmLibrary::setLibraryName(leafrun::ChmLibrary::defaultLibraryName());
        MainWindowFixture::TearDown();
    }

    // The program's start: help first, then the windows.
    void start() {
        leafrun::SPHTMLHelpStartup();
        MainWindowFixture::start();
        // The help file beside the test program is the one the build made.
        leafrun::setApplicationHelpFile(QStringLiteral(LEAFRUN_BIN_DIR "/leafrun.chm"));
    }

    leafrun::HelpWindow* help() { return SPHelpViewer().window(); }
    // There may be no help window yet, so a null pointer counts as not shown.
    bool helpShown() { return help() != nullptr && help()->isVisible(); }
};

TEST_F(HelpFlowTest, EveryHelpButtonAndF1ShowTheContents) {
    start();
    auto* pages = frmMain->findChild<QStackedWidget*>(QStringLiteral("Pagina"));
    const char* buttons[] = {"btnHelp", "btnHelp2", "btnHelp3", "btnHelp4"};
    for (int page = 0; page < 4; ++page) {
        SCOPED_TRACE(buttons[page]);
        // Closed before each round, so that a visible window afterwards proves that this round's
        // button opened it.
        if (help() != nullptr)
            help()->close();
        // Each help button is on its own page of the stack, which must be in front before the
        // button can be clicked.
        pages->setCurrentIndex(page);
        QCoreApplication::processEvents();
        QTest::mouseClick(frmMain->findChild<QToolButton*>(QLatin1String(buttons[page])),
                          Qt::LeftButton);
        ASSERT_TRUE(helpShown());
        EXPECT_EQ(help()->parentWidget(), frmMain);
        EXPECT_EQ(help()->currentTopic(), QStringLiteral("/welcome.html"));
        QTreeWidget* tree = help()->contentsTree();
        ASSERT_EQ(tree->topLevelItemCount(), 6);
        EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Welcome to Leafrun"));
        EXPECT_EQ(tree->topLevelItem(3)->text(0), QStringLiteral("Output formats"));
    }
    help()->close();
    // The help window was in front until now, so the main window is made active again before it
    // gets the key.
    QApplication::setActiveWindow(frmMain);
    QTest::keyClick(frmMain, Qt::Key_F1);
    EXPECT_TRUE(helpShown());
    EXPECT_TRUE(m_fake.calls().empty());
}

// The requests share one viewer and each expects another topic than the one before, so a request
// that did nothing would be noticed.
TEST_F(HelpFlowTest, KeywordTopicAndContextRequestsShowTheirPages) {
    start();
    TSPHelpViewer& viewer = SPHelpViewer();
    EXPECT_EQ(viewer.GetViewerName(), QStringLiteral("HtmlHelp"));
    EXPECT_EQ(viewer.GetHelpStrings(QStringLiteral("Session")),
              QStringList{QStringLiteral("HtmlHelp: Session")});
    viewer.ShowHelp(frmMain, QStringLiteral("Session"));
    EXPECT_EQ(help()->currentTopic(), QStringLiteral("/sessions.html"));
    viewer.DisplayTopic(frmMain, QStringLiteral("output.html"));
    EXPECT_EQ(help()->currentTopic(), QStringLiteral("/output.html"));
    // This number leads to the welcome page, away from the output topic shown just before.
    viewer.DisplayHelpByContext(frmMain, 4711);
    EXPECT_EQ(help()->currentTopic(), QStringLiteral("/welcome.html"));
    EXPECT_TRUE(m_fake.calls().empty());
}

TEST_F(HelpFlowTest, MissingHelpFileDoesNothingAndABrokenOneIsNamed) {
    start();
    // No file exists at this path yet, so the click must stay silent. The same path then gets a
    // file that is no compiled help, and that must be reported with its name.
    leafrun::setApplicationHelpFile(filePath(QStringLiteral("config/leafrun.chm")));
    QTest::mouseClick(frmMain->findChild<QToolButton*>(QStringLiteral("btnHelp")), Qt::LeftButton);
    EXPECT_FALSE(helpShown());
    EXPECT_TRUE(m_fake.calls().empty());

    QFile broken(filePath(QStringLiteral("config/leafrun.chm")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("<html>not compiled</html>");
    // Closing writes the text to disk before the click makes the help read it.
    broken.close();
    QTest::mouseClick(frmMain->findChild<QToolButton*>(QStringLiteral("btnHelp")), Qt::LeftButton);
    EXPECT_FALSE(helpShown());
    const auto errors = m_fake.calls(FakeDialogService::Kind::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].text.contains(broken.fileName())) << qPrintable(errors[0].text);
}

TEST_F(HelpFlowTest, WithoutTheLibraryOneWarningBeforeTheWindowAndTheProgramStarts) {
    for (const QString& library : {QStringLiteral("libleafrun-no-such-library.so.1"),
                                   QStringLiteral("libm.so.6") /* no chm_open */}) {
        SCOPED_TRACE(library.toStdString());
        // The library is let go before the name changes, so that the start below has to try the
        // new name.
        leafrun::ChmLibrary::unload();
        leafrun::ChmLibrary::setLibraryName(library);
        // A dialog service of its own for each round, so the counts start at zero for each library
        // name.
        FakeDialogService fake;
        leafrun::ScopedDialogService scope(fake);
        EXPECT_FALSE(leafrun::SPHTMLHelpStartup());
        // No main window exists yet, so the warning must have come before it.
        EXPECT_EQ(frmMain, nullptr);
        auto warnings = fake.calls(FakeDialogService::Kind::WarningOk);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].caption, QStringLiteral("Warning!"));
        EXPECT_EQ(warnings[0].text, kNoLibraryWarning);

        // The base class's start is called directly: the one in this class would start the help
        // again and could add another warning.
        MainWindowFixture::start();
        EXPECT_TRUE(frmMain->Activated);
        leafrun::setApplicationHelpFile(QStringLiteral(LEAFRUN_BIN_DIR "/leafrun.chm"));
        QTest::mouseClick(frmMain->findChild<QToolButton*>(QStringLiteral("btnHelp")),
                          Qt::LeftButton);
        EXPECT_FALSE(helpShown());
        // One warning came from the start and one from this click; the total shows that no other
        // dialog appeared.
        EXPECT_EQ(fake.calls(FakeDialogService::Kind::WarningOk).size(), 2u);
        EXPECT_EQ(fake.calls().size(), 2u);
        // Removes the main window, so that the next round can again expect frmMain to be null at
        // its start.
        m_windows.reset();
    }
}

TEST_F(HelpFlowTest, ClosingTheMainWindowClosesTheHelpWindow) {
    start();
    QTest::mouseClick(frmMain->findChild<QToolButton*>(QStringLiteral("btnHelp")), Qt::LeftButton);
    ASSERT_TRUE(helpShown());
    // The answer is set beforehand because closing the main window asks for confirmation.
    m_fake.answerConfirmation(true);
    EXPECT_TRUE(frmMain->close());
    EXPECT_FALSE(helpShown());
    // No window is left to keep an event loop going.
    bool anyVisible = false;
    for (QWidget* widget : QApplication::topLevelWidgets())
        anyVisible = anyVisible || widget->isVisible();
    EXPECT_FALSE(anyVisible);
}

TEST_F(HelpFlowTest, EventLoopEndsWhenTheMainWindowClosesWithHelpOpen) {
    start();
    QTest::mouseClick(frmMain->findChild<QToolButton*>(QStringLiteral("btnHelp")), Qt::LeftButton);
    ASSERT_TRUE(helpShown());
    m_fake.answerConfirmation(true);
    // The zero timer fires only once exec is running, so the window closes inside the loop that it
    // is meant to end.
    QTimer::singleShot(0, frmMain, [] { frmMain->close(); });
    // A loop kept alive by the help window would run into this instead.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // Exit code 99 differs from the 0 expected below, so a loop that does not end by itself fails
    // after ten seconds instead of hanging.
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(10000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(helpShown());
}

} // namespace
