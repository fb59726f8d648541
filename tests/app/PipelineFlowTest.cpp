// The wizard's Create writes a 20-page document, and 20 page files, through
// the output pipeline with two workers: pages in order, the same bytes as one
// thread.

#include "app/Startup.h"
#include "app/uMain.h"
#include "app/uVuzAruv.h"
#include "document/PageList.h"
#include "widgets/FakeDialogService.h"
#include "writers/tiff/TiffWriter.h"

#include "tests/common/FileSizeLimit.h"
#include "tests/common/MainWindowFixture.h"
#include "tests/common/OutputCheck.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using leafrun::FakeDialogService;
namespace fs = std::filesystem;

namespace {

// Number of pages in the test document. The page widths therefore run from 40 to 59, and the
// checks find a page by its width.
constexpr int kPages = 20;

// Pages that differ in kind and size: bilevel, grey and colour in turn,
// page i is 40 + i pixels wide.
class InputPages final : public leafrun::DocumentPages {
public:
    // Builds the pages in memory, with a record for each that matches its pixel format. Pages 0,
    // 3, 6 and so on are bilevel, 1, 4, 7 grey and 2, 5, 8 colour, so neighbouring pages never
    // share a kind and a swap between workers would show.
    InputPages() {
        for (int i = 0; i < kPages; ++i) {
            const int w = 40 + i, h = 30;
            leafrun::TIOParamsVals record;
            leafrun::TIEBitmap page;
            if (i % 3 == 0) {
                page = leafrun::TIEBitmap(w, h, leafrun::TIEPixelFormat::ie1g);
                // The page number shifts the diagonal stripes: on page 0 the pixel (0, 0) is
                // black, on page 3 the first black pixel of the top row is at x = 2.
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        page.setPixelRgb(x, y, ((x + y + i) % 5 != 0) ? 0xFFFFFF : 0);
                record.BitsPerSample = 1;
                record.SamplesPerPixel = 1;
                // G4 is a code for 1-bit images, so only the bilevel pages can use it; the others
                // take LZW.
                record.TiffCompression = leafrun::TiffCompressionSel::G4;
            } else if (i % 3 == 1) {
                page = leafrun::TIEBitmap(w, h, leafrun::TIEPixelFormat::ie8g);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        page.scanline(y)[x] = std::uint8_t((x * 9 + y * 4 + i * 17) & 255);
                record.BitsPerSample = 8;
                record.SamplesPerPixel = 1;
                record.TiffCompression = leafrun::TiffCompressionSel::Lzw;
            } else {
                page = leafrun::TIEBitmap(w, h, leafrun::TIEPixelFormat::ie24RGB);
                // Here x counts bytes, not pixels: three for each pixel, hence the bound of 3 * w.
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < 3 * w; ++x)
                        page.scanline(y)[x] = std::uint8_t((x * 3 + y * 11 + i * 29) & 255);
                record.BitsPerSample = 8;
                record.SamplesPerPixel = 3;
                record.TiffCompression = leafrun::TiffCompressionSel::Lzw;
            }
            // Both vectors grow together, so the same index always gives a page and its own
            // record.
            m_pages.push_back(std::move(page));
            m_records.push_back(record);
        }
    }
    int count() const override { return kPages; }
    // The references point into vectors that do not change size after the constructor, so they
    // stay valid for the life of the object.
    const leafrun::TIEBitmap& page(int i) override { return m_pages[std::size_t(i)]; }
    leafrun::TIOParamsVals& params(int i) override { return m_records[std::size_t(i)]; }

private:
    std::vector<leafrun::TIEBitmap> m_pages;
    std::vector<leafrun::TIOParamsVals> m_records;
};

// A page as libtiff decodes it, RGBA top row first; its width in `w`.
std::vector<std::uint32_t> libtiffRgba(TIFF* tif, int index, int& w) {
    // Returns an empty vector if the directory does not exist or cannot be decoded, so callers
    // must check for empty before they trust a comparison. `w` is left as it was only when the
    // directory is missing.
    std::vector<std::uint32_t> pixels;
    if (!TIFFSetDirectory(tif, tdir_t(index)))
        return pixels;
    std::uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    // Widened before the multiplication, so the pixel count is not limited to 32 bits.
    pixels.resize(std::size_t(width) * height);
    // The oriented call is used because the plain TIFFReadRGBAImage puts the bottom row first.
    if (!TIFFReadRGBAImageOriented(tif, width, height, pixels.data(), ORIENTATION_TOPLEFT, 0))
        pixels.clear();
    w = int(width);
    return pixels;
}

