/*
 * Answers TWAIN calls from applications and data sources through one exported function, DSM_Entry,
 * backed by a single SourceManager. entry() takes the manager's mutex and sends a call one of
 * three ways: source notifications, triplets for the manager itself (no destination), or triplets
 * for a listed source. MSG_OPENDSM gives an application its own list of sources, and it must come
 * before MSG_OPENDS, just as sources must be closed before MSG_CLOSEDSM. Applications share the
 * loaded libraries, whose busy flag admits one open source at a time. The mutex is released while
 * a source is opened, closed or sent a triplet, and while an application callback runs.
 */
#include "twaindsm/SourceManager.h"

#include "twaindsm/LeafrunDataSource.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <filesystem>
#include <fstream>

extern "C" __attribute__((visibility("default"))) TW_UINT16
DSM_Entry(pTW_IDENTITY pOrigin, pTW_IDENTITY pDest, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
          TW_MEMREF pData) {
    try {
        return leafrun::dsm::SourceManager::instance().entry(pOrigin, pDest, DG, DAT, MSG, pData);
    } catch (...) {
        // Nothing may unwind into C callers.
        return TWRC_FAILURE;
    }
}

namespace leafrun::dsm {
namespace {

namespace fs = std::filesystem;

// These four functions are handed to applications and to sources alike, so a block allocated by
// one side can be freed by the other. A size of 0 gives a null handle, and other blocks start
// zeroed.
TW_HANDLE memAllocate(TW_UINT32 size) {
    if (size == 0) {
        return nullptr;
    }
    return std::calloc(size, 1);
}

void memFree(TW_HANDLE handle) {
    std::free(handle);
}

// The handle is the block's own address, so locking has nothing to look up and unlocking nothing
// to undo.
TW_MEMREF memLock(TW_HANDLE handle) {
    return handle;
}

void memUnlock(TW_HANDLE) {}

// Identities come from outside; make every string NUL-terminated.
void terminateStrings(TW_IDENTITY& identity) {
    identity.Version.Info[sizeof(TW_STR32) - 1] = '\0';
    identity.Manufacturer[sizeof(TW_STR32) - 1] = '\0';
    identity.ProductFamily[sizeof(TW_STR32) - 1] = '\0';
    identity.ProductName[sizeof(TW_STR32) - 1] = '\0';
}

// The minor number is compared as a plain integer. Version 1.91 therefore arrives as minor 91 and
// needs its own test, since it lies outside 5 to 9.
bool knownProtocol(TW_UINT16 major, TW_UINT16 minor) {
    if (major == 1) {
        return (minor >= 5 && minor <= 9) || minor == 91;
    }
    return (major == 2 || major == 3) && minor <= 9;
}

// Decides whether a source appears in this application's list, so two applications may see
// different lists from the same libraries.
bool acceptable(const TW_IDENTITY& source, const TW_IDENTITY& app) {
    const TW_UINT32 needed = DG_CONTROL | DG_IMAGE;
    if ((source.SupportedGroups & needed) != needed) {
        return false;
    }
    if (!knownProtocol(source.ProtocolMajor, source.ProtocolMinor)) {
        return false;
    }
    // DG_MASK strips the DF_ flags, which share the field with the data groups, and DG_CONTROL is
    // removed because both sides have it anyway. With DG_CONTROL 1 and DG_IMAGE 2, a source and an
    // application that both report 3 share 2 and match; an application that reports only 1 shares
    // 0 and gets no sources.
    const TW_UINT32 shared = source.SupportedGroups & app.SupportedGroups & DG_MASK & ~DG_CONTROL;
    return shared != 0;
}

bool isElfForThisMachine(const fs::path& path) {
#if defined(__x86_64__)
    constexpr unsigned machine = EM_X86_64;
#elif defined(__aarch64__)
    constexpr unsigned machine = EM_AARCH64;
#else
    // On other processors 0 means that the machine is not compared, and any 64-bit ELF file
    // passes.
    constexpr unsigned machine = 0;
#endif
    std::ifstream in(path, std::ios::binary);
    // Twenty bytes are just enough: 16 identification bytes, the 2-byte file type, then the 2-byte
    // machine number at offset 18. A shorter file fails the read and is rejected.
    unsigned char header[20] = {};
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) {
        return false;
    }
    if (std::memcmp(header, ELFMAG, SELFMAG) != 0 || header[EI_CLASS] != ELFCLASS64) {
        return false;
    }
    if (machine == 0) {
        return true;
    }
    // The machine number is stored in the file's own byte order, so the bytes are joined by hand.
    // On x86-64 the little-endian bytes 0x3E 0x00 give 62, which is EM_X86_64.
    const unsigned found = header[EI_DATA] == ELFDATA2LSB ? header[18] | (header[19] << 8)
                                                          : (header[18] << 8) | header[19];
    return found == machine;
}

// Asks the dynamic loader which file holds DSM_Entry, so the answer follows the manager library
// and not the program that loaded it. An empty path means the folder is not known, and the callers
// then skip the places derived from it.
fs::path ownFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&DSM_Entry), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    std::error_code error;
    fs::path path = fs::absolute(fs::path(info.dli_fname), error);
    return error ? fs::path() : path.parent_path();
}

