// Smaller PDF files: lossless JBIG2 for bilevel pages, grey pages kept
// grey, Flate where it beats JPEG. Checked with qpdf, poppler and
// Ghostscript, never with our own reader.

#include "writers/PageText.h"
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

LocalTimeSource fixedClock() {
    return [] { return testing::fixedTime(); };
}

// Page 1 as poppler renders it at 72 dpi: "-mono" (PBM), "-gray" or "" (PPM).
testing::Raster popplerPage(const std::string& pdf, const std::string& mode, const TempDir& dir) {
    const std::string root = dir.file("poppler");
    const CommandResult r = run("pdftoppm -r 72 -aa no -aaVector no -f 1 -l 1 -singlefile " + mode +
                                " " + quoted(pdf) + " " + quoted(root));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const char* ext = mode == "-mono" ? ".pbm" : mode == "-gray" ? ".pgm" : ".ppm";
    return testing::readPnm(root + ext);
}

// The "enc" column and the colour, components and bits of the first image.
std::string imageListRow(const std::string& pdf) {
    const CommandResult list = run("pdfimages -list " + quoted(pdf));
    EXPECT_EQ(list.exitCode, 0) << list.output;
    const std::string text = testing::squeezed(list.output);
    const std::size_t at = text.find("1 0 image ");
    return at == std::string::npos ? text : text.substr(at, text.find('\n', at) - at);
}

TIOParamsVals smallerRecord(std::uint8_t compression, int paperWidth, int paperHeight) {
    TIOParamsVals record;
    record.PdfCompression = compression;
    record.PdfPaperWidth = paperWidth;
    record.PdfPaperHeight = paperHeight;
    record.PdfBilevelJbig2 = true;
    record.GreyAsGrey = true;
    record.PdfFlateWhenSmaller = true;
    return record;
}

// Bilevel pages of awkward shapes and contents.
struct BilevelCase {
    const char* name;
    int width, height;
    int fill; // 0 pattern, 1 all black, 2 all white
};
void PrintTo(const BilevelCase& row, std::ostream* os) {
    *os << row.name;
}

TIEBitmap bilevelPage(const BilevelCase& c) {
    if (c.fill == 0)
        return testing::patternBilevel(c.width, c.height);
    TIEBitmap page(c.width, c.height, TIEPixelFormat::ie1g);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            page.setPixelRgb(x, y, c.fill == 1 ? 0 : 0xFFFFFF);
    return page;
}

class PdfJbig2Pages : public ::testing::TestWithParam<BilevelCase> {};

TEST_P(PdfJbig2Pages, WrittenAsJbig2AndRenderedExactly) {
    const BilevelCase& c = GetParam();
    TempDir dir;
    const TIEBitmap page = bilevelPage(c);
    // One point per pixel: rendering at 72 dpi gives the image's pixels.
    TIOParamsVals record = smallerRecord(PdfCompressionSel::G4, c.width, c.height);
    const std::string path = dir.file("page.pdf");
    ASSERT_TRUE(SavePdfPage(page, record, path, fixedClock()));

    testing::expectQpdfCheck(path);
    const std::string pdf = testing::readText(path);
    EXPECT_NE(pdf.find("/Filter /JBIG2Decode\n/ColorSpace /DeviceGray\n/BitsPerComponent 1"),
              std::string::npos);
    EXPECT_EQ(pdf.find("/Decode "), std::string::npos);
    EXPECT_EQ(pdf.find("JBIG2Globals"), std::string::npos);
    const std::string size = std::to_string(c.width) + " " + std::to_string(c.height);
    EXPECT_EQ(imageListRow(path).find("1 0 image " + size + " gray 1 1 jbig2"), 0u)
        << imageListRow(path);

    // Black is black: poppler's decoding and Ghostscript's rendering are
    // exact. Poppler's renderer drops and doubles a few rows and columns
    // of fine patterns even at one pixel per point, so its page must be
    // the one it renders from the Group 4 image, pixel for pixel.
    testing::expectRasterShowsBilevel(testing::extractFirstImage(path, dir), page);
    testing::expectRasterShowsBilevel(testing::renderPdf(path, 1, 72, false, dir), page);
    TIOParamsVals g4Record = record;
    g4Record.PdfBilevelJbig2 = false;
    const std::string g4Path = dir.file("g4.pdf");
    ASSERT_TRUE(SavePdfPage(page, g4Record, g4Path, fixedClock()));
    const testing::Raster shown = popplerPage(path, "-mono", dir);
    const testing::Raster g4Shown = popplerPage(g4Path, "-mono", dir);
    ASSERT_EQ(shown.width, c.width);
    ASSERT_EQ(shown.height, c.height);
    EXPECT_TRUE(shown.samples == g4Shown.samples);
    if (c.fill != 0)
        testing::expectRasterShowsBilevel(shown, page);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, PdfJbig2Pages,
    ::testing::Values(BilevelCase{"Pattern203x97", 203, 97, 0},
                      BilevelCase{"PatternWidth8", 8, 40, 0},
                      BilevelCase{"PatternWidth33", 33, 21, 0},
                      BilevelCase{"OnePixelBlack", 1, 1, 1}, BilevelCase{"OnePixelWhite", 1, 1, 2},
                      BilevelCase{"OneColumn", 1, 50, 0}, BilevelCase{"OneRow", 77, 1, 1},
                      BilevelCase{"AllBlack", 131, 64, 1}, BilevelCase{"AllWhite", 131, 64, 2}),
    [](const ::testing::TestParamInfo<BilevelCase>& row) { return std::string(row.param.name); });

