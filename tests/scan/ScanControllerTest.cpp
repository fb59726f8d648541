// The scan controller against our source manager and the virtual source:
// what it lists and selects, what it sends (the source's triplet log) and
// the page files it writes (read back with libtiff).

#include "ScanSupport.h"

#include "document/PageList.h"
#include "scan/twain/IETWParams.h"
#include "settings/uMemorizer.h"

#include <QFileInfo>

#include <tiffio.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace leafrun::test {
namespace {

namespace sid = leafrun::settingid;

// A source with a resolution list, brightness and contrast ranges and the
// three pixel types; images as given.
std::string scanner(const std::string& images, const std::string& extra = {}) {
    // The capabilities come first, then extra, then the image list. As extra is pasted in before
    // the "images" key, it must be empty or end in a comma, as in the "enable" fragment further
    // down. images is the inside of a JSON array, so "{}" means one image with default properties.
    // In an enumeration "current" is an index: 1 in the resolution lists stands for 150. In the
    // ranges it is a value.
    return R"({"sources": [{"productName": "Virtual"}],
        "capabilities": {
          "ICAP_XRESOLUTION": {"container": "ENUMERATION", "type": "FIX32",
                               "values": [75, 150, 200, 300, 600], "current": 1},
          "ICAP_YRESOLUTION": {"container": "ENUMERATION", "type": "FIX32",
                               "values": [75, 150, 200, 300, 600], "current": 1},
          "ICAP_PIXELTYPE": {"container": "ENUMERATION", "type": "UINT16",
                             "values": [0, 1, 2], "current": 0},
          "ICAP_BRIGHTNESS": {"container": "RANGE", "type": "FIX32", "min": -1000,
                              "max": 1000, "step": 10, "default": 0, "current": 0},
          "ICAP_CONTRAST": {"container": "RANGE", "type": "FIX32", "min": -500,
                            "max": 500, "step": 25.4, "default": 0, "current": 0}
        }, )" +
           extra + R"("images": [)" + images + "]}";
}

// Plain literals are turned into a QStringList so that a whole list can be compared in one
// expectation, which also checks its length and order.
QStringList names(std::initializer_list<const char*> texts) {
    QStringList list;
    for (const char* text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

// The names are collected in page order, so element i belongs to page i.
std::vector<QString> pageFiles(PageList& pages) {
    std::vector<QString> files;
    for (int i = 0; i < pages.imageCount(); ++i)
        files.push_back(pages.fileName(i));
    return files;
}

using ScanController = ScanControllerFixture;

// ---- Sources ---------------------------------------------------------------------

TEST_F(ScanController, WiaTwinsAreDroppedAndTheChosenNameIsOpened) {
    // Six sources, two with a twin: "WIA-X" pairs with "X" and "wia-z" with "Z". Dropping the two
    // prefixed twins leaves four names in the order of the record.
    useScript(R"({"sources": [{"productName": "WIA-X"}, {"productName": "X"},
                              {"productName": "WIA-Y"}, {"productName": "wia-z"},
                              {"productName": "Z"}, {"productName": "B"}]})");
    tScanTwain& scan = controller();
    scan.RefreshSources();
    EXPECT_FALSE(scan.NoSources);
    // "wia-z" is the twin of "Z" (names compared without case); "WIA-Y" has none.
    EXPECT_EQ(*scan.SourceNames, names({"X", "WIA-Y", "Z", "B"}));

    // B is listed fourth but is the record's sixth source.
    EXPECT_TRUE(scan.SelectSource(3));
    // Position 3 of the shortened list is "B", but position 3 of the record, counted from zero, is
    // "wia-z". If the controller passed its list index straight to the source manager, the log
    // would name the wrong source here.
    const std::vector<std::string> opened = logLinesWith("MSG_OPENDS");
    // The next expectation calls back() on this vector, so an empty log has to stop the test
    // first.
    ASSERT_FALSE(opened.empty());
    EXPECT_NE(opened.back().find("\"B\""), std::string::npos) << opened.back();
    // SelectedSource holds the index in the shortened list, not the record position, which would
    // be 5 for "B".
    EXPECT_EQ(scan.SelectedSource, 3);
}