std::vector<std::string> ownLibraries() {
    std::vector<std::string> result;
    const fs::path folder = ownFolder();
    if (folder.empty()) {
        return result;
    }
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // The prefix ends in '-' and cannot overlap ".so", so a name that passes has at least 17
        // characters. listSources relies on this when it cuts both ends off.
        if (name.rfind(LEAFRUN_DS_OWN_PREFIX, 0) == 0 && name.size() > 3 &&
            name.compare(name.size() - 3, 3, ".so") == 0 && it->is_regular_file(error)) {
            result.push_back(it->path().string());
        }
    }
    // Directory iteration has no fixed order. Sorting keeps the list, and with it the fallback
    // default source, the same from run to run.
    std::sort(result.begin(), result.end());
    // The virtual source goes first so that a test script decides the default.
    const auto virtualSource = std::find_if(result.begin(), result.end(), [](const std::string& p) {
        return fs::path(p).filename() == "libleafrun-ds-virtual.so";
    });
    if (virtualSource != result.end()) {
        // Rotating moves one entry to the front and keeps the order of the rest: a, virtual, z
        // becomes virtual, a, z.
        std::rotate(result.begin(), virtualSource, virtualSource + 1);
    }
    return result;
}

std::vector<std::string> standardFolders() {
    std::vector<std::string> folders;
    // The lib/twain folder of the prefix the manager is installed under,
    // whether it sits in <prefix>/bin or in <prefix>/lib/<name>.
    const fs::path own = ownFolder();
    if (!own.empty()) {
        // For a manager in /opt/x/bin this gives /opt/x/lib/twain. For one in /opt/x/lib/name it
        // gives /opt/x/lib/lib/twain, which is why the second candidate, /opt/x/lib/twain, is
        // added below. Candidates that are not folders are dropped.
        std::vector<fs::path> candidates{own.parent_path() / "lib" / "twain"};
        if (own.parent_path().filename() == "lib") {
            candidates.push_back(own.parent_path() / "twain");
        }
        for (const fs::path& candidate : candidates) {
            std::error_code error;
            if (fs::is_directory(candidate, error)) {
                folders.push_back(candidate.string());
            }
        }
    }
    // The variable replaces only the standard folder; the folders found from the install prefix
    // stay in the list ahead of it.
    const char* variable = std::getenv(LEAFRUN_DS_DIRS_VARIABLE);
    if (variable == nullptr) {
        folders.emplace_back(LEAFRUN_DS_STANDARD_DIR);
        return folders;
    }
    std::string list(variable);
    std::size_t start = 0;
    while (start <= list.size()) {
        // With no further colon, find returns npos and min turns that into the end of the list, so
        // the last folder needs no special case. For "/a::/b" the pieces are "/a", an empty one
        // that is skipped, and "/b"; start then becomes 7, past the size of 6, and the loop ends.
        const std::size_t colon = std::min(list.find(':', start), list.size());
        if (colon > start) {
            folders.push_back(list.substr(start, colon - start));
        }
        start = colon + 1;
    }
    return folders;
}

std::vector<std::string> standardLibraries() {
    std::vector<std::string> result;
    std::vector<fs::path> walked;
    for (const std::string& folder : standardFolders()) {
        std::error_code canonicalError;
        // Folders are compared by their resolved path, so one folder reached by two spellings or
        // through a link is walked once and its sources are not listed twice.
        const fs::path real = fs::weakly_canonical(folder, canonicalError);
        if (std::find(walked.begin(), walked.end(), real) != walked.end()) {
            continue; // e.g. the install prefix is /usr/local
        }
        walked.push_back(real);
        std::vector<std::string> found;
        std::error_code error;
        fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied,
                                            error);
        // An error ends the walk of this folder only. What was found before it is kept, and the
        // next folder is still searched.
        for (fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
            const fs::file_status status = it->symlink_status(error);
            if (error) {
                break;
            }
            // Symbolic links are skipped, files and folders alike.
            if (fs::is_symlink(status)) {
                if (it->is_directory()) {
                    it.disable_recursion_pending();
                }
                continue;
            }
            // Subfolders are passed over here as entries, but the iterator still descends into
            // them on its next step.
            if (!fs::is_regular_file(status)) {
                continue;
            }
            const std::string name = it->path().filename().string();
            // The name is tested first because the ELF check has to open and read the file.
            if (name.find(".ds") != std::string::npos && isElfForThisMachine(it->path())) {
                found.push_back(it->path().string());
            }
        }
        // Sorting is done per folder, so sources from an earlier folder stay ahead of those from a
        // later one whatever their names.
        std::sort(found.begin(), found.end());
        result.insert(result.end(), found.begin(), found.end());
    }
    return result;
}

