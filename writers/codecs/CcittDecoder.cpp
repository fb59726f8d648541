#include "writers/codecs/CcittDecoder.h"
#include "writers/codecs/LoadBigEndian.h"

#include "writers/codecs/CcittCodes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace leafrun {

namespace {

using namespace ccitt;

// --- Lookup tables ---------------------------------------------------------
//
// Run codes: an entry is (run << 4) | code length; length 0 marks bits that
// start no code. The primary tables are indexed by the next 9 (white) or 8
// (black) bits and hold every code that short; a longer code begins with 7
// (white) or 4 (black) zero bits, and its primary entry says kLong: the
// secondary table, indexed by the low bits of the next 13, holds it. EOL is
// an entry of the secondary tables with the run kEolRun.

constexpr unsigned kWhiteBits = 9;
constexpr unsigned kBlackBits = 8;
constexpr unsigned kWindow = 13;
constexpr unsigned kWhiteLongZeros = 7;
constexpr unsigned kBlackLongZeros = 4;
constexpr std::uint16_t kLong = 15;
constexpr std::uint16_t kEolRun = 4095;

// Mode codes by the next 7 bits.
// An entry is length | kind << 4 | (a1 - b1 + 3) << 8, one register wide.
enum ModeKind : std::uint8_t { kBad, kV, kH, kP, kExt, kZeros };
struct Mode {
    ModeKind kind;
    std::uint8_t length;
    std::int8_t delta; // a1 - b1 of a vertical mode
};
constexpr std::uint16_t pack(Mode m) {
    return static_cast<std::uint16_t>(m.length | (m.kind << 4) | ((m.delta + 3) << 8));
}
constexpr unsigned modeLength(std::uint32_t e) {
    return e & 15;
}
constexpr unsigned modeKind(std::uint32_t e) {
    return (e >> 4) & 7;
}
constexpr int modeDelta(std::uint32_t e) {
    return static_cast<int>(e >> 8) - 3;
}

struct Tables {
    std::array<std::uint16_t, 1u << kWhiteBits> white{};
    std::array<std::uint16_t, 1u << (kWindow - kWhiteLongZeros)> whiteLong{};
    std::array<std::uint16_t, 1u << kBlackBits> black{};
    std::array<std::uint16_t, 1u << (kWindow - kBlackLongZeros)> blackLong{};
    std::array<std::uint16_t, 128> modes{};
};

constexpr void addCode(Tables& t, bool black, Code code, std::uint16_t run) {
    const unsigned primary = black ? kBlackBits : kWhiteBits;
    const auto entry = static_cast<std::uint16_t>((run << 4) | code.length);
    if (code.length <= primary) {
        const unsigned shift = primary - code.length;
        std::uint16_t* table = black ? t.black.data() : t.white.data();
        for (unsigned i = 0; i < (1u << shift); ++i)
            table[(static_cast<unsigned>(code.bits) << shift) | i] = entry;
        return;
    }
    const unsigned shift = kWindow - code.length;
    const unsigned mask = (1u << (kWindow - (black ? kBlackLongZeros : kWhiteLongZeros))) - 1;
    std::uint16_t* table = black ? t.blackLong.data() : t.whiteLong.data();
    for (unsigned i = 0; i < (1u << shift); ++i)
        table[((static_cast<unsigned>(code.bits) << shift) | i) & mask] = entry;
}

constexpr Tables makeTables() {
    Tables t;
    for (int colour = 0; colour < 2; ++colour) {
        const bool black = colour == 1;
        for (std::uint16_t r = 0; r < 64; ++r)
            addCode(t, black, black ? kBlackTerminating[r] : kWhiteTerminating[r], r);
        for (std::uint16_t m = 1; m <= 40; ++m)
            addCode(t, black, black ? kBlackMakeUp[m] : kWhiteMakeUp[m],
                    static_cast<std::uint16_t>(64 * m));
        addCode(t, black, kEol, kEolRun);
        // The primary entries left empty are the ones whose codes are long.
        const unsigned primary = black ? kBlackBits : kWhiteBits;
        const unsigned zeros = black ? kBlackLongZeros : kWhiteLongZeros;
        std::uint16_t* table = black ? t.black.data() : t.white.data();
        for (unsigned i = 0; i < (1u << primary); ++i)
            if (table[i] == 0 && (i >> (primary - zeros)) == 0)
                table[i] = kLong;
    }
    for (unsigned i = 0; i < 128; ++i) {
        Mode m{kBad, 0, 0};
        if (i >= 64)
            m = {kV, 1, 0};
        else if (i >> 4 == 0b011)
            m = {kV, 3, 1};
        else if (i >> 4 == 0b010)
            m = {kV, 3, -1};
        else if (i >> 4 == 0b001)
            m = {kH, 3, 0};
        else if (i >> 3 == 0b0001)
            m = {kP, 4, 0};
        else if (i >> 1 == 0b000011)
            m = {kV, 6, 2};
        else if (i >> 1 == 0b000010)
            m = {kV, 6, -2};
        else if (i == 0b0000011)
            m = {kV, 7, 3};
        else if (i == 0b0000010)
            m = {kV, 7, -3};
        else if (i == 0b0000001)
            m = {kExt, 7, 0};
        else
            m = {kZeros, 0, 0};
        t.modes[i] = pack(m);
    }
    return t;
}

constexpr Tables kTables = makeTables();

// Vertical mode codes two at a time, by the next 10 bits: an entry is
// count | first length << 2 | both lengths << 5 | (first a1 - b1 + 3) << 9
// | (second a1 - b1 + 3) << 12. count is 0 when the bits do not begin with
// a vertical code, 1 when a second one does not follow within the 10 bits.
constexpr unsigned kPairBits = 10;
constexpr unsigned pairCount(std::uint32_t e) {
    return e & 3;
}
constexpr unsigned pairFirstLength(std::uint32_t e) {
    return (e >> 2) & 7;
}
constexpr unsigned pairLength(std::uint32_t e) {
    return (e >> 5) & 15;
}
constexpr int pairFirstDelta(std::uint32_t e) {
    return static_cast<int>((e >> 9) & 7) - 3;
}
constexpr int pairSecondDelta(std::uint32_t e) {
    return static_cast<int>((e >> 12) & 7) - 3;
}

constexpr std::array<std::uint16_t, 1u << kPairBits> makePairs() {
    std::array<std::uint16_t, 1u << kPairBits> t{};
    constexpr unsigned mask = (1u << kPairBits) - 1;
    for (unsigned i = 0; i <= mask; ++i) {
        const std::uint32_t m1 = kTables.modes[i >> (kPairBits - 7)];
        if (modeKind(m1) != kV)
            continue;
        const unsigned l1 = modeLength(m1);
        // The bits after the first code, 0 bits past the 10 known: a code
        // read from them counts only when all its bits are known.
        const std::uint32_t m2 = kTables.modes[((i << l1) & mask) >> (kPairBits - 7)];
        const bool two = modeKind(m2) == kV && l1 + modeLength(m2) <= kPairBits;
        const unsigned total = two ? l1 + modeLength(m2) : l1;
        const int d2 = two ? modeDelta(m2) : 0;
        t[i] = static_cast<std::uint16_t>((two ? 2u : 1u) | l1 << 2 | total << 5 |
                                          static_cast<unsigned>(modeDelta(m1) + 3) << 9 |
                                          static_cast<unsigned>(d2 + 3) << 12);
    }
    return t;
}

constexpr std::array<std::uint16_t, 1u << kPairBits> kPairs = makePairs();

// Every code of the tables is reachable and no two overlap: a table whose
// entries do not add up to the whole code space would show here.
constexpr bool tablesComplete() {
    for (std::uint16_t e : kTables.white)
        if (e == 0)
            return false;
    for (std::uint16_t e : kTables.black)
        if (e == 0)
            return false;
    return true;
}
static_assert(tablesComplete(), "every short bit pattern starts a run code");

inline void storeBigEndian64(std::uint8_t* p, std::uint64_t v) {
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

// --- Bits ------------------------------------------------------------------

// Most significant bit first, at least 56 valid bits after refill(). Past
// the end of the input it reads 0 bits; position() then exceeds the input's
// bits, which is how a stream that ends too early shows.
struct BitReader {
    const std::uint8_t* begin;
    const std::uint8_t* p;
    const std::uint8_t* end;
    std::uint64_t buf = 0;
    unsigned avail = 0;
    std::size_t phantom = 0; // 0 bits added past the end

    [[gnu::always_inline]] inline void refill() { refillBitsMsbFirst(p, end, buf, avail, phantom); }
    std::uint32_t peek(unsigned n) const { return static_cast<std::uint32_t>(buf >> (64 - n)); }
    void skip(unsigned n) {
        buf <<= n;
        avail -= n;
    }
    std::size_t position() const {
        return static_cast<std::size_t>(p - begin) * 8 + phantom - avail;
    }
};

// --- Rows ------------------------------------------------------------------

constexpr std::size_t kSentinels = 8;

// Stores word j of a row's pixels: whole, or the bytes of the last, part
// word (its bits past the width 0).
[[gnu::always_inline]] inline void storeWord(std::uint8_t* dst, std::size_t j,
                                             std::size_t fullWords, std::uint32_t w,
                                             std::uint64_t v) {
    if (j < fullWords) [[likely]] {
        storeBigEndian64(dst + 8 * j, v);
    } else if (const unsigned tail = w & 63) {
        std::uint8_t bytes[8];
        storeBigEndian64(bytes, v & ~(~std::uint64_t{0} >> tail));
        std::memcpy(dst + 8 * j, bytes, (tail + 7) / 8);
    }
}

// Bit k (from the top) of the result is the XOR of bits 0..k of x: the
// pixels of a 64-pixel word from its change toggles, before the carry
// from the word before (all 1 bits when that one ends black).
inline std::uint64_t prefixXor(std::uint64_t x) {
    x ^= x >> 1;
    x ^= x >> 2;
    x ^= x >> 4;
    x ^= x >> 8;
    x ^= x >> 16;
    x ^= x >> 32;
    return x;
}

void fillWordsPortable(std::uint8_t* dst, const std::uint8_t* toggles, std::uint32_t w,
                       std::uint64_t flip) {
    const std::size_t fullWords = w / 64;
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j <= fullWords; ++j) {
        const std::uint64_t x = prefixXor(loadBigEndian64(toggles + 8 * j)) ^ carry;
        carry = std::uint64_t{0} - (x & 1);
        storeWord(dst, j, fullWords, w, x ^ flip);
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same with the prefix XOR as one carry-less multiply by all 1 bits:
// bit 63 + k of the product is the XOR of bits k..63.
[[gnu::target("pclmul")]] void fillWordsClmul(std::uint8_t* dst, const std::uint8_t* toggles,
                                              std::uint32_t w, std::uint64_t flip) {
    const std::size_t fullWords = w / 64;
    const __m128i ones = _mm_set1_epi64x(-1);
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j <= fullWords; ++j) {
        const auto t = static_cast<long long>(loadBigEndian64(toggles + 8 * j));
        const __m128i p = _mm_clmulepi64_si128(_mm_cvtsi64_si128(t), ones, 0);
        const auto lo = static_cast<std::uint64_t>(_mm_cvtsi128_si64(p));
        const auto hi = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(p, p)));
        const std::uint64_t x = ((hi << 1) | (lo >> 63)) ^ carry;
        carry = std::uint64_t{0} - (x & 1);
        storeWord(dst, j, fullWords, w, x ^ flip);
    }
}
using FillWords = void (*)(std::uint8_t*, const std::uint8_t*, std::uint32_t, std::uint64_t);
const FillWords kFillWords = __builtin_cpu_supports("pclmul") ? fillWordsClmul : fillWordsPortable;
#else
constexpr auto kFillWords = fillWordsPortable;
#endif

