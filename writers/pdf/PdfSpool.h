#pragma once
// Where the PDF writer keeps the encoded images of a document until the
// file is written: an unnamed file in the output's folder, so a long
// document never holds its images in memory and a crash leaves nothing
// behind. Plain C++ and POSIX.

#include "writers/codecs/OutStream.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace leafrun {

class PdfSpool {
public:
    // Opens an unnamed file in `folder` ("" for the working folder); where
    // the file system has no unnamed files, a named one removed at once.
    // Throws std::system_error with the system's reason.
    explicit PdfSpool(const std::string& folder);
    ~PdfSpool();
    PdfSpool(const PdfSpool&) = delete;
    PdfSpool& operator=(const PdfSpool&) = delete;

    // Appends bytes; returns their offset in the spool. Throws
    // std::system_error (a full disk, say).
    std::uint64_t append(const void* data, std::size_t size);
    // Copies `length` bytes from `offset` to `out`. Throws std::system_error
    // when the spool cannot be read back.
    void copyTo(OutStream& out, std::uint64_t offset, std::uint64_t length) const;

private:
    int m_fd = -1;
    std::uint64_t m_size = 0;
};

} // namespace leafrun
