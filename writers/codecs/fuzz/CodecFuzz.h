#pragma once
// The bodies of the codec decoders' fuzz targets, shared with the test that
// runs their seed corpora. The first bytes of an input choose the layout,
// the rest is the code stream (see the layout below and MakeSeeds.cpp).
// Each body checks what must hold for any input and aborts when it does
// not; a crash, a sanitizer report or an abort is a finding.
//
// CCITT input: byte 0: bits 0-1 scheme (Group4, Group3TwoD, Group3OneD,
// ModifiedHuffman), bit 2 invert, bits 3-4 extra stride bytes; bytes 1-2:
// width - 1 (little-endian, modulo 4096); byte 3: rows - 1 (modulo 64).
//
// LZW input: byte 0: bit 0 predictor, bit 1 16-bit samples, bit 2 three
// samples per pixel, bit 3 big-endian, bits 4-5 extra stride bytes; bytes
// 1-2: width - 1 (modulo 1024); byte 3: rows - 1 (modulo 64).

#include "writers/codecs/CcittDecoder.h"
#include "writers/codecs/CcittEncoder.h"
#include "writers/codecs/Lzw.h"
#include "writers/codecs/OutStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace leafrun {

constexpr std::size_t kCodecFuzzHeader = 4;

inline int fuzzCcittDecoder(const std::uint8_t* data, std::size_t size) {
    if (size < kCodecFuzzHeader)
        return 0;
    static constexpr CcittScheme kSchemes[] = {CcittScheme::Group4, CcittScheme::Group3TwoD,
                                               CcittScheme::Group3OneD,
                                               CcittScheme::ModifiedHuffman};
    CcittDecodeOptions options;
    options.scheme = kSchemes[data[0] & 3];
    options.invert = (data[0] & 4) != 0;
    const std::uint32_t width = ((data[1] | std::uint32_t(data[2]) << 8) & 4095) + 1;
    const std::uint32_t rows = data[3] % 64 + 1;
    const std::size_t rowBytes = (width + 7) / 8;
    const std::size_t stride = rowBytes + ((data[0] >> 3) & 3);
    const std::uint8_t* code = data + kCodecFuzzHeader;
    const std::size_t codeSize = size - kCodecFuzzHeader;
    // Exactly the rows, so that a write past the last row is a finding.
    std::vector<std::uint8_t> out(stride * (rows - 1) + rowBytes, 0xA5);
    const CcittDecodeResult r =
        ccittDecode(code, codeSize, options, width, rows, out.data(), std::ptrdiff_t(stride));
    if (r.rowsDecoded > rows || r.ok() != (r.rowsDecoded == rows) || r.byteOffset > codeSize ||
        r.message().empty() != r.ok())
        std::abort();
    for (std::uint32_t y = 0; y + 1 < rows; ++y)
        for (std::size_t i = rowBytes; i < stride; ++i)
            if (out[y * stride + i] != 0xA5)
                std::abort(); // a byte past the row was written
    if (!r.ok())
        return 0;
    // Decoded rows coded again by our encoder decode to the same rows.
    MemoryStream again;
    CcittEncoder enc(options.scheme, width, again, nullptr, {.invert = options.invert});
    enc.encodeRows(out.data(), std::ptrdiff_t(stride), rows);
    enc.finish();
    std::vector<std::uint8_t> second(out.size(), 0xA5);
    const CcittDecodeResult r2 = ccittDecode(again.bytes().data(), again.bytes().size(), options,
                                             width, rows, second.data(), std::ptrdiff_t(stride));
    if (!r2.ok())
        std::abort();
    for (std::uint32_t y = 0; y < rows; ++y)
        if (std::memcmp(out.data() + y * stride, second.data() + y * stride, rowBytes) != 0)
            std::abort();
    return 0;
}

inline int fuzzLzwDecoder(const std::uint8_t* data, std::size_t size) {
    if (size < kCodecFuzzHeader)
        return 0;
    LzwStripFormat f;
    f.predictor = (data[0] & 1) != 0;
    f.bitsPerSample = (data[0] & 2) ? 16 : 8;
    f.samplesPerPixel = (data[0] & 4) ? 3 : 1;
    f.bigEndian = (data[0] & 8) != 0;
    f.width = ((data[1] | std::uint32_t(data[2]) << 8) & 1023) + 1;
    f.rows = data[3] % 64 + 1;
    const std::size_t rowBytes = std::size_t(f.width) * f.samplesPerPixel * f.bitsPerSample / 8;
    const std::size_t stride = rowBytes + ((data[0] >> 4) & 3);
    const std::uint8_t* code = data + kCodecFuzzHeader;
    const std::size_t codeSize = size - kCodecFuzzHeader;
    const std::size_t total = rowBytes * f.rows;

    std::vector<std::uint8_t> rows(stride * (f.rows - 1) + rowBytes, 0xA5);
    const LzwDecodeResult r =
        tiffLzwDecodeStrip(code, codeSize, f, rows.data(), std::ptrdiff_t(stride));
    if (r.status == LzwDecodeStatus::Unsupported || r.produced > total)
        std::abort();
    for (std::uint32_t y = 0; y + 1 < f.rows; ++y)
        for (std::size_t i = rowBytes; i < stride; ++i)
            if (rows[y * stride + i] != 0xA5)
                std::abort();

    // The plain entry point decodes the same bytes (before the predictor).
    std::vector<std::uint8_t> plain(total, 0x5A);
    const LzwDecodeResult p = tiffLzwDecode(code, codeSize, plain.data(), total);
    if (p.produced != r.produced || p.status != r.status)
        std::abort();
    if (!f.predictor && (f.bitsPerSample == 8 || !f.bigEndian))
        for (std::uint32_t y = 0; y < f.rows; ++y)
            for (std::size_t i = 0; i < rowBytes; ++i) {
                const std::size_t at = y * rowBytes + i;
                if (rows[y * stride + i] != (at < p.produced ? plain[at] : 0))
                    std::abort();
            }
    if (p.produced == 0)
        return 0;
    // What was decoded, coded again by our encoder, decodes to itself.
    MemoryStream again;
    LzwEncoderState* state = nullptr;
    tiffLzwEncode(plain.data(), p.produced, again, state);
    tiffLzwEncode(nullptr, 0, again, state);
    std::vector<std::uint8_t> back(p.produced);
    const LzwDecodeResult b =
        tiffLzwDecode(again.bytes().data(), again.bytes().size(), back.data(), back.size());
    if (b.status != LzwDecodeStatus::Ok || b.produced != p.produced ||
        std::memcmp(back.data(), plain.data(), p.produced) != 0)
        std::abort();
    return 0;
}

} // namespace leafrun
