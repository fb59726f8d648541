#pragma once
// Runs a whole-document save on every usable core: the calling thread reads
// page n + 1 and writes page n - 1 while workers encode page n. Only the
// calling thread reads pages and writes, in page order, so the file's bytes
// are those of a one-thread run. Pages in flight are bounded by the workers
// and by a memory budget. Plain C++.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace leafrun {

// CPUs this process may run on: those of its affinity mask (taskset, a
// container's CPU set), else the machine's cores; at least 1.
int usableCpuCount();
// Worker threads for output from the LEAFRUN_THREADS text (null when it is
// not set) and the usable CPUs: the setting when it holds a number from 1
// up (at most 64), else `cpus` (at least 1). 1 runs everything on the
// calling thread, one page after the other.
int outputWorkerCount(const char* threadsSetting, int cpus);
// The same for this process: LEAFRUN_THREADS and usableCpuCount().
int outputWorkerCount();

// Memory the pages of a save may hold between being read and written,
// whatever the number of workers.
inline constexpr std::uint64_t kPageBudgetBytes = std::uint64_t(256) << 20;

// Which pages may be in flight under a memory budget. A page counts its
// image and its encoded data from being read until it is written (a freed
// image stays with the buffer recycler for the next page). What is not
// known yet is expected from the pages before: an image as large as the
// last one seen, encoded data in the proportion of the last page encoded
// (as large as its image until a page has been encoded). A page larger
// than the budget still goes: no other page is read while it is in flight.
class PageBudget {
public:
    explicit PageBudget(std::uint64_t bytes) : m_bytes(bytes) {}

    // Whether the next page may be read now: nothing is in flight, or the
    // page expected fits beside the pages in flight. While no image size is
    // known, pages go one at a time.
    bool admitsNext() const;
    // Page `index` has been read; no `imageBytes` when its image is read
    // later, with its encoding.
    void add(int index, std::optional<std::uint64_t> imageBytes);
    // Page `index` has been encoded: what it holds now.
    void encoded(int index, std::uint64_t imageBytes, std::uint64_t encodedBytes);
    // Page `index` has been written.
    void remove(int index);

    // Bytes the pages in flight hold, known or expected.
    std::uint64_t inFlightBytes() const;
    int inFlightPages() const { return static_cast<int>(m_pages.size()); }

private:
    struct Entry {
        int Index = 0;
        std::optional<std::uint64_t> Image; // none: not read yet
        std::optional<std::uint64_t> Encoded;
    };
    std::uint64_t expected(const Entry& page) const;

    std::uint64_t m_bytes;
    std::deque<Entry> m_pages;
    std::optional<std::uint64_t> m_lastImage; // of the last page seen
    // Encoded and image bytes of the last page encoded (0 / 0: none yet).
    std::uint64_t m_ratioEncoded = 0, m_ratioImage = 0;
};

// A page that failed while it was encoded. what() reads "page N: REASON"
// (N counted from 1); the original exception is nested in it.
class PageOutputError : public std::runtime_error {
public:
    PageOutputError(int index, const std::string& reason);
    // The page, counted from 0.
    int pageIndex() const { return m_index; }

private:
    int m_index;
};

// One page on its way through the pipeline; savers derive their own.
struct PipelinePage {
    virtual ~PipelinePage() = default;
    int Index = 0;
    // For the budget: the bytes of the page's image, set by Read (none when
    // Encode reads the image; it sets them then), and of what Encode leaves
    // to be written, set by Encode.
    std::optional<std::uint64_t> ImageBytes = 0;
    std::uint64_t EncodedBytes = 0;
};

struct PagePipelineSteps {
    // Calling thread, pages in order: the page's image and record.
    std::function<std::unique_ptr<PipelinePage>(int index)> Read;
    // Any thread: encodes the page (no access to the file or the
    // collection).
    std::function<void(PipelinePage& page)> Encode;
    // Calling thread, pages in order: writes the encoded page; false stops
    // the save after this page.
    std::function<bool(PipelinePage& page)> Write;
};

// Runs pages 0..count-1 through the steps with `workers` encoding threads;
// at most workers + 1 pages are read and not yet written, and no more than
// a PageBudget of `budgetBytes` admits. An exception of Read or Write stops
// the pipeline and is passed on as it is; one of Encode stops it when its
// page is due and is passed on as PageOutputError. Returns the number of
// pages written (Write returned, true or false).
int RunPagePipeline(int count, int workers, const PagePipelineSteps& steps,
                    std::uint64_t budgetBytes = kPageBudgetBytes);

} // namespace leafrun
