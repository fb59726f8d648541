/*
 * Recognises pages on background threads and keeps the results as packed byte records, in memory
 * or in a spill file. A page goes from Queued to Running when a worker in work() or a caller of
 * textNow() claims it, and to Done in finish(), which stores the text only if the page entry still
 * matches. The page table, id queue, byte count and spill state are guarded by m_mutex, which is
 * released while images load and recognition runs. An epoch number, raised by setFactory() and
 * clear(), tells results and recognisers begun before such a reset from current ones.
 */
#include "ocr/OcrQueue.h"

#include "writers/PagePipeline.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <unordered_set>
#include <utility>

namespace leafrun {

// The whole setting must be a number: "8" gives 8, while "0", "65" and "4x" fall through to the
// CPU rule. There 4 CPUs give 3 workers, and 1 CPU gives max(1, 0) = 1.
int ocrWorkerCount(const char* threadsSetting, int cpus) {
    if (threadsSetting != nullptr && *threadsSetting != '\0') {
        char* end = nullptr;
        // strtol reports overflow only through errno, so an old value must be cleared first.
        errno = 0;
        const long value = std::strtol(threadsSetting, &end, 10);
        if (errno == 0 && end != threadsSetting && *end == '\0' && value >= 1 && value <= 64)
            return static_cast<int>(value);
    }
    return std::max(1, cpus - 1);
}

int ocrWorkerCount() {
    return ocrWorkerCount(std::getenv("LEAFRUN_OCR_THREADS"), usableCpuCount());
}

// ---- Packed texts ---------------------------------------------------------------

namespace {

constexpr char kMagic[4] = {'L', 'R', 'T', '1'};

// Appends the value's bytes as they lie in memory, so a record is readable only where byte order
// and type sizes are the same. Reader::get must be called with the same type.
template <class T> void put(std::string& out, T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

void putText(std::string& out, const std::string& text) {
    put<std::uint32_t>(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

// Walks a packed record from front to back. It keeps a reference to the bytes, so the string must
// outlive the reader.
class Reader {
public:
    Reader(const std::string& bytes, std::size_t at) : m_bytes(bytes), m_at(at) {}
    template <class T> T get() {
        need(sizeof(T));
        T value;
        std::memcpy(&value, m_bytes.data() + m_at, sizeof(T));
        m_at += sizeof(T);
        return value;
    }
    std::string text() {
        const std::size_t size = get<std::uint32_t>();
        need(size);
        std::string out = m_bytes.substr(m_at, size);
        m_at += size;
        return out;
    }
    bool atEnd() const { return m_at == m_bytes.size(); }

private:
    // m_at never passes the end, because it moves only after this check and starts behind a magic
    // already found present. The subtraction therefore cannot wrap, whereas adding `size` to m_at
    // could.
    void need(std::size_t size) const {
        if (m_bytes.size() - m_at < size)
            throw std::runtime_error("recognised text record is cut short");
    }
    const std::string& m_bytes;
    std::size_t m_at;
};

} // namespace

// Counts and text lengths precede what they count, so unpackPageText needs no separators. A page
// without lines or reason takes 4 + 1 + 4 + 4 = 13 bytes; a line adds 36, and a word "ab" adds 6 +
// 16 + 4 = 26. Any change in field order or type must be made in both functions.
std::string packPageText(const PageText& text) {
    std::string out(kMagic, sizeof(kMagic));
    put<std::uint8_t>(out, text.Failed ? 1 : 0);
    putText(out, text.Reason);
    put<std::uint32_t>(out, static_cast<std::uint32_t>(text.Lines.size()));
    for (const TextLine& line : text.Lines) {
        for (int v : {line.Left, line.Top, line.Right, line.Bottom})
            put<std::int32_t>(out, v);
        put<double>(out, line.BaselineY);
        put<double>(out, line.BaselineSlope);
        put<std::uint32_t>(out, static_cast<std::uint32_t>(line.Words.size()));
        for (const TextWord& word : line.Words) {
            putText(out, word.Text);
            for (int v : {word.Left, word.Top, word.Right, word.Bottom})
                put<std::int32_t>(out, v);
            put<float>(out, word.Confidence);
        }
    }
    return out;
}

PageText unpackPageText(const std::string& bytes) {
    if (bytes.size() < sizeof(kMagic) || bytes.compare(0, sizeof(kMagic), kMagic, 4) != 0)
        throw std::runtime_error("not a recognised text record");
    Reader in(bytes, sizeof(kMagic));
    PageText text;
    text.Failed = in.get<std::uint8_t>() != 0;
    text.Reason = in.text();
    const std::uint32_t lines = in.get<std::uint32_t>();
    // Nothing is reserved from the stored counts: a wrong count ends in Reader's exception once
    // the bytes run out, not in a huge allocation.
    for (std::uint32_t i = 0; i < lines; ++i) {
        TextLine line;
        line.Left = in.get<std::int32_t>();
        line.Top = in.get<std::int32_t>();
        line.Right = in.get<std::int32_t>();
        line.Bottom = in.get<std::int32_t>();
        line.BaselineY = in.get<double>();
        line.BaselineSlope = in.get<double>();
        const std::uint32_t words = in.get<std::uint32_t>();
        for (std::uint32_t k = 0; k < words; ++k) {
            TextWord word;
            word.Text = in.text();
            word.Left = in.get<std::int32_t>();
            word.Top = in.get<std::int32_t>();
            word.Right = in.get<std::int32_t>();
            word.Bottom = in.get<std::int32_t>();
            word.Confidence = in.get<float>();
            line.Words.push_back(std::move(word));
        }
        text.Lines.push_back(std::move(line));
    }
    // Leftover bytes mean the counts and the contents disagree, so the record is refused as a
    // whole.
    if (!in.atEnd())
        throw std::runtime_error("recognised text record has bytes left over");
    return text;
}

// ---- Queue ----------------------------------------------------------------------

OcrQueue::OcrQueue(RecogniserFactory factory, Options options)
    : m_factory(std::move(factory)), m_options(std::move(options)) {
    const int workers = std::max(1, m_options.Workers);
    m_workers.reserve(static_cast<std::size_t>(workers));
    // The threads start in the constructor's body, when all members are already initialised, since
    // work() uses them at once.
    for (int i = 0; i < workers; ++i)
        m_workers.emplace_back([this] { work(); });
}

OcrQueue::~OcrQueue() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the lock so that a worker cannot test m_stop, miss the notification and then
        // sleep for good.
        m_stop = true;
        m_order.clear();
    }
    m_work.notify_all();
    m_done.notify_all();
    // Joining comes before the spill file is closed, because a worker ending its last page may
    // still write to it in finish().
    for (std::thread& worker : m_workers)
        worker.join();
    if (m_spillFd >= 0) {
        ::close(m_spillFd);
        ::unlink(m_spillName.c_str());
    }
}

void OcrQueue::setFactory(RecogniserFactory factory) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_factory = std::move(factory);
    // Running recognitions carry the old epoch, so finish() will discard them, and
    // ensureRecogniser() will replace engines made before this point.
    ++m_epoch;
    m_pages.clear();
    m_order.clear();
    m_idle.clear();
    m_memory = 0;
    m_done.notify_all();
}

void OcrQueue::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_epoch;
    m_pages.clear();
    m_order.clear();
    m_memory = 0;
    // Wakes callers of textNow() waiting for a page that has just vanished; they look it up again
    // and recognise it themselves.
    m_done.notify_all();
}

