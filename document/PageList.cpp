/*
 * Keeps the ordered pages of a document with a compressed thumbnail for each, and hands out
 * decoded thumbnails on demand. A new picture is reduced, deflated and stored in a spill file, or
 * in memory when the file cannot take it. thumbnail() answers from an LRU cache, then from the
 * stored record, and as a last resort has a worker thread remake the record from the page file.
 * Worker results come back through the event queue, matched by page id and generation, so entries
 * are touched on the list's thread only. The current entry and the marked ones together form the
 * selection.
 */
#include "document/PageList.h"

#include "imaging/qt/TIEBitmapQt.h"
#include "readers/TiffReader.h"

#include <QColor>
#include <QMetaObject>
#include <QThreadPool>

#include <zlib.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <list>
#include <unordered_map>
#include <utility>
#include <vector>

namespace leafrun {

namespace {

// ---- Box-filter reduction ---------------------------------------------------

// Column j of the thumbnail covers source columns [edge[j], edge[j + 1]).
std::vector<int> binEdges(int source, int target) {
    std::vector<int> edges(static_cast<std::size_t>(target) + 1);
    // As long as target does not exceed source, each bin gets at least one column: 10 columns in 4
    // bins give the edges 0, 2, 5, 7, 10. The product is formed in long long because j * source
    // can pass the range of int.
    for (int j = 0; j <= target; ++j)
        edges[static_cast<std::size_t>(j)] =
            static_cast<int>(static_cast<long long>(j) * source / target);
    return edges;
}

// Adds `count` samples of a row into the accumulators (vectorises well).
template <typename Sample, typename Acc>
void addRow(const Sample* row, Acc* acc, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k)
        acc[k] = static_cast<Acc>(acc[k] + row[k]);
}

// Grey or colour rows with `spp` samples per pixel: vertical sums over the
// source rows of a thumbnail row, then horizontal sums per bin. `order`
// maps output channel c to the source sample.
template <typename Sample, typename Acc>
QImage reduceSamples(const TIEBitmapView& full, int spp, const int* order, int shift, int tw,
                     int th, QImage::Format format) {
    QImage out(tw, th, format);
    std::vector<int> xs = binEdges(full.width, tw);
    std::vector<int> ys = binEdges(full.height, th);
    std::size_t samples = static_cast<std::size_t>(full.width) * static_cast<std::size_t>(spp);
    std::vector<Acc> acc(samples);
    for (int i = 0; i < th; ++i) {
        std::fill(acc.begin(), acc.end(), Acc(0));
        int y0 = ys[static_cast<std::size_t>(i)];
        int y1 = ys[static_cast<std::size_t>(i) + 1];
        for (int y = y0; y < y1; ++y)
            addRow(reinterpret_cast<const Sample*>(full.scanline(y)), acc.data(), samples);
        std::uint8_t* dst = out.scanLine(i);
        for (int j = 0; j < tw; ++j) {
            int x0 = xs[static_cast<std::size_t>(j)];
            int x1 = xs[static_cast<std::size_t>(j) + 1];
            // Source pixels under this thumbnail pixel. It cannot be zero, since makeThumbnail()
            // keeps tw and th between 1 and the source size.
            std::uint64_t n =
                static_cast<std::uint64_t>(x1 - x0) * static_cast<std::uint64_t>(y1 - y0);
            // Adding n / 2 rounds the mean to nearest, and the shift then keeps the high byte of
            // 16-bit samples. Four 16-bit samples summing to 1022 give (1022 + 2) / 4 = 256, and
            // 256 >> 8 = 1.
            for (int c = 0; c < (spp == 1 ? 1 : 3); ++c) {
                std::uint64_t sum = 0;
                for (int x = x0; x < x1; ++x)
                    sum += acc[static_cast<std::size_t>(x) * static_cast<std::size_t>(spp) +
                               static_cast<std::size_t>(order[c])];
                *dst++ = static_cast<std::uint8_t>(((sum + n / 2) / n) >> shift);
            }
        }
    }
    return out;
}

// Byte v of a bilevel row spread to eight byte lanes of 0 or 1, lane k (in
// memory order) holding pixel k of the byte (the most significant bit first).
constexpr std::array<std::uint64_t, 256> kSpread = [] {
    std::array<std::uint64_t, 256> table{};
    for (unsigned v = 0; v < 256; ++v)
        for (unsigned k = 0; k < 8; ++k)
            if (v & (0x80u >> k)) {
                // The lanes are read back byte by byte, so pixel 0 must lie at the lowest address,
                // which is the low byte on a little-endian machine. There 0xA0, with pixels 0 and
                // 2 set, becomes 0x10001.
                if constexpr (std::endian::native == std::endian::little)
                    table[v] |= std::uint64_t(1) << (8 * k);
                else
                    table[v] |= std::uint64_t(1) << (8 * (7 - k));
            }
    return table;
}();

// Bilevel rows: white pixels counted per pixel column over the rows of a
// thumbnail row (eight columns to one addition), then per bin, so a page
// becomes antialiased grey.
QImage reduceBilevel(const TIEBitmapView& full, int tw, int th) {
    QImage out(tw, th, QImage::Format_Grayscale8);
    std::vector<int> xs = binEdges(full.width, tw);
    std::vector<int> ys = binEdges(full.height, th);
    std::size_t bytes = (static_cast<std::size_t>(full.width) + 7) / 8;
    std::vector<std::uint64_t> lanes(bytes);
    // Has a counter for every bit of the last byte too: a row 10 pixels wide takes 2 bytes and 16
    // counters. The padding bits are counted but never summed, as the bin edges end at the width.
    std::vector<std::uint32_t> white(bytes * 8);
    const auto* laneCounts = reinterpret_cast<const std::uint8_t*>(lanes.data());
    for (int i = 0; i < th; ++i) {
        int y0 = ys[static_cast<std::size_t>(i)];
        int y1 = ys[static_cast<std::size_t>(i) + 1];
        std::fill(white.begin(), white.end(), 0u);
        // A byte lane counts at most 255 rows before it is emptied.
        for (int chunk = y0; chunk < y1; chunk += 255) {
            // Each row adds at most 1 to a lane; a 256th would carry into the count of the
            // neighbouring pixel. A bin of 600 rows is taken as 255, 255 and 90.
            std::fill(lanes.begin(), lanes.end(), 0u);
            int end = std::min(y1, chunk + 255);
            for (int y = chunk; y < end; ++y) {
                const std::uint8_t* row = full.scanline(y);
                for (std::size_t b = 0; b < bytes; ++b)
                    lanes[b] += kSpread[row[b]];
            }
            for (std::size_t x = 0; x < white.size(); ++x)
                white[x] += laneCounts[x];
        }
        std::uint8_t* dst = out.scanLine(i);
        for (int j = 0; j < tw; ++j) {
            int x0 = xs[static_cast<std::size_t>(j)];
            int x1 = xs[static_cast<std::size_t>(j) + 1];
            std::uint64_t sum = 0;
            for (int x = x0; x < x1; ++x)
                sum += white[static_cast<std::size_t>(x)];
            std::uint64_t n =
                static_cast<std::uint64_t>(x1 - x0) * static_cast<std::uint64_t>(y1 - y0);
            // A set bit counts as full white, so 3 white pixels of 4 give (3 * 255 + 2) / 4 = 191.
            dst[j] = static_cast<std::uint8_t>((sum * 255u + n / 2) / n);
        }
    }
    return out;
}

// ---- Compressed thumbnails ----------------------------------------------------

int channelsOf(const QImage& image) {
    // Every format but Grayscale8 counts as three bytes a pixel, so pictures to be packed must be
    // Grayscale8 or RGB888, the two that makeThumbnail() produces.
    return image.format() == QImage::Format_Grayscale8 ? 1 : 3;
}

// Rows are copied without the padding QImage puts at their ends: a grey row of 161 pixels takes
// 161 bytes here, not 164. The stream then depends on size and channels alone, which is what
// unpack() relies on. Returns an empty array when compression fails.
QByteArray pack(const QImage& image) {
    int channels = channelsOf(image);
    std::size_t rowBytes =
        static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(channels);
    std::vector<std::uint8_t> raw(rowBytes * static_cast<std::size_t>(image.height()));
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(raw.data() + rowBytes * static_cast<std::size_t>(y), image.constScanLine(y),
                    rowBytes);
    // The worst-case size goes in as the room available; compress2() replaces it with the length
    // actually used, to which the array is then cut.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    QByteArray packed(static_cast<qsizetype>(packedSize), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, raw.data(),
                  static_cast<uLong>(raw.size()), Z_BEST_SPEED) != Z_OK)
        return {};
    packed.resize(static_cast<qsizetype>(packedSize));
    return packed;
}

