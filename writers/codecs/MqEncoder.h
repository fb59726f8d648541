#pragma once
// The MQ arithmetic encoder of JBIG2 (the coder JPEG 2000 shares), with the
// 0xFF 0xAC end marker that JBIG2 streams carry. Plain C++, no Qt.
//
// Contexts. A context is one byte that the caller owns and zeroes before the
// first decision (probability index 0, more probable symbol 0); the encoder
// keeps it as index * 2 + MPS, so one table look-up yields both the interval
// and the next state.
//
// Output. Coded bytes collect in memory; bytes() is complete after flush(),
// the last call: nothing may be coded after it.
//
// Everything the per-pixel loops call is inline and branches only where the
// coder itself must: more against less probable symbol, renormalisation.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace leafrun {

namespace mq {

struct State {
    std::uint16_t qe;  // interval of the less probable symbol
    std::uint8_t nmps; // next state after the more probable symbol
    std::uint8_t nlps; // next state after the less probable one (MPS switched where due)
};

struct Row {
    std::uint16_t qe;
    std::uint8_t nmps;
    std::uint8_t nlps;
    bool switchMps;
};

// Probability estimation: interval, next index after MPS and after LPS, and
// whether an LPS exchanges the two symbols.
inline constexpr Row kEstimation[47] = {
    {0x5601, 1, 1, true},    {0x3401, 2, 6, false},   {0x1801, 3, 9, false},
    {0x0AC1, 4, 12, false},  {0x0521, 5, 29, false},  {0x0221, 38, 33, false},
    {0x5601, 7, 6, true},    {0x5401, 8, 14, false},  {0x4801, 9, 14, false},
    {0x3801, 10, 14, false}, {0x3001, 11, 17, false}, {0x2401, 12, 18, false},
    {0x1C01, 13, 20, false}, {0x1601, 29, 21, false}, {0x5601, 15, 14, true},
    {0x5401, 16, 14, false}, {0x5101, 17, 15, false}, {0x4801, 18, 16, false},
    {0x3801, 19, 17, false}, {0x3401, 20, 18, false}, {0x3001, 21, 19, false},
    {0x2801, 22, 19, false}, {0x2401, 23, 20, false}, {0x2201, 24, 21, false},
    {0x1C01, 25, 22, false}, {0x1801, 26, 23, false}, {0x1601, 27, 24, false},
    {0x1401, 28, 25, false}, {0x1201, 29, 26, false}, {0x1101, 30, 27, false},
    {0x0AC1, 31, 28, false}, {0x09C1, 32, 29, false}, {0x08A1, 33, 30, false},
    {0x0521, 34, 31, false}, {0x0441, 35, 32, false}, {0x02A1, 36, 33, false},
    {0x0221, 37, 34, false}, {0x0141, 38, 35, false}, {0x0111, 39, 36, false},
    {0x0085, 40, 37, false}, {0x0049, 41, 38, false}, {0x0025, 42, 39, false},
    {0x0015, 43, 40, false}, {0x0009, 44, 41, false}, {0x0005, 45, 42, false},
    {0x0001, 45, 43, false}, {0x5601, 46, 46, false},
};

// The same table over context bytes (index * 2 + MPS).
inline constexpr auto kStates = [] {
    struct Table {
        State s[94];
    } t{};
    for (unsigned i = 0; i < 47; ++i) {
        const Row& r = kEstimation[i];
        for (unsigned mps = 0; mps < 2; ++mps) {
            const unsigned lpsMps = r.switchMps ? 1 - mps : mps;
            t.s[2 * i + mps] = State{r.qe, static_cast<std::uint8_t>(2 * r.nmps + mps),
                                     static_cast<std::uint8_t>(2 * r.nlps + lpsMps)};
        }
    }
    return t;
}();

} // namespace mq

class MqEncoder {
public:
    // The coder's registers. The per-pixel loops keep a copy in locals (so
    // that context stores cannot alias them) and hand it back when done.
    struct Registers {
        std::uint32_t a = 0x8000; // interval
        std::uint32_t c = 0;      // code register
        std::uint32_t ct = 12;    // shifts left before the next byte
    };

    MqEncoder() { m_out.resize(4096); }

    // Codes one decision (bit 0 or 1) in context cx.
    void encode(std::uint8_t& cx, unsigned bit) { encode(m_regs, cx, bit); }
    // Codes count decisions that all equal the context's more probable
    // symbol, as count calls of encode() would, without a step per decision
    // between renormalisations.
    void encodeMpsRun(std::uint8_t& cx, std::uint64_t count) { encodeMpsRun(m_regs, cx, count); }

