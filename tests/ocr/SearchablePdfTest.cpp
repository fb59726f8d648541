// Searchable PDF files made from pages of known text: the text pdftotext
// finds, where it says the words are, the embedded font, and the pages
// looking exactly as without the text.

#include "ocr/RecognisingTextSource.h"
#include "writers/pdf/FitToPaper.h"
#include "writers/pdf/PdfWriter.h"

#include "tests/common/TextPages.h"

#include <gtest/gtest.h>

#include <sstream>
#include <utility>

namespace leafrun {
namespace {

using testing::quoted;
using testing::run;
using testing::TempDir;

// The clock passed to each PDF writer call here. It gives one fixed time at every call, so two
// files written moments apart do not differ by their dates.
LocalTimeSource fixedClock() {
    return [] { return testing::fixedTime(); };
}

// One page and the paper it is put on. The paper size is in PDF points of 1/72 inch: 595 by 842 is
// A4 upright, 792 by 612 is Letter on its side.
struct SearchableCase {
    const char* name;
    TIEPixelFormat format;
    int dpi;
    int paperWidth, paperHeight;
    testing::TextPageSpec spec;
};

// GoogleTest finds this by argument-dependent lookup, so a failed case is reported by its name and
// not as a dump of the struct's bytes.
void PrintTo(const SearchableCase& c, std::ostream* os) {
    *os << c.name;
}

// Ink and paper are 0xRRGGBB. The page is 5 by 2.2 inches, which is 1000 by 440 pixels at the 200
// dpi of both cases.
testing::TextPageSpec englishPage(double skew, std::uint32_t ink, std::uint32_t paper,
                                  std::vector<testing::TextPageLine> lines) {
    testing::TextPageSpec spec;
    spec.WidthInches = 5;
    spec.HeightInches = 2.2;
    spec.SkewDegrees = skew;
    spec.Ink = ink;
    spec.Paper = paper;
    spec.Lines = std::move(lines);
    return spec;
}

// The two rows differ in pixel format, skew direction, fonts and paper orientation. They hold 28
// and 26 words, which the lower limit of 20 words in the test relies on.
const SearchableCase kCases[] = {
    {"BilevelSerifSkewedOnA4", TIEPixelFormat::ie1g, 200, 595, 842,
     englishPage(0.7, 0x000000, 0xFFFFFF,
                 {{"Times-Roman", 12, "The quick brown fox jumps over the lazy dog."},
                  {"Times-Bold", 16, "Sphinx of black quartz, judge my vow!"},
                  {"Courier", 11, "Invoice 20571 dated 14 March 2026"},
                  {"Times-Italic", 13, "How vexingly quick daft zebras jump."}})},
    {"ColourSansOnTintLandscapeLetter", TIEPixelFormat::ie24RGB, 200, 792, 612,
     englishPage(-0.5, 0x1A237E, 0xFFF4C8,
                 {{"Helvetica", 11, "Pack my box with five dozen liquor jugs."},
                  {"Helvetica-Bold", 14, "Amazingly few discotheques provide jukeboxes."},
                  {"Times-Roman", 10, "Order number 4471 ships on Friday."},
                  {"Helvetica-Oblique", 12, "Jackdaws love my big sphinx of quartz."}})},
};

class SearchablePdf : public ::testing::TestWithParam<SearchableCase> {};

// Writes the same bitmap twice, without and with a text source. The searchable file is then
// checked for its text and word positions, and the plain one serves as the reference for how the
// page must look.
TEST_P(SearchablePdf, TextIsFoundOverItsInkAndThePageLooksTheSame) {
    const SearchableCase& c = GetParam();
    TempDir dir;
    const TIEBitmap page = testing::textPageBitmap(c.spec, c.dpi, c.format, dir);
    TIOParamsVals record;
    record.PdfPaperWidth = c.paperWidth;
    record.PdfPaperHeight = c.paperHeight;
    // G4 codes only bilevel images, so the colour page needs another method. JPEG loses detail,
    // but both files are made from the same bitmap with the same setting, so their renderings can
    // still be compared exactly.
    record.PdfCompression =
        c.format == TIEPixelFormat::ie1g ? PdfCompressionSel::G4 : PdfCompressionSel::Jpeg;
    record.DpiX = record.DpiY = c.dpi;
    const std::string plain = dir.file("plain.pdf");
    // The copy is taken before PdfText is set, so the two records differ in the text source alone.
    TIOParamsVals plainRecord = record;
    ASSERT_TRUE(SavePdfPage(page, plainRecord, plain, fixedClock()));
    // The test keeps its own pointer to the source, because the list of failed pages is asked for
    // after the file is written.
    auto source = std::make_shared<RecognisingTextSource>("eng");
    record.PdfText = source;
    const std::string searchable = dir.file("searchable.pdf");
    ASSERT_TRUE(SavePdfPage(page, record, searchable, fixedClock()));
    // A successful save does not prove that the text was recognised: a page that fails gets no
    // text and the file is still written.
    EXPECT_TRUE(source->failedPages().empty());

    testing::expectQpdfCheck(searchable);
    // After the font name, pdffonts lists type, encoding, embedded, subset and Unicode map. The
    // expected row therefore means a whole embedded font with a map back to Unicode, which text
    // extraction depends on.
    const std::string fonts = testing::squeezed(run("pdffonts " + quoted(searchable)).output);
    EXPECT_NE(fonts.find("CID TrueType Identity-H yes no yes"), std::string::npos) << fonts;

    const std::string text = testing::pdfText(searchable);
    // The first case has about 150 characters, so 2 percent allows roughly two wrong ones. The
    // limit per line further down is looser, since a single error in a line of 33 characters is
    // already 3 percent.
    EXPECT_LT(testing::characterErrorRate(testing::textPageText(c.spec), text), 0.02) << text;
    // Each line of the page is one line of text, in order, words apart.
    std::vector<std::string> lines;
    std::istringstream in(text);
    // pdftotext ends a page with a form feed, which arrives here as a last line of its own and
    // must not count as text.
    for (std::string line; std::getline(in, line);)
        if (!testing::normalisedText(line).empty() && line != "\f")
            lines.push_back(line);
    // Has to stop the test on a mismatch, since the loop below uses the same index for both lists.
    ASSERT_EQ(lines.size(), c.spec.Lines.size()) << text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_LT(testing::characterErrorRate(c.spec.Lines[i].Text, lines[i]), 0.05) << lines[i];

    // Every word box lies on ink, and the ink lies in the word boxes.
    const DrawnSize drawn = FitToPaper(page.width(), page.height(), c.paperWidth, c.paperHeight);
    // Points per pixel. If 1000 pixels were drawn 500 points wide, sx would be 0.5 and a box edge
    // at 100 points would fall on pixel 200. No offset is applied, so the image is taken to start
    // at the top left corner of the paper.
    const double sx = double(drawn.Width) / page.width();
    const double sy = double(drawn.Height) / page.height();
    // One byte per pixel, row by row, set to 1 where a word box covers the pixel. Overlapping
    // boxes set it again, so no pixel counts twice.
    std::vector<std::uint8_t> inBox(std::size_t(page.width()) * std::size_t(page.height()));
    // Dark means that the three channels average below 128. The blue ink 0x1A237E sums to 187 and
    // its tinted paper 0xFFF4C8 to 699, on either side of the limit of 384.
    const auto dark = [&page](int x, int y) {
        const std::uint32_t rgb = page.pixelRgb(x, y);
        return ((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF) < 3 * 128;
    };
    const std::vector<testing::PdfWord> words = testing::pdfWords(searchable, 1);
    ASSERT_GE(words.size(), 20u);
    for (const testing::PdfWord& word : words) {
        SCOPED_TRACE(word.Text);
        // Edges are cut to whole pixels and moved 2 outward, so that rounding leaves no ink
        // outside, then clamped to keep the loops inside the bitmap. The right and bottom edges
        // are exclusive.
        const int left = std::max(0, int(word.XMin / sx) - 2);
        const int right = std::min(page.width(), int(word.XMax / sx) + 2);
        const int top = std::max(0, int(word.YMin / sy) - 2);
        const int bottom = std::min(page.height(), int(word.YMax / sy) + 2);
        ASSERT_LT(left, right);
        ASSERT_LT(top, bottom);
        // The span starts inside out, so the first dark pixel sets both ends. A box without ink
        // keeps a negative span and fails the width check.
        int inkLeft = right, inkRight = left;
        std::size_t ink = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                inBox[std::size_t(y) * std::size_t(page.width()) + std::size_t(x)] = 1;
                if (dark(x, y)) {
                    ++ink;
                    inkLeft = std::min(inkLeft, x);
                    inkRight = std::max(inkRight, x + 1);
                }
            }
        // A box of 100 by 30 pixels needs more than 150 dark ones. This catches boxes that lie on
        // bare paper.
        EXPECT_GT(double(ink), 0.05 * (right - left) * (bottom - top));
        // The ink spans the box from side to side.
        EXPECT_GT(inkRight - inkLeft, 0.8 * (right - left));
    }
    // The reverse check: the boxes may all lie on ink while a word was missed altogether. The ink
    // of such a word counts here but not as covered.
    std::size_t ink = 0, covered = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (dark(x, y)) {
                ++ink;
                covered += inBox[std::size_t(y) * std::size_t(page.width()) + std::size_t(x)];
            }
    EXPECT_GT(double(covered), 0.97 * double(ink));

    // The text adds no pixel in Ghostscript or poppler.
    const testing::Raster plainGs = testing::renderPdf(plain, 1, 60, true, dir);
    const testing::Raster textGs = testing::renderPdf(searchable, 1, 60, true, dir);
    // Two failed renderings would both be empty and compare equal, so the picture must have a size
    // first.
    ASSERT_GT(plainGs.width, 0);
    EXPECT_TRUE(plainGs.samples == textGs.samples);
    // With -singlefile no page number is added to the output name, so plain.pdf is rendered to
    // plain.pdf.ppm.
    for (const std::string& file : {plain, searchable})
        ASSERT_EQ(run("pdftoppm -r 60 -singlefile " + quoted(file) + " " + quoted(file)).exitCode,
                  0);
    EXPECT_EQ(testing::readText(plain + ".ppm"), testing::readText(searchable + ".ppm"));
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique,
// so the case names have to follow that.
INSTANTIATE_TEST_SUITE_P(Pages, SearchablePdf, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

// German and French on one page, read with both languages at once: their
// letters come out right.
TEST(SearchablePdfLanguages, TwoLanguagesAtOnce) {
    TempDir dir;
    testing::TextPageSpec spec;
    spec.WidthInches = 5;
    spec.HeightInches = 1.6;
    // The literals are split because a hex escape takes in every hex digit after it: without the
    // break, the "e" of "ere" would become part of \x9F.
    spec.Lines = {{"Times-Roman", 13,
                   "Die gr\xC3\xB6\xC3\x9F"
                   "ere \xC3\x9C"
                   "bung f\xC3\xBCr "
                   "B\xC3\xA4"
                   "cker an der Stra\xC3\x9F"
                   "e."},
                  {"Helvetica", 12,
                   "L'\xC3\xA9l\xC3\xA8ve fran\xC3\xA7"
                   "ais a re\xC3\xA7u "
                   "o\xC3\xB9 \xC3\xA7"
                   "a d\xC3\xA9j\xC3\xA0."},
                  {"Times-Roman", 13,
                   "Wir w\xC3\xBCnschen gute Gr\xC3\xBC\xC3\x9F"
                   "e."}};
    const TIEBitmap page = testing::textPageBitmap(spec, 200, TIEPixelFormat::ie8g, dir);
    TIOParamsVals record;
    record.DpiX = record.DpiY = 200;
    record.PdfText = std::make_shared<RecognisingTextSource>("deu+fra");
    const std::string path = dir.file("two.pdf");
    ASSERT_TRUE(SavePdfPage(page, record, path, fixedClock()));
    const std::string text = testing::pdfText(path);
    EXPECT_LT(testing::characterErrorRate(testing::textPageText(spec), text), 0.02) << text;
    // The page has about 100 characters, so one lost accent would still pass the error rate. These
    // words must match byte for byte.
    for (const char* word : {"gr\xC3\xB6\xC3\x9F"
                             "ere",
                             "\xC3\x9C"
                             "bung",
                             "\xC3\xA9l\xC3\xA8ve",
                             "fran\xC3\xA7"
                             "ais"})
        EXPECT_NE(text.find(word), std::string::npos) << word << "\n" << text;
}

// A document with pages that cannot be read: those get no text, the others
// do, the file is written, and the source lists the failed pages.
TEST(SearchablePdfFailures, UnreadablePagesGetNoTextAndTheFileIsWritten) {
    TempDir dir;
    testing::TextPageSpec spec;
    spec.WidthInches = 4;
    spec.HeightInches = 1;
    spec.Lines = {{"Helvetica", 14, "Readable words here."}};
    const TIEBitmap readable = testing::textPageBitmap(spec, 200, TIEPixelFormat::ie1g, dir);
    // One colour all over, so there is nothing to recognise.
    TIEBitmap blank(800, 500, TIEPixelFormat::ie1g);
    blank.fill(0xFF);
    TIEBitmap noise(800, 500, TIEPixelFormat::ie24RGB);
    // The fixed start value gives the same noise on every run. The unsigned product wraps at 32
    // bits, and the top byte is used because the low bits of such a generator repeat after short
    // cycles.
    std::uint32_t state = 12345;
    for (int y = 0; y < noise.height(); ++y)
        for (std::size_t i = 0; i < noise.usedRowBytes(); ++i) {
            state = state * 1664525u + 1013904223u;
            noise.scanline(y)[i] = static_cast<std::uint8_t>(state >> 24);
        }
    auto source = std::make_shared<RecognisingTextSource>("eng");
    testing::MemoryPages pages;
    // as_const gives all four pointers the same type, without which the type of the braced list
    // could not be deduced. The good pages come after failing ones, to show that a failure does
    // not stop those that follow.
    for (const TIEBitmap* page :
         {&std::as_const(blank), &readable, &std::as_const(noise), &readable}) {
        TIOParamsVals record;
        record.PdfCompression = PdfCompressionSel::G4;
        record.DpiX = record.DpiY = 200;
        // All four pages share one source, so its list of failures covers the whole document.
        record.PdfText = source;
        pages.add(*page, record);
    }
    const std::string path = dir.file("failures.pdf");
    WriterProgress progress;
    ASSERT_TRUE(SavePdfDocument(pages, path, progress, fixedClock()));
    testing::expectQpdfCheck(path);
    EXPECT_EQ(testing::normalisedText(testing::pdfText(path, 1)), "");
    EXPECT_EQ(testing::normalisedText(testing::pdfText(path, 3)), "");
    for (int page : {2, 4})
        EXPECT_LT(
            testing::characterErrorRate(testing::textPageText(spec), testing::pdfText(path, page)),
            0.02);
    const auto failed = source->failedPages();
    ASSERT_EQ(failed.size(), 2u);
    // Index counts from 0 while pdftotext counts pages from 1, so indexes 0 and 2 are the pages 1
    // and 3 found empty above.
    EXPECT_EQ(failed[0].Index, 0);
    EXPECT_EQ(failed[1].Index, 2);
}

} // namespace
} // namespace leafrun