TEST_F(ScanController, NoSourceLeavesNoSourcesAndAScannerPluggedInLaterIsFound) {
    // An empty result must not be remembered: as long as no source was found, the next refresh
    // asks again, which lets a scanner connected after the start appear without a restart.
    useScript(R"({"sources": []})");
    tScanTwain& scan = controller();
    scan.RefreshSources();
    EXPECT_TRUE(scan.NoSources);
    EXPECT_TRUE(scan.SourceNames->isEmpty());

    useScript(R"({"sources": [{"productName": "Late"}]})");
    scan.RefreshSources();
    EXPECT_FALSE(scan.NoSources);
    EXPECT_EQ(*scan.SourceNames, names({"Late"}));

    // With sources found, the list is read once.
    useScript(R"({"sources": [{"productName": "Later"}]})");
    // "Later" is now the only source in the script, yet the list still says "Late". So a refresh
    // after a successful listing changes nothing, and a caller cannot use it to notice a replaced
    // scanner.
    scan.RefreshSources();
    EXPECT_EQ(*scan.SourceNames, names({"Late"}));
}

TEST_F(ScanController, SelectingReadsTheRangesAndResetsBrightnessAndContrast) {
    useScript(scanner("{}"));
    tScanTwain& scan = controller();
    scan.RefreshSources();
    // Values other than zero are set before the selection, because otherwise the reset to 0
    // checked below would pass without any reset taking place.
    scan.Brightness = 40;
    scan.Contrast = -3;
    EXPECT_TRUE(scan.SelectSource(0));
    EXPECT_EQ(scan.Driver.BrightnessMin, -1000);
    EXPECT_EQ(scan.Driver.BrightnessMax, 1000);
    EXPECT_EQ(scan.Driver.BrightnessStep, 10);
    EXPECT_EQ(scan.Driver.ContrastMax, 500);
    // FIX32 stores the fraction in 16 bits, so 25.4 comes back as about 25.39999. The whole
    // numbers above survive exactly and are compared with equality.
    EXPECT_NEAR(scan.Driver.ContrastStep, 25.4, 1e-3);
    EXPECT_EQ(scan.Brightness, 0);
    EXPECT_EQ(scan.Contrast, 0);

    // Read again at every selection, even of the same source.
    const std::size_t opens = logLinesWith("MSG_OPENDS").size();
    // The count before and after is compared, rather than a fixed total, so the test does not
    // depend on how often the first selection opened the source.
    EXPECT_TRUE(scan.SelectSource(0));
    EXPECT_EQ(logLinesWith("MSG_OPENDS").size(), opens + 1);
}

TEST_F(ScanController, ASourceGoneSinceTheListingFailsWithNoSourceAndOpensNoOther) {
    useScript(R"({"sources": [{"productName": "Default"}, {"productName": "Gone"}]})");
    tScanTwain& scan = controller();
    scan.RefreshSources();
    // The source disappears after the listing, so index 1 is still valid in the controller's list
    // while the source manager no longer knows the name. The selection has to fail here; falling
    // back to "Default" would scan from a device the user did not choose.
    useScript(R"({"sources": [{"productName": "Default"}]})");
    EXPECT_FALSE(scan.SelectSource(1));
    EXPECT_TRUE(logLinesWith("MSG_OPENDS").empty());
    // The reason is taken from the TWAIN parameters of the image IO, which keep the text of the
    // last result after the failed call.
    EXPECT_EQ(scan.ImageIO->TWainParams().LastResultText,
              QStringLiteral("Source Manager unable to find the specified Source."));
}

// ---- Resolutions and paper ------------------------------------------------------------

