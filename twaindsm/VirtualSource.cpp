/*
 * Plays a parsed script as a TWAIN data source: scripted capabilities, image batches and failures
 * stand in for a scanner. Each triplet comes in through entry, which waits for the notifier
 * thread, loads the script if needed, lets the base class dispatch to the overrides here, and logs
 * the outcome. Enabling picks a batch, and a position in it then moves forward as transfers end,
 * driving the state and the pending count. Messages to the application go out at once from inside
 * the call, or are queued for a thread that entry starts once dispatch is done. A manager that
 * knows several sources must enumerate them before it selects one, because enumeration is what
 * loads the script.
 */
#include "twaindsm/VirtualSource.h"

#include "twaindsm/LeafrunDataSource.h"
#include "twaindsm/VirtualScript.h"
#include "twaindsm/core/DataSource.h"
#include "twaindsm/core/DataSourceShared.h"
#include "twaindsm/core/TwainNames.h"
#include "twaindsm/core/VirtualImages.h"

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

using datasource::State;
using twainnames::Kind;
using twainnames::name;

// The base class holds the state, pending count, entry point and the request and answer texts;
// this class holds the script and the progress through it. The overrides change that shared state
// directly, so the order of their assignments matters.
class VirtualSource final : public datasource::DataSource {
public:
    VirtualSource() = default;
    ~VirtualSource() override { joinNotifier(); }

    TW_UINT32 sourceCount();
    TW_UINT16 sourceIdentity(TW_UINT32 index, pTW_IDENTITY identity);
    TW_UINT16 selectSource(TW_UINT32 index);
    TW_UINT16 entry(pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                    TW_MEMREF pData);

private:
    TW_UINT16 closedIdentity(TW_IDENTITY& out) override;
    TW_UINT16 openSource(const TW_IDENTITY& requested) override;
    void closeSource() override;
    TW_UINT16 capability(TW_UINT16 MSG, const TW_CAPABILITY& cap, pTW_CAPABILITY data) override;
    TW_UINT16 resetAll() override;
    TW_UINT16 enable(const TW_USERINTERFACE& ui, bool uiOnly) override;
    TW_UINT16 endTransfer(TW_UINT16& count) override;
    TW_UINT16 resetTransfers(TW_UINT16& count) override;
    TW_UINT16 stopFeeder(TW_UINT16& count) override;
    TW_UINT16 describeImage(TW_IMAGEINFO& info) override;
    std::optional<TW_UINT16> layoutOverride(TW_UINT16 MSG) override;
    TW_UINT16 setFrame(const TW_FRAME& frame) override;
    void resetFrame() override { m_frame = m_script->frame; }
    TW_FRAME frame(bool wantDefault) override { return wantDefault ? m_script->frame : m_frame; }
    // Pages count from 1, so the image at position 0 is page 1.
    TW_UINT32 pageNumber() const override { return static_cast<TW_UINT32>(m_position + 1); }
    TW_UINT16 takeImage(RasterImage& image) override;
    TW_UINT16 xferMech() override;
    std::string nativeFormat() override;

    void ensureScript();
    bool writeContainer(const Container& c, pTW_CAPABILITY target) {
        return datasource::writeContainer(m_entry, c, target);
    }
    RasterImage raster(const ImageSpec& spec);
    bool vanilla();
    void signalXferReady();
    void batchDone();
    void send(TW_UINT16 MSG);
    void writeLog(const std::string& line);
    void joinNotifier();

    // Lines can come from the notifier thread and from a calling thread at once; the lock keeps
    // each append whole.
    std::mutex m_logMutex;
    // Path and text of the last script parsed, compared on the next enumeration to tell an
    // unchanged script from a new one.
    std::string m_loadedPath;
    std::string m_loadedText;
    std::unique_ptr<Script> m_script;
    // Enables since the script was loaded. Closing and reopening the source doesn't reset it, so a
    // new session goes on with the next batch.
    std::size_t m_batchCounter = 0;
    TW_UINT32 m_selected = 0;
    bool m_selectedByManager = false; // Leafrun's manager chose m_selected

    // Live capability values, changed by MSG_SET and MSG_RESET. The script's own containers stay
    // as the defaults.
    std::map<TW_UINT16, Container> m_caps;
    TW_FRAME m_frame{};
    std::vector<ImageSpec> m_batch;
    // Index of the current image in m_batch; equal to the batch size once nothing is left.
    std::size_t m_position = 0;
    int m_failedAttempts = 0;
    std::vector<TW_UINT16> m_deferred; // sent from a thread after the call returns
    std::thread m_notifier;
};

