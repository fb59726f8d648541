// One file per page on several threads: each file holds the bytes the
// single-page writers write, pages are read on the calling thread in order,
// a skipped page is never encoded, and a failure at a page leaves the files
// before it, no file for it and none after it.

#include "writers/IndividualFiles.h"
#include "writers/PagePipeline.h"
#include "writers/pdf/PdfWriter.h"
#include "writers/ps/PsWriter.h"
#include "writers/tiff/TiffWriter.h"

#include "tests/common/FileSizeLimit.h"
#include "tests/common/OutputCheck.h"
#include "tests/common/PipelineTestPages.h"
#include "tests/common/ThreadsSetting.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace leafrun {

// Drives SaveIndividualFiles with two callbacks, one that fills an IndividualFileJob for a page
// and one that is told when its file is written, for PDF, PS and TIFF. The first suite compares
// the files with those referenceFile makes through the single-page savers, for one, two and three
// threads and with one page left unsaved. The second makes page index 2 fail while it is read,
// encoded or written, then looks at the exception, the files and the folder. Both rely on the
// fixed clock, since a differing date would change the bytes.
std::string formatName(IndividualFileFormat f) {
    return f == IndividualFileFormat::Pdf ? "Pdf" : f == IndividualFileFormat::Ps ? "Ps" : "Tiff";
}

void PrintTo(IndividualFileFormat f, std::ostream* os) {
    *os << formatName(f);
}