// Writes a row from its change toggles: bit x of `toggles` (bytes, most
// significant bit first, width / 64 + 1 words) is set where the colour
// changes at pixel x, white before the first; 64 pixels a step, without a
// branch per run. n is the number of changes (0: a white row).
void fillRow(std::uint8_t* dst, const std::uint8_t* toggles, std::size_t n, std::uint32_t w,
             std::uint64_t flip) {
    const std::size_t rowBytes = (static_cast<std::size_t>(w) + 7) / 8;
    if (n == 0) {
        std::memset(dst, static_cast<int>(flip & 0xFF), rowBytes);
        if (w & 7)
            dst[rowBytes - 1] &= static_cast<std::uint8_t>(0xFF00u >> (w & 7));
        return;
    }
    kFillWords(dst, toggles, w, flip);
}

// Adds a changing element; one at the position of the last cancels it (a
// run of length 0), so the list stays strictly increasing. cur[-1] is a
// guard that equals no position. The change's toggle bit flips too (twice
// for a cancelled one): set bytewise, so that neighbouring changes do not
// wait for each other's store.
// `last` is cur[n - 1], kept in a register: reading back the change just
// stored would make every change wait for the store before it.
[[gnu::always_inline]] inline void addChange(std::uint32_t* cur, std::size_t& n,
                                             std::uint32_t& last, std::uint32_t x,
                                             std::uint8_t* toggles) {
    toggles[x >> 3] ^= static_cast<std::uint8_t>(0x80u >> (x & 7));
    if (x == last) [[unlikely]] {
        --n;
        last = cur[static_cast<std::ptrdiff_t>(n) - 1];
        return;
    }
    cur[n++] = x;
    last = x;
}