// Calls a library's DS_Entry and turns an exception into TWRC_FAILURE. The callers depend on this:
// an exception passing through openSource would skip the lines that clear the busy flag.
TW_UINT16 callSource(const ListedSource& source, TW_IDENTITY* app, TW_UINT32 DG, TW_UINT16 DAT,
                     TW_UINT16 MSG, TW_MEMREF pData) {
    try {
        return source.library->entry(app, DG, DAT, MSG, pData);
    } catch (...) {
        return TWRC_FAILURE;
    }
}

// Asks the source why its last call failed. It must run before any other call to that source,
// which could replace the condition. TWCC_BUMMER stands in when the source cannot answer.
TW_UINT16 sourceCondition(const ListedSource& source, TW_IDENTITY* app) {
    TW_STATUS status{};
    if (callSource(source, app, DG_CONTROL, DAT_STATUS, MSG_GET, &status) != TWRC_SUCCESS) {
        return TWCC_BUMMER;
    }
    return status.ConditionCode;
}

bool isNotification(TW_UINT16 MSG) {
    return MSG == MSG_XFERREADY || MSG == MSG_CLOSEDSREQ || MSG == MSG_CLOSEDSOK ||
           MSG == MSG_DEVICEEVENT;
}

} // namespace

// Runs when the last shared pointer goes, so a library stays open as long as some application
// lists a source from it.
SourceLibrary::~SourceLibrary() {
    if (handle != nullptr) {
        dlclose(handle);
    }
}

SourceManager& SourceManager::instance() {
    static SourceManager manager;
    return manager;
}

// Records the condition for a later DAT_STATUS and returns TWRC_FAILURE, so that callers can write
// return fail(...). The manager-wide copy serves callers that have no Application, such as one
// whose MSG_OPENDSM was refused.
TW_UINT16 SourceManager::fail(Application* app, TW_UINT16 condition) {
    m_condition = condition;
    if (app != nullptr) {
        app->condition = condition;
    }
    return TWRC_FAILURE;
}

// Applications are recognised by the Id that openManager wrote into their identity, not by the
// address of the struct. Id 0 means not opened yet.
Application* SourceManager::findApplication(const TW_IDENTITY* identity) {
    if (identity == nullptr || identity->Id == 0) {
        return nullptr;
    }
    for (auto& app : m_applications) {
        if (app->identity.Id == identity->Id) {
            return app.get();
        }
    }
    return nullptr;
}

// Returns the source chosen with MSG_SET, or the first in the list when none was chosen or the Id
// is not found. The result is null only for an empty list.
ListedSource* SourceManager::defaultSource(Application& app) {
    for (auto& source : app.sources) {
        if (source->identity.Id == app.defaultId) {
            return source.get();
        }
    }
    return app.sources.empty() ? nullptr : app.sources.front().get();
}

TW_UINT16 SourceManager::entry(pTW_IDENTITY pOrigin, pTW_IDENTITY pDest, TW_UINT32 DG,
                               TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData) {
    Lock lock(m_mutex);
    if (pOrigin == nullptr) {
        return fail(nullptr, TWCC_BADPROTOCOL);
    }
    // This test must come first: in a notification pOrigin is the source and not an application,
    // so the other two paths would look it up in the wrong list.
    if (DAT == DAT_NULL) {
        return notification(lock, pOrigin, pDest, MSG);
    }
    if (pDest == nullptr) {
        return managerTriplet(lock, pOrigin, DG, DAT, MSG, pData);
    }
    return sourceTriplet(lock, pOrigin, pDest, DG, DAT, MSG, pData);
}

