#include "writers/codecs/Jbig2Encoder.h"
#include "writers/codecs/LoadBigEndian.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>

namespace leafrun {

namespace {

// Zero bytes left and right of every stored row: the context windows read
// up to one byte before the row and eight after the byte they start in.
constexpr std::size_t kLeftMargin = 8;
constexpr std::size_t kRightMargin = 16;

// Pixels coded from one set of row windows; the windows hold at least 57
// valid pixels and the last pixel of a segment needs six beyond itself.
constexpr unsigned kSegment = 48;

// The context of typical prediction's decision, in template 0.
constexpr std::size_t kTypicalContext = 0x9B25;

// Bytes of the page information segment and of the region segment before
// its coded data.
constexpr std::size_t kSegmentHeader = 11;
constexpr std::size_t kPageInfoData = 19;
constexpr std::size_t kRegionPrefix = 17 + 1 + 8;
constexpr std::size_t kHeaderBytes = 2 * kSegmentHeader + kPageInfoData + kRegionPrefix;

// The pixels of a stored row from x on (x may be as low as -8), the first in
// the most significant bit; at least the top 57 bits are pixels.
inline std::uint64_t pixelsFrom(const std::uint8_t* row, std::int64_t x) {
    return loadBigEndian64(row + (x >> 3)) << (x & 7);
}

// Bit 63 - i of the result is the OR of bits 63 - i down to 63 - i - (n - 1).
inline std::uint64_t spread5(std::uint64_t w) {
    const std::uint64_t t = w | (w << 1);
    return t | (t << 2) | (w << 4);
}
inline std::uint64_t spread7(std::uint64_t w) {
    const std::uint64_t t = w | (w << 1);
    const std::uint64_t u = t | (t << 2);
    return u | (t << 4) | (w << 6);
}

void putU32(std::uint8_t*& p, std::uint32_t v) {
    *p++ = static_cast<std::uint8_t>(v >> 24);
    *p++ = static_cast<std::uint8_t>(v >> 16);
    *p++ = static_cast<std::uint8_t>(v >> 8);
    *p++ = static_cast<std::uint8_t>(v);
}

// Segment header: number, type, no referred-to segments, page 1, length.
void putSegmentHeader(std::uint8_t*& p, std::uint32_t number, std::uint8_t type,
                      std::uint32_t dataLength) {
    putU32(p, number);
    *p++ = type;
    *p++ = 0;
    *p++ = 1;
    putU32(p, dataLength);
}

std::uint64_t decisions(std::uint32_t width, std::uint32_t height) {
    // One per pixel and one typical-prediction decision per row.
    return (static_cast<std::uint64_t>(width) + 1) * height;
}

} // namespace

std::uint64_t Jbig2Encoder::codedBound(std::uint32_t width, std::uint32_t height) {
    // At most 15 shifts a decision, a byte every 7 shifts at least, the two
    // bytes of the flush, the marker and the byte of the first shifts.
    return (15 * decisions(width, height) + 6) / 7 + 5 + kHeaderBytes;
}

bool Jbig2Encoder::canEncode(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0 || height == 0xFFFFFFFFu)
        return false;
    const std::uint64_t regionData = codedBound(width, height) - kHeaderBytes + kRegionPrefix;
    return regionData <= 0xFFFFFFFFu;
}

Jbig2Encoder::Jbig2Encoder(std::uint32_t width, std::uint32_t height, OutStream& out,
                           bool* abortFlag)
    : Jbig2Encoder(width, height, out, abortFlag, Options{}) {}

Jbig2Encoder::Jbig2Encoder(std::uint32_t width, std::uint32_t height, OutStream& out,
                           bool* abortFlag, Options options)
    : m_width(width), m_height(height), m_out(out), m_abortFlag(abortFlag), m_options(options),
      m_rowBytes((static_cast<std::size_t>(width) + 7) / 8) {
    if (!canEncode(width, height))
        throw std::invalid_argument("JBIG2 encoder: a page of " + std::to_string(width) + " x " +
                                    std::to_string(height) +
                                    " pixels cannot be coded as one JBIG2 page");
    const std::size_t span = kLeftMargin + m_rowBytes + kRightMargin;
    m_rowStore.assign(3 * span, 0);
    for (std::size_t i = 0; i < 3; ++i)
        m_row[i] = m_rowStore.data() + i * span + kLeftMargin;
    m_contexts.assign(std::size_t{1} << 16, 0);
}

Jbig2Encoder::~Jbig2Encoder() = default;

void Jbig2Encoder::encodeRow(const std::uint8_t* row) {
    if (m_finished || m_rows >= m_height)
        return;
    storeRow(row, m_options.invert);
    codeStoredRow();
}

void Jbig2Encoder::encodeRows(const std::uint8_t* first, std::ptrdiff_t stride,
                              std::uint32_t count) {
    for (std::uint32_t r = 0; r < count; ++r)
        encodeRow(first + static_cast<std::ptrdiff_t>(r) * stride);
}

void Jbig2Encoder::storeRow(const std::uint8_t* row, bool invert) {
    std::uint8_t* cur = m_row[0];
    if (row == nullptr) {
        std::memset(cur, 0, m_rowBytes);
        return;
    }
    std::memcpy(cur, row, m_rowBytes);
    if (invert)
        for (std::size_t i = 0; i < m_rowBytes; ++i)
            cur[i] = static_cast<std::uint8_t>(~cur[i]);
    // Pixels right of the page are white for the contexts.
    if (const unsigned used = m_width % 8; used != 0)
        cur[m_rowBytes - 1] &= static_cast<std::uint8_t>(0xFF00u >> used);
}

