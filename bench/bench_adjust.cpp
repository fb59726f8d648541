// Image adjust dialog: how long the preview takes to follow one control
// change on an A4 300-dpi page (offscreen).

#include "widgets/ImageAdjustDialog.h"

#include <QApplication>
#include <QSlider>

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace leafrun;

namespace {

// The pattern depends only on column and row, so each run gets the same page: byte 10 of row 2 is
// 70 + 6 = 76. Sums past 255 wrap.
TIEBitmap a4Page(TIEPixelFormat format) {
    TIEBitmap page(2480, 3508, format);
    for (int y = 0; y < page.height(); ++y) {
        std::uint8_t* row = page.scanline(y);
        for (std::size_t i = 0; i < page.usedRowBytes(); ++i)
            row[i] = std::uint8_t((i * 7 + std::size_t(y) * 3) & 0xFF);
    }
    return page;
}

void previewFollowsSlider(benchmark::State& state, TIEPixelFormat format, const char* control) {
    const TIEBitmap page = a4Page(format);
    ImageAdjustDialog dialog(page);
    // control must be the object name of a QSlider inside the dialog, since findChild returns null
    // otherwise. The lookup, the page and the dialog stay outside the timed loop.
    auto* slider = dialog.findChild<QSlider*>(QString::fromLatin1(control));
    int value = 0;
    for (auto _ : state) {
        // Goes 0, 30, -30, 30 and so on, because QSlider signals only real changes; setting the
        // same value twice would time nothing.
        value = value == 30 ? -30 : 30;
        slider->setValue(value); // recomputes the preview
        benchmark::DoNotOptimize(dialog.resultPreview().constBits());
    }
}

void openDialog(benchmark::State& state) {
    const TIEBitmap page = a4Page(TIEPixelFormat::ie24RGB);
    for (auto _ : state) {
        // Built and destroyed in each iteration, so the time covers both; the page is shared.
        ImageAdjustDialog dialog(page);
        benchmark::DoNotOptimize(dialog.originalPreview().constBits());
    }
}

} // namespace

BENCHMARK_CAPTURE(previewFollowsSlider, colour_brightness, TIEPixelFormat::ie24RGB, "trkBrightness")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(previewFollowsSlider, colour_hsv_hue, TIEPixelFormat::ie24RGB, "trkHsvHue")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(previewFollowsSlider, colour_rotate, TIEPixelFormat::ie24RGB, "trkAngle")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(previewFollowsSlider, grey16_value, TIEPixelFormat::ie16g, "trkHsvValue")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(openDialog)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform when constructed. The 0 keeps a
    // value already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
