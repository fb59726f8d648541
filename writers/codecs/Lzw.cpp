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
constexpr std::uint32_t kHashSize = 5003;
constexpr std::size_t kPiece = 254;
constexpr std::size_t kBlock = 4096; // input bytes looked up before their codes are packed

// Table slot: (generation << 32) | (key << 12) | code with key =
// (byte << 12) | prefix. A slot of an older generation is free, so a Clear
// code empties the table by counting the generation up instead of
// rewriting 5003 slots.
constexpr std::uint64_t kGeneration = 1ull << 32;

// Slot = (prefix ^ mask[byte]) + offset[byte]: two cheap operations on the
// prefix, spread over all 5003 slots (4095 + 907 = 5002), far fewer
// collisions than compress's (byte << 4) ^ prefix, which reaches 4096 slots.
struct HashMix {
    std::array<std::uint16_t, 256> mask{};
    std::array<std::uint16_t, 256> offset{};
};
constexpr HashMix makeHashMix() {
    HashMix m;
    std::uint32_t s = 0x2545F491u;
    for (int c = 0; c < 256; ++c) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        m.mask[c] = static_cast<std::uint16_t>(s & 0xFFF);
        m.offset[c] = static_cast<std::uint16_t>((s >> 12) % (kHashSize - 4095));
    }
    return m;
}
constexpr HashMix kMix = makeHashMix();

} // namespace

struct LzwEncoderState::Impl {
    std::array<std::uint64_t, kHashSize> table;
    std::uint64_t generation = kGeneration; // the current one; 0 is never current
    int prefix = -1; // current string's code; -1 before the first byte
    std::uint32_t freeCode = kFirstFree;
    std::uint32_t bits = kMinBits;
    std::uint32_t maxCode = (1u << kMinBits) - 1;
    // Codes of one block, each with its width in the top 4 bits; packed
    // after the block so the lookup loop stays small.
    std::array<std::uint16_t, kBlock + 2> codes;
    std::uint64_t acc = 0; // pending bits, left-aligned
    int accBits = 0;       // 0..7 between codes
    // 8 spare bytes: put() stores the whole accumulator at once.
    std::array<std::uint8_t, kPiece + 8> out;
    std::size_t outLen = 0;
    bool started = false;

    Impl() { table.fill(0); }

    bool live(std::uint64_t slot) const { return ((slot ^ generation) >> 32) == 0; }
    void emptyTable() {
        generation += kGeneration;
        if (generation == 0) { // wrapped after 2^32 clears
            table.fill(0);
            generation = kGeneration;
        }
    }

    void flush(OutStream& s) {
        if (outLen) {
            s.write(out.data(), outLen);
            outLen = 0;
        }
    }
    static std::uint16_t tagged(std::uint32_t code, std::uint32_t width) {
        return static_cast<std::uint16_t>(code | (width << 12));
    }
    void put(std::uint32_t taggedCode, OutStream& s) {
        const int width = static_cast<int>(taggedCode >> 12);
        acc |= std::uint64_t(taggedCode & 0xFFF) << (64 - accBits - width);
        accBits += width;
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
        if (freeCode >= maxCode && bits < kMaxBits) {
            ++bits;
            maxCode = (1u << bits) - 1;
        }
    }

    void encode(const std::uint8_t* p, std::size_t n, OutStream& s) {
        if (!started) {
            started = true;
            put(tagged(kClear, kMinBits), s);
        }
        if (n == 0)
            return;
        std::size_t i = 0;
        std::uint32_t ent = prefix < 0 ? p[i++] : static_cast<std::uint32_t>(prefix);
        while (i < n) {
            const std::size_t end = std::min(n, i + kBlock);
            std::size_t nc = 0;
            for (; i < end; ++i) {
                const std::uint32_t c = p[i];
                const std::uint64_t want =
                    generation | std::uint64_t(((c << 12) | ent) << 12);
                std::uint32_t h = (ent ^ kMix.mask[c]) + kMix.offset[c];
                std::uint64_t e = table[h];
                if ((e ^ want) < 4096) {
                    ent = std::uint32_t(e) & 0xFFF;
                    continue;
                }
                if (live(e)) {
                    const std::uint32_t disp = h == 0 ? 1 : kHashSize - h;
                    do {
                        h = h >= disp ? h - disp : h + kHashSize - disp;
                        e = table[h];
                    } while (live(e) && (e ^ want) >= 4096);
                    if (live(e)) {
                        ent = std::uint32_t(e) & 0xFFF;
                        continue;
                    }
                }
                codes[nc++] = tagged(ent, bits);
                growAfterWrite();
                if (freeCode >= kClearAt) {
                    codes[nc++] = tagged(kClear, bits);
                    emptyTable();
                    freeCode = kFirstFree;
                    bits = kMinBits;
                    maxCode = (1u << kMinBits) - 1;
                } else {
                    table[h] = want | freeCode++;
                }
                ent = c;
            }
            for (std::size_t k = 0; k < nc; ++k)
                put(codes[k], s);
        }
        prefix = static_cast<int>(ent);
    }

    void finish(OutStream& s) {
        if (!started) {
            started = true;
            put(tagged(kClear, kMinBits), s);
        }
        if (prefix >= 0) {
            put(tagged(static_cast<std::uint32_t>(prefix), bits), s);
            growAfterWrite();
        }
        put(tagged(kEoi, bits), s);
        if (accBits > 0) {
            out[outLen++] = static_cast<std::uint8_t>(acc >> 56);
            acc = 0;
            accBits = 0;
        }
        flush(s);
    }
};

LzwEncoderState::LzwEncoderState() : m_impl(std::make_unique<Impl>()) {}
LzwEncoderState::~LzwEncoderState() = default;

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