TEST_F(ScanController, ResolutionListsGiveTextsAndValuesAndARangeGivesNone) {
    // The three range values each test the rounding to whole dpi: 49.6 becomes 50, 1200.4 becomes
    // 1200 and the step 2.5 becomes 3, so a half goes up and not to the even neighbour.
    useScript(R"({"capabilities": {
        "ICAP_YRESOLUTION": {"container": "RANGE", "type": "FIX32", "min": 49.6, "max": 1200.4,
                             "step": 2.5, "default": 300, "current": 300}}})");
    tScanTwain& scan = controller();
    scan.RefreshSources();
    scan.SelectSource(0);
    // An empty list alone does not mean that the source has no resolutions. ResolutionRangeOnly
    // tells the caller to offer a field with bounds instead of a list.
    EXPECT_TRUE(scan.ResolutionChoices().isEmpty());
    EXPECT_TRUE(scan.ResolutionRangeOnly);
    EXPECT_EQ(scan.ResolutionMin, 50);
    EXPECT_EQ(scan.ResolutionMax, 1200);
    EXPECT_EQ(scan.ResolutionStep, 3);

    // The two axes offer different values, so the expected texts can come only from the vertical
    // list.
    useScript(R"({"capabilities": {
        "ICAP_XRESOLUTION": {"container": "ENUMERATION", "type": "FIX32",
                             "values": [100, 200], "current": 0},
        "ICAP_YRESOLUTION": {"container": "ENUMERATION", "type": "FIX32",
                             "values": [75, 150, 300, 600, 72.5], "current": 0}}})");
    // Capabilities are read at selection, so the new script has no effect until the source is
    // selected again. The list of sources is already filled and needs no second refresh.
    scan.SelectSource(0);
    const QList<tResolutionChoice> choices = scan.ResolutionChoices();
    EXPECT_FALSE(scan.ResolutionRangeOnly);
    // The vertical list counts; a fraction keeps its shortest text and rounds.
    const QStringList texts = names({"75", "150", "300", "600", "72.5"});
    // Only the last value differs from its text: "72.5" is shown as it is but stands for 73 dpi.
    // The index order of the texts and values must match, as the loop below pairs them.
    const QList<int> values = {75, 150, 300, 600, 73};
    QList<tResolutionChoice> expected;
    for (int i = 0; i < texts.size(); ++i)
        expected.append({texts[i], values[i]});
    EXPECT_EQ(choices, expected);
}

TEST_F(ScanController, PaperNamesAndFrames) {
    useScript(scanner("{}"));
    tScanTwain& scan = controller();
    // No source has been listed or selected at this point: the paper names are the controller's
    // own table and do not depend on the scanner. The eight entries give the valid indices 0 to 7.
    EXPECT_EQ(scan.PaperSizeNames(),
              names({"<device default>", "A4", "A5", "A6", "Letter (8.5\" x 11\")",
                     "Legal (8.5\" x 14\")", "Ledger (17\" x 11\")", "11\" x 17\""}));
    EXPECT_FALSE(scan.Driver.FrameChosen);
    // A hand-edited index outside the table is ignored.
    scan.SetPaperSize(8);
    // Together with the 8 above, this covers the first index past the table and the first one
    // before it. Neither may change the paper or mark a frame as chosen.
    scan.SetPaperSize(-1);
    EXPECT_FALSE(scan.Driver.FrameChosen);
    EXPECT_EQ(scan.PaperIndex, 0);
    // Ledger is 17 wide and 11 high, while the next entry has the same sides the other way round.
    // Taking this one shows both an index that is off by one and swapped sides.
    scan.SetPaperSize(6);
    EXPECT_TRUE(scan.Driver.FrameChosen);
    EXPECT_EQ(scan.PaperIndex, 6);
    EXPECT_EQ(scan.Driver.FrameWidth, 17);
    EXPECT_EQ(scan.Driver.FrameHeight, 11);
}

