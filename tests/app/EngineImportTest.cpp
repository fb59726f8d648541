// The engine's import: each page's file is written on another core while
// the next page is read, yet a page that cannot be read, a page file that
// cannot be written and Cancel leave exactly the pages before them, each
// with its file, and nothing else in the temporary folder.

#include "app/uVuzAruv.h"
#include "document/PageFileCollection.h"
#include "document/PageList.h"
#include "i18n/utLocalizer.h"
#include "tests/common/FileSizeLimit.h"
#include "writers/PageParams.h"
#include "writers/pdf/PdfWriter.h"
#include "writers/tiff/TiffWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace leafrun;

namespace {

// A page of `width` x `height` colour noise (it does not compress).
TIEBitmap noisePage(int width, int height, std::uint32_t seed) {
    // The generator's state depends on the seed alone and wraps modulo 2^32, so the same size and
    // seed give the same pixels on each run. The added 1 keeps seed 0 from starting at state 0.
    // Each byte is the top eight bits of the state.
    TIEBitmap page(width, height, TIEPixelFormat::ie24RGB);
    std::uint32_t state = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = page.scanline(y);
        for (std::size_t x = 0; x < page.usedRowBytes(); ++x) {
            state = state * 1664525u + 1013904223u;
            row[x] = std::uint8_t(state >> 24);
        }
    }
    return page;
}

// A TIFF of the given pages, LZW-compressed.
void writeTiff(const std::string& name, std::vector<TIEBitmap> pages) {
    // A minimal page source for the TIFF writer that keeps the bitmaps in memory and owns them, so
    // the references it returns stay valid while the collection lives.
    class Pages final : public DocumentPages {
    public:
        explicit Pages(std::vector<TIEBitmap> pages) : m_pages(std::move(pages)) {
            m_record.TiffCompression = TiffCompressionSel::Lzw;
        }
        int count() const override { return int(m_pages.size()); }
        const TIEBitmap& page(int i) override { return m_pages[std::size_t(i)]; }
        // The page number is ignored: all pages share one record, so they all get LZW, and a
        // change made through this reference would also show on the pages after it.
        TIOParamsVals& params(int) override { return m_record; }

    private:
        std::vector<TIEBitmap> m_pages;
        TIOParamsVals m_record;
    } collection(std::move(pages));
    WriterProgress progress;
    // In a helper, a failed ASSERT ends only the helper. The test that called it is marked as
    // failed but runs on.
    ASSERT_TRUE(SaveTiffDocument(collection, name, progress));
}

// Overwrites the strips of page `index` with bytes no LZW decoder accepts.
void damagePage(const std::string& name, int index) {
    // The file is opened through libtiff only to find where the page's first strip lies. The bytes
    // are then overwritten through a plain stream, so the directories stay intact and the other
    // pages can still be read.
    TIFF* tif = TIFFOpen(name.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    ASSERT_TRUE(TIFFSetDirectory(tif, tdir_t(index)));
    std::uint64_t* offsets = nullptr;
    std::uint64_t* counts = nullptr;
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets));
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts));
    // The offset and count arrays belong to the TIFF handle and go away with TIFFClose, so the two
    // numbers are copied out first.
    const std::uint64_t at = offsets[0], count = counts[0];
    TIFFClose(tif);
    // Opening for both input and output keeps the existing content; output alone would truncate
    // the file. The filler is exactly as long as the strip, so nothing after it is touched.
    std::fstream file(name, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(std::streamoff(at));
    file << std::string(std::size_t(count), char(0xFF));
    ASSERT_TRUE(file.good());
}