// Null when the bytes do not decode to exactly the expected picture.
QImage unpack(const QByteArray& packed, QSize size, bool grey) {
    QImage image(size, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (image.isNull())
        return {};
    int channels = grey ? 1 : 3;
    std::size_t rowBytes =
        static_cast<std::size_t>(size.width()) * static_cast<std::size_t>(channels);
    std::vector<std::uint8_t> raw(rowBytes * static_cast<std::size_t>(size.height()));
    // Goes in as the capacity and comes out as the number of bytes decoded. A record that would
    // decode to more fails in uncompress(), one that decodes to less is caught by the comparison,
    // and an empty record from load() fails as well.
    uLongf rawSize = static_cast<uLongf>(raw.size());
    if (uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(packed.constData()),
                   static_cast<uLong>(packed.size())) != Z_OK ||
        rawSize != raw.size())
        return {};
    for (int y = 0; y < size.height(); ++y)
        std::memcpy(image.scanLine(y), raw.data() + rowBytes * static_cast<std::size_t>(y),
                    rowBytes);
    return image;
}

QImage placeholderFor(QSize size, bool grey) {
    QImage image(size, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    image.fill(QColor(224, 224, 224));
    return image;
}

} // namespace

// ---- The list -------------------------------------------------------------------

struct PageList::Impl {
    // Waste in the spill file tolerated before it is compacted.
    static constexpr qint64 kCompactAfter = 8 << 20;

