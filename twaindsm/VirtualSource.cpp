#include "twaindsm/VirtualSource.h"

#include "twaindsm/DataSourceShared.h"
#include "twaindsm/LeafrunDataSource.h"
#include "twaindsm/TwainNames.h"
#include "twaindsm/VirtualImages.h"
#include "twaindsm/VirtualScript.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

namespace leafrun::virtualsource {
namespace {

using twainnames::Kind;
using twainnames::name;

// The numbered TWAIN states the source can be in.
enum class State { Closed = 3, Open = 4, Enabled = 5, Ready = 6, Transferring = 7 };

struct Result {
    TW_UINT16 rc = TWRC_SUCCESS;
    TW_UINT16 cc = TWCC_SUCCESS;
    std::string request;
    std::string answer;
    bool log = true;
};

Result failure(TW_UINT16 cc) {
    Result r;
    r.rc = TWRC_FAILURE;
    r.cc = cc;
    return r;
}

class VirtualSource {
public:
    VirtualSource() = default;
    VirtualSource(const VirtualSource&) = delete;
    VirtualSource& operator=(const VirtualSource&) = delete;
    ~VirtualSource() { joinNotifier(); }

    TW_UINT32 sourceCount();
    TW_UINT16 sourceIdentity(TW_UINT32 index, pTW_IDENTITY identity);
    TW_UINT16 selectSource(TW_UINT32 index);
    TW_UINT16 entry(pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                    TW_MEMREF pData);

private:
    Result dispatch(pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                    TW_MEMREF pData);
    Result identity(pTW_IDENTITY pOrigin, TW_UINT16 MSG, pTW_IDENTITY data);
    Result capability(TW_UINT16 MSG, pTW_CAPABILITY data);
    Result userInterface(TW_UINT16 MSG, pTW_USERINTERFACE data);
    Result pendingXfers(TW_UINT16 MSG, pTW_PENDINGXFERS data);
    Result imageInfo(pTW_IMAGEINFO data);
    Result imageLayout(TW_UINT16 MSG, pTW_IMAGELAYOUT data);
    Result setupFileXfer(TW_UINT16 MSG, pTW_SETUPFILEXFER data);
    Result transfer(bool toFile, TW_MEMREF data);
    Result memoryTransfer(pTW_IMAGEMEMXFER data);
    Result transferAllowed(bool needsData, TW_MEMREF data);
    void ensureScript();

    bool writeContainer(const Container& c, pTW_CAPABILITY target);
    bool readContainer(const TW_CAPABILITY& cap, Container& out);
    RasterImage raster(const ImageSpec& spec);
    bool vanilla();
    TW_UINT16 xferMech();
    void signalXferReady();
    void batchDone();
    void notify(TW_UINT16 MSG);
    void writeLog(const std::string& line);
    void joinNotifier();

    std::mutex m_logMutex;
    std::string m_loadedPath;
    std::string m_loadedText;
    std::unique_ptr<Script> m_script;
    std::size_t m_batchCounter = 0;
    TW_UINT32 m_selected = 0;
    bool m_selectedByManager = false; // Leafrun's manager chose m_selected

