/*
 * Runs scanner requests in a separate worker process and turns the answers into device lists,
 * options, page geometry and pixel rows. Worker owns the process and its socket; its call sends
 * one request, then polls until the wanted answer, a failure, a cancel or the inactivity limit
 * ends the wait. Listings and newly opened devices share the worker held by current(), and a
 * device keeps its own reference, so a replacement does not pull it away. A page takes startPage
 * and then readPage, tied together by m_started. The globals have no lock, so calls must not
 * overlap.
 */
#include "twaindsm/sane/SaneDevice.h"

#include "twaindsm/sane/WorkerProtocol.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace leafrun::sanesource {

using saneworker::Message;
using saneworker::ReceiveResult;
using saneworker::Type;
using saneworker::Writer;

namespace {

using Clock = std::chrono::steady_clock;

// Read anew for each request, so a changed environment takes effect at the next call. Text that
// does not start with a positive number falls back to 90000; the cap of one day, 86400000 ms,
// keeps the value within an int.
int timeoutMs() {
    if (const char* text = std::getenv("LEAFRUN_SANE_TIMEOUT_MS")) {
        const long value = std::strtol(text, nullptr, 10);
        if (value > 0) {
            return static_cast<int>(std::min<long>(value, 24L * 3600 * 1000));
        }
    }
    return 90000;
}

// How long a worker asked to stop a read may take before it is ended.
constexpr auto kCancelGrace = std::chrono::milliseconds(1000);

// %g drops trailing zeros: 90000 ms reads as "90 seconds", 1500 ms as "1.5 seconds".
std::string timeoutText(int ms) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", ms / 1000.0);
    return std::string("The scanner did not answer within ") + seconds + " seconds";
}

std::string g_workerPath;

// The worker program beside this library, unless told otherwise.
std::string workerPath() {
    if (!g_workerPath.empty()) {
        return g_workerPath;
    }
    // dladdr finds the file that holds the address of a function in this code. The slash is kept
    // when the file name is cut off, so "/opt/a/lib.so" gives "/opt/a/" plus the worker's name.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&timeoutMs), &info) != 0 && info.dli_fname != nullptr) {
        std::string path = info.dli_fname;
        const std::size_t slash = path.rfind('/');
        if (slash != std::string::npos) {
            return path.substr(0, slash + 1) + saneworker::kWorkerName;
        }
    }
    // A bare name is not searched for in PATH, because the worker is started with posix_spawn and
    // not posix_spawnp; it is taken relative to the current directory.
    return saneworker::kWorkerName;
}

// Workers asked to quit, reaped (or ended) later so that no call waits for
// a backend's sane_exit.
struct Leaving {
    pid_t pid;
    Clock::time_point deadline;
};
std::vector<Leaving>& leaving() {
    // Allocated once and never destroyed, so a Worker that is let go during static destruction can
    // still add itself.
    static auto* list = new std::vector<Leaving>;
    return *list;
}

void reapLeaving() {
    auto& list = leaving();
    const auto now = Clock::now();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [now](const Leaving& l) {
                                  // Non-zero means the process was reaped just now, or that
                                  // waitpid failed and there is nothing left to wait for. Either
                                  // way the entry can go.
                                  if (::waitpid(l.pid, nullptr, WNOHANG) != 0) {
                                      return true;
                                  }
                                  // A killed process stays in the list: the next pass collects its
                                  // exit status, so this one need not wait.
                                  if (now > l.deadline) {
                                      ::kill(l.pid, SIGKILL);
                                  }
                                  return false;
                              }),
               list.end());
}

} // namespace

// One worker process and our end of its socket.
class Worker {
public:
    Worker(pid_t pid, int socket) : m_pid(pid), m_socket(socket) {}
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    ~Worker() { quit(); }

    static std::shared_ptr<Worker> start(SaneResult& result);

    // Tells what is known so far and does not probe the process. A worker that crashed between
    // requests still counts as alive until the next call runs into the closed socket.
    bool alive() const { return m_pid > 0 && m_failure.empty(); }
    const std::string& failure() const { return m_failure; }

