#include "writers/codecs/CcittEncoder.h"
#include "writers/codecs/LoadBigEndian.h"

#include "writers/codecs/CcittCodes.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace leafrun {

namespace {

using namespace ccitt;

// codeTwoDimensional needs all three. Its search for b1 can step over the first sentinel and stop
// on the second, and it then reads b2 one entry further on.
constexpr std::size_t kSentinels = 3;

} // namespace

CcittEncoder::CcittEncoder(CcittScheme scheme, std::uint32_t width, OutStream& out, bool* abortFlag)
    : CcittEncoder(scheme, width, out, abortFlag, Options{}) {}

CcittEncoder::CcittEncoder(CcittScheme scheme, std::uint32_t width, OutStream& out, bool* abortFlag,
                           Options options)
    : m_scheme(scheme), m_width(width), m_out(out), m_abortFlag(abortFlag),
      m_invert(options.invert) {
    if (width == 0)
        throw std::invalid_argument("CCITT encoder: image width is 0");
    // A row that starts black and alternates has a change at every pixel, so the list needs
    // `width` entries besides the sentinels.
    m_cur.assign(static_cast<std::size_t>(width) + kSentinels, width);
    // Before the first row the reference is an all-white row: no changes.
    m_ref.assign(static_cast<std::size_t>(width) + kSentinels, width);
    // The previous row, in whole 32-bit words.
    m_previousRow.assign((static_cast<std::size_t>(width) + 31) / 32 * 4, 0);
    // Spill stores whole 64-bit words, hence the 8 spare bytes.
    m_buffer.resize(rowBufferBound(width) + 8);
}

// Does not call finish(): an encoder destroyed without it leaves out the end code and any bits
// still held in m_bits.
CcittEncoder::~CcittEncoder() = default;

// Fills `changes` with the positions where the colour flips, in rising order, and returns their
// number. A 1 bit is black unless m_invert is set. Even entries start black runs and odd ones
// white runs: the 8-pixel row 00111000 gives 2 and 5, then the sentinels 8, 8, 8.
std::size_t CcittEncoder::findChanges(const std::uint8_t* row, std::uint32_t* changes) const {
    const std::uint32_t width = m_width;
    const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
    const std::size_t words = (static_cast<std::size_t>(width) + 63) / 64;
    const std::uint64_t flip = m_invert ? ~std::uint64_t{0} : 0;
    std::size_t n = 0;
    // The pixel left of the row counts as white.
    std::uint64_t left = 0;
    for (std::size_t j = 0; j < words; ++j) {
        std::uint64_t x;
        std::uint64_t mask = ~std::uint64_t{0};
        if (j + 1 < words) {
            x = loadBigEndian64(row + 8 * j);
        } else {
            // The last word may have fewer than 8 bytes left in the row, so it is copied into a
            // zeroed block; loading it directly could read past the end of the row.
            std::uint8_t tail[8] = {};
            std::memcpy(tail, row + 8 * j, rowBytes - 8 * j);
            x = loadBigEndian64(tail);
            // From 1 to 64 pixels of the last word belong to the row. The mask drops the rest,
            // which would otherwise yield changes at or beyond `width`, above all once `flip` has
            // inverted the padding. For 64 the mask stays full.
            const unsigned valid = static_cast<unsigned>(width - 64 * j);
            if (valid < 64)
                mask <<= 64 - valid;
        }
        x ^= flip;
        // A set bit marks a pixel whose colour differs from its left neighbour.
        std::uint64_t t = (x ^ ((x >> 1) | (left << 63))) & mask;
        // Must come before the skip below: a word without changes can still be all black, and the
        // next word needs its last pixel.
        left = x & 1;
        if (t == 0)
            continue;
        // Four changes per round without a branch each: a store made after
        // the last change is overwritten by the next one (or a sentinel).
        auto pos = static_cast<std::uint32_t>(64 * j);
        do {
            for (int k = 0; k < 4; ++k) {
                const auto lz = static_cast<unsigned>(std::countl_zero(t));
                changes[n] = pos + lz;
                n += t != 0;
                // Drops the change just recorded and all bits before it. With lz = 63 a single
                // shift by lz + 1 would be 64, which is undefined, so it is split in two. When t
                // is already 0, lz is 64 and the mask turns it into a shift by 0.
                t = (t << (lz & 63)) << 1;
                pos += lz + 1;
            }
        } while (t != 0);
    }
    for (std::size_t k = 0; k < kSentinels; ++k)
        changes[n + k] = width;
    return n;
}

