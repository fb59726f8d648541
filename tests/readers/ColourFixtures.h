#pragma once
// Image files in colour forms that other programs write and Qt does not:
// JPEG 2000 with a palette, with subsampled components on an odd origin, in
// e-sYCC or CIELab; TIFF with alpha and CMYK; BMP with V2/V3 headers, bit
// fields and RLE. Built by OpenJPEG, libtiff or byte by byte; shared by the
// reader tests and the seed maker, so failures throw instead of asserting.

#include "tests/common/ImageFixtures.h"
#include "tests/common/Jp2MemoryStream.h"

#include <openjpeg.h>
#include <tiffio.h>

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace leafrun::fixtures {

inline void put16be(std::string& s, std::uint32_t v) {
    s += char((v >> 8) & 0xFF);
    s += char(v & 0xFF);
}

// --- JPEG 2000 ---

struct J2kComponent {
    std::uint32_t dx = 1, dy = 1;
    int prec = 8;
    bool sgnd = false;
    // The sample at column i, row j of the component's own grid.
    std::function<int(int i, int j)> value;
};

inline std::uint32_t ceilDiv(std::uint32_t a, std::uint32_t b) {
    return (a + b - 1) / b;
}

// A lossless codestream of the image area x0..x1-1, y0..y1-1 of the
// reference grid (one tile, one resolution, no colour transform).
inline std::string j2kCodestream(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                                 std::uint32_t y1, const std::vector<J2kComponent>& comps) {
    std::vector<opj_image_cmptparm_t> parms(comps.size());
    for (std::size_t k = 0; k < comps.size(); ++k) {
        opj_image_cmptparm_t& p = parms[k];
        p = opj_image_cmptparm_t{};
        p.dx = comps[k].dx;
        p.dy = comps[k].dy;
        p.x0 = ceilDiv(x0, p.dx);
        p.y0 = ceilDiv(y0, p.dy);
        p.w = ceilDiv(x1, p.dx) - p.x0;
        p.h = ceilDiv(y1, p.dy) - p.y0;
        p.prec = OPJ_UINT32(comps[k].prec);
        p.sgnd = comps[k].sgnd ? 1 : 0;
    }
    opj_image_t* image =
        opj_image_create(OPJ_UINT32(comps.size()), parms.data(), OPJ_CLRSPC_UNSPECIFIED);
    if (!image)
        throw std::runtime_error("opj_image_create failed");
    image->x0 = x0;
    image->y0 = y0;
    image->x1 = x1;
    image->y1 = y1;
    for (std::size_t k = 0; k < comps.size(); ++k) {
        const opj_image_comp_t& c = image->comps[k];
        for (OPJ_UINT32 j = 0; j < c.h; ++j)
            for (OPJ_UINT32 i = 0; i < c.w; ++i)
                c.data[j * c.w + i] = comps[k].value(int(i), int(j));
    }
    opj_cparameters_t params;
    opj_set_default_encoder_parameters(&params);
    params.tcp_numlayers = 1;
    params.tcp_rates[0] = 0; // lossless
    params.cp_disto_alloc = 1;
    params.numresolution = 1;
    params.tcp_mct = 0;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
    leafrun::testing::Jp2MemoryOutput out;
    opj_stream_t* stream = leafrun::testing::jp2MemoryStream(out);
    const bool ok = opj_setup_encoder(codec, &params, image) &&
                    opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
                    opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    if (!ok)
        throw std::runtime_error("OpenJPEG could not encode the fixture");
    return out.bytes;
}

inline std::string jp2Box(const char* type, const std::string& payload) {
    std::string b;
    put32be(b, std::uint32_t(8 + payload.size()));
    return b + type + payload;
}

// A colour specification box with an enumerated colour space (16 sRGB,
// 17 grey, 18 sYCC, 24 e-sYCC, 14 CIELab with its default ranges).
inline std::string jp2Colour(std::uint32_t enumcs) {
    std::string p("\x01\x00\x00", 3);
    put32be(p, enumcs);
    return jp2Box("colr", p);
}

// CIELab with explicit ranges and offsets and an illuminant ('D50', 'D65').
inline std::string jp2CieLab(std::uint32_t rl, std::uint32_t ol, std::uint32_t ra, std::uint32_t oa,
                             std::uint32_t rb, std::uint32_t ob, const char* illuminant) {
    std::string p("\x01\x00\x00", 3);
    put32be(p, 14);
    for (std::uint32_t v : {rl, ol, ra, oa, rb, ob})
        put32be(p, v);
    p += '\0';
    p += std::string(illuminant, 3);
    return jp2Box("colr", p);
}

// A palette box (`bits` per column, each entry one value per column) and the
// component mapping box that sends component 0 through every column.
inline std::string jp2Palette(const std::vector<std::vector<std::uint32_t>>& entries,
                              const std::vector<int>& bits) {
    std::string p;
    put16be(p, std::uint32_t(entries.size()));
    p += char(bits.size());
    for (int b : bits)
        p += char(b - 1);
    for (const auto& entry : entries)
        for (std::size_t c = 0; c < bits.size(); ++c)
            for (int byte = (bits[c] + 7) / 8 - 1; byte >= 0; --byte)
                p += char((entry[c] >> (8 * byte)) & 0xFF);
    std::string m;
    for (std::size_t c = 0; c < bits.size(); ++c) {
        put16be(m, 0);
        m += '\x01';
        m += char(c);
    }
    return jp2Box("pclr", p) + jp2Box("cmap", m);
}

// A JP2 file around `codestream`: signature, file type, a header with the
// image header (`bpc` as the box stores it: depth - 1, 0x80 when signed,
// 255 when the components differ), `boxes` and the codestream.
inline std::string jp2File(const std::string& codestream, std::uint32_t w, std::uint32_t h,
                           int components, std::uint8_t bpc, const std::string& boxes) {
    std::string ihdr;
    put32be(ihdr, h);
    put32be(ihdr, w);
    put16be(ihdr, std::uint32_t(components));
    ihdr += char(bpc);
    ihdr += std::string("\x07\x00\x00", 3);
    return jp2Box("jP  ", "\r\n\x87\n") + jp2Box("ftyp", std::string("jp2 \0\0\0\0jp2 ", 12)) +
           jp2Box("jp2h", jp2Box("ihdr", ihdr) + boxes) + jp2Box("jp2c", codestream);
}

// 4 x 2, indices 0 1 2 3 / 3 2 1 0 through a palette of red, green, blue and
// a light orange; `bits` 8 or 16 per palette column (16: the 8-bit values
// times 257).
inline std::string jp2PaletteFile(int bits) {
    const std::string cs = j2kCodestream(
        0, 0, 4, 2, {J2kComponent{1, 1, 8, false, [](int i, int j) { return j ? 3 - i : i; }}});
    const std::uint32_t k = bits == 16 ? 257 : 1;
    const std::vector<std::vector<std::uint32_t>> entries = {
        {255 * k, 0, 0}, {0, 128 * k, 0}, {0, 0, 255 * k}, {250 * k, 200 * k, 10 * k}};
    return jp2File(cs, 4, 2, 1, 7, jp2Colour(16) + jp2Palette(entries, {bits, bits, bits}));
}

// sRGB, 9 x 9 from origin (x0, y0); red full size (10 + 20 * column), green
// and blue subsampled by `f` in both directions (green 20 + 40 * column,
// blue 20 + 40 * row, counted on their own grid).
inline std::string jp2SubsampledFile(std::uint32_t x0, std::uint32_t y0, std::uint32_t f) {
    const std::string cs =
        j2kCodestream(x0, y0, x0 + 9, y0 + 9,
                      {J2kComponent{1, 1, 8, false, [](int i, int) { return 10 + 20 * i; }},
                       J2kComponent{f, f, 8, false, [](int i, int) { return 20 + 40 * i; }},
                       J2kComponent{f, f, 8, false, [](int, int j) { return 20 + 40 * j; }}});
    return jp2File(cs, 9, 9, 3, 7, jp2Colour(16));
}

// YCbCr of enumerated space `enumcs` (18 sYCC, 24 e-sYCC), 3 x 1: (Y, Cb,
// Cr) = (100, 128, 228), (128, 28, 128), (200, 128, 128); with
// `signedChroma` Cb and Cr are stored signed, 128 less.
inline std::string jp2YccFile(std::uint32_t enumcs, bool signedChroma) {
    const int y[3] = {100, 128, 200}, cb[3] = {128, 28, 128}, cr[3] = {228, 128, 128};
    const int shift = signedChroma ? 128 : 0;
    const std::string cs = j2kCodestream(
        0, 0, 3, 1,
        {J2kComponent{1, 1, 8, false, [y](int i, int) { return y[i]; }},
         J2kComponent{1, 1, 8, signedChroma, [cb, shift](int i, int) { return cb[i] - shift; }},
         J2kComponent{1, 1, 8, signedChroma, [cr, shift](int i, int) { return cr[i] - shift; }}});
    return jp2File(cs, 3, 1, 3, signedChroma ? 255 : 7,
                   (signedChroma ? jp2Box("bpcc", std::string("\x07\x87\x87", 3)) : "") +
                       jp2Colour(enumcs));
}

// CIELab with the default ranges, 8 bits, 3 x 1: (L, a, b) stored as (255,
// 128, 96), (0, 128, 96), (128, 128, 96): white, black and L* 50.2 grey.
inline std::string jp2CieLabDefaultFile() {
    const int l[3] = {255, 0, 128};
    const std::string cs =
        j2kCodestream(0, 0, 3, 1,
                      {J2kComponent{1, 1, 8, false, [l](int i, int) { return l[i]; }},
                       J2kComponent{1, 1, 8, false, [](int, int) { return 128; }},
                       J2kComponent{1, 1, 8, false, [](int, int) { return 96; }}});
    return jp2File(cs, 3, 1, 3, 7, jp2Colour(14));
}

// CIELab, 16 bits, L* 0..100, a* and b* -128..128 (offset 32768), 3 x 1
// pixels of the given L*, a*, b*, under `illuminant`.
inline std::string jp2CieLabFile(const std::array<std::array<double, 3>, 3>& lab,
                                 const char* illuminant) {
    std::array<std::array<int, 3>, 3> raw{};
    for (int i = 0; i < 3; ++i) {
        raw[i][0] = int(std::lround(lab[i][0] / 100 * 65535));
        raw[i][1] = int(std::lround(lab[i][1] / 256 * 65535 + 32768));
        raw[i][2] = int(std::lround(lab[i][2] / 256 * 65535 + 32768));
    }
    std::vector<J2kComponent> comps;
    for (int k = 0; k < 3; ++k)
        comps.push_back(J2kComponent{1, 1, 16, false, [raw, k](int i, int) { return raw[i][k]; }});
    return jp2File(j2kCodestream(0, 0, 3, 1, comps), 3, 1, 3, 15,
                   jp2CieLab(100, 0, 256, 32768, 256, 32768, illuminant));
}

// --- TIFF ---

// A TIFF of one row written by libtiff, uncompressed: `pixels` holds each
// pixel's samples, `extra` the ExtraSamples values; contiguous or separate
// planes.
inline std::string tiffRow(std::uint16_t photometric, int bits,
                           const std::vector<std::vector<std::uint32_t>>& pixels,
                           const std::vector<std::uint16_t>& extra, bool separate = false) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "leafrun-fixture-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        throw std::runtime_error("no temporary file for a TIFF fixture");
    ::close(fd);
    const int w = int(pixels.size()), spp = int(pixels[0].size());
    TIFF* t = TIFFOpen(pattern.c_str(), "w");
    if (!t)
        throw std::runtime_error("libtiff cannot write " + pattern);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
    if (!extra.empty())
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, std::uint16_t(extra.size()), extra.data());
    const int bytes = bits / 8;
    bool ok = true;
    for (int plane = 0; plane < (separate ? spp : 1); ++plane) {
        std::vector<std::uint8_t> row;
        for (const auto& p : pixels)
            for (int s = 0; s < spp; ++s) {
                if (separate && s != plane)
                    continue;
                const std::uint16_t v = std::uint16_t(p[std::size_t(s)]);
                if (bytes == 2) {
                    row.resize(row.size() + 2);
                    std::memcpy(&row[row.size() - 2], &v, 2);
                } else {
                    row.push_back(std::uint8_t(v));
                }
            }
        ok = ok && TIFFWriteScanline(t, row.data(), 0, std::uint16_t(plane)) >= 0;
    }
    ok = ok && TIFFWriteDirectory(t);
    TIFFClose(t);
    std::ifstream f(pattern, std::ios::binary);
    std::string out((std::istreambuf_iterator<char>(f)), {});
    std::filesystem::remove(pattern);
    if (!ok)
        throw std::runtime_error("libtiff could not write the fixture");
    return out;
}

