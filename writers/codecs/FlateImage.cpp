/*
 * Turns pixel rows into one zlib stream. Each row is run through the five PNG filters, the
 * cheapest result is stored behind its filter type byte, and the filtered image is then compressed
 * in a single call. Prediction reads the caller's unfiltered rows, so the filter chosen for one
 * row has no effect on the next.
 */
#include "writers/codecs/FlateImage.h"

#include <zlib.h>

#include <array>
#include <cstdlib>
#include <stdexcept>

namespace leafrun {

namespace {

// Picks the neighbour nearest to a + b - c. Ties go to a, then b, then c, an order the decoder
// must share. With a = 10, b = 20, c = 12, p is 18 and the distances are 8, 2 and 6, so b wins.
std::uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return static_cast<std::uint8_t>(a);
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// The row filtered with PNG filter `type` into out (rowBytes bytes).
void filterRow(int type, const std::uint8_t* row, const std::uint8_t* up, std::size_t rowBytes,
               std::size_t bpp, std::uint8_t* out) {
    for (std::size_t i = 0; i < rowBytes; ++i) {
        const int a = i >= bpp ? row[i - bpp] : 0;
        const int b = up ? up[i] : 0;
        const int c = (i >= bpp && up) ? up[i - bpp] : 0;
        int predicted = 0;
        switch (type) {
        case 1:
            predicted = a;
            break;
        case 2:
            predicted = b;
            break;
        case 3:
            predicted = (a + b) / 2;
            break;
        case 4:
            predicted = paeth(a, b, c);
            break;
        default:
            break;
        }
        // The difference wraps modulo 256 and the decoder's addition wraps back: 5 - 250 is stored
        // as 11, and 11 + 250 gives 5 again.
        out[i] = static_cast<std::uint8_t>(row[i] - predicted);
    }
}

// PNG's heuristic: bytes read as signed, the smallest sum of magnitudes.
unsigned long long cost(const std::uint8_t* data, std::size_t n) {
    unsigned long long sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += data[i] < 128 ? data[i] : 256 - data[i];
    return sum;
}

} // namespace

std::vector<std::uint8_t> flatePngRows(const std::uint8_t* rows, std::size_t rowBytes,
                                       std::size_t height, std::size_t bytesPerPixel) {
    std::vector<std::uint8_t> filtered((rowBytes + 1) * height);
    std::array<std::vector<std::uint8_t>, 5> trial;
    for (auto& t : trial)
        t.resize(rowBytes);
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* row = rows + y * rowBytes;
        const std::uint8_t* up = y > 0 ? row - rowBytes : nullptr;
        int best = 0;
        unsigned long long bestCost = 0;
        for (int type = 0; type < 5; ++type) {
            const auto slot = static_cast<std::size_t>(type);
            filterRow(type, row, up, rowBytes, bytesPerPixel, trial[slot].data());
            const unsigned long long c = cost(trial[slot].data(), rowBytes);
            // Type 0 sets the first cost; the strict comparison leaves a tie with the lower type.
            if (type == 0 || c < bestCost) {
                best = type;
                bestCost = c;
            }
        }
        std::uint8_t* out = filtered.data() + y * (rowBytes + 1);
        out[0] = static_cast<std::uint8_t>(best);
        const std::vector<std::uint8_t>& chosen = trial[static_cast<std::size_t>(best)];
        std::copy(chosen.begin(), chosen.end(), out + 1);
    }

    // size enters compress2 as the buffer's capacity, the worst case for this input, and returns
    // as the coded length, hence the later resize.
    uLongf size = compressBound(static_cast<uLong>(filtered.size()));
    std::vector<std::uint8_t> coded(size);
    if (compress2(coded.data(), &size, filtered.data(), static_cast<uLong>(filtered.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("zlib could not compress the image");
    coded.resize(size);
    return coded;
}

} // namespace leafrun