// Appends the low `length` bits of `code` below the bits already in b.acc, which fills from the
// top. Bits of `code` above `length` must be zero, as they would be ORed into earlier codes. A
// spill leaves at most 7 bits, so the 32 bits of putOnes, the longest piece passed here, fit
// afterwards.
[[gnu::always_inline]] inline void CcittEncoder::putBits(Bits& b, std::uint32_t code,
                                                         unsigned length) {
    if (b.count + length > 64)
        b = spill(b);
    b.acc |= static_cast<std::uint64_t>(code) << (64 - b.count - length);
    b.count += length;
}

// Stores all 8 bytes of the accumulator but advances m_used by the complete ones only, so the next
// store overwrites the unfinished byte. With 61 bits held, 7 bytes are kept and 5 bits move to the
// top of the returned value.
CcittEncoder::Bits CcittEncoder::spill(Bits b) {
    if (m_used + 8 > m_buffer.size())
        writeBuffer();
    std::uint64_t v = b.acc;
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap64(v);
    std::memcpy(m_buffer.data() + m_used, &v, 8);
    const auto bytes = static_cast<unsigned>(b.count / 8);
    m_used += bytes;
    // Shifting a 64-bit value by 64 is undefined, so a full accumulator is cleared instead.
    b.acc = bytes == 8 ? 0 : b.acc << (8 * bytes);
    b.count -= 8 * bytes;
    return b;
}

void CcittEncoder::writeBuffer() {
    if (m_used == 0)
        return;
    const std::size_t stored = m_out.write(m_buffer.data(), m_used);
    // A short write is reported only through the abort flag, if the caller gave one. The buffer is
    // emptied either way, so the unwritten bytes are not tried again.
    if (stored < m_used && m_abortFlag != nullptr)
        *m_abortFlag = true;
    m_used = 0;
}

// Codes one run as make-up codes for the multiples of 64 and one terminating code for the rest. A
// white run of 200 is 3 x 64 + 8: kWhiteMakeUp[3], then kWhiteTerminating[8]. A run of 0 still
// gets its terminating code, which keeps the colours alternating.
[[gnu::always_inline]] inline void CcittEncoder::putRun(Bits& b, std::uint32_t run, bool black) {
    const Code* terminating = black ? kBlackTerminating : kWhiteTerminating;
    const Code* makeUp = black ? kBlackMakeUp : kWhiteMakeUp;
    // Stops once run is at most 2623, so that run >> 6 is at most 40, the last table index. A run
    // of 5200 takes two 2560 codes and leaves 80.
    while (run >= kLongestMakeUp + 64) {
        putBits(b, makeUp[kLongestMakeUp / 64].bits, makeUp[kLongestMakeUp / 64].length);
        run -= kLongestMakeUp;
    }
    const Code t = terminating[run & 63];
    if (run >= 64) {
        const Code m = makeUp[run >> 6];
        // Both codes go out in one call; together they have at most 13 + 12 = 25 bits.
        putBits(b, (static_cast<std::uint32_t>(m.bits) << t.length) | t.bits,
                static_cast<unsigned>(m.length) + t.length);
    } else {
        putBits(b, t.bits, t.length);
    }
}

void CcittEncoder::putOnes(Bits& b, std::size_t count) {
    // Takes off full blocks of 32 first, as 1u << 32 below would be undefined.
    for (; count >= 32; count -= 32)
        putBits(b, 0xffffffffu, 32);
    if (count != 0)
        putBits(b, (1u << count) - 1, static_cast<unsigned>(count));
}

