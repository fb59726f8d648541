#pragma once
// The pixel memory of a page bitmap, which a reader can hand to a bitmap
// without a copy. Plain C++.
//
// Page buffers are large (26 MB for a colour A4 page at 300 dpi). The C
// library hands blocks that large back to the kernel when they are freed,
// and the next page then pays for the kernel zeroing every fresh memory page
// again. While a PixelBufferRecycling scope is alive (a document save), freed
// page buffers are kept and handed to the next page of the same size
// instead; when the last scope ends they are freed.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace leafrun {

class PixelBuffer {
public:
    PixelBuffer() = default;
    // `size` bytes, all zero.
    static PixelBuffer zeroed(std::size_t size);
    // `size` bytes of undefined content, for callers that write every byte.
    static PixelBuffer uninitialised(std::size_t size);

    PixelBuffer(const PixelBuffer& other);
    PixelBuffer& operator=(const PixelBuffer& other);
    PixelBuffer(PixelBuffer&& other) noexcept;
    PixelBuffer& operator=(PixelBuffer&& other) noexcept;
    ~PixelBuffer();

    std::uint8_t* data() { return m_data; }
    const std::uint8_t* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    bool operator==(const PixelBuffer& other) const;

private:
    void release() noexcept;

    std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

// Keeps freed page buffers for reuse while alive (see above). Scopes may
// nest and may live on any thread.
class PixelBufferRecycling {
public:
    PixelBufferRecycling();
    ~PixelBufferRecycling();
    PixelBufferRecycling(const PixelBufferRecycling&) = delete;
    PixelBufferRecycling& operator=(const PixelBufferRecycling&) = delete;
};

} // namespace leafrun
