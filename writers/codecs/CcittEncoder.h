#pragma once
// CCITT fax encoders for bilevel rows: Group 4 (T.6), Group 3 (T.4) with
// two-dimensional or one-dimensional rows, and the modified Huffman rows of
// TIFF compression 2. Plain C++, no Qt.
//
// Input rows. One row per call, ceil(width / 8) bytes are read (the row in
// memory may be longer), the leftmost pixel in the most significant bit of
// the first byte. Bits beyond the width in the last byte are ignored. The
// encoder reads the bits as they are: a 0 bit is coded as a WHITE run and a
// 1 bit as a BLACK run, and every row begins with a white run (of length 0
// when the row begins with a 1 bit). Page rows, where 0 is black on the page,
// therefore come out with the colours exchanged: PDF and PostScript declare
// BlackIs1 true, and a TIFF writer either inverts the rows itself or passes
// CcittEncoder::Options::invert so the file can record WhiteIsZero.
//
// Output. Bits are packed most significant bit first (FillOrder 1). Rows
// follow one another without byte alignment, except in modified Huffman
// where every row ends on a byte. After every call all complete bytes have
// been handed to the stream in one write; the unfinished last byte stays in
// the encoder until the next call. The per-call buffer holds at most
// rowBufferBound(width) bytes (12 bytes for every 8 pixels plus one).
//
// Final call. finish() completes the code stream:
//   Group4          EOFB (two EOL codes) and 0 bits up to a byte boundary;
//   Group3TwoD      one EOL code and 0 bits up to a byte boundary (no RTC);
//   Group3OneD      one EOL code and 0 bits up to a byte boundary (no RTC);
//   ModifiedHuffman nothing (every row already ends on a byte).
// An encoder that is destroyed without finish() writes nothing more. Rows
// handed in after finish() are ignored; finish() itself runs once.
//
// Framing per scheme:
//   Group4          every row two-dimensional against the previous row; the
//                   first row against an all-white row. No EOL codes.
//   Group3TwoD      every row preceded by EOL and a tag bit; the first row
//                   tag 1 and one-dimensional, every later row tag 0 and
//                   two-dimensional against the previous row, however many
//                   follow. EOL codes are not byte-aligned.
//   Group3OneD      every row preceded by EOL, one-dimensional, not aligned.
//   ModifiedHuffman every row one-dimensional, no EOL, padded with 0 bits to
//                   the next byte.
// Run lengths of 2624 and more are coded with the 2560 make-up code
// repeated, then one make-up code and a terminating code.
//
// Failure. When the stream stores fewer bytes than asked, the encoder sets
// *abortFlag (when one was given) and goes on encoding; it never clears the
// flag. After construction it throws nothing of its own (an exception from
// the stream passes through).
//
// Lifetime and ownership. One encoder per code stream: per image for PDF
// and PostScript, per strip in TIFF (every strip is a complete code stream).
// The width is fixed for the stream and given once, at construction. The
// encoder keeps references to the stream and the flag, which the caller
// owns and keeps alive until finish() has returned; it owns only its own
// buffers (a copy of the previous row, the changing elements of the previous
// and the current row, the output buffer), sized by the width at
// construction and released by finish().
//
// Example, one TIFF strip of a page whose 0 bits are black:
//   CcittEncoder enc(CcittScheme::Group4, width, stream, &abortFlag, {.invert = true});
//   for (std::uint32_t y = first; y < end; ++y)
//       enc.encodeRow(page.row(y));
//   enc.finish();

#include "writers/codecs/OutStream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace leafrun {

enum class CcittScheme {
    Group4,          // T.6, PDF/PostScript K -1, TIFF compression 4
    Group3TwoD,      // T.4 K > 0, PDF/PostScript K 1, TIFF compression 3 with T4Options 1
    Group3OneD,      // T.4 K 0 with EOL before each row, TIFF compression 3 with T4Options 0
    ModifiedHuffman, // TIFF compression 2
};

class CcittEncoder {
public:
    struct Options {
        // Code the inverse of each row (saves a TIFF writer its inverted
        // copy of the page).
        bool invert = false;
    };

    // width must be at least 1 (std::invalid_argument otherwise). abortFlag
    // may be null when the caller does not watch for short writes.
    CcittEncoder(CcittScheme scheme, std::uint32_t width, OutStream& out,
                 bool* abortFlag = nullptr);
    CcittEncoder(CcittScheme scheme, std::uint32_t width, OutStream& out, bool* abortFlag,
                 Options options);
    ~CcittEncoder();
    CcittEncoder(const CcittEncoder&) = delete;
    CcittEncoder& operator=(const CcittEncoder&) = delete;

    // Codes one row of ceil(width / 8) bytes.
    void encodeRow(const std::uint8_t* row);
    // Codes count rows, the first at `first`, each `stride` bytes after the
    // one before (stride may be negative for bottom-up images).
    void encodeRows(const std::uint8_t* first, std::ptrdiff_t stride, std::uint32_t count);
    // The final call (see above).
    void finish();

    CcittScheme scheme() const { return m_scheme; }
    std::uint32_t width() const { return m_width; }
    std::uint32_t rowsEncoded() const { return m_rows; }
    bool finished() const { return m_finished; }

    // Largest number of bytes one call hands to the stream for this width.
    static std::size_t rowBufferBound(std::uint32_t width) {
        return 12 * ((static_cast<std::size_t>(width) + 7) / 8) + 1;
    }

private:
    // Pending bits, most significant first; kept in registers while a row
    // is coded.
    struct Bits {
        std::uint64_t acc = 0;
        std::uint64_t count = 0;
    };

    std::size_t findChanges(const std::uint8_t* row, std::uint32_t* changes) const;
    bool sameAsPreviousRow(const std::uint8_t* row) const;
    void codeOneDimensional(Bits& b, const std::uint32_t* cur);
    void codeTwoDimensional(Bits& b, const std::uint32_t* cur, std::size_t curCount,
                            const std::uint32_t* ref, std::size_t refCount);
    void putRun(Bits& b, std::uint32_t run, bool black);
    void putBits(Bits& b, std::uint32_t code, unsigned length);
    void putOnes(Bits& b, std::size_t count);
    // Moves the complete bytes of b into the buffer.
    Bits spill(Bits b);
    void writeBuffer();

    CcittScheme m_scheme;
    std::uint32_t m_width;
    OutStream& m_out;
    bool* m_abortFlag;
    bool m_invert;
    std::uint32_t m_rows = 0;
    bool m_finished = false;

    // Changing elements (positions where the colour differs from the pixel
    // to the left, position 0 when the row starts black) of the row being
    // coded and of the reference row, each followed by sentinels at width.
    std::vector<std::uint32_t> m_cur;
    std::vector<std::uint32_t> m_ref;
    std::size_t m_refCount = 0;
    // The last row that was not a repeat of the one before, as handed in.
    std::vector<std::uint8_t> m_previousRow;

    // Bits not yet written (fewer than 8 between calls) and the bytes of
    // this call.
    Bits m_bits;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_used = 0;
};

} // namespace leafrun
