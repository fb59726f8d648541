/*
 * Checks how page files are named, reserved, written and rewritten, using real files in temporary
 * folders. The reservation tests drive createPageFileIn and can feed it chosen names, so that a
 * collision happens on demand. The page tests write a bitmap together with its parameter record,
 * then look at the result through the page reader and in part through libtiff. Folder listings and
 * file bytes taken before an operation are compared with those after it, to show that a refused or
 * failed write changed nothing. One test alters TMPDIR for the whole process and has to put it
 * back.
 */
#include "document/PageFile.h"
#include "document/TempFile.h"
#include "imaging/TIEConvert.h"
#include "tests/common/FileSizeLimit.h"
#include "tests/common/Files.h"
#include "tests/common/PageBitmaps.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using leafrun::TIEBitmap;
using leafrun::TIEPixelFormat;
using leafrun::TIOParamsVals;
using leafrun::testing::TempDir;

namespace {

// Uses lstat, so a symbolic link would be judged itself and not its target. The mask keeps the
// set-id and sticky bits, so a comparison with 0600 rules those out as well.
mode_t permissions(const std::string& name) {
    struct stat st {};
    EXPECT_EQ(::lstat(name.c_str(), &st), 0) << name;
    return st.st_mode & 07777;
}

// A name source that hands out the given candidates in turn.
leafrun::TempNameSource candidates(std::vector<std::string> names) {
    auto next = std::make_shared<std::size_t>(0);
    auto list = std::make_shared<std::vector<std::string>>(std::move(names));
    // Counter and list are shared pointers, so copies of the source continue one sequence instead
    // of starting again. The index stops at the last name: with "AAAA" and "BBBB" the calls give
    // AAAA, BBBB, BBBB and so on. The list must not be empty, since size() - 1 would wrap round.
    return [next, list] { return (*list)[std::min((*next)++, list->size() - 1)]; };
}

TIEBitmap stripes(int width, int height, TIEPixelFormat format) {
    return leafrun::testing::bandedPage(format, width, height, 7, 5, 0xFFFFFFu, 0x204080u);
}

using leafrun::testing::fileBytes;
using leafrun::testing::filesIn;
using leafrun::testing::FileSizeLimit;

} // namespace

// A trailing slash is dropped, and a variable that is set but empty counts as not set.
TEST(TempFile, FolderIsTmpdirElseTmp) {
    const char* saved = std::getenv("TMPDIR");
    // Copied at once, because the setenv calls below may invalidate the pointer that getenv
    // returned.
    const std::string keep = saved ? saved : "";
    ::setenv("TMPDIR", "/some/where/", 1);
    EXPECT_EQ(leafrun::temporaryFolder(), "/some/where");
    ::setenv("TMPDIR", "", 1);
    EXPECT_EQ(leafrun::temporaryFolder(), "/tmp");
    ::unsetenv("TMPDIR");
    EXPECT_EQ(leafrun::temporaryFolder(), "/tmp");
    // If the variable was absent at the start, the unsetenv above has already restored that state.
    if (saved)
        ::setenv("TMPDIR", keep.c_str(), 1);
}

// The reservations are held in a vector to keep the files alive during the loop. As the vector
// grows it moves its elements, and a moved-from reservation must not remove the file.
TEST(TempFile, PageFilesAreDistinctPrivateAndReservedEmpty) {
    TempDir dir;
    std::set<std::string> names;
    std::vector<leafrun::ReservedFile> files;
    for (int i = 0; i < 50; ++i) {
        files.push_back(leafrun::createPageFileIn(dir.path().string()));
        const std::string& name = files.back().name();
        const std::string base = fs::path(name).filename().string();
        EXPECT_EQ(fs::path(name).parent_path(), dir.path());
        EXPECT_EQ(base.rfind("~TM", 0), 0u) << base;
        EXPECT_EQ(base.substr(base.size() - 4), ".TMP") << base;
        EXPECT_EQ(permissions(name), 0600u);
        EXPECT_EQ(fs::file_size(name), 0u);
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 50u);
    files.clear(); // not kept: the reservations remove their files
    EXPECT_TRUE(filesIn(dir.path()).empty());
}

// Something that already sits at the name to be tried first. `place` is a plain function pointer,
// so the lambdas in the table cannot capture and get the folder as an argument.
struct Occupant {
    const char* name;
    void (*place)(const TempDir& dir, const std::string& path);
};

void PrintTo(const Occupant& row, std::ostream* out) {
    *out << row.name;
}

class TempFileOccupiedName : public ::testing::TestWithParam<Occupant> {};

