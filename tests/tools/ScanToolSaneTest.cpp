// leafrun-scan through the SANE bridge: SANE's test device (its pages
// compared with what scanimage reads from the same device) and the fake
// backends that crash or fail.

#include "tests/tools/ScanRun.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace leafrun::testing {
namespace {

// The single quotes are for the shell: the name holds a space and is pasted into command lines as
// it stands.
const std::string kTestDevice = "'Noname frontend-tester'";

// Gives -1 when qpdf fails, so a missing or broken PDF fails the caller's comparison instead of
// making std::stoi throw on an error message.
int pdfPageCount(const std::string& pdf) {
    const CommandResult r = run("qpdf --show-npages " + quoted(pdf));
    return r.exitCode == 0 ? std::stoi(r.output) : -1;
}

class ScanToolSane : public ::testing::Test {
protected:
    ScanToolRunner tool;
};

TEST_F(ScanToolSane, LineArtPageIsGroupFourAndMatchesScanimage) {
    // The grid shows any shift, flip or inversion of the pixels.
    tool.useSaneTest("test-picture \"Grid\"\n");
    const CommandResult r = tool.scan("-s " + kTestDevice + " -m lineart -r 150 -o out.pdf");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const CommandResult list = run("pdfimages -list " + quoted(tool.dir.file("out.pdf")));
    // The encoding column of pdfimages reads ccitt for a fax-coded image, so a page stored in
    // another coding fails here even if its pixels are right.
    EXPECT_NE(list.output.find("ccitt"), std::string::npos) << list.output;

    const std::string reference = tool.dir.file("reference.pbm");
    // SANE_CONFIG_DIR points scanimage at the sane folder in the test's own directory. The device
    // knows the modes Gray and Color (see the report test), so line art is asked for as Gray at
    // depth 1, with the same 150 dpi as the tool's run.
    const CommandResult ref =
        run("env SANE_CONFIG_DIR=" + quoted(tool.dir.file("sane")) +
            " scanimage -d test:0 --mode Gray --depth 1 --resolution 150 --format=pnm > " +
            quoted(reference));
    ASSERT_EQ(ref.exitCode, 0) << ref.output;
    const Raster expected = readPnm(reference);
    const Raster scanned = extractFirstImage(tool.dir.file("out.pdf"), tool.dir);
    // Two empty rasters would compare equal, so the reference must hold an image before the
    // comparisons below mean anything.
    ASSERT_GT(expected.width, 0);
    EXPECT_EQ(scanned.width, expected.width);
    EXPECT_EQ(scanned.height, expected.height);
    EXPECT_TRUE(scanned.samples == expected.samples) << "the pages differ";
    int black = 0;
    // The comparison yields 0 or 1, so this counts the samples of value 0.
    for (std::uint8_t v : expected.samples)
        black += v == 0;
    EXPECT_GT(black, 0); // a grid, not a blank page
}

TEST_F(ScanToolSane, FeederStopsAtThePagesAsked) {
    tool.useSaneTest("");
    const CommandResult r =
        tool.scan("-s " + kTestDevice + " -m grey -r 30 --feeder --pages 5 -o five.pdf");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // More than five pages would mean the feeder ran on past --pages, fewer that the batch stopped
    // early.
    EXPECT_EQ(pdfPageCount(tool.dir.file("five.pdf")), 5);
    EXPECT_EQ(tool.temporaryFiles(), 0);
}

TEST_F(ScanToolSane, ReportIsJsonNamingEveryOptionOfTheDevice) {
    tool.useSaneTest("");
    // A run's output holds the tool's messages from standard error too, as other tests rely on.
    // They are dropped here because one such line would break the JSON.
    const CommandResult r = tool.scan("--report " + kTestDevice + " 2>/dev/null");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    QJsonParseError error{};
    const QJsonDocument json = QJsonDocument::fromJson(QByteArray::fromStdString(r.output), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError)
        << error.errorString().toStdString() << " at " << error.offset << "\n"
        << r.output;
    const QJsonObject report = json.object();
    EXPECT_EQ(report.value(QStringLiteral("saneDevice")).toString(), QStringLiteral("test:0"));
    EXPECT_FALSE(report.value(QStringLiteral("capabilities")).toObject().isEmpty());

    // scanimage's list of the same device's options (geometry by its short
    // names) in the device's order.
    const CommandResult listed = run("env SANE_CONFIG_DIR=" + quoted(tool.dir.file("sane")) +
                                     " scanimage -d test:0 -A 2>/dev/null | grep -E '^ {4}-' |"
                                     " awk '{print $1}' | sed 's/\\[.*//'");
    ASSERT_EQ(listed.exitCode, 0) << listed.output;
    const std::map<std::string, std::string> shortNames{
        {"-l", "tl-x"}, {"-t", "tl-y"}, {"-x", "br-x"}, {"-y", "br-y"}};
    std::vector<std::string> expected;
    std::istringstream lines(listed.output);
    // Each line is the bare option. "--mode" loses its two dashes and becomes "mode", an optional
    // argument such as "[=(yes|no)]" was already cut by sed, and "-l" is looked up and becomes
    // "tl-x".
    for (std::string line; std::getline(lines, line);) {
        const auto known = shortNames.find(line);
        expected.push_back(known != shortNames.end() ? known->second : line.substr(2));
    }
    // The exit status checked above is that of sed, the last command of the pipeline, so this
    // count is what catches a scanimage that listed nothing.
    ASSERT_GT(expected.size(), 40u);

    std::vector<std::string> reported;
    // Both stay empty objects if the option is not reported. Their fields then read as empty
    // strings or 0, and the checks after the loop fail without a crash.
    QJsonObject mode, resolution;
    for (const QJsonValue& value : report.value(QStringLiteral("saneOptions")).toArray()) {
        const QJsonObject option = value.toObject();
        reported.push_back(option.value(QStringLiteral("name")).toString().toStdString());
        if (reported.back() == "mode")
            mode = option;
        if (reported.back() == "resolution")
            resolution = option;
    }
    // Comparing whole vectors catches a missing, doubled or extra option as well as a changed
    // order.
    EXPECT_EQ(reported, expected);

    EXPECT_EQ(mode.value(QStringLiteral("value")).toString(), QStringLiteral("Gray"));
    EXPECT_EQ(mode.value(QStringLiteral("constraint"))
                  .toObject()
                  .value(QStringLiteral("stringList"))
                  .toArray(),
              QJsonArray({QStringLiteral("Gray"), QStringLiteral("Color")}));
    EXPECT_EQ(resolution.value(QStringLiteral("type")).toString(), QStringLiteral("fixed"));
    EXPECT_EQ(resolution.value(QStringLiteral("unit")).toString(), QStringLiteral("dpi"));
    const QJsonObject range = resolution.value(QStringLiteral("constraint"))
                                  .toObject()
                                  .value(QStringLiteral("range"))
                                  .toObject();
    // SANE's fixed type counts in steps of 1/65536. The report must hold the plain dpi number,
    // 1200, and not the raw word 78643200.
    EXPECT_EQ(range.value(QStringLiteral("min")).toDouble(), 1);
    EXPECT_EQ(range.value(QStringLiteral("max")).toDouble(), 1200);
}

TEST_F(ScanToolSane, DriverFailuresExitFourWithTheReason) {
    struct Case {
        // Chooses how the fake driver behaves, and names the output file too, so no row can find a
        // file left by an earlier one.
        const char* mode;
        int exitCode;
        // A part of the expected message. The first row stops after the signal number, so whatever
        // follows it may change freely.
        const char* message;
        int pagesKept; // -1: no file
    };
    // The fake's feeder holds five sheets; its third crashes the driver.
    const Case cases[] = {
        {"crash-read", 4, "leafrun-scan: The scanner driver stopped unexpectedly (signal 11", 2},
        {"hang-start", 4, "leafrun-scan: The scanner did not answer within 0.5 seconds", -1},
        // A driver that hangs only when the batch is over loses nothing.
        {"hang-cancel", 0, "leafrun-scan: page 5 scanned", 5},
    };
    // The rows differ in when the driver fails. A crash on sheet three keeps the two pages before
    // it, a hang at the start comes before any page and so leaves no file, and a hang after the
    // last sheet still counts as success.
    for (const Case& c : cases) {
        tool.useFakeSane(c.mode);
        const std::string out = tool.dir.file(std::string(c.mode) + ".pdf");
        const CommandResult r = tool.scan("--feeder -o " + quoted(out));
        EXPECT_EQ(r.exitCode, c.exitCode) << c.mode << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.mode << "\n" << r.output;
        if (c.pagesKept < 0)
            EXPECT_FALSE(std::filesystem::exists(out)) << c.mode;
        else
            EXPECT_EQ(pdfPageCount(out), c.pagesKept) << c.mode;
        EXPECT_EQ(tool.temporaryFiles(), 0) << c.mode;
    }
    // SANE's own jam status must lead to the same words that ScanToolTest expects for a TWAIN
    // paper jam. It strikes at the first read, so there is no page to keep and no file.
    tool.useSaneTest("read-status-code \"SANE_STATUS_JAMMED\"\n");
    const CommandResult r = tool.scan("-s " + kTestDevice + " -o jam.pdf");
    EXPECT_EQ(r.exitCode, 4) << r.output;
    EXPECT_NE(r.output.find("leafrun-scan: Transfer failed because of a feeder error"),
              std::string::npos)
        << r.output;
    EXPECT_FALSE(std::filesystem::exists(tool.dir.file("jam.pdf")));
}

TEST_F(ScanToolSane, InterruptEndsTheBatchAndLeavesNothing) {
    // An endless feeder: only the signal ends the scan.
    tool.useFakeSane("good", "LEAFRUN_FAKE_SANE_PAGE=64x64 ");
    const std::string err = quoted(tool.dir.file("err.txt"));
    // The tool runs in the background while the shell polls its messages, at most 400 times 0.05
    // seconds, until page 3 is reported, so the signal lands in mid-batch. A second background job
    // kills the tool after 20 more seconds, which keeps wait from blocking for ever if SIGINT has
    // no effect. The status expected is 128 plus 2, the number of SIGINT.
    const CommandResult r =
        run("(" + tool.command("--feeder -o endless.pdf", true) + ") 2>" + err + " & pid=$!; " +
            "for i in $(seq 400); do grep -q 'page 3 scanned' " + err +
            " && break; sleep 0.05; done; " +
            "kill -INT $pid; (sleep 20; kill -KILL $pid) >/dev/null 2>&1 & dog=$!; wait $pid; " +
            "echo status=$?; kill $dog 2>/dev/null; cat " + err);
    // The shell's status for a process ended by SIGINT.
    EXPECT_NE(r.output.find("status=130"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("leafrun-scan: interrupted; nothing was written"), std::string::npos)
        << r.output;
    EXPECT_FALSE(std::filesystem::exists(tool.dir.file("endless.pdf")));
    EXPECT_EQ(tool.temporaryFiles(), 0) << "page files left behind";
}

} // namespace
} // namespace leafrun::testing
