// leafrun-scan: scans through Leafrun's TWAIN source manager and its scan
// controller, as the wizard's application scan does, and writes the pages
// as one PDF, PostScript or TIFF file, or one file per page.

#include "document/PageFileCollection.h"
#include "document/PageList.h"
#include "i18n/utLocalizer.h"
#include "scan/uScanTwain.h"
#include "tools/ToolOutput.h"
#include "twaindsm/sane/SaneDevice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace leafrun {
namespace {

using tool::ExitBadInput;
using tool::ExitOk;
using tool::ExitUsage;
using tool::jsonString;
using tool::lower;
using tool::UsageError;

// Reads the options, loads the source manager, picks a source and then lists the sources, prints a
// JSON report or scans and writes. Scanned pages go to page files first, and the output is written
// from those after the scan has ended, so a scanner failure still leaves the earlier pages to
// write. Signals are handled in two ways: during the scan they set g_stopSignal, which the page
// callback looks at; outside it the shared handlers apply. run() turns exceptions into exit
// statuses and deletes the page files, and main() raises a stored signal again at the very end.
constexpr int ExitNoSource = 3;
constexpr int ExitScanner = 4;
const char* const Tool = "leafrun-scan";

// The first of three parts of the help. run() prints tool::OutputOptionsHelp between this and
// UsageTail, so this part has to end after an option line.
const char* const UsageHead =
    R"(Usage: leafrun-scan [OPTIONS] -o OUTPUT
       leafrun-scan --list
       leafrun-scan --report SOURCE

Scans through Leafrun's TWAIN sources (SANE scanners and others) the way the
wizard's own scan settings do, and writes the pages as one PDF, PostScript or
TIFF file, or as one file per page.

Options:
      --list           print the names of the sources, one a line
      --report SOURCE  print what SOURCE offers, as negotiated, in JSON; for a
                       SANE scanner also every option of the device with its
                       constraint and value
  -s, --source NAME    the source to scan with (default: the first listed)
  -m, --mode MODE      lineart, grey or colour (default colour)
  -r, --resolution DPI the resolution (default 150)
      --paper PAPER    the scan area: default (the device's own), A4, A5, A6,
                       Letter, Legal, Ledger or 11x17, or its index 0-7
      --feeder         scan from the document feeder, every sheet it holds
      --pages N        with --feeder: at most N sheets (a number or all)
      --duplex         both sides of every sheet, where the source offers it
)";

const char* const UsageTail =
    R"(  -h, --help           show this help

Progress goes to the standard error: a line rewritten in place on a
terminal, one line per page otherwise.

Exit status: 0 on success, 1 when the output cannot be written (the message
names the file), 2 on a usage error, 3 when the source named is not there
(or there is none), 4 when the scanner fails (paper jam, cover open, the
device gone, the driver stopped): the message says why, and the pages
scanned before the failure are written. A file is written under a
temporary name and renamed when complete. An interrupt (Ctrl+C) while
scanning ends the batch after the page being read and writes nothing; a
second one ends the tool at once.
)";

// The colour types of the scan settings.
constexpr std::uint8_t LineArt = 0, Grey = 1, Colour = 2;

// What parseArguments found. The output options are kept apart in Out, which is completed only for
// a scan, not for --list, --report or --help.
struct Options {
    tool::OutputOptions Out;
    bool List = false;
    bool Report = false;
    std::string Source;
    bool HasSource = false;
    std::uint8_t Mode = Colour;
    double Resolution = 150;
    // Negative means that --paper was not given and the setting is left alone; 0 asks for the
    // device's own area explicitly.
    int Paper = -1;
    bool Feeder = false;
    int Pages = 0; // 0: every sheet
    // Tells "--pages all", which stores 0, from no --pages at all, so that both forms of the
    // option are held to the rule that it needs --feeder.
    bool HasPages = false;
    bool Duplex = false;
    bool Help = false;
};

class NoSuchSource : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The source could not be opened, the scan failed, or it delivered no page. Ends with ExitScanner.
class ScannerFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::uint8_t parseMode(const std::string& text) {
    const std::string m = lower(text);
    if (m == "lineart" || m == "bw")
        return LineArt;
    if (m == "grey" || m == "gray")
        return Grey;
    if (m == "colour" || m == "color")
        return Colour;
    throw UsageError("unknown mode '" + text + "' (use lineart, grey or colour)");
}

