// PostScript writer: exact header and page texts, and Ghostscript as the
// independent reader that must accept every file and draw the page.

#include "writers/ps/PsWriter.h"
#include "writers/pdf/PdfWriter.h"

#include "tests/common/OutputCheck.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace leafrun {
namespace {

using testing::quoted;
using testing::run;
using testing::TempDir;

// Drives the PostScript writer with bitmaps built in memory and parameter records that the writer
// also fills in, then judges the result twice. The saved text is read back and searched for exact
// lines, and Ghostscript counts pages or draws them for pixel comparison with the source bitmap.
// Most tests go through the save functions with a fixed clock, which keeps the creation date
// predictable; one calls the header, page and trailer steps directly. A table of selector values
// runs one shared test body over bilevel and colour pages.
LocalTimeSource fixedClock() {
    return [] { return testing::fixedTime(); };
}

// Paper sizes are in PostScript points, so 595 x 842 is A4. Fields not set here keep the defaults
// of the record type.
TIOParamsVals recordWith(std::uint8_t compression, int paperWidth, int paperHeight) {
    TIOParamsVals record;
    record.PsCompression = compression;
    record.PsPaperWidth = paperWidth;
    record.PsPaperHeight = paperHeight;
    return record;
}

// Counts matches that do not overlap, since the search resumes after the whole match. The searched
// text must not be empty: a step of zero would find the same place again and the loop would not
// end.
std::size_t countOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t pos = text.find(what); pos != std::string::npos;
         pos = text.find(what, pos + what.size()))
        ++n;
    return n;
}

// Every line feed is preceded by a carriage return and vice versa.
void expectCrLfOnly(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            // The index test comes first so that a line feed at position 0 fails without reading
            // before the string. A failed ASSERT leaves only this helper; the calling test carries
            // on.
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
        }
        if (text[i] == '\r') {
            ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at " << i;
        }
    }
}

TEST(PsWriter, HeaderPageCountAndTrailerTexts) {
    // The expected date line has English day and month names, so the time locale is fixed before
    // saving. The setting is process-wide and stays in force after this test.
    std::setlocale(LC_TIME, "C");
    testing::MemoryPages pages;
    // 2480 x 3508 pixels is A4 at 300 dpi, matching the 595 x 842 point paper.
    for (int i = 0; i < 3; ++i)
        pages.add(TIEBitmap(2480, 3508, TIEPixelFormat::ie1g),
                  recordWith(PsCompressionSel::G4, 595, 842));
    TempDir dir;
    const std::string path = dir.file("three.ps");
    std::vector<int> reported;
    WriterProgress progress;
    progress.onProgress = [&](int p) { reported.push_back(p); };
    ASSERT_TRUE(SavePsDocument(pages, path, progress, fixedClock()));
    // The callback receives the whole percentage of pages already done as each page starts: 0/3,
    // 1/3 and 2/3 give 0, 33 and 66. There is no closing report of 100.
    EXPECT_EQ(reported, (std::vector<int>{0, 33, 66}));

    const std::string ps = testing::readText(path);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The origin moves to the top of the paper and the negative scale draws downwards. The image
    // fills the paper's width, and its height is cut to whole points: 595 * 3508 / 2480 = 841.6
    // gives 841. The text stops before the BeginData number, which depends on the compressed size.
    EXPECT_EQ(ps.rfind("%!PS-Adobe-3.0\r\n"
                       "%%Creator: ImageEn by HiComponents\r\n"
                       "%%Title: No Title\r\n"
                       "%%CreationDate: Mon Jan 05 14:03:22 2026\r\n"
                       "%%DocumentData: Clean7Bit\r\n"
                       "%%LanguageLevel: 2\r\n"
                       "%%Pages: 3     \r\n"
                       "%%BoundingBox: 0 0 594 841\r\n"
                       "%%EndComments\r\n"
                       "%%BeginProlog\r\n"
                       "10 dict begin\r\n"
                       "%%EndProlog\r\n"
                       "%%Page: 1 1\r\n"
                       "0 842 translate\r\n"
                       "595 -841 scale\r\n"
                       "2480 3508 1\r\n"
                       "[ 2480 0 0 3508 0 0 ]\r\n"
                       "currentfile /ASCII85Decode filter << /K -1 /BlackIs1 true /Columns 2480 "
                       "/Rows 3508 /EndOfLine false /Uncompressed true /EncodedByteAlign false "
                       "/EndOfBlock false >> /CCITTFaxDecode filter\r\n"
                       "%%BeginData:      ",
                       0),
              0u);
    EXPECT_NE(ps.find("%%Page: 2 2\r\n"), std::string::npos);
    EXPECT_NE(ps.find("%%Page: 3 3\r\n"), std::string::npos);
    EXPECT_EQ(countOf(ps, "%%EndData\r\nshowpage\r\n"), 3u);
    const std::string ending = "showpage\r\n%%Trailer\r\nend\r\n%%EOF\r\n";
    // Stops the test on a short file, because the unsigned subtraction below would wrap and substr
    // would throw.
    ASSERT_GT(ps.size(), ending.size());
    EXPECT_EQ(ps.substr(ps.size() - ending.size()), ending);
    expectCrLfOnly(ps);
    EXPECT_EQ(testing::ghostscriptPageCount(path), 3);
}