TW_UINT16 SourceManager::managerTriplet(Lock& lock, pTW_IDENTITY pOrigin, TW_UINT32 DG,
                                        TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData) {
    Application* app = findApplication(pOrigin);
    if (DG != DG_CONTROL) {
        return fail(app, TWCC_BADPROTOCOL);
    }
    // Status is answered before the check for an opened application, so that a caller can still
    // learn why its MSG_OPENDSM failed.
    if (DAT == DAT_STATUS && (MSG == MSG_GET || MSG == MSG_CHECKSTATUS)) {
        return managerStatus(pOrigin, pData);
    }
    if (DAT == DAT_PARENT && MSG == MSG_OPENDSM) {
        if (app != nullptr) {
            return fail(app, TWCC_SEQERROR);
        }
        // As the standard manager does: an application must name itself.
        if (pOrigin->ProductName[0] == '\0') {
            return fail(nullptr, TWCC_BADVALUE);
        }
        return openManager(pOrigin);
    }
    const bool known = (DAT == DAT_PARENT && MSG == MSG_CLOSEDSM) ||
                       (DAT == DAT_ENTRYPOINT && MSG == MSG_GET) || DAT == DAT_IDENTITY;
    // An unsupported triplet is reported as TWCC_BADPROTOCOL even from an application that has not
    // opened the manager; TWCC_SEQERROR is kept for supported ones sent too early.
    if (!known) {
        return fail(app, TWCC_BADPROTOCOL);
    }
    if (app == nullptr) {
        return fail(nullptr, TWCC_SEQERROR);
    }
    if (DAT == DAT_PARENT) {
        return closeManager(*app);
    }
    if (DAT == DAT_ENTRYPOINT) {
        auto* entryPoint = static_cast<pTW_ENTRYPOINT>(pData);
        if (entryPoint == nullptr) {
            return fail(app, TWCC_BADVALUE);
        }
        // The caller must fill in Size beforehand. It is checked before anything is written, since
        // a struct of another size would be overrun or left partly filled. The copies through
        // memcpy allow for any alignment.
        TW_UINT32 size = 0;
        std::memcpy(&size, &entryPoint->Size, sizeof size);
        if (size != sizeof(TW_ENTRYPOINT)) {
            return fail(app, TWCC_BADVALUE);
        }
        TW_ENTRYPOINT filled{};
        filled.Size = sizeof(TW_ENTRYPOINT);
        filled.DSM_Entry = &DSM_Entry;
        filled.DSM_MemAllocate = &memAllocate;
        filled.DSM_MemFree = &memFree;
        filled.DSM_MemLock = &memLock;
        filled.DSM_MemUnlock = &memUnlock;
        std::memcpy(entryPoint, &filled, sizeof filled);
        return TWRC_SUCCESS;
    }
    return identityTriplet(lock, *app, MSG, static_cast<pTW_IDENTITY>(pData));
}

TW_UINT16 SourceManager::managerStatus(pTW_IDENTITY pOrigin, TW_MEMREF pData) {
    Application* app = findApplication(pOrigin);
    if (pData == nullptr) {
        return fail(app, TWCC_BADVALUE);
    }
    TW_STATUS status{};
    if (app != nullptr) {
        status.ConditionCode = app->condition;
        // Reading a condition clears it, so a second DAT_STATUS in a row reports TWCC_SUCCESS.
        app->condition = TWCC_SUCCESS;
    } else {
        status.ConditionCode = m_condition;
    }
    m_condition = TWCC_SUCCESS;
    std::memcpy(pData, &status, sizeof status);
    return TWRC_SUCCESS;
}

TW_UINT16 SourceManager::openManager(pTW_IDENTITY pOrigin) {
    auto app = std::make_unique<Application>();
    std::memcpy(&app->identity, pOrigin, sizeof(TW_IDENTITY));
    terminateStrings(app->identity);
    // Applications and sources draw from the same counter, so an Id given to one is not given to
    // the other as well.
    app->identity.Id = m_nextId++;
    // An application that declares DF_APP2 gets DF_DSM2 back, which tells it that this manager
    // offers DAT_ENTRYPOINT.
    if ((app->identity.SupportedGroups & DF_APP2) != 0) {
        app->identity.SupportedGroups |= DF_DSM2;
    }
    // The caller's identity may sit at any address; write field by field.
    const TW_UINT32 id = app->identity.Id;
    const TW_UINT32 groups = app->identity.SupportedGroups;
    std::memcpy(&pOrigin->Id, &id, sizeof id);
    std::memcpy(&pOrigin->SupportedGroups, &groups, sizeof groups);
    listSources(*app);
    // Starting at the end makes MSG_GETNEXT answer TWRC_ENDOFLIST until MSG_GETFIRST has set the
    // cursor to 0.
    app->cursor = app->sources.size();
    // The application is added last, so an exception while listing leaves no half-filled entry
    // behind.
    m_applications.push_back(std::move(app));
    return TWRC_SUCCESS;
}

