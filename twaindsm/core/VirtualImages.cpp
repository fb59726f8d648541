/*
 * Paints simple test patterns into a raster and encodes rasters in memory as a packed DIB, a BMP
 * file or an uncompressed TIFF. The raster is the common form: top-down rows of 1-bit, 8-bit or
 * RGB samples, where vanilla means that sample 0 is white. The encoders don't change it; each
 * sizes its output first and then fills in fields at fixed offsets, and the BMP is the DIB behind
 * a file header.
 */
#include "twaindsm/core/VirtualImages.h"

#include <cmath>

namespace leafrun::virtualsource {
namespace {

// Stores the low 16 bits with the low byte first, the order both DIB and little-endian TIFF use.
// The buffer must already reach past at + 1, since nothing here grows it.
void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    put16(out, at, v & 0xFFFFu);
    put16(out, at + 2, v >> 16);
}

struct Rgb {
    int r, g, b;
};

// Light of the pattern at (x, y), 0 = black, 255 = white.
bool patternColour(const std::string& pattern, int x, int y, int width, int height, Rgb& out) {
    if (pattern == "white") {
        out = {255, 255, 255};
    } else if (pattern == "black") {
        out = {0, 0, 0};
    } else if (pattern == "gradient") {
        // Runs from 0 in the first column to 255 in the last. A one-pixel width takes 255
        // directly, which avoids dividing by zero.
        const int r = width > 1 ? x * 255 / (width - 1) : 255;
        const int g = height > 1 ? y * 255 / (height - 1) : 255;
        out = {r, g, 255 - r};
    } else if (pattern == "checker") {
        // Squares are 8 pixels wide and the top left one is white: (8, 0) is black, (8, 8) white
        // again.
        const int v = ((x / 8 + y / 8) % 2) == 0 ? 255 : 0;
        out = {v, v, v};
    } else {
        return false;
    }
    return true;
}

} // namespace

bool paintPattern(RasterImage& image, const std::string& pattern) {
    const std::size_t stride = image.rowBytes();
    image.rows.assign(stride * static_cast<std::size_t>(image.height), 0);
    for (int y = 0; y < image.height; ++y) {
        std::uint8_t* row = image.rows.data() + stride * static_cast<std::size_t>(y);
        for (int x = 0; x < image.width; ++x) {
            Rgb c{};
            if (!patternColour(pattern, x, y, image.width, image.height, c)) {
                return false;
            }
            // The gradient's red channel makes the grey version brighten from left to right only.
            // In the other patterns all channels are equal, so any would do.
            const int grey = pattern == "gradient" ? c.r : c.g;
            if (image.bitsPerPixel == 1) {
                const bool light = grey >= 128;
                // A set bit means light normally and dark when vanilla. The leftmost pixel is the
                // highest bit, so x = 10 sets 0x20 in byte 1.
                if (light != image.vanilla) {
                    row[x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
                }
            } else if (image.bitsPerPixel == 8) {
                row[x] = static_cast<std::uint8_t>(image.vanilla ? 255 - grey : grey);
            } else {
                row[3 * x] = static_cast<std::uint8_t>(c.r);
                row[3 * x + 1] = static_cast<std::uint8_t>(c.g);
                row[3 * x + 2] = static_cast<std::uint8_t>(c.b);
            }
        }
    }
    return true;
}

std::vector<std::uint8_t> encodeDib(const RasterImage& image) {
    const std::uint32_t colours =
        image.bitsPerPixel == 1 ? 2u : (image.bitsPerPixel == 8 ? 256u : 0u);
    // DIB rows are padded to a multiple of 4 bytes: 5 RGB pixels need 15 bytes and take 16.
    const std::size_t stride =
        ((static_cast<std::size_t>(image.width) * image.bitsPerPixel + 31) / 32) * 4;
    const std::size_t pixelsAt = 40 + 4 * static_cast<std::size_t>(colours);
    std::vector<std::uint8_t> out(pixelsAt + stride * static_cast<std::size_t>(image.height), 0);
    put32(out, 0, 40);
    put32(out, 4, static_cast<std::uint32_t>(image.width));
    put32(out, 8, static_cast<std::uint32_t>(image.height)); // positive: bottom-up
    put16(out, 12, 1);
    put16(out, 14, static_cast<std::uint32_t>(image.bitsPerPixel));
    put32(out, 16, 0);
    put32(out, 20, static_cast<std::uint32_t>(stride * static_cast<std::size_t>(image.height)));
    // Converts dots per inch to the dots per metre a DIB holds: 300 becomes 11811.
    put32(out, 24, static_cast<std::uint32_t>(std::lround(image.xResolution / 0.0254)));
    put32(out, 28, static_cast<std::uint32_t>(std::lround(image.yResolution / 0.0254)));
    put32(out, 32, colours);
    put32(out, 36, colours);
    for (std::uint32_t i = 0; i < colours; ++i) {
        // Entry i is the light of sample value i.
        std::uint32_t light = colours == 2 ? (i == 0 ? 0u : 255u) : i;
        // Reversing the palette instead of the pixels keeps the samples as they are and still
        // shows the right colours.
        if (image.vanilla) {
            light = 255 - light;
        }
        out[40 + 4 * i] = static_cast<std::uint8_t>(light);
        out[40 + 4 * i + 1] = static_cast<std::uint8_t>(light);
        out[40 + 4 * i + 2] = static_cast<std::uint8_t>(light);
    }
    const std::size_t source = image.rowBytes();
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* in = image.rows.data() + source * static_cast<std::size_t>(y);
        // The raster is top-down and the DIB bottom-up, so row 0 goes to the last place.
        std::uint8_t* row =
            out.data() + pixelsAt + stride * static_cast<std::size_t>(image.height - 1 - y);
        if (image.bitsPerPixel == 24) {
            for (int x = 0; x < image.width; ++x) {
                // DIB pixels are stored blue, green, red, so the outer two samples change places.
                row[3 * x] = in[3 * x + 2];
                row[3 * x + 1] = in[3 * x + 1];
                row[3 * x + 2] = in[3 * x];
            }
        } else {
            for (std::size_t i = 0; i < source; ++i) {
                row[i] = in[i];
            }
        }
    }
    return out;
}