TEST(PsWriter, BeginDataCountsTheAscii85Characters) {
    // A white 64 x 1 bilevel page in RunLength: 8 bytes of 0xFF become the
    // run (249, 255) and the end byte 128; ASCII85 of 3 bytes is 4 characters.
    TIEBitmap page(64, 1, TIEPixelFormat::ie1g);
    // At 64 pixels and one bit each, the row is exactly 8 bytes with no padding. A RunLength
    // length byte above 128 means 257 minus that byte copies, so 249 stands for 8.
    page.bits()[0] = page.bits()[1] = page.bits()[2] = page.bits()[3] = 0xFF;
    page.bits()[4] = page.bits()[5] = page.bits()[6] = page.bits()[7] = 0xFF;
    TIOParamsVals record = recordWith(PsCompressionSel::RunLength, 595, 842);
    MemoryStream out;
    // The state returned by the header step is handed to the page step and then to the trailer, so
    // the three calls must run in this order on the same stream.
    PsWriterState state = PsWriteHeader(out, record, testing::fixedTime());
    PsWritePage(state, out, page, record);
    PsWriteTrailer(state, out);
    const std::string ps(out.bytes().begin(), out.bytes().end());
    // The count covers the 4 data characters but not the "~>" end mark, which would make it 6.
    EXPECT_NE(ps.find("currentfile /ASCII85Decode filter /RunLengthDecode filter\r\n"
                      "%%BeginData:      4 ASCII Bytes\r\nimage\r\n"),
              std::string::npos)
        << ps;
    // The writer reports the sample layout it used by changing the caller's record.
    EXPECT_EQ(record.BitsPerSample, 1);
    EXPECT_EQ(record.SamplesPerPixel, 1);
}

// One row of the selector table: the page kind and raw selector go in, and the text that must
// appear in the file comes out.
struct PsCase {
    const char* name;
    bool bilevel;
    // In the table 0 is run length, 1 is G4, 2 is two-dimensional G3 and 3 is JPEG. A bilevel page
    // with 3 falls back to G4, and a colour page with 1 or 2 to run length.
    std::uint8_t compression;
    const char* sourceText; // expected before the data
};
// Rows print as their names, not as bytes.
void PrintTo(const PsCase& row, std::ostream* os) {
    *os << row.name;
}

class PsPageForms : public ::testing::TestWithParam<PsCase> {};

