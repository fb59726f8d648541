/*
 * Presents each SANE device as a TWAIN data source and runs its sessions from the listing to the
 * last page. sourceCount fills two parallel lists, and an index chosen by the manager or found by
 * product name leads openDevice to the device. enable or the dialog's Scan calls beginBatch;
 * ensureStarted then starts a page once for whichever of describeImage and takeImage comes first,
 * and endTransfer starts the next sheet or calls endBatch. m_state decides which of these calls
 * take effect, and m_batchError keeps a failure alive until openSource, beginBatch or
 * resetTransfers clears it.
 */
#include "twaindsm/sane/SaneSource.h"

#include "twaindsm/LeafrunDataSource.h"
#include "twaindsm/core/DataSourceShared.h"
#include "twaindsm/core/VirtualImages.h"
#include "twaindsm/sane/SaneBridge.h"
#include "twaindsm/sane/SaneDialog.h"

#include <sane/saneopts.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

namespace leafrun::sanesource {
namespace {

using twain::toFix32;

// Cuts the text to size - 1 bytes, so the last byte stays zero and the field is terminated. size
// must not be 0, because size - 1 would wrap around.
void copyText(char* target, std::size_t size, const std::string& text) {
    std::memset(target, 0, size);
    std::memcpy(target, text.data(), std::min(text.size(), size - 1));
}

// Never destroyed: at process exit the application may still hold the source
// open, and neither its dialog nor its device may be torn down after Qt is
// gone. The worker ends with the process and closes the device.
SaneSource& source() {
    static SaneSource* instance = new SaneSource;
    return *instance;
}

// ---------------------------------------------------------------- listing ---

// The identity every source of the bridge shares; the names tell them apart.
TW_IDENTITY bridgeIdentity(const std::string& manufacturer, const std::string& family,
                           const std::string& product) {
    TW_IDENTITY id{};
    id.Version.MajorNum = 1;
    id.Version.MinorNum = 0;
    id.Version.Language = TWLG_USA;
    id.Version.Country = TWCY_USA;
    copyText(id.Version.Info, sizeof id.Version.Info, "Leafrun SANE bridge");
    id.ProtocolMajor = TWON_PROTOCOLMAJOR;
    id.ProtocolMinor = TWON_PROTOCOLMINOR;
    id.SupportedGroups = DG_CONTROL | DG_IMAGE | DF_DS2;
    copyText(id.Manufacturer, sizeof id.Manufacturer, manufacturer);
    // The device name may be cut here, so openDevice takes the full name from m_devices instead.
    copyText(id.ProductFamily, sizeof id.ProductFamily, family);
    copyText(id.ProductName, sizeof id.ProductName, product);
    return id;
}

// What a manager that asks the library for one identity sees when SANE finds
// no device; opening it opens the first device found by then.
TW_IDENTITY familyIdentity() {
    return bridgeIdentity("SANE", kFamilyName, kFamilyName);
}

} // namespace

SaneSource::SaneSource() = default;
SaneSource::~SaneSource() = default;

TW_UINT32 SaneSource::sourceCount() {
    // The list stands still while a source is in use: m_selected is an index into it, and a new
    // listing would renumber the entries and call releaseSane under an open device.
    if (m_state != State::Closed) {
        return static_cast<TW_UINT32>(m_identities.size());
    }
    std::vector<DeviceInfo> devices;
    listDevices(devices);
    // Nothing of SANE stays up while no device is open (see SaneDevice.h).
    releaseSane();
    m_devices = devices;
    m_identities.clear();
    std::vector<std::string> bases;
    for (const DeviceInfo& d : m_devices) {
        std::string base = d.vendor.empty() ? d.model : d.vendor + " " + d.model;
        if (base.empty()) {
            base = d.name;
        }
        // Counted before this base is added: the first of three alike devices gets 0 and no
        // suffix, the second 1 and " (2)", the third 2 and " (3)".
        const long alike = std::count(bases.begin(), bases.end(), base);
        bases.push_back(base);
        std::string name = base;
        if (alike > 0) {
            const std::string suffix = " (" + std::to_string(alike + 1) + ")";
            // The base is shortened rather than the suffix, which has to survive to tell the
            // devices apart. TW_STR32 holds 34 bytes, 33 of them usable, so " (2)" leaves 29 for
            // the base.
            name = base.substr(0, sizeof(TW_STR32) - 1 - suffix.size()) + suffix;
        }
        m_identities.push_back(bridgeIdentity(d.vendor, d.name, name));
    }
    return static_cast<TW_UINT32>(m_identities.size());
}

TW_UINT16 SaneSource::sourceIdentity(TW_UINT32 index, pTW_IDENTITY identity) {
    if (index >= m_identities.size() || identity == nullptr) {
        return TWRC_FAILURE;
    }
    std::memcpy(identity, &m_identities[index], sizeof(TW_IDENTITY));
    return TWRC_SUCCESS;
}

// Only records the choice. The flag makes closedIdentity answer this entry without a new listing,
// and closeSource clears it, so a choice lasts for one session.
TW_UINT16 SaneSource::selectSource(TW_UINT32 index) {
    if (index >= m_identities.size() || m_state != State::Closed) {
        return TWRC_FAILURE;
    }
    m_selected = index;
    m_selectedByManager = true;
    return TWRC_SUCCESS;
}

std::optional<std::size_t> SaneSource::deviceNamed(const char* productName) const {
    // The manager's choice goes first because two long names can be equal once cut; a plain search
    // would then return the earlier device.
    if (m_selectedByManager && m_selected < m_identities.size() &&
        std::strcmp(m_identities[m_selected].ProductName, productName) == 0) {
        return m_selected;
    }
    for (std::size_t i = 0; i < m_identities.size(); ++i) {
        if (std::strcmp(m_identities[i].ProductName, productName) == 0) {
            return i;
        }
    }
    return std::nullopt;
}

// --------------------------------------------------------------- sessions ---

TW_UINT16 SaneSource::entry(pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                            TW_MEMREF pData) {
    // No exception may leave through the TWAIN entry point, whose caller knows only return codes.
    try {
        return dispatch(pOrigin, DG, DAT, MSG, pData);
    } catch (const std::bad_alloc&) {
        return fail(TWCC_LOWMEMORY);
    } catch (...) {
        return fail(TWCC_BUMMER);
    }
}

// Ends the batch's scanning but not the batch: m_batchError makes ensureStarted repeat the code
// for further transfers. An empty message leaves the driver text as it was, and stopping the
// device comes before the result is set by fail.
TW_UINT16 SaneSource::failBatch(TW_UINT16 cc, const SaneResult& r) {
    m_batchError = cc;
    if (!r.message.empty()) {
        m_driverText = r.message;
    }
    m_device->stop(idleTick());
    return fail(cc);
}

TW_UINT16 SaneSource::closedIdentity(TW_IDENTITY& out) {
    if (!m_selectedByManager) {
        // A standard manager's first call: offer the first device.
        sourceCount();
        m_selected = 0;
    }
    // m_selected can lie past the end when nothing was found, and then the family identity stands
    // in.
    out = m_selected < m_identities.size() ? m_identities[m_selected] : familyIdentity();
    return TWRC_SUCCESS;
}

TW_UINT16 SaneSource::openSource(const TW_IDENTITY& requested) {
    // The device is opened first, so a failure returns before any setting of the session is
    // touched. m_defaults is the snapshot of the options as the device had them on opening.
    const TW_UINT16 opened = openDevice(requested);
    if (opened != TWRC_SUCCESS) {
        return opened;
    }
    m_self = m_identities[m_selected];
    m_defaults = m_device->options();
    m_units = TWUN_INCHES;
    m_xferMech = TWSX_NATIVE;
    m_xferCount = -1;
    m_indicators = true;
    m_autoFeed = true;
    std::memset(&m_setup, 0, sizeof m_setup);
    // An empty TMPDIR counts as unset; otherwise the default file would land in the root folder.
    const char* tmp = std::getenv("TMPDIR");
    copyText(m_setup.FileName, sizeof m_setup.FileName,
             std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/leafrun-sane.bmp");
    m_setup.Format = TWFF_BMP;
    m_setup.VRefNum = static_cast<TW_INT16>(TWON_DONTCARE16);
    m_batchError.reset();
    return TWRC_SUCCESS;
}

void SaneSource::closeSource() {
    // The order matters: the dialog works on this source and its device, so it goes first, and the
    // device must be closed before SANE is released.
    closeDialog();
    m_device.reset();
    m_selectedByManager = false;
    // The manager may unload the library right after this call.
    releaseSane();
}

TW_UINT16 SaneSource::openDevice(const TW_IDENTITY& requested) {
    const bool anyDevice =
        requested.ProductName[0] == '\0' || std::strcmp(requested.ProductName, kFamilyName) == 0;
    // The known list is tried first, and a fresh listing is made only when the name is not in it.
    // "Any device" falls back to index 0 only after both lookups failed.
    std::optional<std::size_t> index = deviceNamed(requested.ProductName);
    if (!index) {
        // Loaded afresh by a standard manager, or the devices changed.
        sourceCount();
        index = deviceNamed(requested.ProductName);
    }
    if (!index && anyDevice && !m_identities.empty()) {
        index = 0;
    }
    if (!index || *index >= m_devices.size()) {
        return fail(TWCC_NODS);
    }
    m_selected = static_cast<TW_UINT32>(*index);
    SaneResult result;
    m_device = SaneDevice::open(m_devices[m_selected].name, result);
    if (!m_device) {
        releaseSane();
        // INVAL from an open means that SANE no longer knows the name, so it is reported as a
        // missing source and not as a bad value.
        return fail(result.status == SANE_STATUS_INVAL ? TWCC_NODS : conditionFor(result));
    }
    return TWRC_SUCCESS;
}

void SaneSource::closeDialog() {
    if (m_dialog) {
        m_dialog->close();
        m_dialog.reset();
    }
}

// Clears what the last batch left behind, then takes the count from the selected source. A feeder
// announces 0xFFFF when the application set no limit (-1), or its limit; any other source has
// exactly one page, whatever limit was set. The dialog hears of the batch last, when state and
// count are in place.
void SaneSource::beginBatch() {
    m_pagesDone = 0;
    m_stopFeeder = false;
    m_cancelled = false;
    m_batchError.reset();
    m_driverText.clear();
    const OptionInfo* o = option(SANE_NAME_SCAN_SOURCE);
    m_feederBatch = o != nullptr && isFeederSource(o->text);
    if (m_feederBatch) {
        m_pending = m_xferCount == -1 ? 0xFFFF : static_cast<TW_UINT16>(m_xferCount);
    } else {
        m_pending = 1;
    }
    m_state = State::Ready;
    if (m_dialog) {
        m_dialog->batchStarted();
    }
}

// Returns to Enabled, so another Scan can follow. m_batchError is left alone, which lets
// statusText still explain a failure after the batch has ended.
void SaneSource::endBatch() {
    m_memoryImage.reset();
    if (m_device) {
        m_device->stop(idleTick());
    }
    m_pending = 0;
    m_state = State::Enabled;
    if (m_dialog) {
        m_dialog->batchEnded();
    }
}

void SaneSource::scanRequested() {
    // A Scan request during a running batch is dropped, since beginBatch would reset the page
    // count under the transfer.
    if (m_state != State::Enabled) {
        return;
    }
    beginBatch();
    notify(MSG_XFERREADY);
}

void SaneSource::closeRequested() {
    if (m_state == State::Enabled) {
        notify(MSG_CLOSEDSREQ);
    }
}

TW_UINT16 SaneSource::enable(const TW_USERINTERFACE& ui, bool uiOnly) {
    m_showUI = ui.ShowUI != 0 || uiOnly;
    if (m_showUI) {
        if (!SourceDialog::available()) {
            // A source dialog needs a widget application.
            return fail(TWCC_OPERATIONERROR);
        }
        // Set before the dialog exists, because scanRequested and closeRequested do nothing in
        // other states.
        m_state = State::Enabled;
        m_dialog = std::make_unique<SourceDialog>(*this);
        m_dialog->show();
        return TWRC_SUCCESS;
    }
    m_state = State::Enabled;
    // The batch is made Ready before the notice goes out, as the application may ask for the image
    // straight from its handler.
    beginBatch();
    notify(MSG_XFERREADY);
    return TWRC_SUCCESS;
}

// Gives the device calls something to run while they wait. Without a widget application the
// function is empty. User input is held back, so no click can start a second operation inside this
// one; returning true means keep waiting.
WaitTick SaneSource::idleTick() {
    if (!SourceDialog::available()) {
        return {};
    }
    return [](std::uint64_t) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return true;
    };
}

// The text of a condition the device's driver caused; other conditions have
// no text of ours (the application has its own).
TW_UINT16 SaneSource::statusText(pTW_STATUSUTF8 data) {
    if (data == nullptr) {
        return fail(TWCC_BADVALUE);
    }
    TW_STATUS status;
    std::memcpy(&status, &data->Status, sizeof status);
    // The text belongs to one failure, so it is given only when the application asks about the
    // very code that failed the batch.
    const bool ours =
        !m_driverText.empty() && m_batchError && status.ConditionCode == *m_batchError;
    if (!ours || !m_hasEntry) {
        return fail(TWCC_BADPROTOCOL);
    }
    std::vector<std::uint8_t> bytes(m_driverText.begin(), m_driverText.end());
    // The terminator is part of the reported size: a text of 10 bytes gives Size 11.
    bytes.push_back(0);
    TW_HANDLE handle = datasource::copyToHandle(m_entry, bytes);
    if (handle == nullptr) {
        return fail(TWCC_LOWMEMORY);
    }
    const TW_UINT32 size = static_cast<TW_UINT32>(bytes.size());
    std::memcpy(&data->Size, &size, sizeof size);
    std::memcpy(&data->UTF8string, &handle, sizeof handle);
    return TWRC_SUCCESS;
}

TW_UINT16 SaneSource::ensureStarted() {
    if (m_batchError) {
        return fail(*m_batchError);
    }
    // The page may already be running, started by DAT_IMAGEINFO or by endTransfer; starting it
    // again would skip to another sheet.
    if (m_device->pageStarted()) {
        return TWRC_SUCCESS;
    }
    const SaneResult r = m_device->startPage(m_geometry, idleTick());
    if (!r.ok()) {
        if (r.status == SANE_STATUS_NO_DOCS && r.message.empty()) {
            return failBatch(noMedia(), r);
        }
        if (r.status == SANE_STATUS_CANCELLED) {
            return failBatch(TWCC_OPERATIONERROR, r);
        }
        return failBatch(conditionFor(r), r);
    }
    // Kept per page, so describeImage and takeImage report the resolution the page was started
    // with even if an option is changed later.
    m_pageXRes = resolutionDpi(false);
    m_pageYRes = resolutionDpi(true);
    return TWRC_SUCCESS;
}

TW_UINT16 SaneSource::describeImage(TW_IMAGEINFO& info) {
    // Outside Ready no page is started; the answer then comes from the geometry and resolution of
    // the last page started.
    if (m_state == State::Ready) {
        const TW_UINT16 rc = ensureStarted();
        if (rc != TWRC_SUCCESS) {
            return rc;
        }
    }
    info.XResolution = toFix32(m_pageXRes);
    info.YResolution = toFix32(m_pageYRes);
    info.ImageWidth = m_geometry.width;
    info.ImageLength = m_geometry.height;
    const int bpp = m_geometry.bitsPerPixel;
    datasource::setSampleLayout(info, bpp);
    info.Planar = 0;
    info.PixelType = static_cast<TW_INT16>(bpp == 1 ? TWPT_BW : (bpp == 8 ? TWPT_GRAY : TWPT_RGB));
    info.Compression = TWCP_NONE;
    return TWRC_SUCCESS;
}

// Line art keeps the bits of the only pixel flavor offered (chocolate,
// 0 = black), so a TIFF says min-is-black: applications that keep 1-bit
// data as delivered under the negotiated flavor (Leafrun's session layer
// does) and those that read the photometric tag both see the page right.
TW_UINT16 SaneSource::takeImage(virtualsource::RasterImage& image) {
    TW_UINT16 rc = ensureStarted();
    if (rc != TWRC_SUCCESS) {
        return rc;
    }
    std::unique_ptr<ProgressIndicator> progress;
    if (m_indicators && SourceDialog::available()) {
        // SANE may give a height of -1 when the length is unknown, which would turn into a huge
        // unsigned number; max makes it 1. A page of 2480 x 3508 at 24 bits gives 26,099,520
        // bytes.
        const std::uint64_t expected = static_cast<std::uint64_t>(std::max(1, m_geometry.width)) *
                                       static_cast<std::uint64_t>(std::max(1, m_geometry.height)) *
                                       static_cast<std::uint64_t>(m_geometry.bitsPerPixel) / 8;
        progress = std::make_unique<ProgressIndicator>(m_pagesDone + 1, expected);
    }
    WaitTick tick;
    if (progress) {
        tick = [&progress](std::uint64_t bytes) { return progress->update(bytes); };
    } else if (SourceDialog::available()) {
        // Without a progress window the application must still paint and run
        // its timers while the device works (or stalls until the timeout).
        tick = [](std::uint64_t) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            return true;
        };
    }
    ScannedPage page;
    SaneResult r = m_device->readPage(page, tick);
    if (progress && progress->cancelled() && !r.timedOut) {
        r.status = SANE_STATUS_CANCELLED; // pressed before the first bytes came
    }
    // The window goes before any stop below runs the event loop. tick refers to progress and must
    // not be called after this.
    progress.reset();
    if (r.status == SANE_STATUS_CANCELLED && !r.timedOut) {
        m_cancelled = true;
        m_device->stop(idleTick());
        // Transferring tells endTransfer that this page was not merely skipped, and m_cancelled
        // makes it end the batch. A timeout does not come this way but is reported as a failure
        // below.
        m_state = State::Transferring;
        return TWRC_CANCEL;
    }
    if (r.status == SANE_STATUS_NO_DOCS && r.message.empty()) {
        // Some backends find the feeder empty only at the first read.
        if (m_pagesDone == 0) {
            return failBatch(noMedia(), r);
        }
        m_device->stop(idleTick());
        m_cancelled = true; // the batch ends at MSG_ENDXFER
        m_state = State::Transferring;
        return TWRC_CANCEL;
    }
    if (!r.ok()) {
        return failBatch(conditionFor(r), r);
    }
    image.width = page.width;
    image.height = page.height;
    image.bitsPerPixel = page.bitsPerPixel;
    image.xResolution = m_pageXRes;
    image.yResolution = m_pageYRes;
    image.rows = std::move(page.rows);
    return TWRC_SUCCESS;
}

