#include "twaindsm/sane/SaneDevice.h"

#include <sane/saneopts.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include <sys/stat.h>

namespace leafrun::sanesource {
namespace {

using Clock = std::chrono::steady_clock;

int timeoutMs() {
    if (const char* text = std::getenv("LEAFRUN_SANE_TIMEOUT_MS")) {
        const long value = std::strtol(text, nullptr, 10);
        if (value > 0) {
            return static_cast<int>(value);
        }
    }
    return 90000;
}

// A request to the SANE thread and its completion.
struct Job {
    std::function<void()> work;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::atomic<std::uint64_t> activity{0};
};

// The one thread that makes SANE calls.
class SaneThread {
public:
    static SaneThread& instance() {
        static SaneThread thread;
        return thread;
    }

    ~SaneThread() {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable()) {
            if (m_wedged) {
                m_thread.detach();
            } else {
                m_thread.join();
            }
        }
    }

    bool wedged() const { return m_wedged; }

    // Lets the thread finish its jobs, exit SANE and end; the next run()
    // starts it again. Called on the application's thread, never while the
    // loader lock is held.
    void stop() {
        if (m_wedged) {
            return;
        }
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            if (!m_thread.joinable()) {
                return;
            }
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
        std::lock_guard<std::mutex> guard(m_mutex);
        m_quit = false;
    }

    // Runs work on the SANE thread and waits for it. cancelHandle, when
    // given, is cancelled on inactivity or when tick says so; returns false
    // when the job had to be abandoned.
    bool run(const std::shared_ptr<Job>& job, SANE_Handle cancelHandle, const WaitTick& tick,
             bool* userCancelled = nullptr, bool* hung = nullptr) {
        if (m_wedged) {
            return false;
        }
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            if (!m_thread.joinable()) {
                m_thread = std::thread([this] { loop(); });
            }
            m_jobs.push_back(job);
        }
        m_wake.notify_all();

        const auto limit = std::chrono::milliseconds(timeoutMs());
        // After sane_cancel the device gets a while longer to give up.
        const auto grace = std::max(limit, std::chrono::milliseconds(10000));
        auto lastActivity = Clock::now();
        bool cancelledForHang = false;
        std::uint64_t seen = 0;
        bool cancelSent = false;
        std::unique_lock<std::mutex> lock(job->mutex);
        while (!job->finished) {
            job->done.wait_for(lock, std::chrono::milliseconds(20));
            if (job->finished) {
                break;
            }
            const std::uint64_t now = job->activity.load();
            if (now != seen) {
                seen = now;
                lastActivity = Clock::now();
            }
            if (tick && !cancelSent) {
                lock.unlock();
                const bool goOn = tick(now);
                lock.lock();
                if (!goOn && cancelHandle != nullptr) {
                    if (userCancelled != nullptr) {
                        *userCancelled = true;
                    }
                    sane_cancel(cancelHandle);
                    cancelSent = true;
                    lastActivity = Clock::now();
                }
            }
            if (Clock::now() - lastActivity > (cancelSent ? grace : limit)) {
                if (cancelHandle != nullptr && !cancelSent) {
                    // The device hangs: sane_cancel may be called from any
                    // thread and makes a waiting sane_read return.
                    sane_cancel(cancelHandle);
                    cancelSent = true;
                    cancelledForHang = true;
                    lastActivity = Clock::now();
                    continue;
                }
                m_wedged = true;
                return false;
            }
        }
        if (hung != nullptr) {
            *hung = cancelledForHang;
        }
        return true;
    }

    // SANE library state, touched only on the SANE thread.
    bool initialised = false;
    std::string initialisedWith;
    int openDevices = 0;

private:
    SaneThread() = default;

    void loop() {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_quit || !m_jobs.empty(); });
                if (m_jobs.empty()) {
                    break;
                }
                job = m_jobs.front();
                m_jobs.pop_front();
            }
            job->work();
            {
                std::lock_guard<std::mutex> guard(job->mutex);
                job->finished = true;
            }
            job->done.notify_all();
        }
        if (initialised) {
            sane_exit();
            initialised = false;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Job>> m_jobs;
    std::thread m_thread;
    bool m_quit = false;
    std::atomic<bool> m_wedged{false};
};

// Runs a plain request; a hang marks the result as timed out.
SaneResult runSimple(const std::function<SaneResult()>& work, SANE_Handle cancelHandle = nullptr) {
    SaneThread& thread = SaneThread::instance();
    auto result = std::make_shared<SaneResult>();
    auto job = std::make_shared<Job>();
    job->work = [work, result] { *result = work(); };
    bool hung = false;
    if (!thread.run(job, cancelHandle, {}, nullptr, &hung) || hung) {
        SaneResult failed;
        failed.timedOut = true;
        failed.status = SANE_STATUS_IO_ERROR;
        return failed;
    }
    return *result;
}

