// Writes the seed corpora of the codec decoders' fuzz targets: small code
// streams made by our encoders, each behind the 4-byte layout header that
// CodecFuzz.h describes. Run: leafrun_codec_fuzz_seeds <seeds folder>.

#include "writers/codecs/CcittEncoder.h"
#include "writers/codecs/Lzw.h"
#include "writers/codecs/OutStream.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace leafrun;

namespace {

// The four header bytes are flags, width - 1 with the low byte first, and rows - 1, so a width of
// 1728 is stored as 1727 = 0x06BF, bytes BF 06. Storing one less lets 1 to 256 rows fit the last
// byte, though the fuzz bodies reduce it modulo 64. An existing file of the same name is replaced.
void save(const std::filesystem::path& file, std::uint8_t flags, std::uint32_t width,
          std::uint32_t rows, const std::vector<std::uint8_t>& code) {
    std::vector<std::uint8_t> bytes = {flags, static_cast<std::uint8_t>((width - 1) & 0xFF),
                                       static_cast<std::uint8_t>((width - 1) >> 8),
                                       static_cast<std::uint8_t>(rows - 1)};
    bytes.insert(bytes.end(), code.begin(), code.end());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Bilevel rows: 0 white, 1 black; a few shapes that use every mode.
std::vector<std::uint8_t> bilevel(std::uint32_t w, std::uint32_t h, int kind) {
    const std::size_t rb = (w + 7) / 8;
    std::vector<std::uint8_t> rows(rb * h, 0);
    std::uint32_t seed = 12345;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            // The generator steps once per pixel whatever the kind, and starts from a fixed seed,
            // so every run writes the same seeds. The unsigned product wraps modulo 2^32.
            seed = seed * 1664525u + 1013904223u;
            bool black = false;
            switch (kind) {
            case 0:
                black = ((x / 5 + y / 3) % 4) == 0;
                break; // slanted blocks
            case 1:
                // The top four bits give 0 to 15, and five of those sixteen values turn the pixel
                // black.
                black = (seed >> 28) < 5;
                break; // noise
            case 2:
                black = true;
                break; // black
            case 3:
                // In row 0 this blackens columns 1 to 19, in row 11 columns 23 to 52: the wedge
                // drifts right and widens.
                black = x > y * 2 && x < y * 3 + 20;
                break; // wedge
            default:
                black = ((x + y) % 7) < 2;
                break; // diagonal stripes
            }
            // The leftmost pixel is the top bit of its byte. Padding bits after the last column
            // stay 0.
            if (black)
                rows[y * rb + x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
        }
    return rows;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seeds folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = argv[1];
    std::filesystem::create_directories(root / "ccitt");
    std::filesystem::create_directories(root / "lzw");
    static const char* kSchemeNames[] = {"g4", "g3-2d", "g3-1d", "mh"};
    static const CcittScheme kSchemes[] = {CcittScheme::Group4, CcittScheme::Group3TwoD,
                                           CcittScheme::Group3OneD, CcittScheme::ModifiedHuffman};
    struct Size {
        std::uint32_t w, h;
        int kind;
    };
    // The order of schemes must match kSchemes in CodecFuzz.h, since s itself becomes bits 0-1 of
    // the flags. File names carry only scheme and size, so two entries of equal size would
    // overwrite each other.
    for (int s = 0; s < 4; ++s)
        for (const Size sz : {Size{40, 10, 0}, Size{1, 3, 1}, Size{65, 3, 2}, Size{200, 12, 3},
                              Size{1728, 2, 4}, Size{97, 20, 1}}) {
            const std::vector<std::uint8_t> rows = bilevel(sz.w, sz.h, sz.kind);
            MemoryStream code;
            CcittEncoder enc(kSchemes[s], sz.w, code);
            enc.encodeRows(rows.data(), std::ptrdiff_t((sz.w + 7) / 8), sz.h);
            enc.finish();
            const std::string name = std::string(kSchemeNames[s]) + "-" + std::to_string(sz.w) +
                                     "x" + std::to_string(sz.h) + ".bin";
            // Odd kinds also set bit 2, which makes the fuzz body decode with inversion: scheme 1
            // with kind 3 gives 1 | 4 = 5. The code stream is made the same way in both cases.
            save(root / "ccitt" / name, static_cast<std::uint8_t>(s | (sz.kind & 1 ? 4 : 0)), sz.w,
                 sz.h, code.bytes());
        }
    // LZW: flags as CodecFuzz.h reads them.
    struct Lzw {
        const char* name;
        std::uint8_t flags;
        std::uint32_t w, h;
        std::size_t bytesPerPixel;
    };
    // bytesPerPixel has to agree with the flags: 15 sets predictor, 16-bit, three samples and
    // big-endian, hence 3 * 2 = 6. The 0x30 asks for three extra stride bytes, which exist only in
    // the decoder's output, so the data here stays unpadded.
    for (const Lzw l : {Lzw{"grey8", 0, 50, 8, 1}, Lzw{"grey8-predictor", 1, 64, 4, 1},
                        Lzw{"rgb8-predictor", 5, 40, 6, 3}, Lzw{"rgb16-predictor-be", 15, 20, 5, 6},
                        Lzw{"grey16-le", 2, 33, 3, 2}, Lzw{"rgb8-stride", 5 | 0x30, 17, 9, 3}}) {
        std::vector<std::uint8_t> data(l.w * l.h * l.bytesPerPixel);
        // A repeating ramp with a bump at each 13th byte. The cast keeps the low byte: i = 429
        // gives 248 + 9 = 257, stored as 1.
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<std::uint8_t>((i * 7 / 3) % 251 + (i % 13 == 0 ? 9 : 0));
        MemoryStream code;
        LzwEncoderState* state = nullptr;
        tiffLzwEncode(data.data(), data.size(), code, state);
        // The call without data comes last, with the same state, before the code is read.
        tiffLzwEncode(nullptr, 0, code, state);
        save(root / "lzw" / (std::string(l.name) + ".bin"), l.flags, l.w, l.h, code.bytes());
    }
    // A long run, so that the copies of long strings are reached.
    std::vector<std::uint8_t> flat(1024 * 40, 200);
    MemoryStream code;
    LzwEncoderState* state = nullptr;
    tiffLzwEncode(flat.data(), flat.size(), code, state);
    tiffLzwEncode(nullptr, 0, code, state);
    // 1024 is the widest picture the LZW header can express, as the fuzz body keeps ten bits of
    // width - 1.
    save(root / "lzw" / "grey8-flat-1024x40.bin", 0, 1024, 40, code.bytes());
    return 0;
}