void Jbig2Encoder::codeStoredRow() {
    std::uint8_t* cur = m_row[0];
    std::uint8_t* up1 = m_row[1];
    std::uint8_t* up2 = m_row[2];
    // A row equal to the one above is typical: one decision, no pixels.
    const bool typical = std::memcmp(cur, up1, m_rowBytes) == 0;
    m_coder.encode(m_contexts[kTypicalContext], typical != m_typical ? 1u : 0u);
    m_typical = typical;
    if (!typical)
        codeRow(cur, up1, up2);
    // The oldest row's buffer takes the next row.
    m_row[0] = up2;
    m_row[1] = cur;
    m_row[2] = up1;
    ++m_rows;
}

void Jbig2Encoder::codeRow(const std::uint8_t* cur, const std::uint8_t* up1,
                           const std::uint8_t* up2) {
    std::uint8_t* const cx = m_contexts.data();
    MqEncoder::Registers r = m_coder.registers();
    const auto width = static_cast<std::int64_t>(m_width);
    // Pixels whose context is 0 and whose value is 0 ("free"), not yet coded:
    // on a white page most pixels, coded together as one run.
    std::uint64_t pendingFree = 0;
    const auto codeFree = [&] {
        if ((cx[0] & 1u) == 0) {
            m_coder.encodeMpsRun(r, cx[0], pendingFree);
        } else {
            for (; pendingFree != 0; --pendingFree)
                m_coder.encode(r, cx[0], 0);
        }
        pendingFree = 0;
    };

    for (std::int64_t x = 0; x < width; x += kSegment) {
        const auto n = static_cast<unsigned>(std::min<std::int64_t>(kSegment, width - x));
        // Template 0 with the nominal adaptive pixels reads, for pixel x, the
        // pixels x-2..x+2 two rows up, x-3..x+3 one row up and x-4..x-1 on
        // its own row. Each window starts at the leftmost of these, so the
        // context is the top bits of the three, and every pixel shifts each
        // window by one.
        std::uint64_t w2 = pixelsFrom(up2, x - 2);
        std::uint64_t w1 = pixelsFrom(up1, x - 3);
        std::uint64_t w0 = pixelsFrom(cur, x - 4);
        // Bit 63 - i is set when pixel x + i is not free.
        const std::uint64_t busy = spread5(w2) | spread7(w1) | spread5(w0);
        unsigned i = 0;
        while (i < n) {
            const unsigned free =
                std::min(static_cast<unsigned>(std::countl_zero(busy << i)), n - i);
            pendingFree += free;
            i += free;
            if (i == n)
                break;
            w2 <<= free;
            w1 <<= free;
            w0 <<= free;
            if (pendingFree != 0)
                codeFree();
            const unsigned end =
                i + std::min(static_cast<unsigned>(std::countl_one(busy << i)), n - i);
            for (; i < end; ++i) {
                const auto context = static_cast<std::uint32_t>(
                    ((w2 >> 48) & 0xF800u) | ((w1 >> 53) & 0x07F0u) | (w0 >> 60));
                m_coder.encode(r, cx[context], static_cast<unsigned>(w0 >> 59) & 1u);
                w2 <<= 1;
                w1 <<= 1;
                w0 <<= 1;
            }
        }
    }
    if (pendingFree != 0)
        codeFree();
    m_coder.setRegisters(r);
}

void Jbig2Encoder::finish() {
    if (m_finished)
        return;
    while (m_rows < m_height) {
        storeRow(nullptr, false);
        codeStoredRow();
    }
    m_finished = true;
    m_coder.flush();
    writeStream();
    m_coder.release();
    std::vector<std::uint8_t>().swap(m_rowStore);
    std::vector<std::uint8_t>().swap(m_contexts);
}

void Jbig2Encoder::writeStream() {
    const std::vector<std::uint8_t>& coded = m_coder.bytes();
    const std::uint64_t regionLength = kRegionPrefix + static_cast<std::uint64_t>(coded.size());
    if (regionLength > 0xFFFFFFFFu) // canEncode() rules this out
        throw std::length_error("JBIG2 encoder: the coded page exceeds a segment");

    std::array<std::uint8_t, kHeaderBytes> head{};
    std::uint8_t* p = head.data();
    putSegmentHeader(p, 0, 48, kPageInfoData); // page information
    putU32(p, m_width);
    putU32(p, m_height);
    putU32(p, m_options.xPixelsPerMetre);
    putU32(p, m_options.yPixelsPerMetre);
    *p++ = 0x01; // eventually lossless; default pixel 0, operator OR
    *p++ = 0;    // not striped
    *p++ = 0;
    putSegmentHeader(p, 1, 39, static_cast<std::uint32_t>(regionLength));
    putU32(p, m_width); // region information: the whole page, operator OR
    putU32(p, m_height);
    putU32(p, 0);
    putU32(p, 0);
    *p++ = 0;
    *p++ = 0x08; // arithmetic coding, template 0, typical prediction
    for (const int at : {3, -1, -3, -1, 2, -2, -2, -2})
        *p++ = static_cast<std::uint8_t>(at);

    bool shortWrite = m_out.write(head.data(), head.size()) < head.size();
    shortWrite = (m_out.write(coded.data(), coded.size()) < coded.size()) || shortWrite;
    if (shortWrite && m_abortFlag != nullptr)
        *m_abortFlag = true;
}

} // namespace leafrun
