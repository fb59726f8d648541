// leafrun-convert: turns image files into one PDF, PostScript or TIFF file,
// or one file per page, with the same per-page parameters and writers as
// the wizard's output.

#include "imaging/BlankPage.h"
#include "ocr/RecognisingTextSource.h"
#include "tools/ConvertInput.h"
#include "writers/AtomicOutput.h"
#include "writers/IndividualFiles.h"
#include "writers/PageParams.h"
#include "writers/PagePipeline.h"
#include "writers/pdf/PdfWriter.h"
#include "writers/ps/PsWriter.h"
#include "writers/tiff/TiffWriter.h"

#include <QCoreApplication>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace leafrun {
namespace {

// Parses the command line into Options, lists the pages of the input files, drops blank ones on
// request and hands the rest to the shared writers. The page list names a file and a page within
// it; the pixels are read later, by ConvertPages or by the callback in writeIndividual, when a
// writer asks for them. run() fixes the order: arguments, signal handlers, text recognition, page
// list, blank pages, writing, and last the report of pages without text, whose indexes refer to
// the list that was written. Failures travel as exceptions, which run() turns into a message and
// an exit status.
constexpr int ExitOk = 0;
constexpr int ExitBadInput = 1;
constexpr int ExitUsage = 2;

// Printed as it stands, line breaks included, because it is a raw string. The option names,
// defaults and exit codes here are plain text, so a change in parseArguments, parsePaper or the
// constants above has to be repeated by hand.
const char* const UsageText =
    R"(Usage: leafrun-convert [OPTIONS] -o OUTPUT INPUT...

Turns image files into one PDF, PostScript or TIFF file, or into one file per
page, the way Leafrun writes its documents. Inputs are TIFF files (every page),
JPEG, PNG, JPEG 2000, PCX, TGA, BMP, ICO/CUR, PBM/PGM/PPM, WBMP and raw Group 3
fax files (one page each), in the order given. A missing resolution counts as
300 dpi.

Options:
  -o, --output OUTPUT  the output file; its extension is replaced by the
                       format's (.pdf, .ps or .tif)
  -f, --format FORMAT  pdf, ps or tif (default: from the extension of OUTPUT,
                       else pdf)
  -p, --paper PAPER    paper for PDF and PostScript pages: one of A0 A1 A2 A3
                       A4 A5 A6 B5 Letter Legal Ledger 11x17, or its index 0-11
                       (default A4); each page is scaled to fit the paper and
                       placed at its top left corner
      --landscape      swap the paper's width and height
      --no-compress    store pages without compression (PostScript is always
                       compressed); by default black-and-white pages use
                       CCITT Group 4 and other pages JPEG (PDF, PostScript) or
                       LZW (TIFF)
      --bilevel SCHEME black-and-white PDF pages as jbig2 (lossless JBIG2;
                       Group 4 for a page too large for it) or g4; the
                       default is g4, and jbig2 with --smaller
      --smaller        smaller files: JBIG2 for black-and-white PDF pages,
                       grey pages as grey JPEG (PDF, PostScript), and
                       lossless Flate instead of JPEG where it is smaller (PDF)
      --pdfa           archival PDF (PDF/A-2b): XMP metadata, an sRGB output
                       intent and a file identifier; Flate instead of LZW
      --individual     write one file per page, named OUTPUT's base name, the
                       suffix and the page number from 0 (Report_Pg_0.pdf)
      --suffix S       the suffix of --individual (default _Pg_)
      --title T, --author A, --subject S, --keywords K
                       the PDF document information
      --force          replace an output file that is read-only (by default
                       the run stops with a message and writes nothing)
      --skip-blank     leave out the pages that are blank (no more ink than
                       specks, punch holes and show-through from the back)
                       and print on the standard output which were left out
      --ocr LANGS      searchable PDF: recognise the text of every page with
                       Tesseract in the languages LANGS (codes joined with +:
                       eng, eng+deu) and lay it invisibly over the page; a
                       page without readable text is written without and
                       named on the standard error
  -h, --help           show this help

Exit status: 0 on success, 1 when an input cannot be read or the output
cannot be written (the message names the file), 2 on a usage error. A file
is written under a temporary name and renamed when complete, so a failed
run leaves no partial output; with --individual the pages written before a
failure stay.
)";

