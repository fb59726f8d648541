/*
 * Checks a store that keeps registry-style keys and typed values in a plain text file, working
 * through its public calls and the raw bytes on disk. The shared fixture gives each test its own
 * configuration folder, so a store built without a path lands there. Some tests write through one
 * store and read through another or inspect the file text; others place a hand-made, damaged or
 * blocked file first and then see how reads and writes respond. Stores alive on the same file
 * share contents already read, so the lifetime of each store object decides whether a read reaches
 * the disk. Reads report trouble as "not found", while writes raise RegistryError and leave what
 * is on disk alone.
 */
#include "platform/registry/RegistryStore.h"
#include "tests/common/ConfigHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using leafrun::RegistryError;
using leafrun::RegistryRoot;
using leafrun::RegistryStore;
using leafrun::RegistryValue;
using leafrun::RegistryValueKind;

// The text file spells this root as HKEY_CURRENT_USER, in any letter case.
constexpr RegistryRoot HKCU = RegistryRoot::CurrentUser;

// A literal that may hold NUL characters.
template <std::size_t N> QString text16(const char16_t (&s)[N]) {
    return QString::fromUtf16(s, static_cast<qsizetype>(N - 1));
}

// A file that cannot be opened gives the same empty array as an empty one, so compare the result
// with non-empty content when the file's presence matters.
QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    return f.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    // The application folder does not exist in a new configuration home, so it has to be made
    // before the file can be opened.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // ASSERT_ macros return from the enclosing function and so need it to return void. A failure
    // here leaves only this helper: the calling test is marked failed but carries on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The write is buffered; the bytes are sure to be in the file only once f is destroyed on
    // return, which is before the caller builds or queries a store.
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Points XDG_CONFIG_HOME at a private temporary folder for each test.
class RegistryTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no store is used without a valid
    // temporary folder.
    void SetUp() override { ASSERT_TRUE(m_config.isValid()); }
    QString configDir() const { return m_config.folder() + QStringLiteral("/leafrun"); }
    QString filePath() const { return m_config.registryFile(); }

    // gtest builds a new fixture object for each test, so this member is in place before the test
    // body creates its first store.
    leafrun::testing::ConfigHome m_config;
};

// The leading backslash is optional: other tests reach keys on this same path without it. Each
// doubled backslash is a single one in the string.
const QString kScan = QStringLiteral("\\Software\\Quillane\\Leafrun\\1.8\\Scan");

TEST_F(RegistryTest, DefaultFileFollowsXdgConfigHome) {
    EXPECT_EQ(RegistryStore::defaultFilePath(), filePath());
    EXPECT_EQ(RegistryStore().filePath(), filePath());

    // A relative XDG_CONFIG_HOME is ignored, as the XDG rules say.
    qputenv("XDG_CONFIG_HOME", "relative/dir");
    // From here on filePath() no longer matches the default. Only the static path lookup is used,
    // and no store is built while the variable points away from the temporary folder. The changed
    // answer also shows that the variable is looked up again on a later call.
    EXPECT_EQ(RegistryStore::defaultFilePath(),
              QDir::homePath() + QStringLiteral("/.config/leafrun/registry.txt"));
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(RegistryStore::defaultFilePath(),
              QDir::homePath() + QStringLiteral("/.config/leafrun/registry.txt"));
}

TEST_F(RegistryTest, ReadsOnAMissingFileFindNothingAndCreateNothing) {
    RegistryStore store;
    const auto r = store.readValue(HKCU, kScan, QStringLiteral("ScanType"));
    EXPECT_FALSE(r.keyFound);
    EXPECT_FALSE(r.value.has_value());
    EXPECT_FALSE(store.keyExists(HKCU, QStringLiteral("\\Software")));
    EXPECT_TRUE(store.keyExists(HKCU, QString())); // the root is always there
    // Checks the folder and not just the file, since a read must not prepare the place for a later
    // write either.
    EXPECT_FALSE(QFileInfo::exists(configDir()));
}

