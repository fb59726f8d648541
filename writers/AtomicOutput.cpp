#include "writers/AtomicOutput.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>
#include <set>
#include <vector>

namespace leafrun {

OutputError::OutputError(const std::string& fileName, const std::string& reason)
    : std::runtime_error("cannot write '" + fileName + "': " + reason), m_fileName(fileName),
      m_reason(reason) {}

namespace {

const char kTempPrefix[] = ".leafrun-tmp-";
// Named by an older converter, without the process number.
const char kLegacyPrefix[] = ".leafrun-convert-";

// The named temporary in use, for the signal handler.
char g_pending[PATH_MAX];
std::atomic<bool> g_hasPending{false};

// The flag is down while the bytes change, so a handler that interrupts the copy does not unlink a
// half-written name. There is one slot: a later name replaces an earlier one, and a name that does
// not fit is not recorded.
void setPending(const std::string& name) {
    if (name.size() < sizeof g_pending) {
        g_hasPending = false;
        std::memcpy(g_pending, name.c_str(), name.size() + 1);
        g_hasPending = true;
    }
}

void clearPending(const std::string& name) {
    // The comparison keeps one output from clearing a slot that meanwhile holds another output's
    // name.
    if (g_hasPending && name == g_pending)
        g_hasPending = false;
}

std::string systemReason(int err) {
    // An errno of 0 becomes EIO, so that a failure is not reported with the text for success.
    return std::strerror(err != 0 ? err : EIO);
}

// Keeps the trailing slash so that a file name can be appended directly: "a/b.tif" gives "a/",
// "/b.tif" gives "/", and "b.tif" gives "".
std::string folderOf(const std::string& name) {
    const std::size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// Follows symbolic links (also dangling ones) to the name of the file that
// is really written.
std::string resolveTarget(const std::string& name) {
    std::string current = name;
    // The limit ends a cycle of links; after 40 hops the name reached so far is returned.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        std::vector<char> buffer(PATH_MAX);
        const ssize_t n = ::readlink(current.c_str(), buffer.data(), buffer.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size())
            return current;
        const std::string link(buffer.data(), static_cast<std::size_t>(n));
        // A relative link counts from the folder of the link itself: "out/a.pdf" pointing to
        // "b.pdf" becomes "out/b.pdf".
        current = link.front() == '/' ? link : folderOf(current) + link;
    }
    return current;
}

bool isNullDevice(const struct stat& st) {
    struct stat null {};
    return S_ISCHR(st.st_mode) && ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) &&
           st.st_rdev == null.st_rdev;
}

// Why a file of this kind cannot take an output, or null when it can: a
// regular file, the null device, a block device. Written to a pipe or a
// device, the writers could not seek back and the file would be damaged.
const char* refusalOf(const struct stat& st) {
    if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode) || isNullDevice(st))
        return nullptr;
    if (S_ISFIFO(st.st_mode))
        return "a pipe or FIFO, not a regular file";
    if (S_ISSOCK(st.st_mode))
        return "a socket, not a regular file";
    if (S_ISDIR(st.st_mode))
        return std::strerror(EISDIR);
    return "a device, not a regular file";
}

// The umask() call can read the mask only by setting it, which affects the whole process for a
// moment. So the value is taken from /proc first, parsed as octal, and the set-and-restore pair is
// the fallback.
mode_t currentUmask() {
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            unsigned mask = 0;
            if (std::sscanf(line, "Umask: %o", &mask) == 1) {
                std::fclose(status);
                return static_cast<mode_t>(mask);
            }
        }
        std::fclose(status);
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

