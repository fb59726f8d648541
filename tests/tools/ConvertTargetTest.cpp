// leafrun-convert and outputs that are not plain files to write: pipes,
// FIFOs and devices are refused before anything is written, the null device
// still takes the output.

#include "../writers/pdf/OutputCheck.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

namespace leafrun {
namespace {

namespace fs = std::filesystem;
using testing::CommandResult;
using testing::quoted;
using testing::TempDir;

const std::string Tool = std::string(LEAFRUN_BIN_DIR) + "/leafrun-convert";

// A run that blocks ends after 30 seconds with exit code 124.
CommandResult convert(const std::string& args, const TempDir& dir) {
    return testing::run("cd " + quoted(dir.path().string()) + " && timeout 30 " + quoted(Tool) +
                        " " + args + " </dev/null");
}

std::set<std::string> filesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

void writePbm(const std::string& path) {
    std::string bytes = "P4\n64 16\n";
    for (int i = 0; i < 8 * 16; ++i)
        bytes += static_cast<char>(i % 3 ? 0x0F : 0xA5);
    testing::writeBytesToFile(path, bytes);
}

struct TargetCase {
    const char* name;
    const char* target; // the output's name, a FIFO unless linkTo is set
    const char* linkTo; // "fifo" for the FIFO of that name, else a device
    const char* args;
    const char* message;
};

void PrintTo(const TargetCase& row, std::ostream* out) {
    *out << row.name;
}

const char kIsPipe[] = "a pipe or FIFO, not a regular file";

const TargetCase kTargets[] = {
    {"PdfToFifo", "out.pdf", nullptr, "-o out.pdf bw.pbm", "cannot write 'out.pdf': "},
    {"PostScriptToFifo", "out.ps", nullptr, "-o out.ps bw.pbm", "cannot write 'out.ps': "},
    {"TiffToFifo", "out.tif", nullptr, "-f tif -o out bw.pbm", "cannot write 'out.tif': "},
    {"LinkToFifo", "link.pdf", "fifo", "-o link.pdf bw.pbm", "cannot write 'link.pdf': "},
    {"PageFileIsFifo", "out_Pg_1.pdf", nullptr, "--individual -o out.pdf bw.pbm bw.pbm",
     "cannot write 'out_Pg_1.pdf': "},
    {"LinkToZeroDevice", "zero.pdf", "/dev/zero", "-o zero.pdf bw.pbm",
     "cannot write 'zero.pdf': a device, not a regular file"},
};

class ConvertTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P(ConvertTarget, IsRefusedBeforeAnythingIsWritten) {
    const TargetCase& c = GetParam();
    TempDir dir;
    writePbm(dir.file("bw.pbm"));
    const bool device = c.linkTo && c.linkTo[0] == '/';
    const std::string fifo = dir.file(c.linkTo && !device ? c.linkTo : c.target);
    if (!device) {
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    }
    if (c.linkTo)
        fs::create_symlink(c.linkTo, dir.file(c.target));
    const std::set<std::string> before = filesIn(dir.path());
    const std::string message = std::string(c.message) + (device ? "" : kIsPipe);

    // Once with nobody reading the FIFO, once with a reader that takes
    // whatever arrives.
    for (const bool withReader : {false, true}) {
        SCOPED_TRACE(withReader ? "with a reader" : "without a reader");
        const int reader = withReader && !device ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        const CommandResult r = convert(c.args, dir);
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_NE(r.output.find("leafrun-convert: " + message + "\n"), std::string::npos)
            << r.output;
        if (reader >= 0) {
            char byte = 0;
            EXPECT_LE(::read(reader, &byte, 1), 0) << "bytes reached the FIFO";
            ::close(reader);
        }
        EXPECT_EQ(filesIn(dir.path()), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, ConvertTarget, ::testing::ValuesIn(kTargets),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ConvertTargetNull, TheNullDeviceStillTakesTheOutput) {
    TempDir dir;
    writePbm(dir.file("bw.pbm"));
    for (const char* format : {"pdf", "ps", "tif"}) {
        const std::string link = std::string("null.") + format;
        fs::create_symlink("/dev/null", dir.file(link));
        const CommandResult r = convert("-f " + std::string(format) + " -o null bw.pbm", dir);
        EXPECT_EQ(r.exitCode, 0) << format << "\n" << r.output;
        EXPECT_EQ(r.output, "") << format;
        EXPECT_TRUE(fs::is_symlink(dir.file(link)));
    }
    EXPECT_EQ(filesIn(dir.path()),
              (std::set<std::string>{"bw.pbm", "null.pdf", "null.ps", "null.tif"}));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

} // namespace
} // namespace leafrun
