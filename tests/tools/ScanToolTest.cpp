// leafrun-scan against the virtual source: what it lists, what it asks of
// the source (the source's triplet log), what it writes (read back with
// libtiff and poppler), its exit codes and messages.

#include "tests/common/TiffFacts.h"
#include "tests/tools/ScanRun.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace leafrun::testing {
namespace {

// A source with the three pixel types, a resolution list, a feeder and, when
// asked, duplex; the images of one batch as given.
std::string scanner(const std::string& images, bool duplex = false,
                    const std::string& name = "Virtual") {
    // "current" is an index into "values": 1 stands for 150 dpi, which the report test reads back.
    // The list ends without a comma, because the duplex part brings its own.
    std::string caps = R"(
          "ICAP_XRESOLUTION": {"container": "ENUMERATION", "type": "FIX32",
                               "values": [75, 150, 300, 600], "current": 1},
          "ICAP_YRESOLUTION": {"container": "ENUMERATION", "type": "FIX32",
                               "values": [75, 150, 300, 600], "current": 1},
          "ICAP_PIXELTYPE": {"container": "ENUMERATION", "type": "UINT16",
                             "values": [0, 1, 2], "current": 0},
          "CAP_FEEDERENABLED": {"container": "ONEVALUE", "type": "BOOL", "value": false})";
    // Without the flag the script does not mention duplex at all, and the tool must then refuse
    // --duplex.
    if (duplex)
        caps += R"(,
          "CAP_DUPLEX": {"container": "ONEVALUE", "type": "UINT16", "value": 1},
          "CAP_DUPLEXENABLED": {"container": "ONEVALUE", "type": "BOOL", "value": false})";
    // The name goes into the JSON unescaped, so a caller with quotes or backslashes has to escape
    // them itself. The images are pasted between the brackets, so a caller may also append ",
    // {...}" to what images() returned.
    return R"({"sources": [{"productName": ")" + name + R"(", "manufacturer": "Leafrun"}],
        "capabilities": {)" +
           caps + R"(}, "images": [)" + images + "]}";
}

// Repeats one image description with commas between the copies only, so images(2) is "{...},
// {...}" and images(0) leaves the array empty.
std::string images(int count, const std::string& image = R"({"width": 40, "height": 30})") {
    std::string list;
    for (int i = 0; i < count; ++i)
        list += (i ? ", " : "") + image;
    return list;
}

// A file that cannot be opened gives an empty result, just as one without a match does.
std::vector<std::string> lines(const std::string& file, const std::string& containing) {
    std::vector<std::string> found;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (line.find(containing) != std::string::npos)
            found.push_back(line);
    return found;
}

// Gives -1 when qpdf fails, which matches no expected count. ScanToolSaneTest.cpp has the same
// helper, and the anonymous namespaces keep the two apart.
int pdfPageCount(const std::string& pdf) {
    const CommandResult r = run("qpdf --show-npages " + quoted(pdf));
    return r.exitCode == 0 ? std::stoi(r.output) : -1;
}

class ScanTool : public ::testing::Test {
protected:
    // Searches the triplet log in the test's directory. A search text that ends in " ->" pins the
    // end of the value, so that 1 cannot match 10.
    std::vector<std::string> log(const std::string& containing) const {
        return lines(tool.dir.file("triplets.log"), containing);
    }
    bool exists(const std::string& name) const {
        return std::filesystem::exists(tool.dir.file(name));
    }
    // GoogleTest builds a new fixture object for each test, so no script, log or output file
    // passes from one test to the next.
    ScanToolRunner tool;
};

TEST_F(ScanTool, ListsTheSourcesInOrder) {
    tool.useScript(R"({"sources": [{"productName": "First"}, {"productName": "Second one"}]})");
    CommandResult r = tool.scan("--list");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "First\nSecond one\n");

    tool.useScript(R"({"sources": []})");
    r = tool.scan("--list");
    // An empty list is still a success here. Only a scan with no source to use exits with 3, as
    // UnknownSourceExitsThree checks.
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "");
}

