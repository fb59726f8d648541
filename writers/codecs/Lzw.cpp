#include "writers/codecs/Lzw.h"
#include "writers/codecs/LoadBigEndian.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace leafrun {

namespace {

constexpr int kClear = 256;
constexpr int kEoi = 257;
constexpr int kFirstFree = 258;
constexpr int kMinBits = 9;
constexpr int kMaxBits = 12;
constexpr int kClearAt = 4094; // a code this high is never assigned
constexpr std::size_t kPiece = 254;
constexpr std::size_t kBlock = 4096; // input bytes looked up before their codes are packed

// The string table: a hash of 32768 slots, at most 3836 of them used, so
// a slot taken by another string is rare (a smaller table that fits the
// first-level cache loses more to probing than it gains). A slot holds
// (key << 12) | code with key = (byte << 12) | prefix; it is in use when
// its stamp equals the table's generation, so a Clear code empties the
// table by counting the generation up.
constexpr std::uint32_t kSlotBits = 15;
constexpr std::uint32_t kSlots = 1u << kSlotBits;

// Multiplicative hash of the key: neighbouring keys land far apart, so the
// linear probe finds no runs of used slots.
inline std::uint32_t slotOf(std::uint32_t key) {
    return (key * 0x9E3779B1u) >> (32 - kSlotBits);
}

} // namespace

struct LzwEncoderState::Impl {
    std::array<std::uint32_t, kSlots> table;
    std::array<std::uint8_t, kSlots> stamp;
    std::uint8_t generation = 1; // stamps of other values are free slots
    int prefix = -1;             // current string's code; -1 before the first byte
    std::uint32_t freeCode = kFirstFree;
    // Codes of one block, packed after the block so the lookup loop stays
    // small. Room for the code that is stored before it is known to be
    // one, and for Clear codes.
    std::array<std::uint16_t, kBlock + 4> codes;
    // The packer's view of the decoder: its next code and the code width.
    std::uint32_t packFree = kFirstFree;
    std::uint32_t bits = kMinBits;
    std::uint32_t maxCode = (1u << kMinBits) - 1;
    std::uint64_t acc = 0; // pending bits, left-aligned
    int accBits = 0;       // 0..7 between codes
    // 8 spare bytes: put() stores the whole accumulator at once.
    std::array<std::uint8_t, kPiece + 8> out;
    std::size_t outLen = 0;
    bool started = false;

    Impl() { stamp.fill(0); }

    // Ready for a new stream; the table is emptied by its generation.
    void restart() {
        if (++generation == 0) {
            stamp.fill(0);
            generation = 1;
        }
        prefix = -1;
        freeCode = kFirstFree;
        packFree = kFirstFree;
        bits = kMinBits;
        maxCode = (1u << kMinBits) - 1;
        acc = 0;
        accBits = 0;
        outLen = 0;
        started = false;
    }