// What parseArguments found. It is complete except for Text, which run() creates once the command
// line has been accepted.
struct Options {
    // Negative means that -f was not given; parseArguments then takes the format from the output
    // name, so the writers see one of the three formats.
    int Format = -1;
    OutputChoices Choices;
    bool Individual = false;
    bool Force = false;
    bool SkipBlank = false;
    std::string Suffix = "_Pg_";
    std::string Output;
    // Tells a missing -o from one given with an empty value, which Output alone could not.
    bool HasOutput = false;
    std::vector<std::string> Inputs;
    bool Help = false;
    std::string OcrLanguages; // empty: no text layer
    // Shared with the record of each page that is written, and asked afterwards which pages
    // failed. Stays null without --ocr.
    std::shared_ptr<RecognisingTextSource> Text;
};

// Marks a mistake in the command line, so that run() can add the hint about --help and return
// ExitUsage.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Changes the letters A to Z alone and does not depend on the locale. The bytes of UTF-8 letters
// outside ASCII pass through unchanged.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

int parseFormat(const std::string& text) {
    const std::string f = lower(text);
    if (f == "pdf")
        return FormatPdf;
    if (f == "ps")
        return FormatPs;
    if (f == "tif" || f == "tiff")
        return FormatTiff;
    throw UsageError("unknown format '" + text + "' (use pdf, ps or tif)");
}

// Tries the text as an index first and as a name second. A number that is out of range falls
// through to the names, matches none and ends as the same usage error as an unknown name.
int parsePaper(const std::string& text) {
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
        // Two digits at most go to std::stoi, so a long row of digits cannot overflow it. Three or
        // more, such as 007, get OutputPaperCount, which the next test turns down.
        const int index = text.size() <= 2 ? std::stoi(text) : OutputPaperCount;
        if (index < OutputPaperCount)
            return index;
    }
    const std::string wanted = lower(text);
    for (int i = 0; i < OutputPaperCount; ++i) {
        const std::string name = lower(OutputPapers()[static_cast<std::size_t>(i)].Name);
        // The part before a bracketed addition counts as a name too. Without " (" find returns
        // npos, and substr then keeps the whole name.
        const std::string shortName = name.substr(0, name.find(" ("));
        if (wanted == name || wanted == shortName)
            return i;
    }
    // A fixed spelling for index 11, tried after the names in the table.
    if (wanted == "11x17")
        return 11;
    throw UsageError("unknown paper '" + text +
                     "' (use A0-A6, B5, Letter, Legal, Ledger, 11x17 or 0-11)");
}

// Chooses PDF for a missing or unknown extension instead of failing. Compares without regard to
// case, so scan.TIF gives TIFF.
int formatFromName(const std::string& name) {
    // Looking for the last dot or slash together keeps a dot in a folder name from counting: in
    // out.ps/report the slash is found last, so the name has no extension and becomes PDF.
    const std::size_t dot = name.find_last_of("./");
    if (dot == std::string::npos || name[dot] != '.')
        return FormatPdf;
    const std::string ext = lower(name.substr(dot));
    if (ext == ".ps")
        return FormatPs;
    if (ext == ".tif" || ext == ".tiff")
        return FormatTiff;
    return FormatPdf;
}

// Every language of "eng+deu" installed, else a usage error that says
// which package brings it.
void checkOcrLanguages(const std::string& languages) {
    // Asked once; the list serves both the lookup of each code and the text of the error message.
    const std::vector<OcrLanguage> installed = installedOcrLanguages();
    std::string known;
    for (const OcrLanguage& language : installed) {
        if (!known.empty())
            known += ", ";
        known += language.Code;
    }
    std::size_t start = 0;
    bool any = false;
    // The <= lets the loop run once more when the text ends in a plus. For "eng+" start becomes 4,
    // equal to the length, the code is empty and the list is refused; with < the trailing plus
    // would pass unnoticed. An empty text is refused in the same way.
    while (start <= languages.size()) {
        std::size_t end = languages.find('+', start);
        if (end == std::string::npos)
            end = languages.size();
        const std::string code = languages.substr(start, end - start);
        // Steps over the plus. After the last code this is one past the length, which ends the
        // loop: "eng+deu" has length 7 and start goes 0, 4, 8.
        start = end + 1;
        if (code.empty())
            throw UsageError("--ocr '" + languages + "' has an empty language code");
        any = true;
        bool found = false;
        for (const OcrLanguage& language : installed)
            found = found || language.Code == code;
        if (!found)
            throw UsageError("the OCR language '" + code + "' is not installed (Debian package " +
                             ocrPackageFor(code) + ")" +
                             (known.empty() ? "" : "; installed: " + known));
    }
    if (!any)
        throw UsageError("--ocr needs a language (eng, eng+deu)");
}