// One row holds what the tool is told, the image the source then delivers, and what must appear in
// the log and in the TIFF.
struct ModeCase {
    // Also the suffix of the test's name, where GoogleTest takes only letters, digits and
    // underscores and wants each name once.
    const char* name;
    const char* args;
    const char* image;
    int pixelType; // what the source is asked for
    // Bits of one sample, not of a pixel: colour is 8 bits in 3 samples.
    int bits;
    int samples;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it must stay
// in the namespace of ModeCase.
void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.name;
}

// ScanTool already derives from ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class ScanToolModes : public ScanTool, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ScanToolModes, AsksTheSourceAndWritesThePageInThatForm) {
    const ModeCase& c = GetParam();
    tool.useScript(scanner(images(1, c.image)));
    const CommandResult r = tool.scan(std::string(c.args) + " -r 300 -o page.tif");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(log("MSG_SET ICAP_PIXELTYPE TWON_ONEVALUE TWTY_UINT16 " +
                  std::to_string(c.pixelType) + " ->")
                  .size(),
              1u);
    // The source starts at 150 dpi, so 300 in the log can only come from the -r option.
    EXPECT_EQ(log("MSG_SET ICAP_XRESOLUTION TWON_ONEVALUE TWTY_FIX32 300 ->").size(), 1u);

    const TiffFacts page = tiffFacts(tool.dir.file("page.tif"));
    EXPECT_EQ(page.width, 40u);
    EXPECT_EQ(page.height, 30u);
    EXPECT_EQ(page.bits, c.bits);
    EXPECT_EQ(page.samples, c.samples);
    // The resolution must also reach the file's own tags, or the page would print at the wrong
    // size.
    EXPECT_DOUBLE_EQ(page.xres, 300);
    EXPECT_EQ(tool.temporaryFiles(), 0) << "page files left behind";
}

// The last three columns are the TWAIN pixel type (0, 1, 2), the bits per sample and the samples
// per pixel. The colour row spells its option --mode=colour, so the long form with an equals sign
// is covered too.
INSTANTIATE_TEST_SUITE_P(
    Modes, ScanToolModes,
    ::testing::Values(ModeCase{"lineart", "-m lineart",
                               R"({"width": 40, "height": 30, "pixelType": "BW"})", 0, 1, 1},
                      ModeCase{"grey", "-m grey",
                               R"({"width": 40, "height": 30, "pixelType": "GRAY"})", 1, 8, 1},
                      ModeCase{"colour", "--mode=colour",
                               R"({"width": 40, "height": 30, "pixelType": "RGB"})", 2, 8, 3}),
    [](const ::testing::TestParamInfo<ModeCase>& row) { return std::string(row.param.name); });

TEST_F(ScanTool, FeederScansAsManySheetsAsAsked) {
    struct Case {
        const char* args;
        int pages;
    };
    // Four sheets lie ready in each round. Without --feeder just one is taken, --feeder alone
    // means the same as --pages all, and a number cuts the batch short.
    for (const Case& c : {Case{"", 1}, Case{"--feeder", 4}, Case{"--feeder --pages all", 4},
                          Case{"--feeder --pages 2", 2}}) {
        tool.useScript(scanner(images(4)));
        // A file left by the round before could otherwise satisfy the page count of a run that
        // wrote nothing.
        std::filesystem::remove(tool.dir.file("out.pdf"));
        const CommandResult r = tool.scan(std::string(c.args) + " -o out.pdf");
        ASSERT_EQ(r.exitCode, 0) << c.args << "\n" << r.output;
        EXPECT_EQ(pdfPageCount(tool.dir.file("out.pdf")), c.pages) << c.args;
        // One plain progress line per page scanned when stderr is no terminal.
        EXPECT_NE(r.output.find("leafrun-scan: page " + std::to_string(c.pages) + " "),
                  std::string::npos)
            << r.output;
        // The line for one page more must be absent. The space after the number keeps "page 1"
        // from matching "page 10".
        EXPECT_EQ(r.output.find("page " + std::to_string(c.pages + 1) + " "), std::string::npos)
            << r.output;
        expectQpdfCheck(tool.dir.file("out.pdf"));
    }
    // The feeder is asked for only with --feeder.
    EXPECT_FALSE(log("MSG_SET CAP_FEEDERENABLED TWON_ONEVALUE TWTY_BOOL 1 ->").empty());
}

