// Whole-document saves on several threads: the same bytes as one thread and
// as the page-at-a-time writers, pages read and written on the calling
// thread in order with a bounded number in flight, and a cancelled,
// failing or unwritable page that leaves no file and is named.

#include "writers/PagePipeline.h"
#include "imaging/TIEConvert.h"
#include "writers/pdf/PdfWriter.h"
#include "writers/ps/PsWriter.h"
#include "writers/tiff/TiffWriter.h"

#include "tests/common/FileSizeLimit.h"
#include "tests/common/OutputCheck.h"
#include "tests/common/PipelineTestPages.h"
#include "tests/common/ThreadsSetting.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#ifdef __linux__
#include <sched.h>
#endif

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace leafrun {
namespace {

using testing::fixedClock;
using testing::greyPage;
using testing::noisePage;
using testing::palettePage;
using testing::TempDir;
using testing::ThreadsSetting;

// Saves whole documents as PDF, PS and TIFF with different worker counts and compares them with
// what pageByPage builds from the lower-level page calls. CheckedPages stands between tests and
// savers: it hands out the pages, checks how they are asked for and can throw at a chosen one,
// while save hooks its written counter into the progress callback. Further tests make a page or a
// write fail and check what is reported. The last groups call the worker count, PageBudget and
// RunPagePipeline directly, with plain numbers in place of real images.
enum class Format { Pdf, Ps, Tiff };

std::string formatName(Format f) {
    return f == Format::Pdf ? "Pdf" : f == Format::Ps ? "Ps" : "Tiff";
}
// Rows print as their names, not as bytes.
void PrintTo(Format f, std::ostream* os) {
    *os << formatName(f);
}

// choice is the page's place in fillMixed and picks a coder from the table for its kind, modulo
// the table's length. For PDF, bilevel page 3 gives 3 % 4 = 3 and colour page 7 gives 7 % 3 = 1,
// LZW in both cases. Adding or moving pages therefore changes which coders are run.
TIOParamsVals recordFor(Format f, const TIEBitmap& page, int choice) {
    TIOParamsVals r;
    const bool bilevel = page.pixelFormat() == TIEPixelFormat::ie1g;
    r.BitsPerSample = bilevel ? 1 : 8;
    r.SamplesPerPixel = page.pixelFormat() == TIEPixelFormat::ie24RGB ? 3 : 1;
    r.PdfPaperWidth = r.PsPaperWidth = 300;
    r.PdfPaperHeight = r.PsPaperHeight = 400;
    r.PdfTitle = r.PsTitle = "Mixed";
    switch (f) {
    case Format::Pdf: {
        static const std::uint8_t bw[] = {PdfCompressionSel::G4, PdfCompressionSel::RunLength,
                                          PdfCompressionSel::G3TwoD, PdfCompressionSel::Lzw};
        static const std::uint8_t colour[] = {PdfCompressionSel::Jpeg, PdfCompressionSel::Lzw,
                                              PdfCompressionSel::None};
        r.PdfCompression = bilevel ? bw[choice % 4] : colour[choice % 3];
        break;
    }
    case Format::Ps: {
        static const std::uint8_t bw[] = {PsCompressionSel::G4, PsCompressionSel::RunLength,
                                          PsCompressionSel::G3TwoD};
        static const std::uint8_t colour[] = {PsCompressionSel::Jpeg, PsCompressionSel::RunLength};
        r.PsCompression = bilevel ? bw[choice % 3] : colour[choice % 2];
        break;
    }
    case Format::Tiff: {
        static const std::uint8_t bw[] = {TiffCompressionSel::G4, TiffCompressionSel::G3TwoD,
                                          TiffCompressionSel::PackBits, TiffCompressionSel::None};
        static const std::uint8_t colour[] = {TiffCompressionSel::Lzw, TiffCompressionSel::Jpeg,
                                              TiffCompressionSel::PackBits,
                                              TiffCompressionSel::None};
        r.TiffCompression = bilevel ? bw[choice % 4] : colour[choice % 4];
        r.TiffPageName = "page " + std::to_string(choice);
        break;
    }
    }
    return r;
}

// Pages in memory that check how the savers use them: only on the thread
// that made the collection, each page taken once and in order, never more
// than `limit` pages taken and not yet reported written. The page at
// `cancelAt` throws Cancelled, as the wizard's collection does on Cancel.
struct Cancelled : std::runtime_error {
    Cancelled() : std::runtime_error("cancelled") {}
};

// A wrong call is reported through EXPECT while the save runs on. One object serves one save,
// because the counters of taken and written pages are not reset.
class CheckedPages final : public DocumentPages {
public:
    void add(TIEBitmap page, TIOParamsVals params) {
        m_pages.push_back(std::move(page));
        m_params.push_back(std::move(params));
    }
    int count() const override { return static_cast<int>(m_pages.size()); }
    const TIEBitmap& page(int i) override {
        EXPECT_EQ(std::this_thread::get_id(), m_owner);
        return m_pages[static_cast<std::size_t>(i)];
    }
    TIOParamsVals& params(int i) override {
        EXPECT_EQ(std::this_thread::get_id(), m_owner);
        // Page indexes start at 0, so the default of -1 lets all pages through.
        if (i == cancelAt)
            throw Cancelled();
        return m_params[static_cast<std::size_t>(i)];
    }
    TIEBitmap takePage(int i) override {
        EXPECT_EQ(i, m_taken) << "pages are taken in order, once";
        ++m_taken;
        // Counts the pages before i that are not yet written. With a limit of 4, page 4 may be
        // taken while none is written (4 - 0), but page 5 needs at least one finished.
        EXPECT_LE(i - written, limit) << "too many pages in flight";
        return page(i);
    }
    // Hooked to the save's progress: one call per page written.
    void pageWritten() {
        EXPECT_EQ(std::this_thread::get_id(), m_owner);
        ++written;
    }

    int cancelAt = -1;
    int limit = 1 << 20;
    int written = 0;
    const std::vector<TIOParamsVals>& records() const { return m_params; }

private:
    // Taken when the object is made, so a collection has to be created on the thread that calls
    // the saver.
    std::thread::id m_owner = std::this_thread::get_id();
    std::vector<TIEBitmap> m_pages;
    std::vector<TIOParamsVals> m_params;
    int m_taken = 0;
};

// Bilevel, grey, palette and colour pages, odd widths, every coder.
void fillMixed(CheckedPages& pages, Format f) {
    std::vector<TIEBitmap> images = {
        testing::patternBilevel(161, 53),
        testing::patternColour(99, 41),
        greyPage(37, 29),
        testing::patternBilevel(8, 300),
        palettePage(23, 17),
        testing::patternColour(1, 1),
        testing::patternBilevel(77, 1),
        testing::patternColour(257, 130, true),
        testing::patternBilevel(2481, 40),
        noisePage(45, 33, 7),
    };
    int choice = 0;
    for (TIEBitmap& image : images) {
        TIOParamsVals record = recordFor(f, image, choice++);
        pages.add(std::move(image), std::move(record));
    }
}

// The document written page by page through the single-page writers, as
// before there were threads.
std::vector<std::uint8_t> pageByPage(Format f, CheckedPages& pages,
                                     std::vector<TIOParamsVals>& records) {
    // Works on copies of the records, so the writers leave the collection's own unchanged and the
    // caller gets the updated ones to compare with.
    records = pages.records();
    const int n = pages.count();
    switch (f) {
    case Format::Pdf: {
        auto doc = BeginPdf();
        for (int i = 0; i < n; ++i) {
            TIEBitmap holder;
            AddPdfPage(*doc, bilevelOrBgr24(pages.page(i), holder), records[std::size_t(i)]);
        }
        MemoryStream out;
        FinishPdf(std::move(doc), out, records[0], fixedClock());
        return out.bytes();
    }
    case Format::Ps: {
        MemoryStream out;
        PsWriterState state = PsWriteHeader(out, records[0], testing::fixedTime());
        for (int i = 0; i < n; ++i) {
            TIEBitmap holder;
            PsWritePage(state, out, bilevelOrBgr24(pages.page(i), holder), records[std::size_t(i)]);
        }
        PsWriteTrailer(state, out);
        return out.bytes();
    }
    case Format::Tiff: {
        MemoryTiffStream out;
        TiffChainEnd end;
        for (int i = 0; i < n; ++i) {
            WriterProgress progress;
            // The page number has to be in the record before the page is written. The object end
            // is passed from page to page, so one instance must serve the whole file.
            records[std::size_t(i)].ImageIndex = i;
            WriteTiffPage(out, end, pages.page(i), progress, records[std::size_t(i)]);
        }
        return out.bytes();
    }
    }
    return {};
}

bool save(Format f, CheckedPages& pages, const std::string& path, WriterProgress& progress) {
    // inner copies the caller's callback before it is replaced, so both run. A second save with
    // the same progress object would run this wrapper as well and count into the earlier
    // collection, so the tests make a new progress object for each save.
    progress.onProgress = [&pages, inner = progress.onProgress](int percent) {
        pages.pageWritten();
        if (inner)
            inner(percent);
    };
    switch (f) {
    case Format::Pdf:
        return SavePdfDocument(pages, path, progress, fixedClock());
    case Format::Ps:
        return SavePsDocument(pages, path, progress, fixedClock());
    case Format::Tiff:
        return SaveTiffDocument(pages, path, progress);
    }
    return false;
}

std::vector<std::uint8_t> fileBytes(const std::string& path) {
    const std::string text = testing::readText(path);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

int libtiffPageCount(const std::string& path) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return -1;
    // Opening already reads the first directory, so that page is counted before TIFFReadDirectory
    // is asked for the next; it returns 0 after the last. A file that cannot be opened has given
    // -1 above, which matches no page count.
    int n = 0;
    do {
        ++n;
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return n;
}

class PipelineByFormat : public ::testing::TestWithParam<Format> {};

TEST_P(PipelineByFormat, OneAndManyThreadsWriteTheBytesOfThePageByPageWriters) {
    const Format f = GetParam();
    TempDir dir;
    CheckedPages reference;
    fillMixed(reference, f);
    std::vector<TIOParamsVals> expectedRecords;
    const std::vector<std::uint8_t> expected = pageByPage(f, reference, expectedRecords);
    ASSERT_FALSE(expected.empty());

    for (const int threads : {1, 2, 3, 8}) {
        SCOPED_TRACE("LEAFRUN_THREADS=" + std::to_string(threads));
        ThreadsSetting setting(threads);
        // Makes sure the setting reaches the worker count. Otherwise the rounds could all run with
        // the same number of threads and still pass.
        ASSERT_EQ(outputWorkerCount(), threads);
        CheckedPages pages;
        fillMixed(pages, f);
        // With 8 threads the bound is 9, which ten pages cannot exceed, so the smaller thread
        // counts are the ones that put it to the test.
        pages.limit = threads + 1;
        WriterProgress progress;
        const std::string path = dir.file("mixed-" + std::to_string(threads));
        ASSERT_TRUE(save(f, pages, path, progress));
        EXPECT_EQ(pages.written, pages.count());
        EXPECT_EQ(progress.FailedPage, -1);
        EXPECT_TRUE(fileBytes(path) == expected) << "bytes differ";
        // The records tell the form written, as the page writers set them.
        for (std::size_t i = 0; i < expectedRecords.size(); ++i) {
            const TIOParamsVals& got = pages.records()[i];
            EXPECT_EQ(got.BitsPerSample, expectedRecords[i].BitsPerSample) << i;
            EXPECT_EQ(got.SamplesPerPixel, expectedRecords[i].SamplesPerPixel) << i;
            EXPECT_EQ(got.PdfCompression, expectedRecords[i].PdfCompression) << i;
            EXPECT_EQ(got.TiffCompression, expectedRecords[i].TiffCompression) << i;
            EXPECT_EQ(got.TiffPhotometric, expectedRecords[i].TiffPhotometric) << i;
        }
    }

    // Independent readers take the file.
    const std::string path = dir.file("mixed-3");
    if (f == Format::Pdf)
        testing::expectQpdfCheck(path);
    else if (f == Format::Ps)
        EXPECT_EQ(testing::ghostscriptPageCount(path), reference.count());
    else
        EXPECT_EQ(libtiffPageCount(path), reference.count());
}

TEST_P(PipelineByFormat, CancelAtAPageLeavesTheOldFileAndReadsNoFurther) {
    const Format f = GetParam();
    TempDir dir;
    for (const int threads : {1, 3}) {
        SCOPED_TRACE("LEAFRUN_THREADS=" + std::to_string(threads));
        ThreadsSetting setting(threads);
        CheckedPages pages;
        fillMixed(pages, f);
        // Asking for the record of page 6 throws, so at most pages 0 to 5 can have been written.
        // With several workers some of them may still be under way at that moment, which is why
        // written is checked as at most 6 and not as exactly 6.
        pages.cancelAt = 6;
        const std::string path = dir.file("old");
        testing::writeBytesToFile(path, "old contents");
        WriterProgress progress;
        EXPECT_THROW(save(f, pages, path, progress), Cancelled);
        EXPECT_EQ(testing::readText(path), "old contents");
        EXPECT_LE(pages.written, 6);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                                std::filesystem::directory_iterator()),
                  1)
            << "a temporary file was left behind";
    }
}

TEST_P(PipelineByFormat, PageThatCannotBeEncodedIsNamedAndNothingIsWritten) {
    const Format f = GetParam();
    TempDir dir;
    for (const int threads : {1, 3}) {
        SCOPED_TRACE("LEAFRUN_THREADS=" + std::to_string(threads));
        ThreadsSetting setting(threads);
        CheckedPages pages;
        fillMixed(pages, f);
        // An empty page where page 5 would be, and more pages after it.
        CheckedPages broken;
        // The empty bitmap keeps the record of the page it replaces, so the missing image is the
        // one thing that sets this document apart.
        for (int i = 0; i < pages.count(); ++i)
            broken.add(i == 4 ? TIEBitmap() : pages.page(i), pages.records()[std::size_t(i)]);
        const std::string path = dir.file("broken");
        WriterProgress progress;
        if (f == Format::Tiff) {
            // The TIFF writer reports through its abort flag.
            EXPECT_FALSE(save(f, broken, path, progress));
            // FailedPage counts from 0, like pageIndex below, while the message text counts from
            // 1: index 4 reads "page 5".
            EXPECT_EQ(progress.FailedPage, 4);
        } else {
            try {
                save(f, broken, path, progress);
                ADD_FAILURE() << "no error";
            } catch (const PageOutputError& e) {
                EXPECT_EQ(e.pageIndex(), 4);
                EXPECT_EQ(std::string(e.what()).rfind("page 5: ", 0), 0u) << e.what();
            }
        }
        EXPECT_FALSE(std::filesystem::exists(path));
        // The page given up on is not reported as written, whatever the writer.
        EXPECT_EQ(broken.written, 4);
    }
}

using leafrun::testing::FileSizeLimit;

TEST_P(PipelineByFormat, FailingWriteStopsAtItsPageAndLeavesNoFile) {
    const Format f = GetParam();
    TempDir dir;
    // Six pages of noise of one size: each adds about the same to the file
    // (or to the PDF's image spool), so a limit of 2.5 pages fails page 3.
    const auto fill = [f](CheckedPages& pages) {
        for (int i = 0; i < 6; ++i) {
            TIEBitmap image = noisePage(200, 150, unsigned(i));
            TIOParamsVals record = recordFor(f, image, 0);
            record.PdfCompression = PdfCompressionSel::None;
            record.PsCompression = PsCompressionSel::RunLength;
            record.TiffCompression = TiffCompressionSel::None;
            pages.add(std::move(image), record);
        }
    };
    // A page is 200 * 150 * 3 = 90000 bytes, and 113400 for PS with its factor of 1.26. At 2.5
    // pages the limit is 225000: two pages take 180000 and fit, a third would make 270000. For PS
    // two pages take 226800 of 283500, and a third would make 340200.
    const double perPage = f == Format::Ps ? 200 * 150 * 3 * 1.26 : 200 * 150 * 3;
    for (const int threads : {1, 3}) {
        SCOPED_TRACE("LEAFRUN_THREADS=" + std::to_string(threads));
        ThreadsSetting setting(threads);
        CheckedPages pages;
        fill(pages);
        const std::string path = dir.file("full");
        WriterProgress progress;
        bool ok = true;
        {
            // Has a block of its own, so the limit is gone before the results are checked and the
            // next round starts.
            FileSizeLimit limit(rlim_t(perPage * 2.5));
            ok = save(f, pages, path, progress);
        }
        EXPECT_FALSE(ok);
        // A failed write is reported through the return value and FailedPage in all three formats,
        // whereas a page that cannot be encoded makes the PDF and PS savers throw.
        EXPECT_EQ(progress.FailedPage, 2);
        EXPECT_EQ(pages.written, 2);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, PipelineByFormat,
                         ::testing::Values(Format::Pdf, Format::Ps, Format::Tiff),
                         [](const ::testing::TestParamInfo<Format>& param) {
                             return formatName(param.param);
                         });

TEST(PagePipeline, WorkerCountComesFromTheSettingOrTheUsableCpus) {
    struct Case {
        const char* setting; // LEAFRUN_THREADS; null: not set
        int cpus;
        int expected;
    };
    // A positive whole number wins over the CPU count and is cut to 64: 4 on 2 CPUs gives 4, and
    // 100 gives 64. Zero, a negative number or text such as 3x falls back to the CPU count, and a
    // CPU count of 0 becomes 1.
    const Case cases[] = {
        {nullptr, 15, 15}, {nullptr, 2, 2}, {nullptr, 0, 1}, {"1", 15, 1},
        {"4", 2, 4},       {"100", 2, 64},  {"0", 3, 3},     {"-2", 3, 3},
        {"two", 3, 3},     {"3x", 3, 3},    {"", 3, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outputWorkerCount(c.setting, c.cpus), c.expected)
            << (c.setting ? c.setting : "(not set)") << ", " << c.cpus << " CPUs";
}

#ifdef __linux__
// A process limited to some CPUs (taskset, a container) runs that many
// workers, however many the machine has.
TEST(PagePipeline, UsableCpusAreThoseOfTheAffinityMask) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all))
            cpus.push_back(cpu);
    ASSERT_FALSE(cpus.empty());
    EXPECT_EQ(usableCpuCount(), int(cpus.size()));
    ::unsetenv("LEAFRUN_THREADS");
    for (const std::size_t n : {std::size_t(1), std::size_t(2)}) {
        if (n > cpus.size())
            break;
        cpu_set_t some;
        CPU_ZERO(&some);
        for (std::size_t i = 0; i < n; ++i)
            CPU_SET(cpus[i], &some);
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        EXPECT_EQ(usableCpuCount(), int(n));
        // Holds because LEAFRUN_THREADS was removed above; a value left in the environment would
        // win over the mask.
        EXPECT_EQ(outputWorkerCount(), int(n));
        {
            ThreadsSetting setting(3);
            EXPECT_EQ(outputWorkerCount(), 3) << "the setting wins over the mask";
        }
    }
    // Process 0 means the calling thread. Later tests run on it and new threads inherit its mask,
    // so the narrowed mask must not stay.
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}
#endif