// Never destroyed (and the library is linked -z nodelete): no destructor may
// join the notifier thread while a manager's dlclose holds the loader lock.
// The notifier is joined at the start of every call instead.
VirtualSource& source() {
    static VirtualSource* instance = new VirtualSource;
    return *instance;
}

// The variable wins as soon as it is set, even to an empty value, which turns logging off although
// the script names a path.
std::string logPathFor(const Script& script) {
    const char* variable = std::getenv(kLogVariable);
    return variable != nullptr ? std::string(variable) : script.logPath;
}

// Loads the script as a side effect of counting. While a source is open the loaded script stays as
// it is, since the session's capabilities and batches come from it.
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
    // An unchanged script keeps its batch counter and log, so enumerating again between sessions
    // doesn't restart the batches.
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
        // Opening with trunc is enough to empty the log; the stream closes at the end of the
        // block, before any line is appended.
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

// Allowed only while closed. The choice outranks the name lookup in openSource and lasts until
// closeSource clears it.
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
    // Also reached when sourceCount found no usable file and dropped the script, so code past this
    // point can use m_script without a null check.
    if (!m_script) {
        // No script: one source with the default identity and no pages.
        m_script = std::make_unique<Script>(parseScript("{}"));
        // With the path cleared, the next sourceCount can't mistake this fallback for the script
        // file's contents.
        m_loadedPath.clear();
    }
}

// Opens and closes the file for each line, so a reader sees every line as soon as it is written.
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

// Must run before m_notifier is assigned again: assigning to a std::thread that is still joinable
// ends the process. A thread never started or already joined is skipped.
void VirtualSource::joinNotifier() {
    if (m_notifier.joinable()) {
        m_notifier.join();
    }
}

void VirtualSource::send(TW_UINT16 MSG) {
    if (!m_hasEntry || m_entry.DSM_Entry == nullptr) {
        return;
    }
    // notify runs while the line is being built, so the log entry comes after the application's
    // answer and after any triplets it sent from its callback.
    writeLog("NOTIFY " + name(Kind::MSG, MSG) + " -> " + name(Kind::TWRC, notify(MSG)));
}

// With Never the state stays Enabled and the pending count isn't touched, so the application waits
// for a message that doesn't come.
void VirtualSource::signalXferReady() {
    if (m_script->xferReady == Script::XferReady::Never) {
        return;
    }
    // State and count are set before the message is sent, because the application may ask for the
    // image from inside its callback. With three images and position 1, the count is 2.
    m_state = State::Ready;
    m_pending = static_cast<TW_UINT16>(m_batch.size() - m_position);
    if (m_script->xferReady == Script::XferReady::DuringEnable) {
        send(MSG_XFERREADY);
    } else {
        m_deferred.push_back(MSG_XFERREADY);
    }
}

// Follows the route of MSG_XFERREADY: deferred to the thread under AfterEnable, otherwise sent
// inside the current call.
void VirtualSource::batchDone() {
    if (m_script->closeRequest != Script::CloseRequest::AfterBatch) {
        return;
    }
    if (m_script->xferReady == Script::XferReady::AfterEnable) {
        m_deferred.push_back(MSG_CLOSEDSREQ);
    } else {
        send(MSG_CLOSEDSREQ);
    }
}

TW_UINT16 VirtualSource::entry(pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                               TW_MEMREF pData) {
    joinNotifier();
    // An identity request to a closed source reads the script again, which lets a standard manager
    // pick up an edited file. Other triplets reuse the loaded script.
    if (!m_script || (DG == DG_CONTROL && DAT == DAT_IDENTITY && m_state == State::Closed)) {
        ensureScript();
    }
    // The handlers fill these texts during dispatch; clearing them keeps one triplet's details out
    // of the next one's line.
    m_request.clear();
    m_answer.clear();
    const TW_UINT16 rc = dispatch(pOrigin, DG, DAT, MSG, pData);
    // Polled for every event the application sees: not worth a log line.
    if (!(DG == DG_CONTROL && DAT == DAT_EVENT)) {
        std::string line =
            name(Kind::DG, DG) + " " + name(Kind::DAT, DAT) + " " + name(Kind::MSG, MSG);
        if (!m_request.empty()) {
            line += " " + m_request;
        }
        line += " -> " + name(Kind::TWRC, rc);
        if (rc == TWRC_FAILURE) {
            line += " " + name(Kind::TWCC, m_condition);
        } else if (!m_answer.empty()) {
            line += " " + m_answer;
        }
        writeLog(line);
    }
    if (!m_deferred.empty()) {
        // The swap empties the queue before the thread starts, and the thread works on its own
        // copy, so later calls can queue new messages. The join at the top of this method makes
        // the assignment to m_notifier valid.
        std::vector<TW_UINT16> messages;
        messages.swap(m_deferred);
        m_notifier = std::thread([this, messages] {
            for (TW_UINT16 message : messages) {
                send(message);
            }
        });
    }
    return rc;
}

