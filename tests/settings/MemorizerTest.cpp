/*
 * Runs the settings store tMemorizer against a real registry text file in a private folder and
 * checks both what it returns and what reaches the disk. The tests go in through the store's typed
 * reads and writes, and imitate outside edits by using RegistryStore directly on the same file. A
 * read reports an absent or unsuitable value through LastReadMissed, which the next read
 * overwrites, so the flag has to be checked right after the read it belongs to. A hand-written
 * table of ids, sections, names and kinds drives several of the tests. The later tests cover how
 * often the file is parsed, failing writes, damaged files and the pointer to the shared store.
 */
#include "settings/uMemorizer.h"
#include "tests/common/ConfigHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using leafrun::RegistryRoot;
using leafrun::RegistryStore;
using leafrun::RegistryValue;
using leafrun::RegistryValueKind;
using leafrun::SettingKind;
using leafrun::SettingsWriteError;
namespace sid = leafrun::settingid;

// Spelled out here instead of being taken from tMemorizer::BasePath(), so that a changed path
// makes tests fail. FirstWriteCreatesTheSectionAndTheBasePath compares the two.
const QString kBase = QStringLiteral("\\Software\\Quillane\\Leafrun\\1.8");

// Joins with one backslash: "Scan" gives \Software\Quillane\Leafrun\1.8\Scan.
QString section(const char* name) {
    return kBase + u'\\' + QLatin1String(name);
}

// Each test gets a private XDG_CONFIG_HOME, so the stores' default file is
// <tmp>/leafrun/registry.txt.
class MemorizerTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without a usable
    // private folder.
    void SetUp() override { ASSERT_TRUE(m_config.isValid()); }
    QString filePath() const { return m_config.registryFile(); }

    // Stores a value the way a user or another program might, bypassing the
    // settings store.
    void putRaw(const char* sectionName, const char* valueName, const RegistryValue& v) {
        // A temporary store on the same file, separate from any tMemorizer the test holds. Tests
        // that call this with a tMemorizer alive rely on that object noticing the change.
        RegistryStore(filePath())
            .writeValue(RegistryRoot::CurrentUser, section(sectionName), QLatin1String(valueName),
                        v);
    }
    // Goes round tMemorizer, so a mistake made alike in its reads and its writes can't cancel
    // itself out. The result keeps the registry kind along with the data.
    std::optional<RegistryValue> getRaw(const char* sectionName, const char* valueName) const {
        return RegistryStore(filePath())
            .readValue(RegistryRoot::CurrentUser, section(sectionName), QLatin1String(valueName))
            .value;
    }

    // GoogleTest builds a new fixture object for each test, so no file carries over. A tMemorizer
    // local to a test body is destroyed before this member is.
    leafrun::testing::ConfigHome m_config;
};

