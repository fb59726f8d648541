// leafrun-convert run as a program: exit codes, messages, the files it
// leaves, and its output checked with qpdf, poppler, Ghostscript and libtiff.

#include "writers/JpegData.h"
#include "writers/tiff/TiffWriter.h"

#include "tests/common/Files.h"
#include "tests/common/OutputCheck.h"
#include "tests/common/TiffFacts.h"
#include "tests/common/UnwrittenFifo.h"
#include "tests/tools/ConvertRun.h"

#include <QImage>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

namespace leafrun {
namespace {

using testing::CommandResult;
using testing::convert;
using testing::filesIn;
using testing::quoted;
using testing::TempDir;

void writePbm(const std::string& path, const TIEBitmap& page) {
    // PBM: 1 = black, the page: 0 = black.
    std::string bytes =
        "P4\n" + std::to_string(page.width()) + " " + std::to_string(page.height()) + "\n";
    // Rows are whole bytes in PBM: 595 pixels take 75 bytes, and the last 5 bits are padding whose
    // value does not matter.
    for (int y = 0; y < page.height(); ++y)
        for (std::size_t i = 0; i < page.usedRowBytes(); ++i)
            bytes += static_cast<char>(~page.scanline(y)[i]);
    testing::writeBytesToFile(path, bytes);
}

void writePpm(const std::string& path, const TIEBitmap& page) {
    std::string bytes =
        "P6\n" + std::to_string(page.width()) + " " + std::to_string(page.height()) + "\n255\n";
    // The bitmap keeps each pixel as blue, green, red, so c runs from 2 down to 0 to give PPM its
    // red, green, blue.
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            for (int c = 2; c >= 0; --c)
                bytes += static_cast<char>(page.scanline(y)[3 * x + c]);
    testing::writeBytesToFile(path, bytes);
}

void writeJpeg(const std::string& path, const TIEBitmap& page) {
    const std::vector<std::uint8_t> jpeg = encodeJpegData(page, TIOParamsVals());
    testing::writeBytesToFile(path, std::string(jpeg.begin(), jpeg.end()));
}

// An opaque blue image whose top row is fully transparent. That row carries red, which would show
// if the alpha channel were ignored.
void writePng(const std::string& path, int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(qRgba(0, 0, 255, 255));
    for (int x = 0; x < w; ++x)
        image.setPixel(x, 0, qRgba(255, 0, 0, 0)); // transparent: white paper
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
}

// A two-page TIFF: bilevel and colour.
void writeTiff(const std::string& path) {
    // Each page has its own parameters. The sizes 64 x 48 and 30 x 20 occur in no other input, so
    // the PDF test can recognise these pages in the image list.
    testing::MemoryPages pages;
    TIOParamsVals bilevel;
    bilevel.BitsPerSample = 1;
    bilevel.SamplesPerPixel = 1;
    bilevel.TiffCompression = TiffCompressionSel::G4;
    pages.add(testing::patternBilevel(64, 48), bilevel);
    pages.add(testing::patternColour(30, 20), TIOParamsVals());
    WriterProgress progress;
    ASSERT_TRUE(SaveTiffDocument(pages, path, progress));
}

// Gives each test a fresh folder with one input of every kind. A test that adds input files of its
// own must take `inputs` again afterwards, or added() reports them as output.
class ConvertTool : public ::testing::Test {
protected:
    void SetUp() override {
        writePbm(dir.file("bw.pbm"), testing::patternBilevel(595, 300));
        writePpm(dir.file("colour.ppm"), testing::patternColour(40, 30, true));
        writeJpeg(dir.file("photo.jpg"), testing::patternColour(50, 40, true));
        writePng(dir.file("logo.png"), 20, 10);
        writeTiff(dir.file("two.tif"));
        // Must come after the last input is written.
        inputs = filesIn(dir.path());
    }

    // Files the run added to the folder.
    std::set<std::string> added() const {
        // set_difference needs both ranges sorted, which std::set provides. Only names are
        // compared: a file that the run overwrote does not appear, so its content has to be
        // checked separately.
        std::set<std::string> now = filesIn(dir.path());
        std::set<std::string> result;
        std::set_difference(now.begin(), now.end(), inputs.begin(), inputs.end(),
                            std::inserter(result, result.end()));
        return result;
    }

