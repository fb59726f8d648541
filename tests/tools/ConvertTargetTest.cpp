// leafrun-convert and outputs that are not plain files to write: pipes,
// FIFOs and devices are refused before anything is written, the null device
// still takes the output; a file size limit ends the run with a message; a
// read-only file is replaced only with --force.

#include "tests/common/Files.h"
#include "tests/common/OutputCheck.h"
#include "tests/tools/ConvertRun.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace leafrun {
namespace {

namespace fs = std::filesystem;
using testing::CommandResult;
using testing::filesIn;
using testing::quoted;
using testing::TempDir;

// A run that blocks ends after 30 seconds with exit code 124.
CommandResult convertOrTimeOut(const std::string& args, const TempDir& dir) {
    // The text goes in front of the tool's command, so its trailing space has to stay. Exit code
    // 124 matches none of the codes expected here, so a blocked run fails the check instead of
    // hanging the suite.
    return testing::convert(args, dir, "timeout 30 ");
}

void writePbm(const std::string& path) {
    std::string bytes = "P4\n64 16\n";
    // 64 pixels at one bit each take 8 bytes a row, so 16 rows need exactly 128 bytes. Bytes 0, 3,
    // 6 and so on are 0xA5 and the others 0x0F, which puts black and white in every row.
    for (int i = 0; i < 8 * 16; ++i)
        bytes += static_cast<char>(i % 3 ? 0x0F : 0xA5);
    testing::writeBytesToFile(path, bytes);
}

void writePpm(const std::string& path, int w, int h) {
    std::string bytes = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    // Three bytes per pixel. The i * 7 term alone would repeat every 256 bytes; i / 97 shifts the
    // sequence as it goes on.
    for (int i = 0; i < 3 * w * h; ++i)
        bytes += static_cast<char>(i * 7 + i / 97);
    testing::writeBytesToFile(path, bytes);
}

// The defaults are also what a failed pipe, fork or wait returns: code -1 equals no real exit
// code, so the caller's check fails.
struct ExitResult {
    bool signalled = false;
    int code = -1; // exit code, or the signal
    std::string output;
};

// Runs the tool in `dir` with a file size limit of `bytes` and SIGXFSZ at
// its default (whatever this process does with it), as a shell's
// `ulimit -f` leaves it.
ExitResult convertWithSizeLimit(const std::vector<std::string>& args, const TempDir& dir,
                                rlim_t bytes) {
    std::vector<std::string> all{testing::kConvertTool};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `all`, which must therefore be complete by now: adding
    // another could move them.
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    // Built before the fork, so that the child only has system calls to make.
    const std::string folder = dir.path().string();
    int out[2];
    ExitResult result;
    if (::pipe(out) != 0)
        return result;
    const pid_t child = ::fork();
    if (child == 0) {
        // A signal that is ignored stays ignored across execv. Without this reset the tool could
        // inherit an ignored SIGXFSZ, and the test would not show that it survives the default
        // action, which kills.
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        ::sigaction(SIGXFSZ, &standard, nullptr);
        struct rlimit limit {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        // Only the soft limit changes; the hard limit goes back as it was read.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(out[1], STDERR_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        // If the folder or the tool cannot be reached, the child must not return into the test
        // program. _exit ends it without running exit handlers or flushing stdio buffers copied
        // from the parent.
        if (::chdir(folder.c_str()) == 0)
            ::execv(testing::kConvertTool.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // read returns 0 once every write end is closed, which is why the parent closes its own first.
    // Reading to the end before waiting keeps a child with much output from blocking on a full
    // pipe.
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
        result.output.append(buffer, std::size_t(n));
    ::close(out[0]);
    int status = 0;
    // After a failed fork there is no child to wait for.
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return result;
    result.signalled = WIFSIGNALED(status);
    result.code = result.signalled ? WTERMSIG(status) : WEXITSTATUS(status);
    return result;
}

// One way of naming an unsuitable output, with the arguments that lead the tool to it.
struct TargetCase {
    const char* name;
    const char* target; // the output's name, a FIFO unless linkTo is set
    const char* linkTo; // "fifo" for the FIFO of that name, else a device
    const char* args;
    // For a FIFO this is only the beginning, and the test appends kIsPipe; a device row holds the
    // whole text.
    const char* message;
};

// GoogleTest finds this by argument type and prints the row's name instead of its raw bytes.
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
    // LinkToFifo makes the FIFO as "fifo" and links to it; PdfToFifo makes it as "out.pdf" itself.
    // A device row creates none.
    const std::string fifo = dir.file(c.linkTo && !device ? c.linkTo : c.target);
    if (!device) {
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    }
    if (c.linkTo)
        fs::create_symlink(c.linkTo, dir.file(c.target));
    // Taken after the setup, so the FIFO and the link count as already there.
    const std::set<std::string> before = filesIn(dir.path());
    const std::string message = std::string(c.message) + (device ? "" : kIsPipe);

    // Once with nobody reading the FIFO, once with a reader that takes
    // whatever arrives.
    for (const bool withReader : {false, true}) {
        SCOPED_TRACE(withReader ? "with a reader" : "without a reader");
        // With O_NONBLOCK the open succeeds although nobody writes yet; a blocking one would wait
        // forever. Device rows keep -1 and simply run twice.
        const int reader = withReader && !device ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        const CommandResult r = convertOrTimeOut(c.args, dir);
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_NE(r.output.find("leafrun-convert: " + message + "\n"), std::string::npos)
            << r.output;
        if (reader >= 0) {
            char byte = 0;
            // 0 means no writer and no data, -1 that nothing is available; only 1 shows that
            // output got through.
            EXPECT_LE(::read(reader, &byte, 1), 0) << "bytes reached the FIFO";
            ::close(reader);
        }
        // For PageFileIsFifo this also rules out out_Pg_0.pdf: the bad second target is found
        // before the first page is written.
        EXPECT_EQ(filesIn(dir.path()), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, ConvertTarget, ::testing::ValuesIn(kTargets),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ConvertTargetNull, TheNullDeviceStillTakesTheOutput) {
    TempDir dir;
    writePbm(dir.file("bw.pbm"));
    for (const char* format : {"pdf", "ps", "tif"}) {
        // The link must have the name the tool derives from "-o null" and the format, such as
        // null.pdf.
        const std::string link = std::string("null.") + format;
        fs::create_symlink("/dev/null", dir.file(link));
        const CommandResult r =
            convertOrTimeOut("-f " + std::string(format) + " -o null bw.pbm", dir);
        EXPECT_EQ(r.exitCode, 0) << format << "\n" << r.output;
        EXPECT_EQ(r.output, "") << format;
        // Still a link, so the output was not put in its place as a new file.
        EXPECT_TRUE(fs::is_symlink(dir.file(link)));
    }
    EXPECT_EQ(filesIn(dir.path()),
              (std::set<std::string>{"bw.pbm", "null.pdf", "null.ps", "null.tif"}));
    // A run with enough rights could have replaced the device itself.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// A limit set with `ulimit -f` does not kill the run: the write that
// passes it fails and the message says why.
TEST(ConvertSizeLimit, EndsTheRunWithFileTooLarge) {
    TempDir dir;
    writePpm(dir.file("big.ppm"), 200, 150); // 90000 bytes of pixels
    writePbm(dir.file("bw.pbm"));
    const struct {
        std::vector<std::string> args;
        std::string named;
    } cases[] = {
        {{"--no-compress", "-o", "out.pdf", "big.ppm"}, "out.pdf"},
        {{"-o", "out.ps", "big.ppm"}, "out.ps"},
        {{"--no-compress", "-f", "tif", "-o", "out", "big.ppm"}, "out.tif"},
        {{"--individual", "--no-compress", "-o", "page", "bw.pbm", "big.ppm"}, "page_Pg_1.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        // In the last case the small page_Pg_0.pdf fits into 8192 bytes and page_Pg_1.pdf, with
        // 90000 bytes of pixels, does not.
        const ExitResult r = convertWithSizeLimit(c.args, dir, 8192);
        if (r.signalled) {
            ADD_FAILURE() << "killed by signal " << r.code;
            // The code is a signal number here, so the checks below would mean nothing.
            continue;
        }
        EXPECT_EQ(r.code, 1) << r.output;
        EXPECT_NE(r.output.find("leafrun-convert: cannot write '" + c.named + "': File too large"),
                  std::string::npos)
            << r.output;
        EXPECT_FALSE(fs::exists(dir.file(c.named)));
    }
    // A page file finished before the failure stays, while the one cut short is gone.
    EXPECT_TRUE(fs::exists(dir.file("page_Pg_0.pdf")));
    EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"big.ppm", "bw.pbm", "page_Pg_0.pdf"}));
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // Drops the file type and keeps the permission, set-id and sticky bits. After a failed stat
    // the result is 0.
    return st.st_mode & 07777;
}

TEST(ConvertReadOnly, IsReplacedOnlyWithForce) {
    TempDir dir;
    writePbm(dir.file("bw.pbm"));
    for (const char* name : {"out.pdf", "page_Pg_1.pdf"}) {
        testing::writeBytesToFile(dir.file(name), "old");
        ASSERT_EQ(::chmod(dir.file(name).c_str(), 0444), 0);
    }
    const struct {
        const char* args;
        const char* refused;
        // With one output this is the refused file again; with page files it is the page before
        // it.
        const char* untouched; // not written either
    } cases[] = {
        {"-o out.pdf bw.pbm", "out.pdf", "out.pdf"},
        {"--individual -o page bw.pbm bw.pbm", "page_Pg_1.pdf", "page_Pg_0.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const CommandResult r = convertOrTimeOut(c.args, dir);
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_EQ(r.output, "leafrun-convert: cannot write '" + std::string(c.refused) +
                                "': the file is read-only (--force replaces it)\n");
        EXPECT_TRUE(testing::readText(dir.file(c.refused)) == "old") << "replaced";
        EXPECT_EQ(modeOf(dir.file(c.refused)), mode_t(0444));
        // page_Pg_0.pdf comes first in order, yet must not exist: the read-only page 1 stops the
        // run before any page is written.
        if (std::string(c.untouched) != c.refused) {
            EXPECT_FALSE(fs::exists(dir.file(c.untouched)));
        }

        const CommandResult forced = convertOrTimeOut(std::string("--force ") + c.args, dir);
        EXPECT_EQ(forced.exitCode, 0) << forced.output;
        testing::expectQpdfCheck(dir.file(c.refused));
        testing::expectQpdfCheck(dir.file(c.untouched));
        // The replacement takes over the mode of the file it replaces.
        EXPECT_EQ(modeOf(dir.file(c.refused)), mode_t(0444));
    }
    EXPECT_EQ(filesIn(dir.path()),
              (std::set<std::string>{"bw.pbm", "out.pdf", "page_Pg_0.pdf", "page_Pg_1.pdf"}));
}

} // namespace
} // namespace leafrun