// Reads the arguments in one pass and checks what depends on several of them afterwards, so the
// order of the options does not matter. When an option with a value is repeated, the later value
// replaces the earlier one. Throws UsageError at the first mistake.
Options parseArguments(int argc, char** argv) {
    Options o;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // A lone "-" and an empty argument count as inputs. Since optionsEnded is tested first, a
        // second "--" is an input as well.
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            o.Inputs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string value;
        bool hasInlineValue = false;
        // Only long options can carry their value after an equals sign; "-o=x" stays whole and is
        // reported as unknown. The first equals sign splits, so --title=a=b has the value a=b.
        if (arg.rfind("--", 0) == 0) {
            const std::size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                hasInlineValue = true;
            }
        }
        // Moves i on when it takes the next argument, so the loop does not read the value as an
        // option or an input. The value may itself begin with a dash: "--suffix -x" sets the
        // suffix to -x. The inline value wins even when it is empty.
        const auto needValue = [&]() -> std::string {
            if (hasInlineValue)
                return value;
            if (i + 1 >= argc)
                throw UsageError("option " + arg + " needs a value");
            return argv[++i];
        };
        // Called by the switches, so that --force=no is an error instead of being taken as
        // --force.
        const auto noValue = [&] {
            if (hasInlineValue)
                throw UsageError("option " + arg + " takes no value");
        };
        if (arg == "-h" || arg == "--help") {
            // Parsing goes on after this, so a mistake elsewhere on the line is still reported in
            // place of the help.
            o.Help = true;
        } else if (arg == "-o" || arg == "--output") {
            o.Output = needValue();
            o.HasOutput = true;
        } else if (arg == "-f" || arg == "--format") {
            o.Format = parseFormat(needValue());
        } else if (arg == "-p" || arg == "--paper") {
            o.Choices.OutputPaperIndex = parsePaper(needValue());
        } else if (arg == "--landscape") {
            noValue();
            o.Choices.Landscape = true;
        } else if (arg == "--no-compress") {
            noValue();
            o.Choices.CompressOutput = false;
        } else if (arg == "--bilevel") {
            const std::string scheme = lower(needValue());
            if (scheme != "jbig2" && scheme != "g4")
                throw UsageError("unknown bilevel scheme '" + scheme + "' (use jbig2 or g4)");
            // Set only when the option is given; otherwise the default of OutputChoices stays and
            // the writing code can tell that nothing was asked for.
            o.Choices.Bilevel = scheme == "jbig2" ? OutputChoices::BilevelScheme::Jbig2
                                                  : OutputChoices::BilevelScheme::G4;
        } else if (arg == "--smaller") {
            noValue();
            o.Choices.Smaller = true;
        } else if (arg == "--pdfa") {
            noValue();
            o.Choices.Archival = true;
        } else if (arg == "--individual") {
            noValue();
            o.Individual = true;
        } else if (arg == "--force") {
            noValue();
            o.Force = true;
        } else if (arg == "--skip-blank") {
            noValue();
            o.SkipBlank = true;
        } else if (arg == "--suffix") {
            o.Suffix = needValue();
        } else if (arg == "--title") {
            o.Choices.PdfInfo.Title = needValue();
        } else if (arg == "--author") {
            o.Choices.PdfInfo.Author = needValue();
        } else if (arg == "--subject") {
            o.Choices.PdfInfo.Subject = needValue();
        } else if (arg == "--keywords") {
            o.Choices.PdfInfo.Keywords = needValue();
        } else if (arg == "--ocr") {
            o.OcrLanguages = needValue();
            // Checked here, before an input is opened, so that a missing language is a usage error
            // and not a failure in the middle of a run.
            checkOcrLanguages(o.OcrLanguages);
        } else {
            throw UsageError("unknown option " + arg);
        }
    }
    // Comes before the checks for required arguments, since --help needs neither an output nor an
    // input.
    if (o.Help)
        return o;
    if (!o.HasOutput)
        throw UsageError("no output file given (-o OUTPUT)");
    if (o.Inputs.empty())
        throw UsageError("no input files given");
    // An explicit -f wins over the extension. With "-f ps -o report.pdf" the format is PostScript,
    // and the extension is replaced below to give report.ps.
    if (o.Format < 0)
        o.Format = formatFromName(o.Output);
    o.Choices.OutputFormat = o.Format;
    // Tested after the format is settled, because it may come from the output name: "--ocr eng -o
    // a.tif" is refused here without an -f.
    if (!o.OcrLanguages.empty() && o.Format != FormatPdf)
        throw UsageError("--ocr makes searchable PDF files only; PostScript and TIFF have no text");
    o.Output = WithFormatExtension(o.Output, o.Format);
    // Checks the name as it will be written, with its final extension. With --individual this name
    // is not a file of its own; writeIndividual checks the page names instead.
    if (!o.Individual && !IsValidOutputName(o.Output)) {
        const std::size_t slash = o.Output.find_last_of('/');
        throw UsageError("'" +
                         (slash == std::string::npos ? o.Output : o.Output.substr(slash + 1)) +
                         "' is not a valid file name.");
    }
    return o;
}

