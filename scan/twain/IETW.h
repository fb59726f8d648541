#pragma once
// TWAIN session layer, application side: loads the source manager, lists and
// opens sources, enables them, transfers every pending image and hands each
// one to a hook, and closes everything again.
//
// Everything runs on the thread of the Qt event loop. Sources notify us
// through the TWAIN callback; the callback only posts an event to the
// session's proxy object, and the message hook handles that event when the
// event loop delivers it.
//
// The layer never touches widgets: the application installs WindowHooks to
// have its top-level windows disabled while a source is enabled.

#include "imaging/TIEBitmap.h"
#include "scan/twain/IETWParams.h"
#include "twain/twain.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QEventLoop;
class QObject;

namespace leafrun {

// The numbered TWAIN states.
enum class TwainState : int {
    PreSession = 1,
    ManagerLoaded = 2,
    ManagerOpen = 3,
    SourceOpen = 4,
    SourceEnabled = 5,
    TransferReady = 6,
    Transferring = 7,
};

// Transfer mechanism of a session.
enum : int { ModeNative = 0, ModeMemory = 1, ModeFile = 2 };

// Opaque reference to an application window, meaningful to WindowHooks only.
using WindowRef = std::uintptr_t;

// How the layer reaches the application's windows. Every member may be left
// empty; the default hooks do nothing.
struct WindowHooks {
    // Disables every enabled top-level window and returns them.
    std::function<std::vector<WindowRef>()> disableTopLevelWindows;
    // Enables the windows returned above again.
    std::function<void(const std::vector<WindowRef>&)> enableWindows;
    std::function<WindowRef()> activeWindow;
    std::function<void(WindowRef)> activateWindow;
};

// Installs the hooks for every later session; returns the previous ones.
WindowHooks setWindowHooks(WindowHooks hooks);

// The per-image parameter record the image hook may hand back; the layer
// fills it from the image information of the transfer.
struct TwainImageParams {
    int BitsPerSample = 8;
    int SamplesPerPixel = 3;
    int DpiX = 0;
    int DpiY = 0;
    int Width = 0;
    int Height = 0;
    std::vector<std::uint32_t> Palette;
    QString ImageDescription;
};

// Called once per transferred image. The bitmap is valid only during the
// call (copy it). May return a record the layer then fills, or nullptr.
using ImageHook = std::function<TwainImageParams*(const TIEBitmap& bitmap)>;
// Called after an explicit session was closed.
using FinishHook = std::function<void()>;

struct TwainProgress {
    std::function<void(int percent)> callback;
    double factor = 1.0;
    bool* abort = nullptr;
};

struct TwainSession {
    TwainState State = TwainState::PreSession;
    void* Module = nullptr;
    DSMENTRYPROC Entry = nullptr;
    TW_MEMREF Window = nullptr;
    TW_UINT16 LastRC = TWRC_SUCCESS;
    TW_IDENTITY AppIdentity{};
    TW_IDENTITY SourceIdentity{};
    TW_USERINTERFACE UserInterface{};
    bool NoUI = false;
    TW_PENDINGXFERS Pending{};
    bool Multi = true;
    leafrun::ImageHook ImageHook;
    bool CloseAfterTransfer = false;
    TIETWainParams* Params = nullptr;
    TwainImageParams* ImageParams = nullptr;
    bool NativeFormats = false;
    int Mode = ModeNative;
    bool Acquired = false;
    bool StopLoop = false;
    std::unique_ptr<TIEBitmap> Bitmap;
    const TwainProgress* Progress = nullptr;
    TIETWainShare* Share = nullptr;
    WindowRef ActiveWindow = 0;
    WindowRef ParentWindow = 0;
    bool Vanilla = false;
    QObject* ProxyControl = nullptr;
    bool Modal = false;
    bool InTransfer = false;
    leafrun::FinishHook FinishHook;
    std::vector<WindowRef> DisabledWindows;

