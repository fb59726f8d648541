/*
 * Runs each test against the source manager library with a SANE configuration written for that
 * test. SetUp() points the environment at its own folders and SANE's test device, a test may then
 * change the configuration, and opening the manager and a source prepares m_app and m_source,
 * which the capability and transfer helpers use from then on. Messages from the source reach
 * recordCallback(), which stores them in a shared record until take() collects them. TearDown()
 * walks the source back down and closes it, because the loaded manager and the application object
 * live on into the next test.
 */
#include "SaneTestSupport.h"

#include <QApplication>
#include <QDir>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <fstream>

namespace leafrun::test {
namespace {

DSMENTRYPROC managerEntry() {
    static DSMENTRYPROC entry = [] {
        // The library is loaded once and kept for the life of the process. RTLD_NOW makes an
        // unresolved symbol fail here, not in a later call; a failure leaves a null entry, which
        // SetUp() checks.
        void* handle = dlopen(LEAFRUN_BIN_DIR "/libleafrun-twaindsm.so", RTLD_NOW | RTLD_LOCAL);
        return handle != nullptr ? reinterpret_cast<DSMENTRYPROC>(dlsym(handle, "DSM_Entry"))
                                 : nullptr;
    }();
    return entry;
}

TW_UINT16 recordCallback(pTW_IDENTITY, pTW_IDENTITY, TW_UINT32, TW_UINT16, TW_UINT16 msg,
                         TW_MEMREF) {
    std::lock_guard<std::mutex> guard(notes().mutex);
    notes().seen.push_back(msg);
    return TWRC_SUCCESS;
}

// Made before any test points TMPDIR at its own folder, which goes away
// with the test.
QString configFolder() {
    static QTemporaryDir folder;
    return folder.path();
}

} // namespace

void ensureWidgetApplication() {
    if (!QCoreApplication::instance()) {
        // QApplication keeps references to argc and argv, so they have to live as long as it does;
        // it is never deleted.
        static int argc = 1;
        static char name[] = "sane_test";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
}

double fix(TW_UINT32 item) {
    return twain::fromFix32(twain::itemToFix32(item));
}

TW_UINT32 fixItem(double value) {
    return twain::fix32ToItem(twain::toFix32(value));
}

Notes& notes() {
    static Notes instance;
    return instance;
}

std::vector<TW_UINT16> Notes::take() {
    // Shares the mutex with recordCallback(); the swap leaves the record empty, so the next call
    // returns only newer messages.
    std::lock_guard<std::mutex> guard(mutex);
    std::vector<TW_UINT16> result;
    result.swap(seen);
    return result;
}

void SaneFixture::SetUp() {
    ensureWidgetApplication();
    ASSERT_TRUE(m_dir.isValid());
    // This first call creates the configuration folder, so it has to stay above the change of
    // TMPDIR.
    ASSERT_FALSE(configFolder().isEmpty());
    ASSERT_NE(managerEntry(), nullptr) << "libleafrun-twaindsm.so not loadable";
    QDir(m_dir.path()).mkdir(QStringLiteral("no-sources"));
    QDir(m_dir.path()).mkdir(QStringLiteral("tmp"));
    // Only our own sources, and only SANE's test device.
    m_env.set("LEAFRUN_TWAIN_DS_DIRS", path(QStringLiteral("no-sources")).toStdString());
    m_env.set("TMPDIR", path(QStringLiteral("tmp")).toStdString());
    m_env.unset("LEAFRUN_TWAIN_VIRTUAL_SCRIPT");
    m_env.unset("LEAFRUN_SANE_TIMEOUT_MS");
    m_env.unset("LEAFRUN_FAKE_SANE");
    useConfig({});
    notes().take();

    m_app = TW_IDENTITY{};
    m_app.Version.MajorNum = 1;
    m_app.Version.Language = TWLG_USA;
    m_app.Version.Country = TWCY_USA;
    m_app.ProtocolMajor = 2;
    m_app.ProtocolMinor = 4;
    m_app.SupportedGroups = DG_CONTROL | DG_IMAGE;
    std::strcpy(m_app.ProductName, "Leafrun SANE tests");
}

void SaneFixture::TearDown() {
    // Leave the process-wide manager clean for the next test.
    if (m_source.Id != 0) {
        // The calls step down the TWAIN states one by one: end the page, drop the batch, disable,
        // close. Their results are ignored because a test may stop in any state, where some of
        // them do not apply.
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
    // Windows released with deleteLater() go away only when this event is handled, and no event
    // loop runs here, so it must come before the leak check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()) << "a window of the source leaked";
    m_env.restore();
}

void SaneFixture::useFakeBackend(const std::string& mode, const std::string& backendDir) {
    useConfig({});
    std::ofstream(configFolder().toStdString() + "/dll.conf") << "lrfake\n";
    // The dynamic loader reads this when a process starts, so it reaches a SANE worker started
    // later.
    m_env.set("LD_LIBRARY_PATH", backendDir);
    m_env.set("LEAFRUN_FAKE_SANE", mode);
}

void SaneFixture::useConfig(const std::vector<std::string>& lines, int devices) {
    // Every test of the process shares one folder and rewrites its files;
    // every enumeration starts a new SANE worker, which reads them anew.
    const std::string dir = configFolder().toStdString();
    // No device: no backend at all (the test backend does not take 0).
    std::ofstream(dir + "/dll.conf") << (devices > 0 ? "test\n" : "");
    std::ofstream conf(dir + "/test.conf");
    conf << "number_of_devices " << std::max(devices, 1) << "\n"
         << "br_x 20.0\nbr_y 20.0\n";
    for (const std::string& line : lines) {
        conf << line << "\n";
    }
    conf.close();
    // No trailing colon: only this folder is read, never the system's.
    m_env.set("SANE_CONFIG_DIR", dir);
}

TW_UINT16 SaneFixture::call(pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                            TW_MEMREF data) {
    return managerEntry()(&m_app, dest, dg, dat, msg, data);
}

void SaneFixture::openManager() {
    ASSERT_EQ(call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr), TWRC_SUCCESS);
}

std::vector<TW_IDENTITY> SaneFixture::saneSources() {
    std::vector<TW_IDENTITY> list;
    TW_IDENTITY identity{};
    TW_UINT16 rc = call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &identity);
    // Ends on the first answer other than success, so a failed call shortens the list just like
    // its regular end.
    while (rc == TWRC_SUCCESS) {
        if (std::strncmp(identity.ProductFamily, "test:", 5) == 0) {
            list.push_back(identity);
        }
        identity = TW_IDENTITY{};
        rc = call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &identity);
    }
    return list;
}