// Page progress on the terminal (stderr), only when it is a terminal.
class Progress {
public:
    explicit Progress(int total) : m_total(total), m_shown(::isatty(STDERR_FILENO) != 0) {}
    // Ends the rewritten line. When a write fails, the object is destroyed during unwinding,
    // before run() prints the message, so the message starts on a line of its own.
    ~Progress() {
        if (m_shown && m_any)
            std::fputs("\n", stderr);
    }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    void page(int index) {
        if (!m_shown)
            return;
        m_any = true;
        // The percentage counts the pages finished before this one: page 1 of 4 shows 0% and page
        // 4 shows 75%. The division needs a total above zero, which holds because a page is being
        // read.
        std::fprintf(stderr, "\rleafrun-convert: page %d of %d (%d%%)", index + 1, m_total,
                     index * 100 / m_total);
        std::fflush(stderr);
    }

private:
    int m_total;
    bool m_shown;
    bool m_any = false;
};

// The pages of a combined output, read one at a time when a writer asks for
// them. A page's record is prepared when the page is first read.
class ConvertPages final : public DocumentPages {
public:
    ConvertPages(const std::vector<InputPage>& inputs, const OutputChoices& choices,
                 std::shared_ptr<PageTextSource> text, Progress& progress)
        : m_inputs(inputs), m_choices(choices), m_text(std::move(text)), m_progress(progress),
          m_records(inputs.size()), m_prepared(inputs.size(), false) {}

    int count() const override { return static_cast<int>(m_inputs.size()); }
    // The reference stays good until another page is loaded or this one is taken.
    const TIEBitmap& page(int index) override {
        load(index);
        return m_page;
    }
    // A record stays available after its page has been replaced or taken, without reading the file
    // again. The first request for one has to load the page, because the preparation needs its bit
    // depth.
    TIOParamsVals& params(int index) override {
        if (!m_prepared[static_cast<std::size_t>(index)])
            load(index);
        return m_records[static_cast<std::size_t>(index)];
    }
    // The save keeps the page while later ones load: it gets this one's
    // pixels rather than a copy.
    TIEBitmap takePage(int index) override {
        load(index);
        // The bitmap has been moved out, so no page is current; a later request for the same index
        // reads it again.
        m_current = -1;
        return std::move(m_page);
    }

private:
    void load(int index) {
        if (index == m_current)
            return;
        m_progress.page(index);
        const auto i = static_cast<std::size_t>(index);
        // The old page is released before the new one is read; assigning the result directly would
        // hold both in memory for a moment.
        m_page = TIEBitmap(); // one full page in memory at a time
        // If reading throws, m_page is empty. Without this reset a later request for the former
        // page would match m_current and be given the empty bitmap.
        m_current = -1;
        m_page = readInputPage(m_inputs[i], m_records[i]);
        PreparePageParams(m_choices, m_records[i], m_page.bitCount());
        m_records[i].PdfText = m_text;
        // Set after reading and preparing have both succeeded, so params() does not hand out a
        // half-filled record.
        m_prepared[i] = true;
        m_current = index;
    }

