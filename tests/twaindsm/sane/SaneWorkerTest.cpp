// The SANE bridge with its backends in leafrun-sane-worker: a backend that
// crashes or hangs (tests/twaindsm/sane/FakeSaneBackend.c) fails the
// transfer with a condition and a text, keeps what was delivered and leaves
// the next session working; and the worker's protocol refuses what does not
// parse.

#include "SaneTestSupport.h"

#include "twaindsm/sane/WorkerProtocol.h"

#include <QElapsedTimer>

#include <sane/sane.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace leafrun::test {
namespace {

namespace sw = saneworker;

class SaneWorkerTest : public SaneFixture {
protected:
    void openFake(const std::string& mode) {
        useFakeBackend(mode, LEAFRUN_FAKE_SANE_DIR);
        openManager();
        TW_IDENTITY identity{};
        TW_UINT16 rc = call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &identity);
        while (rc == TWRC_SUCCESS && std::strcmp(identity.ProductFamily, "lrfake:0") != 0) {
            identity = TW_IDENTITY{};
            rc = call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &identity);
        }
        ASSERT_EQ(rc, TWRC_SUCCESS) << "the fake device is not listed";
        ASSERT_EQ(call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &identity), TWRC_SUCCESS);
        m_source = identity;
        ASSERT_EQ(setOne(CAP_INDICATORS, TWTY_BOOL, 0), TWRC_SUCCESS);
    }

    void closeSource() {
        TW_PENDINGXFERS pending{};
        TW_USERINTERFACE ui{};
        call(&m_source, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
        call(&m_source, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
        EXPECT_EQ(call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &m_source), TWRC_SUCCESS);
        m_source = TW_IDENTITY{};
        call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr);
        m_app.Id = 0;
    }

    // Transfers natively until a call fails or the batch ends; the pages
    // that arrived, and the return code that ended it in rc.
    int transferAll(TW_UINT16& rc) {
        int pages = 0;
        for (;;) {
            TW_IMAGEINFO info{};
            rc = call(&m_source, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info);
            if (rc != TWRC_SUCCESS) {
                return pages;
            }
            TW_HANDLE handle = nullptr;
            rc = call(&m_source, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
            if (rc != TWRC_XFERDONE) {
                return pages;
            }
            freeHandle(handle);
            ++pages;
            TW_PENDINGXFERS pending{};
            rc = call(&m_source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
            if (rc != TWRC_SUCCESS || pending.Count == 0) {
                return pages;
            }
        }
    }

    // The source's text for a condition (DAT_STATUSUTF8); empty without one.
    std::string statusText(TW_UINT16 condition) {
        TW_STATUSUTF8 status{};
        status.Status.ConditionCode = condition;
        if (call(&m_source, DG_CONTROL, DAT_STATUSUTF8, MSG_GET, &status) != TWRC_SUCCESS) {
            return {};
        }
        TW_HANDLE handle;
        std::memcpy(&handle, &status.UTF8string, sizeof handle);
        std::string text(static_cast<const char*>(handle));
        freeHandle(handle);
        return text;
    }

    // A whole batch of the five sheets from the fake device in `mode`; the
    // default is a well-behaved one, as after any failure.
    void scansAgain(const std::string& mode = "") {
        openFake(mode);
        ASSERT_EQ(enable(false), TWRC_SUCCESS);
        TW_UINT16 rc = 0;
        EXPECT_EQ(transferAll(rc), 5);
        EXPECT_EQ(rc, TWRC_SUCCESS);
        closeSource();
    }
};

TEST_F(SaneWorkerTest, DriverCrashFailsTheTransferAndKeepsThePagesDelivered) {
    openFake("crash-read");
    ASSERT_EQ(enable(false), TWRC_SUCCESS);
    TW_UINT16 rc = 0;
    EXPECT_EQ(transferAll(rc), 2);
    EXPECT_EQ(rc, TWRC_FAILURE);
    EXPECT_EQ(sourceCondition(), TWCC_OPERATIONERROR);
    EXPECT_EQ(statusText(TWCC_OPERATIONERROR),
              "The scanner driver stopped unexpectedly (signal 11, Segmentation fault)");
    // The batch stays failed; the source closes without its worker.
    TW_IMAGEINFO info{};
    EXPECT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_FAILURE);
    closeSource();
    scansAgain();
}