// Values of an 8-bit row scaled to 16 bits (times 257).
inline std::vector<std::vector<std::uint32_t>>
wide(std::vector<std::vector<std::uint32_t>> pixels) {
    for (auto& p : pixels)
        for (std::uint32_t& v : p)
            v *= 257;
    return pixels;
}

// RGBA over four pixels: opaque (200, 40, 10); clear, hiding green; blue at
// half; (100, 50, 0) at a fifth. As stored with unassociated alpha...
inline std::vector<std::vector<std::uint32_t>> rgbaUnassociated() {
    return {{200, 40, 10, 255}, {0, 255, 0, 0}, {0, 0, 255, 128}, {100, 50, 0, 51}};
}
// ...and premultiplied, as stored with associated alpha.
inline std::vector<std::vector<std::uint32_t>> rgbaAssociated() {
    return {{200, 40, 10, 255}, {0, 0, 0, 0}, {0, 0, 128, 128}, {20, 10, 0, 51}};
}

// CMYK inks with alpha over five pixels: paper, cyan, orange (no cyan, half
// magenta, full yellow), black hidden by alpha 0, black at half.
inline std::vector<std::vector<std::uint32_t>> cmykaUnassociated() {
    return {{0, 0, 0, 0, 255},
            {255, 0, 0, 0, 255},
            {0, 128, 255, 0, 255},
            {0, 0, 0, 255, 0},
            {0, 0, 0, 255, 128}};
}
inline std::vector<std::vector<std::uint32_t>> cmykaAssociated() {
    return {{0, 0, 0, 0, 255},
            {255, 0, 0, 0, 255},
            {0, 128, 255, 0, 255},
            {0, 0, 0, 0, 0},
            {0, 0, 0, 128, 128}};
}