void OcrQueue::submit(OcrPageKey key, OcrPageLoader load, bool urgent) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_pages.find(key.Id);
        if (it != m_pages.end()) {
            if (it->second.Generation == key.Generation) {
                // The id now stands in the queue twice. The first copy taken makes the page
                // Running, and work() skips the other because the page is no longer Queued.
                if (urgent && it->second.Status == State::Queued)
                    m_order.push_front(key.Id);
                return;
            }
            // m_memory counts only packed bytes held in memory. A page not yet done has an empty
            // Packed and subtracts 0.
            if (!it->second.Spilled)
                m_memory -= it->second.Packed.size();
            m_pages.erase(it);
        }
        Page page;
        page.Generation = key.Generation;
        page.Load = std::move(load);
        m_pages.emplace(key.Id, std::move(page));
        if (urgent)
            m_order.push_front(key.Id);
        else
            m_order.push_back(key.Id);
    }
    m_work.notify_one();
}

// Ids of dropped pages stay in m_order and are skipped when work() finds no entry for them. A
// recognition already running goes on, but finish() has nowhere to store it.
void OcrQueue::retain(const std::vector<std::uint64_t>& ids) {
    const std::unordered_set<std::uint64_t> keep(ids.begin(), ids.end());
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_pages.begin(); it != m_pages.end();) {
        if (keep.count(it->first) != 0) {
            ++it;
            continue;
        }
        if (!it->second.Spilled)
            m_memory -= it->second.Packed.size();
        it = m_pages.erase(it);
    }
}

OcrQueue::State OcrQueue::state(OcrPageKey key) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_pages.find(key.Id);
    if (it == m_pages.end() || it->second.Generation != key.Generation)
        return State::Unknown;
    return it->second.Status;
}

