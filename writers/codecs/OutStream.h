#pragma once
// Byte streams the encoders and writers write to. Plain C++, no Qt.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace leafrun {

// A sink for encoded bytes. write() returns how many bytes were stored; a
// short count means the medium is full or failed. Encoders that must notice
// short writes compare the count and set their caller's abort flag.
class OutStream {
public:
    virtual ~OutStream() = default;
    virtual std::size_t write(const void* data, std::size_t size) = 0;
    // Current write position in bytes from the start of the stream.
    virtual std::uint64_t position() const = 0;
    // Moves the write position; returns false when the stream cannot seek.
    virtual bool seek(std::uint64_t pos) = 0;
};

// Growable in-memory stream; bytes() holds everything written so far.
class MemoryStream final : public OutStream {
public:
    std::size_t write(const void* data, std::size_t size) override {
        const auto* p = static_cast<const std::uint8_t*>(data);
        if (m_pos == m_bytes.size()) {
            m_bytes.insert(m_bytes.end(), p, p + size);
        } else {
            if (m_pos + size > m_bytes.size())
                m_bytes.resize(m_pos + size);
            std::copy(p, p + size, m_bytes.begin() + static_cast<std::ptrdiff_t>(m_pos));
        }
        m_pos += size;
        return size;
    }
    std::uint64_t position() const override { return m_pos; }
    bool seek(std::uint64_t pos) override {
        if (pos > m_bytes.size())
            m_bytes.resize(pos);
        m_pos = static_cast<std::size_t>(pos);
        return true;
    }
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
    std::vector<std::uint8_t>& bytes() { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
};

// Stream over a C file the caller opened; the caller keeps ownership.
class FileStream final : public OutStream {
public:
    explicit FileStream(std::FILE* f) : m_file(f) {}
    std::size_t write(const void* data, std::size_t size) override {
        return std::fwrite(data, 1, size, m_file);
    }
    std::uint64_t position() const override {
        const long p = std::ftell(m_file);
        return p < 0 ? 0 : static_cast<std::uint64_t>(p);
    }
    bool seek(std::uint64_t pos) override {
        return std::fseek(m_file, static_cast<long>(pos), SEEK_SET) == 0;
    }

private:
    std::FILE* m_file;
};

} // namespace leafrun
