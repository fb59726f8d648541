// The session layer against our source manager and the virtual source: the
// triplets the source receives (its log), the images handed to the hook and
// the state of the application's windows.

#include "TwainTestSupport.h"

#include "scan/twain/IETW.h"
#include "scan/twain/IETWParams.h"

#include <QCoreApplication>
#include <QDir>
#include <QObject>

#include <gtest/gtest.h>

#include <sstream>

namespace leafrun::test {
namespace {

// Each actual line must start with the expected text, and there must be as
// many lines as expected.
void expectLines(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
    // The complete log is collected first so that a failing check can print all of it; a single
    // differing line says little about where a session went wrong.
    std::ostringstream all;
    for (const std::string& line : actual) {
        all << "  " << line << "\n";
    }
    // Leaves this helper on a mismatch, which protects the indexing below. The calling test
    // continues with its next check.
    ASSERT_EQ(actual.size(), expected.size()) << "log:\n" << all.str();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Only the beginning is compared, as long as the expected text. An expected line may
        // therefore stop before details such as the image size, while an actual line that is too
        // short still fails.
        EXPECT_EQ(actual[i].substr(0, expected[i].size()), expected[i]) << "line " << i << " of:\n"
                                                                        << all.str();
    }
}

// 65535 is 0xFFFF, the value sent for a true flag. ShowUI follows ShowSourceUI, so a test that
// turns the dialog off has to spell out its own line.
const std::string kEnableModal =
    "DG_CONTROL DAT_USERINTERFACE MSG_ENABLEDS ShowUI=65535 ModalUI=65535 -> TWRC_SUCCESS";
const std::string kInfo = "DG_IMAGE DAT_IMAGEINFO MSG_GET -> TWRC_SUCCESS";
const std::string kNativeDone = "DG_IMAGE DAT_IMAGENATIVEXFER MSG_GET -> TWRC_XFERDONE";
// Ends at the equals sign so that a test can append the number of transfers it expects to remain.
const std::string kEndXfer = "DG_CONTROL DAT_PENDINGXFERS MSG_ENDXFER -> TWRC_SUCCESS count=";
const std::string kReset = "DG_CONTROL DAT_PENDINGXFERS MSG_RESET -> TWRC_SUCCESS";
// Stops before the flags and the result, so it matches a refused call as well as a successful one.
// Tests that care about the outcome append it.
const std::string kDisable = "DG_CONTROL DAT_USERINTERFACE MSG_DISABLEDS";
const std::string kClose = "DG_CONTROL DAT_IDENTITY MSG_CLOSEDS";
const std::string kXferReady = "NOTIFY MSG_XFERREADY -> TWRC_SUCCESS";

class SessionTest : public VirtualSourceFixture {
protected:
    // The common modal call: no progress object, the share kept in the record itself, and grey
    // delivered as 24-bit pages.
    bool acquire(TIETWainParams& params, ImageCollector& images) {
        return IETW_Acquire(params, images.hook(), nullptr, 0, params.SessionShare, false);
    }
};

// ---- Source manager and enumeration ------------------------------------------------

struct ManagerCase {
    const char* name;
    QString path;
};
// Rows print as their names, not as bytes.
void PrintTo(const ManagerCase& row, std::ostream* os) {
    *os << row.name;
}

class NoManager : public VirtualSourceFixture, public ::testing::WithParamInterface<ManagerCase> {};

TEST_P(NoManager, NothingIsListedAndNothingAcquired) {
    // The script does offer a source and an image, so the empty results below can only come from
    // the manager that does not load.
    useScript(R"({"sources": [{"productName": "Virtual A"}], "images": [{}]})");
    TIETWainParams params;
    params.SessionShare.ManagerPath = GetParam().path;
    EXPECT_EQ(params.SourceCount(), 0);

    ImageCollector images;
    EXPECT_FALSE(IETW_Acquire(params, images.hook(), nullptr, 0, params.SessionShare, false));
    int finished = 0;
    QObject host;
    // No session is returned, yet the finished callback still runs once. A caller that releases
    // things in the callback must not release them again on a null result.
    EXPECT_EQ(IETWAINAcquireOpen(params, params.SessionShare, false, &host, images.hook(),
                                 [&] { ++finished; }),
              nullptr);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(host.children().isEmpty());
    EXPECT_TRUE(images.images.empty());
    EXPECT_TRUE(logLines().empty());
    // The attempt ends before a source is enabled, so the application's windows are never disabled
    // and need no restoring.
    EXPECT_EQ(m_windows.disableCalls, 0);
    EXPECT_TRUE(m_windows.allEnabledAgain());
    EXPECT_EQ(params.SessionShare.Module, nullptr);

    // The list is read once per record: a manager found later changes nothing.
    params.SessionShare.ManagerPath = managerLibrary();
    EXPECT_EQ(params.SourceCount(), 0);
}

// Three ways to fail: a path where nothing exists, a library that loads but lacks the entry point,
// and a directory. All of them must behave alike.
INSTANTIATE_TEST_SUITE_P(
    Paths, NoManager,
    ::testing::Values(ManagerCase{"PathToNowhere",
                                  QStringLiteral("/nonexistent/libleafrun-twaindsm.so")},
                      ManagerCase{"LibraryWithoutDsmEntry",
                                  QStringLiteral(LEAFRUN_BIN_DIR "/libtwainsession_nodsm.so")},
                      ManagerCase{"Directory", QStringLiteral(LEAFRUN_BIN_DIR)}),
    [](const auto& row) { return std::string(row.param.name); });

// Four sources are announced and the one with the empty name is dropped, so Beta moves to index 1.
// Equal names are both kept. An index outside the list, 3 or -1 here, gives an empty name.
TEST_F(SessionTest, EnumerationDropsEmptyNamesAndKeepsTheManagersOrder) {
    useScript(R"({"sources": [{"productName": "Alpha"}, {"productName": ""},
                               {"productName": "Beta"}, {"productName": "Alpha"}]})");
    TIETWainParams params;
    prepare(params);
    ASSERT_EQ(params.SourceCount(), 3);
    EXPECT_EQ(params.SourceName(0), QStringLiteral("Alpha"));
    EXPECT_EQ(params.SourceName(1), QStringLiteral("Beta"));
    EXPECT_EQ(params.SourceName(2), QStringLiteral("Alpha"));
    EXPECT_TRUE(params.SourceName(3).isEmpty());
    EXPECT_TRUE(params.SourceName(-1).isEmpty());
    // Enumeration opens no source; the manager stays loaded for later sessions.
    EXPECT_TRUE(logLinesWith("MSG_OPENDS").empty());
    EXPECT_NE(params.SessionShare.Module, nullptr);

    // The record keeps the list it has read: the new script with a single source does not change
    // the count.
    useScript(R"({"sources": [{"productName": "Gamma"}]})");
    EXPECT_EQ(params.SourceCount(), 3);
    // Releasing unloads the manager but keeps its path, so the record can load it again later.
    params.ReleaseShare();
    EXPECT_EQ(params.SessionShare.Module, nullptr);
    EXPECT_EQ(params.SessionShare.ManagerPath, managerLibrary());
}

