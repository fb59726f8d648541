// The document journal: its text form, the strict reader, the atomic write.

#include "document/DocumentJournal.h"
#include "tests/common/FileSizeLimit.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

// Declared by hand so that the corpus test at the end can call the libFuzzer entry point directly.
// The name and the C linkage have to match the definition, or the link fails. C linkage carries no
// parameter types, so a mismatch there would go unnoticed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace leafrun {
// Stands in leafrun, outside the anonymous namespace, so that argument-dependent lookup finds it
// when std::vector compares its elements for `back.Pages` and `content.Pages`. A field added to
// JournalPage has to be added here too, or a round trip that loses it would still pass.
bool operator==(const JournalPage& a, const JournalPage& b) {
    return a.FileName == b.FileName && a.Caption == b.Caption && a.BitDepth == b.BitDepth;
}
} // namespace leafrun

namespace fs = std::filesystem;
using leafrun::JournalContent;
using leafrun::JournalError;
using leafrun::JournalPage;
using leafrun::testing::TempDir;

namespace {

// The values are picked for what a line format can get wrong: a backslash, a line feed, a tab, a
// carriage return, other control characters, UTF-8 bytes, outer spaces and an empty value. The
// refused cases below search the formatted text for pieces of it, such as "pid 4242" and "boot
// 0c4f", so a change here must be carried over to them.
JournalContent sample() {
    JournalContent content;
    content.Pid = 4242;
    content.BootId = "0c4f1ad2-5d2b-4f3e-a1b9-1f0e2d3c4b5a";
    content.PageFolder = ".";
    // The space after \x01 ends that hex escape. A hex digit in its place would be read as part of
    // the escape.
    content.SessionFileName = "/home/ann/My work\\2024\n\x01 \xc3\xa9t\xc3\xa9.sis";
    content.PdfTitle = "Tab\there";
    content.PdfAuthor = "";
    content.PdfSubject = "  leading and trailing  ";
    content.PdfKeywords = "del\x7f";
    // The middle page has an empty caption, so its line ends in the space after the file name.
    // PageLineWithoutCaption relies on that space.
    content.Pages = {{"~TM0A1B2C3D.TMP", "Page 1", 1},
                     {"~TM99AA77BB.TMP", "", 24},
                     {"~TMFFFFFFFF.TMP", "Seite \\ 3\r", 8}};
    return content;
}

// A file that cannot be opened gives an empty string rather than an error, so callers compare with
// text that is not empty or count their inputs.
std::string readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns a set because directory_iterator gives no fixed order. Names that begin with a dot are
// included, so a leftover temporary shows up.
std::set<std::string> entries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(DocumentJournal, EveryValueComesBackAsWrittenOneLinePerRecord) {
    const JournalContent content = sample();
    const std::string text = leafrun::formatJournal(content);
    // Eleven header and trailer lines, one per page; no value breaks a line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 11 + 3);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.find('\t'), std::string::npos);
    // The trailer must be the last four bytes: nothing may follow it, and its own line feed is
    // required.
    EXPECT_EQ(text.rfind("end\n"), text.size() - 4);
    EXPECT_NE(text.find("page 1 ~TM0A1B2C3D.TMP Page 1\n"), std::string::npos);

    // Fields are compared one by one, so a failure names the value that was changed on the way.
    const JournalContent back = leafrun::parseJournal(text);
    EXPECT_EQ(back.Pid, content.Pid);
    EXPECT_EQ(back.BootId, content.BootId);
    EXPECT_EQ(back.PageFolder, content.PageFolder);
    EXPECT_EQ(back.SessionFileName, content.SessionFileName);
    EXPECT_EQ(back.PdfTitle, content.PdfTitle);
    EXPECT_EQ(back.PdfAuthor, content.PdfAuthor);
    EXPECT_EQ(back.PdfSubject, content.PdfSubject);
    EXPECT_EQ(back.PdfKeywords, content.PdfKeywords);
    EXPECT_EQ(back.Pages, content.Pages);
}

// The smallest journal: no pages and no boot id. The pid still has to be set, since the reader
// refuses 0, and the folder is an absolute path here where sample() uses ".".
TEST(DocumentJournal, AnEmptyDocumentAndAnAbsolutePageFolderRoundTrip) {
    JournalContent content;
    content.Pid = 1;
    content.PageFolder = "/tmp/leafrun-pages-0123ABCD";
    const JournalContent back = leafrun::parseJournal(leafrun::formatJournal(content));
    EXPECT_TRUE(back.Pages.empty());
    EXPECT_EQ(back.PageFolder, content.PageFolder);
    EXPECT_EQ(back.BootId, "");
}

// Starts from a fresh sample() for each fault, so that a throw can only come from the one field
// just spoilt.
TEST(DocumentJournal, TheWriterRefusesWhatTheReaderWouldRefuse) {
    JournalContent content = sample();
    content.Pages[1].FileName = "../x/~TM99AA77BB.TMP";
    EXPECT_THROW(leafrun::formatJournal(content), JournalError);
    content = sample();
    content.Pages[0].BitDepth = 7;
    EXPECT_THROW(leafrun::formatJournal(content), JournalError);
    content = sample();
    // The length is given because a string built from the literal alone would stop at the NUL and
    // hold just "a", which is a valid title.
    content.PdfTitle = std::string("a\0b", 3);
    EXPECT_THROW(leafrun::formatJournal(content), JournalError);
}

// One journal text that must be refused. `name` becomes the suffix of the test name, so it may
// hold only letters, digits and underscores.
struct RefusedCase {
    const char* name;
    std::string text;
    const char* reason; // part of the message
};

// GoogleTest finds this overload by argument-dependent lookup and prints the short name. Otherwise
// it would dump the bytes of the struct.
void PrintTo(const RefusedCase& row, std::ostream* os) {
    *os << row.name;
}

std::string good() {
    return leafrun::formatJournal(sample());
}

// `good()` with the first occurrence of `from` replaced by `to`.
std::string with(const std::string& from, const std::string& to) {
    std::string text = good();
    const std::size_t at = text.find(from);
    // Reports a case whose search text no longer occurs in the sample. The unchanged text is then
    // returned, because replace() with npos as its position would throw std::out_of_range.
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

class RefusedJournal : public ::testing::TestWithParam<RefusedCase> {};

// Passes only if parseJournal throws a JournalError whose message contains the reason. Any other
// exception type escapes the handler and fails the test.
TEST_P(RefusedJournal, IsRefusedWithTheLineAndTheReason) {
    const RefusedCase& row = GetParam();
    try {
        leafrun::parseJournal(row.text);
        FAIL() << "accepted";
    } catch (const JournalError& error) {
        EXPECT_NE(std::string(error.what()).find(row.reason), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Journal, RefusedJournal,
    ::testing::Values(
        RefusedCase{"Empty", "", "line 1: the journal ends before"},
        RefusedCase{"OtherProgram", "hello 1\n", "line 1: \"leafrun-journal\" expected"},
        RefusedCase{"NewerVersion", with("leafrun-journal 1", "leafrun-journal 2"),
                    "version \"2\" is not known"},
        RefusedCase{"TruncatedBeforeEnd", good().substr(0, good().size() - 4),
                    "line 14: the journal ends before \"end\""},
        RefusedCase{"TruncatedMidLine", good().substr(0, good().size() - 20),
                    "ends in the middle of a line"},
        RefusedCase{"Garbage", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
                    "line 1: a control character"},
        RefusedCase{"WindowsLineEnds", with("pid 4242\n", "pid 4242\r\n"),
                    "line 2: a control character"},
        RefusedCase{"NameWithFolders", with("~TM0A1B2C3D.TMP", "../../etc/passwd"),
                    "\"../../etc/passwd\" is not the name of a page file"},
        RefusedCase{"AbsoluteName", with("~TM0A1B2C3D.TMP", "/etc/passwd"),
                    "is not the name of a page file"},
        RefusedCase{"EscapedSlashInName", with("~TM0A1B2C3D.TMP", "~TM0A1B2C3D.TMP\\x2fx"),
                    "is not the name of a page file"},
        RefusedCase{"LowerCaseName", with("~TM0A1B2C3D.TMP", "~TM0a1b2c3d.TMP"),
                    "is not the name of a page file"},
        RefusedCase{"PageNamedTwice", with("~TM99AA77BB.TMP", "~TM0A1B2C3D.TMP"),
                    "line 12: the page file \"~TM0A1B2C3D.TMP\" is named twice"},
        RefusedCase{"MorePagesCountedThanListed", with("pages 3", "pages 4"),
                    "line 14: \"page\" expected"},
        RefusedCase{"FewerPagesCountedThanListed", with("pages 3", "pages 2"),
                    "line 13: \"end\" expected"},
        RefusedCase{"TextAfterEnd", good() + "page 1 ~TM00000000.TMP x\n",
                    "line 15: text follows \"end\""},
        RefusedCase{"UnknownEscape", with("Tab\\x09here", "Tab\\there"), "line 6: a bad escape"},
        RefusedCase{"ShortEscape", with("Tab\\x09here", "Tab\\x9"), "line 6: a bad escape"},
        RefusedCase{"EscapedNul", with("Tab\\x09here", "Tab\\x00here"), "escaped NUL"},
        RefusedCase{"PidZero", with("pid 4242", "pid 0"), "line 2: 0 is out of range"},
        RefusedCase{"PidNotANumber", with("pid 4242", "pid 42a"), "is not a number"},
        RefusedCase{"PidLeadingZero", with("pid 4242", "pid 04242"), "is not a number"},
        RefusedCase{"PidTooLarge", with("pid 4242", "pid 99999999999999999999"), "is not a number"},
        RefusedCase{"BadBootId", with("boot 0c4f", "boot zc4f"), "is not a boot id"},
        RefusedCase{"RelativePageFolder", with("folder .", "folder pages"),
                    "is not an absolute folder"},
        RefusedCase{"OddBitDepth", with("page 24 ", "page 7 "), "7 is not the bit depth of a page"},
        RefusedCase{"PageLineWithoutCaption", with("page 24 ~TM99AA77BB.TMP \n", "page 24\n"),
                    "needs a bit depth, a file name and a caption"},
        RefusedCase{"LinesOutOfOrder", with("title Tab", "author Tab"),
                    "line 6: \"title\" expected"},
        RefusedCase{"TooLarge", good() + std::string(leafrun::kMaxJournalBytes, 'x'),
                    "larger than"}),
    [](const auto& param) { return std::string(param.param.name); });

// The accepted form is "~TM", exactly eight upper-case hex digits and ".TMP". The refused names
// each miss it narrowly, with seven or nine digits, a lower-case extension, a G or a slash at
// either end, or are far too short.
TEST(DocumentJournal, PageNamesAreOnlyOurs) {
    EXPECT_TRUE(leafrun::isPageFileName("~TM0123ABCD.TMP"));
    for (const char* name : {"~TM0123ABC.TMP", "~TM0123ABCDE.TMP", "~TM0123ABCD.tmp", "x",
                             "~TMG123ABCD.TMP", "/~TM0123ABCD.TMP", "~TM0123ABCD.TMP/", ""})
        EXPECT_FALSE(leafrun::isPageFileName(name)) << name;
}

TEST(DocumentJournal, WrittenAtomicallyPrivateAndWithoutLeftovers) {
    TempDir dir;
    // writeFileAtomically takes an open folder and a plain name, so the descriptor must stay open
    // until the last write.
    const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    leafrun::writeFileAtomically(folder, "journal", "first\n");
    // The second write finds a journal already there, so this covers replacing as well as
    // creating.
    leafrun::writeFileAtomically(folder, "journal", "second\n");
    EXPECT_EQ(readFile(dir.file("journal")), "second\n");
    // A listing of exactly one name also proves that neither write left its temporary behind.
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"journal"});
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("journal").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A write that fails half way (the file size limit) keeps the old
    // journal and leaves no temporary.
    {
        // 10000 bytes cannot fit under the limit of 4096, so the write breaks off part way. The
        // inner block ends the limit's lifetime before the checks that follow.
        leafrun::testing::FileSizeLimit limit(4096);
        EXPECT_THROW(leafrun::writeFileAtomically(folder, "journal", std::string(10000, 'x')),
                     JournalError);
    }
    EXPECT_EQ(readFile(dir.file("journal")), "second\n");
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"journal"});
    ::close(folder);
}