constexpr std::uint64_t MB = 1 << 20;

TEST(PageBudget, ColourPagesCountTheirImageAndTheirEncodedData) {
    // A4 colour at 300 dpi: 26 MB a page.
    PageBudget budget(256 * MB);
    // A page counts as twice its 26 MB until an encoded size is known. Four pages make 208 MB; a
    // fifth would make 260 MB, above 256, so admitsNext says no.
    int read = 0;
    while (budget.admitsNext())
        budget.add(read++, 26 * MB);
    // Before anything is encoded, the encoded data is expected as large as
    // the image: 4 pages of 52 MB.
    EXPECT_EQ(read, 4);
    EXPECT_EQ(budget.inFlightBytes(), 4 * 52 * MB);
    // Page 0 encodes to half its size: every page is expected at 39 MB.
    budget.encoded(0, 26 * MB, 13 * MB);
    // The ratio seen on page 0 is applied to the others: 26 + 26 / 2 = 39 MB. Six such pages make
    // 234 MB and a seventh would make 273 MB, so reading now goes on from four pages to six.
    EXPECT_EQ(budget.inFlightBytes(), 4 * 39 * MB);
    while (budget.admitsNext())
        budget.add(read++, 26 * MB);
    EXPECT_EQ(read, 6);
    EXPECT_LE(budget.inFlightBytes(), 256 * MB);
    // A written page makes room for the next.
    budget.remove(0);
    EXPECT_TRUE(budget.admitsNext());
    budget.add(read++, 26 * MB);
    EXPECT_FALSE(budget.admitsNext());
    EXPECT_EQ(budget.inFlightPages(), 6);
}

