/*
 * Runs splitVersionItems and parseBuildNumber over two tables of rows, one test for each row. A
 * row's name serves twice: the generator at the end of each table makes it the test's suffix, and
 * PrintTo shows it when a test fails. The names must therefore be unique within their table and
 * hold only letters, digits and underscores, as gtest demands. The two tables share no state, so
 * rows can be added in any order.
 */
#include "support/VersionFile.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

using leafrun::parseBuildNumber;
using leafrun::splitVersionItems;

struct SplitRow {
    const char* name;
    // A QByteArray carries its own length, so a row can hold a NUL byte and text after it.
    QByteArray body;
    QStringList items;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of the row type.
// Without it a failure would show the raw bytes of the struct.
void PrintTo(const SplitRow& row, std::ostream* out) {
    *out << row.name;
}

class VersionItems : public ::testing::TestWithParam<SplitRow> {};

TEST_P(VersionItems, SplitAsTheVersionFileRulesSay) {
    EXPECT_EQ(splitVersionItems(GetParam().body), GetParam().items)
        << splitVersionItems(GetParam().body).join(QLatin1Char('|')).toStdString();
}

QStringList L(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* item : items)
        out << QString::fromUtf8(item);
    return out;
}

// The NUL rows pass a length, as the constructor would otherwise stop at the NUL: "400,2.0" is 7
// bytes, the NUL 1 and ",junk" 5, which makes 13.
INSTANTIATE_TEST_SUITE_P(
    Bodies, VersionItems,
    ::testing::Values(
        SplitRow{"Plain", "400,2.0", L({"400", "2.0"})},
        SplitRow{"BlanksAroundItems", "  400 , 2.0\r\n", L({"400", "2.0"})},
        SplitRow{"LineBreakSeparates", "400\n2.0\n", L({"400", "2.0"})},
        SplitRow{"QuotedKeepsBlanksAndCommas", "401,\"Version 2.0, beta\"",
                 L({"401", "Version 2.0, beta"})},
        SplitRow{"UnquotedStopsAtBlank", "401,Version 2.0 beta",
                 L({"401", "Version", "2.0", "beta"})},
        SplitRow{"DoubledQuoteIsOneQuote", "1,\"say \"\"hi\"\"\"", L({"1", "say \"hi\""})},
        SplitRow{"UnterminatedQuoteRunsToTheEnd", "1,\"open, to the end ",
                 L({"1", "open, to the end "})},
        SplitRow{"TwoCommasEncloseAnEmptyItem", "1,,3", L({"1", "", "3"})},
        SplitRow{"LeadingComma", ",2", L({"", "2"})},
        SplitRow{"TrailingCommaAddsOneEmptyItem", "400,2.0,", L({"400", "2.0", ""})},
        SplitRow{"TrailingCommaAndBlanks", "400, ", L({"400", ""})},
        SplitRow{"NulEndsTheBody", QByteArray("400,2.0\0,junk", 13), L({"400", "2.0"})},
        SplitRow{"NulRightAfterComma", QByteArray("400,\0x", 6), L({"400", ""})},
        SplitRow{"Empty", "", QStringList()}, SplitRow{"OnlyBlanks", " \t\r\n", QStringList()},
        SplitRow{"TextAfterClosingQuoteIsTheNextItem", "\"ab\"cd,e", L({"ab", "cd", "e"})},
        SplitRow{"Utf8Name", "400,\"Caf\xc3\xa9 2\"", L({"400", "Caf\u00e9 2"})},
        SplitRow{"MarkupIsJustText", "400,<b>x</b>", L({"400", "<b>x</b>"})}),
    [](const ::testing::TestParamInfo<SplitRow>& row) { return std::string(row.param.name); });

struct BuildRow {
    const char* name;
    const char* item;
    // nullopt means the item is refused, which keeps a refusal apart from every real number, 0
    // included.
    std::optional<std::int32_t> build;
};

void PrintTo(const BuildRow& row, std::ostream* out) {
    *out << row.name;
}

class BuildNumbers : public ::testing::TestWithParam<BuildRow> {};

TEST_P(BuildNumbers, OnlyASignAndDecimalDigitsThatFit) {
    EXPECT_EQ(parseBuildNumber(QString::fromLatin1(GetParam().item)), GetParam().build);
}

// The limits are tested on both sides: 2147483647 is accepted and 2147483648, one more, is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Items, BuildNumbers,
    ::testing::Values(
        BuildRow{"Plain", "399", 399}, BuildRow{"Plus", "+400", 400}, BuildRow{"Minus", "-5", -5},
        BuildRow{"LeadingZeros", "000401", 401}, BuildRow{"Max", "2147483647", 2147483647},
        BuildRow{"Min", "-2147483648", std::numeric_limits<std::int32_t>::min()},
        BuildRow{"TooBig", "2147483648", std::nullopt},
        BuildRow{"Huge", "99999999999999999999999", std::nullopt},
        BuildRow{"Hex", "0x190", std::nullopt}, BuildRow{"DollarHex", "$190", std::nullopt},
        BuildRow{"InnerBlank", "4 00", std::nullopt}, BuildRow{"Letters", "abc", std::nullopt},
        BuildRow{"Empty", "", std::nullopt}, BuildRow{"SignOnly", "-", std::nullopt},
        BuildRow{"Decimal", "400.5", std::nullopt}),
    [](const ::testing::TestParamInfo<BuildRow>& row) { return std::string(row.param.name); });

} // namespace
