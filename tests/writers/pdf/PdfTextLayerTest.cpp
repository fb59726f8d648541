// The invisible text layer of searchable PDF pages, checked with poppler
// (pdftotext, pdffonts, pdftoppm), qpdf and Ghostscript. The text comes
// from a fixed source, so the words and their boxes are known exactly.

#include "writers/pdf/PdfTextLayer.h"
#include "writers/IndividualFiles.h"
#include "writers/PageText.h"
#include "writers/pdf/PdfWriter.h"

#include "tests/common/OutputCheck.h"
#include "tests/common/TextPages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <string>

namespace leafrun {
namespace {

using testing::CommandResult;
using testing::quoted;
using testing::run;
using testing::TempDir;

LocalTimeSource fixedClock() {
    return [] { return testing::fixedTime(); };
}

// Gives each page index the text it was set up with; remembers what it was
// asked.
class FixedTextSource final : public PageTextSource {
public:
    void set(int index, PageText text) {
        m_texts[index] = std::make_shared<const PageText>(std::move(text));
    }
    std::shared_ptr<const PageText> textFor(int index, const TIEBitmapView& page, double dpiX,
                                            double) override {
        std::lock_guard lock(m_mutex);
        asked[index] = {page.width, page.format, dpiX};
        const auto it = m_texts.find(index);
        return it == m_texts.end() ? nullptr : it->second;
    }
    struct Asked {
        int Width = 0;
        TIEPixelFormat Format{};
        double Dpi = 0;
    };
    std::map<int, Asked> asked;

private:
    std::map<int, std::shared_ptr<const PageText>> m_texts;
    std::mutex m_mutex;
};

// Lines of words from the top left corner of the page: a word is a box of
// one `unit` (pixels) per character and two units high, words one unit
// apart, lines four units apart.
PageText layoutText(const std::vector<std::vector<std::string>>& lines, int unit) {
    PageText text;
    int top = 2 * unit;
    for (const auto& words : lines) {
        TextLine line;
        int left = 2 * unit;
        for (const std::string& w : words) {
            // Characters counted, not bytes.
            const int chars = static_cast<int>(std::count_if(w.begin(), w.end(), [](char c) {
                return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            }));
            TextWord word{w, left, top, left + chars * unit, top + 2 * unit, 90};
            left = word.Right + unit;
            line.Words.push_back(word);
        }
        line.Left = line.Words.front().Left;
        line.Top = top;
        line.Right = line.Words.back().Right;
        line.Bottom = top + 2 * unit;
        // The baseline where the font's ascent (0.8 em) ends.
        line.BaselineY = top + 0.8 * (line.Bottom - line.Top);
        text.Lines.push_back(line);
        top += 4 * unit;
    }
    return text;
}

// A page with every word's box filled black: the words' ink.
TIEBitmap inkPage(int width, int height, const PageText& text, bool colour) {
    TIEBitmap page(width, height, colour ? TIEPixelFormat::ie24RGB : TIEPixelFormat::ie1g);
    page.fill(0xFF);
    for (const TextLine& line : text.Lines)
        for (const TextWord& w : line.Words)
            for (int y = w.Top; y < w.Bottom; ++y)
                for (int x = w.Left; x < w.Right; ++x)
                    page.setPixelRgb(x, y, colour ? 0x203080 : 0);
    return page;
}

using testing::pdfWords;
using WordBox = testing::PdfWord;

std::string popplerText(const std::string& pdf, int page = 0) {
    return testing::pdfText(pdf, page);
}

testing::Raster popplerRender(const std::string& pdf, int dpi, const TempDir& dir) {
    const std::string root = dir.file("render");
    const CommandResult r = run("pdftoppm -r " + std::to_string(dpi) + " -f 1 -l 1 -singlefile " +
                                quoted(pdf) + " " + quoted(root));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return testing::readPnm(root + ".ppm");
}

const std::vector<std::vector<std::string>> kLines = {{"alpha", "beta", "gamma"},
                                                      {"Gr\xC3\xBC\xC3\x9F"
                                                       "e",
                                                       "caf\xC3\xA9", "x"},
                                                      {"last"}};
const char* const kPlainText = "alpha beta gamma\nGr\xC3\xBC\xC3\x9F"
                               "e caf\xC3\xA9 x\nlast\n";

struct LayoutCase {
    const char* name;
    int width, height;           // pixels
    int paperWidth, paperHeight; // points
    int unit;                    // pixels per character cell
    bool colour;
    std::uint8_t compression;
    bool jbig2;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class PdfTextLayerLayout : public ::testing::TestWithParam<LayoutCase> {};

// Words come out in reading order with spaces and line ends, their boxes
// where the words' ink is on the paper the writer placed the image on, the
// font embedded with a ToUnicode map, and the page looks as without text.
TEST_P(PdfTextLayerLayout, WordsLieOnTheirInkAndThePageLooksTheSame) {
    const LayoutCase& c = GetParam();
    TempDir dir;
    const PageText text = layoutText(kLines, c.unit);
    const TIEBitmap page = inkPage(c.width, c.height, text, c.colour);
    TIOParamsVals record;
    record.PdfPaperWidth = c.paperWidth;
    record.PdfPaperHeight = c.paperHeight;
    record.PdfCompression = c.compression;
    record.PdfBilevelJbig2 = c.jbig2;
    record.DpiX = record.DpiY = 150;
    const std::string plain = dir.file("plain.pdf");
    TIOParamsVals plainRecord = record;
    ASSERT_TRUE(SavePdfPage(page, plainRecord, plain, fixedClock()));

    auto source = std::make_shared<FixedTextSource>();
    source->set(0, text);
    record.PdfText = source;
    const std::string withText = dir.file("text.pdf");
    ASSERT_TRUE(SavePdfPage(page, record, withText, fixedClock()));
    EXPECT_EQ(source->asked[0].Width, c.width);
    EXPECT_EQ(source->asked[0].Dpi, 150);

    testing::expectQpdfCheck(withText);
    const std::string fonts = testing::squeezed(run("pdffonts " + quoted(withText)).output);
    EXPECT_NE(fonts.find("GlyphLessFont CID TrueType Identity-H yes no yes"), std::string::npos)
        << fonts;
    // pdftotext ends the block with an empty line.
    EXPECT_EQ(popplerText(withText), std::string(kPlainText) + "\n\f");

    const DrawnSize drawn = FitToPaper(c.width, c.height, c.paperWidth, c.paperHeight);
    const double sx = double(drawn.Width) / c.width, sy = double(drawn.Height) / c.height;
    const std::vector<WordBox> words = pdfWords(withText, 1);
    std::vector<const TextWord*> expected;
    for (const TextLine& line : text.Lines)
        for (const TextWord& w : line.Words)
            expected.push_back(&w);
    ASSERT_EQ(words.size(), expected.size());
    const testing::Raster shown = popplerRender(plain, 72, dir);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const TextWord& w = *expected[i];
        SCOPED_TRACE(w.Text);
        EXPECT_EQ(words[i].Text, w.Text);
        EXPECT_NEAR(words[i].XMin, w.Left * sx, 0.6);
        EXPECT_NEAR(words[i].XMax, w.Right * sx, 0.6);
        EXPECT_NEAR(words[i].YMin, w.Top * sy, 0.6);
        EXPECT_NEAR(words[i].YMax, w.Bottom * sy, 0.6);
        // The box's middle is ink on the page as poppler draws it.
        const int mx = static_cast<int>((words[i].XMin + words[i].XMax) / 2);
        const int my = static_cast<int>((words[i].YMin + words[i].YMax) / 2);
        EXPECT_LT(shown.at(mx, my, 0) + shown.at(mx, my, 1) + shown.at(mx, my, 2), 3 * 160);
    }