// Names, sizes and times of the files in SANE's configuration folders (and
// their dll.d), so that a changed configuration is noticed.
std::string configSignature() {
    std::vector<std::string> folders;
    const char* variable = std::getenv("SANE_CONFIG_DIR");
    std::string list = variable != nullptr ? variable : ":";
    const bool defaults = list.empty() || list.back() == ':';
    std::size_t start = 0;
    while (start < list.size()) {
        const std::size_t colon = std::min(list.find(':', start), list.size());
        if (colon > start) {
            folders.push_back(list.substr(start, colon - start));
        }
        start = colon + 1;
    }
    if (defaults) {
        folders.emplace_back(".");
        folders.emplace_back("/etc/sane.d");
    }
    std::string signature;
    namespace fs = std::filesystem;
    for (const std::string& folder : folders) {
        for (const fs::path& dir : {fs::path(folder), fs::path(folder) / "dll.d"}) {
            std::error_code error;
            for (fs::directory_iterator it(dir, error), end; !error && it != end;
                 it.increment(error)) {
                struct stat info {};
                if (::stat(it->path().c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
                    signature += it->path().string() + '|' + std::to_string(info.st_size) + '|' +
                                 std::to_string(info.st_mtim.tv_sec) + '.' +
                                 std::to_string(info.st_mtim.tv_nsec) + '\n';
                }
            }
        }
    }
    return signature;
}

bool ensureInitialised(bool allowRestart) {
    SaneThread& thread = SaneThread::instance();
    const std::string signature = configSignature();
    if (thread.initialised && allowRestart && thread.openDevices == 0 &&
        signature != thread.initialisedWith) {
        sane_exit();
        thread.initialised = false;
    }
    if (!thread.initialised) {
        SANE_Int version = 0;
        if (sane_init(&version, nullptr) != SANE_STATUS_GOOD) {
            return false;
        }
        thread.initialised = true;
        thread.initialisedWith = signature;
    }
    return true;
}

std::string safe(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

} // namespace

double OptionInfo::wordValue(SANE_Word w) const {
    return type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : static_cast<double>(w);
}

double OptionInfo::number() const {
    return words.empty() ? 0.0 : wordValue(words.front());
}

SANE_Word OptionInfo::toWord(double value) const {
    if (type == SANE_TYPE_FIXED) {
        return SANE_FIX(value);
    }
    if (type == SANE_TYPE_BOOL) {
        return value != 0.0 ? SANE_TRUE : SANE_FALSE;
    }
    return static_cast<SANE_Word>(std::lround(value));
}

void releaseSane() {
    SaneThread& thread = SaneThread::instance();
    if (thread.openDevices == 0) {
        thread.stop();
    }
}

SaneResult listDevices(std::vector<DeviceInfo>& devices) {
    auto found = std::make_shared<std::vector<DeviceInfo>>();
    SaneResult result = runSimple([found] {
        SaneResult r;
        if (!ensureInitialised(true)) {
            r.status = SANE_STATUS_IO_ERROR;
            return r;
        }
        const SANE_Device** list = nullptr;
        r.status = sane_get_devices(&list, SANE_FALSE);
        if (r.status == SANE_STATUS_GOOD && list != nullptr) {
            for (const SANE_Device** d = list; *d != nullptr; ++d) {
                found->push_back(
                    {safe((*d)->name), safe((*d)->vendor), safe((*d)->model), safe((*d)->type)});
            }
        }
        return r;
    });
    devices = result.ok() ? *found : std::vector<DeviceInfo>{};
    return result;
}

std::unique_ptr<SaneDevice> SaneDevice::open(const std::string& name, SaneResult& result) {
    auto handle = std::make_shared<SANE_Handle>(nullptr);
    result = runSimple([name, handle] {
        SaneResult r;
        if (!ensureInitialised(false)) {
            r.status = SANE_STATUS_IO_ERROR;
            return r;
        }
        r.status = sane_open(name.c_str(), handle.get());
        if (r.status == SANE_STATUS_GOOD) {
            ++SaneThread::instance().openDevices;
        }
        return r;
    });
    if (!result.ok() || *handle == nullptr) {
        if (result.ok()) {
            result.status = SANE_STATUS_INVAL;
        }
        return nullptr;
    }
    std::unique_ptr<SaneDevice> device(new SaneDevice);
    device->m_handle = *handle;
    result = device->reload();
    if (!result.ok()) {
        return nullptr;
    }
    return device;
}

SaneDevice::~SaneDevice() {
    if (m_handle == nullptr || SaneThread::instance().wedged()) {
        return;
    }
    SANE_Handle handle = m_handle;
    runSimple([handle] {
        sane_cancel(handle);
        sane_close(handle);
        --SaneThread::instance().openDevices;
        return SaneResult{};
    });
}

const OptionInfo* SaneDevice::find(const std::string& name) const {
    for (const OptionInfo& option : m_options) {
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

SaneResult SaneDevice::reload() {
    auto options = std::make_shared<std::vector<OptionInfo>>();
    SANE_Handle handle = m_handle;
    SaneResult result = runSimple(
        [handle, options] {
            SaneResult r;
            SANE_Int count = 0;
            r.status = sane_control_option(handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr);
            if (r.status != SANE_STATUS_GOOD) {
                return r;
            }
            std::string group;
            for (SANE_Int i = 1; i < count; ++i) {
                const SANE_Option_Descriptor* d = sane_get_option_descriptor(handle, i);
                if (d == nullptr) {
                    continue;
                }
                if (d->type == SANE_TYPE_GROUP) {
                    group = safe(d->title);
                    continue;
                }
                OptionInfo o;
                o.index = i;
                o.name = safe(d->name);
                o.title = safe(d->title);
                o.description = safe(d->desc);
                o.group = group;
                o.type = d->type;
                o.unit = d->unit;
                o.size = d->size;
                o.cap = d->cap;
                o.constraint = d->constraint_type;
                if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range != nullptr) {
                    o.rangeMin = d->constraint.range->min;
                    o.rangeMax = d->constraint.range->max;
                    o.rangeQuant = d->constraint.range->quant;
                } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST &&
                           d->constraint.word_list != nullptr) {
                    const SANE_Word n = d->constraint.word_list[0];
                    o.wordList.assign(d->constraint.word_list + 1, d->constraint.word_list + 1 + n);
                } else if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST &&
                           d->constraint.string_list != nullptr) {
                    for (const SANE_String_Const* s = d->constraint.string_list; *s != nullptr;
                         ++s) {
                        o.stringList.emplace_back(*s);
                    }
                }
                const bool readable = SANE_OPTION_IS_ACTIVE(d->cap) &&
                                      (d->cap & SANE_CAP_SOFT_DETECT) != 0 && d->size > 0 &&
                                      o.hasValue();
                if (readable) {
                    std::vector<SANE_Word> buffer(static_cast<std::size_t>(d->size) / 4 + 2, 0);
                    if (sane_control_option(handle, i, SANE_ACTION_GET_VALUE, buffer.data(),
                                            nullptr) == SANE_STATUS_GOOD) {
                        if (d->type == SANE_TYPE_STRING) {
                            const char* text = reinterpret_cast<const char*>(buffer.data());
                            o.text.assign(text, strnlen(text, static_cast<std::size_t>(d->size)));
                        } else {
                            buffer.resize(static_cast<std::size_t>(
                                std::max<SANE_Int>(1, d->size / SANE_Int(sizeof(SANE_Word)))));
                            o.words = buffer;
                        }
                    }
                }
                options->push_back(std::move(o));
            }
            return r;
        },
        m_handle);
    if (result.ok()) {
        m_options = std::move(*options);
    }
    return result;
}

