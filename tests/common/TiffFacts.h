#pragma once
// What libtiff, the independent reader, finds in a TIFF file: the first
// page's tags and pixels, and the number of pages; and small files written
// with libtiff, as other programs write them.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace leafrun::testing {

struct TiffFacts {
    int directories = 0; // 0 when libtiff cannot open the file
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 0, samples = 0, compression = 0;
    float xres = 0, yres = 0;
    std::string description;
    std::vector<std::uint32_t> abgr; // rows bottom first; empty when undecodable
    std::uint32_t pixel(std::uint32_t x, std::uint32_t y) const {
        return abgr[(height - 1 - y) * width + x];
    }
};

inline TiffFacts tiffFacts(const std::string& name) {
    TiffFacts f;
    TIFF* tif = TIFFOpen(name.c_str(), "r");
    if (tif == nullptr)
        return f;
    f.directories = TIFFNumberOfDirectories(tif);
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &f.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &f.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &f.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &f.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &f.compression);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &f.xres);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &f.yres);
    char* text = nullptr;
    if (TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &text) && text)
        f.description = text;
    f.abgr.resize(std::size_t(f.width) * f.height);
    if (!TIFFReadRGBAImage(tif, f.width, f.height, f.abgr.data(), 0))
        f.abgr.clear();
    TIFFClose(tif);
    return f;
}

// The number of pages, -1 when libtiff cannot open the file (quietly: a
// test may expect that).
inline int tiffPageCount(const std::string& name) {
    TIFFSetErrorHandler(nullptr);
    TIFF* tif = TIFFOpen(name.c_str(), "r");
    if (tif == nullptr)
        return -1;
    const int n = TIFFNumberOfDirectories(tif);
    TIFFClose(tif);
    return n;
}

// One uncompressed page without resolution tags: `samples` 8-bit samples a
// pixel (1 grey, 3 RGB), every row holding the bytes of `row`.
inline void writeTiffWithLibtiff(const std::string& name, int width, int height, int samples,
                                 std::vector<std::uint8_t> row) {
    ASSERT_EQ(row.size(), std::size_t(width) * std::size_t(samples));
    TIFF* tif = TIFFOpen(name.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    for (int y = 0; y < height; ++y)
        TIFFWriteScanline(tif, row.data(), std::uint32_t(y), 0);
    TIFFClose(tif);
}

} // namespace leafrun::testing