TW_UINT16 SourceManager::closeManager(Application& app) {
    for (const auto& source : app.sources) {
        if (source->open) {
            return fail(&app, TWCC_SEQERROR);
        }
    }
    // The order matters: erasing the application drops its sources and their hold on the
    // libraries, and only then can the next line find the expired entries. The app reference is
    // dead after this line.
    std::erase_if(m_applications, [&app](const auto& a) { return a.get() == &app; });
    std::erase_if(m_libraries, [](const auto& weak) { return weak.expired(); });
    return TWRC_SUCCESS;
}

std::shared_ptr<SourceLibrary> SourceManager::loadLibrary(const std::string& path) {
    // Reusing a loaded library gives all applications the same SourceLibrary object, and so the
    // same busy flag.
    for (const auto& weak : m_libraries) {
        if (auto library = weak.lock(); library && library->path == path) {
            return library;
        }
    }
    // RTLD_NOW makes a library with unresolved symbols fail here instead of
    // later; RTLD_NODELETE keeps libraries that cannot be unloaded cleanly
    // (toolkits with global state) from being torn down and mapped again.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) {
        return nullptr;
    }
    auto library = std::make_shared<SourceLibrary>();
    library->path = path;
    library->handle = handle;
    library->entry = reinterpret_cast<DSENTRYPROC>(dlsym(handle, LEAFRUN_DS_ENTRY_SYMBOL));
    if (library->entry == nullptr) {
        // Dropping the shared pointer here closes the handle through the destructor.
        return nullptr;
    }
    m_libraries.push_back(library);
    return library;
}

void SourceManager::listSources(Application& app) {
    std::vector<std::string> paths = ownLibraries();
    std::vector<std::string> ownKinds;
    for (const std::string& path : paths) {
        const std::string name = fs::path(path).filename().string();
        // Cuts out the kind between prefix and suffix: libleafrun-ds-virtual.so has 24 characters,
        // and 24 - 14 - 3 leaves the 7 of "virtual". An installed leafrun/virtual.ds is then
        // recognised by its stem.
        ownKinds.push_back(name.substr(std::strlen(LEAFRUN_DS_OWN_PREFIX),
                                       name.size() - std::strlen(LEAFRUN_DS_OWN_PREFIX) - 3));
    }
    for (const std::string& path : standardLibraries()) {
        // An installed copy of one of our own sources (leafrun/<kind>.ds)
        // would run a second SANE bridge in this process: ours wins.
        const fs::path file(path);
        if (file.parent_path().filename() == LEAFRUN_DS_INSTALL_SUBDIR &&
            file.extension() == ".ds" &&
            std::find(ownKinds.begin(), ownKinds.end(), file.stem().string()) != ownKinds.end()) {
            continue;
        }
        paths.push_back(path);
    }

    for (const std::string& path : paths) {
        std::shared_ptr<SourceLibrary> library = loadLibrary(path);
        if (!library) {
            continue;
        }
        auto count = reinterpret_cast<LeafrunDsSourceCountFn>(
            dlsym(library->handle, LEAFRUN_DS_COUNT_SYMBOL));
        auto identityOf = reinterpret_cast<LeafrunDsSourceIdentityFn>(
            dlsym(library->handle, LEAFRUN_DS_IDENTITY_SYMBOL));
        auto select = reinterpret_cast<LeafrunDsSelectSourceFn>(
            dlsym(library->handle, LEAFRUN_DS_SELECT_SYMBOL));

        std::vector<std::pair<TW_IDENTITY, TW_UINT32>> found;
        try {
            // A library that lacks one of the three exports is treated as a plain source, and its
            // select pointer is not set here.
            if (count != nullptr && identityOf != nullptr && select != nullptr) {
                library->select = select;
                const TW_UINT32 n = count();
                for (TW_UINT32 i = 0; i < n; ++i) {
                    TW_IDENTITY identity{};
                    if (identityOf(i, &identity) == TWRC_SUCCESS) {
                        // The library's own index is kept with the identity, because gaps from
                        // failed or unacceptable entries would make the position in our list
                        // differ from it.
                        found.emplace_back(identity, i);
                    }
                }
            } else {
                // Room for a source built with the old 64-bit headers, whose
                // identity is larger; such a source then fails the checks.
                alignas(8) unsigned char buffer[512] = {};
                if (library->entry(&app.identity, DG_CONTROL, DAT_IDENTITY, MSG_GET, buffer) ==
                    TWRC_SUCCESS) {
                    TW_IDENTITY identity;
                    std::memcpy(&identity, buffer, sizeof identity);
                    found.emplace_back(identity, 0);
                }
            }
        } catch (...) {
            // An exception discards everything this library offered, but the scan goes on with the
            // next one.
            found.clear();
        }
        for (auto& [identity, index] : found) {
            terminateStrings(identity);
            if (!acceptable(identity, app.identity)) {
                continue;
            }
            auto source = std::make_unique<ListedSource>();
            source->identity = identity;
            // The manager's Id replaces whatever the source reported. Later calls find the source
            // by this number alone.
            source->identity.Id = m_nextId++;
            source->library = library;
            source->indexInLibrary = index;
            app.sources.push_back(std::move(source));
        }
    }
}