    TempDir dir;
    std::set<std::string> inputs;
};

TEST_F(ConvertTool, HelpDocumentsTheOptions) {
    const CommandResult r = convert("--help", dir);
    EXPECT_EQ(r.exitCode, 0);
    for (const char* option :
         {"-o, --output", "-f, --format", "-p, --paper", "--landscape", "--no-compress",
          "--individual", "--suffix", "--title", "--force", "--bilevel SCHEME", "--smaller",
          "--pdfa", "--skip-blank", "--ocr LANGS"})
        EXPECT_NE(r.output.find(option), std::string::npos) << option;
}

TEST_F(ConvertTool, UsageErrorsExitTwoAndWriteNothing) {
    // Each row breaks one rule, such as no input, no output name, an unknown option, format, paper
    // or scheme, or a value given to a switch that takes none.
    const char* cases[] = {
        "",
        "bw.pbm",
        "-o out.pdf",
        "-o out.pdf --bogus bw.pbm",
        "-f doc -o out bw.pbm",
        "-p A9 -o out.pdf bw.pbm",
        "-o .pdf bw.pbm",
        "-o out.pdf --landscape=yes bw.pbm",
        "bw.pbm -o",
        "--bilevel jbig3 -o out.pdf bw.pbm",
        "-o out.pdf --smaller=yes bw.pbm",
    };
    for (const char* args : cases) {
        const CommandResult r = convert(args, dir);
        // 2 is for a wrong command line; input that cannot be read gives 1.
        EXPECT_EQ(r.exitCode, 2) << args << "\n" << r.output;
        EXPECT_NE(r.output.find("leafrun-convert: "), std::string::npos) << args;
    }
    // Run once more for its wording, since the loop only looks for the program's name.
    EXPECT_NE(convert("-o .pdf bw.pbm", dir).output.find("'.pdf' is not a valid file name."),
              std::string::npos);
    // Checked once after all the runs, as each of them had to leave nothing behind.
    EXPECT_TRUE(added().empty());
}

TEST_F(ConvertTool, BadInputExitsOneNamingTheFileAndLeavesNoOutput) {
    // Has the name that the PDF runs below write to, so a failed run could destroy it.
    testing::writeBytesToFile(dir.file("out.pdf"), "previous output");
    testing::writeBytesToFile(dir.file("notes.png"), "just some text");
    std::string png = testing::readText(dir.file("logo.png"));
    // Half of a real PNG: the beginning is still valid, so the damage shows only while reading on.
    testing::writeBytesToFile(dir.file("cut.png"), png.substr(0, png.size() / 2));
    std::string tiff = testing::readText(dir.file("two.tif"));
    // The first 8 bytes, the TIFF header, stay intact, and what follows up to byte 400 is
    // overwritten. The minimum keeps the range inside a shorter file.
    std::fill(tiff.begin() + 8, tiff.begin() + std::min<std::size_t>(tiff.size(), 400), '\xAB');
    testing::writeBytesToFile(dir.file("broken.tif"), tiff.substr(0, 600));
    // The previous output and the damaged files now count as inputs.
    inputs = filesIn(dir.path());

    const char* badFiles[] = {"missing.pbm", "notes.png", "cut.png", "broken.tif"};
    for (const char* bad : badFiles) {
        for (const char* format : {"pdf", "ps", "tif"}) {
            // The good bw.pbm comes first, so the run fails with one page already accepted.
            const CommandResult r =
                convert(std::string("-f ") + format + " -o out bw.pbm " + bad, dir);
            EXPECT_EQ(r.exitCode, 1) << bad << " " << format << "\n" << r.output;
            EXPECT_NE(r.output.find(std::string("'") + bad + "'"), std::string::npos) << r.output;
            EXPECT_TRUE(added().empty()) << bad << " " << format;
        }
        // Per-page output: pages before the bad one stay, each complete.
        const CommandResult r = convert(std::string("--individual -o out bw.pbm ") + bad, dir);
        EXPECT_EQ(r.exitCode, 1) << r.output;
        // The loop accepts no file at all, or the complete first page. Any other name fails.
        for (const std::string& name : added()) {
            EXPECT_EQ(name, "out_Pg_0.pdf");
            testing::expectQpdfCheck(dir.file(name));
            // Clears the folder for the next bad file, whose runs expect added() to be empty.
            std::filesystem::remove(dir.file(name));
        }
    }
    // added() cannot see this file being overwritten, hence the look at its content.
    EXPECT_EQ(testing::readText(dir.file("out.pdf")), "previous output");
}

// A named pipe as input, with no program writing to it: refused at once for
// what it is (`timeout` ends a run that waits for a writer).
TEST_F(ConvertTool, NamedPipeInputIsNotARegularFile) {
    testing::UnwrittenFifo fifo(dir.file("pipe.png"));
    // The pipe itself is an input, not something the run left.
    inputs = filesIn(dir.path());
    const CommandResult r =
        testing::run("cd " + quoted(dir.path().string()) + " && timeout 60 " +
                     quoted(testing::kConvertTool) + " -o out bw.pbm pipe.png </dev/null");
    // A run that waited for a writer would end with 124 from `timeout` instead.
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("'pipe.png': it is a named pipe, not a regular file"),
              std::string::npos)
        << r.output;
    EXPECT_TRUE(added().empty());
}

TEST_F(ConvertTool, PdfOfEveryInputKindWithPaperAndInformation) {
    const CommandResult r = convert("-p Letter --landscape --title 'A (title)' --author Me "
                                    "-o result.pdf bw.pbm colour.ppm photo.jpg logo.png two.tif",
                                    dir);
    // Everything below reads the file, so there is no point in going on without it.
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(added(), std::set<std::string>{"result.pdf"});
    const std::string pdf = dir.file("result.pdf");
    testing::expectQpdfCheck(pdf);

    const std::string info =
        testing::squeezed(testing::run("pdfinfo -f 1 -l 6 " + quoted(pdf)).output);
    EXPECT_NE(info.find("Title: A (title)\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Author: Me\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Creator: Leafrun 1.8"), std::string::npos) << info;
    // Four files of one page each and the TIFF with two.
    EXPECT_NE(info.find("Pages: 6\n"), std::string::npos) << info;
    // Letter is 612 x 792 points, turned by --landscape. The last page stands for the paper being
    // applied to the TIFF's pages too.
    EXPECT_NE(info.find("Page 6 size: 792 x 612 pts"), std::string::npos) << info;

    const std::string list =
        testing::squeezed(testing::run("pdfimages -list " + quoted(pdf)).output);
    // The words are the type, width, height, colour, components, bits and encoding columns of
    // pdfimages. Bilevel pages stay at one bit as ccitt, and colour pages become jpeg, the PNG
    // included.
    EXPECT_NE(list.find("image 595 300 gray 1 1 ccitt"), std::string::npos) << list;
    EXPECT_NE(list.find("image 40 30 rgb 3 8 jpeg"), std::string::npos) << list;
    EXPECT_NE(list.find("image 50 40 rgb 3 8 jpeg"), std::string::npos) << list;
    EXPECT_NE(list.find("image 20 10 rgb 3 8 jpeg"), std::string::npos) << list;
    EXPECT_NE(list.find("image 64 48 gray 1 1 ccitt"), std::string::npos) << list;
    EXPECT_NE(list.find("image 30 20 rgb 3 8 jpeg"), std::string::npos) << list;
}

TEST_F(ConvertTool, BilevelPageComesOutPixelForPixel) {
    // 595 pixels wide on A4: one point per pixel.
    ASSERT_EQ(convert("-o a4.pdf bw.pbm", dir).exitCode, 0);
    // At 72 dpi one point is one pixel. A4 is 595 x 842 points after rounding, so the 595 pixel
    // wide page is drawn without scaling and can be compared pixel by pixel.
    const testing::Raster shown = testing::renderPdf(dir.file("a4.pdf"), 1, 72, false, dir);
    EXPECT_EQ(shown.width, 595);
    EXPECT_EQ(shown.height, 842);
    testing::expectRasterShowsBilevel(shown, testing::patternBilevel(595, 300));

    // Without compression pdfimages names the encoding "image" instead of ccitt.
    ASSERT_EQ(convert("--no-compress -o plain.pdf bw.pbm", dir).exitCode, 0);
    EXPECT_NE(
        testing::squeezed(testing::run("pdfimages -list " + quoted(dir.file("plain.pdf"))).output)
            .find("image 595 300 gray 1 1 image"),
        std::string::npos);
}

TEST_F(ConvertTool, SkipBlankLeavesOutBlankPagesAndSaysWhich) {
    // A white sheet with a punch hole in its margin and a speck of dust.
    TIEBitmap white(400, 560, leafrun::TIEPixelFormat::ie24RGB);
    for (int y = 0; y < 560; ++y)
        for (int x = 0; x < 400; ++x) {
            // A disc of radius 10 around (20, 280), near the left edge.
            const bool hole = (x - 20) * (x - 20) + (y - 280) * (y - 280) < 100;
            // The dust is the single pixel at (200, 200). The paper is 0xF8F8F8 rather than pure
            // white, so a page need not be perfectly white to count as blank.
            white.setPixelRgb(x, y, hole || (x == 200 && y == 200) ? 0 : 0xF8F8F8u);
        }
    writePpm(dir.file("white.ppm"), white);

    // The blank sheet stands between two printed ones. The message counts input pages from 1, so
    // it is page 2.
    const CommandResult r = convert("--skip-blank -o out.pdf bw.pbm white.ppm bw.pbm", dir);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("left out blank page 2: white.ppm"), std::string::npos) << r.output;
    // This output is searched as pdfinfo prints it, so the run of spaces after the colon has to
    // match.
    EXPECT_NE(
        testing::run("pdfinfo " + quoted(dir.file("out.pdf"))).output.find("Pages:           2"),
        std::string::npos);
    // Without the option the blank page stays.
    ASSERT_EQ(convert("-o all.pdf bw.pbm white.ppm bw.pbm", dir).exitCode, 0);
    EXPECT_NE(
        testing::run("pdfinfo " + quoted(dir.file("all.pdf"))).output.find("Pages:           3"),
        std::string::npos);
    // Nothing but blank pages: nothing to write.
    const CommandResult none = convert("--skip-blank -o none.pdf white.ppm", dir);
    // Skipping every page is a failure, not an empty document.
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.output.find("every page is blank"), std::string::npos) << none.output;
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.pdf")));
}

