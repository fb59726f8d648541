#pragma once
// Temporary files that nobody else can pre-create, follow or share: the
// name is reserved by creating the file exclusively (O_CREAT | O_EXCL |
// O_NOFOLLOW, mode 0600), and the caller writes through the descriptor of
// that create instead of opening the name again. Plain C++, no Qt.

#include <functional>
#include <stdexcept>
#include <string>

namespace leafrun {

// A temporary file could not be created or written. The message names the
// folder (or file) and the system's reason.
class TempFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The user's temporary folder: $TMPDIR when set and not empty, else /tmp.
// No trailing slash.
std::string temporaryFolder();

// Where new page files go: the folder set by setPageFileLocation, else
// temporaryFolder(). A document kept for recovery after a crash puts its
// page files in a folder of its own and has them flushed to disk before
// they count as written (`durable`). Any thread may read these; set them
// only while no page is being written. An empty folder goes back to the
// default.
void setPageFileLocation(const std::string& folder, bool durable);
std::string pageFileFolder();
bool pageFilesDurable();

// Gives the variable part of a candidate name (the random hexadecimal
// digits). Tests inject their own to make collisions happen.
using TempNameSource = std::function<std::string()>;

// Eight random hexadecimal digits from the system's random source.
std::string randomHexName();

// An exclusively created file and its open descriptor. Owns both: the
// destructor closes the descriptor and removes the file, unless keep() or
// release() was called first. Movable, not copyable.
class ReservedFile {
public:
    ReservedFile() = default;
    ReservedFile(std::string name, int fd) : m_name(std::move(name)), m_fd(fd) {}
    ~ReservedFile();
    ReservedFile(ReservedFile&& other) noexcept;
    ReservedFile& operator=(ReservedFile&& other) noexcept;
    ReservedFile(const ReservedFile&) = delete;
    ReservedFile& operator=(const ReservedFile&) = delete;

    const std::string& name() const { return m_name; }
    int fd() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }

    // Hands the descriptor to the caller (who must close it); the file is
    // no longer removed by the destructor either.
    int release();
    // Closes the descriptor and keeps the file. Throws TempFileError when
    // the close reports an error (the file is then removed).
    void keep();
    // Closes the descriptor (if still open) and removes the file now.
    void discard() noexcept;
    // The descriptor now belongs to someone else (a stream made with
    // fdopen): forget it; the file is still removed unless keepClosed()
    // follows.
    void forgetDescriptor() { m_fd = -1; }
    // Keeps the file; its descriptor was already closed by its new owner.
    void keepClosed() {
        m_fd = -1;
        m_name.clear();
    }

private:
    std::string m_name;
    int m_fd = -1;
};

// How many candidate names are tried before giving up when every one
// already exists.
inline constexpr int kTempNameAttempts = 100;

// Creates `folder`/`prefix` + source() + `extension` exclusively with mode
// 0600 and returns it open for reading and writing. A name that exists (a
// file, a directory, a symbolic link, dangling or not) is never opened,
// followed or truncated: the next candidate is tried, up to
// kTempNameAttempts times. Any other failure, or running out of attempts,
// throws TempFileError naming the folder and the system's reason.
ReservedFile createTempFile(const std::string& folder, const std::string& prefix,
                            const std::string& extension, const TempNameSource& source = {});

// A page-file name in the user's temporary folder: "~TM", random hex,
// ".TMP", created as above.
ReservedFile createPageFile(const TempNameSource& source = {});
// The same in a given folder (a rewrite puts its new file beside the old
// one so that the rename stays within one file system).
ReservedFile createPageFileIn(const std::string& folder, const TempNameSource& source = {});

// The folder part of a file name ("." when it has none).
std::string folderOf(const std::string& fileName);

} // namespace leafrun