    // Sends a request and waits for the answer of type `until` (Reply or
    // Page). Progress resets the inactivity clock and reaches tick; tick
    // returning false sends Cancel (reads) and marks the result cancelled.
    SaneResult call(Type type, const Writer& request, Type until, Message& answer,
                    const WaitTick& tick = {});

    // Lets the worker go: it exits SANE on its own; one that takes too long
    // is ended later.
    void quit() {
        // After a failure end() has already reaped the process and closed the socket, so the
        // destructor finds nothing to do here.
        if (m_pid <= 0) {
            return;
        }
        if (m_failure.empty()) {
            saneworker::send(m_socket, Type::Quit, {});
        }
        ::close(m_socket);
        m_socket = -1;
        // WNOHANG keeps this from blocking. A process that is still running moves to the leaving
        // list with five seconds to go, counted from now but only enforced when reapLeaving next
        // runs.
        if (::waitpid(m_pid, nullptr, WNOHANG) == 0) {
            leaving().push_back({m_pid, Clock::now() + std::chrono::seconds(5)});
        }
        m_pid = -1;
    }

private:
    // Ends the process before recording the text, which makes alive() false for good. The first
    // text is kept, and later calls on this worker repeat it.
    SaneResult failed(std::string text, bool timedOut, bool closed = false) {
        end(closed);
        if (m_failure.empty()) {
            m_failure = std::move(text);
        }
        SaneResult r;
        r.status = SANE_STATUS_IO_ERROR;
        r.timedOut = timedOut;
        r.message = m_failure;
        return r;
    }

    // Ends the process now (at once, unless its socket already closed) and
    // keeps how it ended.
    void end(bool closed = false) {
        if (m_pid <= 0) {
            return;
        }
        int status = 0;
        pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == 0 && closed) {
            // The socket closed: give an exiting (or core-dumping) process
            // a moment to go.
            for (int i = 0; i < 400 && done == 0; ++i) {
                // Up to 400 waits of 5 ms, so about two seconds before the process is killed after
                // all. Killing it at once could replace its real exit status or signal with our
                // own SIGKILL.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                done = ::waitpid(m_pid, &status, WNOHANG);
            }
        }
        bool killed = false;
        if (done != m_pid) {
            // Still running (or not ours to reap, when SIGCHLD is ignored).
            ::kill(m_pid, SIGKILL);
            done = ::waitpid(m_pid, &status, 0);
            killed = true;
        }
        // A death by our own SIGKILL says nothing about the driver, so it leaves no exit text. If
        // the process ended by another signal or by itself before the kill took effect, that is
        // still recorded.
        if (done == m_pid && !(killed && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) {
            char text[128];
            if (WIFSIGNALED(status)) {
                std::snprintf(text, sizeof text,
                              "The scanner driver stopped unexpectedly (signal %d, %s)",
                              WTERMSIG(status), ::strsignal(WTERMSIG(status)));
            } else {
                std::snprintf(text, sizeof text,
                              "The scanner driver stopped unexpectedly (exit status %d)",
                              WIFEXITED(status) ? WEXITSTATUS(status) : -1);
            }
            m_exitText = text;
        }
        ::close(m_socket);
        m_socket = -1;
        m_pid = -1;
    }

    // For a lost socket. end(true) runs first so that m_exitText is known when the message is
    // chosen; the end() inside failed() then returns early because m_pid is already -1.
    SaneResult gone() {
        end(true);
        std::string text = m_exitText;
        return failed(text.empty() ? "The scanner driver stopped unexpectedly" : text, false);
    }

    pid_t m_pid;
    int m_socket;
    std::string m_exitText;
    std::string m_failure;
};