    // The same on registers the caller holds (see registers()).
    [[gnu::always_inline]] inline void encode(Registers& r, std::uint8_t& cx, unsigned bit) {
        const mq::State& s = mq::kStates.s[cx];
        const std::uint32_t qe = s.qe;
        r.a -= qe;
        if (bit == (cx & 1u)) {
            if (r.a & 0x8000u) {
                r.c += qe;
                return;
            }
            if (r.a < qe)
                r.a = qe;
            else
                r.c += qe;
            cx = s.nmps;
        } else {
            if (r.a < qe)
                r.c += qe;
            else
                r.a = qe;
            cx = s.nlps;
        }
        renormalise(r);
    }

    inline void encodeMpsRun(Registers& r, std::uint8_t& cx, std::uint64_t count) {
        while (count != 0) {
            const std::uint32_t qe = mq::kStates.s[cx].qe;
            // Decisions that keep A at or above 0x8000 only move C.
            const std::uint32_t room = r.a - 0x8000u;
            if (count * qe <= room) {
                r.a -= static_cast<std::uint32_t>(count) * qe;
                r.c += static_cast<std::uint32_t>(count) * qe;
                return;
            }
            const std::uint32_t quiet = room / qe;
            r.a -= quiet * qe;
            r.c += quiet * qe;
            count -= quiet;
            encode(r, cx, cx & 1u);
            --count;
        }
    }

    Registers registers() const { return m_regs; }
    void setRegisters(Registers r) { m_regs = r; }

    // Ends the code stream: the fewest bytes that pin the interval, then the
    // 0xFF 0xAC marker. The last call: nothing may be coded after it.
    void flush() {
        if (m_flushed)
            return;
        m_flushed = true;
        Registers r = m_regs;
        const std::uint32_t top = r.c + r.a;
        r.c |= 0xFFFFu;
        if (r.c >= top)
            r.c -= 0x8000u;
        r.c <<= r.ct;
        r = byteOut(r);
        r.c <<= r.ct;
        r = byteOut(r);
        m_regs = r;
        if (m_out[m_bp] != 0xFF)
            put(0xFF);
        put(0xAC);
        // The byte before the first one was only the carry target's stand-in.
        m_out.erase(m_out.begin());
        m_out.resize(m_bp);
    }

    bool flushed() const { return m_flushed; }
    // The code stream, complete once flushed.
    const std::vector<std::uint8_t>& bytes() const { return m_out; }
    // Releases the coded bytes.
    void release() { std::vector<std::uint8_t>().swap(m_out); }

private:
    [[gnu::always_inline]] inline void renormalise(Registers& r) {
        // A is in [1, 0x7FFF]; shift until its top bit is bit 15, emitting a
        // byte each time CT runs out.
        auto shift = static_cast<std::uint32_t>(std::countl_zero(r.a) - 16);
        while (shift >= r.ct) {
            shift -= r.ct;
            r.a <<= r.ct;
            r.c <<= r.ct;
            r = byteOut(r);
        }
        r.a <<= shift;
        r.c <<= shift;
        r.ct -= shift;
    }

    void put(std::uint8_t b) {
        if (++m_bp == m_out.size())
            m_out.resize(2 * m_out.size());
        m_out[m_bp] = b;
    }

    // Moves the top byte of C out; after 0xFF only seven bits follow, so that
    // a carry can never run past a 0xFF byte. Registers go by value so that
    // the caller's copy stays in registers.
    [[gnu::noinline]] Registers byteOut(Registers r) {
        if (m_out[m_bp] != 0xFF && r.c >= 0x8000000u) {
            // The carry reaches the last byte.
            if (++m_out[m_bp] == 0xFF)
                r.c &= 0x7FFFFFFu;
        }
        if (m_out[m_bp] == 0xFF) {
            put(static_cast<std::uint8_t>(r.c >> 20));
            r.c &= 0xFFFFFu;
            r.ct = 7;
        } else {
            put(static_cast<std::uint8_t>(r.c >> 19));
            r.c &= 0x7FFFFu;
            r.ct = 8;
        }
        return r;
    }

    Registers m_regs;
    // m_out[m_bp] is the last byte, which a carry may still raise; m_out[0]
    // stands before the stream.
    std::vector<std::uint8_t> m_out;
    std::size_t m_bp = 0;
    bool m_flushed = false;
};

} // namespace leafrun
