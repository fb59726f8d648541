// leafrun-convert: turns image files into one PDF, PostScript or TIFF file,
// or one file per page, with the same per-page parameters and writers as
// the wizard's output.

#include "imaging/BlankPage.h"
#include "imaging/straighten/Straighten.h"
#include "tools/ConvertInput.h"
#include "tools/ToolOutput.h"
#include "writers/PageParams.h"
#include "writers/PagePipeline.h"

#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace leafrun {
namespace {

using tool::ExitBadInput;
using tool::ExitOk;
using tool::ExitUsage;
using tool::lower;
using tool::Progress;
using tool::UsageError;

const char* const UsageHead =
    R"(Usage: leafrun-convert [OPTIONS] -o OUTPUT INPUT...

Turns image files into one PDF, PostScript or TIFF file, or into one file per
page, the way Leafrun writes its documents. Inputs are TIFF files (every page),
JPEG, PNG, JPEG 2000, PCX, TGA, BMP, ICO/CUR, PBM/PGM/PPM, WBMP and raw Group 3
fax files (one page each), in the order given. A missing resolution counts as
300 dpi.

Options:
)";

const char* const UsageTail =
    R"(  -p, --paper PAPER    paper for PDF and PostScript pages: one of A0 A1 A2 A3
                       A4 A5 A6 B5 Letter Legal Ledger 11x17, or its index 0-11
                       (default A4); each page is scaled to fit the paper and
                       placed at its top left corner
      --landscape      swap the paper's width and height
      --deskew         level pages scanned at a slant (up to 10 degrees) so
                       that their lines of text are level
      --auto-rotate    turn pages scanned upside down or sideways upright
                       (Tesseract's orientation detection, tesseract-ocr-osd)
      --remove-borders whiten the dark borders a scanner leaves around a sheet
                       (the page keeps its size); black-and-white pages stay
                       black and white with each of these
      --skip-blank     leave out the pages that are blank (no more ink than
                       specks, punch holes and show-through from the back)
                       and print on the standard output which were left out
  -h, --help           show this help

Exit status: 0 on success, 1 when an input cannot be read or the output
cannot be written (the message names the file), 2 on a usage error. A file
is written under a temporary name and renamed when complete, so a failed
run leaves no partial output; with --individual the pages written before a
failure stay.
)";

struct Options {
    tool::OutputOptions Out;
    bool SkipBlank = false;
    StraightenChoice Straighten;
    std::vector<std::string> Inputs;
    bool Help = false;
};

int parsePaper(const std::string& text) {
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
        const int index = text.size() <= 2 ? std::stoi(text) : OutputPaperCount;
        if (index < OutputPaperCount)
            return index;
    }
    const std::string wanted = lower(text);
    for (int i = 0; i < OutputPaperCount; ++i) {
        const std::string name = lower(OutputPapers()[static_cast<std::size_t>(i)].Name);
        const std::string shortName = name.substr(0, name.find(" ("));
        if (wanted == name || wanted == shortName)
            return i;
    }
    if (wanted == "11x17")
        return 11;
    throw UsageError("unknown paper '" + text +
                     "' (use A0-A6, B5, Letter, Legal, Ledger, 11x17 or 0-11)");
}

Options parseArguments(int argc, char** argv) {
    Options o;
    tool::ArgumentReader args(argc, argv);
    while (args.next()) {
        const std::string& arg = args.arg();
        if (args.isOperand()) {
            o.Inputs.push_back(arg);
        } else if (tool::takeOutputOption(args, o.Out)) {
        } else if (arg == "-h" || arg == "--help") {
            o.Help = true;
        } else if (arg == "-p" || arg == "--paper") {
            o.Out.Choices.OutputPaperIndex = parsePaper(args.value());
        } else if (arg == "--landscape") {
            args.noValue();
            o.Out.Choices.Landscape = true;
        } else if (arg == "--deskew") {
            args.noValue();
            o.Straighten.Deskew = true;
        } else if (arg == "--auto-rotate") {
            args.noValue();
            o.Straighten.AutoRotate = true;
        } else if (arg == "--remove-borders") {
            args.noValue();
            o.Straighten.RemoveBorders = true;
        } else if (arg == "--skip-blank") {
            args.noValue();
            o.SkipBlank = true;
        } else {
            throw UsageError("unknown option " + arg);
        }
    }
    if (o.Help)
        return o;
    if (!o.Out.HasOutput)
        throw UsageError("no output file given (-o OUTPUT)");
    if (o.Inputs.empty())
        throw UsageError("no input files given");
    tool::finishOutputOptions(o.Out);
    return o;
}

// One input page, straightened as asked.
TIEBitmap readStraightPage(const InputPage& input, TIOParamsVals& record,
                           const StraightenChoice& straighten) {
    TIEBitmap page = readInputPage(input, record);
    if (straighten.any()) {
        try {
            straightenBitmap(page, record.DpiX, record.DpiY, straighten);
        } catch (const OrientationUnavailable& e) {
            throw InputError(e.what());
        }
    }
    return page;
}

// The pages of a combined output, read one at a time when a writer asks for
// them. A page's record is prepared when the page is first read.
class ConvertPages final : public DocumentPages {
public:
    ConvertPages(const std::vector<InputPage>& inputs, const OutputChoices& choices,
                 const StraightenChoice& straighten, Progress& progress)
        : m_inputs(inputs), m_choices(choices), m_straighten(straighten), m_progress(progress),
          m_records(inputs.size()), m_prepared(inputs.size(), false) {}

