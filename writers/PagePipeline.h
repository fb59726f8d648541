#pragma once
// Runs a whole-document save on every core: the calling thread reads page
// n + 1 and writes page n - 1 while workers encode page n. Only the calling
// thread reads pages and writes, in page order, so the file's bytes are
// those of a one-thread run. Plain C++.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace leafrun {

// Worker threads for output: LEAFRUN_THREADS when it holds a number from 1
// up, else the machine's cores (at least 1). 1 runs everything on the
// calling thread, one page after the other.
int outputWorkerCount();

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
// at most workers + 1 pages are read and not yet written. An exception of
// Read or Write stops the pipeline and is passed on as it is; one of Encode
// stops it when its page is due and is passed on as PageOutputError.
// Returns the number of pages written (Write returned, true or false).
int RunPagePipeline(int count, int workers, const PagePipelineSteps& steps);

} // namespace leafrun
