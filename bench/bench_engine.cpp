// The engine's import, session save, session load and combined PDF output
// of 50 and 400 A4 300-dpi text pages (Group 4), time per page; and import
// plus combined PDF of 200 pages by the engine against leafrun-convert on
// the same file (counter "engine_over_convert": below 1.1 is the aim).
// Last, Create of a searchable PDF of 20 pages of real text (Ghostscript)
// once the background recognition is done, against Create without text
// ("ocr_over_plain": the aim is at most 1.5).

#include "app/DocumentOcr.h"
#include "app/uVuzAruv.h"
#include "document/PageList.h"
#include "i18n/utLocalizer.h"
#include "writers/PageParams.h"
#include "writers/tiff/TiffWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include <sys/resource.h>

using namespace leafrun;

namespace {

// Everything happens in one temporary folder for the whole process, where input TIFFs are made on
// first use and then shared by later benchmarks. A benchmark fills an Engine from such a file or
// from a session, sets its output format and name, and calls WriteCombinedFile or LoadSession.
// Stopwatch objects add the real and CPU time of their scope to a Clocks, so the place where one
// is declared decides what is measured. The counters come from those sums, not from the library's
// own loop time, which also includes setup and teardown inside the loop.
constexpr int kWidth = 2480;
constexpr int kHeight = 3508;

// Draws a bilevel page of imitation text straight into the rows, 0xFF being eight white pixels.
// The seed only moves the word gaps, and there is no randomness, so every run compresses the same
// pages.
TIEBitmap textPage(int seed) {
    TIEBitmap page(kWidth, kHeight, TIEPixelFormat::ie1g);
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* row = page.scanline(y);
        // Rows fall into bands of 25, and the odd bands carry text except in their first five
        // rows. Band 9 starts at y = 225, so its text fills rows 230 to 249; the 200 rows at the
        // top and bottom stay white.
        const bool line = (y / 25) % 2 == 1 && y > 200 && y < kHeight - 200 && (y % 25) > 4;
        // x counts bytes of eight pixels, and text keeps to bytes 26 to 284. As 37 % 9 is 1, the
        // test gives six inked bytes and then three white ones: words of 48 pixels with gaps of
        // 24. Each further band or seed step shifts this by two bytes, since 11 % 9 is 2. In an
        // inked byte the first and last pixel are always black and four others vary with x and y.
        for (std::size_t x = 0; x < page.usedRowBytes(); ++x)
            row[x] =
                line && x > 25 && x < 285 && ((x * 37 + std::size_t(y / 25 + seed) * 11) % 9) < 6
                    ? std::uint8_t(((x * 131 + std::size_t(y) * 7) & 0x5A) | 0x81) ^ 0xFF
                    : 0xFF;
    }
    return page;
}

// A Group 4 TIFF of `count` text pages in `folder`.
QString inputFile(const QString& folder, int count) {
    // The page count is in the name, so benchmarks asking for the same count share one file and
    // only the first call pays for making it.
    const QString name = folder + QStringLiteral("/input-%1.tif").arg(count);
    if (QFile::exists(name))
        return name;
    // Hands the writer four prepared bitmaps in rotation, so a file of 400 pages needs the memory
    // of four: page 5 is bitmap 1 again. All pages share one parameter record.
    class Pages final : public DocumentPages {
    public:
        explicit Pages(int n) : m_count(n) {
            m_record.BitsPerSample = 1;
            m_record.SamplesPerPixel = 1;
            m_record.TiffCompression = TiffCompressionSel::G4;
            for (int i = 0; i < 4; ++i)
                m_pages[i] = textPage(i);
        }
        int count() const override { return m_count; }
        const TIEBitmap& page(int i) override { return m_pages[i % 4]; }
        TIOParamsVals& params(int) override { return m_record; }

    private:
        int m_count;
        TIEBitmap m_pages[4];
        TIOParamsVals m_record;
    } pages(count);
    WriterProgress progress;
    // Without its input no benchmark can give a figure, so a failed write ends the program.
    if (!SaveTiffDocument(pages, QFile::encodeName(name).toStdString(), progress))
        std::abort();
    return name;
}