    // The stored record is in one of two places: at `offset` in the spill file, `length` bytes
    // long, or in `packed` when `offset` is -1. With `offset` -1 and `packed` empty there is no
    // record, and thumbnail() remakes it if `hasThumb` is set.
    struct Entry {
        // Stays with the page when it moves, unlike its index. Real ids start at 1, so pageId()
        // can return 0 for no page.
        std::uint64_t id = 0;
        std::uint64_t generation = 0; // bumped whenever the picture is replaced
        int bitCount = 0;
        QString fileName;
        QString topText;
        TIOParamsVals params;
        // The stored thumbnail.
        bool hasThumb = false;
        bool grey = true;
        QSize size;
        qint64 offset = -1; // in the spill file; -1: kept in `packed`
        qint64 length = 0;
        QByteArray packed;
        bool pending = false; // being remade
        bool lost = false;    // cannot be read or remade: placeholder
        bool marked = false;  // selected besides the current entry
        bool blank = false;
    };

    // Entries are allocated one by one, so references and pointers to them stay valid while pages
    // are inserted or moved.
    std::vector<std::unique_ptr<Entry>> entries;
    // The current entry, or -1 for none. It counts as selected without needing its `marked` flag.
    int selected = -1;
    int cacheSize = 0;
    int visible = 0;
    std::uint64_t nextId = 1;
    // Handed out by params() for an index that is not in the list, so that the caller still gets a
    // reference it may write to.
    TIOParamsVals scratch;
    PageHistory* history = nullptr;

    // Spill file.
    int fd = -1;
    // Once the file could not be created it is not tried again; from then on the thumbnails stay
    // in memory.
    bool spillFailed = false;
    QString spillName;
    // Where the next record is appended; everything below it that no entry refers to is waste.
    qint64 spillEnd = 0;

    // LRU of decoded thumbnails, most recent first.
    std::list<std::uint64_t> order;
    // `where` points at the id's node in `order`, so a hit or a removal needs no search through
    // the list. Both containers must hold the same ids at all times.
    struct Cached {
        QImage image;
        std::list<std::uint64_t>::iterator where;
    };
    std::unordered_map<std::uint64_t, Cached> cache;
    int peak = 0;

    // Remakes unreadable thumbnails from the page files.
    QThreadPool workers;

    bool valid(int index) const { return index >= 0 && index < static_cast<int>(entries.size()); }
    Entry& at(int index) { return *entries[static_cast<std::size_t>(index)]; }
    const Entry& at(int index) const { return *entries[static_cast<std::size_t>(index)]; }
    int count() const { return static_cast<int>(entries.size()); }
    int capacity() const { return visible + cacheSize; }