TEST_F(ConvertTool, PostScriptAndTiffOutputs) {
    const CommandResult ps = convert("-o doc.ps bw.pbm photo.jpg two.tif", dir);
    ASSERT_EQ(ps.exitCode, 0) << ps.output;
    // One page each from bw.pbm and photo.jpg and two from two.tif.
    EXPECT_EQ(testing::ghostscriptPageCount(dir.file("doc.ps")), 4);
    const std::string text = testing::readText(dir.file("doc.ps"));
    // The spaces after the count and the CR LF are part of the expected bytes.
    EXPECT_NE(text.find("%%Pages: 4     \r\n"), std::string::npos);
    EXPECT_NE(text.find("/DCTDecode filter"), std::string::npos);

    // The format follows -f; the extension is made to match.
    const CommandResult tif = convert("-f tif -o doc.pdf bw.pbm colour.ppm two.tif", dir);
    ASSERT_EQ(tif.exitCode, 0) << tif.output;
    // "-o doc.pdf" with "-f tif" gives doc.tif, with 1 + 1 + 2 pages.
    EXPECT_EQ(testing::tiffPageCount(dir.file("doc.tif")), 4);
    EXPECT_FALSE(std::filesystem::exists(dir.file("doc.pdf")));
}

TEST_F(ConvertTool, IndividualFilesAreNamedByPage) {
    // The test makes the folder itself, and only the page files should appear in it.
    std::filesystem::create_directories(dir.path() / "out");
    const CommandResult r =
        convert("--individual --suffix _p -f ps -o out/Report.pdf bw.pbm two.tif", dir);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The suffix replaces the usual _Pg_, the number counts from 0 across all inputs, and .pdf
    // gives way to .ps. One page and two pages make p0 to p2.
    EXPECT_EQ(filesIn(dir.path() / "out"),
              (std::set<std::string>{"Report_p0.ps", "Report_p1.ps", "Report_p2.ps"}));
    EXPECT_EQ(testing::ghostscriptPageCount(dir.file("out/Report_p2.ps")), 1);

    // The quotes carry an empty name through the shell. What remains is the usual suffix, the
    // number and the extension.
    ASSERT_EQ(convert("--individual -o '' colour.ppm", dir).exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(dir.file("_Pg_0.pdf")));
}

