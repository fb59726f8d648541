// Leafrun's TWAIN source manager for Linux (libleafrun-twaindsm.so).
//
// The library exports only DSM_Entry (C linkage). Everything else, including
// the memory functions, is reached through it: DG_CONTROL/DAT_ENTRYPOINT/
// MSG_GET hands out DSM_MemAllocate (zero-filled calloc; size 0 gives NULL),
// DSM_MemFree (free), DSM_MemLock (returns the handle itself) and
// DSM_MemUnlock (no-op), so sources that use malloc/free directly still work.
//
// What the manager answers itself (pDest NULL):
//  - DAT_PARENT MSG_OPENDSM: refuses an application whose ProductName is
//    empty (TWCC_BADVALUE), as the standard Linux manager does, so that an
//    application tested against this one works with that one too. Otherwise
//    registers the application, gives it an Id, adds
//    DF_DSM2 to its SupportedGroups when it has DF_APP2, and builds its list of
//    sources (see LeafrunDataSource.h). pData (a window handle on other
//    systems) is ignored. MSG_CLOSEDSM: refused with TWCC_SEQERROR while one of
//    the application's sources is open.
//  - DAT_IDENTITY MSG_GETFIRST/MSG_GETNEXT (TWRC_ENDOFLIST at the end; sources
//    with an empty ProductName are listed too), MSG_GETDEFAULT, MSG_SET (sets
//    the default for this application until MSG_CLOSEDSM; the first listed
//    source is the default otherwise), MSG_USERSELECT (no dialog: returns the
//    default, TWRC_CANCEL when there is none).
//  - DAT_IDENTITY MSG_OPENDS: pData->Id names a listed source; with Id 0 the
//    first source whose ProductName equals pData->ProductName is opened, and
//    the default one when the name is empty or not listed. On success pData
//    receives the source's identity. MSG_CLOSEDS closes the source pData names.
//  - DAT_ENTRYPOINT MSG_GET (Size must be sizeof(TW_ENTRYPOINT)), DAT_STATUS
//    MSG_GET (condition code of the manager's last failure for this
//    application, then reset to TWCC_SUCCESS).
//
// Triplets with pDest = an open source go to its DS_Entry, except:
// DAT_CALLBACK/DAT_CALLBACK2 MSG_REGISTER_CALLBACK, which the manager keeps
// (and passes on to the source for its information; its answer is ignored);
// DAT_EVENT MSG_PROCESSEVENT, answered TWRC_DSEVENT with the message when a
// notification is waiting because no callback was registered; and DAT_STATUS
// right after the manager itself refused a triplet to that source.
//
// State errors (manager not open for this application, source listed but not
// open, MSG_OPENDSM twice, ...) are TWRC_FAILURE with TWCC_SEQERROR; an
// unknown source Id in pDest is TWCC_BADDEST; a missing pData TWCC_BADVALUE;
// an unknown triplet TWCC_BADPROTOCOL.
//
// Threading: applications call from one thread. A source may send its DAT_NULL
// notifications from another thread; the manager does not hold its lock while
// it calls a source or the application's callback.
#ifndef LEAFRUN_PLATFORM_TWAINDSM_SOURCEMANAGER_H
#define LEAFRUN_PLATFORM_TWAINDSM_SOURCEMANAGER_H

#include "twain/twain.h"

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace leafrun::dsm {

// One loaded data source library; shared by the sources it offers.
struct SourceLibrary {
    std::string path;
    void* handle = nullptr;
    DSENTRYPROC entry = nullptr;
    TW_UINT16 (*select)(TW_UINT32) = nullptr; // multi-source libraries only
    bool busy = false;                        // one of its sources is open

    SourceLibrary() = default;
    SourceLibrary(const SourceLibrary&) = delete;
    SourceLibrary& operator=(const SourceLibrary&) = delete;
    ~SourceLibrary();
};

struct ListedSource {
    TW_IDENTITY identity{};
    std::shared_ptr<SourceLibrary> library;
    TW_UINT32 indexInLibrary = 0;
    bool open = false;
    bool hasCallback = false;
    TW_MEMREF callbackProc = nullptr;
    TW_UINTPTR refCon = 0;
    std::deque<TW_UINT16> parked; // notifications waiting for DAT_EVENT
    TW_UINT16 pendingCondition = TWCC_SUCCESS;
    bool hasPendingCondition = false;
};

struct Application {
    TW_IDENTITY identity{};
    std::vector<std::unique_ptr<ListedSource>> sources;
    std::size_t cursor = 0; // MSG_GETNEXT position
    TW_UINT32 defaultId = 0;
    TW_UINT16 condition = TWCC_SUCCESS;
};

class SourceManager {
public:
    static SourceManager& instance();

    TW_UINT16 entry(pTW_IDENTITY pOrigin, pTW_IDENTITY pDest, TW_UINT32 DG, TW_UINT16 DAT,
                    TW_UINT16 MSG, TW_MEMREF pData);

private:
    using Lock = std::unique_lock<std::recursive_mutex>;

    TW_UINT16 managerTriplet(Lock& lock, pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT,
                             TW_UINT16 MSG, TW_MEMREF pData);
    TW_UINT16 sourceTriplet(Lock& lock, pTW_IDENTITY pOrigin, pTW_IDENTITY pDest, TW_UINT32 DG,
                            TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData);
    TW_UINT16 notification(Lock& lock, pTW_IDENTITY pOrigin, pTW_IDENTITY pDest, TW_UINT16 MSG);

    TW_UINT16 openManager(pTW_IDENTITY pOrigin);
    TW_UINT16 closeManager(Application& app);
    TW_UINT16 identityTriplet(Lock& lock, Application& app, TW_UINT16 MSG, pTW_IDENTITY identity);
    TW_UINT16 openSource(Lock& lock, Application& app, pTW_IDENTITY identity);
    TW_UINT16 closeSource(Lock& lock, Application& app, pTW_IDENTITY identity);
    TW_UINT16 managerStatus(pTW_IDENTITY pOrigin, TW_MEMREF pData);

    void listSources(Application& app);
    std::shared_ptr<SourceLibrary> loadLibrary(const std::string& path);

    Application* findApplication(const TW_IDENTITY* identity);
    ListedSource* defaultSource(Application& app);
    TW_UINT16 fail(Application* app, TW_UINT16 condition);

    std::recursive_mutex m_mutex;
    std::vector<std::unique_ptr<Application>> m_applications;
    std::vector<std::weak_ptr<SourceLibrary>> m_libraries;
    TW_UINT32 m_nextId = 1;
    TW_UINT16 m_condition = TWCC_SUCCESS;
};

} // namespace leafrun::dsm

#endif // LEAFRUN_PLATFORM_TWAINDSM_SOURCEMANAGER_H