// The name becomes the suffix of the test's name, so it has to be unique within the table and made
// of letters and digits.
struct RoundTripRow {
    const char* name;
    RegistryValue value;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of the row type.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const RoundTripRow& row, std::ostream* os) {
    *os << row.name;
}

class RegistryRoundTrip : public RegistryTest,
                          public ::testing::WithParamInterface<RoundTripRow> {};

TEST_P(RegistryRoundTrip, ValueReadsBackAsWritten) {
    const RegistryValue& value = GetParam().value;
    {
        // The writer must be gone before the reader is built. If both were alive the reader could
        // be served from shared memory, and the text form of the value would go untested.
        RegistryStore writer;
        writer.writeValue(HKCU, kScan, QStringLiteral("V"), value);
    }
    RegistryStore reader;
    const auto r = reader.readValue(HKCU, kScan, QStringLiteral("V"));
    EXPECT_TRUE(r.keyFound);
    ASSERT_TRUE(r.value.has_value());
    EXPECT_EQ(*r.value, value);
}

// Gathers the characters that mean something in the file format (quote, backslash, equals,
// brackets, both comment signs, line ends), text outside ASCII and outside the 16-bit range, and a
// final space that trimming would lose.
const QString kAwkward = QString::fromUtf16(
    u"line1\nline2\r\n\ttab \"quoted\" back\\slash a=b [x] #; \u00e9\u4e2d \U0001F600 end ");

// The dword rows sit at the edges of the unsigned 32-bit range, where signed handling would show.
// A lone surrogate has no valid UTF-8 form, so it cannot be stored as it is. The percent and
// dollar names must come back letter for letter, not replaced by the environment.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RegistryRoundTrip,
    ::testing::Values(RoundTripRow{"DwordZero", RegistryValue::fromDword(0)},
                      RoundTripRow{"DwordMax", RegistryValue::fromDword(0xffffffffu)},
                      RoundTripRow{"DwordSignBit", RegistryValue::fromDword(0x80000000u)},
                      RoundTripRow{"SzEmpty", RegistryValue::fromSz(QString())},
                      RoundTripRow{"SzAwkward", RegistryValue::fromSz(kAwkward)},
                      RoundTripRow{"SzControlCharacters",
                                   RegistryValue::fromSz(text16(u"a\u0000b\u0001c\u001fd\u007fe"))},
                      RoundTripRow{"SzLoneSurrogate", RegistryValue::fromSz(QString(QChar(0xd800)) +
                                                                            QStringLiteral("x"))},
                      RoundTripRow{"ExpandSzNotExpanded",
                                   RegistryValue::fromExpandSz(QStringLiteral("%HOME%/x $HOME"))},
                      RoundTripRow{"BinaryEmpty", RegistryValue::fromBinary(QByteArray())},
                      RoundTripRow{"BinaryAllBytes", RegistryValue::fromBinary([] {
                                       QByteArray b;
                                       // The counter is an int because a byte-sized one would wrap
                                       // and never reach 256. The cast keeps the bit pattern, so
                                       // 128 to 255 survive even where char is signed.
                                       for (int i = 0; i < 256; ++i) {
                                           b.append(static_cast<char>(i));
                                       }
                                       return b;
                                   }())}),
    [](const ::testing::TestParamInfo<RoundTripRow>& row) { return std::string(row.param.name); });