TW_UINT16 SourceManager::identityTriplet(Lock& lock, Application& app, TW_UINT16 MSG,
                                         pTW_IDENTITY identity) {
    if (identity == nullptr) {
        return fail(&app, TWCC_BADVALUE);
    }
    switch (MSG) {
    case MSG_GETFIRST:
        app.cursor = 0;
        [[fallthrough]];
    case MSG_GETNEXT:
        if (app.cursor >= app.sources.size()) {
            return TWRC_ENDOFLIST;
        }
        std::memcpy(identity, &app.sources[app.cursor++]->identity, sizeof(TW_IDENTITY));
        return TWRC_SUCCESS;
    case MSG_GETDEFAULT:
    case MSG_USERSELECT: {
        ListedSource* source = defaultSource(app);
        if (source == nullptr) {
            // No dialog is shown: MSG_USERSELECT simply returns the default source. An empty list
            // counts as a cancelled choice there, but as TWCC_NODS for MSG_GETDEFAULT.
            return MSG == MSG_USERSELECT ? TWRC_CANCEL : fail(&app, TWCC_NODS);
        }
        std::memcpy(identity, &source->identity, sizeof(TW_IDENTITY));
        return TWRC_SUCCESS;
    }
    case MSG_SET: {
        TW_IDENTITY wanted;
        std::memcpy(&wanted, identity, sizeof wanted);
        terminateStrings(wanted);
        for (const auto& source : app.sources) {
            // A non-zero Id decides alone; the product name is compared only when the Id is 0. If
            // several sources share a name, the first in the list is taken.
            if (wanted.Id != 0
                    ? source->identity.Id == wanted.Id
                    : std::strcmp(source->identity.ProductName, wanted.ProductName) == 0) {
                app.defaultId = source->identity.Id;
                return TWRC_SUCCESS;
            }
        }
        return fail(&app, TWCC_NODS);
    }
    case MSG_OPENDS:
        return openSource(lock, app, identity);
    case MSG_CLOSEDS:
        return closeSource(lock, app, identity);
    default:
        return fail(&app, TWCC_BADPROTOCOL);
    }
}

