/*
 * Checks that an exception leaving a guarded body or a slot ends as one error dialog while the
 * program goes on, and that a write past the file-size limit returns an error. The fixture puts a
 * fake dialog service in place for each test, so dialogs are recorded in its call list instead of
 * being shown. Two tests cover that arrangement itself: nested scopes, and questions without a
 * scripted answer.
 */
#include "widgets/ErrorGuard.h"

#include "widgets/DialogService.h"
#include "widgets/FakeDialogService.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>

#include "TestApp.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

using leafrun::FakeDialogService;

namespace {

class ErrorGuardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureTestApp(); }
    // Runs after the test body's local widgets are gone but before the fixture's members are
    // destroyed, so a window still listed here was left behind by the code under test.
    void TearDown() override { EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()); }

    FakeDialogService fake;
    // Must stay declared after the fake: members are destroyed in reverse order, so the fake is
    // uninstalled before it dies.
    leafrun::ScopedDialogService scope{fake};
};

TEST_F(ErrorGuardTest, AnEscapingExceptionIsShownOnceAndTheRestIsSkipped) {
    bool restRan = false;
    bool finished = leafrun::guarded(nullptr, [&] {
        throw std::runtime_error("Unable to write value WindowWidth");
        restRan = true;
    });
    EXPECT_FALSE(finished);
    EXPECT_FALSE(restRan);
    ASSERT_EQ(fake.calls().size(), 1u);
    EXPECT_EQ(fake.calls()[0].kind, FakeDialogService::Kind::Error);
    EXPECT_EQ(fake.calls()[0].text, QStringLiteral("Unable to write value WindowWidth"));
}

TEST_F(ErrorGuardTest, ANormalBodyShowsNothing) {
    int runs = 0;
    EXPECT_TRUE(leafrun::guarded(nullptr, [&] { ++runs; }));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(fake.calls().empty());
}

TEST_F(ErrorGuardTest, AnExceptionWithoutMessageStillGetsOne) {
    // An int has no what() to take a text from, so the guard must supply its own.
    leafrun::guarded(nullptr, [] { throw 42; });
    ASSERT_EQ(fake.calls(FakeDialogService::Kind::Error).size(), 1u);
    EXPECT_FALSE(fake.calls()[0].text.isEmpty());
}

TEST_F(ErrorGuardTest, UnguardedHandlerIsCaughtAtEventDelivery) {
    // A slot without its own guard, run by a real click: the exception
    // reaches the application's event delivery, is shown, and the program
    // (here: the test) goes on.
    QPushButton button;
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        ++clicks;
        throw std::runtime_error("boom");
    });
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    // Keeps the point (2, 2) inside the button; a release outside it would not count as a click.
    button.resize(40, 20);
    QApplication::sendEvent(&button, &press);
    QApplication::sendEvent(&button, &release);
    EXPECT_EQ(clicks, 1);
    ASSERT_EQ(fake.calls(FakeDialogService::Kind::Error).size(), 1u);
    EXPECT_EQ(fake.calls()[0].text, QStringLiteral("boom"));

    // The button still works afterwards.
    QApplication::sendEvent(&button, &press);
    QApplication::sendEvent(&button, &release);
    EXPECT_EQ(clicks, 2);
}

TEST_F(ErrorGuardTest, ScopedServiceIsRemovedAfterItsScope) {
    FakeDialogService inner;
    {
        leafrun::ScopedDialogService innerScope(inner);
        EXPECT_EQ(&leafrun::dialogService(), &inner);
    }
    // Leaving the inner scope brings back the fixture's fake, not an empty slot.
    EXPECT_EQ(&leafrun::dialogService(), &fake);
}

TEST_F(ErrorGuardTest, FakeRefusesUnscriptedQuestionsAndCountsThem) {
    fake.answerConfirmation(true);
    EXPECT_TRUE(leafrun::dialogService().askConfirmation(nullptr, QStringLiteral("q1")));
    // The single scripted answer went to q1. From here on the fake refuses with false or an empty
    // optional, and counts each refusal, which makes two.
    EXPECT_FALSE(leafrun::dialogService().askConfirmation(nullptr, QStringLiteral("q2")));
    EXPECT_FALSE(leafrun::dialogService().inputBox(nullptr, {}, {}, {}).has_value());
    EXPECT_EQ(fake.unanswered(), 2);
    EXPECT_EQ(fake.pendingAnswers(), 0);
}

} // namespace

namespace {

// A write past the file-size limit (ulimit -f) in a child of the program:
// it must fail with EFBIG, not kill the process.
TEST_F(ErrorGuardTest, AWritePastTheFileSizeLimitFailsInsteadOfKilling) {
    // A writable array, because mkstemp replaces the X characters in place and unlink needs the
    // resulting name.
    char name[] = "/tmp/leafrun-fsize-XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    // The limit is lowered in a child so that the test program's own files stay unrestricted.
    // Signal dispositions are inherited across fork, so the child meets the limit under the same
    // SIGXFSZ handling as the program.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rlimit limit {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        // Only the soft limit changes. The first write fills the file to exactly 4 bytes and
        // succeeds; the second starts at offset 4, where not one byte fits, so it fails instead of
        // being cut short.
        limit.rlim_cur = 4;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const char bytes[16] = {};
        const ssize_t first = ::write(fd, bytes, 4);
        const ssize_t second = ::write(fd, bytes, sizeof bytes);
        ::_exit(first == 4 && second < 0 && errno == EFBIG ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(fd);
    ::unlink(name);
    // The default action of SIGXFSZ would end the child by signal, and WIFEXITED would then be
    // false. The temporary file is already removed, so a failure here leaves nothing behind.
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