TEST_F(RegistryTest, FileIsReadableTextWithTheHierarchyAndKinds) {
    RegistryStore store;
    store.writeValue(HKCU, kScan, QStringLiteral("ScanType"), RegistryValue::fromDword(1));
    // Written after ScanType although it sorts before it, so the text expected below also pins
    // that values stay in the order they were first written.
    store.writeValue(HKCU, kScan, QStringLiteral("DPI"),
                     RegistryValue::fromBinary(QByteArray::fromHex("0000000000c07240")));
    store.writeValue(HKCU, QStringLiteral("\\Software\\Quillane\\Leafrun\\1.8\\Output"),
                     QStringLiteral("Filename"), RegistryValue::fromSz(QStringLiteral("a\"b\nc")));

    const QString text = QString::fromUtf8(readAll(filePath()));
    // The newline at the start of the pattern requires the header to begin a line of its own.
    // Header and both values are matched as one run, so nothing may come between them.
    EXPECT_TRUE(text.contains(
        QStringLiteral("\n[HKEY_CURRENT_USER\\Software\\Quillane\\Leafrun\\1.8\\Scan]\n"
                       "\"ScanType\"=dword:1\n"
                       "\"DPI\"=binary:00 00 00 00 00 c0 72 40\n")))
        << text.toStdString();
    // The quote and the line break inside the text are escaped, which keeps one value on one line:
    // a"b, newline, c is stored as a\"b\nc.
    EXPECT_TRUE(text.contains(
        QStringLiteral("\n[HKEY_CURRENT_USER\\Software\\Quillane\\Leafrun\\1.8\\Output]\n"
                       "\"Filename\"=sz:\"a\\\"b\\nc\"\n")))
        << text.toStdString();
}

TEST_F(RegistryTest, HandWrittenFileIsUnderstood) {
    // Mixes what a person may type: CRLF and LF ends, both comment signs, a blank line,
    // indentation, spaces around the separators, and other letter case in root, keys, names and
    // kinds. It is written before the store exists so that the first read sees it.
    writeAll(filePath(), "# written by hand\r\n"
                         "; another comment\n"
                         "\n"
                         "[hkey_current_user\\SOFTWARE\\quillane\\LEAFRUN\\1.8\\scan]\r\n"
                         "  \"scantype\" = dword: 2\n"
                         "\"Neg\"=dword:-1\n"
                         "\"Bin\"=binary:01,02, 0A\n"
                         "\"Txt\"=EXPAND_SZ: \"x\\u0041\"  \n"
                         "[HKEY_CURRENT_USER\\Software\\Quillane\\Leafrun\\1.8\\Empty]\n");
    RegistryStore store;
    auto r = store.readValue(HKCU, kScan, QStringLiteral("ScanType"));
    ASSERT_TRUE(r.value.has_value());
    EXPECT_EQ(*r.value, RegistryValue::fromDword(2));
    r = store.readValue(HKCU, kScan, QStringLiteral("neg"));
    ASSERT_TRUE(r.value.has_value());
    // A negative number is taken modulo 2^32, so -1 becomes 4294967295.
    EXPECT_EQ(r.value->dword, 0xffffffffu);
    r = store.readValue(HKCU, kScan, QStringLiteral("BIN"));
    ASSERT_TRUE(r.value.has_value());
    // Commas and spaces both separate bytes, alone or together, and hex digits may be upper case:
    // "01,02, 0A" is three bytes.
    EXPECT_EQ(r.value->binary, QByteArray::fromHex("01020a"));
    r = store.readValue(HKCU, kScan, QStringLiteral("txt"));
    ASSERT_TRUE(r.value.has_value());
    EXPECT_EQ(*r.value, RegistryValue::fromExpandSz(QStringLiteral("xA")));

    // A key with no values exists; its parents exist; a sibling does not.
    r = store.readValue(HKCU, QStringLiteral("\\Software\\Quillane\\Leafrun\\1.8\\Empty"),
                        QStringLiteral("X"));
    EXPECT_TRUE(r.keyFound);
    EXPECT_FALSE(r.value.has_value());
    // No header in the file names this path; it exists only because deeper keys do.
    EXPECT_TRUE(store.keyExists(HKCU, QStringLiteral("Software\\Quillane")));
    // "Sc" is the beginning of "scan", so this fails if keys are matched by text prefix instead of
    // by whole names.
    EXPECT_FALSE(store.keyExists(HKCU, QStringLiteral("Software\\Quillane\\Leafrun\\1.8\\Sc")));
    EXPECT_FALSE(store.keyExists(HKCU, QStringLiteral("Software\\Quillane\\Leafrun\\1.8\\Option")));
}

