#pragma once
// Independent checks of TIFF files for the writer tests: libtiff reads the
// pixels back, tiffinfo -D validates the file, and a tiny raw IFD parser
// shows the entries exactly as they lie in the file.

#include "imaging/TIEBitmap.h"
#include "imaging/TIEConvert.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace leafrun::testing {

inline void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    std::vector<std::uint8_t> bytes(std::size_t(std::max<std::streamoff>(f.tellg(), 0)));
    f.seekg(0);
    f.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    return bytes;
}

// Runs tiffinfo -D; fails the test on a non-zero exit or any "Error".
inline void expectTiffinfoClean(const std::string& path) {
    const std::string cmd = "tiffinfo -D '" + path + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    const int status = pclose(p);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
}

// Silences libtiff for reads done by the tests themselves.
inline void quietLibtiff() {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
}

struct LibtiffPage {
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 0, samples = 0, photometric = 0, compression = 0, predictor = 1;
    std::uint32_t rowsPerStrip = 0;
    std::uint32_t strips = 0;
    std::vector<std::uint32_t> rgb; // 0xRRGGBB per pixel, top row first
};

// Reads page `index` with libtiff alone (RGBA interface); with pixels
// false only the fields.
inline LibtiffPage libtiffRead(const std::string& path, int index, bool pixels = true) {
    LibtiffPage r;
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t) {
        ADD_FAILURE() << "libtiff cannot open " << path;
        return r;
    }
    if (!TIFFSetDirectory(t, tdir_t(index))) {
        ADD_FAILURE() << "libtiff cannot find page " << index;
        TIFFClose(t);
        return r;
    }
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &r.width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &r.height);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &r.bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &r.samples);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &r.photometric);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &r.compression);
    TIFFGetField(t, TIFFTAG_PREDICTOR, &r.predictor);
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &r.rowsPerStrip);
    r.strips = TIFFNumberOfStrips(t);
    if (!pixels) {
        TIFFClose(t);
        return r;
    }
    std::vector<std::uint32_t> raster(std::size_t(r.width) * r.height);
    if (!TIFFReadRGBAImageOriented(t, r.width, r.height, raster.data(), ORIENTATION_TOPLEFT, 0))
        ADD_FAILURE() << "libtiff cannot decode page " << index << " of " << path;
    r.rgb.resize(raster.size());
    for (std::size_t i = 0; i < raster.size(); ++i)
        r.rgb[i] = TIFFGetR(raster[i]) << 16 | TIFFGetG(raster[i]) << 8 | TIFFGetB(raster[i]);
    TIFFClose(t);
    return r;
}

inline int libtiffPageCount(const std::string& path) {
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t)
        return -1;
    const int n = int(TIFFNumberOfDirectories(t));
    TIFFClose(t);
    return n;
}

// The page's pixels as 0xRRGGBB (8 bits per channel; 16-bit samples
// reduced by their high byte, as libtiff's RGBA interface does).
inline std::vector<std::uint32_t> pageRgb(const TIEBitmap& page) {
    std::vector<std::uint32_t> out;
    const TIEBitmap bgr = toBgr24(page);
    for (int y = 0; y < bgr.height(); ++y)
        for (int x = 0; x < bgr.width(); ++x) {
            const std::uint8_t* p = bgr.scanline(y) + 3 * x;
            out.push_back(std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]);
        }
    return out;
}

// One IFD entry as it lies in the file.
struct RawEntry {
    std::uint16_t tag, type;
    std::uint32_t count;
    std::uint32_t value; // the 4 value bytes, little-endian
    std::uint8_t bytes[4];
};
struct RawIfd {
    std::uint32_t offset = 0;
    std::vector<RawEntry> entries;
    std::uint32_t next = 0;
    const RawEntry* find(std::uint16_t tag) const {
        for (const RawEntry& e : entries)
            if (e.tag == tag)
                return &e;
        return nullptr;
    }
};

inline std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t(b.at(at)) | std::uint32_t(b.at(at + 1)) << 8 |
           std::uint32_t(b.at(at + 2)) << 16 | std::uint32_t(b.at(at + 3)) << 24;
}
inline std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint16_t(b.at(at) | b.at(at + 1) << 8);
}

// All IFDs along the chain of a little-endian file.
inline std::vector<RawIfd> rawIfds(const std::vector<std::uint8_t>& b) {
    std::vector<RawIfd> out;
    std::uint32_t at = le32(b, 4);
    while (at != 0 && out.size() < 1000) {
        RawIfd ifd;
        ifd.offset = at;
        const std::uint16_t n = le16(b, at);
        for (std::uint16_t i = 0; i < n; ++i) {
            const std::size_t e = at + 2 + 12u * i;
            RawEntry r{le16(b, e), le16(b, e + 2), le32(b, e + 4), le32(b, e + 8), {}};
            for (int k = 0; k < 4; ++k)
                r.bytes[k] = b.at(e + 8 + std::size_t(k));
            ifd.entries.push_back(r);
        }
        ifd.next = le32(b, at + 2 + 12u * n);
        at = ifd.next;
        out.push_back(ifd);
    }
    return out;
}

inline std::vector<std::uint16_t> tagsOf(const RawIfd& ifd) {
    std::vector<std::uint16_t> t;
    for (const RawEntry& e : ifd.entries)
        t.push_back(e.tag);
    return t;
}

} // namespace leafrun::testing