class Decoder {
public:
    Decoder(const std::uint8_t* in, std::size_t inSize, std::uint32_t width)
        : m_width(width), m_totalBits(inSize * 8),
          m_lists(2 * (static_cast<std::size_t>(width) + kSentinels + 1), width),
          m_toggles((static_cast<std::size_t>(width) / 64 + 1) * 8) {
        m_bits.begin = m_bits.p = in;
        m_bits.end = in + inSize;
        // Each list is preceded by a guard slot (see setGuards).
        m_ref = m_lists.data() + 1;
        m_cur = m_lists.data() + width + kSentinels + 2;
        setGuards();
    }

    // Guards before the lists: ref[-1] is 0, never right of a0, and
    // cur[-1] equals no position.
    void setGuards() {
        m_ref[-1] = 0;
        m_cur[-1] = ~std::uint32_t{0};
    }

    // Outcome of one row.
    enum Row { kDone, kEnd, kFailed };

    Row row2D();
    Row row1D();
    Row eol();
    Row tagBit(bool& oneDimensional);
    void alignToByte() { m_bits.skip(static_cast<unsigned>((8 - m_bits.position() % 8) % 8)); }
    bool overrun() const { return m_bits.position() > m_totalBits; }
    std::size_t byteOffset() const { return std::min(m_bits.position(), m_totalBits) / 8; }