TEST_F(ScanTool, ProgressIsABarOnATerminal) {
    tool.useScript(scanner(images(3)));
    // script(1) gives the tool a terminal for its standard error.
    const CommandResult r =
        run("script -qec " + quoted(tool.command("--feeder --pages 2 -o bar.pdf")) + " /dev/null");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The leading carriage return shows that the bar is redrawn on one line. The exit status
    // checked above is the tool's own because script runs with -e.
    EXPECT_NE(r.output.find("\rleafrun-scan: scanned page 1 of 2 [###############......."),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("\rleafrun-scan: scanned page 2 of 2 [#"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("100%"), std::string::npos) << r.output;
    // The bar takes the place of the plain lines, so the line used without a terminal must not
    // turn up as well.
    EXPECT_EQ(r.output.find("page 2 of 2 scanned\n"), std::string::npos) << "plain lines";
}

TEST_F(ScanTool, IndividualWritesOneFilePerPageNamedAsTheWizardDoes) {
    tool.useScript(scanner(images(3)));
    // The format option wins over the extension in the name: "Report.pdf" gives up its ".pdf", and
    // each page gets "_Pg_", its number counted from 0, and ".tif".
    const CommandResult r = tool.scan("--feeder -f tif --individual -o Report.pdf");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const char* name : {"Report_Pg_0.tif", "Report_Pg_1.tif", "Report_Pg_2.tif"}) {
        EXPECT_TRUE(exists(name)) << name;
        EXPECT_EQ(tiffPageCount(tool.dir.file(name)), 1) << name;
    }
    EXPECT_FALSE(exists("Report_Pg_3.tif"));
    // With --individual there must be no combined file beside the single pages.
    EXPECT_FALSE(exists("Report.tif"));
}

TEST_F(ScanTool, SharesTheSmallerPdfOptionsOfTheConverter) {
    tool.useScript(scanner(images(1, R"({"width": 64, "height": 64, "pixelType": "BW"})")));
    CommandResult r = tool.scan("-m lineart --bilevel jbig2 --pdfa -o small.pdf");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    r = run("pdfimages -list " + quoted(tool.dir.file("small.pdf")));
    EXPECT_NE(r.output.find("jbig2"), std::string::npos) << r.output;
    // pdfinfo -meta prints the XMP metadata, in which a PDF/A file declares its part under pdfaid.
    r = run("pdfinfo -meta " + quoted(tool.dir.file("small.pdf")));
    EXPECT_NE(r.output.find("pdfaid:part"), std::string::npos) << r.output;
}

// --ocr is the converter's too: a page without text is named and the PDF is
// still written; a language that is not installed is a usage error.
TEST_F(ScanTool, SharesTheTextLayerOptionOfTheConverter) {
    tool.useScript(scanner(images(1, R"({"width": 64, "height": 64, "pixelType": "BW"})")));
    CommandResult r = tool.scan("-m lineart --ocr eng -o text.pdf");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("leafrun-scan: no text on page 1: "), std::string::npos) << r.output;
    EXPECT_EQ(run("qpdf --check " + quoted(tool.dir.file("text.pdf"))).exitCode, 0);
    // No such language is installed. The message must name the package made from the code,
    // "tesseract-ocr-" plus "qqq", and the run must end before a file is made.
    r = tool.scan("-m lineart --ocr qqq -o none.pdf");
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("tesseract-ocr-qqq"), std::string::npos) << r.output;
    EXPECT_FALSE(exists("none.pdf"));
}

TEST_F(ScanTool, PaperSetsTheScanFrame) {
    tool.useScript(scanner(images(1)));
    const CommandResult r = tool.scan("--paper A5 -o out.pdf");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // A5 is 148 by 210 mm. Divided by 25.4 that is 5.83 by 8.27 inches, sent as left, top, right
    // and bottom.
    EXPECT_EQ(log("DAT_IMAGELAYOUT MSG_SET frame=0,0,5.83,8.27").size(), 1u);
}