void SaneFixture::openFirstSource() {
    openManager();
    const std::vector<TW_IDENTITY> sources = saneSources();
    ASSERT_FALSE(sources.empty()) << "the test device is not listed";
    TW_IDENTITY wanted = sources.front();
    ASSERT_EQ(call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &wanted), TWRC_SUCCESS);
    // Assigned only after a successful open, so TearDown() does not try to close a source that
    // never opened.
    m_source = wanted;
    TW_CALLBACK callback{};
    callback.CallBackProc = reinterpret_cast<TW_MEMREF>(&recordCallback);
    ASSERT_EQ(call(&m_source, DG_CONTROL, DAT_CALLBACK, MSG_REGISTER_CALLBACK, &callback),
              TWRC_SUCCESS);
}

TW_UINT16 SaneFixture::sourceCondition() {
    TW_STATUS status{};
    EXPECT_EQ(call(&m_source, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
    return status.ConditionCode;
}

TW_UINT16 SaneFixture::getCap(TW_UINT16 cap, TW_UINT16 msg, Container& out) {
    TW_CAPABILITY capability{};
    capability.Cap = cap;
    capability.ConType = TWON_DONTCARE16;
    const TW_UINT16 rc = call(&m_source, DG_CONTROL, DAT_CAPABILITY, msg, &capability);
    // Cleared before the early return, so a failed get leaves no values from an earlier one.
    out = Container{};
    if (rc != TWRC_SUCCESS || capability.hContainer == nullptr) {
        return rc;
    }
    // TWAIN containers are packed to two bytes, so 32-bit fields start at offsets such as 2 and 6;
    // memcpy reads them without needing an aligned address.
    const auto* p = static_cast<const std::uint8_t*>(capability.hContainer);
    auto get32 = [p](std::size_t at) {
        TW_UINT32 v;
        std::memcpy(&v, p + at, 4);
        return v;
    };
    out.conType = capability.ConType;
    std::memcpy(&out.itemType, p, 2);
    const std::size_t size = twain::itemSize(out.itemType);
    auto item = [p, size](std::size_t at) {
        // Items narrower than four bytes fill only part of v; starting from 0 keeps the remaining
        // bytes defined.
        TW_UINT32 v = 0;
        std::memcpy(&v, p + at, size);
        return v;
    };
    switch (out.conType) {
    case TWON_ONEVALUE:
        out.items.push_back(item(2));
        break;
    case TWON_ENUMERATION:
        for (TW_UINT32 i = 0; i < get32(2); ++i) {
            // Type, count, current and default index take 2 + 4 + 4 + 4 = 14 bytes; with 2-byte
            // items the third is at 14 + 2 * 2 = 18.
            out.items.push_back(item(14 + i * size));
        }
        out.currentIndex = get32(6);
        out.defaultIndex = get32(10);
        break;
    case TWON_ARRAY:
        for (TW_UINT32 i = 0; i < get32(2); ++i) {
            out.items.push_back(item(6 + i * size));
        }
        break;
    case TWON_RANGE:
        out.minValue = get32(2);
        out.maxValue = get32(6);
        out.stepSize = get32(10);
        out.defaultValue = get32(14);
        out.currentValue = get32(18);
        break;
    default:
        break;
    }
    freeHandle(capability.hContainer);
    return rc;
}

TW_UINT16 SaneFixture::setOne(TW_UINT16 cap, TW_UINT16 itemType, TW_UINT32 value) {
    TW_ENTRYPOINT entry{};
    entry.Size = sizeof entry;
    EXPECT_EQ(call(nullptr, DG_CONTROL, DAT_ENTRYPOINT, MSG_GET, &entry), TWRC_SUCCESS);
    // The container comes from the manager's own allocator, since the source gets it as a handle,
    // and is freed below whether or not the set succeeded.
    TW_HANDLE handle = entry.DSM_MemAllocate(sizeof(TW_ONEVALUE));
    auto* p = static_cast<std::uint8_t*>(entry.DSM_MemLock(handle));
    std::memcpy(p, &itemType, 2);
    std::memcpy(p + 2, &value, 4);
    TW_CAPABILITY capability{};
    capability.Cap = cap;
    capability.ConType = TWON_ONEVALUE;
    capability.hContainer = handle;
    const TW_UINT16 rc = call(&m_source, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &capability);
    entry.DSM_MemFree(handle);
    return rc;
}

TW_UINT16 SaneFixture::enable(bool showUI) {
    TW_USERINTERFACE ui{};
    ui.ShowUI = showUI ? 0xFFFF : 0;
    return call(&m_source, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
}

void SaneFixture::freeHandle(TW_HANDLE handle) {
    TW_ENTRYPOINT entry{};
    entry.Size = sizeof entry;
    if (call(nullptr, DG_CONTROL, DAT_ENTRYPOINT, MSG_GET, &entry) == TWRC_SUCCESS) {
        entry.DSM_MemFree(handle);
    }
}

} // namespace leafrun::test