TEST_F(ScanController, A4SendsItsFrameAndTheDeviceDefaultSendsNone) {
    useScript(scanner(R"({"width": 8, "height": 8})"));
    tScanTwain& scan = controller();
    scan.RefreshSources();
    scan.SelectSource(0);
    // Method 1 scans without the source's own dialog, using the values held by the controller.
    // Method 0 leaves the settings to the manufacturer's dialog.
    scan.SetScanMethod(1);
    scan.SetPaperSize(1);
    EXPECT_TRUE(scan.Acquire());
    // Exactly one layout message is expected per acquisition. Its frame reads left, top, right,
    // bottom in inches, so A4 at the origin ends at 8.27 and 11.69.
    const std::vector<std::string> frames = logLinesWith("DAT_IMAGELAYOUT MSG_SET");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_NE(frames[0].find("frame=0,0,8.27,11.69"), std::string::npos) << frames[0];

    // Loading the script again also leaves the first scan's messages out of what logLinesWith
    // finds. Without that, the check for no layout message below would still meet the A4 one.
    useScript(scanner(R"({"width": 8, "height": 8})"));
    // A4 is chosen again first, so that going to 0 has a frame to clear. Index 0 must withdraw the
    // earlier choice and not just skip setting a new one.
    scan.SetPaperSize(1);
    scan.SetPaperSize(0);
    EXPECT_TRUE(scan.Acquire());
    EXPECT_TRUE(logLinesWith("DAT_IMAGELAYOUT MSG_SET").empty());
}

// ---- Acquisition ---------------------------------------------------------------------