    int count() const override { return static_cast<int>(m_inputs.size()); }
    const TIEBitmap& page(int index) override {
        load(index);
        return m_page;
    }
    // Page 0 is read here, for the record the file begins with; a later
    // page not read yet has a stand-in record until it is read, here
    // (takePage) or on a worker (pageLoader).
    TIOParamsVals& params(int index) override {
        const auto i = static_cast<std::size_t>(index);
        if (!m_prepared[i] && index == 0) {
            load(index);
        } else if (!m_prepared[i]) {
            m_progress.page(index);
            m_reported = index;
            m_records[i] = TIOParamsVals();
            PreparePageParams(m_choices, m_records[i], 1);
            m_prepared[i] = true;
        }
        return m_records[i];
    }
    // The page is read on the thread that encodes it, as Create reads
    // page files; pages to straighten are read here, one at a time.
    PageLoader pageLoader(int index) override {
        if (index == 0 || index == m_current || m_straighten.any())
            return {};
        return [input = m_inputs[static_cast<std::size_t>(index)], &choices = m_choices] {
            LoadedPage page;
            page.Image = readInputPageAlone(input, page.Record);
            PreparePageParams(choices, page.Record, page.Image.bitCount());
            return page;
        };
    }
    // The save keeps the page while later ones load: it gets this one's
    // pixels rather than a copy.
    TIEBitmap takePage(int index) override {
        load(index);
        m_current = -1;
        return std::move(m_page);
    }

private:
    void load(int index) {
        if (index == m_current)
            return;
        if (index != m_reported)
            m_progress.page(index);
        m_reported = -1;
        const auto i = static_cast<std::size_t>(index);
        m_page = TIEBitmap(); // one full page in memory at a time
        m_current = -1;
        m_page = readStraightPage(m_inputs[i], m_records[i], m_straighten);
        PreparePageParams(m_choices, m_records[i], m_page.bitCount());
        m_prepared[i] = true;
        m_current = index;
    }

    const std::vector<InputPage>& m_inputs;
    const OutputChoices& m_choices;
    const StraightenChoice& m_straighten;
    Progress& m_progress;
    std::vector<TIOParamsVals> m_records;
    std::vector<bool> m_prepared;
    TIEBitmap m_page;
    int m_current = -1;
    int m_reported = -1; // a page whose progress is shown already
};

void writeCombined(const Options& o, const std::vector<InputPage>& inputs) {
    Progress progress("leafrun-convert", "page", static_cast<int>(inputs.size()));
    ConvertPages pages(inputs, o.Out.Choices, o.Straighten, progress);
    try {
        tool::writeCombined(o.Out, pages);
    } catch (const PageOutputError& e) {
        // A page read on a worker fails as one read here does.
        try {
            std::rethrow_if_nested(e);
        } catch (const InputError&) {
            throw;
        } catch (...) {
        }
        throw;
    }
}

void writeIndividual(const Options& o, const std::vector<InputPage>& inputs) {
    Progress progress("leafrun-convert", "page", static_cast<int>(inputs.size()));
    tool::writeIndividual(
        o.Out, static_cast<int>(inputs.size()),
        [&](int n, TIEBitmap& image, TIOParamsVals& record) {
            image = readStraightPage(inputs[static_cast<std::size_t>(n)], record, o.Straighten);
        },
        progress);
}

// Reads every page once to judge it; one page is in memory at a time.
std::vector<InputPage> withoutBlankPages(const std::vector<InputPage>& inputs) {
    std::vector<InputPage> kept;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        TIOParamsVals record;
        const TIEBitmap page = readInputPage(inputs[i], record);
        if (!measureBlank(page, record.DpiX, record.DpiY).Blank) {
            kept.push_back(inputs[i]);
            continue;
        }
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

int run(int argc, char** argv) {
    Options o;
    try {
        o = parseArguments(argc, argv);
    } catch (const UsageError& e) {
        std::cerr << "leafrun-convert: " << e.what() << "\n"
                  << "Try 'leafrun-convert --help' for more information.\n";
        return ExitUsage;
    } catch (const tool::TextLayerError& e) {
        std::cerr << "leafrun-convert: " << e.what() << "\n";
        return ExitBadInput;
    } catch (const std::exception& e) {
        std::cerr << "leafrun-convert: " << e.what() << "\n";
        return ExitUsage;
    }
    if (o.Help) {
        std::cout << UsageHead << tool::OutputOptionsHelp << UsageTail;
        return ExitOk;
    }
    tool::installSignalHandlers();

    try {
        std::vector<InputPage> inputs = listInputPages(o.Inputs);
        if (o.SkipBlank)
            inputs = withoutBlankPages(inputs);
        if (o.Out.Individual)
            writeIndividual(o, inputs);
        else
            writeCombined(o, inputs);
        tool::reportUnreadPages("leafrun-convert", o.Out, [&](int index) {
            const InputPage& input = inputs[static_cast<std::size_t>(index)];
            std::string name = "page " + std::to_string(index + 1) + " (" + input.FileName;
            if (input.PageCount > 1)
                name += ", page " + std::to_string(input.Index + 1);
            return name + ")";
        });
    } catch (...) {
        return tool::reportFailure("leafrun-convert", o.Out.Output);
    }
    return ExitOk;
}

} // namespace
} // namespace leafrun

int main(int argc, char** argv) {
    return leafrun::run(argc, argv);
}