// --- BMP ---

// A BMP with a file header and an info header of `headerSize` bytes (40, 52,
// 56, 108 or 124). `masks` (red, green, blue, alpha) go where the header has
// room for them and otherwise, with bit fields, in the table after it; then
// the colour table (4 bytes an entry) and the rows as given.
inline std::string bmpFile(std::uint32_t headerSize, int bpp, std::uint32_t compression,
                           std::int32_t w, std::int32_t h,
                           const std::array<std::uint32_t, 4>& masks,
                           const std::string& colourTable, const std::string& rows) {
    std::string info;
    put32(info, headerSize);
    put32(info, std::uint32_t(w));
    put32(info, std::uint32_t(h));
    put16(info, 1);
    put16(info, std::uint32_t(bpp));
    put32(info, compression);
    put32(info, std::uint32_t(rows.size()));
    put32(info, 5906); // 150 dpi
    put32(info, 5906);
    put32(info, std::uint32_t(colourTable.size() / 4));
    put32(info, 0);
    // Bit fields after a header too short to hold them.
    std::string table;
    const int fields = compression == 6 ? 4 : compression == 3 ? 3 : 0;
    for (std::size_t i = 0; i < 4; ++i) {
        if (40 + 4 * i + 4 <= headerSize)
            put32(info, masks[i]);
        else if (int(i) < fields)
            put32(table, masks[i]);
    }
    info.resize(headerSize, '\0');
    const std::uint32_t offset = 14 + headerSize + std::uint32_t(table.size() + colourTable.size());
    std::string f = "BM";
    put32(f, offset + std::uint32_t(rows.size()));
    put32(f, 0);
    put32(f, offset);
    return f + info + table + colourTable + rows;
}