    const std::vector<InputPage>& m_inputs;
    const OutputChoices& m_choices;
    std::shared_ptr<PageTextSource> m_text;
    Progress& m_progress;
    std::vector<TIOParamsVals> m_records;
    std::vector<bool> m_prepared;
    TIEBitmap m_page;
    int m_current = -1;
};

// Refuses, before anything is written, an output name that cannot be
// written whole or, unless --force, is a read-only file.
void checkOutputName(const Options& o, const std::string& name) {
    checkOutputTarget(name);
    if (!o.Force && isReadOnlyFile(name))
        throw OutputError(name, "the file is read-only (--force replaces it)");
}

// Checks the name, creates the folder, lets the writer pull its pages and commits at the end. An
// exception or a false result leaves before commit(), so the unfinished file does not take the
// output's name.
void writeCombined(const Options& o, const std::vector<InputPage>& inputs) {
    checkOutputName(o, o.Output);
    const std::filesystem::path parent = std::filesystem::path(o.Output).parent_path();
    std::error_code ec;
    if (!parent.empty())
        std::filesystem::create_directories(parent, ec); // a failure shows when writing

    AtomicOutput out(o.Output);
    Progress progress(static_cast<int>(inputs.size()));
    ConvertPages pages(inputs, o.Choices, o.Text, progress);
    WriterProgress writerProgress;
    bool ok = false;
    switch (o.Format) {
    case FormatPdf:
        ok = SavePdfDocument(pages, out, writerProgress);
        break;
    case FormatPs:
        ok = SavePsDocument(pages, out, writerProgress);
        break;
    default:
        ok = SaveTiffDocument(pages, out, writerProgress);
        break;
    }
    // A writer reports failure by returning false; the reason, if one was recorded, is in the
    // output object.
    if (!ok)
        throw OutputError(o.Output, out.writeFailure().empty() ? std::string("write error")
                                                               : out.writeFailure());
    out.commit();
}

// Writes one file per page through SaveIndividualFiles, whose callback supplies the name, image
// and record. Page n of Report.pdf with the default suffix becomes Report_Pg_n.pdf, counted from
// 0.
void writeIndividual(const Options& o, const std::vector<InputPage>& inputs) {
    Progress progress(static_cast<int>(inputs.size()));
    const IndividualFileFormat format = o.Format == FormatPdf  ? IndividualFileFormat::Pdf
                                        : o.Format == FormatPs ? IndividualFileFormat::Ps
                                                               : IndividualFileFormat::Tiff;
    const auto nameOf = [&](int n) { return IndividualFileName(o.Output, o.Suffix, n, o.Format); };
    // A page name that is refused stops the run before any page is written.
    for (int n = 0; n < static_cast<int>(inputs.size()); ++n)
        checkOutputName(o, nameOf(n));
    try {
        SaveIndividualFiles(
            static_cast<int>(inputs.size()), format, [&](int n, IndividualFileJob& job) {
                progress.page(n);
                job.FileName = nameOf(n);
                job.Image = readInputPage(inputs[static_cast<std::size_t>(n)], job.Record);
                PreparePageParams(o.Choices, job.Record, job.Image.bitCount());
                job.Record.PdfText = o.Text;
                job.Save = true;
            });
    } catch (const PageOutputError& e) {
        // Named by the page's own file.
        std::string reason = e.what();
        try {
            // Does nothing without a nested cause; otherwise throws it again so that its own text
            // can be used. bad_alloc is caught first because it is a std::exception too and its
            // what() would tell the user little.
            std::rethrow_if_nested(e);
        } catch (const std::bad_alloc&) {
            reason = "out of memory";
        } catch (const std::exception& cause) {
            reason = cause.what();
        } catch (...) {
        }
        throw OutputError(nameOf(e.pageIndex()), reason);
    }
}

// Reads every page once to judge it; one page is in memory at a time.
std::vector<InputPage> withoutBlankPages(const std::vector<InputPage>& inputs) {
    std::vector<InputPage> kept;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        TIOParamsVals record;
        const TIEBitmap page = readInputPage(inputs[i], record);
        // Uses the resolution that readInputPage put into the record, so the page has to be read
        // before it can be judged.
        if (!measureBlank(page, record.DpiX, record.DpiY).Blank) {
            // Keeps the description and not the bitmap, so a page that stays is read a second time
            // when it is written.
            kept.push_back(inputs[i]);
            continue;
        }
        // The number counts the pages as given, before any were dropped: if page 2 of 3 is blank
        // it is named as 2, and the third becomes page 2 of the output.
        std::cout << "left out blank page " << i + 1 << ": " << inputs[i].FileName;
        if (inputs[i].PageCount > 1)
            std::cout << ", page " << inputs[i].Index + 1;
        std::cout << "\n";
    }
    std::cout.flush();
    if (kept.empty())
        throw InputError("every page is blank; nothing to write");
    return kept;
}

