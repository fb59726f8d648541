// The page list and its grid with A4 300-dpi pages:
//  - Thumbnail/*: making a page's thumbnail (the reduction alone, and the
//    whole setImage: reduction, compression, spill-file write);
//  - PaintColdScreen: painting a screen of 25 cells (5 x 5) of a 500-page
//    grid after every decoded thumbnail was dropped;
//  - RssPages: resident memory after adding 50 pages and after 500 (half
//    bilevel, half colour), as counters in MB; "delta_MB" is the growth.
// The spill file goes to $TMPDIR. Widgets run on the offscreen platform.

#include "document/PageList.h"
#include "widgets/ThumbnailGrid.h"

#include <QApplication>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

using namespace leafrun;

namespace {

// Two synthetic pages, one bilevel and one colour, are built on first use and shared by the
// benchmarks, which fetch them before their loops so that drawing them is not timed. The thumbnail
// benchmarks call PageList directly, the paint benchmark goes through a ThumbnailGrid and its
// list, and the memory benchmark reads the process's resident size while one list grows. Fixed
// seeds make the pages the same in every run.
constexpr int kWidth = 2480, kHeight = 3508;

// A linear congruential generator that advances the caller's state, wrapping at 32 bits. The low
// bits of such a generator repeat after short periods, so the top 24 are returned.
std::uint32_t rng(std::uint32_t& s) {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
}

// A text-like bilevel page (1 = white), varied per seed.
TIEBitmap textPage(std::uint32_t seed) {
    TIEBitmap p(kWidth, kHeight, TIEPixelFormat::ie1g);
    p.fill(0xFF);
    std::uint32_t s = seed;
    // Text lines are 32 rows high and start every 50 rows, from 300 to 3150, which makes 58 lines.
    for (int line = 300; line + 40 < kHeight - 300; line += 50) {
        int x = 300;
        while (x < kWidth - 300) {
            const int word = 40 + int(rng(s) % 160);
            // Words are 40 to 199 pixels wide with 20 between them, and a glyph of 10 pixels
            // starts every 14. The last glyph may pass the right margin by up to 9 pixels, still
            // well inside the row.
            for (int gx = x; gx < std::min(x + word, kWidth - 300); gx += 14)
                for (int y = line; y < line + 32; ++y) {
                    // Two of every five pixels turn black, in a pattern that shifts with each row
                    // and so forms slanted strokes. The leftmost pixel is the highest bit: pixel
                    // 301 is in byte 37 under mask 0x80 >> 5 = 0x04.
                    std::uint8_t* row = p.scanline(y);
                    for (int dx = 0; dx < 10; ++dx)
                        if ((dx + y) % 5 < 2)
                            row[(gx + dx) / 8] &=
                                static_cast<std::uint8_t>(~(0x80u >> ((gx + dx) % 8)));
                }
            x += word + 20;
        }
    }
    return p;
}

// A photo-like colour page: smooth gradients with mild noise.
TIEBitmap colourPage(std::uint32_t seed) {
    TIEBitmap p(kWidth, kHeight, TIEPixelFormat::ie24RGB);
    std::uint32_t s = seed;
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* r = p.scanline(y);
        for (int x = 0; x < kWidth; ++x) {
            const std::uint32_t n = rng(s) % 5;
            // Red can reach 247 + 175 + 4 plus the seed and blue 315 + 4, so both wrap past 255
            // and give the page some hard edges. Green peaks at 250 + 4 = 254 and never wraps.
            r[3 * x] = std::uint8_t((x / 10 + y / 20 + n + seed) & 255);
            r[3 * x + 1] = std::uint8_t((y / 14 + n) & 255);
            r[3 * x + 2] = std::uint8_t(((x + y) / 19 + n) & 255);
        }
    }
    return p;
}

const TIEBitmap& bilevel() {
    static const TIEBitmap page = textPage(7);
    return page;
}

const TIEBitmap& colour() {
    static const TIEBitmap page = colourPage(7);
    return page;
}

// The kernel gives the value in kB after the label; atof skips the blanks and stops at the unit,
// so 204800 kB becomes 200. Returns 0 when the line is not found.
double residentMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

void BM_ReduceBilevel(benchmark::State& state) {
    const TIEBitmap& page = bilevel();
    for (auto _ : state)
        benchmark::DoNotOptimize(PageList::makeThumbnail(page));
}
BENCHMARK(BM_ReduceBilevel)->Name("Thumbnail/ReduceBilevel")->Unit(benchmark::kMillisecond);