class PipelineFlow : public leafrun::testing::MainWindowFixture {
protected:
    void SetUp() override {
        // The base class goes first, since the folders are made inside what it sets up.
        MainWindowFixture::SetUp();
        makeFolders({"work", "in"});
        enterFolder("work");
    }

    // Saves under a new name. The queued "no" declines the question that follows a save, so the
    // document stays open and create can be called again. It queues that single answer, so the
    // name must not be one that already exists and would raise a question of its own.
    void create(const std::string& name) {
        find<QLineEdit>("edtFileName")->setText(QString::fromStdString(name));
        m_fake.answerConfirmation(false);
        click("btnDone");
    }

    // Opens the window, imports `file` on the pages page and goes on to the
    // output page.
    void importAndGoToOutput(const std::string& file, int expectedPages) {
        // A failed ASSERT leaves only this helper, which is why the tests wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop there too.
        start();
        click("btnNext");
        click("btnNext2");
        m_fake.answerOpen(QStringList{QString::fromStdString(file)});
        click("btnImport");
        ASSERT_EQ(frmMain->Engine()->Pages().imageCount(), expectedPages);
        click("btnNext3");
        ASSERT_EQ(find<QStackedWidget>("Pagina")->currentIndex(), 3);
    }
};

// Saves one document twice, with one worker and with two, and compares the files byte by byte. It
// then compares the pages with the input, since two equal files could both be wrong.
TEST_F(PipelineFlow, CreateWritesTwentyPagesInOrderWithTwoWorkers) {
    InputPages input;
    leafrun::WriterProgress quiet;
    ASSERT_TRUE(leafrun::SaveTiffDocument(input, path("in/twenty.tif"), quiet));

    ASSERT_NO_FATAL_FAILURE(importAndGoToOutput(path("in/twenty.tif"), kPages));

    choose("cmbFormat", 2); // TIFF
    // Set just before each save, as it is the only thing meant to differ between the two runs
    // besides the file name.
    setEnv("LEAFRUN_THREADS", "1");
    create(path("work/one.tif"));
    setEnv("LEAFRUN_THREADS", "2");
    create(path("work/two.tif"));
    ASSERT_TRUE(m_fake.calls(FakeDialogService::Kind::Error).empty())
        << m_fake.calls(FakeDialogService::Kind::Error).front().text.toStdString();
    EXPECT_EQ(leafrun::testing::readText(path("work/one.tif")),
              leafrun::testing::readText(path("work/two.tif")));

    // Every page where it belongs, its pixels as the input has them.
    TIFFSetErrorHandler(nullptr);
    // With null handlers libtiff prints nothing; the setting holds for the whole process, and
    // problems show through the checks instead.
    TIFFSetWarningHandler(nullptr);
    TIFF* written = TIFFOpen(path("work/two.tif").c_str(), "r");
    TIFF* source = TIFFOpen(path("in/twenty.tif").c_str(), "r");
    ASSERT_TRUE(written && source);
    EXPECT_EQ(TIFFNumberOfDirectories(written), kPages);
    for (int i = 0; i < kPages; ++i) {
        int w = 0, sourceWidth = 0;
        const std::vector<std::uint32_t> got = libtiffRgba(written, i, w);
        EXPECT_EQ(w, 40 + i) << "page " << i;
        // Two failed decodes would both be empty and compare equal, so the next check means
        // something only together with this one.
        EXPECT_FALSE(got.empty());
        EXPECT_EQ(got, libtiffRgba(source, i, sourceWidth)) << "page " << i;
    }
    TIFFClose(written);
    TIFFClose(source);

    // The PDF's pages come in the same order (widths 40, 41, ...).
    choose("cmbFormat", 0);
    create(path("work/two.pdf"));
    ASSERT_TRUE(m_fake.calls(FakeDialogService::Kind::Error).empty());
    leafrun::testing::expectQpdfCheck(path("work/two.pdf"));
    const std::string list = leafrun::testing::squeezed(
        leafrun::testing::run("pdfimages -list " + leafrun::testing::quoted(path("work/two.pdf")))
            .output);
    std::size_t at = 0;
    for (int i = 0; i < kPages; ++i) {
        // One expected row, for example "4 3 image 43 30 " for i = 3: the page counts from 1, the
        // image number from 0. The listing is squeezed first so that single spaces match its
        // columns.
        const std::string line = std::to_string(i + 1) + " " + std::to_string(i) + " image " +
                                 std::to_string(40 + i) + " 30 ";
        // The search starts where the previous row was found, so the rows must come in page order
        // and not merely all be present.
        const std::size_t found = list.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << list;
        at = found;
    }
}

