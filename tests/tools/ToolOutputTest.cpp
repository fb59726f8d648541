// JSON strings of the tools' reports: always valid JSON (read back with Qt's
// parser) that decodes to the text, drivers' Latin-1 bytes included.

#include "tools/ToolOutput.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace leafrun::tool {
namespace {

// The text is raw bytes, as a driver may deliver them. The decoded form is what a JSON reader must
// see.
struct JsonCase {
    const char* name;
    std::string text;
    QString decoded;
};

void PrintTo(const JsonCase& c, std::ostream* os) {
    *os << c.name;
}

class JsonStrings : public ::testing::TestWithParam<JsonCase> {};

TEST_P(JsonStrings, ParseBackToTheText) {
    const JsonCase& c = GetParam();
    // A QJsonDocument has an object or an array as its root, so the string is wrapped in brackets
    // and read back as element 0.
    const std::string json = "[" + jsonString(c.text) + "]";
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json;
    EXPECT_EQ(document.array().at(0).toString(), c.decoded) << json;
}

// Valid UTF-8 is decoded as such, and bytes that do not form it count as Latin-1, one character
// each. So the cut sequence E2 82 becomes U+00E2 U+0082, and the overlong C0 AF becomes two
// characters and not a slash. The utf8 literal is split before "e" because that letter would
// otherwise extend the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Texts, JsonStrings,
    ::testing::Values(
        JsonCase{"plain", "Flatbed", QStringLiteral("Flatbed")},
        JsonCase{"quotesAndBackslashes", R"(say "a\b")", QStringLiteral("say \"a\\b\"")},
        JsonCase{"controlCharacters", std::string("a\nb\tc\x01\x1f", 7),
                 QStringLiteral("a\nb\tc\u0001\u001f")},
        JsonCase{"utf8",
                 "Gr\xc3\xb6\xc3\x9f"
                 "e \xe2\x82\xac \xf0\x9f\x93\xa0",
                 QStringLiteral("Gr\u00f6\u00dfe \u20ac \U0001f4e0")},
        JsonCase{"latin1", "R\xe9solution \xb5s", QStringLiteral("R\u00e9solution \u00b5s")},
        JsonCase{"cutSequence", "ab\xe2\x82", QStringLiteral("ab\u00e2\u0082")},
        JsonCase{"overlongSlash", "\xc0\xaf", QStringLiteral("\u00c0\u00af")},
        JsonCase{"surrogate", "\xed\xa0\x80", QStringLiteral("\u00ed\u00a0\u0080")}),
    [](const ::testing::TestParamInfo<JsonCase>& row) { return std::string(row.param.name); });

} // namespace
} // namespace leafrun::tool
