// The source manager (libleafrun-twaindsm.so) and the virtual source
// (libleafrun-ds-virtual.so), loaded by path and driven through DSM_Entry as
// an application would.
#include "twain/twain.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>

#include <tiffio.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using leafrun::twain::fix32ToItem;
using leafrun::twain::fromFix32;
using leafrun::twain::itemToFix32;
using leafrun::twain::toFix32;

// The build passes in the folder that holds the libraries, so the tests load the ones just built
// and not installed ones.
const std::string kBin = LEAFRUN_BIN_DIR;

DSMENTRYPROC managerEntry() {
    // Loaded once, at the first call, and never closed, so the pointer stays valid for the whole
    // process. The manager's state therefore also lives on from test to test, which is why
    // TearDown has to close it. A failed load gives nullptr, which SetUp turns into a test
    // failure.
    static DSMENTRYPROC entry = [] {
        void* handle = dlopen((kBin + "/libleafrun-twaindsm.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        return handle ? reinterpret_cast<DSMENTRYPROC>(dlsym(handle, "DSM_Entry")) : nullptr;
    }();
    return entry;
}

// What the registered callback saw.
struct Note {
    // The Ids are 0 if the callback was given a null identity.
    TW_UINT32 originId;
    TW_UINT32 destId;
    TW_UINT32 dg;
    TW_UINT16 dat;
    TW_UINT16 msg;
    // Carries the RefCon given at registration, as CallbackReceivesIdentitiesAndRefCon checks.
    TW_MEMREF data;
};

// Shared by the callback and the test body. The mutex is needed because a notification may come
// from another thread, and the condition variable lets a test wait for one. SetUp empties the
// list, since the object outlives each test.
struct Notes {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Note> seen;
} g_notes;

// Keeps copies of the Ids, because the identities behind the pointers need not outlive the call.
// It takes the mutex, so a test must not hold that while it calls into the source: a notification
// sent during the call would then lock the same mutex twice on one thread.
TW_UINT16 recordCallback(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat,
                         TW_UINT16 msg, TW_MEMREF data) {
    std::lock_guard<std::mutex> guard(g_notes.mutex);
    g_notes.seen.push_back({origin ? origin->Id : 0, dest ? dest->Id : 0, dg, dat, msg, data});
    g_notes.changed.notify_all();
    return TWRC_SUCCESS;
}

// Returns a copy made under the lock, so the caller can compare it at leisure.
std::vector<TW_UINT16> noteMessages() {
    std::lock_guard<std::mutex> guard(g_notes.mutex);
    std::vector<TW_UINT16> messages;
    for (const Note& note : g_notes.seen) {
        messages.push_back(note.msg);
    }
    return messages;
}

// The length is bounded by the size of the field, so a name that fills it without a closing zero
// is not read past its end.
std::string productName(const TW_IDENTITY& identity) {
    return std::string(identity.ProductName, strnlen(identity.ProductName, sizeof(TW_STR32)));
}

// Each test walks the TWAIN states through these helpers: openManager leads to state 3, openSource
// to 4, and enable to 5, or to 6 when an image is ready. A transfer leads to 7 and MSG_ENDXFER
// back to 6 or 5. The helpers return the raw codes where a test may expect a failure, and assert
// where a failure would make the rest pointless.
class TwainDsmTest : public ::testing::Test {
protected:
    // Everything the manager and the virtual source read from the environment is set before a test
    // opens the manager, because the list of sources is built at that moment.
    void SetUp() override {
        ASSERT_NE(managerEntry(), nullptr) << "libleafrun-twaindsm.so not loadable";
        std::string pattern = (fs::temp_directory_path() / "leafrun-twaindsm-XXXXXX").string();
        // mkdtemp writes the final name over the X characters, so it needs the string's own buffer
        // and the path is taken only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        fs::create_directories(m_dir / "ds");
        fs::create_directories(m_dir / "sane");
        // Keep the standard folder and real scanners out of the list.
        setenv("LEAFRUN_TWAIN_DS_DIRS", (m_dir / "ds").c_str(), 1);
        setenv("SANE_CONFIG_DIR", (m_dir / "sane").c_str(), 1);
        // Without a script the virtual source is not listed, so a test that wants sources has to
        // call useScript.
        unsetenv("LEAFRUN_TWAIN_VIRTUAL_SCRIPT");
        setenv("LEAFRUN_TWAIN_VIRTUAL_LOG", (m_dir / "log.txt").c_str(), 1);
        std::memset(&m_app, 0, sizeof m_app);
        m_app.Version.MajorNum = 1;
        m_app.Version.Language = TWLG_USA;
        m_app.Version.Country = TWCY_USA;
        m_app.ProtocolMajor = 2;
        m_app.ProtocolMinor = 4;
        // DF_APP2 marks a TWAIN 2 application. The manager answers in the same field by adding
        // DF_DSM2, which OpenAndCloseManager checks.
        m_app.SupportedGroups = DG_CONTROL | DG_IMAGE | DF_APP2;
        std::strcpy(m_app.Manufacturer, "Quillane Software");
        std::strcpy(m_app.ProductName, "Leafrun tests");
        std::lock_guard<std::mutex> guard(g_notes.mutex);
        g_notes.seen.clear();
    }

    // Steps down from whatever state the test ended in: finish a transfer, drop the pending
    // images, disable, close the source, close the manager. The return codes are ignored because
    // steps that do not fit the state simply fail. A test that has closed the source or the
    // manager itself sets the Id to 0 so that the step is skipped.
    void TearDown() override {
        // Leave the process-wide manager clean for the next test.
        if (m_source.Id != 0) {
            TW_PENDINGXFERS pending{};
            TW_USERINTERFACE ui{};
            call(&m_source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
            call(&m_source, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
            call(&m_source, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
            call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &m_source);
        }
        if (m_app.Id != 0) {
            call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr);
        }
        unsetenv("LEAFRUN_TWAIN_VIRTUAL_SCRIPT");
        unsetenv("LEAFRUN_TWAIN_VIRTUAL_LOG");
        unsetenv("LEAFRUN_TWAIN_DS_DIRS");
        // With an error code remove_all does not throw, so a file that cannot be removed does not
        // fail the test.
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    // Has to come before openManager for its sources to be listed. The temporary stream closes at
    // the end of its statement, so the file is complete when the variable points to it. A second
    // call overwrites the first script.
    void useScript(const std::string& json) {
        const fs::path path = m_dir / "script.json";
        std::ofstream(path) << json;
        setenv("LEAFRUN_TWAIN_VIRTUAL_SCRIPT", path.c_str(), 1);
    }

    // The application is the origin of each call made here. A null destination addresses the
    // manager itself, and &m_source has the manager pass the triplet on to the source.
    TW_UINT16 call(pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
        return managerEntry()(&m_app, dest, dg, dat, msg, data);
    }

    // Reading the status resets it, so it can be read once after a failure. A second read gives
    // TWCC_SUCCESS.
    TW_UINT16 managerCondition() {
        TW_STATUS status{};
        EXPECT_EQ(call(nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
        return status.ConditionCode;
    }

    // Asks the source for its own condition, which is separate from the manager's. When the source
    // is open the read reaches it and adds a DAT_STATUS line to its log.
    TW_UINT16 sourceCondition() {
        TW_STATUS status{};
        EXPECT_EQ(call(&m_source, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
        return status.ConditionCode;
    }

    // The manager writes the Id of the session into m_app. Tests that open a second session set it
    // to 0 first, or the old Id would satisfy the check here.
    void openManager() {
        ASSERT_EQ(call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr), TWRC_SUCCESS);
        ASSERT_NE(m_app.Id, 0u);
    }

    // MSG_GETFIRST restarts the walk and MSG_GETNEXT continues it until TWRC_ENDOFLIST, which an
    // empty list gives at once. The identity is cleared between calls, so a field that the manager
    // leaves alone cannot show the previous source's text.
    std::vector<TW_IDENTITY> listSources() {
        std::vector<TW_IDENTITY> list;
        TW_IDENTITY identity{};
        TW_UINT16 rc = call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &identity);
        while (rc == TWRC_SUCCESS) {
            list.push_back(identity);
            std::memset(&identity, 0, sizeof identity);
            rc = call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &identity);
        }
        EXPECT_EQ(rc, TWRC_ENDOFLIST);
        return list;
    }

    // Opens by name (Id 0) or by Id; the identity answered becomes m_source.
    TW_UINT16 openSource(const std::string& name, TW_UINT32 id = 0) {
        TW_IDENTITY wanted{};
        wanted.Id = id;
        // The identity starts zeroed and one byte is held back, so the name ends in a zero even
        // when it is cut.
        std::strncpy(wanted.ProductName, name.c_str(), sizeof(TW_STR32) - 1);
        const TW_UINT16 rc = call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &wanted);
        if (rc == TWRC_SUCCESS) {
            // Stored only on success. After a failed open m_source.Id stays 0, and TearDown does
            // not try to close a source that was never opened.
            m_source = wanted;
        }
        return rc;
    }

    TW_ENTRYPOINT entryPoints() {
        TW_ENTRYPOINT entry{};
        // The manager compares Size with its own layout and refuses another one, so it must be
        // filled in before the call.
        entry.Size = sizeof(TW_ENTRYPOINT);
        EXPECT_EQ(call(nullptr, DG_CONTROL, DAT_ENTRYPOINT, MSG_GET, &entry), TWRC_SUCCESS);
        return entry;
    }

    // The callback is registered with the source as destination, so openSource must come first.
    // Without one the notifications wait until MSG_PROCESSEVENT fetches them.
    void registerCallback(TW_UINT32 refCon = 0) {
        TW_CALLBACK callback{};
        callback.CallBackProc = reinterpret_cast<TW_MEMREF>(&recordCallback);
        callback.RefCon = refCon;
        ASSERT_EQ(call(&m_source, DG_CONTROL, DAT_CALLBACK, MSG_REGISTER_CALLBACK, &callback),
                  TWRC_SUCCESS);
    }

    // Unless the script says otherwise, MSG_XFERREADY is sent before this call returns, so
    // recordCallback runs inside it. The caller must not hold g_notes.mutex here.
    TW_UINT16 enable(bool showUI = false) {
        TW_USERINTERFACE ui{};
        ui.ShowUI = showUI ? 0xFFFF : 0;
        ui.ModalUI = 0;
        return call(&m_source, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
    }

    // Reads the file anew at each call, so the result covers only what was logged up to then.
    std::vector<std::string> logLines() const {
        std::ifstream in(m_dir / "log.txt");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    // A capability request: MSG_GET family with no container, MSG_SET with one.
    TW_UINT16 capability(TW_UINT16 msg, TW_UINT16 cap, TW_CAPABILITY& out, TW_HANDLE sent = nullptr,
                         TW_UINT16 conType = TWON_DONTCARE16) {
        // Clears what the last request left in the struct. After a successful get the container in
        // it belongs to the caller, who frees it. A container that was sent stays the caller's
        // too, whether the source accepted the value or not.
        out = TW_CAPABILITY{};
        out.Cap = cap;
        out.ConType = conType;
        out.hContainer = sent;
        return call(&m_source, DG_CONTROL, DAT_CAPABILITY, msg, &out);
    }

    // Containers cross between application and source, so their memory comes from the manager's
    // functions and not from malloc. The item is the 32-bit field as it travels: a FIX32 has to be
    // packed with fix32ToItem first. The caller frees the handle.
    TW_HANDLE oneValue(TW_UINT16 itemType, TW_UINT32 item) {
        const TW_ENTRYPOINT memory = entryPoints();
        TW_HANDLE handle = memory.DSM_MemAllocate(sizeof(TW_ONEVALUE));
        auto* value = static_cast<pTW_ONEVALUE>(memory.DSM_MemLock(handle));
        value->ItemType = itemType;
        value->Item = item;
        memory.DSM_MemUnlock(handle);
        return handle;
    }

    fs::path m_dir;
    TW_IDENTITY m_app{};
    // An Id other than 0 means that the source is open, and TearDown relies on that.
    TW_IDENTITY m_source{};
};

TEST_F(TwainDsmTest, ManagerExportsOnlyDsmEntryAndTestLibraryHasNoEntry) {
    // The library is already loaded, so this only adds a reference and dlclose drops it again. The
    // pointer held by managerEntry stays valid.
    void* manager = dlopen((kBin + "/libleafrun-twaindsm.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(manager, nullptr);
    EXPECT_NE(dlsym(manager, "DSM_Entry"), nullptr);
    // The memory functions are handed out through DAT_ENTRYPOINT and are not exported by name.
    EXPECT_EQ(dlsym(manager, "DSM_MemAllocate"), nullptr);
    dlclose(manager);

    // This library does load, so the manager can turn it down only by looking for its entry point.
    // BadLibrariesInTheSourceFolderAreSkipped depends on that.
    void* noEntry = dlopen((kBin + "/libleafrun-test-noentry.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(noEntry, nullptr);
    EXPECT_EQ(dlsym(noEntry, "DSM_Entry"), nullptr);
    EXPECT_EQ(dlsym(noEntry, "DS_Entry"), nullptr);
    dlclose(noEntry);
}

TEST_F(TwainDsmTest, OpenAndCloseManager) {
    // Before MSG_OPENDSM nothing but the status works.
    TW_IDENTITY identity{};
    EXPECT_EQ(call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &identity), TWRC_FAILURE);
    EXPECT_EQ(managerCondition(), TWCC_SEQERROR);

    openManager();
    EXPECT_NE(m_app.SupportedGroups & DF_DSM2, 0u);
    // The manager is already open, so a second open is out of order and must not start another
    // session.
    EXPECT_EQ(call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr), TWRC_FAILURE);
    EXPECT_EQ(managerCondition(), TWCC_SEQERROR);
    EXPECT_EQ(managerCondition(), TWCC_SUCCESS) << "the status is reset once read";

    EXPECT_EQ(call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr), TWRC_SUCCESS);
    EXPECT_EQ(call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr), TWRC_FAILURE);
    EXPECT_EQ(managerCondition(), TWCC_SEQERROR);

    // A second session gets a new Id.
    const TW_UINT32 firstId = m_app.Id;
    // Cleared so that the Id compared below is surely the one given by the new session.
    m_app.Id = 0;
    openManager();
    EXPECT_NE(m_app.Id, firstId);
}

TEST_F(TwainDsmTest, EntryPointAndMemoryFunctions) {
    openManager();
    TW_ENTRYPOINT wrong{};
    // After the 4-byte Size come five 8-byte pointers, which makes 44 bytes when packed. Alignment
    // padding would make it 48.
    wrong.Size = 48; // an unpacked layout
    EXPECT_EQ(call(nullptr, DG_CONTROL, DAT_ENTRYPOINT, MSG_GET, &wrong), TWRC_FAILURE);
    EXPECT_EQ(managerCondition(), TWCC_BADVALUE);

    const TW_ENTRYPOINT entry = entryPoints();
    // The record is packed: its pointer is copied out before EXPECT_EQ binds
    // it to a reference.
    const DSMENTRYPROC entryProc = entry.DSM_Entry;
    EXPECT_EQ(entryProc, managerEntry());
    // A request for no bytes gives a null handle, not a handle to an empty block.
    EXPECT_EQ(entry.DSM_MemAllocate(0), nullptr);
    TW_HANDLE handle = entry.DSM_MemAllocate(64);
    ASSERT_NE(handle, nullptr);
    auto* bytes = static_cast<unsigned char*>(entry.DSM_MemLock(handle));
    // Locking returns the handle itself. Some tests below use this and read a container straight
    // from its handle.
    EXPECT_EQ(static_cast<void*>(bytes), handle);
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(bytes[i], 0) << "memory is zero-filled";
    }
    entry.DSM_MemUnlock(handle);
    entry.DSM_MemFree(handle);
}

TEST_F(TwainDsmTest, VirtualSourceListedOnlyWithScript) {
    openManager();
    EXPECT_TRUE(listSources().empty());
    TW_IDENTITY identity{};
    EXPECT_EQ(call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &identity), TWRC_FAILURE);
    EXPECT_EQ(managerCondition(), TWCC_NODS);
    // With nothing to choose from, the selection ends as if the user had cancelled it, where the
    // other requests report TWCC_NODS.
    EXPECT_EQ(call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &identity), TWRC_CANCEL);
    EXPECT_EQ(openSource(""), TWRC_FAILURE);
    EXPECT_EQ(managerCondition(), TWCC_NODS);
    ASSERT_EQ(call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr), TWRC_SUCCESS);

    // The list is built at MSG_OPENDSM.
    useScript(R"({"sources": [{"productName": "Alpha", "manufacturer": "Leafrun"},
                              {"productName": ""},
                              {"productName": "Alpha", "info": "second"}]})");
    // The old session is closed, so its Id is cleared before the next open, which builds the list
    // anew from the script.
    m_app.Id = 0;
    openManager();
    const std::vector<TW_IDENTITY> list = listSources();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(productName(list[0]), "Alpha");
    EXPECT_EQ(productName(list[1]), "") << "empty names are the application's to drop";
    EXPECT_EQ(productName(list[2]), "Alpha");
    EXPECT_STREQ(list[2].Version.Info, "second");
    EXPECT_STREQ(list[0].Manufacturer, "Leafrun");
    EXPECT_NE(list[0].Id, 0u);
    // Two sources may bear the same name, so the Id has to tell them apart.
    EXPECT_NE(list[0].Id, list[1].Id);
    EXPECT_NE(list[1].Id, list[2].Id);
    EXPECT_EQ(list[0].SupportedGroups & (DG_CONTROL | DG_IMAGE), DG_CONTROL | DG_IMAGE);

    // Default: the first, until MSG_SET picks another; USERSELECT gives it.
    EXPECT_EQ(call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &identity), TWRC_SUCCESS);
    EXPECT_EQ(identity.Id, list[0].Id);
    TW_IDENTITY third = list[2];
    // The choice made by MSG_SET is read back twice, through MSG_GETDEFAULT and through
    // MSG_USERSELECT.
    EXPECT_EQ(call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_SET, &third), TWRC_SUCCESS);
    EXPECT_EQ(call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &identity), TWRC_SUCCESS);
    EXPECT_EQ(identity.Id, list[2].Id);
    EXPECT_EQ(call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &identity), TWRC_SUCCESS);
    EXPECT_EQ(identity.Id, list[2].Id);
}

