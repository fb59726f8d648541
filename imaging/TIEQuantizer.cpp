/*
 * Reads the page as 8-bit red, green, blue rows and settles in the constructor which of two
 * lookups serves later calls. A first pass collects distinct colours and gives up at the first one
 * too many; if it finishes, a hash map from colour to index is kept. Otherwise a second pass fills
 * a histogram, which is split into boxes, and a table with one index per histogram bin is kept.
 * indexOf() then reads whichever was filled, and mapRow() calls it for a row of pixels.
 */
#include "imaging/TIEQuantizer.h"

#include "imaging/TIEConvert.h"

#include <algorithm>
#include <array>

namespace leafrun {

namespace {

std::uint32_t packRgb(const std::uint8_t* c) {
    return std::uint32_t(c[0]) << 16 | std::uint32_t(c[1]) << 8 | c[2];
}
// Drops the low three bits of each channel, giving 0 to 32767 with red in the top five bits. (255,
// 128, 8) becomes 31, 16, 1 and so bin 31744 + 512 + 1 = 32257.
int bin15(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
}

// A block of histogram bins that ends up as one palette entry. Boxes never overlap, since a split
// cuts one along a single axis; count is valid only once shrink() has run on the box.
struct Box {
    int lo[3];
    int hi[3]; // inclusive, in 5-bit units
    std::uint64_t count;
};

} // namespace

TIEQuantizer::TIEQuantizer(const TIEBitmapView& page, int maxColors) {
    maxColors = std::clamp(maxColors, 1, 256);
    const int w = page.width;
    std::vector<std::uint8_t> rgb(std::size_t(w) * 3 + 4);

    // Distinct colours, stopping as soon as there are more than asked.
    std::unordered_map<std::uint32_t, std::uint8_t> seen;
    seen.reserve(std::size_t(maxColors) * 2 + 2);
    bool tooMany = false;
    for (int y = 0; y < page.height && !tooMany; ++y) {
        rowToRgb8(page, y, rgb.data());
        // Packed colours use 24 bits, so this start value matches no pixel and the first one of
        // each row is looked up.
        std::uint32_t last = 0xFFFFFFFFu;
        for (int x = 0; x < w; ++x) {
            const std::uint32_t v = packRgb(&rgb[std::size_t(3 * x)]);
            if (v == last)
                continue;
            last = v;
            // The map serves as a set here; the stored 0 is never read. The scan ends at maxColors
            // + 1 entries, however many colours the page has.
            if (seen.emplace(v, 0).second && int(seen.size()) > maxColors) {
                tooMany = true;
                break;
            }
        }
    }
    if (!tooMany) {
        m_exact = true;
        for (const auto& kv : seen)
            m_palette.push_back(kv.first);
        std::sort(m_palette.begin(), m_palette.end());
        // A page without pixels still gets one entry, black, so the palette is never empty.
        if (m_palette.empty())
            m_palette.push_back(0);
        for (std::size_t i = 0; i < m_palette.size(); ++i)
            m_exactIndex[m_palette[i]] = std::uint8_t(i);
        return;
    }
    buildMedianCut(page, maxColors);
}

void TIEQuantizer::buildMedianCut(const TIEBitmapView& page, int maxColors) {
    constexpr int kBins = 1 << 15;
    std::vector<std::uint64_t> count(kBins, 0);
    std::vector<std::array<std::uint64_t, 3>> sum(kBins, {0, 0, 0});
    const int w = page.width;
    std::vector<std::uint8_t> rgb(std::size_t(w) * 3 + 4);
    for (int y = 0; y < page.height; ++y) {
        rowToRgb8(page, y, rgb.data());
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* c = &rgb[std::size_t(3 * x)];
            const int b = bin15(c[0], c[1], c[2]);
            ++count[std::size_t(b)];
            sum[std::size_t(b)][0] += c[0];
            sum[std::size_t(b)][1] += c[1];
            sum[std::size_t(b)][2] += c[2];
        }
    }
    auto binOf = [](int r, int g, int b) { return std::size_t(r << 10 | g << 5 | b); };

