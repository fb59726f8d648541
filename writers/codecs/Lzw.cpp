#include "writers/codecs/Lzw.h"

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
constexpr int kHashSize = 5003;
constexpr int kHashShift = 4; // compress(1): 8 - log2(65536 / kHashSize) rounded
constexpr std::size_t kPiece = 254;

} // namespace

struct LzwEncoderState::Impl {
    // Hashed string table: key = (byte << 12) | prefix, -1 when free.
    std::array<std::int32_t, kHashSize> keys;
    std::array<std::uint16_t, kHashSize> codes;
    int prefix = -1; // current string's code; -1 before the first byte
    int freeCode = kFirstFree;
    int bits = kMinBits;
    int maxCode = (1 << kMinBits) - 1;
    std::uint32_t bitBuf = 0; // pending bits, right-aligned
    int bitCount = 0;
    std::array<std::uint8_t, kPiece> out;
    std::size_t outLen = 0;
    bool started = false;

    Impl() { keys.fill(-1); }

    void flush(OutStream& s) {
        if (outLen) {
            s.write(out.data(), outLen);
            outLen = 0;
        }
    }
    void putCode(int code, OutStream& s) {
        bitBuf = (bitBuf << bits) | static_cast<std::uint32_t>(code);
        bitCount += bits;
        while (bitCount >= 8) {
            bitCount -= 8;
            out[outLen++] = static_cast<std::uint8_t>(bitBuf >> bitCount);
            if (outLen == kPiece)
                flush(s);
        }
        bitBuf &= (1u << bitCount) - 1;
    }
    // After a code is written the decoder adds one entry; the width follows
    // it one code early (TIFF's early change).
    void growAfterWrite() {
        if (freeCode >= maxCode && bits < kMaxBits) {
            ++bits;
            maxCode = (1 << bits) - 1;
        }
    }
    void resetTable() {
        keys.fill(-1);
        freeCode = kFirstFree;
        bits = kMinBits;
        maxCode = (1 << kMinBits) - 1;
    }

    void encode(const std::uint8_t* p, std::size_t n, OutStream& s) {
        if (!started) {
            started = true;
            putCode(kClear, s);
        }
        if (n == 0)
            return;
        std::size_t i = 0;
        int ent = prefix;
        if (ent < 0)
            ent = p[i++];
        for (; i < n; ++i) {
            const int c = p[i];
            const std::int32_t key = (c << 12) | ent;
            int h = (c << kHashShift) ^ ent;
            if (keys[h] == key) {
                ent = codes[h];
                continue;
            }
            if (keys[h] >= 0) {
                const int disp = h == 0 ? 1 : kHashSize - h;
                bool found = false;
                do {
                    h -= disp;
                    if (h < 0)
                        h += kHashSize;
                    if (keys[h] == key) {
                        found = true;
                        break;
                    }
                } while (keys[h] >= 0);
                if (found) {
                    ent = codes[h];
                    continue;
                }
            }
            putCode(ent, s);
            growAfterWrite();
            if (freeCode >= kClearAt) {
                putCode(kClear, s);
                resetTable();
            } else {
                keys[h] = key;
                codes[h] = static_cast<std::uint16_t>(freeCode++);
            }
            ent = c;
        }
        prefix = ent;
    }

    void finish(OutStream& s) {
        if (!started) {
            started = true;
            putCode(kClear, s);
        }
        if (prefix >= 0) {
            putCode(prefix, s);
            growAfterWrite();
        }
        putCode(kEoi, s);
        if (bitCount > 0) {
            out[outLen++] = static_cast<std::uint8_t>(bitBuf << (8 - bitCount));
            bitCount = 0;
            bitBuf = 0;
            if (outLen == kPiece)
                flush(s);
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
