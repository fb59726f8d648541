/*
 * Turns the output choices into one page's parameter record and builds output file names.
 * PreparePageParams overwrites most of a caller-owned record from the choices, taking paper sizes
 * and creator texts from the constant tables and strings here. The naming functions all go through
 * ChangeFileExt, which relies on one rule for where an extension begins. Apart from constants
 * built on first use there is no shared state, so the functions need no call order.
 */
#include "writers/PageParams.h"

#include "writers/IOParams.h"

#include <utility>

#ifndef LEAFRUN_MAKER_WEB_ADDRESS
// A build may define this macro beforehand to put another address into ProducerText.
#define LEAFRUN_MAKER_WEB_ADDRESS "https://www.leafrun.org"
#endif

namespace leafrun {

const std::array<OutputPaper, OutputPaperCount>& OutputPapers() {
    // The position in this list is the meaning of OutputPaperIndex, and DefaultOutputPaperIndex
    // must keep pointing at A4, so inserting or reordering entries changes what existing indexes
    // select.
    static const std::array<OutputPaper, OutputPaperCount> papers = {{
        {"A0", 2380, 3368},
        {"A1", 1684, 2380},
        {"A2", 1190, 1684},
        {"A3", 842, 1190},
        {"A4", 595, 842},
        {"A5", 421, 595},
        {"A6", 297, 421},
        {"B5", 501, 709},
        {"Letter (8.5\" x 11\")", 612, 792},
        {"Legal (8.5\" x 14\")", 612, 1008},
        {"Ledger (17\" x 11\")", 1224, 792},
        {"11\" x 17\"", 792, 1224},
    }};
    return papers;
}

std::string_view FormatExtension(int outputFormat) {
    switch (outputFormat) {
    case FormatPdf:
        return ".pdf";
    case FormatPs:
        return ".ps";
    case FormatTiff:
        return ".tif";
    case FormatSession:
        return ".sis";
    default:
        return {};
    }
}

const std::string& CreatorText() {
    static const std::string text = LEAFRUN_CREATOR_TEXT;
    return text;
}

const std::string& ProducerText() {
    static const std::string text = std::string("(") + LEAFRUN_MAKER_WEB_ADDRESS + ")";
    return text;
}

void PreparePageParams(const OutputChoices& choices, TIOParamsVals& record, int bitDepth) {
    if (choices.PdfText && choices.OutputFormat == FormatPdf)
        record.PdfText = choices.PdfText;
    if (choices.CompressOutput) {
        // The three formats number their compression separately, so one choice sets three
        // different selectors. Any depth other than 1 takes the second set.
        if (bitDepth == 1) {
            record.PdfCompression = 2;
            record.PsCompression = 1;
            record.TiffCompression = 4;
        } else {
            record.PdfCompression = 4;
            record.PsCompression = 3;
            record.TiffCompression = 5;
        }
    } else {
        // PostScript has no uncompressed form; its selector stays as it is.
        record.PdfCompression = 0;
        record.TiffCompression = 0;
    }

    int index = choices.OutputPaperIndex;
    // Checked while still signed: -1 cast to size_t would become a huge index. Both -1 and 12 end
    // up as 4.
    if (index < 0 || index >= OutputPaperCount)
        index = DefaultOutputPaperIndex;
    int width = OutputPapers()[static_cast<std::size_t>(index)].Width;
    int height = OutputPapers()[static_cast<std::size_t>(index)].Height;
    // This swaps the sides rather than forcing the wider one across: A4 becomes 842 x 595, but
    // Ledger, listed as 1224 x 792, becomes 792 x 1224.
    if (choices.Landscape)
        std::swap(width, height);
    record.PdfPaperWidth = width;
    record.PdfPaperHeight = height;
    record.PsPaperWidth = width;
    record.PsPaperHeight = height;

    if (choices.WriteCreatorInfo) {
        record.PdfCreator = CreatorText();
        record.PdfProducer = ProducerText();
        record.ExifSoftware = CreatorText() + " " + ProducerText();
    } else {
        record.PdfCreator.clear();
        record.PdfProducer.clear();
    }

    record.PdfTitle = choices.PdfInfo.Title;
    record.PdfAuthor = choices.PdfInfo.Author;
    record.PdfSubject = choices.PdfInfo.Subject;
    record.PdfKeywords = choices.PdfInfo.Keywords;

    using Scheme = OutputChoices::BilevelScheme;
    // An explicit scheme beats Smaller: G4 with Smaller set gives false, while Default with
    // Smaller set gives true.
    record.PdfBilevelJbig2 =
        choices.Bilevel == Scheme::Jbig2 || (choices.Bilevel == Scheme::Default && choices.Smaller);
    record.GreyAsGrey = choices.Smaller;
    record.PdfFlateWhenSmaller = choices.Smaller;
    record.PdfArchival = choices.Archival;
}

namespace {

// Position of the extension's dot, or npos; a dot before the last '/' does
// not count.
std::size_t extensionDot(const std::string& name) {
    // Searching for both characters at once finds whichever comes last. In "/docs.v2/Report" that
    // is the slash at 8, so the dot in the directory is not taken for an extension.
    const std::size_t dot = name.find_last_of("./");
    if (dot == std::string::npos || name[dot] != '.')
        return std::string::npos;
    return dot;
}

} // namespace

std::string ChangeFileExt(const std::string& name, std::string_view ext) {
    const std::size_t dot = extensionDot(name);
    std::string result = dot == std::string::npos ? name : name.substr(0, dot);
    result += ext;
    return result;
}

std::string WithFormatExtension(const std::string& name, int outputFormat) {
    if (name.empty())
        return name;
    // An unknown format has an empty extension, so "Report.pdf" becomes "Report".
    return ChangeFileExt(name, FormatExtension(outputFormat));
}

bool IsValidOutputName(const std::string& name) {
    // The "." stands in for the extension, so a bare ".pdf" reduces to exactly "." and is
    // rejected, while "a.pdf" gives "a." and passes.
    return !name.empty() && ChangeFileExt(name, ".") != ".";
}

std::string IndividualFileName(const std::string& outputName, const std::string& pageSuffix, int n,
                               int outputFormat) {
    const std::size_t slash = outputName.find_last_of('/');
    const std::string directory =
        slash == std::string::npos ? std::string() : outputName.substr(0, slash + 1);
    const std::string fileName =
        slash == std::string::npos ? outputName : outputName.substr(slash + 1);
    // Only the last extension goes: "a.b.pdf" keeps "a.b" as its base name.
    const std::string baseName = ChangeFileExt(fileName, "");
    return directory + baseName + pageSuffix + std::to_string(n) +
           std::string(FormatExtension(outputFormat));
}

} // namespace leafrun