    void flush(OutStream& s) {
        if (outLen) {
            s.write(out.data(), outLen);
            outLen = 0;
        }
    }
    void put(std::uint32_t code, std::uint32_t width, OutStream& s) {
        acc |= std::uint64_t(code) << (64 - accBits - static_cast<int>(width));
        accBits += static_cast<int>(width);
        const std::uint64_t be = __builtin_bswap64(acc);
        std::memcpy(out.data() + outLen, &be, 8);
        const int whole = accBits >> 3;
        outLen += static_cast<std::size_t>(whole);
        acc <<= 8 * whole;
        accBits &= 7;
        if (outLen >= kPiece) {
            s.write(out.data(), kPiece);
            out[0] = out[kPiece];
            outLen -= kPiece;
        }
    }
    // After a code is written the decoder adds one entry; the width follows
    // it one code early (TIFF's early change).
    void growAfterWrite() {
        if (packFree >= maxCode && bits < kMaxBits) {
            ++bits;
            maxCode = (1u << bits) - 1;
        }
        ++packFree;
    }
    // Writes a block's codes, following the decoder's table for the widths.
    // The state in locals, as in the lookup loop.
    void pack(const std::uint16_t* c, std::size_t n, OutStream& s) {
        std::uint64_t a = acc;
        int aBits = accBits;
        std::size_t len = outLen;
        std::uint32_t width = bits, top = maxCode, next = packFree;
        std::uint8_t* const o = out.data();
        for (std::size_t k = 0; k < n; ++k) {
            const std::uint32_t code = c[k];
            a |= std::uint64_t(code) << (64 - aBits - static_cast<int>(width));
            aBits += static_cast<int>(width);
            const std::uint64_t be = __builtin_bswap64(a);
            std::memcpy(o + len, &be, 8);
            const int whole = aBits >> 3;
            len += static_cast<std::size_t>(whole);
            a <<= 8 * whole;
            aBits &= 7;
            if (len >= kPiece) [[unlikely]] {
                s.write(o, kPiece);
                o[0] = o[kPiece];
                len -= kPiece;
            }
            if (code == kClear) [[unlikely]] {
                next = kFirstFree;
                width = kMinBits;
                top = (1u << kMinBits) - 1;
                continue;
            }
            // TIFF's early change: one bit wider one code early.
            if (next >= top && width < kMaxBits) [[unlikely]] {
                ++width;
                top = (1u << width) - 1;
            }
            ++next;
        }
        acc = a;
        accBits = aBits;
        outLen = len;
        bits = width;
        maxCode = top;
        packFree = next;
    }

    void encode(const std::uint8_t* p, std::size_t n, OutStream& s) {
        if (!started) {
            started = true;
            put(kClear, kMinBits, s);
        }
        if (n == 0)
            return;
        std::size_t i = 0;
        std::uint32_t ent = prefix < 0 ? p[i++] : static_cast<std::uint32_t>(prefix);
        // The state in locals: the compiler cannot keep members in
        // registers across the stores into the tables.
        std::uint32_t freeCodeL = freeCode;
        std::uint8_t genL = generation;
        std::uint32_t* const tab = table.data();
        std::uint8_t* const stm = stamp.data();
        while (i < n) {
            const std::size_t end = std::min(n, i + kBlock);
            std::uint16_t* const out16 = codes.data();
            std::size_t nc = 0;
            for (; i < end; ++i) {
                const std::uint32_t c = p[i];
                const std::uint32_t key = (c << 12) | ent;
                const std::uint32_t want = key << 12;
                std::uint32_t h = slotOf(key);
                std::uint32_t e = tab[h];
                bool used = stm[h] == genL;
                if (used && (e ^ want) >= 4096) [[unlikely]] {
                    // Another string in the slot: look further along.
                    do {
                        h = (h + 1) & (kSlots - 1);
                        e = tab[h];
                        used = stm[h] == genL;
                    } while (used && (e ^ want) >= 4096);
                }
                // A found string grows by the byte; a new one sends the
                // current code and is stored under the next free code.
                // Which one happens is left to the branch predictor: when
                // it guesses a new string, the next lookup starts without
                // waiting for this one's load.
                const std::uint32_t miss = used ? 0u : 1u;
                out16[nc] = static_cast<std::uint16_t>(ent);
                nc += miss;
                if (miss & (freeCodeL >= kClearAt ? 1u : 0u)) [[unlikely]] {
                    // The decoder's table is full after this code.
                    out16[nc++] = kClear;
                    if (++genL == 0) { // every stamp value used: start over
                        stamp.fill(0);
                        genL = 1;
                    }
                    freeCodeL = kFirstFree;
                    ent = c;
                    continue;
                }
                if (!used) {
                    tab[h] = want | freeCodeL;
                    stm[h] = genL;
                }
                freeCodeL += miss;
                ent = used ? (e & 0xFFF) : c;
            }
            pack(codes.data(), nc, s);
        }
        freeCode = freeCodeL;
        generation = genL;
        prefix = static_cast<int>(ent);
    }