TEST_F(ScanTool, DuplexOnlyWhereTheSourceOffersIt) {
    tool.useScript(scanner(images(2), true));
    CommandResult r = tool.scan("--feeder --duplex -o both.pdf");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(log("MSG_SET CAP_DUPLEXENABLED TWON_ONEVALUE TWTY_BOOL 1 ->").size(), 1u);

    // This source lacks the duplex capabilities. The tool must refuse with a usage error instead
    // of quietly scanning one side.
    tool.useScript(scanner(images(2), false));
    r = tool.scan("--feeder --duplex -o single.pdf");
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("offers no duplex scanning"), std::string::npos) << r.output;
    EXPECT_FALSE(exists("single.pdf"));
}

TEST_F(ScanTool, UnknownSourceExitsThree) {
    tool.useScript(scanner(images(1)));
    CommandResult r = tool.scan("-s Elsewhere -o out.pdf");
    EXPECT_EQ(r.exitCode, 3) << r.output;
    EXPECT_NE(r.output.find("leafrun-scan: no such source 'Elsewhere'"), std::string::npos)
        << r.output;
    // A report looks its source up by name as a scan does, so an unknown one gives the same exit
    // code.
    r = tool.scan("--report Elsewhere");
    EXPECT_EQ(r.exitCode, 3) << r.output;

    // Case does not matter when the name is otherwise exact.
    r = tool.scan("-s virtual -o out.pdf");
    EXPECT_EQ(r.exitCode, 0) << r.output;

    // With no source at all, even a run that names none has nothing to fall back on and exits with
    // 3.
    tool.useScript(R"({"sources": []})");
    r = tool.scan("-o none.pdf");
    EXPECT_EQ(r.exitCode, 3) << r.output;
    EXPECT_NE(r.output.find("no source was found"), std::string::npos) << r.output;
    EXPECT_FALSE(exists("none.pdf"));
}