// Opens the selected source in a session of its own and returns the identity
// the manager opened; closes everything again.
TW_IDENTITY openSelected(TIETWainParams& params) {
    // The steps depend on each other: the proxy is needed to open the manager, and the manager to
    // open a source. Closing goes the opposite way, and the state has to be back at PreSession in
    // the end.
    TwainSession s;
    startSession(s, &params.SessionShare, &params);
    QObject* proxy = CreateProxyWindow(s);
    TW_IDENTITY opened{};
    EXPECT_TRUE(IETW_LoadSourceManager(s));
    EXPECT_TRUE(IETW_OpenSourceManager(s, proxy));
    // TWAIN 2 on Linux: protocol 1.9 with DF_APP2, answered with DF_DSM2 and
    // the manager's memory functions.
    EXPECT_EQ(s.AppIdentity.ProtocolMajor, 1);
    EXPECT_EQ(s.AppIdentity.ProtocolMinor, 9);
    EXPECT_EQ(s.AppIdentity.SupportedGroups & 0xFFFF, DG_CONTROL | DG_IMAGE);
    EXPECT_NE(s.AppIdentity.SupportedGroups & DF_APP2, 0u);
    EXPECT_NE(s.AppIdentity.SupportedGroups & DF_DSM2, 0u);
    // The record is packed: its pointers are copied out before EXPECT_NE
    // binds them to references.
    const auto memAllocate = s.Memory.DSM_MemAllocate;
    const auto memFree = s.Memory.DSM_MemFree;
    EXPECT_NE(memAllocate, nullptr);
    EXPECT_NE(memFree, nullptr);
    EXPECT_TRUE(IETW_OpenSource(s));
    // A nonzero tag shows that the callback was registered, which the source needs to announce its
    // images.
    EXPECT_NE(s.CallbackTag, 0u);
    EXPECT_EQ(s.State, TwainState::SourceOpen);
    // Copied while the source is still open, since the session is taken down in the lines that
    // follow.
    opened = s.SourceIdentity;
    IETW_CloseSource(s);
    IETW_CloseSourceManager(s, proxy);
    IETW_UnloadSourceManager(s, false);
    DestroyProxyWindow(s, false);
    EXPECT_EQ(s.State, TwainState::PreSession);
    return opened;
}

