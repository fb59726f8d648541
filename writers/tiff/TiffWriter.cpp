/*
 * Writes pages as little-endian TIFF directories linked into a chain, each with its strips and tag
 * values in front of it. PageWriter settles the pixel form, encodes the strips into the file or
 * ahead into memory, gathers the tags in an EntryList, writes the directory and links it last.
 * CheckedStream turns a failed write or seek into the progress record's aborting flag, which the
 * steps share as their error state. WriteTiffPage finds its place by walking the chain or from a
 * TiffChainEnd; a document save encodes pages separately and then appends them through such an
 * end.
 */
#include "writers/tiff/TiffWriter.h"

#include "imaging/TIEBitmap.h"
#include "imaging/TIEConvert.h"
#include "imaging/TIEQuantizer.h"
#include "writers/JpegData.h"
#include "writers/codecs/CcittEncoder.h"
#include "writers/codecs/Lzw.h"
#include "writers/codecs/PackBits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <set>

namespace leafrun {

// ---------------------------------------------------------------- streams

std::size_t MemoryTiffStream::write(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    // The buffer only grows: writing in the middle, as when a link is filled in later, keeps the
    // bytes behind it.
    if (m_pos + size > m_bytes.size())
        m_bytes.resize(m_pos + size);
    std::copy(p, p + size, m_bytes.begin() + std::ptrdiff_t(m_pos));
    m_pos += size;
    return size;
}

bool MemoryTiffStream::seek(std::uint64_t pos) {
    // Seeking past the end extends the buffer with zeros at once, so seeking to 100 in 40 bytes
    // leaves a size of 100.
    if (pos > m_bytes.size())
        m_bytes.resize(std::size_t(pos));
    m_pos = std::size_t(pos);
    return true;
}

std::size_t MemoryTiffStream::read(void* data, std::size_t size) {
    // At or past the end this gives 0, and near the end a short count, which callers compare with
    // the size they asked for.
    const std::size_t n = m_pos >= m_bytes.size() ? 0 : std::min(size, m_bytes.size() - m_pos);
    if (n == 0)
        return 0;
    std::memcpy(data, m_bytes.data() + m_pos, n);
    m_pos += n;
    return n;
}

std::size_t FileTiffStream::write(const void* data, std::size_t size) {
    // C's stdio needs a positioning call between a write and a read on the same file; the flag
    // tells read() when to make one. The opposite switch is up to the caller: run() seeks to the
    // end after walking the chain.
    m_lastWasWrite = true;
    return std::fwrite(data, 1, size, m_file);
}

std::uint64_t FileTiffStream::position() const {
    const long p = std::ftell(m_file);
    return p < 0 ? 0 : std::uint64_t(p);
}

bool FileTiffStream::seek(std::uint64_t pos) {
    // A seek is itself such a positioning call, so a read may follow directly.
    m_lastWasWrite = false;
    return std::fseek(m_file, long(pos), SEEK_SET) == 0;
}

std::size_t FileTiffStream::read(void* data, std::size_t size) {
    if (m_lastWasWrite) {
        // Moves nowhere; its only purpose is to permit the switch from writing to reading.
        std::fseek(m_file, 0, SEEK_CUR);
        m_lastWasWrite = false;
    }
    return std::fread(data, 1, size, m_file);
}

std::uint64_t FileTiffStream::size() {
    // The position is saved and restored, so asking for the size in the middle of a write sequence
    // doesn't disturb it.
    const long here = std::ftell(m_file);
    std::fseek(m_file, 0, SEEK_END);
    const long end = std::ftell(m_file);
    std::fseek(m_file, here, SEEK_SET);
    m_lastWasWrite = false;
    return end < 0 ? 0 : std::uint64_t(end);
}

namespace {

// ------------------------------------------------------------ tag basics

enum TagType : std::uint16_t {
    kByte = 1,
    kAscii = 2,
    kShort = 3,
    kLong = 4,
    kRational = 5,
    kUndefined = 7,
    kSRational = 10,
};

// Bytes per value for the TIFF field types. An unknown type gives 0, which makes the maker note
// loop leave such an entry alone.
std::uint32_t typeSize(std::uint16_t type) {
    switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
        return 1;
    case 3:
    case 8:
        return 2;
    case 4:
    case 9:
    case 11:
    case 13:
        return 4;
    case 5:
    case 10:
    case 12:
        return 8;
    default:
        return 0;
    }
}

// Low byte first whatever the host, matching the "II" mark in the header. Bits above 16 are
// dropped: 32773 is stored as 05 80.
void put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}
std::uint32_t get16(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
}
// Each byte is widened before its shift, because shifting a byte of 128 or more by 24 as an int
// would overflow.
std::uint32_t get32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

struct Entry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    // Holds the value itself when it takes at most 4 bytes, otherwise the file offset of the
    // value.
    std::uint8_t value[4] = {0, 0, 0, 0};
};

// Rational from a floating-point value: denominator 1000000, reduced by
// tens until the numerator fits.
std::pair<std::uint32_t, std::uint32_t> rationalOf(double v, bool isSigned) {
    // NaN, infinities and negative values for an unsigned tag become 0/1, so the denominator is
    // never 0.
    if (!std::isfinite(v) || (!isSigned && v < 0))
        return {0, 1};
    // 0.008 becomes 8000/1000000. 3000.5 would need the numerator 3000500000, so the denominator
    // drops to 100000 and the result is 300050000/100000. A value too large even for denominator 1
    // is clamped below.
    std::int64_t den = 1000000;
    while (den > 1 && std::fabs(v) * double(den) > 2147483640.0)
        den /= 10;
    double num = std::round(v * double(den));
    num = std::clamp(num, -2147483640.0, 2147483640.0);
    // Going through int32 keeps a negative numerator as its two's complement bits, which is how an
    // SRATIONAL is stored.
    return {std::uint32_t(std::int32_t(num)), std::uint32_t(den)};
}

// Forwards to the file and turns a short write into the abort flag.
class CheckedStream final : public OutStream {
public:
    // Takes the flag but no file: attach() must run before the first write, seek or position call.
    // This lets a PageWriter exist and encode before its file is known. The flag is only ever set
    // here, never cleared.
    explicit CheckedStream(bool& aborting) : m_aborting(aborting) {}
    void attach(TiffStream& inner) { m_inner = &inner; }
    std::size_t write(const void* data, std::size_t size) override {
        const std::size_t n = m_inner->write(data, size);
        if (n < size)
            m_aborting = true;
        return n;
    }
    std::uint64_t position() const override { return m_inner->position(); }
    bool seek(std::uint64_t pos) override {
        const bool ok = m_inner->seek(pos);
        if (!ok)
            m_aborting = true;
        return ok;
    }

private:
    TiffStream* m_inner = nullptr;
    bool& m_aborting;
};

// Collects the entries of one IFD; out-of-line values go to the data area
// at the moment the tag is produced.
class EntryList {
public:
    explicit EntryList(CheckedStream& out) : m_out(out) {}