namespace {

using testing::fixedClock;
using testing::greyPage;
using testing::noisePage;
using testing::TempDir;
using testing::ThreadsSetting;

// A record as the wizard prepares it: compressed pages, G4 for bilevel.
TIOParamsVals recordFor(const TIEBitmap& page, bool compressed) {
    TIOParamsVals r;
    const bool bilevel = page.pixelFormat() == TIEPixelFormat::ie1g;
    r.BitsPerSample = bilevel ? 1 : 8;
    r.SamplesPerPixel = page.pixelFormat() == TIEPixelFormat::ie24RGB ? 3 : 1;
    r.PdfPaperWidth = r.PsPaperWidth = 300;
    r.PdfPaperHeight = r.PsPaperHeight = 400;
    r.PdfTitle = r.PsTitle = "Pages";
    // The compressed form serves the byte comparison. The failure cases use the other one, where
    // the size of a noise page in the file stays close to its size in memory or above, so that it
    // can be pushed past a file-size limit.
    if (compressed) {
        r.PdfCompression = bilevel ? PdfCompressionSel::G4 : PdfCompressionSel::Jpeg;
        r.PsCompression = bilevel ? PsCompressionSel::G4 : PsCompressionSel::Jpeg;
        r.TiffCompression = bilevel ? TiffCompressionSel::G4 : TiffCompressionSel::Lzw;
    } else {
        r.PdfCompression = PdfCompressionSel::None;
        r.PsCompression = PsCompressionSel::RunLength;
        r.TiffCompression = TiffCompressionSel::None;
    }
    return r;
}

// Bilevel, grey and colour pages of odd sizes.
std::vector<TIEBitmap> mixedPages() {
    // Widths just past a multiple of 8, such as 161 = 20 * 8 + 1 and 2481 = 310 * 8 + 1, leave one
    // used bit in the last byte of a row. The position counts too: index 3, the 77 x 1 page, is
    // the one the first test skips.
    std::vector<TIEBitmap> pages;
    pages.push_back(testing::patternBilevel(161, 53));
    pages.push_back(testing::patternColour(99, 41));
    pages.push_back(greyPage(37, 29));
    pages.push_back(testing::patternBilevel(77, 1));
    pages.push_back(testing::patternColour(257, 130, true));
    pages.push_back(noisePage(45, 33, 3));
    pages.push_back(testing::patternBilevel(2481, 40));
    return pages;
}

std::string extensionOf(IndividualFileFormat f) {
    return f == IndividualFileFormat::Pdf ? ".pdf" : f == IndividualFileFormat::Ps ? ".ps" : ".tif";
}

// The file the single-page writer makes of the page.
std::string referenceFile(IndividualFileFormat f, const TIEBitmap& page, TIOParamsVals record,
                          const std::string& path) {
    // The record is a copy, so what a writer stores in it does not reach the caller. A failed save
    // is reported with EXPECT, as ASSERT needs a function that returns void.
    bool ok = false;
    WriterProgress progress;
    switch (f) {
    case IndividualFileFormat::Pdf:
        ok = SavePdfPage(page, record, path, fixedClock());
        break;
    case IndividualFileFormat::Ps:
        ok = SavePsPage(page, record, path, fixedClock());
        break;
    case IndividualFileFormat::Tiff:
        ok = SaveTiffPage(page, record, path, progress);
        break;
    }
    EXPECT_TRUE(ok) << path;
    return testing::readText(path);
}

// Counts direct entries, with a subfolder as one, so a leftover temporary file shows up as a wrong
// number.
std::size_t entryCount(const std::filesystem::path& folder) {
    return std::size_t(std::distance(std::filesystem::directory_iterator(folder),
                                     std::filesystem::directory_iterator()));
}

class IndividualFilesByFormat : public ::testing::TestWithParam<IndividualFileFormat> {};

TEST_P(IndividualFilesByFormat, EveryThreadCountWritesTheBytesOfTheSinglePageWriters) {
    const IndividualFileFormat f = GetParam();
    TempDir dir;
    const std::vector<TIEBitmap> images = mixedPages();
    const int count = int(images.size());
    constexpr int kSkipped = 3; // answered "No": never encoded
    std::filesystem::create_directory(dir.path() / "ref");
    std::vector<std::string> expected;
    // The skipped page gets an empty string, which keeps expected in step with the page index.
    for (int i = 0; i < count; ++i)
        expected.push_back(
            i == kSkipped
                ? std::string()
                : referenceFile(f, images[std::size_t(i)], recordFor(images[std::size_t(i)], true),
                                dir.file("ref/" + std::to_string(i) + extensionOf(f))));

    for (const int threads : {1, 2, 3}) {
        SCOPED_TRACE("LEAFRUN_THREADS=" + std::to_string(threads));
        ThreadsSetting setting(threads);
        const std::string folder = "t" + std::to_string(threads);
        std::filesystem::create_directory(dir.path() / folder);
        const auto nameOf = [&](int i) {
            return dir.file(folder + "/p" + std::to_string(i) + extensionOf(f));
        };
        const std::thread::id caller = std::this_thread::get_id();
        std::vector<int> readOrder, writtenOrder;
        SaveIndividualFiles(
            count, f,
            [&](int i, IndividualFileJob& job) {
                EXPECT_EQ(std::this_thread::get_id(), caller);
                // Pages already read minus pages written. The skipped page is not reported as
                // written, so from page 4 on it is counted here too: with pages 0, 1 and 2
                // written, reading page 4 gives 4 - 3 = 1 although nothing is in flight.
                EXPECT_LE(i - int(writtenOrder.size()), threads + 1) << "too many pages ahead";
                readOrder.push_back(i);
                job.FileName = nameOf(i);
                // Returning before Save is set is the "No" answer: the page counts as read but
                // gets no file and no written callback.
                if (i == kSkipped)
                    return; // an empty page would fail if it were encoded
                job.Image = images[std::size_t(i)];
                // Needs the image already stored in the job, since the record's form is chosen
                // from its pixel format.
                job.Record = recordFor(job.Image, true);
                job.Save = true;
            },
            [&](int i) {
                // By the time of this call the file has its final name. The call comes on the
                // thread that started the save, so writtenOrder needs no lock.
                EXPECT_EQ(std::this_thread::get_id(), caller);
                EXPECT_TRUE(std::filesystem::exists(nameOf(i)));
                writtenOrder.push_back(i);
            },
            fixedClock());
        EXPECT_EQ(readOrder, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(writtenOrder, (std::vector<int>{0, 1, 2, 4, 5, 6}));
        // Six files for seven pages: the skipped one is missing and no temporary file remains.
        EXPECT_EQ(entryCount(dir.path() / folder), std::size_t(count - 1));
        for (int i = 0; i < count; ++i) {
            if (i == kSkipped) {
                EXPECT_FALSE(std::filesystem::exists(nameOf(i)));
                continue;
            }
            // EXPECT_TRUE around == keeps a mismatch from printing two binary files into the log.
            EXPECT_TRUE(testing::readText(nameOf(i)) == expected[std::size_t(i)])
                << "page " << i << ": bytes differ";
        }
    }

    // Independent readers take the files.
    for (const int i : {0, 4, 6}) {
        // Reads the folder of the three-thread round, so 3 must stay in the list of thread counts
        // above.
        const std::string path = dir.file("t3/p" + std::to_string(i) + extensionOf(f));
        if (f == IndividualFileFormat::Pdf) {
            testing::expectQpdfCheck(path);
        } else if (f == IndividualFileFormat::Ps) {
            EXPECT_EQ(testing::ghostscriptPageCount(path), 1) << i;
        } else {
            TIFF* tif = TIFFOpen(path.c_str(), "r");
            ASSERT_NE(tif, nullptr) << i;
            std::uint32_t width = 0;
            TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
            EXPECT_EQ(int(width), images[std::size_t(i)].width());
            EXPECT_EQ(TIFFNumberOfDirectories(tif), 1);
            TIFFClose(tif);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, IndividualFilesByFormat,
                         ::testing::Values(IndividualFileFormat::Pdf, IndividualFileFormat::Ps,
                                           IndividualFileFormat::Tiff),
                         [](const ::testing::TestParamInfo<IndividualFileFormat>& param) {
                             return formatName(param.param);
                         });

// ---- A failure at page k ------------------------------------------------------

enum class Failure { Read, Encode, Write };

std::string failureName(Failure f) {
    return f == Failure::Read ? "ReadThrows" : f == Failure::Encode ? "EncodeFails" : "WriteFails";
}

// A type of its own, so the test can tell that the reader's exception arrives unchanged and is not
// turned into one of the output errors.
struct PageLoadError : std::runtime_error {
    PageLoadError() : std::runtime_error("page file missing") {}
};

struct FailureCase {
    IndividualFileFormat Format;
    Failure Kind;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << formatName(c.Format) << "_" << failureName(c.Kind);
}

class IndividualFilesFailure : public ::testing::TestWithParam<FailureCase> {};

using testing::FileSizeLimit;

TEST_P(IndividualFilesFailure, StopsAtThePageKeepsTheFilesBeforeAndLeavesNoneForIt) {
    const FailureCase c = GetParam();
    constexpr int kPages = 6, kFailing = 2;
    // Small pages, except the failing one in the write case: a page of
    // noise stored without compression, far above the file-size limit.
    constexpr rlim_t kLimit = 40000;
    // In the write case page 2 holds 200 * 150 * 3 = 90000 bytes of noise, more than twice the
    // limit of 40000, while the pages before it, 90 x 20 bilevel and 32 x 17 grey, stay far below.
    const auto imageOf = [&](int i) {
        if (i == kFailing && c.Kind == Failure::Encode)
            return TIEBitmap(); // an empty page cannot be encoded
        if (i == kFailing && c.Kind == Failure::Write)
            return noisePage(200, 150, 9);
        return i % 2 ? greyPage(31 + i, 17) : testing::patternBilevel(90 + i, 20);
    };
    TempDir dir;
    const auto nameOf = [&](int i) {
        return dir.file("p" + std::to_string(i) + extensionOf(c.Format));
    };
    std::vector<std::string> expected;
    std::filesystem::create_directory(dir.path() / "ref");
    for (int i = 0; i < kFailing; ++i) {
        const TIEBitmap image = imageOf(i);
        expected.push_back(referenceFile(c.Format, image, recordFor(image, false),
                                         dir.file("ref/" + std::to_string(i))));
    }

    for (const int threads : {1, 3}) {
        SCOPED_TRACE("LEAFRUN_THREADS=" + std::to_string(threads));
        ThreadsSetting setting(threads);
        // The failing page's file exists: it stays as it was.
        testing::writeBytesToFile(nameOf(kFailing), "old page");
        int lastRead = -1;
        const auto save = [&] {
            // The limit exists in the write case alone and ends with this lambda, also when the
            // save throws, so the reference files and the setup of the next round are written
            // without it.
            std::optional<FileSizeLimit> limit;
            if (c.Kind == Failure::Write)
                limit.emplace(kLimit);
            SaveIndividualFiles(
                kPages, c.Format,
                [&](int i, IndividualFileJob& job) {
                    // Noted before the throw, so after a failed read it must hold the failing
                    // index, 2. A higher value would mean that reading went on.
                    lastRead = i;
                    if (c.Kind == Failure::Read && i == kFailing)
                        throw PageLoadError();
                    job.FileName = nameOf(i);
                    job.Image = imageOf(i);
                    job.Record = recordFor(job.Image, false);
                    job.Save = true;
                },
                {}, fixedClock());
        };
        switch (c.Kind) {
        case Failure::Read:
            EXPECT_THROW(save(), PageLoadError);
            EXPECT_EQ(lastRead, kFailing) << "a page after the failing one was read";
            break;
        case Failure::Encode:
            try {
                save();
                ADD_FAILURE() << "no error";
            } catch (const PageOutputError& e) {
                // pageIndex counts from 0 and the message from 1, so index 2 reads "page 3".
                EXPECT_EQ(e.pageIndex(), kFailing);
                EXPECT_EQ(std::string(e.what()).rfind("page 3: ", 0), 0u) << e.what();
            }
            break;
        case Failure::Write:
            try {
                save();
                ADD_FAILURE() << "no error";
            } catch (const OutputError& e) {
                EXPECT_EQ(e.fileName(), nameOf(kFailing));
                // The system's text for EFBIG, the error of a write past the process's file-size
                // limit.
                EXPECT_EQ(e.reason(), "File too large");
            }
            break;
        }
        for (int i = 0; i < kFailing; ++i)
            EXPECT_TRUE(testing::readText(nameOf(i)) == expected[std::size_t(i)])
                << "page " << i << ": bytes differ";
        EXPECT_EQ(testing::readText(nameOf(kFailing)), "old page");
        for (int i = kFailing + 1; i < kPages; ++i)
            EXPECT_FALSE(std::filesystem::exists(nameOf(i))) << "page " << i;
        // The pages before, the old file and the reference folder; no
        // temporary left behind.
        EXPECT_EQ(entryCount(dir.path()), std::size_t(kFailing + 2));
        // Without this the second round could pass on files left by the first. The failing page's
        // file needs no removal, as each round writes it anew before saving.
        for (int i = 0; i < kFailing; ++i)
            std::filesystem::remove(nameOf(i));
    }
}

std::vector<FailureCase> failureCases() {
    std::vector<FailureCase> cases;
    for (const IndividualFileFormat f :
         {IndividualFileFormat::Pdf, IndividualFileFormat::Ps, IndividualFileFormat::Tiff})
        for (const Failure k : {Failure::Read, Failure::Encode, Failure::Write})
            cases.push_back({f, k});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, IndividualFilesFailure, ::testing::ValuesIn(failureCases()),
                         [](const ::testing::TestParamInfo<FailureCase>& param) {
                             // Gives names such as Tiff_WriteFails. Test names must differ within
                             // a suite, and the pair of format and kind ensures that for the nine
                             // cases.
                             return formatName(param.param.Format) + "_" +
                                    failureName(param.param.Kind);
                         });

} // namespace
} // namespace leafrun
