#include "writers/PagePipeline.h"

#include "imaging/PixelBuffer.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef __linux__
#include <sched.h>
#endif

namespace leafrun {

int usableCpuCount() {
#ifdef __linux__
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) == 0 && CPU_COUNT(&mask) > 0)
        return CPU_COUNT(&mask);
#endif
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(cores);
}

int outputWorkerCount(const char* threadsSetting, int cpus) {
    if (threadsSetting) {
        char* end = nullptr;
        const long n = std::strtol(threadsSetting, &end, 10);
        if (end != threadsSetting && *end == '\0' && n >= 1)
            return n > 64 ? 64 : static_cast<int>(n);
    }
    return std::max(cpus, 1);
}

int outputWorkerCount() {
    return outputWorkerCount(std::getenv("LEAFRUN_THREADS"), usableCpuCount());
}

std::uint64_t PageBudget::expected(const Entry& page) const {
    const std::uint64_t image = page.Image.value_or(m_lastImage.value_or(0));
    if (page.Encoded)
        return image + *page.Encoded;
    if (m_ratioImage == 0)
        return 2 * image;
    return image + static_cast<std::uint64_t>(double(image) * double(m_ratioEncoded) /
                                              double(m_ratioImage));
}

bool PageBudget::admitsNext() const {
    if (m_pages.empty())
        return true;
    if (!m_lastImage)
        return false;
    return inFlightBytes() + expected(Entry()) <= m_bytes;
}

void PageBudget::add(int index, std::optional<std::uint64_t> imageBytes) {
    m_pages.push_back(Entry{index, imageBytes, std::nullopt});
    if (imageBytes)
        m_lastImage = imageBytes;
}

void PageBudget::encoded(int index, std::uint64_t imageBytes, std::uint64_t encodedBytes) {
    const auto page = std::find_if(m_pages.begin(), m_pages.end(),
                                   [index](const Entry& e) { return e.Index == index; });
    if (page == m_pages.end())
        return;
    if (!page->Image)
        m_lastImage = imageBytes; // read with its encoding: first seen now
    page->Image = imageBytes;
    page->Encoded = encodedBytes;
    if (imageBytes != 0) {
        m_ratioImage = imageBytes;
        m_ratioEncoded = encodedBytes;
    }
}

void PageBudget::remove(int index) {
    const auto page = std::find_if(m_pages.begin(), m_pages.end(),
                                   [index](const Entry& e) { return e.Index == index; });
    if (page != m_pages.end())
        m_pages.erase(page);
}

std::uint64_t PageBudget::inFlightBytes() const {
    std::uint64_t total = 0;
    for (const Entry& page : m_pages)
        total += expected(page);
    return total;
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
    bool Counted = false; // its encoded size is in the budget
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

    // Tells the budget what the pages encoded since the last call hold.
    void countEncoded(std::deque<std::unique_ptr<Slot>>& slots, PageBudget& budget) {
        std::lock_guard lock(m_mutex);
        for (const std::unique_ptr<Slot>& slot : slots)
            if (slot->Encoded && !slot->Counted) {
                // A page that failed stops the save when it is due; it
                // tells nothing of the pages after it.
                if (!slot->Error)
                    budget.encoded(slot->Page->Index, slot->Page->ImageBytes.value_or(0),
                                   slot->Page->EncodedBytes);
                slot->Counted = true;
            }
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

int RunPagePipeline(int count, int workers, const PagePipelineSteps& steps,
                    std::uint64_t budgetBytes) {
    keepBigBlocksMapped();
    // Each page's buffers go to the next page rather than back to the kernel.
    const PixelBufferRecycling recycling;
    if (workers <= 1 || count <= 1)
        return runOnOneThread(count, steps);

    // Declared before the workers so that they are joined before the pages
    // they may still be encoding go away.
    std::deque<std::unique_ptr<Slot>> inFlight;
    PageBudget budget(budgetBytes);
    Workers pool(workers, steps.Encode);
    int nextRead = 0;
    for (int next = 0; next < count; ++next) {
        pool.countEncoded(inFlight, budget);
        while (nextRead < count && nextRead - next < workers + 1 && budget.admitsNext()) {
            auto slot = std::make_unique<Slot>();
            slot->Page = steps.Read(nextRead);
            slot->Page->Index = nextRead;
            budget.add(nextRead, slot->Page->ImageBytes);
            inFlight.push_back(std::move(slot));
            pool.submit(*inFlight.back());
            ++nextRead;
        }
        Slot& due = *inFlight.front();
        pool.waitFor(due);
        // What the page held teaches the budget before the page goes.
        pool.countEncoded(inFlight, budget);
        if (due.Error)
            rethrowForPage(next, due.Error);
        const bool more = steps.Write(*due.Page);
        budget.remove(next);
        inFlight.pop_front();
        if (!more)
            return next + 1;
    }
    return count;
}

} // namespace leafrun