    // After a row: its changes become the reference. A row of V0 codes
    // only repeats the row above (`previous`, when there is one).
    void finishRow(std::uint8_t* dst, const std::uint8_t* previous, std::uint64_t flip) {
        std::fill_n(m_cur + m_count, kSentinels, m_width);
        if (m_sameAsReference && previous)
            std::memcpy(dst, previous, (static_cast<std::size_t>(m_width) + 7) / 8);
        else
            fillRow(dst, m_toggles.data(), m_count, m_width, flip);
        std::swap(m_ref, m_cur);
        m_refCount = m_count;
        setGuards();
    }

    CcittDecodeResult result;

private:
    template <bool kBlack>
    bool readRun(BitReader& b, std::uint32_t limit, std::uint32_t& run, std::uint32_t a0,
                 bool rowStart);
    Row fail(CcittDecodeStatus status, const char* problem, std::uint32_t column, std::size_t bit) {
        result.status = status;
        result.problem = problem;
        result.column = column;
        result.byteOffset = std::min(bit, m_totalBits) / 8;
        return kFailed;
    }
    // A code that cannot be read at `column`: the end of the data (an EOL
    // where a row begins), the input running out, or a bad code.
    Row badCode(std::size_t at, std::uint32_t next12, std::uint32_t column, bool rowStart,
                const char* problem);