// Falls back to the first source when the manager chose none; a script with an empty source list
// fails.
TW_UINT16 VirtualSource::closedIdentity(TW_IDENTITY& out) {
    if (m_selectedByManager && m_selected < m_script->sources.size()) {
        out = m_script->sources[m_selected];
    } else if (!m_script->sources.empty()) {
        out = m_script->sources.front();
    } else {
        return fail(TWCC_BUMMER);
    }
    return TWRC_SUCCESS;
}

TW_UINT16 VirtualSource::openSource(const TW_IDENTITY& requested) {
    if (m_script->open.kind == Answer::Kind::Fail) {
        return answer(m_script->open.rc, m_script->open.cc);
    }
    // For sources named A, B, B, a request for B opens index 1. A name that matches nothing leaves
    // index 0, so the first source opens instead of an error.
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
    // With an empty source list no index is valid, and the source takes on the identity it was
    // asked for.
    m_self = m_selected < m_script->sources.size() ? m_script->sources[m_selected] : requested;
    m_caps.clear();
    for (const auto& [id, cap] : m_script->capabilities) {
        m_caps[id] = cap.initial;
    }
    m_frame = m_script->frame;
    std::memset(&m_setup, 0, sizeof m_setup);
    // Copies at most one byte less than the field holds; the memset above has already put the
    // terminating zero in the last byte.
    std::strncpy(m_setup.FileName, m_script->fileName.c_str(), sizeof(TW_STR255) - 1);
    m_setup.Format = m_script->fileFormat;
    m_setup.VRefNum = static_cast<TW_INT16>(TWON_DONTCARE16);
    m_batch.clear();
    m_position = 0;
    return TWRC_SUCCESS;
}

void VirtualSource::closeSource() {
    m_selectedByManager = false;
}

TW_UINT16 VirtualSource::resetAll() {
    for (auto& [id, container] : m_caps) {
        // at finds every id, because m_caps gets its keys only from the script's capabilities.
        container = m_script->capabilities.at(id).initial;
    }
    return TWRC_SUCCESS;
}

// Checks run in a fixed order: message, state, container sent, script entry, then override. A
// scripted failure for MSG_SET is therefore seen only in the Open state and with a readable
// container.
TW_UINT16 VirtualSource::capability(TW_UINT16 MSG, const TW_CAPABILITY& cap, pTW_CAPABILITY data) {
    m_request = name(Kind::CAP, cap.Cap);
    const bool changes = MSG == MSG_SET || MSG == MSG_RESET;
    const bool reads =
        MSG == MSG_GET || MSG == MSG_GETCURRENT || MSG == MSG_GETDEFAULT || MSG == MSG_QUERYSUPPORT;
    if (!changes && !reads) {
        return fail(TWCC_BADPROTOCOL);
    }
    if (changes && m_state != State::Open) {
        return fail(TWCC_SEQERROR);
    }
    Container sent;
    if (MSG == MSG_SET) {
        if (!datasource::readContainer(m_entry, cap, sent)) {
            return fail(TWCC_BADVALUE);
        }
        // Noted before the value is judged, so the log shows what was sent even when the set is
        // refused.
        m_request += " " + formatContainer(sent);
    }
    const auto scripted = m_script->capabilities.find(cap.Cap);
    // The list of supported capabilities is built here when the script doesn't give one: itself
    // first, then the scripted ids in ascending order, as the map keeps them. It is read-only,
    // hence only TWQC_GET.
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
        m_answer = formatContainer(list);
        return TWRC_SUCCESS;
    }

    const Capability& script = scripted->second;
    // A reference into the live set, so what applySet or MSG_RESET does to it lasts until the
    // source is opened again.
    Container& now = m_caps[cap.Cap];
    const auto found = script.answers.find(MSG);
    const Answer* answer = found != script.answers.end() ? &found->second : nullptr;
    if (answer != nullptr && answer->kind == Answer::Kind::Fail) {
        return this->answer(answer->rc, answer->cc);
    }

    Container reply;
    switch (MSG) {
    case MSG_SET: {
        if (answer != nullptr && answer->kind == Answer::Kind::Ignore) {
            return TWRC_SUCCESS;
        }
        // The container sent is logged but otherwise dropped; the scripted value takes its place,
        // typed like the current container, and the scripted rc is the answer.
        if (answer != nullptr && answer->kind == Answer::Kind::Store) {
            Container value;
            value.itemType = now.itemType;
            value.items.push_back(answer->value);
            applySet(now, value, true);
            return this->answer(answer->rc, TWCC_SUCCESS);
        }
        const TW_UINT16 cc = applySet(now, sent, false);
        return cc == TWCC_SUCCESS ? TWRC_SUCCESS : fail(cc);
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
        // Serves MSG_GETCURRENT and MSG_GETDEFAULT; the flag tells them apart.
        reply = valueOf(now, MSG == MSG_GETDEFAULT, script.initial);
        break;
    }
    // Changes the reply alone. A replaced MSG_RESET has still restored the live container by now,
    // and a replaced get leaves it as it was.
    if (answer != nullptr && answer->kind == Answer::Kind::Replace) {
        reply = answer->container;
    }
    if (!writeContainer(reply, data)) {
        return fail(TWCC_LOWMEMORY);
    }
    m_answer = formatContainer(reply);
    return TWRC_SUCCESS;
}

