#include "writers/codecs/Lzw.h"

#include <algorithm>
#include <array>
#include <cstring>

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
    int prefix = -1; // current string's code; -1 before the first byte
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

LzwDecodeResult tiffLzwDecode(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out,
                              std::size_t outLimit) {
    // Table: each code's prefix code, last byte, first byte and length.
    // 4096 entries; encoders that fill the table without clearing keep
    // 12-bit codes and stop adding.
    constexpr int kTable = 4096;
    std::array<std::uint16_t, kTable> prefix{};
    std::array<std::uint8_t, kTable> suffix{};
    std::array<std::uint8_t, kTable> first{};
    std::array<std::uint16_t, kTable> length{};
    for (int i = 0; i < 256; ++i) {
        suffix[i] = first[i] = static_cast<std::uint8_t>(i);
        length[i] = 1;
    }

    LzwDecodeResult res;
    std::size_t produced = 0;
    std::size_t inPos = 0;
    std::uint32_t bitBuf = 0;
    int bitCount = 0;
    int bits = kMinBits;
    int nextFree = kFirstFree;
    int old = -1;

    for (;;) {
        while (bitCount < bits) {
            if (inPos >= inSize) {
                res.produced = produced;
                res.status =
                    produced >= outLimit ? LzwDecodeStatus::Ok : LzwDecodeStatus::Truncated;
                return res;
            }
            bitBuf = (bitBuf << 8) | in[inPos++];
            bitCount += 8;
        }
        bitCount -= bits;
        const int code = static_cast<int>((bitBuf >> bitCount) & ((1u << bits) - 1));
        bitBuf &= (1u << bitCount) - 1;

        if (code == kClear) {
            bits = kMinBits;
            nextFree = kFirstFree;
            old = -1;
            continue;
        }
        if (code == kEoi)
            break;

        if (old < 0) {
            // First code after Clear must be a single byte.
            if (code > 255) {
                res.status = LzwDecodeStatus::Corrupt;
                break;
            }
            if (produced < outLimit)
                out[produced++] = static_cast<std::uint8_t>(code);
            old = code;
            if (produced >= outLimit)
                break;
            continue;
        }
        if (code > nextFree || (code == nextFree && nextFree >= kTable)) {
            res.status = LzwDecodeStatus::Corrupt;
            break;
        }
        // Output the string of `code`; for code == nextFree (the KwKwK case)
        // it is old's string followed by old's first byte.
        const bool kwk = code == nextFree;
        const int strCode = kwk ? old : code;
        const std::size_t len = length[strCode];
        const std::size_t total = len + (kwk ? 1 : 0);
        const std::uint8_t firstByte = first[strCode];
        if (produced + total <= outLimit) {
            std::uint8_t* dst = out + produced;
            if (kwk)
                dst[len] = firstByte;
            int c = strCode;
            for (std::size_t k = len; k-- > 0;) {
                dst[k] = suffix[c];
                c = prefix[c];
            }
            produced += total;
        } else {
            // Only part of the string fits: write its head.
            std::uint8_t tmp[kTable + 1];
            if (kwk)
                tmp[len] = firstByte;
            int c = strCode;
            for (std::size_t k = len; k-- > 0;) {
                tmp[k] = suffix[c];
                c = prefix[c];
            }
            const std::size_t room = outLimit - produced;
            std::memcpy(out + produced, tmp, room);
            produced = outLimit;
            break;
        }
        if (nextFree < kTable) {
            prefix[nextFree] = static_cast<std::uint16_t>(old);
            suffix[nextFree] = firstByte;
            first[nextFree] = first[old];
            length[nextFree] = static_cast<std::uint16_t>(length[old] + 1);
            ++nextFree;
            if (nextFree >= (1 << bits) - 1 && bits < kMaxBits)
                ++bits;
        }
        old = code;
        if (produced >= outLimit)
            break;
    }
    res.produced = produced;
    return res;
}

TIELzwEncoderProc& systemLzwEncoder() {
    static TIELzwEncoderProc encoder = &tiffLzwEncode;
    return encoder;
}

} // namespace leafrun
