// Per-page output parameters, the paper table and output file names.

#include "writers/PageParams.h"

#include "writers/IOParams.h"

#include <gtest/gtest.h>

#include <string>

namespace leafrun {
namespace {

// Checks how PreparePageParams turns an OutputChoices and a bit depth into the compression, paper
// and text fields of a TIOParamsVals record, and how the name helpers build output paths. The
// record is both input and output: some fields are overwritten on every call, while others keep
// the caller's value in certain cases. Most checks run from tables of cases, and no state passes
// from one test to another.
struct CompressionCase {
    const char* name;
    bool compress;
    int bitDepth;
    std::uint8_t pdf, ps, tiff;
};
// Rows print as their names, not as bytes.
void PrintTo(const CompressionCase& row, std::ostream* os) {
    *os << row.name;
}

class Compression : public ::testing::TestWithParam<CompressionCase> {};

TEST_P(Compression, ChosenByBitDepth) {
    const CompressionCase& c = GetParam();
    OutputChoices choices;
    choices.CompressOutput = c.compress;
    TIOParamsVals record;
    record.PsCompression = 0; // kept when output is not compressed
    // 5 and 8 appear in no expected PDF or TIFF column, so a field that PreparePageParams failed
    // to set would show up in every row.
    record.PdfCompression = 5;
    record.TiffCompression = 8;
    PreparePageParams(choices, record, c.bitDepth);
    EXPECT_EQ(record.PdfCompression, c.pdf);
    EXPECT_EQ(record.PsCompression, c.ps);
    EXPECT_EQ(record.TiffCompression, c.tiff);
}

INSTANTIATE_TEST_SUITE_P(
    BitDepths, Compression,
    ::testing::Values(CompressionCase{"BilevelCompressed", true, 1, 2, 1, 4},
                      CompressionCase{"GreyCompressed", true, 8, 4, 3, 5},
                      CompressionCase{"ColourCompressed", true, 24, 4, 3, 5},
                      CompressionCase{"BilevelUncompressed", false, 1, 0, 0, 0},
                      CompressionCase{"ColourUncompressed", false, 24, 0, 0, 0}),
    [](const ::testing::TestParamInfo<CompressionCase>& row) {
        // GoogleTest needs these names to be unique and made of letters, digits and underscores,
        // so the rows' names must be too.
        return std::string(row.param.name);
    });

TEST(OutputPapers, TableInPoints) {
    // Sizes are in points, 72 to the inch: Ledger is 17 x 72 = 1224 by 11 x 72 = 792. A0 is four
    // times the A4 sides, 4 x 595 = 2380. OutputPaperIndex selects by position, so reordering the
    // table changes which paper a given index means.
    const auto& papers = OutputPapers();
    EXPECT_STREQ(papers[0].Name, "A0");
    EXPECT_EQ(papers[0].Width, 2380);
    EXPECT_EQ(papers[0].Height, 3368);
    EXPECT_EQ(papers[4].Width, 595);
    EXPECT_EQ(papers[4].Height, 842);
    EXPECT_STREQ(papers[7].Name, "B5");
    EXPECT_EQ(papers[7].Width, 501);
    EXPECT_EQ(papers[7].Height, 709);
    EXPECT_STREQ(papers[8].Name, "Letter (8.5\" x 11\")");
    EXPECT_STREQ(papers[10].Name, "Ledger (17\" x 11\")");
    EXPECT_EQ(papers[10].Width, 1224);
    EXPECT_EQ(papers[10].Height, 792);
    EXPECT_STREQ(papers[11].Name, "11\" x 17\"");
    EXPECT_EQ(papers[11].Width, 792);
    EXPECT_EQ(papers[11].Height, 1224);
}

TEST(PreparePageParams, PaperWithLandscapeSwap) {
    struct Case {
        int index;
        bool landscape;
        int width, height;
    };
    // Landscape swaps the two sides whatever their shape, so Ledger, already wide, becomes the
    // tall 792 x 1224.
    const Case cases[] = {
        {4, false, 595, 842},  {4, true, 842, 595},   {10, false, 1224, 792},
        {10, true, 792, 1224}, {11, true, 1224, 792}, {0, false, 2380, 3368},
        {99, false, 595, 842}, // outside the table: A4
    };
    for (const Case& c : cases) {
        OutputChoices choices;
        choices.OutputPaperIndex = c.index;
        choices.Landscape = c.landscape;
        // A fresh record for each case, so a size left by the previous one cannot satisfy the
        // check.
        TIOParamsVals record;
        PreparePageParams(choices, record, 24);
        EXPECT_EQ(record.PdfPaperWidth, c.width) << c.index << " " << c.landscape;
        EXPECT_EQ(record.PdfPaperHeight, c.height) << c.index << " " << c.landscape;
        EXPECT_EQ(record.PsPaperWidth, c.width);
        EXPECT_EQ(record.PsPaperHeight, c.height);
    }
}

TEST(PreparePageParams, CreatorAndInformationTexts) {
    OutputChoices choices;
    choices.PdfInfo = {"The title", "An author", "A subject", "k1, k2"};
    TIOParamsVals record;
    PreparePageParams(choices, record, 1);
    // CreatorText ends in a space and the Exif text adds another before the producer, hence the
    // two spaces there. A new version number has to be changed in all three literals.
    EXPECT_EQ(CreatorText(), "Leafrun 1.8 ");
    EXPECT_EQ(record.PdfCreator, "Leafrun 1.8 ");
    EXPECT_EQ(record.PdfProducer, ProducerText());
    EXPECT_EQ(ProducerText().front(), '(');
    EXPECT_EQ(ProducerText().back(), ')');
    EXPECT_EQ(record.ExifSoftware, "Leafrun 1.8  " + ProducerText());
    EXPECT_EQ(record.PdfTitle, "The title");
    EXPECT_EQ(record.PdfAuthor, "An author");
    EXPECT_EQ(record.PdfSubject, "A subject");
    EXPECT_EQ(record.PdfKeywords, "k1, k2");

    // The same record is used again, so the empty strings show that old texts are cleared, not
    // just left unset. ExifSoftware is the exception and keeps the caller's value. An empty title
    // stays empty for PDF but becomes "No Title" for PostScript.
    choices.WriteCreatorInfo = false;
    choices.PdfInfo = {};
    record.ExifSoftware = "scanner software";
    PreparePageParams(choices, record, 1);
    EXPECT_EQ(record.PdfCreator, "");
    EXPECT_EQ(record.PdfProducer, "");
    EXPECT_EQ(record.ExifSoftware, "scanner software");
    EXPECT_EQ(record.PdfTitle, "");
    EXPECT_EQ(record.PsTitle, "No Title");
}

TEST(OutputNames, WithFormatExtension) {
    struct Case {
        const char* name;
        int format;
        const char* expected;
    };
    // Only the part after the last dot of the file name is replaced: ".v2" survives, and the dot
    // in "/docs.old" does not count. An empty name stays empty, while ".pdf" is all extension and
    // becomes ".ps".
    const Case cases[] = {
        {"", FormatPdf, ""},
        {"report", FormatPdf, "report.pdf"},
        {"report.pdf", FormatPs, "report.ps"},
        {"/docs/report.v2.tif", FormatPdf, "/docs/report.v2.pdf"},
        {"/docs.old/report", FormatTiff, "/docs.old/report.tif"},
        {".pdf", FormatPs, ".ps"},
        {"session", FormatSession, "session.sis"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WithFormatExtension(c.name, c.format), c.expected) << c.name;
}

TEST(OutputNames, ValidCombinedName) {
    EXPECT_FALSE(IsValidOutputName(""));
    // An extension with no base name is refused here, although WithFormatExtension accepts it.
    EXPECT_FALSE(IsValidOutputName(".pdf"));
    EXPECT_TRUE(IsValidOutputName("a.pdf"));
    EXPECT_TRUE(IsValidOutputName("/tmp/out/a.pdf"));
}

TEST(OutputNames, PerPageFileNames) {
    // The old extension is dropped, then separator, page number and new extension are appended.
    // The number is used as passed, from 0 and without padding, so page 12 sorts before page 2 by
    // name.
    EXPECT_EQ(IndividualFileName("/docs/Report.pdf", "_Pg_", 0, FormatPdf),
              "/docs/Report_Pg_0.pdf");
    EXPECT_EQ(IndividualFileName("/docs/Report.pdf", "_Pg_", 12, FormatPdf),
              "/docs/Report_Pg_12.pdf");
    // Unlike WithFormatExtension, an empty base name still yields a file name.
    EXPECT_EQ(IndividualFileName("", "_Pg_", 1, FormatPdf), "_Pg_1.pdf");
    EXPECT_EQ(IndividualFileName("Report.ps", "", 3, FormatPs), "Report3.ps");
    EXPECT_EQ(IndividualFileName("/a.b/scan", "-", 0, FormatTiff), "/a.b/scan-0.tif");
}

} // namespace
} // namespace leafrun