// The pattern is a dot, the journal's name, another dot and eight characters. A suffix of seven, a
// missing first dot and the temporary of another file must not match, so that they are not taken
// for the journal's own.
TEST(DocumentJournal, TheTemporaryOfAJournalIsKnownByItsName) {
    EXPECT_TRUE(leafrun::isAtomicTemporaryOf(".journal.0123ABCD", "journal"));
    EXPECT_FALSE(leafrun::isAtomicTemporaryOf(".journal.0123ABC", "journal"));
    EXPECT_FALSE(leafrun::isAtomicTemporaryOf("journal.0123ABCD", "journal"));
    EXPECT_FALSE(leafrun::isAtomicTemporaryOf(".lock.0123ABCD", "journal"));
}

// Feeds the seed files to the fuzz entry point once each, so that an ordinary test run covers them
// without a fuzzing engine. LEAFRUN_SOURCE_DIR has to be defined by the build as a string literal.
TEST(DocumentJournalFuzzCorpus, RunsWithoutCrashing) {
    int inputs = 0;
    for (const auto& entry :
         fs::directory_iterator(fs::path(LEAFRUN_SOURCE_DIR) / "document/fuzz/seeds")) {
        const std::string text = readFile(entry.path().string());
        EXPECT_EQ(
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
            0)
            << entry.path();
        ++inputs;
    }
    // Without a lower bound the test would pass on an empty folder, having run nothing.
    EXPECT_GE(inputs, 4);
}

} // namespace
