#pragma once
// What the command-line tools share: reading their arguments, the output
// options (file, format, smaller PDF, PDF/A, one file per page, PDF
// information), writing a document atomically or one file per page, page
// progress on stderr, and turning failures into messages and exit codes.

#include "writers/DocumentSave.h"
#include "writers/IOParams.h"
#include "writers/PageParams.h"
#include "writers/PageText.h"

#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace leafrun::tool {

constexpr int ExitOk = 0;
constexpr int ExitBadInput = 1;
constexpr int ExitUsage = 2;

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string lower(std::string s);

// Walks argv. next() moves to the next argument and tells whether there is
// one; an option's inline value (--name=value) is split off at once.
class ArgumentReader {
public:
    ArgumentReader(int argc, char** argv) : m_argc(argc), m_argv(argv) {}

    bool next();
    // The argument is not an option: an operand, "-", or anything after "--".
    bool isOperand() const { return m_operand; }
    // The argument, without an inline value.
    const std::string& arg() const { return m_arg; }
    // The option's value: inline, else the next argument. Throws UsageError
    // when there is none.
    std::string value();
    // Throws UsageError when the option was given an inline value.
    void noValue() const;

private:
    int m_argc;
    char** m_argv;
    int m_index = 0;
    bool m_ended = false;
    bool m_operand = false;
    bool m_inline = false;
    std::string m_arg;
    std::string m_value;
};

// The invisible text of --ocr, recognised with Tesseract from the module
// leafrun-ocr, which is loaded only for a job that asks for it. It passes the
// text on to the PDF writer and remembers the pages that got none.
class TextLayer final : public PageTextSource {
public:
    explicit TextLayer(std::shared_ptr<PageTextSource> recogniser);
    std::shared_ptr<const PageText> textFor(int index, const TIEBitmapView& page, double dpiX,
                                            double dpiY) override;

    struct UnreadPage {
        int Index = 0;
        std::string Reason;
    };
    // Ascending by index.
    std::vector<UnreadPage> unreadPages() const;

private:
    std::shared_ptr<PageTextSource> m_recogniser;
    mutable std::mutex m_mutex;
    std::vector<UnreadPage> m_unread; // guarded by m_mutex
};

// The language data of --ocr cannot be used, or the module cannot be
// loaded: an error of the input, not of the command line.
class TextLayerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Loads the recognition in `languages` ("eng+deu"). Throws UsageError when
// a language is not installed (naming its Debian package) or the list is
// malformed, TextLayerError when the data or the module cannot be used.
std::shared_ptr<TextLayer> openTextLayer(const std::string& languages);

struct OutputOptions {
    int Format = -1; // -1: from the output's extension
    OutputChoices Choices;
    bool Individual = false;
    bool Force = false;
    std::string Suffix = "_Pg_";
    std::string Output;
    bool HasOutput = false;
    bool Ocr = false; // --ocr given
    std::string OcrLanguages;
    std::shared_ptr<TextLayer> Text; // loaded by finishOutputOptions
};

// pdf, ps, tif or tiff; throws UsageError.
int parseFormat(const std::string& text);

// Takes the current option when it is an output option (-o, -f,
// --no-compress, --bilevel, --smaller, --pdfa, --ocr, --individual,
// --suffix, --force, --title, --author, --subject, --keywords); false
// otherwise.
bool takeOutputOption(ArgumentReader& args, OutputOptions& o);

// After the last argument: an output is required, the format defaults to the
// output's extension (else pdf), the extension becomes the format's, and a
// combined output needs a valid file name; --ocr needs PDF and loads the
// text layer into Text and Choices.PdfText. Throws UsageError, and
// TextLayerError for --ocr's data.
void finishOutputOptions(OutputOptions& o);

// Output help lines for the options takeOutputOption takes.
extern const char* const OutputOptionsHelp;

// "[#####.....] 50%": done of total as a bar.
std::string progressBar(int done, int total);

// Page progress on stderr: a line rewritten in place on a terminal; with
// plainLines, one line per page otherwise (nothing by default).
class Progress {
public:
    Progress(std::string tool, std::string action, int total, bool plainLines = false);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    void page(int index);

private:
    std::string m_tool;
    std::string m_action;
    int m_total;
    bool m_terminal;
    bool m_plain;
    bool m_any = false;
};

// One file with every page, written under a temporary name and renamed when
// complete. Throws OutputError (naming the file) and whatever the pages throw.
void writeCombined(const OutputOptions& o, DocumentPages& pages);

// One file per page, named as the wizard names them (IndividualFileName).
// Every name is checked before the first page is written. read(n, image,
// record) fills page n; its record is then prepared from the choices.
using PageReader = std::function<void(int n, TIEBitmap& image, TIOParamsVals& record)>;
void writeIndividual(const OutputOptions& o, int count, const PageReader& read, Progress& progress);

// The name page n gets with --individual.
std::string individualName(const OutputOptions& o, int n);

// Names on stderr the pages --ocr could not read; `pageName` tells a page
// by its index in the output.
void reportUnreadPages(const std::string& tool, const OutputOptions& o,
                       const std::function<std::string(int index)>& pageName);

// The message and exit status for the exception being handled (call from
// a catch block): ExitBadInput with "<tool>: <reason>" on stderr.
int reportFailure(const std::string& tool, const std::string& output);

// text as a JSON string, quotes included: quotes, backslashes and control
// characters escaped; bytes that are not UTF-8 (drivers' Latin-1 texts)
// taken as Latin-1, so that the result is always valid JSON.
std::string jsonString(const std::string& text);

// A terminating signal removes the file being written before the tool ends;
// past a file size limit a write fails with a message instead of a signal.
void installSignalHandlers();

} // namespace leafrun::tool