// A scripted failure returns before the state or the batch counter changes, so the next enable
// plays the same batch. Showing only the dialog doesn't use up a batch either.
TW_UINT16 VirtualSource::enable(const TW_USERINTERFACE& /*ui*/, bool uiOnly) {
    const Answer& enable = m_script->enable;
    if (enable.kind == Answer::Kind::Fail) {
        return answer(enable.rc, enable.cc);
    }
    m_state = State::Enabled;
    if (uiOnly) {
        return TWRC_SUCCESS;
    }
    if (!m_script->batches.empty()) {
        // With two batches, successive enables play 0, 1, 1 and so on. The batch is copied because
        // stopFeeder may shorten it.
        m_batch = m_script->batches[std::min(m_batchCounter, m_script->batches.size() - 1)];
    } else {
        m_batch.clear();
    }
    ++m_batchCounter;
    m_position = 0;
    m_failedAttempts = 0;
    // The close request replaces MSG_XFERREADY, but the batch already counts as played.
    if (m_script->closeRequest == Script::CloseRequest::OnEnable) {
        if (m_script->xferReady == Script::XferReady::AfterEnable) {
            m_deferred.push_back(MSG_CLOSEDSREQ);
        } else {
            send(MSG_CLOSEDSREQ);
        }
    } else if (!m_batch.empty()) {
        signalXferReady();
    } else {
        batchDone();
    }
    return TWRC_SUCCESS;
}

// After the first of three images, position is 1 and the count 2, so the state is Ready. If that
// image scripts a count of 0, the state drops to Enabled and signalXferReady raises it again with
// 2 pending.
TW_UINT16 VirtualSource::endTransfer(TW_UINT16& count) {
    const ImageSpec* done = m_position < m_batch.size() ? &m_batch[m_position] : nullptr;
    if (done != nullptr) {
        ++m_position;
    }
    m_failedAttempts = 0;
    const TW_UINT16 left = static_cast<TW_UINT16>(m_batch.size() - m_position);
    m_pending = done != nullptr && done->count ? *done->count : left;
    // Taken before signalXferReady overwrites m_pending, so the application gets the scripted 0
    // and not the real remainder.
    count = m_pending;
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
    return TWRC_SUCCESS;
}

TW_UINT16 VirtualSource::resetTransfers(TW_UINT16& count) {
    // Moving to the end discards the remaining images; describeImage and takeImage then answer a
    // sequence error until the next enable.
    m_position = m_batch.size();
    m_pending = 0;
    m_state = State::Enabled;
    count = 0;
    batchDone();
    return TWRC_SUCCESS;
}

// Keeps the current image and drops those after it: with five images at position 1 the batch
// shrinks to two and the count is 1. The state doesn't change.
TW_UINT16 VirtualSource::stopFeeder(TW_UINT16& count) {
    if (m_position + 1 < m_batch.size()) {
        m_batch.resize(m_position + 1);
    }
    m_pending = static_cast<TW_UINT16>(m_batch.size() - m_position);
    count = m_pending;
    return TWRC_SUCCESS;
}