TEST(PdfSmaller, Jbig2OnlyWhenAskedAndOnlyForGroup4) {
    const TIEBitmap page = testing::patternBilevel(64, 32);
    TempDir dir;
    for (const auto& [jbig2, compression, enc] :
         {std::tuple{false, PdfCompressionSel::G4, "ccitt"},
          std::tuple{true, PdfCompressionSel::G3TwoD, "ccitt"},
          std::tuple{true, PdfCompressionSel::None, "image"}}) {
        TIOParamsVals record = smallerRecord(compression, 64, 40);
        record.PdfBilevelJbig2 = jbig2;
        const std::string path = dir.file("page.pdf");
        ASSERT_TRUE(SavePdfPage(page, record, path, fixedClock()));
        EXPECT_NE(imageListRow(path).find(std::string("gray 1 1 ") + enc), std::string::npos)
            << imageListRow(path);
    }
}

// A grey page: smooth shading with noise (photo-like) or black text-like
// blocks on white.
TIEBitmap greyPage(int w, int h, bool photo) {
    TIEBitmap page(w, h, TIEPixelFormat::ie8g);
    unsigned seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int v;
            if (photo) {
                seed = seed * 1103515245u + 12345u;
                v = 40 + (x * 150) / w + (y * 50) / h + static_cast<int>((seed >> 16) % 24);
            } else {
                v = ((x / 4 + y / 6) % 3 == 0 && y % 24 < 16) ? 0 : 255;
            }
            page.scanline(y)[x] = static_cast<std::uint8_t>(v);
        }
    return page;
}

