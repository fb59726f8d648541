#pragma once
// CCITT fax decoder, the counterpart of CcittEncoder: Group 4 (T.6), Group 3
// (T.4) with one- or two-dimensional rows, and the modified Huffman rows of
// TIFF compression 2. Plain C++, no Qt.
//
// Input. One complete code stream (one TIFF strip), bits most significant
// first (FillOrder 1). Framing per scheme, as the encoder writes it and as
// TIFF describes it:
//   Group4          rows two-dimensional against the previous row, the first
//                   against an all-white row; an EOL code where a row would
//                   begin (EOFB) ends the data.
//   Group3TwoD      each row preceded by an EOL code and a tag bit: 1 for a
//                   one-dimensional row, 0 for a row coded against the one
//                   before (against white for the first).
//   Group3OneD      each row preceded by an EOL code, one-dimensional.
//   ModifiedHuffman each row one-dimensional, no EOL, the next row starting
//                   on a byte boundary.
// In Group 3, any number of 0 bits may stand before an EOL code, so the
// byte-aligned EOL codes of T4Options bit 2 (fill bits) need no option.
// Codes after the last row (RTC, EOFB, padding) are not read.
//
// Output. `rows` rows of ceil(width / 8) bytes, row y at out + y * stride
// (stride may be negative for bottom-up images), leftmost pixel in the most
// significant bit. A white run gives 0 bits and a black run 1 bits (what
// TIFF calls WhiteIsZero, Photometric 0); with Options::invert white runs
// give 1 bits and black runs 0 bits, which is the page layout of TIEBitmap
// (0 = black) for files written WhiteIsZero, as our TIFF writer writes
// CCITT pages. Bits past the width in the last byte of a row are 0 either
// way; bytes past ceil(width / 8) are not touched.
//
// Failure. Every row of the output is written, whatever the input holds:
// the rows from `rowsDecoded` on (including a row that broke off) are white.
// A width that the options refuse (BadSize) writes nothing.
// The decoder never reads past inSize, never writes outside the rows, and
// takes time in proportion to the input and the output; it throws nothing
// but std::bad_alloc (its scratch of 8 bytes per pixel of width).
//
// Example, one strip of a page file (WhiteIsZero) into a TIEBitmap:
//   const CcittDecodeResult r = ccittDecode(
//       data, size, {.scheme = CcittScheme::Group4, .invert = true}, width, n,
//       bmp.scanline(firstRow), std::ptrdiff_t(bmp.rowLength()));
//   if (!r.ok()) throw ... r.message() ...;

#include "writers/codecs/CcittEncoder.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace leafrun {

enum class CcittDecodeStatus {
    Ok,        // every row decoded
    Truncated, // the input (or an EOFB) ended before the last row
    Corrupt,   // a code that cannot occur here; decoding stopped
    BadSize,   // width 0 or above CcittDecodeOptions::maxWidth; nothing written
};

struct CcittDecodeOptions {
    CcittScheme scheme = CcittScheme::Group4;
    // White runs give 1 bits (see Output above).
    bool invert = false;
    // Widest row accepted; the scratch grows with the width.
    std::uint32_t maxWidth = 1u << 20;
};

struct CcittDecodeResult {
    CcittDecodeStatus status = CcittDecodeStatus::Ok;
    std::uint32_t rowsDecoded = 0; // complete rows before the failure
    // Where decoding stopped on failure: the row (0-based), the pixel the
    // row had reached and the input byte holding the offending bit.
    std::uint32_t row = 0;
    std::uint32_t column = 0;
    std::size_t byteOffset = 0;
    const char* problem = ""; // what was wrong, static text

    bool ok() const { return status == CcittDecodeStatus::Ok; }
    // "bad mode code at row 12, pixel 233 (input byte 1034)", or "" when ok.
    std::string message() const;
};

// Decodes one code stream into rows (see above).
CcittDecodeResult ccittDecode(const std::uint8_t* in, std::size_t inSize,
                              const CcittDecodeOptions& options, std::uint32_t width,
                              std::uint32_t rows, std::uint8_t* out, std::ptrdiff_t stride);

} // namespace leafrun