    // Up to 4 bytes go into the entry, longer values to the current file position, so the order of
    // the calls is the order of the data in the file. One 16-bit value stays inside; the three
    // BitsPerSample values of an RGB page take 6 bytes and go out.
    void add(std::uint16_t tag, std::uint16_t type, std::uint32_t count, const std::uint8_t* bytes,
             std::size_t size) {
        Entry e;
        e.tag = tag;
        e.type = type;
        e.count = count;
        if (size <= 4) {
            std::memcpy(e.value, bytes, size);
        } else {
            put32(e.value, offset());
            m_out.write(bytes, size);
        }
        m_entries.push_back(e);
    }
    void addShort(std::uint16_t tag, std::uint32_t v) {
        std::uint8_t b[2];
        put16(b, v);
        add(tag, kShort, 1, b, 2);
    }
    void addShorts(std::uint16_t tag, const std::vector<std::uint32_t>& v) {
        std::vector<std::uint8_t> b(v.size() * 2);
        for (std::size_t i = 0; i < v.size(); ++i)
            put16(&b[2 * i], v[i]);
        // The count is in values, the size in bytes: three shorts give count 3 and size 6.
        add(tag, kShort, std::uint32_t(v.size()), b.data(), b.size());
    }
    void addLong(std::uint16_t tag, std::uint32_t v) {
        std::uint8_t b[4];
        put32(b, v);
        add(tag, kLong, 1, b, 4);
    }
    void addLongs(std::uint16_t tag, const std::vector<std::uint32_t>& v) {
        std::vector<std::uint8_t> b(v.size() * 4);
        for (std::size_t i = 0; i < v.size(); ++i)
            put32(&b[4 * i], v[i]);
        add(tag, kLong, std::uint32_t(v.size()), b.data(), b.size());
    }
    void addRationals(std::uint16_t tag,
                      const std::vector<std::pair<std::uint32_t, std::uint32_t>>& v,
                      std::uint16_t type = kRational) {
        std::vector<std::uint8_t> b(v.size() * 8);
        for (std::size_t i = 0; i < v.size(); ++i) {
            put32(&b[8 * i], v[i].first);
            put32(&b[8 * i + 4], v[i].second);
        }
        add(tag, type, std::uint32_t(v.size()), b.data(), b.size());
    }
    void addRational(std::uint16_t tag, std::uint32_t num, std::uint32_t den) {
        addRationals(tag, {{num, den}});
    }
    void addDouble(std::uint16_t tag, double v, bool isSigned = false) {
        // The signed flag picks both the range rule in rationalOf and the tag type, and the two
        // must agree for readers to see negative values.
        const auto r = rationalOf(v, isSigned);
        addRationals(tag, {r}, isSigned ? kSRational : kRational);
    }
    // Text with its terminating zero, counted with it.
    void addAscii(std::uint16_t tag, const std::string& s) {
        std::vector<std::uint8_t> b(s.begin(), s.end());
        // "abc" is counted as 4 and so still fits into the entry.
        b.push_back(0);
        add(tag, kAscii, std::uint32_t(b.size()), b.data(), b.size());
    }

    // TIFF offsets have 32 bits. A position beyond that is cut here, but run() gives up before
    // linking the directory when the file would pass 0xFFFFFFFF.
    std::uint32_t offset() const { return std::uint32_t(m_out.position()); }
    std::vector<Entry>& entries() { return m_entries; }

private:
    CheckedStream& m_out;
    std::vector<Entry> m_entries;
};

