#include "writers/PagePipeline.h"

#include "imaging/PixelBuffer.h"

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace leafrun {

int outputWorkerCount() {
    if (const char* text = std::getenv("LEAFRUN_THREADS")) {
        char* end = nullptr;
        const long n = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && n >= 1)
            return n > 64 ? 64 : static_cast<int>(n);
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(cores);
}

PageOutputError::PageOutputError(int index, const std::string& reason)
    : std::runtime_error("page " + std::to_string(index + 1) + ": " + reason), m_index(index) {}

namespace {

[[noreturn]] void rethrowForPage(int index, const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const PageOutputError&) {
        throw;
    } catch (const std::exception& e) {
        std::throw_with_nested(PageOutputError(index, e.what()));
    } catch (...) {
        std::throw_with_nested(PageOutputError(index, "unknown error"));
    }
}

struct Slot {
    std::unique_ptr<PipelinePage> Page;
    bool Encoded = false;
    std::exception_ptr Error;
};

// The worker threads and the queue of pages waiting to be encoded.
class Workers {
public:
    Workers(int count, const std::function<void(PipelinePage&)>& encode) : m_encode(encode) {
        m_threads.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this] { work(); });
    }
    ~Workers() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
            m_todo.clear();
        }
        m_wake.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }

    void submit(Slot& slot) {
        {
            std::lock_guard lock(m_mutex);
            m_todo.push_back(&slot);
        }
        m_wake.notify_one();
    }

    void waitFor(Slot& slot) {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [&] { return slot.Encoded; });
    }

private:
    void work() {
        for (;;) {
            Slot* slot = nullptr;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return m_stop || !m_todo.empty(); });
                if (m_stop)
                    return;
                slot = m_todo.front();
                m_todo.pop_front();
            }
            std::exception_ptr error;
            try {
                m_encode(*slot->Page);
            } catch (...) {
                error = std::current_exception();
            }
            {
                std::lock_guard lock(m_mutex);
                slot->Error = error;
                slot->Encoded = true;
            }
            m_done.notify_all();
        }
    }

    const std::function<void(PipelinePage&)>& m_encode;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    std::deque<Slot*> m_todo;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

int runOnOneThread(int count, const PagePipelineSteps& steps) {
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<PipelinePage> page = steps.Read(i);
        page->Index = i;
        try {
            steps.Encode(*page);
        } catch (...) {
            rethrowForPage(i, std::current_exception());
        }
        if (!steps.Write(*page))
            return i + 1;
    }
    return count;
}

} // namespace

namespace {

// glibc raises its mapping threshold to the size of the first big block
// freed; after that, a page's encoded data (13 MB for a colour page in LZW)
// comes from the worker thread's heap and stays there, resident, once
// freed. A fixed threshold hands such blocks back to the kernel. Fixing it
// also fixes the heap trim threshold, at a small 128 KiB that would hand
// smaller blocks back and forth; it is set to twice the mapping threshold,
// as glibc's own sliding rule would.
void keepBigBlocksMapped() {
#ifdef __GLIBC__
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 4 << 20);
        mallopt(M_TRIM_THRESHOLD, 8 << 20);
    });
#endif
}

} // namespace

int RunPagePipeline(int count, int workers, const PagePipelineSteps& steps) {
    keepBigBlocksMapped();
    // Each page's buffers go to the next page rather than back to the kernel.
    const PixelBufferRecycling recycling;
    if (workers <= 1 || count <= 1)
        return runOnOneThread(count, steps);

    // Declared before the workers so that they are joined before the pages
    // they may still be encoding go away.
    std::deque<std::unique_ptr<Slot>> inFlight;
    Workers pool(workers, steps.Encode);
    int nextRead = 0;
    for (int next = 0; next < count; ++next) {
        while (nextRead < count && nextRead - next < workers + 1) {
            auto slot = std::make_unique<Slot>();
            slot->Page = steps.Read(nextRead);
            slot->Page->Index = nextRead;
            inFlight.push_back(std::move(slot));
            pool.submit(*inFlight.back());
            ++nextRead;
        }
        Slot& due = *inFlight.front();
        pool.waitFor(due);
        if (due.Error)
            rethrowForPage(next, due.Error);
        const bool more = steps.Write(*due.Page);
        inFlight.pop_front();
        if (!more)
            return next + 1;
    }
    return count;
}

} // namespace leafrun
