// Pixel data and image encodings of the virtual TWAIN source.
#ifndef LEAFRUN_PLATFORM_TWAINDSM_VIRTUALIMAGES_H
#define LEAFRUN_PLATFORM_TWAINDSM_VIRTUALIMAGES_H

#include <cstdint>
#include <string>
#include <vector>

namespace leafrun::virtualsource {

// An image as the source delivers it: top-down rows without padding,
// 1 bit (MSB = leftmost), 8-bit grey or 24-bit R,G,B per pixel.
struct RasterImage {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 1;   // 1, 8 or 24
    bool vanilla = false;   // zero samples are the lightest (1 and 8 bits)
    double xResolution = 0; // dots per inch
    double yResolution = 0;
    std::vector<std::uint8_t> rows;

    std::size_t rowBytes() const {
        return (static_cast<std::size_t>(width) * bitsPerPixel + 7) / 8;
    }
};

// Fills rows from a named pattern ("white", "black", "gradient", "checker");
// light and dark mean what the eye sees, whatever the flavor. False for an
// unknown pattern.
bool paintPattern(RasterImage& image, const std::string& pattern);

// Packed DIB: BITMAPINFOHEADER, colour table (2 or 256 entries, ordered by
// the flavor), bottom-up rows padded to 4 bytes, 24-bit stored B,G,R.
std::vector<std::uint8_t> encodeDib(const RasterImage& image);

// BMP file: the 14-byte file header followed by the packed DIB.
std::vector<std::uint8_t> encodeBmpFile(const RasterImage& image);

// Little-endian baseline TIFF, one uncompressed strip of top-down rows,
// resolution in inches; photometric by flavor for 1 and 8 bits.
std::vector<std::uint8_t> encodeTiff(const RasterImage& image);

} // namespace leafrun::virtualsource

#endif // LEAFRUN_PLATFORM_TWAINDSM_VIRTUALIMAGES_H