TEST(PageBudget, APageLargerThanTheBudgetGoesAlone) {
    PageBudget budget(100 * MB);
    EXPECT_TRUE(budget.admitsNext()) << "nothing in flight: any page goes";
    budget.add(0, 300 * MB);
    EXPECT_FALSE(budget.admitsNext());
    budget.encoded(0, 300 * MB, 10 * MB);
    // Knowing the encoded size does not help here, as 310 MB still exceeds 100 MB. The page got in
    // because an empty budget admits a page of whatever size; without that rule it could not be
    // saved at all.
    EXPECT_FALSE(budget.admitsNext());
    budget.remove(0);
    EXPECT_EQ(budget.inFlightPages(), 0);
    EXPECT_TRUE(budget.admitsNext());
}

TEST(PageBudget, PagesReadWithTheirEncodingGoOneAtATimeUntilOneIsKnown) {
    PageBudget budget(256 * MB);
    // nullopt stands for a size not known at reading, so there is nothing yet from which to
    // estimate the next page.
    budget.add(0, std::nullopt);
    EXPECT_FALSE(budget.admitsNext()) << "the size of the pages is not known yet";
    budget.encoded(0, 26 * MB, 13 * MB);
    ASSERT_TRUE(budget.admitsNext());
    // Later pages of that kind are expected as large as page 0.
    budget.add(1, std::nullopt);
    // Page 1 has no size of its own yet and counts as 26 + 13 MB like page 0, which makes 78 MB
    // together.
    EXPECT_EQ(budget.inFlightBytes(), 2 * 39 * MB);
}