// The selected index is turned into a name, and the source is looked up by that name. Index 2 is
// the second Twin, but the first one is opened; the Info text is what tells them apart.
TEST_F(SessionTest, OfTwoSourcesWithOneNameTheFirstListedIsOpened) {
    useScript(R"({"sources": [{"productName": "Other"},
                              {"productName": "Twin", "info": "first"},
                              {"productName": "Twin", "info": "second"}]})");
    TIETWainParams params;
    prepare(params);
    ASSERT_EQ(params.SourceCount(), 3);
    params.SelectedIndex = 2;
    const TW_IDENTITY opened = openSelected(params);
    EXPECT_STREQ(opened.ProductName, "Twin");
    EXPECT_STREQ(opened.Version.Info, "first");
}

struct DefaultCase {
    const char* name;
    int selected;
    bool replaceScript;
};
// Rows print as their names, not as bytes.
void PrintTo(const DefaultCase& row, std::ostream* os) {
    *os << row.name;
}

class UnknownSelection : public SessionTest, public ::testing::WithParamInterface<DefaultCase> {};

// With two sources listed, neither 7 nor -1 yields a name to look for, so the manager's default
// source is opened instead of the call failing.
TEST_P(UnknownSelection, OpensTheManagersDefaultSource) {
    useScript(R"({"sources": [{"productName": "Default"}, {"productName": "Gone"}]})");
    TIETWainParams params;
    prepare(params);
    ASSERT_EQ(params.SourceCount(), 2);
    params.SelectedIndex = GetParam().selected;
    const TW_IDENTITY opened = openSelected(params);
    EXPECT_STREQ(opened.ProductName, "Default");
}

INSTANTIATE_TEST_SUITE_P(Cases, UnknownSelection,
                         ::testing::Values(DefaultCase{"IndexOutOfRange", 7, false},
                                           DefaultCase{"NegativeIndex", -1, false}),
                         [](const auto& row) { return std::string(row.param.name); });

// Differs from an index out of range: here the record does have a name, "Gone", but the manager no
// longer lists it. The open must fail and not switch to the default source.
TEST_F(SessionTest, NamedSourceNoLongerInstalledFailsWithoutOpeningAnother) {
    useScript(R"({"sources": [{"productName": "Default"}, {"productName": "Gone"}]})");
    TIETWainParams params;
    prepare(params);
    ASSERT_EQ(params.SourceCount(), 2);
    // Has to come after SourceCount, which reads the list. The record then still holds "Gone" at
    // index 1 while the manager knows just "Default" and "New".
    useScript(R"({"sources": [{"productName": "Default"}, {"productName": "New"}]})");
    params.SelectedIndex = 1;
    TwainSession s;
    startSession(s, &params.SessionShare, &params);
    QObject* proxy = CreateProxyWindow(s);
    ASSERT_TRUE(IETW_LoadSourceManager(s));
    ASSERT_TRUE(IETW_OpenSourceManager(s, proxy));
    EXPECT_FALSE(IETW_OpenSource(s));
    // A failed open leaves the session where it was, so the manager alone has to be closed
    // afterwards.
    EXPECT_EQ(s.State, TwainState::ManagerOpen);
    IETW_CloseSourceManager(s, proxy);
    IETW_UnloadSourceManager(s, false);
    DestroyProxyWindow(s, false);
    EXPECT_TRUE(logLinesWith("MSG_OPENDS").empty());
    EXPECT_EQ(params.LastResult, TWCC_NODS);
    EXPECT_EQ(params.AcquireFailure, TWCC_NODS);
    EXPECT_EQ(params.LastResultText,
              QStringLiteral("Source Manager unable to find the specified Source."));
}

// ---- Modal acquisition -----------------------------------------------------------------