TEST_F(ScanTool, ScannerFailureExitsFourKeepingThePagesBeforeIt) {
    // The third sheet jams: two pages stay, the message says why.
    tool.useScript(scanner(images(2) + R"(, {"imageInfo": {"rc": "FAILURE", "cc": "PAPERJAM"}})"));
    // The exit code reports the failure although a file is written, so a caller must not take 4 to
    // mean that there is no output.
    CommandResult r = tool.scan("--feeder -o jam.pdf");
    EXPECT_EQ(r.exitCode, 4) << r.output;
    EXPECT_NE(r.output.find("leafrun-scan: Transfer failed because of a feeder error"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(pdfPageCount(tool.dir.file("jam.pdf")), 2);
    EXPECT_EQ(tool.temporaryFiles(), 0);

    // A source that cannot be opened: nothing is written, an older file stays.
    std::ofstream(tool.dir.file("old.pdf")) << "old";
    // The source is listed but its opening fails, so the run ends after the lookup and before any
    // page. The old file must not have been emptied by then.
    tool.useScript(R"({"sources": [{"productName": "Virtual"}],
                       "open": {"rc": "FAILURE", "cc": "OPERATIONERROR"}})");
    r = tool.scan("-o old.pdf");
    EXPECT_EQ(r.exitCode, 4) << r.output;
    EXPECT_NE(r.output.find("cannot open source 'Virtual'"), std::string::npos) << r.output;
    std::ifstream in(tool.dir.file("old.pdf"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");

    // Enabling refused: no page at all.
    tool.useScript(
        R"({"sources": [{"productName": "Virtual"}], "enable": {"rc": "FAILURE", "cc": "BUMMER"}})");
    // Here the source opens and fails one step later, when it is enabled. There is still no page,
    // hence no file.
    r = tool.scan("-o refused.pdf");
    EXPECT_EQ(r.exitCode, 4) << r.output;
    EXPECT_FALSE(exists("refused.pdf"));
}

TEST_F(ScanTool, ReportIsJsonOfTheNegotiatedCapabilities) {
    // Quotes and backslashes in the names are escaped.
    tool.useScript(scanner(images(1), true, R"(Vir\"tual\\X)"));
    // One name in three spellings. The script holds it escaped for JSON, the command line carries
    // Vir"tual\X literally between single quotes for the shell, and the parsed report must give
    // back that same text.
    const CommandResult r = tool.scan(R"(--report 'Vir"tual\X' 2>/dev/null)");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    QJsonParseError error{};
    const QJsonDocument json = QJsonDocument::fromJson(QByteArray::fromStdString(r.output), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n"
                                                     << r.output;
    const QJsonObject report = json.object();
    EXPECT_EQ(report.value(QStringLiteral("source")).toString(), QStringLiteral("Vir\"tual\\X"));
    EXPECT_EQ(report.value(QStringLiteral("manufacturer")).toString(), QStringLiteral("Leafrun"));
    const QJsonObject caps = report.value(QStringLiteral("capabilities")).toObject();
    const QJsonArray resolutions = caps.value(QStringLiteral("xResolution"))
                                       .toObject()
                                       .value(QStringLiteral("values"))
                                       .toArray();
    ASSERT_EQ(resolutions.size(), 4);
    // The values keep the order of the script: 75, 150, 300, 600, so index 2 is 300.
    EXPECT_EQ(resolutions.at(2).toDouble(), 300);
    // The report gives the current value itself, 150, where the script gave its index, 1.
    EXPECT_EQ(caps.value(QStringLiteral("xResolution"))
                  .toObject()
                  .value(QStringLiteral("current"))
                  .toDouble(),
              150);
    EXPECT_EQ(caps.value(QStringLiteral("pixelTypes")).toObject().value(QStringLiteral("values")),
              QJsonArray({0, 1, 2}));
    EXPECT_TRUE(caps.value(QStringLiteral("duplex")).toBool());
    EXPECT_FALSE(caps.value(QStringLiteral("duplexEnabled")).toBool());
}

TEST_F(ScanTool, UsageErrorsExitTwoAndScanNothing) {
    tool.useScript(scanner(images(1)));
    // Besides unknown options and bad values, some rows hold options that are valid alone but not
    // as used: --pages without --feeder, a value given to the switch --feeder, an output name that
    // is only an extension, and --list together with --report.
    const char* cases[] = {
        "",
        "-o",
        "-o out.pdf --bogus",
        "-o out.pdf stray",
        "-m sepia -o out.pdf",
        "-r 0 -o out.pdf",
        "-r fine -o out.pdf",
        "--paper A9 -o out.pdf",
        "--pages 3 -o out.pdf",
        "--feeder --pages 0 -o out.pdf",
        "--feeder=yes -o out.pdf",
        "-f doc -o out.pdf",
        "--bilevel jbig3 -o out.pdf",
        "-o .pdf",
        "--list --report Virtual",
    };
    for (const char* args : cases) {
        const CommandResult r = tool.scan(args);
        EXPECT_EQ(r.exitCode, 2) << args << "\n" << r.output;
        // Each refusal must also say something under the tool's name, not just set the exit code.
        EXPECT_NE(r.output.find("leafrun-scan: "), std::string::npos) << args;
    }
    // Enabling the source is the step that starts a scan, so its absence from the log shows that
    // the arguments were refused before it.
    EXPECT_TRUE(log("MSG_ENABLEDS").empty()) << "a usage error scanned";
    EXPECT_FALSE(exists("out.pdf"));

    // Asking for help is no usage error, so it exits with 0. An option missing from the help text
    // fails with its name.
    const CommandResult help = tool.scan("--help");
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option :
         {"--list", "--report SOURCE", "-s, --source", "-m, --mode", "-r, --resolution", "--paper",
          "--feeder", "--pages", "--duplex", "-f, --format", "-o, --output", "--individual",
          "--bilevel", "--smaller", "--pdfa", "--ocr LANGS"})
        EXPECT_NE(help.output.find(option), std::string::npos) << option;
}

} // namespace
} // namespace leafrun::testing