struct OpenCase {
    const char* rowName;
    const char* name;
    int listIndex;   // open by the Id of this entry; -1: by name
    int expectIndex; // entry that must be opened
};
// Rows print as their names, not as bytes.
void PrintTo(const OpenCase& row, std::ostream* os) {
    *os << row.rowName;
}

// Adds only the parameter interface, because TwainDsmTest already derives from ::testing::Test.
class OpenSourceTest : public TwainDsmTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenSourceTest, OpensTheExpectedSource) {
    // The two Alphas differ in their info text only, so a mix-up shows in the Id and in
    // Version.Info but not in the name.
    useScript(R"({"sources": [{"productName": "Alpha"}, {"productName": "Beta"},
                              {"productName": "Alpha", "info": "second"}]})");
    openManager();
    const std::vector<TW_IDENTITY> list = listSources();
    ASSERT_EQ(list.size(), 3u);
    const OpenCase& c = GetParam();
    // An Id of 0 tells openSource that there is none, and the manager then goes by the name.
    const TW_UINT32 id = c.listIndex >= 0 ? list[static_cast<std::size_t>(c.listIndex)].Id : 0;
    ASSERT_EQ(openSource(c.name, id), TWRC_SUCCESS);
    EXPECT_EQ(m_source.Id, list[static_cast<std::size_t>(c.expectIndex)].Id);
    EXPECT_EQ(productName(m_source), productName(list[static_cast<std::size_t>(c.expectIndex)]));
    EXPECT_STREQ(m_source.Version.Info, list[static_cast<std::size_t>(c.expectIndex)].Version.Info);
}