// Pads to an even offset and writes the IFD (entries sorted by tag, stable
// so that equal tags keep their production order). Returns its offset.
std::uint32_t writeIfd(CheckedStream& out, std::vector<Entry>& entries, std::uint32_t next,
                       bool pad = true) {
    // TIFF wants a directory to start on an even offset, and the data in front of it may have any
    // length.
    if (pad && (out.position() & 1)) {
        const std::uint8_t zero = 0;
        out.write(&zero, 1);
    }
    const std::uint32_t at = std::uint32_t(out.position());
    // Readers may rely on ascending tags, while the tags are produced in the order their data
    // should lie in the file. The caller's list itself is sorted.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    // A 2-byte count, 12 bytes per entry and the 4-byte link to the next directory: 15 entries
    // take 186 bytes.
    std::vector<std::uint8_t> b(2 + entries.size() * 12 + 4);
    put16(b.data(), std::uint32_t(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::uint8_t* e = &b[2 + 12 * i];
        put16(e, entries[i].tag);
        put16(e + 2, entries[i].type);
        put32(e + 4, entries[i].count);
        std::memcpy(e + 8, entries[i].value, 4);
    }
    put32(&b[b.size() - 4], next);
    out.write(b.data(), b.size());
    return at;
}

// ------------------------------------------------------------- the form

enum class Kind { Bilevel, InvertedBilevel, Grey, Rgb, Palette, Cmyk };

// What the page looks like in the file, as opposed to what the record asked for. settleForm fills
// it once, and the row, strip and tag steps work from it. `ccitt` is set exactly when the kind is
// InvertedBilevel.
struct Form {
    Kind kind = Kind::Rgb;
    int bits = 8;    // per sample in the file
    int samples = 3; // per pixel in the file
    std::uint32_t photometric = 2;
    std::uint32_t compression = 1;
    bool predictor = false;
    std::uint32_t t4Options = 0;
    std::optional<CcittScheme> ccitt;
};

bool isLittleEndianHost() {
    const std::uint16_t one = 1;
    std::uint8_t b;
    std::memcpy(&b, &one, 1);
    return b == 1;
}

void store16le(std::uint8_t* out, const std::uint16_t* v, std::size_t n) {
    if (isLittleEndianHost()) {
        std::memcpy(out, v, n * 2);
        return;
    }
    for (std::size_t i = 0; i < n; ++i)
        put16(out + 2 * i, v[i]);
}

// Packs one index or level byte per pixel into `bits`-wide samples, most
// significant first.
void packSamples(const std::uint8_t* in, int width, int bits, std::uint8_t* out) {
    // With 4 bits, the values 1, 2, 3 become the bytes 12 30 in hex. The output is cleared first
    // because samples are combined into it with "or", and values aren't masked, so each must be
    // below 1 << bits.
    const std::size_t bytes = (std::size_t(width) * std::size_t(bits) + 7) / 8;
    std::memset(out, 0, bytes);
    std::size_t bit = 0;
    for (int x = 0; x < width; ++x, bit += std::size_t(bits))
        out[bit >> 3] = std::uint8_t(out[bit >> 3] | (in[x] << (8 - bits - int(bit & 7))));
}

struct AppendPoint {
    std::uint64_t field = 0; // position of the "next" field to rewrite
    std::uint32_t next = 0;  // its old value
    int pagesAfter = 0;      // page count after this write
};

// Walks the existing chain. Returns nothing when the stream is not a
// little-endian TIFF or its chain is broken (loops, offsets past the end).
std::optional<AppendPoint> findAppendPoint(TiffStream& s, int imageIndex) {
    const std::uint64_t size = s.size();
    std::uint8_t b[8];
    // Only "II" files can be extended, as everything written here is little-endian.
    if (!s.seek(0) || s.read(b, 4) != 4 || b[0] != 'I' || b[1] != 'I')
        return std::nullopt;
    if (imageIndex < 0)
        imageIndex = 0;
    // The header's link to the first directory is at offset 4. From there `p` moves from one link
    // field to the next, so the header and the directories are handled alike.
    std::uint64_t p = 4;
    std::optional<AppendPoint> at;
    std::set<std::uint32_t> seen;
    for (int i = 0;; ++i) {
        if (!s.seek(p) || s.read(b, 4) != 4)
            return std::nullopt;
        const std::uint32_t v = get32(b);
        // Takes the link that leads to page imageIndex, or the final link when the index lies past
        // the end. With two pages and index 1 the new page goes in between: its link gets the old
        // second page's offset, and pagesAfter becomes 3.
        if (i == imageIndex || (v == 0 && imageIndex > i))
            at = AppendPoint{p, v, 0};
        if (v == 0) {
            // `at` is set by now: either the index was reached earlier or the test above took this
            // last link. The walk goes on past the chosen place to count the pages and check the
            // whole chain.
            at->pagesAfter = i + 1;
            break;
        }
        // An offset seen before means a loop, which would otherwise keep this walk running
        // forever.
        if (std::uint64_t(v) + 2 > size || !seen.insert(v).second)
            return std::nullopt;
        if (!s.seek(v) || s.read(b, 2) != 2)
            return std::nullopt;
        // The link follows the 2-byte count and the 12-byte entries: a directory at 8 with 10
        // entries has it at 130.
        p = std::uint64_t(v) + 2 + 12ull * get16(b);
        if (p + 4 > size)
            return std::nullopt;
    }
    return at;
}

// One page write.
class PageWriter {
public:
    // `progress`, `params` and the page's pixels are referred to, not copied. The first two must
    // outlive the writer; the pixels are needed until the strips are encoded. m_list refers to
    // m_out and so is declared after it.
    PageWriter(WriterProgress& progress, TIOParamsVals& params, const TIEBitmapView& page)
        : m_progress(progress), m_params(params), m_page(page), m_out(progress.aborting),
          m_list(m_out) {}

    // Settles the form and encodes the strips into memory, without the
    // file, so that another thread can do it; run() then only writes them.
    void encodeAhead();
    // Bytes of the strips encoded ahead, until run() writes them.
    std::size_t encodedBytes() const { return m_strips.size(); }
    // `known` (append only) is where the chain ends, found by the caller
    // without walking it; `lastField` receives the position of the new
    // IFD's "next" field.
    int run(TiffStream& stream, bool append, const AppendPoint* known = nullptr,
            std::uint64_t* lastField = nullptr);

private:
    void settleForm();
    void settleRowsPerStrip();
    void makeRow(int y, std::uint8_t* out);
    std::size_t rowBytes() const;
    void produceTags();
    void produceExifMainTags();
    void writeExifIfd();
    void writeStrips(OutStream& out);
    void produceStripTags();

    TiffStream* m_stream = nullptr;
    WriterProgress& m_progress;
    TIOParamsVals& m_params;
    TIEBitmapView m_page;
    CheckedStream m_out;
    EntryList m_list;

    TIEBitmap m_work;     // bilevel or colour working copy
    // Shows either the caller's pixels or m_work. Once encodeAhead has emptied m_work, only the
    // width and height may still be used.
    TIEBitmapView m_view; // the page as written from
    std::unique_ptr<TIEQuantizer> m_quantizer;
    Form m_form;
    // While strips are encoded ahead the offsets count from the start of m_strips;
    // produceStripTags turns them into file offsets.
    std::vector<std::uint32_t> m_stripOffsets, m_stripCounts;
    std::uint32_t m_rowsPerStrip = 0;
    bool m_settled = false;
    bool m_encoded = false; // strips encoded ahead into m_strips
    std::vector<std::uint8_t> m_strips;
    std::vector<std::uint8_t> m_tmp;
    std::vector<std::uint16_t> m_tmp16;
};

// Turns the record's wishes and the page's format into one consistent Form. The steps build on
// each other: each test sees the values already corrected by those before it, so their order
// matters. At the end the record is overwritten with the form chosen.
void PageWriter::settleForm() {
    TIOParamsVals& p = m_params;
    m_view = m_page;

    int bits = p.BitsPerSample;
    int samples = p.SamplesPerPixel;
    if (samples < 1)
        samples = 1;
    // A single sample may have 1 to 8 or 16 bits; a request for 12, or for 0, becomes 8.
    if (bits < 1 || (samples == 1 && bits > 8 && bits != 16))
        bits = 8;

    // Step 1: bilevel or not.
    const bool wantBilevel = bits == 1 && samples == 1;
    // Converts only when the page and the request disagree. The result is stored in m_work before
    // the view is pointed at it, since the view doesn't own pixels.
    if (wantBilevel && m_view.format != TIEPixelFormat::ie1g) {
        m_work = reduceToBilevel(m_view);
        m_view = m_work;
    } else if (!wantBilevel && m_view.format == TIEPixelFormat::ie1g) {
        m_work = convertPixelFormat(m_view, TIEPixelFormat::ie24RGB);
        m_view = m_work;
    }
    const bool bilevel = m_view.format == TIEPixelFormat::ie1g;

    // Step 2: grey ramp or palette.
    if (samples == 1 && ((bits >= 2 && bits <= 8) || bits == 16)) {
        if (isGreyPage(m_view)) {
            p.TiffPhotometric = TiffPhotometricSel::BlackIsZero;
        } else {
            // A page with colours in a single sample needs a palette of 2 to the power of bits
            // entries: 16 for 4 bits. Palette indices don't go beyond 8 bits, so a request for 16
            // gets 256 colours and 8 bits.
            m_quantizer =
                std::make_unique<TIEQuantizer>(m_view, std::min(1 << std::min(bits, 8), 256));
            p.TiffPhotometric = TiffPhotometricSel::Palette;
            if (bits == 16)
                bits = 8;
        }
        // Grey and palette pages keep only LZW and PackBits; other requests, JPEG included, are
        // written uncompressed. This must happen before the compression is read further down.
        if (p.TiffCompression != TiffCompressionSel::Lzw &&
            p.TiffCompression != TiffCompressionSel::PackBits)
            p.TiffCompression = TiffCompressionSel::None;
    }

    // Step 3.
    std::uint8_t ph = p.TiffPhotometric;
    if (ph == TiffPhotometricSel::Palette && samples > 1)
        ph = TiffPhotometricSel::Rgb;
    // A 48-bit page keeps its 16 bits per sample. Other pages asked for more than 8 bits in
    // several samples get 8.
    if (m_view.format == TIEPixelFormat::ie48RGB && samples != 1) {
        samples = 3;
        bits = 16;
        ph = TiffPhotometricSel::Rgb;
    } else if (bits > 8 && samples != 1) {
        samples = 3;
        bits = 8;
        ph = TiffPhotometricSel::Rgb;
    }
    if ((ph == 0 || ph == 1) && bits == 8 && samples == 3)
        ph = TiffPhotometricSel::Rgb;
    if (ph == TiffPhotometricSel::Rgb && samples == 1 && bits == 1)
        ph = TiffPhotometricSel::BlackIsZero;
    // YCbCr is written only as JPEG data, so with any other compression it becomes RGB.
    if (ph == TiffPhotometricSel::YCbCr && p.TiffCompression != TiffCompressionSel::Jpeg)
        ph = TiffPhotometricSel::Rgb;
    if (ph == TiffPhotometricSel::Rgb && samples > 3)
        samples = 3;
    // Palette output needs the palette of step 2; a request it did not run
    // for (several samples) was turned into RGB above.
    if (ph == TiffPhotometricSel::Palette && !m_quantizer)
        ph = TiffPhotometricSel::Rgb;

    // Step 4: the kind.
    Form f;
    switch (ph) {
    case 0:
    case 1:
        f.kind = Kind::Grey;
        break;
    case 3:
        f.kind = Kind::Palette;
        break;
    case 5:
        f.kind = Kind::Cmyk;
        break;
    default: // RGB, transparency mask, YCbCr, CIE L*a*b* (written as RGB)
        f.kind = Kind::Rgb;
        break;
    }

    // Compression.
    const std::uint8_t sel = p.TiffCompression;
    switch (sel) {
    case TiffCompressionSel::HuffmanRle:
        f.compression = 2;
        f.ccitt = CcittScheme::ModifiedHuffman;
        break;
    case TiffCompressionSel::G3OneD:
        f.compression = 3;
        f.ccitt = CcittScheme::Group3OneD;
        break;
    case TiffCompressionSel::G3TwoD:
        f.compression = 3;
        f.ccitt = CcittScheme::Group3TwoD;
        // Bit 0 of the T4Options tag marks two-dimensional Group 3 coding, which shares
        // compression code 3 with the one-dimensional form.
        f.t4Options = 1;
        break;
    case TiffCompressionSel::G4:
        f.compression = 4;
        f.ccitt = CcittScheme::Group4;
        break;
    case TiffCompressionSel::Lzw:
        f.compression = 5;
        f.predictor = true;
        // LZW needs an encoder from the record or the system; without one the strips are stored
        // uncompressed, and the predictor is dropped with it.
        if (!p.LzwEncoder && !systemLzwEncoder()) {
            f.compression = 1;
            f.predictor = false;
        }
        break;
    case TiffCompressionSel::Jpeg:
        f.compression = 7;
        break;
    case TiffCompressionSel::PackBits:
        f.compression = 32773;
        break;
    default:
        f.compression = 1;
        break;
    }
    if (f.ccitt) {
        if (bilevel) {
            f.kind = Kind::InvertedBilevel;
        } else {
            // CCITT codes bilevel rows only.
            f.ccitt.reset();
            f.compression = 1;
            f.t4Options = 0;
            p.TiffCompression = TiffCompressionSel::None;
        }
    }

    // For JPEG the kind, samples and photometric value come from TiffJpegPhotometric alone and
    // replace what the steps above chose. They describe the data that encodeJpegData makes in
    // writeStrips.
    if (f.compression == 7) {
        switch (p.TiffJpegPhotometric) {
        case TiffJpegPhotometricSel::Grey:
            f.kind = Kind::Grey;
            f.samples = 1;
            f.photometric = 1;
            break;
        case TiffJpegPhotometricSel::YCbCr:
            f.kind = Kind::Rgb;
            f.samples = 3;
            f.photometric = 6;
            break;
        case TiffJpegPhotometricSel::Cmyk:
            f.kind = Kind::Cmyk;
            f.samples = 4;
            f.photometric = 5;
            break;
        default:
            f.kind = Kind::Rgb;
            f.samples = 3;
            f.photometric = 2;
            break;
        }
        f.bits = 8;
    } else if (bilevel) {
        // CCITT rows are declared as white is zero (0), other bilevel rows as black is zero (1).
        // The encoder is told to invert in the first case, so makeRow can copy the same bits for
        // both.
        if (f.kind != Kind::InvertedBilevel)
            f.kind = Kind::Bilevel;
        f.bits = 1;
        f.samples = 1;
        f.photometric = f.kind == Kind::InvertedBilevel ? 0 : 1;
    } else {
        switch (f.kind) {
        case Kind::Grey:
            // An 8- or 16-bit grey page keeps its own depth whatever was requested. Only other
            // formats follow the request: a 24-bit page with grey content asked for 4 bits gets 4.
            f.samples = 1;
            if (m_view.format == TIEPixelFormat::ie8g)
                f.bits = 8;
            else if (m_view.format == TIEPixelFormat::ie16g)
                f.bits = 16;
            else
                f.bits = bits == 16 ? 16 : std::clamp(bits, 1, 8);
            f.photometric = 1;
            break;
        case Kind::Palette:
            f.samples = 1;
            f.bits = std::clamp(bits, 1, 8);
            f.photometric = 3;
            break;
        case Kind::Cmyk:
            f.samples = 4;
            f.bits = 8;
            f.photometric = 5;
            break;
        default:
            f.kind = Kind::Rgb;
            f.samples = 3;
            f.bits = m_view.format == TIEPixelFormat::ie48RGB ? 16 : 8;
            f.photometric = 2;
            break;
        }
    }
    // The predictor only pays for 8-bit RGB.
    f.predictor = f.predictor && f.kind == Kind::Rgb && f.bits == 8 && f.samples == 3;
    // By now the predictor survives only for 8-bit RGB, the one form for which makeRow stores
    // differences.
    m_form = f;

    // The record tells the form actually written.
    p.BitsPerSample = f.bits;
    p.SamplesPerPixel = f.samples;
    if (f.kind == Kind::InvertedBilevel)
        p.TiffPhotometric = TiffPhotometricSel::WhiteIsZero;
    else if (f.kind == Kind::Bilevel || f.kind == Kind::Grey)
        p.TiffPhotometric = TiffPhotometricSel::BlackIsZero;
    else if (f.kind == Kind::Palette)
        p.TiffPhotometric = TiffPhotometricSel::Palette;
    else if (f.kind == Kind::Cmyk)
        p.TiffPhotometric = TiffPhotometricSel::Cmyk;
    else if (f.photometric == 6)
        p.TiffPhotometric = TiffPhotometricSel::YCbCr;
    else
        p.TiffPhotometric = TiffPhotometricSel::Rgb;
}

std::size_t PageWriter::rowBytes() const {
    // Rounds up to whole bytes, because each row starts on a byte: 10 bilevel pixels take 2 bytes,
    // 5 pixels of 4 bits take 3.
    return (std::size_t(m_view.width) * std::size_t(m_form.bits) * std::size_t(m_form.samples) +
            7) /
           8;
}

// Fills `out` with one row as it goes to the compressor; the buffer needs rowBytes() bytes. m_tmp
// and m_tmp16 are scratch space reused from row to row.
void PageWriter::makeRow(int y, std::uint8_t* out) {
    const int w = m_view.width;
    const std::size_t n = std::size_t(w);
    switch (m_form.kind) {
    case Kind::Bilevel:
    case Kind::InvertedBilevel:
        // The CCITT encoder inverts by itself for the inverted kind.
        std::memcpy(out, m_view.scanline(y), (n + 7) / 8);
        return;
    case Kind::Rgb:
        if (m_form.bits == 16) {
            m_tmp16.resize(3 * n);
            rowToRgb16(m_view, y, m_tmp16.data());
            store16le(out, m_tmp16.data(), 3 * n);
        } else if (m_form.predictor) {
            // Differenced from a copy: a forward pass over two buffers
            // vectorises, one in place backwards does not.
            m_tmp.resize(3 * n);
            const std::uint8_t* rgb = m_tmp.data();
            rowToRgb8(m_view, y, m_tmp.data());
            // The first pixel is kept and the others become differences from the pixel to their
            // left, modulo 256: 10 20 30, 12 19 30 is stored as 10 20 30, 2 255 0.
            std::memcpy(out, rgb, std::min<std::size_t>(3, 3 * n));
            for (std::size_t i = 3; i < 3 * n; ++i)
                out[i] = std::uint8_t(rgb[i] - rgb[i - 3]);
        } else {
            rowToRgb8(m_view, y, out);
        }
        return;
    case Kind::Cmyk:
        m_tmp.resize(3 * n);
        rowToRgb8(m_view, y, m_tmp.data());
        // Cyan, magenta and yellow are the plain complements of red, green and blue, and black
        // stays 0: pure red becomes 0 255 255 0.
        for (std::size_t x = 0; x < n; ++x) {
            out[4 * x] = std::uint8_t(255 - m_tmp[3 * x]);
            out[4 * x + 1] = std::uint8_t(255 - m_tmp[3 * x + 1]);
            out[4 * x + 2] = std::uint8_t(255 - m_tmp[3 * x + 2]);
            out[4 * x + 3] = 0;
        }
        return;
    case Kind::Grey:
        if (m_form.bits == 16) {
            m_tmp16.resize(n);
            rowToGrey16(m_view, y, m_tmp16.data());
            store16le(out, m_tmp16.data(), n);
        } else if (m_form.bits == 8) {
            rowToGrey8(m_view, y, out);
        } else {
            m_tmp.resize(n);
            rowToGrey8(m_view, y, m_tmp.data());
            // Scales 0..255 to the sample range with rounding. For 4 bits the top is 15, and 128
            // gives (1920 + 127) / 255 = 8.
            const unsigned top = (1u << m_form.bits) - 1u;
            for (std::size_t x = 0; x < n; ++x)
                m_tmp[x] = std::uint8_t((m_tmp[x] * top + 127u) / 255u);
            packSamples(m_tmp.data(), w, m_form.bits, out);
        }
        return;
    case Kind::Palette:
        if (m_form.bits == 8) {
            m_quantizer->mapRow(m_view, y, out);
        } else {
            m_tmp.resize(n);
            m_quantizer->mapRow(m_view, y, m_tmp.data());
            packSamples(m_tmp.data(), w, m_form.bits, out);
        }
        return;
    }
}

// Appends the strips to `out`, which is the file or a memory buffer, and records where each starts
// and how long it is. The page must have at least one row.
void PageWriter::writeStrips(OutStream& out) {
    const int h = m_view.height;
    bool& aborting = m_progress.aborting;
    if (m_form.compression == 7) {
        // The whole page as one JPEG stream.
        const auto at = std::uint32_t(out.position());
        // Takes the original page rather than m_view, so conversions made by settleForm don't
        // affect JPEG data.
        const std::vector<std::uint8_t> jpeg =
            encodeJpegData(m_page, m_params, m_params.TiffJpegQuality,
                           jpegColorSpaceForTiff(m_params.TiffJpegPhotometric));
        out.write(jpeg.data(), jpeg.size());
        m_stripOffsets.push_back(at);
        m_stripCounts.push_back(std::uint32_t(jpeg.size()));
        m_progress.report(100);
        return;
    }

    const std::size_t bytes = rowBytes();
    std::vector<std::uint8_t> row(bytes + 8, 0);
    TIELzwEncoderProc lzw = m_params.LzwEncoder ? m_params.LzwEncoder : systemLzwEncoder();
    PackBitsEncoder packBits;
    const double perRow = 100.0 / double(h);

    int y = 0;
    while (y < h && !aborting) {
        const auto start = std::uint32_t(out.position());
        // Made anew for every strip, so that no strip needs rows of an earlier one to be decoded.
        // The LZW state starts at null for the same reason.
        std::unique_ptr<CcittEncoder> fax;
        if (m_form.ccitt)
            fax = std::make_unique<CcittEncoder>(
                *m_form.ccitt, std::uint32_t(m_view.width), out, &aborting,
                CcittEncoder::Options{m_form.kind == Kind::InvertedBilevel});
        LzwEncoderState* lzwState = nullptr;
        // Added in 64 bits, as the row number plus a large strip height might not fit an int; the
        // last strip is cut at the page's end.
        const int end =
            int(std::min<std::uint64_t>(std::uint64_t(y) + m_rowsPerStrip, std::uint64_t(h)));
        for (; y < end; ++y) {
            makeRow(y, row.data());
            if (fax)
                fax->encodeRow(row.data());
            else if (m_form.compression == 5)
                lzw(row.data(), bytes, out, lzwState);
            else if (m_form.compression == 32773)
                packBits.encodeRow(row.data(), bytes, out, aborting);
            else
                out.write(row.data(), bytes);
            m_progress.report(int(double(y) * perRow));
            if (aborting) {
                // The row just handled was already passed on, so it counts as done. The strip is
                // then still finished and recorded, and run() gives up because of the flag.
                ++y;
                break;
            }
        }
        // Every strip is a complete code stream.
        if (fax)
            fax->finish();
        else if (m_form.compression == 5)
            lzw(nullptr, 0, out, lzwState);
        m_stripOffsets.push_back(start);
        m_stripCounts.push_back(std::uint32_t(out.position()) - start);
    }
}

void PageWriter::settleRowsPerStrip() {
    if (m_form.compression == 7) {
        m_rowsPerStrip = std::uint32_t(m_view.height);
    } else {
        // Strips of 512 KiB to 1 MiB of rows as held in memory.
        const std::uint64_t h = std::uint64_t(m_view.height);
        // A page of 3508 rows of 7440 bytes holds 26099520 bytes, which gives 49 strips and 3508 /
        // 49 = 71 rows each. The 29 rows left over form a 50th strip. Both lower limits of 1
        // matter: for pages below 512 KiB, and for rows longer than that.
        const std::uint64_t strips = std::max<std::uint64_t>(h * m_view.rowLength / 524288, 1);
        m_rowsPerStrip = std::uint32_t(std::max<std::uint64_t>(h / strips, 1));
    }
}

// Must not touch m_out, which has no file yet. An empty page leaves m_encoded false, and run()
// then reports it as a failure.
void PageWriter::encodeAhead() {
    if (m_page.isEmpty())
        return;
    settleForm();
    m_settled = true;
    settleRowsPerStrip();
    MemoryStream strips;
    // Room for the page as it is and a little more (LZW may grow noise):
    // address space only, untouched pages cost no memory, and the strips
    // are never copied to a larger buffer on the way.
    const std::size_t raw = rowBytes() * std::size_t(m_view.height);
    strips.bytes().reserve(raw + raw / 8 + 4096);
    writeStrips(strips);
    // Moves the buffer out, so the encoded data exists only once. The quantizer stays alive,
    // because produceTags still needs its palette for the colour map.
    m_strips = std::move(strips.bytes());
    m_encoded = true;
    // Only the strips are written from here on: working copies go now.
    m_work = TIEBitmap();
}

void PageWriter::produceStripTags() {
    // Strips encoded ahead were already cut with m_rowsPerStrip, so it isn't computed again.
    if (!m_encoded)
        settleRowsPerStrip();
    m_list.addLong(278, m_rowsPerStrip);
    if (m_encoded) {
        // Strip offsets were counted from the start of the encoded strips.
        const auto base = std::uint32_t(m_out.position());
        // The strips land at the current end of the file. With a base of 200, strips recorded at 0
        // and 5000 get the offsets 200 and 5200.
        m_out.write(m_strips.data(), m_strips.size());
        for (std::uint32_t& offset : m_stripOffsets)
            offset += base;
        // Assigning a new vector releases the memory, which clear() need not do; encodedBytes()
        // gives 0 from then on.
        m_strips = std::vector<std::uint8_t>();
    } else {
        writeStrips(m_out);
    }
    if (m_stripOffsets.size() == 1) {
        m_list.addLong(273, m_stripOffsets[0]);
        m_list.addLong(279, m_stripCounts[0]);
    } else {
        m_list.addLongs(273, m_stripOffsets);
        m_list.addLongs(279, m_stripCounts);
    }
}

void PageWriter::produceExifMainTags() {
    const TIOParamsVals& p = m_params;
    // The EXIF description wins when both are set, so tag 270 is produced only once.
    const std::string& description =
        p.ExifImageDescription.empty() ? p.TiffImageDescription : p.ExifImageDescription;
    if (!description.empty())
        m_list.addAscii(270, description);
    // Fractions are cut off and negative values become 0: 72.9 is written as 72/1, while 0.5
    // becomes 0 and the tag is left out.
    const std::uint32_t xres = std::uint32_t(std::max(0.0, std::trunc(p.ExifXResolution)));
    const std::uint32_t yres = std::uint32_t(std::max(0.0, std::trunc(p.ExifYResolution)));
    if (xres != 0)
        m_list.addRational(282, xres, 1);
    if (yres != 0)
        m_list.addRational(283, yres, 1);
    if (p.ExifOrientation != 0)
        m_list.addShort(274, std::uint32_t(p.ExifOrientation));
    m_list.addShort(296, 2);
    if (!p.ExifSoftware.empty())
        m_list.addAscii(305, p.ExifSoftware);
    if (!p.ExifMake.empty())
        m_list.addAscii(271, p.ExifMake);
    if (!p.ExifModel.empty())
        m_list.addAscii(272, p.ExifModel);
    if (!p.ExifDateTime.empty())
        m_list.addAscii(306, p.ExifDateTime);
    // An array of zeros counts as not set; a single non-zero element is enough to write the whole
    // array.
    auto anySet = [](const auto& a) {
        return std::any_of(a.begin(), a.end(), [](double v) { return v != 0; });
    };
    auto rationals = [](const auto& a) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> r;
        for (double v : a)
            r.push_back(rationalOf(v, false));
        return r;
    };
    if (anySet(p.ExifWhitePoint))
        m_list.addRationals(318, rationals(p.ExifWhitePoint));
    if (p.ExifYCbCrPositioning != 0)
        m_list.addShort(531, std::uint32_t(p.ExifYCbCrPositioning));
    if (anySet(p.ExifPrimaryChromaticities))
        m_list.addRationals(319, rationals(p.ExifPrimaryChromaticities));
    if (anySet(p.ExifYCbCrCoefficients))
        m_list.addRationals(529, rationals(p.ExifYCbCrCoefficients));
    if (anySet(p.ExifReferenceBlackWhite))
        m_list.addRationals(532, rationals(p.ExifReferenceBlackWhite));
    if (!p.ExifCopyright.empty())
        m_list.addAscii(33432, p.ExifCopyright);
    // Comes after the main tags, so the EXIF values and directory lie behind the values those tags
    // wrote out.
    writeExifIfd();
}