    Entry* byId(std::uint64_t id) {
        for (auto& entry : entries)
            if (entry->id == id)
                return entry.get();
        return nullptr;
    }
    int indexOf(const Entry* entry) const {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].get() == entry)
                return static_cast<int>(i);
        return -1;
    }

    // Must run whenever a picture is replaced or its entry goes, or the cache would go on holding
    // the old image. The list node is erased first, because the iterator to it is kept in the map
    // element.
    void forget(std::uint64_t id) {
        auto it = cache.find(id);
        if (it == cache.end())
            return;
        order.erase(it->second.where);
        cache.erase(it);
    }
    // Drops the least recently used images from both containers until the capacity holds; a
    // capacity of 0 empties them.
    void trim() {
        while (static_cast<int>(cache.size()) > capacity()) {
            cache.erase(order.back());
            order.pop_back();
        }
    }
    // The earlier image of the same id is removed first, since a second node in `order` would
    // break the pairing with `cache`. With no capacity nothing is kept. The peak is taken after
    // trimming, so the momentary extra image does not count.
    void remember(std::uint64_t id, const QImage& image) {
        forget(id);
        if (capacity() <= 0)
            return;
        order.push_front(id);
        cache.emplace(id, Cached{image, order.begin()});
        trim();
        peak = std::max(peak, static_cast<int>(cache.size()));
    }

    // Creates the file when the first thumbnail is stored; later calls just confirm that it is
    // open.
    bool openSpill() {
        if (fd >= 0)
            return true;
        if (spillFailed)
            return false;
        const char* tmp = std::getenv("TMPDIR");
        std::string folder = tmp && *tmp ? tmp : "/tmp";
        std::string pattern = folder + "/leafrun-thumbs-XXXXXX";
        // mkostemp() writes the final name over the X characters, so it needs a writable buffer
        // that ends in a null; the chosen name is read back from it below.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        // mkostemp creates the file exclusively, mode 0600.
        fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) {
            spillFailed = true;
            return false;
        }
        // Held while the list lives: a start that finds the file unlocked
        // knows its program is gone.
        ::flock(fd, LOCK_EX | LOCK_NB);
        spillName = QString::fromLocal8Bit(name.data());
        spillEnd = 0;
        return true;
    }

    // pwrite() may take fewer bytes than asked, so it is repeated with the rest. A result of 0
    // counts as failure, or the loop might never end. After false, part of the data may already be
    // in the file.
    bool writeAll(int file, const char* p, qint64 left, qint64 pos) {
        while (left > 0) {
            ssize_t n = pwrite(file, p, static_cast<std::size_t>(left), pos);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            p += n;
            pos += n;
            left -= n;
        }
        return true;
    }

    qint64 liveBytes() const {
        qint64 live = 0;
        for (const auto& entry : entries)
            if (entry->offset >= 0)
                live += entry->length;
        return live;
    }

    // Records left behind by deleted entries and grown pictures pile up at the
    // end of the file; once they outweigh the live ones, the live records are
    // copied to the front in file order and the file is cut.
    void compactIfWasteful() {
        qint64 live = liveBytes();
        qint64 dead = spillEnd - live;
        // Waste must reach both 8 MiB and the size of the live records. With 10 MiB live in a 30
        // MiB file, 20 MiB are dead and it is compacted; with 30 MiB live in 40 MiB, the 10 MiB of
        // waste are left.
        if (fd < 0 || dead < kCompactAfter || dead < live)
            return;
        std::vector<Entry*> stored;
        for (auto& entry : entries)
            if (entry->offset >= 0)
                stored.push_back(entry.get());
        // File order matters: each record then moves towards the front, into space whose records
        // have already been copied. In any other order a copy could overwrite a record not yet
        // read.
        std::sort(stored.begin(), stored.end(),
                  [](const Entry* a, const Entry* b) { return a->offset < b->offset; });
        qint64 next = 0;
        for (Entry* entry : stored) {
            // The whole record is read before it is written, as its old and new places may
            // overlap. Records at 100 (50 bytes) and 300 (20 bytes) end up at 0 and 50, and the
            // file is cut at 70.
            if (entry->offset != next) {
                QByteArray bytes = load(*entry);
                // A record that cannot be read is remade when it is next shown.
                if (bytes.isEmpty() || !writeAll(fd, bytes.constData(), bytes.size(), next)) {
                    entry->offset = -1;
                    entry->packed.clear();
                    entry->length = 0;
                    continue;
                }
                entry->offset = next;
            }
            next += entry->length;
        }
        // The records have moved by now whether or not the cut succeeds. If it fails, spillEnd
        // keeps its value and the space behind them goes on counting as waste.
        if (ftruncate(fd, next) == 0)
            spillEnd = next;
    }

    // Stores the compressed thumbnail: in place when it fits, else at the end
    // of the spill file, in memory when the file cannot take it.
    void store(Entry& entry, QByteArray packed) {
        if (openSpill()) {
            if (entry.offset >= 0 && packed.size() > entry.length) {
                entry.offset = -1; // its old place becomes waste
                // The entry has given up its place already, so its outdated record is not copied
                // along. The compaction may lower spillEnd, which is why the target position is
                // worked out only afterwards.
                compactIfWasteful();
            }
            qint64 at = entry.offset >= 0 ? entry.offset : spillEnd;
            if (writeAll(fd, packed.constData(), packed.size(), at)) {
                entry.offset = at;
                // A shorter record also shortens the place: after 4000 bytes were written over
                // 5000, a record of 4500 no longer fits and goes to the end.
                entry.length = packed.size();
                entry.packed.clear();
                spillEnd = std::max(spillEnd, at + packed.size());
                return;
            }
        }
        // Any place the entry had in the file is given up and becomes waste.
        entry.offset = -1;
        entry.length = packed.size();
        entry.packed = std::move(packed);
    }

    // Returns the complete record or an empty array, never a part: reaching the end of a truncated
    // file makes pread() return 0, which counts as failure. Callers take empty as unreadable.
    QByteArray load(const Entry& entry) const {
        if (entry.offset < 0)
            return entry.packed;
        if (fd < 0)
            return {};
        QByteArray bytes(static_cast<qsizetype>(entry.length), Qt::Uninitialized);
        char* p = bytes.data();
        qint64 left = entry.length;
        qint64 pos = entry.offset;
        while (left > 0) {
            ssize_t n = pread(fd, p, static_cast<std::size_t>(left), pos);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return {};
            p += n;
            pos += n;
            left -= n;
        }
        return bytes;
    }

    // The caller raises the generation and forgets the cached image first. Clearing `pending` and
    // `lost` ends the placeholder state, and a remake still running for the old picture is then
    // ignored by remade().
    void setPicture(Entry& entry, const QImage& thumb, const QByteArray& packed) {
        entry.hasThumb = true;
        entry.grey = channelsOf(thumb) == 1;
        entry.size = thumb.size();
        entry.pending = false;
        entry.lost = false;
        store(entry, packed);
    }
};