// Gives each test an engine on an empty page list and a temporary folder of its own, so that the
// page files an import leaves behind can be counted exactly.
class EngineImport : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // QCoreApplication keeps a reference to argc and the argv pointer, so these must outlive
        // this function. Only one application object may exist, and this setup runs again for the
        // parameterised suite, hence the check for an instance.
        static int argc = 1;
        static char name[] = "test_app_engine_import";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }

    void SetUp() override {
        ASSERT_TRUE(m_temp.isValid());
        ASSERT_TRUE(QDir(m_temp.path()).mkdir(QStringLiteral("tmp")));
        // The old value is saved before it is replaced, and TMPDIR is redirected before the engine
        // is built. The "tmp" subfolder keeps page files apart from the input and output files,
        // which lie one level up.
        m_saved = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_temp.filePath(QStringLiteral("tmp"))));
        m_engine = std::make_unique<tVuzAruv>(m_pages, m_localizer);
    }
    void TearDown() override {
        // The page files are deleted while the engine still exists, and TMPDIR is put back only
        // after the engine is gone.
        m_engine->DeleteAllPageFiles();
        m_engine.reset();
        qputenv("TMPDIR", m_saved);
    }

    std::string input() const { return m_temp.filePath(QStringLiteral("in.tif")).toStdString(); }
    QStringList pageFiles() const {
        return QDir(m_temp.filePath(QStringLiteral("tmp")))
            .entryList({QStringLiteral("~TM*")}, QDir::Files);
    }
    // Every page has its own existing file, and no other page file exists.
    void expectPagesWithFiles(int count) {
        // ASSERT rather than EXPECT, because the loop below would otherwise index pages that are
        // not in the list.
        ASSERT_EQ(m_pages.imageCount(), count);
        QStringList named;
        for (int i = 0; i < count; ++i) {
            EXPECT_TRUE(QFile::exists(m_pages.fileName(i))) << i;
            EXPECT_FALSE(m_pages.thumbnail(i).isNull()) << i;
            named << QFileInfo(m_pages.fileName(i)).fileName();
        }
        // Both lists are sorted because the folder lists names in its own order, not in page
        // order. Comparing whole lists catches a leftover file as well as a missing one, and also
        // two pages sharing a file: that name would stand twice here but once in the folder.
        named.sort();
        QStringList found = pageFiles();
        found.sort();
        EXPECT_EQ(found, named);
    }

    QTemporaryDir m_temp;
    QByteArray m_saved;
    tLocalizer m_localizer;
    PageList m_pages;
    // Declared last, so it would be destroyed before the page list and localizer it was
    // constructed with, even without the reset in TearDown.
    std::unique_ptr<tVuzAruv> m_engine;
};

TEST_F(EngineImport, AllPagesComeInOrderWithProgressAndFiles) {
    std::vector<TIEBitmap> pages;
    // Each page is one pixel wider than the one before, from 30 to 34, so that the width alone
    // tells below which page came back at which position.
    for (int i = 0; i < 5; ++i)
        pages.push_back(noisePage(30 + i, 20, std::uint32_t(i)));
    writeTiff(input(), pages);
    std::vector<int> progress;
    m_engine->OnLoadProgress = [&](tVuzAruv&, int percent) { progress.push_back(percent); };
    EXPECT_TRUE(m_engine->AddImageFile(QString::fromStdString(input()), false));
    expectPagesWithFiles(5);
    // The values are the zero-based page index times 100 divided by the page count: page 3 of 5
    // gives 2 * 100 / 5 = 40. There is no closing report of 100.
    EXPECT_EQ(progress, (std::vector<int>{0, 20, 40, 60, 80}));
    for (int i = 0; i < 5; ++i) {
        TIOParamsVals record;
        const TIEBitmap page = m_engine->LoadPage(i, record);
        EXPECT_EQ(page.width(), 30 + i) << "page " << i + 1 << " out of order";
    }
}