// A given Id decides even if an earlier source has the same name. Without one the first source of
// that name is taken, and a name that is not found falls back to the default, here the first
// entry.
INSTANTIATE_TEST_SUITE_P(ByNameIdOrDefault, OpenSourceTest,
                         ::testing::Values(OpenCase{"SecondOfTwinsById", "Alpha", 2, 2},
                                           OpenCase{"FirstOfTwinsByName", "Alpha", -1, 0},
                                           OpenCase{"OtherName", "Beta", -1, 1},
                                           OpenCase{"UnknownNameGivesDefault", "Gone", -1, 0},
                                           OpenCase{"EmptyNameGivesDefault", "", -1, 0}),
                         [](const ::testing::TestParamInfo<OpenCase>& row) {
                             return row.param.rowName;
                         });

// "current" and "default" of the enumeration are indexes, so it starts at 150 with 300 as default.
// The "set" and "get" entries replace the normal answers: the pixel flavor accepts a set but turns
// it into 1, the brightness cannot be read, and the feeder reports success while it keeps its
// value.
const char* kCapabilityScript = R"({
  "sources": [{"productName": "Caps"}],
  "capabilities": {
    "ICAP_XRESOLUTION": {"container": "ENUMERATION", "type": "FIX32",
                         "values": [75, 150, 300], "current": 1, "default": 2},
    "ICAP_CONTRAST": {"container": "RANGE", "min": -1000, "max": 1000, "step": 0.5,
                      "default": 0, "current": 0},
    "ICAP_PIXELFLAVOR": {"value": 0, "set": {"rc": "CHECKSTATUS", "value": 1}},
    "ICAP_BRIGHTNESS": {"value": 0, "get": {"rc": "FAILURE", "cc": "CAPSEQERROR"}},
    "CAP_FEEDERENABLED": {"value": true, "set": "ignore"}
  }
})";