    // Memory functions of the source manager (DAT_ENTRYPOINT); plain
    // calloc/free when the manager gives none.
    TW_ENTRYPOINT Memory{};
    // Tag that routes the source's notifications to this session.
    std::uint32_t CallbackTag = 0;
    // The modal acquisition's local event loop while it runs.
    QEventLoop* Loop = nullptr;
    // A close request that came during a transfer, handled after it.
    bool CloseRequested = false;
    // Consecutive failed transfers of the current image.
    int FailedTransfers = 0;
    // The session that had the shared proxy before this one.
    TwainSession* OuterSession = nullptr;

    TwainSession();
    ~TwainSession();
    TwainSession(const TwainSession&) = delete;
    TwainSession& operator=(const TwainSession&) = delete;
};

// Calls into the source manager; true when the call returned TWRC_SUCCESS
// (LastRC holds the code). A failure is recorded in the record's LastResult.
bool CallManager(TwainSession& s, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
bool CallSource(TwainSession& s, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);

// Handle memory through the manager's memory functions.
TW_HANDLE twainAllocate(const TwainSession& s, TW_UINT32 size);
void twainFree(const TwainSession& s, TW_HANDLE handle);
void* twainLock(const TwainSession& s, TW_HANDLE handle);
void twainUnlock(const TwainSession& s, TW_HANDLE handle);

// Session steps, each walking one edge of the state machine.
// startSession sets up the default application identity (blank texts) and
// remembers the active window, which restoreActiveWindow activates again.
void startSession(TwainSession& s, TIETWainShare* share, TIETWainParams* params);
void restoreActiveWindow(const TwainSession& s);
bool IETW_LoadSourceManager(TwainSession& s);
bool IETW_UnloadSourceManager(TwainSession& s, bool really);
QObject* CreateProxyWindow(TwainSession& s);
void DestroyProxyWindow(TwainSession& s, bool really);
bool IETW_OpenSourceManager(TwainSession& s, TW_MEMREF window);
bool IETW_CloseSourceManager(TwainSession& s, TW_MEMREF window);
bool IETW_OpenSource(TwainSession& s);
bool IETW_EnableSource(TwainSession& s, TW_MEMREF parent);
void IETW_DisableSource(TwainSession& s);
void IETW_CloseSource(TwainSession& s);
void IETW_AbortAllPendingXfers(TwainSession& s);
void IETW_EmptyMessageQueue();
// Handles one notification of the source (its TW_EVENT.TWMessage); returns
// whether it was consumed. The session may be gone when an explicit
// session's close request was handled.
bool IETW_MessageHook(TwainSession& s, TW_UINT16 message);
void IETW_ModalEventLoop(TwainSession& s);
void IETW_XferReadyMulti(TwainSession& s);

// Fills list with the identities of all sources (those with an empty
// ProductName are dropped).
void EnumerateSources(std::vector<TW_IDENTITY>& list, TIETWainShare& share, WindowRef parent);
// The same from any thread: a session of its own that loads the manager
// library managerFile itself and touches no window, event queue or share.
// Meant for the time no other session is open.
void EnumerateSourcesDetached(std::vector<TW_IDENTITY>& list, const QString& managerFile);

// Modal acquisition: returns when the transfers are over; true when at least
// one image finished transferring.
bool IETW_Acquire(TIETWainParams& params, ImageHook imageHook, const TwainProgress* progress,
                  WindowRef parent, TIETWainShare& share, bool nativeFormats);

// Opens an explicit session and leaves the source enabled. The session is
// owned by its proxy object, a child of host (destroying host closes it);
// params and share must outlive it. Returns nullptr on failure, after the
// finish hook ran.
TwainSession* IETWAINAcquireOpen(TIETWainParams& params, TIETWainShare& share, bool nativeFormats,
                                 QObject* host, ImageHook imageHook, FinishHook finishHook);
// Closes an explicit session; the pointer is invalid afterwards.
void IETWAINAcquireClose(TwainSession* session);

// Full path of the source manager to load for a share.
QString managerPath(const TIETWainShare& share);

} // namespace leafrun
