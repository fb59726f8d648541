// leafrun-convert --ocr: searchable PDF files from TIFF page files, the
// pages without text named, and the option's usage errors.

#include "tests/common/TextPages.h"
#include "tests/tools/ConvertRun.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace leafrun {
namespace {

using testing::CommandResult;
using testing::convert;
using testing::quoted;
using testing::TempDir;

testing::TextPageSpec pageOfText(const std::string& line1, const std::string& line2) {
    testing::TextPageSpec spec;
    spec.WidthInches = 4.5;
    spec.HeightInches = 1.4;
    spec.SkewDegrees = 0.4;
    spec.Lines = {{"Times-Roman", 13, line1}, {"Helvetica", 11, line2}};
    return spec;
}

class ConvertOcr : public ::testing::Test {
protected:
    void SetUp() override {
        testing::renderTextPage(first, 200, "tiffg4", dir.file("first.tif"), dir);
        testing::renderTextPage(second, 200, "tiff24nc", dir.file("second.tif"), dir);
        testing::TextPageSpec blank = first;
        blank.Lines.clear();
        testing::renderTextPage(blank, 200, "tiffg4", dir.file("blank.tif"), dir);
    }

    const testing::TextPageSpec first =
        pageOfText("Quarterly report of the garden club.", "Seven members planted tulips.");
    const testing::TextPageSpec second =
        pageOfText("Minutes of the meeting on Tuesday.", "The budget for 2027 was approved.");
    TempDir dir;
};

// Every page with text gets it, a blank page none, and the blank page is
// named on the standard error; the file is complete either way.
TEST_F(ConvertOcr, WritesSearchablePdfAndNamesPagesWithoutText) {
    const CommandResult r = convert("--ocr eng -o out.pdf first.tif blank.tif second.tif", dir);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("no text on page 2 (blank.tif)"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("page 1 "), std::string::npos) << r.output;
    const std::string pdf = dir.file("out.pdf");
    testing::expectQpdfCheck(pdf);
    EXPECT_LT(testing::characterErrorRate(testing::textPageText(first), testing::pdfText(pdf, 1)),
              0.02)
        << testing::pdfText(pdf, 1);
    EXPECT_EQ(testing::normalisedText(testing::pdfText(pdf, 2)), "");
    EXPECT_LT(testing::characterErrorRate(testing::textPageText(second), testing::pdfText(pdf, 3)),
              0.02)
        << testing::pdfText(pdf, 3);
}

// One file per page, archival and small: each has its own page's text.
TEST_F(ConvertOcr, IndividualArchivalFilesGetTheirText) {
    const CommandResult r = convert(
        "--ocr eng+deu --individual --pdfa --smaller -o page.pdf first.tif second.tif", dir);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const auto& [file, spec] :
         {std::pair{"page_Pg_0.pdf", &first}, std::pair{"page_Pg_1.pdf", &second}}) {
        SCOPED_TRACE(file);
        testing::expectQpdfCheck(dir.file(file));
        const std::string text = testing::pdfText(dir.file(file));
        EXPECT_LT(testing::characterErrorRate(testing::textPageText(*spec), text), 0.02) << text;
    }
}

// A language that is not installed, or --ocr where it has no meaning, is a
// usage error; damaged data an error that names it. No file either way.
TEST_F(ConvertOcr, BadLanguagesAndFormatsAreErrors) {
    const std::filesystem::path damaged = dir.path() / "damaged";
    std::filesystem::create_directories(damaged);
    testing::writeBytesToFile((damaged / "eng.traineddata").string(), std::string(5000, 'x'));
    struct Case {
        const char* name;
        std::string args;
        std::string before;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {"missing language", "--ocr xyz", "", 2,
         "not installed (Debian package tesseract-ocr-xyz)"},
        {"one of two missing", "--ocr eng+qqq", "", 2, "tesseract-ocr-qqq"},
        {"empty code", "--ocr eng+", "", 2, "empty language code"},
        {"no value", "--ocr=", "", 2, "empty language code"},
        {"PostScript", "-f ps --ocr eng", "", 2, "searchable PDF files only"},
        {"damaged data", "--ocr eng", "TESSDATA_PREFIX=" + quoted(damaged.string()) + " ", 1,
         "is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandResult r = convert(c.args + " -o bad.pdf first.tif", dir, c.before);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_FALSE(std::filesystem::exists(dir.file("bad.pdf")));
        EXPECT_FALSE(std::filesystem::exists(dir.file("bad.ps")));
    }
}

} // namespace
} // namespace leafrun
