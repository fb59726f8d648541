// The FIX32 helpers of twain/twain.h against values a TWAIN 2 peer
// produces (layout sizes are pinned by the header's static_asserts).
#include "twain/twain.h"

#include <gtest/gtest.h>

namespace {

// The value equals whole plus frac/65536. The fraction is never negative, so the whole part is
// rounded down: -1.5 is -2 plus 0x8000/65536. In the item the whole part fills the low 16 bits and
// the fraction the high ones, so 2.2 is 0x33330002.
struct FixCase {
    const char* rowName;
    double value;
    TW_INT16 whole;
    TW_UINT16 frac;
    TW_UINT32 item; // the 32-bit container field carrying it
};
// Rows print as their names, not as bytes.
void PrintTo(const FixCase& row, std::ostream* os) {
    *os << row.rowName;
}

class Fix32Test : public ::testing::TestWithParam<FixCase> {};

TEST_P(Fix32Test, ConvertsBothWays) {
    const FixCase& c = GetParam();
    const TW_FIX32 fix = leafrun::twain::toFix32(c.value);
    EXPECT_EQ(fix.Whole, c.whole);
    EXPECT_EQ(fix.Frac, c.frac);
    EXPECT_EQ(leafrun::twain::fix32ToItem(fix), c.item);
    const TW_FIX32 back = leafrun::twain::itemToFix32(c.item);
    EXPECT_EQ(back.Whole, c.whole);
    EXPECT_EQ(back.Frac, c.frac);
    // Most decimals have no exact form, so one step of 1/65536 is allowed: 2.2 comes back as about
    // 2.199997.
    EXPECT_NEAR(leafrun::twain::fromFix32(fix), c.value, 1.0 / 65536);
}

// The fraction is rounded to the nearest step: 0.27 times 65536 is 17694.72 and becomes 17695.
INSTANTIATE_TEST_SUITE_P(
    Values, Fix32Test,
    ::testing::Values(FixCase{"Resolution300", 300.0, 300, 0, 0x0000012Cu},
                      FixCase{"Half", 0.5, 0, 0x8000, 0x80000000u},
                      FixCase{"Gamma", 2.2, 2, 0x3333, 0x33330002u},
                      FixCase{"A4Width", 8.27, 8, 17695, (17695u << 16) | 8u},
                      FixCase{"A4Height", 11.69, 11, 45220, (45220u << 16) | 11u},
                      FixCase{"MinusOneAndAHalf", -1.5, -2, 0x8000, 0x8000FFFEu},
                      FixCase{"MinusThousand", -1000.0, -1000, 0, 0x0000FC18u},
                      FixCase{"MinusOne", -1.0, -1, 0, 0x0000FFFFu}),
    [](const ::testing::TestParamInfo<FixCase>& row) { return row.param.rowName; });

TEST(TwainItemSize, MatchesTheLinuxItemStrides) {
    using leafrun::twain::itemSize;
    EXPECT_EQ(itemSize(TWTY_UINT16), 2u);
    EXPECT_EQ(itemSize(TWTY_BOOL), 2u);
    EXPECT_EQ(itemSize(TWTY_FIX32), 4u);
    EXPECT_EQ(itemSize(TWTY_FRAME), 16u);
    EXPECT_EQ(itemSize(TWTY_STR32), 34u);
    EXPECT_EQ(itemSize(TWTY_STR255), 256u);
    EXPECT_EQ(itemSize(TWTY_HANDLE), 8u);
    // An unknown type has size 0, which a caller must check before it divides by the size or steps
    // through items.
    EXPECT_EQ(itemSize(0x77), 0u);
}

} // namespace
