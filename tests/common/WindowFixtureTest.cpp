// The window fixtures' checks fail the test that leaks, and only that one.
// The leaking tests run in a child run of this program: they exist only when
// LEAFRUN_FIXTURE_CHILD is set, so the ordinary run neither lists nor runs
// them, and the tests here read the child's report.

#include "tests/common/WindowFixture.h"
#include "tests/common/MainWindowFixture.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using leafrun::testing::MainWindowFixture;
using leafrun::testing::WindowFixture;

const char* const kChildVariable = "LEAFRUN_FIXTURE_CHILD";
// Taken out of the child's environment before it starts, so if StartsClean finds it, an earlier
// child test must have left it.
const char* const kProbeVariable = "LEAFRUN_FIXTURE_PROBE";

// Child tests, in the order they run.

class ClosesWhatItOpens : public WindowFixture {
    void TestBody() override {
        auto* dialog = new QDialog;
        dialog->setObjectName(QStringLiteral("ClosedAgain"));
        dialog->show();
        // The dialog still exists when the body ends. The test passes only because
        // expectNoWindowLeft() delivers deferred deletes before it counts.
        dialog->deleteLater();
    }
};

// Leaves an owner and a dialog it owns, so the clean-up must cope with the second window going as
// the first is deleted.
class LeavesADialogOpen : public WindowFixture {
    void TestBody() override {
        auto* dialog = new QDialog;
        dialog->setObjectName(QStringLiteral("LeftBehind"));
        dialog->show();
        // Hidden windows count too; this one is owned by the dialog.
        auto* owned = new QDialog(dialog);
        owned->setObjectName(QStringLiteral("OwnedByIt"));
    }
};

class LeavesABusyCursorAndAnAnswer : public WindowFixture {
    void TestBody() override {
        // Nothing here restores the cursor, so TearDown has to report it and then pop it, or
        // StartsClean would see it.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_fake.answerConfirmation(true);
    }
};

class LeavesALabelBesideTheMainWindow : public MainWindowFixture {
    void TestBody() override {
        setEnv(kProbeVariable, "set by the test");
        start();
        auto* label = new QLabel(QStringLiteral("stray"));
        label->setObjectName(QStringLiteral("StrayLabel"));
        label->show();
    }
};

class StartsClean : public WindowFixture {
    void TestBody() override {
        EXPECT_TRUE(leafrun::testing::topLevelWindows().isEmpty())
            << leafrun::testing::topLevelWindows().join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(frmMain, nullptr);
        EXPECT_FALSE(qEnvironmentVariableIsSet(kProbeVariable));
        // The value SetUpTestSuite gave the child; TMPDIR, checked next, was removed there.
        // Anything else means that an earlier test's change outlived it.
        EXPECT_EQ(qgetenv("XDG_CONFIG_HOME"), QByteArray("/config/of/the/parent"));
        EXPECT_FALSE(qEnvironmentVariableIsSet("TMPDIR"));
    }
};

// gtest wants one fixture class for all tests of a suite and takes it from the factory's return
// type, so the lambda returns Fixture* although it makes a Test.
template <class Fixture, class Test> void registerChild(const char* suite, const char* name) {
    ::testing::RegisterTest(suite, name, nullptr, nullptr, __FILE__, __LINE__,
                            []() -> Fixture* { return new Test; });
}

// Initialised before main(), so the tests are registered by the time gtest collects them. gtest
// runs suites in the order they were registered unless told to shuffle, so StartsClean must stay
// last to see what the others left.
const bool kChildTests = [] {
    if (!qEnvironmentVariableIsSet(kChildVariable))
        return false;
    registerChild<WindowFixture, ClosesWhatItOpens>("ChildWindow", "ClosesWhatItOpens");
    registerChild<WindowFixture, LeavesADialogOpen>("ChildWindow", "LeavesADialogOpen");
    registerChild<WindowFixture, LeavesABusyCursorAndAnAnswer>("ChildWindow",
                                                               "LeavesABusyCursorAndAnAnswer");
    registerChild<MainWindowFixture, LeavesALabelBesideTheMainWindow>(
        "ChildMainWindow", "LeavesALabelBesideTheMainWindow");
    registerChild<WindowFixture, StartsClean>("ChildAfterwards", "StartsClean");
    return true;
}();

// The child run's report on one test: its lines from RUN to OK or FAILED.
struct ChildTest {
    bool ran = false;
    bool passed = false;
    std::string text;
};

