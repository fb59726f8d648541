// What the SANE worker process costs per page: a colour A4 page at 300 dpi
// (2480 x 3508, 26 MB) from the fake backend of tests/twaindsm/sane, read
//   InProcess  the way the bridge read it inside the application before the
//              worker: sane_start, sane_read into a growing buffer in 64 KiB
//              pieces, then the page assembled sample by sample;
//   Worker     through SaneDevice, i.e. leafrun-sane-worker, the socket pair
//              and the page's memfd.
// The difference per page is the worker's cost. Run on a quiet machine with
// --benchmark_min_time=2s.

#include "twaindsm/sane/SaneDevice.h"

#include <sane/sane.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using leafrun::sanesource::PageGeometry;
using leafrun::sanesource::SaneDevice;
using leafrun::sanesource::SaneResult;
using leafrun::sanesource::ScannedPage;

constexpr int kWidth = 2480;
constexpr int kHeight = 3508;

// SANE sees only the fake backend.
void configure() {
    static const std::string dir = [] {
        char pattern[] = "/tmp/leafrun-bench-sane-XXXXXX";
        const std::string made = ::mkdtemp(pattern);
        std::ofstream(made + "/dll.conf") << "lrfake\n";
        return made;
    }();
    setenv("SANE_CONFIG_DIR", dir.c_str(), 1);
    setenv("LD_LIBRARY_PATH", LEAFRUN_FAKE_SANE_DIR, 1);
    setenv("LEAFRUN_FAKE_SANE_PAGE", "2480x3508", 1);
    setenv("LEAFRUN_FAKE_SANE", "", 1);
}

void InProcess(benchmark::State& state) {
    configure();
    SANE_Int version = 0;
    SANE_Handle handle = nullptr;
    if (sane_init(&version, nullptr) != SANE_STATUS_GOOD ||
        sane_open("lrfake:0", &handle) != SANE_STATUS_GOOD) {
        state.SkipWithError("the fake backend did not open");
        return;
    }
    std::vector<SANE_Byte> buffer(64 * 1024);
    for (auto _ : state) {
        SANE_Parameters p{};
        if (sane_start(handle) != SANE_STATUS_GOOD ||
            sane_get_parameters(handle, &p) != SANE_STATUS_GOOD) {
            state.SkipWithError("sane_start failed");
            break;
        }
        std::vector<std::uint8_t> data;
        data.reserve(static_cast<std::size_t>(p.lines) * p.bytes_per_line);
        SANE_Int length = 0;
        while (sane_read(handle, buffer.data(), static_cast<SANE_Int>(buffer.size()), &length) ==
               SANE_STATUS_GOOD) {
            data.insert(data.end(), buffer.begin(), buffer.begin() + length);
        }
        std::vector<std::uint8_t> rows(static_cast<std::size_t>(kWidth) * 3 * kHeight);
        for (int y = 0; y < kHeight; ++y) {
            const std::uint8_t* in = data.data() + static_cast<std::size_t>(y) * p.bytes_per_line;
            for (int i = 0; i < kWidth * 3; ++i) {
                rows[static_cast<std::size_t>(y) * kWidth * 3 + i] = in[i];
            }
        }
        benchmark::DoNotOptimize(rows.data());
    }
    sane_cancel(handle);
    sane_close(handle);
    sane_exit();
    state.counters["s/page"] =
        benchmark::Counter(static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Worker(benchmark::State& state) {
    configure();
    SaneResult result;
    std::unique_ptr<SaneDevice> device = SaneDevice::open("lrfake:0", result);
    if (!device) {
        state.SkipWithError(("the worker did not open the device: " + result.message).c_str());
        return;
    }
    for (auto _ : state) {
        PageGeometry geometry;
        ScannedPage page;
        if (!device->startPage(geometry).ok() || !device->readPage(page, {}).ok() ||
            page.width != kWidth || page.height != kHeight) {
            state.SkipWithError("the page did not arrive");
            break;
        }
        benchmark::DoNotOptimize(page.rows.data());
    }
    device.reset();
    leafrun::sanesource::releaseSane();
    state.counters["s/page"] =
        benchmark::Counter(static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(InProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Worker)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