TW_UINT16 SaneSource::endTransfer(TW_UINT16& count) {
    // Still Ready means the application ends the transfer without having taken the image; the
    // batch then stops here.
    const bool skipped = m_state == State::Ready;
    ++m_pagesDone;
    // m_pagesDone already includes this page, so a limit of 1 gives 1 < 1 and ends the batch after
    // the first sheet.
    const bool more = m_feederBatch && !skipped && !m_cancelled && !m_stopFeeder && !m_batchError &&
                      (m_xferCount == -1 || m_pagesDone < m_xferCount);
    count = 0;
    if (!more) {
        endBatch();
        return TWRC_SUCCESS;
    }
    // The next sheet decides whether the batch goes on.
    m_state = State::Ready;
    const SaneResult r = m_device->startPage(m_geometry, idleTick());
    if (r.status == SANE_STATUS_NO_DOCS && r.message.empty()) {
        endBatch();
        return TWRC_SUCCESS;
    }
    if (!r.ok()) {
        // The count below stays above zero, so the application comes back for another image and
        // meets this failure in ensureStarted.
        failBatch(conditionFor(r), r);
        m_condition = TWCC_SUCCESS; // MSG_ENDXFER itself succeeded
    } else {
        m_pageXRes = resolutionDpi(false);
        m_pageYRes = resolutionDpi(true);
    }
    // Cannot reach zero here, because more required m_pagesDone < m_xferCount: a limit of 5 with 2
    // pages done leaves 3.
    m_pending = m_xferCount == -1 ? 0xFFFF : static_cast<TW_UINT16>(m_xferCount - m_pagesDone);
    count = m_pending;
    return TWRC_SUCCESS;
}

TW_UINT16 SaneSource::resetTransfers(TW_UINT16& count) {
    m_batchError.reset();
    endBatch();
    count = 0;
    return TWRC_SUCCESS;
}

TW_UINT16 SaneSource::stopFeeder(TW_UINT16& count) {
    // The current page may still be finished. The flag makes the next endTransfer end the batch,
    // hence the count of 1.
    m_stopFeeder = true;
    m_pending = 1;
    count = m_pending;
    return TWRC_SUCCESS;
}

} // namespace leafrun::sanesource

using leafrun::sanesource::source;

LEAFRUN_DS_EXPORTS(source)
