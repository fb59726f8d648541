#pragma once
// Colour reduction of a page to a palette of at most 256 colours. Plain C++.

#include "imaging/TIEBitmap.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace leafrun {

// Builds a palette for a page and maps its pixels to palette indices.
// When the page has no more distinct colours than asked, the palette holds
// exactly those colours (sorted by value) and the mapping is lossless;
// otherwise the colours are reduced by median cut on a 5-5-5 bit histogram
// and each palette entry is the mean of the colours it stands for.
// 16-bit samples are reduced to 8 bits first. The quantizer keeps no
// reference to the page.
class TIEQuantizer {
public:
    // maxColors must be 1 to 256 (values outside are clamped).
    TIEQuantizer(const TIEBitmapView& page, int maxColors);

    // Palette entries as 0xRRGGBB; size() is between 1 and maxColors.
    const std::vector<std::uint32_t>& palette() const { return m_palette; }
    // True when the palette holds every colour of the page exactly.
    bool isExact() const { return m_exact; }

    // Palette index of a colour (exact palette: its entry when present).
    int indexOf(std::uint8_t r, std::uint8_t g, std::uint8_t b) const;
    // Writes one index byte per pixel of row `row` of `page` (the page the
    // quantizer was built from) into `indices` (page.width bytes).
    void mapRow(const TIEBitmapView& page, int row, std::uint8_t* indices) const;

private:
    void buildMedianCut(const TIEBitmapView& page, int maxColors);

    std::vector<std::uint32_t> m_palette;
    bool m_exact = false;
    std::unordered_map<std::uint32_t, std::uint8_t> m_exactIndex;
    std::vector<std::uint8_t> m_binIndex; // 32768 entries for median cut
};

} // namespace leafrun
