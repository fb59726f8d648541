// The engine's import, session save, session load and combined PDF output
// of 50 and 400 A4 300-dpi text pages (Group 4), time per page; and import
// plus combined PDF of 200 pages by the engine against leafrun-convert on
// the same file (counter "engine_over_convert": below 1.1 is the aim).

#include "app/PageParams.h"
#include "app/uVuzAruv.h"
#include "i18n/utLocalizer.h"
#include "pageio/PageImageBridge.h"
#include "platform/image/PageList.h"
#include "writers/tiff/TiffWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

using namespace leafrun;

namespace {

constexpr int kWidth = 2480;
constexpr int kHeight = 3508;

PageImage textPage(int seed) {
    PageImage page(kWidth, kHeight, PagePixelFormat::Bilevel);
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* row = page.row(y);
        const bool line = (y / 25) % 2 == 1 && y > 200 && y < kHeight - 200 && (y % 25) > 4;
        for (std::size_t x = 0; x < page.usedBytesPerRow(); ++x)
            row[x] = line && x > 25 && x < 285 && ((x * 37 + std::size_t(y / 25 + seed) * 11) % 9) < 6
                         ? std::uint8_t(((x * 131 + std::size_t(y) * 7) & 0x5A) | 0x81) ^ 0xFF
                         : 0xFF;
    }
    return page;
}

// A Group 4 TIFF of `count` text pages in `folder`.
QString inputFile(const QString& folder, int count) {
    const QString name = folder + QStringLiteral("/input-%1.tif").arg(count);
    if (QFile::exists(name))
        return name;
    class Pages final : public TiffPageCollection {
    public:
        explicit Pages(int n) : m_count(n) {
            m_record.BitsPerSample = 1;
            m_record.SamplesPerPixel = 1;
            m_record.TiffCompression = TiffCompressionSel::G4;
            for (int i = 0; i < 4; ++i)
                m_pages[i] = textPage(i);
        }
        int count() const override { return m_count; }
        const PageImage& page(int i) override { return m_pages[i % 4]; }
        TIOParamsVals& params(int) override { return m_record; }

    private:
        int m_count;
        PageImage m_pages[4];
        TIOParamsVals m_record;
    } pages(count);
    WriterProgress progress;
    if (!SaveTiffDocument(pages, QFile::encodeName(name).toStdString(), progress))
        std::abort();
    return name;
}

struct Engine {
    tLocalizer localizer;
    PageList pages;
    std::unique_ptr<tVuzAruv> engine;
    Engine() { engine = std::make_unique<tVuzAruv>(pages, localizer); }
    ~Engine() {
        engine->DeleteAllPageFiles();
        engine.reset();
    }
};

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    static const bool set = [] {
        qputenv("TMPDIR", QFile::encodeName(dir.path()));
        return true;
    }();
    (void)set;
    return dir;
}

// Milliseconds of real time per page.
void perPage(benchmark::State& state, int count, double seconds) {
    state.counters["ms_per_page"] = seconds * 1000.0 / double(count) / double(state.iterations());
}

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Import(benchmark::State& state) {
    const int count = int(state.range(0));
    const QString input = inputFile(folder().path(), count);
    double seconds = 0;
    for (auto _ : state) {
        Engine e;
        const auto start = std::chrono::steady_clock::now();
        if (!e.engine->AddImageFile(input, false))
            state.SkipWithError("import stopped");
        seconds += since(start);
    }
    perPage(state, count, seconds);
}

void SessionSave(benchmark::State& state) {
    const int count = int(state.range(0));
    Engine e;
    e.engine->AddImageFile(inputFile(folder().path(), count), false);
    e.engine->OutputFormat = FormatSession;
    e.engine->OutputFileName = folder().path() + QStringLiteral("/session.sis");
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        e.engine->WriteCombinedFile();
        seconds += since(start);
    }
    perPage(state, count, seconds);
}

void SessionLoad(benchmark::State& state) {
    const int count = int(state.range(0));
    const QString session = folder().path() + QStringLiteral("/load-%1.sis").arg(count);
    {
        Engine e;
        e.engine->AddImageFile(inputFile(folder().path(), count), false);
        e.engine->OutputFormat = FormatSession;
        e.engine->OutputFileName = session;
        e.engine->WriteCombinedFile();
    }
    Engine e;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!e.engine->LoadSession(session))
            state.SkipWithError("load stopped");
        seconds += since(start);
    }
    perPage(state, count, seconds);
}

void CombinedPdf(benchmark::State& state) {
    const int count = int(state.range(0));
    Engine e;
    e.engine->AddImageFile(inputFile(folder().path(), count), false);
    e.engine->OutputFormat = FormatPdf;
    e.engine->OutputFileName = folder().path() + QStringLiteral("/out.pdf");
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        e.engine->WriteCombinedFile();
        seconds += since(start);
    }
    perPage(state, count, seconds);
}

// Import plus combined PDF, timed against the converter on the same file.
void EngineAgainstConverter(benchmark::State& state) {
    const int count = int(state.range(0));
    const QString input = inputFile(folder().path(), count);
    const std::string tool =
        QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString() +
        "/leafrun-convert";
    const std::string command = "'" + tool + "' -o '" +
                                QFile::encodeName(folder().path()).toStdString() +
                                "/convert.pdf' '" + QFile::encodeName(input).toStdString() + "'";
    double engineSeconds = 0, convertSeconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        {
            Engine e;
            e.engine->AddImageFile(input, false);
            e.engine->OutputFormat = FormatPdf;
            e.engine->OutputFileName = folder().path() + QStringLiteral("/engine.pdf");
            e.engine->WriteCombinedFile();
        }
        const auto t1 = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("leafrun-convert failed");
        const auto t2 = std::chrono::steady_clock::now();
        engineSeconds += std::chrono::duration<double>(t1 - t0).count();
        convertSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["engine_s"] = engineSeconds / double(state.iterations());
    state.counters["convert_s"] = convertSeconds / double(state.iterations());
    state.counters["engine_over_convert"] = engineSeconds / convertSeconds;
}

} // namespace

BENCHMARK(Import)->Arg(50)->Arg(400)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(SessionSave)->Arg(50)->Arg(400)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(SessionLoad)->Arg(50)->Arg(400)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(CombinedPdf)->Arg(50)->Arg(400)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(EngineAgainstConverter)->Arg(200)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    folder();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