// Returns a worker that has completed its greeting, or null with the reason in result.message.
std::shared_ptr<Worker> Worker::start(SaneResult& result) {
    reapLeaving();
    result = SaneResult{};
    auto refuse = [&result](const std::string& text) {
        result.status = SANE_STATUS_IO_ERROR;
        result.message = text;
        return std::shared_ptr<Worker>();
    };
    int pair[2];
    // SOCK_SEQPACKET keeps message boundaries, so one receive matches one send. SOCK_CLOEXEC keeps
    // both ends out of other programs the application may start.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        return refuse("The scanner driver could not be started: " + std::string(strerror(errno)));
    }
    // The child's end must not already be the descriptor it is moved to.
    if (pair[1] <= saneworker::kWorkerFd) {
        // A number up to kWorkerFd could be overwritten by the /dev/null opens or be the dup2
        // target itself. F_DUPFD_CLOEXEC picks the lowest free descriptor from kWorkerFd + 1
        // upwards.
        const int moved = ::fcntl(pair[1], F_DUPFD_CLOEXEC, saneworker::kWorkerFd + 1);
        ::close(pair[1]);
        pair[1] = moved;
    }
    const std::string path = workerPath();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Must come before the closefrom below, which closes the original pair[1]. The copy made by
    // dup2 has no close-on-exec flag, so it survives the exec.
    posix_spawn_file_actions_adddup2(&actions, pair[1], saneworker::kWorkerFd);
    // Nothing else of the application reaches the driver.
    posix_spawn_file_actions_addclosefrom_np(&actions, saneworker::kWorkerFd + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigfillset(&all);
    sigset_t none;
    sigemptyset(&none);
    // Ignored and blocked signals are inherited across exec. Resetting both gives the worker
    // default handling whatever the application has set up; the two flags below are needed for
    // these sets to be used at all.
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("--bridge"), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pair[1]);
    // posix_spawn returns the error number instead of setting errno. Our copy of the child's end
    // is closed on both paths: if it stayed open, the worker's exit would not show up as a closed
    // socket.
    if (spawned != 0) {
        ::close(pair[0]);
        return refuse("The scanner driver could not be started: " + path + ": " +
                      strerror(spawned));
    }
    // From here the Worker owns the process and pair[0], so the failure paths below need no
    // cleanup of their own.
    auto worker = std::make_shared<Worker>(pid, pair[0]);
    Message hello;
    // Waiting for the greeting goes through call, so a worker that starts but stays silent runs
    // into the same inactivity limit as any request.
    result = worker->call(Type::Hello, Writer{}, Type::Hello, hello);
    if (result.message.empty()) {
        saneworker::Reader in = hello.reader();
        if (in.word() != saneworker::kVersion || !in.done()) {
            result = worker->failed("The scanner driver speaks another protocol version", false);
        }
    }
    if (!result.message.empty()) {
        return nullptr;
    }
    return worker;
}