    // The text changes no pixel, in either renderer.
    const testing::Raster plainGs = testing::renderPdf(plain, 1, 100, true, dir);
    const testing::Raster textGs = testing::renderPdf(withText, 1, 100, true, dir);
    ASSERT_GT(plainGs.width, 0);
    EXPECT_TRUE(plainGs.samples == textGs.samples);
    const testing::Raster textPoppler = popplerRender(withText, 72, dir);
    ASSERT_GT(shown.width, 0);
    EXPECT_TRUE(shown.samples == textPoppler.samples);
}

INSTANTIATE_TEST_SUITE_P(Layouts, PdfTextLayerLayout,
                         ::testing::Values(LayoutCase{"A4PortraitGroup4", 1240, 1754, 595, 842, 30,
                                                      false, PdfCompressionSel::G4, false},
                                           LayoutCase{"LetterLandscapeJbig2", 1650, 1275, 792, 612,
                                                      40, false, PdfCompressionSel::G4, true},
                                           LayoutCase{"SmallColourPageScaledUpJpeg", 400, 300, 595,
                                                      842, 12, true, PdfCompressionSel::Jpeg,
                                                      false},
                                           LayoutCase{"WideColourPageOnA5Flat", 900, 300, 420, 595,
                                                      14, true, PdfCompressionSel::None, false}),
                         [](const auto& row) { return std::string(row.param.name); });

// A source without text for the page, or with a failed page, leaves the
// file byte for byte as without a source.
TEST(PdfTextLayer, PageWithoutTextIsWrittenAsWithoutSource) {
    const TIEBitmap page = testing::patternBilevel(200, 100);
    TIOParamsVals record;
    record.PdfCompression = PdfCompressionSel::G4;
    const auto bytesWith = [&](std::shared_ptr<PageTextSource> source) {
        TIOParamsVals r = record;
        r.PdfText = std::move(source);
        auto doc = BeginPdf();
        AddPdfPage(*doc, page, r);
        MemoryStream out;
        FinishPdf(std::move(doc), out, r, fixedClock());
        return out.bytes();
    };
    const auto none = bytesWith(nullptr);
    auto failed = std::make_shared<FixedTextSource>();
    PageText failure;
    failure.Failed = true;
    failure.Reason = "blank";
    failed->set(0, failure);
    EXPECT_EQ(bytesWith(failed), none);
    EXPECT_EQ(bytesWith(std::make_shared<FixedTextSource>()), none);
    auto empty = std::make_shared<FixedTextSource>();
    empty->set(0, PageText{});
    EXPECT_EQ(bytesWith(empty), none);
}

// A whole-document save on several threads: each page gets its own text
// (asked by its index, with the page as it was before its conversion for
// PDF), one font serves them all, and a page without text has none.
TEST(PdfTextLayer, DocumentPagesShareOneFontAndKeepTheirOwnText) {
    TempDir dir;
    testing::MemoryPages pages;
    auto source = std::make_shared<FixedTextSource>();
    const std::vector<std::vector<std::vector<std::string>>> texts = {
        {{"first", "page"}}, {{"second"}}, {}, {{"fourth", "page", "here"}}};
    for (int i = 0; i < 4; ++i) {
        const PageText text = layoutText(texts[static_cast<std::size_t>(i)], 10);
        TIEBitmap page = inkPage(300, 200, text, false);
        if (i == 1) { // grey: converted to colour for PDF, recognised as grey
            TIEBitmap grey(300, 200, TIEPixelFormat::ie8g);
            grey.fill(0xFF);
            page = grey;
        }
        if (i != 2)
            source->set(i, text);
        TIOParamsVals record;
        record.PdfCompression = i == 1 ? PdfCompressionSel::Jpeg : PdfCompressionSel::G4;
        record.PdfText = source;
        pages.add(std::move(page), record);
    }
    const std::string path = dir.file("doc.pdf");
    WriterProgress progress;
    ASSERT_TRUE(SavePdfDocument(pages, path, progress, fixedClock()));
    testing::expectQpdfCheck(path);
    EXPECT_EQ(source->asked.size(), 4u);
    EXPECT_EQ(source->asked[1].Format, TIEPixelFormat::ie8g);
    const std::string pdf = testing::readText(path);
    std::size_t fonts = 0;
    for (std::size_t at = pdf.find("/Subtype /Type0"); at != std::string::npos;
         at = pdf.find("/Subtype /Type0", at + 1))
        ++fonts;
    EXPECT_EQ(fonts, 1u);
    EXPECT_EQ(popplerText(path, 1), "first page\n\n\f");
    EXPECT_EQ(popplerText(path, 2), "second\n\n\f");
    EXPECT_EQ(popplerText(path, 3), "\f");
    EXPECT_EQ(popplerText(path, 4), "fourth page here\n\n\f");
}

// One file per page: each file has its page's text and a font of its own.
TEST(PdfTextLayer, IndividualFilesGetTheirPagesText) {
    TempDir dir;
    auto source = std::make_shared<FixedTextSource>();
    const std::vector<std::string> words = {"one", "two", "three"};
    std::vector<TIEBitmap> images;
    for (int i = 0; i < 3; ++i) {
        const PageText text = layoutText({{words[static_cast<std::size_t>(i)]}}, 10);
        source->set(i, text);
        images.push_back(inkPage(200, 100, text, i == 2));
    }
    SaveIndividualFiles(
        3, IndividualFileFormat::Pdf,
        [&](int index, IndividualFileJob& job) {
            job.Save = true;
            job.FileName = dir.file("p" + std::to_string(index) + ".pdf");
            job.Image = images[static_cast<std::size_t>(index)];
            job.Record.PdfText = source;
        },
        {}, fixedClock());
    for (int i = 0; i < 3; ++i) {
        const std::string path = dir.file("p" + std::to_string(i) + ".pdf");
        testing::expectQpdfCheck(path);
        EXPECT_EQ(popplerText(path), words[static_cast<std::size_t>(i)] + "\n\n\f");
    }
}

// The layer's content for a skewed line: every word on the line's sloped
// baseline, turned with it, each word stretched to its box's width.
TEST(PdfTextLayer, SkewedLineFollowsItsBaseline) {
    PageText text;
    TextLine line;
    line.Words = {{"ab", 100, 90, 140, 110, 90}, {"cd", 160, 91, 200, 111, 90}};
    line.Left = 100;
    line.Top = 90;
    line.Right = 200;
    line.Bottom = 111;
    line.BaselineY = 106;
    line.BaselineSlope = 0.01; // down to the right
    text.Lines.push_back(line);
    // One point per pixel on paper 300 points high.
    const std::string content = pdfTextLayerContent(text, 300, 300, {300, 300}, 300);
    // Turned by atan(-0.01) (the PDF's y grows upwards); baselines at
    // 300 - 106 and 300 - 106.6; 2 units of 0.5 em at 20 points (the words'
    // height) = 20 points natural width, stretched to 40 * hypot(1, 0.01);
    // the space stretched to the 20 pixels up to the next word.
    EXPECT_EQ(content, "BT\n3 Tr\n/tx 20 Tf\n"
                       "0.99995 -0.01 0.01 0.99995 100 194 Tm\n200.01 Tz\n<00610062> Tj\n"
                       "200.01 Tz\n<0020> Tj\n"
                       "0.99995 -0.01 0.01 0.99995 160 193.4 Tm\n200.01 Tz\n<00630064> Tj\n"
                       "ET\n");
    // The type's height, when known, sets the font size.
    text.Lines[0].TypeHeight = 25;
    EXPECT_EQ(pdfTextLayerContent(text, 300, 300, {300, 300}, 300)
                  .find("BT\n3 Tr\n/tx 25 Tf\n0.99995 -0.01 0.01 0.99995 100 194 Tm\n160.01 Tz\n"),
              0u);
    text.Failed = true;
    EXPECT_EQ(pdfTextLayerContent(text, 300, 300, {300, 300}, 300), "");
}

} // namespace
} // namespace leafrun