TEST_P(PsPageForms, GhostscriptDrawsThePage) {
    const PsCase& c = GetParam();
    TempDir dir;
    // 203 is not a multiple of 8, so a bilevel row takes 25 full bytes plus 3 bits and the
    // handling of padding bits is exercised.
    const int w = 203, h = 97;
    const TIEBitmap page =
        c.bilevel ? testing::patternBilevel(w, h)
                  : testing::patternColour(w, h, c.compression == PsCompressionSel::Jpeg);
    // One point per pixel: at 72 dpi the page's own pixels.
    TIOParamsVals record = recordWith(c.compression, w, h + 20);
    const std::string path = dir.file("page.ps");
    ASSERT_TRUE(SavePsPage(page, record, path, fixedClock()));
    const std::string ps = testing::readText(path);
    EXPECT_NE(ps.find(c.sourceText), std::string::npos) << c.sourceText;
    expectCrLfOnly(ps);
    EXPECT_EQ(testing::ghostscriptPageCount(path), 1);

    // The paper is as wide as the page and 20 points taller, so the scale stays at one and the
    // raster is 203 x 117 with the image in its top 97 rows.
    const std::vector<testing::Raster> shown =
        testing::renderWithGhostscript(path, 72, !c.bilevel, w, h + 20, dir);
    ASSERT_EQ(shown.size(), 1u);
    // Bilevel is tested first because a bilevel page with the JPEG selector is still stored
    // losslessly as G4. Real JPEG pages get a tolerance, and the other colour pages get none.
    if (c.bilevel)
        testing::expectRasterShowsBilevel(shown[0], page);
    else if (c.compression == PsCompressionSel::Jpeg)
        testing::expectRasterShowsColour(shown[0], page, 96, 4.0);
    else
        testing::expectRasterShowsColour(shown[0], page, 0, 0);

    // The PDF of the same page draws the same pixels.
    TIOParamsVals pdfRecord;
    pdfRecord.PdfPaperWidth = w;
    pdfRecord.PdfPaperHeight = h + 20;
    // Both PDF choices are lossless, so the PDF rendering can serve as a pixel-exact reference.
    pdfRecord.PdfCompression = c.bilevel ? PdfCompressionSel::G4 : PdfCompressionSel::None;
    const std::string pdf = dir.file("page.pdf");
    ASSERT_TRUE(SavePdfPage(page, pdfRecord, pdf, fixedClock()));
    const testing::Raster viaPdf = testing::renderPdf(pdf, 1, 72, !c.bilevel, dir);
    // A colour JPEG page is left out, as its lossy pixels need not equal the uncompressed PDF's.
    // The second condition keeps the bilevel row with the JPEG selector in the comparison.
    if (c.compression != PsCompressionSel::Jpeg || c.bilevel) {
        EXPECT_EQ(viaPdf.width, shown[0].width);
        EXPECT_EQ(viaPdf.height, shown[0].height);
        EXPECT_TRUE(viaPdf.samples == shown[0].samples);
    }
}

// The lambda turns each row's name into the test name suffix, so names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Selectors, PsPageForms,
    ::testing::Values(
        PsCase{"BilevelRunLength", true, 0,
               "currentfile /ASCII85Decode filter /RunLengthDecode filter\r\n%%BeginData:"},
        PsCase{"BilevelG4", true, 1, "<< /K -1 /BlackIs1 true /Columns 203 /Rows 97 "},
        PsCase{"BilevelG3TwoD", true, 2,
               "currentfile /ASCII85Decode filter << /K 1 /BlackIs1 "
               "true /Columns 203 /Rows 97 "},
        PsCase{"BilevelJpegSelectorIsG4", true, 3, "<< /K -1 /BlackIs1 true /Columns 203 "},
        PsCase{"ColourJpeg", false, 3,
               "currentfile /ASCII85Decode filter << >> /DCTDecode filter\r\nfalse 3\r\n"
               "%%BeginData:      "},
        PsCase{"ColourRunLength", false, 0,
               "/rstr 203 string def\r\n/gstr 203 string def\r\n/bstr 203 string def\r\n"
               "{currentfile /ASCII85Decode filter /RunLengthDecode filter rstr readstring pop}"
               "\r\n{currentfile /ASCII85Decode filter /RunLengthDecode filter gstr readstring "
               "pop}\r\n{currentfile /ASCII85Decode filter /RunLengthDecode filter bstr "
               "readstring pop}\r\ntrue 3\r\n%%BeginData:      "},
        PsCase{"ColourG4SelectorIsRunLength", false, 1, "/rstr 203 string def\r\n"},
        PsCase{"ColourG3SelectorIsRunLength", false, 2, "/rstr 203 string def\r\n"}),
    [](const ::testing::TestParamInfo<PsCase>& row) { return std::string(row.param.name); });

