#pragma once
// Output choices of the wizard's last page and the pure functions that turn
// them into per-page output parameters and output file names. No Qt: the
// wizard, the command-line converter and the tests call the same code.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace leafrun {

class PageTextSource; // writers/PageText.h
struct TIOParamsVals;
} // namespace leafrun

namespace leafrun {

// OutputFormat values.
enum : int { FormatPdf = 0, FormatPs = 1, FormatTiff = 2, FormatSession = 3 };

struct OutputPaper {
    const char* Name;
    int Width;  // points
    int Height; // points
};

inline constexpr int OutputPaperCount = 12;
inline constexpr int DefaultOutputPaperIndex = 4; // A4

// The twelve output paper sizes in points, portrait as listed (Ledger is the
// one entry wider than high).
const std::array<OutputPaper, OutputPaperCount>& OutputPapers();

// ".pdf", ".ps", ".tif" or ".sis"; empty for an unknown format.
std::string_view FormatExtension(int outputFormat);

// The PDF information texts (Title, Author, Subject, Keywords).
struct PdfInfoTexts {
    std::string Title;
    std::string Author;
    std::string Subject;
    std::string Keywords;
};

// The engine's output choices that decide a page's parameters.
struct OutputChoices {
    int OutputFormat = FormatPdf;
    bool CompressOutput = true;
    int OutputPaperIndex = DefaultOutputPaperIndex;
    bool Landscape = false;
    bool WriteCreatorInfo = true;
    PdfInfoTexts PdfInfo;
    // "Smaller": JBIG2 for black-and-white, grey as grey, Flate where it
    // wins. Bilevel, when not Default, chooses the bilevel scheme whatever
    // Smaller says.
    bool Smaller = false;
    enum class BilevelScheme { Default, G4, Jbig2 };
    BilevelScheme Bilevel = BilevelScheme::Default;
    bool Archival = false;
    // The recognised text laid invisibly over PDF pages; null: none.
    std::shared_ptr<PageTextSource> PdfText;
};

// "Leafrun 1.8 " (trailing blank included).
const std::string& CreatorText();
// The maker's web address in parentheses.
const std::string& ProducerText();

// Sets one page's output parameters from the choices: compression by bit
// depth (1 = bilevel), paper size (swapped for landscape), creator texts and
// the four PDF information texts. An OutputPaperIndex outside the table falls
// back to A4 rather than reading past the table.
void PreparePageParams(const OutputChoices& choices, TIOParamsVals& record, int bitDepth);

// Replaces the extension of name (the part from the last dot after the last
// '/') by the extension of outputFormat; a name without extension gets it
// appended, an empty name stays empty. A name that is only an extension
// (".pdf") is all extension.
std::string WithFormatExtension(const std::string& name, int outputFormat);

// Replaces the extension of name by ext the same way (ext may be "" or ".").
std::string ChangeFileExt(const std::string& name, std::string_view ext);

// True when name can be written as one combined file: not empty and not only
// an extension (".pdf" is invalid).
bool IsValidOutputName(const std::string& name);

// Name of the per-page file of page n (from 0): the directory part and base
// name of outputName, pageSuffix, n in decimal and the format's extension.
// "/docs/Report.pdf", "_Pg_", 1 -> "/docs/Report_Pg_1.pdf"; "" -> "_Pg_0.pdf".
std::string IndividualFileName(const std::string& outputName, const std::string& pageSuffix, int n,
                               int outputFormat);

} // namespace leafrun