SaneResult SaneDevice::control(int index, SANE_Action action, void* value) {
    SANE_Handle handle = m_handle;
    SaneResult result = runSimple(
        [handle, index, action, value] {
            SaneResult r;
            r.status = sane_control_option(handle, index, action, value, &r.info);
            return r;
        },
        m_handle);
    if (!result.timedOut) {
        const SaneResult reloaded = reload();
        if (!reloaded.ok() && result.ok()) {
            return reloaded;
        }
    }
    return result;
}

SaneResult SaneDevice::setNumber(int index, double value) {
    for (const OptionInfo& option : m_options) {
        if (option.index == index) {
            std::vector<SANE_Word> words(
                static_cast<std::size_t>(std::max(1, option.size / int(sizeof(SANE_Word)))),
                option.toWord(value));
            return setWords(index, words);
        }
    }
    SaneResult r;
    r.status = SANE_STATUS_INVAL;
    return r;
}

SaneResult SaneDevice::setWords(int index, const std::vector<SANE_Word>& words) {
    std::vector<SANE_Word> copy = words;
    return control(index, SANE_ACTION_SET_VALUE, copy.data());
}

SaneResult SaneDevice::setText(int index, const std::string& text) {
    std::size_t size = text.size() + 1;
    for (const OptionInfo& option : m_options) {
        if (option.index == index) {
            size = std::max(size, static_cast<std::size_t>(option.size));
        }
    }
    std::vector<char> buffer(size, '\0');
    std::memcpy(buffer.data(), text.data(), text.size());
    return control(index, SANE_ACTION_SET_VALUE, buffer.data());
}

