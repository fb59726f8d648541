#pragma once
// Recognises the document's pages in the background, so that their text is
// ready when the document is written. Plain C++.
//
// A page is known by its key: the entry's identity and the generation of
// its picture. Submitting a newer generation of a page drops what the queue
// held for the older one, and a recognition of an older generation that
// finishes late is thrown away, so a result is only ever given for the
// picture it was made from.
//
// Workers take the queued pages in order, each loading one page image,
// recognising it and letting it go before it takes the next: at most one
// image per worker is held. Every worker has its own recogniser, made by
// the factory on that worker. Finished results are kept as compact word
// lists; once they hold more than the memory limit, further results go to
// a spill file in the spill folder (created with mode 0600, removed with
// the queue). Nothing here blocks for long but the functions that say they
// wait.

#include "imaging/TIEBitmap.h"
#include "ocr/Recogniser.h"
#include "writers/PageText.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace leafrun {

struct OcrPageKey {
    std::uint64_t Id = 0;
    std::uint64_t Generation = 0;
    friend bool operator==(const OcrPageKey&, const OcrPageKey&) = default;
};

// Reads a page's image on a worker and gives its resolution; throws when
// the page cannot be read (the page then gets no text).
using OcrPageLoader = std::function<TIEBitmap(double& dpiX, double& dpiY)>;
// Makes one recogniser; called on the thread that will use it. May throw
// (OcrError): the pages it was made for then get no text.
using RecogniserFactory = std::function<std::unique_ptr<Recogniser>()>;

// Recognition workers from the LEAFRUN_OCR_THREADS text (null when it is
// not set) and the usable CPUs: the setting when it holds a number from 1
// to 64, else one less than `cpus`, at least 1 (the user-interface thread
// keeps a core).
int ocrWorkerCount(const char* threadsSetting, int cpus);
// The same for this process (writers/PagePipeline.h's usableCpuCount()).
int ocrWorkerCount();

// The compact form results are kept in, and back.
std::string packPageText(const PageText& text);
// Throws std::runtime_error on bytes that are not a packed text.
PageText unpackPageText(const std::string& bytes);

class OcrQueue {
public:
    enum class State { Unknown, Queued, Running, Done };

    struct Options {
        int Workers = 1;
        // Where the spill file goes; empty keeps every result in memory.
        std::string SpillFolder;
        std::size_t MemoryBytes = std::size_t(16) << 20;
    };

    // Starts the workers (at least one).
    OcrQueue(RecogniserFactory factory, Options options);
    // Drops the queued pages, waits for the recognitions running and
    // removes the spill file.
    ~OcrQueue();
    OcrQueue(const OcrQueue&) = delete;
    OcrQueue& operator=(const OcrQueue&) = delete;

    // A new factory (another language): every result and queued page is
    // dropped, recognitions running are thrown away when they end, and
    // recognisers made by the old factory are not used again.
    void setFactory(RecogniserFactory factory);
    // Drops every result and queued page, as setFactory without a change.
    void clear();

    // Queues `key` unless the queue holds that generation of the page
    // already (queued, running or done). An urgent page goes before the
    // others.
    void submit(OcrPageKey key, OcrPageLoader load, bool urgent = false);
    // Drops the pages whose identity is not in `ids` (they left the document).
    void retain(const std::vector<std::uint64_t>& ids);

    State state(OcrPageKey key) const;
    // The text of exactly that generation, or null while it is not done.
    std::shared_ptr<const PageText> result(OcrPageKey key) const;

    // The text of `key` for a writer that holds the page's image: the
    // result when it is done; while a worker recognises it, waits for it;
    // a page still queued or never submitted is recognised here, on the
    // calling thread, with `page`. Null when `cancel` (may be null) turned
    // true while waiting. Any thread.
    std::shared_ptr<const PageText> textNow(OcrPageKey key, const TIEBitmapView& page, double dpiX,
                                            double dpiY, const std::atomic<bool>* cancel);

    // How many of `keys` are done, after waiting up to `timeout` for all of
    // them to be.
    int waitForDone(const std::vector<OcrPageKey>& keys, std::chrono::milliseconds timeout) const;

    int workerCount() const { return static_cast<int>(m_workers.size()); }
    // For tests: the spill file ("" until a result went there) and the
    // bytes of results held in memory.
    std::string spillFileName() const;
    std::size_t memoryBytes() const;

private:
    struct Page {
        std::uint64_t Generation = 0;
        State Status = State::Queued;
        OcrPageLoader Load;
        std::uint64_t Epoch = 0; // of the recognition running
        bool Spilled = false;
        std::string Packed; // in memory
        std::int64_t Offset = 0, Length = 0;
    };
    struct Borrowed {
        std::unique_ptr<Recogniser> Engine;
        std::uint64_t Epoch = 0;
    };

    void work();
    // Stores a finished recognition when its page is still what it was.
    void finish(OcrPageKey key, std::uint64_t epoch, const PageText& text);
    PageText recogniseWith(Borrowed& recogniser, const TIEBitmapView& page, double dpiX,
                           double dpiY);
    void ensureRecogniser(Borrowed& recogniser);
    std::shared_ptr<const PageText> unpackLocked(const Page& page) const;
    bool spillLocked(Page& page, const std::string& packed);

    RecogniserFactory m_factory;
    std::uint64_t m_epoch = 1;
    Options m_options;
    mutable std::mutex m_mutex;
    std::condition_variable m_work;
    mutable std::condition_variable m_done;
    std::unordered_map<std::uint64_t, Page> m_pages;
    std::deque<std::uint64_t> m_order; // ids to take; stale ones are skipped
    std::vector<Borrowed> m_idle;      // recognisers for textNow
    std::size_t m_memory = 0;
    int m_spillFd = -1;
    bool m_spillFailed = false;
    std::string m_spillName;
    std::int64_t m_spillEnd = 0;
    bool m_stop = false;
    std::vector<std::thread> m_workers;
};

} // namespace leafrun