std::shared_ptr<const PageText> OcrQueue::result(OcrPageKey key) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_pages.find(key.Id);
    if (it == m_pages.end() || it->second.Generation != key.Generation ||
        it->second.Status != State::Done)
        return nullptr;
    return unpackLocked(it->second);
}

// The caller holds m_mutex. Each call unpacks a new copy, and a record that cannot be read becomes
// a failed text with the reason instead of an exception.
std::shared_ptr<const PageText> OcrQueue::unpackLocked(const Page& page) const {
    try {
        if (!page.Spilled)
            return std::make_shared<const PageText>(unpackPageText(page.Packed));
        std::string bytes(static_cast<std::size_t>(page.Length), '\0');
        const ssize_t got = ::pread(m_spillFd, bytes.data(), bytes.size(), page.Offset);
        if (got != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("the spilled text could not be read back");
        return std::make_shared<const PageText>(unpackPageText(bytes));
    } catch (const std::exception& error) {
        auto failed = std::make_shared<PageText>();
        failed->Failed = true;
        failed->Reason = error.what();
        return failed;
    }
}

// Returns false when the record did not go to the file; the caller then keeps it in memory, even
// above the limit. The caller holds m_mutex.
bool OcrQueue::spillLocked(Page& page, const std::string& packed) {
    if (m_options.SpillFolder.empty() || m_spillFailed)
        return false;
    if (m_spillFd < 0) {
        // mkstemp writes the final name over the X's in place, and that name is kept for the
        // destructor to unlink.
        std::string name = m_options.SpillFolder + "/leafrun-text-XXXXXX";
        const int fd = ::mkstemp(name.data());
        if (fd < 0) {
            // A file that could not be created is not tried again for the life of the queue.
            m_spillFailed = true;
            return false;
        }
        ::fchmod(fd, S_IRUSR | S_IWUSR);
        m_spillFd = fd;
        m_spillName = name;
    }
    const ssize_t wrote = ::pwrite(m_spillFd, packed.data(), packed.size(), m_spillEnd);
    if (wrote != static_cast<ssize_t>(packed.size()))
        return false; // kept in memory instead
    page.Spilled = true;
    page.Offset = m_spillEnd;
    page.Length = static_cast<std::int64_t>(packed.size());
    // The end moves only after a complete write, so the next record overwrites whatever a short
    // write left behind.
    m_spillEnd += page.Length;
    return true;
}

// Must be called without m_mutex, which it takes itself; packing is done before that to keep the
// lock short.
void OcrQueue::finish(OcrPageKey key, std::uint64_t epoch, const PageText& text) {
    std::string packed = packPageText(text);
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_pages.find(key.Id);
    // The entry may have been dropped, replaced or reset during recognition. If clear() raised the
    // epoch from 1 to 2 and the same key was submitted and taken again, the late result still
    // carries 1 and is ignored.
    if (it == m_pages.end() || it->second.Generation != key.Generation ||
        it->second.Status != State::Running || it->second.Epoch != epoch || epoch != m_epoch)
        return;
    Page& page = it->second;
    page.Status = State::Done;
    // Frees whatever the loader captured, as a finished page is not loaded again.
    page.Load = nullptr;
    // With a limit of 1000 bytes and 900 held, a record of 200 is spilled, yet a later one of 80
    // still fits in memory.
    if (m_memory + packed.size() <= m_options.MemoryBytes || !spillLocked(page, packed)) {
        m_memory += packed.size();
        page.Packed = std::move(packed);
    }
    m_done.notify_all();
}

void OcrQueue::ensureRecogniser(Borrowed& recogniser) {
    RecogniserFactory factory;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (recogniser.Engine && recogniser.Epoch == m_epoch)
            return;
        // The factory is copied so that it can run without the lock. The epoch is noted along with
        // it: if setFactory() comes in between, the engine counts as outdated at its next use.
        factory = m_factory;
        recogniser.Epoch = m_epoch;
    }
    // The old engine goes before the new one is made, so the two are not held together. If the
    // factory throws, Engine stays null and the next page tries again.
    recogniser.Engine.reset();
    if (factory)
        recogniser.Engine = factory();
    if (!recogniser.Engine)
        throw OcrError("no text recogniser could be made");
}

// Turns every exception into a failed text, so the page still reaches Done and those waiting for
// it are released.
PageText OcrQueue::recogniseWith(Borrowed& recogniser, const TIEBitmapView& page, double dpiX,
                                 double dpiY) {
    try {
        ensureRecogniser(recogniser);
        return recogniser.Engine->recognise(page, dpiX, dpiY);
    } catch (const std::exception& error) {
        PageText failed;
        failed.Failed = true;
        failed.Reason = error.what();
        return failed;
    } catch (...) {
        PageText failed;
        failed.Failed = true;
        failed.Reason = "unknown error";
        return failed;
    }
}