    std::uint32_t m_width;
    std::size_t m_totalBits;
    BitReader m_bits;
    std::vector<std::uint32_t> m_lists;
    std::vector<std::uint8_t> m_toggles; // of the row being decoded
    std::uint32_t* m_ref;
    std::uint32_t* m_cur;
    std::size_t m_count = 0;    // changes of the row being decoded
    std::size_t m_refCount = 0; // changes of the reference row
    bool m_sameAsReference = false;
};

Decoder::Row Decoder::badCode(std::size_t at, std::uint32_t next12, std::uint32_t column,
                              bool rowStart, const char* problem) {
    const bool eolNext = (next12 >> 1) == 0; // 11 zeros: EOL, perhaps with fill
    if (rowStart && eolNext && at < m_totalBits)
        return kEnd;
    if (at + kWindow > m_totalBits)
        return fail(CcittDecodeStatus::Truncated, "the data ends too early", column, at);
    if (eolNext)
        return fail(CcittDecodeStatus::Corrupt, "an end-of-line code breaks off the row", column,
                    at);
    return fail(CcittDecodeStatus::Corrupt, problem, column, at);
}

template <bool kBlack>
[[gnu::always_inline]] inline bool Decoder::readRun(BitReader& b, std::uint32_t limit,
                                                    std::uint32_t& run, std::uint32_t a0,
                                                    bool rowStart) {
    run = 0;
    // Each pass takes a make-up code of 64 or more, so the row width bounds
    // the passes.
    for (;;) {
        b.refill();
        std::uint16_t e =
            kBlack ? kTables.black[b.peek(kBlackBits)] : kTables.white[b.peek(kWhiteBits)];
        if ((e & 15) == kLong) [[unlikely]] {
            const std::uint32_t low = b.peek(kWindow);
            e = kBlack ? kTables.blackLong[low & ((1u << (kWindow - kBlackLongZeros)) - 1)]
                       : kTables.whiteLong[low & ((1u << (kWindow - kWhiteLongZeros)) - 1)];
            if ((e & 15) == 0 || (e >> 4) == kEolRun) {
                m_bits = b;
                badCode(b.position(), b.peek(12), a0 + run, rowStart && run == 0,
                        kBlack ? "bad black run code" : "bad white run code");
                return false;
            }
        }
        b.skip(e & 15);
        const std::uint32_t r = e >> 4;
        run += r;
        if (run > limit) [[unlikely]] {
            fail(CcittDecodeStatus::Corrupt, "a run goes past the end of the row", a0 + run,
                 b.position());
            return false;
        }
        if (r < 64)
            return true;
    }
}