TEST(PsWriter, ColourPageOfWidthOneWritesThreeBlocksPerRow) {
    TempDir dir;
    const TIEBitmap page = testing::patternColour(1, 7);
    TIOParamsVals record = recordWith(PsCompressionSel::RunLength, 10, 70);
    const std::string path = dir.file("narrow.ps");
    ASSERT_TRUE(SavePsPage(page, record, path, fixedClock()));
    const std::string ps = testing::readText(path);
    // Each row stores red, green and blue as separate ASCII85 blocks with their own end marks,
    // because the image procedures open a new filter on every call. Seven rows therefore give 21
    // marks.
    EXPECT_EQ(countOf(ps, "~>\r\n"), 3u * 7u);
    EXPECT_EQ(testing::ghostscriptPageCount(path), 1);
}

TEST(PsWriter, WideColourRunLengthPageIsReadBlockByBlock) {
    // Rows long enough that a channel block exceeds any filter buffer.
    TempDir dir;
    // Each channel block decodes to 2480 bytes. Every filter must stop exactly at its own end
    // mark, or the next one would start at the wrong place and the exact pixel comparison would
    // fail.
    const TIEBitmap page = testing::patternColour(2480, 6);
    TIOParamsVals record = recordWith(PsCompressionSel::RunLength, 2480, 6);
    const std::string path = dir.file("wide.ps");
    ASSERT_TRUE(SavePsPage(page, record, path, fixedClock()));
    const std::vector<testing::Raster> shown =
        testing::renderWithGhostscript(path, 72, true, 2480, 6, dir);
    ASSERT_EQ(shown.size(), 1u);
    testing::expectRasterShowsColour(shown[0], page, 0, 0);
}

TEST(PsWriter, AbortKeepsTrailerAndCountOfWrittenPages) {
    TempDir dir;
    testing::MemoryPages pages;
    for (int i = 0; i < 5; ++i)
        pages.add(testing::patternBilevel(30, 20), recordWith(PsCompressionSel::G4, 595, 842));
    WriterProgress progress;
    // With five pages the reports run 0, 20 and so on. The flag is raised at 20, as page 2 starts;
    // that page is still finished and page 3 is never begun.
    progress.onProgress = [&](int p) { progress.aborting = p >= 20; };
    const std::string path = dir.file("aborted.ps");
    ASSERT_TRUE(SavePsDocument(pages, path, progress, fixedClock()));
    const std::string ps = testing::readText(path);
    // The header gives the number of pages written, not the five supplied, in the same padded
    // field as a complete document.
    EXPECT_NE(ps.find("%%Pages: 2     \r\n"), std::string::npos);
    EXPECT_EQ(ps.find("%%Page: 3 3"), std::string::npos);
    const std::string ending = "%%EndData\r\nshowpage\r\n%%Trailer\r\nend\r\n%%EOF\r\n";
    ASSERT_GT(ps.size(), ending.size());
    EXPECT_EQ(ps.substr(ps.size() - ending.size()), ending);
    EXPECT_EQ(testing::ghostscriptPageCount(path), 2);

    testing::MemoryPages none;
    WriterProgress quiet;
    const std::string empty = dir.file("empty.ps");
    // Saving no pages still succeeds and must replace the earlier contents with a file of zero
    // bytes.
    testing::writeBytesToFile(empty, "old contents");
    ASSERT_TRUE(SavePsDocument(none, empty, quiet, fixedClock()));
    EXPECT_EQ(std::filesystem::file_size(empty), 0u);
}