// Written by hand, independent of the store's own definitions. Renumbering, moving or renaming a
// setting would cut users off from values already in their files, and shows up here as a failing
// row.
struct SettingRow {
    int id;
    const char* section;
    const char* name;
    SettingKind kind;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of its
// type. Without it a failing row would be printed as raw bytes.
void PrintTo(const SettingRow& row, std::ostream* os) {
    *os << row.name;
}

// Every setting id with where it lives and what it holds.
const SettingRow kSettingRows[] = {
    {0, "Scan", "ScanType", SettingKind::Integer},
    {1, "Scan", "ColorType", SettingKind::Integer},
    {2, "Scan", "ScanSize", SettingKind::Integer},
    {3, "Scan", "DPI", SettingKind::Float},
    {4, "Scan", "Brightness", SettingKind::Integer},
    {5, "Scan", "Contrast", SettingKind::Integer},
    {6, "Scan", "Source", SettingKind::Integer},
    {7, "Scan", "Inverse", SettingKind::Boolean},
    {8, "Output", "Format", SettingKind::Integer},
    {9, "Output", "PaperSize", SettingKind::Integer},
    {10, "Output", "Orientation", SettingKind::Integer},
    {11, "Output", "Compressed", SettingKind::Boolean},
    {12, "Output", "Individual", SettingKind::Boolean},
    {13, "Output", "Suffix", SettingKind::String},
    {14, "Output", "Filename", SettingKind::String},
    {15, "App", "Language", SettingKind::Integer},
    {16, "Option", "DisableOpen", SettingKind::Boolean},
    {17, "Option", "Progress", SettingKind::Boolean},
    {18, "Option", "Compatibility", SettingKind::Boolean},
    {19, "Option", "MemoryMode", SettingKind::Boolean},
    {20, "Option", "Probe", SettingKind::Boolean},
    {21, "App", "WindowWidth", SettingKind::Integer},
    {22, "App", "WindowHeight", SettingKind::Integer},
    {23, "App", "ImportFolder", SettingKind::String},
    {24, "App", "SessionFolder", SettingKind::String},
    {25, "App", "RecentSession1", SettingKind::String},
    {32, "App", "RecentSession8", SettingKind::String},
    {33, "Output", "PdfFileSize", SettingKind::Integer},
    {34, "Output", "PdfArchival", SettingKind::Boolean},
    {35, "Output", "Ocr", SettingKind::Boolean},
    {36, "Output", "OcrLanguages", SettingKind::String},
    {37, "Scan", "DeskewArriving", SettingKind::Boolean},
    {38, "Scan", "RemoveBordersArriving", SettingKind::Boolean},
    {39, "Scan", "FixOrientationArriving", SettingKind::Boolean},
};

// Reads `id` with the read operation of `kind`; returns whether it missed.
bool readMisses(tMemorizer& m, std::uint8_t id, SettingKind kind) {
    // The value read is dropped, since callers want only the flag. There is no default case, so a
    // compiler that warns about unhandled enumerators points here when a kind is added.
    switch (kind) {
    case SettingKind::Integer:
        m.ReadIntegerSetting(id);
        break;
    case SettingKind::Boolean:
        m.ReadBoolSetting(id);
        break;
    case SettingKind::String:
        m.ReadStringSetting(id);
        break;
    case SettingKind::Float:
        m.ReadFloatSetting(id);
        break;
    }
    // Reports on the read made just above; another read through m in between would replace the
    // answer.
    return m.LastReadMissed();
}

// Each row runs as its own test with its own empty folder, which the count of stored values in the
// test depends on.
class SettingIds : public MemorizerTest, public ::testing::WithParamInterface<SettingRow> {};

// Writes each setting through the store and finds it, with the expected kind
// of registry value, under the expected section and name.
TEST_P(SettingIds, WriteLandsInItsSectionUnderItsNameWithItsKind) {
    const SettingRow& row = GetParam();
    const auto id = static_cast<std::uint8_t>(row.id);
    const leafrun::SettingDefinition* def = leafrun::findSetting(id);
    // Has to be fatal, because def is dereferenced next.
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->kind, row.kind);

    tMemorizer m;
    std::optional<RegistryValue> expected;
    switch (row.kind) {
    case SettingKind::Integer:
        // A negative number shows that the sign survives. -7 is stored as its two's complement
        // bits: 4294967296 - 7 = 4294967289 = 0xfffffff9.
        m.WriteIntegerSetting(id, -7);
        expected = RegistryValue::fromDword(0xfffffff9u);
        break;
    case SettingKind::Boolean:
        m.WriteBoolSetting(id, true);
        expected = RegistryValue::fromDword(1);
        break;
    case SettingKind::String:
        m.WriteStringSetting(id, QStringLiteral("text"));
        expected = RegistryValue::fromSz(QStringLiteral("text"));
        break;
    case SettingKind::Float:
        m.WriteFloatSetting(id, 300.0);
        // 300.0 is 1.171875 times 2 to the power 8, so its exponent field is 1023 + 8 = 0x407 and
        // its bits are 0x4072c00000000000. Stored lowest byte first, that is 00 00 00 00 00 c0 72
        // 40.
        expected = RegistryValue::fromBinary(QByteArray::fromHex("0000000000c07240"));
        break;
    }
    EXPECT_EQ(getRaw(row.section, row.name), expected);