Decoder::Row Decoder::row2D() {
    std::uint8_t* const toggles = m_toggles.data();
    std::memset(toggles, 0, m_toggles.size());
    BitReader b = m_bits;
    const std::uint32_t* const ref = m_ref;
    std::uint32_t* const cur = m_cur;
    const std::uint32_t w = m_width;
    std::size_t n = 0;
    std::uint32_t last = cur[-1]; // the guard: no change yet
    std::uint32_t a0 = 0;
    std::size_t bi = 0;                        // ref[bi] is b1; its parity is the colour of a0
    const std::size_t rowStart = b.position(); // cold paths only
    // Every pass consumes input bits; the ones past the end are 0 bits,
    // which start no mode code but the failing kZeros.
    // Adds the change at a0 and moves b1 on for the other colour: to the
    // change before the old b1 when a1 moved left of it (ref[-1] is 0,
    // never right of a0; rare, so a branch that is seldom taken), else to
    // the one after, or further on.
    auto advance = [&]() __attribute__((always_inline)) {
        addChange(cur, n, last, a0, toggles);
        if (ref[static_cast<std::ptrdiff_t>(bi) - 1] > a0) [[unlikely]]
            --bi;
        else
            ++bi;
        while (ref[bi] <= a0)
            bi += 2;
    };
    while (a0 < w) {
        b.refill();
        // 56 bits hold five pairs of vertical mode codes (10 bits at most):
        // vertical modes, nine in ten of all codes, go up to ten to a
        // refill and two to a table lookup, so the next code's bits wait
        // for one lookup in two.
        std::uint32_t e = 0;
        for (int k = 0; k < 5; ++k) {
            e = kPairs[b.peek(kPairBits)];
            if (pairCount(e) == 0)
                break;
            // All seven vertical modes on one path, without a branch on
            // which one it is.
            std::int64_t a1 = std::int64_t(ref[bi]) + pairFirstDelta(e);
            if (a1 < a0 || a1 > w) [[unlikely]] {
                m_bits = b;
                return fail(CcittDecodeStatus::Corrupt,
                            "a vertical mode code points outside the row", a0, b.position());
            }
            a0 = static_cast<std::uint32_t>(a1);
            if (a0 >= w) {
                b.skip(pairFirstLength(e));
                break;
            }
            advance();
            if (pairCount(e) == 2) {
                a1 = std::int64_t(ref[bi]) + pairSecondDelta(e);
                if (a1 < a0 || a1 > w) [[unlikely]] {
                    b.skip(pairFirstLength(e));
                    m_bits = b;
                    return fail(CcittDecodeStatus::Corrupt,
                                "a vertical mode code points outside the row", a0, b.position());
                }
                a0 = static_cast<std::uint32_t>(a1);
                if (a0 >= w) {
                    b.skip(pairLength(e));
                    break;
                }
                advance();
            }
            b.skip(pairLength(e));
        }
        if (a0 >= w)
            break;
        if (pairCount(e) != 0)
            continue;
        const std::uint32_t m = kTables.modes[b.peek(7)];
        switch (modeKind(m)) {
        case kH: {
            b.skip(modeLength(m));
            const bool black = (bi & 1) != 0;
            std::uint32_t r1 = 0, r2 = 0;
            const bool ok = black ? readRun<true>(b, w - a0, r1, a0, false) &&
                                        readRun<false>(b, w - a0 - r1, r2, a0 + r1, false)
                                  : readRun<false>(b, w - a0, r1, a0, false) &&
                                        readRun<true>(b, w - a0 - r1, r2, a0 + r1, false);
            if (!ok) {
                m_bits = b;
                return kFailed;
            }
            const std::uint32_t a1 = a0 + r1;
            a0 = a1 + r2;
            if (a1 < w)
                addChange(cur, n, last, a1, toggles);
            if (a0 >= w)
                break;
            addChange(cur, n, last, a0, toggles);
            while (ref[bi] <= a0)
                bi += 2;
            break;
        }
        case kP:
            b.skip(modeLength(m));
            a0 = ref[bi + 1]; // b2 > b1 > a0, or the width
            bi += 2;
            break;
        case kExt:
            m_bits = b;
            return fail(CcittDecodeStatus::Corrupt,
                        "the data uses the uncompressed mode, which is not supported", a0,
                        b.position());
        default:
            m_bits = b;
            return badCode(b.position(), b.peek(12), a0, b.position() == rowStart, "bad mode code");
        }
    }
    m_bits = b;
    m_count = n;
    // A row whose changes are the reference's repeats the row above.
    m_sameAsReference = n == m_refCount && std::equal(cur, cur + n, ref);
    return kDone;
}

Decoder::Row Decoder::row1D() {
    std::uint8_t* const toggles = m_toggles.data();
    std::memset(toggles, 0, m_toggles.size());
    BitReader b = m_bits;
    std::uint32_t* const cur = m_cur;
    const std::uint32_t w = m_width;
    std::size_t n = 0;
    std::uint32_t last = cur[-1]; // the guard: no change yet
    std::uint32_t a0 = 0;
    bool black = false;
    while (a0 < w) {
        std::uint32_t r = 0;
        const bool ok = black ? readRun<true>(b, w - a0, r, a0, false)
                              : readRun<false>(b, w - a0, r, a0, a0 == 0 && n == 0);
        if (!ok) {
            m_bits = b;
            return result.status == CcittDecodeStatus::Ok ? kEnd : kFailed;
        }
        a0 += r;
        if (a0 < w)
            addChange(cur, n, last, a0, toggles);
        black = !black;
    }
    m_bits = b;
    m_count = n;
    m_sameAsReference = false;
    return kDone;
}

