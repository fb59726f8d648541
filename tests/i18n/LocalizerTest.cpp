/*
 * Checks the lookup of interface texts by id, the lifetime of the one registered localizer, and
 * the filling of numbered placeholders. Constructing a tLocalizer registers it, and the free
 * functions then reach it; destroying it makes room for the next. Each test that needs one
 * therefore owns it as a local or fixture member, since a second one alive at the same time
 * throws. The lifetime test starts by expecting none, so no test may leave one behind. The
 * placeholder tests pass their patterns and arguments straight to FormatText and create no
 * localizer.
 */
#include "i18n/utLocalizer.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeySequence>

#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using leafrun::FormatText;
using leafrun::TextId;

// One expected entry; the text is a null-terminated UTF-16 literal, so its length need not be
// given.
struct TextRow {
    int id;
    const char16_t* text;
};

// Every entry of the table with its exact text, ids without text included.
const TextRow kTexts[] = {
    {0, u"Click \"next\" to continue."},
    {1, u""},
    {2, u""},
    {3, u""},
    {4, u"Check Leafrun website for available updates"},
    {5, u"Help"},
    {6, u"Select a specified language for the program interface"},
    {7, u"Next"},
    {8, u""},
    {9, u"Document and Source definition"},
    {10, u"Start a new document or retrieve a previous session and select a scanning device."},
    {11, u"Document"},
    {12, u"New document"},
    {13, u"Saved session..."},
    {14, u"Source"},
    {15, u"Exit"},
    {16, u"Page configuration"},
    {17, u"Scan your document pages or import from image files on disk."},
    {18, u"Scan"},
    {19, u"Import..."},
    {20, u"Previous"},
    {21, u"Save session file"},
    {22, u"Loading..."},
    {23, u"Output file definition"},
    {24, u"Select the file format, paper size and compression level to create your output."},
    {25, u"Output"},
    {26, u"File name"},
    {27, u"Format"},
    {28, u"Paper Size"},
    {29, u"Orientation"},
    {30, u"Portrait"},
    {31, u"Landscape"},
    {32, u"File Options"},
    {33, u"Create"},
    {34, u"Summary..."},
    {35, u"Compressed (recommended)"},
    {36, u"Create individual file for each page (auto count)"},
    {37, u"Set predefined page suffix for file name"},
    {38, u"Saving..."},
    {39, u"View"},
    {40, u"Adjust"},
    {41, u"Negative"},
    {42, u"Drag mode"},
    {43, u"Move..."},
    {44, u"To..."},
    {45, u"Delete"},
    {46, u"Zoom"},
    {47, u"Fit to Width"},
    {48, u"Fit to Height"},
    {49, u"Rotate left"},
    {50, u"Rotate right"},
    {51, u"Copy to clipboard"},
    {52, u"Crop to Selection"},
    {53, u"Paste from clipboard as new layer"},
    {54, u"Apply layer into image"},
    {55, u"delete layer from image"},
    {56, u"adjust image"},
    {57, u""},
    {58, u""},
    {59, u"OK"},
    {60, u"Cancel"},
    {61, u"Scan settings"},
    {62, u"Method"},
    {63, u"Manufacturer dialog"},
    {64, u"No dialog (application scan)"},
    {65, u"Color type"},
    {66, u"Resolution (DPI)"},
    {67, u"Line art (black &white)"},
    {68, u"Greyscale"},
    {69, u"Color"},
    {70, u"Adjust"},
    {71, u"Brightness"},
    {72, u"Contrast"},
    {73, u"B/W Post processing"},
    {74, u"Inverse"},
    {75, u"Options"},
    {76, u"PDF Properties"},
    {77, u"Title"},
    {78, u"Subject"},
    {79, u"Keywords"},
    {80, u"Author"},
    {81, u"Upgrade found"},
    {82, u"Open download page in web browser"},
    {83, u"Set Options"},
    {84, u"Available languages:"},
    {85, u"The file %0:s was successfully saved."},
    {86, u"Clear all and create another document ?"},
    {87, u"Scan another page ?"},
    {88, u"Page %0:s will be deleted. Continue ?"},
    {89, u"The file \"%0:s\" already exists. Do you wish to overwrite it ?"},
    {90, u"This will close this application. Do you wish to continue?"},
    {91, u"No update is currently available."},
    {92, u"You loaded a saved session. Do you want to update \"%0:s\" now ?"},
    {93, u"The selected area has been copied to the clipboard."},
    {94, u"The selected area will become the current page. Changes cannot be reversed. Do you "
         u"wish to proceed?"},
    {95, u"Changes were made to this page. Apply changes?"},
    {96, u""},
    {97, u""},
    {98, u""},
    {99, u""},
    {100, u"%0:s (build %1:s) is available for download."},
    {101, u"Page"},
    {102, u"Yes"},
    {103, u"No"},
    {104, u""},
    {105, u""},
    {106, u""},
    {107, u"Twain Acquisition"},
    {108, u"Enable explicit driver session opening"},
    {109, u"Enable progress indicator"},
    {110, u"Compatibility mode"},
    {111, u"Storage"},
    {112, u"Keep all images in memory (use Memory Mode)"},
    {113, u"Automatically check for update on opening"},
    {114, u"Negociate parameters with device"},
    {115, u"%0:d file(s) were saved. %1:d file(s) were ignored."},
    {116, u"Create && close"},
    {117, u"%0:s is not a valid file name."},
};

