/*
 * Keeps bytes in an anonymous temporary file that lasts as long as its descriptor: append writes
 * at the tracked end and returns the offset, which the caller later hands to copyTo with a length
 * to stream that range out.
 */
#include "writers/pdf/PdfSpool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace leafrun {

namespace {

[[noreturn]] void throwErrno(int err) {
    throw std::system_error(err != 0 ? err : EIO, std::generic_category());
}

} // namespace

PdfSpool::PdfSpool(const std::string& folder) {
    const std::string dirName = folder.empty() ? std::string(".") : folder;
    m_fd = ::open(dirName.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (m_fd >= 0)
        return;
    // These codes are how open reports that O_TMPFILE is not supported here; any other error is
    // thrown at once instead of trying a named file.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        throwErrno(errno);
    std::string pattern =
        (folder.empty() ? std::string() : folder + (folder.back() == '/' ? "" : "/")) +
        ".leafrun-spool-XXXXXX";
    m_fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (m_fd < 0)
        throwErrno(errno);
    ::unlink(pattern.c_str());
}

PdfSpool::~PdfSpool() {
    if (m_fd >= 0)
        ::close(m_fd);
}

std::uint64_t PdfSpool::append(const void* data, std::size_t size) {
    const std::uint64_t offset = m_size;
    const auto* p = static_cast<const char*>(data);
    std::size_t done = 0;
    // pwrite may store less than asked, so the rest is retried. m_size grows after the loop, so a
    // failed append leaves the old end in place and the next one overwrites the partial bytes.
    while (done < size) {
        const ssize_t n = ::pwrite(m_fd, p + done, size - done, static_cast<off_t>(m_size + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throwErrno(n < 0 ? errno : ENOSPC);
        done += static_cast<std::size_t>(n);
    }
    m_size += size;
    return offset;
}

void PdfSpool::copyTo(OutStream& out, std::uint64_t offset, std::uint64_t length) const {
    std::vector<char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(length, 1 << 20)));
    while (length > 0) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(length, buffer.size()));
        const ssize_t n = ::pread(m_fd, buffer.data(), want, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the spool ended before the range did; without this check the loop would never
        // finish.
        if (n <= 0)
            throwErrno(n < 0 ? errno : EIO);
        out.write(buffer.data(), static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
        length -= static_cast<std::uint64_t>(n);
    }
}

} // namespace leafrun