// The current ICAP_XFERMECH; native when the script offers no choice.
TW_UINT16 VirtualSource::xferMech() {
    const auto mechanism = m_caps.find(ICAP_XFERMECH);
    // An array has no current value to choose, and a list without items has nothing to read. A
    // range is let through even when items is empty.
    if (mechanism == m_caps.end() || mechanism->second.conType == TWON_ARRAY ||
        (mechanism->second.conType != TWON_RANGE && mechanism->second.items.empty())) {
        return TWSX_NATIVE;
    }
    const Container value = valueOf(mechanism->second, false, mechanism->second);
    return static_cast<TW_UINT16>(itemToU32(value.items.at(0)));
}

// A script without ICAP_PIXELFLAVOR, or with an array for it, counts as not vanilla.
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
        // The pattern is painted from the image alone, so size, depth and flavor must be filled in
        // before this call.
        paintPattern(image, spec.pattern);
    }
    return image;
}

TW_UINT16 VirtualSource::describeImage(TW_IMAGEINFO& info) {
    if (m_position >= m_batch.size()) {
        return fail(TWCC_SEQERROR);
    }
    const ImageSpec& spec = m_batch[m_position];
    if (spec.imageInfo.kind == Answer::Kind::Fail) {
        return answer(spec.imageInfo.rc, spec.imageInfo.cc);
    }
    info.XResolution = twain::toFix32(spec.xResolution);
    info.YResolution = twain::toFix32(spec.yResolution);
    info.ImageWidth = spec.infoWidth.value_or(spec.width);
    info.ImageLength = spec.infoHeight.value_or(spec.height);
    // Uses the real pixel type even when infoPixelType reports another, so a script can make the
    // two disagree.
    datasource::setSampleLayout(info, spec.bitsPerPixel());
    info.Planar = spec.planar ? 1 : 0;
    info.PixelType = spec.infoPixelType.value_or(static_cast<TW_INT16>(spec.pixelType));
    info.Compression = spec.compression;
    return TWRC_SUCCESS;
}

// An empty result means the normal handling goes on. Only failures are dealt with here; an ignored
// set is left to setFrame.
std::optional<TW_UINT16> VirtualSource::layoutOverride(TW_UINT16 MSG) {
    const auto found = m_script->layoutAnswers.find(MSG);
    if (found != m_script->layoutAnswers.end() && found->second.kind == Answer::Kind::Fail) {
        return answer(found->second.rc, found->second.cc);
    }
    return std::nullopt;
}

TW_UINT16 VirtualSource::setFrame(const TW_FRAME& frame) {
    const auto found = m_script->layoutAnswers.find(MSG_SET);
    // An ignored set still answers success, and the application learns that the old frame stayed
    // only by reading it back.
    if (found == m_script->layoutAnswers.end() || found->second.kind != Answer::Kind::Ignore) {
        m_frame = frame;
    }
    return TWRC_SUCCESS;
}

// Every transfer of a new image starts here: the script may fail it a few
// times or cancel it.
TW_UINT16 VirtualSource::takeImage(RasterImage& image) {
    if (m_position >= m_batch.size()) {
        return fail(TWCC_SEQERROR);
    }
    const ImageSpec& spec = m_batch[m_position];
    // The position stays put, so a retry meets the same image. With failures at 2, the third call
    // gets past this check, and a scripted cancel takes effect only then.
    if (m_failedAttempts < spec.failures) {
        ++m_failedAttempts;
        return fail(spec.failCondition);
    }
    if (spec.cancel) {
        // A cancelled image still has to be ended: the position moves on in endTransfer, not here.
        m_state = State::Transferring;
        return TWRC_CANCEL;
    }
    image = raster(spec);
    return TWRC_SUCCESS;
}

// The image's own setting comes first, then the script's, then the base class's choice. Needs a
// current image, as it indexes the batch without a check.
std::string VirtualSource::nativeFormat() {
    const ImageSpec& spec = m_batch[m_position];
    const std::string format =
        spec.nativeFormat.empty() ? m_script->nativeFormat : spec.nativeFormat;
    return format.empty() ? DataSource::nativeFormat() : format;
}

} // namespace
} // namespace leafrun::virtualsource

using leafrun::virtualsource::source;

// The macro is handed the accessor and not an object, so the source is built the first time source
// is called.
LEAFRUN_DS_EXPORTS(source)
