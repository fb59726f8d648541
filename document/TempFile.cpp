/*
 * Creates files under names that did not exist before and ties each one to an owner object that
 * deletes it unless told otherwise. The caller or TMPDIR supplies the folder, createTempFile joins
 * it with a prefix, a variable part and an extension, and the open descriptor comes back in a
 * ReservedFile. There an empty name means no file is left to delete and a descriptor of -1 means
 * nothing is left to close. The page file setting is only stored here, behind its own lock, for
 * callers to ask for.
 */
#include "document/TempFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/random.h>
#include <unistd.h>

namespace leafrun {

namespace {

std::string systemReason(int error) {
    return std::strerror(error);
}

struct PageFileLocation {
    std::mutex lock;
    std::string folder;
    bool durable = false;
};

// A function-local static is built on the first call, once even when threads race for it, so the
// setting can also be used while other globals are being constructed.
PageFileLocation& pageFileLocation() {
    static PageFileLocation location;
    return location;
}

} // namespace

void setPageFileLocation(const std::string& folder, bool durable) {
    PageFileLocation& location = pageFileLocation();
    std::lock_guard<std::mutex> hold(location.lock);
    location.folder = folder;
    // Durability counts only together with a folder: ("", true) stores false.
    location.durable = !folder.empty() && durable;
}

std::string pageFileFolder() {
    PageFileLocation& location = pageFileLocation();
    {
        std::lock_guard<std::mutex> hold(location.lock);
        if (!location.folder.empty())
            return location.folder;
    }
    return temporaryFolder();
}

bool pageFilesDurable() {
    PageFileLocation& location = pageFileLocation();
    std::lock_guard<std::mutex> hold(location.lock);
    return location.durable;
}

std::string temporaryFolder() {
    const char* dir = std::getenv("TMPDIR");
    std::string folder = (dir != nullptr && *dir != '\0') ? std::string(dir) : std::string("/tmp");
    // "/var/tmp//" becomes "/var/tmp"; the size test keeps a plain "/" from shrinking to nothing.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string randomHexName() {
    unsigned char bytes[4];
    std::size_t got = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on until all four are there.
    while (got < sizeof bytes) {
        ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw TempFileError(std::string("Cannot obtain random bytes for a temporary name: ") +
                                systemReason(errno));
        }
        got += static_cast<std::size_t>(n);
    }
    char text[9];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

ReservedFile::~ReservedFile() {
    discard();
}

ReservedFile::ReservedFile(ReservedFile&& other) noexcept
    : m_name(std::move(other.m_name)), m_fd(other.m_fd) {
    // A moved-from string may still hold text, and a name left here would make the destructor of
    // the emptied object delete the file that now belongs to the new owner.
    other.m_name.clear();
    other.m_fd = -1;
}

ReservedFile& ReservedFile::operator=(ReservedFile&& other) noexcept {
    if (this != &other) {
        discard();
        m_name = std::move(other.m_name);
        m_fd = other.m_fd;
        other.m_name.clear();
        other.m_fd = -1;
    }
    return *this;
}

int ReservedFile::release() {
    int fd = m_fd;
    m_fd = -1;
    m_name.clear();
    return fd;
}

void ReservedFile::keep() {
    if (m_fd >= 0) {
        int fd = m_fd;
        // Cleared before the close so that discard() below cannot close the same number twice. The
        // error and the name are copied first because discard() may change errno and empties
        // m_name.
        m_fd = -1;
        if (::close(fd) != 0) {
            int error = errno;
            std::string name = m_name;
            discard();
            throw TempFileError("Cannot write the file \"" + name + "\": " + systemReason(error));
        }
    }
    m_name.clear();
}

void ReservedFile::discard() noexcept {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_name.empty()) {
        ::unlink(m_name.c_str());
        m_name.clear();
    }
}

ReservedFile createTempFile(const std::string& folder, const std::string& prefix,
                            const std::string& extension, const TempNameSource& source) {
    const std::string base = folder.empty() ? std::string(".") : folder;
    const std::string dir = base.back() == '/' ? base : base + '/';
    int lastError = EEXIST;
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        const std::string name = dir + prefix + (source ? source() : randomHexName()) + extension;
        int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            return ReservedFile(name, fd);
        lastError = errno;
        // An interrupted open also uses up one of the attempts, and the next one asks for a new
        // name.
        if (lastError == EINTR)
            continue;
        // O_EXCL makes an existing symbolic link fail with EEXIST; ELOOP is
        // O_NOFOLLOW's answer on systems that check the link first.
        if (lastError != EEXIST && lastError != ELOOP)
            break;
    }
    throw TempFileError("Cannot create a temporary file in the folder \"" + base +
                        "\": " + systemReason(lastError));
}

// Uses the temporary folder directly and does not look at setPageFileLocation; callers that want
// the configured folder pass it to createPageFileIn.
ReservedFile createPageFile(const TempNameSource& source) {
    return createPageFileIn(temporaryFolder(), source);
}

ReservedFile createPageFileIn(const std::string& folder, const TempNameSource& source) {
    return createTempFile(folder, "~TM", ".TMP", source);
}

// "/a/b.txt" gives "/a", "/b.txt" gives "/" and "b.txt" gives ".".
std::string folderOf(const std::string& fileName) {
    const std::size_t slash = fileName.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return fileName.substr(0, slash);
}

} // namespace leafrun