TEST_F(TwainDsmTest, CapabilitiesAreRoutedAndLogged) {
    useScript(kCapabilityScript);
    openManager();
    ASSERT_EQ(openSource("Caps"), TWRC_SUCCESS);
    const TW_ENTRYPOINT memory = entryPoints();
    TW_CAPABILITY cap;

    // An enumeration in the exact TWAIN layout.
    ASSERT_EQ(capability(MSG_GET, ICAP_XRESOLUTION, cap), TWRC_SUCCESS);
    ASSERT_EQ(cap.ConType, TWON_ENUMERATION);
    // The fields are packed, so those after the first are not aligned and are copied out by
    // offset: type at 0, count at 2, current index at 6, default index at 10, and the items from
    // 14 on. The third FIX32 item thus lies at 14 + 2 * 4 = 22.
    const auto* bytes = static_cast<const unsigned char*>(memory.DSM_MemLock(cap.hContainer));
    TW_UINT16 itemType;
    TW_UINT32 numItems, currentIndex, defaultIndex, item2;
    std::memcpy(&itemType, bytes, 2);
    std::memcpy(&numItems, bytes + 2, 4);
    std::memcpy(&currentIndex, bytes + 6, 4);
    std::memcpy(&defaultIndex, bytes + 10, 4);
    std::memcpy(&item2, bytes + 14 + 2 * 4, 4);
    EXPECT_EQ(itemType, TWTY_FIX32);
    EXPECT_EQ(numItems, 3u);
    EXPECT_EQ(currentIndex, 1u);
    EXPECT_EQ(defaultIndex, 2u);
    EXPECT_EQ(item2, 0x0000012Cu) << "FIX32 300 travels as Whole in the low half";
    memory.DSM_MemFree(cap.hContainer);

    // Set a listed value, read it back; an unlisted one is refused.
    TW_HANDLE sent = oneValue(TWTY_FIX32, fix32ToItem(toFix32(300)));
    // 300 is in the list. The value is now the current one, and the read below has to return it.
    EXPECT_EQ(capability(MSG_SET, ICAP_XRESOLUTION, cap, sent, TWON_ONEVALUE), TWRC_SUCCESS);
    memory.DSM_MemFree(sent);
    ASSERT_EQ(capability(MSG_GETCURRENT, ICAP_XRESOLUTION, cap), TWRC_SUCCESS);
    ASSERT_EQ(cap.ConType, TWON_ONEVALUE);
    const auto* one = static_cast<const TW_ONEVALUE*>(memory.DSM_MemLock(cap.hContainer));
    EXPECT_DOUBLE_EQ(fromFix32(itemToFix32(one->Item)), 300.0);
    memory.DSM_MemFree(cap.hContainer);
    // 200 lies between two listed values. The source has to refuse it, not round it to 150 or 300.
    sent = oneValue(TWTY_FIX32, fix32ToItem(toFix32(200)));
    EXPECT_EQ(capability(MSG_SET, ICAP_XRESOLUTION, cap, sent, TWON_ONEVALUE), TWRC_FAILURE);
    memory.DSM_MemFree(sent);
    EXPECT_EQ(sourceCondition(), TWCC_BADVALUE);

    ASSERT_EQ(capability(MSG_GET, ICAP_CONTRAST, cap), TWRC_SUCCESS);
    EXPECT_EQ(cap.ConType, TWON_RANGE);
    memory.DSM_MemFree(cap.hContainer);

    // Scripted answers: a changed value, an ignored set, failures.
    sent = oneValue(TWTY_UINT16, TWPF_CHOCOLATE);
    // Chocolate is 0, while the script insists on 1. TWRC_CHECKSTATUS tells the application to
    // read back what was really set, as done at the end of this test.
    EXPECT_EQ(capability(MSG_SET, ICAP_PIXELFLAVOR, cap, sent, TWON_ONEVALUE), TWRC_CHECKSTATUS);
    memory.DSM_MemFree(sent);
    sent = oneValue(TWTY_BOOL, 0);
    // The set claims success, so only the later read can show that the feeder is still enabled.
    EXPECT_EQ(capability(MSG_SET, CAP_FEEDERENABLED, cap, sent, TWON_ONEVALUE), TWRC_SUCCESS);
    memory.DSM_MemFree(sent);
    EXPECT_EQ(capability(MSG_GET, ICAP_BRIGHTNESS, cap), TWRC_FAILURE);
    EXPECT_EQ(sourceCondition(), TWCC_CAPSEQERROR);
    // The script does not list CAP_DUPLEX, so it counts as unsupported. The brightness above is
    // different: it is known but cannot be read at the moment.
    EXPECT_EQ(capability(MSG_GET, CAP_DUPLEX, cap), TWRC_FAILURE);
    EXPECT_EQ(sourceCondition(), TWCC_CAPUNSUPPORTED);
    // The reset also returns a container, which has to be freed. It undoes the set to 300 and
    // brings back the scripted current index 1, not the default index 2, as the log shows.
    ASSERT_EQ(capability(MSG_RESET, ICAP_XRESOLUTION, cap), TWRC_SUCCESS);
    memory.DSM_MemFree(cap.hContainer);

    TW_IMAGELAYOUT layout{};
    layout.Frame.Right = toFix32(8.27);
    layout.Frame.Bottom = toFix32(11.69);
    EXPECT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout), TWRC_SUCCESS);

    // The log has one line for each triplet that reached the source, in order. The manager's own
    // calls, such as fetching the entry points, are not in it, while each sourceCondition above
    // adds a DAT_STATUS line. The first line is the manager handing its entry points to the source
    // before the open. A request added above needs its line here.
    const std::vector<std::string> expected = {
        "DG_CONTROL DAT_ENTRYPOINT MSG_SET -> TWRC_SUCCESS",
        R"(DG_CONTROL DAT_IDENTITY MSG_OPENDS "Caps" -> TWRC_SUCCESS)",
        "DG_CONTROL DAT_CAPABILITY MSG_GET ICAP_XRESOLUTION -> TWRC_SUCCESS TWON_ENUMERATION "
        "TWTY_FIX32 [75,150,300] cur=1 def=2",
        "DG_CONTROL DAT_CAPABILITY MSG_SET ICAP_XRESOLUTION TWON_ONEVALUE TWTY_FIX32 300 -> "
        "TWRC_SUCCESS",
        "DG_CONTROL DAT_CAPABILITY MSG_GETCURRENT ICAP_XRESOLUTION -> TWRC_SUCCESS TWON_ONEVALUE "
        "TWTY_FIX32 300",
        "DG_CONTROL DAT_CAPABILITY MSG_SET ICAP_XRESOLUTION TWON_ONEVALUE TWTY_FIX32 200 -> "
        "TWRC_FAILURE TWCC_BADVALUE",
        "DG_CONTROL DAT_STATUS MSG_GET -> TWRC_SUCCESS cc=TWCC_BADVALUE",
        "DG_CONTROL DAT_CAPABILITY MSG_GET ICAP_CONTRAST -> TWRC_SUCCESS TWON_RANGE TWTY_FIX32 "
        "min=-1000 max=1000 step=0.5 def=0 cur=0",
        "DG_CONTROL DAT_CAPABILITY MSG_SET ICAP_PIXELFLAVOR TWON_ONEVALUE TWTY_UINT16 0 -> "
        "TWRC_CHECKSTATUS",
        "DG_CONTROL DAT_CAPABILITY MSG_SET CAP_FEEDERENABLED TWON_ONEVALUE TWTY_BOOL 0 -> "
        "TWRC_SUCCESS",
        "DG_CONTROL DAT_CAPABILITY MSG_GET ICAP_BRIGHTNESS -> TWRC_FAILURE TWCC_CAPSEQERROR",
        "DG_CONTROL DAT_STATUS MSG_GET -> TWRC_SUCCESS cc=TWCC_CAPSEQERROR",
        "DG_CONTROL DAT_CAPABILITY MSG_GET CAP_DUPLEX -> TWRC_FAILURE TWCC_CAPUNSUPPORTED",
        "DG_CONTROL DAT_STATUS MSG_GET -> TWRC_SUCCESS cc=TWCC_CAPUNSUPPORTED",
        "DG_CONTROL DAT_CAPABILITY MSG_RESET ICAP_XRESOLUTION -> TWRC_SUCCESS TWON_ENUMERATION "
        "TWTY_FIX32 [75,150,300] cur=1 def=2",
        "DG_IMAGE DAT_IMAGELAYOUT MSG_SET frame=0,0,8.27,11.69 -> TWRC_SUCCESS",
    };
    EXPECT_EQ(logLines(), expected);

    // The flavor the source insisted on, and the ignored feeder setting.
    ASSERT_EQ(capability(MSG_GETCURRENT, ICAP_PIXELFLAVOR, cap), TWRC_SUCCESS);
    // The member is packed, so the braces copy it into a temporary that EXPECT_EQ can bind to a
    // reference.
    EXPECT_EQ(TW_UINT32{static_cast<const TW_ONEVALUE*>(cap.hContainer)->Item}, TWPF_VANILLA);
    memory.DSM_MemFree(cap.hContainer);
    ASSERT_EQ(capability(MSG_GETCURRENT, CAP_FEEDERENABLED, cap), TWRC_SUCCESS);
    EXPECT_EQ(TW_UINT32{static_cast<const TW_ONEVALUE*>(cap.hContainer)->Item}, 1u);
    memory.DSM_MemFree(cap.hContainer);
}

// A DIB delivered in a native transfer, read by Qt's BMP reader.
QImage dibToImage(const unsigned char* dib, std::size_t size) {
    // A DIB is a BMP file without its 14-byte file header, so that header is put in front: "BM",
    // the file size, a reserved word and the offset of the pixels. The offset skips the file
    // header, the 40-byte info header and four bytes per palette entry. With two colours that is
    // 14 + 40 + 8 = 62, and 54 without a palette.
    TW_UINT32 colours;
    std::memcpy(&colours, dib + 32, 4);
    QByteArray file;
    file.append("BM", 2);
    const TW_UINT32 fileSize = static_cast<TW_UINT32>(14 + size);
    const TW_UINT32 reserved = 0;
    const TW_UINT32 offset = 14 + 40 + 4 * colours;
    file.append(reinterpret_cast<const char*>(&fileSize), 4);
    file.append(reinterpret_cast<const char*>(&reserved), 4);
    file.append(reinterpret_cast<const char*>(&offset), 4);
    file.append(reinterpret_cast<const char*>(dib), static_cast<qsizetype>(size));
    QImage image;
    image.loadFromData(file, "BMP");
    return image;
}

// The handle carries no length, so it is worked out from the header. This relies on the source
// filling in the colour count at offset 32 and the image size at 20. A page of 40 by 30 pixels at
// one bit has 8-byte rows, which gives 40 + 8 + 240 = 288 bytes.
std::size_t dibSize(const unsigned char* dib) {
    TW_UINT32 colours, imageSize;
    std::memcpy(&colours, dib + 32, 4);
    std::memcpy(&imageSize, dib + 20, 4);
    return 40 + 4 * colours + imageSize;
}