TEST_F(ScanController, AFeederBatchOfFiveAddsFivePagesAtTheEndInOrder) {
    // Each sheet has its own width, 11 to 15, which works as a label: the order of the pages can
    // be read back from the files alone.
    useScript(scanner(R"({"width": 11, "height": 9}, {"width": 12, "height": 9},
                         {"width": 13, "height": 9}, {"width": 14, "height": 9},
                         {"width": 15, "height": 9})"));
    tScanTwain& scan = controller();
    scan.RefreshSources();
    scan.SelectSource(0);
    TIOParamsVals record;
    // A page that does not come from the scan occupies index 0. With it in place, "at the end" and
    // "at the selected page" are different positions, and the scanned pages are expected at 1 to
    // 5.
    scan.AddPage(TIEBitmap(5, 5, TIEPixelFormat::ie24RGB), record);
    // A selected page does not change where scanned pages go.
    pages().setSelectedIndex(0);
    scan.SetScanMethod(1);
    EXPECT_TRUE(scan.Acquire());
    EXPECT_TRUE(scan.PageArrived);
    EXPECT_TRUE(scan.LastAcquireError.isEmpty());
    ASSERT_EQ(pages().imageCount(), 6);
    for (int i = 1; i <= 5; ++i) {
        // Page i must be 10 + i wide: page 1 is the sheet of width 11 and page 5 the one of width
        // 15. A swapped pair or a page inserted before the old one breaks this.
        const PageFileFacts facts = readPageFile(pages().fileName(i));
        ASSERT_TRUE(facts.readable) << i;
        EXPECT_EQ(facts.width, 10 + i);
    }
    EXPECT_EQ(scan.LastPageFile, pages().fileName(5));
    // One transfer per sheet: a sixth request would mean that the end of the batch was not
    // recognised.
    EXPECT_EQ(logLinesWith("DAT_IMAGENATIVEXFER").size(), 5u);
}

// One row is a scan of a single sheet and the form its page file must have. method, colorType and
// inverse are what the controller is told; image describes what the source really delivers, which
// for method 0 may differ from colorType. The fields from bits to dpi are compared with what is
// read back from the TIFF file.
struct PageFormCase {
    const char* name;
    int method;
    int colorType;
    bool inverse;
    const char* image;
    int bits;
    int samples;
    int compression;
    // Applies to both axes. It is 300 where the test's own choice holds, or the source's
    // resolution where that one must win.
    double dpi;
    bool dark; // the page file holds a dark page (the source sends white)
};
// Rows print as their names, not as bytes.
void PrintTo(const PageFormCase& row, std::ostream* os) {
    *os << row.name;
}

class PageForms : public ScanControllerFixture,
                  public ::testing::WithParamInterface<PageFormCase> {};

TEST_P(PageForms, PageFilesKeepTheFormAndResolutionTheyShould) {
    const PageFormCase& row = GetParam();
    useScript(scanner(row.image));
    tScanTwain& scan = controller();
    scan.RefreshSources();
    scan.SelectSource(0);
    scan.SetScanMethod(std::uint8_t(row.method));
    scan.SetColorType(std::uint8_t(row.colorType));
    // Each row chooses 300 dpi. The manufacturer rows deliver 200, 150 or 75 and must keep these,
    // so a file showing 300 there would mean that the controller's value had replaced the
    // source's.
    scan.SetResolution(300);
    scan.Inverse = row.inverse;
    ASSERT_TRUE(scan.Acquire()) << scan.LastAcquireError.toStdString();
    ASSERT_EQ(pages().imageCount(), 1);
    const PageFileFacts facts = readPageFile(pages().fileName(0));
    ASSERT_TRUE(facts.readable);
    EXPECT_EQ(facts.bitsPerSample, row.bits);
    EXPECT_EQ(facts.samplesPerPixel, row.samples);
    EXPECT_EQ(facts.compression, row.compression);
    EXPECT_EQ(facts.xResolution, row.dpi);
    EXPECT_EQ(facts.yResolution, row.dpi);
    // The source sends white, so the mean level is close to 255 unless the page was inverted, when
    // it is close to 0. The two bounds leave the same margin of 30 at either end.
    if (row.dark)
        EXPECT_LT(facts.meanLevel, 30);
    else
        EXPECT_GT(facts.meanLevel, 225);
}

// The rows fix these rules. One-bit pages use CCITT G4, grey ones LZW and colour ones no
// compression. Inverse acts only on line art scanned with method 1: grey, colour and the
// manufacturer rows that set it stay light. With method 0 the delivered pixels decide the form, so
// a grey image stays 8 bits with one sample although colour type 2 is set. A delivered resolution
// of 0 is no resolution, and the chosen 300 is written instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageForms,
    ::testing::Values(PageFormCase{"LineArtInverted", 1, 0, true,
                                   R"({"pixelType": "BW", "pattern": "white", "xResolution": 300,
                         "yResolution": 300})",
                                   1, 1, COMPRESSION_CCITTFAX4, 300, true},
                      PageFormCase{"LineArt", 1, 0, false,
                                   R"({"pixelType": "BW", "pattern": "white"})", 1, 1,
                                   COMPRESSION_CCITTFAX4, 300, false},
                      PageFormCase{"GreyNeverInverted", 1, 1, true,
                                   R"({"pixelType": "GRAY", "pattern": "white"})", 8, 1,
                                   COMPRESSION_LZW, 300, false},
                      PageFormCase{"ColourNeverInverted", 1, 2, true,
                                   R"({"pixelType": "RGB", "pattern": "white"})", 8, 3,
                                   COMPRESSION_NONE, 300, false},
                      PageFormCase{"ManufacturerBilevelKeepsItsFormAndDpi", 0, 0, true,
                                   R"({"pixelType": "BW", "pattern": "white", "xResolution": 200,
                         "yResolution": 200})",
                                   1, 1, COMPRESSION_CCITTFAX4, 200, false},
                      PageFormCase{"ManufacturerGreyStaysGrey", 0, 2, false,
                                   R"({"pixelType": "GRAY", "pattern": "white", "xResolution": 150,
                         "yResolution": 150})",
                                   8, 1, COMPRESSION_LZW, 150, false},
                      PageFormCase{"ManufacturerColour", 0, 0, true,
                                   R"({"pixelType": "RGB", "pattern": "white", "xResolution": 75,
                         "yResolution": 75})",
                                   8, 3, COMPRESSION_NONE, 75, false},
                      PageFormCase{"ManufacturerWithoutResolutionTakesTheChosenOne", 0, 0, false,
                                   R"({"pixelType": "BW", "pattern": "white", "xResolution": 0,
                         "yResolution": 0})",
                                   1, 1, COMPRESSION_CCITTFAX4, 300, false}),
    [](const auto& row) { return std::string(row.param.name); });

// images lists the sheets in feeding order, with the failure or cancel placed on the sheet where
// it happens. pages counts what must be in the page list afterwards, including sheets delivered
// before the batch broke off.
struct EndCase {
    const char* name;
    const char* images;
    int pages;
    const char* error; // empty: silent
};
// Rows print as their names, not as bytes.
void PrintTo(const EndCase& row, std::ostream* os) {
    *os << row.name;
}