// Accepts plain digits between low and high, both included. A sign, a decimal point or a blank is
// refused as not a number, and a number outside the range gets a message that shows the range.
int parseCount(const std::string& option, const std::string& text, int low, int high) {
    // Nine digits are at most 999999999, which fits an int, so std::stoi below cannot overflow.
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        throw UsageError("option " + option + " needs a number, not '" + text + "'");
    const int value = std::stoi(text);
    if (value < low || value > high)
        throw UsageError("option " + option + " takes " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not " + text);
    return value;
}

// The scan settings' paper names; the first is the device's default area.
int parseScanPaper(const std::string& text, const QStringList& names) {
    const int count = int(names.size());
    // The length is tested before std::stoi runs, so long digit strings are not converted. With 8
    // names, 7 is taken as an index, while 8 goes on to the names and ends as an unknown paper.
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos &&
        text.size() <= 2 && std::stoi(text) < count)
        return std::stoi(text);
    const std::string wanted = lower(text);
    if (wanted == "default")
        return 0;
    std::string known;
    // Starts at 1 because entry 0, the default area, was dealt with above under its fixed name.
    for (int i = 1; i < count; ++i) {
        std::string name = lower(names.at(i).toStdString());
        const std::string shortName = name.substr(0, name.find(" ("));
        // Dropping quotes and blanks gives a form that can be typed in a shell without quoting.
        // The same form is used for the list in the error message.
        std::string compact; // 11" x 17" as 11x17
        for (char c : shortName)
            if (c != '"' && c != ' ')
                compact += c;
        if (wanted == name || wanted == shortName || wanted == compact)
            return i;
        known += (known.empty() ? "" : ", ") + compact;
    }
    throw UsageError("unknown paper '" + text + "' (use default, " + known + " or 0-" +
                     std::to_string(count - 1) + ")");
}

// The paper names are passed in because they belong to the scan controller, which run() creates
// first. Throws UsageError, or TextLayerError from finishOutputOptions.
Options parseArguments(int argc, char** argv, const QStringList& paperNames) {
    Options o;
    tool::ArgumentReader args(argc, argv);
    while (args.next()) {
        const std::string& arg = args.arg();
        if (args.isOperand())
            throw UsageError("unexpected argument '" + arg + "'");
        // The shared options are tried first; the chain below sees what they did not take.
        if (tool::takeOutputOption(args, o.Out))
            continue;
        if (arg == "-h" || arg == "--help") {
            o.Help = true;
        } else if (arg == "--list") {
            args.noValue();
            o.List = true;
        } else if (arg == "--report") {
            o.Report = true;
            // Shares the field with --source, so when both are given the later one names the
            // source.
            o.Source = args.value();
            o.HasSource = true;
        } else if (arg == "-s" || arg == "--source") {
            o.Source = args.value();
            o.HasSource = true;
        } else if (arg == "-m" || arg == "--mode") {
            o.Mode = parseMode(args.value());
        } else if (arg == "-r" || arg == "--resolution") {
            o.Resolution = parseCount(arg, args.value(), 1, 32767);
        } else if (arg == "--paper") {
            o.Paper = parseScanPaper(args.value(), paperNames);
        } else if (arg == "--feeder") {
            args.noValue();
            o.Feeder = true;
        } else if (arg == "--pages") {
            const std::string value = args.value();
            o.Pages = lower(value) == "all" ? 0 : parseCount(arg, value, 1, 100000);
            o.HasPages = true;
        } else if (arg == "--duplex") {
            args.noValue();
            o.Duplex = true;
        } else {
            throw UsageError("unknown option " + arg);
        }
    }
    // These three need no output. Returning here also avoids loading the text layer, which
    // finishOutputOptions would do for --ocr.
    if (o.Help || o.List || o.Report) {
        if (int(o.List) + int(o.Report) > 1)
            throw UsageError("--list and --report cannot be combined");
        return o;
    }
    if (o.HasPages && !o.Feeder)
        throw UsageError("--pages needs --feeder");
    tool::finishOutputOptions(o.Out);
    return o;
}

// ---- The manager and the source ------------------------------------------------