TEST_F(RegistryTest, NamesInOtherLetterCaseAreTheSameValue) {
    RegistryStore store;
    store.writeValue(HKCU, kScan, QStringLiteral("PaperSize"), RegistryValue::fromDword(1));
    // Changes the kind as well as the data: the dword must be replaced by text, not kept beside
    // it.
    store.writeValue(HKCU, kScan.toUpper(), QStringLiteral("papersize"),
                     RegistryValue::fromSz(QStringLiteral("now text")));

    const auto r = store.readValue(HKCU, kScan.toLower(), QStringLiteral("PAPERSIZE"));
    ASSERT_TRUE(r.value.has_value());
    EXPECT_EQ(*r.value, RegistryValue::fromSz(QStringLiteral("now text")));

    // One key, one value, with the spelling first written.
    const QString text = QString::fromUtf8(readAll(filePath()));
    EXPECT_EQ(text.count(QStringLiteral("[HKEY_CURRENT_USER")), 1) << text.toStdString();
    // Searching without regard to case would also count a second entry spelled "papersize".
    EXPECT_EQ(text.count(QStringLiteral("aperSize\"="), Qt::CaseInsensitive), 1);
    EXPECT_TRUE(text.contains(QStringLiteral("\"PaperSize\"=sz:\"now text\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("\\Scan]")));
}

TEST_F(RegistryTest, WritesKeepOtherValuesAndLeaveNoTemporaryFiles) {
    // Two stores on one file, one finding it by default and one by explicit path. Their writes
    // alternate, so each must carry over what the other wrote.
    RegistryStore a;
    RegistryStore b(filePath());
    a.writeValue(HKCU, kScan, QStringLiteral("One"), RegistryValue::fromDword(1));
    b.writeValue(HKCU, kScan, QStringLiteral("Two"), RegistryValue::fromDword(2));
    a.writeValue(HKCU, QStringLiteral("Other"), QStringLiteral("Three"),
                 RegistryValue::fromDword(3));

    EXPECT_EQ(b.readValue(HKCU, kScan, QStringLiteral("One")).value->dword, 1u);
    EXPECT_EQ(a.readValue(HKCU, kScan, QStringLiteral("Two")).value->dword, 2u);
    EXPECT_EQ(a.readValue(HKCU, QStringLiteral("Other"), QStringLiteral("Three")).value->dword, 3u);

    // Hidden entries are listed too, so a leftover temporary file with a leading dot would show
    // up.
    const QStringList left =
        QDir(configDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(left, QStringList{QStringLiteral("registry.txt")});
}

// While any store on the file lives its contents are read once: a hand edit
// made meanwhile shows in the next run, and our next write keeps it.
TEST_F(RegistryTest, FileIsReadOncePerRunAndWritesKeepChangesMadeMeanwhile) {
    // Differs from what the store writes below: A is 2 instead of 1, B is new and C is absent.
    // Each value therefore tells which source a read came from.
    const QByteArray edited = "[HKEY_CURRENT_USER\\Software\\Quillane\\Leafrun\\1.8\\Scan]\n"
                              "\"A\"=dword:2\n"
                              "\"B\"=dword:3\n";
    // Returns nullopt for a missing value, which keeps "not there" apart from a stored 0.
    const auto dword = [](const RegistryStore& store, const char* name) -> std::optional<quint32> {
        const auto r = store.readValue(HKCU, kScan, QLatin1String(name));
        return r.value ? std::optional<quint32>(r.value->dword) : std::nullopt;
    };
    {
        RegistryStore store;
        store.writeValue(HKCU, kScan, QStringLiteral("A"), RegistryValue::fromDword(1));
        EXPECT_EQ(dword(store, "A"), 1u);
        writeAll(filePath(), edited);
        EXPECT_EQ(dword(store, "A"), 1u);
        // A store created after the edit still does not see B, because it joins the contents held
        // for the store that is alive.
        EXPECT_EQ(dword(RegistryStore(filePath()), "B"), std::nullopt);

        // The write starts from the file as it is now, not from memory: C is added to the edited
        // text. The reads after it therefore give A = 2 and B = 3, where basing it on memory would
        // have put A = 1 back.
        store.writeValue(HKCU, kScan, QStringLiteral("C"), RegistryValue::fromDword(4));
        EXPECT_EQ(dword(store, "A"), 2u);
        EXPECT_EQ(dword(store, "B"), 3u);
        EXPECT_EQ(dword(store, "C"), 4u);
        // Takes C out on disk while the living store still holds C = 4, so finding no C later
        // proves a new read.
        writeAll(filePath(), edited);
    }
    // The next run: no store is left, so the file is read again.
    const std::uint64_t before = RegistryStore::fileParseCount();
    RegistryStore store;
    EXPECT_EQ(dword(store, "A"), 2u);
    EXPECT_EQ(dword(store, "B"), 3u);
    EXPECT_EQ(dword(store, "C"), std::nullopt);
    EXPECT_TRUE(store.keyExists(HKCU, kScan));
    // Building the store, three value reads and a key check cost one parse together. The
    // difference is taken because the stores above have already moved the counter.
    EXPECT_EQ(RegistryStore::fileParseCount() - before, 1u);
}

TEST_F(RegistryTest, InvalidKeyPathsMissOnReadAndRaiseOnWrite) {
    RegistryStore store;
    // In turn: an empty name between two backslashes, an empty last name, nothing but empty names,
    // and a line break, which would split the header line in the file.
    for (const QString& bad : {QStringLiteral("Software\\\\Quillane"), QStringLiteral("Software\\"),
                               QStringLiteral("\\\\"), QStringLiteral("Soft\nware")}) {
        EXPECT_FALSE(store.readValue(HKCU, bad, QStringLiteral("V")).keyFound);
        EXPECT_THROW(store.writeValue(HKCU, bad, QStringLiteral("V"), RegistryValue::fromDword(1)),
                     RegistryError);
    }
    // The path is refused before anything reaches the disk, so not even an empty file is left.
    EXPECT_FALSE(QFileInfo::exists(filePath()));
}

TEST_F(RegistryTest, FailedWriteNamesTheValueItsSectionAndTheFile) {
    // A plain file where the folder should be: the folder cannot be made.
    writeAll(m_config.folder() + QStringLiteral("/leafrun"), "in the way");
    RegistryStore store;
    try {
        store.writeValue(HKCU, kScan, QStringLiteral("DPI"), RegistryValue::fromDword(1));
        FAIL() << "no error raised";
    } catch (const RegistryError& e) {
        const QString msg = e.message();
        // The section is the last name of the key path, here "Scan". The message uses it in place
        // of the full path and, as checked below, leaves the root's name out.
        EXPECT_TRUE(msg.contains(QStringLiteral("\"DPI\" (section \"Scan\")"))) << e.what();
        EXPECT_TRUE(msg.contains(QDir::toNativeSeparators(filePath()))) << e.what();
        EXPECT_FALSE(msg.contains(QStringLiteral("HKEY_CURRENT_USER"))) << e.what();
    }
    EXPECT_EQ(readAll(m_config.folder() + QStringLiteral("/leafrun")), QByteArray("in the way"));
}

TEST_F(RegistryTest, UnreadableFileReadsAsEmptyAndIsNotOverwritten) {
    // A folder in place of the file cannot be read, even by root.
    ASSERT_TRUE(QDir().mkpath(filePath()));
    RegistryStore store;
    // A read does not raise here: a file that cannot be read looks the same as one without the
    // key.
    EXPECT_FALSE(store.readValue(HKCU, kScan, QStringLiteral("V")).keyFound);
    try {
        store.writeValue(HKCU, kScan, QStringLiteral("V"), RegistryValue::fromDword(1));
        FAIL() << "no error raised";
    } catch (const RegistryError& e) {
        EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(filePath()))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("\"V\""))) << e.what();
    }
    EXPECT_TRUE(QFileInfo(filePath()).isDir());
}