class BatchEnds : public ScanControllerFixture, public ::testing::WithParamInterface<EndCase> {};

TEST_P(BatchEnds, FailuresAreReportedWithTheirReasonAndKeepTheDeliveredPages) {
    const EndCase& row = GetParam();
    useScript(scanner(row.images));
    tScanTwain& scan = controller();
    scan.RefreshSources();
    scan.SelectSource(0);
    scan.SetScanMethod(1);
    // The result is kept and checked after the pages and the error text, because what it should be
    // depends on both.
    const bool r = scan.Acquire();
    EXPECT_EQ(pages().imageCount(), row.pages);
    EXPECT_EQ(scan.LastAcquireError, QString::fromUtf8(row.error));
    // Pages arrived and nothing failed: the caller asks for another page.
    EXPECT_EQ(r, row.pages > 0 && std::string(row.error).empty());
    for (const QString& file : pageFiles(pages()))
        EXPECT_TRUE(QFileInfo::exists(file));
    // The application's windows are disabled during a scan, so each way of ending, including
    // failure and cancel, has to enable them again or the program would stay blocked.
    EXPECT_TRUE(m_windows.allEnabledAgain());
}

// The jam hits the third sheet, so two pages stay and the fourth sheet is not fetched. A sheet
// that fails once is asked for again and then counts as delivered, which gives two pages from two
// sheets and no error. The last row fails before any transfer, when the image information is
// requested.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchEnds,
    ::testing::Values(EndCase{"JamAfterTwoSheets",
                              R"({}, {}, {"fail": 100, "failCC": "PAPERJAM"}, {})", 2,
                              "Unexpected error: Transfer failed because of a feeder error"},
                      EndCase{"CancelIsSilent", R"({"cancel": true})", 0, ""},
                      EndCase{"CancelAfterOneSheet", R"({}, {"cancel": true})", 1, ""},
                      EndCase{"RetriedFailureThatRecovers", R"({"fail": 1}, {})", 2, ""},
                      EndCase{"ImageInformationRefused",
                              R"({"imageInfo": {"rc": "FAILURE", "cc": "BUMMER"}})", 0,
                              "Unexpected error: General failure. Unload Source immediately."}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ScanController, EnablingRefusedShowsTheReason) {
    // The enable entry makes the source refuse to start. This is reported through LastAcquireError
    // just like a failure in the middle of a batch, and no page is needed for it.
    useScript(scanner("{}", R"("enable": {"rc": "FAILURE", "cc": "OPERATIONERROR"}, )"));
    tScanTwain& scan = controller();
    scan.RefreshSources();
    scan.SelectSource(0);
    scan.SetScanMethod(1);
    EXPECT_FALSE(scan.Acquire());
    EXPECT_TRUE(scan.LastAcquireError.startsWith(
        QStringLiteral("Unexpected error: Source or Source Manager reported an error")))
        << scan.LastAcquireError.toStdString();
}