// Our source manager: beside the tool in a build, else in the program's
// folder of the installation the tool belongs to.
QString managerPath() {
    // The folder is known to Qt through the application object, so main() has to create that
    // before run() is called.
    const QDir own(QCoreApplication::applicationDirPath());
    const QString beside = own.filePath(QString::fromLatin1(kDefaultManagerFileName));
    if (QFileInfo(beside).isFile())
        return beside;
    // filePath leaves an absolute path as it is and joins a relative one to the tool's folder, so
    // the configured folder may be either; cleanPath then removes the ".." steps. Whether the file
    // exists is not tested here.
    return QDir::cleanPath(own.filePath(QStringLiteral(LEAFRUN_SCAN_PROGRAM_DIR "/") +
                                        QString::fromLatin1(kDefaultManagerFileName)));
}

// SANE's worker: beside the tool in a build, else where the installation
// keeps the TWAIN sources.
QString saneWorkerPath() {
    const QDir own(QCoreApplication::applicationDirPath());
    const QString name = QStringLiteral("leafrun-sane-worker");
    if (QFileInfo(own.filePath(name)).isFile())
        return own.filePath(name);
    return QDir::cleanPath(own.filePath(QStringLiteral(LEAFRUN_SCAN_SOURCES_DIR "/") + name));
}