void PageWriter::writeExifIfd() {
    const TIOParamsVals& p = m_params;
    // A second list on the same stream: its long values and then its directory go to the file
    // here, and the main list only receives a pointer to that directory.
    EntryList exif(m_out);
    // In these helpers zero or empty means that the field is not set, so an actual zero, such as
    // an exposure bias of 0, produces no tag.
    auto dbl = [&](std::uint16_t tag, double v, bool isSigned = false) {
        if (v != 0)
            exif.addDouble(tag, v, isSigned);
    };
    auto shrt = [&](std::uint16_t tag, std::int32_t v) {
        if (v != 0)
            exif.addShort(tag, std::uint32_t(v));
    };
    auto text = [&](std::uint16_t tag, const std::string& s) {
        if (!s.empty())
            exif.addAscii(tag, s);
    };
    auto version = [&](std::uint16_t tag, const std::array<std::uint8_t, 4>& v) {
        if (v != std::array<std::uint8_t, 4>{})
            exif.add(tag, kUndefined, 4, v.data(), 4);
    };
    dbl(33434, p.ExifExposureTime);
    dbl(33437, p.ExifFNumber);
    shrt(34850, p.ExifExposureProgram);
    if (p.ExifISOSpeedRatings[0] != 0 || p.ExifISOSpeedRatings[1] != 0)
        exif.addShorts(34855, {std::uint32_t(p.ExifISOSpeedRatings[0]),
                               std::uint32_t(p.ExifISOSpeedRatings[1])});
    version(36864, p.ExifExifVersion);
    text(36867, p.ExifDateTimeOriginal);
    text(36868, p.ExifDateTimeDigitized);
    dbl(37122, p.ExifCompressedBitsPerPixel);
    dbl(37377, p.ExifShutterSpeedValue, true);
    dbl(37378, p.ExifApertureValue);
    dbl(37379, p.ExifBrightnessValue, true);
    dbl(37380, p.ExifExposureBiasValue, true);
    dbl(37381, p.ExifMaxApertureValue);
    dbl(37382, p.ExifSubjectDistance);
    shrt(37383, p.ExifMeteringMode);
    shrt(37384, p.ExifLightSource);
    shrt(37385, p.ExifFlash);
    dbl(37386, p.ExifFocalLength);
    text(37520, p.ExifSubsecTime);
    text(37521, p.ExifSubsecTimeOriginal);
    text(37522, p.ExifSubsecTimeDigitized);
    version(40960, p.ExifFlashPixVersion);
    shrt(40961, p.ExifColorSpace);
    shrt(40962, p.ExifPixelXDimension);
    shrt(40963, p.ExifPixelYDimension);
    text(40964, p.ExifRelatedSoundFile);
    dbl(41486, p.ExifFocalPlaneXResolution);
    dbl(41487, p.ExifFocalPlaneYResolution);
    shrt(41488, p.ExifFocalPlaneResolutionUnit);
    dbl(41493, p.ExifExposureIndex);
    shrt(41495, p.ExifSensingMethod);
    shrt(41728, p.ExifFileSource);
    shrt(41729, p.ExifSceneType);
    if (!p.ExifUserComment.empty() || !p.ExifUserCommentCode.empty()) {
        // EXIF defines UserComment as UNDEFINED: the 8-byte code, then text.
        std::string joined = p.ExifUserCommentCode;
        // Makes the code exactly 8 bytes, padding a short one with zeros and cutting a longer one,
        // so that the text starts at byte 8.
        joined.resize(8, '\0');
        joined += p.ExifUserComment;
        exif.add(37510, kUndefined, std::uint32_t(joined.size()),
                 reinterpret_cast<const std::uint8_t*>(joined.data()), joined.size());
    }
    if (!p.ExifMakerNote.empty()) {
        // Entries of the maker note that point outside it hold offsets
        // relative to the block; make them absolute for the new file.
        std::vector<std::uint8_t> note = p.ExifMakerNote;
        // Predicts where the note will lie: add() writes it at the current position because it is
        // longer than 4 bytes. Nothing may be written to the file between this line and that call.
        const std::uint32_t at = exif.offset();
        if (note.size() > 4 && note.size() >= 2) {
            const std::uint32_t count = get16(note.data());
            for (std::uint32_t i = 0; i < count; ++i) {
                const std::size_t e = 2 + 12 * std::size_t(i);
                if (e + 12 > note.size())
                    break;
                // Values of up to 4 bytes sit in the entry and stay untouched. A text of 20 bytes
                // at offset 50 in the note gets `at` + 50. Entries cut off by the end of the note
                // stop the loop.
                const std::uint64_t size =
                    std::uint64_t(typeSize(std::uint16_t(get16(&note[e + 2])))) *
                    get32(&note[e + 4]);
                if (size > 4)
                    put32(&note[e + 8], get32(&note[e + 8]) + at);
            }
        }
        exif.add(37500, kUndefined, std::uint32_t(note.size()), note.data(), note.size());
    }
    // The EXIF directory isn't part of the page chain, so its link is 0 and only tag 34665 leads
    // to it.
    const std::uint32_t ifd = writeIfd(m_out, exif.entries(), 0);
    m_list.addLong(34665, ifd);
}

