/*
 * Drives a TWAIN source up and down its ladder of states: manager loaded, manager open, source
 * open, source enabled, transfer ready, transferring. The session's State records the level
 * reached, and each step checks or changes it, so teardown undoes only what was done. The source's
 * callback posts events to a proxy object, whose handler calls IETW_MessageHook, and that runs the
 * transfer loop. A modal acquisition waits in a nested event loop and shares its proxy and loaded
 * manager through the share; an explicit session belongs to its own proxy control, and deleting
 * that control closes it.
 */
#include "scan/twain/IETW.h"

#include "scan/twain/IETWCaps.h"
#include "scan/twain/IETWImage.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QObject>

#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

namespace leafrun {

namespace {

// ---- Window hooks ------------------------------------------------------------

WindowHooks& hooks() {
    // Created on first use, so the hooks can be installed or asked for at any point of program
    // start without depending on the order of static objects.
    static WindowHooks installed;
    return installed;
}

std::vector<WindowRef> disableWindows() {
    return hooks().disableTopLevelWindows ? hooks().disableTopLevelWindows()
                                          : std::vector<WindowRef>{};
}

void enableWindows(std::vector<WindowRef>& windows) {
    if (!windows.empty() && hooks().enableWindows) {
        hooks().enableWindows(windows);
    }
    // The list is emptied even without a hook, so the several cleanup paths can all call this and
    // no window is enabled twice.
    windows.clear();
}

WindowRef currentActiveWindow() {
    return hooks().activeWindow ? hooks().activeWindow() : WindowRef{0};
}

void activate(WindowRef window) {
    if (hooks().activateWindow) {
        hooks().activateWindow(window);
    }
}

// ---- Notifications -------------------------------------------------------------

// A notification of a source, posted by the TWAIN callback to the session's
// proxy object.
class TwainMessageEvent : public QEvent {
public:
    TwainMessageEvent(std::uint32_t tag, TW_UINT16 message)
        : QEvent(eventType()), m_tag(tag), m_message(message) {}
    static QEvent::Type eventType() {
        // registerEventType hands out a new number at each call; the static keeps one for the
        // whole program, so that sender and receiver agree.
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    std::uint32_t tag() const { return m_tag; }
    TW_UINT16 message() const { return m_message; }

private:
    std::uint32_t m_tag;
    TW_UINT16 m_message;
};

// Routes callback tags to proxy objects. A source may notify from another
// thread, so the table is locked; postEvent itself is thread-safe.
struct CallbackTable {
    std::mutex mutex;
    std::map<std::uint32_t, QObject*> targets;
    std::uint32_t next = 1;
};

CallbackTable& callbackTable() {
    static CallbackTable table;
    return table;
}

std::uint32_t registerTarget(QObject* target) {
    auto& table = callbackTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    // Tag 0 stands for "not registered" in a session, so it is skipped when the counter wraps:
    // after 4294967295 the next tag is 1.
    std::uint32_t tag = table.next++;
    if (tag == 0) {
        tag = table.next++;
    }
    table.targets[tag] = target;
    return tag;
}

void unregisterTarget(std::uint32_t tag) {
    auto& table = callbackTable();
    // Once this returns, no callback can post to the target any more. Events queued earlier may
    // still arrive, which is why the receivers compare tags.
    std::lock_guard<std::mutex> lock(table.mutex);
    table.targets.erase(tag);
}

// The application callback: only posts the message and returns; the message
// hook handles it when the event loop delivers it.
TW_UINT16 twainCallback(pTW_IDENTITY, pTW_IDENTITY, TW_UINT32, TW_UINT16, TW_UINT16 msg,
                        TW_MEMREF refCon) {
    // The reference value is a tag and not an address, so a notification that comes after
    // unregisterTarget finds no entry and is dropped.
    const auto tag = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(refCon));
    auto& table = callbackTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    const auto it = table.targets.find(tag);
    if (it != table.targets.end()) {
        // Posted with the table still locked, so the target cannot be unregistered between the
        // lookup and the posting.
        QCoreApplication::postEvent(it->second, new TwainMessageEvent(tag, msg));
    }
    return TWRC_SUCCESS;
}

// True while the modal loop of s must keep running.
bool modalLoopContinues(const TwainSession& s) {
    // Three things end the loop: the source is no longer enabled, an image has been acquired, or a
    // step has asked to stop.
    return s.State > TwainState::SourceOpen && !s.Acquired && !s.StopLoop;
}

void quitModalLoopWhenDone(TwainSession& s) {
    if (s.Loop && !modalLoopContinues(s)) {
        s.Loop->quit();
    }
}

// The proxy of modal acquisitions, enumerations and capability readings,
// kept in the record's share between sessions (the hidden proxy window of
// other systems). It hands notifications to the session running now.
class TwainProxy : public QObject {
public:
    TwainSession* session = nullptr;

    bool event(QEvent* e) override {
        if (e->type() != TwainMessageEvent::eventType()) {
            return QObject::event(e);
        }
        const auto* message = static_cast<TwainMessageEvent*>(e);
        TwainSession* s = session;
        // The proxy outlives single sessions, so a queued event may belong to one that has ended.
        // Each registration has its own tag, which tells them apart.
        if (!s || s->CallbackTag != message->tag()) {
            return true; // left over from a finished session
        }
        try {
            IETW_MessageHook(*s, message->message());
        } catch (...) {
            // Exceptions while dispatching in the modal loop are swallowed.
        }
        // Checked only after the hook has returned. The first image sets Acquired, but the loop
        // does not quit before IETW_XferReadyMulti has gone through its whole batch. It is also
        // reached after an exception, so the loop cannot be left waiting for that reason.
        quitModalLoopWhenDone(*s);
        return true;
    }
};

// The proxy control of an explicit session: owns the session, passes the
// source's notifications to the hook, and closes the session when destroyed.
class TIEProxyWin : public QObject {
public:
    // As a QObject child of the host, the control is destroyed with it at the latest, and that
    // closes the session.
    explicit TIEProxyWin(QObject* host) : QObject(host) {}
    ~TIEProxyWin() override;