// Sheet 3 is too large for the file size limit: the batch ends there.
TEST_F(ScanController, AFailedPageWriteEndsTheBatchAndKeepsTheEarlierPages) {
    useScript(scanner(R"({"pixelType": "RGB", "width": 10, "height": 10},
                         {"pixelType": "RGB", "width": 10, "height": 10},
                         {"pixelType": "RGB", "width": 200, "height": 200},
                         {"pixelType": "RGB", "width": 10, "height": 10},
                         {"pixelType": "RGB", "width": 10, "height": 10})"));
    tScanTwain& scan = controller();
    scan.RefreshSources();
    scan.SelectSource(0);
    scan.SetScanMethod(1);
    // Colour pages are written uncompressed, so the file size follows from the dimensions: 10 x 10
    // x 3 is 300 bytes, while sheet 3 needs 200 x 200 x 3 = 120000 bytes. A compressed form might
    // fit under the limit, and the write would not fail.
    scan.SetColorType(2);

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Exceeding the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write returns an error instead, and that is the path under test.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without privileges.
    limited.rlim_cur = 40000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool r = scan.Acquire();
    // The limit applies to each file the process writes, so it is lifted straight after the scan.
    // No assertion stands between setting and restoring it, because one that failed would return
    // and leave the limit in force for the following tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(r);
    EXPECT_EQ(pages().imageCount(), 2);
    EXPECT_TRUE(scan.LastAcquireError.startsWith(QStringLiteral("Unexpected error: ")));
    // The prefix checked above is 18 characters long, so more than 20 means that a reason follows
    // it.
    EXPECT_GT(scan.LastAcquireError.size(), 20);
    // No file is left of the page that failed, and the rest was not sent.
    EXPECT_EQ(temporaryFileCount(), 2);
    // Three transfers for five sheets: the third image arrived and failed only when it was
    // written, and sheets 4 and 5 were not requested any more.
    EXPECT_EQ(logLinesWith("DAT_IMAGENATIVEXFER").size(), 3u);
    EXPECT_TRUE(m_windows.allEnabledAgain());
}

TEST_F(ScanController, ApplicationScansSendTheChosenValuesAndReadTheOptions) {
    useScript(scanner("{}"));
    // The two options are given different values, so that reading one in place of the other would
    // show in the flags checked after the scan.
    storeOption(sid::Progress, true);
    storeOption(sid::Compatibility, false);
    tScanTwain& scan = controller();
    scan.RefreshSources();
    scan.SelectSource(0);
    scan.SetScanMethod(1);
    // These calls come after SelectSource because a selection sets brightness and contrast back to
    // 0. The values differ from the script's current ones (150 dpi, pixel type 0, brightness and
    // contrast 0), so a match in the log stems from the choices made here.
    scan.SetColorType(1);
    scan.SetResolution(200);
    scan.SetBrightness(30);
    scan.SetContrast(-50);
    EXPECT_TRUE(scan.Acquire());
    EXPECT_TRUE(scan.ShowProgress);
    EXPECT_FALSE(scan.CompatibilityMode);
    // Looks for a set message with the given capability, container, type and value. It does not
    // check how often or in which order the messages were sent.
    auto sent = [&](const std::string& what) { return !logLinesWith("MSG_SET " + what).empty(); };
    EXPECT_TRUE(sent("ICAP_XRESOLUTION TWON_ONEVALUE TWTY_FIX32 200"));
    EXPECT_TRUE(sent("ICAP_YRESOLUTION TWON_ONEVALUE TWTY_FIX32 200"));
    EXPECT_TRUE(sent("ICAP_PIXELTYPE TWON_ONEVALUE TWTY_UINT16 1"));
    EXPECT_TRUE(sent("ICAP_BRIGHTNESS TWON_ONEVALUE TWTY_FIX32 30"));
    EXPECT_TRUE(sent("ICAP_CONTRAST TWON_ONEVALUE TWTY_FIX32 -50"));
    // ShowUI=0 is what method 1 means for the source: it is enabled once and without its own
    // dialog.
    EXPECT_EQ(logLinesWith("MSG_ENABLEDS ShowUI=0").size(), 1u);
}

TEST_F(ScanController, AnExplicitSessionLeavesNoPageWithoutItsFile) {
    useScript(scanner(R"({"width": 11}, {"width": 12}, {"width": 13})"));
    // This stored option makes Acquire use an explicit session, opened and closed around the scan,
    // as the ExplicitSession flag confirms below.
    storeOption(sid::DisableOpen, true);
    tScanTwain& scan = controller();
    scan.RefreshSources();
    scan.SelectSource(0);
    scan.SetScanMethod(1);
    EXPECT_TRUE(scan.Acquire());
    EXPECT_TRUE(scan.ExplicitSession);
    ASSERT_EQ(pages().imageCount(), 3);
    // Each page must have a file name and the file must hold the matching sheet, 11, 12 or 13
    // wide. A page entry added before its file was written, or left without one, fails here.
    for (int i = 0; i < 3; ++i) {
        ASSERT_FALSE(pages().fileName(i).isEmpty());
        EXPECT_EQ(readPageFile(pages().fileName(i)).width, 11 + i);
    }
    // Acquire closes the session itself: nothing in this test calls AcquireClose, yet no session
    // may be left, the source must be closed and the windows must be usable again.
    EXPECT_EQ(scan.ImageIO->Session(), nullptr);
    EXPECT_FALSE(logLinesWith("MSG_CLOSEDS").empty());
    EXPECT_TRUE(m_windows.allEnabledAgain());
}

// ---- The image IO on its own ------------------------------------------------------------

TEST_F(ScanController, ImagesNotTakenByTheEventLandAtTheSelectedPageWithTheirRecords) {
    useScript(scanner(R"({"width": 21, "pixelType": "GRAY", "xResolution": 200,
                          "yResolution": 100},
                         {"width": 22, "pixelType": "BW", "xResolution": 300,
                          "yResolution": 300})"));
    tScanTwain& scan = controller();
    scan.RefreshSources();
    for (int i = 0; i < 3; ++i)
        pages().appendImage();
    // The middle one of three blank pages is selected, so inserting at the selection, at the front
    // and at the end give three different results.
    pages().setSelectedIndex(1);
    ImageIO& io = *scan.ImageIO;
    // With no handler for arriving pages, the image IO puts the images into the page list itself.
    // This path inserts at the selected page, unlike the controller's scans, which go to the end.
    io.OnPageArrived = nullptr;
    io.TWainParams().MemoryTransfer = false;
    EXPECT_TRUE(io.AcquireFromTwain());
    ASSERT_EQ(pages().imageCount(), 5);
    // In transfer order before the page that was selected.
    EXPECT_EQ(pages().bitCount(1), 24);
    // The grey sheet is held as a 24-bit bitmap, while its record below still says 8 bits and one
    // sample. Code that needs the scanned form has to ask the record and not the bitmap.
    EXPECT_EQ(pages().bitCount(2), 1);
    EXPECT_EQ(pages().params(1).BitsPerSample, 8);
    EXPECT_EQ(pages().params(1).SamplesPerPixel, 1);
    // The first sheet has different resolutions across and down, 200 and 100, so exchanged axes
    // would be noticed.
    EXPECT_EQ(pages().params(1).DpiX, 200);
    EXPECT_EQ(pages().params(1).DpiY, 100);
    EXPECT_EQ(pages().params(2).BitsPerSample, 1);
    EXPECT_EQ(pages().params(2).DpiX, 300);
}

TEST_F(ScanController, AnExplicitSessionIsRefusedTwiceAndWithoutAPageList) {
    // The source never announces an image, so the session stays open until the test closes it and
    // the calls made in between meet an open session.
    useScript(scanner("{}", R"("xferReady": "never", )"));
    tScanTwain& scan = controller();
    scan.RefreshSources();
    ImageIO& io = *scan.ImageIO;
    // The checks that follow only make sense with an open session, so a refusal here ends the
    // test.
    ASSERT_TRUE(io.AcquireOpen());
    EXPECT_NE(io.Session(), nullptr);
    EXPECT_TRUE(m_windows.anyDisabledThatWasEnabled());
    // The second call is refused without harm to the first session, which is still there to be
    // closed below.
    EXPECT_FALSE(io.AcquireOpen());
    // A modal acquisition while the session is open does nothing.
    const std::size_t enables = logLinesWith("MSG_ENABLEDS").size();
    // The result is true although nothing is acquired, so it cannot show that the call was
    // skipped. The unchanged number of enable messages does.
    EXPECT_TRUE(io.AcquireFromTwain());
    EXPECT_EQ(logLinesWith("MSG_ENABLEDS").size(), enables);
    io.AcquireClose();
    EXPECT_EQ(io.Session(), nullptr);
    EXPECT_TRUE(m_windows.allEnabledAgain());

    // An image IO that was created on its own has no page list to receive images, so it refuses to
    // open a session.
    ImageIO detached;
    EXPECT_FALSE(detached.AcquireOpen());
}

} // namespace
} // namespace leafrun::test
