#pragma once
// Lossless JBIG2 encoder for bilevel pages: the embedded stream that a PDF
// image with the JBIG2Decode filter holds, one page per stream, no global
// segments. Plain C++, no Qt.
//
// Stream. Two segments, in this order, and nothing else (no file header, no
// end-of-stripe, end-of-page or end-of-file segment, which the embedded form
// leaves out):
//   segment 0  page information: width, height, the resolution given (0 when
//              unknown), the page eventually lossless, default pixel 0
//              (white), combination operator OR, not striped;
//   segment 1  immediate lossless generic region covering the whole page:
//              arithmetic (MQ) coding, template 0 with the nominal adaptive
//              pixels (3,-1) (-3,-1) (2,-2) (-2,-2), typical prediction
//              (TPGDON) on, the data ending with the coder's 0xFF 0xAC marker.
// Both segments belong to page 1 and give their data length.
//
// Input rows. One row per call, ceil(width / 8) bytes are read (the row in
// memory may be longer), the leftmost pixel in the most significant bit of
// the first byte. Bits beyond the width are ignored. JBIG2 pixels are 1 for
// black, and the encoder codes the bits as they are; page rows where 0 is
// black pass Options::invert, so the PDF image needs no Decode array.
// Rows past the height are ignored; rows that finish() finds missing are
// coded white.
//
// Output. The region's segment header states its data length, so the coded
// bytes wait in memory (a text page at 300 dpi: some tens of kilobytes; never
// more than codedBound()) and nothing reaches the stream before finish(),
// which writes the segment headers and then the coded bytes.
//
// Failure. The constructor throws std::invalid_argument for a page that
// canEncode() refuses; callers check canEncode() first and fall back to
// another scheme (Group 4). When the stream stores fewer bytes than asked,
// finish() sets *abortFlag (when one was given); it never clears it. An
// exception from the stream passes through. std::bad_alloc may come from
// the coded-byte buffer.
//
// Lifetime and ownership. One encoder per page. The encoder keeps
// references to the stream and the flag, which the caller owns and keeps
// alive until finish() has returned; it owns three row buffers, the 65,536
// coding contexts and the coded bytes, all released by finish().
//
// Example, a page whose 0 bits are black:
//   if (!Jbig2Encoder::canEncode(width, height))
//       ... fall back to Group 4
//   Jbig2Encoder enc(width, height, stream, &abortFlag, {.invert = true});
//   enc.encodeRows(page.row(0), page.stride(), height);
//   enc.finish();

#include "writers/codecs/MqEncoder.h"
#include "writers/codecs/OutStream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace leafrun {

class Jbig2Encoder {
public:
    struct Options {
        // Code the inverse of each row (page rows where 0 is black).
        bool invert = false;
        // Resolution written into the page information, pixels per metre
        // (0: unknown). Readers of PDF images do not use it.
        std::uint32_t xPixelsPerMetre = 0;
        std::uint32_t yPixelsPerMetre = 0;
    };

    // Whether a width x height page fits one such stream: at least one pixel
    // each way, a height below 0xFFFFFFFF (that value means "unknown" in the
    // page information), and few enough pixels that the coded data surely
    // fits the 32-bit segment length (codedBound() below it), about 2.0e9
    // pixels: 44,000 x 45,000 for instance.
    static bool canEncode(std::uint32_t width, std::uint32_t height);

    // Most coded bytes a width x height page can need (each decision moves
    // the coder's registers by at most 15 bits), plus the two segments.
    static std::uint64_t codedBound(std::uint32_t width, std::uint32_t height);

    // abortFlag may be null when the caller does not watch for short writes.
    Jbig2Encoder(std::uint32_t width, std::uint32_t height, OutStream& out,
                 bool* abortFlag = nullptr);
    Jbig2Encoder(std::uint32_t width, std::uint32_t height, OutStream& out, bool* abortFlag,
                 Options options);
    ~Jbig2Encoder();
    Jbig2Encoder(const Jbig2Encoder&) = delete;
    Jbig2Encoder& operator=(const Jbig2Encoder&) = delete;

    // Codes one row of ceil(width / 8) bytes.
    void encodeRow(const std::uint8_t* row);
    // Codes count rows, the first at `first`, each `stride` bytes after the
    // one before (stride may be negative for bottom-up images).
    void encodeRows(const std::uint8_t* first, std::ptrdiff_t stride, std::uint32_t count);
    // Codes the missing rows white, ends the coder and writes the stream.
    // Runs once; rows handed in afterwards are ignored.
    void finish();

    std::uint32_t width() const { return m_width; }
    std::uint32_t height() const { return m_height; }
    std::uint32_t rowsEncoded() const { return m_rows; }
    bool finished() const { return m_finished; }

private:
    // Copies a row into the row store (null: a white row).
    void storeRow(const std::uint8_t* row, bool invert);
    // Codes the stored row: typical prediction, then its pixels if needed.
    void codeStoredRow();
    void codeRow(const std::uint8_t* cur, const std::uint8_t* up1, const std::uint8_t* up2);
    void writeStream();

    std::uint32_t m_width;
    std::uint32_t m_height;
    OutStream& m_out;
    bool* m_abortFlag;
    Options m_options;
    std::uint32_t m_rows = 0;
    bool m_finished = false;

    std::size_t m_rowBytes;
    // Three rows with zero margins (the pixels outside the page are white):
    // the row being coded and the two above it, rotating.
    std::vector<std::uint8_t> m_rowStore;
    std::uint8_t* m_row[3];
    // Typical prediction: whether the last row equalled the one above it.
    bool m_typical = false;

    std::vector<std::uint8_t> m_contexts;
    MqEncoder m_coder;
};

} // namespace leafrun
