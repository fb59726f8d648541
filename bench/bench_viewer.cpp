// Page viewer: painting, zooming, scrolling, loading, turning and applying
// an A4 300-dpi page (2480 x 3508) in colour and as its bilevel twin, with
// the view rendered offscreen at 1200 x 800 into a QImage.

#include "document/PageFile.h"
#include "document/PageList.h"
#include "i18n/utLocalizer.h"
#include "imaging/ImageProcessing.h"
#include "imaging/TIEConvert.h"
#include "viewer/ViewerPageStore.h"
#include "viewer/fView.h"
#include "widgets/ImageView.h"
#include "writers/IOParams.h"

#include <QApplication>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

using namespace leafrun;

namespace {

TIEBitmap a4Colour() {
    TIEBitmap page(2480, 3508, TIEPixelFormat::ie24RGB);
    for (int y = 0; y < page.height(); ++y) {
        std::uint8_t* row = page.scanline(y);
        for (int x = 0; x < page.width(); ++x) {
            row[3 * x] = std::uint8_t(x);
            row[3 * x + 1] = std::uint8_t(y);
            // A checkerboard of 40-pixel squares in the third byte gives hard edges, while the
            // other two bytes are ramps that start again every 256 pixels.
            row[3 * x + 2] = std::uint8_t((x / 40 + y / 40) % 2 ? 230 : 30);
        }
    }
    return page;
}

TIEBitmap a4Bilevel() {
    return reduceToBilevel(a4Colour());
}

// Both pages are built on the first call, whichever is asked for, and then shared. The benchmarks
// make that call before their timed loops; in BM_Apply the store's constructor does it.
const TIEBitmap& page(bool colour) {
    static const TIEBitmap c = a4Colour();
    static const TIEBitmap b = a4Bilevel();
    return colour ? c : b;
}

// The view at 1200 x 800, shown offscreen.
std::unique_ptr<ImageView> makeView(const TIEBitmap& bitmap) {
    auto view = std::make_unique<ImageView>();
    view->resize(1200, 800);
    view->show();
    // The view gets a copy, so the shared page stays as it is for the next benchmark. Handling the
    // pending events afterwards keeps the resize and show work out of the measured loops.
    view->setBitmap(copyBitmap(bitmap));
    QApplication::processEvents();
    return view;
}

QImage& target() {
    static QImage image(1200, 800, QImage::Format_RGB32);
    return image;
}

// Renders synchronously into the shared image, so a timed step holds the whole paint and does not
// wait for the event loop.
void paint(ImageView& view) {
    view.viewport()->render(&target());
}

// zoom: percent, or 0 for fit to height (the whole page in the window).
void BM_Paint(benchmark::State& state) {
    const bool colour = state.range(0) != 0;
    const int zoom = int(state.range(1));
    auto view = makeView(page(colour));
    if (zoom == 0)
        view->fitToHeight();
    else
        view->setZoom(zoom);
    QApplication::processEvents();
    paint(*view); // the first paint fills the cache
    for (auto _ : state)
        paint(*view);
    // Reports the zoom the view really has, which matters for the argument 0, where fitToHeight
    // chooses it.
    state.counters["zoom"] = view->zoom();
}
BENCHMARK(BM_Paint)
    ->ArgNames({"colour", "zoom"})
    ->ArgsProduct({{1, 0}, {25, 0, 100, 400, 1600}})
    ->Unit(benchmark::kMillisecond);

void BM_ZoomStep(benchmark::State& state) {
    auto view = makeView(page(state.range(0) != 0));
    view->setZoom(100);
    paint(*view);
    bool in = true;
    for (auto _ : state) {
        // Alternates between 100 and 115 percent, so each iteration changes the zoom and the view
        // ends where it began after every pair.
        view->setZoom(view->zoom() + (in ? 15 : -15));
        in = !in;
        paint(*view);
    }
}
BENCHMARK(BM_ZoomStep)->ArgNames({"colour"})->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_PageScroll(benchmark::State& state) {
    auto view = makeView(page(state.range(0) != 0));
    view->setZoom(double(state.range(1)));
    QApplication::processEvents();
    paint(*view);
    QScrollBar* bar = view->verticalScrollBar();
    for (auto _ : state) {
        // Starts again from the top once the bottom is reached, so the loop can run for any number
        // of iterations and still scroll.
        if (bar->value() >= bar->maximum())
            bar->setValue(0);
        else
            bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        paint(*view);
    }
}
BENCHMARK(BM_PageScroll)
    ->ArgNames({"colour", "zoom"})
    ->ArgsProduct({{1, 0}, {100, 400}})
    ->Unit(benchmark::kMillisecond);

void BM_QuarterTurn(benchmark::State& state) {
    const TIEBitmap& p = page(state.range(0) != 0);
    for (auto _ : state) {
        // Each iteration includes allocating and freeing the turned page; the source is left
        // alone, so the work is the same every time.
        TIEBitmap turned = rotateQuarterTurns(p, 1);
        benchmark::DoNotOptimize(turned.bits());
    }
}
BENCHMARK(BM_QuarterTurn)->ArgNames({"colour"})->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A one-page document on real page files for the viewer.
class BenchStore : public ViewerPageStore {
public:
    explicit BenchStore(bool colour) {
        // The path depends on the process id alone, so two stores alive at once would share it,
        // and the first one destroyed would delete the other's page file. Each benchmark here
        // holds a single store.
        m_dir = std::filesystem::temp_directory_path() /
                ("leafrun-bench-viewer-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        TIOParamsVals values;
        if (!colour) {
            values.BitsPerSample = 1, values.SamplesPerPixel = 1;
            values.TiffCompression = TiffCompressionSel::G4;
        }
        m_file = writeNewPageFile(m_dir.string(), page(colour), values);
        m_values = values;
    }
    ~BenchStore() override { std::filesystem::remove_all(m_dir); }
    int pageCount() const override { return 1; }
    int selectedPageIndex() const override { return 0; }
    QString pageFileName(int) const override { return QString::fromStdString(m_file); }
    QString pageTopText(int) const override { return QStringLiteral("Page 1"); }
    QString pageDescription(int) const override { return {}; }
    void replacePageImage(int, const TIEBitmap& image, const TIOParamsVals& values) override {
        // The rewrite gets a copy of the values because the parameter is const. The thumbnail is
        // renewed after the file, and entry 0 must have been appended to the list by then.
        TIOParamsVals record = values;
        rewritePageFile(m_file, image, record);
        m_thumbnails.setImage(0, image);
    }
    void selectPage(int) override {}
    PageList& thumbnails() { return m_thumbnails; }
    const std::string& file() const { return m_file; }
    TIOParamsVals values() const { return m_values; }

private:
    std::filesystem::path m_dir;
    std::string m_file;
    TIOParamsVals m_values;
    PageList m_thumbnails;
};

// Opening the viewer on a page: the page file read, the view filled and
// painted once (the window's first paint).
void BM_LoadPageToFirstPaint(benchmark::State& state) {
    const bool colour = state.range(0) != 0;
    // Declared before the view, which keeps a pointer to it, so that the view is destroyed first.
    BenchStore store(colour);
    TfrmView view;
    view.resize(1200, 860);
    view.setPageStore(&store);
    auto* iv = view.findChild<ImageView*>(QStringLiteral("IV"));
    for (auto _ : state) {
        view.show(); // FormShow: LoadPage
        iv->viewport()->render(&target());
        // Closing is not timed, but it has to happen: the next show() must open the viewer afresh
        // and load the page again.
        state.PauseTiming();
        view.close();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadPageToFirstPaint)
    ->ArgNames({"colour"})
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);

// Applying an edit: a pasted layer merged, the page file rewritten
// atomically and the thumbnail renewed.
void BM_Apply(benchmark::State& state) {
    const bool colour = state.range(0) != 0;
    BenchStore store(colour);
    // Gives the list the entry 0 that replacePageImage sets.
    store.thumbnails().appendImage();
    FloatingLayer layer;
    layer.bitmap = TIEBitmap(600, 400, TIEPixelFormat::ie24RGB);
    layer.x = 900;
    layer.y = 1500;
    for (auto _ : state) {
        // Merges into the original page each time rather than into the last result, so the
        // iterations do equal work.
        const TIEBitmap merged = mergeLayer(page(colour), layer);
        store.replacePageImage(0, merged, store.values());
    }
}
BENCHMARK(BM_Apply)->ArgNames({"colour"})->Arg(1)->Unit(benchmark::kMillisecond);

// Memory held besides the page while viewing it at every zoom and scrolling
// through it: view_MiB is what the view keeps besides the page (converted
// tiles and reduced copies) at its largest.
void BM_MemoryWhileViewing(benchmark::State& state) {
    const bool colour = state.range(0) != 0;
    const TIEBitmap& source = page(colour);
    std::size_t held = 0;
    for (auto _ : state) {
        // A new view per iteration starts with no cached tiles, and it lives through all the
        // zooms, so what it keeps from one zoom counts at the next.
        auto view = makeView(source);
        for (double zoom : {10.0, 25.0, 40.0, 60.0, 100.0, 250.0, 400.0, 1600.0}) {
            view->setZoom(zoom);
            QScrollBar* bar = view->verticalScrollBar();
            // Visits about 13 positions: a maximum of 1200 gives steps of 100. The minimum step of
            // 1 keeps the loop from standing still when the maximum is below 12; a maximum of 0
            // gives one paint.
            for (int v = 0; v <= bar->maximum(); v += std::max(1, bar->maximum() / 12)) {
                bar->setValue(v);
                paint(*view);
                held = std::max(held, view->cachedTileBytes() + view->reducedCopyBytes());
            }
        }
    }
    state.counters["page_MiB"] = double(source.byteSize()) / (1 << 20);
    state.counters["view_MiB"] = double(held) / (1 << 20);
}
BENCHMARK(BM_MemoryWhileViewing)
    ->ArgNames({"colour"})
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which reads the variable when it starts. The final 0 keeps a
    // platform the caller has already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    tLocalizer localizer; // the viewer's hints come from the string table
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
