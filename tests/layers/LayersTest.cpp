// The program keeps to its floors (cmake/layers.txt), and the check finds a
// forbidden include when there is one.

#include "tests/common/TempDir.h"
#include "tests/layers/LayerCheck.h"

#include <gtest/gtest.h>

#include <fstream>

namespace leafrun::testing {
namespace {

namespace fs = std::filesystem;

// Puts one message on each line, so a failed check shows all the faults together.
std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    return all;
}

// Applies the check to the real source tree, whose root comes from a macro set outside this code.
TEST(Layers, TheProgramKeepsToItsFloors) {
    const fs::path root = LEAFRUN_SOURCE_DIR;
    const LayerTable table = readLayerTable(root / "cmake" / "layers.txt");
    // Stops here on a faulty table, since the include check would then measure against wrong
    // rules.
    ASSERT_TRUE(table.faults.empty()) << joined(table.faults);
    // A table of nothing but comments is read without a fault; the least number of folders catches
    // one that has lost its rows.
    ASSERT_GE(table.folders.size(), 10u);
    const std::vector<std::string> faults = checkLayers(root, table);
    EXPECT_TRUE(faults.empty()) << joined(faults);
}

// A small tree, its table and the one fault expected of it ("" for none).
struct LayerCase {
    const char* name;
    const char* table;
    const char* file;
    const char* text;
    const char* fault;
};

void PrintTo(const LayerCase& c, std::ostream* os) {
    *os << c.name;
}

class LayerCheckOnATree : public ::testing::TestWithParam<LayerCase> {};

// The order matters, lowest floor first: "imaging/qt" may name "imaging" because it stands above.
// The last row opens a single header of "writers" to "readers" and nothing else there.
constexpr const char* kTable = "imaging:\n"
                               "imaging/qt: imaging\n"
                               "writers: imaging   # encoders\n"
                               "readers: imaging writers/IOParams.h\n";

const LayerCase kCases[] = {
    {"WritersMayIncludeImaging", kTable, "writers/pdf/a.cpp",
     "#include \"writers/b.h\"\n#include \"imaging/TIEBitmap.h\"\n#include <vector>\n", ""},
    {"WritersMayNotIncludeReaders", kTable, "writers/pdf/a.cpp",
     "// one\n#include \"imaging/TIEBitmap.h\"\n  #  include \"readers/TiffReader.h\"\n",
     "writers/pdf/a.cpp:3: includes readers/TiffReader.h (writers may not include readers)"},
    {"AnAllowedFolderDoesNotOpenItsSubfolders", kTable, "writers/a.cpp",
     "#include \"imaging/qt/TIEBitmapQt.h\"\n",
     "writers/a.cpp:1: includes imaging/qt/TIEBitmapQt.h (writers may not include imaging/qt)"},
    {"ParentMayNotIncludeItsSubfolder", kTable, "imaging/a.cpp", "#include \"imaging/qt/Q.h\"\n",
     "imaging/a.cpp:1: includes imaging/qt/Q.h (imaging may not include imaging/qt)"},
    {"ReadersMayIncludeTheRecordOnly", kTable, "readers/a.cpp",
     "#include \"writers/IOParams.h\"\n#include \"writers/pdf/PdfWriter.h\"\n",
     "readers/a.cpp:2: includes writers/pdf/PdfWriter.h (readers may not include writers)"},
    {"TheProgramMayNotIncludeTests", kTable, "readers/a.cpp", "#include \"tests/common/X.h\"\n",
     "readers/a.cpp:1: includes tests/common/X.h (readers may not include it)"},
    {"GeneratedNamesAreNoCrossing", kTable, "readers/a.cpp",
     "#include \"ui_fView.h\"\n#include \"a.moc\"\n", ""},
    {"AFolderOutsideTheTableIsReported", kTable, "newfolder/a.cpp", "int x;\n",
     "newfolder/a.cpp: lies in no folder of the table"},
};

// Writes the table and one source into an empty folder, then runs the same two steps as on the
// real tree.
TEST_P(LayerCheckOnATree, FindsWhatTheTableForbids) {
    const LayerCase& c = GetParam();
    TempDir dir;
    const fs::path root = dir.path();
    // The unnamed stream is closed at the end of the statement, so the text is on disk before it
    // is read back.
    std::ofstream(root / "layers.txt") << c.table;
    fs::create_directories((root / c.file).parent_path());
    std::ofstream(root / c.file) << c.text;
    const LayerTable table = readLayerTable(root / "layers.txt");
    ASSERT_TRUE(table.faults.empty()) << joined(table.faults);
    const std::vector<std::string> faults = checkLayers(root, table);
    if (std::string(c.fault).empty()) {
        EXPECT_TRUE(faults.empty()) << joined(faults);
    } else {
        // Must hold before faults[0] is read; it also fails when one include is reported twice.
        ASSERT_EQ(faults.size(), 1u) << joined(faults);
        EXPECT_EQ(faults[0], c.fault);
    }
}

INSTANTIATE_TEST_SUITE_P(Trees, LayerCheckOnATree, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Only the first line is refused, because "writers" is listed below it. The second looks up at
// "imaging", and the third passes although its header does not exist, as it lies under the listed
// "writers".
TEST(Layers, ATableThatReachesUpIsRefused) {
    TempDir dir;
    std::ofstream(dir.path() / "layers.txt") << "imaging: writers\nwriters: imaging\n"
                                             << "readers: writers/pdf/Nowhere.h imaging\n";
    const LayerTable table = readLayerTable(dir.path() / "layers.txt");
    ASSERT_EQ(table.faults.size(), 1u) << joined(table.faults);
    EXPECT_EQ(table.faults[0],
              "layers.txt:1: imaging may include 'writers', which is not listed above it");
}

} // namespace
} // namespace leafrun::testing