TEST(PageBudget, PagesThatHoldNothingAreNotHeldBack) {
    PageBudget budget(1);
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(budget.admitsNext()) << i;
        budget.add(i, 0);
    }
}

// The pipeline keeps to the budget whatever the number of workers: each page
// reads 20 MB and encodes to 20 MB, so 2 fit in 100 MB; the 500 MB page goes
// alone.
TEST(PagePipeline, PagesInFlightKeepToTheBudget) {
    // The sizes are mere numbers, and no image memory is allocated for them. A small page counts
    // as 20 + 20 = 40 MB: two make 80, and three would make 120, above the budget of 100.
    const std::vector<std::uint64_t> sizes = {20 * MB,  20 * MB, 20 * MB, 20 * MB,
                                              500 * MB, 20 * MB, 20 * MB, 20 * MB};
    for (const int workers : {2, 8}) {
        SCOPED_TRACE(workers);
        int read = 0, written = 0, mostInFlight = 0;
        bool bigInFlight = false;
        PagePipelineSteps steps;
        steps.Read = [&](int i) {
            EXPECT_FALSE(bigInFlight) << "page " << i << " read beside the large page";
            ++read;
            mostInFlight = std::max(mostInFlight, read - written);
            // Set at reading and cleared at writing, so a read in between, beside the 500 MB page,
            // fails the check at the top.
            bigInFlight = sizes[std::size_t(i)] > 100 * MB;
            auto page = std::make_unique<PipelinePage>();
            page->ImageBytes = sizes[std::size_t(i)];
            return page;
        };
        steps.Encode = [&](PipelinePage& page) {
            // Runs on the workers, so it reads the constant sizes and changes nothing but its own
            // page; the shared counters belong to Read and Write, which run on the calling thread.
            // Index is filled in by the pipeline, not by Read.
            page.EncodedBytes = sizes[std::size_t(page.Index)];
        };
        steps.Write = [&](PipelinePage& page) {
            ++written;
            if (sizes[std::size_t(page.Index)] > 100 * MB)
                bigInFlight = false;
            return true;
        };
        EXPECT_EQ(RunPagePipeline(int(sizes.size()), workers, steps, 100 * MB), int(sizes.size()));
        // The same number for 2 and for 8 workers, so here the budget sets it and not the worker
        // count.
        EXPECT_EQ(mostInFlight, 2);
    }
}