    void finish(OutStream& s) {
        if (!started) {
            started = true;
            put(kClear, kMinBits, s);
        }
        if (prefix >= 0) {
            put(static_cast<std::uint32_t>(prefix), bits, s);
            growAfterWrite();
        }
        put(kEoi, bits, s);
        if (accBits > 0) {
            out[outLen++] = static_cast<std::uint8_t>(acc >> 56);
            acc = 0;
            accBits = 0;
        }
        flush(s);
    }
};

// One finished state per thread waits for the next stream: its tables are
// too large to allocate and clear for every strip.
std::unique_ptr<LzwEncoderState::Impl>& LzwEncoderState::spare() {
    thread_local std::unique_ptr<Impl> kept;
    return kept;
}

LzwEncoderState::LzwEncoderState() {
    if (std::unique_ptr<Impl>& kept = spare()) {
        m_impl = std::move(kept);
        m_impl->restart();
    } else {
        m_impl = std::make_unique<Impl>();
    }
}

LzwEncoderState::~LzwEncoderState() {
    if (m_impl && !spare())
        spare() = std::move(m_impl);
}

void LzwEncoderState::encode(const std::uint8_t* data, std::size_t count, OutStream& stream) {
    m_impl->encode(data, count, stream);
}

void LzwEncoderState::finish(OutStream& stream) {
    m_impl->finish(stream);
}

void tiffLzwEncode(const std::uint8_t* data, std::size_t count, OutStream& stream,
                   LzwEncoderState*& state) {
    if (data == nullptr) {
        if (state == nullptr)
            state = new LzwEncoderState;
        state->finish(stream);
        delete state;
        state = nullptr;
        return;
    }
    if (state == nullptr)
        state = new LzwEncoderState;
    state->encode(data, count, stream);
}