SaneResult SaneDevice::press(int index) {
    return control(index, SANE_ACTION_SET_VALUE, nullptr);
}

SaneResult SaneDevice::setAuto(int index) {
    return control(index, SANE_ACTION_SET_AUTO, nullptr);
}

SaneResult SaneDevice::startPage(PageGeometry& geometry) {
    SANE_Handle handle = m_handle;
    auto parameters = std::make_shared<SANE_Parameters>();
    SaneResult result = runSimple(
        [handle, parameters] {
            SaneResult r;
            r.status = sane_start(handle);
            if (r.status == SANE_STATUS_GOOD) {
                r.status = sane_get_parameters(handle, parameters.get());
            }
            return r;
        },
        m_handle);
    if (!result.ok()) {
        m_started = false;
        return result;
    }
    m_started = true;
    m_parameters = *parameters;
    geometry.width = parameters->pixels_per_line;
    geometry.height = parameters->lines;
    const bool singleChannel = parameters->format == SANE_FRAME_GRAY;
    if (singleChannel) {
        geometry.bitsPerPixel = parameters->depth == 1 ? 1 : 8;
    } else {
        geometry.bitsPerPixel = 24;
    }
    return result;
}

namespace {

// Reads one frame to its end.
SANE_Status readFrame(SANE_Handle handle, const SANE_Parameters& p, std::vector<std::uint8_t>& data,
                      std::atomic<std::uint64_t>& activity) {
    if (p.lines > 0 && p.bytes_per_line > 0) {
        data.reserve(static_cast<std::size_t>(p.lines) *
                     static_cast<std::size_t>(p.bytes_per_line));
    }
    std::vector<SANE_Byte> buffer(64 * 1024);
    for (;;) {
        SANE_Int length = 0;
        const SANE_Status status =
            sane_read(handle, buffer.data(), static_cast<SANE_Int>(buffer.size()), &length);
        if (status == SANE_STATUS_EOF) {
            return SANE_STATUS_GOOD;
        }
        if (status != SANE_STATUS_GOOD) {
            return status;
        }
        data.insert(data.end(), buffer.begin(), buffer.begin() + length);
        activity += static_cast<std::uint64_t>(length) + 1;
    }
}

std::uint8_t sample8(const std::uint8_t* row, int index, int depth) {
    switch (depth) {
    case 1:
        return (row[index / 8] & (0x80u >> (index % 8))) != 0 ? 255 : 0;
    case 16: {
        std::uint16_t v;
        std::memcpy(&v, row + 2 * index, 2);
        return static_cast<std::uint8_t>(v >> 8);
    }
    default:
        return row[index];
    }
}

} // namespace

