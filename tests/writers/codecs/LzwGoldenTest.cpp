// TIFF-LZW encoder output pinned byte for byte: the streams of varied large
// inputs must keep the size and hash they had when the encoder was known
// good, so a faster table or bit packer cannot change a single byte.

#include "TestData.h"
#include "writers/codecs/Lzw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace leafrun;

namespace {

class PieceStream final : public OutStream {
public:
    std::size_t write(const void* data, std::size_t size) override {
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
        pieces.push_back(size);
        return size;
    }
    std::uint64_t position() const override { return bytes.size(); }
    bool seek(std::uint64_t) override { return false; }
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> pieces;
};

std::uint64_t fnv1a64(const std::vector<std::uint8_t>& v) {
    std::uint64_t h = 14695981039346656037ull;
    for (std::uint8_t b : v) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

// Rows of a noisy colour scan after the horizontal predictor: mostly small
// differences, as the TIFF writer feeds them.
std::vector<std::uint8_t> predictedColourRows(int width, int rows, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> v;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto n = static_cast<int>(rng() % 5);
            row[3 * x] = static_cast<std::uint8_t>(x / 10 + y / 20 + n);
            row[3 * x + 1] = static_cast<std::uint8_t>(y / 14 + n);
            row[3 * x + 2] = static_cast<std::uint8_t>((x + y) / 19 + n);
        }
        for (std::size_t i = row.size(); i-- > 3;)
            row[i] = static_cast<std::uint8_t>(row[i] - row[i - 3]);
        v.insert(v.end(), row.begin(), row.end());
    }
    return v;
}

// Words of a small vocabulary separated by spaces: long repeated strings.
std::vector<std::uint8_t> textWords(std::size_t n, std::uint32_t seed) {
    static const char* const words[] = {"the",    "scanner", "page",  "of",     "document",
                                        "a",      "leaf",    "paper", "colour", "tiff",
                                        "stream", "and",     "to",    "image",  "run"};
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> v;
    while (v.size() < n) {
        for (const char* c = words[rng() % std::size(words)]; *c && v.size() < n; ++c)
            v.push_back(static_cast<std::uint8_t>(*c));
        if (v.size() < n)
            v.push_back(rng() % 9 == 0 ? '\n' : ' ');
    }
    return v;
}

// Every ordered pair of byte values once: each first-level string appears.
std::vector<std::uint8_t> allPairs() {
    std::vector<std::uint8_t> v;
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
            v.push_back(static_cast<std::uint8_t>(a));
            v.push_back(static_cast<std::uint8_t>(b));
        }
    return v;
}

struct GoldenCase {
    const char* name;
    std::function<std::vector<std::uint8_t>()> make;
    std::size_t size;   // encoded bytes
    std::uint64_t hash; // FNV-1a 64 of the encoded bytes
};

void PrintTo(const GoldenCase& c, std::ostream* os) {
    *os << c.name;
}

class LzwGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(LzwGolden, StreamKeepsItsBytesInWholeAndRandomChunks) {
    const auto in = GetParam().make();

    PieceStream whole;
    LzwEncoderState* state = nullptr;
    tiffLzwEncode(in.data(), in.size(), whole, state);
    tiffLzwEncode(nullptr, 0, whole, state);
    ASSERT_EQ(state, nullptr);
    EXPECT_EQ(whole.bytes.size(), GetParam().size);
    EXPECT_EQ(fnv1a64(whole.bytes), GetParam().hash)
        << std::hex << "actual 0x" << fnv1a64(whole.bytes);
    // The buffer goes out whenever it holds 254 bytes; only the last piece
    // may be shorter.
    ASSERT_FALSE(whole.pieces.empty());
    EXPECT_TRUE(std::all_of(whole.pieces.begin(), whole.pieces.end() - 1,
                            [](std::size_t n) { return n == 254; }));
    EXPECT_GT(whole.pieces.back(), 0u);
    EXPECT_LE(whole.pieces.back(), 254u);

    // Chunks of random sizes, empty ones included, split strings, codes and
    // output pieces anywhere.
    PieceStream chunked;
    std::mt19937 rng(77);
    std::size_t pos = 0;
    while (pos < in.size()) {
        const std::size_t n =
            std::min<std::size_t>(rng() % 5 == 0 ? rng() % 3 : rng() % 20000, in.size() - pos);
        tiffLzwEncode(in.data() + pos, n, chunked, state);
        pos += n;
    }
    tiffLzwEncode(nullptr, 0, chunked, state);
    EXPECT_EQ(chunked.bytes, whole.bytes);
    EXPECT_EQ(chunked.pieces, whole.pieces);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, LzwGolden,
    ::testing::Values(
        GoldenCase{"Random300k", [] { return test::randomBytes(300000, 31); }, 410886,
                   0x5a6cc9aa17a93494ull},
        GoldenCase{"Runs2M", [] { return test::runBytes(2u << 20, 3000, 5, 8); }, 10063,
                   0xff5f522306613ecdull},
        GoldenCase{"ShortRunsOf16Values", [] { return test::runBytes(400000, 3, 16, 13); }, 179725,
                   0xf9bdb5d7232224e6ull},
        GoldenCase{"Gradient500k", [] { return test::gradientBytes(500000, 12); }, 379474,
                   0x1ee362acc915256aull},
        GoldenCase{"PredictedColourRows", [] { return predictedColourRows(2480, 40, 5); }, 77526,
                   0x8f608bbf72554fb4ull},
        GoldenCase{"TextWords", [] { return textWords(600000, 6); }, 138504, 0xc9cf285d623c9ab0ull},
        GoldenCase{"AllBytePairs", [] { return allPairs(); }, 183076, 0xf25f55b342579378ull}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
