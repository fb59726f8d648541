// The MQ coder on its own: the published test sequence of the JBIG2
// arithmetic coder, and runs of more probable symbols coded in one call
// against the same decisions coded one by one.

#include "writers/codecs/MqEncoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

using leafrun::MqEncoder;

namespace {

// 256 decisions, most significant bit of each byte first, all in one
// context, and the bytes the coder must produce for them.
const std::vector<std::uint8_t> kTestDecisions = {
    0x00, 0x02, 0x00, 0x51, 0x00, 0x00, 0x00, 0xC0, 0x03, 0x52, 0x87, 0x2A, 0xAA, 0xAA, 0xAA, 0xAA,
    0x82, 0xC0, 0x20, 0x00, 0xFC, 0xD7, 0x9E, 0xF6, 0xBF, 0x7F, 0xED, 0x90, 0x4F, 0x46, 0xA3, 0xBF,
};
const std::vector<std::uint8_t> kTestCode = {
    0x84, 0xC7, 0x3B, 0xFC, 0xE1, 0xA1, 0x43, 0x04, 0x02, 0x20, 0x00, 0x00, 0x41, 0x0D, 0xBB,
    0x86, 0xF4, 0x31, 0x7F, 0xFF, 0x88, 0xFF, 0x37, 0x47, 0x1A, 0xDB, 0x6A, 0xDF, 0xFF, 0xAC,
};

TEST(MqEncoder, CodesTheStandardTestSequence) {
    MqEncoder coder;
    std::uint8_t cx = 0;
    for (std::uint8_t byte : kTestDecisions)
        for (int i = 7; i >= 0; --i)
            coder.encode(cx, (byte >> i) & 1u);
    coder.flush();
    EXPECT_EQ(coder.bytes(), kTestCode);
}

TEST(MqEncoder, EmptyStreamIsTheFlushAndMarker) {
    MqEncoder coder;
    coder.flush();
    ASSERT_GE(coder.bytes().size(), 2u);
    EXPECT_EQ(coder.bytes()[coder.bytes().size() - 2], 0xFF);
    EXPECT_EQ(coder.bytes().back(), 0xAC);
}

// Runs of 1 to 100,000 decisions equal to the context's more probable symbol,
// between single decisions in three contexts: a long run passes through many
// renormalisations and state changes, and the contexts' states must come out
// as after the single calls.
TEST(MqEncoder, MpsRunEqualsSingleDecisions) {
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        MqEncoder runs, singles;
        std::uint8_t runCx[3] = {}, singleCx[3] = {};
        for (int step = 0; step < 400; ++step) {
            const unsigned k = rng() % 3;
            if (rng() % 3 == 0) {
                const unsigned bit = rng() & 1u;
                runs.encode(runCx[k], bit);
                singles.encode(singleCx[k], bit);
            } else {
                const std::uint32_t n = rng() % 4 == 0 ? 1 + rng() % 100000 : 1 + rng() % 40;
                runs.encodeMpsRun(runCx[k], n);
                for (std::uint32_t i = 0; i < n; ++i)
                    singles.encode(singleCx[k], singleCx[k] & 1u);
            }
            ASSERT_EQ(runCx[k], singleCx[k]);
        }
        runs.flush();
        singles.flush();
        EXPECT_EQ(runs.bytes(), singles.bytes());
    }
}

} // namespace