bool assemblePage(const std::vector<std::pair<SANE_Parameters, std::vector<std::uint8_t>>>& frames,
                  ScannedPage& page) {
    if (frames.empty()) {
        return false;
    }
    const SANE_Parameters& first = frames.front().first;
    const int width = first.pixels_per_line;
    const int bpl = first.bytes_per_line;
    if (width <= 0 || bpl <= 0) {
        return false;
    }
    auto linesOf = [bpl](const std::vector<std::uint8_t>& data) {
        return static_cast<int>(data.size() / static_cast<std::size_t>(bpl));
    };
    page.width = width;
    if (first.format == SANE_FRAME_GRAY) {
        const auto& data = frames.front().second;
        const int height = linesOf(data);
        page.height = height;
        if (first.depth == 1) {
            // SANE line art has 1 = black; ours has 0 = black.
            page.bitsPerPixel = 1;
            const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
            page.rows.assign(rowBytes * static_cast<std::size_t>(height), 0);
            for (int y = 0; y < height; ++y) {
                const std::uint8_t* in = data.data() + static_cast<std::size_t>(y) * bpl;
                std::uint8_t* out = page.rows.data() + rowBytes * static_cast<std::size_t>(y);
                for (std::size_t i = 0; i < rowBytes; ++i) {
                    out[i] = static_cast<std::uint8_t>(~in[i]);
                }
                if (width % 8 != 0) {
                    out[rowBytes - 1] &= static_cast<std::uint8_t>(0xFF00u >> (width % 8));
                }
            }
        } else {
            page.bitsPerPixel = 8;
            page.rows.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
            for (int y = 0; y < height; ++y) {
                const std::uint8_t* in = data.data() + static_cast<std::size_t>(y) * bpl;
                for (int x = 0; x < width; ++x) {
                    page.rows[static_cast<std::size_t>(y) * width + x] =
                        sample8(in, x, first.depth);
                }
            }
        }
        return true;
    }
    page.bitsPerPixel = 24;
    if (first.format == SANE_FRAME_RGB) {
        const auto& data = frames.front().second;
        const int height = linesOf(data);
        page.height = height;
        page.rows.resize(static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* in = data.data() + static_cast<std::size_t>(y) * bpl;
            for (int i = 0; i < width * 3; ++i) {
                page.rows[static_cast<std::size_t>(y) * width * 3 + i] =
                    sample8(in, i, first.depth);
            }
        }
        return true;
    }
    // Three-pass colour: one frame per channel, in any order.
    int height = -1;
    for (const auto& [p, data] : frames) {
        if (p.pixels_per_line != width || p.bytes_per_line != bpl) {
            return false;
        }
        const int lines = linesOf(data);
        height = height < 0 ? lines : std::min(height, lines);
    }
    if (height < 0) {
        return false;
    }
    page.height = height;
    page.rows.assign(static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(height), 0);
    for (const auto& [p, data] : frames) {
        int channel = -1;
        if (p.format == SANE_FRAME_RED) {
            channel = 0;
        } else if (p.format == SANE_FRAME_GREEN) {
            channel = 1;
        } else if (p.format == SANE_FRAME_BLUE) {
            channel = 2;
        }
        if (channel < 0) {
            return false;
        }
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* in = data.data() + static_cast<std::size_t>(y) * bpl;
            for (int x = 0; x < width; ++x) {
                page.rows[(static_cast<std::size_t>(y) * width + x) * 3 + channel] =
                    sample8(in, x, p.depth);
            }
        }
    }
    return true;
}

SaneResult SaneDevice::readPage(ScannedPage& page, const WaitTick& tick) {
    SaneResult result;
    if (!m_started) {
        result.status = SANE_STATUS_INVAL;
        return result;
    }
    SANE_Handle handle = m_handle;
    const SANE_Parameters firstParameters = m_parameters;
    auto state = std::make_shared<std::pair<SaneResult, ScannedPage>>();
    auto job = std::make_shared<Job>();
    Job* raw = job.get();
    job->work = [handle, firstParameters, state, raw] {
        std::vector<std::pair<SANE_Parameters, std::vector<std::uint8_t>>> frames;
        SANE_Parameters p = firstParameters;
        for (;;) {
            std::vector<std::uint8_t> data;
            const SANE_Status status = readFrame(handle, p, data, raw->activity);
            if (status != SANE_STATUS_GOOD) {
                state->first.status = status;
                return;
            }
            frames.emplace_back(p, std::move(data));
            if (p.last_frame || frames.size() >= 3) {
                break;
            }
            SANE_Status next = sane_start(handle);
            if (next == SANE_STATUS_GOOD) {
                next = sane_get_parameters(handle, &p);
            }
            if (next != SANE_STATUS_GOOD) {
                state->first.status = next;
                return;
            }
            ++raw->activity;
        }
        if (!assemblePage(frames, state->second)) {
            state->first.status = SANE_STATUS_IO_ERROR;
        }
    };
    m_started = false;
    bool userCancelled = false;
    bool hung = false;
    if (!SaneThread::instance().run(job, m_handle, tick, &userCancelled, &hung)) {
        result.timedOut = true;
        result.status = SANE_STATUS_IO_ERROR;
        return result;
    }
    result = state->first;
    if (hung) {
        result.timedOut = true;
        result.status = SANE_STATUS_IO_ERROR;
        return result;
    }
    if (userCancelled) {
        // Cancelled is cancelled, even when the last bytes came in meanwhile.
        result.status = SANE_STATUS_CANCELLED;
    }
    if (result.ok()) {
        page = std::move(state->second);
    }
    return result;
}

void SaneDevice::stop() {
    m_started = false;
    SANE_Handle handle = m_handle;
    runSimple(
        [handle] {
            sane_cancel(handle);
            return SaneResult{};
        },
        m_handle);
}

void SaneDevice::cancelAsync() {
    if (m_handle != nullptr) {
        sane_cancel(m_handle);
    }
}

} // namespace leafrun::sanesource