// Pages whose images are read with their encoding (on the workers): the
// first goes alone, later ones are expected as large as it was.
TEST(PagePipeline, PagesReadOnTheWorkersLearnTheBudgetFromTheFirst) {
    int read = 0, written = 0, mostInFlight = 0;
    std::vector<int> inFlightAtRead;
    PagePipelineSteps steps;
    steps.Read = [&](int) {
        inFlightAtRead.push_back(read - written);
        ++read;
        mostInFlight = std::max(mostInFlight, read - written);
        auto page = std::make_unique<PipelinePage>();
        page->ImageBytes = std::nullopt;
        return page;
    };
    steps.Encode = [](PipelinePage& page) {
        // The image size becomes known here, on a worker, and then serves as the estimate for the
        // pages that follow.
        page.ImageBytes = 10 * MB;
        page.EncodedBytes = 10 * MB;
    };
    steps.Write = [&](PipelinePage&) {
        ++written;
        return true;
    };
    EXPECT_EQ(RunPagePipeline(12, 8, steps, 100 * MB), 12);
    ASSERT_GE(inFlightAtRead.size(), 2u);
    EXPECT_EQ(inFlightAtRead[1], 0) << "page 1 waits until page 0 is known";
    // Five pages fill the 100 MB exactly, so a sum equal to the budget is still admitted, while a
    // sixth page would make 120 MB.
    EXPECT_EQ(mostInFlight, 5); // 20 MB each in 100 MB
}