SaneResult Worker::call(Type type, const Writer& request, Type until, Message& answer,
                        const WaitTick& tick) {
    if (!alive()) {
        SaneResult r;
        r.status = SANE_STATUS_IO_ERROR;
        r.message = m_failure.empty() ? "The scanner driver is not running" : m_failure;
        return r;
    }
    // Hello is not asked for: the worker sends it on its own.
    if (type != Type::Hello && !saneworker::send(m_socket, type, request.bytes())) {
        return gone();
    }
    const int limit = timeoutMs();
    auto lastActivity = Clock::now();
    Clock::time_point cancelledAt{};
    bool cancelSent = false;
    std::uint64_t bytes = 0;
    for (;;) {
        pollfd p{m_socket, POLLIN, 0};
        // The 20 ms wait sets how often tick runs and the time limits are checked while the worker
        // is silent. An interrupted poll (EINTR) just falls through to those checks.
        const int ready = ::poll(&p, 1, 20);
        if (ready < 0 && errno != EINTR) {
            return gone();
        }
        if (ready > 0) {
            Message m;
            const ReceiveResult r = saneworker::receive(m_socket, m);
            if (r == ReceiveResult::Closed || r == ReceiveResult::Failed) {
                return gone();
            }
            if (r == ReceiveResult::Malformed || m.type == Type::Malformed) {
                return failed("The scanner driver sent or refused a malformed message", false);
            }
            if (m.type == Type::Progress) {
                saneworker::Reader in = m.reader();
                // Progress counts in units of 1024 bytes: a word of 3 means 3072. The cast to
                // unsigned first keeps a count with the top bit set from being sign-extended.
                bytes = static_cast<std::uint64_t>(static_cast<std::uint32_t>(in.word())) << 10;
                lastActivity = Clock::now();
                if (m.fd >= 0) {
                    ::close(m.fd);
                }
            } else if (m.type == until) {
                // The descriptor in the message, if there is one, goes to the caller along with
                // the answer.
                answer = std::move(m);
                SaneResult result;
                // The answer came within the grace period after Cancel. The status says cancelled
                // but the message stays empty and the worker stays alive, so the device can be
                // used further.
                if (cancelSent) {
                    result.status = SANE_STATUS_CANCELLED;
                }
                return result;
            } else {
                if (m.fd >= 0) {
                    ::close(m.fd);
                }
                return failed("The scanner driver sent a message out of turn", false);
            }
        }
        // Once Cancel is sent tick is not called again, and the inactivity limit gives way to the
        // fixed grace period, which progress messages do not extend.
        if (tick && !cancelSent && !tick(bytes)) {
            saneworker::send(m_socket, Type::Cancel, {});
            cancelSent = true;
            cancelledAt = Clock::now();
        }
        const auto now = Clock::now();
        if (cancelSent && now - cancelledAt > kCancelGrace) {
            // Cancel is immediate: a worker stuck in its driver is ended.
            SaneResult r = failed("The scan was cancelled", false);
            // failed() reports an I/O error, so the status is put right here. The worker is gone
            // all the same: the device must be opened again before it can scan.
            r.status = SANE_STATUS_CANCELLED;
            return r;
        }
        if (!cancelSent && now - lastActivity > std::chrono::milliseconds(limit)) {
            return failed(timeoutText(limit), true);
        }
    }
}

namespace {

// The worker shared by the listing and the open device.
std::shared_ptr<Worker>& current() {
    static auto* worker = new std::shared_ptr<Worker>;
    return *worker;
}
// Counts SaneDevice objects, including those whose worker has died. While it is above zero,
// neither a listing nor releaseSane drops the shared worker if it is alive.
int g_openDevices = 0;

// The outcome of a request: the call's own failure, or the status the
// answer starts with.
SaneResult withStatus(const SaneResult& sent, saneworker::Reader& in) {
    // A failed or cancelled call may have left no answer to read, so the status word is taken only
    // when the call itself went through.
    SaneResult r = sent;
    if (!r.message.empty() || r.status == SANE_STATUS_CANCELLED) {
        return r;
    }
    r.status = static_cast<SANE_Status>(in.word());
    return r;
}

// A worker for a new request: the current one, or a new one.
std::shared_ptr<Worker> worker(SaneResult& result, bool fresh) {
    // Resetting the last reference runs Worker's destructor, which asks the process to quit. A
    // device still holding a dead worker keeps that object, while new requests get another one.
    // result is written only when a worker is started.
    std::shared_ptr<Worker>& w = current();
    if (w && (!w->alive() || (fresh && g_openDevices == 0))) {
        w.reset();
    }
    if (!w) {
        w = Worker::start(result);
    }
    return w;
}

// Unlike Worker::failed, this leaves the worker running: the message arrived whole, but its
// contents did not fit.
SaneResult malformed() {
    SaneResult r;
    r.status = SANE_STATUS_IO_ERROR;
    r.message = "The scanner driver sent a malformed message";
    return r;
}

} // namespace

double OptionInfo::wordValue(SANE_Word w) const {
    return type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : static_cast<double>(w);
}

double OptionInfo::number() const {
    return words.empty() ? 0.0 : wordValue(words.front());
}

// FIXED is 16.16 fixed point, so 1.5 becomes 98304 (1.5 * 65536). Whole-number types round to the
// nearest, halves away from zero: 2.5 becomes 3.
SANE_Word OptionInfo::toWord(double value) const {
    if (type == SANE_TYPE_FIXED) {
        return SANE_FIX(value);
    }
    if (type == SANE_TYPE_BOOL) {
        return value != 0.0 ? SANE_TRUE : SANE_FALSE;
    }
    return static_cast<SANE_Word>(std::lround(value));
}