// Adding or removing a table entry without changing the rows above stops the build. Only the
// number of rows is compared here; the texts are checked case by case below.
static_assert(std::size(kTexts) == leafrun::StringCount);

// Lets a failing case show its id instead of the raw bytes of the row.
void PrintTo(const TextRow& row, std::ostream* os) {
    *os << "id " << row.id;
}

class StringTable : public ::testing::TestWithParam<TextRow> {
protected:
    // Made anew for each case and gone after it. Being registered while the case runs, it also
    // serves the free GetText, which would throw without it.
    tLocalizer m_localizer;
};

TEST_P(StringTable, EntryHasExactText) {
    const TextRow& row = GetParam();
    // Compared as UTF-8 so that a mismatch prints as text.
    const std::string expected = QString::fromUtf16(row.text).toStdString();
    // The same id is asked for through the object and through the global function, and both must
    // give the text in the row.
    EXPECT_EQ(m_localizer.GetText(TextId{row.id}).toStdString(), expected);
    EXPECT_EQ(leafrun::GetText(TextId{row.id}).toStdString(), expected);
}

INSTANTIATE_TEST_SUITE_P(Ids, StringTable, ::testing::ValuesIn(kTexts),
                         [](const ::testing::TestParamInfo<TextRow>& row) {
                             // Gives names such as Id85. Ids in the rows start at 0, so no minus
                             // sign can get into a test name, where it is not allowed.
                             return "Id" + std::to_string(row.param.id);
                         });

TEST(StringTableShape, OnlyTheUnusedIdsAreEmptyAndEveryTextIsAscii) {
    tLocalizer loc;
    const QList<int> empty = {1, 2, 3, 8, 57, 58, 96, 97, 98, 99, 104, 105, 106};
    for (int id = 0; id < leafrun::StringCount; ++id) {
        const QString text = loc.GetText(TextId{id});
        // Works in both directions: an id on the list that has gained a text fails, and so does
        // any other id that has lost its text.
        EXPECT_EQ(text.isEmpty(), empty.contains(id)) << "id " << id;
        for (QChar c : text) {
            // Printable ASCII only, from the space up to 0x7e; control characters and typographic
            // quotes or dashes would fail.
            EXPECT_TRUE(c.unicode() >= 0x20 && c.unicode() < 0x7f) << "id " << id;
        }
    }
    // Pins the size as a number, because the next test uses 118 as the first id past the end.
    EXPECT_EQ(leafrun::StringCount, 118);
}

TEST(StringTableShape, IdsOutsideTheTableGiveEmptyText) {
    tLocalizer loc;
    // -1 and 118 lie just outside the valid range of 0 to 117, and the two extremes would expose
    // index arithmetic that overflows. An id out of range gives an empty text, not an exception.
    EXPECT_TRUE(loc.GetText(TextId{-1}).isEmpty());
    EXPECT_TRUE(loc.GetText(TextId{118}).isEmpty());
    EXPECT_TRUE(loc.GetText(TextId{std::numeric_limits<std::int32_t>::min()}).isEmpty());
    EXPECT_TRUE(loc.GetText(TextId{std::numeric_limits<std::int32_t>::max()}).isEmpty());
}