// Names on the standard error the pages that got no text.
void reportUnreadPages(const Options& o, const std::vector<InputPage>& inputs) {
    if (!o.Text)
        return;
    for (const RecognisingTextSource::FailedPage& page : o.Text->failedPages()) {
        // The index refers to the written pages, so the list passed in must be the one left after
        // --skip-blank.
        const InputPage& input = inputs[static_cast<std::size_t>(page.Index)];
        std::cerr << "leafrun-convert: no text on page " << page.Index + 1 << " ("
                  << input.FileName;
        if (input.PageCount > 1)
            std::cerr << ", page " << input.Index + 1;
        std::cerr << "): " << page.Reason << "\n";
    }
}

// Restores the default action and raises the signal again, so that the tool ends by the signal and
// the caller can see that, instead of an ordinary exit status.
extern "C" void onTerminatingSignal(int sig) {
    AtomicOutput::removePendingFromSignal();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Two try blocks keep the statuses apart: failures while reading the arguments give ExitUsage,
// later ones ExitBadInput.
int run(int argc, char** argv) {
    Options o;
    try {
        o = parseArguments(argc, argv);
    } catch (const UsageError& e) {
        std::cerr << "leafrun-convert: " << e.what() << "\n"
                  << "Try 'leafrun-convert --help' for more information.\n";
        return ExitUsage;
    } catch (const std::exception& e) {
        std::cerr << "leafrun-convert: " << e.what() << "\n";
        return ExitUsage;
    }
    if (o.Help) {
        std::cout << UsageText;
        return ExitOk;
    }

    // Installed before the first output is opened, so an unfinished temporary file can be removed
    // from the start.
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        std::signal(sig, onTerminatingSignal);
    // Past a file size limit a write fails with EFBIG, which names the
    // file and the reason, instead of the signal ending the run unexplained.
    std::signal(SIGXFSZ, SIG_IGN);

    try {
        // Comes before the inputs are listed, so that unusable language data stops the run early.
        if (!o.OcrLanguages.empty())
            o.Text = std::make_shared<RecognisingTextSource>(o.OcrLanguages);
        // Replaced below by the shorter list when blank pages are skipped; the writers and the
        // report then count in the same way.
        std::vector<InputPage> inputs = listInputPages(o.Inputs);
        if (o.SkipBlank)
            inputs = withoutBlankPages(inputs);
        if (o.Individual)
            writeIndividual(o, inputs);
        else
            writeCombined(o, inputs);
        reportUnreadPages(o, inputs);
    } catch (const OcrError& e) {
        std::cerr << "leafrun-convert: " << e.what() << "\n";
        return ExitBadInput;
    } catch (const InputError& e) {
        std::cerr << "leafrun-convert: " << e.what() << "\n";
        return ExitBadInput;
    } catch (const OutputError& e) {
        std::cerr << "leafrun-convert: " << e.what() << "\n";
        // Has to stand before the std::exception handler, which would catch it as well. The error
        // code alone names no file, so the output is added here.
        return ExitBadInput;
    } catch (const std::system_error& e) {
        std::cerr << "leafrun-convert: cannot write '" << o.Output << "': " << e.code().message()
                  << "\n";
        return ExitBadInput;
    } catch (const std::bad_alloc&) {
        std::cerr << "leafrun-convert: out of memory\n";
        return ExitBadInput;
    } catch (const std::exception& e) {
        std::cerr << "leafrun-convert: " << e.what() << "\n";
        return ExitBadInput;
    }
    return ExitOk;
}

} // namespace
} // namespace leafrun

int main(int argc, char** argv) {
    // Qt's image readers find their format plugins through the application
    // object; it gets no arguments of ours to interpret.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    // Qt keeps using the count and the array for as long as the application object lives, so both
    // are declared before it. The object must exist before run() reads the first image.
    QCoreApplication app(qtArgc, qtArgv);
    return leafrun::run(argc, argv);
}