TEST_F(PipelineFlow, PerPageCreateWritesEveryPageInOrderWithTwoWorkers) {
    InputPages input;
    leafrun::WriterProgress quiet;
    ASSERT_TRUE(leafrun::SaveTiffDocument(input, path("in/twenty.tif"), quiet));
    // The two runs write the same file names, so each needs its own folder; in a shared one the
    // second would ask about overwriting.
    for (const char* folder : {"work/one", "work/two"})
        fs::create_directory(path(folder));

    ASSERT_NO_FATAL_FAILURE(importAndGoToOutput(path("in/twenty.tif"), kPages));

    choose("cmbFormat", 2); // TIFF
    find<QCheckBox>("chkIndividual")->setChecked(true);
    setEnv("LEAFRUN_THREADS", "1");
    create(path("work/one/page.tif"));
    setEnv("LEAFRUN_THREADS", "2");
    create(path("work/two/page.tif"));
    ASSERT_TRUE(m_fake.calls(FakeDialogService::Kind::Error).empty())
        << m_fake.calls(FakeDialogService::Kind::Error).front().text.toStdString();
    EXPECT_EQ(m_fake.calls(FakeDialogService::Kind::Information).back().text,
              QStringLiteral("20 file(s) were saved. 0 file(s) were ignored."));

    // The number in a page file's name counts from 0: the 20 pages are page_Pg_0.tif to
    // page_Pg_19.tif.
    const auto pageFile = [&](const char* folder, int i) {
        return path(std::string(folder) + "/page_Pg_" + std::to_string(i) + ".tif");
    };
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFF* source = TIFFOpen(path("in/twenty.tif").c_str(), "r");
    ASSERT_NE(source, nullptr);
    for (int i = 0; i < kPages; ++i) {
        EXPECT_EQ(leafrun::testing::readText(pageFile("work/one", i)),
                  leafrun::testing::readText(pageFile("work/two", i)))
            << "page " << i;
        TIFF* written = TIFFOpen(pageFile("work/two", i).c_str(), "r");
        ASSERT_NE(written, nullptr) << "page " << i;
        // Each file must hold just its own page, which is why directory 0 is compared with
        // directory i of the source below.
        EXPECT_EQ(TIFFNumberOfDirectories(written), 1);
        int w = 0, sourceWidth = 0;
        const std::vector<std::uint32_t> got = libtiffRgba(written, 0, w);
        EXPECT_EQ(w, 40 + i) << "page " << i;
        EXPECT_FALSE(got.empty());
        EXPECT_EQ(got, libtiffRgba(source, i, sourceWidth)) << "page " << i;
        TIFFClose(written);
    }
    TIFFClose(source);
    // Counting the folder's entries also catches a temporary file left behind by a worker.
    EXPECT_EQ(std::distance(fs::directory_iterator(path("work/two")), fs::directory_iterator()),
              kPages);

    // Again over the files: asked page by page in order; a page answered
    // "No" keeps its old file, the others are written anew.
    for (const int i : {3, 4, 11})
        leafrun::testing::writeBytesToFile(pageFile("work/two", i), "old page");
    // The fake keeps the earlier calls, so this count is where the questions of the coming save
    // begin.
    const std::size_t asked = m_fake.calls(FakeDialogService::Kind::Confirmation).size();
    // Answers are used in the order they are queued, one for each file. Of the three files marked
    // "old page", 3 and 11 are refused and 4 is accepted, so both outcomes can be seen in the
    // contents; the totals become 18 and 2.
    for (int i = 0; i < kPages; ++i)
        m_fake.answerConfirmation(i != 3 && i != 11);
    m_fake.answerConfirmation(false); // keep the pages
    // The button is clicked directly, since create queues only the closing answer. The file name
    // and the two workers are still those of the last save.
    click("btnDone");
    ASSERT_TRUE(m_fake.calls(FakeDialogService::Kind::Error).empty());
    EXPECT_EQ(m_fake.calls(FakeDialogService::Kind::Information).back().text,
              QStringLiteral("18 file(s) were saved. 2 file(s) were ignored."));
    const std::vector<FakeDialogService::Call> questions =
        m_fake.calls(FakeDialogService::Kind::Confirmation);
    // Twenty questions about existing files, then the closing one.
    ASSERT_EQ(questions.size(), asked + kPages + 1);
    for (int i = 0; i < kPages; ++i)
        EXPECT_TRUE(questions[asked + std::size_t(i)].text.contains(
            QStringLiteral("\"page_Pg_%1.tif\"").arg(i)))
            << questions[asked + std::size_t(i)].text.toStdString();
    EXPECT_EQ(leafrun::testing::readText(pageFile("work/two", 3)), "old page");
    EXPECT_EQ(leafrun::testing::readText(pageFile("work/two", 11)), "old page");
    // Page 4 was accepted, so it must be whole again, with the same bytes as the file from the
    // single-worker run.
    EXPECT_EQ(leafrun::testing::readText(pageFile("work/two", 4)),
              leafrun::testing::readText(pageFile("work/one", 4)));
}