// The bytes are a C string that ends at its first NUL, so a row cannot contain a zero byte.
struct CorruptRow {
    const char* name;
    const char* bytes;
};

void PrintTo(const CorruptRow& row, std::ostream* os) {
    *os << row.name;
}

class RegistryCorruptFile : public RegistryTest,
                            public ::testing::WithParamInterface<CorruptRow> {};

// Each file would read "V" as dword 1 if the damaged line were skipped.
TEST_P(RegistryCorruptFile, ReadsMissAndWritesRefuseToReplaceIt) {
    const QByteArray bytes(GetParam().bytes);
    writeAll(filePath(), bytes);
    RegistryStore store;
    const auto r = store.readValue(HKCU, kScan, QStringLiteral("V"));
    // The header for this key is well formed in the rows, yet the key is not found: one bad line
    // rejects the whole file instead of leaving the part that could be parsed.
    EXPECT_FALSE(r.keyFound);
    EXPECT_FALSE(r.value.has_value());

    try {
        // Uses a name that the file does not contain. Saving it would mean rewriting a file whose
        // contents are not fully known, and so losing the rest.
        store.writeValue(HKCU, kScan, QStringLiteral("W"), RegistryValue::fromDword(2));
        FAIL() << "no error raised";
    } catch (const RegistryError& e) {
        EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(filePath()))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("\"W\""))) << e.what();
    }
    EXPECT_EQ(readAll(filePath()), bytes);
}