// A complete engine with its own page list and localizer. Both are declared before the engine
// because its constructor takes them, and they are still alive when the destructor resets it.
// DeleteAllPageFiles has to come before that reset, as it is a call on the engine.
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

// Makes the folder on the first call and points TMPDIR at it once. Child processes inherit that
// setting. QTemporaryDir deletes the folder with its contents when the static is destroyed at
// exit.
QTemporaryDir& folder() {
    static QTemporaryDir dir;
    static const bool set = [] {
        qputenv("TMPDIR", QFile::encodeName(dir.path()));
        return true;
    }();
    (void)set;
    return dir;
}

// The process's CPU time (every thread) in seconds: on a machine busy with
// other work this, not the real time, tells whether a change paid.
double cpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The CPU time of the finished child processes.
double childCpuSeconds() {
    // RUSAGE_CHILDREN counts only children that have ended and been waited for, and its sum grows
    // over the life of the process. A caller therefore takes the difference of two readings, the
    // second one after the child has ended.
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Real and CPU time of the timed parts of a benchmark.
struct Clocks {
    double Real = 0, Cpu = 0;
};

// Starts on construction and adds the elapsed time to its Clocks on destruction, so repeated
// scopes add up over the iterations. The Clocks must outlive it. Locals are destroyed in reverse
// order: whatever is declared before a Stopwatch is torn down after it has stopped.
class Stopwatch {
public:
    explicit Stopwatch(Clocks& into)
        : m_into(into), m_start(std::chrono::steady_clock::now()), m_cpu(cpuSeconds()) {}
    ~Stopwatch() {
        m_into.Real +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        m_into.Cpu += cpuSeconds() - m_cpu;
    }
    // A copy would add the same span a second time when destroyed.
    Stopwatch(const Stopwatch&) = delete;
    Stopwatch& operator=(const Stopwatch&) = delete;

private:
    Clocks& m_into;
    std::chrono::steady_clock::time_point m_start;
    double m_cpu;
};

// Milliseconds of real and of CPU time per page.
void perPage(benchmark::State& state, int count, const Clocks& clocks) {
    // Call this after the loop, when the iteration count is final. For example, 2 s over 50 pages
    // in one iteration gives 40 ms per page.
    const double pages = double(count) * double(state.iterations());
    state.counters["ms_per_page"] = clocks.Real * 1000.0 / pages;
    state.counters["cpu_ms_per_page"] = clocks.Cpu * 1000.0 / pages;
}

void Import(benchmark::State& state) {
    const int count = int(state.range(0));
    const QString input = inputFile(folder().path(), count);
    Clocks clocks;
    for (auto _ : state) {
        // Declared before the Stopwatch, so neither building the engine nor deleting its page
        // files is timed.
        Engine e;
        Stopwatch timed(clocks);
        if (!e.engine->AddImageFile(input, false))
            state.SkipWithError("import stopped");
    }
    perPage(state, count, clocks);
}

void SessionSave(benchmark::State& state) {
    const int count = int(state.range(0));
    Engine e;
    // The import is done once, ahead of the loop, and stays out of the figures; the loop only
    // writes the session.
    e.engine->AddImageFile(inputFile(folder().path(), count), false);
    e.engine->OutputFormat = FormatSession;
    e.engine->OutputFileName = folder().path() + QStringLiteral("/session.sis");
    Clocks clocks;
    for (auto _ : state) {
        Stopwatch timed(clocks);
        e.engine->WriteCombinedFile();
    }
    perPage(state, count, clocks);
}

void SessionLoad(benchmark::State& state) {
    const int count = int(state.range(0));
    const QString session = folder().path() + QStringLiteral("/load-%1.sis").arg(count);
    {
        // The inner scope destroys the saving engine, with its DeleteAllPageFiles call, before the
        // loading engine is built.
        Engine e;
        e.engine->AddImageFile(inputFile(folder().path(), count), false);
        e.engine->OutputFormat = FormatSession;
        e.engine->OutputFileName = session;
        e.engine->WriteCombinedFile();
    }
    // Built outside the loop, but with the single iteration registered below LoadSession still
    // runs on an engine that has loaded nothing yet.
    Engine e;
    Clocks clocks;
    for (auto _ : state) {
        Stopwatch timed(clocks);
        if (!e.engine->LoadSession(session))
            state.SkipWithError("load stopped");
    }
    perPage(state, count, clocks);
}

void CombinedPdf(benchmark::State& state) {
    const int count = int(state.range(0));
    Engine e;
    // Imported before the clock starts, so the counters hold the cost of writing the PDF alone.
    e.engine->AddImageFile(inputFile(folder().path(), count), false);
    e.engine->OutputFormat = FormatPdf;
    e.engine->OutputFileName = folder().path() + QStringLiteral("/out.pdf");
    Clocks clocks;
    for (auto _ : state) {
        Stopwatch timed(clocks);
        e.engine->WriteCombinedFile();
    }
    perPage(state, count, clocks);
}

// Import plus combined PDF, timed against the converter on the same file.
void EngineAgainstConverter(benchmark::State& state) {
    const int count = int(state.range(0));
    const QString input = inputFile(folder().path(), count);
    // The converter is expected in the same directory as this program. applicationDirPath needs
    // the QCoreApplication that main creates.
    const std::string tool =
        QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString() +
        "/leafrun-convert";
    // The command goes through the shell; the quotes hold paths with spaces together.
    const std::string command = "'" + tool + "' -o '" +
                                QFile::encodeName(folder().path()).toStdString() +
                                "/convert.pdf' '" + QFile::encodeName(input).toStdString() + "'";
    Clocks engine, convert, import, create;
    for (auto _ : state) {
        {
            // Declared before the Engine, so it stops last: engine_s includes building the engine
            // and deleting its page files and is therefore more than import_s plus create_s.
            Stopwatch timed(engine);
            Engine e;
            {
                Stopwatch step(import);
                e.engine->AddImageFile(input, false);
            }
            e.engine->OutputFormat = FormatPdf;
            e.engine->OutputFileName = folder().path() + QStringLiteral("/engine.pdf");
            // Lives to the end of the block, but is destroyed before the engine, so create_s
            // leaves the teardown out.
            Stopwatch step(create);
            e.engine->WriteCombinedFile();
        }
        // Read just before the run, because the sum already holds the CPU time of earlier
        // children.
        const double childCpu = childCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        // std::system returns once the command has ended, which makes its CPU time visible to
        // childCpuSeconds. The real time includes starting the shell.
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("leafrun-convert failed");
        convert.Real +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        convert.Cpu += childCpuSeconds() - childCpu;
    }
    const double n = double(state.iterations());
    state.counters["engine_s"] = engine.Real / n;
    state.counters["convert_s"] = convert.Real / n;
    // A ratio of totals, from which the iteration count cancels out: 22 s against 20 s gives 1.1.
    state.counters["engine_over_convert"] = engine.Real / convert.Real;
    state.counters["engine_cpu_s"] = engine.Cpu / n;
    // The engine's two steps.
    state.counters["import_s"] = import.Real / n;
    state.counters["import_cpu_s"] = import.Cpu / n;
    state.counters["create_s"] = create.Real / n;
    state.counters["create_cpu_s"] = create.Cpu / n;
    state.counters["convert_cpu_s"] = convert.Cpu / n;
}

// 20 bilevel A4 pages of running text at 300 dpi (Group 4), by Ghostscript;
// empty when it fails.
QString textPagesFile() {
    const QString name = folder().path() + QStringLiteral("/text-pages.tif");
    if (QFile::exists(name))
        return name;
    const QString ps = folder().path() + QStringLiteral("/text-pages.ps");
    QFile program(ps);
    if (!program.open(QIODevice::WriteOnly))
        return {};
    // Each page holds 51 equal lines, 13 points apart, from y = 740 down to 740 - 50 * 13 = 90.
    // The outer loop's page number is popped because nothing uses it.
    program.write("%!PS\n/Times-Roman findfont 11 scalefont setfont\n"
                  "/line (Searchable documents are found again by the words they hold.) def\n"
                  "1 1 20 { pop 0 1 50 { 740 exch 13 mul sub 72 exch moveto line show } for "
                  "showpage } for\n");
    // Closing flushes the buffered program to disk before Ghostscript opens it.
    program.close();
    // -dNOPAUSE and -dBATCH keep Ghostscript from waiting for a key after each page and at its
    // prompt when done. Its messages are discarded, so the exit status alone reports a failure.
    const std::string command = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffg4 -r300 "
                                "-g2480x3508 -sOutputFile='" +
                                QFile::encodeName(name).toStdString() + "' '" +
                                QFile::encodeName(ps).toStdString() + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 ? name : QString();
}

void CreateAfterBackgroundOcr(benchmark::State& state) {
    const QString input = textPagesFile();
    if (input.isEmpty()) {
        state.SkipWithError("Ghostscript could not make the pages");
        return;
    }
    Clocks plain, searchable;
    for (auto _ : state) {
        // A new engine for each iteration: one that is reused would already have recognition
        // switched on when the plain PDF is written.
        Engine e;
        e.engine->AddImageFile(input, false);
        e.engine->OutputFormat = FormatPdf;
        e.engine->OutputFileName = folder().path() + QStringLiteral("/plain.pdf");
        {
            Stopwatch timed(plain);
            e.engine->WriteCombinedFile();
        }
        // The recognition the window runs while the user works; not timed.
        e.engine->Ocr->setOptions(true, "eng");
        // The order matters: options first, then sync, then the wait. The second Create must not
        // start while pages are still being recognised, or that work would be counted in
        // searchable_s.
        e.engine->Ocr->sync();
        e.engine->Ocr->waitForPages([](int, int) { return true; });
        e.engine->OutputFileName = folder().path() + QStringLiteral("/searchable.pdf");
        {
            Stopwatch timed(searchable);
            e.engine->WriteCombinedFile();
        }
        // A page left without text would make the searchable PDF cheaper and the ratio look better
        // than it is, so the run is marked as failed.
        if (!e.engine->PagesWithoutText.empty())
            state.SkipWithError("a page got no text");
        const QFileInfo plainFile(folder().path() + QStringLiteral("/plain.pdf"));
        const QFileInfo searchableFile(e.engine->OutputFileName);
        // Set anew in each iteration, so the value reported is that of the last one.
        state.counters["text_layer_bytes"] = double(searchableFile.size() - plainFile.size());
    }
    const double n = double(state.iterations());
    state.counters["plain_s"] = plain.Real / n;
    state.counters["searchable_s"] = searchable.Real / n;
    state.counters["ocr_over_plain"] = searchable.Real / plain.Real;
}

} // namespace

// One iteration means each figure rests on a single pass. Real time is what the library reports,
// since CPU time of the main thread would miss work done elsewhere.
BENCHMARK(Import)->Arg(50)->Arg(400)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(SessionSave)->Arg(50)->Arg(400)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(SessionLoad)->Arg(50)->Arg(400)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(CombinedPdf)->Arg(50)->Arg(400)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(EngineAgainstConverter)->Arg(200)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(CreateAfterBackgroundOcr)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Sets TMPDIR before any benchmark can build an engine or start a child process.
    folder();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
