// A converter run killed on the spot (SIGKILL, no handler runs) leaves
// neither its output nor any temporary file in the output's folder.

#include "writers/tiff/TiffWriter.h"

#include "tests/common/OutputCheck.h"
#include "tests/tools/ConvertRun.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace leafrun {
namespace {

namespace fs = std::filesystem;

// Bytes the process has written so far (its "wchar" count), -1 when gone.
long long bytesWritten(pid_t pid) {
    // The file holds pairs such as "wchar: 4096", read as a word and a number. If it cannot be
    // opened, the first read fails and the loop is skipped.
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "wchar:")
            return value;
    return -1;
}

struct KillCase {
    const char* name;
    const char* format;
};

void PrintTo(const KillCase& row, std::ostream* out) {
    *out << row.name;
}

class ConvertKill : public ::testing::TestWithParam<KillCase> {};

TEST_P(ConvertKill, LeavesNothingBehind) {
    testing::TempDir dir;
    fs::create_directory(dir.path() / "in");
    // Input and output have separate folders, so anything found in this one was left by the run.
    fs::create_directory(dir.path() / "out");
    const std::string input = dir.file("in/pages.tif");
    {
        // At three bytes a pixel a page takes 4.2 million bytes, so eight uncompressed pages come
        // to about 33.6 million. That is far above the 4 MiB at which the run is killed, which
        // leaves time to hit it midway.
        testing::MemoryPages pages;
        for (int i = 0; i < 8; ++i)
            pages.add(testing::patternColour(1000, 1400), TIOParamsVals());
        WriterProgress progress;
        ASSERT_TRUE(SaveTiffDocument(pages, input, progress));
    }
    const std::string output = dir.file("out/result");

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // execl returns only on failure. _exit then ends the copied process without running the test
    // program's own cleanup.
    if (child == 0) {
        ::execl(testing::kConvertTool.c_str(), testing::kConvertTool.c_str(), "--no-compress", "-f",
                GetParam().format, "-o", output.c_str(), input.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Killed once it has written a few megabytes of output.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The deadline keeps a run that stops writing from hanging the test.
    while (bytesWritten(child) >= 0 && bytesWritten(child) < (4 << 20) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    ::kill(child, SIGKILL);
    int status = 0;
    // Reaping the child first makes sure it is gone before the folder is examined. A run that
    // finished by itself has no signal in its status and fails the next check, since its output
    // would rightly be there.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it could be killed";
    EXPECT_EQ(WTERMSIG(status), SIGKILL);

    EXPECT_TRUE(fs::is_empty(dir.path() / "out"));
    // Repeats the check entry by entry so that a failure names the files.
    for (const auto& entry : fs::directory_iterator(dir.path() / "out"))
        ADD_FAILURE() << "left behind: " << entry.path().filename();
}

INSTANTIATE_TEST_SUITE_P(Formats, ConvertKill,
                         ::testing::Values(KillCase{"Tiff", "tif"}, KillCase{"Pdf", "pdf"},
                                           KillCase{"PostScript", "ps"}),
                         [](const ::testing::TestParamInfo<KillCase>& row) {
                             return std::string(row.param.name);
                         });

} // namespace
} // namespace leafrun
