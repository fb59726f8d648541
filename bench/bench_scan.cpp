// Scanning into the document: what the scan controller adds per page on top
// of what the source and the TWAIN layer take by themselves.
//
// A virtual source delivers a batch of A4 pages at 300 dpi (bilevel or
// colour). "Layer" acquires the batch with a hook that keeps nothing (the
// source's own time); "Controller" acquires it with tScanTwain::Acquire,
// which writes every page file and adds every page. The difference per page
// is the controller's cost. The counter s/page is wall time per page; run
// with --benchmark_counters_tabular=true on a quiet machine.
//
// With the argument --rss=<pages> the program instead scans one batch of
// that many bilevel pages and prints its peak resident size in KiB, for
// bench/scan_rss.sh to compare 10 and 50 pages.

#include "document/PageList.h"
#include "i18n/utLocalizer.h"
#include "scan/twain/IETW.h"
#include "scan/uScanTwain.h"
#include "twaindsm/VirtualSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr int kA4Width = 2480;
constexpr int kA4Height = 3508;

QString managerLibrary() {
    return QStringLiteral(LEAFRUN_BIN_DIR "/libleafrun-twaindsm.so");
}

// A private folder with the virtual source's script and the page files.
struct Scene {
    QTemporaryDir dir;
    Scene(int pages, const char* pixelType) {
        QDir(dir.path()).mkdir(QStringLiteral("tmp"));
        QDir(dir.path()).mkdir(QStringLiteral("none"));
        QDir(dir.path()).mkdir(QStringLiteral("config"));
        std::string images;
        for (int i = 0; i < pages; ++i) {
            images += std::string(i ? "," : "") + "{\"width\": " + std::to_string(kA4Width) +
                      ", \"height\": " + std::to_string(kA4Height) + ", \"pixelType\": \"" +
                      pixelType + "\", \"pattern\": \"checker\", \"xResolution\": 300," +
                      " \"yResolution\": 300}";
        }
        const QString script = dir.filePath(QStringLiteral("script.json"));
        std::ofstream(script.toStdString())
            << "{\"sources\": [{\"productName\": \"Bench\"}], \"images\": [" << images << "]}";
        setenv(leafrun::virtualsource::kScriptVariable, script.toLocal8Bit().constData(), 1);
        unsetenv(leafrun::virtualsource::kLogVariable);
        setenv("LEAFRUN_TWAIN_DS_DIRS",
               dir.filePath(QStringLiteral("none")).toLocal8Bit().constData(), 1);
        setenv("TMPDIR", dir.filePath(QStringLiteral("tmp")).toLocal8Bit().constData(), 1);
        setenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit().constData(),
               1);
    }
};

void ensureApplication() {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "bench_scan";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
}

// The controller on a fresh page list, the source selected, application
// scan with the given colour type.
struct Controller {
    std::unique_ptr<tLocalizer> localizer = std::make_unique<tLocalizer>();
    leafrun::PageList pages;
    tScanTwain scan{pages, *localizer};
    explicit Controller(std::uint8_t colorType) {
        scan.ImageIO->TWainParams().SessionShare.ManagerPath = managerLibrary();
        scan.RefreshSources();
        scan.SelectSource(0);
        scan.SetScanMethod(1);
        scan.SetColorType(colorType);
        scan.SetResolution(300);
    }
    void clear() {
        scan.DeleteAllPageFiles();
        pages.clear();
    }
};

void runLayer(benchmark::State& state, const char* pixelType) {
    ensureApplication();
    const int pages = int(state.range(0));
    Scene scene(pages, pixelType);
    leafrun::TIETWainParams params(nullptr, true);
    params.SessionShare.ManagerPath = managerLibrary();
    params.SetIdentityProduct(QStringLiteral("Leafrun"));
    params.MemoryTransfer = false;
    params.ShowSourceUI = false;
    params.SourceCount();
    int delivered = 0;
    for (auto _ : state) {
        leafrun::IETW_Acquire(
            params,
            [&](const leafrun::TIEBitmap&) -> leafrun::TwainImageParams* {
                ++delivered;
                return nullptr;
            },
            nullptr, 0, params.SessionShare, false);
    }
    state.counters["s/page"] = benchmark::Counter(
        double(pages), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["pages"] = double(delivered) / double(state.iterations());
}

void runController(benchmark::State& state, const char* pixelType, std::uint8_t colorType) {
    ensureApplication();
    const int pages = int(state.range(0));
    Scene scene(pages, pixelType);
    Controller controller(colorType);
    int added = 0;
    for (auto _ : state) {
        controller.scan.Acquire();
        state.PauseTiming();
        added += controller.pages.imageCount();
        controller.clear();
        state.ResumeTiming();
    }
    state.counters["s/page"] = benchmark::Counter(
        double(pages), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["pages"] = double(added) / double(state.iterations());
}

void BM_LayerBilevel(benchmark::State& state) {
    runLayer(state, "BW");
}
void BM_ControllerBilevel(benchmark::State& state) {
    runController(state, "BW", 0);
}
void BM_LayerColour(benchmark::State& state) {
    runLayer(state, "RGB");
}
void BM_ControllerColour(benchmark::State& state) {
    runController(state, "RGB", 2);
}

BENCHMARK(BM_LayerBilevel)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ControllerBilevel)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LayerColour)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ControllerColour)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(2);

int peakRss(int pages) {
    ensureApplication();
    Scene scene(pages, "BW");
    Controller controller(0);
    const bool acquired = controller.scan.Acquire();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("pages=%d added=%d acquired=%d peak_rss_kib=%ld\n", pages,
                controller.pages.imageCount(), int(acquired), usage.ru_maxrss);
    controller.clear();
    return acquired ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rss=", 6) == 0)
            return peakRss(std::atoi(argv[i] + 6));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