namespace {

// --- Decoding ---------------------------------------------------------------
//
// Every string code stands for bytes already in the output: the string of
// a new code is the previous code's string as last written plus one byte,
// so an entry is just where that copy begins and how long it is. A code is
// then decoded by copying earlier output forward (16 bytes at a time while
// there is room), never by walking a prefix chain. Offsets count from the
// output position of the last Clear: between two Clear codes at most 3838
// entries are made, so they stay below 2^32 whatever the strip's size.

constexpr unsigned kTable = 4096;
constexpr std::size_t kCopy = 16;

// The 256 one-byte strings, readable 16 bytes at a time.
struct Literals {
    std::uint8_t bytes[256 + kCopy];
    constexpr Literals() : bytes() {
        for (unsigned i = 0; i < 256; ++i)
            bytes[i] = static_cast<std::uint8_t>(i);
    }
};
constexpr Literals kLiterals;

// Copies n bytes from src to dst, src < dst; the bytes may overlap (a
// string that repeats its own start). Writes no further than dst + n.
inline void copyExact(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
    if (src + n <= dst) {
        std::memcpy(dst, src, n);
        return;
    }
    for (std::size_t i = 0; i < n; ++i)
        dst[i] = src[i];
}

// Decodes into out[0, limit). onClear(pos) is called at every Clear code
// with the output position: no later code reads output before it.
template <class OnClear>
LzwDecodeResult decodeCore(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out,
                           std::size_t limit, OnClear&& onClear) {
    // The table on the stack (24 KiB): addressed without a register of
    // its own. Entries are written before they are read.
    std::uint32_t offset[kTable]; // from the last Clear's output position
    std::uint16_t length[kTable];
    for (unsigned i = 0; i < 256; ++i) {
        length[i] = 1;
        offset[i] = 0; // see the copy of a literal below
    }

    LzwDecodeResult res;
    const std::uint8_t* p = in;
    const std::uint8_t* const end = in + inSize;
    std::uint64_t buf = 0; // valid bits left-aligned
    unsigned avail = 0;
    std::size_t phantom = 0; // 0 bits put into buf from beyond the input

    std::uint8_t* dst = out;
    std::uint8_t* const outEnd = out + limit;
    std::uint8_t* base = out; // output position of the last Clear
    unsigned bits = kMinBits;
    std::uint32_t nextFree = kFirstFree;
    // Where the previous code's string begins (it ends at dst); null after
    // a Clear.
    std::uint8_t* prevStart = nullptr;

    for (;;) {
        // Refilled for every code: a branch on the bits left would go
        // either way.
        refillBitsMsbFirst(p, end, buf, avail, phantom);
        const std::uint32_t code = static_cast<std::uint32_t>(buf >> (64 - bits));
        if (phantom != 0 && static_cast<std::size_t>(p - in) * 8 + phantom + bits >
                                inSize * 8 + avail) [[unlikely]] {
            // The code reaches beyond the input.
            res.status = dst >= outEnd ? LzwDecodeStatus::Ok : LzwDecodeStatus::Truncated;
            break;
        }
        buf <<= bits;
        avail -= bits;

        if (code >= nextFree || code - kClear < 2u || prevStart == nullptr) [[unlikely]] {
            if (code == kClear) {
                onClear(static_cast<std::size_t>(dst - out));
                base = dst;
                bits = kMinBits;
                nextFree = kFirstFree;
                prevStart = nullptr;
                continue;
            }
            if (code == kEoi)
                break;
            if (prevStart == nullptr) {
                // The first code after Clear is a single byte.
                if (code > 255) {
                    res.status = LzwDecodeStatus::Corrupt;
                    break;
                }
                if (dst >= outEnd)
                    break;
                *dst = static_cast<std::uint8_t>(code);
                prevStart = dst++;
                continue;
            }
            if (code > nextFree || nextFree >= kTable) {
                res.status = LzwDecodeStatus::Corrupt;
                break;
            }
            // code == nextFree: the previous string and its own first byte.
            const std::size_t prevLength = static_cast<std::size_t>(dst - prevStart);
            const std::size_t n = prevLength + 1;
            if (static_cast<std::size_t>(outEnd - dst) < n) {
                copyExact(dst, prevStart, static_cast<std::size_t>(outEnd - dst));
                dst = outEnd;
                break;
            }
            copyExact(dst, prevStart, prevLength);
            dst[prevLength] = *prevStart;
        } else {
            const std::size_t n = length[code];
            if (n <= kCopy && outEnd - dst >= static_cast<std::ptrdiff_t>(kCopy)) [[likely]] {
                // The string ends at or before dst, so 16 bytes loaded
                // before the store hold all of it. A literal is copied
                // from the last Clear's position (offset 0; 16 bytes there
                // are inside the output since dst is) and its byte put
                // into the first lane: literal or string comes as good as
                // at random in photographs, so no branch tells them apart.
                const std::uint8_t* const src = base + offset[code];
                std::uint64_t lo, hi;
                std::memcpy(&lo, src, 8);
                std::memcpy(&hi, src + 8, 8);
                const std::uint64_t literal = std::uint64_t{0} - (code < 256 ? 1u : 0u);
                constexpr unsigned kFirstLane = std::endian::native == std::endian::little ? 0 : 56;
                lo = (lo & ~((literal & 0xFF) << kFirstLane)) |
                     (std::uint64_t(code & literal & 0xFF) << kFirstLane);
                std::memcpy(dst, &lo, 8);
                std::memcpy(dst + 8, &hi, 8);
            } else {
                const std::uint8_t* const src =
                    code < 256 ? kLiterals.bytes + code : base + offset[code];
                if (static_cast<std::size_t>(outEnd - dst) >= n) {
                    std::memcpy(dst, src, n);
                } else {
                    std::memcpy(dst, src, static_cast<std::size_t>(outEnd - dst));
                    dst = outEnd;
                    break;
                }
            }
        }
        // The new entry: the previous string as written, and one byte.
        const std::size_t prevLength = static_cast<std::size_t>(dst - prevStart);
        const std::size_t n = code == nextFree ? prevLength + 1u : length[code];
        if (nextFree < kTable) {
            offset[nextFree] = static_cast<std::uint32_t>(prevStart - base);
            length[nextFree] = static_cast<std::uint16_t>(prevLength + 1);
            ++nextFree;
            if (nextFree >= (1u << bits) - 1 && bits < kMaxBits)
                ++bits;
        }
        prevStart = dst;
        dst += n;
        if (dst >= outEnd)
            break;
    }
    res.produced = static_cast<std::size_t>(dst - out);
    return res;
}

} // namespace