// Rows of pixels of `bytesPerPixel` little-endian bytes, bottom row first as
// BMP stores them, each padded to 4 bytes; `top` lists the rows top first.
inline std::string bmpRows(const std::vector<std::vector<std::uint32_t>>& top, int bytesPerPixel) {
    std::string out;
    for (auto row = top.rbegin(); row != top.rend(); ++row) {
        std::string r;
        for (std::uint32_t v : *row)
            for (int b = 0; b < bytesPerPixel; ++b)
                r += char((v >> (8 * b)) & 0xFF);
        r.resize((r.size() + 3) / 4 * 4, '\0');
        out += r;
    }
    return out;
}

// 24-bit, 2 x 2: red, green / blue, white.
inline std::string bmp24(std::uint32_t headerSize) {
    return bmpFile(headerSize, 24, 0, 2, 2, {}, "",
                   bmpRows({{0xFF0000, 0x00FF00}, {0x0000FF, 0xFFFFFF}}, 3));
}

// 32-bit with an alpha mask, the pixels of rgbaUnassociated().
inline std::string bmp32Alpha(std::uint32_t headerSize) {
    std::vector<std::uint32_t> row;
    for (const auto& p : rgbaUnassociated())
        row.push_back(p[3] << 24 | p[0] << 16 | p[1] << 8 | p[2]);
    return bmpFile(headerSize, 32, 3, 4, 1, {0xFF0000, 0xFF00, 0xFF, 0xFF000000u}, "",
                   bmpRows({row}, 4));
}