TEST_F(SessionTest, FiveSheetFeederBatchArrivesInOrderWithFilledRecords) {
    // The widths 11 to 15 identify the sheets and so prove their order. The fourth has resolutions
    // of 75.4 and 75.6 to show rounding to the nearest number: 75 and 76.
    useScript(R"({"sources": [{"productName": "Feeder"}], "images": [
        {"width": 11, "height": 7, "pixelType": "GRAY", "xResolution": 200, "yResolution": 150},
        {"width": 12, "height": 7, "pixelType": "GRAY", "xResolution": 200, "yResolution": 150},
        {"width": 13, "height": 7, "pixelType": "BW", "xResolution": 300, "yResolution": 300},
        {"width": 14, "height": 7, "pixelType": "RGB", "xResolution": 75.4, "yResolution": 75.6},
        {"width": 15, "height": 7, "pixelType": "GRAY", "xResolution": 200, "yResolution": 150}]})");
    TIETWainParams params(nullptr, true);
    prepare(params);
    params.MemoryTransfer = false;
    ASSERT_EQ(params.SourceCount(), 1);

    std::vector<bool> windowsDisabledDuringHook;
    ImageCollector images;
    ImageHook collect = images.hook();
    // Wraps the collector's hook to note, at the moment each page arrives, whether the windows are
    // disabled. The page is then passed on, so it is still collected.
    ImageHook hook = [&](const TIEBitmap& bitmap) {
        windowsDisabledDuringHook.push_back(m_windows.anyDisabledThatWasEnabled());
        return collect(bitmap);
    };
    EXPECT_TRUE(IETW_Acquire(params, hook, nullptr, 0, params.SessionShare, false));
    images.settle();

    ASSERT_EQ(images.images.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        const ReceivedImage& image = images.images[std::size_t(i)];
        EXPECT_EQ(image.width, 11 + i);
        EXPECT_EQ(image.height, 7);
        EXPECT_EQ(image.params.Width, 11 + i);
        EXPECT_EQ(image.params.Height, 7);
        EXPECT_TRUE(windowsDisabledDuringHook[std::size_t(i)]);
    }
    // Grey comes as 24-bit pages; 1-bit stays 1-bit.
    EXPECT_EQ(images.images[0].bitCount, 24);
    EXPECT_EQ(images.images[2].bitCount, 1);
    // The record describes the image as the source reports it, one sample of 8 bits, although the
    // page itself was widened to 24 bits.
    EXPECT_EQ(images.images[0].params.BitsPerSample, 8);
    EXPECT_EQ(images.images[0].params.SamplesPerPixel, 1);
    EXPECT_EQ(images.images[0].params.DpiX, 200);
    EXPECT_EQ(images.images[0].params.DpiY, 150);
    EXPECT_EQ(images.images[2].params.BitsPerSample, 1);
    EXPECT_EQ(images.images[2].params.SamplesPerPixel, 1);
    EXPECT_EQ(images.images[2].params.DpiX, 300);
    EXPECT_EQ(images.images[3].params.BitsPerSample, 8);
    EXPECT_EQ(images.images[3].params.SamplesPerPixel, 3);
    EXPECT_EQ(images.images[3].params.DpiX, 75);
    EXPECT_EQ(images.images[3].params.DpiY, 76);

    // The ready notification stands before the enable line because it arrives during that call,
    // which is logged with its result. Each sheet then adds three lines, with the remaining count
    // going from 4 down to 0.
    std::vector<std::string> expected = {kXferReady, kEnableModal};
    for (int left = 4; left >= 0; --left) {
        expected.push_back(kInfo);
        expected.push_back(kNativeDone);
        expected.push_back(kEndXfer + std::to_string(left));
    }
    expected.push_back(kDisable);
    expected.push_back(kClose);
    expectLines(logFrom("NOTIFY"), expected);
    // The callback is registered with the source right after it was opened.
    const auto lines = logLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "DG_CONTROL DAT_ENTRYPOINT MSG_SET -> TWRC_SUCCESS");
    EXPECT_EQ(lines[1], "DG_CONTROL DAT_IDENTITY MSG_OPENDS \"Feeder\" -> TWRC_SUCCESS");
    // Comparing from position 0 means "starts with". The text stops at RefCon because the value
    // behind it differs from session to session.
    EXPECT_EQ(lines[2].rfind("DG_CONTROL DAT_CALLBACK MSG_REGISTER_CALLBACK RefCon=", 0), 0u);
    // The windows are disabled once for the whole batch, not once per sheet.
    EXPECT_EQ(m_windows.disableCalls, 1);
    EXPECT_TRUE(m_windows.allEnabledAgain());
}

TEST_F(SessionTest, CountZeroAfterEachImageYieldsOneImageAndTheNextXferReadyIsIgnored) {
    // With "count": 0 the source reports nothing left after the first image although two more are
    // waiting. The session goes by that number and ends the batch.
    useScript(R"({"images": [{"width": 9, "count": 0}, {"width": 10, "count": 0},
                             {"width": 11, "count": 0}]})");
    TIETWainParams params;
    prepare(params);
    params.MemoryTransfer = false;
    ImageCollector images;
    EXPECT_TRUE(acquire(params, images));
    ASSERT_EQ(images.images.size(), 1u);
    EXPECT_EQ(images.images[0].width, 9);
    // The source announces the rest while the batch is still being handled:
    // that second MSG_XFERREADY starts no transfer.
    // The source, still holding the rest, refuses to be disabled until its
    // pending transfers are reset.
    expectLines(logFrom("NOTIFY"),
                {kXferReady, kEnableModal, kInfo, kNativeDone, kXferReady, kEndXfer + "0",
                 kDisable + " ShowUI=65535 ModalUI=65535 -> TWRC_FAILURE TWCC_SEQERROR", kReset,
                 kDisable + " ShowUI=65535 ModalUI=65535 -> TWRC_SUCCESS", kClose});
    EXPECT_TRUE(m_windows.allEnabledAgain());
}

