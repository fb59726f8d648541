// Output files: put in place whole or not at all, with the right mode;
// the PDF image spool and the TIFF chain end write the same bytes as the
// in-memory paths; Info texts read back through poppler.

#include "writers/AtomicOutput.h"
#include "writers/pdf/PdfWriter.h"
#include "writers/tiff/TiffWriter.h"

#include "tests/common/OutputCheck.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace leafrun {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Exercises output files by what they leave on disk. The AtomicOutput tests fill an output through
// put(), call commit() or let the object go, and then check the contents, the mode and the folder
// listing. The PDF and TIFF tests feed one small mixed document through two routes to the same
// format and demand identical bytes. The text tests check string encoding on its own and then
// through pdfinfo. Some tests change state of the whole process (umask, file size limit, signal
// handling) and put it back before they end.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Dot files are listed too, so a forgotten temporary shows up in a comparison. The iterator gives
// no fixed order, hence the sort.
std::vector<std::string> folderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The mask drops the file type bits and keeps the permission, set-id and sticky bits, so the
// result compares directly with values such as 0640.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// The result of fwrite is deliberately not looked at: a short write has to surface in commit(),
// which the size limit test relies on. Bytes may still sit in the stdio buffer on return.
void put(AtomicOutput& out, const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), out.file());
}

// The umask belongs to the whole process, so the destructor restores the old one even when a
// failed ASSERT leaves the test early.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : m_old(::umask(mask)) {}
    ~UmaskScope() { ::umask(m_old); }

private:
    mode_t m_old;
};

TEST(AtomicOutput, NothingIsVisibleUntilCommitAndTheOldFileStaysMeanwhile) {
    TempDir dir;
    const std::string target = dir.file("out.pdf");
    writeAll(target, "old");
    {
        AtomicOutput out(target);
        put(out, "new contents");
        // Pushes the bytes out of the stdio buffer; otherwise the next two checks could pass
        // merely because nothing had been written yet.
        std::fflush(out.file());
        EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"out.pdf"});
        EXPECT_EQ(readAll(target), "old");
        out.commit();
    }
    EXPECT_EQ(readAll(target), "new contents");
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"out.pdf"});
}

TEST(AtomicOutput, ModesOfNewAndReplacedFiles) {
    TempDir dir;
    // A new file gets 0666 without the bits of 027, which is 0640.
    UmaskScope mask(027);
    const std::string fresh = dir.file("fresh.tif");
    {
        AtomicOutput out(fresh);
        put(out, "x");
        out.commit();
    }
    EXPECT_EQ(modeOf(fresh), mode_t(0640));

    // 0755 run through the umask would come out as 0750, so a kept mode can be told from a freshly
    // made one. 0444 covers replacing a file that has no write permission itself.
    for (const mode_t kept : {mode_t(0600), mode_t(0755), mode_t(0444)}) {
        const std::string old = dir.file("old.tif");
        writeAll(old, "old");
        // chmod ignores the umask and so sets the exact mode. It has to follow writeAll, which
        // could not open a 0444 file for writing as an ordinary user.
        ASSERT_EQ(::chmod(old.c_str(), kept), 0);
        AtomicOutput out(old);
        put(out, "new");
        out.commit();
        EXPECT_EQ(modeOf(old), kept);
        EXPECT_EQ(readAll(old), "new");
        fs::remove(old);
    }
}

TEST(AtomicOutput, ALinkIsFollowedAndStaysALink) {
    TempDir dir;
    fs::create_directory(dir.path() / "real");
    const std::string real = dir.file("real/doc.pdf");
    writeAll(real, "old");
    const std::string link = dir.file("doc.pdf");
    // The link's target is relative and counts from the folder of the link, not from the working
    // directory of the test.
    fs::create_symlink("real/doc.pdf", link);
    {
        AtomicOutput out(link);
        put(out, "new");
        out.commit();
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readAll(real), "new");

    // A link to a file not yet there creates it.
    const std::string dangling = dir.file("later.pdf");
    fs::create_symlink("real/later.pdf", dangling);
    {
        AtomicOutput out(dangling);
        put(out, "made");
        out.commit();
    }
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_EQ(readAll(dir.file("real/later.pdf")), "made");
}