    // Shrinks a box to the bins it actually holds.
    auto shrink = [&](Box& box) {
        int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
        box.count = 0;
        for (int r = box.lo[0]; r <= box.hi[0]; ++r)
            for (int g = box.lo[1]; g <= box.hi[1]; ++g)
                for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
                    const std::uint64_t n = count[binOf(r, g, b)];
                    if (n == 0)
                        continue;
                    box.count += n;
                    const int v[3] = {r, g, b};
                    for (int k = 0; k < 3; ++k) {
                        lo[k] = std::min(lo[k], v[k]);
                        hi[k] = std::max(hi[k], v[k]);
                    }
                }
        // An empty box keeps its old limits; its count of 0 is the sign to drop it.
        if (box.count != 0)
            for (int k = 0; k < 3; ++k) {
                box.lo[k] = lo[k];
                box.hi[k] = hi[k];
            }
    };

    std::vector<Box> boxes;
    Box all{{0, 0, 0}, {31, 31, 31}, 0};
    shrink(all);
    boxes.push_back(all);
    while (int(boxes.size()) < maxColors) {
        // Split the box with the largest population times extent, so that
        // both crowded and widely spread boxes get divided.
        int pick = -1;
        std::uint64_t bestScore = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const Box& b = boxes[i];
            const int extent = std::max({b.hi[0] - b.lo[0], b.hi[1] - b.lo[1], b.hi[2] - b.lo[2]});
            const std::uint64_t score = b.count * std::uint64_t(extent);
            // A box of extent 0 is a single bin and cannot be split. 1000 pixels over extent 2
            // score 2000 and lose to 300 pixels over extent 10 with 3000. If no box can be split,
            // pick stays -1 and the palette has fewer colours than asked.
            if (extent > 0 && (pick < 0 || score > bestScore)) {
                pick = int(i);
                bestScore = score;
            }
        }
        if (pick < 0)
            break;
        Box box = boxes[std::size_t(pick)];
        int axis = 0;
        for (int k = 1; k < 3; ++k)
            if (box.hi[k] - box.lo[k] > box.hi[axis] - box.lo[axis])
                axis = k;
        // Population per slice along the axis, then the median slice.
        std::array<std::uint64_t, 32> slice{};
        for (int r = box.lo[0]; r <= box.hi[0]; ++r)
            for (int g = box.lo[1]; g <= box.hi[1]; ++g)
                for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
                    const int v[3] = {r, g, b};
                    slice[std::size_t(v[axis])] += count[binOf(r, g, b)];
                }
        std::uint64_t acc = 0;
        int cut = box.lo[axis];
        // Stops short of the last slice, so the upper half always keeps at least that one. With
        // slices 4 to 6 holding 1, 1 and 8 pixels, the loop runs out at cut = 5 and the halves are
        // 4 to 5 and 6 to 6.
        for (int s = box.lo[axis]; s < box.hi[axis]; ++s) {
            acc += slice[std::size_t(s)];
            cut = s;
            if (acc * 2 >= box.count)
                break;
        }
        Box a = box, b = box;
        a.hi[axis] = cut;
        b.lo[axis] = cut + 1;
        shrink(a);
        shrink(b);
        boxes[std::size_t(pick)] = a;
        if (b.count != 0)
            boxes.push_back(b);
    }

    m_binIndex.assign(kBins, 0);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const Box& box = boxes[i];
        std::uint64_t s[3] = {0, 0, 0};
        for (int r = box.lo[0]; r <= box.hi[0]; ++r)
            for (int g = box.lo[1]; g <= box.hi[1]; ++g)
                for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
                    const std::size_t bin = binOf(r, g, b);
                    // Also covers the empty bins inside the box, which the nearest-colour pass
                    // below skips; bins outside every box stay at 0.
                    m_binIndex[bin] = std::uint8_t(i);
                    for (int k = 0; k < 3; ++k)
                        s[k] += sum[bin][std::size_t(k)];
                }
        // Adding n / 2 rounds the mean to the nearest level: a sum of 11 over 4 pixels gives 13 /
        // 4 = 3, not 2.
        const std::uint64_t n = std::max<std::uint64_t>(box.count, 1);
        m_palette.push_back(std::uint32_t((s[0] + n / 2) / n) << 16 |
                            std::uint32_t((s[1] + n / 2) / n) << 8 |
                            std::uint32_t((s[2] + n / 2) / n));
    }

    // Each occupied bin maps to the palette entry nearest its mean colour,
    // which may lie in a neighbouring box.
    for (std::size_t bin = 0; bin < std::size_t(kBins); ++bin) {
        if (count[bin] == 0)
            continue;
        const std::uint64_t n = count[bin];
        const long c[3] = {long((sum[bin][0] + n / 2) / n), long((sum[bin][1] + n / 2) / n),
                           long((sum[bin][2] + n / 2) / n)};
        long bestD = -1;
        for (std::size_t i = 0; i < m_palette.size(); ++i) {
            const long dr = long(m_palette[i] >> 16 & 255) - c[0];
            const long dg = long(m_palette[i] >> 8 & 255) - c[1];
            const long db = long(m_palette[i] & 255) - c[2];
            const long d = dr * dr + dg * dg + db * db;
            if (bestD < 0 || d < bestD) {
                bestD = d;
                m_binIndex[bin] = std::uint8_t(i);
            }
        }
    }
}

// After a median cut this is one table read, so colours that share a bin share an index. With an
// exact palette the map is tried first, then a linear search by squared distance, where a tie goes
// to the lower index.
int TIEQuantizer::indexOf(std::uint8_t r, std::uint8_t g, std::uint8_t b) const {
    if (m_exact) {
        const auto it = m_exactIndex.find(std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b);
        if (it != m_exactIndex.end())
            return it->second;
        // A colour not on the page: the nearest entry.
        int best = 0;
        long bestD = -1;
        for (std::size_t i = 0; i < m_palette.size(); ++i) {
            const long dr = long(m_palette[i] >> 16 & 255) - r;
            const long dg = long(m_palette[i] >> 8 & 255) - g;
            const long db = long(m_palette[i] & 255) - b;
            const long d = dr * dr + dg * dg + db * db;
            if (bestD < 0 || d < bestD) {
                bestD = d;
                best = int(i);
            }
        }
        return best;
    }
    return m_binIndex[std::size_t(bin15(r, g, b))];
}

// Calls indexOf() only when a pixel differs from the one to its left, which saves lookups on flat
// areas without changing the result.
void TIEQuantizer::mapRow(const TIEBitmapView& page, int row, std::uint8_t* indices) const {
    const int w = page.width;
    std::vector<std::uint8_t> rgb(std::size_t(w) * 3 + 4);
    rowToRgb8(page, row, rgb.data());
    std::uint32_t last = 0xFFFFFFFFu;
    std::uint8_t lastIndex = 0;
    for (int x = 0; x < w; ++x) {
        const std::uint8_t* c = &rgb[std::size_t(3 * x)];
        const std::uint32_t v = packRgb(c);
        if (v != last) {
            last = v;
            lastIndex = std::uint8_t(indexOf(c[0], c[1], c[2]));
        }
        indices[x] = lastIndex;
    }
}

} // namespace leafrun