TEST(PagePipeline, WriteStopsThePipelineAndPagesComeInOrder) {
    for (const int workers : {1, 2, 4}) {
        SCOPED_TRACE(workers);
        std::vector<int> readOrder, writeOrder;
        std::atomic<int> encoded{0};
        PagePipelineSteps steps;
        steps.Read = [&](int i) {
            readOrder.push_back(i);
            return std::make_unique<PipelinePage>();
        };
        steps.Encode = [&](PipelinePage& page) {
            // Later pages finish first.
            std::this_thread::sleep_for(std::chrono::milliseconds(page.Index % 3 == 0 ? 5 : 0));
            ++encoded;
        };
        steps.Write = [&](PipelinePage& page) {
            writeOrder.push_back(page.Index);
            // False at page 9 stops the run. That page still counts in the result, so the pipeline
            // returns 10 and not 9.
            return page.Index < 9;
        };
        EXPECT_EQ(RunPagePipeline(40, workers, steps), 10);
        // Pages 0, 3, 6 and so on take 5 ms longer to encode, so the pages behind them can be
        // ready first and must wait for their turn.
        EXPECT_EQ(writeOrder, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
        ASSERT_FALSE(readOrder.empty());
        // When the stop comes, reading may be ahead of writing by at most the number of workers:
        // with 2 workers that is 12 pages, far from all 40.
        EXPECT_LE(readOrder.size(), std::size_t(10 + workers));
        for (std::size_t i = 0; i < readOrder.size(); ++i)
            EXPECT_EQ(readOrder[i], int(i));
    }
}

} // namespace
} // namespace leafrun
