/*
 * Holds what the command-line tools share on the output side: parsing the output options, showing
 * progress, writing pages to one file or one per page, quoting JSON strings and reporting
 * failures. A tool offers its arguments to takeOutputOption() and then calls finishOutputOptions()
 * once, which settles the format, the final name and the text layer. The writing functions rely on
 * those settled options and check names before they write. Failures travel as exceptions up to
 * reportFailure(), which turns them into a message and an exit code.
 */
#include "tools/ToolOutput.h"

#include "writers/AtomicOutput.h"
#include "writers/IndividualFiles.h"
#include "writers/PagePipeline.h"
#include "writers/pdf/PdfWriter.h"
#include "writers/ps/PsWriter.h"
#include "writers/tiff/TiffWriter.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <new>
#include <system_error>

namespace leafrun::tool {

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 names pass through
// untouched.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// ---- Arguments ----------------------------------------------------------------

bool ArgumentReader::next() {
    if (++m_index >= m_argc)
        return false;
    m_arg = m_argv[m_index];
    m_value.clear();
    m_inline = false;
    // An empty argument and a lone "-" are operands, and so is everything after "--": in "-- -o"
    // the "-o" is an operand.
    m_operand = m_ended || m_arg.empty() || m_arg[0] != '-' || m_arg == "-";
    if (m_operand)
        return true;
    if (m_arg == "--") {
        // The "--" itself is not handed out. The recursion goes one level deep at most, because
        // with m_ended set a second "--" is already an operand.
        m_ended = true;
        return next();
    }
    if (m_arg.rfind("--", 0) == 0) {
        // Split at the first '=', so "--title=a=b" gives the option "--title" and the value "a=b",
        // and "--title=" gives an empty inline value. Short options are not split.
        const std::size_t eq = m_arg.find('=');
        if (eq != std::string::npos) {
            m_value = m_arg.substr(eq + 1);
            m_arg = m_arg.substr(0, eq);
            m_inline = true;
        }
    }
    return true;
}

std::string ArgumentReader::value() {
    if (m_inline)
        return m_value;
    if (m_index + 1 >= m_argc)
        throw UsageError("option " + m_arg + " needs a value");
    // Moves past the value so that next() does not hand it out again. Call this once per option:
    // without an inline value, a second call would swallow the following argument. The value may
    // itself start with '-'.
    return m_argv[++m_index];
}

void ArgumentReader::noValue() const {
    // Only the "--force=x" form is refused here; in "--force x" the x simply becomes the next
    // argument.
    if (m_inline)
        throw UsageError("option " + m_arg + " takes no value");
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

namespace {

int formatFromName(const std::string& name) {
    // Looks for the last dot or slash, whichever comes later, so a dot in a folder name is not
    // taken for an extension: "out.d/report" stops at the slash and becomes PDF.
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

} // namespace

bool takeOutputOption(ArgumentReader& args, OutputOptions& o) {
    // False means the argument is not an output option; nothing has been consumed then, and the
    // caller can try its own options. Only the text is compared, so operands have to be sorted out
    // before the call.
    const std::string& arg = args.arg();
    if (arg == "-o" || arg == "--output") {
        o.Output = args.value();
        o.HasOutput = true;
    } else if (arg == "-f" || arg == "--format") {
        o.Format = parseFormat(args.value());
    } else if (arg == "--no-compress") {
        args.noValue();
        o.Choices.CompressOutput = false;
    } else if (arg == "--bilevel") {
        const std::string scheme = lower(args.value());
        if (scheme != "jbig2" && scheme != "g4")
            throw UsageError("unknown bilevel scheme '" + scheme + "' (use jbig2 or g4)");
        // Other names were refused above, so anything but jbig2 is g4 here.
        o.Choices.Bilevel = scheme == "jbig2" ? OutputChoices::BilevelScheme::Jbig2
                                              : OutputChoices::BilevelScheme::G4;
    } else if (arg == "--smaller") {
        args.noValue();
        o.Choices.Smaller = true;
    } else if (arg == "--pdfa") {
        args.noValue();
        o.Choices.Archival = true;
    } else if (arg == "--ocr") {
        // Only noted for now: the recogniser is loaded in finishOutputOptions(), when the format
        // is known whatever the order of the options.
        o.OcrLanguages = args.value();
        o.Ocr = true;
    } else if (arg == "--individual") {
        args.noValue();
        o.Individual = true;
    } else if (arg == "--force") {
        args.noValue();
        o.Force = true;
    } else if (arg == "--suffix") {
        o.Suffix = args.value();
    } else if (arg == "--title") {
        o.Choices.PdfInfo.Title = args.value();
    } else if (arg == "--author") {
        o.Choices.PdfInfo.Author = args.value();
    } else if (arg == "--subject") {
        o.Choices.PdfInfo.Subject = args.value();
    } else if (arg == "--keywords") {
        o.Choices.PdfInfo.Keywords = args.value();
    } else {
        return false;
    }
    return true;
}

void finishOutputOptions(OutputOptions& o) {
    if (!o.HasOutput)
        throw UsageError("no output file given (-o OUTPUT)");
    // A negative format means that none was chosen. The name has to be examined before its
    // extension is replaced below: "scan.tiff" without -f selects TIFF.
    if (o.Format < 0)
        o.Format = formatFromName(o.Output);
    o.Choices.OutputFormat = o.Format;
    o.Output = WithFormatExtension(o.Output, o.Format);
    // With --individual this name is only the pattern for the page names, which writeIndividual()
    // checks one by one.
    if (!o.Individual && !IsValidOutputName(o.Output)) {
        const std::size_t slash = o.Output.find_last_of('/');
        throw UsageError("'" +
                         (slash == std::string::npos ? o.Output : o.Output.substr(slash + 1)) +
                         "' is not a valid file name.");
    }
    if (o.Ocr) {
        // Tested before the module is loaded, so a wrong format is reported without that cost.
        if (o.Format != FormatPdf)
            throw UsageError(
                "--ocr makes searchable PDF files only; PostScript and TIFF have no text");
        o.Text = openTextLayer(o.OcrLanguages);
        // The writer and reportUnreadPages() share one layer: pages noted as unread during writing
        // are found there afterwards.
        o.Choices.PdfText = o.Text;
    }
}

// A raw literal: its spaces and line breaks are part of the text. An option added to
// takeOutputOption() needs its entry here too.
const char* const OutputOptionsHelp =
    R"(  -o, --output OUTPUT  the output file; its extension is replaced by the
                       format's (.pdf, .ps or .tif)
  -f, --format FORMAT  pdf, ps or tif (default: from the extension of OUTPUT,
                       else pdf)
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
      --ocr LANGS      searchable PDF: recognise the text of every page with
                       Tesseract in the languages LANGS (codes joined with +:
                       eng, eng+deu) and lay it invisibly over the page; a
                       page without readable text is written without and
                       named on the standard error
      --individual     write one file per page, named OUTPUT's base name, the
                       suffix and the page number from 0 (Report_Pg_0.pdf)
      --suffix S       the suffix of --individual (default _Pg_)
      --title T, --author A, --subject S, --keywords K
                       the PDF document information
      --force          replace an output file that is read-only (by default
                       the run stops with a message and writes nothing)
)";

// ---- Progress -------------------------------------------------------------------

std::string progressBar(int done, int total) {
    constexpr int width = 30;
    // Integer steps round down: 7 of 20 gives 35 percent, and 35 * 30 / 100 fills 10 of the 30
    // places. A total of zero shows 0% instead of dividing by it.
    const int percent = total > 0 ? std::clamp(done * 100 / total, 0, 100) : 0;
    const int filled = percent * width / 100;
    return "[" + std::string(std::size_t(filled), '#') +
           std::string(std::size_t(width - filled), '.') + "] " + std::to_string(percent) + "%";
}

Progress::Progress(std::string tool, std::string action, int total, bool plainLines)
    : m_tool(std::move(tool)), m_action(std::move(action)), m_total(total),
      m_terminal(::isatty(STDERR_FILENO) != 0), m_plain(plainLines) {}

Progress::~Progress() {
    // The terminal line is redrawn in place without a line break, so one is added at the end to
    // keep later output off it.
    if (m_terminal && m_any)
        std::fputs("\n", stderr);
}

void Progress::page(int index) {
    if (m_terminal) {
        m_any = true;
        // Called as a page begins: the text counts from 1, while the bar counts the pages already
        // done. Index 3 of 4 shows "4 of 4" at 75%.
        std::fprintf(stderr, "\r%s: %s %d of %d %s", m_tool.c_str(), m_action.c_str(), index + 1,
                     m_total, progressBar(index, m_total).c_str());
    } else if (m_plain) {
        std::fprintf(stderr, "%s: %s %d of %d\n", m_tool.c_str(), m_action.c_str(), index + 1,
                     m_total);
    } else {
        return;
    }
    std::fflush(stderr);
}

// ---- Writing ----------------------------------------------------------------------

namespace {

// Refuses, before anything is written, an output name that cannot be
// written whole or, unless --force, is a read-only file.
void checkOutputName(const OutputOptions& o, const std::string& name) {
    checkOutputTarget(name);
    // --force lifts only this test; checkOutputTarget() applies either way.
    if (!o.Force && isReadOnlyFile(name))
        throw OutputError(name, "the file is read-only (--force replaces it)");
}

} // namespace

void writeCombined(const OutputOptions& o, DocumentPages& pages) {
    checkOutputName(o, o.Output);
    const std::filesystem::path parent = std::filesystem::path(o.Output).parent_path();
    std::error_code ec;
    // A bare name such as "report.pdf" has no parent to create. The error_code overload keeps a
    // failure from throwing here.
    if (!parent.empty())
        std::filesystem::create_directories(parent, ec); // a failure shows when writing

    AtomicOutput out(o.Output);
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
    // Thrown before commit(), so an incomplete document is not put under the final name.
    if (!ok)
        throw OutputError(o.Output, out.writeFailure().empty() ? std::string("write error")
                                                               : out.writeFailure());
    out.commit();
}

std::string individualName(const OutputOptions& o, int n) {
    return IndividualFileName(o.Output, o.Suffix, n, o.Format);
}

void writeIndividual(const OutputOptions& o, int count, const PageReader& read,
                     Progress& progress) {
    // Anything other than PDF or PostScript counts as TIFF, as in writeCombined().
    const IndividualFileFormat format = o.Format == FormatPdf  ? IndividualFileFormat::Pdf
                                        : o.Format == FormatPs ? IndividualFileFormat::Ps
                                                               : IndividualFileFormat::Tiff;
    // A page name that is refused stops the run before any page is written.
    for (int n = 0; n < count; ++n)
        checkOutputName(o, individualName(o, n));
    try {
        SaveIndividualFiles(count, format, [&](int n, IndividualFileJob& job) {
            progress.page(n);
            job.FileName = individualName(o, n);
            // The page has to be read before its parameters are prepared, because these depend on
            // the record and on the bit depth of the decoded image.
            read(n, job.Image, job.Record);
            PreparePageParams(o.Choices, job.Record, job.Image.bitCount());
            job.Save = true;
        });
    } catch (const PageOutputError& e) {
        // Named by the page's own file.
        std::string reason = e.what();
        try {
            // Does nothing when no cause is nested; the page error's own text then stays as the
            // reason. A cause that is not a std::exception leaves it unchanged too.
            std::rethrow_if_nested(e);
        } catch (const std::bad_alloc&) {
            // Caught ahead of std::exception, its base, to give a plain reason in place of the
            // library's what() text.
            reason = "out of memory";
        } catch (const std::exception& cause) {
            reason = cause.what();
        } catch (...) {
        }
        throw OutputError(individualName(o, e.pageIndex()), reason);
    }
}

// ---- JSON -------------------------------------------------------------------------

namespace {

// Length of the well-formed UTF-8 sequence at text[i] (multi-byte only),
// 0 when there is none.
std::size_t utf8Sequence(const std::string& text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    std::size_t length = 0;
    unsigned min = 0;
    unsigned code = 0;
    // C0 and C1 could only begin overlong forms, and F5 upwards would pass U+10FFFF, so neither is
    // accepted as a lead byte. min is the smallest code point that needs the length.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2, code = c & 0x1Fu, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3, code = c & 0x0Fu, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4, code = c & 0x07u, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are looked at.
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0u) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 through 0x82 to 0x20AC, the
        // euro sign. E0 80 80 ends at 0, below min, and is refused.
        code = (code << 6) | (byte(i + k) & 0x3Fu);
    }
    // No overlong forms, surrogates or code points past U+10FFFF.
    if (code < min || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return 0;
    return length;
}

} // namespace

std::string jsonString(const std::string& text) {
    // The result includes the quotes and is valid UTF-8 whatever bytes come in: well-formed
    // sequences are copied, and other high bytes are converted singly as Latin-1.
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (const std::size_t length = utf8Sequence(text, i)) {
            out.append(text, i, length);
            // One less than the length, since the loop's own step adds the last one.
            i += length - 1;
        } else {
            // Latin-1: the byte is the code point.
            out += static_cast<char>(0xC0 | (c >> 6));
            // For example, a lone E9 becomes C3 A9, the UTF-8 form of U+00E9.
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out + "\"";
}

// ---- Failures -------------------------------------------------------------------

void reportUnreadPages(const std::string& tool, const OutputOptions& o,
                       const std::function<std::string(int index)>& pageName) {
    // Without --ocr there is no layer and nothing to report. Call this after the pages are
    // written, since the layer collects its unread pages while they are recognised.
    if (!o.Text)
        return;
    for (const TextLayer::UnreadPage& page : o.Text->unreadPages())
        std::cerr << tool << ": no text on " << pageName(page.Index) << ": " << page.Reason << "\n";
}

int reportFailure(const std::string& tool, const std::string& output) {
    try {
        // Throws the current exception again to sort it by type, so the function must be called
        // from inside a catch block; with no exception being handled, this would end the program
        // through std::terminate.
        throw;
    } catch (const std::system_error& e) {
        // system_error and bad_alloc come before their base std::exception, which would otherwise
        // take them. A system_error is reported as a failure to write the output.
        std::cerr << tool << ": cannot write '" << output << "': " << e.code().message() << "\n";
    } catch (const std::bad_alloc&) {
        std::cerr << tool << ": out of memory\n";
    } catch (const std::exception& e) {
        std::cerr << tool << ": " << e.what() << "\n";
    } catch (...) {
        std::cerr << tool << ": unknown failure\n";
    }
    return ExitBadInput;
}

namespace {

extern "C" void onTerminatingSignal(int sig) {
    AtomicOutput::removePendingFromSignal();
    // The default action is restored before the signal is raised again, so that the process ends
    // by the signal and its parent sees that; otherwise the signal would only lead back here.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

} // namespace

void installSignalHandlers() {
    // Until these are installed, an interruption ends the process without removing the pending
    // temporary file, so install them before output begins.
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        std::signal(sig, onTerminatingSignal);
    // Past a file size limit a write fails with EFBIG, which names the
    // file and the reason, instead of the signal ending the run unexplained.
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace leafrun::tool