TEST_F(TwainDsmTest, FiveSheetFeederBatchThroughNativeTransfer) {
    // The widths run from 40 to 44, so each page tells by its size which sheet it is, and a
    // skipped or repeated one is noticed.
    useScript(R"({"sources": [{"productName": "Feeder"}], "nativeFormat": "dib",
      "batches": [[{"width": 40, "height": 30, "pixelType": "BW", "pattern": "checker"},
                   {"width": 41, "height": 30, "pixelType": "GRAY", "pattern": "checker"},
                   {"width": 42, "height": 30, "pixelType": "RGB", "pattern": "checker"},
                   {"width": 43, "height": 30, "pixelType": "BW", "pattern": "white"},
                   {"width": 44, "height": 30, "pixelType": "RGB", "pattern": "black",
                    "xResolution": 300, "yResolution": 200}]]})");
    openManager();
    ASSERT_EQ(openSource("Feeder"), TWRC_SUCCESS);
    registerCallback(77);
    const TW_ENTRYPOINT memory = entryPoints();

    ASSERT_EQ(enable(), TWRC_SUCCESS);
    // Read right after the call with no wait, because the notification is sent before MSG_ENABLEDS
    // returns.
    ASSERT_EQ(noteMessages(), std::vector<TW_UINT16>{MSG_XFERREADY});

    TW_PENDINGXFERS pending{};
    ASSERT_EQ(call(&m_source, DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 5);
    // Bits of a whole pixel for each sheet: 1 for BW, 8 for GRAY and 24 for RGB.
    const int bits[] = {1, 8, 24, 1, 24};
    std::vector<int> counts;
    for (int sheet = 0; sheet < 5; ++sheet) {
        SCOPED_TRACE(sheet);
        TW_IMAGEINFO info{};
        ASSERT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
        EXPECT_EQ(info.ImageWidth, 40 + sheet);
        EXPECT_EQ(info.BitsPerPixel, bits[sheet]);
        TW_HANDLE handle = nullptr;
        ASSERT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_XFERDONE);
        ASSERT_NE(handle, nullptr);
        const auto* dib = static_cast<const unsigned char*>(memory.DSM_MemLock(handle));
        // The image owns its pixels once loaded, so it does not depend on the handle that is freed
        // below.
        const QImage image = dibToImage(dib, dibSize(dib));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), 40 + sheet);
        EXPECT_EQ(image.height(), 30);
        if (sheet < 3) {
            // Checker: light square at the top left, dark one beside it.
            EXPECT_GT(qGray(image.pixel(0, 0)), 128);
            EXPECT_LT(qGray(image.pixel(8, 0)), 128);
            EXPECT_LT(qGray(image.pixel(0, 8)), 128);
        } else if (sheet == 3) {
            // The last pixel of the last row. At 43 pixels the row ends inside a byte, so a wrong
            // row length would show here.
            EXPECT_EQ(qGray(image.pixel(42, 29)), 255);
        } else {
            EXPECT_EQ(qGray(image.pixel(43, 29)), 0);
            // A BMP stores dots per metre: 300 / 0.0254 is 11811 and 200 / 0.0254 is 7874. The
            // unequal values would reveal swapped axes.
            EXPECT_EQ(image.dotsPerMeterX(), 11811);
            EXPECT_EQ(image.dotsPerMeterY(), 7874);
        }
        memory.DSM_MemUnlock(handle);
        memory.DSM_MemFree(handle);
        // Each transfer has to be ended before the next image can be asked for. The count returned
        // is what remains, so five sheets give 4, 3, 2, 1, 0.
        ASSERT_EQ(call(&m_source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending),
                  TWRC_SUCCESS);
        counts.push_back(pending.Count);
    }
    EXPECT_EQ(counts, (std::vector<int>{4, 3, 2, 1, 0}));
    EXPECT_EQ(noteMessages(), std::vector<TW_UINT16>{MSG_XFERREADY}) << "one XFERREADY per batch";

    // Back in state 5: no transfer, but disabling works.
    TW_HANDLE handle = nullptr;
    // The count reached 0, which took the source out of the transfer state by itself, with no
    // MSG_RESET.
    EXPECT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_FAILURE);
    EXPECT_EQ(sourceCondition(), TWCC_SEQERROR);
    TW_USERINTERFACE ui{};
    EXPECT_EQ(call(&m_source, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
    EXPECT_EQ(call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &m_source), TWRC_SUCCESS);
    // Tells TearDown that the source is already closed.
    m_source.Id = 0;

    const std::vector<std::string> log = logLines();
    // The lines below index into the log, so a short one has to stop the test here.
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(log[0], "DG_CONTROL DAT_ENTRYPOINT MSG_SET -> TWRC_SUCCESS");
    EXPECT_EQ(log[1], R"(DG_CONTROL DAT_IDENTITY MSG_OPENDS "Feeder" -> TWRC_SUCCESS)");
    EXPECT_EQ(log[2], "DG_CONTROL DAT_CALLBACK MSG_REGISTER_CALLBACK RefCon=77 -> TWRC_SUCCESS");
    // The line of a call is written when the call is done, so a notification sent during
    // MSG_ENABLEDS stands before the line of that call.
    EXPECT_EQ(log[3], "NOTIFY MSG_XFERREADY -> TWRC_SUCCESS") << "sent during the call";
    EXPECT_EQ(log[4],
              "DG_CONTROL DAT_USERINTERFACE MSG_ENABLEDS ShowUI=0 ModalUI=0 -> TWRC_SUCCESS");
    EXPECT_EQ(log.back(), R"(DG_CONTROL DAT_IDENTITY MSG_CLOSEDS "Feeder" -> TWRC_SUCCESS)");
}

TEST_F(TwainDsmTest, CountZeroAfterEachImageSignalsAgain) {
    // Here the source says after each image that none is left, and then announces another one. An
    // application must not take a count of 0 for the end of the scan while the source is still
    // enabled.
    useScript(R"({"sources": [{"productName": "OneByOne"}],
      "closeRequest": "afterBatch",
      "images": [{"count": 0}, {"count": 0}, {"count": 0}]})");
    openManager();
    ASSERT_EQ(openSource("OneByOne"), TWRC_SUCCESS);
    registerCallback();
    const TW_ENTRYPOINT memory = entryPoints();
    ASSERT_EQ(enable(), TWRC_SUCCESS);
    // The source is not enabled again inside the loop: the MSG_XFERREADY that follows each
    // MSG_ENDXFER is enough for the next transfer.
    for (int image = 0; image < 3; ++image) {
        SCOPED_TRACE(image);
        TW_HANDLE handle = nullptr;
        ASSERT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_XFERDONE);
        memory.DSM_MemFree(handle);
        TW_PENDINGXFERS pending{};
        ASSERT_EQ(call(&m_source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending),
                  TWRC_SUCCESS);
        EXPECT_EQ(pending.Count, 0);
    }
    // One signal comes for each image, and the close request once, after the last.
    EXPECT_EQ(noteMessages(), (std::vector<TW_UINT16>{MSG_XFERREADY, MSG_XFERREADY, MSG_XFERREADY,
                                                      MSG_CLOSEDSREQ}));
}

TEST_F(TwainDsmTest, EachEnablePlaysTheNextBatchAcrossSessions) {
    useScript(R"({"sources": [{"productName": "Batches"}],
                  "batches": [[{}, {}], [{}], []]})");
    // The script has batches of two, one and no images. The fourth round goes past its end and
    // gets nothing, so the batches do not start over.
    const std::vector<int> expected = {2, 1, 0, 0};
    for (std::size_t round = 0; round < expected.size(); ++round) {
        SCOPED_TRACE(round);
        // Each acquisition is a session of its own, as the application runs them.
        m_app.Id = 0;
        openManager();
        // The place in the list of batches has to survive the closing of the source and of the
        // manager, because each round opens both afresh.
        ASSERT_EQ(openSource("Batches"), TWRC_SUCCESS);
        registerCallback();
        ASSERT_EQ(enable(), TWRC_SUCCESS);
        TW_PENDINGXFERS pending{};
        ASSERT_EQ(call(&m_source, DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, &pending), TWRC_SUCCESS);
        EXPECT_EQ(pending.Count, expected[round]);
        // Pending images hold the source in the transfer state. They are dropped first so that it
        // can be disabled.
        if (pending.Count != 0) {
            ASSERT_EQ(call(&m_source, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending),
                      TWRC_SUCCESS);
        }
        TW_USERINTERFACE ui{};
        ASSERT_EQ(call(&m_source, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
        ASSERT_EQ(call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &m_source), TWRC_SUCCESS);
        m_source.Id = 0;
        ASSERT_EQ(call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr), TWRC_SUCCESS);
    }
    // The last round closed the manager, so TearDown must not do it again.
    m_app.Id = 0;
    EXPECT_EQ(noteMessages(), (std::vector<TW_UINT16>{MSG_XFERREADY, MSG_XFERREADY}))
        << "an empty batch signals nothing";
}

TEST_F(TwainDsmTest, CallbackReceivesIdentitiesAndRefCon) {
    useScript(R"({"sources": [{"productName": "Cb"}], "images": [{}]})");
    openManager();
    ASSERT_EQ(openSource("Cb"), TWRC_SUCCESS);

    // Registration needs the source as destination.
    TW_CALLBACK2 callback{};
    callback.CallBackProc = reinterpret_cast<TW_MEMREF>(&recordCallback);
    // Needs more than 32 bits, so a RefCon that was cut to the 32-bit field of the older
    // TW_CALLBACK would be noticed.
    callback.RefCon = 0x123456789ULL;
    // With no destination the manager cannot tell which source the callback is for, and it
    // refuses.
    EXPECT_EQ(call(nullptr, DG_CONTROL, DAT_CALLBACK2, MSG_REGISTER_CALLBACK, &callback),
              TWRC_FAILURE);
    EXPECT_EQ(managerCondition(), TWCC_BADPROTOCOL);
    ASSERT_EQ(call(&m_source, DG_CONTROL, DAT_CALLBACK2, MSG_REGISTER_CALLBACK, &callback),
              TWRC_SUCCESS);
    ASSERT_EQ(enable(), TWRC_SUCCESS);

    // Locked only after enable has returned, since the callback needs the same mutex. It is held
    // to the end because note refers into the shared list.
    std::lock_guard<std::mutex> guard(g_notes.mutex);
    ASSERT_EQ(g_notes.seen.size(), 1u);
    const Note& note = g_notes.seen[0];
    // A notification runs the other way from a request: the source is the origin and the
    // application the destination.
    EXPECT_EQ(note.originId, m_source.Id);
    EXPECT_EQ(note.destId, m_app.Id);
    EXPECT_EQ(note.dg, DG_CONTROL);
    EXPECT_EQ(note.dat, DAT_NULL);
    EXPECT_EQ(note.msg, MSG_XFERREADY);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(note.data), 0x123456789ULL);
}