// Page `Bad` (from 1) of five cannot be read, or its page file cannot be
// written (it is too large for the file size limit).
struct FailingPage {
    // Also becomes the last part of the test's name, so it must be unique among the rows and hold
    // only letters, digits and underscores.
    const char* Name;
    int Bad;
    bool WriteFails;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FailingPage. Without it a failing row would be printed as raw bytes.
void PrintTo(const FailingPage& row, std::ostream* out) {
    *out << row.Name;
}

class EngineImportFailure : public EngineImport,
                            public ::testing::WithParamInterface<FailingPage> {};

TEST_P(EngineImportFailure, KeepsExactlyThePagesBeforeTheBadOne) {
    const FailingPage row = GetParam();
    std::vector<TIEBitmap> pages;
    // Counts from 1 to match Bad. The oversized page holds 400 * 300 * 3 = 360000 bytes of noise,
    // well above the limit of 100000, while a normal page has 40 * 30 * 3 = 3600 and fits.
    for (int i = 1; i <= 5; ++i)
        pages.push_back(row.WriteFails && i == row.Bad ? noisePage(400, 300, std::uint32_t(i))
                                                       : noisePage(40, 30, std::uint32_t(i)));
    writeTiff(input(), pages);
    if (!row.WriteFails)
        damagePage(input(), row.Bad - 1);

    // The limit starts only after the input has been written, since the input contains the
    // oversized page and would exceed the limit itself.
    std::unique_ptr<leafrun::testing::FileSizeLimit> limit;
    if (row.WriteFails)
        limit = std::make_unique<leafrun::testing::FileSizeLimit>(100000);
    try {
        m_engine->AddImageFile(QString::fromStdString(input()), false);
        // Reached only if nothing was thrown. An exception of another type is not caught here, and
        // GoogleTest reports it as a failure.
        ADD_FAILURE() << "the import did not fail";
    } catch (const ImportError& error) {
        EXPECT_EQ(error.Page, row.Bad) << error.what();
        EXPECT_TRUE(error.FileName.endsWith(QStringLiteral("in.tif")));
    }
    // Ends the limit before the checks run; for the unreadable rows the pointer is null and this
    // does nothing.
    limit.reset();
    // With Bad = 1 this expects an empty page list and no page file at all; with Bad = 5, four
    // pages.
    expectPagesWithFiles(row.Bad - 1);
}

// Both kinds of failure are tried on the first, a middle and the last page, that is with no page
// before the bad one, with pages on both sides, and with none after it.
INSTANTIATE_TEST_SUITE_P(Pages, EngineImportFailure,
                         ::testing::Values(FailingPage{"FirstUnreadable", 1, false},
                                           FailingPage{"MiddleUnreadable", 3, false},
                                           FailingPage{"LastUnreadable", 5, false},
                                           FailingPage{"FirstUnwritable", 1, true},
                                           FailingPage{"MiddleUnwritable", 3, true},
                                           FailingPage{"LastUnwritable", 5, true}),
                         [](const ::testing::TestParamInfo<FailingPage>& row) {
                             return std::string(row.param.Name);
                         });

TEST_F(EngineImport, CancelKeepsThePagesReportedBeforeIt) {
    std::vector<TIEBitmap> pages;
    for (int i = 0; i < 8; ++i)
        pages.push_back(noisePage(40, 30, std::uint32_t(i)));
    writeTiff(input(), pages);
    std::vector<int> progress;
    m_engine->OnLoadProgress = [&](tVuzAruv& engine, int percent) {
        progress.push_back(percent);
        // With eight pages the third report is 2 * 100 / 8 = 25. The page being reported is still
        // kept, so three pages remain, and the report of 37 for the fourth never comes. Unlike a
        // failure, cancelling returns false instead of throwing.
        if (percent == 25) // page 3
            engine.CancelRequested = true;
    };
    EXPECT_FALSE(m_engine->AddImageFile(QString::fromStdString(input()), false));
    EXPECT_EQ(progress, (std::vector<int>{0, 12, 25}));
    expectPagesWithFiles(3);
}

// Import writes its page files from the read bitmap's own pixels: the file
// is the one a copy would give, and the thumbnail is made before.
TEST_F(EngineImport, APageFileFromTheBitmapsOwnPixelsIsTheSameFile) {
    const TIEBitmap page = noisePage(50, 40, 7);
    TIEBitmap bitmap = page;
    TIOParamsVals record;
    record.TiffCompression = TiffCompressionSel::Lzw;
    // The copying call must come first, because the second one takes the pixels and leaves the
    // bitmap empty, as the check after it demands.
    const tScanTwain::PreparedPage copied = tScanTwain::PreparePage(bitmap, record);
    const tScanTwain::PreparedPage moved = tScanTwain::PreparePage(std::move(bitmap), record);
    EXPECT_TRUE(bitmap.isEmpty());
    QFile a(copied.FileName), b(moved.FileName);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    const QByteArray bytes = a.readAll();
    // Guards the comparison below, which two empty files would pass.
    EXPECT_GT(bytes.size(), 0);
    EXPECT_EQ(bytes, b.readAll());
    EXPECT_EQ(moved.Thumbnail, copied.Thumbnail);
    EXPECT_FALSE(moved.Thumbnail.isNull());
    EXPECT_EQ(moved.BitCount, 24);
    EXPECT_EQ(moved.Record.TiffCompression, copied.Record.TiffCompression);
    // These files were prepared without adding a page to the list, so the test removes them
    // itself.
    QFile::remove(copied.FileName);
    QFile::remove(moved.FileName);
}

// A bilevel, a grey and a colour page file, added as the wizard adds pages.
void addMixedPages(tVuzAruv& engine) {
    const TIEBitmap colour = noisePage(64, 48, 3);
    TIEBitmap bilevel(200, 100, TIEPixelFormat::ie1g), grey(60, 90, TIEPixelFormat::ie8g);
    // Mixes solid 0xFF bytes with 0x5A ones: in row 0, byte 0 gives 0 and becomes 0xFF, while byte
    // 3 gives 111 % 7 = 6 and becomes 0x5A.
    for (int y = 0; y < 100; ++y)
        for (std::size_t x = 0; x < bilevel.usedRowBytes(); ++x)
            bilevel.scanline(y)[x] =
                std::uint8_t(((x * 37 + std::size_t(y) * 11) % 7) < 5 ? 0xFF : 0x5A);
    // A gradient that wraps at 256: the last pixel is 59 * 4 + 89 = 325, stored as 69.
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 60; ++x)
            grey.scanline(y)[x] = std::uint8_t(x * 4 + y);
    // G4 encodes bilevel images only, so this record describes one sample of one bit.
    TIOParamsVals fax;
    fax.BitsPerSample = 1;
    fax.SamplesPerPixel = 1;
    fax.TiffCompression = TiffCompressionSel::G4;
    TIOParamsVals lzw;
    lzw.TiffCompression = TiffCompressionSel::Lzw;
    TIOParamsVals greyLzw = lzw;
    greyLzw.BitsPerSample = 8;
    greyLzw.SamplesPerPixel = 1;
    engine.AddPage(bilevel, fax);
    engine.AddPage(colour, lzw);
    engine.AddPage(grey, greyLzw);
    engine.RenumberPages();
}