TEST(AtomicOutput, AFailedOrAbandonedOutputLeavesTheOldFileByteForByte) {
    TempDir dir;
    const std::string target = dir.file("doc.sis");
    // Old and new contents differ in both length and letter, so truncation and partial overwriting
    // would each be noticed.
    const std::string old(100000, 'o');
    writeAll(target, old);

    {
        AtomicOutput out(target);
        put(out, std::string(50000, 'n'));
        // Goes out of scope without commit, as when a writer throws.
    }
    EXPECT_EQ(readAll(target), old);
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"doc.sis"});

    // The file size limit makes the writes fail half-way.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct sigaction ignore {
    }, previous{};
    // By default SIGXFSZ ends the process. With it ignored, a write beyond the limit fails with
    // EFBIG instead.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);
    struct rlimit small = saved;
    // Only the soft limit drops; the hard limit stays, so the process may raise the soft one again
    // afterwards. The limit stops writes, and the 100,000 bytes already in the target are not
    // touched by it.
    small.rlim_cur = 20000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Stays empty if commit() does not throw, which then fails the comparison with the EFBIG text
    // below.
    std::string reason;
    {
        AtomicOutput out(target);
        put(out, std::string(300000, 'n'));
        try {
            out.commit();
        } catch (const OutputError& e) {
            reason = e.reason();
            EXPECT_NE(std::string(e.what()).find("doc.sis"), std::string::npos) << e.what();
        }
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ(reason, std::strerror(EFBIG));
    EXPECT_EQ(readAll(target), old);
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"doc.sis"});
}

// The constructor itself has to throw in both cases, before any byte is written; getting past it
// is the failure.
TEST(AtomicOutput, RefusesWhatCannotBeWrittenWithTheSystemsReason) {
    TempDir dir;
    const struct {
        std::string name;
        int err;
    } cases[] = {
        {dir.file("no/such/folder/x.pdf"), ENOENT},
        {dir.path().string(), EISDIR},
    };
    for (const auto& c : cases) {
        try {
            AtomicOutput out(c.name);
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const OutputError& e) {
            EXPECT_EQ(e.reason(), std::strerror(c.err)) << c.name;
            EXPECT_EQ(e.fileName(), c.name);
        }
    }
}

TEST(AtomicOutput, StaleTemporariesOfDeadRunsAreRemoved) {
    TempDir dir;
    // A process number that surely is gone: a child that has been reaped.
    const pid_t child = ::fork();
    // _exit skips the exit handlers and stdio buffers that the child inherited from the test
    // program, so no test output appears twice.
    if (child == 0)
        ::_exit(0);
    // A failed fork gives -1, with which waitpid would wait for any child. The wait is needed
    // because an ended child keeps its process number until it is reaped.
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const std::string stale = ".leafrun-tmp-" + std::to_string(child) + "-Ab12Cd";
    // This process is alive, so the file may belong to another output still being written and has
    // to stay.
    const std::string ours = ".leafrun-tmp-" + std::to_string(::getpid()) + "-Zz99Yy";
    writeAll(dir.file(stale), "left by a killed run");
    writeAll(dir.file(ours), "another output of this process");
    writeAll(dir.file(".leafrun-tmp-notes.txt"), "not ours");
    {
        AtomicOutput out(dir.file("doc.pdf"));
        put(out, "x");
        out.commit();
    }
    // Byte order puts the dot names before "doc.pdf", and the digits of the process number before
    // the "n" of "notes".
    EXPECT_EQ(folderEntries(dir.path()),
              (std::vector<std::string>{ours, ".leafrun-tmp-notes.txt", "doc.pdf"}));
}

// ---- writers ---------------------------------------------------------------

class VectorPages final : public DocumentPages {
public:
    // Page i goes with record i, and count() looks at the pages alone, so whoever adds a page must
    // add a record too.
    std::vector<TIEBitmap> pages;
    std::vector<TIOParamsVals> records;
    int count() const override { return int(pages.size()); }
    const TIEBitmap& page(int i) override { return pages[std::size_t(i)]; }
    // Hands out a reference that can be written through, and the writers may change the record.
    // Tests that compare two routes therefore give each its own copy.
    TIOParamsVals& params(int i) override { return records[std::size_t(i)]; }
};

// Even pages are bilevel with Group 4 (301 and 303 pixels wide); odd pages are colour (158 and 160
// wide), JPEG in PDF and LZW in TIFF. Neighbouring pages thus differ in size, format and
// compression.
VectorPages mixedDocument() {
    VectorPages doc;
    for (int i = 0; i < 4; ++i) {
        TIOParamsVals record;
        record.PdfPaperWidth = 595;
        record.PdfPaperHeight = 842;
        if (i % 2 == 0) {
            doc.pages.push_back(testing::patternBilevel(301 + i, 200));
            record.PdfCompression = PdfCompressionSel::G4;
            record.TiffCompression = TiffCompressionSel::G4;
        } else {
            doc.pages.push_back(testing::patternColour(157 + i, 120));
            record.PdfCompression = PdfCompressionSel::Jpeg;
            record.TiffCompression = TiffCompressionSel::Lzw;
        }
        doc.records.push_back(record);
    }
    return doc;
}