TW_UINT16 SourceManager::openSource(Lock& lock, Application& app, pTW_IDENTITY identity) {
    TW_IDENTITY wanted;
    std::memcpy(&wanted, identity, sizeof wanted);
    terminateStrings(wanted);

    ListedSource* source = nullptr;
    // A non-zero Id must match exactly or the open fails with TWCC_NODS. With Id 0 the product
    // name is tried, and an empty or unknown name falls back to the default source.
    if (wanted.Id != 0) {
        for (const auto& candidate : app.sources) {
            if (candidate->identity.Id == wanted.Id) {
                source = candidate.get();
                break;
            }
        }
    } else {
        if (wanted.ProductName[0] != '\0') {
            for (const auto& candidate : app.sources) {
                if (std::strcmp(candidate->identity.ProductName, wanted.ProductName) == 0) {
                    source = candidate.get();
                    break;
                }
            }
        }
        if (source == nullptr) {
            source = defaultSource(app);
        }
    }
    if (source == nullptr) {
        return fail(&app, TWCC_NODS);
    }
    if (source->open) {
        return fail(&app, TWCC_SEQERROR);
    }
    // The library may be in use through another of its sources or by another application.
    if (source->library->busy) {
        return fail(&app, TWCC_MAXCONNECTIONS);
    }

    // The source is called without the lock; the application's own thread is
    // the only one that changes the lists, so the references stay valid.
    TW_IDENTITY appIdentity = app.identity;
    TW_IDENTITY sourceIdentity = source->identity;
    // Set before the mutex is released, so that no other thread can start opening a source of the
    // same library in the meantime. Each failing path below has to clear it again.
    source->library->busy = true;
    lock.unlock();
    TW_UINT16 rc = TWRC_SUCCESS;
    // The order is fixed: the source needs the entry points before it opens, and select must pick
    // the device right before MSG_OPENDS. The first step that fails skips the rest.
    if ((sourceIdentity.SupportedGroups & DF_DS2) != 0) {
        TW_ENTRYPOINT entryPoint{};
        entryPoint.Size = sizeof(TW_ENTRYPOINT);
        entryPoint.DSM_Entry = &DSM_Entry;
        entryPoint.DSM_MemAllocate = &memAllocate;
        entryPoint.DSM_MemFree = &memFree;
        entryPoint.DSM_MemLock = &memLock;
        entryPoint.DSM_MemUnlock = &memUnlock;
        rc = callSource(*source, &appIdentity, DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, &entryPoint);
    }
    if (rc == TWRC_SUCCESS && source->library->select != nullptr) {
        rc = source->library->select(source->indexInLibrary);
    }
    if (rc == TWRC_SUCCESS) {
        rc = callSource(*source, &appIdentity, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS,
                        &sourceIdentity);
    }
    TW_UINT16 condition = TWCC_SUCCESS;
    if (rc != TWRC_SUCCESS) {
        // Fetched before the mutex is taken again, because it calls into the source.
        condition = sourceCondition(*source, &appIdentity);
    }
    lock.lock();
    if (rc != TWRC_SUCCESS) {
        source->library->busy = false;
        // Only TWRC_FAILURE carries a condition. Other codes, such as TWRC_CANCEL, go back to the
        // application unchanged.
        if (rc == TWRC_FAILURE) {
            return fail(&app, condition == TWCC_SUCCESS ? TWCC_BUMMER : condition);
        }
        return rc;
    }
    // notification() accepts messages only from open sources, so they begin to arrive from here
    // on. State left from an earlier session is cleared with it.
    source->open = true;
    source->hasCallback = false;
    source->parked.clear();
    source->hasPendingCondition = false;
    // The application gets the listed identity with the manager's Id. Whatever the source wrote
    // into its copy during MSG_OPENDS is not passed on.
    std::memcpy(identity, &source->identity, sizeof(TW_IDENTITY));
    return TWRC_SUCCESS;
}

TW_UINT16 SourceManager::closeSource(Lock& lock, Application& app, pTW_IDENTITY identity) {
    TW_UINT32 id = 0;
    std::memcpy(&id, &identity->Id, sizeof id);
    ListedSource* source = nullptr;
    for (const auto& candidate : app.sources) {
        if (candidate->identity.Id == id) {
            source = candidate.get();
        }
    }
    if (source == nullptr) {
        return fail(&app, TWCC_NODS);
    }
    if (!source->open) {
        return fail(&app, TWCC_SEQERROR);
    }
    TW_IDENTITY appIdentity = app.identity;
    TW_IDENTITY sourceIdentity = source->identity;
    lock.unlock();
    const TW_UINT16 rc =
        callSource(*source, &appIdentity, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &sourceIdentity);
    const TW_UINT16 condition =
        rc == TWRC_FAILURE ? sourceCondition(*source, &appIdentity) : TWCC_SUCCESS;
    lock.lock();
    // If the source refuses to close, it stays open and its library busy, so the application can
    // correct the cause and try again.
    if (rc != TWRC_SUCCESS) {
        return rc == TWRC_FAILURE ? fail(&app, condition) : rc;
    }
    source->open = false;
    source->library->busy = false;
    source->hasCallback = false;
    source->parked.clear();
    return TWRC_SUCCESS;
}