QByteArray withoutCreationDate(QByteArray pdf) {
    // The searched text is 17 characters long and is followed by 14 digits of date and time. Zeros
    // of the same length replace them, so no other byte moves. Without a match the data comes back
    // unchanged.
    const qsizetype at = pdf.indexOf("/CreationDate (D:");
    if (at >= 0)
        pdf.replace(at + 17, 14, QByteArray(14, '0'));
    return pdf;
}

// The wizard's PDF reads its page files on the writer's encoding threads:
// the file is, but for its creation date, byte for byte the one of reading
// them on the calling thread; pages are reported in order.
TEST_F(EngineImport, PdfReadOnTheEncodingThreadsIsTheSameFile) {
    addMixedPages(*m_engine);
    m_engine->OutputFormat = FormatPdf;
    m_engine->OutputFileName = m_temp.filePath(QStringLiteral("engine.pdf"));
    std::vector<int> progress;
    m_engine->OnSaveProgress = [&](tVuzAruv&, int percent) { progress.push_back(percent); };
    m_engine->WriteCombinedFile();
    EXPECT_EQ(progress, (std::vector<int>{0, 33, 66}));

    // The reference file takes its pages and parameters from the same engine calls, so a
    // difference can come only from how the file is written.
    PageFileCollection pages(
        3, [this](int index, TIOParamsVals& record) { return m_engine->LoadPage(index, record); },
        [this](TIOParamsVals& record, int bitDepth) {
            m_engine->PreparePageParams(record, bitDepth);
        });
    const std::string plain = m_temp.filePath(QStringLiteral("plain.pdf")).toStdString();
    WriterProgress writerProgress;
    ASSERT_TRUE(SavePdfDocument(pages, plain, writerProgress));

    QFile engineFile(m_engine->OutputFileName), plainFile(QString::fromStdString(plain));
    ASSERT_TRUE(engineFile.open(QIODevice::ReadOnly));
    ASSERT_TRUE(plainFile.open(QIODevice::ReadOnly));
    const QByteArray engineBytes = engineFile.readAll();
    // Keeps two empty or nearly empty files from passing as equal.
    EXPECT_GT(engineBytes.size(), 1000);
    EXPECT_EQ(withoutCreationDate(engineBytes), withoutCreationDate(plainFile.readAll()));
}

