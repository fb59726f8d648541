// Page operations on A4 300-dpi pages: Negative (read the page file, invert,
// write a new file and rename it over, remake the thumbnail) for a Group 4
// page and an uncompressed colour page, and adding a page.

#include "document/PageList.h"
#include "i18n/utLocalizer.h"
#include "scan/uScanTwain.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace leafrun;

namespace {

constexpr int kWidth = 2480;
constexpr int kHeight = 3508;

// Text-like bilevel page: lines of dark "words" on white.
TIEBitmap bilevelPage() {
    TIEBitmap page(kWidth, kHeight, TIEPixelFormat::ie1g);
    // Set bits are white in this format, so the fill leaves blank paper and text is drawn by
    // clearing bits.
    page.fill(0xFF);
    for (int y = 200; y < kHeight - 200; ++y) {
        // Rows go in bands of 25, and the even ones stay white: y = 200 to 224 gives 8 and is
        // skipped, y = 225 to 249 gives 9 and gets ink.
        if ((y / 25) % 2 == 0)
            continue; // space between lines
        std::uint8_t* row = page.scanline(y);
        // Here x counts bytes of eight pixels, from 25 to 284, which keeps a 200-pixel margin on
        // both sides. The first five rows of a band stay white too. OR-ing 0x81 before the
        // inversion makes the outer two pixels of every inked byte dark.
        for (int x = 200 / 8; x < (kWidth - 200) / 8; ++x)
            if (((x * 37 + y / 25 * 11) % 9) < 6 && (y % 25) > 4)
                row[x] = std::uint8_t(((x * 131 + y * 7) & 0x5A) | 0x81) ^ 0xFF;
    }
    return page;
}

// Photo-like colour page: smooth gradients with some texture.
TIEBitmap colourPage() {
    TIEBitmap page(kWidth, kHeight, TIEPixelFormat::ie24RGB);
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* row = page.scanline(y);
        for (int x = 0; x < kWidth; ++x) {
            row[3 * x] = std::uint8_t(x * 255 / kWidth);
            row[3 * x + 1] = std::uint8_t(y * 255 / kHeight);
            row[3 * x + 2] = std::uint8_t((x ^ y) & 0xFF);
        }
    }
    return page;
}

// Members are destroyed in reverse order, so the folder, declared first, outlives the page list
// and the localizer that the engine was built on.
struct Fixture {
    QTemporaryDir folder;
    tLocalizer localizer;
    PageList pages;
    std::unique_ptr<tScanTwain> engine;

    Fixture() {
        // Set before the engine is made, so its constructor already sees the private folder. The
        // variable is not restored afterwards; the next Fixture replaces it.
        qputenv("TMPDIR", QFile::encodeName(folder.path()));
        engine = std::make_unique<tScanTwain>(pages, localizer);
    }
    ~Fixture() {
        engine->DeleteAllPageFiles();
        engine.reset();
    }
};

TIOParamsVals g4Record() {
    TIOParamsVals record;
    record.BitsPerSample = 1;
    record.SamplesPerPixel = 1;
    record.TiffCompression = TiffCompressionSel::G4;
    return record;
}

void negative(benchmark::State& state, bool bilevel) {
    Fixture f;
    f.engine->AddPage(bilevel ? bilevelPage() : colourPage(),
                      bilevel ? g4Record() : TIOParamsVals{});
    // Each round inverts the result of the one before, so the page alternates between negative and
    // positive. Building and adding it stays outside the timing.
    for (auto _ : state)
        f.engine->NegatePage(0);
    state.SetLabel(bilevel ? "A4 300 dpi, Group 4" : "A4 300 dpi, 24-bit uncompressed");
}

void addPage(benchmark::State& state, bool bilevel) {
    Fixture f;
    const TIEBitmap page = bilevel ? bilevelPage() : colourPage();
    const TIOParamsVals record = bilevel ? g4Record() : TIOParamsVals{};
    for (auto _ : state) {
        f.engine->AddPage(page, record);
        // Clearing up is not timed, and it makes each round add its page to an empty list.
        state.PauseTiming();
        f.engine->DeleteAllPageFiles();
        f.pages.clear();
        state.ResumeTiming();
    }
}

} // namespace

// Wall time is what counts here, because CPU time would leave out waiting for the disk.
BENCHMARK_CAPTURE(negative, bilevel_g4, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(negative, colour_uncompressed, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(addPage, bilevel_g4, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(addPage, colour_uncompressed, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