TEST(LocalizerLifetime, OneProcessWideLocalizerReachedThroughTheGlobal) {
    // With nothing registered, localizerOrNull reports it with a null pointer, while localizer and
    // GetText throw.
    EXPECT_EQ(leafrun::localizerOrNull(), nullptr);
    EXPECT_THROW(leafrun::localizer(), std::logic_error);
    EXPECT_THROW(leafrun::GetText(TextId::Next), std::logic_error);
    {
        // Held in an inner block so that its destruction can be observed before the test goes on.
        auto loc = std::make_unique<tLocalizer>();
        EXPECT_EQ(loc->Language(), 0);
        EXPECT_EQ(leafrun::localizerOrNull(), loc.get());
        EXPECT_EQ(&leafrun::localizer(), loc.get());
        // The constructor itself must throw, so this object never exists and its destructor never
        // runs.
        EXPECT_THROW(tLocalizer second, std::logic_error);
        // The failed second one must not have unregistered the first.
        EXPECT_EQ(leafrun::localizerOrNull(), loc.get());
        EXPECT_EQ(leafrun::GetText(TextId::Next), QStringLiteral("Next"));
        EXPECT_EQ(loc->Language(), 0);
    }
    // Destroying the registered localizer has to clear the global pointer, which would otherwise
    // dangle.
    EXPECT_EQ(leafrun::localizerOrNull(), nullptr);
    // A new one may be created after the old one is gone.
    tLocalizer again;
    EXPECT_EQ(leafrun::localizerOrNull(), &again);
    EXPECT_EQ(again.Language(), 0);
}

// Qt shares the "&" accelerator convention, so texts go into captions as they
// are: "&&" shows one "&" and gives no accelerator, a single "&" marks one.
TEST(Accelerators, TableCaptionsWorkUnchangedInQt) {
    // The application refers to argc and argv for as long as it lives, so they are declared ahead
    // of it. It is in turn created before the QAction objects below.
    int argc = 1;
    char arg0[] = "leafrun_i18n_tests";
    char* argv[] = {arg0, nullptr};
    QGuiApplication app(argc, argv);
    tLocalizer loc;
    // The caption is "Create && close": the doubled sign yields no shortcut and is shown as a
    // single "&".
    EXPECT_TRUE(QKeySequence::mnemonic(loc.GetText(TextId::CreateAndClose)).isEmpty());
    EXPECT_EQ(QAction(loc.GetText(TextId::CreateAndClose)).iconText(),
              QStringLiteral("Create & close"));

    // The caption is "Line art (black &white)": the single sign marks the w, hence Alt+W.
    EXPECT_EQ(QKeySequence::mnemonic(loc.GetText(TextId::LineArt)),
              QKeySequence(Qt::ALT | Qt::Key_W));
    // An action without an icon text of its own derives it from the text with the marker removed,
    // so no "&" is left between the two words.
    EXPECT_EQ(QAction(loc.GetText(TextId::LineArt)).iconText(),
              QStringLiteral("Line art (black white)"));
}

// A pattern, its arguments in placeholder order counted from 0, and the full expected result.
struct FormatRow {
    const char* name;
    const char16_t* pattern;
    std::vector<leafrun::FormatArg> args;
    const char16_t* expected;
};

// FormatText is called with a braced list, whose length is fixed in the source, so the vector is
// unpacked by size. Three arguments are the limit: a longer vector would lose the rest, and a row
// needing more requires another case.
QString formatVector(const QString& pattern, const std::vector<leafrun::FormatArg>& a) {
    switch (a.size()) {
    case 0:
        return FormatText(pattern, {});
    case 1:
        return FormatText(pattern, {a[0]});
    case 2:
        return FormatText(pattern, {a[0], a[1]});
    default:
        return FormatText(pattern, {a[0], a[1], a[2]});
    }
}

void PrintTo(const FormatRow& row, std::ostream* os) {
    *os << row.name;
}

class FormatTextCases : public ::testing::TestWithParam<FormatRow> {};

TEST_P(FormatTextCases, Expands) {
    const FormatRow& row = GetParam();
    EXPECT_EQ(formatVector(QString::fromUtf16(row.pattern), row.args),
              QString::fromUtf16(row.expected));
}