// The same for a combined TIFF and a session, which read their page files
// on the encoding threads as well.
TEST_F(EngineImport, TiffAndSessionReadOnTheEncodingThreadsAreTheSameFiles) {
    addMixedPages(*m_engine);
    // Both formats are compared with the same plain TIFF, so a session file too must match it byte
    // for byte.
    for (const int format : {FormatTiff, FormatSession}) {
        SCOPED_TRACE(format);
        m_engine->OutputFormat = format;
        m_engine->OutputFileName = m_temp.filePath(QStringLiteral("engine.out"));
        const QString written = m_engine->WithFormatExtension(m_engine->OutputFileName);
        // Makes sure that the file read below comes from this pass. The removal at the end of the
        // loop clears the way for the next format.
        ASSERT_FALSE(QFile::exists(written));
        m_engine->WriteCombinedFile();

        PageFileCollection pages(
            3,
            [this](int index, TIOParamsVals& record) { return m_engine->LoadPage(index, record); },
            [this](TIOParamsVals& record, int bitDepth) {
                m_engine->PreparePageParams(record, bitDepth);
            });
        const std::string plain = m_temp.filePath(QStringLiteral("plain.tif")).toStdString();
        WriterProgress progress;
        ASSERT_TRUE(SaveTiffDocument(pages, plain, progress));
        QFile engineFile(written), plainFile(QString::fromStdString(plain));
        ASSERT_TRUE(engineFile.open(QIODevice::ReadOnly));
        ASSERT_TRUE(plainFile.open(QIODevice::ReadOnly));
        const QByteArray bytes = engineFile.readAll();
        EXPECT_GT(bytes.size(), 1000);
        EXPECT_EQ(bytes, plainFile.readAll());
        engineFile.remove();
    }
}

// A page file that cannot be read fails the output as it failed before
// pages were read on other threads: the page's caption and the reason.
TEST_F(EngineImport, AnUnreadablePageFileFailsTheOutputNamingThePage) {
    addMixedPages(*m_engine);
    // Cuts the second page's file to 12 bytes: it still exists, but its image is gone. The pages
    // around it stay readable, so the error has to name the right one.
    QFile::resize(m_pages.fileName(1), 12);
    // One engine runs through all the formats, so a failed output must also leave it able to start
    // the next one.
    for (const int format : {FormatPdf, FormatPs, FormatTiff, FormatSession}) {
        SCOPED_TRACE(format);
        m_engine->OutputFormat = format;
        m_engine->OutputFileName = m_temp.filePath(QStringLiteral("engine.out"));
        try {
            m_engine->WriteCombinedFile();
            ADD_FAILURE() << "the output did not fail";
        } catch (const PageFileError& error) {
            // Searching backwards from position 0 can match only at the very start, so a result of
            // 0 means that the message begins with the page's caption and a colon.
            EXPECT_EQ(std::string(error.what()).rfind(m_pages.topText(1).toStdString() + ": ", 0),
                      0u)
                << error.what();
        }
    }
}

} // namespace