class WindowFixtureChecks : public ::testing::Test {
protected:
    // Runs the child once for the whole suite; the tests below only search the stored report. The
    // application object comes first because applicationFilePath() needs it.
    static void SetUpTestSuite() {
        leafrun::testing::ensureApplication();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kChildVariable), QStringLiteral("1"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("/config/of/the/parent"));
        env.remove(QStringLiteral("TMPDIR"));
        env.remove(QLatin1String(kProbeVariable));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The filter keeps the child from running these tests and starting a child of its own, and
        // plain output keeps colour codes out of the markers that childTest() looks for.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=Child*"), QStringLiteral("--gtest_color=no")});
        finished = child.waitForFinished(60000);
        exitCode = child.exitCode();
        report = child.readAll().toStdString();
    }

    static ChildTest childTest(const std::string& name) {
        ChildTest test;
        // The newline ends the name, so a test whose name merely begins with it does not match.
        const std::size_t begin = report.find("[ RUN      ] " + name + "\n");
        if (begin == std::string::npos)
            return test;
        test.ran = true;
        const std::size_t ok = report.find("[       OK ] " + name + " ", begin);
        const std::size_t failed = report.find("[  FAILED  ] " + name + " ", begin);
        const std::size_t end = std::min(ok, failed);
        // npos is the largest size_t, so a marker that was found is the smaller of the two. With
        // OK at 900 and no FAILED, the test passed and its text ends at 900; with neither, as
        // after a crash, it did not pass and the text runs to the end of the report.
        test.passed = ok < failed;
        test.text = report.substr(begin, end == std::string::npos ? end : end - begin);
        return test;
    }

    static inline bool finished = false;
    static inline int exitCode = -1;
    static inline std::string report;
};

TEST_F(WindowFixtureChecks, ALeakedWindowFailsItsTestNamingEveryWindow) {
    ASSERT_TRUE(finished) << report;
    // gtest's result is 1 when a test failed, and the leaking tests are meant to fail. A crash
    // would give another code.
    EXPECT_EQ(exitCode, 1) << report;
    EXPECT_TRUE(childTest("ChildWindow.ClosesWhatItOpens").passed) << report;

    const ChildTest leak = childTest("ChildWindow.LeavesADialogOpen");
    ASSERT_TRUE(leak.ran) << report;
    EXPECT_FALSE(leak.passed) << leak.text;
    EXPECT_NE(leak.text.find("the test left 2 window(s) behind"), std::string::npos) << leak.text;
    EXPECT_NE(leak.text.find("QDialog \"LeftBehind\""), std::string::npos) << leak.text;
    EXPECT_NE(leak.text.find("QDialog \"OwnedByIt\""), std::string::npos) << leak.text;
}

TEST_F(WindowFixtureChecks, ABusyCursorAndAnUnusedAnswerFailTheirTest) {
    const ChildTest left = childTest("ChildWindow.LeavesABusyCursorAndAnAnswer");
    ASSERT_TRUE(left.ran) << report;
    EXPECT_FALSE(left.passed) << left.text;
    EXPECT_NE(left.text.find("answers queued but never asked for"), std::string::npos) << left.text;
    EXPECT_NE(left.text.find("a busy cursor was left on"), std::string::npos) << left.text;
    EXPECT_EQ(left.text.find("window(s) behind"), std::string::npos) << left.text;
}

TEST_F(WindowFixtureChecks, AWindowBesideTheMainWindowFailsItsTest) {
    const ChildTest leak = childTest("ChildMainWindow.LeavesALabelBesideTheMainWindow");
    ASSERT_TRUE(leak.ran) << report;
    EXPECT_FALSE(leak.passed) << leak.text;
    // The program's own windows went with the start-up's; only the label is left.
    EXPECT_NE(leak.text.find("the test left 1 window(s) behind: QLabel \"StrayLabel\""),
              std::string::npos)
        << leak.text;
}

TEST_F(WindowFixtureChecks, TheNextTestStartsWithNothingLeftAndTheEnvironmentBack) {
    const ChildTest next = childTest("ChildAfterwards.StartsClean");
    // Asking for ran first tells a child that stopped early from one whose last test failed.
    ASSERT_TRUE(next.ran) << report;
    EXPECT_TRUE(next.passed) << next.text;
}

} // namespace