void BM_ReduceColour(benchmark::State& state) {
    const TIEBitmap& page = colour();
    for (auto _ : state)
        benchmark::DoNotOptimize(PageList::makeThumbnail(page));
}
BENCHMARK(BM_ReduceColour)->Name("Thumbnail/ReduceColour")->Unit(benchmark::kMillisecond);

// Every iteration replaces the image of the same entry, so the list stays at one page and does not
// grow with the iteration count.
void setImageBench(benchmark::State& state, const TIEBitmap& page) {
    PageList list;
    list.setImageCacheSize(20);
    int index = list.appendImage();
    for (auto _ : state)
        list.setImage(index, page);
}

void BM_SetImageBilevel(benchmark::State& state) {
    setImageBench(state, bilevel());
}
BENCHMARK(BM_SetImageBilevel)->Name("Thumbnail/SetImageBilevel")->Unit(benchmark::kMillisecond);

void BM_SetImageColour(benchmark::State& state) {
    setImageBench(state, colour());
}
BENCHMARK(BM_SetImageColour)->Name("Thumbnail/SetImageColour")->Unit(benchmark::kMillisecond);

void BM_PaintColdScreen(benchmark::State& state) {
    ThumbnailGrid grid;
    grid.setImageCacheSize(20);
    // Five rows of five cells exactly.
    grid.resize(800, 800);
    PageList& list = *grid.pageList();
    for (int i = 0; i < 500; ++i) {
        int index = list.appendImage();
        list.setImage(index, i % 2 ? colour() : bilevel());
        list.setTopText(index, QStringLiteral("Page %1").arg(i + 1));
    }
    // The distance from the first cell to the one starting the second row is the row height
    // including spacing. The final height is five such rows plus the frame at top and bottom.
    int cellHeight = grid.cellRect(grid.thumbsPerRow()).top() - grid.cellRect(0).top();
    grid.resize(800, 5 * cellHeight + 2 * grid.frameWidth());
    // cellRect moves with the scrolling, so the current scroll value is added to get a position in
    // the whole grid. With five cells to a row, cell 250 starts row 50 and lands at the top edge.
    grid.verticalScrollBar()->setValue(grid.cellRect(250).top() +
                                       grid.verticalScrollBar()->value());
    grid.show();
    QPixmap target(grid.viewport()->size());
    for (auto _ : state) {
        state.PauseTiming();
        // Dropped while the clock is paused, so each render has to bring back the thumbnails it
        // shows and only that and the painting are timed.
        list.dropDecoded();
        state.ResumeTiming();
        grid.viewport()->render(&target);
    }
    // Read after the last render, this tells how many thumbnails that one screen had decoded.
    state.counters["cells"] = list.decodedCount();
}
BENCHMARK(BM_PaintColdScreen)->Name("PaintColdScreen")->Unit(benchmark::kMillisecond);

void BM_RssPages(benchmark::State& state) {
    // Both pages are in memory before the first reading, so their size is in both readings and
    // cancels out of delta_MB.
    const TIEBitmap& a = bilevel();
    const TIEBitmap& b = colour();
    for (auto _ : state) {
        PageList list;
        list.setImageCacheSize(20);
        list.setVisibleCells(25);
        // Grows the same list up to the given count, so the second call adds 450 pages to the
        // first 50. The texts and file names are set as well, and their memory counts too; no file
        // of that name is created here.
        auto add = [&](int upTo) {
            while (list.imageCount() < upTo) {
                int index = list.appendImage();
                list.setImage(index, index % 2 ? b : a);
                list.setTopText(index, QStringLiteral("Page %1").arg(index + 1));
                list.setFileName(
                    index, QStringLiteral("/tmp/~TM%1.TMP").arg(index, 8, 16, QLatin1Char('0')));
            }
        };
        add(50);
        double at50 = residentMb();
        add(500);
        double at500 = residentMb();
        state.counters["rss50_MB"] = at50;
        state.counters["rss500_MB"] = at500;
        // The growth belongs to 450 pages: 9 MB would be about 20 kB per page.
        state.counters["delta_MB"] = at500 - at50;
    }
}
// A single pass, because memory the allocator kept from an earlier list could raise the reading at
// 50 pages and hide growth.
BENCHMARK(BM_RssPages)->Name("RssPages")->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // QApplication picks its platform on construction, so the default must be set before it. A
    // value given by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // QApplication and Initialize have by now removed the options they know, so anything left is a
    // mistake and ends the run with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