// Codes white and black runs in turn, starting with white. A row that begins black has cur[0] = 0
// and so opens with a white run of 0. The sentinel closes the last run: changes 2 and 5 at width 8
// give white 2, black 3, white 3.
void CcittEncoder::codeOneDimensional(Bits& out, const std::uint32_t* cur) {
    Bits b = out; // a local the compiler keeps in registers
    std::uint32_t start = 0;
    for (std::size_t k = 0; start < m_width; ++k) {
        putRun(b, cur[k] - start, (k & 1) != 0);
        start = cur[k];
    }
    out = b;
}

void CcittEncoder::codeTwoDimensional(Bits& out, const std::uint32_t* cur, std::size_t curCount,
                                      const std::uint32_t* ref, std::size_t refCount) {
    Bits b = out; // a local the compiler keeps in registers
    // A row equal to its reference is a V0 for each change and one for the end.
    if (curCount == refCount && std::equal(cur, cur + curCount, ref)) {
        putOnes(b, curCount + 1);
        out = b;
        return;
    }

    const std::int64_t width = m_width;
    std::int64_t a0 = -1; // the imaginary white pixel left of the row
    std::size_t ai = 0;   // cur[ai] is a1; ai's parity is the colour of a0 (1 black)
    // ref[bi] is b1: the first change on the reference row right of a0 that
    // turns to the colour opposite a0's. Changes at even indices turn to
    // black, so bi always has ai's parity and moves in steps of two.
    std::size_t bi = 0;
    for (;;) {
        const std::int64_t b1 = ref[bi];
        const std::int64_t b2 = ref[bi + 1];
        const std::int64_t a1 = cur[ai];
        // Pass mode: the reference run b1..b2 ends before the next change of this row. Only a0
        // moves; ai stays, because the colour has not changed and a1 is still to be coded.
        if (b2 < a1) {
            putBits(b, kPass.bits, kPass.length);
            a0 = b2;
            bi += 2;
        } else if (const std::int64_t d = a1 - b1; d >= -3 && d <= 3) {
            // With a1 = 10 and b1 = 12, d is -2 and the entry is kVertical[1], VL2.
            const Code v = kVertical[d + 3];
            putBits(b, v.bits, v.length);
            a0 = a1;
            ++ai;
            // Leaving here also protects the search below, which relies on a0 < width to stop at a
            // sentinel.
            if (a0 >= width)
                break;
            // The colour changed; the change before b1 may already lie right of a0.
            bi = bi == 0 ? 1 : bi - 1;
            // Example for stepping back: after a1 = 7 was coded against b1 = 10, a reference
            // change at 8 is still ahead of a0 and becomes the new b1.
            while (ref[bi] <= a0)
                bi += 2;
        } else {
            const std::int64_t a2 = cur[ai + 1];
            const bool black = (ai & 1) != 0;
            putBits(b, kHorizontal.bits, kHorizontal.length);
            // At the start of the row a0 is -1, but the first run is counted from pixel 0, hence
            // the max.
            putRun(b, static_cast<std::uint32_t>(a1 - std::max<std::int64_t>(a0, 0)), black);
            putRun(b, static_cast<std::uint32_t>(a2 - a1), !black);
            a0 = a2;
            // Two changes are used up, so the colour is the same as before and bi keeps its
            // parity.
            ai += 2;
            if (a0 >= width)
                break;
            while (ref[bi] <= a0)
                bi += 2;
        }
    }
    out = b;
}

bool CcittEncoder::sameAsPreviousRow(const std::uint8_t* row) const {
    const std::size_t last = (static_cast<std::size_t>(m_width) - 1) / 8;
    // Masks the pixels of the last byte so that padding cannot make equal rows differ. At width
    // 10, last is 1 and 2 pixels remain: 0xff00 >> 2, cut to a byte, is 0xc0.
    const auto used = static_cast<std::uint8_t>(0xff00u >> (m_width - 8 * last));
    return std::memcmp(row, m_previousRow.data(), last) == 0 &&
           ((row[last] ^ m_previousRow[last]) & used) == 0;
}