// A macro, because adjacent string literals are joined at compile time and a constant could not be
// joined that way. It must name the same key as kScan.
#define SCAN_HEADER "[HKEY_CURRENT_USER\\Software\\Quillane\\Leafrun\\1.8\\Scan]\n"

INSTANTIATE_TEST_SUITE_P(
    Damage, RegistryCorruptFile,
    ::testing::Values(
        CorruptRow{"ValueBeforeAnyKey", "\"X\"=dword:3\n" SCAN_HEADER "\"V\"=dword:1\n"},
        CorruptRow{"UnknownKind", SCAN_HEADER "\"V\"=dword:1\n\"X\"=qword:1\n"},
        CorruptRow{"DwordTooLarge", SCAN_HEADER "\"V\"=dword:1\n\"X\"=dword:4294967296\n"},
        CorruptRow{"DwordNotANumber", SCAN_HEADER "\"V\"=dword:1\n\"X\"=dword:12a\n"},
        CorruptRow{"UnterminatedText", SCAN_HEADER "\"V\"=dword:1\n\"X\"=sz:\"abc\n"},
        CorruptRow{"TextAfterClosingQuote", SCAN_HEADER "\"V\"=dword:1\n\"X\"=sz:\"a\"b\n"},
        CorruptRow{"UnknownEscape", SCAN_HEADER "\"V\"=dword:1\n\"X\"=sz:\"a\\qb\"\n"},
        CorruptRow{"ShortUnicodeEscape", SCAN_HEADER "\"V\"=dword:1\n\"X\"=sz:\"\\u12\"\n"},
        CorruptRow{"OddHexDigits", SCAN_HEADER "\"V\"=dword:1\n\"X\"=binary:0a b\n"},
        CorruptRow{"UnquotedName", SCAN_HEADER "\"V\"=dword:1\nX=dword:1\n"},
        CorruptRow{"HeaderWithoutBracket", SCAN_HEADER "\"V\"=dword:1\n[HKEY_CURRENT_USER\\X\n"},
        CorruptRow{"UnknownRoot", SCAN_HEADER "\"V\"=dword:1\n[HKEY_LOCAL_MACHINE\\X]\n"},
        CorruptRow{"EmptyKeyName", SCAN_HEADER "\"V\"=dword:1\n[HKEY_CURRENT_USER\\A\\\\B]\n"},
        CorruptRow{"InvalidUtf8", SCAN_HEADER "\"V\"=dword:1\n\"X\"=sz:\"\xff\xfe\"\n"},
        CorruptRow{"BinaryGarbage", "\x01\x02\x03" SCAN_HEADER "\"V\"=dword:1\n"}),
    [](const ::testing::TestParamInfo<CorruptRow>& row) { return std::string(row.param.name); });

} // namespace
