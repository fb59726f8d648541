#include "readers/InputFile.h"

#include "readers/TiffReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace leafrun {

namespace {

// What is wrong with a file of this type; empty for a regular file.
std::string typeProblem(mode_t mode) {
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return "it is a folder, not a file";
    if (S_ISFIFO(mode))
        return "it is a named pipe, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "it is a device, not a regular file";
    if (S_ISSOCK(mode))
        return "it is a socket, not a regular file";
    return "it is not a regular file";
}

} // namespace

InputFile::InputFile(const std::string& fileName) {
    // The type first, so that nothing but a regular file is ever opened;
    // O_NONBLOCK and the second look at the open file cover a file swapped
    // for a pipe in between.
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0)
        throw ImageReadError(fileName, std::strerror(errno));
    std::string problem = typeProblem(st.st_mode);
    if (!problem.empty())
        throw ImageReadError(fileName, problem);
    m_fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0)
        throw ImageReadError(fileName, std::strerror(errno));
    if (::fstat(m_fd, &st) != 0)
        problem = std::strerror(errno);
    else
        problem = typeProblem(st.st_mode);
    const int flags = problem.empty() ? ::fcntl(m_fd, F_GETFL) : -1;
    if (problem.empty() && (flags < 0 || ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK) != 0))
        problem = std::strerror(errno);
    if (!problem.empty()) {
        ::close(m_fd);
        m_fd = -1;
        throw ImageReadError(fileName, problem);
    }
    m_size = std::uint64_t(st.st_size);
}

InputFile::~InputFile() {
    if (m_fd >= 0)
        ::close(m_fd);
}

int InputFile::release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

} // namespace leafrun