// Produces the tags and, through them, the file contents in front of the directory. The calls need
// not follow tag order, as writeIfd sorts the entries.
void PageWriter::produceTags() {
    const TIOParamsVals& p = m_params;
    if (p.HasExif) {
        produceExifMainTags();
    } else {
        if (!p.TiffImageDescription.empty())
            m_list.addAscii(270, p.TiffImageDescription);
        // A page without a resolution (an import that had none) gets the
        // record's default rather than a nonsense value.
        m_list.addRational(282, std::uint32_t(p.DpiX > 0 ? p.DpiX : 300), 1);
        m_list.addRational(283, std::uint32_t(p.DpiY > 0 ? p.DpiY : 300), 1);
        m_list.addShort(296, 2);
    }
    m_list.addLong(256, std::uint32_t(m_view.width));
    m_list.addLong(257, std::uint32_t(m_view.height));
    // One value per sample, so RGB gets 8, 8, 8 and a grey page a single value.
    m_list.addShorts(
        258, std::vector<std::uint32_t>(std::size_t(m_form.samples), std::uint32_t(m_form.bits)));
    m_list.addShort(259, m_form.compression);
    m_list.addShort(262, m_form.photometric);
    if (!p.TiffDocumentName.empty())
        m_list.addAscii(269, p.TiffDocumentName);
    const bool fax = m_form.compression >= 2 && m_form.compression <= 4;
    if (fax) {
        m_list.addShort(266, 1);
        m_list.addShort(284, 1);
        m_list.addShort(327, 0);
    }
    // The strips are written at this point, between the long values of the tags above and those of
    // the tags below.
    produceStripTags();
    m_list.addShort(277, std::uint32_t(m_form.samples));
    if (m_form.predictor)
        m_list.addShort(317, 2);
    if (!p.TiffPageName.empty())
        m_list.addAscii(285, p.TiffPageName);
    // In 64 bits and clamped: a position read from a file can be anything.
    const auto position = [](std::int32_t inches) {
        // The position is stored in ten-thousandths: 3 becomes 30000/10000. Negative values become
        // 0, and 500000 would give 5000000000, so it is held at 4294967295.
        return std::uint32_t(std::clamp<std::int64_t>(std::int64_t(inches) * 10000, 0, 0xFFFFFFFF));
    };
    if (p.TiffXPos != 0)
        m_list.addRational(286, position(p.TiffXPos), 10000);
    if (p.TiffYPos != 0)
        m_list.addRational(287, position(p.TiffYPos), 10000);
    m_list.addLong(292, m_form.t4Options);
    if (m_form.compression == 3 || m_form.compression == 4)
        m_list.addLong(293, 0);
    m_list.addLong(254, 0);
    // One PageNumber entry: the record's pair when it has one.
    if (p.TiffPageNumber != 0 || p.TiffPageCount != 0)
        m_list.addShorts(297, {std::uint32_t(p.TiffPageNumber), std::uint32_t(p.TiffPageCount)});
    else
        m_list.addShorts(297, {0, 0});
    if (!p.IptcRecords.empty()) {
        std::vector<std::uint8_t> block = p.IptcRecords;
        // The block is declared as 32-bit values, so it is filled with zeros to a multiple of 4:
        // 10 bytes become 12 with a count of 3.
        block.resize((block.size() + 3) / 4 * 4, 0);
        m_list.add(33723, kLong, std::uint32_t(block.size() / 4), block.data(), block.size());
    }
    if (!p.ImagingAnnotations.empty())
        m_list.add(32932, kByte, std::uint32_t(p.ImagingAnnotations.size()),
                   p.ImagingAnnotations.data(), p.ImagingAnnotations.size());
    if (m_form.kind == Kind::Palette) {
        const std::size_t entries = std::size_t(1) << m_form.bits;
        const std::vector<std::uint32_t>& pal = m_quantizer->palette();
        // TIFF stores the colour map as all reds, then all greens, then all blues. Entries beyond
        // the quantizer's palette stay 0, as the map must have 2 to the power of bits colours.
        std::vector<std::uint32_t> map(3 * entries, 0);
        for (std::size_t i = 0; i < std::min(entries, pal.size()); ++i) {
            // Multiplying by 257 spreads 8 bits over 16, so that 255 becomes 65535 and 128 becomes
            // 32896.
            map[i] = (pal[i] >> 16 & 255) * 257;
            map[entries + i] = (pal[i] >> 8 & 255) * 257;
            map[2 * entries + i] = (pal[i] & 255) * 257;
        }
        m_list.addShorts(320, map);
    }
}

