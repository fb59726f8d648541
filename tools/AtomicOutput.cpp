/*
 * Creates a uniquely named file beside the final one, hands out its name for writing, and on
 * commit() renames it over the final name. An output that goes out of scope uncommitted is deleted
 * by the destructor. The temporary name is also kept in file-level state, where a signal handler
 * can reach it without the object.
 */
#include "tools/AtomicOutput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace leafrun {

namespace {

// The temporary name in use, for the signal handler (one output at a time).
char g_pending[4096];
std::atomic<bool> g_hasPending{false};

std::string folderOf(const std::string& name) {
    const std::size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

} // namespace

AtomicOutput::AtomicOutput(std::string finalName) : m_finalName(std::move(finalName)) {
    std::string pattern = folderOf(m_finalName) + ".leafrun-convert-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = mkstemp(buffer.data());
    if (fd < 0)
        throw std::runtime_error(std::strerror(errno));
    ::close(fd);
    m_tempName = buffer.data();
    // A name too long for g_pending is left to the destructor alone. The flag goes up only once
    // the whole name is copied.
    if (m_tempName.size() < sizeof g_pending) {
        std::memcpy(g_pending, m_tempName.c_str(), m_tempName.size() + 1);
        g_hasPending = true;
    }
}

AtomicOutput::~AtomicOutput() {
    g_hasPending = false;
    if (!m_committed)
        std::remove(m_tempName.c_str());
}

void AtomicOutput::commit() {
    // The mask can only be read by setting it, so it is put back at once; with 022 the file gets
    // 0644 instead of mkstemp's 0600.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::chmod(m_tempName.c_str(), 0666 & ~mask) != 0 ||
        std::rename(m_tempName.c_str(), m_finalName.c_str()) != 0)
        throw std::runtime_error(std::strerror(errno));
    m_committed = true;
    g_hasPending = false;
}

void AtomicOutput::removePendingFromSignal() {
    if (g_hasPending)
        ::unlink(g_pending);
}

} // namespace leafrun
