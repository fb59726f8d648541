// leafrun-convert --individual on several threads: the page files of one
// and of two threads are the same bytes, in page order, and a page that
// cannot be written stops the run at that page, named, with the files
// before it complete.

#include "tests/common/FileSizeLimit.h"
#include "tests/common/OutputCheck.h"
#include "tests/tools/ConvertRun.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <random>
#include <string>

namespace leafrun {
namespace {

using testing::CommandResult;
using testing::quoted;
using testing::TempDir;

CommandResult convert(const std::string& args, const TempDir& dir, int threads) {
    return testing::convert(args, dir, "LEAFRUN_THREADS=" + std::to_string(threads) + " ");
}

// A PPM of w x h pixels: noise when `noisy`, else a smooth pattern.
void writePpm(const std::string& path, int w, int h, bool noisy) {
    std::string bytes = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    std::mt19937 rnd(unsigned(w * 31 + h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 3 * w; ++x)
            bytes += static_cast<char>(noisy ? rnd() : unsigned(x * 3 + y * 5));
    testing::writeBytesToFile(path, bytes);
}

void writePbm(const std::string& path, int w, int h) {
    std::string bytes = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < (w + 7) / 8; ++x)
            bytes += static_cast<char>((x + y) % 3 ? 0x0F : 0xA5);
    testing::writeBytesToFile(path, bytes);
}

int tiffWidth(const std::string& path) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return -1;
    std::uint32_t w = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFClose(tif);
    return int(w);
}

TEST(ConvertIndividual, OneAndTwoThreadsWriteTheSamePageFilesInOrder) {
    TempDir dir;
    // Bilevel and colour pages, each a different width.
    const char* inputs = "a.pbm b.ppm c.pbm d.ppm e.ppm";
    writePbm(dir.file("a.pbm"), 101, 40);
    writePpm(dir.file("b.ppm"), 102, 30, false);
    writePbm(dir.file("c.pbm"), 103, 20);
    writePpm(dir.file("d.ppm"), 104, 25, true);
    writePpm(dir.file("e.ppm"), 105, 35, false);
    std::filesystem::create_directory(dir.path() / "one");
    std::filesystem::create_directory(dir.path() / "two");
    for (const int threads : {1, 2}) {
        const std::string folder = threads == 1 ? "one" : "two";
        const CommandResult r = convert(
            "--individual -f tif -o " + folder + "/page.tif " + std::string(inputs), dir, threads);
        ASSERT_EQ(r.exitCode, 0) << r.output;
    }
    TIFFSetWarningHandler(nullptr);
    for (int i = 0; i < 5; ++i) {
        const std::string name = "/page_Pg_" + std::to_string(i) + ".tif";
        const std::string one = testing::readText(dir.file("one" + name));
        EXPECT_FALSE(one.empty()) << name;
        EXPECT_TRUE(one == testing::readText(dir.file("two" + name))) << name << ": bytes differ";
        EXPECT_EQ(tiffWidth(dir.file("two" + name)), 101 + i) << name;
    }
}

TEST(ConvertIndividual, PageThatCannotBeWrittenIsNamedAndEndsTheRun) {
    TempDir dir;
    // The third page, noise without compression, is far above the limit.
    writePbm(dir.file("a.pbm"), 64, 16);
    writePpm(dir.file("b.ppm"), 20, 10, false);
    writePpm(dir.file("big.ppm"), 200, 150, true);
    writePbm(dir.file("d.pbm"), 64, 16);
    for (const int threads : {1, 2}) {
        SCOPED_TRACE("LEAFRUN_THREADS=" + std::to_string(threads));
        for (int i = 0; i < 4; ++i)
            std::filesystem::remove(dir.file("out_Pg_" + std::to_string(i) + ".tif"));
        CommandResult r;
        {
            // The tool inherits the limit, with SIGXFSZ ignored.
            testing::FileSizeLimit limit(40000);
            r = convert("--individual --no-compress -f tif -o out a.pbm b.ppm big.ppm d.pbm", dir,
                        threads);
        }
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_NE(r.output.find("cannot write 'out_Pg_2.tif': File too large"), std::string::npos)
            << r.output;
        EXPECT_EQ(tiffWidth(dir.file("out_Pg_0.tif")), 64);
        EXPECT_EQ(tiffWidth(dir.file("out_Pg_1.tif")), 20);
        EXPECT_FALSE(std::filesystem::exists(dir.file("out_Pg_2.tif")));
        EXPECT_FALSE(std::filesystem::exists(dir.file("out_Pg_3.tif")));
    }
}

} // namespace
} // namespace leafrun