// Returns the number of pages in the chain afterwards; on failure aborting is set and the count is
// the one before this page, or 0 if the chain couldn't be read. Data goes to the end of the file
// and becomes part of the chain only through the link written last.
int PageWriter::run(TiffStream& stream, bool append, const AppendPoint* known,
                    std::uint64_t* lastField) {
    m_stream = &stream;
    m_out.attach(stream);
    bool& aborting = m_progress.aborting;
    AppendPoint point;
    if (append && known) {
        point = *known;
        m_stream->seek(m_stream->size());
    } else if (append) {
        const std::optional<AppendPoint> found = findAppendPoint(*m_stream, m_params.ImageIndex);
        if (!found) {
            aborting = true;
            return 0;
        }
        point = *found;
        m_stream->seek(m_stream->size());
    } else {
        point.pagesAfter = 1;
        m_stream->seek(0);
        // The header is zeros at first and gets its real contents after the directory is written,
        // so an interrupted new file doesn't pass as a TIFF.
        const std::uint8_t header[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        m_out.write(header, 8);
    }
    // An encoded page was not empty; its pixels may be gone by now.
    if (!m_encoded && m_page.isEmpty()) {
        aborting = true;
        return point.pagesAfter - 1;
    }

    if (!m_settled)
        settleForm();
    produceTags();
    // Checks the end of the directory before it is written: 32-bit offsets can't reach past
    // 0xFFFFFFFF. Failures during the tags and strips are caught here too.
    if (aborting || m_out.position() + 2 + 12 * m_list.entries().size() + 4 > 0xFFFFFFFFull) {
        aborting = true;
        return point.pagesAfter - 1;
    }

    // The IFD goes in before anything links to it, so a failure while
    // writing it leaves the old chain intact.
    const std::uint32_t ifd = writeIfd(m_out, m_list.entries(), point.next);
    // The link is behind the 2-byte count and the entries: with the directory at 1000 and 15
    // entries it is at 1182.
    if (lastField)
        *lastField = std::uint64_t(ifd) + 2 + 12 * std::uint64_t(m_list.entries().size());
    std::uint8_t link[8];
    if (append) {
        put32(link, ifd);
        // Overwrites only the 4-byte link that led to point.next. The new directory already points
        // there, so later pages stay in the chain.
        m_out.seek(point.field);
        m_out.write(link, 4);
    } else {
        link[0] = 'I';
        link[1] = 'I';
        put16(link + 2, 42);
        put32(link + 4, ifd);
        m_out.seek(0);
        m_out.write(link, 8);
    }
    // Filling in the link moved the position back into the file; this leaves the stream at its
    // end.
    m_stream->seek(m_stream->size());
    if (aborting)
        return point.pagesAfter - 1;
    return point.pagesAfter;
}

} // namespace