TEST_F(SessionTest, CancelledTransferDeliversNoImage) {
    // The first of three images is cancelled. Ending that transfer leaves a count of 2, and the
    // reset then discards both instead of fetching them.
    useScript(R"({"images": [{"cancel": true}, {}, {}]})");
    TIETWainParams params;
    prepare(params);
    params.MemoryTransfer = false;
    params.ShowSourceUI = false;
    ImageCollector images;
    EXPECT_FALSE(acquire(params, images));
    EXPECT_TRUE(images.images.empty());
    expectLines(logFrom("NOTIFY"),
                {kXferReady, "DG_CONTROL DAT_USERINTERFACE MSG_ENABLEDS ShowUI=0 ModalUI=65535",
                 kInfo, "DG_IMAGE DAT_IMAGENATIVEXFER MSG_GET -> TWRC_CANCEL", kEndXfer + "2",
                 kReset, kDisable, kClose});
    EXPECT_TRUE(m_windows.allEnabledAgain());
}

TEST_F(SessionTest, FailedTransfersAreRetriedThenTheBatchIsGivenUp) {
    // The first image fails once and is delivered at the second try. The second keeps failing:
    // after three attempts the batch is reset. The acquisition still returns true, because one
    // image did arrive.
    useScript(R"({"images": [{"width": 5, "fail": 1, "failCC": "OPERATIONERROR"},
                             {"width": 6, "fail": 100}]})");
    TIETWainParams params;
    prepare(params);
    params.MemoryTransfer = false;
    ImageCollector images;
    EXPECT_TRUE(acquire(params, images));
    ASSERT_EQ(images.images.size(), 1u);
    EXPECT_EQ(images.images[0].width, 5);
    const std::string failed = "DG_IMAGE DAT_IMAGENATIVEXFER MSG_GET -> TWRC_FAILURE";
    // Each new attempt starts with the image information again, and a failed transfer is not
    // followed by MSG_ENDXFER.
    expectLines(logFrom("NOTIFY"),
                {kXferReady, kEnableModal, kInfo, failed, kInfo, kNativeDone, kEndXfer + "1", kInfo,
                 failed, kInfo, failed, kInfo, failed, kReset, kDisable, kClose});
}

struct UiCase {
    const char* name;
    bool showUI;
    bool modal;
    const char* line;
};
// Rows print as their names, not as bytes.
void PrintTo(const UiCase& row, std::ostream* os) {
    *os << row.name;
}

class EnableFlags : public SessionTest, public ::testing::WithParamInterface<UiCase> {};

TEST_P(EnableFlags, ShowUIAndModalUIAreSentAs0xFFFF) {
    useScript(R"({"images": [{}]})");
    TIETWainParams params;
    prepare(params);
    params.MemoryTransfer = false;
    params.ShowSourceUI = GetParam().showUI;
    ImageCollector images;
    if (GetParam().modal) {
        EXPECT_TRUE(acquire(params, images));
    } else {
        QObject host;
        // An empty finished callback is accepted. The session is closed without running the event
        // loop, which is enough here since the enable call is already in the log.
        TwainSession* session =
            IETWAINAcquireOpen(params, params.SessionShare, false, &host, images.hook(), {});
        ASSERT_NE(session, nullptr);
        IETWAINAcquireClose(session);
    }
    EXPECT_EQ(logLinesWith("MSG_ENABLEDS"), std::vector<std::string>{GetParam().line});
}

