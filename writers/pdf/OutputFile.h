#pragma once
// The output file of a whole-document or single-page save. Unlike the
// writers' streams it tells at the end whether every byte reached the file.

#include <cstdio>
#include <string>

namespace leafrun {

class OutputFile {
public:
    // Creates (or truncates) the file; isOpen() tells whether that worked.
    explicit OutputFile(const std::string& fileName) : m_file(std::fopen(fileName.c_str(), "wb")) {
        if (m_file)
            std::setvbuf(m_file, nullptr, _IOFBF, 1 << 16);
    }
    ~OutputFile() {
        if (m_file)
            std::fclose(m_file);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool isOpen() const { return m_file != nullptr; }
    std::FILE* get() const { return m_file; }

    // Closes the file; false when a write or the close failed.
    bool close() {
        const bool ok = std::ferror(m_file) == 0;
        const bool closed = std::fclose(m_file) == 0;
        m_file = nullptr;
        return ok && closed;
    }

private:
    std::FILE* m_file;
};

} // namespace leafrun