TEST(PsWriter, MixedPagesAndPaperSizesRenderPerPage) {
    TempDir dir;
    testing::MemoryPages pages;
    // One paper size, so one Ghostscript run draws every page.
    pages.add(testing::patternBilevel(40, 30), recordWith(PsCompressionSel::G4, 40, 50));
    pages.add(testing::patternColour(25, 10), recordWith(PsCompressionSel::RunLength, 40, 50));
    TIEBitmap grey(12, 8, TIEPixelFormat::ie8g);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x)
            grey.scanline(y)[x] = static_cast<std::uint8_t>(20 * x);
    pages.add(grey, recordWith(PsCompressionSel::RunLength, 40, 50));
    WriterProgress progress;
    const std::string path = dir.file("mixed.ps");
    ASSERT_TRUE(SavePsDocument(pages, path, progress, fixedClock()));
    EXPECT_EQ(testing::ghostscriptPageCount(path), 3);
    // Each page scaled to the paper's width: 40 x 30, 40 x 16 and 40 x 26
    // points; page 1 is drawn at one point per pixel.
    const std::vector<testing::Raster> shown =
        testing::renderWithGhostscript(path, 72, false, 40, 50, dir);
    ASSERT_EQ(shown.size(), 3u);
    testing::expectRasterShowsBilevel(shown[0], testing::patternBilevel(40, 30));
    // The records are read back from the page source after saving. The 8-bit grey page also
    // reports three samples, since it was written as colour here.
    EXPECT_EQ(pages.params(1).SamplesPerPixel, 3);
    EXPECT_EQ(pages.params(2).SamplesPerPixel, 3);
    // The height is cut to whole points: 40 * 8 / 12 = 26.67 gives 26.
    EXPECT_NE(testing::readText(path).find("%%Page: 3 3\r\n0 50 translate\r\n40 -26 scale\r\n"
                                           "12 8 8\r\n"),
              std::string::npos);
}

// With grey kept grey, an all-grey page is one-component JPEG data drawn
// by "false 1 colorimage"; a colour page keeps three components.
TEST(PsWriter, GreyPageAsOneComponentJpeg) {
    TempDir dir;
    const int w = 64, h = 48;
    TIEBitmap grey(w, h, TIEPixelFormat::ie8g);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            grey.scanline(y)[x] = static_cast<std::uint8_t>(x * 4 + y);
    // Both passes write the same path, so the second replaces the first file after it has been
    // checked. Rendering in grey lets one comparison serve one-component and three-component data.
    for (const bool greyAsGrey : {false, true}) {
        TIOParamsVals record = recordWith(PsCompressionSel::Jpeg, w, h);
        record.GreyAsGrey = greyAsGrey;
        const std::string path = dir.file("grey.ps");
        ASSERT_TRUE(SavePsPage(grey, record, path, fixedClock()));
        const std::string ps = testing::readText(path);
        EXPECT_NE(ps.find(greyAsGrey ? "false 1\r\n" : "false 3\r\n"), std::string::npos);
        EXPECT_EQ(record.SamplesPerPixel, greyAsGrey ? 1 : 3);
        const std::vector<testing::Raster> pages =
            testing::renderWithGhostscript(path, 72, false, w, h, dir);
        ASSERT_EQ(pages.size(), 1u);
        ASSERT_EQ(pages[0].width, w);
        // JPEG is lossy, so the mean absolute difference is checked instead of equality. For 64 x
        // 48 = 3072 pixels, a mean of 3 allows a total of 9216.
        long long total = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                total += std::abs(int(pages[0].at(x, y)) - int(grey.scanline(y)[x]));
        EXPECT_LE(double(total) / (w * h), 3.0);
    }
    // The flag alone must not drop colour: the page's content decides whether one component is
    // enough.
    TIOParamsVals record = recordWith(PsCompressionSel::Jpeg, w, h);
    record.GreyAsGrey = true;
    const std::string path = dir.file("colour.ps");
    ASSERT_TRUE(SavePsPage(testing::patternColour(w, h, true), record, path, fixedClock()));
    EXPECT_NE(testing::readText(path).find("false 3\r\n"), std::string::npos);
}

} // namespace
} // namespace leafrun