void releaseSane() {
    reapLeaving();
    if (g_openDevices == 0) {
        current().reset();
    }
}

SaneResult listDevices(std::vector<DeviceInfo>& devices) {
    devices.clear();
    SaneResult result;
    std::shared_ptr<Worker> w = worker(result, true);
    if (!w) {
        return result;
    }
    Message answer;
    result = w->call(Type::List, Writer{}, Type::Reply, answer);
    saneworker::Reader in = answer.reader();
    result = withStatus(result, in);
    if (!result.ok()) {
        return result;
    }
    // A flat list with four strings per device: 8 strings make two devices, 7 are refused, and
    // none is a valid empty listing.
    const std::vector<std::string> fields = in.texts();
    if (!in.done() || fields.size() % 4 != 0) {
        return malformed();
    }
    for (std::size_t i = 0; i < fields.size(); i += 4) {
        devices.push_back({fields[i], fields[i + 1], fields[i + 2], fields[i + 3]});
    }
    return result;
}

// Takes effect when the next worker is started; one already running is kept.
void setWorkerPath(const std::string& path) {
    g_workerPath = path;
}

std::unique_ptr<SaneDevice> SaneDevice::open(const std::string& name, SaneResult& result) {
    std::shared_ptr<Worker> w = worker(result, false);
    if (!w) {
        return nullptr;
    }
    Writer request;
    request.text(name);
    Message answer;
    result = w->call(Type::Open, request, Type::Reply, answer);
    saneworker::Reader in = answer.reader();
    result = withStatus(result, in);
    if (!result.ok()) {
        return nullptr;
    }
    std::unique_ptr<SaneDevice> device(new SaneDevice);
    device->m_worker = w;
    // Counted before reload, because a failed reload destroys the device, and the destructor
    // lowers the count and sends Close.
    ++g_openDevices;
    result = device->reload();
    if (!result.ok()) {
        return nullptr;
    }
    return device;
}

// Waits for the answer to Close, up to the inactivity limit, and ignores its outcome. The shared
// worker itself stays until a fresh listing or releaseSane lets it go.
SaneDevice::~SaneDevice() {
    if (!m_worker) {
        return;
    }
    --g_openDevices;
    if (m_worker->alive()) {
        Message answer;
        m_worker->call(Type::Close, Writer{}, Type::Reply, answer);
    }
}

bool SaneDevice::alive() const {
    return m_worker && m_worker->alive();
}