LzwDecodeResult tiffLzwDecode(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out,
                              std::size_t outLimit) {
    return decodeCore(in, inSize, out, outLimit, [](std::size_t) {});
}

namespace {

// Undo horizontal differencing on one row in place, the running sums in
// registers (adding in memory would make every sample wait for the store
// of the one before it).
#if defined(__SSE2__)
// The three bytes at lanes 0..2 of v repeated over lanes 0..11; 12..15 are 0.
inline __m128i repeatPixel(__m128i v) {
    v = _mm_and_si128(v, _mm_cvtsi32_si128(0xFFFFFF));
    v = _mm_or_si128(v, _mm_slli_si128(v, 3));
    return _mm_or_si128(v, _mm_slli_si128(v, 6));
}

// RGB rows four pixels a step: the sums within the four by two shifted
// adds, then the pixel before them added to all four. Only that last add
// waits for the step before. Returns where the scalar tail goes on.
std::size_t undoRgb8Sse2(std::uint8_t* p, std::size_t bytes) {
    std::uint32_t first = 0;
    std::memcpy(&first, p, 3);
    __m128i carry = repeatPixel(_mm_cvtsi32_si128(static_cast<int>(first)));
    std::size_t i = 3;
    for (; i + 16 <= bytes; i += 12) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        __m128i x = _mm_add_epi8(d, _mm_slli_si128(d, 3));
        x = _mm_add_epi8(x, _mm_slli_si128(x, 6));
        const __m128i last = repeatPixel(_mm_srli_si128(x, 9));
        x = _mm_add_epi8(x, carry);
        // Twelve bytes stored, none of the next step's: a store that its
        // load overlapped would not forward and stall it.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + i), x);
        const auto high = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x, 8)));
        std::memcpy(p + i + 8, &high, 4);
        carry = _mm_add_epi8(carry, last);
    }
    return i;
}
#endif

void undoPredictor8(std::uint8_t* p, std::size_t bytes, unsigned spp) {
    if (spp == 3) {
        std::size_t i = 3;
#if defined(__SSE2__)
        if (bytes >= 3)
            i = undoRgb8Sse2(p, bytes);
#endif
        std::uint8_t r = p[i - 3], g = p[i - 2], b = p[i - 1];
        for (; i + 3 <= bytes; i += 3) {
            r = static_cast<std::uint8_t>(r + p[i]);
            g = static_cast<std::uint8_t>(g + p[i + 1]);
            b = static_cast<std::uint8_t>(b + p[i + 2]);
            p[i] = r;
            p[i + 1] = g;
            p[i + 2] = b;
        }
    } else if (spp == 1) {
        std::uint8_t v = p[0];
        for (std::size_t i = 1; i < bytes; ++i)
            p[i] = v = static_cast<std::uint8_t>(v + p[i]);
    } else {
        for (std::size_t i = spp; i < bytes; ++i)
            p[i] = static_cast<std::uint8_t>(p[i] + p[i - spp]);
    }
}

template <bool kSwap> inline std::uint16_t get16(const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return kSwap ? static_cast<std::uint16_t>(__builtin_bswap16(v)) : v;
}
inline void put16(std::uint8_t* p, std::uint16_t v) {
    std::memcpy(p, &v, 2);
}