// The third of four pages cannot be written. The pages before it must be kept, and neither its own
// file nor the one after it may remain, though a second worker may already be busy with that page.
TEST_F(PipelineFlow, PerPageFileThatCannotBeWrittenIsNamedAndKeepsTheFilesBefore) {
    // Small pages around one of noise that, stored without compression, is
    // far above the file-size limit.
    leafrun::testing::MemoryPages input;
    leafrun::TIOParamsVals bilevel;
    bilevel.BitsPerSample = 1;
    bilevel.SamplesPerPixel = 1;
    bilevel.TiffCompression = leafrun::TiffCompressionSel::G4;
    leafrun::TIOParamsVals colour;
    colour.BitsPerSample = 8;
    colour.SamplesPerPixel = 3;
    colour.TiffCompression = leafrun::TiffCompressionSel::Lzw;
    input.add(leafrun::testing::patternBilevel(64, 16), bilevel);
    input.add(leafrun::testing::patternColour(30, 20), colour);
    // Uncompressed, this page is 200 * 3 * 150 = 90000 bytes, while the colour page before it
    // needs 1800 bytes of pixels and the bilevel ones far less, so only this one exceeds the limit
    // of 40000.
    leafrun::TIEBitmap noise(200, 150, leafrun::TIEPixelFormat::ie24RGB);
    std::uint32_t seed = 7;
    // The generator starts from a fixed seed and relies on unsigned wrap-around, so the noise is
    // the same on every run. The top byte is used because the low bits of such a generator repeat
    // quickly.
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 600; ++x)
            noise.scanline(y)[x] = std::uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    input.add(std::move(noise), colour);
    input.add(leafrun::testing::patternBilevel(48, 16), bilevel);
    leafrun::WriterProgress quiet;
    ASSERT_TRUE(leafrun::SaveTiffDocument(input, path("in/four.tif"), quiet));

    ASSERT_NO_FATAL_FAILURE(importAndGoToOutput(path("in/four.tif"), 4));
    choose("cmbFormat", 2); // TIFF
    find<QCheckBox>("chkCompressed")->setChecked(false);
    find<QCheckBox>("chkIndividual")->setChecked(true);
    find<QLineEdit>("edtFileName")->setText(QString::fromStdString(path("work/f.tif")));
    setEnv("LEAFRUN_THREADS", "2");
    {
        // The limit covers just the save: it starts after the import, which needs larger files,
        // and the block ends it before the checks. No answer is queued, because a failed save must
        // not go on to the closing question.
        leafrun::testing::FileSizeLimit limit(40000);
        click("btnDone");
    }
    const std::vector<FakeDialogService::Call> errors =
        m_fake.calls(FakeDialogService::Kind::Error);
    // Exactly one message is expected, even with two workers and a page still to come after the
    // failing one.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.front().text.toStdString(), "There was an error while saving file...\n" +
                                                     path("work/f_Pg_2.tif") + ": File too large");
    TIFFSetWarningHandler(nullptr);
    // The pages before the failure must be complete enough for libtiff to open, and are told apart
    // by their widths, 64 and 30.
    for (const int i : {0, 1}) {
        TIFF* tif = TIFFOpen(path("work/f_Pg_" + std::to_string(i) + ".tif").c_str(), "r");
        ASSERT_NE(tif, nullptr) << "page " << i;
        std::uint32_t w = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
        EXPECT_EQ(w, i == 0 ? 64u : 30u);
        TIFFClose(tif);
    }
    // A file cut off at the limit would look like a saved page, so it must be gone.
    EXPECT_FALSE(fs::exists(path("work/f_Pg_2.tif")));
    EXPECT_FALSE(fs::exists(path("work/f_Pg_3.tif")));
    // Nothing else left in the folder (no temporary of page 3).
    EXPECT_EQ(std::distance(fs::directory_iterator(path("work")), fs::directory_iterator()), 2);
}

} // namespace
