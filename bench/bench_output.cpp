// Combined output the way the wizard writes it: every page read from its
// page file when the writer comes to it (PageFileCollection), written as one
// PDF, PostScript or TIFF file through AtomicOutput. A4 300-dpi colour
// pages (2480 x 3508, 24.9 MiB each in memory).
//
// Counters: "peak_rise_MiB" is how far the process's peak resident size
// (VmHWM, reset through /proc/self/clear_refs before the run) rose above
// what was resident when the run began; "page_images" is that rise in page
// images. Both should stay flat from 20 to 400 pages and below three page
// images. Time per page is the real time divided by the page count.
//
// Every page comes from the same page file (one file of 400 would need
// gigabytes of disk), read anew for each page as from a file of its own.

#include "document/PageFileCollection.h"
#include "readers/TiffRecord.h"
#include "writers/AtomicOutput.h"
#include "writers/PageParams.h"
#include "writers/pdf/PdfWriter.h"
#include "writers/ps/PsWriter.h"
#include "writers/tiff/TiffWriter.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace leafrun;

namespace {

constexpr int kWidth = 2480, kHeight = 3508;
constexpr double kPageMiB = double(kWidth) * kHeight * 3 / (1 << 20);

std::string tempFolder() {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp");
}

// A scanned-looking colour page: smooth shading with some texture.
const std::string& pageFile() {
    static const std::string name = [] {
        const std::string file =
            tempFolder() + "/leafrun-bench-page-" + std::to_string(::getpid()) + ".tif";
        TIEBitmap page(kWidth, kHeight, TIEPixelFormat::ie24RGB);
        std::uint32_t s = 1;
        for (int y = 0; y < kHeight; ++y) {
            std::uint8_t* row = page.scanline(y);
            for (int x = 0; x < kWidth; ++x) {
                s = s * 1664525u + 1013904223u;
                const int noise = int(s >> 29);
                row[3 * x] = std::uint8_t(200 + (x >> 6) % 40 + noise);
                row[3 * x + 1] = std::uint8_t(180 + (y >> 6) % 60 + noise);
                row[3 * x + 2] = std::uint8_t(((x + y) >> 4) & 255);
            }
        }
        TIOParamsVals record;
        record.TiffCompression = TiffCompressionSel::Lzw;
        WriterProgress progress;
        if (!SaveTiffPage(page, record, file, progress))
            std::abort();
        return file;
    }();
    return name;
}

long statusKiB(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == key) {
            long value = 0;
            status >> value;
            return value;
        }
    return 0;
}

void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Combined output with the page files read on the save's encoding threads,
// as the wizard writes a PDF, a TIFF or a session.
void run(benchmark::State& state, int format, int count, bool readOnWorkers);

void CombinedOutput(benchmark::State& state) {
    run(state, int(state.range(0)), int(state.range(1)), false);
}

void ReadOnWorkers(benchmark::State& state) {
    run(state, int(state.range(0)), int(state.range(1)), true);
}

void run(benchmark::State& state, int format, int count, bool readOnWorkers) {
    const std::string& source = pageFile();
    const std::string out = tempFolder() + "/leafrun-bench-out-" + std::to_string(::getpid()) +
                            std::string(FormatExtension(format));
    OutputChoices choices;
    choices.OutputFormat = format;
    double rise = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        resetPeak();
        const long before = statusKiB("VmRSS:");
        PageFileCollection pages(
            count,
            [&source](int, TIOParamsVals& record) {
                record.ImageIndex = 0;
                return readTiffPage(source, record);
            },
            [&choices](TIOParamsVals& record, int bitDepth) {
                PreparePageParams(choices, record, bitDepth);
            });
        if (readOnWorkers)
            pages.readOnOtherThreads([&source](int) {
                PageFileCollection::Detached page;
                page.Read = [&source](TIOParamsVals& record) {
                    record.ImageIndex = 0;
                    return readTiffPage(source, record);
                };
                page.BitDepth = 24;
                return page;
            });
        AtomicOutput file(out);
        WriterProgress progress;
        bool ok = false;
        if (format == FormatPdf)
            ok = SavePdfDocument(pages, file, progress);
        else if (format == FormatPs)
            ok = SavePsDocument(pages, file, progress);
        else
            ok = SaveTiffDocument(pages, file, progress);
        if (!ok) {
            state.SkipWithError("write failed");
            break;
        }
        file.commit();
        rise = double(statusKiB("VmHWM:") - before) / 1024.0;
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::remove(out.c_str());
    }
    state.counters["peak_rise_MiB"] = rise;
    state.counters["page_images"] = rise / kPageMiB;
    state.counters["ms_per_page"] = seconds * 1000.0 / double(count) / double(state.iterations());
}

BENCHMARK(CombinedOutput)
    ->ArgNames({"format", "pages"})
    ->ArgsProduct({{FormatPdf, FormatPs, FormatTiff}, {20, 400}})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace

BENCHMARK_MAIN();

BENCHMARK(ReadOnWorkers)
    ->ArgNames({"format", "pages"})
    ->ArgsProduct({{FormatPdf, FormatTiff}, {20, 400}})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);