    std::unique_ptr<TwainSession> session;

    bool event(QEvent* e) override {
        if (e->type() != TwainMessageEvent::eventType()) {
            return QObject::event(e);
        }
        const auto* message = static_cast<TwainMessageEvent*>(e);
        TwainSession* s = session.get();
        // Besides events with a foreign tag this drops those that arrive before the source is
        // enabled or after it has been disabled.
        if (!s || s->CallbackTag != message->tag() || s->State < TwainState::SourceEnabled) {
            return true;
        }
        // May destroy this object (close request): nothing touches it after.
        IETW_MessageHook(*s, message->message());
        return true;
    }
};

TIEProxyWin::~TIEProxyWin() {
    if (!session) {
        return;
    }
    TwainSession& s = *session;
    // Cleared before the steps below, which process waiting events: a close request among them
    // would otherwise have handleCloseRequest delete this object again during its own destruction.
    s.ProxyControl = nullptr;
    IETW_DisableSource(s);
    IETW_CloseSource(s);
    IETW_CloseSourceManager(s, s.Window);
    // Closes the library for the share as well, so the next session loads the manager again.
    IETW_UnloadSourceManager(s, true);
    // Moved out because it must outlive the session that holds it. It runs last, when the source
    // is closed and the session gone.
    FinishHook finish = std::move(s.FinishHook);
    session.reset();
    if (finish) {
        finish();
    }
}

// ---- Handles ----------------------------------------------------------------

TW_HANDLE plainAllocate(TW_UINT32 size) {
    // The memory is zeroed, and a size of 0 gives null. In this plain family a handle is the
    // address itself, so locking returns it unchanged and unlocking has nothing to do.
    return size == 0 ? nullptr : std::calloc(size, 1);
}
void plainFree(TW_HANDLE handle) {
    std::free(handle);
}
TW_MEMREF plainLock(TW_HANDLE handle) {
    return handle;
}
void plainUnlock(TW_HANDLE) {}

void copyIdentityText(char* target, const QString& text) {
    // TW_STR32 holds 33 bytes and a terminating NUL; keep whole characters.
    QByteArray bytes = text.toUtf8();
    if (bytes.size() > 33) {
        qsizetype cut = 33;
        // Bytes of the form 10xxxxxx continue a UTF-8 character. If a two-byte character sits at
        // offsets 32 and 33, byte 33 is such a byte, cut moves to 32 and the whole character is
        // dropped.
        while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        bytes.truncate(cut);
    }
    // Clearing the whole field first provides the terminating NUL and leaves nothing of a longer
    // earlier text.
    std::memset(target, 0, sizeof(TW_STR32));
    std::memcpy(target, bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString identityName(const TW_IDENTITY& identity) {
    // The length is bounded by the field, so a name that fills it without a NUL is not read past
    // its end.
    return QString::fromUtf8(
        identity.ProductName,
        static_cast<qsizetype>(strnlen(identity.ProductName, sizeof(identity.ProductName))));
}

void copyIdentityTexts(TwainSession& s, const TIETWainParams& params) {
    copyIdentityText(s.AppIdentity.Version.Info, params.IdentityInfo);
    copyIdentityText(s.AppIdentity.Manufacturer, params.IdentityManufacturer());
    copyIdentityText(s.AppIdentity.ProductFamily, params.IdentityFamily);
    copyIdentityText(s.AppIdentity.ProductName, params.IdentityProduct());
}

int startMode(const TIETWainParams& params) {
    if (params.ViaFile || params.CompatibilityOn) {
        return ModeFile;
    }
    // Buffered memory transfers are not implemented: the scan controller
    // never asks for them, so native transfer stands in for them.
    return ModeNative;
}

TW_UINT16 rawCall(TwainSession& s, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                  TW_MEMREF data) {
    // Before the manager is loaded, a call simply reports failure. Exceptions that come out of the
    // entry point are turned into the same code, so callers have one kind of failure to handle.
    if (!s.Entry) {
        return TWRC_FAILURE;
    }
    try {
        return s.Entry(&s.AppIdentity, dest, dg, dat, msg, data);
    } catch (...) {
        return TWRC_FAILURE;
    }
}

// A source's own text for its condition (DAT_STATUSUTF8, TWAIN 2.1), e.g.
// why its driver stopped; empty when it has none. Asked only of a source
// whose memory comes from the manager, which the text's handle must go back to.
QString sourceConditionText(TwainSession& s, pTW_IDENTITY dest, const TW_STATUS& status) {
    if (dest == nullptr || !s.Memory.DSM_MemFree) {
        return {};
    }
    TW_STATUSUTF8 utf8{};
    utf8.Status = status;
    if (rawCall(s, dest, DG_CONTROL, DAT_STATUSUTF8, MSG_GET, &utf8) != TWRC_SUCCESS) {
        return {};
    }
    TW_HANDLE handle;
    TW_UINT32 size;
    // TWAIN structures are packed, so these fields may not be aligned for their types; copying the
    // bytes avoids reading them through a misaligned reference.
    std::memcpy(&handle, &utf8.UTF8string, sizeof handle);
    std::memcpy(&size, &utf8.Size, sizeof size);
    QString text;
    if (const auto* chars = static_cast<const char*>(twainLock(s, handle))) {
        // Size bounds the search for the end, so a text without a NUL is accepted too.
        text = QString::fromUtf8(chars, static_cast<qsizetype>(strnlen(chars, size)));
        twainUnlock(s, handle);
    }
    // The handle belongs to the application after the call, so it is given back even when it could
    // not be locked.
    twainFree(s, handle);
    return text.trimmed();
}

bool call(TwainSession& s, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
          TW_MEMREF data) {
    s.LastRC = TWRC_FAILURE;
    s.LastRC = rawCall(s, dest, dg, dat, msg, data);
    // Only TWRC_FAILURE has a condition to ask for; a cancel or the end of a list leaves
    // LastResult alone. The question goes through rawCall, which keeps LastRC as the original call
    // left it and cannot recurse. If the status cannot be read either, the code stays TWCC_BUMMER.
    if (s.LastRC == TWRC_FAILURE && s.Params) {
        TW_STATUS status{};
        std::uint32_t code = TWCC_BUMMER;
        QString text;
        if (rawCall(s, dest, DG_CONTROL, DAT_STATUS, MSG_GET, &status) == TWRC_SUCCESS) {
            code = status.ConditionCode;
            text = sourceConditionText(s, dest, status);
        }
        s.Params->LastResult = static_cast<std::int32_t>(code);
        s.Params->LastResultText = text.isEmpty() ? ConditionText(code) : text;
    }
    // True for TWRC_SUCCESS only. A finished transfer answers TWRC_XFERDONE and so gives false,
    // which is why transfers look at LastRC instead.
    return s.LastRC == TWRC_SUCCESS;
}

// Keeps the condition of a failure that ends an acquisition apart from the
// negotiation's, whose refusals are normal.
void noteAcquireFailure(TwainSession& s) {
    // Copies what the last failing call recorded, so it has to run before any cleanup call that
    // could fail and replace LastResult. A cancel records nothing.
    if (s.Params && s.LastRC == TWRC_FAILURE) {
        s.Params->AcquireFailure = s.Params->LastResult;
        s.Params->AcquireFailureText = s.Params->LastResultText;
    }
}

void clearAcquireFailure(TwainSession& s) {
    if (s.Params) {
        s.Params->AcquireFailure = 0;
        s.Params->AcquireFailureText.clear();
    }
}

// A private file for a file transfer, created exclusively (mode 0600) in
// `folder`, else the user's temporary folder; empty when none could be
// made.
QString makeTransferFile(const QString& folder) {
    QByteArray dir = QFile::encodeName(folder);
    if (dir.isEmpty()) {
        dir = qgetenv("TMPDIR");
    }
    // TMPDIR is asked only when `folder` is empty. A path from either that is not a directory
    // becomes /tmp.
    if (dir.isEmpty() || !QFileInfo(QString::fromLocal8Bit(dir)).isDir()) {
        dir = "/tmp";
    }
    QByteArray path = dir + "/leafrun-twain-XXXXXX.bmp";
    // The 4 is the length of ".bmp", which must stay behind the replaced letters. mkstemps writes
    // the real name into path and creates the file, so the name is taken until the caller removes
    // it.
    const int fd = mkstemps(path.data(), 4); // O_EXCL, mode 0600
    if (fd < 0) {
        return {};
    }
    ::close(fd);
    return QString::fromLocal8Bit(path);
}

void fillImageParams(TwainImageParams& record, const TW_IMAGEINFO& info, const TIEBitmap& bitmap) {
    // A 1-bit page gives 1 bit in 1 sample, an 8-bit one 8 in 1, and 24 bits become 8 in 3. Other
    // depths leave both fields as the record had them.
    if (info.BitsPerPixel >= 1 && info.BitsPerPixel <= 8) {
        record.BitsPerSample = info.BitsPerPixel;
        record.SamplesPerPixel = 1;
    } else if (info.BitsPerPixel == 24) {
        record.BitsPerSample = 8;
        record.SamplesPerPixel = 3;
    }
    // The source gives resolutions as fixed-point numbers, so 299.99 has to be rounded to 300 and
    // not cut to 299.
    record.DpiX = static_cast<int>(std::lround(FromFix32(info.XResolution)));
    record.DpiY = static_cast<int>(std::lround(FromFix32(info.YResolution)));
    // An undefined size (-1) is known only once the image has arrived.
    record.Width = info.ImageWidth >= 0 ? info.ImageWidth : bitmap.width();
    record.Height = info.ImageLength >= 0 ? info.ImageLength : bitmap.height();
    record.Palette.clear();
    record.ImageDescription.clear();
}

// How often one image may fail to transfer in a row before the batch is
// given up.
constexpr int kMaxFailedTransfers = 3;

} // namespace

// ---- Public pieces --------------------------------------------------------------

WindowHooks setWindowHooks(WindowHooks newHooks) {
    // The old hooks are handed back so that a caller can install its own for a while and restore
    // these afterwards.
    WindowHooks previous = std::move(hooks());
    hooks() = std::move(newHooks);
    return previous;
}

TwainSession::TwainSession() = default;

TwainSession::~TwainSession() {
    // Covers a source that refused to close: IETW_CloseSource keeps the tag then, and the table
    // must not go on routing to a proxy for a session that is gone.
    if (CallbackTag != 0) {
        unregisterTarget(CallbackTag);
    }
}

QString managerPath(const TIETWainShare& share) {
    if (!share.ManagerPath.isEmpty()) {
        return share.ManagerPath;
    }
    QString dir;
    // applicationDirPath needs an application object; without one the folder is taken from the
    // link to the running executable.
    if (QCoreApplication::instance()) {
        dir = QCoreApplication::applicationDirPath();
    } else {
        std::error_code error;
        const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
        if (!error) {
            dir = QString::fromStdString(exe.parent_path().string());
        }
    }
    return QDir(dir).filePath(QString::fromLatin1(kDefaultManagerFileName));
}

TW_HANDLE twainAllocate(const TwainSession& s, TW_UINT32 size) {
    // The four functions act as one family: a handle allocated by the manager must also be locked
    // and freed by it. Handles therefore have to be released before IETW_CloseSourceManager clears
    // Memory.
    return s.Memory.DSM_MemAllocate ? s.Memory.DSM_MemAllocate(size) : plainAllocate(size);
}
void twainFree(const TwainSession& s, TW_HANDLE handle) {
    if (handle) {
        (s.Memory.DSM_MemFree ? s.Memory.DSM_MemFree : plainFree)(handle);
    }
}
void* twainLock(const TwainSession& s, TW_HANDLE handle) {
    return handle ? (s.Memory.DSM_MemLock ? s.Memory.DSM_MemLock : plainLock)(handle) : nullptr;
}
void twainUnlock(const TwainSession& s, TW_HANDLE handle) {
    if (handle) {
        (s.Memory.DSM_MemUnlock ? s.Memory.DSM_MemUnlock : plainUnlock)(handle);
    }
}

bool CallManager(TwainSession& s, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    return call(s, nullptr, dg, dat, msg, data);
}

bool CallSource(TwainSession& s, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    return call(s, &s.SourceIdentity, dg, dat, msg, data);
}

namespace {

TW_IDENTITY applicationIdentity() {
    TW_IDENTITY app{};
    app.Id = 0;
    app.Version.MajorNum = 1;
    app.Version.MinorNum = 0;
    app.Version.Language = TWLG_USA;
    app.Version.Country = TWCY_USA;
    std::strcpy(app.Version.Info, " ");
    app.ProtocolMajor = 1;
    app.ProtocolMinor = 9;
    // TWAIN 2 on Linux: DF_APP2 gets us the manager's memory functions and
    // the callback.
    app.SupportedGroups = DG_CONTROL | DG_IMAGE | DF_APP2;
    std::strcpy(app.Manufacturer, " ");
    std::strcpy(app.ProductFamily, " ");
    std::strcpy(app.ProductName, " ");
    return app;
}

// Every identity the open manager lists but those without a name.
void listIdentities(TwainSession& s, std::vector<TW_IDENTITY>& list) {
    TW_IDENTITY identity{};
    CallManager(s, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &identity);
    while (s.LastRC == TWRC_SUCCESS) {
        if (identity.ProductName[0] != '\0') {
            list.push_back(identity);
        }
        // Cleared before each request, so that nothing of the previous source remains in fields
        // the manager does not fill.
        identity = TW_IDENTITY{};
        CallManager(s, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &identity);
    }
}

} // namespace

void startSession(TwainSession& s, TIETWainShare* share, TIETWainParams* params) {
    s.State = TwainState::PreSession;
    // Taken before any window is disabled or a source's dialog appears, since later the active
    // window may be another one.
    s.ActiveWindow = currentActiveWindow();
    s.Share = share;
    s.Params = params;
    s.AppIdentity = applicationIdentity();
}

void restoreActiveWindow(const TwainSession& s) {
    activate(s.ActiveWindow);
}

bool IETW_LoadSourceManager(TwainSession& s) {
    if (s.State >= TwainState::ManagerLoaded) {
        return true;
    }
    // A manager loaded by an earlier session is adopted from the share, so the library is opened
    // once and its entry point reused.
    if (s.Share && s.Share->Module) {
        s.Module = s.Share->Module;
        s.Entry = s.Share->Entry;
        s.State = TwainState::ManagerLoaded;
        return true;
    }
    s.Module = nullptr;
    s.Entry = nullptr;
    const QString path = s.Share ? managerPath(*s.Share) : QString();
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        // RTLD_NOW makes a library with unresolved symbols fail here and not in the middle of a
        // scan; RTLD_LOCAL keeps its symbols from being used by libraries loaded later.
        void* module = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (module) {
            void* entry = dlsym(module, "DSM_Entry");
            if (entry) {
                s.Module = module;
                s.Entry = reinterpret_cast<DSMENTRYPROC>(entry);
                s.State = TwainState::ManagerLoaded;
            } else {
                // A library without DSM_Entry is no manager: it is closed again and State stays
                // below ManagerLoaded.
                dlclose(module);
            }
        }
    }
    if (s.Share) {
        // Stored after a failure too, as nulls, so the next session tries the load again.
        s.Share->Module = s.Module;
        s.Share->Entry = s.Entry;
    }
    return s.State > TwainState::PreSession;
}

bool IETW_UnloadSourceManager(TwainSession& s, bool really) {
    // With `really` the library itself is closed and the share forgets it, so the manager must
    // have been closed before. Otherwise only this session lets go, and the share keeps the module
    // for the next one.
    if (really && s.Share && s.Share->Module) {
        dlclose(s.Share->Module);
        s.Share->Module = nullptr;
        s.Share->Entry = nullptr;
        s.Module = nullptr;
        s.Entry = nullptr;
        s.State = TwainState::PreSession;
    } else if (s.State == TwainState::ManagerLoaded) {
        s.Module = nullptr;
        s.Entry = nullptr;
        s.State = TwainState::PreSession;
    }
    return s.State == TwainState::PreSession;
}

QObject* CreateProxyWindow(TwainSession& s) {
    if (!s.Share) {
        return nullptr;
    }
    if (!s.Share->ProxyWindow) {
        s.Share->ProxyWindow = std::make_unique<TwainProxy>();
    }
    // A session may run inside another (enumerating while a source opens):
    // the outer one gets the proxy back when the inner one ends.
    auto* proxy = static_cast<TwainProxy*>(s.Share->ProxyWindow.get());
    // If A owns the proxy and B starts inside it, B remembers A and DestroyProxyWindow hands the
    // proxy back. The comparison keeps a second call for B from making B its own outer session.
    if (proxy->session != &s) {
        s.OuterSession = proxy->session;
        proxy->session = &s;
    }
    return proxy;
}

void DestroyProxyWindow(TwainSession& s, bool really) {
    if (!s.Share || !s.Share->ProxyWindow) {
        return;
    }
    auto* proxy = static_cast<TwainProxy*>(s.Share->ProxyWindow.get());
    // A session that does not hold the proxy at this moment must not give it away.
    if (proxy->session == &s) {
        proxy->session = s.OuterSession;
        s.OuterSession = nullptr;
    }
    if (really) {
        s.Share->ProxyWindow.reset();
    }
}

bool IETW_OpenSourceManager(TwainSession& s, TW_MEMREF window) {
    s.Window = window;
    // The manager ignores the window on Linux; it gets a valid pointer all
    // the same.
    if (!CallManager(s, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &s.Window)) {
        return false;
    }
    s.State = TwainState::ManagerOpen;
    s.Memory = TW_ENTRYPOINT{};
    // The manager sets DF_DSM2 in the application's identity while opening if it is of the second
    // generation. Its memory functions are taken only when all four are present; with one missing
    // the plain family stays in use throughout.
    if (s.AppIdentity.SupportedGroups & DF_DSM2) {
        TW_ENTRYPOINT entry{};
        entry.Size = sizeof(TW_ENTRYPOINT);
        if (CallManager(s, DG_CONTROL, DAT_ENTRYPOINT, MSG_GET, &entry) && entry.DSM_MemAllocate &&
            entry.DSM_MemFree && entry.DSM_MemLock && entry.DSM_MemUnlock) {
            s.Memory = entry;
        }
    }
    return true;
}

bool IETW_CloseSourceManager(TwainSession& s, TW_MEMREF window) {
    // Waiting events are delivered first, while the manager is still open for handlers that call
    // it.
    IETW_EmptyMessageQueue();
    if (s.State < TwainState::ManagerOpen) {
        return false;
    }
    TW_MEMREF parent = window;
    if (!CallManager(s, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent)) {
        return false;
    }
    s.State = TwainState::ManagerLoaded;
    // The functions belong to the manager just closed, so handles must not go through them from
    // here on.
    s.Memory = TW_ENTRYPOINT{};
    return true;
}

void EnumerateSources(std::vector<TW_IDENTITY>& list, TIETWainShare& share, WindowRef parent) {
    list.clear();
    TwainSession s;
    // Passing no parameter record keeps failures during the listing out of the LastResult that an
    // acquisition reports.
    startSession(s, &share, nullptr);
    s.ParentWindow = parent;
    QObject* proxy = CreateProxyWindow(s);
    if (IETW_LoadSourceManager(s) && IETW_OpenSourceManager(s, proxy)) {
        listIdentities(s, list);
        IETW_CloseSourceManager(s, proxy);
        // The library stays loaded in the share, which makes the next listing or scan start from
        // there.
        IETW_UnloadSourceManager(s, false);
    } else if (s.State == TwainState::ManagerLoaded) {
        IETW_UnloadSourceManager(s, false);
    }
    DestroyProxyWindow(s, false);
    activate(s.ActiveWindow);
}

void EnumerateSourcesDetached(std::vector<TW_IDENTITY>& list, const QString& managerFile) {
    list.clear();
    // Uses a share of its own and creates no proxy. It also calls the manager directly instead of
    // through IETW_OpenSourceManager and IETW_CloseSourceManager, because closing there processes
    // waiting events; here no event handler runs and no shared state changes.
    TIETWainShare own;
    own.ManagerPath = managerFile;
    TwainSession s;
    s.State = TwainState::PreSession;
    s.Share = &own;
    s.AppIdentity = applicationIdentity();
    if (!IETW_LoadSourceManager(s)) {
        return;
    }
    // The manager ignores the window on Linux.
    TW_MEMREF window = &s;
    if (CallManager(s, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &window)) {
        listIdentities(s, list);
        CallManager(s, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &window);
    }
    // Our own load of the manager: unloaded again.
    IETW_UnloadSourceManager(s, true);
}

bool IETW_OpenSource(TwainSession& s) {
    if (s.State != TwainState::ManagerOpen) {
        return false;
    }
    const QString name = s.Params ? s.Params->SourceName(s.Params->SelectedIndex) : QString();
    // Without a selected name the identity stays blank, and MSG_OPENDS then opens the manager's
    // default source.
    s.SourceIdentity = TW_IDENTITY{};
    if (!name.isEmpty()) {
        TW_IDENTITY identity{};
        CallManager(s, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &identity);
        // Leaves the loop with TWRC_SUCCESS only on a match; at the end of the list LastRC is
        // another code, which the test below relies on.
        while (s.LastRC == TWRC_SUCCESS && identityName(identity) != name) {
            identity = TW_IDENTITY{};
            CallManager(s, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &identity);
        }
        // A named source that is no longer listed must not be replaced by
        // the manager's default source: that would scan with another device.
        if (s.LastRC != TWRC_SUCCESS) {
            if (s.Params) {
                s.Params->LastResult = TWCC_NODS;
                s.Params->LastResultText = ConditionText(TWCC_NODS);
            }
            // Reaching the end of a list is no failure to the manager, so nothing was recorded for
            // it. The condition is set by hand, and LastRC is changed because noteAcquireFailure
            // copies only after TWRC_FAILURE.
            s.LastRC = TWRC_FAILURE;
            noteAcquireFailure(s);
            return false;
        }
        s.SourceIdentity = identity;
    }
    if (!CallManager(s, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &s.SourceIdentity)) {
        noteAcquireFailure(s);
        return false;
    }
    // Raised before the callback is registered, since IETW_CloseSource acts only from this state
    // and is needed if the registration fails.
    s.State = TwainState::SourceOpen;

    // Linux sources notify through a callback, registered with the source as
    // destination. Without it no transfer could ever be announced.
    QObject* target =
        s.ProxyControl ? s.ProxyControl : (s.Share ? s.Share->ProxyWindow.get() : nullptr);
    if (s.CallbackTag != 0) {
        unregisterTarget(s.CallbackTag);
        s.CallbackTag = 0;
    }
    if (target) {
        // Each opening gets a new tag, so events still queued from an earlier opening no longer
        // match.
        s.CallbackTag = registerTarget(target);
    }
    TW_CALLBACK callback{};
    callback.CallBackProc = reinterpret_cast<TW_MEMREF>(&twainCallback);
    callback.RefCon = s.CallbackTag;
    callback.Message = 0;
    if (!target || !CallSource(s, DG_CONTROL, DAT_CALLBACK, MSG_REGISTER_CALLBACK, &callback)) {
        IETW_CloseSource(s);
        return false;
    }
    return true;
}

bool IETW_EnableSource(TwainSession& s, TW_MEMREF parent) {
    if (s.State != TwainState::SourceOpen) {
        return false;
    }
    s.UserInterface.ShowUI = s.NoUI ? 0 : 0xFFFF;
    s.UserInterface.ModalUI = s.Modal ? 0xFFFF : 0;
    // Linux sources take no parent window.
    (void)parent;
    s.UserInterface.hParent = nullptr;
    // The windows are disabled before the source is enabled and appended to those already noted.
    // If enabling fails they stay disabled here: the callers enable them in their final cleanup.
    std::vector<WindowRef> disabled = disableWindows();
    s.DisabledWindows.insert(s.DisabledWindows.end(), disabled.begin(), disabled.end());
    CallSource(s, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &s.UserInterface);
    // A source that cannot hide its own dialog answers TWRC_CHECKSTATUS but is enabled all the
    // same, so only failure and cancel count as a refusal.
    if (s.LastRC == TWRC_FAILURE || s.LastRC == TWRC_CANCEL) {
        noteAcquireFailure(s);
        return false;
    }
    s.State = TwainState::SourceEnabled;
    return true;
}

void IETW_DisableSource(TwainSession& s) {
    s.StopLoop = true;
    if (s.State == TwainState::SourceEnabled) {
        bool disabled =
            CallSource(s, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &s.UserInterface);
        if (!disabled && s.LastRC == TWRC_FAILURE) {
            // The source still holds transfers we never took (an ignored
            // MSG_XFERREADY): discard them and try again, or it stays open.
            CallSource(s, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &s.Pending);
            disabled =
                CallSource(s, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &s.UserInterface);
        }
        if (disabled) {
            // Lowered only when the source has confirmed; after a refusal State goes on telling
            // that it is enabled.
            s.State = TwainState::SourceOpen;
        }
    }
    // The user gets the windows back whether or not the source could be disabled.
    enableWindows(s.DisabledWindows);
    IETW_EmptyMessageQueue();
}

void IETW_CloseSource(TwainSession& s) {
    s.StopLoop = true;
    if (s.State == TwainState::SourceEnabled) {
        IETW_DisableSource(s);
    }
    if (s.State == TwainState::SourceOpen) {
        // The tag goes only when the source has really closed, because until then it may still
        // notify; after a refusal the session's destructor removes it.
        if (CallManager(s, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &s.SourceIdentity)) {
            s.State = TwainState::ManagerOpen;
            if (s.CallbackTag != 0) {
                unregisterTarget(s.CallbackTag);
                s.CallbackTag = 0;
            }
        }
    }
}

void IETW_AbortAllPendingXfers(TwainSession& s) {
    s.StopLoop = true;
    if (s.State == TwainState::Transferring) {
        // MSG_RESET is valid only between transfers, so a running one is ended first. With four
        // images left, Count is 4, State becomes TransferReady and the reset below discards them;
        // with none left State goes straight to SourceEnabled.
        if (CallSource(s, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &s.Pending)) {
            s.State = s.Pending.Count != 0 ? TwainState::TransferReady : TwainState::SourceEnabled;
        }
    }
    if (s.State == TwainState::TransferReady) {
        if (CallSource(s, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &s.Pending)) {
            s.State = TwainState::SourceEnabled;
        }
    }
    IETW_EmptyMessageQueue();
}

void IETW_EmptyMessageQueue() {
    // Qt keeps a quit request itself, so nothing needs posting again.
    if (QCoreApplication::instance()) {
        // Runs whatever handlers are waiting, including the proxies' own, so callers must expect
        // the session's state to change across this call.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

namespace {

// What a close request does; the session may be gone afterwards.
void handleCloseRequest(TwainSession& s) {
    IETW_DisableSource(s);
    // A modal session only stops its loop, through StopLoop, and IETW_Acquire does the rest. An
    // explicit one has nobody waiting, so its control is deleted here; ProxyControl is null when
    // that deletion is already under way.
    if (!s.Modal && s.ProxyControl) {
        delete s.ProxyControl; // closes and releases s
    }
}

} // namespace

bool IETW_MessageHook(TwainSession& s, TW_UINT16 message) {
    if (s.State < TwainState::SourceEnabled) {
        return false;
    }
    // On Linux the source's message arrives through the callback instead of
    // DAT_EVENT/MSG_PROCESSEVENT; it is always the source's own.
    switch (message) {
    case MSG_XFERREADY:
        // Events are processed during a transfer, so a second MSG_XFERREADY can arrive while the
        // first is being handled. It is ignored, because the running loop fetches the remaining
        // images itself.
        if (!s.InTransfer) {
            s.InTransfer = true;
            s.State = TwainState::TransferReady;
            IETW_XferReadyMulti(s);
            // The transfer loop only sets the flag; the source is disabled here, after the loop
            // has returned.
            if (s.CloseAfterTransfer) {
                IETW_DisableSource(s);
            }
            s.InTransfer = false;
            if (s.CloseRequested) {
                // A deferred close comes last and the flag is cleared beforehand, because the
                // request may delete the session and nothing may touch it afterwards.
                s.CloseRequested = false;
                handleCloseRequest(s);
            }
        }
        break;
    case MSG_CLOSEDSREQ:
        // During a transfer the session must survive until the batch is over.
        if (s.InTransfer) {
            s.CloseRequested = true;
        } else {
            handleCloseRequest(s);
        }
        break;
    default:
        break;
    }
    return true;
}

void IETW_ModalEventLoop(TwainSession& s) {
    s.StopLoop = false;
    // A session that has already finished must not enter exec, since nothing would be left to quit
    // it.
    if (modalLoopContinues(s)) {
        QEventLoop loop;
        // Points at a local object, so it is valid only while exec runs and is cleared on both
        // ways out.
        s.Loop = &loop;
        try {
            loop.exec();
        } catch (...) {
        }
        s.Loop = nullptr;
    }
    s.StopLoop = false;
}

void IETW_XferReadyMulti(TwainSession& s) {
    s.FailedTransfers = 0;
    for (;;) {
        // 1. The user asked to stop.
        if (s.Progress && s.Progress->abort && *s.Progress->abort) {
            // The flag is looked at once per image, so an image already on its way is finished and
            // handed over before the batch stops.
            IETW_AbortAllPendingXfers(s);
            return;
        }
        // 2. Image information.
        TW_IMAGEINFO info{};
        // Asked anew for each image, since pages of one batch can differ in size and depth.
        if (!CallSource(s, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info)) {
            // Recorded before the abort, whose own calls could fail and replace the condition.
            noteAcquireFailure(s);
            IETW_AbortAllPendingXfers(s);
            s.CloseAfterTransfer = true;
            return;
        }
        // 3. What buffered memory transfer cannot carry goes native.
        if (s.Mode != ModeFile &&
            (info.PixelType > TWPT_RGB || info.Planar != 0 || info.Compression != TWCP_NONE)) {
            s.Mode = ModeNative;
        }
        // 4. A fresh bitmap of the announced size.
        try {
            s.Bitmap = std::make_unique<TIEBitmap>();
            // A size of -1 means that the source does not know it yet: nothing is allocated and
            // the decoder determines the bitmap. A size of 0 ends the batch.
            if (info.ImageWidth >= 0 && info.ImageLength >= 0) {
                if (info.ImageWidth == 0 || info.ImageLength == 0) {
                    s.Bitmap.reset();
                    IETW_AbortAllPendingXfers(s);
                    s.CloseAfterTransfer = true;
                    return;
                }
                // One bit is kept as ie1g in either case. Depths of 8, 16 and 48 keep their own
                // format only with NativeFormats, so an 8-bit page becomes ie24RGB without it.
                TIEPixelFormat format = TIEPixelFormat::ie24RGB;
                if (info.BitsPerPixel == 1) {
                    format = TIEPixelFormat::ie1g;
                } else if (s.NativeFormats && info.BitsPerPixel == 8) {
                    format = TIEPixelFormat::ie8g;
                } else if (s.NativeFormats && info.BitsPerPixel == 16) {
                    format = TIEPixelFormat::ie16g;
                } else if (s.NativeFormats && info.BitsPerPixel == 48) {
                    format = TIEPixelFormat::ie48RGB;
                }
                // A decoded image later replaces this bitmap. When the allocation throws, the
                // batch ends before the transfer is requested.
                s.Bitmap->allocate(info.ImageWidth, info.ImageLength, format);
            }
        } catch (...) {
            s.Bitmap.reset();
            IETW_AbortAllPendingXfers(s);
            return;
        }
        // 5. The transfer.
        bool done = false;
        bool cancelled = false;
        // Sets State to where TWAIN leaves the source. After a cancel the transfer must still be
        // ended, hence Transferring and the MSG_ENDXFER of step 9. After a failure the image is
        // still waiting, so TransferReady leads to another attempt.
        auto otherResult = [&](TW_UINT16 rc) {
            if (rc == TWRC_CANCEL) {
                s.StopLoop = true;
                s.State = TwainState::Transferring;
                cancelled = true;
                if (s.NoUI) {
                    s.CloseAfterTransfer = true;
                }
            } else if (rc == TWRC_FAILURE) {
                noteAcquireFailure(s);
                s.State = TwainState::TransferReady;
                if (s.NoUI) {
                    s.CloseAfterTransfer = true;
                }
                ++s.FailedTransfers;
            } else {
                s.State = TwainState::TransferReady;
            }
        };
        if (s.Mode == ModeFile) {
            TW_SETUPFILEXFER setup{};
            CallSource(s, DG_CONTROL, DAT_SETUPFILEXFER, MSG_GET, &setup);
            // A private file, removed once read.
            const QString fileName =
                makeTransferFile(s.Params ? s.Params->TransferFolder : QString());
            const QByteArray encoded = QFile::encodeName(fileName);
            // A name exactly as long as the field is refused too, because the terminating NUL
            // needs one byte.
            if (fileName.isEmpty() || encoded.size() >= qsizetype(sizeof(setup.FileName))) {
                if (!fileName.isEmpty()) {
                    QFile::remove(fileName);
                }
                s.Bitmap.reset();
                IETW_AbortAllPendingXfers(s);
                s.CloseAfterTransfer = true;
                return;
            }
            std::memset(setup.FileName, 0, sizeof(setup.FileName));
            std::memcpy(setup.FileName, encoded.constData(), std::size_t(encoded.size()));
            // The source's current format is kept when it is one of these four, otherwise BMP is
            // requested. The file name ends in .bmp in either case.
            if (setup.Format != TWFF_TIFF && setup.Format != TWFF_BMP &&
                setup.Format != TWFF_JFIF && setup.Format != TWFF_PNG) {
                setup.Format = TWFF_BMP;
            }
            setup.VRefNum = 0;
            CallSource(s, DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup);
            CallSource(s, DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr);
            // The return value of CallSource is no use here, since a completed transfer is not
            // TWRC_SUCCESS.
            const TW_UINT16 rc = s.LastRC;
            if (rc == TWRC_XFERDONE) {
                s.State = TwainState::Transferring;
                TIEBitmap image;
                // If decoding fails, the image is passed over: done stays false, State still says
                // Transferring, and step 9 ends the transfer so that the batch can go on.
                if (decodeImageFile(fileName, s.NativeFormats, image)) {
                    *s.Bitmap = std::move(image);
                    s.Acquired = true;
                    done = true;
                }
            } else {
                otherResult(rc);
            }
            // Removed after each outcome, including a cancel or failure, because makeTransferFile
            // has already created it.
            QFile::remove(fileName);
        } else {
            TW_HANDLE handle = nullptr;
            CallSource(s, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
            const TW_UINT16 rc = s.LastRC;
            if (rc == TWRC_XFERDONE) {
                s.State = TwainState::Transferring;
                TIEBitmap image;
                const void* block = twainLock(s, handle);
                const bool decoded = decodeNativeImage(block, s.NativeFormats, image);
                // Unlocked and freed whether or not decoding worked: the source has handed the
                // block over, and the decoded image does not need it any more.
                twainUnlock(s, handle);
                twainFree(s, handle);
                if (decoded) {
                    *s.Bitmap = std::move(image);
                    s.Acquired = true;
                    done = true;
                }
            } else {
                otherResult(rc);
            }
        }
        if (done) {
            // Resetting makes the limit count failures in a row, and a retry that worked leaves no
            // condition to report.
            s.FailedTransfers = 0;
            clearAcquireFailure(s);
            // 6. Sources that stayed vanilla deliver 1-bit images with 0 = white.
            if (s.Vanilla) {
                invertBits(*s.Bitmap);
            }
            // 7. Hand the image over.
            if (s.ImageHook) {
                // The record is filled only after the hook has returned, so its owner must keep it
                // alive until then and cannot read the values inside the hook.
                TwainImageParams* record = s.ImageHook(*s.Bitmap);
                s.ImageParams = record;
                if (record) {
                    fillImageParams(*record, info, *s.Bitmap);
                }
            }
        }
        // 8. The hook has copied the bitmap.
        s.Bitmap.reset();
        // 9. End this transfer.
        if (s.State == TwainState::Transferring) {
            // Ending a transfer also tells how many are left: a Count of 2 leads to TransferReady
            // and another round, 0 to SourceEnabled and the end of the batch. A source that does
            // not know the number gives a nonzero Count as well.
            if (CallSource(s, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &s.Pending)) {
                s.State =
                    s.Pending.Count != 0 ? TwainState::TransferReady : TwainState::SourceEnabled;
            }
        }
        // 10. Next image, unless the batch is over, cancelled or keeps failing.
        if (s.State == TwainState::TransferReady && !cancelled &&
            s.FailedTransfers < kMaxFailedTransfers) {
            continue;
        }
        s.StopLoop = true;
        // After three failures in a row or a cancel this discards the images still waiting; when
        // none are left it only processes waiting events.
        IETW_AbortAllPendingXfers(s);
        return;
    }
}

bool IETW_Acquire(TIETWainParams& params, ImageHook imageHook, const TwainProgress* progress,
                  WindowRef parent, TIETWainShare& share, bool nativeFormats) {
    TwainSession s;
    startSession(s, &share, &params);
    s.Modal = true;
    s.Acquired = false;
    s.NoUI = !params.ShowSourceUI;
    s.Multi = true;
    s.ImageHook = std::move(imageHook);
    s.Progress = progress;
    s.ParentWindow = parent;
    s.NativeFormats = nativeFormats;
    s.Mode = startMode(params);
    copyIdentityTexts(s, params);
    clearAcquireFailure(s);
    // Must exist before IETW_OpenSource, which registers the share's proxy as the target of
    // notifications.
    QObject* proxy = CreateProxyWindow(s);

    if (IETW_LoadSourceManager(s)) {
        if (IETW_OpenSourceManager(s, proxy)) {
            if (IETW_OpenSource(s)) {
                // Capabilities can be set only while the source is open and not yet enabled, so
                // this has to stand between the two calls.
                IETW_SetCapabilities(s);
                if (IETW_EnableSource(s, proxy)) {
                    // The proxy is an object without input of its own, so
                    // there is nothing to disable around the loop.
                    IETW_ModalEventLoop(s);
                    IETW_DisableSource(s);
                }
                // Each level is closed inside the branch that opened it, in reverse order, so a
                // failure at one level undoes just those below it.
                IETW_CloseSource(s);
            }
            IETW_CloseSourceManager(s, proxy);
        }
        IETW_UnloadSourceManager(s, false);
    }
    DestroyProxyWindow(s, false);
    // Needed when IETW_EnableSource failed, since IETW_DisableSource was not called then; after a
    // normal run the list is already empty.
    enableWindows(s.DisabledWindows);
    activate(s.ActiveWindow);
    // True as soon as one image was decoded, even if a later one of the batch failed.
    return s.Acquired;
}

TwainSession* IETWAINAcquireOpen(TIETWainParams& params, TIETWainShare& share, bool nativeFormats,
                                 QObject* host, ImageHook imageHook, FinishHook finishHook) {
    auto* control = new TIEProxyWin(host);
    control->session = std::make_unique<TwainSession>();
    TwainSession& s = *control->session;
    startSession(s, &share, &params);
    s.Modal = false;
    s.Acquired = false;
    s.NoUI = !params.ShowSourceUI;
    s.Multi = true;
    s.ImageHook = std::move(imageHook);
    s.FinishHook = std::move(finishHook);
    s.NativeFormats = nativeFormats;
    s.Mode = startMode(params);
    copyIdentityTexts(s, params);
    clearAcquireFailure(s);
    // Set before the source is opened, so that notifications are registered for this control and
    // not for the share's proxy.
    s.ProxyControl = control;
    // Copied because the failure path needs it after the control and the session have been
    // deleted.
    const WindowRef active = s.ActiveWindow;

    bool opened = false;
    if (IETW_LoadSourceManager(s)) {
        if (IETW_OpenSourceManager(s, control)) {
            if (IETW_OpenSource(s)) {
                IETW_SetCapabilities(s);
                if (IETW_EnableSource(s, control)) {
                    opened = true;
                } else {
                    IETW_CloseSource(s);
                }
            }
            if (!opened) {
                IETW_CloseSourceManager(s, control);
            }
        }
        if (!opened) {
            // The open session would have kept the library; after a failure it is unloaded so that
            // the share is left without a module.
            IETW_UnloadSourceManager(s, true);
        }
    }
    if (!opened) {
        // Deleting the control runs its destructor, which finds nothing left to close but still
        // calls finishHook. A caller therefore gets that call before the null result.
        enableWindows(s.DisabledWindows);
        delete control; // releases the session exactly once
        activate(active);
        return nullptr;
    }
    activate(active);
    return &s;
}

void IETWAINAcquireClose(TwainSession* session) {
    if (session && session->ProxyControl) {
        // Closes the source and the manager and destroys the session, so the pointer passed in is
        // invalid afterwards.
        delete session->ProxyControl;
    }
}

} // namespace leafrun