TEST(PdfSmaller, GreyPageIsOneComponentJpegOrFlate) {
    TempDir dir;
    const int w = 120, h = 90;
    // Photo-like: JPEG wins and stays grey.
    {
        const TIEBitmap page = greyPage(w, h, true);
        TIOParamsVals record = smallerRecord(PdfCompressionSel::Jpeg, w, h);
        const std::string path = dir.file("photo.pdf");
        ASSERT_TRUE(SavePdfPage(page, record, path, fixedClock()));
        testing::expectQpdfCheck(path);
        EXPECT_EQ(imageListRow(path).find("1 0 image 120 90 gray 1 8 jpeg"), 0u)
            << imageListRow(path);
        EXPECT_EQ(record.SamplesPerPixel, 1);
        const testing::Raster shown = testing::renderPdf(path, 1, 72, false, dir);
        ASSERT_EQ(shown.channels, 1);
        ASSERT_EQ(shown.width, w);
        long long total = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                total += std::abs(int(shown.at(x, y)) - int(page.scanline(y)[x]));
        EXPECT_LE(double(total) / (w * h), 6.0);
    }
    // Text-like: Flate wins, the pixels are exact.
    {
        const TIEBitmap page = greyPage(w, h, false);
        TIOParamsVals record = smallerRecord(PdfCompressionSel::Jpeg, w, h);
        const std::string path = dir.file("text.pdf");
        ASSERT_TRUE(SavePdfPage(page, record, path, fixedClock()));
        testing::expectQpdfCheck(path);
        const std::string pdf = testing::readText(path);
        EXPECT_NE(pdf.find("/Filter /FlateDecode\n/DecodeParms << /Predictor 15\n/Colors 1\n"
                           "/BitsPerComponent 8\n/Columns 120\n>>\n/ColorSpace /DeviceGray"),
                  std::string::npos);
        EXPECT_EQ(imageListRow(path).find("1 0 image 120 90 gray 1 8 image"), 0u)
            << imageListRow(path);
        // Poppler's decoding and Ghostscript's page, both exact.
        for (const testing::Raster& shown :
             {testing::extractFirstImage(path, dir), testing::renderPdf(path, 1, 72, false, dir)}) {
            // pdfimages writes grey as PPM.
            ASSERT_EQ(shown.width, w);
            int wrong = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int ch = 0; ch < shown.channels; ++ch)
                        wrong += shown.at(x, y, ch) != page.scanline(y)[x];
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST(PdfSmaller, ColourFlateOnScreenshotJpegOnPhoto) {
    TempDir dir;
    const int w = 150, h = 70;
    // Sharp blocks of few colours compress far better losslessly.
    {
        TIEBitmap flat(w, h, TIEPixelFormat::ie24RGB);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                flat.setPixelRgb(x, y, (x / 7 + y / 5) % 4 == 0 ? 0xFF2010 : 0xFFFFFF);
        TIOParamsVals record = smallerRecord(PdfCompressionSel::Jpeg, w, h);
        const std::string path = dir.file("shot.pdf");
        ASSERT_TRUE(SavePdfPage(flat, record, path, fixedClock()));
        testing::expectQpdfCheck(path);
        EXPECT_NE(testing::readText(path).find("/Predictor 15\n/Colors 3\n"), std::string::npos);
        EXPECT_EQ(imageListRow(path).find("1 0 image 150 70 rgb 3 8 image"), 0u)
            << imageListRow(path);
        testing::expectRasterShowsColour(testing::renderPdf(path, 1, 72, true, dir), flat, 0, 0.0);
        testing::expectRasterShowsColour(testing::extractFirstImage(path, dir), flat, 0, 0.0);
    }
    // A noisy photo: JPEG stays.
    {
        TIEBitmap photo(w, h, TIEPixelFormat::ie24RGB);
        unsigned seed = 99;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                seed = seed * 1103515245u + 12345u;
                const int n = static_cast<int>((seed >> 16) % 32);
                photo.setPixelRgb(x, y,
                                  (std::uint32_t(60 + x + n) << 16) |
                                      (std::uint32_t(80 + y + n) << 8) | std::uint32_t(100 + n));
            }
        TIOParamsVals record = smallerRecord(PdfCompressionSel::Jpeg, w, h);
        const std::string path = dir.file("photo.pdf");
        ASSERT_TRUE(SavePdfPage(photo, record, path, fixedClock()));
        EXPECT_EQ(imageListRow(path).find("1 0 image 150 70 rgb 3 8 jpeg"), 0u)
            << imageListRow(path);
    }
}

// Flate on pages of odd shapes and single colours decodes exactly.
TEST(PdfSmaller, FlateEdgePagesDecodeExactly) {
    TempDir dir;
    for (const auto& [w, h, rgb] :
         {std::tuple{1, 1, 0x000000u}, std::tuple{1, 1, 0xFFFFFFu}, std::tuple{7, 3, 0x000000u},
          std::tuple{33, 17, 0xFFFFFFu}, std::tuple{1, 40, 0x123456u}}) {
        TIEBitmap page(w, h, TIEPixelFormat::ie24RGB);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                page.setPixelRgb(x, y, rgb);
        TIOParamsVals record = smallerRecord(PdfCompressionSel::Jpeg, w, h);
        record.GreyAsGrey = false; // compared as RGB
        const std::string path = dir.file("edge.pdf");
        ASSERT_TRUE(SavePdfPage(page, record, path, fixedClock()));
        testing::expectQpdfCheck(path);
        const std::string pdf = testing::readText(path);
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        ASSERT_NE(pdf.find("/FlateDecode"), std::string::npos);
        testing::expectRasterShowsColour(testing::extractFirstImage(path, dir), page, 0, 0.0);
    }
}

// The PDF/A-2b clauses that bear on a file of image pages, one check each
// (no outside validator is at hand):
//  6.1.2    header %PDF-1.n and a comment of four bytes above 127;
//  6.1.3    trailer /ID, no /Encrypt;
//  6.1.7    stream lengths right (qpdf), no external streams (/F);
//  6.1.7.2  no LZWDecode;
//  6.2.2    one GTS_PDFA1 output intent with an ICC profile of N 3 that a
//           colour engine (LittleCMS) accepts as sRGB;
//  6.2.8    no Alternates, no OPI, Interpolate not true;
//  6.2.10   no transparency (SMask, Group);
//  6.6.2.1  catalog /Metadata, an unfiltered /Type /Metadata /Subtype /XML
//           stream, an xpacket header without "bytes" or "encoding";
//  6.6.2.3  pdfaid:part 2, conformance B, and every Info entry matched in
//           XMP (Title, Author, Subject, Keywords, Creator, Producer,
//           CreationDate).
//  6.2.11   with a text layer: its font embedded (FontFile2), a
//           CIDToGIDMap for the CIDFontType2, and a ToUnicode map.
class OneLineText final : public PageTextSource {
public:
    std::shared_ptr<const PageText> textFor(int, const TIEBitmapView& page, double,
                                            double) override {
        auto text = std::make_shared<PageText>();
        TextLine line;
        line.Words = {{"archival", 2, 2, page.width / 2, page.height / 2, 90}};
        line.Left = line.Top = 2;
        line.Right = page.width / 2;
        line.Bottom = page.height / 2;
        line.BaselineY = line.Bottom;
        text->Lines.push_back(line);
        return text;
    }
};

void expectPdfA2bClauses(bool withText) {
    TempDir dir;
    TIOParamsVals record = smallerRecord(PdfCompressionSel::G4, 300, 200);
    record.PdfArchival = true;
    if (withText)
        record.PdfText = std::make_shared<OneLineText>();
    record.PdfTitle = "Title <&> \xC3\xA9";
    record.PdfAuthor = "A. Author";
    record.PdfSubject = "Subject";
    record.PdfKeywords = "k1 k2";
    record.PdfCreator = "Leafrun 1.8 ";
    record.PdfProducer = "(https://www.leafrun.org)";
    auto doc = BeginPdf();
    TIOParamsVals bilevel = record;
    AddPdfPage(*doc, testing::patternBilevel(64, 32), bilevel);
    TIOParamsVals lzw = record;
    lzw.PdfCompression = PdfCompressionSel::Lzw;
    lzw.PdfPaperWidth = 40; // one point per pixel
    lzw.PdfPaperHeight = 30;
    const TIEBitmap colour = testing::patternColour(40, 30);
    AddPdfPage(*doc, colour, lzw);
    TIOParamsVals lzwBilevel = record;
    lzwBilevel.PdfCompression = PdfCompressionSel::Lzw;
    lzwBilevel.PdfPaperWidth = 13;
    lzwBilevel.PdfPaperHeight = 9;
    const TIEBitmap odd = testing::patternBilevel(13, 9);
    AddPdfPage(*doc, odd, lzwBilevel);
    MemoryStream out;
    FinishPdf(std::move(doc), out, record, fixedClock());
    const std::string pdf(out.bytes().begin(), out.bytes().end());
    const std::string path = dir.file("a.pdf");
    testing::writeBytesToFile(path, pdf);

    // 6.1.2
    ASSERT_GE(pdf.size(), 15u);
    EXPECT_EQ(pdf.substr(0, 8), "%PDF-1.4");
    EXPECT_EQ(pdf[9], '%');
    for (int i = 10; i < 14; ++i)
        EXPECT_GT(static_cast<unsigned char>(pdf[static_cast<std::size_t>(i)]), 127);
    // 6.1.3, 6.1.7
    testing::expectQpdfCheck(path);
    const std::string qdf =
        run("qpdf --qdf --object-streams=disable " + quoted(path) + " -").output;
    EXPECT_NE(qdf.find("/ID ["), std::string::npos);
    for (const char* absent : {"/Encrypt", "/F ", "/FFilter", "LZWDecode", "/Alternates", "/OPI",
                               "/Interpolate true", "/SMask", "/Group", "/JavaScript"})
        EXPECT_EQ(qdf.find(absent), std::string::npos) << absent;
    // The LZW pages became Flate and still show their pixels.
    EXPECT_NE(pdf.find("/Colors 3\n/BitsPerComponent 8\n/Columns 40"), std::string::npos);
    EXPECT_NE(pdf.find("/Colors 1\n/BitsPerComponent 1\n/Columns 13"), std::string::npos);
    testing::expectRasterShowsColour(testing::renderPdf(path, 2, 72, true, dir), colour, 0, 0.0);
    testing::expectRasterShowsBilevel(testing::renderPdf(path, 3, 72, false, dir), odd);

    // 6.2.2
    EXPECT_NE(qdf.find("/OutputIntents [\n    <<\n      /DestOutputProfile "), std::string::npos);
    EXPECT_NE(qdf.find("/S /GTS_PDFA1"), std::string::npos);
    EXPECT_NE(qdf.find("/OutputConditionIdentifier (sRGB IEC61966-2.1)"), std::string::npos);
    const std::size_t profileAt = pdf.find("<< /N 3\n");
    ASSERT_NE(profileAt, std::string::npos);
    const std::size_t dataAt = pdf.find("stream\n", profileAt) + 7;
    const std::string profile = pdf.substr(dataAt, pdf.find("\nendstream", dataAt) - dataAt);
    testing::writeBytesToFile(dir.file("p.icc"), profile);
    const CommandResult lab = run("printf '255 255 255\\n255 0 0\\n' | transicc -n -i " +
                                  quoted(dir.file("p.icc")) + " -o '*Lab'");
    ASSERT_EQ(lab.exitCode, 0) << lab.output;
    // sRGB white and red in Lab (D50): 100 0 0 and 54.29 80.82 69.89.
    double L = 0, a = 0, b = 0, rL = 0, ra = 0, rb = 0;
    ASSERT_EQ(std::sscanf(lab.output.substr(lab.output.find("\n100.") + 1).c_str(),
                          "%lf %lf %lf %lf %lf %lf", &L, &a, &b, &rL, &ra, &rb),
              6)
        << lab.output;
    EXPECT_NEAR(L, 100.0, 0.05);
    EXPECT_NEAR(a, 0.0, 0.1);
    EXPECT_NEAR(b, 0.0, 0.1);
    EXPECT_NEAR(rL, 54.29, 0.1);
    EXPECT_NEAR(ra, 80.82, 0.2);
    EXPECT_NEAR(rb, 69.89, 0.2);

    // 6.6.2.1, 6.6.2.3
    EXPECT_NE(qdf.find("/Metadata "), std::string::npos);
    const std::size_t metaAt = pdf.find("<< /Type /Metadata\n/Subtype /XML\n/Length ");
    ASSERT_NE(metaAt, std::string::npos);
    EXPECT_EQ(pdf.substr(metaAt, pdf.find(">>", metaAt) - metaAt).find("/Filter"),
              std::string::npos);
    const CommandResult meta = run("pdfinfo -meta " + quoted(path));
    ASSERT_EQ(meta.exitCode, 0) << meta.output;
    const std::string& xmp = meta.output;
    EXPECT_EQ(xmp.find("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"), 0u)
        << xmp;
    EXPECT_EQ(xmp.find("bytes="), std::string::npos);
    EXPECT_EQ(xmp.find("encoding="), std::string::npos);
    for (const char* want :
         {"<pdfaid:part>2</pdfaid:part>", "<pdfaid:conformance>B</pdfaid:conformance>",
          "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Title &lt;&amp;&gt; \xC3\xA9</rdf:li>",
          "<dc:creator><rdf:Seq><rdf:li>A. Author</rdf:li>",
          "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">Subject</rdf:li>",
          "<pdf:Keywords>k1 k2</pdf:Keywords>", "<xmp:CreatorTool>Leafrun 1.8 </xmp:CreatorTool>",
          "<pdf:Producer>(https://www.leafrun.org)</pdf:Producer>",
          "<xmp:CreateDate>2026-01-05T14:03:22</xmp:CreateDate>", "<?xpacket end=\"w\"?>"})
        EXPECT_NE(xmp.find(want), std::string::npos) << want;
    // The Info dictionary as poppler reads it says the same.
    const std::string info = testing::squeezed(run("pdfinfo -enc UTF-8 " + quoted(path)).output);
    EXPECT_NE(info.find("Title: Title <&> \xC3\xA9\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Author: A. Author\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Keywords: k1 k2\n"), std::string::npos) << info;
    EXPECT_NE(pdf.find("/CreationDate (D:20260105140322)"), std::string::npos);

    // 6.2.11
    if (withText) {
        EXPECT_NE(qdf.find("/FontFile2 "), std::string::npos);
        EXPECT_NE(qdf.find("/CIDToGIDMap "), std::string::npos);
        EXPECT_NE(qdf.find("/ToUnicode "), std::string::npos);
        const std::string fonts = testing::squeezed(run("pdffonts " + quoted(path)).output);
        EXPECT_NE(fonts.find("CID TrueType Identity-H yes no yes"), std::string::npos) << fonts;
        const std::string text = run("pdftotext " + quoted(path) + " -").output;
        EXPECT_EQ(text, "archival\n\n\farchival\n\n\farchival\n\n\f");
    }
}

TEST(PdfArchival, FileMeetsThePdfA2bClausesForImagePages) {
    expectPdfA2bClauses(false);
}

TEST(PdfArchival, FileMeetsThePdfA2bClausesForPagesWithText) {
    expectPdfA2bClauses(true);
}

// Two archival files of different content get different identifiers; the
// standard file has none.
TEST(PdfArchival, IdentifierDiffersByContentAndStandardFilesHaveNone) {
    const auto write = [](int width, bool archival) {
        TIOParamsVals record = smallerRecord(PdfCompressionSel::G4, 300, 200);
        record.PdfArchival = archival;
        auto doc = BeginPdf();
        AddPdfPage(*doc, testing::patternBilevel(width, 20), record);
        MemoryStream out;
        FinishPdf(std::move(doc), out, record, fixedClock());
        const std::string pdf(out.bytes().begin(), out.bytes().end());
        const std::size_t at = pdf.find("/ID [<");
        return at == std::string::npos ? std::string() : pdf.substr(at, 40);
    };
    EXPECT_FALSE(write(30, true).empty());
    EXPECT_NE(write(30, true), write(31, true));
    EXPECT_EQ(write(30, true), write(30, true));
    EXPECT_TRUE(write(30, false).empty());
}

// A title that is not UTF-8 goes into the Info dictionary as it is
// (PDFDocEncoding) and into the XMP as the same characters in UTF-8.
TEST(PdfArchival, TextThatIsNotUtf8MatchesInInfoAndXmp) {
    TempDir dir;
    TIOParamsVals record = smallerRecord(PdfCompressionSel::G4, 300, 200);
    record.PdfArchival = true;
    record.PdfTitle = "Caf\xE9";
    const std::string path = dir.file("t.pdf");
    ASSERT_TRUE(SavePdfPage(testing::patternBilevel(20, 10), record, path, fixedClock()));
    EXPECT_NE(run("pdfinfo -meta " + quoted(path)).output.find("Caf\xC3\xA9</rdf:li>"),
              std::string::npos);
    EXPECT_NE(testing::squeezed(run("pdfinfo -enc UTF-8 " + quoted(path)).output)
                  .find("Title: Caf\xC3\xA9\n"),
              std::string::npos);
}

} // namespace
} // namespace leafrun
