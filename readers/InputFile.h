#pragma once
// An image file open for reading. Only a regular file is opened, and
// opening never waits: a named pipe that no program writes to would keep an
// ordinary open() waiting for a writer, and a device may do anything when
// opened.
//
// Errors: throws ImageReadError naming the file: missing or unreadable, a
// folder, a named pipe, a device or a socket.

#include <cstdint>
#include <string>

namespace leafrun {

class InputFile {
public:
    explicit InputFile(const std::string& fileName);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // The open descriptor (blocking reads), owned by this object until
    // release().
    int fd() const { return m_fd; }
    // The size when it was opened.
    std::uint64_t size() const { return m_size; }
    // Hands the descriptor over to the caller, who closes it.
    int release();

private:
    int m_fd = -1;
    std::uint64_t m_size = 0;
};

} // namespace leafrun
