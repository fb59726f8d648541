#pragma once
// TIFF-LZW codec: the encoder behind the record's LzwEncoder entry point and
// the decoder behind LzwDecoder. Plain C++, no Qt.
//
// Stream format: codes packed most significant bit first, Clear = 256,
// EndOfInformation = 257, first free code 258, 9 to 12 bits with the TIFF
// "early change" (a code is one bit wider one code earlier than in GIF). PDF's
// LZWDecode with its default EarlyChange 1 reads the same data.

#include "writers/codecs/OutStream.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace leafrun {

// State of one LZW stream (one per TIFF strip, one per PDF image). Holds the
// 5003-slot hashed string table, the current prefix, the code width and a
// 254-byte output buffer that is flushed whenever it fills.
class LzwEncoderState {
public:
    LzwEncoderState();
    ~LzwEncoderState();
    LzwEncoderState(const LzwEncoderState&) = delete;
    LzwEncoderState& operator=(const LzwEncoderState&) = delete;

    // Encodes count bytes; the first call of a stream also writes the
    // opening Clear code. Output goes to stream in pieces of at most 254
    // bytes; the stream's write results are not checked.
    void encode(const std::uint8_t* data, std::size_t count, OutStream& stream);
    // Writes the pending prefix code, EndOfInformation and 0 bits up to a
    // byte boundary, then flushes. The state must not be used afterwards.
    void finish(OutStream& stream);

private:
    struct Impl;
    // The calling thread's finished state, kept for its next stream.
    static std::unique_ptr<Impl>& spare();
    std::unique_ptr<Impl> m_impl;
};

// Signature of the LzwEncoder entry point: (data, byte count, output stream,
// state).
// - state == nullptr: a new state is created (owned through `state`) and the
//   chunk encoded;
// - data != nullptr: the chunk is encoded with the string state continuing
//   from the previous call (count 0 encodes nothing);
// - data == nullptr: the stream is finished (pending code, EndOfInformation,
//   padding, flush) and the state destroyed; `state` becomes nullptr. A
//   finish with no state writes a complete empty stream (Clear, EOI).
using TIELzwEncoderProc = void (*)(const std::uint8_t* data, std::size_t count, OutStream& stream,
                                   LzwEncoderState*& state);

// Outcome of decoding one LZW stream.
enum class LzwDecodeStatus {
    Ok,          // EndOfInformation reached, or the output limit filled
    Truncated,   // input ended before EndOfInformation with room left
    Corrupt,     // a code that cannot occur in a valid stream; decoding stopped
    Unsupported, // tiffLzwDecodeStrip: a layout it does not undo; nothing written
};

struct LzwDecodeResult {
    std::size_t produced = 0; // bytes stored in the output buffer
    LzwDecodeStatus status = LzwDecodeStatus::Ok;
};

// Signature of the LzwDecoder entry point: decodes one complete stream (one
// TIFF strip) from `in` into `out`, storing at most outLimit bytes; decoding
// stops once the limit is reached. Never reads beyond inSize nor writes
// beyond outLimit, whatever the input holds.
using TIELzwDecoderProc = LzwDecodeResult (*)(const std::uint8_t* in, std::size_t inSize,
                                              std::uint8_t* out, std::size_t outLimit);

// The TIFF-LZW encoder (a TIELzwEncoderProc).
void tiffLzwEncode(const std::uint8_t* data, std::size_t count, OutStream& stream,
                   LzwEncoderState*& state);

// The TIFF-LZW decoder (a TIELzwDecoderProc). Also reads streams whose
// encoder let the table grow to 4095 entries before clearing.
LzwDecodeResult tiffLzwDecode(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out,
                              std::size_t outLimit);

// The rows of one TIFF strip, for tiffLzwDecodeStrip.
struct LzwStripFormat {
    std::uint32_t width = 0;           // pixels per row
    std::uint32_t rows = 0;            // rows in the strip
    std::uint16_t samplesPerPixel = 1; // contiguous samples (PlanarConfiguration 1)
    std::uint16_t bitsPerSample = 8;   // with the predictor: 8 or 16
    bool predictor = false;            // Predictor 2, horizontal differencing
    bool bigEndian = false;            // the file's byte order, for 16-bit samples
};

// Decodes one LZW strip straight into rows: row y (of ceil(width *
// samplesPerPixel * bitsPerSample / 8) bytes, B) at out + y * stride, |stride|
// >= B; bytes past B in a row are not touched. With the predictor each
// sample but a row's first is the sum (modulo 2^bits) of its stored value
// and the same sample of the pixel to its left. 16-bit samples come out in
// the machine's byte order; other sample sizes stay as stored.
//
// Limits: the rows are the output limit (decoding stops when they are
// full); the data must not need more than B * rows bytes in all. When
// stride is B the rows are decoded in place; otherwise through a scratch
// buffer of B * rows bytes that the calling thread keeps for its next
// strip. Result: produced counts the strip bytes decoded; a strip that is
// Truncated or Corrupt has the bytes it did not reach set to 0 (and the
// predictor run over them). Unsupported (the predictor with samples other
// than 8 or 16 bits, a stride below B, rows of more than 2^32 bytes, or a
// width, rows or samples count of 0) writes nothing. Never reads beyond
// inSize nor writes outside the rows.
LzwDecodeResult tiffLzwDecodeStrip(const std::uint8_t* in, std::size_t inSize,
                                   const LzwStripFormat& format, std::uint8_t* out,
                                   std::ptrdiff_t stride);

// The system-wide LZW encoder that the TIFF writer falls back on when a
// record carries none. Holds tiffLzwEncode; a test may set it to nullptr to
// see the "no encoder at all" path (and must restore it).
TIELzwEncoderProc& systemLzwEncoder();

} // namespace leafrun
