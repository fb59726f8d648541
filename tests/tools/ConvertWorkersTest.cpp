// Combined output with the pages of a many-page TIFF read on the workers:
// the file is the same on one thread and on three, its pages in the order
// of the input, and a damaged page of the input ends the run naming the
// input file, as when the page is read on the calling thread.

#include "tests/common/OutputCheck.h"
#include "tests/tools/ConvertRun.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <string>
#include <vector>

namespace leafrun {
namespace {

using testing::CommandResult;
using testing::TempDir;

// Seven LZW grey pages, page i (from 0) 40 + i pixels wide; with
// `damagedPage` >= 0 that page's strip is noise.
void writeInput(const std::string& path, int damagedPage) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    for (int page = 0; page < 7; ++page) {
        const int w = 40 + page, h = 30;
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
        TIFFSetField(t, TIFFTAG_XRESOLUTION, 100.0f);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, 100.0f);
        if (page == damagedPage) {
            std::vector<std::uint8_t> noise(200);
            for (std::size_t i = 0; i < noise.size(); ++i)
                noise[i] = std::uint8_t(i * 73 + 41);
            TIFFWriteRawStrip(t, 0, noise.data(), tmsize_t(noise.size()));
        } else {
            std::vector<std::uint8_t> row(static_cast<std::size_t>(w));
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x)
                    row[std::size_t(x)] = std::uint8_t(x * 5 + y * 3 + page * 40);
                TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0);
            }
        }
        TIFFWriteDirectory(t);
    }
    TIFFClose(t);
}

std::vector<int> pageWidths(const std::string& path) {
    std::vector<int> widths;
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t)
        return widths;
    do {
        std::uint32_t w = 0;
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
        widths.push_back(int(w));
    } while (TIFFReadDirectory(t));
    TIFFClose(t);
    return widths;
}

TEST(ConvertWorkers, PagesOfOneFileReadOnTheWorkersInOrder) {
    TempDir dir;
    writeInput(dir.file("pages.tif"), -1);
    for (const int threads : {1, 3}) {
        const CommandResult r =
            testing::convert("-f tif -o out" + std::to_string(threads) + ".tif pages.tif", dir,
                             "LEAFRUN_THREADS=" + std::to_string(threads) + " ");
        ASSERT_EQ(r.exitCode, 0) << r.output;
    }
    const std::string one = testing::readText(dir.file("out1.tif"));
    EXPECT_FALSE(one.empty());
    EXPECT_TRUE(one == testing::readText(dir.file("out3.tif"))) << "bytes differ";
    TIFFSetWarningHandler(nullptr);
    EXPECT_EQ(pageWidths(dir.file("out3.tif")), (std::vector<int>{40, 41, 42, 43, 44, 45, 46}));
}

TEST(ConvertWorkers, DamagedPageNamesTheInputFile) {
    TempDir dir;
    writeInput(dir.file("pages.tif"), 4);
    for (const char* format : {"tif", "pdf", "ps"}) {
        const CommandResult r = testing::convert(std::string("-f ") + format + " -o out pages.tif",
                                                 dir, "LEAFRUN_THREADS=3 ");
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_NE(r.output.find("leafrun-convert: cannot read 'pages.tif': page 5, rows 1 to 30"),
                  std::string::npos)
            << format << ": " << r.output;
    }
}

} // namespace
} // namespace leafrun