void CcittEncoder::encodeRow(const std::uint8_t* row) {
    if (m_finished)
        return;
    // Text pages repeat rows a lot (blank lines, vertical strokes); a repeated
    // row has the reference row's changes and, coded 2-D, only V0 codes.
    const bool repeated = m_rows > 0 && sameAsPreviousRow(row);
    const std::uint32_t* cur = m_ref.data();
    std::size_t curCount = m_refCount;
    if (!repeated) {
        curCount = findChanges(row, m_cur.data());
        cur = m_cur.data();
    }
    Bits b = m_bits;
    const auto codeTwoD = [&] {
        if (repeated)
            putOnes(b, m_refCount + 1);
        else
            codeTwoDimensional(b, cur, curCount, m_ref.data(), m_refCount);
    };
    switch (m_scheme) {
    case CcittScheme::Group4:
        codeTwoD();
        break;
    case CcittScheme::Group3TwoD:
        if (m_rows == 0) {
            // The bit after the end-of-line code tells how the row is coded: 1 for
            // one-dimensional, as here for the first row, 0 for two-dimensional, as for the rows
            // after it.
            putBits(b, (static_cast<std::uint32_t>(kEol.bits) << 1) | 1u, kEol.length + 1u);
            codeOneDimensional(b, cur);
        } else {
            putBits(b, static_cast<std::uint32_t>(kEol.bits) << 1, kEol.length + 1u);
            codeTwoD();
        }
        break;
    case CcittScheme::Group3OneD:
        putBits(b, kEol.bits, kEol.length);
        codeOneDimensional(b, cur);
        break;
    case CcittScheme::ModifiedHuffman:
        codeOneDimensional(b, cur);
        // Each row ends on a byte boundary. Raising the count is enough, since the accumulator
        // bits beyond it are already zero.
        b.count = (b.count + 7) & ~std::uint64_t{7};
        break;
    }
    if (!repeated) {
        // This row becomes the reference for the next one by a swap, without copying. `cur` then
        // points into m_ref, so nothing may be coded from it after this. A repeated row skips the
        // step because the stored reference already describes it.
        m_cur.swap(m_ref);
        m_refCount = curCount;
        std::memcpy(m_previousRow.data(), row, (static_cast<std::size_t>(m_width) + 7) / 8);
    }
    ++m_rows;
    // Hand every complete byte of this call to the stream in one write.
    m_bits = spill(b);
    writeBuffer();
}

// `stride` is signed: with a negative value and `first` at the bottom row in memory, a bottom-up
// image is coded top row first.
void CcittEncoder::encodeRows(const std::uint8_t* first, std::ptrdiff_t stride,
                              std::uint32_t count) {
    for (std::uint32_t r = 0; r < count; ++r)
        encodeRow(first + static_cast<std::ptrdiff_t>(r) * stride);
}

void CcittEncoder::finish() {
    if (m_finished)
        return;
    // From here on encodeRow and finish return at once, which matters because the row buffers they
    // use are released below.
    m_finished = true;
    Bits b = m_bits;
    switch (m_scheme) {
    case CcittScheme::Group4:
        // Group 4 data end with two end-of-line codes in a row, 24 bits in one call.
        putBits(b, (static_cast<std::uint32_t>(kEol.bits) << kEol.length) | kEol.bits,
                2u * kEol.length);
        break;
    case CcittScheme::Group3TwoD:
    case CcittScheme::Group3OneD:
        putBits(b, kEol.bits, kEol.length);
        break;
    case CcittScheme::ModifiedHuffman:
        break;
    }
    // Rounds up to a whole byte so that the spill leaves no bits behind; the fill bits are zero.
    b.count = (b.count + 7) & ~std::uint64_t{7};
    m_bits = spill(b);
    writeBuffer();
    // The rows are no longer needed once the stream is complete.
    std::vector<std::uint32_t>().swap(m_cur);
    std::vector<std::uint32_t>().swap(m_ref);
    std::vector<std::uint8_t>().swap(m_previousRow);
    std::vector<std::uint8_t>().swap(m_buffer);
}

} // namespace leafrun
