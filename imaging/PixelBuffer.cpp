#include "imaging/PixelBuffer.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace leafrun {

namespace {

// Smaller buffers come and go cheaply through the C library's own free
// lists; only page-sized ones are worth keeping.
constexpr std::size_t kRecycleFrom = std::size_t(1) << 20;
// A handful: the pages of a save in flight at once, and a little more.
constexpr std::size_t kMaxKept = 8;

struct Block {
    std::uint8_t* data;
    std::size_t capacity;
};

struct Recycler {
    std::mutex mutex;
    int scopes = 0;
    std::vector<Block> kept; // oldest first
};

// Never destroyed: a page held by a static object may be freed after
// every function-local static is gone.
Recycler& recycler() {
    static Recycler* const r = new Recycler;
    return *r;
}

// A kept block fit for `size` bytes (not much larger, so that a small page
// does not hold on to a big one), or none. A block that fits no page of this
// size is let go, so that kept and used memory together do not outgrow what
// the save needed at its peak.
Block takeKept(std::size_t size) {
    if (size < kRecycleFrom)
        return {nullptr, 0};
    Block found{nullptr, 0};
    Block dropped{nullptr, 0};
    {
        Recycler& r = recycler();
        std::lock_guard lock(r.mutex);
        if (r.scopes == 0 || r.kept.empty())
            return found;
        for (auto it = r.kept.begin(); it != r.kept.end(); ++it) {
            if (it->capacity >= size && it->capacity - size <= size / 8) {
                found = *it;
                r.kept.erase(it);
                return found;
            }
        }
        dropped = r.kept.front();
        r.kept.erase(r.kept.begin());
    }
    std::free(dropped.data);
    return found;
}

} // namespace

PixelBuffer PixelBuffer::zeroed(std::size_t size) {
    PixelBuffer b;
    if (size == 0)
        return b;
    Block kept = takeKept(size);
    if (kept.data) {
        std::memset(kept.data, 0, size);
        b.m_data = kept.data;
        b.m_capacity = kept.capacity;
    } else {
        // calloc skips clearing memory fresh from the kernel, which is zero.
        b.m_data = static_cast<std::uint8_t*>(std::calloc(size, 1));
        if (!b.m_data)
            throw std::bad_alloc();
        b.m_capacity = size;
    }
    b.m_size = size;
    return b;
}

PixelBuffer PixelBuffer::uninitialised(std::size_t size) {
    PixelBuffer b;
    if (size == 0)
        return b;
    Block kept = takeKept(size);
    if (kept.data) {
        b.m_data = kept.data;
        b.m_capacity = kept.capacity;
    } else {
        b.m_data = static_cast<std::uint8_t*>(std::malloc(size));
        if (!b.m_data)
            throw std::bad_alloc();
        b.m_capacity = size;
    }
    b.m_size = size;
    return b;
}

PixelBuffer::PixelBuffer(const PixelBuffer& other) {
    if (other.m_size == 0)
        return;
    *this = uninitialised(other.m_size);
    std::memcpy(m_data, other.m_data, m_size);
}

PixelBuffer& PixelBuffer::operator=(const PixelBuffer& other) {
    if (this != &other)
        *this = PixelBuffer(other);
    return *this;
}

PixelBuffer::PixelBuffer(PixelBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)) {}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept {
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

PixelBuffer::~PixelBuffer() {
    release();
}

void PixelBuffer::release() noexcept {
    if (!m_data)
        return;
    std::uint8_t* data = std::exchange(m_data, nullptr);
    const std::size_t capacity = std::exchange(m_capacity, 0);
    m_size = 0;
    if (capacity >= kRecycleFrom) {
        Recycler& r = recycler();
        std::lock_guard lock(r.mutex);
        if (r.scopes > 0 && r.kept.size() < kMaxKept) {
            try {
                r.kept.push_back({data, capacity});
                return;
            } catch (const std::bad_alloc&) {
                // freed below
            }
        }
    }
    std::free(data);
}

bool PixelBuffer::operator==(const PixelBuffer& other) const {
    return m_size == other.m_size &&
           (m_size == 0 || std::memcmp(m_data, other.m_data, m_size) == 0);
}

PixelBufferRecycling::PixelBufferRecycling() {
    Recycler& r = recycler();
    std::lock_guard lock(r.mutex);
    ++r.scopes;
}

PixelBufferRecycling::~PixelBufferRecycling() {
    std::vector<Block> freed;
    {
        Recycler& r = recycler();
        std::lock_guard lock(r.mutex);
        if (--r.scopes == 0)
            freed.swap(r.kept);
    }
    for (const Block& b : freed)
        std::free(b.data);
}

} // namespace leafrun