// The same for 16-bit samples, first put in the machine's byte order.
template <bool kSwap>
void undoPredictor16(std::uint8_t* p, std::size_t bytes, unsigned spp, bool predictor) {
    const std::size_t n = bytes / 2;
    if (!predictor) {
        if (kSwap)
            for (std::size_t i = 0; i < n; ++i)
                put16(p + 2 * i, get16<true>(p + 2 * i));
        return;
    }
    if (spp == 3 && n >= 3) {
        std::uint16_t r = get16<kSwap>(p), g = get16<kSwap>(p + 2), b = get16<kSwap>(p + 4);
        put16(p, r);
        put16(p + 2, g);
        put16(p + 4, b);
        for (std::size_t i = 3; i + 3 <= n; i += 3) {
            r = static_cast<std::uint16_t>(r + get16<kSwap>(p + 2 * i));
            g = static_cast<std::uint16_t>(g + get16<kSwap>(p + 2 * i + 2));
            b = static_cast<std::uint16_t>(b + get16<kSwap>(p + 2 * i + 4));
            put16(p + 2 * i, r);
            put16(p + 2 * i + 2, g);
            put16(p + 2 * i + 4, b);
        }
        return;
    }
    if (kSwap)
        for (std::size_t i = 0; i < n; ++i)
            put16(p + 2 * i, get16<true>(p + 2 * i));
    for (std::size_t i = spp; i < n; ++i)
        put16(p + 2 * i, static_cast<std::uint16_t>(get16<false>(p + 2 * i) +
                                                    get16<false>(p + 2 * (i - spp))));
}

} // namespace

LzwDecodeResult tiffLzwDecodeStrip(const std::uint8_t* in, std::size_t inSize,
                                   const LzwStripFormat& f, std::uint8_t* out,
                                   std::ptrdiff_t stride) {
    LzwDecodeResult res;
    const std::uint64_t rowBits = std::uint64_t(f.width) * f.samplesPerPixel * f.bitsPerSample;
    const std::uint64_t rowBytes64 = (rowBits + 7) / 8;
    const std::uint64_t total64 = rowBytes64 * f.rows;
    const std::uint64_t absStride =
        stride < 0 ? std::uint64_t(-(stride + 1)) + 1 : std::uint64_t(stride);
    if (f.width == 0 || f.rows == 0 || f.samplesPerPixel == 0 || f.bitsPerSample == 0 ||
        (f.predictor && f.bitsPerSample != 8 && f.bitsPerSample != 16) || absStride < rowBytes64 ||
        total64 > 0xFFFFFFFFu || total64 > SIZE_MAX) {
        res.status = LzwDecodeStatus::Unsupported;
        return res;
    }
    const auto rowBytes = static_cast<std::size_t>(rowBytes64);
    const auto total = static_cast<std::size_t>(total64);
    const bool inPlace = stride == static_cast<std::ptrdiff_t>(rowBytes);
    thread_local std::vector<std::uint8_t> scratch;
    if (!inPlace && scratch.size() < total)
        scratch.resize(total);
    std::uint8_t* const strip = inPlace ? out : scratch.data();
    const bool swap =
        f.bitsPerSample == 16 && f.bigEndian != (std::endian::native == std::endian::big);
    std::size_t ready = 0; // rows already in their final form
    // Rows that no later code reads are finished at once, while they are
    // still in the cache.
    auto finishRows = [&](std::size_t upTo) {
        const std::size_t rows = upTo / rowBytes;
        for (; ready < rows; ++ready) {
            std::uint8_t* row = out + static_cast<std::ptrdiff_t>(ready) * stride;
            if (!inPlace)
                std::memcpy(row, strip + ready * rowBytes, rowBytes);
            if (f.bitsPerSample == 16) {
                if (swap)
                    undoPredictor16<true>(row, rowBytes, f.samplesPerPixel, f.predictor);
                else
                    undoPredictor16<false>(row, rowBytes, f.samplesPerPixel, f.predictor);
            } else if (f.predictor) {
                undoPredictor8(row, rowBytes, f.samplesPerPixel);
            }
        }
    };
    res = decodeCore(in, inSize, strip, total, finishRows);
    if (res.produced < total)
        std::memset(strip + res.produced, 0, total - res.produced);
    finishRows(total);
    return res;
}

TIELzwEncoderProc& systemLzwEncoder() {
    static TIELzwEncoderProc encoder = &tiffLzwEncode;
    return encoder;
}

} // namespace leafrun