TEST_F(TwainDsmTest, NotificationsWaitForProcessEventWithoutCallback) {
    useScript(R"({"sources": [{"productName": "Poll"}], "images": [{}],
                  "closeRequest": "afterBatch"})");
    openManager();
    ASSERT_EQ(openSource("Poll"), TWRC_SUCCESS);
    // No callback was registered, so the MSG_XFERREADY raised here is kept for the application to
    // fetch.
    ASSERT_EQ(enable(), TWRC_SUCCESS);
    TW_EVENT event{};
    ASSERT_EQ(call(&m_source, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_DSEVENT);
    EXPECT_EQ(event.TWMessage, MSG_XFERREADY);
    // The first fetch removed the message, so a second one finds nothing.
    EXPECT_EQ(call(&m_source, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT);

    TW_PENDINGXFERS pending{};
    // Dropping the only image ends the batch, and this is what triggers the scripted close
    // request.
    ASSERT_EQ(call(&m_source, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
    ASSERT_EQ(call(&m_source, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_DSEVENT);
    EXPECT_EQ(event.TWMessage, MSG_CLOSEDSREQ);

    // Only the four notification messages travel through DAT_NULL.
    EXPECT_EQ(managerEntry()(&m_source, &m_app, DG_CONTROL, DAT_NULL, MSG_GET, nullptr),
              TWRC_FAILURE);
}

TEST_F(TwainDsmTest, XferReadyFromAnotherThreadAfterEnable) {
    useScript(R"({"sources": [{"productName": "Async"}], "images": [{}],
                  "xferReady": "afterEnable"})");
    openManager();
    ASSERT_EQ(openSource("Async"), TWRC_SUCCESS);
    registerCallback();
    ASSERT_EQ(enable(), TWRC_SUCCESS);
    // The wait checks its condition first, so a signal that came before the lock was taken is not
    // missed. The lock is released while it waits, or the callback could never add its note. Ten
    // seconds is only the limit for a failure.
    std::unique_lock<std::mutex> lock(g_notes.mutex);
    ASSERT_TRUE(g_notes.changed.wait_for(lock, std::chrono::seconds(10),
                                         [] { return !g_notes.seen.empty(); }));
    EXPECT_EQ(g_notes.seen[0].msg, MSG_XFERREADY);
    lock.unlock();
    // The notification follows the call: nothing was sent before it returned.
    const std::vector<std::string> log = logLines();
    // The order of the log shows when the signal was sent. In the feeder test NOTIFY stands before
    // the line of MSG_ENABLEDS, and here no such line may come before it.
    const auto enabled =
        std::find(log.begin(), log.end(),
                  "DG_CONTROL DAT_USERINTERFACE MSG_ENABLEDS ShowUI=0 ModalUI=0 -> TWRC_SUCCESS");
    ASSERT_NE(enabled, log.end());
    EXPECT_TRUE(std::none_of(log.begin(), enabled,
                             [](const std::string& line) { return line.rfind("NOTIFY", 0) == 0; }));
}

TEST_F(TwainDsmTest, ScriptedOpenAndEnableFailures) {
    useScript(R"({"sources": [{"productName": "Busy"}],
                  "open": {"rc": "FAILURE", "cc": "MAXCONNECTIONS"}})");
    openManager();
    EXPECT_EQ(openSource("Busy"), TWRC_FAILURE);
    // The source never opened and cannot be asked, so its reason has to be available from the
    // manager.
    EXPECT_EQ(managerCondition(), TWCC_MAXCONNECTIONS) << "the source's own condition";
    EXPECT_EQ(openSource("Busy"), TWRC_FAILURE) << "a failed open leaves nothing behind";
    // The manager refuses to close while a source is open (see the CloseManagerWithSourceOpen
    // row), so this success shows that the failed opens left none behind.
    ASSERT_EQ(call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr), TWRC_SUCCESS);

    useScript(R"({"sources": [{"productName": "Jammed"}], "images": [{}],
                  "enable": {"rc": "FAILURE", "cc": "PAPERJAM"}})");
    m_app.Id = 0;
    openManager();
    ASSERT_EQ(openSource("Jammed"), TWRC_SUCCESS);
    registerCallback();
    EXPECT_EQ(enable(), TWRC_FAILURE);
    EXPECT_EQ(sourceCondition(), TWCC_PAPERJAM);
    // A refused enable must not announce an image, or the application would ask for a transfer in
    // the wrong state.
    EXPECT_TRUE(noteMessages().empty());
    // Still in state 4: the source closes.
    EXPECT_EQ(call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &m_source), TWRC_SUCCESS);
    m_source.Id = 0;
}

TEST_F(TwainDsmTest, FailureAndCancelAtChosenPoints) {
    // The first image fails once and then works, the second is cancelled, and the third cannot
    // even be described. Each fault belongs to its own image, so the test has to get past one to
    // meet the next.
    useScript(R"({"sources": [{"productName": "Faulty"}],
      "images": [{"fail": 1, "failCC": "PAPERJAM"}, {"cancel": true},
                 {"imageInfo": {"rc": "FAILURE", "cc": "OPERATIONERROR"}}]})");
    openManager();
    ASSERT_EQ(openSource("Faulty"), TWRC_SUCCESS);
    registerCallback();
    const TW_ENTRYPOINT memory = entryPoints();
    ASSERT_EQ(enable(), TWRC_SUCCESS);
    TW_HANDLE handle = nullptr;
    EXPECT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_FAILURE);
    EXPECT_EQ(sourceCondition(), TWCC_PAPERJAM);
    // The failed attempt did not use up the image: the same request now delivers it.
    ASSERT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_XFERDONE);
    memory.DSM_MemFree(handle);
    TW_PENDINGXFERS pending{};
    ASSERT_EQ(call(&m_source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 2);
    handle = nullptr;
    // A cancelled transfer gives no handle, so there is nothing to free. The image still counts
    // until MSG_ENDXFER moves on to the third one.
    EXPECT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_CANCEL);
    EXPECT_EQ(handle, nullptr);
    ASSERT_EQ(call(&m_source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 1);
    TW_IMAGEINFO info{};
    EXPECT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_FAILURE);
    EXPECT_EQ(sourceCondition(), TWCC_OPERATIONERROR);
}