// The first candidate is taken, so the reservation has to pass over it and use the second. What
// stood there before is compared by listing and by content.
TEST_P(TempFileOccupiedName, IsNeitherFollowedNorOverwritten) {
    TempDir dir;
    const std::string first = dir.file("~TMAAAA.TMP");
    GetParam().place(dir, first);
    const auto before = filesIn(dir.path());
    std::vector<char> firstBytes;
    // symlink_status does not follow links, so this reads only a real file at the name. A link's
    // target is read separately below.
    if (fs::is_regular_file(fs::symlink_status(first)))
        firstBytes = fileBytes(first);
    std::vector<char> targetBytes;
    if (fs::exists(dir.file("target")))
        targetBytes = fileBytes(dir.file("target"));

    leafrun::ReservedFile file =
        leafrun::createPageFileIn(dir.path().string(), candidates({"AAAA", "BBBB"}));

    EXPECT_EQ(file.name(), dir.file("~TMBBBB.TMP"));
    // The occupant is still what it was, and nothing else appeared.
    auto after = filesIn(dir.path());
    // With the one expected new name taken out, the listing must equal the earlier one.
    after.erase("~TMBBBB.TMP");
    EXPECT_EQ(after, before);
    if (!firstBytes.empty()) {
        EXPECT_EQ(fileBytes(first), firstBytes);
    }
    if (fs::exists(dir.file("target"))) {
        EXPECT_EQ(fileBytes(dir.file("target")), targetBytes);
    }
    // Opening a dangling link with O_CREAT but without O_EXCL would create its target. The file's
    // absence shows that the link was not followed.
    EXPECT_FALSE(fs::exists(dir.file("missing")));
}

const Occupant kOccupants[] = {
    {"RegularFile",
     [](const TempDir&, const std::string& path) { std::ofstream(path) << "someone's data"; }},
    {"SymlinkToFile",
     [](const TempDir& dir, const std::string& path) {
         std::ofstream(dir.file("target")) << "victim";
         fs::create_symlink(dir.file("target"), path);
     }},
    {"DanglingSymlink",
     [](const TempDir& dir, const std::string& path) {
         fs::create_symlink(dir.file("missing"), path);
     }},
    {"Directory", [](const TempDir&, const std::string& path) { fs::create_directory(path); }},
};

INSTANTIATE_TEST_SUITE_P(Occupants, TempFileOccupiedName, ::testing::ValuesIn(kOccupants),
                         [](const auto& row) { return std::string(row.param.name); });

// The source offers the same taken name for ever, so only the limit on attempts ends the loop. The
// call count must match that limit exactly.
TEST(TempFile, GivesUpAfterBoundedAttemptsNamingTheFolder) {
    TempDir dir;
    std::ofstream(dir.file("~TMSAME.TMP")) << "x";
    int calls = 0;
    auto same = [&calls] {
        ++calls;
        return std::string("SAME");
    };
    try {
        leafrun::createPageFileIn(dir.path().string(), same);
        FAIL() << "no error";
    } catch (const leafrun::TempFileError& error) {
        EXPECT_NE(std::string(error.what()).find(dir.path().string()), std::string::npos)
            << error.what();
        // This is the system's text for EEXIST, so the message has to carry the cause as well as
        // the folder.
        EXPECT_NE(std::string(error.what()).find("File exists"), std::string::npos) << error.what();
    }
    EXPECT_EQ(calls, leafrun::kTempNameAttempts);
}

TEST(TempFile, UnusableFolderGivesTheFolderAndTheSystemsReason) {
    TempDir dir;
    std::ofstream(dir.file("plain")) << "x";
    const struct {
        std::string folder;
        std::string reason;
    } cases[] = {{dir.file("absent"), "No such file or directory"},
                 {dir.file("plain"), "Not a directory"}};
    for (const auto& c : cases) {
        try {
            leafrun::createPageFileIn(c.folder);
            // ADD_FAILURE lets the loop go on to the next folder, where FAIL would return from the
            // test.
            ADD_FAILURE() << "no error for " << c.folder;
        } catch (const leafrun::TempFileError& error) {
            const std::string text = error.what();
            EXPECT_NE(text.find(c.folder), std::string::npos) << text;
            EXPECT_NE(text.find(c.reason), std::string::npos) << text;
            EXPECT_EQ(text.find("Error getting temp-name.tmp"), std::string::npos);
        }
    }
}

// One row gives both the record values that go into the writer and the tag values expected in the
// file. The selector and the tag are separate numberings, so they are listed side by side.
struct PageForm {
    const char* name;
    TIEPixelFormat format;
    int bitsPerSample;
    int samplesPerPixel;
    std::uint8_t compression; // selector
    int tiffCompression;      // tag value
};

void PrintTo(const PageForm& row, std::ostream* out) {
    *out << row.name;
}

class PageFileForm : public ::testing::TestWithParam<PageForm> {};

