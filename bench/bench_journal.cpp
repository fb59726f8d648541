// The cost of keeping the open document for recovery after a crash: the
// journal written after every change (text, flush to disk, rename, flush of
// the folder) for documents of 1 to 1,000 pages, its size, and what flushing
// a page file to disk adds to writing it. The folders live under
// LEAFRUN_BENCH_DIR, else $TMPDIR, else /tmp: point it at the disk the state
// folder is on (~/.local/state) to measure what users get.

#include "document/DocumentFolder.h"
#include "document/DocumentJournal.h"
#include "document/PageFile.h"
#include "document/TempFile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace leafrun;

namespace {

std::string benchFolder() {
    const char* dir = std::getenv("LEAFRUN_BENCH_DIR");
    if (dir == nullptr || *dir == '\0')
        dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") +
                          "/leafrun-bench-journal-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    return pattern;
}

JournalContent document(const std::string& folder, int pages) {
    JournalContent content;
    content.SessionFileName = "/home/user/Documents/Invoices 2024/march.sis";
    content.PdfTitle = "Invoices of March";
    content.PdfAuthor = "Accounts";
    for (int i = 0; i < pages; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "~TM%08X.TMP", 0x1000u + unsigned(i) * 7919u);
        content.Pages.push_back({folder + "/" + name, "Page " + std::to_string(i + 1), 1});
    }
    return content;
}

// The text alone.
void BM_FormatJournal(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    JournalContent content = document(".", pages);
    for (JournalPage& page : content.Pages)
        page.FileName = page.FileName.substr(2);
    content.Pid = 4242;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = formatJournal(content);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["journal_bytes"] = double(bytes);
}
BENCHMARK(BM_FormatJournal)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// What one page operation pays: the whole journal written as the program
// writes it, durably.
void BM_WriteJournal(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    const std::string base = benchFolder();
    ::unsetenv("TMPDIR"); // pages in the document folder, as by default
    {
        StateFolder folder(base + "/state");
        DocumentFolder doc = folder.createDocument();
        const JournalContent content = document(doc.pageFolder(), pages);
        for (auto _ : state)
            doc.writeJournal(content);
        state.counters["journal_bytes"] = double(std::filesystem::file_size(doc.journalFile()));
        doc.remove();
    }
    std::filesystem::remove_all(base);
}
BENCHMARK(BM_WriteJournal)
    ->Arg(1)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A bilevel A4 page at 300 dpi written as a page file, without and with
// the flush to disk a journaled document asks for.
void BM_WritePageFile(benchmark::State& state) {
    const bool durable = state.range(0) != 0;
    const std::string base = benchFolder();
    TIEBitmap page(2480, 3508, TIEPixelFormat::ie1g);
    page.fill(0xFF);
    for (int y = 200; y < 3300; y += 3)
        for (int x = 25; x < 285; x += 2)
            page.scanline(y)[x] = 0x5A;
    setPageFileLocation(base, durable);
    for (auto _ : state) {
        TIOParamsVals record;
        record.BitsPerSample = 1;
        record.SamplesPerPixel = 1;
        record.TiffCompression = TiffCompressionSel::G4;
        const std::string name = writeNewPageFile(pageFileFolder(), page, record);
        state.PauseTiming();
        ::unlink(name.c_str());
        state.ResumeTiming();
    }
    setPageFileLocation({}, false);
    std::filesystem::remove_all(base);
}
BENCHMARK(BM_WritePageFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