int WriteTiffPage(TiffStream& stream, bool append, const TIEBitmapView& page,
                  WriterProgress& progress, TIOParamsVals& params) {
    PageWriter writer(progress, params, page);
    // When appending, params.ImageIndex decides where in the chain the page goes; without
    // appending it has no influence here.
    return writer.run(stream, append);
}

namespace {

int writeAtChainEnd(PageWriter& writer, TiffStream& stream, TiffChainEnd& end) {
    std::uint64_t lastField = 0;
    int pages = 0;
    if (end.Pages == 0) {
        pages = writer.run(stream, false, nullptr, &lastField);
    } else {
        // The link at the chain's end holds 0, so the stored position replaces a walk through the
        // whole file, which would grow slower with every page.
        AppendPoint point{end.NextField, 0, end.Pages + 1};
        pages = writer.run(stream, true, &point, &lastField);
    }
    // Updated only when the page was really added. After a failure `end` still describes the last
    // good chain.
    if (pages > end.Pages) {
        end.Pages = pages;
        end.NextField = lastField;
    }
    return pages;
}

} // namespace

int WriteTiffPage(TiffStream& stream, TiffChainEnd& end, const TIEBitmapView& page,
                  WriterProgress& progress, TIOParamsVals& params) {
    PageWriter writer(progress, params, page);
    return writeAtChainEnd(writer, stream, end);
}