void OcrQueue::work() {
    // Kept across pages, so the worker makes a new engine only when the epoch has changed or the
    // last attempt gave none.
    Borrowed recogniser;
    for (;;) {
        OcrPageKey key;
        OcrPageLoader load;
        std::uint64_t epoch = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            for (;;) {
                if (m_stop)
                    return;
                bool taken = false;
                while (!m_order.empty() && !taken) {
                    const std::uint64_t id = m_order.front();
                    m_order.pop_front();
                    auto it = m_pages.find(id);
                    if (it == m_pages.end() || it->second.Status != State::Queued)
                        continue;
                    it->second.Status = State::Running;
                    it->second.Epoch = m_epoch;
                    key = {id, it->second.Generation};
                    // Copied, because the page entry may be erased while the loader runs without
                    // the lock.
                    load = it->second.Load;
                    epoch = m_epoch;
                    taken = true;
                }
                if (taken)
                    break;
                m_work.wait(lock);
            }
        }
        // The image lives only in this scope: it goes before the next page
        // is taken.
        PageText text;
        try {
            double dpiX = 0, dpiY = 0;
            const TIEBitmap image = load(dpiX, dpiY);
            text = recogniseWith(recogniser, image, dpiX, dpiY);
        } catch (const std::exception& error) {
            text.Failed = true;
            text.Reason = error.what();
        }
        finish(key, epoch, text);
    }
}

std::shared_ptr<const PageText> OcrQueue::textNow(OcrPageKey key, const TIEBitmapView& page,
                                                  double dpiX, double dpiY,
                                                  const std::atomic<bool>* cancel) {
    std::uint64_t epoch = 0;
    bool keep = true;
    Borrowed recogniser;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Each pass looks the page up afresh, since the entry may have been dropped or replaced
        // during the wait.
        for (;;) {
            if (cancel != nullptr && cancel->load())
                return nullptr;
            auto it = m_pages.find(key.Id);
            if (it == m_pages.end() || it->second.Generation < key.Generation) {
                if (it != m_pages.end() && !it->second.Spilled)
                    m_memory -= it->second.Packed.size();
                Page fresh;
                fresh.Generation = key.Generation;
                // The fresh entry is Queued but not put in m_order. It is claimed further down
                // under the same lock, so no worker can take it in between.
                it = m_pages.insert_or_assign(key.Id, std::move(fresh)).first;
            } else if (it->second.Generation > key.Generation) {
                keep = false; // the writer's picture is an old one: nothing to keep
                epoch = m_epoch;
                break;
            }
            Page& known = it->second;
            if (known.Status == State::Done)
                return unpackLocked(known);
            if (known.Status == State::Queued) {
                // Claims the page for this thread; a worker that later meets its id in the queue
                // passes over it.
                known.Status = State::Running;
                known.Epoch = m_epoch;
                epoch = m_epoch;
                break;
            }
            // The wait is cut into 50 ms steps because setting `cancel` signals nothing, and
            // neither does retain() when it drops a page.
            m_done.wait_for(lock, std::chrono::milliseconds(50));
        }
        if (!m_idle.empty()) {
            recogniser = std::move(m_idle.back());
            m_idle.pop_back();
        }
    }
    auto text = std::make_shared<const PageText>(recogniseWith(recogniser, page, dpiX, dpiY));
    if (keep)
        finish(key, epoch, *text);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only an engine of the current epoch goes back for reuse. An outdated one is destroyed on
    // return, after the lock is released, because it was declared before the lock.
    if (recogniser.Engine && recogniser.Epoch == m_epoch)
        m_idle.push_back(std::move(recogniser));
    return text;
}

int OcrQueue::waitForDone(const std::vector<OcrPageKey>& keys,
                          std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto count = [&] {
        int done = 0;
        for (const OcrPageKey& key : keys) {
            auto it = m_pages.find(key.Id);
            if (it != m_pages.end() && it->second.Generation == key.Generation &&
                it->second.Status == State::Done)
                ++done;
        }
        return done;
    };
    // A key that was dropped or has another generation never counts as done, so it holds the wait
    // until the timeout. An empty list returns 0 at once.
    m_done.wait_for(lock, timeout, [&] { return m_stop || count() == int(keys.size()); });
    return count();
}

std::string OcrQueue::spillFileName() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_spillName;
}

std::size_t OcrQueue::memoryBytes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_memory;
}

} // namespace leafrun