// The pointer leads into m_options and becomes invalid with the next successful reload, which
// includes the one after each option change.
const OptionInfo* SaneDevice::find(const std::string& name) const {
    for (const OptionInfo& option : m_options) {
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

SaneResult SaneDevice::reload() {
    Message answer;
    SaneResult result = m_worker->call(Type::Options, Writer{}, Type::Reply, answer);
    saneworker::Reader in = answer.reader();
    result = withStatus(result, in);
    if (!result.ok()) {
        return result;
    }
    const std::int32_t count = in.word();
    std::vector<OptionInfo> options;
    // Fields are read in the order they were sent, so this sequence must match the worker's.
    // Testing in.ok() stops the loop when the message ends early, however large count claims to
    // be.
    for (std::int32_t i = 0; i < count && in.ok(); ++i) {
        OptionInfo o;
        o.index = in.word();
        o.name = in.text();
        o.title = in.text();
        o.description = in.text();
        o.group = in.text();
        o.type = static_cast<SANE_Value_Type>(in.word());
        o.unit = static_cast<SANE_Unit>(in.word());
        o.size = in.word();
        o.cap = in.word();
        o.constraint = static_cast<SANE_Constraint_Type>(in.word());
        const std::vector<std::int32_t> range = in.words();
        // The range always travels as three words, even for options without a range constraint;
        // any other length is refused below.
        if (range.size() == 3) {
            o.rangeMin = range[0];
            o.rangeMax = range[1];
            o.rangeQuant = range[2];
        }
        o.wordList = in.words();
        o.stringList = in.texts();
        o.words = in.words();
        o.text = in.text();
        if (o.type < SANE_TYPE_BOOL || o.type > SANE_TYPE_GROUP || o.constraint < 0 ||
            o.constraint > SANE_CONSTRAINT_STRING_LIST || range.size() != 3) {
            return malformed();
        }
        options.push_back(std::move(o));
    }
    if (count < 0 || !in.done()) {
        return malformed();
    }
    // Replaced only once the whole message has been accepted, so after a failure the previous
    // options remain.
    m_options = std::move(options);
    return result;
}

// kind says what value follows on the wire: 0 none, 1 words, 2 text.
SaneResult SaneDevice::control(int index, SANE_Action action, int kind,
                               const std::vector<SANE_Word>& words, const std::string& text) {
    Writer request;
    request.word(index);
    request.word(action);
    request.word(kind);
    if (kind == 1) {
        request.words(std::vector<std::int32_t>(words.begin(), words.end()));
    } else if (kind == 2) {
        request.text(text);
    }
    Message answer;
    SaneResult result = m_worker->call(Type::Control, request, Type::Reply, answer);
    saneworker::Reader in = answer.reader();
    result = withStatus(result, in);
    // Only a failed call stops here. When the driver merely refuses the value, info is still read
    // and the options are reloaded, and the refusal is returned at the end.
    if (!result.message.empty()) {
        return result;
    }
    result.info = in.word();
    if (!in.done()) {
        return malformed();
    }
    const SaneResult reloaded = reload();
    if (!reloaded.ok() && result.ok()) {
        return reloaded;
    }
    return result;
}

// Fills every word of the option with the same value: a size of 12 bytes gives three words. The
// minimum of one covers a size of 0. An index not in m_options gives SANE_STATUS_INVAL without
// asking the worker.
SaneResult SaneDevice::setNumber(int index, double value) {
    for (const OptionInfo& option : m_options) {
        if (option.index == index) {
            std::vector<SANE_Word> words(
                static_cast<std::size_t>(std::max(1, option.size / int(sizeof(SANE_Word)))),
                option.toWord(value));
            return setWords(index, words);
        }
    }
    SaneResult r;
    r.status = SANE_STATUS_INVAL;
    return r;
}

SaneResult SaneDevice::setWords(int index, const std::vector<SANE_Word>& words) {
    return control(index, SANE_ACTION_SET_VALUE, 1, words, {});
}

SaneResult SaneDevice::setText(int index, const std::string& text) {
    return control(index, SANE_ACTION_SET_VALUE, 2, {}, text);
}

SaneResult SaneDevice::press(int index) {
    return control(index, SANE_ACTION_SET_VALUE, 0, {}, {});
}

SaneResult SaneDevice::setAuto(int index) {
    return control(index, SANE_ACTION_SET_AUTO, 0, {}, {});
}

SaneResult SaneDevice::startPage(PageGeometry& geometry, const WaitTick& tick) {
    m_started = false;
    Message answer;
    // tick's answer is dropped and true passed on, so call never sends Cancel here. The inactivity
    // limit still applies.
    SaneResult result =
        m_worker->call(Type::Start, Writer{}, Type::Reply, answer, [&tick](std::uint64_t bytes) {
            // Starting cannot be cancelled half-way.
            if (tick) {
                tick(bytes);
            }
            return true;
        });
    saneworker::Reader in = answer.reader();
    result = withStatus(result, in);
    if (!result.ok()) {
        return result;
    }
    SANE_Parameters p{};
    p.format = static_cast<SANE_Frame>(in.word());
    p.last_frame = in.word();
    p.bytes_per_line = in.word();
    p.pixels_per_line = in.word();
    p.lines = in.word();
    p.depth = in.word();
    if (!in.done()) {
        return malformed();
    }
    m_started = true;
    geometry.width = p.pixels_per_line;
    geometry.height = p.lines;
    // Tells the depth of the converted page, not of the device: grey with depth 16 is announced as
    // 8 bits, and every format other than grey as 24.
    if (p.format == SANE_FRAME_GRAY) {
        geometry.bitsPerPixel = p.depth == 1 ? 1 : 8;
    } else {
        geometry.bitsPerPixel = 24;
    }
    return result;
}

SaneResult SaneDevice::readPage(ScannedPage& page, const WaitTick& tick) {
    SaneResult result;
    if (!m_started) {
        result.status = SANE_STATUS_INVAL;
        return result;
    }
    // Cleared before the read, so each startPage allows one readPage, whatever its outcome.
    m_started = false;
    Message answer;
    result = m_worker->call(Type::Read, Writer{}, Type::Page, answer, tick);
    // Remembered here because the status is overwritten below by the one in the page message.
    const bool cancelled = result.status == SANE_STATUS_CANCELLED;
    saneworker::Reader in = answer.reader();
    if (!result.message.empty()) {
        if (answer.fd >= 0) {
            ::close(answer.fd);
        }
        return result;
    }
    result.status = static_cast<SANE_Status>(in.word());
    ScannedPage got;
    got.width = in.word();
    got.height = in.word();
    got.bitsPerPixel = in.word();
    const std::uint64_t size =
        (static_cast<std::uint64_t>(in.word()) << 31) | static_cast<std::uint32_t>(in.word());
    const int fd = answer.fd;
    // Rows are packed to whole bytes: 10 pixels at 1 bit take (10 + 7) / 8 = 2 bytes, at 24 bits
    // 30 bytes. The sizes must agree whatever the status says, and 64-bit arithmetic keeps the
    // product from overflowing an int.
    const bool shaped =
        in.done() && got.width >= 0 && got.height >= 0 &&
        (got.bitsPerPixel == 1 || got.bitsPerPixel == 8 || got.bitsPerPixel == 24) &&
        size == (static_cast<std::uint64_t>(got.width) * got.bitsPerPixel + 7) / 8 *
                    static_cast<std::uint64_t>(got.height);
    if (!shaped || (result.status == SANE_STATUS_GOOD && fd < 0)) {
        if (fd >= 0) {
            ::close(fd);
        }
        return malformed();
    }
    if (cancelled) {
        // Cancelled is cancelled, even when the last bytes came in meanwhile.
        result.status = SANE_STATUS_CANCELLED;
    }
    // An empty page skips the mapping, since mmap refuses a length of zero.
    if (result.status == SANE_STATUS_GOOD && size > 0) {
        struct stat info {};
        void* map = MAP_FAILED;
        // Touching a mapping beyond the end of its file raises SIGBUS, so the real file size is
        // checked against the announced one first. Too small a file ends in SANE_STATUS_NO_MEM,
        // just like a failed mmap.
        if (::fstat(fd, &info) == 0 && static_cast<std::uint64_t>(info.st_size) >= size) {
            map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        }
        if (map == MAP_FAILED) {
            ::close(fd);
            result.status = SANE_STATUS_NO_MEM;
            return result;
        }
        const auto* bytes = static_cast<const std::uint8_t*>(map);
        // Copied out so that the page no longer depends on the mapping or the descriptor, both of
        // which are released below.
        got.rows.assign(bytes, bytes + size);
        ::munmap(map, size);
    }
    if (fd >= 0) {
        ::close(fd);
    }
    // The caller's page changes only on success. The move replaces it whole, so xResolution and
    // yResolution go back to 0 and have to be set afterwards.
    if (result.ok()) {
        page = std::move(got);
    }
    return result;
}

// Clears m_started even when the worker is dead, then waits for the reply; tick can watch but not
// cut the wait short. A failure is not returned and shows only through alive().
void SaneDevice::stop(const WaitTick& tick) {
    m_started = false;
    if (!m_worker->alive()) {
        return;
    }
    Message answer;
    m_worker->call(Type::Stop, Writer{}, Type::Reply, answer, [&tick](std::uint64_t bytes) {
        if (tick) {
            tick(bytes);
        }
        return true;
    });
}

} // namespace leafrun::sanesource