bool processGone(pid_t pid) {
    // Signal 0 delivers nothing and just probes. Only ESRCH means gone; EPERM means that the
    // process exists under another user. Zero and negative numbers are refused because kill()
    // takes them as process groups.
    return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Removes temporaries of ours that a killed run left in `folder`: named
// ones whose process no longer runs, and old-style ones older than an hour.
// Each folder is looked at once per process.
void removeStaleTemporaries(const std::string& folder) {
    static std::mutex lock;
    static std::set<std::string> done;
    {
        std::lock_guard<std::mutex> guard(lock);
        // The folder is marked before the scan, and the lock is held for this check only, not
        // while the directory is read.
        if (!done.insert(folder).second)
            return;
    }
    const std::string dirName = folder.empty() ? std::string(".") : folder;
    DIR* dir = ::opendir(dirName.c_str());
    if (!dir)
        return;
    const uid_t me = ::getuid();
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        bool stale = false;
        struct stat st {};
        if (name.rfind(kTempPrefix, 0) == 0) {
            char* end = nullptr;
            // sizeof counts the closing zero, hence the -1. For ".leafrun-tmp-4711-Ab3xYz" the
            // parse starts at "4711" and must stop at the '-'; a name without that shape is left
            // alone.
            const long pid = std::strtol(name.c_str() + sizeof kTempPrefix - 1, &end, 10);
            stale = end && *end == '-' && pid != ::getpid() && processGone(static_cast<pid_t>(pid));
        } else if (name.rfind(kLegacyPrefix, 0) == 0 &&
                   name.size() == sizeof kLegacyPrefix - 1 + 6) {
            // These names carry no process number, so age decides: more than 3600 seconds since
            // the last modification.
            stale = ::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    now - st.st_mtime > 3600;
        }
        if (!stale)
            continue;
        // Even a matching name is removed only if it is a regular file owned by this user; a
        // symbolic link is not followed and fails the test.
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_uid == me)
            ::unlinkat(::dirfd(dir), name.c_str(), 0);
    }
    ::closedir(dir);
}

std::string tempPattern(const std::string& folder) {
    // The six X must stay last: mkostemp requires them there, and randomTempName overwrites
    // exactly the last six characters.
    return folder + kTempPrefix + std::to_string(::getpid()) + "-XXXXXX";
}

// A fresh name of the temporary pattern (without creating anything).
std::string randomTempName(const std::string& folder) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mt19937 random{std::random_device{}()};
    std::string name = tempPattern(folder);
    for (std::size_t i = name.size() - 6; i < name.size(); ++i)
        name[i] = letters[random() % (sizeof letters - 1)];
    return name;
}