// The bilevel scheme and the smaller forms reach the combined file and the
// per-page files alike; Group 4 stays the default.
TEST_F(ConvertTool, BilevelSchemeAndSmallerFiles) {
    // Lists the images of a PDF in the folder, so that each check can look for colour, components,
    // bits and encoding.
    const auto encodings = [this](const std::string& file) {
        return testing::squeezed(testing::run("pdfimages -list " + quoted(dir.file(file))).output);
    };
    ASSERT_EQ(convert("-o g4.pdf bw.pbm", dir).exitCode, 0);
    EXPECT_NE(encodings("g4.pdf").find("gray 1 1 ccitt"), std::string::npos);
    ASSERT_EQ(convert("--bilevel g4 -o g4b.pdf bw.pbm", dir).exitCode, 0);
    EXPECT_NE(encodings("g4b.pdf").find("gray 1 1 ccitt"), std::string::npos);
    // The scheme is accepted in capitals. It concerns only the bilevel page; the photo stays jpeg.
    ASSERT_EQ(convert("--bilevel JBIG2 -o jb.pdf bw.pbm photo.jpg", dir).exitCode, 0);
    EXPECT_NE(encodings("jb.pdf").find("gray 1 1 jbig2"), std::string::npos);
    EXPECT_NE(encodings("jb.pdf").find("rgb 3 8 jpeg"), std::string::npos);
    testing::expectQpdfCheck(dir.file("jb.pdf"));
    // JBIG2 has to give back the same pixels as the source page.
    testing::expectRasterShowsBilevel(testing::renderPdf(dir.file("jb.pdf"), 1, 72, false, dir),
                                      testing::patternBilevel(595, 300));

    // A scheme that is named wins over --smaller, which by itself chooses JBIG2 as the next runs
    // show.
    ASSERT_EQ(convert("--smaller --bilevel g4 -o sg4.pdf bw.pbm", dir).exitCode, 0);
    EXPECT_NE(encodings("sg4.pdf").find("gray 1 1 ccitt"), std::string::npos);
    // This writes s_Pg_0.pdf, so the combined s.pdf of the next run does not collide with it.
    ASSERT_EQ(convert("--smaller --individual -o s.pdf bw.pbm", dir).exitCode, 0);
    EXPECT_NE(encodings("s_Pg_0.pdf").find("gray 1 1 jbig2"), std::string::npos);
    ASSERT_EQ(convert("--smaller -o s.pdf bw.pbm logo.png", dir).exitCode, 0);
    EXPECT_NE(encodings("s.pdf").find("gray 1 1 jbig2"), std::string::npos);
    // Checks that the option reaches page files; the conformance level is read from the metadata
    // that pdfinfo prints.
    ASSERT_EQ(convert("--pdfa --individual -o a.pdf bw.pbm", dir).exitCode, 0);
    EXPECT_NE(testing::run("pdfinfo -meta " + quoted(dir.file("a_Pg_0.pdf")))
                  .output.find("<pdfaid:conformance>B</pdfaid:conformance>"),
              std::string::npos);
    // A PDF made without --pdfa has no such entry.
    EXPECT_EQ(testing::readText(dir.file("g4.pdf")).find("/Metadata"), std::string::npos);
    // The comma operator creates std.pdf from the same inputs before its size is taken. The exit
    // code is dropped, but if the file is missing, file_size throws and the test fails.
    EXPECT_LT(std::filesystem::file_size(dir.file("s.pdf")),
              (convert("-o std.pdf bw.pbm logo.png", dir),
               std::filesystem::file_size(dir.file("std.pdf"))));
}

} // namespace
} // namespace leafrun