// A pipe or a device other than the null device would get a damaged file
// (nothing can be sought back to); it is refused before anything is opened
// for writing, so a FIFO without a reader does not block either.
TEST(AtomicOutput, RefusesPipesAndDevicesButTakesTheNullDevice) {
    TempDir dir;
    const std::string fifo = dir.file("out.pdf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("out.pdf", dir.file("link.pdf"));
    fs::create_symlink("/dev/zero", dir.file("zero.pdf"));
    int pipeEnds[2];
    // Non-blocking ends let the read near the end of the test return at once from an empty pipe.
    ASSERT_EQ(::pipe2(pipeEnds, O_NONBLOCK), 0);
    // Names the write end of a pipe that has no entry in any folder, through Linux's /proc.
    const std::string pipeName = "/proc/self/fd/" + std::to_string(pipeEnds[1]);
    const std::string isPipe = "a pipe or FIFO, not a regular file";

    // The error has to carry the name the caller gave, so a refused link is reported under its own
    // name and not its target's.
    const auto expectRefused = [](const std::string& name, const std::string& reason) {
        try {
            AtomicOutput out(name);
            ADD_FAILURE() << name << " was accepted";
        } catch (const OutputError& e) {
            EXPECT_EQ(e.fileName(), name);
            EXPECT_EQ(e.reason(), reason) << name;
        }
    };
    // Without a reader first: opening it for writing would block or fail.
    expectRefused(fifo, isPipe);
    // With a reader present, opening the FIFO for writing would succeed, so the second refusal
    // cannot come from a failed open.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    expectRefused(fifo, isPipe);
    expectRefused(dir.file("link.pdf"), isPipe);
    expectRefused(pipeName, isPipe);
    expectRefused(dir.file("zero.pdf"), "a device, not a regular file");

    // The writers report it as a failed save.
    VectorPages doc = mixedDocument();
    WriterProgress progress;
    EXPECT_FALSE(SavePdfDocument(doc, fifo, progress));
    EXPECT_FALSE(SaveTiffDocument(doc, fifo, progress));
    EXPECT_FALSE(SavePdfDocument(doc, pipeName, progress));

    char byte = 0;
    // One stray byte would make read return 1. The FIFO has no writer and gives 0; the pipe's
    // write end is still open here, so an empty pipe gives -1.
    EXPECT_LE(::read(reader, &byte, 1), 0) << "bytes reached the FIFO";
    EXPECT_LE(::read(pipeEnds[0], &byte, 1), 0) << "bytes reached the pipe";
    ::close(reader);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    EXPECT_TRUE(fs::is_fifo(fifo));

    // The null device takes an output as before, also through a link.
    fs::create_symlink("/dev/null", dir.file("null.pdf"));
    for (const std::string& name : {std::string("/dev/null"), dir.file("null.pdf")}) {
        AtomicOutput discard(name);
        put(discard, std::string(100000, 'x'));
        EXPECT_NO_THROW(discard.commit()) << name;
    }
    EXPECT_TRUE(fs::is_symlink(dir.file("null.pdf")));
    EXPECT_TRUE(SavePdfDocument(doc, "/dev/null", progress));
    // Replacing the target by a new file, as for a regular one, would have turned the device into
    // a plain file.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST(PdfSpool, TheSpooledFileHasTheBytesOfTheInMemoryOne) {
    TempDir dir;
    VectorPages doc = mixedDocument();
    // The creation time goes into the file, so both routes need the same fixed clock to match byte
    // for byte.
    const LocalTimeSource clock = [] { return testing::fixedTime(); };
    doc.records[0].PdfTitle = "Spool";

    // Copied after the title is set and before either route runs, so both start from equal
    // records.
    VectorPages copy = doc;
    auto inMemory = BeginPdf();
    for (int i = 0; i < copy.count(); ++i)
        AddPdfPage(*inMemory, copy.page(i), copy.params(i));
    MemoryStream expected;
    // The document texts come from record 0, the one that was given the title.
    FinishPdf(std::move(inMemory), expected, copy.params(0), clock);

    const std::string path = dir.file("spooled.pdf");
    WriterProgress progress;
    ASSERT_TRUE(SavePdfDocument(doc, path, progress, clock));
    EXPECT_EQ(readAll(path), std::string(expected.bytes().begin(), expected.bytes().end()));
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"spooled.pdf"});
    testing::expectQpdfCheck(path);
}