    State m_state = State::Closed;
    TW_IDENTITY m_app{};
    TW_IDENTITY m_self{};
    TW_ENTRYPOINT m_entry{};
    bool m_hasEntry = false;
    std::map<TW_UINT16, Container> m_caps;
    TW_FRAME m_frame{};
    TW_SETUPFILEXFER m_setup{};
    std::vector<ImageSpec> m_batch;
    std::size_t m_position = 0;
    int m_failedAttempts = 0;
    TW_UINT16 m_pending = 0;
    TW_UINT16 m_condition = TWCC_SUCCESS;
    std::vector<TW_UINT16> m_deferred; // sent from a thread after the call returns
    std::thread m_notifier;
    // The image a buffered memory transfer is handing over, and its next row.
    std::unique_ptr<RasterImage> m_memoryImage;
    int m_memoryRow = 0;
};

// Never destroyed (and the library is linked -z nodelete): no destructor may
// join the notifier thread while a manager's dlclose holds the loader lock.
// The notifier is joined at the start of every call instead.
VirtualSource& source() {
    static VirtualSource* instance = new VirtualSource;
    return *instance;
}

std::string logPathFor(const Script& script) {
    const char* variable = std::getenv(kLogVariable);
    return variable != nullptr ? std::string(variable) : script.logPath;
}

TW_UINT32 VirtualSource::sourceCount() {
    joinNotifier();
    if (m_state != State::Closed) {
        return m_script ? static_cast<TW_UINT32>(m_script->sources.size()) : 0;
    }
    const char* path = std::getenv(kScriptVariable);
    if (path == nullptr || *path == '\0') {
        m_script.reset();
        m_loadedPath.clear();
        return 0;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        m_script.reset();
        m_loadedPath.clear();
        return 0;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (m_script && m_loadedPath == path && m_loadedText == text.str()) {
        return static_cast<TW_UINT32>(m_script->sources.size());
    }
    try {
        m_script = std::make_unique<Script>(parseScript(text.str()));
    } catch (const ScriptError& e) {
        std::fprintf(stderr, "Leafrun virtual TWAIN source: %s: %s\n", path, e.what());
        m_script.reset();
        m_loadedPath.clear();
        return 0;
    }
    m_loadedPath = path;
    m_loadedText = text.str();
    m_batchCounter = 0;
    const std::string log = logPathFor(*m_script);
    if (!log.empty()) {
        std::ofstream truncate(log, std::ios::trunc);
    }
    return static_cast<TW_UINT32>(m_script->sources.size());
}

TW_UINT16 VirtualSource::sourceIdentity(TW_UINT32 index, pTW_IDENTITY identity) {
    if (!m_script || index >= m_script->sources.size() || identity == nullptr) {
        return TWRC_FAILURE;
    }
    std::memcpy(identity, &m_script->sources[index], sizeof(TW_IDENTITY));
    return TWRC_SUCCESS;
}

TW_UINT16 VirtualSource::selectSource(TW_UINT32 index) {
    joinNotifier();
    if (!m_script || index >= m_script->sources.size() || m_state != State::Closed) {
        return TWRC_FAILURE;
    }
    m_selected = index;
    m_selectedByManager = true;
    return TWRC_SUCCESS;
}

void VirtualSource::ensureScript() {
    if (m_state == State::Closed && !m_selectedByManager) {
        // Called without Leafrun's manager: read the script afresh.
        sourceCount();
    }
    if (!m_script) {
        // No script: one source with the default identity and no pages.
        m_script = std::make_unique<Script>(parseScript("{}"));
        m_loadedPath.clear();
    }
}

void VirtualSource::writeLog(const std::string& line) {
    if (!m_script) {
        return;
    }
    const std::string path = logPathFor(*m_script);
    if (path.empty()) {
        return;
    }
    std::lock_guard<std::mutex> guard(m_logMutex);
    std::ofstream out(path, std::ios::app);
    out << line << '\n';
}

void VirtualSource::joinNotifier() {
    if (m_notifier.joinable()) {
        m_notifier.join();
    }
}

void VirtualSource::notify(TW_UINT16 MSG) {
    if (!m_hasEntry || m_entry.DSM_Entry == nullptr) {
        return;
    }
    TW_IDENTITY self = m_self;
    TW_IDENTITY app = m_app;
    const TW_UINT16 rc = m_entry.DSM_Entry(&self, &app, DG_CONTROL, DAT_NULL, MSG, nullptr);
    writeLog("NOTIFY " + name(Kind::MSG, MSG) + " -> " + name(Kind::TWRC, rc));
}

void VirtualSource::signalXferReady() {
    if (m_script->xferReady == Script::XferReady::Never) {
        return;
    }
    m_state = State::Ready;
    m_pending = static_cast<TW_UINT16>(m_batch.size() - m_position);
    if (m_script->xferReady == Script::XferReady::DuringEnable) {
        notify(MSG_XFERREADY);
    } else {
        m_deferred.push_back(MSG_XFERREADY);
    }
}

void VirtualSource::batchDone() {
    if (m_script->closeRequest != Script::CloseRequest::AfterBatch) {
        return;
    }
    if (m_script->xferReady == Script::XferReady::AfterEnable) {
        m_deferred.push_back(MSG_CLOSEDSREQ);
    } else {
        notify(MSG_CLOSEDSREQ);
    }
}

TW_UINT16 VirtualSource::entry(pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                               TW_MEMREF pData) {
    joinNotifier();
    if (!m_script || (DG == DG_CONTROL && DAT == DAT_IDENTITY && m_state == State::Closed)) {
        ensureScript();
    }
    Result result = dispatch(pOrigin, DG, DAT, MSG, pData);
    if (result.rc == TWRC_FAILURE) {
        m_condition = result.cc;
    }
    if (result.log) {
        std::string line =
            name(Kind::DG, DG) + " " + name(Kind::DAT, DAT) + " " + name(Kind::MSG, MSG);
        if (!result.request.empty()) {
            line += " " + result.request;
        }
        line += " -> " + name(Kind::TWRC, result.rc);
        if (result.rc == TWRC_FAILURE) {
            line += " " + name(Kind::TWCC, result.cc);
        }
        if (!result.answer.empty()) {
            line += " " + result.answer;
        }
        writeLog(line);
    }
    if (!m_deferred.empty()) {
        std::vector<TW_UINT16> messages;
        messages.swap(m_deferred);
        m_notifier = std::thread([this, messages] {
            for (TW_UINT16 message : messages) {
                notify(message);
            }
        });
    }
    return result.rc;
}

Result VirtualSource::dispatch(pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                               TW_MEMREF pData) {
    if (DG == DG_CONTROL) {
        switch (DAT) {
        case DAT_IDENTITY:
            return identity(pOrigin, MSG, static_cast<pTW_IDENTITY>(pData));
        case DAT_ENTRYPOINT: {
            if (MSG != MSG_SET) {
                return failure(TWCC_BADPROTOCOL);
            }
            if (pData == nullptr) {
                return failure(TWCC_BADVALUE);
            }
            TW_ENTRYPOINT entryPoint;
            std::memcpy(&entryPoint, pData, sizeof entryPoint);
            if (entryPoint.Size != sizeof(TW_ENTRYPOINT) || entryPoint.DSM_MemAllocate == nullptr) {
                return failure(TWCC_BADVALUE);
            }
            m_entry = entryPoint;
            m_hasEntry = true;
            return {};
        }
        case DAT_STATUS: {
            if (pData == nullptr) {
                return failure(TWCC_BADVALUE);
            }
            TW_STATUS status{};
            status.ConditionCode = m_condition;
            m_condition = TWCC_SUCCESS;
            std::memcpy(pData, &status, sizeof status);
            Result r;
            r.answer = "cc=" + name(Kind::TWCC, status.ConditionCode);
            return r;
        }
        case DAT_EVENT: {
            // Polled for every event the application sees: not worth a log line.
            Result r;
            r.rc = TWRC_NOTDSEVENT;
            r.log = false;
            if (pData != nullptr) {
                const TW_UINT16 none = MSG_NULL;
                std::memcpy(&static_cast<pTW_EVENT>(pData)->TWMessage, &none, sizeof none);
            }
            return r;
        }
        case DAT_CALLBACK:
        case DAT_CALLBACK2: {
            Result r;
            if (pData != nullptr && DAT == DAT_CALLBACK) {
                TW_CALLBACK callback;
                std::memcpy(&callback, pData, sizeof callback);
                r.request = "RefCon=" + std::to_string(callback.RefCon);
            } else if (pData != nullptr) {
                TW_CALLBACK2 callback;
                std::memcpy(&callback, pData, sizeof callback);
                r.request = "RefCon=" + std::to_string(callback.RefCon);
            }
            return r;
        }
        default:
            break;
        }
        if (m_state == State::Closed) {
            return failure(TWCC_SEQERROR);
        }
        switch (DAT) {
        case DAT_CAPABILITY:
            return capability(MSG, static_cast<pTW_CAPABILITY>(pData));
        case DAT_USERINTERFACE:
            return userInterface(MSG, static_cast<pTW_USERINTERFACE>(pData));
        case DAT_PENDINGXFERS:
            return pendingXfers(MSG, static_cast<pTW_PENDINGXFERS>(pData));
        case DAT_SETUPFILEXFER:
            return setupFileXfer(MSG, static_cast<pTW_SETUPFILEXFER>(pData));
        case DAT_XFERGROUP: {
            if (MSG != MSG_GET || pData == nullptr) {
                return failure(pData == nullptr ? TWCC_BADVALUE : TWCC_BADPROTOCOL);
            }
            const TW_UINT32 group = DG_IMAGE;
            std::memcpy(pData, &group, sizeof group);
            return {};
        }
        case DAT_SETUPMEMXFER: {
            if (MSG != MSG_GET || pData == nullptr) {
                return failure(pData == nullptr ? TWCC_BADVALUE : TWCC_BADPROTOCOL);
            }
            const TW_SETUPMEMXFER setup{1024, 65536, 65536};
            std::memcpy(pData, &setup, sizeof setup);
            return {};
        }
        default:
            return failure(TWCC_BADPROTOCOL);
        }
    }
    if (DG == DG_IMAGE) {
        if (m_state == State::Closed) {
            return failure(TWCC_SEQERROR);
        }
        switch (DAT) {
        case DAT_IMAGEINFO:
            if (MSG != MSG_GET) {
                return failure(TWCC_BADPROTOCOL);
            }
            return imageInfo(static_cast<pTW_IMAGEINFO>(pData));
        case DAT_IMAGELAYOUT:
            return imageLayout(MSG, static_cast<pTW_IMAGELAYOUT>(pData));
        case DAT_IMAGENATIVEXFER:
            if (MSG != MSG_GET) {
                return failure(TWCC_BADPROTOCOL);
            }
            return transfer(false, pData);
        case DAT_IMAGEFILEXFER:
            if (MSG != MSG_GET) {
                return failure(TWCC_BADPROTOCOL);
            }
            return transfer(true, pData);
        case DAT_IMAGEMEMXFER:
            if (MSG != MSG_GET) {
                return failure(TWCC_BADPROTOCOL);
            }
            return memoryTransfer(static_cast<pTW_IMAGEMEMXFER>(pData));
        default:
            return failure(TWCC_BADPROTOCOL);
        }
    }
    return failure(TWCC_BADPROTOCOL);
}

Result VirtualSource::identity(pTW_IDENTITY pOrigin, TW_UINT16 MSG, pTW_IDENTITY data) {
    if (data == nullptr) {
        return failure(TWCC_BADVALUE);
    }
    Result r;
    switch (MSG) {
    case MSG_GET:
        if (m_state != State::Closed) {
            std::memcpy(data, &m_self, sizeof m_self);
        } else if (m_selectedByManager && m_selected < m_script->sources.size()) {
            std::memcpy(data, &m_script->sources[m_selected], sizeof(TW_IDENTITY));
        } else if (!m_script->sources.empty()) {
            std::memcpy(data, &m_script->sources.front(), sizeof(TW_IDENTITY));
        } else {
            return failure(TWCC_BUMMER);
        }
        return r;
    case MSG_OPENDS: {
        TW_IDENTITY requested;
        std::memcpy(&requested, data, sizeof requested);
        requested.ProductName[sizeof(TW_STR32) - 1] = '\0';
        r.request = std::string("\"") + requested.ProductName + "\"";
        if (m_state != State::Closed) {
            r.rc = TWRC_FAILURE;
            r.cc = TWCC_SEQERROR;
            return r;
        }
        if (!m_hasEntry) {
            // Memory and notifications need the manager's entry points.
            r.rc = TWRC_FAILURE;
            r.cc = TWCC_BADPROTOCOL;
            return r;
        }
        if (m_script->open.kind == Answer::Kind::Fail) {
            r.rc = m_script->open.rc;
            r.cc = m_script->open.cc;
            return r;
        }
        if (pOrigin != nullptr) {
            std::memcpy(&m_app, pOrigin, sizeof m_app);
        }
        if (!m_selectedByManager) {
            // Opened by identity: the first script source of that name.
            m_selected = 0;
            for (std::size_t i = 0; i < m_script->sources.size(); ++i) {
                if (std::strcmp(m_script->sources[i].ProductName, requested.ProductName) == 0) {
                    m_selected = static_cast<TW_UINT32>(i);
                    break;
                }
            }
        }
        m_self = m_selected < m_script->sources.size() ? m_script->sources[m_selected] : requested;
        m_self.Id = requested.Id;
        m_caps.clear();
        for (const auto& [id, cap] : m_script->capabilities) {
            m_caps[id] = cap.initial;
        }
        m_frame = m_script->frame;
        std::memset(&m_setup, 0, sizeof m_setup);
        std::strncpy(m_setup.FileName, m_script->fileName.c_str(), sizeof(TW_STR255) - 1);
        m_setup.Format = m_script->fileFormat;
        m_setup.VRefNum = static_cast<TW_INT16>(TWON_DONTCARE16);
        m_batch.clear();
        m_position = 0;
        m_pending = 0;
        m_memoryImage.reset();
        m_condition = TWCC_SUCCESS;
        m_state = State::Open;
        std::memcpy(data, &m_self, sizeof m_self);
        return r;
    }
    case MSG_CLOSEDS:
        r.request = std::string("\"") + m_self.ProductName + "\"";
        if (m_state != State::Open) {
            r.rc = TWRC_FAILURE;
            r.cc = TWCC_SEQERROR;
            return r;
        }
        m_state = State::Closed;
        m_selectedByManager = false;
        m_memoryImage.reset();
        return r;
    default:
        return failure(TWCC_BADPROTOCOL);
    }
}

bool VirtualSource::writeContainer(const Container& c, pTW_CAPABILITY target) {
    const std::size_t size = twain::itemSize(c.itemType);
    std::size_t bytes = 0;
    switch (c.conType) {
    case TWON_ONEVALUE:
        bytes = std::max<std::size_t>(sizeof(TW_ONEVALUE), 2 + size);
        break;
    case TWON_ENUMERATION:
        bytes = std::max<std::size_t>(sizeof(TW_ENUMERATION), 14 + c.items.size() * size);
        break;
    case TWON_RANGE:
        bytes = sizeof(TW_RANGE);
        break;
    case TWON_ARRAY:
        bytes = std::max<std::size_t>(sizeof(TW_ARRAY), 6 + c.items.size() * size);
        break;
    default:
        return false;
    }
    TW_HANDLE handle = m_entry.DSM_MemAllocate(static_cast<TW_UINT32>(bytes));
    if (handle == nullptr) {
        return false;
    }
    auto* p = static_cast<std::uint8_t*>(m_entry.DSM_MemLock(handle));
    auto put32 = [p](std::size_t at, TW_UINT32 v) { std::memcpy(p + at, &v, 4); };
    std::memcpy(p, &c.itemType, 2);
    switch (c.conType) {
    case TWON_ONEVALUE:
        if (!c.items.empty()) {
            if (size <= 4) {
                put32(2, itemToU32(c.items[0]));
            } else {
                std::memcpy(p + 2, c.items[0].data(), size);
            }
        }
        break;
    case TWON_ENUMERATION:
        put32(2, static_cast<TW_UINT32>(c.items.size()));
        put32(6, c.currentIndex);
        put32(10, c.defaultIndex);
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            std::memcpy(p + 14 + i * size, c.items[i].data(), size);
        }
        break;
    case TWON_RANGE:
        put32(2, c.minValue);
        put32(6, c.maxValue);
        put32(10, c.stepSize);
        put32(14, c.defaultValue);
        put32(18, c.currentValue);
        break;
    case TWON_ARRAY:
        put32(2, static_cast<TW_UINT32>(c.items.size()));
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            std::memcpy(p + 6 + i * size, c.items[i].data(), size);
        }
        break;
    }
    m_entry.DSM_MemUnlock(handle);
    datasource::publishContainer(target, c.conType, handle);
    return true;
}

bool VirtualSource::readContainer(const TW_CAPABILITY& cap, Container& out) {
    if (cap.hContainer == nullptr) {
        return false;
    }
    const auto* p = static_cast<const std::uint8_t*>(m_entry.DSM_MemLock(cap.hContainer));
    auto get32 = [p](std::size_t at) {
        TW_UINT32 v;
        std::memcpy(&v, p + at, 4);
        return v;
    };
    bool ok = true;
    out = Container{};
    out.conType = cap.ConType;
    std::memcpy(&out.itemType, p, 2);
    const std::size_t size = twain::itemSize(out.itemType);
    if (size == 0) {
        ok = false;
    } else if (cap.ConType == TWON_ONEVALUE) {
        Item item(size);
        std::memcpy(item.data(), p + 2, size);
        out.items.push_back(item);
    } else if (cap.ConType == TWON_ENUMERATION || cap.ConType == TWON_ARRAY) {
        const TW_UINT32 count = get32(2);
        const std::size_t first = cap.ConType == TWON_ENUMERATION ? 14 : 6;
        if (count > 100000) {
            ok = false;
        } else {
            for (TW_UINT32 i = 0; i < count; ++i) {
                out.items.emplace_back(p + first + i * size, p + first + (i + 1) * size);
            }
            if (cap.ConType == TWON_ENUMERATION) {
                out.currentIndex = get32(6);
                out.defaultIndex = get32(10);
            }
        }
    } else if (cap.ConType == TWON_RANGE && size <= 4) {
        out.minValue = get32(2);
        out.maxValue = get32(6);
        out.stepSize = get32(10);
        out.defaultValue = get32(14);
        out.currentValue = get32(18);
    } else {
        ok = false;
    }
    m_entry.DSM_MemUnlock(cap.hContainer);
    return ok;
}

// The value as a one-value container, or the array itself.
Container valueOf(const Container& c, bool wantDefault, const Container& initial) {
    if (c.conType == TWON_ARRAY) {
        return c;
    }
    Container one;
    one.conType = TWON_ONEVALUE;
    one.itemType = c.itemType;
    switch (c.conType) {
    case TWON_ONEVALUE:
        one.items.push_back(wantDefault && initial.conType == TWON_ONEVALUE &&
                                    !initial.items.empty()
                                ? initial.items[0]
                                : c.items.at(0));
        break;
    case TWON_ENUMERATION: {
        const TW_UINT32 index = wantDefault ? c.defaultIndex : c.currentIndex;
        one.items.push_back(c.items.at(index < c.items.size() ? index : 0));
        break;
    }
    case TWON_RANGE:
        one.items.push_back(itemFromU32(c.itemType, wantDefault ? c.defaultValue : c.currentValue));
        break;
    }
    return one;
}

// Takes a value or a whole container sent with MSG_SET.
TW_UINT16 applySet(Container& now, const Container& sent, bool appendUnknown) {
    if (sent.itemType != now.itemType) {
        return TWCC_BADVALUE;
    }
    if (sent.conType != TWON_ONEVALUE) {
        now = sent;
        return TWCC_SUCCESS;
    }
    const Item& value = sent.items.at(0);
    switch (now.conType) {
    case TWON_ENUMERATION:
        for (std::size_t i = 0; i < now.items.size(); ++i) {
            if (now.items[i] == value) {
                now.currentIndex = static_cast<TW_UINT32>(i);
                return TWCC_SUCCESS;
            }
        }
        if (!appendUnknown) {
            return TWCC_BADVALUE;
        }
        now.items.push_back(value);
        now.currentIndex = static_cast<TW_UINT32>(now.items.size() - 1);
        return TWCC_SUCCESS;
    case TWON_RANGE:
        now.currentValue = itemToU32(value);
        return TWCC_SUCCESS;
    default:
        now.items.assign(1, value);
        return TWCC_SUCCESS;
    }
}

Result VirtualSource::capability(TW_UINT16 MSG, pTW_CAPABILITY data) {
    if (data == nullptr) {
        return failure(TWCC_BADVALUE);
    }
    TW_CAPABILITY cap;
    std::memcpy(&cap, data, sizeof cap);
    Result r;
    if (MSG == MSG_RESETALL) {
        if (m_state != State::Open) {
            return failure(TWCC_SEQERROR);
        }
        for (auto& [id, container] : m_caps) {
            container = m_script->capabilities.at(id).initial;
        }
        return r;
    }
    r.request = name(Kind::CAP, cap.Cap);
    const bool changes = MSG == MSG_SET || MSG == MSG_RESET;
    const bool reads =
        MSG == MSG_GET || MSG == MSG_GETCURRENT || MSG == MSG_GETDEFAULT || MSG == MSG_QUERYSUPPORT;
    if (!changes && !reads) {
        r.rc = TWRC_FAILURE;
        r.cc = TWCC_BADPROTOCOL;
        return r;
    }
    if (changes && m_state != State::Open) {
        r.rc = TWRC_FAILURE;
        r.cc = TWCC_SEQERROR;
        return r;
    }
    Container sent;
    if (MSG == MSG_SET) {
        if (!readContainer(cap, sent)) {
            r.rc = TWRC_FAILURE;
            r.cc = TWCC_BADVALUE;
            return r;
        }
        r.request += " " + formatContainer(sent);
    }
    auto fail = [&r](TW_UINT16 cc) {
        r.rc = TWRC_FAILURE;
        r.cc = cc;
        return r;
    };

    const auto scripted = m_script->capabilities.find(cap.Cap);
    if (scripted == m_script->capabilities.end()) {
        if (cap.Cap != CAP_SUPPORTEDCAPS) {
            return fail(TWCC_CAPUNSUPPORTED);
        }
        if (changes) {
            return fail(TWCC_CAPBADOPERATION);
        }
        Container list;
        list.conType = MSG == MSG_QUERYSUPPORT ? TWON_ONEVALUE : TWON_ARRAY;
        if (MSG == MSG_QUERYSUPPORT) {
            list.itemType = TWTY_INT32;
            list.items.push_back(itemFromU32(TWTY_INT32, TWQC_GET));
        } else {
            list.itemType = TWTY_UINT16;
            list.items.push_back(itemFromU32(TWTY_UINT16, CAP_SUPPORTEDCAPS));
            for (const auto& entry : m_script->capabilities) {
                list.items.push_back(itemFromU32(TWTY_UINT16, entry.first));
            }
        }
        if (!writeContainer(list, data)) {
            return fail(TWCC_LOWMEMORY);
        }
        r.answer = formatContainer(list);
        return r;
    }

    const Capability& script = scripted->second;
    Container& now = m_caps[cap.Cap];
    const auto found = script.answers.find(MSG);
    const Answer* answer = found != script.answers.end() ? &found->second : nullptr;
    if (answer != nullptr && answer->kind == Answer::Kind::Fail) {
        r.rc = answer->rc;
        r.cc = answer->cc;
        return r;
    }

    Container reply;
    switch (MSG) {
    case MSG_SET: {
        if (answer != nullptr && answer->kind == Answer::Kind::Ignore) {
            return r;
        }
        if (answer != nullptr && answer->kind == Answer::Kind::Store) {
            Container value;
            value.itemType = now.itemType;
            value.items.push_back(answer->value);
            applySet(now, value, true);
            r.rc = answer->rc;
            return r;
        }
        const TW_UINT16 cc = applySet(now, sent, false);
        return cc == TWCC_SUCCESS ? r : fail(cc);
    }
    case MSG_QUERYSUPPORT:
        reply.conType = TWON_ONEVALUE;
        reply.itemType = TWTY_INT32;
        reply.items.push_back(itemFromU32(TWTY_INT32, TWQC_GET | TWQC_SET | TWQC_GETDEFAULT |
                                                          TWQC_GETCURRENT | TWQC_RESET));
        break;
    case MSG_RESET:
        now = script.initial;
        reply = now;
        break;
    case MSG_GET:
        reply = now;
        break;
    default:
        reply = valueOf(now, MSG == MSG_GETDEFAULT, script.initial);
        break;
    }
    if (answer != nullptr && answer->kind == Answer::Kind::Replace) {
        reply = answer->container;
    }
    if (!writeContainer(reply, data)) {
        return fail(TWCC_LOWMEMORY);
    }
    r.answer = formatContainer(reply);
    return r;
}

Result VirtualSource::userInterface(TW_UINT16 MSG, pTW_USERINTERFACE data) {
    Result r;
    if (data != nullptr) {
        TW_USERINTERFACE ui;
        std::memcpy(&ui, data, sizeof ui);
        r.request =
            "ShowUI=" + std::to_string(ui.ShowUI) + " ModalUI=" + std::to_string(ui.ModalUI);
    }
    auto fail = [&r](TW_UINT16 cc) {
        r.rc = TWRC_FAILURE;
        r.cc = cc;
        return r;
    };
    switch (MSG) {
    case MSG_ENABLEDS:
    case MSG_ENABLEDSUIONLY: {
        if (data == nullptr) {
            return fail(TWCC_BADVALUE);
        }
        if (m_state != State::Open) {
            return fail(TWCC_SEQERROR);
        }
        const Answer& enable = m_script->enable;
        if (enable.kind == Answer::Kind::Fail) {
            r.rc = enable.rc;
            r.cc = enable.cc;
            return r;
        }
        m_state = State::Enabled;
        if (MSG == MSG_ENABLEDSUIONLY) {
            return r;
        }
        if (!m_script->batches.empty()) {
            m_batch = m_script->batches[std::min(m_batchCounter, m_script->batches.size() - 1)];
        } else {
            m_batch.clear();
        }
        ++m_batchCounter;
        m_position = 0;
        m_failedAttempts = 0;
        if (m_script->closeRequest == Script::CloseRequest::OnEnable) {
            if (m_script->xferReady == Script::XferReady::AfterEnable) {
                m_deferred.push_back(MSG_CLOSEDSREQ);
            } else {
                notify(MSG_CLOSEDSREQ);
            }
        } else if (!m_batch.empty()) {
            signalXferReady();
        } else {
            batchDone();
        }
        return r;
    }
    case MSG_DISABLEDS:
        if (m_state != State::Enabled) {
            return fail(TWCC_SEQERROR);
        }
        m_state = State::Open;
        return r;
    default:
        return fail(TWCC_BADPROTOCOL);
    }
}

Result VirtualSource::pendingXfers(TW_UINT16 MSG, pTW_PENDINGXFERS data) {
    if (data == nullptr) {
        return failure(TWCC_BADVALUE);
    }
    Result r;
    auto report = [&](TW_UINT16 count) {
        std::memcpy(&data->Count, &count, sizeof count);
        r.answer = "count=" + (count == 0xFFFF ? std::string("-1") : std::to_string(count));
        return r;
    };
    switch (MSG) {
    case MSG_GET:
        return report(m_state == State::Ready || m_state == State::Transferring ? m_pending : 0);
    case MSG_ENDXFER: {
        if (m_state != State::Ready && m_state != State::Transferring) {
            return failure(TWCC_SEQERROR);
        }
        m_memoryImage.reset();
        const ImageSpec* done = m_position < m_batch.size() ? &m_batch[m_position] : nullptr;
        if (done != nullptr) {
            ++m_position;
        }
        m_failedAttempts = 0;
        const TW_UINT16 left = static_cast<TW_UINT16>(m_batch.size() - m_position);
        m_pending = done != nullptr && done->count ? *done->count : left;
        report(m_pending);
        if (m_pending != 0) {
            m_state = State::Ready;
        } else {
            m_state = State::Enabled;
            if (left > 0) {
                signalXferReady();
            } else {
                batchDone();
            }
        }
        return r;
    }
    case MSG_RESET:
        if (m_state != State::Ready) {
            return failure(TWCC_SEQERROR);
        }
        m_position = m_batch.size();
        m_pending = 0;
        m_memoryImage.reset();
        m_state = State::Enabled;
        report(0);
        batchDone();
        return r;
    case MSG_STOPFEEDER:
        if (m_state != State::Ready) {
            return failure(TWCC_SEQERROR);
        }
        if (m_position + 1 < m_batch.size()) {
            m_batch.resize(m_position + 1);
        }
        m_pending = static_cast<TW_UINT16>(m_batch.size() - m_position);
        return report(m_pending);
    default:
        return failure(TWCC_BADPROTOCOL);
    }
}

// The current ICAP_XFERMECH; native when the script offers no choice.
TW_UINT16 VirtualSource::xferMech() {
    const auto mechanism = m_caps.find(ICAP_XFERMECH);
    if (mechanism == m_caps.end() || mechanism->second.conType == TWON_ARRAY ||
        (mechanism->second.conType != TWON_RANGE && mechanism->second.items.empty())) {
        return TWSX_NATIVE;
    }
    const Container value = valueOf(mechanism->second, false, mechanism->second);
    return static_cast<TW_UINT16>(itemToU32(value.items.at(0)));
}

bool VirtualSource::vanilla() {
    const auto flavor = m_caps.find(ICAP_PIXELFLAVOR);
    if (flavor == m_caps.end() || flavor->second.conType == TWON_ARRAY) {
        return false;
    }
    const Container value = valueOf(flavor->second, false, flavor->second);
    return itemToU32(value.items.at(0)) == TWPF_VANILLA;
}

RasterImage VirtualSource::raster(const ImageSpec& spec) {
    RasterImage image;
    image.width = spec.width;
    image.height = spec.height;
    image.bitsPerPixel = spec.bitsPerPixel();
    image.vanilla = vanilla();
    image.xResolution = spec.xResolution;
    image.yResolution = spec.yResolution;
    if (spec.hasRows) {
        image.rows = spec.rows;
    } else {
        paintPattern(image, spec.pattern);
    }
    return image;
}

Result VirtualSource::imageInfo(pTW_IMAGEINFO data) {
    if (data == nullptr) {
        return failure(TWCC_BADVALUE);
    }
    if ((m_state != State::Ready && m_state != State::Transferring) ||
        m_position >= m_batch.size()) {
        return failure(TWCC_SEQERROR);
    }
    const ImageSpec& spec = m_batch[m_position];
    if (spec.imageInfo.kind == Answer::Kind::Fail) {
        Result r;
        r.rc = spec.imageInfo.rc;
        r.cc = spec.imageInfo.cc;
        return r;
    }
    TW_IMAGEINFO info{};
    info.XResolution = twain::toFix32(spec.xResolution);
    info.YResolution = twain::toFix32(spec.yResolution);
    info.ImageWidth = spec.infoWidth.value_or(spec.width);
    info.ImageLength = spec.infoHeight.value_or(spec.height);
    const int bpp = spec.bitsPerPixel();
    datasource::setSampleLayout(info, bpp);
    info.Planar = spec.planar ? 1 : 0;
    info.PixelType = spec.infoPixelType.value_or(static_cast<TW_INT16>(spec.pixelType));
    info.Compression = spec.compression;
    std::memcpy(data, &info, sizeof info);
    Result r;
    r.answer =
        "width=" + std::to_string(info.ImageWidth) + " height=" + std::to_string(info.ImageLength) +
        " bpp=" + std::to_string(info.BitsPerPixel) +
        " pixeltype=" + std::to_string(info.PixelType) + " planar=" + std::to_string(info.Planar) +
        " compression=" + std::to_string(info.Compression);
    return r;
}

std::string formatFrame(const TW_FRAME& frame) {
    std::uint8_t bytes[sizeof(TW_FRAME)];
    std::memcpy(bytes, &frame, sizeof frame);
    return "frame=" + formatItem(TWTY_FRAME, bytes);
}

Result VirtualSource::imageLayout(TW_UINT16 MSG, pTW_IMAGELAYOUT data) {
    if (data == nullptr) {
        return failure(TWCC_BADVALUE);
    }
    Result r;
    TW_IMAGELAYOUT layout;
    std::memcpy(&layout, data, sizeof layout);
    if (MSG == MSG_SET) {
        r.request = formatFrame(layout.Frame);
    }
    const auto found = m_script->layoutAnswers.find(MSG);
    const Answer* answer = found != m_script->layoutAnswers.end() ? &found->second : nullptr;
    if ((MSG == MSG_SET || MSG == MSG_RESET) && m_state != State::Open) {
        r.rc = TWRC_FAILURE;
        r.cc = TWCC_SEQERROR;
        return r;
    }
    if (answer != nullptr && answer->kind == Answer::Kind::Fail) {
        r.rc = answer->rc;
        r.cc = answer->cc;
        return r;
    }
    switch (MSG) {
    case MSG_SET:
        if (answer == nullptr || answer->kind != Answer::Kind::Ignore) {
            m_frame = layout.Frame;
        }
        return r;
    case MSG_RESET:
        m_frame = m_script->frame;
        [[fallthrough]];
    case MSG_GET:
    case MSG_GETCURRENT:
    case MSG_GETDEFAULT: {
        TW_IMAGELAYOUT out{};
        out.Frame = MSG == MSG_GETDEFAULT ? m_script->frame : m_frame;
        out.DocumentNumber = 1;
        out.PageNumber = static_cast<TW_UINT32>(m_position + 1);
        out.FrameNumber = 1;
        std::memcpy(data, &out, sizeof out);
        r.answer = formatFrame(out.Frame);
        return r;
    }
    default:
        r.rc = TWRC_FAILURE;
        r.cc = TWCC_BADPROTOCOL;
        return r;
    }
}

Result VirtualSource::setupFileXfer(TW_UINT16 MSG, pTW_SETUPFILEXFER data) {
    if (data == nullptr) {
        return failure(TWCC_BADVALUE);
    }
    Result r;
    auto describe = [](const TW_SETUPFILEXFER& setup) {
        std::string file(setup.FileName, strnlen(setup.FileName, sizeof(TW_STR255)));
        return "file=\"" + file + "\" format=" + name(Kind::TWFF, setup.Format);
    };
    switch (MSG) {
    case MSG_GET:
    case MSG_GETDEFAULT:
        std::memcpy(data, &m_setup, sizeof m_setup);
        r.answer = describe(m_setup);
        return r;
    case MSG_SET: {
        TW_SETUPFILEXFER setup;
        std::memcpy(&setup, data, sizeof setup);
        setup.FileName[sizeof(TW_STR255) - 1] = '\0';
        r.request = describe(setup);
        if (m_state == State::Transferring) {
            r.rc = TWRC_FAILURE;
            r.cc = TWCC_SEQERROR;
        } else if (setup.Format != TWFF_BMP && setup.Format != TWFF_TIFF) {
            r.rc = TWRC_FAILURE;
            r.cc = TWCC_BADVALUE;
        } else {
            m_setup = setup;
        }
        return r;
    }
    default:
        return failure(TWCC_BADPROTOCOL);
    }
}

// The checks every transfer of a new image starts with; TWRC_SUCCESS when
// the image may be delivered.
Result VirtualSource::transferAllowed(bool needsData, TW_MEMREF data) {
    if (m_state != State::Ready || m_position >= m_batch.size()) {
        return failure(TWCC_SEQERROR);
    }
    if (needsData && data == nullptr) {
        return failure(TWCC_BADVALUE);
    }
    const ImageSpec& spec = m_batch[m_position];
    if (m_failedAttempts < spec.failures) {
        ++m_failedAttempts;
        return failure(spec.failCondition);
    }
    Result r;
    if (spec.cancel) {
        m_state = State::Transferring;
        r.rc = TWRC_CANCEL;
    }
    return r;
}

Result VirtualSource::memoryTransfer(pTW_IMAGEMEMXFER data) {
    // Only the negotiated mechanism may take the image; anything else would
    // leave state 6 behind the application's back.
    if (xferMech() != TWSX_MEMORY) {
        return failure(TWCC_SEQERROR);
    }
    if (m_state == State::Ready) {
        if (data == nullptr) {
            return failure(TWCC_BADVALUE);
        }
        TW_MEMORY memory;
        std::memcpy(&memory, &data->Memory, sizeof memory);
        if (memory.TheMem == nullptr || memory.Length == 0) {
            return failure(TWCC_BADVALUE);
        }
        Result allowed = transferAllowed(true, data);
        if (allowed.rc != TWRC_SUCCESS) {
            return allowed;
        }
        m_memoryImage = std::make_unique<RasterImage>(raster(m_batch[m_position]));
        m_memoryRow = 0;
        m_state = State::Transferring;
    } else if (m_state != State::Transferring || !m_memoryImage ||
               m_memoryRow >= m_memoryImage->height) {
        return failure(TWCC_SEQERROR);
    } else if (data == nullptr) {
        return failure(TWCC_BADVALUE);
    }
    const RasterImage& image = *m_memoryImage;
    const int first = m_memoryRow;
    Result r;
    r.rc = datasource::fillMemoryStrip(m_entry, image.rows, image.rowBytes(), image.width,
                                       image.height, m_memoryRow, data, &r.cc);
    if (r.rc != TWRC_FAILURE) {
        r.answer = "rows=" + std::to_string(first) + "+" + std::to_string(m_memoryRow - first);
    }
    return r;
}

Result VirtualSource::transfer(bool toFile, TW_MEMREF data) {
    Result r = transferAllowed(!toFile, data);
    if (r.rc != TWRC_SUCCESS) {
        return r;
    }
    const ImageSpec& spec = m_batch[m_position];
    const RasterImage image = raster(spec);
    if (toFile) {
        const std::string file(m_setup.FileName, strnlen(m_setup.FileName, sizeof(TW_STR255)));
        const std::vector<std::uint8_t> bytes =
            m_setup.Format == TWFF_TIFF ? encodeTiff(image) : encodeBmpFile(image);
        if (!datasource::writeFile(file, bytes)) {
            return failure(TWCC_FILEWRITEERROR);
        }
        r.answer = "file=\"" + file + "\"";
    } else {
        std::string format = spec.nativeFormat.empty() ? m_script->nativeFormat : spec.nativeFormat;
        if (format.empty()) {
            format = datasource::wantsTiffNative(m_app) ? "tiff" : "dib";
        }
        const std::vector<std::uint8_t> bytes =
            format == "tiff" ? encodeTiff(image) : encodeDib(image);
        TW_HANDLE handle = datasource::copyToHandle(m_entry, bytes);
        if (handle == nullptr) {
            return failure(TWCC_LOWMEMORY);
        }
        std::memcpy(data, &handle, sizeof handle);
        r.answer = format + " bytes=" + std::to_string(bytes.size());
    }
    m_state = State::Transferring;
    r.rc = TWRC_XFERDONE;
    return r;
}

} // namespace
} // namespace leafrun::virtualsource

using leafrun::virtualsource::source;

LEAFRUN_DS_EXPORTS(source)