Decoder::Row Decoder::eol() {
    BitReader b = m_bits;
    std::size_t zeros = 0;
    // Fill bits before the code are 0 bits too; the input bounds them.
    for (;;) {
        b.refill();
        const unsigned lz = static_cast<unsigned>(std::countl_zero(b.buf));
        if (lz < 56) {
            zeros += lz;
            b.skip(lz + 1);
            break;
        }
        if (b.position() + 56 > m_totalBits) {
            m_bits = b;
            return fail(CcittDecodeStatus::Truncated, "the data ends too early", 0, m_totalBits);
        }
        zeros += 56;
        b.skip(56);
    }
    m_bits = b;
    if (zeros < 11)
        return fail(CcittDecodeStatus::Corrupt, "the row does not begin with an end-of-line code",
                    0, b.position());
    return kDone;
}

Decoder::Row Decoder::tagBit(bool& oneDimensional) {
    m_bits.refill();
    oneDimensional = m_bits.peek(1) == 1;
    m_bits.skip(1);
    return kDone;
}

} // namespace

std::string CcittDecodeResult::message() const {
    if (ok())
        return {};
    return std::string(problem) + " at row " + std::to_string(row + 1) + ", pixel " +
           std::to_string(column) + " (input byte " + std::to_string(byteOffset) + ")";
}

CcittDecodeResult ccittDecode(const std::uint8_t* in, std::size_t inSize,
                              const CcittDecodeOptions& options, std::uint32_t width,
                              std::uint32_t rows, std::uint8_t* out, std::ptrdiff_t stride) {
    if (width == 0 || width > options.maxWidth) {
        CcittDecodeResult r;
        r.status = CcittDecodeStatus::BadSize;
        r.problem = width == 0 ? "the width is 0" : "the width is above the decoder's limit";
        r.column = width;
        return r;
    }
    if (rows == 0)
        return {};
    const std::uint64_t flip = options.invert ? ~std::uint64_t{0} : 0;
    const CcittScheme scheme = options.scheme;
    Decoder d(in, inSize, width);
    std::uint32_t y = 0;
    for (; y < rows; ++y) {
        Decoder::Row r = Decoder::kDone;
        switch (scheme) {
        case CcittScheme::Group4:
            r = d.row2D();
            break;
        case CcittScheme::Group3TwoD: {
            r = d.eol();
            bool oneDimensional = true;
            if (r == Decoder::kDone)
                r = d.tagBit(oneDimensional);
            if (r == Decoder::kDone)
                r = oneDimensional ? d.row1D() : d.row2D();
            break;
        }
        case CcittScheme::Group3OneD:
            r = d.eol();
            if (r == Decoder::kDone)
                r = d.row1D();
            break;
        case CcittScheme::ModifiedHuffman:
            r = d.row1D();
            if (r == Decoder::kDone)
                d.alignToByte();
            break;
        }
        if (r == Decoder::kDone && d.overrun()) {
            d.result.status = CcittDecodeStatus::Truncated;
            d.result.problem = "the data ends too early";
            d.result.byteOffset = inSize;
            r = Decoder::kFailed;
        }
        if (r == Decoder::kEnd) {
            d.result.status = CcittDecodeStatus::Truncated;
            d.result.problem = "the data ends (end-of-line codes) before the last row";
            d.result.column = 0;
            d.result.byteOffset = d.byteOffset();
            r = Decoder::kFailed;
        }
        if (r == Decoder::kFailed)
            break;
        std::uint8_t* const dst = out + static_cast<std::ptrdiff_t>(y) * stride;
        d.finishRow(dst, y > 0 ? dst - stride : nullptr, flip);
    }
    CcittDecodeResult result = d.result;
    result.rowsDecoded = y;
    if (y < rows) {
        result.row = y;
        for (std::uint32_t k = y; k < rows; ++k)
            fillRow(out + static_cast<std::ptrdiff_t>(k) * stride, nullptr, 0, width, flip);
    }
    return result;
}

} // namespace leafrun