TEST_F(SaneWorkerTest, StartThatNeverReturnsTimesOut) {
    setenv("LEAFRUN_SANE_TIMEOUT_MS", "300", 1);
    openFake("hang-start");
    ASSERT_EQ(enable(false), TWRC_SUCCESS);
    QElapsedTimer clock;
    clock.start();
    TW_IMAGEINFO info{};
    EXPECT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_FAILURE);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(sourceCondition(), TWCC_OPERATIONERROR);
    EXPECT_EQ(statusText(TWCC_OPERATIONERROR), "The scanner did not answer within 0.3 seconds");
    closeSource();
    unsetenv("LEAFRUN_SANE_TIMEOUT_MS");
    scansAgain();
}

TEST_F(SaneWorkerTest, CancelThatNeverReturnsKeepsTheDeliveredPage) {
    setenv("LEAFRUN_SANE_TIMEOUT_MS", "300", 1);
    openFake("hang-cancel");
    ASSERT_EQ(setOne(CAP_XFERCOUNT, TWTY_INT16, 1), TWRC_SUCCESS);
    ASSERT_EQ(enable(false), TWRC_SUCCESS);
    QElapsedTimer clock;
    clock.start();
    TW_UINT16 rc = 0;
    // The page is delivered; the batch's end (sane_cancel) hangs and only
    // the worker goes.
    EXPECT_EQ(transferAll(rc), 1);
    EXPECT_EQ(rc, TWRC_SUCCESS);
    closeSource();
    EXPECT_LT(clock.elapsed(), 5000);
    unsetenv("LEAFRUN_SANE_TIMEOUT_MS");
    scansAgain();
}

// SANE's thread helper cancels a backend's reader thread at sane_cancel; a
// thread cancelled anywhere can die holding the heap's lock, and sane_cancel
// then waits for it forever. The worker's backends get deferred cancelling.
TEST_F(SaneWorkerTest, BackendThreadsAreNeverCancelledAsynchronously) {
    scansAgain("async-cancel");
}

TEST_F(SaneWorkerTest, WorkerInheritsOnlyItsSocketAndTheStandardStreams) {
    const std::string out = path(QStringLiteral("fds.txt")).toStdString();
    setenv("LEAFRUN_FAKE_SANE_OUT", out.c_str(), 1);
    // A descriptor of ours without close-on-exec: still not the worker's.
    const int stray = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 0);
    openFake("list-fds");
    closeSource();
    ::close(stray);
    std::ifstream in(out);
    std::set<std::string> fds;
    for (std::string line; std::getline(in, line);) {
        fds.insert(line);
    }
    // libsane may keep a descriptor of its own (its dll.conf reading is over
    // by now); ours are 0-3.
    EXPECT_EQ(fds, (std::set<std::string>{"0", "1", "2", "3"}));
}