// The FILE's hooks: plain system calls on the descriptor, remembering the
// first failure's errno so the user learns the reason.
ssize_t sinkRead(void* cookie, char* buffer, size_t size) {
    auto* sink = static_cast<AtomicOutput::Sink*>(cookie);
    for (;;) {
        const ssize_t n = ::read(sink->fd, buffer, size);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

// Loops over partial writes and interrupted calls. On failure it returns the bytes that did get
// out, which stdio sees as a short count: if 40000 of 65536 bytes fit before the disk is full, it
// returns 40000 and firstErrno holds ENOSPC.
ssize_t sinkWrite(void* cookie, const char* buffer, size_t size) {
    auto* sink = static_cast<AtomicOutput::Sink*>(cookie);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(sink->fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Later failures do not overwrite the first reason. A write that returns 0 sets no
            // errno, so it is recorded as a full disk.
            if (sink->firstErrno == 0)
                sink->firstErrno = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// The hook must store the resulting absolute position back through offset, whichever origin whence
// names.
int sinkSeek(void* cookie, off64_t* offset, int whence) {
    auto* sink = static_cast<AtomicOutput::Sink*>(cookie);
    const off64_t result = ::lseek64(sink->fd, *offset, whence);
    if (result < 0)
        return -1;
    *offset = result;
    return 0;
}

// commit() relies on this: after fclose it still needs the open descriptor for fsync, fchmod and
// linkat.
int sinkClose(void*) {
    return 0; // the descriptor is closed by its owner
}

} // namespace

void checkOutputTarget(const std::string& name) {
    // stat, not open: a FIFO is never opened, so one without a reader
    // cannot block.
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0)
        return; // not there (or not reachable): creating it tells
    if (const char* refusal = refusalOf(st))
        throw OutputError(name, refusal);
}

bool isReadOnlyFile(const std::string& name) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // A read-only file system is no protection of the file's own; writing
    // there fails with its reason.
    return (st.st_mode & 0222) == 0 || (::access(name.c_str(), W_OK) != 0 && errno == EACCES);
}

AtomicOutput::AtomicOutput(std::string finalName) : m_finalName(std::move(finalName)) {
    if (m_finalName.empty())
        throw OutputError(m_finalName, std::strerror(ENOENT));
    checkOutputTarget(m_finalName);
    m_targetName = resolveTarget(m_finalName);
    m_folder = folderOf(m_targetName);
    openTemporary();
    cookie_io_functions_t hooks{sinkRead, sinkWrite, sinkSeek, sinkClose};
    m_file = ::fopencookie(&m_sink, "w+", hooks);
    if (!m_file) {
        const int err = errno;
        discard();
        throw OutputError(m_finalName, systemReason(err));
    }
    std::setvbuf(m_file, nullptr, _IOFBF, 1 << 16);
}

AtomicOutput::~AtomicOutput() {
    if (!m_done)
        discard();
}

void AtomicOutput::openTemporary() {
    struct stat st {};
    if (::stat(m_targetName.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (const char* refusal = refusalOf(st))
            throw OutputError(m_finalName, refusal);
        m_direct = true;
        // Non-blocking and checked once open, in case something else took
        // the device's place in the meantime.
        const int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
        m_sink.fd = ::open(m_targetName.c_str(), O_RDWR | flags);
        if (m_sink.fd < 0)
            m_sink.fd = ::open(m_targetName.c_str(), O_WRONLY | flags);
        if (m_sink.fd < 0)
            throw OutputError(m_finalName, systemReason(errno));
        struct stat opened {};
        std::string refusal;
        if (::fstat(m_sink.fd, &opened) != 0)
            refusal = systemReason(errno);
        else if (opened.st_mode != st.st_mode || opened.st_rdev != st.st_rdev)
            refusal = "it changed while it was opened";
        else if (::fcntl(m_sink.fd, F_SETFL, ::fcntl(m_sink.fd, F_GETFL) & ~O_NONBLOCK) != 0)
            refusal = systemReason(errno);
        if (!refusal.empty()) {
            ::close(m_sink.fd);
            m_sink.fd = -1;
            throw OutputError(m_finalName, refusal);
        }
        return;
    }

    removeStaleTemporaries(m_folder);
    const std::string dirName = m_folder.empty() ? std::string(".") : m_folder;
    // An unnamed file is put in place through /proc, so it needs both.
    if (::access("/proc/self/fd", X_OK) == 0) {
        m_sink.fd = ::open(dirName.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (m_sink.fd >= 0)
            return;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            throw OutputError(m_finalName, systemReason(errno));
    }
    std::string pattern = tempPattern(m_folder);
    m_sink.fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (m_sink.fd < 0)
        throw OutputError(m_finalName, systemReason(errno));
    m_tempName = pattern;
    setPending(m_tempName);
}

std::string AtomicOutput::writeFailure() const {
    return m_sink.firstErrno != 0 ? std::string(std::strerror(m_sink.firstErrno)) : std::string();
}

void AtomicOutput::commit() {
    // Does not return. The reason text is built before discard(), whose system calls may change
    // errno.
    const auto fail = [this](int err) {
        const std::string reason = systemReason(err);
        discard();
        throw OutputError(m_finalName, reason);
    };
    // discard() sets m_done too, so a commit after a discard also ends here.
    if (m_done)
        throw OutputError(m_finalName, "the output was already finished");
    // The last buffered bytes reach sinkWrite only in this flush, so a full disk may show up first
    // here. The hook's errno is preferred because it belongs to the write that failed first.
    if (std::fflush(m_file) != 0 || std::ferror(m_file) || m_sink.firstErrno != 0)
        fail(m_sink.firstErrno != 0 ? m_sink.firstErrno : errno);
    std::fclose(m_file);
    m_file = nullptr;

    if (m_direct) {
        const int closed = ::close(m_sink.fd);
        // Reset before the result is checked, so that discard() does not close the same number
        // twice.
        m_sink.fd = -1;
        if (closed != 0)
            fail(errno);
        m_done = true;
        return;
    }

    // The data must be on disk before the name points to it; otherwise a power loss after the
    // rename could leave an incomplete file in place of the old one.
    if (::fsync(m_sink.fd) != 0)
        fail(errno);
    struct stat st {};
    // With a umask of 022 a new file gets 0666 & ~022 = 0644, while a replaced file of mode 0600
    // stays 0600. The temporary starts as 0600, so the mode is set explicitly.
    const mode_t mode = ::stat(m_targetName.c_str(), &st) == 0 && S_ISREG(st.st_mode)
                            ? (st.st_mode & 07777)
                            : (0666 & ~currentUmask());
    if (::fchmod(m_sink.fd, mode) != 0)
        fail(errno);

    if (m_tempName.empty()) {
        const std::string self = "/proc/self/fd/" + std::to_string(m_sink.fd);
        // A new file is linked straight in; an existing one is replaced by a
        // rename from a named link, which is atomic where a link is not.
        bool placed = false;
        if (::access(m_targetName.c_str(), F_OK) != 0 && errno == ENOENT) {
            // The /proc entry is itself a symbolic link, so AT_SYMLINK_FOLLOW is needed to link
            // the open file. EEXIST means that the target appeared after the check; the rename
            // below then replaces it.
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, m_targetName.c_str(),
                         AT_SYMLINK_FOLLOW) == 0)
                placed = true;
            else if (errno != EEXIST)
                fail(errno);
        }
        if (!placed) {
            for (int attempt = 0; attempt < 100 && m_tempName.empty(); ++attempt) {
                const std::string name = randomTempName(m_folder);
                // Recorded before the link is made, so that a signal just after linkat still finds
                // the name. A name already taken leads to another try, up to 100.
                setPending(name);
                if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) ==
                    0)
                    m_tempName = name;
                else if (errno != EEXIST) {
                    const int err = errno;
                    clearPending(name);
                    fail(err);
                }
            }
            if (m_tempName.empty())
                fail(EEXIST);
        }
    }
    if (!m_tempName.empty()) {
        if (std::rename(m_tempName.c_str(), m_targetName.c_str()) != 0)
            fail(errno);
        // After the rename the temporary name no longer exists; forgetting it keeps the signal
        // handler and discard() from unlinking it later.
        clearPending(m_tempName);
        m_tempName.clear();
    }
    ::close(m_sink.fd);
    m_sink.fd = -1;
    m_done = true;

    // The rename itself reaches the disk with the folder.
    const std::string dirName = m_folder.empty() ? std::string(".") : m_folder;
    const int dirFd = ::open(dirName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        // EINVAL is what a file system gives when it cannot sync a folder, so it counts as
        // success. The whole step is skipped if the folder cannot be opened for reading.
        const bool synced = ::fsync(dirFd) == 0 || errno == EINVAL;
        const int err = errno;
        ::close(dirFd);
        if (!synced)
            throw OutputError(m_finalName, systemReason(err));
    }
}

// Can be called repeatedly, since each resource is reset once released. The FILE goes first
// because fclose may still flush through the descriptor; closing that descriptor is what frees an
// unnamed file.
void AtomicOutput::discard() noexcept {
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (m_sink.fd >= 0) {
        ::close(m_sink.fd);
        m_sink.fd = -1;
    }
    if (!m_tempName.empty()) {
        ::unlink(m_tempName.c_str());
        clearPending(m_tempName);
        m_tempName.clear();
    }
    m_done = true;
}

// Works from the fixed buffer rather than m_tempName, because a handler must not allocate memory
// or take locks.
void AtomicOutput::removePendingFromSignal() {
    if (g_hasPending)
        ::unlink(g_pending);
}

} // namespace leafrun