// The first stream is told only whether to append; the second gets the same TiffChainEnd on every
// call, which carries the place to append from page to page. Both return the number of pages so
// far.
TEST(TiffChainEnd, AppendingAtTheKnownEndWritesTheBytesOfTheChainWalk) {
    VectorPages doc = mixedDocument();
    VectorPages copy = doc;
    MemoryTiffStream walked;
    MemoryTiffStream linear;
    TiffChainEnd end;
    for (int i = 0; i < doc.count(); ++i) {
        WriterProgress p1, p2;
        doc.records[std::size_t(i)].ImageIndex = i;
        copy.records[std::size_t(i)].ImageIndex = i;
        EXPECT_EQ(WriteTiffPage(walked, i > 0, doc.page(i), p1, doc.params(i)), i + 1);
        EXPECT_EQ(WriteTiffPage(linear, end, copy.page(i), p2, copy.params(i)), i + 1);
    }
    EXPECT_EQ(end.Pages, doc.count());
    EXPECT_EQ(walked.bytes(), linear.bytes());
}

struct TextCase {
    const char* name;
    std::string utf8;
    // A std::string, since UTF-16 text may hold zero bytes.
    std::string bytes;
};

void PrintTo(const TextCase& row, std::ostream* out) {
    *out << row.name;
}

class PdfTextString : public ::testing::TestWithParam<TextCase> {};

TEST_P(PdfTextString, EncodesAsTheReaderExpects) {
    EXPECT_EQ(pdfTextString(GetParam().utf8), GetParam().bytes);
}

// One character without a PDFDocEncoding code turns the whole string into UTF-16BE after the mark
// FE FF, so the "a" of the mixed case becomes 00 61. U+1F600 less 0x10000 is 0xF600: its upper ten
// bits, 0x3D, give D83D and its lower ten, 0x200, give DE00. Texts with a zero byte need the
// explicit length, or the literal would end there.
INSTANTIATE_TEST_SUITE_P(
    Texts, PdfTextString,
    ::testing::Values(
        TextCase{"Ascii", "Report 2026 (draft)", "Report 2026 (draft)"},
        TextCase{"Latin1", "Caf\xC3\xA9 \xC3\x9F", "Caf\xE9 \xDF"},
        TextCase{"PdfDocOnly", "\xE2\x82\xAC \xE2\x80\x93 \xC5\x92", "\xA0 \x85 \x96"},
        TextCase{"Cyrillic", "\xD0\x96", std::string("\xFE\xFF\x04\x16", 4)},
        TextCase{"MixedFallsBackWhole", "a\xD0\x96", std::string("\xFE\xFF\x00\x61\x04\x16", 6)},
        TextCase{"OutsideTheBasicPlane", "\xF0\x9F\x98\x80",
                 std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6)},
        TextCase{"SoftHyphenHasNoCode", "\xC2\xAD", std::string("\xFE\xFF\x00\xAD", 4)},
        TextCase{"NotUtf8PassesUnchanged", "\xE9t\xE9", "\xE9t\xE9"}),
    [](const ::testing::TestParamInfo<TextCase>& row) { return std::string(row.param.name); });

TEST(PdfTextString, PopplerReadsBothEncodingsBack) {
    TempDir dir;
    TIOParamsVals record;
    record.PdfCompression = PdfCompressionSel::G4;
    // The literal is split because a hex escape takes every hex digit that follows: "\x9F" and "e"
    // together would be read as one number. All these characters have one-byte codes.
    record.PdfTitle = "Gr\xC3\xBC\xC3\x9F"
                      "e \xE2\x80\x93 \xE2\x82\xAC";
    // These two characters have no one-byte code, so the same file also holds a UTF-16 text.
    record.PdfAuthor = "\xE6\x97\xA5\xE6\x9C\xAC";
    const std::string path = dir.file("texts.pdf");
    ASSERT_TRUE(SavePdfPage(testing::patternBilevel(64, 64), record, path));
    const testing::CommandResult info = testing::run("pdfinfo -enc UTF-8 " + testing::quoted(path));
    ASSERT_EQ(info.exitCode, 0) << info.output;
    // pdfinfo pads its labels to a fixed column, hence the run of spaces; the newline makes sure
    // that nothing follows the title.
    EXPECT_NE(info.output.find("Title:           " + record.PdfTitle + "\n"), std::string::npos)
        << info.output;
    EXPECT_NE(info.output.find("Author:          " + record.PdfAuthor + "\n"), std::string::npos)
        << info.output;
}

} // namespace
} // namespace leafrun