// The two flags vary independently: ShowUI follows the record, while ModalUI is set for
// IETW_Acquire and zero for a session opened with IETWAINAcquireOpen.
INSTANTIATE_TEST_SUITE_P(
    Cases, EnableFlags,
    ::testing::Values(
        UiCase{
            "ModalWithDialog", true, true,
            "DG_CONTROL DAT_USERINTERFACE MSG_ENABLEDS ShowUI=65535 ModalUI=65535 -> TWRC_SUCCESS"},
        UiCase{"ModalNoDialog", false, true,
               "DG_CONTROL DAT_USERINTERFACE MSG_ENABLEDS ShowUI=0 ModalUI=65535 -> TWRC_SUCCESS"},
        UiCase{"ExplicitWithDialog", true, false,
               "DG_CONTROL DAT_USERINTERFACE MSG_ENABLEDS ShowUI=65535 ModalUI=0 -> TWRC_SUCCESS"},
        UiCase{"ExplicitNoDialog", false, false,
               "DG_CONTROL DAT_USERINTERFACE MSG_ENABLEDS ShowUI=0 ModalUI=0 -> TWRC_SUCCESS"}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- Failure paths ------------------------------------------------------------------------

struct FailureCase {
    const char* name;
    const char* script;
    const char* from;                  // first log line compared
    std::vector<std::string> expected; // from there on, without DAT_STATUS
    std::int32_t lastResult;           // -1: not checked
};
// Rows print as their names, not as bytes.
void PrintTo(const FailureCase& row, std::ostream* os) {
    *os << row.name;
}

// Runs every failure both as a modal acquisition and as an explicit session. The log expected from
// the source is the same for both, so one table serves the two tests.
class FailurePaths : public SessionTest, public ::testing::WithParamInterface<FailureCase> {
protected:
    void check(bool explicitSession) {
        useScript(GetParam().script);
        TIETWainParams params;
        prepare(params);
        params.MemoryTransfer = false;
        ImageCollector images;
        if (explicitSession) {
            QObject host;
            int finished = 0;
            TwainSession* session = IETWAINAcquireOpen(params, params.SessionShare, false, &host,
                                                       images.hook(), [&] { ++finished; });
            // A failure while opening or enabling returns null, with finished already called. A
            // failure in the transfer shows up once events are processed and leaves the session
            // open, so finished stays 0 until the session is closed. On either path the count ends
            // at exactly 1.
            if (session) {
                // Opened: the failure comes with the transfer.
                QCoreApplication::processEvents();
                EXPECT_EQ(finished, 0);
                IETWAINAcquireClose(session);
            }
            EXPECT_EQ(finished, 1);
            EXPECT_TRUE(host.children().isEmpty());
        } else {
            EXPECT_FALSE(acquire(params, images));
        }
        EXPECT_TRUE(images.images.empty());
        expectLines(logFrom(GetParam().from), GetParam().expected);
        EXPECT_TRUE(m_windows.allEnabledAgain());
        // The value -1 skips this check, for cases where the call was cancelled or succeeded with
        // a size of zero and no condition code is expected.
        if (GetParam().lastResult >= 0) {
            EXPECT_EQ(params.LastResult, GetParam().lastResult);
            EXPECT_EQ(params.LastResultText, ConditionText(std::uint32_t(GetParam().lastResult)));
        }
    }
};

TEST_P(FailurePaths, ModalClosesWhatWasOpened) {
    check(false);
}

TEST_P(FailurePaths, ExplicitClosesWhatWasOpened) {
    check(true);
}

// What has to be undone depends on how far the session got. A failed open is followed by nothing,
// a failed enable by closing the source, and a failure after enabling by reset, disable and close.
// A width or height of zero is treated like failed image information, even though the call itself
// succeeded.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailurePaths,
    ::testing::Values(
        FailureCase{
            "OpenFails",
            R"({"open": {"rc": "FAILURE", "cc": "MAXCONNECTIONS"}, "images": [{}]})",
            "MSG_OPENDS",
            {"DG_CONTROL DAT_IDENTITY MSG_OPENDS \"Leafrun Virtual Scanner\" -> TWRC_FAILURE"},
            TWCC_MAXCONNECTIONS},
        FailureCase{"EnableFails",
                    R"({"enable": {"rc": "FAILURE", "cc": "LOWMEMORY"}, "images": [{}]})",
                    "MSG_ENABLEDS",
                    {"DG_CONTROL DAT_USERINTERFACE MSG_ENABLEDS", kClose},
                    TWCC_LOWMEMORY},
        FailureCase{"EnableCancelled",
                    R"({"enable": {"rc": "CANCEL"}, "images": [{}]})",
                    "MSG_ENABLEDS",
                    {"DG_CONTROL DAT_USERINTERFACE MSG_ENABLEDS", kClose},
                    -1},
        FailureCase{"ImageInfoFails",
                    R"({"images": [{"imageInfo": {"rc": "FAILURE", "cc": "BADVALUE"}}, {}]})",
                    "DAT_IMAGEINFO",
                    {"DG_IMAGE DAT_IMAGEINFO MSG_GET -> TWRC_FAILURE TWCC_BADVALUE", kReset,
                     kDisable, kClose},
                    TWCC_BADVALUE},
        FailureCase{
            "WidthZero",
            R"({"images": [{"infoWidth": 0}, {}]})",
            "DAT_IMAGEINFO",
            {"DG_IMAGE DAT_IMAGEINFO MSG_GET -> TWRC_SUCCESS width=0", kReset, kDisable, kClose},
            -1},
        FailureCase{"HeightZero",
                    R"({"images": [{"infoHeight": 0}]})",
                    "DAT_IMAGEINFO",
                    {"DG_IMAGE DAT_IMAGEINFO MSG_GET -> TWRC_SUCCESS width=85 height=0", kReset,
                     kDisable, kClose},
                    -1}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- Explicit session ------------------------------------------------------------------------

TEST_F(SessionTest, ExplicitSessionTransfersWhileTheApplicationDispatches) {
    // Opening returns at once with the source enabled. Both images are then transferred inside a
    // single processEvents call, and the windows remain disabled until the test closes the
    // session.
    useScript(R"({"images": [{"width": 20}, {"width": 21}]})");
    TIETWainParams params;
    prepare(params);
    params.MemoryTransfer = false;
    ImageCollector images;
    QObject host;
    int finished = 0;
    TwainSession* session = IETWAINAcquireOpen(params, params.SessionShare, false, &host,
                                               images.hook(), [&] { ++finished; });
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->State, TwainState::SourceEnabled);
    EXPECT_TRUE(m_windows.anyDisabledThatWasEnabled());
    EXPECT_TRUE(images.images.empty()); // nothing before the event loop runs

    QCoreApplication::processEvents();
    ASSERT_EQ(images.images.size(), 2u);
    EXPECT_EQ(images.images[1].width, 21);
    // The source stays enabled until the application closes the session.
    EXPECT_TRUE(logLinesWith("MSG_DISABLEDS").empty());
    EXPECT_TRUE(m_windows.anyDisabledThatWasEnabled());

    IETWAINAcquireClose(session);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(host.children().isEmpty());
    expectLines(logFrom("MSG_ENDXFER"),
                {kEndXfer + "1", kInfo, kNativeDone, kEndXfer + "0", kDisable, kClose});
    EXPECT_TRUE(m_windows.allEnabledAgain());
    EXPECT_EQ(params.SessionShare.Module, nullptr); // an explicit session unloads for real
}

TEST_F(SessionTest, CloseRequestDuringAnExplicitBatchClosesTheSessionAfterIt) {
    // The close request comes while the last image is being finished, before its count of 0 is
    // logged. The session completes the batch first and closes afterwards.
    useScript(R"({"closeRequest": "afterBatch", "images": [{"width": 20}, {"width": 21}]})");
    TIETWainParams params;
    prepare(params);
    params.MemoryTransfer = false;
    ImageCollector images;
    QObject host;
    int finished = 0;
    TwainSession* session = IETWAINAcquireOpen(params, params.SessionShare, false, &host,
                                               images.hook(), [&] { ++finished; });
    ASSERT_NE(session, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(images.images.size(), 2u);
    // The session has closed itself by now, so the test does not call IETWAINAcquireClose and
    // leaves the pointer alone.
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(host.children().isEmpty());
    expectLines(logFrom("MSG_ENDXFER"),
                {kEndXfer + "1", kInfo, kNativeDone, "NOTIFY MSG_CLOSEDSREQ", kEndXfer + "0",
                 kDisable, kClose});
    EXPECT_TRUE(m_windows.allEnabledAgain());
}

TEST_F(SessionTest, DestroyingTheHostClosesAnExplicitSession) {
    // The source never announces an image, so the session would stay enabled until something else
    // ends it.
    useScript(R"({"xferReady": "never"})");
    TIETWainParams params;
    prepare(params);
    int finished = 0;
    {
        // The host lives in an inner block, so it is destroyed while the record and the counter
        // used by the callback still exist.
        QObject host;
        ASSERT_NE(
            IETWAINAcquireOpen(params, params.SessionShare, false, &host, {}, [&] { ++finished; }),
            nullptr);
    }
    EXPECT_EQ(finished, 1);
    expectLines(logFrom("MSG_ENABLEDS"),
                {"DG_CONTROL DAT_USERINTERFACE MSG_ENABLEDS", kDisable, kClose});
    EXPECT_TRUE(m_windows.allEnabledAgain());
}

// The request arrives during the enable call and is therefore logged before it. No image was
// announced, so the call returns false after disabling and closing the source.
TEST_F(SessionTest, CloseRequestInsteadOfTransferEndsTheModalAcquisition) {
    useScript(R"({"closeRequest": "onEnable", "images": [{}]})");
    TIETWainParams params;
    prepare(params);
    ImageCollector images;
    EXPECT_FALSE(acquire(params, images));
    EXPECT_TRUE(images.images.empty());
    expectLines(logFrom("NOTIFY"), {"NOTIFY MSG_CLOSEDSREQ",
                                    "DG_CONTROL DAT_USERINTERFACE MSG_ENABLEDS", kDisable, kClose});
    EXPECT_TRUE(m_windows.allEnabledAgain());
}

TEST_F(SessionTest, AbortFlagEndsAllPendingTransfers) {
    useScript(R"({"images": [{}, {}]})");
    TIETWainParams params;
    prepare(params);
    params.MemoryTransfer = false;
    // The flag is already set when the first image is announced. The pending transfers are reset
    // at once, without asking for image information or starting a transfer.
    bool abort = true;
    int reported = 0;
    TwainProgress progress{[&](int) { ++reported; }, 1.0, &abort};
    ImageCollector images;
    EXPECT_FALSE(IETW_Acquire(params, images.hook(), &progress, 0, params.SessionShare, false));
    EXPECT_TRUE(images.images.empty());
    expectLines(logFrom("NOTIFY"), {kXferReady, kEnableModal, kReset, kDisable, kClose});
    EXPECT_TRUE(m_windows.allEnabledAgain());
}

TEST_F(SessionTest, NotificationFromAnotherThreadIsHandledOnTheEventLoop) {
    // The source notifies from a thread of its own once MSG_ENABLEDS returned.
    useScript(R"({"xferReady": "afterEnable", "images": [{"width": 5}, {"width": 6}]})");
    TIETWainParams params;
    prepare(params);
    params.MemoryTransfer = false;
    ImageCollector images;
    // The call has to keep running the event loop until the notification has come in and both
    // images are delivered. Returning right after the enable call would give none.
    EXPECT_TRUE(acquire(params, images));
    ASSERT_EQ(images.images.size(), 2u);
    EXPECT_EQ(images.images[0].width, 5);
    EXPECT_EQ(images.images[1].width, 6);
    EXPECT_EQ(logLinesWith(kClose).size(), 1u);
}

TEST_F(SessionTest, ChoosingAnotherSourceReadsItsCapabilitiesOnce) {
    useScript(R"({"sources": [{"productName": "One"}, {"productName": "Two"}],
                  "capabilities": {"ICAP_XRESOLUTION": {"container": "ONEVALUE", "type": "FIX32", "value": 600}}})");
    TIETWainParams params;
    prepare(params);
    // Reads the list of sources first. This opens no source, so the log is still empty for the
    // checks below.
    ASSERT_EQ(params.SourceCount(), 2);
    params.ChooseSource(0); // already selected: nothing happens
    EXPECT_FALSE(params.CapsLoaded);
    EXPECT_TRUE(logLines().empty());
    // Choosing a different source opens it immediately to read its capabilities, which is why
    // "Two" appears in the log before any getter is used.
    params.ChooseSource(1);
    EXPECT_TRUE(params.CapsLoaded);
    EXPECT_EQ(
        logLinesWith("MSG_OPENDS"),
        std::vector<std::string>{"DG_CONTROL DAT_IDENTITY MSG_OPENDS \"Two\" -> TWRC_SUCCESS"});
    // The getters find the capabilities read and read nothing more.
    EXPECT_EQ(params.XRes().Values(), (std::vector<double>{600}));
    EXPECT_EQ(params.UseFeeder(), false);
    EXPECT_EQ(logLinesWith("MSG_OPENDS").size(), 1u);
}

TEST_F(SessionTest, LaterSessionsOfARecordReuseTheLoadedManager) {
    // Each inner list is one batch, handed out to one session: width 3 to the first acquisition
    // and width 4 to the second.
    useScript(R"({"batches": [[{"width": 3}], [{"width": 4}]]})");
    TIETWainParams params;
    prepare(params);
    params.MemoryTransfer = false;
    ImageCollector images;
    EXPECT_TRUE(acquire(params, images));
    void* module = params.SessionShare.Module;
    EXPECT_NE(module, nullptr);
    EXPECT_NE(params.SessionShare.ProxyWindow, nullptr);
    EXPECT_TRUE(acquire(params, images));
    // The same handle shows that the manager stayed loaded between the two calls. An explicit
    // session differs: closing it leaves Module null.
    EXPECT_EQ(params.SessionShare.Module, module);
    ASSERT_EQ(images.images.size(), 2u);
    EXPECT_EQ(images.images[1].width, 4);
}

} // namespace
} // namespace leafrun::test