TEST_F(TwainDsmTest, ExplicitRowsAndFlavorInNativeFormats) {
    // Rows are delivered as given; DIB rows are bottom-up and padded.
    useScript(R"({"sources": [{"productName": "Rows"}], "nativeFormat": "dib",
      "capabilities": {"ICAP_PIXELFLAVOR": {"value": 1}},
      "images": [{"width": 8, "height": 2, "pixelType": "BW", "rows": ["F0", "0F"]},
                 {"width": 16, "height": 16, "pixelType": "BW", "pattern": "checker",
                  "nativeFormat": "tiff", "xResolution": 150, "yResolution": 150}]})");
    openManager();
    ASSERT_EQ(openSource("Rows"), TWRC_SUCCESS);
    registerCallback();
    const TW_ENTRYPOINT memory = entryPoints();
    ASSERT_EQ(enable(), TWRC_SUCCESS);

    TW_HANDLE handle = nullptr;
    ASSERT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_XFERDONE);
    const auto* dib = static_cast<const unsigned char*>(memory.DSM_MemLock(handle));
    TW_INT32 height;
    // The height stands at offset 8 of the info header. A negative one would mean that the rows
    // run from the top down.
    std::memcpy(&height, dib + 8, 4);
    EXPECT_EQ(height, 2) << "positive height: bottom-up";
    // Vanilla: entry 0 is white.
    EXPECT_EQ(dib[40], 255);
    EXPECT_EQ(dib[44], 0);
    // Skips the 40-byte header and the two 4-byte palette entries.
    const unsigned char* pixels = dib + 40 + 8;
    EXPECT_EQ(pixels[0], 0x0F) << "bottom row first";
    // A row of 8 pixels takes one byte and is padded to four, so the upper row, F0, starts at 4.
    EXPECT_EQ(pixels[4], 0xF0) << "rows padded to four bytes";
    memory.DSM_MemFree(handle);
    TW_PENDINGXFERS pending{};
    ASSERT_EQ(call(&m_source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);

    handle = nullptr;
    ASSERT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_XFERDONE);
    const auto* tiffBytes = static_cast<const unsigned char*>(memory.DSM_MemLock(handle));
    // The mark of a little-endian TIFF, the byte order in which the entries are read below.
    ASSERT_EQ(std::memcmp(tiffBytes, "II*\0", 4), 0);
    // The handle carries no size; the strip ends the file.
    TW_UINT32 stripOffset = 0, stripBytes = 0;
    // The directory follows the 8-byte file header. Its 2-byte count comes first, so the entries
    // start at 10, each 12 bytes long with its value at +8. Tags 273 and 279 hold the offset and
    // the byte count of the strip. This holds only for the layout this source writes: 12 entries
    // and a single strip at the end.
    for (int e = 0; e < 12; ++e) {
        const unsigned char* entry = tiffBytes + 10 + 12 * e;
        TW_UINT16 tag;
        std::memcpy(&tag, entry, 2);
        if (tag == 273) {
            std::memcpy(&stripOffset, entry + 8, 4);
        } else if (tag == 279) {
            std::memcpy(&stripBytes, entry + 8, 4);
        }
    }
    ASSERT_GT(stripBytes, 0u);
    const fs::path file = m_dir / "native.tif";
    // The sum of offset and length is the size of the whole file, because nothing follows the
    // strip.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(tiffBytes), stripOffset + stripBytes);
    memory.DSM_MemFree(handle);

    TIFF* tiff = TIFFOpen(file.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    uint32_t width = 0, length = 0;
    // A value that is not expected below, so a file without the tag fails instead of passing by
    // chance.
    uint16_t photometric = 99;
    float xres = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &length);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xres);
    EXPECT_EQ(width, 16u);
    EXPECT_EQ(length, 16u);
    // The script sets the pixel flavor to 1, vanilla, in which 0 stands for white, and the file
    // has to say so.
    EXPECT_EQ(photometric, PHOTOMETRIC_MINISWHITE);
    EXPECT_FLOAT_EQ(xres, 150.0f);
    std::vector<uint32_t> rgba(16 * 16);
    // The oriented call puts the top left pixel first. The plain TIFFReadRGBAImage would start at
    // the bottom left.
    ASSERT_EQ(TIFFReadRGBAImageOriented(tiff, 16, 16, rgba.data(), ORIENTATION_TOPLEFT, 0), 1);
    EXPECT_EQ(TIFFGetR(rgba[0]), 255u) << "top-left square is light";
    EXPECT_EQ(TIFFGetR(rgba[8]), 0u);
    TIFFClose(tiff);
}

TEST_F(TwainDsmTest, FileTransferWritesTheNamedFile) {
    useScript(R"({"sources": [{"productName": "Files"}],
      "images": [{"width": 20, "height": 10, "pixelType": "RGB", "pattern": "gradient"},
                 {"width": 20, "height": 10, "pixelType": "GRAY", "pattern": "checker"}]})");
    openManager();
    ASSERT_EQ(openSource("Files"), TWRC_SUCCESS);
    registerCallback();

    TW_SETUPFILEXFER setup{};
    ASSERT_EQ(call(&m_source, DG_CONTROL, DAT_SETUPFILEXFER, MSG_GET, &setup), TWRC_SUCCESS);
    // BMP is the format in force before the application sets any.
    EXPECT_EQ(setup.Format, TWFF_BMP);
    setup.Format = TWFF_PNG;
    // PNG is not offered, so the set is refused. It must fail here, where the application can
    // still choose another format, and not at the transfer.
    EXPECT_EQ(call(&m_source, DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_FAILURE);
    EXPECT_EQ(sourceCondition(), TWCC_BADVALUE);

    ASSERT_EQ(enable(), TWRC_SUCCESS);
    const fs::path tif = m_dir / "page.tif";
    // The path has to fit the fixed FileName field, which strcpy does not check. The short name in
    // the temporary folder keeps it well inside.
    std::strcpy(setup.FileName, tif.c_str());
    setup.Format = TWFF_TIFF;
    setup.VRefNum = static_cast<TW_INT16>(TWON_DONTCARE16);
    // File name and format are set after the source is enabled, and again for the second image, so
    // each page can have its own.
    ASSERT_EQ(call(&m_source, DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_SUCCESS);
    // The image goes to the file named in the setup, so the call carries no data.
    ASSERT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_XFERDONE);
    TW_PENDINGXFERS pending{};
    ASSERT_EQ(call(&m_source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);

    TIFF* tiff = TIFFOpen(tif.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    uint16_t samples = 0;
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    EXPECT_EQ(samples, 3);
    std::vector<uint32_t> rgba(20 * 10);
    ASSERT_EQ(TIFFReadRGBAImageOriented(tiff, 20, 10, rgba.data(), ORIENTATION_TOPLEFT, 0), 1);
    // The gradient runs over 20 by 10 pixels. Index 19 is the right end of the top row, and 9 * 20
    // = 180 the left end of the bottom row.
    EXPECT_EQ(TIFFGetR(rgba[0]), 0u);
    EXPECT_EQ(TIFFGetR(rgba[19]), 255u) << "red rises to the right";
    EXPECT_EQ(TIFFGetG(rgba[9 * 20]), 255u) << "green rises downwards";
    TIFFClose(tiff);

    const fs::path bmp = m_dir / "page.bmp";
    std::strcpy(setup.FileName, bmp.c_str());
    setup.Format = TWFF_BMP;
    ASSERT_EQ(call(&m_source, DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_SUCCESS);
    ASSERT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_XFERDONE);
    const QImage image(QString::fromStdString(bmp.string()), "BMP");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(20, 10));
    // The checker's squares are 8 pixels wide, so column 0 is light and column 8 dark.
    EXPECT_EQ(qGray(image.pixel(0, 0)), 255);
    EXPECT_EQ(qGray(image.pixel(8, 0)), 0);
}

// A memory transfer under the native mechanism must not take the image and
// move the source to state 7: the application's next state-6 calls would
// fail. Scripted or not, the mechanism is native until memory is chosen.
TEST_F(TwainDsmTest, MemoryTransferOnlyWhenMemoryMechanismChosen) {
    for (const bool scripted : {false, true}) {
        SCOPED_TRACE(scripted ? "ICAP_XFERMECH scripted" : "no ICAP_XFERMECH");
        useScript(std::string(R"({"sources": [{"productName": "Mechanisms"}],)") +
                  (scripted ? R"("capabilities": {"ICAP_XFERMECH":
                       {"container": "ENUMERATION", "values": [0, 2], "current": 0}},)"
                            : "") +
                  R"("images": [{"width": 8, "height": 4, "pixelType": "GRAY"}]})");
        openManager();
        ASSERT_EQ(openSource("Mechanisms"), TWRC_SUCCESS);
        registerCallback();
        const TW_ENTRYPOINT memory = entryPoints();
        ASSERT_EQ(enable(), TWRC_SUCCESS);

        // Big enough for the whole image, whose 4 rows of 8 grey pixels make 32 bytes, so the
        // refusal cannot be due to the buffer.
        std::vector<std::uint8_t> buffer(64);
        TW_IMAGEMEMXFER xfer{};
        // The flags say that the application owns the buffer and passes it as a plain pointer, not
        // as a handle.
        xfer.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
        xfer.Memory.Length = static_cast<TW_UINT32>(buffer.size());
        xfer.Memory.TheMem = buffer.data();
        EXPECT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_FAILURE);
        EXPECT_EQ(sourceCondition(), TWCC_SEQERROR);

        // Still in state 6 with the image pending.
        TW_IMAGEINFO info{};
        EXPECT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
        TW_PENDINGXFERS pending{};
        ASSERT_EQ(call(&m_source, DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, &pending), TWRC_SUCCESS);
        // The refused transfer must not have taken the image: it is still counted, and the native
        // transfer below gets it.
        EXPECT_EQ(pending.Count, 1);
        TW_HANDLE handle = nullptr;
        ASSERT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_XFERDONE);
        memory.DSM_MemFree(handle);
        ASSERT_EQ(call(&m_source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending),
                  TWRC_SUCCESS);
        EXPECT_EQ(pending.Count, 0);
        TW_USERINTERFACE ui{};
        ASSERT_EQ(call(&m_source, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);

        if (scripted) {
            // Once memory is chosen the buffered transfer hands the image over.
            TW_CAPABILITY cap{};
            // The mechanism is set after disabling, because a capability cannot be set while the
            // source is enabled. The handle made by oneValue is not kept apart and is freed
            // through cap.hContainer.
            ASSERT_EQ(capability(MSG_SET, ICAP_XFERMECH, cap, oneValue(TWTY_UINT16, TWSX_MEMORY),
                                 TWON_ONEVALUE),
                      TWRC_SUCCESS);
            memory.DSM_MemFree(cap.hContainer);
            // The script has only an "images" list, and enabling once more offers the same image
            // again.
            ASSERT_EQ(enable(), TWRC_SUCCESS);
            // Built anew because the refused call may have written to the struct.
            xfer = TW_IMAGEMEMXFER{};
            xfer.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
            xfer.Memory.Length = static_cast<TW_UINT32>(buffer.size());
            xfer.Memory.TheMem = buffer.data();
            EXPECT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_XFERDONE);
            const TW_UINT32 rows = xfer.Rows; // packed: copied out before the check
            // All four rows came in one piece, which is why the first call already answers
            // TWRC_XFERDONE.
            EXPECT_EQ(rows, 4u);
            ASSERT_EQ(call(&m_source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending),
                      TWRC_SUCCESS);
            ASSERT_EQ(call(&m_source, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui),
                      TWRC_SUCCESS);
        }
        // Source and manager are closed in each round, so that the next one starts with its own
        // script and with the native mechanism.
        ASSERT_EQ(call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &m_source), TWRC_SUCCESS);
        m_source.Id = 0;
        ASSERT_EQ(call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr), TWRC_SUCCESS);
        m_app.Id = 0;
    }
}