    // Exactly one value was written, so no other id shares this slot.
    const QString text = [&] {
        // A file that can't be opened gives an empty text, and the count below then fails with 0
        // instead of 1.
        QFile f(filePath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }();
    // A value line starts with the quoted name and an equals sign, so a quote followed by = marks
    // one value. Section headers don't contain that pair, nor does the string written above.
    EXPECT_EQ(text.count(QStringLiteral("\"=")), 1) << text.toStdString();

    // Every other kind's operation ignores this id: writes add nothing, reads miss.
    for (SettingKind other :
         {SettingKind::Integer, SettingKind::Boolean, SettingKind::String, SettingKind::Float}) {
        // The row's own kind would hit, as its value has just been written.
        if (other == row.kind) {
            continue;
        }
        // The value is present in the file, so a miss here can only come from the kind.
        EXPECT_TRUE(readMisses(m, id, other)) << "kind " << static_cast<int>(other);
    }
    // All four writes should be ignored. The one whose kind matches the row would succeed with id,
    // so it gets sid::Count, which belongs to no setting. For a Boolean row, WriteBoolSetting gets
    // sid::Count and the other three get id.
    m.WriteIntegerSetting(row.kind == SettingKind::Integer ? sid::Count : id, 1);
    m.WriteBoolSetting(row.kind == SettingKind::Boolean ? sid::Count : id, true);
    m.WriteStringSetting(row.kind == SettingKind::String ? sid::Count : id, QStringLiteral("x"));
    m.WriteFloatSetting(row.kind == SettingKind::Float ? sid::Count : id, 1.0);
    EXPECT_EQ(getRaw(row.section, row.name), expected);
    QFile f(filePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The whole file is compared, because a stray value in some other section would not show in
    // getRaw for this one slot.
    EXPECT_EQ(QString::fromUtf8(f.readAll()), text);
}

INSTANTIATE_TEST_SUITE_P(All, SettingIds, ::testing::ValuesIn(kSettingRows),
                         [](const ::testing::TestParamInfo<SettingRow>& row) {
                             // GoogleTest needs each name in a suite to be unique. The value names
                             // are, even across sections; a new setting that reuses a name in
                             // another section would need a different scheme here.
                             return std::string(row.param.name);
                         });

TEST_F(MemorizerTest, FirstRunEveryReadMissesAndNothingIsCreated) {
    tMemorizer m;
    for (const SettingRow& row : kSettingRows) {
        const auto id = static_cast<std::uint8_t>(row.id);
        switch (row.kind) {
        case SettingKind::Integer:
            // -1, false and the empty string are what a missed read returns. They are also legal
            // stored values, so callers need the flag to tell the cases apart.
            EXPECT_EQ(m.ReadIntegerSetting(id), -1);
            break;
        case SettingKind::Boolean:
            EXPECT_FALSE(m.ReadBoolSetting(id));
            break;
        case SettingKind::String:
            EXPECT_TRUE(m.ReadStringSetting(id).isEmpty());
            break;
        case SettingKind::Float:
            // No particular result is required of a missed float read, only that the flag is set.
            m.ReadFloatSetting(id);
            break;
        }
        EXPECT_TRUE(m.LastReadMissed()) << row.name;
    }
    // Looks for the folder and not just the file, so a read that merely created the directory
    // would fail as well.
    EXPECT_FALSE(QFileInfo::exists(m_config.folder() + QStringLiteral("/leafrun")));
}

TEST_F(MemorizerTest, ValuesRoundTripForEveryKind) {
    tMemorizer m;
    // Covers both ends of the 32-bit range, and -1, which a miss returns too and which only the
    // flag marks as a real value.
    for (std::int32_t v : {0, 1, -1, 1234, std::numeric_limits<std::int32_t>::min(),
                           std::numeric_limits<std::int32_t>::max()}) {
        m.WriteIntegerSetting(sid::WindowWidth, v);
        EXPECT_EQ(m.ReadIntegerSetting(sid::WindowWidth), v);
        EXPECT_FALSE(m.LastReadMissed());
    }
    for (bool v : {true, false}) {
        m.WriteBoolSetting(sid::Inverse, v);
        EXPECT_EQ(m.ReadBoolSetting(sid::Inverse), v);
        EXPECT_FALSE(m.LastReadMissed());
    }
    // The second string holds characters that mean something in the file's own syntax: an equals
    // sign, a line break, quotes and a backslash. Unless they are escaped, the value would spill
    // over its line or end early. The accented letter checks text beyond ASCII.
    for (const QString& v :
         {QStringLiteral("/home/u/scans/letter.pdf"), QString::fromUtf16(u"a=b\n\"c\"\\ \u00e9")}) {
        m.WriteStringSetting(sid::Filename, v);
        EXPECT_EQ(m.ReadStringSetting(sid::Filename), v);
        EXPECT_FALSE(m.LastReadMissed());
    }
    // Exact comparison is right here, because a float is stored as its eight bytes and not as
    // decimal text. 0.1 has no exact binary form, and the smallest denormal would be lost by
    // rounding.
    for (double v : {300.0, 0.1, -2.5, 1e300, std::numeric_limits<double>::denorm_min()}) {
        m.WriteFloatSetting(sid::DPI, v);
        EXPECT_EQ(m.ReadFloatSetting(sid::DPI), v);
        EXPECT_FALSE(m.LastReadMissed());
    }
}

TEST_F(MemorizerTest, FirstWriteCreatesTheSectionAndTheBasePath) {
    tMemorizer m;
    const RegistryStore& reg = m.registry();
    EXPECT_FALSE(reg.keyExists(RegistryRoot::CurrentUser, kBase));
    // One write has to make the whole chain of keys above the value. A section that nothing was
    // written to stays absent, which matters because string reads treat a missing section and a
    // missing value differently.
    m.WriteIntegerSetting(sid::Brightness, 10);
    EXPECT_TRUE(reg.keyExists(RegistryRoot::CurrentUser, QStringLiteral("\\Software\\Quillane")));
    EXPECT_TRUE(reg.keyExists(RegistryRoot::CurrentUser, kBase));
    EXPECT_TRUE(reg.keyExists(RegistryRoot::CurrentUser, section("Scan")));
    EXPECT_FALSE(reg.keyExists(RegistryRoot::CurrentUser, section("Output")));
    EXPECT_EQ(tMemorizer::BasePath(), kBase);
}

// One value put into the file by hand and one read made afterwards. section, valueName and stored
// say what goes in; id and kind say what is read. The two may differ on purpose: some rows store
// an unrelated value only to make a section exist.
struct MissRow {
    const char* name;
    const char* section;
    const char* valueName;
    RegistryValue stored;
    std::uint8_t id;
    SettingKind kind;
    bool misses;
};

void PrintTo(const MissRow& row, std::ostream* os) {
    *os << row.name;
}

// The rules behind the rows: the stored type has to suit the kind, and a float needs exactly eight
// bytes. An absent integer, Boolean or float is a miss. An absent string is a miss only if its
// whole section is missing; if the section exists, the read counts as a hit.
class MissRules : public MemorizerTest, public ::testing::WithParamInterface<MissRow> {};

TEST_P(MissRules, HandStoredValue) {
    const MissRow& row = GetParam();
    putRaw(row.section, row.valueName, row.stored);
    tMemorizer m;
    EXPECT_EQ(readMisses(m, row.id, row.kind), row.misses);
}

// BooleanAbsentFromExistingSection and StringAbsentFromExistingSection store the same thing,
// Format = 1 under Output. Reading Compressed then misses, while reading Filename does not.
// IdOfAnotherKind stores eight bytes, which would do for a float, so its miss comes from asking
// for DPI as an integer.
INSTANTIATE_TEST_SUITE_P(
    Rows, MissRules,
    ::testing::Values(
        MissRow{"DwordUnderFloat", "Scan", "DPI", RegistryValue::fromDword(300), sid::DPI,
                SettingKind::Float, true},
        MissRow{"FourBytesUnderFloat", "Scan", "DPI",
                RegistryValue::fromBinary(QByteArray(4, '\0')), sid::DPI, SettingKind::Float, true},
        MissRow{"NineBytesUnderFloat", "Scan", "DPI",
                RegistryValue::fromBinary(QByteArray(9, '\0')), sid::DPI, SettingKind::Float, true},
        MissRow{"TextUnderFloat", "Scan", "DPI", RegistryValue::fromSz(QStringLiteral("300")),
                sid::DPI, SettingKind::Float, true},
        MissRow{"TextUnderInteger", "Scan", "ScanType", RegistryValue::fromSz(QStringLiteral("1")),
                sid::ScanType, SettingKind::Integer, true},
        MissRow{"BinaryUnderInteger", "Scan", "ScanType",
                RegistryValue::fromBinary(QByteArray(4, '\1')), sid::ScanType, SettingKind::Integer,
                true},
        MissRow{"TextUnderBoolean", "Output", "Compressed",
                RegistryValue::fromSz(QStringLiteral("1")), sid::Compressed, SettingKind::Boolean,
                true},
        MissRow{"DwordUnderString", "Output", "Filename", RegistryValue::fromDword(1),
                sid::Filename, SettingKind::String, true},
        MissRow{"BinaryUnderString", "Output", "Filename", RegistryValue::fromBinary(QByteArray()),
                sid::Filename, SettingKind::String, true},
        MissRow{"EmptyTextUnderString", "Output", "Filename", RegistryValue::fromSz(QString()),
                sid::Filename, SettingKind::String, false},
        MissRow{"ExpandTextUnderString", "Output", "Suffix",
                RegistryValue::fromExpandSz(QStringLiteral("_p")), sid::Suffix, SettingKind::String,
                false},
        MissRow{"BooleanAbsentFromExistingSection", "Output", "Format", RegistryValue::fromDword(1),
                sid::Compressed, SettingKind::Boolean, true},
        MissRow{"IntegerAbsentFromExistingSection", "Output", "Compressed",
                RegistryValue::fromDword(1), sid::Format, SettingKind::Integer, true},
        MissRow{"StringAbsentFromExistingSection", "Output", "Format", RegistryValue::fromDword(1),
                sid::Filename, SettingKind::String, false},
        MissRow{"StringInMissingSection", "Scan", "ScanType", RegistryValue::fromDword(1),
                sid::Filename, SettingKind::String, true},
        MissRow{"OtherLetterCase", "output", "papersize", RegistryValue::fromDword(2),
                sid::PaperSize, SettingKind::Integer, false},
        MissRow{"IdOfAnotherKind", "Scan", "DPI", RegistryValue::fromBinary(QByteArray(8, '\0')),
                sid::DPI, SettingKind::Integer, true},
        MissRow{"IdAboveTheTable", "Scan", "DPI", RegistryValue::fromDword(1), sid::Count,
                SettingKind::Integer, true}),
    [](const ::testing::TestParamInfo<MissRow>& row) { return std::string(row.param.name); });

TEST_F(MemorizerTest, ReadResultsFollowTheStoredValue) {
    putRaw("Output", "Compressed", RegistryValue::fromDword(5));
    // Section and value names are matched without regard to letter case, as in the Windows
    // registry, so this is found through the setting's own spelling, Output and PaperSize.
    putRaw("output", "PAPERSIZE", RegistryValue::fromDword(2));
    putRaw("Output", "Suffix", RegistryValue::fromExpandSz(QStringLiteral("%USERNAME%_p")));
    // All 32 bits set read as a signed integer give -1, the same number that a miss returns.
    putRaw("Scan", "Source", RegistryValue::fromDword(0xffffffffu));
    tMemorizer m;
    EXPECT_TRUE(m.ReadBoolSetting(sid::Compressed)); // any non-zero DWORD is true
    EXPECT_EQ(m.ReadIntegerSetting(sid::PaperSize), 2);
    EXPECT_EQ(m.ReadStringSetting(sid::Suffix), QStringLiteral("%USERNAME%_p")); // not expanded
    EXPECT_EQ(m.ReadIntegerSetting(sid::Source), -1);
    EXPECT_FALSE(m.LastReadMissed()); // a stored -1 is a hit, not a miss

    // A write under another letter case and kind replaces the value in place.
    putRaw("Scan", "scantype", RegistryValue::fromSz(QStringLiteral("old")));
    m.WriteIntegerSetting(sid::ScanType, 1);
    // A third spelling finds the new DWORD, so the old text is gone and not left beside it.
    EXPECT_EQ(getRaw("Scan", "SCANTYPE"), RegistryValue::fromDword(1));
    EXPECT_EQ(m.ReadIntegerSetting(sid::ScanType), 1);
}

TEST_F(MemorizerTest, EveryReadSetsTheMissFlagAndWritesLeaveIt) {
    tMemorizer m;
    m.WriteIntegerSetting(sid::Format, 2);
    m.ReadIntegerSetting(sid::Format);
    EXPECT_FALSE(m.LastReadMissed());
    // The Output section exists by now, yet an absent Boolean still misses; the string read
    // further down behaves differently.
    m.ReadBoolSetting(sid::Individual);
    EXPECT_TRUE(m.LastReadMissed());
    // The flag still describes the read before this write. Code that reads, writes a default and
    // then checks the flag gets the answer for its read.
    m.WriteBoolSetting(sid::Individual, false);
    EXPECT_TRUE(m.LastReadMissed());
    // The result is the same false as before the write; only the flag shows that it is now a
    // stored value.
    EXPECT_FALSE(m.ReadBoolSetting(sid::Individual));
    EXPECT_FALSE(m.LastReadMissed());
    m.ReadStringSetting(sid::Filename); // absent from an existing section
    EXPECT_FALSE(m.LastReadMissed());
    m.ReadFloatSetting(sid::DPI);
    EXPECT_TRUE(m.LastReadMissed());
}

TEST_F(MemorizerTest, TwoStoresAlwaysAgree) {
    tMemorizer shared;
    tMemorizer controllers;
    // Reading before anything is stored matters: a store that remembered this miss would give the
    // wrong answer after the write below.
    controllers.ReadBoolSetting(sid::Probe);
    EXPECT_TRUE(controllers.LastReadMissed());
    shared.WriteBoolSetting(sid::Probe, true);
    EXPECT_TRUE(controllers.ReadBoolSetting(sid::Probe));
    controllers.WriteBoolSetting(sid::Probe, false);
    EXPECT_FALSE(shared.ReadBoolSetting(sid::Probe));
    EXPECT_FALSE(shared.LastReadMissed());

    // So does a write through any other registry object in the process.
    putRaw("Option", "Probe", RegistryValue::fromDword(1));
    EXPECT_TRUE(shared.ReadBoolSetting(sid::Probe));
}

// Start-up reads every setting, some twice, through both stores: the file is
// parsed once for all of them, and our own writes do not make it parse again.
TEST_F(MemorizerTest, ReadingEverySettingParsesTheFileOnce) {
    putRaw("App", "WindowWidth", RegistryValue::fromDword(800));
    putRaw("Scan", "DPI", RegistryValue::fromBinary(QByteArray::fromHex("0000000000c07240")));
    tMemorizer shared;
    tMemorizer controllers;
    // The counter is shared by the whole process and other tests raise it too, so only the
    // difference means anything. It is taken after the two putRaw calls to leave their own file
    // access out.
    const std::uint64_t before = RegistryStore::fileParseCount();
    // Two stores times 34 rows make 68 reads, and the two checks below add two more, all served by
    // a single parse.
    for (tMemorizer* m : {&shared, &controllers}) {
        for (const SettingRow& row : kSettingRows) {
            readMisses(*m, static_cast<std::uint8_t>(row.id), row.kind);
        }
    }
    EXPECT_EQ(shared.ReadIntegerSetting(sid::WindowWidth), 800);
    EXPECT_EQ(controllers.ReadFloatSetting(sid::DPI), 300.0);
    EXPECT_EQ(RegistryStore::fileParseCount() - before, 1u);

    // Later reads of either store see our writes, which reach the file.
    shared.WriteIntegerSetting(sid::WindowWidth, 1024);
    controllers.WriteBoolSetting(sid::Probe, true);
    EXPECT_EQ(controllers.ReadIntegerSetting(sid::WindowWidth), 1024);
    EXPECT_TRUE(shared.ReadBoolSetting(sid::Probe));
    EXPECT_FALSE(shared.LastReadMissed());
    EXPECT_EQ(shared.ReadFloatSetting(sid::DPI), 300.0);
    EXPECT_EQ(RegistryStore::fileParseCount() - before, 1u);
    // Opens the file directly, since a store could answer from memory without the value ever
    // having reached the disk.
    QFile f(filePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // Numbers stand in the file in decimal, unlike in Windows .reg files, where 1024 would be
    // dword:00000400.
    EXPECT_TRUE(text.contains(QStringLiteral("\"WindowWidth\"=dword:1024"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("\"Probe\"=dword:1"))) << qPrintable(text);
}

// Each way a write can fail; the message names the value and the settings
// file the user can look at, never a registry path.
struct FailedWriteRow {
    const char* name;
    // Prepares the failure in the private config folder.
    void (*prepare)(const QString& configDir, const QString& file);
    const char* reason; // part of the message that says why
};

void PrintTo(const FailedWriteRow& row, std::ostream* os) {
    *os << row.name;
}

class FailedWrite : public MemorizerTest, public ::testing::WithParamInterface<FailedWriteRow> {};

TEST_P(FailedWrite, NamesTheValueAndTheSettingsFile) {
    tMemorizer m;
    // Makes the folder and the file, which the prepare functions then replace, lock or damage.
    // Without this write, removing them would fail.
    m.WriteIntegerSetting(sid::Contrast, 3);
    // An ASSERT that fails inside prepare leaves only that function. The test goes on, already
    // marked as failed.
    GetParam().prepare(m_config.folder(), filePath());
    try {
        m.WriteFloatSetting(sid::DPI, 150.0);
        // Returns from the test, so the check after the catch block runs only when the first write
        // has failed as expected.
        FAIL() << "no error raised";
    } catch (const SettingsWriteError& e) {
        const QString msg = e.message();
        EXPECT_TRUE(msg.contains(QStringLiteral("\"DPI\""))) << e.what();
        EXPECT_TRUE(msg.contains(QStringLiteral("\"Scan\""))) << e.what();
        EXPECT_TRUE(msg.contains(QDir::toNativeSeparators(filePath()))) << e.what();
        EXPECT_TRUE(msg.contains(QLatin1String(GetParam().reason))) << e.what();
        EXPECT_FALSE(msg.contains(QStringLiteral("HKEY"))) << e.what();
        EXPECT_FALSE(msg.contains(QStringLiteral("Software\\"))) << e.what();
    }
    // It is a std::runtime_error for the general error guard as well.
    EXPECT_THROW(m.WriteBoolSetting(sid::Probe, true), std::runtime_error);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, FailedWrite,
    ::testing::Values(
        FailedWriteRow{"FolderIsAFile",
                       [](const QString& dir, const QString&) {
                           // The directory has to go first, because a file can't take the name of
                           // an existing one. With a plain file in its place, the folder can't be
                           // made again.
                           ASSERT_TRUE(QDir(dir + QStringLiteral("/leafrun")).removeRecursively());
                           QFile blocker(dir + QStringLiteral("/leafrun"));
                           ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
                       },
                       "cannot be created"},
        FailedWriteRow{"FileIsAFolder",
                       [](const QString&, const QString& file) {
                           // A directory under the file's name exists, but can't be opened and
                           // read as a file.
                           ASSERT_TRUE(QFile::remove(file));
                           ASSERT_TRUE(QDir().mkpath(file));
                       },
                       "cannot be read"},
        FailedWriteRow{"FileIsReadOnly",
                       [](const QString&, const QString& file) {
                           // Only the file loses its write permission; the folder stays writable.
                           // Replacing the file by renaming another over it would still work on
                           // Unix, so the refusal has to come from the file's own permissions.
                           ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner));
                       },
                       "read-only"},
        FailedWriteRow{"FileIsDamaged",
                       [](const QString&, const QString& file) {
                           // Appending keeps the valid content, so one bad line at the end has to
                           // be enough for a refusal. The file is closed when the lambda returns,
                           // before the test writes again.
                           QFile f(file);
                           ASSERT_TRUE(f.open(QIODevice::Append));
                           f.write("garbage line\n");
                       },
                       "damaged"}),
    [](const ::testing::TestParamInfo<FailedWriteRow>& row) {
        return std::string(row.param.name);
    });

TEST_F(MemorizerTest, DamagedFileMissesOnReadAndIsKeptOnWrite) {
    // The Language line is valid and holds 0. A reader that took whatever it could would return 0,
    // so the -1 expected below shows that one bad line makes the whole file count as unreadable.
    const QByteArray damaged = "[HKEY_CURRENT_USER\\Software\\Quillane\\Leafrun\\1.8\\App]\n"
                               "\"Language\"=dword:0\n"
                               "garbage line\n";
    // Nothing has been written through a store yet, and QFile does not create missing directories.
    QDir().mkpath(QFileInfo(filePath()).absolutePath());
    {
        // The enclosing block closes the file, so the text is on disk before the store looks at
        // it.
        QFile f(filePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(damaged);
    }
    tMemorizer m;
    EXPECT_EQ(m.ReadIntegerSetting(sid::Language), -1);
    EXPECT_TRUE(m.LastReadMissed());
    try {
        m.WriteIntegerSetting(sid::Language, 0);
        FAIL() << "no error raised";
    } catch (const SettingsWriteError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(filePath())) << e.what();
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("\"Language\"")))
            << e.what();
    }
    QFile f(filePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compares bytes, so even a write that kept the bad line but changed the layout of the others
    // would fail.
    EXPECT_EQ(f.readAll(), damaged);
}

TEST_F(MemorizerTest, StoreAtAnExplicitFileIgnoresTheEnvironment) {
    // The folder "elsewhere" does not exist yet, so the first write has to create it.
    const QString other = m_config.folder() + QStringLiteral("/elsewhere/registry.txt");
    tMemorizer m(other);
    m.WriteIntegerSetting(sid::WindowHeight, 600);
    EXPECT_TRUE(QFileInfo::exists(other));
    EXPECT_FALSE(QFileInfo::exists(filePath()));
    // A second object on the same path finds the value, so it is not known to m alone.
    EXPECT_EQ(tMemorizer(other).ReadIntegerSetting(sid::WindowHeight), 600);
}

TEST_F(MemorizerTest, SharedStoreIsRegisteredByItsOwner) {
    // The pointer is shared by the whole process, so this also fails if an earlier test left its
    // store registered.
    EXPECT_EQ(leafrun::sharedMemorizer(), nullptr);
    {
        tMemorizer m;
        leafrun::setSharedMemorizer(&m);
        EXPECT_EQ(leafrun::sharedMemorizer(), &m);
        // Only the address is registered, so the owner has to clear it before the store is
        // destroyed; otherwise sharedMemorizer() would return a dangling pointer.
        leafrun::setSharedMemorizer(nullptr);
    }
    EXPECT_EQ(leafrun::sharedMemorizer(), nullptr);
}

} // namespace
