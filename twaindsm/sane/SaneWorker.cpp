// leafrun-sane-worker: the one process that loads libsane and the scanner
// backends for the SANE bridge. It finds its socket on descriptor 3, greets
// with Hello and then answers one request at a time (WorkerProtocol.h). A
// backend that crashes or hangs takes only this process down; the bridge
// sees the socket close or the time run out and ends it.

#include "twaindsm/sane/WorkerProtocol.h"

#include <sane/sane.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

// SANE's thread helper (sanei_thread, built into many backends, the test
// device's among them) lets its reader threads be cancelled anywhere, and
// sane_cancel cancels them. A cancel that lands inside malloc leaves the
// heap's lock taken; the thread's own exit then waits for that lock, and
// sane_cancel waits for the thread, for ever. The backends' calls reach this
// definition (the worker exports it) instead of the C library's: their
// threads stop only at cancellation points (read, write, sleep, ...).
extern "C" __attribute__((visibility("default"))) int pthread_setcanceltype(int type,
                                                                            int* oldtype) {
    using SetCancelType = int (*)(int, int*);
    // RTLD_NEXT looks past the worker's own definition; a plain lookup would find this function
    // again and recurse without end. The lookup is done once.
    static const auto real =
        reinterpret_cast<SetCancelType>(::dlsym(RTLD_NEXT, "pthread_setcanceltype"));
    // The pthread functions return their error number and do not set errno, so callers see an
    // ordinary failure.
    if (real == nullptr) {
        return ENOSYS;
    }
    // Only a request for asynchronous cancelling is changed. Other types pass through, and oldtype
    // receives what the C library reports.
    return real(type == PTHREAD_CANCEL_ASYNCHRONOUS ? PTHREAD_CANCEL_DEFERRED : type, oldtype);
}