// The worker started by hand, with a socket pair, for protocol tests.
class WorkerProcess {
public:
    WorkerProcess() {
        int pair[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
        const int child = ::fcntl(pair[1], F_DUPFD_CLOEXEC, 10);
        ::close(pair[1]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, child, sw::kWorkerFd);
        std::string path = std::string(LEAFRUN_BIN_DIR) + "/" + sw::kWorkerName;
        char* argv[] = {path.data(), const_cast<char*>("--bridge"), nullptr};
        EXPECT_EQ(::posix_spawn(&m_pid, path.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(child);
        m_socket = pair[0];
    }
    ~WorkerProcess() {
        ::close(m_socket);
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    bool receive(sw::Message& m, int timeoutMs = 5000) {
        pollfd p{m_socket, POLLIN, 0};
        return ::poll(&p, 1, timeoutMs) == 1 && sw::receive(m_socket, m) == sw::ReceiveResult::Ok;
    }
    void sendRaw(const std::vector<std::uint8_t>& bytes) {
        ASSERT_EQ(::send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    // Exit status once it ended by itself; -1 when it still runs.
    int exitStatus() {
        int status = 0;
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            ::usleep(10000);
        }
        return -1;
    }
    int socket() const { return m_socket; }

private:
    pid_t m_pid = -1;
    int m_socket = -1;
};

std::vector<std::uint8_t> header(std::uint32_t magic, std::uint16_t version, std::uint16_t type,
                                 std::uint32_t length) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t v : {magic}) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    }
    bytes.push_back(static_cast<std::uint8_t>(version));
    bytes.push_back(static_cast<std::uint8_t>(version >> 8));
    bytes.push_back(static_cast<std::uint8_t>(type));
    bytes.push_back(static_cast<std::uint8_t>(type >> 8));
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    }
    return bytes;
}

struct BadMessage {
    const char* name;
    std::vector<std::uint8_t> bytes;
};

void PrintTo(const BadMessage& m, std::ostream* os) {
    *os << m.name;
}

class WorkerRefuses : public ::testing::TestWithParam<BadMessage> {};

TEST_P(WorkerRefuses, AMalformedMessageAndGoesOn) {
    WorkerProcess worker;
    sw::Message hello;
    ASSERT_TRUE(worker.receive(hello));
    ASSERT_EQ(hello.type, sw::Type::Hello);
    worker.sendRaw(GetParam().bytes);
    sw::Message answer;
    ASSERT_TRUE(worker.receive(answer));
    EXPECT_EQ(answer.type, sw::Type::Malformed);
    // Still answering: a request without a device is refused, not crashed on.
    ASSERT_TRUE(sw::send(worker.socket(), sw::Type::Start, {}));
    ASSERT_TRUE(worker.receive(answer));
    EXPECT_EQ(answer.type, sw::Type::Reply);
    EXPECT_EQ(answer.reader().word(), SANE_STATUS_INVAL);
    ASSERT_TRUE(sw::send(worker.socket(), sw::Type::Quit, {}));
    EXPECT_EQ(worker.exitStatus(), 0);
}

std::vector<std::uint8_t> with(std::vector<std::uint8_t> head,
                               const std::vector<std::uint8_t>& payload) {
    head.insert(head.end(), payload.begin(), payload.end());
    return head;
}

INSTANTIATE_TEST_SUITE_P(
    Messages, WorkerRefuses,
    ::testing::Values(BadMessage{"Garbage", {1, 2, 3}},
                      BadMessage{"WrongMagic", header(0x12345678, sw::kVersion, 11, 0)},
                      BadMessage{"WrongVersion", header(sw::kMagic, sw::kVersion + 1, 10, 0)},
                      BadMessage{"LengthPastTheEnd", header(sw::kMagic, sw::kVersion, 11, 64)},
                      BadMessage{"UnknownType", header(sw::kMagic, sw::kVersion, 999, 0)},
                      // Open with a name of 2^31 bytes in a 4-byte payload.
                      BadMessage{"TextLongerThanThePayload",
                                 with(header(sw::kMagic, sw::kVersion, 11, 4), {0, 0, 0, 0x80})},
                      BadMessage{
                          "OpenWithTrailingBytes",
                          with(header(sw::kMagic, sw::kVersion, 11, 6), {1, 0, 0, 0, 'x', 'y'})}),
    [](const ::testing::TestParamInfo<BadMessage>& row) { return std::string(row.param.name); });

TEST(WorkerProtocol, ReaderRefusesCountsBeyondThePayloadWithoutAllocating) {
    const std::vector<std::uint8_t> bytes = {0xff, 0xff, 0xff, 0x7f, 1, 2, 3, 4};
    sw::Reader words(bytes.data(), bytes.size());
    EXPECT_TRUE(words.words().empty());
    EXPECT_FALSE(words.ok());
    sw::Reader texts(bytes.data(), bytes.size());
    EXPECT_TRUE(texts.texts().empty());
    EXPECT_FALSE(texts.ok());
    // A read past the end stays failed.
    sw::Reader one(bytes.data(), 4);
    one.word();
    EXPECT_TRUE(one.done());
    one.word();
    EXPECT_FALSE(one.ok());
}

TEST(WorkerProtocol, WorkerStartedByHandRefusesToRun) {
    const std::string path = std::string(LEAFRUN_BIN_DIR) + "/" + sw::kWorkerName;
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ASSERT_EQ(::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

} // namespace
} // namespace leafrun::test
