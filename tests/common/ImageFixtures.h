#pragma once
// Image files shaped like those of cameras, scanners and other programs,
// built byte by byte in the tests (no sample files from elsewhere).

#include "imaging/TIEBitmap.h"

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace leafrun::fixtures {

// Readable names for table rows over pixel formats.
inline const char* formatName(TIEPixelFormat f) {
    switch (f) {
    case TIEPixelFormat::ie1g:
        return "Bilevel";
    case TIEPixelFormat::ie8g:
        return "Grey8";
    case TIEPixelFormat::ie16g:
        return "Grey16";
    case TIEPixelFormat::ie24RGB:
        return "Colour24";
    case TIEPixelFormat::ie48RGB:
        return "Colour48";
    }
    return "?";
}

inline void put16(std::string& s, std::uint32_t v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
inline void put32(std::string& s, std::uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}
inline void put32be(std::string& s, std::uint32_t v) {
    for (int i = 3; i >= 0; --i)
        s += char((v >> (8 * i)) & 0xFF);
}

// A little-endian TIFF of `pages` 8-bit grey pages (w x h, uncompressed,
// sample = (x * 7 + y * 13 + page * 50) & 0xFF) whose EXIF block holds what
// cameras and scanners write: FileSource and SceneType as one UNDEFINED
// byte each, ExifVersion, ExposureTime (RATIONAL), ISOSpeedRatings (SHORT)
// and a UserComment. `orientation` 0 leaves the Orientation tag out.
inline std::string exifTiff(int w, int h, int pages = 1, int orientation = 0,
                            int pageNumberCount = 0) {
    std::string f = "II*";
    f += '\0';
    put32(f, 0);            // first IFD, patched below
    std::size_t linkAt = 4; // where the offset of the next IFD goes
    for (int p = 0; p < pages; ++p) {
        // Pixels.
        const std::uint32_t pixels = std::uint32_t(f.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                f += char((x * 7 + y * 13 + p * 50) & 0xFF);
        if (f.size() % 2)
            f += '\0';
        // EXIF IFD: 6 entries, data after it.
        const std::uint32_t exif = std::uint32_t(f.size());
        const std::uint32_t exifData = exif + 2 + 6 * 12 + 4;
        put16(f, 6);
        auto entry = [&f](std::uint32_t tag, std::uint32_t type, std::uint32_t count,
                          std::uint32_t value) {
            put16(f, tag);
            put16(f, type);
            put32(f, count);
            put32(f, value);
        };
        entry(0x829A, 5, 1, exifData);      // ExposureTime -> 1/125
        entry(0x8827, 3, 1, 200);           // ISOSpeedRatings
        entry(0x9000, 7, 4, 0x30333230);    // ExifVersion "0230"
        entry(0x9286, 7, 16, exifData + 8); // UserComment
        entry(0xA300, 7, 1, 3);             // FileSource: digital camera
        entry(0xA301, 7, 1, 1);             // SceneType: photographed
        put32(f, 0);
        put32(f, 1);
        put32(f, 125);
        f += std::string("ASCII\0\0\0scanner!", 16);
        // Main IFD.
        const std::uint32_t ifd = std::uint32_t(f.size());
        std::string off;
        put32(off, ifd);
        f.replace(linkAt, 4, off);
        const int n = 10 + (orientation ? 1 : 0) + (pageNumberCount ? 1 : 0);
        put16(f, std::uint32_t(n));
        entry(256, 3, 1, std::uint32_t(w));
        entry(257, 3, 1, std::uint32_t(h));
        entry(258, 3, 1, 8);
        entry(259, 3, 1, 1);
        entry(262, 3, 1, 1);
        entry(273, 4, 1, pixels);
        if (orientation)
            entry(274, 3, 1, std::uint32_t(orientation));
        entry(277, 3, 1, 1);
        entry(278, 3, 1, std::uint32_t(h));
        entry(279, 4, 1, std::uint32_t(w * h));
        if (pageNumberCount)
            entry(297, 3, 2, std::uint32_t(p) | std::uint32_t(pageNumberCount) << 16);
        entry(34665, 4, 1, exif);
        linkAt = f.size();
        put32(f, 0);
    }
    return f;
}

inline std::uint32_t crc(const std::string& typeAndData) {
    return std::uint32_t(
        crc32(0, reinterpret_cast<const Bytef*>(typeAndData.data()), uInt(typeAndData.size())));
}

inline std::string pngChunk(const std::string& type, const std::string& data) {
    std::string c;
    put32be(c, std::uint32_t(data.size()));
    c += type + data;
    put32be(c, crc(type + data));
    return c;
}

// A PNG signature and header of w x h (8-bit RGB) and nothing more.
inline std::string pngHeaderOnly(std::uint32_t w, std::uint32_t h) {
    std::string ihdr;
    put32be(ihdr, w);
    put32be(ihdr, h);
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", ihdr);
}

// The PNG without its pHYs chunk (Qt always writes one).
inline std::string withoutPhys(const std::string& png) {
    std::string out = png.substr(0, 8);
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        const std::uint32_t len = std::uint32_t(std::uint8_t(png[at])) << 24 |
                                  std::uint32_t(std::uint8_t(png[at + 1])) << 16 |
                                  std::uint32_t(std::uint8_t(png[at + 2])) << 8 |
                                  std::uint8_t(png[at + 3]);
        const std::string chunk = png.substr(at, 12 + std::size_t(len));
        if (png.compare(at + 4, 4, "pHYs") != 0)
            out += chunk;
        at += 12 + std::size_t(len);
    }
    return out;
}

// The JPEG with its JFIF density made "aspect ratio only" (no resolution).
inline std::string withoutDensity(std::string jpeg) {
    if (jpeg.size() > 18 && jpeg.compare(6, 5, std::string("JFIF\0", 5)) == 0) {
        jpeg[13] = 0;
        jpeg[14] = 0;
        jpeg[15] = 1;
        jpeg[16] = 0;
        jpeg[17] = 1;
    }
    return jpeg;
}

// A BMP header (BITMAPINFOHEADER, 24-bit, uncompressed) of w x h and no
// pixels.
inline std::string bmpHeaderOnly(std::int32_t w, std::int32_t h) {
    std::string b = "BM";
    put32(b, 54);
    put32(b, 0);
    put32(b, 54);
    put32(b, 40);
    put32(b, std::uint32_t(w));
    put32(b, std::uint32_t(h));
    put16(b, 1);
    put16(b, 24);
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    return b;
}

// PCX: 8 bits in `planes` planes (3: RGB from colour(x, y); 1: grey
// palette index x * 16 + y), RLE-coded, 150 dpi.
inline std::string pcx(int w, int h, int planes) {
    std::string f(128, '\0');
    f[0] = 0x0A;
    f[1] = 5;
    f[2] = 1;
    f[3] = 8;
    auto set16 = [&f](std::size_t at, std::uint32_t v) {
        f[at] = char(v & 0xFF);
        f[at + 1] = char(v >> 8);
    };
    set16(8, std::uint32_t(w - 1));
    set16(10, std::uint32_t(h - 1));
    set16(12, 150);
    set16(14, 150);
    f[65] = char(planes);
    const int bpl = (w + 1) / 2 * 2;
    set16(66, std::uint32_t(bpl));
    for (int y = 0; y < h; ++y)
        for (int p = 0; p < planes; ++p)
            for (int x = 0; x < bpl; ++x) {
                const int v = x >= w        ? 0
                              : planes == 1 ? (x * 16 + y) & 0xFF
                                            : (x * 40 + p * 90 + y) & 0xFF;
                if (v >= 0xC0 || x % 3 == 0) {
                    f += char(0xC1); // a run of one
                    f += char(v);
                } else {
                    f += char(v);
                }
            }
    if (planes == 1) {
        f += char(12);
        for (int i = 0; i < 256; ++i)
            f += std::string(3, char(i));
    }
    return f;
}

// TGA: true colour (type 2 or RLE 10) 24 bits, pixel (x, y) = (x * 40, y * 50,
// 77), rows stored bottom first unless topFirst.
inline std::string tga(int w, int h, bool rle, bool topFirst) {
    std::string f(18, '\0');
    f[2] = char(rle ? 10 : 2);
    f[12] = char(w & 0xFF);
    f[13] = char(w >> 8);
    f[14] = char(h & 0xFF);
    f[15] = char(h >> 8);
    f[16] = 24;
    f[17] = char(topFirst ? 0x20 : 0);
    for (int r = 0; r < h; ++r) {
        const int y = topFirst ? r : h - 1 - r;
        if (rle) {
            // One run packet of the row's first pixel repeated twice, then
            // the rest raw.
            f += char(0x81);
            f += char(77);
            f += char(y * 50);
            f += char(0);
            f += char(w - 3);
            for (int x = 2; x < w; ++x) {
                f += char(77);
                f += char(y * 50);
                f += char(x * 40);
            }
        } else {
            for (int x = 0; x < w; ++x) {
                f += char(77);
                f += char(y * 50);
                f += char(x * 40);
            }
        }
    }
    return f;
}

} // namespace leafrun::fixtures