TEST_F(TwainDsmTest, BadLibrariesInTheSourceFolderAreSkipped) {
    useScript(R"({"sources": [{"productName": "Virtual"}]})");
    // SetUp named this folder in LEAFRUN_TWAIN_DS_DIRS, so the manager searches it when it opens.
    const fs::path folder = m_dir / "ds";
    fs::copy_file(kBin + "/libleafrun-test-noentry.so", folder / "noentry.ds");
    std::ofstream(folder / "garbage.ds") << "not a library";
    {
        // ELF magic, but nothing loadable behind it.
        std::ofstream fake(folder / "truncated.ds", std::ios::binary);
        const unsigned char header[20] = {0x7f, 'E', 'L', 'F', 2, 1, 1,  0, 0, 0,
                                          0,    0,   0,   0,   3, 0, 62, 0, 0, 0};
        // The stream closes at the end of this block, so the bytes are in the file before the
        // manager looks at it.
        fake.write(reinterpret_cast<const char*>(header), sizeof header);
    }
    fs::create_directories(folder / "vendor");
    // A real copy is a file of its own and counts as a second source library. Both libraries read
    // the same script, so both list a source named "Virtual".
    fs::copy_file(kBin + "/libleafrun-ds-virtual.so", folder / "vendor" / "virtual.ds");
    fs::create_symlink(kBin + "/libleafrun-ds-virtual.so", folder / "link.ds");

    openManager();
    const std::vector<TW_IDENTITY> list = listSources();
    // Leafrun's own copy, then the one found in the vendor sub-folder; the
    // link and the three broken files are skipped.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(productName(list[0]), "Virtual");
    EXPECT_EQ(productName(list[1]), "Virtual");
    // Opened by Id, because the name would lead to the first of the two.
    ASSERT_EQ(openSource("", list[1].Id), TWRC_SUCCESS);
    EXPECT_EQ(m_source.Id, list[1].Id);
}

// Needed ahead of its definition: the rows hold functions that take the fixture, and the fixture
// in turn is built on the type of the rows.
class StateErrorTest;

// One call made in the wrong state. All rows expect TWRC_FAILURE with TWCC_SEQERROR, so a row
// gives only the steps and the side that reports it.
struct SequenceCase {
    const char* rowName;
    // Brings the source to the state under test; returns the failing call's rc.
    TW_UINT16 (*run)(StateErrorTest&, TW_IDENTITY&);
    bool managerStatus; // the condition is the manager's, not the source's
};
// Rows print as their names, not as bytes.
void PrintTo(const SequenceCase& row, std::ostream* os) {
    *os << row.rowName;
}

class StateErrorTest : public TwainDsmTest, public ::testing::WithParamInterface<SequenceCase> {
public:
    // call and enable are protected in TwainDsmTest, and the functions in the rows are not
    // members, so they need these public ways in.
    TW_UINT16 callFor(TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                      TW_MEMREF data) {
        return call(dest, dg, dat, msg, data);
    }
    TW_UINT16 enableFor() { return enable(); }
};

TEST_P(StateErrorTest, AnsweredWithSeqError) {
    // Each row starts in state 4 with a source that has two images. A row that needs a later state
    // enables the source itself.
    useScript(R"({"sources": [{"productName": "States"}], "images": [{}, {}],
                  "capabilities": {"ICAP_PIXELTYPE": {"value": 0}}})");
    openManager();
    ASSERT_EQ(openSource("States"), TWRC_SUCCESS);
    registerCallback();
    EXPECT_EQ(GetParam().run(*this, m_source), TWRC_FAILURE);
    // The condition has to be asked of the side that refused the call, since manager and source
    // each keep their own.
    EXPECT_EQ(GetParam().managerStatus ? managerCondition() : sourceCondition(), TWCC_SEQERROR);
}

INSTANTIATE_TEST_SUITE_P(
    Triplets, StateErrorTest,
    ::testing::Values(
        SequenceCase{"SetCapabilityWhileEnabled",
                     [](StateErrorTest& s, TW_IDENTITY& ds) -> TW_UINT16 {
                         s.enableFor();
                         // The container is null on purpose. The state has to be checked first, so
                         // the answer is a sequence error and not a complaint about the value.
                         TW_CAPABILITY cap{ICAP_PIXELTYPE, TWON_ONEVALUE, nullptr};
                         return s.callFor(&ds, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap);
                     },
                     false},
        SequenceCase{"TransferBeforeEnable",
                     [](StateErrorTest& s, TW_IDENTITY& ds) -> TW_UINT16 {
                         TW_HANDLE handle = nullptr;
                         return s.callFor(&ds, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
                     },
                     false},
        SequenceCase{"EndXferWithoutTransfer",
                     [](StateErrorTest& s, TW_IDENTITY& ds) -> TW_UINT16 {
                         TW_PENDINGXFERS pending{};
                         return s.callFor(&ds, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
                     },
                     false},
        SequenceCase{"EnableTwice",
                     [](StateErrorTest& s, TW_IDENTITY&) -> TW_UINT16 {
                         s.enableFor();
                         return s.enableFor();
                     },
                     false},
        SequenceCase{"CloseSourceWhileEnabled",
                     [](StateErrorTest& s, TW_IDENTITY& ds) -> TW_UINT16 {
                         s.enableFor();
                         // The call gets a copy, so m_source keeps its Id whatever is written to
                         // the identity, and TearDown can still close the source.
                         TW_IDENTITY copy = ds;
                         return s.callFor(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &copy);
                     },
                     true},
        SequenceCase{"CloseManagerWithSourceOpen",
                     [](StateErrorTest& s, TW_IDENTITY&) -> TW_UINT16 {
                         // The fixture has already opened the source, so no further step is
                         // needed: the manager must not close under it.
                         return s.callFor(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr);
                     },
                     true},
        SequenceCase{"OpenSameSourceTwice",
                     [](StateErrorTest& s, TW_IDENTITY& ds) -> TW_UINT16 {
                         // The copy carries the Id of the open source, so this asks for that very
                         // one and not for another of the same name.
                         TW_IDENTITY copy = ds;
                         return s.callFor(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &copy);
                     },
                     true}),
    [](const ::testing::TestParamInfo<SequenceCase>& row) { return row.param.rowName; });

TEST_F(TwainDsmTest, TripletToAClosedSourceIsASequenceError) {
    useScript(R"({"sources": [{"productName": "Closed"}]})");
    openManager();
    const std::vector<TW_IDENTITY> list = listSources();
    ASSERT_EQ(list.size(), 1u);
    // In the list, so its Id is known to the manager, but never opened.
    TW_IDENTITY closed = list[0];
    TW_USERINTERFACE ui{};
    EXPECT_EQ(call(&closed, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_FAILURE);
    TW_STATUS status{};
    // The status can be read although the source is not open, and it explains the refusal just
    // above.
    ASSERT_EQ(call(&closed, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
    EXPECT_EQ(status.ConditionCode, TWCC_SEQERROR);
    TW_IDENTITY unknown{};
    // No source in the list has this Id. The manager must tell an unknown destination,
    // TWCC_BADDEST, from a known one that is closed, TWCC_SEQERROR.
    unknown.Id = 999999;
    EXPECT_EQ(call(&unknown, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_FAILURE);
    EXPECT_EQ(managerCondition(), TWCC_BADDEST);
}

} // namespace