namespace leafrun::saneworker {
namespace {

using Clock = std::chrono::steady_clock;
using Frames = std::vector<std::pair<SANE_Parameters, std::vector<std::uint8_t>>>;

// These four hold the worker's whole session. A null g_handle means that no device is open, which
// handle checks before it lets a device request through. g_parameters is filled by start and read
// by readPage, so a Start has to come before each Read.
int g_socket = kWorkerFd;
SANE_Handle g_handle = nullptr;
bool g_initialised = false;
SANE_Parameters g_parameters{};

// Backends may leave texts null; an empty string keeps the field's place in the reply.
std::string safe(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

// Puts the status word first and the rest behind it, so the bridge can read the outcome the same
// way for each request.
void reply(SANE_Status status, const Writer& rest = {}) {
    Writer w;
    w.word(status);
    std::vector<std::uint8_t> bytes = w.bytes();
    bytes.insert(bytes.end(), rest.bytes().begin(), rest.bytes().end());
    if (!send(g_socket, Type::Reply, bytes)) {
        // _exit skips exit handlers and static destructors, so no backend code runs that could
        // hold up the end of the process.
        _exit(0); // the bridge is gone
    }
}

bool ensureInitialised() {
    // SANE is started by the first List or Open, not at launch, so the Hello never waits for it. A
    // failed start leaves the flag false and the next request tries again.
    if (!g_initialised) {
        SANE_Int version = 0;
        if (sane_init(&version, nullptr) != SANE_STATUS_GOOD) {
            return false;
        }
        g_initialised = true;
    }
    return true;
}

void listDevices() {
    if (!ensureInitialised()) {
        reply(SANE_STATUS_IO_ERROR);
        return;
    }
    const SANE_Device** list = nullptr;
    // SANE_FALSE asks for network devices too, not just local ones.
    const SANE_Status status = sane_get_devices(&list, SANE_FALSE);
    Writer w;
    std::vector<std::string> fields;
    if (status == SANE_STATUS_GOOD && list != nullptr) {
        for (const SANE_Device** d = list; *d != nullptr; ++d) {
            // Four texts per device go into one flat list, so two devices make eight entries. A
            // missing text must still take its place, or all later fields would shift.
            for (const char* field : {(*d)->name, (*d)->vendor, (*d)->model, (*d)->type}) {
                fields.push_back(safe(field));
            }
        }
    }
    w.texts(fields);
    reply(status, w);
}

void openDevice(Reader& in) {
    const std::string name = in.text();
    // One device at a time: a second Open is refused as busy and leaves the open one untouched.
    if (g_handle != nullptr || !ensureInitialised()) {
        reply(g_handle != nullptr ? SANE_STATUS_DEVICE_BUSY : SANE_STATUS_IO_ERROR);
        return;
    }
    SANE_Handle handle = nullptr;
    SANE_Status status = sane_open(name.c_str(), &handle);
    // Success with a null handle is turned into a failure, because g_handle uses null for "nothing
    // open".
    if (status == SANE_STATUS_GOOD && handle == nullptr) {
        status = SANE_STATUS_INVAL;
    }
    if (status == SANE_STATUS_GOOD) {
        g_handle = handle;
    }
    reply(status);
}

void describeOptions() {
    SANE_Int count = 0;
    const SANE_Status status =
        sane_control_option(g_handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr);
    if (status != SANE_STATUS_GOOD) {
        reply(status);
        return;
    }
    Writer w;
    std::string group;
    int described = 0;
    // The records are collected apart because their number has to stand in front of them and is
    // known only after the loop, when groups and missing descriptors have been left out.
    Writer records;
    for (SANE_Int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(g_handle, i);
        if (d == nullptr) {
            continue;
        }
        if (d->type == SANE_TYPE_GROUP) {
            // A group is no option of its own; its title is attached to the options that follow,
            // up to the next group.
            group = safe(d->title);
            continue;
        }
        ++described;
        // The device's own index is sent, since skipped entries leave gaps. Control needs this
        // number to reach the option.
        records.word(i);
        records.text(safe(d->name));
        records.text(safe(d->title));
        records.text(safe(d->desc));
        records.text(group);
        records.word(d->type);
        records.word(d->unit);
        records.word(d->size);
        records.word(d->cap);
        // Each record carries a range, a word list and a string list, used or not, so its layout
        // never varies. A constraint whose pointer is null is sent as none.
        SANE_Constraint_Type constraint = d->constraint_type;
        std::vector<std::int32_t> range(3, 0);
        std::vector<std::int32_t> wordList;
        std::vector<std::string> stringList;
        if (constraint == SANE_CONSTRAINT_RANGE && d->constraint.range != nullptr) {
            range = {d->constraint.range->min, d->constraint.range->max,
                     d->constraint.range->quant};
        } else if (constraint == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list != nullptr) {
            // The first word of a SANE word list is its length: {3, 75, 150, 300} yields 75, 150,
            // 300. A negative length counts as empty.
            const SANE_Word n = std::max<SANE_Word>(0, d->constraint.word_list[0]);
            wordList.assign(d->constraint.word_list + 1, d->constraint.word_list + 1 + n);
        } else if (constraint == SANE_CONSTRAINT_STRING_LIST &&
                   d->constraint.string_list != nullptr) {
            for (const SANE_String_Const* s = d->constraint.string_list; *s != nullptr; ++s) {
                stringList.emplace_back(*s);
            }
        } else {
            constraint = SANE_CONSTRAINT_NONE;
        }
        records.word(constraint);
        records.words(range);
        records.words(wordList);
        records.texts(stringList);
        std::vector<std::int32_t> words;
        std::string text;
        const bool hasValue = d->type != SANE_TYPE_BUTTON && d->type != SANE_TYPE_GROUP;
        // Only active options that software can read are asked for their value. Others are still
        // described, with no words and an empty text.
        const bool readable = SANE_OPTION_IS_ACTIVE(d->cap) &&
                              (d->cap & SANE_CAP_SOFT_DETECT) != 0 && d->size > 0 && hasValue;
        if (readable) {
            // Allocated in words so that numbers are aligned, with spare zeroed room behind the
            // value: a size of 10 gives 10 / 4 + 2 = 4 words, or 16 bytes.
            std::vector<SANE_Word> buffer(static_cast<std::size_t>(d->size) / 4 + 2, 0);
            if (sane_control_option(g_handle, i, SANE_ACTION_GET_VALUE, buffer.data(), nullptr) ==
                SANE_STATUS_GOOD) {
                if (d->type == SANE_TYPE_STRING) {
                    const char* chars = reinterpret_cast<const char*>(buffer.data());
                    // strnlen stops at the option's size, so a string without a terminator does
                    // not run on into the spare room.
                    text.assign(chars, strnlen(chars, static_cast<std::size_t>(d->size)));
                } else {
                    // Drops the spare words again: a table of 1024 bytes is sent as 256 words, and
                    // a size below one word still gives one.
                    buffer.resize(static_cast<std::size_t>(
                        std::max<SANE_Int>(1, d->size / SANE_Int(sizeof(SANE_Word)))));
                    words.assign(buffer.begin(), buffer.end());
                }
            }
        }
        records.words(words);
        records.text(text);
    }
    w.word(described);
    std::vector<std::uint8_t> bytes = w.bytes();
    bytes.insert(bytes.end(), records.bytes().begin(), records.bytes().end());
    // Same layout as reply makes: the status, then the number of options, then the records.
    Writer head;
    head.word(SANE_STATUS_GOOD);
    std::vector<std::uint8_t> payload = head.bytes();
    payload.insert(payload.end(), bytes.begin(), bytes.end());
    if (!send(g_socket, Type::Reply, payload)) {
        _exit(0);
    }
}

void control(Reader& in) {
    const std::int32_t index = in.word();
    const std::int32_t action = in.word();
    const std::int32_t kind = in.word();
    std::vector<std::int32_t> words;
    std::string text;
    // Kind 0 carries no value, as for a button, kind 1 a list of words and kind 2 a text. With
    // kind 0 the backend is given a null pointer.
    if (kind == 1) {
        words = in.words();
    } else if (kind == 2) {
        text = in.text();
    }
    // The whole request is checked before the device is touched; left-over bytes or an unknown
    // kind change nothing.
    if (!in.done() || kind < 0 || kind > 2) {
        send(g_socket, Type::Malformed, {});
        return;
    }
    // The backend may write back as much as the option's size.
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(g_handle, index);
    if (d == nullptr) {
        reply(SANE_STATUS_INVAL);
        return;
    }
    const std::size_t size = static_cast<std::size_t>(std::max<SANE_Int>(d->size, 0));
    // Large enough for the option's size and for the text with its terminator, plus 8 zero bytes.
    // With size 4 and the text "Gray" that is max(4, 5) + 8 = 13.
    std::vector<std::uint8_t> buffer(std::max(size, text.size() + 1) + 8, 0);
    void* value = nullptr;
    if (kind == 1) {
        std::memcpy(buffer.data(), words.data(),
                    std::min(buffer.size(), words.size() * sizeof(std::int32_t)));
        value = buffer.data();
    } else if (kind == 2) {
        std::memcpy(buffer.data(), text.data(), text.size());
        value = buffer.data();
    }
    SANE_Int info = 0;
    const SANE_Status status =
        sane_control_option(g_handle, index, static_cast<SANE_Action>(action), value, &info);
    Writer w;
    // Only the info flags go back. A value the backend rounded stays in the buffer here, so the
    // bridge has to ask for the options again to see it.
    w.word(info);
    reply(status, w);
}

void start() {
    SANE_Status status = sane_start(g_handle);
    if (status == SANE_STATUS_GOOD) {
        // Asked after sane_start, because SANE guarantees exact parameters only from then on;
        // before it they are an estimate.
        status = sane_get_parameters(g_handle, &g_parameters);
    }
    Writer w;
    w.word(g_parameters.format);
    w.word(g_parameters.last_frame);
    w.word(g_parameters.bytes_per_line);
    w.word(g_parameters.pixels_per_line);
    w.word(g_parameters.lines);
    w.word(g_parameters.depth);
    reply(status, w);
}

// A Cancel from the bridge while a page is read: sane_cancel, and the reads
// that follow end with CANCELLED.
bool g_cancelSeen = false;

void checkForCancel() {
    pollfd p{g_socket, POLLIN, 0};
    // The timeout of 0 makes this a look without waiting. The loop stops at the first Cancel, so a
    // request sent behind it stays in the socket for the main loop. A closed socket also wakes
    // poll and shows up in receive.
    while (!g_cancelSeen && ::poll(&p, 1, 0) > 0) {
        Message m;
        const ReceiveResult r = receive(g_socket, m);
        if (r == ReceiveResult::Closed || r == ReceiveResult::Failed) {
            _exit(0);
        }
        // A descriptor that came along would otherwise stay open for the life of the process.
        if (m.fd >= 0) {
            ::close(m.fd);
        }
        if (r == ReceiveResult::Ok && m.type == Type::Cancel) {
            g_cancelSeen = true;
            sane_cancel(g_handle);
        }
    }
}

void progress(std::uint64_t bytes, Clock::time_point& last) {
    const auto now = Clock::now();
    // At most one message per 20 ms, so fast reads do not flood the socket.
    if (now - last < std::chrono::milliseconds(20)) {
        return;
    }
    last = now;
    Writer w;
    // Sent in KiB to fit a 32-bit word: 26,099,520 bytes are reported as 25487.
    w.word(static_cast<std::int32_t>(std::min<std::uint64_t>(bytes >> 10, 0x7fffffff)));
    if (!send(g_socket, Type::Progress, w.bytes())) {
        _exit(0);
    }
}

SANE_Status readFrame(const SANE_Parameters& p, std::vector<std::uint8_t>& data,
                      std::uint64_t& total, Clock::time_point& last) {
    // Only a hint for the allocation. lines is -1 when the length is unknown, and then the data
    // grows as it comes.
    if (p.lines > 0 && p.bytes_per_line > 0) {
        data.reserve(static_cast<std::size_t>(p.lines) *
                     static_cast<std::size_t>(p.bytes_per_line));
    }
    std::vector<SANE_Byte> buffer(256 * 1024);
    for (;;) {
        // Looked at before each read, so a Cancel takes effect after at most one running
        // sane_read.
        checkForCancel();
        SANE_Int length = 0;
        const SANE_Status status =
            sane_read(g_handle, buffer.data(), static_cast<SANE_Int>(buffer.size()), &length);
        // EOF is how SANE ends a frame, so it counts as success here.
        if (status == SANE_STATUS_EOF) {
            return SANE_STATUS_GOOD;
        }
        if (status != SANE_STATUS_GOOD) {
            return status;
        }
        // Keeps the copy inside the buffer whatever length the backend reports.
        length = std::clamp<SANE_Int>(length, 0, static_cast<SANE_Int>(buffer.size()));
        data.insert(data.end(), buffer.begin(), buffer.begin() + length);
        total += static_cast<std::uint64_t>(length);
        progress(total, last);
    }
}

// Brings one sample down to 8 bits. At depth 1, index 10 reads bit 0x20 of byte 1 and gives 0 or
// 255; at depth 16 the sample is in the machine's byte order and keeps its high byte, 0xABCD
// becoming 0xAB.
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

struct Shape {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 8;
    std::size_t rowBytes() const {
        // Rounded up to whole bytes: 2481 pixels at 1 bit take 311.
        return (static_cast<std::size_t>(width) * bitsPerPixel + 7) / 8;
    }
};

// The page the frames make: top-down rows without padding; 1 bit with
// 0 = black, 8-bit grey with 0 = black, or 24-bit R,G,B.
bool shapeOf(const Frames& frames, Shape& shape) {
    if (frames.empty()) {
        return false;
    }
    const SANE_Parameters& first = frames.front().first;
    const int bpl = first.bytes_per_line;
    if (first.pixels_per_line <= 0 || bpl <= 0) {
        return false;
    }
    const int depth = first.depth;
    // The least a line must hold for fill to stay inside it. 2480 pixels at depth 8 need 7440
    // bytes as RGB and 2480 as grey or as one colour pass. Lines may be longer, with padding at
    // the end.
    const int needed = first.format == SANE_FRAME_RGB ? (first.pixels_per_line * 3 * depth + 7) / 8
                                                      : (first.pixels_per_line * depth + 7) / 8;
    if ((depth != 1 && depth != 8 && depth != 16) || bpl < needed) {
        return false;
    }
    shape.width = first.pixels_per_line;
    int height = -1;
    for (const auto& [p, data] : frames) {
        // fill uses one line length and width for all frames, so frames that differ are refused.
        if (p.pixels_per_line != shape.width || p.bytes_per_line != bpl || p.depth != depth) {
            return false;
        }
        // The height comes from the data received, not from the announced lines, which may be
        // unknown or too many. An incomplete last line is dropped, and the shortest frame wins:
        // passes of 100, 100 and 99 lines give 99.
        const int lines = static_cast<int>(data.size() / static_cast<std::size_t>(bpl));
        height = height < 0 ? lines : std::min(height, lines);
    }
    shape.height = height;
    if (first.format == SANE_FRAME_GRAY) {
        shape.bitsPerPixel = depth == 1 ? 1 : 8;
    } else {
        shape.bitsPerPixel = 24;
    }
    return true;
}

// Writes rowBytes * height bytes to out and relies on shapeOf having accepted the frames. False
// means a frame that cannot be placed in the page.
bool fill(const Frames& frames, const Shape& shape, std::uint8_t* out) {
    const SANE_Parameters& first = frames.front().first;
    const std::size_t bpl = static_cast<std::size_t>(first.bytes_per_line);
    const int width = shape.width;
    const std::size_t rowBytes = shape.rowBytes();
    if (first.format == SANE_FRAME_GRAY) {
        const auto& data = frames.front().second;
        for (int y = 0; y < shape.height; ++y) {
            const std::uint8_t* in = data.data() + static_cast<std::size_t>(y) * bpl;
            std::uint8_t* row = out + rowBytes * static_cast<std::size_t>(y);
            if (first.depth == 1) {
                // SANE line art has 1 = black; ours has 0 = black.
                for (std::size_t i = 0; i < rowBytes; ++i) {
                    row[i] = static_cast<std::uint8_t>(~in[i]);
                }
                if (width % 8 != 0) {
                    // Inverting also set the padding bits, so they are cleared. For a width of 10,
                    // 0xFF00 >> 2 ends in 0xC0, which keeps the last two pixels.
                    row[rowBytes - 1] &= static_cast<std::uint8_t>(0xFF00u >> (width % 8));
                }
            } else if (first.depth == 8) {
                // Copies rowBytes, not bpl, which leaves out the padding a backend may add to its
                // lines.
                std::memcpy(row, in, rowBytes);
            } else {
                for (int x = 0; x < width; ++x) {
                    row[x] = sample8(in, x, first.depth);
                }
            }
        }
        return true;
    }
    if (first.format == SANE_FRAME_RGB) {
        const auto& data = frames.front().second;
        for (int y = 0; y < shape.height; ++y) {
            const std::uint8_t* in = data.data() + static_cast<std::size_t>(y) * bpl;
            std::uint8_t* row = out + rowBytes * static_cast<std::size_t>(y);
            if (first.depth == 8) {
                std::memcpy(row, in, rowBytes);
            } else {
                for (int i = 0; i < width * 3; ++i) {
                    row[i] = sample8(in, i, first.depth);
                }
            }
        }
        return true;
    }
    // Three-pass colour: one frame per channel, in any order.
    for (const auto& [p, data] : frames) {
        int channel = -1;
        if (p.format == SANE_FRAME_RED) {
            channel = 0;
        } else if (p.format == SANE_FRAME_GREEN) {
            channel = 1;
        } else if (p.format == SANE_FRAME_BLUE) {
            channel = 2;
        }
        if (channel < 0 || p.depth == 1) {
            return false;
        }
        for (int y = 0; y < shape.height; ++y) {
            const std::uint8_t* in = data.data() + static_cast<std::size_t>(y) * bpl;
            std::uint8_t* row = out + rowBytes * static_cast<std::size_t>(y);
            for (int x = 0; x < width; ++x) {
                // Each pass fills every third byte, so the frames may come in any order: the green
                // sample of pixel 2 goes to byte 7.
                row[static_cast<std::size_t>(x) * 3 + channel] = sample8(in, x, p.depth);
            }
        }
    }
    return true;
}

void sendPage(SANE_Status status, const Shape& shape, int fd, std::size_t size) {
    Writer w;
    w.word(status);
    w.word(shape.width);
    w.word(shape.height);
    w.word(shape.bitsPerPixel);
    // The size is split at bit 31 so that both words stay non-negative: 3,221,225,472 is sent as 1
    // and 1,073,741,824.
    w.word(static_cast<std::int32_t>(size >> 31));
    w.word(static_cast<std::int32_t>(size & 0x7fffffffu));
    // The bridge gets its own duplicate of the descriptor, so this side closes its copy whether or
    // not the sending worked.
    const bool sent = send(g_socket, Type::Page, w.bytes(), fd);
    if (fd >= 0) {
        ::close(fd);
    }
    if (!sent) {
        _exit(0);
    }
}

void readPage() {
    // A Cancel seen during the last page must not end this one.
    g_cancelSeen = false;
    Frames frames;
    SANE_Parameters p = g_parameters;
    std::uint64_t total = 0;
    Clock::time_point last = Clock::now();
    for (;;) {
        std::vector<std::uint8_t> data;
        SANE_Status status = readFrame(p, data, total, last);
        // A Cancel can arrive just as the frame ends, and the read then still reports success; the
        // page counts as cancelled all the same.
        if (g_cancelSeen && status == SANE_STATUS_GOOD) {
            status = SANE_STATUS_CANCELLED;
        }
        if (status != SANE_STATUS_GOOD) {
            sendPage(status, {}, -1, 0);
            return;
        }
        frames.emplace_back(p, std::move(data));
        // One frame is a whole grey or RGB page, while three-pass colour takes three. The limit
        // also ends the loop for a backend that never marks its last frame.
        if (p.last_frame || frames.size() >= 3) {
            break;
        }
        // SANE wants a new sane_start for each further frame of the same page, and the parameters
        // are read again because the format changes with the channel.
        SANE_Status next = sane_start(g_handle);
        if (next == SANE_STATUS_GOOD) {
            next = sane_get_parameters(g_handle, &p);
        }
        if (next != SANE_STATUS_GOOD) {
            sendPage(next, {}, -1, 0);
            return;
        }
    }
    Shape shape;
    if (!shapeOf(frames, shape)) {
        sendPage(SANE_STATUS_IO_ERROR, {}, -1, 0);
        return;
    }
    const std::size_t size = shape.rowBytes() * static_cast<std::size_t>(shape.height);
    const int fd = ::memfd_create("leafrun-page", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        sendPage(SANE_STATUS_NO_MEM, {}, -1, 0);
        return;
    }
    bool filled = true;
    // mmap refuses a length of zero, so a page without lines is sent as an empty file.
    if (size > 0) {
        void* map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (map == MAP_FAILED) {
            ::close(fd);
            sendPage(SANE_STATUS_NO_MEM, {}, -1, 0);
            return;
        }
        // The result is kept until the mapping is gone, since the kernel refuses F_SEAL_WRITE
        // while a writable shared mapping exists.
        filled = fill(frames, shape, static_cast<std::uint8_t*>(map));
        ::munmap(map, size);
    }
    // Sealed, so the size the bridge maps is the size it was told.
    ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    if (!filled) {
        ::close(fd);
        sendPage(SANE_STATUS_IO_ERROR, {}, -1, 0);
        return;
    }
    sendPage(SANE_STATUS_GOOD, shape, fd, size);
}

void closeDevice() {
    // sane_cancel comes first to end a scan that is still running. Closing with nothing open is
    // answered as a success.
    if (g_handle != nullptr) {
        sane_cancel(g_handle);
        sane_close(g_handle);
        g_handle = nullptr;
    }
    reply(SANE_STATUS_GOOD);
}

// One request; false for Quit.
bool handle(const Message& m) {
    Reader in = m.reader();
    // These requests pass g_handle straight to SANE, so they are turned away here when it is null.
    // Close is not among them, as it handles null itself.
    const bool needsDevice = m.type == Type::Options || m.type == Type::Control ||
                             m.type == Type::Start || m.type == Type::Read || m.type == Type::Stop;
    if (needsDevice && g_handle == nullptr) {
        reply(SANE_STATUS_INVAL);
        return true;
    }
    switch (m.type) {
    case Type::List:
        listDevices();
        return true;
    case Type::Open:
        // A trial run over the request: the name must be all it holds. The reader is then set back
        // to the start, because openDevice reads the name itself.
        in.text();
        if (!in.done()) {
            break;
        }
        in = m.reader();
        openDevice(in);
        return true;
    case Type::Options:
        describeOptions();
        return true;
    case Type::Control:
        control(in);
        return true;
    case Type::Start:
        start();
        return true;
    case Type::Read:
        readPage();
        return true;
    case Type::Cancel:
        // Late: the page it meant to stop has ended. Never answered.
        return true;
    case Type::Stop:
        // Ends the scan but leaves the device open, ready for another Start.
        sane_cancel(g_handle);
        reply(SANE_STATUS_GOOD);
        return true;
    case Type::Close:
        closeDevice();
        return true;
    case Type::Quit:
        return false;
    default:
        break;
    }
    send(g_socket, Type::Malformed, {});
    return true;
}

} // namespace
} // namespace leafrun::saneworker

int main(int argc, char** argv) {
    using namespace leafrun::saneworker;
    // Started by the bridge with its socket on descriptor 3 and a marker
    // argument; anything else is a mistake.
    if (argc != 2 || std::strcmp(argv[1], "--bridge") != 0 || ::fcntl(kWorkerFd, F_GETFD) < 0) {
        std::fprintf(stderr, "%s is started by Leafrun's SANE bridge, not by hand.\n", kWorkerName);
        return 2;
    }
    // Ends with the application, even when it is killed.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no signal will come; the process then already
    // belongs to init, with parent 1.
    if (::getppid() == 1) {
        return 0;
    }
    ::signal(SIGPIPE, SIG_IGN);
    ::fcntl(kWorkerFd, F_SETFD, FD_CLOEXEC);
    Writer hello;
    hello.word(kVersion);
    // With SIGPIPE ignored, a closed socket shows up as a failed send and does not kill the
    // process.
    if (!send(g_socket, Type::Hello, hello.bytes())) {
        return 0;
    }
    for (;;) {
        Message m;
        const ReceiveResult r = receive(g_socket, m);
        // The socket closing between requests ends the loop like Quit does, so the clean-up below
        // still runs.
        if (r == ReceiveResult::Closed || r == ReceiveResult::Failed) {
            break;
        }
        if (m.fd >= 0) {
            ::close(m.fd); // no request carries a descriptor
            m.fd = -1;
        }
        if (r == ReceiveResult::Malformed) {
            // A bad message is answered and the loop goes on, so the bridge does not wait for a
            // reply that never comes.
            send(g_socket, Type::Malformed, {});
            continue;
        }
        if (!handle(m)) {
            break;
        }
    }
    // Cancel, close, exit is the order SANE expects; sane_exit is called only when sane_init
    // succeeded.
    if (g_handle != nullptr) {
        sane_cancel(g_handle);
        sane_close(g_handle);
    }
    if (g_initialised) {
        sane_exit();
    }
    return 0;
}