TW_UINT16 SourceManager::sourceTriplet(Lock& lock, pTW_IDENTITY pOrigin, pTW_IDENTITY pDest,
                                       TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                                       TW_MEMREF pData) {
    Application* app = findApplication(pOrigin);
    if (app == nullptr) {
        return fail(nullptr, TWCC_SEQERROR);
    }
    TW_UINT32 id = 0;
    std::memcpy(&id, &pDest->Id, sizeof id);
    ListedSource* source = nullptr;
    for (const auto& candidate : app->sources) {
        if (candidate->identity.Id == id) {
            source = candidate.get();
        }
    }
    if (source == nullptr) {
        return fail(app, TWCC_BADDEST);
    }
    // Refusals made by the manager on the source's behalf are stored with the source. The
    // application will ask that source for its status, and the source knows nothing of the
    // refusal.
    auto refuse = [&](TW_UINT16 condition) {
        source->pendingCondition = condition;
        source->hasPendingCondition = true;
        return fail(app, condition);
    };
    // Comes before the open check, so the reason for a TWCC_SEQERROR on a closed source can still
    // be read. It is handed out once; with nothing pending, the status request goes on to the
    // source.
    if (DG == DG_CONTROL && DAT == DAT_STATUS && source->hasPendingCondition) {
        if (pData == nullptr) {
            return fail(app, TWCC_BADVALUE);
        }
        TW_STATUS status{};
        status.ConditionCode = source->pendingCondition;
        source->hasPendingCondition = false;
        std::memcpy(pData, &status, sizeof status);
        return TWRC_SUCCESS;
    }
    if (!source->open) {
        return refuse(TWCC_SEQERROR);
    }
    TW_IDENTITY appIdentity = app->identity;

    if (DG == DG_CONTROL && (DAT == DAT_CALLBACK || DAT == DAT_CALLBACK2)) {
        if (MSG != MSG_REGISTER_CALLBACK) {
            return refuse(TWCC_BADPROTOCOL);
        }
        if (pData == nullptr) {
            return refuse(TWCC_BADVALUE);
        }
        // The two structs are laid out differently, so each is read through its own type before
        // the common fields are stored.
        if (DAT == DAT_CALLBACK) {
            TW_CALLBACK callback;
            std::memcpy(&callback, pData, sizeof callback);
            source->callbackProc = callback.CallBackProc;
            source->refCon = callback.RefCon;
        } else {
            TW_CALLBACK2 callback;
            std::memcpy(&callback, pData, sizeof callback);
            source->callbackProc = callback.CallBackProc;
            source->refCon = callback.RefCon;
        }
        // Registering a null procedure removes the callback, and later messages are parked again.
        source->hasCallback = source->callbackProc != nullptr;
        lock.unlock();
        // The source is told as well, but its answer is ignored: the manager makes the callbacks
        // itself, so registration succeeds even if the source does not support it.
        callSource(*source, &appIdentity, DG, DAT, MSG, pData);
        lock.lock();
        return TWRC_SUCCESS;
    }
    // Delivers one parked message per call, oldest first, without asking the source. TWRC_DSEVENT
    // tells the application that TWMessage is filled in. Once the queue is empty, events go to the
    // source as usual.
    if (DG == DG_CONTROL && DAT == DAT_EVENT && MSG == MSG_PROCESSEVENT && pData != nullptr &&
        !source->parked.empty()) {
        const TW_UINT16 message = source->parked.front();
        source->parked.pop_front();
        std::memcpy(&static_cast<pTW_EVENT>(pData)->TWMessage, &message, sizeof message);
        return TWRC_DSEVENT;
    }
    // A new call makes an older refusal out of date; left in place, it would hide the source's own
    // condition at the next DAT_STATUS.
    source->hasPendingCondition = false;
    lock.unlock();
    const TW_UINT16 rc = callSource(*source, &appIdentity, DG, DAT, MSG, pData);
    lock.lock();
    return rc;
}

TW_UINT16 SourceManager::notification(Lock& lock, pTW_IDENTITY pOrigin, pTW_IDENTITY pDest,
                                      TW_UINT16 MSG) {
    if (!isNotification(MSG)) {
        return fail(findApplication(pDest), TWCC_BADPROTOCOL);
    }
    TW_UINT32 sourceId = 0;
    std::memcpy(&sourceId, &pOrigin->Id, sizeof sourceId);
    Application* app = nullptr;
    ListedSource* source = nullptr;
    for (auto& candidateApp : m_applications) {
        // Without a destination all applications are searched, and the source's Id alone finds the
        // receiver.
        if (pDest != nullptr && candidateApp->identity.Id != pDest->Id) {
            continue;
        }
        for (auto& candidate : candidateApp->sources) {
            if (candidate->identity.Id == sourceId && candidate->open) {
                app = candidateApp.get();
                source = candidate.get();
            }
        }
    }
    if (source == nullptr) {
        return fail(app, TWCC_BADDEST);
    }
    // With no callback the message waits in arrival order until sourceTriplet hands it out.
    if (!source->hasCallback) {
        source->parked.push_back(MSG);
        return TWRC_SUCCESS;
    }
    // Copies are passed on, so the callback cannot change the manager's own records.
    TW_IDENTITY appIdentity = app->identity;
    TW_IDENTITY sourceIdentity = source->identity;
    auto callback = reinterpret_cast<TWAINCALLBACKPROC>(source->callbackProc);
    const auto refCon = reinterpret_cast<TW_MEMREF>(static_cast<std::uintptr_t>(source->refCon));
    // The callback may call DSM_Entry again, for example to start a transfer or close the source.
    // For that reason source and app are not used after it returns.
    lock.unlock();
    try {
        callback(&sourceIdentity, &appIdentity, DG_CONTROL, DAT_NULL, MSG, refCon);
    } catch (...) {
    }
    lock.lock();
    return TWRC_SUCCESS;
}

} // namespace leafrun::dsm