namespace {

// A page of a document save, its strips encoded: a progress record of its
// own (pages report nothing per row), so that workers share nothing.
struct TiffEncodedPage final : EncodedPage {
    // Declared before Writer because the writer refers to it: members are destroyed in reverse
    // order, so the record outlives its user.
    WriterProgress Progress;
    std::unique_ptr<PageWriter> Writer;
    std::size_t heldBytes() const override { return Writer->encodedBytes(); }
};

// The document save's steps: page 0 as a new file, each later page appended
// at the end of the chain, with ImageIndex its place in the document.
class TiffDocumentWriter final : public DocumentWriter {
public:
    explicit TiffDocumentWriter(AtomicOutput& out) : m_stream(out.file()) {}

    bool stopFailsSave() const override { return true; }

    void begin(const TIOParamsVals&) override {}
    std::unique_ptr<EncodedPage> encodePage(int index, const TIEBitmapView& page,
                                            TIOParamsVals& record) const override {
        auto encoded = std::make_unique<TiffEncodedPage>();
        // Set before the writer is made, which keeps a reference to the record. The record must
        // therefore live until writePage is done, while the page's pixels are no longer needed
        // after encodeAhead.
        record.ImageIndex = index;
        encoded->Writer = std::make_unique<PageWriter>(encoded->Progress, record, page);
        encoded->Writer->encodeAhead();
        return encoded;
    }
    bool writePage(EncodedPage& page, TIOParamsVals&) override {
        auto& encoded = static_cast<TiffEncodedPage&>(page);
        // The flag covers both stages, as the writer uses the same progress record for encoding
        // and for writing; that is why the returned page count isn't needed.
        writeAtChainEnd(*encoded.Writer, m_stream, m_end);
        return !encoded.Progress.aborting;
    }
    void end(const TIOParamsVals&) override {}

private:
    FileTiffStream m_stream;
    TiffChainEnd m_end;
};

} // namespace

bool SaveTiffDocument(DocumentPages& pages, const std::string& fileName, WriterProgress& progress) {
    return SaveDocument(pages, fileName, progress, [](AtomicOutput& out) {
        return std::make_unique<TiffDocumentWriter>(out);
    });
}

bool SaveTiffDocument(DocumentPages& pages, AtomicOutput& out, WriterProgress& progress) {
    // The writer starts with an empty TiffChainEnd, so its first page begins a new file and the
    // following ones are linked behind it.
    TiffDocumentWriter writer(out);
    return SaveDocument(pages, out, progress, writer);
}

bool SaveTiffPage(const TIEBitmapView& page, TIOParamsVals& params, const std::string& fileName,
                  WriterProgress& progress) {
    return saveAtomically(fileName, progress, [&](AtomicOutput& out) {
        return SaveTiffPage(page, params, out, progress);
    });
}

bool SaveTiffPage(const TIEBitmapView& page, TIOParamsVals& params, AtomicOutput& out,
                  WriterProgress& progress) {
    FileTiffStream stream(out.file());
    WriteTiffPage(stream, false, page, progress, params);
    // Buffered data may fail to reach the file only now, so a failed flush is reported through the
    // same flag as a failed write.
    if (!flushed(out))
        progress.aborting = true;
    return !progress.aborting;
}

} // namespace leafrun