TEST_P(PageFileForm, IsOneDirectoryInTheRecordsForm) {
    TempDir dir;
    const PageForm& form = GetParam();
    // A width of 173 is 21 whole bytes and 5 bits in a bilevel row, so the partly used last byte
    // takes part in the round trip.
    TIEBitmap bitmap = stripes(173, 61, form.format);
    TIOParamsVals record;
    record.BitsPerSample = form.bitsPerSample;
    record.SamplesPerPixel = form.samplesPerPixel;
    record.TiffCompression = form.compression;
    record.DpiX = record.DpiY = 200;

    const std::string name = leafrun::writeNewPageFile(dir.path().string(), bitmap, record);
    EXPECT_EQ(permissions(name), 0600u);
    EXPECT_EQ(filesIn(dir.path()).size(), 1u);

    // Opened with libtiff, so that a mistake shared by the page writer and the page reader cannot
    // hide.
    TIFF* tif = TIFFOpen(name.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    EXPECT_EQ(TIFFNumberOfDirectories(tif), 1);
    // TIFFGetField is variadic and writes through these pointers unchecked. The variables must
    // have the widths libtiff uses for the tags: 16 bits for the first three, 32 for the sizes.
    std::uint16_t bits = 0, samples = 0, compression = 0;
    std::uint32_t width = 0, height = 0;
    // The Defaulted form supplies the TIFF default of 1 when a file omits the tag, as a bilevel
    // file may.
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFClose(tif);
    EXPECT_EQ(bits, form.bitsPerSample);
    EXPECT_EQ(samples, form.samplesPerPixel);
    EXPECT_EQ(compression, form.tiffCompression);
    EXPECT_EQ(width, 173u);
    EXPECT_EQ(height, 61u);

    // Read back, the page and the record's form are what was written.
    TIOParamsVals found;
    TIEBitmap back = leafrun::readPageFile(name, found);
    EXPECT_EQ(back, bitmap);
    EXPECT_EQ(found.BitsPerSample, form.bitsPerSample);
    EXPECT_EQ(found.TiffCompression, record.TiffCompression);
    EXPECT_EQ(found.DpiX, 200);
}

const PageForm kForms[] = {
    {"BilevelG4", TIEPixelFormat::ie1g, 1, 1, leafrun::TiffCompressionSel::G4, 4},
    {"GreyLzw", TIEPixelFormat::ie8g, 8, 1, leafrun::TiffCompressionSel::Lzw, 5},
    {"ColourUncompressed", TIEPixelFormat::ie24RGB, 8, 3, leafrun::TiffCompressionSel::None, 1},
};

INSTANTIATE_TEST_SUITE_P(Forms, PageFileForm, ::testing::ValuesIn(kForms),
                         [](const auto& row) { return std::string(row.param.name); });

// The record found by reading goes back into the rewrite, which is how a page is edited without
// changing its form. The name has to survive, because it is the caller's only handle on the page.
TEST(PageFile, RewriteReplacesThePageInPlaceAndLeavesNoOtherFile) {
    TempDir dir;
    TIEBitmap page = stripes(120, 90, TIEPixelFormat::ie24RGB);
    TIOParamsVals record;
    const std::string name = leafrun::writeNewPageFile(dir.path().string(), page, record);

    TIOParamsVals found;
    TIEBitmap inverted = leafrun::readPageFile(name, found);
    leafrun::invertBitmap(inverted);
    leafrun::rewritePageFile(name, inverted, found);

    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{fs::path(name).filename().string()});
    EXPECT_EQ(permissions(name), 0600u);
    TIOParamsVals again;
    EXPECT_EQ(leafrun::readPageFile(name, again), inverted);
}

TEST(PageFile, WritesThatHitTheFileSizeLimitLeaveNothingBehind) {
    TempDir dir;
    TIEBitmap small = stripes(64, 64, TIEPixelFormat::ie8g);
    TIOParamsVals record;
    record.BitsPerSample = 8;
    record.SamplesPerPixel = 1;
    // Written before the limit is set, so that a good file and a known listing exist for the
    // failures to leave alone.
    const std::string name = leafrun::writeNewPageFile(dir.path().string(), small, record);
    const std::vector<char> before = fileBytes(name);
    const auto entries = filesIn(dir.path());

    TIEBitmap big = stripes(1200, 1200, TIEPixelFormat::ie24RGB);
    // The large page has 1200 * 1200 * 3 = 4,320,000 bytes of pixels against a limit of 65,536.
    // The limit stays in force to the end of the test, which only reads after that.
    FileSizeLimit limit(64 * 1024);
    TIOParamsVals bigRecord;
    EXPECT_THROW(leafrun::writeNewPageFile(dir.path().string(), big, bigRecord),
                 leafrun::TempFileError);
    EXPECT_EQ(filesIn(dir.path()), entries);

    TIOParamsVals rewriteRecord;
    rewriteRecord.BitsPerSample = 8;
    rewriteRecord.SamplesPerPixel = 3;
    try {
        leafrun::rewritePageFile(name, big, rewriteRecord);
        FAIL() << "no error";
    } catch (const leafrun::TempFileError& error) {
        // This is the system's text for EFBIG. It shows that the error reports the failed write
        // itself.
        EXPECT_NE(std::string(error.what()).find("File too large"), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(fileBytes(name), before);
    EXPECT_EQ(filesIn(dir.path()), entries);
    EXPECT_EQ(rewriteRecord.SamplesPerPixel, 3); // the record is only committed with the file
}