PageList::PageList(QObject* parent) : QObject(parent), d(std::make_unique<Impl>()) {
    // One thread, so the page files of several damaged records are read one after the other.
    d->workers.setMaxThreadCount(1);
}

PageList::~PageList() {
    // The tasks hold a pointer to this list, so they must be finished before it goes. Results
    // still queued for it are discarded by Qt together with the object.
    d->workers.waitForDone();
    if (d->fd >= 0) {
        // Only our own file goes: something may have replaced the name.
        QByteArray name = d->spillName.toLocal8Bit();
        // Equal device and inode numbers show that the name still leads to the open file. lstat()
        // examines the name itself, so a symbolic link put in its place does not match.
        struct stat opened {};
        struct stat named {};
        if (fstat(d->fd, &opened) == 0 && lstat(name.constData(), &named) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
            ::unlink(name.constData());
        ::close(d->fd);
    }
}

QSize PageList::thumbnailBox() {
    return {160, 208};
}

// Fits the picture into the box with its proportions kept, and averages the source pixels under
// each thumbnail pixel. Gives a null image when there are no pixels or the box is empty.
QImage PageList::makeThumbnail(const TIEBitmapView& full, QSize box) {
    if (full.width <= 0 || full.height <= 0 || !full.bits || box.isEmpty())
        return {};
    // The 1.0 keeps small pictures from being enlarged. A page of 1700 x 2200 in a box of 160 x
    // 208 is limited by its width: the scale is 0.0941 and the result 160 x 207.
    double scale =
        std::min({1.0, double(box.width()) / full.width, double(box.height()) / full.height});
    // The lower bound of 1 matters for extreme shapes: 10000 x 10 scales to a height of 0.16,
    // which would round to 0 and leave no row to fill.
    int tw = std::clamp(static_cast<int>(full.width * scale + 0.5), 1, full.width);
    int th = std::clamp(static_cast<int>(full.height * scale + 0.5), 1, full.height);
    static constexpr int grey[1] = {0};
    static constexpr int bgr[3] = {2, 1, 0}; // stored blue, green, red
    static constexpr int rgb[3] = {0, 1, 2};
    // 16-bit sums of 8-bit samples (twice the lanes) hold up to 257 rows.
    bool narrow = (full.height + th - 1) / th <= 257;
    switch (full.format) {
    case TIEPixelFormat::ie1g:
        return reduceBilevel(full, tw, th);
    case TIEPixelFormat::ie8g:
        if (narrow)
            return reduceSamples<std::uint8_t, std::uint16_t>(full, 1, grey, 0, tw, th,
                                                              QImage::Format_Grayscale8);
        return reduceSamples<std::uint8_t, std::uint32_t>(full, 1, grey, 0, tw, th,
                                                          QImage::Format_Grayscale8);
    case TIEPixelFormat::ie16g:
        return reduceSamples<std::uint16_t, std::uint64_t>(full, 1, grey, 8, tw, th,
                                                           QImage::Format_Grayscale8);
    case TIEPixelFormat::ie24RGB:
        if (narrow)
            return reduceSamples<std::uint8_t, std::uint16_t>(full, 3, bgr, 0, tw, th,
                                                              QImage::Format_RGB888);
        return reduceSamples<std::uint8_t, std::uint32_t>(full, 3, bgr, 0, tw, th,
                                                          QImage::Format_RGB888);
    case TIEPixelFormat::ie48RGB:
        return reduceSamples<std::uint16_t, std::uint64_t>(full, 3, rgb, 8, tw, th,
                                                           QImage::Format_RGB888);
    }
    return {};
}

int PageList::imageCount() const {
    return d->count();
}

int PageList::selectedIndex() const {
    return d->selected;
}

void PageList::setSelectedIndex(int index) {
    int next = d->valid(index) ? index : -1;
    bool released = false;
    // The exchange stands before the || so that each mark is cleared; the other way round the
    // first one found would stop the clearing. A released mark is reported even when the current
    // entry stays the same.
    for (auto& entry : d->entries)
        released = std::exchange(entry->marked, false) || released;
    if (next == d->selected && !released)
        return;
    d->selected = next;
    Q_EMIT selectionChanged(next);
}

bool PageList::isBlank(int index) const {
    return d->valid(index) && d->at(index).blank;
}

void PageList::setBlank(int index, bool blank) {
    if (!d->valid(index) || d->at(index).blank == blank)
        return;
    d->at(index).blank = blank;
    Q_EMIT entryChanged(index);
}

// The current entry and the marked ones, in ascending order.
QList<int> PageList::selectedIndexes() const {
    QList<int> indexes;
    for (int i = 0; i < d->count(); ++i)
        if (i == d->selected || d->at(i).marked)
            indexes.append(i);
    return indexes;
}

int PageList::selectedCount() const {
    return int(selectedIndexes().size());
}

bool PageList::isSelected(int index) const {
    return d->valid(index) && (index == d->selected || d->at(index).marked);
}

// Replaces the whole selection. Invalid indexes are skipped and duplicates do no harm. `current`
// becomes the current entry only if it is in the list, else the highest index does: 2, 5 and 9
// with current 4 make 9 current. An empty list selects nothing.
void PageList::setSelectedIndexes(const QList<int>& indexes, int current) {
    for (auto& entry : d->entries)
        entry->marked = false;
    int last = -1;
    bool currentIn = false;
    for (int index : indexes) {
        if (!d->valid(index))
            continue;
        d->at(index).marked = true;
        last = std::max(last, index);
        currentIn = currentIn || index == current;
    }
    d->selected = currentIn ? current : last;
    // The current entry counts without its mark; if it kept it, toggleSelected() could not
    // deselect it.
    if (d->selected >= 0)
        d->at(d->selected).marked = false;
    Q_EMIT selectionChanged(d->selected);
}

void PageList::toggleSelected(int index) {
    if (!d->valid(index))
        return;
    // A newly selected entry becomes the current one, and the former current entry gets a mark so
    // that it stays selected.
    if (!isSelected(index)) {
        if (d->selected >= 0)
            d->at(d->selected).marked = true;
        d->selected = index;
    } else if (index != d->selected) {
        d->at(index).marked = false;
    } else {
        // The nearest other selected entry becomes current.
        int next = -1;
        // The strict comparison lets the lower index win a tie: when 5 is deselected with 3 and 7
        // marked, 3 becomes current. With no marked entry left the selection is empty.
        for (int i = 0; i < d->count(); ++i)
            if (d->at(i).marked && (next < 0 || std::abs(i - index) < std::abs(next - index)))
                next = i;
        d->selected = next;
        if (next >= 0)
            d->at(next).marked = false;
    }
    Q_EMIT selectionChanged(d->selected);
}

int PageList::appendImage() {
    return insertImage(d->count());
}

// Adds an empty entry, without picture or file name, and makes it the whole selection. The index
// is clamped, so a negative one inserts at the front and one past the end appends. Returns the
// index actually used.
int PageList::insertImage(int index) {
    int at = std::clamp(index, 0, d->count());
    auto entry = std::make_unique<Impl::Entry>();
    entry->id = d->nextId++;
    d->entries.insert(d->entries.begin() + at, std::move(entry));
    for (auto& other : d->entries)
        other->marked = false;
    d->selected = at;
    // The new layout is announced before the selection, so listeners hear of the added entry
    // before an index that may refer to it.
    Q_EMIT layoutChanged();
    Q_EMIT selectionChanged(at);
    return at;
}

void PageList::setImage(int index, const TIEBitmap& full) {
    if (!d->valid(index))
        return;
    setThumbnail(index, makeThumbnail(full), full.isEmpty() ? 0 : full.bitCount());
}

void PageList::setThumbnail(int index, const QImage& thumb, int bitCount) {
    if (!d->valid(index))
        return;
    Impl::Entry& entry = d->at(index);
    // The new generation makes a remake of the old picture, still under way, come to nothing in
    // remade().
    ++entry.generation;
    d->forget(entry.id);
    entry.bitCount = thumb.isNull() ? 0 : bitCount;
    if (thumb.isNull()) {
        entry.hasThumb = false;
        entry.pending = false;
        entry.lost = false;
        entry.packed.clear();
    } else {
        d->setPicture(entry, thumb, pack(thumb));
        // The image is at hand uncompressed, so it goes into the cache and the next thumbnail()
        // call need not decode it.
        d->remember(entry.id, thumb);
    }
    Q_EMIT entryChanged(index);
}

// Returns the record as it is stored, without decoding it. When it cannot be loaded, Packed stays
// empty while HasThumb is still set, and setPicture() turns that into a remake.
PageList::Picture PageList::picture(int index) const {
    Picture picture;
    if (!d->valid(index))
        return picture;
    const Impl::Entry& entry = d->at(index);
    picture.BitCount = entry.bitCount;
    picture.Blank = entry.blank;
    picture.HasThumb = entry.hasThumb;
    picture.Grey = entry.grey;
    picture.Size = entry.size;
    // A lost or pending record is remade from the page file when shown.
    if (entry.hasThumb && !entry.pending && !entry.lost)
        picture.Packed = d->load(entry);
    return picture;
}

void PageList::setPicture(int index, const Picture& picture) {
    if (!d->valid(index))
        return;
    Impl::Entry& entry = d->at(index);
    ++entry.generation;
    d->forget(entry.id);
    entry.bitCount = picture.BitCount;
    entry.blank = picture.Blank;
    entry.pending = false;
    entry.lost = false;
    entry.hasThumb = picture.HasThumb;
    entry.grey = picture.Grey;
    entry.size = picture.Size;
    if (!picture.HasThumb || picture.Packed.isEmpty()) {
        // Without bytes, thumbnail() finds no record and remakes it.
        entry.offset = -1;
        entry.length = 0;
        entry.packed.clear();
    } else {
        // The stored bytes are taken over without decoding; that waits until thumbnail() asks for
        // the picture.
        d->store(entry, picture.Packed);
    }
    Q_EMIT entryChanged(index);
}

PageHistory* PageList::history() const {
    return d->history;
}

void PageList::setHistory(PageHistory* history) {
    d->history = history;
}

void PageList::setImage(int index, const QImage& full, int bitCount) {
    if (!d->valid(index))
        return;
    setImage(index, full.isNull() ? TIEBitmap() : fromQImage(full));
    // Set after the other overload has entered the depth of the converted bitmap, so the caller's
    // value is the one that stays.
    if (!full.isNull())
        d->at(index).bitCount = bitCount;
}

// Never waits for a page file: when neither cache nor record has the picture, it returns a grey
// placeholder of the same size and starts a remake, which ends in entryChanged(). Although const,
// it updates the cache and the entry's state.
QImage PageList::thumbnail(int index) const {
    if (!d->valid(index))
        return {};
    Impl::Entry& entry = d->at(index);
    if (!entry.hasThumb)
        return {};
    // Comes before the cache and the record, so repainting a cell does not start a second remake
    // while one is running, nor retry one that failed.
    if (entry.pending || entry.lost)
        return placeholderFor(entry.size, entry.grey);
    auto hit = d->cache.find(entry.id);
    if (hit != d->cache.end()) {
        // splice() only relinks the node, so the iterator kept in the cache element stays valid.
        d->order.splice(d->order.begin(), d->order, hit->second.where);
        return hit->second.image;
    }
    QImage image = unpack(d->load(entry), entry.size, entry.grey);
    if (!image.isNull()) {
        d->remember(entry.id, image);
        return image;
    }
    // The record is gone (spill file truncated or damaged): remake it from
    // the page file without blocking the painting thread.
    if (entry.fileName.isEmpty()) {
        entry.lost = true;
    } else {
        entry.pending = true;
        // The task gets copies and no reference to the entry, which may be moved or deleted before
        // the task runs.
        std::string file = entry.fileName.toStdString();
        std::uint64_t id = entry.id;
        std::uint64_t generation = entry.generation;
        auto* self = const_cast<PageList*>(this);
        d->workers.start([self, file, id, generation] {
            QByteArray packed;
            QSize size;
            int bits = 0;
            try {
                TIEBitmap full = readTiffPage(file, 0);
                QImage thumb = makeThumbnail(full);
                packed = pack(thumb);
                size = thumb.size();
                bits = full.bitCount();
            } catch (const std::exception&) {
                packed.clear();
            }
            // Queued with the list as context, so the lambda runs on the list's thread and the
            // worker itself never touches an entry.
            QMetaObject::invokeMethod(
                self,
                [self, id, generation, packed, size, bits] {
                    self->remade(id, generation, packed, size, bits);
                },
                Qt::QueuedConnection);
        });
    }
    return placeholderFor(entry.size, entry.grey);
}

void PageList::remade(std::uint64_t id, std::uint64_t generation, const QByteArray& packed,
                      QSize size, int bitCount) {
    // Looked up by id, since the page may have moved or been deleted meanwhile. A different
    // generation or a cleared `pending` means that the picture was replaced in the meantime, and
    // the result is dropped.
    Impl::Entry* entry = d->byId(id);
    if (!entry || entry->generation != generation || !entry->pending)
        return;
    entry->pending = false;
    if (packed.isEmpty()) {
        // Marks the end of the attempts: thumbnail() now returns the placeholder until a new
        // picture is set.
        entry->lost = true;
    } else {
        entry->hasThumb = true;
        // Must agree with makeThumbnail(), which gives grey for the 1, 8 and 16-bit formats and
        // colour for 24 and 48 bits; unpack() derives the row length from it.
        entry->grey = bitCount <= 16;
        entry->size = size;
        entry->lost = false;
        // The old place is unreadable; write the record anew at the end.
        entry->offset = -1;
        d->store(*entry, packed);
    }
    Q_EMIT entryChanged(d->indexOf(entry));
}

bool PageList::thumbnailPending(int index) const {
    return d->valid(index) && d->at(index).pending;
}

int PageList::bitCount(int index) const {
    return d->valid(index) ? d->at(index).bitCount : 0;
}

std::uint64_t PageList::pageId(int index) const {
    return d->valid(index) ? d->at(index).id : 0;
}

// Changes with each setThumbnail() and setPicture(), but not with a remake, which restores the
// same picture.
std::uint64_t PageList::pictureGeneration(int index) const {
    return d->valid(index) ? d->at(index).generation : 0;
}

QString PageList::fileName(int index) const {
    return d->valid(index) ? d->at(index).fileName : QString();
}

void PageList::setFileName(int index, const QString& name) {
    if (d->valid(index))
        d->at(index).fileName = name;
}

QString PageList::topText(int index) const {
    return d->valid(index) ? d->at(index).topText : QString();
}

void PageList::setTopText(int index, const QString& text) {
    if (!d->valid(index) || d->at(index).topText == text)
        return;
    d->at(index).topText = text;
    Q_EMIT entryChanged(index);
}

// For a valid index the reference stays good until the page is deleted, even when others are
// inserted or moved. For an invalid one the shared scratch record is reset first, so nothing
// written there earlier shows through.
TIOParamsVals& PageList::params(int index) {
    if (!d->valid(index)) {
        d->scratch = TIOParamsVals{};
        return d->scratch;
    }
    return d->at(index).params;
}

const TIOParamsVals& PageList::params(int index) const {
    return d->valid(index) ? d->at(index).params : d->scratch;
}

void PageList::deleteImage(int index) {
    if (!d->valid(index))
        return;
    // Needs the id, so it comes before the entry is erased.
    d->forget(d->at(index).id);
    d->entries.erase(d->entries.begin() + index);
    d->compactIfWasteful();
    // When the current page goes, the one that moves into its place becomes current, or the new
    // last one: deleting page 2 of pages 0 to 2 selects min(2, 1) = 1.
    int before = d->selected;
    if (d->selected > index)
        --d->selected;
    else if (d->selected == index)
        d->selected = std::min(index, d->count() - 1); // -1 once the list is empty
    Q_EMIT layoutChanged();
    // A deletion behind the current page changes neither its index nor the page, so it is not
    // reported.
    if (before >= index)
        Q_EMIT selectionChanged(d->selected);
}

// `to` is the index the page has after the move, clamped to the list. Moving 1 to 3 in A B C D
// gives A C D B.
void PageList::moveImage(int from, int to) {
    if (!d->valid(from))
        return;
    int target = std::clamp(to, 0, d->count() - 1);
    if (target == from)
        return;
    int before = d->selected;
    auto moved = std::move(d->entries[static_cast<std::size_t>(from)]);
    d->entries.erase(d->entries.begin() + from);
    d->entries.insert(d->entries.begin() + target, std::move(moved));
    // The selection follows its page, not its index: in the move from 1 to 3, a current page at 2
    // slides to 1. Marks lie in the entries and move along by themselves.
    if (d->selected == from)
        d->selected = target;
    else if (d->selected > from && d->selected <= target)
        --d->selected;
    else if (d->selected < from && d->selected >= target)
        ++d->selected;
    Q_EMIT layoutChanged();
    if (before != -1)
        Q_EMIT selectionChanged(d->selected);
}

// nextId goes on counting, so a late worker result for a removed page finds no entry with its id.
void PageList::clear() {
    int before = d->selected;
    d->entries.clear();
    d->cache.clear();
    d->order.clear();
    d->selected = -1;
    if (d->fd >= 0) {
        // Nothing useful is left in it; give the space back.
        if (ftruncate(d->fd, 0) == 0)
            d->spillEnd = 0;
    }
    Q_EMIT layoutChanged();
    if (before != -1)
        Q_EMIT selectionChanged(-1);
}

int PageList::imageCacheSize() const {
    return d->cacheSize;
}

// Takes effect at once: a smaller size drops the oldest images now. Negative sizes count as 0.
void PageList::setImageCacheSize(int size) {
    d->cacheSize = std::max(0, size);
    d->trim();
}

int PageList::visibleCells() const {
    return d->visible;
}

void PageList::setVisibleCells(int count) {
    d->visible = std::max(0, count);
    d->trim();
}

int PageList::decodedCount() const {
    return static_cast<int>(d->cache.size());
}

int PageList::peakDecodedCount() const {
    return d->peak;
}

// Starts again from what is decoded now, not from 0, as those images are still held.
void PageList::resetPeakDecoded() {
    d->peak = static_cast<int>(d->cache.size());
}

QString PageList::spillFileName() const {
    return d->spillName;
}

// The stored records stay, so the next thumbnail() call decodes them again.
void PageList::dropDecoded() {
    d->cache.clear();
    d->order.clear();
}

} // namespace leafrun