// An s placeholder takes a string or an integer, and the type letter may be upper case. Patterns
// are read once from left to right: "%%%0:s%%" is an escaped percent sign, a placeholder and
// another escape, giving "%v%" for "v". Inserted text is not scanned again, so a file name
// containing "%1:s" comes out unchanged. Arguments may be repeated, taken out of order or left
// unused.
const FormatRow kFormats[] = {
    {"UpdateAvailable",
     u"%0:s (build %1:s) is available for download.",
     {QStringLiteral("2.0"), QStringLiteral("400")},
     u"2.0 (build 400) is available for download."},
    {"BuildAsInteger",
     u"%0:s (build %1:s) is available for download.",
     {QStringLiteral("2.0"), 400},
     u"2.0 (build 400) is available for download."},
    {"FilesSavedAndIgnored",
     u"%0:d file(s) were saved. %1:d file(s) were ignored.",
     {3, 0},
     u"3 file(s) were saved. 0 file(s) were ignored."},
    {"NegativeInteger", u"%0:d", {-12}, u"-12"},
    {"QuotedPlaceholder",
     u"The file \"%0:s\" already exists. Do you wish to overwrite it ?",
     {QStringLiteral("/tmp/a b.pdf")},
     u"The file \"/tmp/a b.pdf\" already exists. Do you wish to overwrite it ?"},
    {"ArgumentIsNotRescanned",
     u"The file %0:s was successfully saved.",
     {QStringLiteral("100%_%1:s_%%.pdf")},
     u"The file 100%_%1:s_%%.pdf was successfully saved."},
    {"Repeated", u"%0:s and again %0:s", {QStringLiteral("x")}, u"x and again x"},
    {"OutOfOrder", u"%1:s before %0:s", {QStringLiteral("a"), QStringLiteral("b")}, u"b before a"},
    {"UnusedArgument", u"only %1:s", {QStringLiteral("a"), QStringLiteral("b")}, u"only b"},
    {"PercentEscape", u"100%% of %0:d", {7}, u"100% of 7"},
    {"PercentEscapeBeforePlaceholder", u"%%%0:s%%", {QStringLiteral("v")}, u"%v%"},
    {"UpperCaseType", u"%0:S=%1:D", {QStringLiteral("n"), 5}, u"n=5"},
    {"NoPlaceholders", u"Scan another page ?", {}, u"Scan another page ?"},
    {"NonAsciiArgument",
     u"%0:s",
     {QString::fromUtf16(u"\u00e9t\u00e9 \U0001F600")},
     u"\u00e9t\u00e9 \U0001F600"},
};

INSTANTIATE_TEST_SUITE_P(Rows, FormatTextCases, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<FormatRow>& row) {
                             // The row's name becomes part of the test name, so it must be unique
                             // and made of letters and digits.
                             return std::string(row.param.name);
                         });

TEST(FormatTextCases, TenOrMoreArgumentsUseMultiDigitNumbers) {
    // All digits after the percent sign form one number: %10 picks the eleventh argument, "ten",
    // and %1 the second, 1. Reading one digit only would take %10 for %1 followed by a stray 0.
    const QString s = FormatText(QStringLiteral("%10:s|%1:s"),
                                 {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, QStringLiteral("ten")});
    EXPECT_EQ(s, QStringLiteral("ten|1"));
}

TEST(FormatTextCases, MalformedPatternsAreCallerErrors) {
    // The single argument handed to each bad pattern; with it only index 0 exists, which is what
    // makes "%1:s" an error.
    const QString a = QStringLiteral("a");
    // The rows cover a percent sign at the end, a missing number, colon or type, an unknown type,
    // a space or sign before the number, and an index past the arguments. "100% done" fails as
    // well: a literal percent sign has to be doubled.
    const struct {
        const char16_t* pattern;
    } bad[] = {
        {u"trailing %"}, {u"%s"},    {u"%d"},    {u"%0s"},  {u"%0:"},
        {u"%0:x"},       {u"% 0:s"}, {u"%-0:s"}, {u"%1:s"}, {u"100% done"},
    };
    for (const auto& row : bad) {
        EXPECT_THROW(FormatText(QString::fromUtf16(row.pattern), {a}), std::invalid_argument)
            << QString::fromUtf16(row.pattern).toStdString();
    }
    // The pattern itself is well formed here, but a d placeholder accepts no string.
    EXPECT_THROW(FormatText(QStringLiteral("%0:d"), {a}), std::invalid_argument);
    // Without arguments even index 0 is out of range.
    EXPECT_THROW(FormatText(QStringLiteral("%0:s"), {}), std::invalid_argument);
}

} // namespace
