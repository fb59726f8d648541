// PDF writer: structure checked by qpdf, pages and images by poppler, pixels
// by rendering the written file.

#include "writers/pdf/PdfWriter.h"

#include "tests/common/OutputCheck.h"

#include <gtest/gtest.h>

#include <string>

namespace leafrun {
namespace {

using testing::CommandResult;
using testing::quoted;
using testing::run;
using testing::TempDir;

// Builds PDFs from generated bitmaps and checks them at three levels: exact text in the bytes,
// structure as external tools read it, and the pixels of the page. Text checks go through
// writeToMemory, which runs the begin, add page and finish calls on a memory stream; the image and
// document tests save into a TempDir and read the file back. The record passed along is both input
// and output, since the writer stores in it the form it used. A fixed time source keeps the
// creation date in the compared text the same on each run.
LocalTimeSource fixedClock() {
    return [] { return testing::fixedTime(); };
}

// The document is moved into FinishPdf, so no page can be added after that call. The bytes are
// copied by range, not as a C string, so zero bytes in the image data do not cut the text short.
std::string writeToMemory(const TIEBitmap& page, TIOParamsVals& record) {
    auto doc = BeginPdf();
    AddPdfPage(*doc, page, record);
    MemoryStream out;
    FinishPdf(std::move(doc), out, record, fixedClock());
    return std::string(out.bytes().begin(), out.bytes().end());
}

TIOParamsVals recordWith(std::uint8_t compression, int paperWidth, int paperHeight) {
    TIOParamsVals record;
    record.PdfCompression = compression;
    record.PdfPaperWidth = paperWidth;
    record.PdfPaperHeight = paperHeight;
    return record;
}

TEST(FitToPaper, Examples) {
    struct Case {
        int w, h, pw, ph, dw, dh;
    };
    // The smaller scale wins and the other side is truncated. For 2480 x 3508 on 595 x 842, full
    // width gives 595 * 3508 / 2480 = 841.6, so 841. On 842 x 595, full height gives 595 * 2480 /
    // 3508 = 420.6, so 420.
    const Case cases[] = {
        {2480, 3508, 595, 842, 595, 841}, // A4 portrait, one point short in height
        {2480, 3508, 842, 595, 420, 595}, // A4 landscape
        {1, 1, 595, 842, 595, 595},       // scaled up
        {1700, 2200, 612, 792, 611, 791}, // exact fit lands one point short
        {100000, 1, 595, 842, 595, 1},    // a side truncating to 0 is raised to 1
        {300, 300, 300, 300, 300, 300},
    };
    for (const Case& c : cases) {
        const DrawnSize d = FitToPaper(c.w, c.h, c.pw, c.ph);
        EXPECT_EQ(d.Width, c.dw) << c.w << "x" << c.h << " on " << c.pw << "x" << c.ph;
        EXPECT_EQ(d.Height, c.dh) << c.w << "x" << c.h << " on " << c.pw << "x" << c.ph;
    }
    // An image without width gives 0 x 0. Raising a side to 1, as in the 100000 x 1 row, is for
    // real images whose scaled side truncates to 0.
    const DrawnSize none = FitToPaper(0, 10, 595, 842);
    EXPECT_EQ(none.Width, 0);
    EXPECT_EQ(none.Height, 0);
}

// The checks depend on the order in which objects are numbered: catalog 1, resources 2, image 3,
// contents 4, page 5, page tree 6, Info 7. An object added or moved in the writer shifts the
// references looked for here.
TEST(PdfWriter, OnePageDocumentHasSevenObjectsAndExactTexts) {
    TempDir dir;
    TIOParamsVals record = recordWith(PdfCompressionSel::None, 595, 842);
    const std::string pdf = writeToMemory(TIEBitmap(2480, 8, TIEPixelFormat::ie1g), record);

    EXPECT_EQ(pdf.rfind("%PDF-1.4\n%\xC8\xD2\xF0\xFE\n1 0 obj\n", 0), 0u);
    EXPECT_NE(pdf.find("1 0 obj\n<< /Type /Catalog\n/Pages 6 0 R\n>>\nendobj\n"),
              std::string::npos);
    EXPECT_NE(pdf.find("2 0 obj\n<< /ProcSet [/PDF /ImageB ]\n/XObject << /lm1 3 0 R\n>>\n>>"),
              std::string::npos);
    EXPECT_NE(pdf.find("5 0 obj\n<< /Type /Page\n/Resources 2 0 R\n/MediaBox [0 0 595 842 ]\n"
                       "/Contents 4 0 R\n/Parent 6 0 R\n>>"),
              std::string::npos);
    EXPECT_NE(pdf.find("6 0 obj\n<< /Type /Pages\n/Kids [5 0 R ]\n/Count 1\n>>"),
              std::string::npos);
    // All six Info texts empty: only the creation date, from the clock.
    EXPECT_NE(pdf.find("7 0 obj\n<< /CreationDate (D:20260105140322)\n>>"), std::string::npos);
    // /Size is one more than the highest object number, because entry 0 of the cross-reference
    // table counts too: 7 objects give 8.
    EXPECT_NE(pdf.find("trailer\n<< /Size 8\n/Root 1 0 R\n/Info 7 0 R\n>>"), std::string::npos);
    EXPECT_EQ(pdf.find("8 0 obj"), std::string::npos);
    // 2480 x 8 on A4: drawn 595 wide.
    EXPECT_NE(pdf.find("stream\nq\n595 0 0 1 0 841 cm\n/lm1 Do\nQ\nendstream"), std::string::npos);
    // 2480 pixels at 1 bit are 310 bytes a row, and 8 rows make the Length of 2480. On the page
    // the height is 8 * 595 / 2480 = 1.9, truncated to 1, and the image sits at the top edge, at
    // 842 - 1 = 841.
    EXPECT_NE(pdf.find("3 0 obj\n<< /Type /XObject\n/Subtype /Image\n/Length 2480\n"
                       "/ColorSpace /DeviceGray\n/BitsPerComponent 1\n/Width 2480\n/Height 8\n>>"),
              std::string::npos);
    // Line ends are single line feeds. The search covers the raw image bytes too, so it holds only
    // while the page content has no byte 0x0D.
    EXPECT_EQ(pdf.find('\r'), std::string::npos);

    const std::string path = dir.file("one.pdf");
    testing::writeBytesToFile(path, pdf);
    testing::expectQpdfCheck(path);
}

TEST(PdfWriter, A4PageContentAndInfoTexts) {
    TIOParamsVals record = recordWith(PdfCompressionSel::G4, 595, 842);
    // Parentheses and backslashes must come out with a backslash before them. A text left empty
    // gets no key at all, and the space at the end of the creator is kept.
    record.PdfTitle = "Title (1)";
    record.PdfAuthor = "A\\B";
    record.PdfKeywords = "k";
    record.PdfCreator = "Leafrun 1.8 ";
    TIEBitmap page(2480, 3508, TIEPixelFormat::ie1g);
    page.bits()[0] = 0; // any content; the page is black
    const std::string pdf = writeToMemory(page, record);
    EXPECT_NE(pdf.find("stream\nq\n595 0 0 841 0 1 cm\n/lm1 Do\nQ\nendstream"), std::string::npos);
    EXPECT_NE(pdf.find("<< /Title (Title \\(1\\))\n/Author (A\\\\B)\n/Keywords (k)\n"
                       "/Creator (Leafrun 1.8 )\n/CreationDate (D:20260105140322)\n>>"),
              std::string::npos);
}

// One row per compression selector and page form: what the file must say,
// and how exactly the rendered page must match.
struct ImageCase {
    const char* name;
    bool bilevel;
    std::uint8_t compression;
    const char* filterText;  // expected in the image dictionary ("" = no filter)
    const char* popplerEnc;  // pdfimages -list "enc" column
    // Differs from compression in one row: a bilevel page with selector 4 comes back as 3. A
    // colour page with selector 2 is written plain and yet keeps its 2, and a bilevel page
    // likewise keeps the unknown 9.
    std::uint8_t afterwards; // PdfCompression after the call
};
// Rows print as their names, not as bytes.
void PrintTo(const ImageCase& row, std::ostream* os) {
    *os << row.name;
}

class PdfImageForms : public ::testing::TestWithParam<ImageCase> {};

TEST_P(PdfImageForms, FileIsValidAndRendersThePage) {
    const ImageCase& c = GetParam();
    TempDir dir;
    // One point per pixel (the paper is higher than the image): rendering at
    // 72 dpi gives the image's own pixels.
    const int w = 203, h = 97;
    // JPEG gets smooth gradients, which it keeps close to the original.
    const TIEBitmap page =
        c.bilevel ? testing::patternBilevel(w, h)
                  : testing::patternColour(w, h, c.compression == PdfCompressionSel::Jpeg);
    // The paper is as wide as the image and 20 points higher, so the width sets the scale, which
    // is 1, and pdfinfo must show 203 x 117. The width also tests row padding: 203 = 25 * 8 + 3
    // leaves 3 pixels in the last byte of a bilevel row.
    TIOParamsVals record = recordWith(c.compression, w, h + 20);
    const std::string path = dir.file("page.pdf");
    ASSERT_TRUE(SavePdfPage(page, record, path, fixedClock()));
    EXPECT_EQ(record.PdfCompression, c.afterwards);
    EXPECT_EQ(record.BitsPerSample, c.bilevel ? 1 : 8);
    EXPECT_EQ(record.SamplesPerPixel, c.bilevel ? 1 : 3);

    testing::expectQpdfCheck(path);
    const std::string pdf = testing::readText(path);
    if (*c.filterText)
        EXPECT_NE(pdf.find(c.filterText), std::string::npos) << c.filterText;
    else
        EXPECT_EQ(pdf.find("/Filter"), std::string::npos);

    const CommandResult list = run("pdfimages -list " + quoted(path));
    ASSERT_EQ(list.exitCode, 0) << list.output;
    const std::string expectedRow =
        std::string(c.bilevel ? "image 203 97 gray 1 1 " : "image 203 97 rgb 3 8 ") + c.popplerEnc;
    EXPECT_NE(testing::squeezed(list.output).find(expectedRow), std::string::npos) << list.output;

    const CommandResult info = run("pdfinfo " + quoted(path));
    const std::string infoText = testing::squeezed(info.output);
    EXPECT_NE(infoText.find("Pages: 1\n"), std::string::npos) << info.output;
    EXPECT_NE(infoText.find("Page size: 203 x 117 pts"), std::string::npos) << info.output;

    // Ghostscript draws the page exactly (JPEG within a tolerance), and
    // poppler decodes the image to the page's pixels.
    const bool jpeg = c.compression == PdfCompressionSel::Jpeg && !c.bilevel;
    // The image is judged twice: a wrong scale or offset on the page shows in the rendered raster
    // alone, a wrong image stream in the extracted image as well.
    const testing::Raster decoded = testing::extractFirstImage(path, dir);
    if (c.bilevel) {
        testing::expectRasterShowsBilevel(testing::renderPdf(path, 1, 72, false, dir), page);
        testing::expectRasterShowsBilevel(decoded, page);
    } else {
        // The last two arguments are the tolerance, and zeros demand an exact match. Bilevel pages
        // need none even with the JPEG selector, because they are then written as G3.
        testing::expectRasterShowsColour(testing::renderPdf(path, 1, 72, true, dir), page,
                                         jpeg ? 96 : 0, jpeg ? 4.0 : 0.0);
        testing::expectRasterShowsColour(decoded, page, jpeg ? 96 : 0, jpeg ? 4.0 : 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Selectors, PdfImageForms,
    ::testing::Values(
        ImageCase{"BilevelPlain", true, 0, "", "image", 0},
        ImageCase{"BilevelRunLength", true, 1, "/Filter [/RunLengthDecode ]", "image", 1},
        ImageCase{"BilevelG4", true, 2,
                  "/Filter /CCITTFaxDecode\n/DecodeParms << /K -1\n/BlackIs1 true\n"
                  "/Columns 203\n/Rows 97\n/EndOfLine false\n/Uncompressed true\n"
                  "/EncodedByteAlign false\n/EndOfBlock false\n>>\n/ColorSpace /DeviceGray",
                  "ccitt", 2},
        ImageCase{"BilevelG3TwoD", true, 3, "/DecodeParms << /K 1\n/BlackIs1 true", "ccitt", 3},
        ImageCase{"BilevelJpegBecomesG3", true, 4, "/DecodeParms << /K 1\n", "ccitt", 3},
        ImageCase{"BilevelLzw", true, 5, "/Filter /LZWDecode", "image", 5},
        ImageCase{"BilevelUnknownSelectorIsPlain", true, 9, "", "image", 9},
        ImageCase{"ColourPlain", false, 0, "", "image", 0},
        ImageCase{"ColourG4SelectorIsPlain", false, 2, "", "image", 2},
        ImageCase{"ColourJpeg", false, 4, "/Filter /DCTDecode", "jpeg", 4},
        ImageCase{"ColourLzw", false, 5, "/Filter /LZWDecode", "image", 5}),
    [](const ::testing::TestParamInfo<ImageCase>& row) { return std::string(row.param.name); });

TEST(PdfWriter, DocumentWithMixedPagesAndPaperSizes) {
    TempDir dir;
    testing::MemoryPages pages;
    pages.add(testing::patternBilevel(160, 80), recordWith(PdfCompressionSel::G4, 160, 200));
    pages.add(testing::patternColour(60, 90), recordWith(PdfCompressionSel::Lzw, 842, 595));
    pages.add(testing::patternBilevel(33, 17), recordWith(PdfCompressionSel::RunLength, 33, 17));
    // Info belongs to the document and takes its texts from the first page's record, so the second
    // title must not replace the first.
    pages.params(0).PdfTitle = "First";
    pages.params(1).PdfTitle = "Second";
    // A grey page goes in as colour.
    TIEBitmap grey(20, 10, TIEPixelFormat::ie8g);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            grey.scanline(y)[x] = static_cast<std::uint8_t>(x * 12);
    pages.add(grey, recordWith(PdfCompressionSel::None, 40, 20));

    std::vector<int> reported;
    WriterProgress progress;
    // Called once per page with index * 100 / count: 4 pages give 0, 25, 50 and 75, and 100 is not
    // reported.
    progress.onProgress = [&](int p) { reported.push_back(p); };
    const std::string path = dir.file("doc.pdf");
    ASSERT_TRUE(SavePdfDocument(pages, path, progress, fixedClock()));
    EXPECT_EQ(reported, (std::vector<int>{0, 25, 50, 75}));

    testing::expectQpdfCheck(path);
    const CommandResult info = run("pdfinfo -f 1 -l 4 " + quoted(path));
    const std::string infoText = testing::squeezed(info.output);
    EXPECT_NE(infoText.find("Title: First\n"), std::string::npos) << info.output;
    EXPECT_NE(infoText.find("Pages: 4\n"), std::string::npos) << info.output;
    EXPECT_NE(infoText.find("Page 1 size: 160 x 200 pts"), std::string::npos) << info.output;
    EXPECT_NE(infoText.find("Page 2 size: 842 x 595 pts"), std::string::npos) << info.output;
    EXPECT_NE(infoText.find("Page 3 size: 33 x 17 pts"), std::string::npos) << info.output;
    EXPECT_NE(infoText.find("Page 4 size: 40 x 20 pts"), std::string::npos) << info.output;

    const std::string pdf = testing::readText(path);
    // Each page adds three objects: image, contents and page. As 1 and 2 are the catalog and the
    // shared resources, page n has its image at 3n (3, 6, 9, 12) and its page object at 3n + 2 (5,
    // 8, 11, 14). The page tree follows as 15 and Info as 16, so /Size is 17.
    EXPECT_NE(pdf.find("/XObject << /lm1 3 0 R\n/lm2 6 0 R\n/lm3 9 0 R\n/lm4 12 0 R\n>>"),
              std::string::npos);
    EXPECT_NE(pdf.find("/Kids [5 0 R 8 0 R 11 0 R 14 0 R ]\n/Count 4"), std::string::npos);
    EXPECT_NE(pdf.find("/Size 17\n/Root 1 0 R\n/Info 16 0 R"), std::string::npos);
    EXPECT_EQ(pages.params(3).BitsPerSample, 8);

    // Pages 1 and 3 at 72 dpi are their bilevel images themselves.
    testing::expectRasterShowsBilevel(testing::renderPdf(path, 1, 72, false, dir),
                                      testing::patternBilevel(160, 80));
    testing::expectRasterShowsBilevel(testing::renderPdf(path, 3, 72, false, dir),
                                      testing::patternBilevel(33, 17));
}

TEST(PdfWriter, AbortEndsAfterTheCurrentPageAndEmptyCollectionLeavesEmptyFile) {
    TempDir dir;
    testing::MemoryPages pages;
    for (int i = 0; i < 3; ++i)
        pages.add(testing::patternBilevel(40, 20), recordWith(PdfCompressionSel::G4, 595, 842));
    WriterProgress progress;
    // Three pages report 0, 33 and 66. The flag goes up in the call for the second page, which
    // still ends up in the file, so there are 2 pages and the save counts as a success.
    progress.onProgress = [&](int p) { progress.aborting = p >= 33; };
    const std::string path = dir.file("aborted.pdf");
    ASSERT_TRUE(SavePdfDocument(pages, path, progress, fixedClock()));
    testing::expectQpdfCheck(path);
    EXPECT_NE(testing::squeezed(run("pdfinfo " + quoted(path)).output).find("Pages: 2\n"),
              std::string::npos);

    testing::MemoryPages none;
    WriterProgress quiet;
    const std::string empty = dir.file("empty.pdf");
    // The old contents show that saving no pages empties an existing file instead of leaving it
    // alone, and that this still returns true.
    testing::writeBytesToFile(empty, "old contents");
    ASSERT_TRUE(SavePdfDocument(none, empty, quiet, fixedClock()));
    EXPECT_TRUE(std::filesystem::exists(empty));
    EXPECT_EQ(std::filesystem::file_size(empty), 0u);
}

TEST(PdfWriter, UnwritableFileIsReported) {
    testing::MemoryPages pages;
    pages.add(testing::patternBilevel(8, 8), TIOParamsVals());
    WriterProgress progress;
    EXPECT_FALSE(SavePdfDocument(pages, "/nonexistent-dir/x.pdf", progress));
    TIOParamsVals record;
    EXPECT_FALSE(SavePdfPage(testing::patternBilevel(8, 8), record, "/nonexistent-dir/x.pdf"));
    // This device can be opened but refuses writes with a no-space error, so the failure can come
    // later than in the cases above. It does not exist on all systems, hence the condition.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_FALSE(SavePdfPage(testing::patternColour(300, 300), record, "/dev/full"));
    }
}

} // namespace
} // namespace leafrun