// Returns an index into names. An empty list is refused first, which makes index 0 valid as the
// default.
int findSource(const QStringList& names, const Options& o) {
    if (names.isEmpty())
        throw NoSuchSource(o.HasSource ? "no such source '" + o.Source + "' (no source was found)"
                                       : std::string("no source was found"));
    if (!o.HasSource)
        return 0;
    const QString wanted = QString::fromStdString(o.Source);
    // A pass of its own for the exact name, so that it wins over an earlier one that differs in
    // case: with SCANNER and Scanner listed, asking for Scanner gives 1, not 0.
    for (int i = 0; i < names.size(); ++i)
        if (names.at(i) == wanted)
            return i;
    for (int i = 0; i < names.size(); ++i)
        if (names.at(i).compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    throw NoSuchSource("no such source '" + o.Source + "' (leafrun-scan --list shows them)");
}

// Opens the source; a source that is listed but cannot be opened failed.
void openSource(tScanTwain& scan, int index) {
    if (!scan.SelectSource(index)) {
        // Read straight after the failed call, as it holds the text of the last result. It may be
        // empty, and then the message ends after the name.
        const QString why = scan.ImageIO->TWainParams().LastResultText;
        throw ScannerFailure("cannot open source '" + scan.SourceNames->at(index).toStdString() +
                             "'" + (why.isEmpty() ? std::string() : ": " + why.toStdString()));
    }
}

// ---- JSON ------------------------------------------------------------------------

std::string jsonNumber(double v) {
    // JSON has no way to write infinity or NaN.
    if (!std::isfinite(v))
        return "null";
    std::ostringstream out;
    // Enough digits to read back the same double. Whole numbers stay short, so 150 prints as 150,
    // but 0.1 prints as 0.10000000000000001.
    out.precision(std::numeric_limits<double>::max_digits10);
    out << v;
    return out.str();
}

// A template because the capability lists hold different number types; it needs Count, Item,
// Minimum, Maximum, Step and Current. An empty list gives an empty array with the other four
// members still present.
template <typename List> std::string jsonList(const List& list) {
    std::string out = "{\"values\": [";
    for (int i = 0; i < list.Count(); ++i)
        out += (i ? ", " : "") + jsonNumber(double(list.Item(i)));
    out += "], \"minimum\": " + jsonNumber(double(list.Minimum())) +
           ", \"maximum\": " + jsonNumber(double(list.Maximum())) +
           ", \"step\": " + jsonNumber(double(list.Step())) +
           ", \"current\": " + jsonNumber(double(list.Current())) + "}";
    return out;
}

const char* jsonBool(bool v) {
    return v ? "true" : "false";
}

// The version text of the SANE bridge's sources.
const char* const SaneBridgeInfo = "Leafrun SANE bridge";

const char* saneTypeName(SANE_Value_Type type) {
    // In the order of SANE's type constants, which serve as the index. A value outside them, as a
    // faulty driver could report, gives "unknown" instead of reading past the array.
    static const char* const names[] = {"bool", "int", "fixed", "string", "button", "group"};
    return type >= 0 && type <= SANE_TYPE_GROUP ? names[type] : "unknown";
}

const char* saneUnitName(SANE_Unit unit) {
    static const char* const names[] = {"none", "pixel",   "bit",        "mm",
                                        "dpi",  "percent", "microsecond"};
    return unit >= 0 && unit <= SANE_UNIT_MICROSECOND ? names[unit] : "unknown";
}

// Writes one SANE word according to the option's type. A fixed-point word has 16 fraction bits, so
// 98304 is 98304 / 65536 = 1.5.
std::string saneWord(const sanesource::OptionInfo& o, SANE_Word w) {
    if (o.type == SANE_TYPE_FIXED)
        return jsonNumber(SANE_UNFIX(w));
    if (o.type == SANE_TYPE_BOOL)
        return jsonBool(w != 0);
    return std::to_string(w);
}

std::string saneWords(const sanesource::OptionInfo& o, const std::vector<SANE_Word>& words) {
    std::string out = "[";
    for (std::size_t i = 0; i < words.size(); ++i)
        out += (i ? ", " : "") + saneWord(o, words[i]);
    return out + "]";
}

// Builds the JSON object of one option. Limits and values go through saneWord with the option's
// own type, so a fixed-point range is printed in the same units as its value.
std::string saneOption(const sanesource::OptionInfo& o) {
    std::string out =
        "{\"index\": " + std::to_string(o.index) + ", \"name\": " + jsonString(o.name) +
        ", \"title\": " + jsonString(o.title) + ", \"description\": " + jsonString(o.description) +
        ", \"group\": " + jsonString(o.group) + ", \"type\": \"" + saneTypeName(o.type) +
        "\", \"unit\": \"" + saneUnitName(o.unit) + "\", \"size\": " + std::to_string(o.size) +
        ", \"capabilities\": " + std::to_string(o.cap) + ", \"active\": " + jsonBool(o.active()) +
        ", \"settable\": " + jsonBool(o.settable()) + ", \"constraint\": ";
    switch (o.constraint) {
    case SANE_CONSTRAINT_RANGE:
        out += "{\"range\": {\"min\": " + saneWord(o, o.rangeMin) +
               ", \"max\": " + saneWord(o, o.rangeMax) +
               ", \"quant\": " + saneWord(o, o.rangeQuant) + "}}";
        break;
    case SANE_CONSTRAINT_WORD_LIST:
        out += "{\"wordList\": " + saneWords(o, o.wordList) + "}";
        break;
    case SANE_CONSTRAINT_STRING_LIST: {
        out += "{\"stringList\": [";
        for (std::size_t i = 0; i < o.stringList.size(); ++i)
            out += (i ? ", " : "") + jsonString(o.stringList[i]);
        out += "]}";
        break;
    }
    default:
        out += "null";
        break;
    }
    out += ", \"value\": ";
    // Comes before the tests of the type: buttons and groups carry no value, and the value of an
    // inactive option has no meaning.
    if (!o.hasValue() || !o.active())
        out += "null";
    else if (o.type == SANE_TYPE_STRING)
        out += jsonString(o.text);
    else if (o.words.size() == 1)
        out += saneWord(o, o.words[0]);
    else
        out += saneWords(o, o.words);
    return out + "}";
}

// "saneOptions": every option of the device with its constraint and value,
// or "saneError" when the device cannot be opened.
std::string saneOptionsJson(const std::string& device) {
    // Has to come before the open below, which starts the worker.
    sanesource::setWorkerPath(saneWorkerPath().toStdString());
    sanesource::SaneResult result;
    // Holds the device open while its options are read and lets it go on return.
    const std::unique_ptr<sanesource::SaneDevice> open =
        sanesource::SaneDevice::open(device, result);
    // The failure becomes part of the report instead of an exception, so the capabilities already
    // printed remain valid JSON. The status number stands in when there is no message.
    if (!open) {
        const std::string why = !result.message.empty()
                                    ? result.message
                                    : std::string("status ") + std::to_string(result.status);
        return "  \"saneDevice\": " + jsonString(device) + ",\n  \"saneError\": " + jsonString(why);
    }
    // A piece of the enclosing object, with neither a leading comma nor a closing brace;
    // printReport adds both.
    std::string out = "  \"saneDevice\": " + jsonString(device) + ",\n  \"saneOptions\": [";
    bool first = true;
    for (const sanesource::OptionInfo& o : open->options()) {
        out += (first ? "\n    " : ",\n    ") + saneOption(o);
        first = false;
    }
    return out + "\n  ]";
}

// Stops at the end of the field, because a text that fills its fixed array need not have a
// terminating zero.
std::string identityText(const char* field, std::size_t size) {
    return std::string(field, strnlen(field, size));
}

// Needs a source opened by openSource, since it reads the selected identity and the negotiated
// values.
void printReport(tScanTwain& scan) {
    TIETWainParams& p = scan.ImageIO->TWainParams();
    // A reference into the source list; at() throws if no source is selected.
    const TW_IDENTITY& id = p.SourceIdentities.at(std::size_t(p.SelectedIndex));
    std::cout << "{\n"
              << "  \"source\": " << jsonString(identityText(id.ProductName, sizeof(TW_STR32)))
              << ",\n"
              << "  \"manufacturer\": "
              << jsonString(identityText(id.Manufacturer, sizeof(TW_STR32))) << ",\n"
              << "  \"productFamily\": "
              << jsonString(identityText(id.ProductFamily, sizeof(TW_STR32))) << ",\n"
              << "  \"version\": " << jsonString(identityText(id.Version.Info, sizeof(TW_STR32)))
              << ",\n"
              << "  \"protocol\": \"" << id.ProtocolMajor << "." << id.ProtocolMinor << "\",\n"
              << "  \"capabilities\": {\n"
              << "    \"xResolution\": " << jsonList(p.XRes()) << ",\n"
              << "    \"yResolution\": " << jsonList(p.YRes()) << ",\n"
              << "    \"pixelTypes\": " << jsonList(p.PixelTypes()) << ",\n"
              << "    \"bitDepths\": " << jsonList(p.BitDepths()) << ",\n"
              << "    \"brightness\": " << jsonList(p.BrightnessValues()) << ",\n"
              << "    \"contrast\": " << jsonList(p.ContrastValues()) << ",\n"
              << "    \"threshold\": " << jsonList(p.ThresholdValues()) << ",\n"
              << "    \"orientations\": " << jsonList(p.Orientations()) << ",\n"
              << "    \"supportedSizes\": " << jsonList(p.PaperSizes()) << ",\n"
              << "    \"physicalWidth\": " << jsonNumber(p.PhysWidth()) << ",\n"
              << "    \"physicalHeight\": " << jsonNumber(p.PhysHeight()) << ",\n"
              << "    \"gamma\": " << jsonNumber(p.GammaValue()) << ",\n"
              << "    \"feederEnabled\": " << jsonBool(p.UseFeeder()) << ",\n"
              << "    \"feederLoaded\": " << jsonBool(p.FeederHasPaper) << ",\n"
              << "    \"autoFeed\": " << jsonBool(p.UseAutoFeed()) << ",\n"
              << "    \"duplex\": " << jsonBool(p.DuplexCapable) << ",\n"
              << "    \"duplexEnabled\": " << jsonBool(p.UseDuplex()) << ",\n"
              << "    \"indicators\": " << jsonBool(p.ShowIndicators()) << ",\n"
              << "    \"uiControllable\": " << jsonBool(p.UIControllableFlag()) << "\n"
              << "  }";
    // The SANE bridge names its device in ProductFamily; its options come
    // from a worker of our own once the source has let the device go.
    if (identityText(id.Version.Info, sizeof(TW_STR32)) == SaneBridgeInfo) {
        // Copied out before the source is released, so that it does not depend on what the release
        // does to the identities.
        const std::string device = identityText(id.ProductFamily, sizeof(TW_STR32));
        p.ReleaseShare();
        std::cout << ",\n" << saneOptionsJson(device);
    }
    // Closes the object on both paths. The comma before the SANE part is written with that part,
    // so none is left over for other sources.
    std::cout << "\n}\n";
}

// ---- Scanning ---------------------------------------------------------------------

// Scan progress on stderr, a line per page scanned: rewritten in place on a
// terminal (with a bar when the number of pages is known), one line each
// otherwise. The TWAIN layer reports no progress within a page.
class ScanProgress {
public:
    explicit ScanProgress(int total) : m_total(total), m_terminal(::isatty(STDERR_FILENO) != 0) {}
    ~ScanProgress() { finish(); }
    ScanProgress(const ScanProgress&) = delete;
    ScanProgress& operator=(const ScanProgress&) = delete;

    // Counts first, so the numbers shown start at 1 and count() already includes this page when
    // the caller looks at it.
    void scanned() {
        ++m_scanned;
        if (m_terminal && m_total > 0)
            std::fprintf(stderr, "\r%s: scanned page %d of %d %s", Tool, m_scanned, m_total,
                         tool::progressBar(m_scanned, m_total).c_str());
        else if (m_terminal)
            std::fprintf(stderr, "\r%s: scanned page %d", Tool, m_scanned);
        else if (m_total > 0)
            std::fprintf(stderr, "%s: page %d of %d scanned\n", Tool, m_scanned, m_total);
        else
            std::fprintf(stderr, "%s: page %d scanned\n", Tool, m_scanned);
        std::fflush(stderr);
    }
    int count() const { return m_scanned; }
    // Ends the line rewritten in place.
    void finish() {
        // Called once after the scan and again by the destructor; m_finished keeps the second call
        // from printing another line break. If nothing was printed, there is no line to end.
        if (m_terminal && m_scanned > 0 && !m_finished)
            std::fputs("\n", stderr);
        m_finished = true;
    }

private:
    int m_total;
    bool m_terminal;
    int m_scanned = 0;
    bool m_finished = false;
};

// The scanned pages as the writers take them, from their page files.
void writePages(tScanTwain& scan, const tool::OutputOptions& out) {
    const int count = scan.Pages().imageCount();
    tool::Progress progress(Tool, "writing page", count, true);
    const auto load = [&scan](int index, TIOParamsVals& record) {
        return scan.LoadPage(index, record);
    };
    if (out.Individual) {
        tool::writeIndividual(
            out, count,
            [&](int n, TIEBitmap& image, TIOParamsVals& record) { image = load(n, record); },
            progress);
        return;
    }
    PageFileCollection pages(
        count, load,
        [&out](TIOParamsVals& record, int bitDepth) {
            PreparePageParams(out.Choices, record, bitDepth);
        },
        [&progress](int index) { progress.page(index); });
    tool::writeCombined(out, pages);
}

// A terminating signal while the scanner works: the batch ends after the
// page being read, the page files go, and the signal ends the tool once
// everything is cleaned up (a second signal ends it at once).
volatile std::sig_atomic_t g_stopSignal = 0;

extern "C" void onStopSignal(int sig) {
    g_stopSignal = sig;
    // From here on the default action applies, so the same signal a second time ends the tool at
    // once.
    std::signal(sig, SIG_DFL);
}

class Interrupted : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Scans and writes; returns the exit status for a scanner failure after the
// pages delivered before it are written.
int scanAndWrite(tScanTwain& scan, int index, const Options& o) {
    openSource(scan, index);
    TIETWainParams& params = scan.ImageIO->TWainParams();
    // The capability is known once the source is open, so this cannot be checked with the other
    // arguments. It comes before a setting is changed or a page is scanned.
    if (o.Duplex && !params.DuplexCapable)
        throw UsageError("source '" + scan.SourceNames->at(index).toStdString() +
                         "' offers no duplex scanning");
    scan.SetScanMethod(1);
    scan.SetColorType(o.Mode);
    scan.SetResolution(o.Resolution);
    if (o.Paper >= 0)
        scan.SetPaperSize(o.Paper);
    // False is passed on as well, so that without --feeder or --duplex the scan does not depend on
    // what the source had switched on.
    params.SetUseFeeder(o.Feeder);
    params.SetUseAutoFeed(o.Feeder);
    params.SetUseDuplex(o.Duplex);

    ScanProgress progress(o.Pages);
    // Runs during Acquire each time a page has been added. It uses progress, a local variable, and
    // is therefore taken out again right after Acquire.
    scan.OnDocumentChanged = [&] {
        progress.scanned();
        // Enough sheets: the batch ends before the next transfer.
        if (!o.Feeder || (o.Pages > 0 && progress.count() >= o.Pages) || g_stopSignal != 0)
            scan.ImageIO->Aborting = true;
    };
    // Replaces the handlers that run() installed. No output is being written during the scan, so
    // there is time to finish the current page.
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        std::signal(sig, onStopSignal);
    scan.Acquire();
    scan.OnDocumentChanged = nullptr;
    progress.finish();
    // Checked before the shared handlers return and before anything is written, so an interrupted
    // scan leaves no output even if it had delivered pages.
    if (g_stopSignal != 0)
        throw Interrupted("interrupted; nothing was written");
    // Back to the handlers that remove an unfinished output file, which matters from writePages
    // on.
    tool::installSignalHandlers();

    std::string failure;
    bool scannerFault = false;
    // Sorts the outcome. A failure code from the source is a scanner fault even when its text is
    // empty; an error text without a code is not; and a scan without either that gave no page
    // counts as a scanner fault.
    if (params.AcquireFailure != 0) {
        failure = params.AcquireFailureText.toStdString();
        scannerFault = true;
    } else if (!scan.LastAcquireError.isEmpty()) {
        failure = scan.LastAcquireError.toStdString();
    }
    if (failure.empty() && scan.Pages().imageCount() == 0) {
        failure = "no page was scanned";
        scannerFault = true;
    }
    // Leaves before writing, although pages may exist, and ends in reportFailure instead of
    // ExitScanner.
    if (!failure.empty() && !scannerFault)
        throw std::runtime_error(failure); // a page file that could not be written
    // Also reached after a scanner fault: with a paper jam on sheet 4, the three pages before it
    // are written and the failure is thrown afterwards. If writing them fails as well, that error
    // is reported in its place.
    if (scan.Pages().imageCount() > 0)
        writePages(scan, o.Out);
    if (scannerFault) {
        if (scan.Pages().imageCount() > 0)
            std::cerr << Tool << ": " << scan.Pages().imageCount()
                      << " page(s) scanned before the failure were written\n";
        // The fallback text is for a failure code without a description after at least one page;
        // with no pages, the text set above is used.
        throw ScannerFailure(failure.empty() ? std::string("the scanner failed") : failure);
    }
    return ExitOk;
}

int run(int argc, char** argv) {
    PageList pageList;
    tLocalizer localizer;
    // Works on the page list and the localizer created above, which are declared first so that
    // they are destroyed after it.
    tScanTwain scan(pageList, localizer);
    Options o;
    try {
        o = parseArguments(argc, argv, scan.PaperSizeNames());
    } catch (const tool::TextLayerError& e) {
        std::cerr << Tool << ": " << e.what() << "\n";
        return ExitBadInput;
    } catch (const std::exception& e) {
        std::cerr << Tool << ": " << e.what() << "\n"
                  << "Try 'leafrun-scan --help' for more information.\n";
        return ExitUsage;
    }
    if (o.Help) {
        std::cout << UsageHead << tool::OutputOptionsHelp << UsageTail;
        return ExitOk;
    }
    tool::installSignalHandlers();
    // Has to be set before RefreshSources, which needs the manager to find the sources.
    scan.ImageIO->TWainParams().SessionShare.ManagerPath = managerPath();

    int status = ExitOk;
    // The handlers set status and do not return, so that every outcome in this block reaches the
    // deletion of the page files below.
    try {
        scan.RefreshSources();
        if (o.List) {
            // An empty list prints nothing and is still a success; ExitNoSource is for a run that
            // needs a source.
            for (const QString& name : *scan.SourceNames)
                std::cout << name.toStdString() << "\n";
        } else {
            const int index = findSource(*scan.SourceNames, o);
            if (o.Report) {
                openSource(scan, index);
                printReport(scan);
            } else {
                status = scanAndWrite(scan, index, o);
                // Page indexes count from 0 and the names shown from 1.
                tool::reportUnreadPages(
                    Tool, o.Out, [](int page) { return "page " + std::to_string(page + 1); });
            }
        }
    } catch (const UsageError& e) {
        std::cerr << Tool << ": " << e.what() << "\n";
        status = ExitUsage;
    } catch (const NoSuchSource& e) {
        std::cerr << Tool << ": " << e.what() << "\n";
        status = ExitNoSource;
    } catch (const ScannerFailure& e) {
        std::cerr << Tool << ": " << e.what() << "\n";
        status = ExitScanner;
    } catch (const Interrupted& e) {
        std::cerr << Tool << ": " << e.what() << "\n";
        status = ExitBadInput; // the signal ends the tool first
    } catch (...) {
        status = tool::reportFailure(Tool, o.Out.Output);
    }
    scan.DeleteAllPageFiles();
    return status;
}

} // namespace
} // namespace leafrun

int main(int argc, char** argv) {
    // The TWAIN layer's notifications travel through Qt's event queue; Qt
    // gets no arguments of ours to interpret.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QCoreApplication app(qtArgc, qtArgv);
    const int status = leafrun::run(argc, argv);
    // run() has returned, so its objects are gone and the page files are deleted. Restoring the
    // default action makes raise() end the process, and the caller sees a tool stopped by the
    // signal, not the status below.
    if (const int sig = leafrun::g_stopSignal) {
        std::signal(sig, SIG_DFL);
        std::raise(sig);
    }
    return status;
}
