// Time per page of long TIFF documents: writing N pages as one file (each
// page appended at the known end of the chain) and reading them back in
// order. Pages are small, so a walk along the chain per page would show as
// time per page growing with N; it must stay flat from 100 to 4,000 pages.

#include "readers/TiffReader.h"
#include "writers/AtomicOutput.h"
#include "writers/tiff/TiffWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace leafrun;

namespace {

// N references to one small bilevel page, as G4.
class RepeatedPages final : public DocumentPages {
public:
    explicit RepeatedPages(int n) : m_params(static_cast<std::size_t>(n)) {
        m_page = TIEBitmap(320, 96, TIEPixelFormat::ie1g);
        for (int y = 0; y < m_page.height(); ++y)
            for (int x = 0; x < m_page.width(); ++x)
                m_page.setPixelRgb(x, y, (((x / 9) + (y / 5)) % 3 != 0) ? 0xFFFFFF : 0);
        for (TIOParamsVals& p : m_params) {
            p.BitsPerSample = 1;
            p.SamplesPerPixel = 1;
            p.TiffCompression = TiffCompressionSel::G4;
        }
    }
    int count() const override { return static_cast<int>(m_params.size()); }
    const TIEBitmap& page(int) override { return m_page; }
    TIOParamsVals& params(int i) override { return m_params[static_cast<std::size_t>(i)]; }

private:
    TIEBitmap m_page;
    std::vector<TIOParamsVals> m_params;
};

std::string fileFor(int pages) {
    return (std::filesystem::temp_directory_path() /
            ("leafrun-bench-pages-" + std::to_string(pages) + ".tif"))
        .string();
}

void writeFile(int pages) {
    RepeatedPages doc(pages);
    WriterProgress progress;
    if (!SaveTiffDocument(doc, fileFor(pages), progress))
        std::abort();
}

void BM_TiffWritePages(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    for (auto _ : state)
        writeFile(pages);
    state.counters["us_per_page"] = benchmark::Counter(
        static_cast<double>(pages) * 1e-6,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_TiffReadPages(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    writeFile(pages);
    for (auto _ : state) {
        TiffFile file(fileFor(pages));
        while (file.nextIndex() < file.pageCount())
            benchmark::DoNotOptimize(file.readNext());
    }
    state.counters["us_per_page"] = benchmark::Counter(
        static_cast<double>(pages) * 1e-6,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    std::filesystem::remove(fileFor(pages));
}

} // namespace

// Wall time: the writer's pages are encoded on worker threads.
BENCHMARK(BM_TiffWritePages)->Arg(100)->Arg(4000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffReadPages)->Arg(100)->Arg(4000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