// 8-bit palette, 4 x 1: indices 0 to 3 of red, green, blue, grey 77.
inline std::string bmpPalette8(std::uint32_t headerSize) {
    const std::string table("\x00\x00\xFF\x00\x00\xFF\x00\x00\xFF\x00\x00\x00\x4D\x4D\x4D\x00", 16);
    return bmpFile(headerSize, 8, 0, 4, 1, {}, table, bmpRows({{0, 1, 2, 3}}, 1));
}

// 16-bit 5-5-5 (no bit fields), 4 x 1: white, red, blue 16, green and blue 16.
inline std::string bmp555() {
    return bmpFile(40, 16, 0, 4, 1, {}, "", bmpRows({{0x7FFF, 0x7C00, 0x0010, 0x0210}}, 2));
}

// 16-bit 5-6-5 with bit fields, 4 x 1: white, green, green 32, red 16.
inline std::string bmp565(std::uint32_t headerSize) {
    return bmpFile(headerSize, 16, 3, 4, 1, {0xF800, 0x07E0, 0x001F, 0}, "",
                   bmpRows({{0xFFFF, 0x07E0, 0x0400, 0x8000}}, 2));
}

inline std::string byteString(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s += char(v);
    return s;
}

// RLE8, grey palette, 6 x 3 (top row first): 10 10 10 20 30 40 / skipped
// by a delta (left at colour 0) / 50 50 60 60 60 60.
inline std::string bmpRle8() {
    std::string table;
    for (int i = 0; i < 256; ++i)
        table += std::string(3, char(i)) + '\0';
    const std::string rows = byteString({
        2, 50, 4, 60, 0,  0,         // bottom row: runs, end of line
        0, 2,  0, 1,                 // delta: one row up, same column
        3, 10, 0, 3,  20, 30, 40, 0, // a run, three pixels as they are (padded)
        0, 1,                        // end of the bitmap
    });
    return bmpFile(40, 8, 1, 6, 3, {}, table, rows);
}

// RLE4, 16 greys (index i is i * 17), 6 x 1: 1 2 1 as a run of two
// alternating indices, then 15 14 13 as they are.
inline std::string bmpRle4() {
    std::string table;
    for (int i = 0; i < 16; ++i)
        table += std::string(3, char(i * 17)) + '\0';
    const std::string rows = byteString({3, 0x12, 0, 3, 0xFE, 0xD0, 0, 0, 0, 1});
    return bmpFile(40, 4, 2, 6, 1, {}, table, rows);
}

} // namespace leafrun::fixtures
