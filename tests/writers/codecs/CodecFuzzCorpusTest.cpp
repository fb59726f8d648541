// The decoders' fuzz targets over their seed corpora, as an ordinary test:
// every seed whole, cut short at many points and with bits flipped. The
// bodies abort on a broken invariant; the asan preset shows bad accesses.

#include "writers/codecs/fuzz/CodecFuzz.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

struct Corpus {
    const char* folder;
    int (*body)(const std::uint8_t*, std::size_t);
};

class CodecFuzzCorpus : public ::testing::TestWithParam<Corpus> {};

TEST_P(CodecFuzzCorpus, SeedsRunCleanly) {
    const std::filesystem::path dir =
        std::filesystem::path(LEAFRUN_SOURCE_DIR) / "writers/codecs/fuzz/seeds" / GetParam().folder;
    std::mt19937 rng(5);
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream f(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
        SCOPED_TRACE(entry.path().filename().string());
        ASSERT_GT(bytes.size(), leafrun::kCodecFuzzHeader);
        for (std::size_t n = 0; n <= bytes.size(); n += 1 + n / 16)
            EXPECT_EQ(GetParam().body(bytes.data(), n), 0);
        EXPECT_EQ(GetParam().body(bytes.data(), bytes.size()), 0);
        for (int i = 0; i < 50; ++i) {
            std::vector<std::uint8_t> bad = bytes;
            const std::size_t at =
                leafrun::kCodecFuzzHeader + rng() % (bad.size() - leafrun::kCodecFuzzHeader);
            bad[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
            EXPECT_EQ(GetParam().body(bad.data(), bad.size()), 0);
        }
        ++seeds;
    }
    EXPECT_GT(seeds, 5);
}

INSTANTIATE_TEST_SUITE_P(Decoders, CodecFuzzCorpus,
                         ::testing::Values(Corpus{"ccitt", &leafrun::fuzzCcittDecoder},
                                           Corpus{"lzw", &leafrun::fuzzLzwDecoder}),
                         [](const auto& row) { return std::string(row.param.folder); });

} // namespace