std::vector<std::uint8_t> encodeBmpFile(const RasterImage& image) {
    const std::vector<std::uint8_t> dib = encodeDib(image);
    std::vector<std::uint8_t> out(14, 0);
    out[0] = 'B';
    out[1] = 'M';
    put32(out, 2, static_cast<std::uint32_t>(14 + dib.size()));
    const std::uint32_t colours =
        image.bitsPerPixel == 1 ? 2u : (image.bitsPerPixel == 8 ? 256u : 0u);
    // Where the pixels start, counted from the start of the file: 62 for 1 bit, 1078 for 8 bits,
    // 54 for RGB.
    put32(out, 10, 14 + 40 + 4 * colours);
    out.insert(out.end(), dib.begin(), dib.end());
    return out;
}

std::vector<std::uint8_t> encodeTiff(const RasterImage& image) {
    const bool rgb = image.bitsPerPixel == 24;
    const std::uint32_t samples = rgb ? 3 : 1;
    const std::uint32_t bitsPerSample = rgb ? 8 : static_cast<std::uint32_t>(image.bitsPerPixel);
    const std::uint32_t photometric = rgb ? 2 : (image.vanilla ? 0 : 1);
    // Must equal the number of entry() calls below, because the offsets after the directory are
    // derived from it. TIFF also wants the tags in ascending order.
    const std::size_t entries = 12;
    const std::size_t ifdAt = 8;
    // Follows the header, entry count, 12 entries and next-IFD offset: 8 + 2 + 144 + 4 = 158. The
    // pixels then start at 182.
    const std::size_t extraAt = ifdAt + 2 + entries * 12 + 4;
    const std::size_t bitsAt = extraAt;    // three SHORTs for RGB
    const std::size_t xResAt = bitsAt + 8; // RATIONAL
    const std::size_t yResAt = xResAt + 8; // RATIONAL
    const std::size_t pixelsAt = yResAt + 8;
    const std::size_t byteCount = image.rows.size();
    std::vector<std::uint8_t> out(pixelsAt + byteCount, 0);
    out[0] = 'I';
    out[1] = 'I';
    put16(out, 2, 42);
    put32(out, 4, static_cast<std::uint32_t>(ifdAt));
    put16(out, ifdAt, entries);
    std::size_t at = ifdAt + 2;
    auto entry = [&](std::uint32_t tag, std::uint32_t type, std::uint32_t count,
                     std::uint32_t value) {
        put16(out, at, tag);
        put16(out, at + 2, type);
        put32(out, at + 4, count);
        // A single SHORT fits in the value field itself. Three of them need 6 bytes, more than the
        // field's 4, so for RGB the field holds their offset instead.
        if (type == 3 && count == 1) {
            put16(out, at + 8, value);
        } else {
            put32(out, at + 8, value);
        }
        at += 12;
    };
    constexpr std::uint32_t kShort = 3, kLong = 4, kRational = 5;
    entry(256, kLong, 1, static_cast<std::uint32_t>(image.width));
    entry(257, kLong, 1, static_cast<std::uint32_t>(image.height));
    if (rgb) {
        entry(258, kShort, 3, static_cast<std::uint32_t>(bitsAt));
        put16(out, bitsAt, 8);
        put16(out, bitsAt + 2, 8);
        put16(out, bitsAt + 4, 8);
    } else {
        entry(258, kShort, 1, bitsPerSample);
    }
    entry(259, kShort, 1, 1);
    entry(262, kShort, 1, photometric);
    entry(273, kLong, 1, static_cast<std::uint32_t>(pixelsAt));
    entry(277, kShort, 1, samples);
    // Rows per strip equals the height, so the whole image is one strip with one offset and one
    // byte count.
    entry(278, kLong, 1, static_cast<std::uint32_t>(image.height));
    entry(279, kLong, 1, static_cast<std::uint32_t>(byteCount));
    entry(282, kRational, 1, static_cast<std::uint32_t>(xResAt));
    entry(283, kRational, 1, static_cast<std::uint32_t>(yResAt));
    entry(296, kShort, 1, 2);
    put32(out, at, 0); // no next IFD
    // Resolutions are fractions over 100, which keeps two decimals: 300 dpi is 30000/100.
    put32(out, xResAt, static_cast<std::uint32_t>(std::lround(image.xResolution * 100)));
    put32(out, xResAt + 4, 100);
    put32(out, yResAt, static_cast<std::uint32_t>(std::lround(image.yResolution * 100)));
    put32(out, yResAt + 4, 100);
    for (std::size_t i = 0; i < byteCount; ++i) {
        out[pixelsAt + i] = image.rows[i];
    }
    return out;
}

} // namespace leafrun::virtualsource
