#include "twaindsm/sane/SaneSource.h"

#include "twaindsm/DataSourceShared.h"
#include "twaindsm/LeafrunDataSource.h"
#include "twaindsm/VirtualImages.h"
#include "twaindsm/sane/SaneDialog.h"

#include <sane/saneopts.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

namespace leafrun::sanesource {
namespace {

using twain::fix32ToItem;
using twain::fromFix32;
using twain::itemToFix32;
using twain::toFix32;

enum class State { Closed = 3, Open = 4, Enabled = 5, Ready = 6, Transferring = 7 };

constexpr double kMmPerInch = 25.4;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool contains(const std::string& text, const char* part) {
    return lower(text).find(part) != std::string::npos;
}

bool isDuplexSource(const std::string& value) {
    return contains(value, "duplex");
}

bool isFeederSource(const std::string& value) {
    return contains(value, "adf") || contains(value, "feeder") ||
           contains(value, "automatic document") || isDuplexSource(value);
}

TW_UINT32 fixItem(double value) {
    return fix32ToItem(toFix32(value));
}

double itemFix(TW_UINT32 item) {
    return fromFix32(itemToFix32(item));
}

void copyText(char* target, std::size_t size, const std::string& text) {
    std::memset(target, 0, size);
    std::memcpy(target, text.data(), std::min(text.size(), size - 1));
}

TW_UINT16 conditionFor(const SaneResult& r) {
    if (r.timedOut) {
        return TWCC_OPERATIONERROR;
    }
    switch (r.status) {
    case SANE_STATUS_JAMMED:
        return TWCC_PAPERJAM;
    case SANE_STATUS_COVER_OPEN:
    case SANE_STATUS_IO_ERROR:
        return TWCC_OPERATIONERROR;
    case SANE_STATUS_NO_MEM:
        return TWCC_LOWMEMORY;
    case SANE_STATUS_ACCESS_DENIED:
        return TWCC_DENIED;
    case SANE_STATUS_DEVICE_BUSY:
        return TWCC_MAXCONNECTIONS;
    case SANE_STATUS_INVAL:
        return TWCC_BADVALUE;
    default:
        return TWCC_BUMMER;
    }
}

// A capability's answer, built from the device's options.
struct CapAnswer {
    TW_UINT16 itemType = TWTY_UINT16;
    TW_UINT16 conType = TWON_ONEVALUE; // container MSG_GET answers with
    std::vector<TW_UINT32> items;      // enumeration / array
    TW_UINT32 current = 0;
    TW_UINT32 defaultValue = 0;
    TW_UINT32 minValue = 0, maxValue = 0, stepSize = 0;
    bool settable = true;
};

// One way of reaching a TWAIN pixel type with the device's options.
struct PixelMode {
    TW_UINT16 type = TWPT_GRAY;
    std::string mode; // empty: no mode option
    int depth = 0;    // 0: leave "depth" alone
};

class SaneSource final : public SourceControl {
public:
    TW_UINT32 sourceCount();
    TW_UINT16 sourceIdentity(TW_UINT32 index, pTW_IDENTITY identity);
    TW_UINT16 selectSource(TW_UINT32 index);
    TW_UINT16 entry(pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                    TW_MEMREF pData);

    SaneDevice& device() override { return *m_device; }
    std::string title() const override {
        return std::string(m_self.ProductName, strnlen(m_self.ProductName, sizeof(TW_STR32)));
    }
    void scanRequested() override;
    void closeRequested() override;
    bool transferring() const override { return m_state >= State::Ready; }

private:
    TW_UINT16 fail(TW_UINT16 cc) {
        m_condition = cc;
        return TWRC_FAILURE;
    }
    // A failed device request ends the batch with its condition; a driver
    // that crashed or stopped answering leaves its text for DAT_STATUSUTF8.
    TW_UINT16 failBatch(TW_UINT16 cc, const SaneResult& r) {
        m_batchError = cc;
        if (!r.message.empty()) {
            m_driverText = r.message;
        }
        m_device->stop(idleTick());
        return fail(cc);
    }
    TW_UINT16 statusText(pTW_STATUSUTF8 data);
    // Keeps the application's window painting while the device works.
    static WaitTick idleTick();
    TW_UINT16 dispatch(pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                       TW_MEMREF pData);
    TW_UINT16 identity(pTW_IDENTITY pOrigin, TW_UINT16 MSG, pTW_IDENTITY data);
    TW_UINT16 capability(TW_UINT16 MSG, pTW_CAPABILITY data);
    TW_UINT16 userInterface(TW_UINT16 MSG, pTW_USERINTERFACE data);
    TW_UINT16 pendingXfers(TW_UINT16 MSG, pTW_PENDINGXFERS data);
    TW_UINT16 imageInfo(pTW_IMAGEINFO data);
    TW_UINT16 imageLayout(TW_UINT16 MSG, pTW_IMAGELAYOUT data);
    TW_UINT16 setupFileXfer(TW_UINT16 MSG, pTW_SETUPFILEXFER data);
    TW_UINT16 transfer(bool toFile, TW_MEMREF data);
    TW_UINT16 memoryTransfer(pTW_IMAGEMEMXFER data);
    TW_UINT16 readCurrentPage(virtualsource::RasterImage& image);
    TW_UINT16 openDevice(const TW_IDENTITY& requested);
    std::optional<std::size_t> deviceNamed(const char* productName) const;

    bool describe(TW_UINT16 cap, CapAnswer& out);
    TW_UINT16 apply(TW_UINT16 cap, TW_UINT32 value);
    std::vector<TW_UINT16> supportedCaps();
    bool writeContainer(TW_UINT16 conType, const CapAnswer& a, pTW_CAPABILITY target);

    // Option helpers.
    const OptionInfo* option(const char* name) const;
    const OptionInfo* xResOption() const;
    const OptionInfo* yResOption() const;
    double resolutionDpi(bool y) const;
    std::vector<PixelMode> pixelModes() const;
    TW_UINT16 currentPixelType() const;
    double optionMm(const OptionInfo& o, double value, bool y) const;
    double mmToOption(const OptionInfo& o, double mm, bool y) const;
    double lengthFromMm(double mm, bool y) const;
    double lengthToMm(double length, bool y) const;
    std::optional<std::string> sourceValue(bool feeder, bool duplex) const;
    // Sets a numeric option, clamped into its range; CHECKSTATUS when inexact.
    TW_UINT16 setNumeric(const OptionInfo& o, double value);
    TW_UINT16 setString(const OptionInfo& o, const std::string& value);
    TW_UINT16 checked(const SaneResult& r);
    TW_FRAME currentFrame() const;
    TW_UINT16 setFrame(const TW_FRAME& frame);
    void restoreDefault(const char* name);

    void notify(TW_UINT16 MSG);
    void beginBatch();
    void endBatch();
    TW_UINT16 ensureStarted();
    // TWCC_NOMEDIA exists from TWAIN 2.1 on.
    TW_UINT16 noMedia() const {
        const bool known =
            m_app.ProtocolMajor > 2 || (m_app.ProtocolMajor == 2 && m_app.ProtocolMinor >= 1);
        return known ? TWCC_NOMEDIA : TWCC_OPERATIONERROR;
    }
    void closeDialog();

    std::vector<DeviceInfo> m_devices;
    std::vector<TW_IDENTITY> m_identities;
    TW_UINT32 m_selected = 0;
    bool m_selectedByManager = false; // Leafrun's manager chose m_selected

    State m_state = State::Closed;
    TW_IDENTITY m_app{};
    TW_IDENTITY m_self{};
    TW_ENTRYPOINT m_entry{};
    bool m_hasEntry = false;
    TW_UINT16 m_condition = TWCC_SUCCESS;

    std::unique_ptr<SaneDevice> m_device;
    std::vector<OptionInfo> m_defaults;
    TW_UINT16 m_units = TWUN_INCHES;
    TW_UINT16 m_xferMech = TWSX_NATIVE;
    TW_UINT16 m_fileFormat = TWFF_BMP;
    TW_INT16 m_xferCount = -1;
    bool m_indicators = true;
    bool m_autoFeed = true;
    TW_SETUPFILEXFER m_setup{};

    bool m_showUI = false;
    TW_UINT16 m_pending = 0;
    int m_pagesDone = 0;
    bool m_stopFeeder = false;
    bool m_cancelled = false;
    bool m_feederBatch = false;
    std::optional<TW_UINT16> m_batchError;
    std::string m_driverText; // why the driver failed, until the next batch
    PageGeometry m_geometry;
    double m_pageXRes = 0, m_pageYRes = 0;
    // The page a buffered memory transfer is handing over, and its next row.
    std::optional<virtualsource::RasterImage> m_memoryPage;
    int m_memoryRow = 0;
    std::unique_ptr<SourceDialog> m_dialog;
};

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
    copyText(id.ProductFamily, sizeof id.ProductFamily, family);
    copyText(id.ProductName, sizeof id.ProductName, product);
    return id;
}

// What a manager that asks the library for one identity sees when SANE finds
// no device; opening it opens the first device found by then.
TW_IDENTITY familyIdentity() {
    return bridgeIdentity("SANE", kFamilyName, kFamilyName);
}

TW_UINT32 SaneSource::sourceCount() {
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
        const long alike = std::count(bases.begin(), bases.end(), base);
        bases.push_back(base);
        std::string name = base;
        if (alike > 0) {
            const std::string suffix = " (" + std::to_string(alike + 1) + ")";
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

TW_UINT16 SaneSource::selectSource(TW_UINT32 index) {
    if (index >= m_identities.size() || m_state != State::Closed) {
        return TWRC_FAILURE;
    }
    m_selected = index;
    m_selectedByManager = true;
    return TWRC_SUCCESS;
}

std::optional<std::size_t> SaneSource::deviceNamed(const char* productName) const {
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

// ---------------------------------------------------------------- options ---

const OptionInfo* SaneSource::option(const char* name) const {
    if (!m_device) {
        return nullptr;
    }
    const OptionInfo* o = m_device->find(name);
    return o != nullptr && o->active() ? o : nullptr;
}

const OptionInfo* SaneSource::xResOption() const {
    if (const OptionInfo* o = option(SANE_NAME_SCAN_X_RESOLUTION)) {
        return o;
    }
    return option(SANE_NAME_SCAN_RESOLUTION);
}

const OptionInfo* SaneSource::yResOption() const {
    if (const OptionInfo* o = option(SANE_NAME_SCAN_Y_RESOLUTION)) {
        return o;
    }
    return option(SANE_NAME_SCAN_RESOLUTION);
}

double SaneSource::resolutionDpi(bool y) const {
    const OptionInfo* o = y ? yResOption() : xResOption();
    return o != nullptr && !o->words.empty() ? o->number() : 0.0;
}

std::vector<PixelMode> SaneSource::pixelModes() const {
    std::vector<PixelMode> modes;
    const OptionInfo* mode = m_device ? m_device->find(SANE_NAME_SCAN_MODE) : nullptr;
    const OptionInfo* depth = m_device ? m_device->find(SANE_NAME_BIT_DEPTH) : nullptr;
    auto depthAllows = [depth](int bits) {
        if (depth == nullptr) {
            return false;
        }
        if (depth->constraint == SANE_CONSTRAINT_WORD_LIST) {
            return std::find(depth->wordList.begin(), depth->wordList.end(), bits) !=
                   depth->wordList.end();
        }
        if (depth->constraint == SANE_CONSTRAINT_RANGE) {
            return bits >= depth->rangeMin && bits <= depth->rangeMax;
        }
        return true;
    };
    std::optional<PixelMode> bw, gray, rgb;
    if (mode != nullptr && mode->type == SANE_TYPE_STRING) {
        for (const std::string& value : mode->stringList) {
            const std::string v = lower(value);
            if (v == "lineart" || v == "binary" || v == "black & white" || v == "bw") {
                if (!bw) {
                    bw = PixelMode{TWPT_BW, value, 0};
                }
            } else if (v == "gray" || v == "grey" || v == "grayscale" || v == "greyscale") {
                if (!gray) {
                    gray = PixelMode{TWPT_GRAY, value, depthAllows(8) ? 8 : 0};
                }
            } else if (v == "color" || v == "colour" || v == "rgb" || v == "24bit color") {
                if (!rgb) {
                    rgb = PixelMode{TWPT_RGB, value, depthAllows(8) ? 8 : 0};
                }
            }
        }
    }
    if (!bw && gray && depthAllows(1)) {
        bw = PixelMode{TWPT_BW, gray->mode, 1};
    }
    if (!bw && !gray && !rgb) {
        gray = PixelMode{TWPT_GRAY, {}, 0};
    }
    for (const auto& m : {bw, gray, rgb}) {
        if (m) {
            modes.push_back(*m);
        }
    }
    return modes;
}

TW_UINT16 SaneSource::currentPixelType() const {
    const OptionInfo* mode = m_device->find(SANE_NAME_SCAN_MODE);
    const OptionInfo* depth = option(SANE_NAME_BIT_DEPTH);
    const int bits = depth != nullptr ? static_cast<int>(depth->number()) : 0;
    const std::vector<PixelMode> modes = pixelModes();
    for (const PixelMode& m : modes) {
        if (mode == nullptr || m.mode.empty()) {
            return m.type;
        }
        if (m.mode == mode->text && (m.depth != 1 || bits == 1)) {
            if (m.type != TWPT_BW && bits == 1) {
                continue; // grey at depth 1 is line art
            }
            return m.type;
        }
    }
    return modes.empty() ? TWPT_GRAY : modes.front().type;
}

double SaneSource::optionMm(const OptionInfo& o, double value, bool y) const {
    if (o.unit == SANE_UNIT_PIXEL) {
        const double dpi = resolutionDpi(y);
        return dpi > 0 ? value / dpi * kMmPerInch : value;
    }
    return value;
}

double SaneSource::mmToOption(const OptionInfo& o, double mm, bool y) const {
    if (o.unit == SANE_UNIT_PIXEL) {
        const double dpi = resolutionDpi(y);
        return dpi > 0 ? mm / kMmPerInch * dpi : mm;
    }
    return mm;
}

double SaneSource::lengthFromMm(double mm, bool y) const {
    switch (m_units) {
    case TWUN_CENTIMETERS:
        return mm / 10.0;
    case TWUN_PIXELS:
        return mm / kMmPerInch * resolutionDpi(y);
    default:
        return mm / kMmPerInch;
    }
}

double SaneSource::lengthToMm(double length, bool y) const {
    switch (m_units) {
    case TWUN_CENTIMETERS:
        return length * 10.0;
    case TWUN_PIXELS: {
        const double dpi = resolutionDpi(y);
        return dpi > 0 ? length / dpi * kMmPerInch : 0.0;
    }
    default:
        return length * kMmPerInch;
    }
}

std::optional<std::string> SaneSource::sourceValue(bool feeder, bool duplex) const {
    const OptionInfo* o = m_device ? m_device->find(SANE_NAME_SCAN_SOURCE) : nullptr;
    if (o == nullptr) {
        return std::nullopt;
    }
    for (const std::string& value : o->stringList) {
        if (isFeederSource(value) == feeder && isDuplexSource(value) == duplex) {
            return value;
        }
    }
    return std::nullopt;
}

TW_UINT16 SaneSource::checked(const SaneResult& r) {
    if (!r.ok()) {
        return fail(r.status == SANE_STATUS_INVAL ? TWCC_BADVALUE : conditionFor(r));
    }
    return (r.info & SANE_INFO_INEXACT) != 0 ? TWRC_CHECKSTATUS : TWRC_SUCCESS;
}

TW_UINT16 SaneSource::setNumeric(const OptionInfo& o, double value) {
    if (!o.settable()) {
        return fail(TWCC_CAPBADOPERATION);
    }
    double v = value;
    if (o.constraint == SANE_CONSTRAINT_RANGE) {
        v = std::clamp(v, o.wordValue(o.rangeMin), o.wordValue(o.rangeMax));
        if (o.rangeQuant > 0) {
            const double q = o.wordValue(o.rangeQuant);
            v = o.wordValue(o.rangeMin) + std::round((v - o.wordValue(o.rangeMin)) / q) * q;
        }
    } else if (o.constraint == SANE_CONSTRAINT_WORD_LIST && !o.wordList.empty()) {
        double best = o.wordValue(o.wordList.front());
        for (SANE_Word w : o.wordList) {
            if (std::fabs(o.wordValue(w) - value) < std::fabs(best - value)) {
                best = o.wordValue(w);
            }
        }
        v = best;
    }
    const TW_UINT16 rc = checked(m_device->setNumber(o.index, v));
    if (rc == TWRC_SUCCESS && std::fabs(v - value) > 1e-3) {
        return TWRC_CHECKSTATUS;
    }
    return rc;
}

TW_UINT16 SaneSource::setString(const OptionInfo& o, const std::string& value) {
    if (!o.settable()) {
        return fail(TWCC_CAPBADOPERATION);
    }
    if (o.text == value) {
        return TWRC_SUCCESS;
    }
    return checked(m_device->setText(o.index, value));
}

void SaneSource::restoreDefault(const char* name) {
    const OptionInfo* now = option(name);
    if (now == nullptr || !now->settable()) {
        return;
    }
    for (const OptionInfo& d : m_defaults) {
        if (d.name == name) {
            if (d.type == SANE_TYPE_STRING) {
                setString(*now, d.text);
            } else if (!d.words.empty()) {
                m_device->setWords(now->index, d.words);
            }
        }
    }
}

TW_FRAME SaneSource::currentFrame() const {
    TW_FRAME frame{};
    auto edge = [this](const char* name, bool y) {
        const OptionInfo* o = option(name);
        return o != nullptr ? lengthFromMm(optionMm(*o, o->number(), y), y) : 0.0;
    };
    frame.Left = toFix32(edge(SANE_NAME_SCAN_TL_X, false));
    frame.Top = toFix32(edge(SANE_NAME_SCAN_TL_Y, true));
    frame.Right = toFix32(edge(SANE_NAME_SCAN_BR_X, false));
    frame.Bottom = toFix32(edge(SANE_NAME_SCAN_BR_Y, true));
    return frame;
}

TW_UINT16 SaneSource::setFrame(const TW_FRAME& frame) {
    const double left = fromFix32(frame.Left), top = fromFix32(frame.Top);
    const double right = fromFix32(frame.Right), bottom = fromFix32(frame.Bottom);
    if (right <= left || bottom <= top) {
        return fail(TWCC_BADVALUE);
    }
    struct Edge {
        const char* name;
        double value;
        bool y;
    };
    const Edge edges[] = {{SANE_NAME_SCAN_TL_X, left, false},
                          {SANE_NAME_SCAN_TL_Y, top, true},
                          {SANE_NAME_SCAN_BR_X, right, false},
                          {SANE_NAME_SCAN_BR_Y, bottom, true}};
    bool inexact = false;
    // Twice: a device may refuse a top-left corner beyond the old
    // bottom-right one until that has moved.
    for (int pass = 0; pass < 2; ++pass) {
        inexact = false;
        for (const Edge& e : edges) {
            const OptionInfo* o = option(e.name);
            if (o == nullptr) {
                continue;
            }
            const TW_UINT16 rc = setNumeric(*o, mmToOption(*o, lengthToMm(e.value, e.y), e.y));
            if (rc == TWRC_FAILURE) {
                return rc;
            }
            inexact = inexact || rc == TWRC_CHECKSTATUS;
        }
    }
    return inexact ? TWRC_CHECKSTATUS : TWRC_SUCCESS;
}

// ----------------------------------------------------------- capabilities ---

std::vector<TW_UINT16> SaneSource::supportedCaps() {
    static const TW_UINT16 all[] = {
        CAP_SUPPORTEDCAPS,      CAP_SUPPORTEDDATS,  CAP_XFERCOUNT,
        CAP_UICONTROLLABLE,     CAP_DEVICEONLINE,   CAP_INDICATORS,
        CAP_FEEDERENABLED,      CAP_FEEDERLOADED,   CAP_PAPERDETECTABLE,
        CAP_AUTOFEED,           CAP_DUPLEX,         CAP_DUPLEXENABLED,
        ICAP_COMPRESSION,       ICAP_PIXELTYPE,     ICAP_BITDEPTH,
        ICAP_BITORDER,          ICAP_UNITS,         ICAP_XFERMECH,
        ICAP_IMAGEFILEFORMAT,   ICAP_PIXELFLAVOR,   ICAP_PLANARCHUNKY,
        ICAP_XRESOLUTION,       ICAP_YRESOLUTION,   ICAP_XNATIVERESOLUTION,
        ICAP_YNATIVERESOLUTION, ICAP_PHYSICALWIDTH, ICAP_PHYSICALHEIGHT,
        ICAP_BRIGHTNESS,        ICAP_CONTRAST,      ICAP_SUPPORTEDSIZES};
    std::vector<TW_UINT16> caps;
    CapAnswer unused;
    for (TW_UINT16 cap : all) {
        if (cap == CAP_SUPPORTEDCAPS || describe(cap, unused)) {
            caps.push_back(cap);
        }
    }
    return caps;
}

bool SaneSource::describe(TW_UINT16 cap, CapAnswer& a) {
    a = CapAnswer{};
    auto boolean = [&a, this](bool current, bool defaultValue, bool settable) {
        a.itemType = TWTY_BOOL;
        a.current = current ? 1 : 0;
        a.defaultValue = defaultValue ? 1 : 0;
        a.settable = settable;
        if ((m_app.SupportedGroups & DF_APP2) != 0) {
            a.conType = TWON_ENUMERATION;
            a.items = settable ? std::vector<TW_UINT32>{0, 1} : std::vector<TW_UINT32>{a.current};
        }
        return true;
    };
    auto enumeration = [&a](TW_UINT16 itemType, std::vector<TW_UINT32> items, TW_UINT32 current,
                            TW_UINT32 defaultValue, bool settable) {
        a.itemType = itemType;
        a.conType = TWON_ENUMERATION;
        a.items = std::move(items);
        a.current = current;
        a.defaultValue = defaultValue;
        a.settable = settable;
        return true;
    };
    auto one = [&a](TW_UINT16 itemType, TW_UINT32 value) {
        a.itemType = itemType;
        a.current = a.defaultValue = value;
        a.items = {value};
        a.settable = false;
        return true;
    };
    const auto feeder = sourceValue(true, false);
    const auto duplex = sourceValue(true, true);
    const OptionInfo* sourceOption = option(SANE_NAME_SCAN_SOURCE);
    const bool onFeeder = sourceOption != nullptr && isFeederSource(sourceOption->text);
    const bool hasFeeder = feeder.has_value() || duplex.has_value();

    switch (cap) {
    case CAP_SUPPORTEDCAPS: {
        a.itemType = TWTY_UINT16;
        a.conType = TWON_ARRAY;
        for (TW_UINT16 c : supportedCaps()) {
            a.items.push_back(c);
        }
        a.settable = false;
        return true;
    }
    case CAP_SUPPORTEDDATS: {
        a.itemType = TWTY_UINT32;
        a.conType = TWON_ARRAY;
        const TW_UINT16 control[] = {
            DAT_CAPABILITY,    DAT_EVENT,  DAT_IDENTITY,      DAT_PENDINGXFERS, DAT_SETUPMEMXFER,
            DAT_SETUPFILEXFER, DAT_STATUS, DAT_USERINTERFACE, DAT_XFERGROUP,    DAT_ENTRYPOINT};
        for (TW_UINT16 dat : control) {
            a.items.push_back((DG_CONTROL << 16) | dat);
        }
        for (TW_UINT16 dat :
             {DAT_IMAGEINFO, DAT_IMAGELAYOUT, DAT_IMAGENATIVEXFER, DAT_IMAGEFILEXFER}) {
            a.items.push_back((DG_IMAGE << 16) | dat);
        }
        a.settable = false;
        return true;
    }
    case CAP_XFERCOUNT:
        a.itemType = TWTY_INT16;
        a.current = static_cast<TW_UINT16>(m_xferCount);
        a.defaultValue = 0xFFFF;
        return true;
    case CAP_UICONTROLLABLE:
        return boolean(true, true, false);
    case CAP_DEVICEONLINE:
        return boolean(m_device != nullptr, true, false);
    case CAP_INDICATORS:
        return boolean(m_indicators, true, true);
    case CAP_FEEDERENABLED:
        if (!hasFeeder) {
            return false;
        }
        return boolean(onFeeder, false, true);
    case CAP_FEEDERLOADED:
    case CAP_PAPERDETECTABLE: {
        if (!hasFeeder) {
            return false;
        }
        // Without a sensor option SANE cannot tell; the feeder is taken as
        // loaded and an empty one shows as SANE_STATUS_NO_DOCS.
        const OptionInfo* sensor = option("page-loaded");
        if (cap == CAP_PAPERDETECTABLE) {
            return boolean(sensor != nullptr, sensor != nullptr, false);
        }
        const bool loaded = sensor != nullptr ? sensor->number() != 0 : onFeeder;
        return boolean(loaded, loaded, false);
    }
    case CAP_AUTOFEED:
        if (!hasFeeder) {
            return false;
        }
        return boolean(m_autoFeed, true, true);
    case CAP_DUPLEX:
        return one(TWTY_UINT16, duplex ? TWDX_1PASSDUPLEX : TWDX_NONE);
    case CAP_DUPLEXENABLED:
        if (!duplex) {
            return false;
        }
        return boolean(sourceOption != nullptr && isDuplexSource(sourceOption->text), false, true);
    case ICAP_COMPRESSION:
        return enumeration(TWTY_UINT16, {TWCP_NONE}, TWCP_NONE, TWCP_NONE, true);
    case ICAP_BITORDER:
        return enumeration(TWTY_UINT16, {TWBO_MSBFIRST}, TWBO_MSBFIRST, TWBO_MSBFIRST, true);
    case ICAP_PIXELFLAVOR:
        return enumeration(TWTY_UINT16, {TWPF_CHOCOLATE}, TWPF_CHOCOLATE, TWPF_CHOCOLATE, true);
    case ICAP_PLANARCHUNKY:
        return enumeration(TWTY_UINT16, {TWPC_CHUNKY}, TWPC_CHUNKY, TWPC_CHUNKY, true);
    case ICAP_SUPPORTEDSIZES:
        return enumeration(TWTY_UINT16, {TWSS_NONE}, TWSS_NONE, TWSS_NONE, true);
    case ICAP_UNITS:
        return enumeration(TWTY_UINT16, {TWUN_INCHES, TWUN_CENTIMETERS, TWUN_PIXELS}, m_units,
                           TWUN_INCHES, true);
    case ICAP_XFERMECH:
        return enumeration(TWTY_UINT16, {TWSX_NATIVE, TWSX_FILE, TWSX_MEMORY}, m_xferMech,
                           TWSX_NATIVE, true);
    case ICAP_IMAGEFILEFORMAT:
        return enumeration(TWTY_UINT16, {TWFF_TIFF, TWFF_BMP}, m_fileFormat, TWFF_BMP, true);
    case ICAP_PIXELTYPE: {
        std::vector<TW_UINT32> types;
        for (const PixelMode& m : pixelModes()) {
            types.push_back(m.type);
        }
        const OptionInfo* mode = m_device->find(SANE_NAME_SCAN_MODE);
        TW_UINT32 defaultType = types.empty() ? TWPT_GRAY : types.front();
        for (const OptionInfo& d : m_defaults) {
            if (mode != nullptr && d.name == mode->name) {
                for (const PixelMode& m : pixelModes()) {
                    if (m.mode == d.text && m.depth != 1) {
                        defaultType = m.type;
                    }
                }
            }
        }
        return enumeration(TWTY_UINT16, types, currentPixelType(), defaultType,
                           mode != nullptr && mode->settable());
    }
    case ICAP_BITDEPTH: {
        const TW_UINT16 type = currentPixelType();
        const TW_UINT32 bits = type == TWPT_BW ? 1 : (type == TWPT_GRAY ? 8 : 24);
        return enumeration(TWTY_UINT16, {bits}, bits, bits, true);
    }
    case ICAP_XRESOLUTION:
    case ICAP_YRESOLUTION:
    case ICAP_XNATIVERESOLUTION:
    case ICAP_YNATIVERESOLUTION: {
        const bool y = cap == ICAP_YRESOLUTION || cap == ICAP_YNATIVERESOLUTION;
        const OptionInfo* o = y ? yResOption() : xResOption();
        if (o == nullptr) {
            return false;
        }
        const double perUnit = m_units == TWUN_CENTIMETERS ? 1.0 / 2.54 : 1.0;
        double defaultDpi = o->number();
        for (const OptionInfo& d : m_defaults) {
            if (d.name == o->name && !d.words.empty()) {
                defaultDpi = d.number();
            }
        }
        a.itemType = TWTY_FIX32;
        a.current = fixItem(o->number() * perUnit);
        a.defaultValue = fixItem(defaultDpi * perUnit);
        a.settable = o->settable();
        if (o->constraint == SANE_CONSTRAINT_RANGE) {
            if (cap == ICAP_XNATIVERESOLUTION || cap == ICAP_YNATIVERESOLUTION) {
                return one(TWTY_FIX32, fixItem(o->wordValue(o->rangeMax) * perUnit));
            }
            a.conType = TWON_RANGE;
            a.minValue = fixItem(o->wordValue(o->rangeMin) * perUnit);
            a.maxValue = fixItem(o->wordValue(o->rangeMax) * perUnit);
            const double quant = o->rangeQuant > 0 ? o->wordValue(o->rangeQuant) : 1.0;
            a.stepSize = fixItem(quant * perUnit);
        } else if (o->constraint == SANE_CONSTRAINT_WORD_LIST && !o->wordList.empty()) {
            double highest = 0;
            for (SANE_Word w : o->wordList) {
                a.items.push_back(fixItem(o->wordValue(w) * perUnit));
                highest = std::max(highest, o->wordValue(w));
            }
            if (cap == ICAP_XNATIVERESOLUTION || cap == ICAP_YNATIVERESOLUTION) {
                return one(TWTY_FIX32, fixItem(highest * perUnit));
            }
            a.conType = TWON_ENUMERATION;
        } else if (cap == ICAP_XNATIVERESOLUTION || cap == ICAP_YNATIVERESOLUTION) {
            return one(TWTY_FIX32, a.current);
        }
        return true;
    }
    case ICAP_PHYSICALWIDTH:
    case ICAP_PHYSICALHEIGHT: {
        const bool y = cap == ICAP_PHYSICALHEIGHT;
        const OptionInfo* br = option(y ? SANE_NAME_SCAN_BR_Y : SANE_NAME_SCAN_BR_X);
        const OptionInfo* tl = option(y ? SANE_NAME_SCAN_TL_Y : SANE_NAME_SCAN_TL_X);
        if (br == nullptr || br->constraint != SANE_CONSTRAINT_RANGE) {
            return false;
        }
        double mm = optionMm(*br, br->wordValue(br->rangeMax), y);
        if (tl != nullptr && tl->constraint == SANE_CONSTRAINT_RANGE) {
            mm -= optionMm(*tl, tl->wordValue(tl->rangeMin), y);
        }
        return one(TWTY_FIX32, fixItem(lengthFromMm(mm, y)));
    }
    case ICAP_BRIGHTNESS:
    case ICAP_CONTRAST: {
        const OptionInfo* o =
            option(cap == ICAP_BRIGHTNESS ? SANE_NAME_BRIGHTNESS : SANE_NAME_CONTRAST);
        if (o == nullptr || (o->type != SANE_TYPE_INT && o->type != SANE_TYPE_FIXED)) {
            return false;
        }
        double low = -1000, high = 1000;
        if (o->constraint == SANE_CONSTRAINT_RANGE) {
            low = o->wordValue(o->rangeMin);
            high = o->wordValue(o->rangeMax);
        } else if (o->constraint == SANE_CONSTRAINT_WORD_LIST && !o->wordList.empty()) {
            low = high = o->wordValue(o->wordList.front());
            for (SANE_Word w : o->wordList) {
                low = std::min(low, o->wordValue(w));
                high = std::max(high, o->wordValue(w));
            }
        }
        auto toTwain = [low, high](double v) {
            return high > low ? (v - low) / (high - low) * 2000.0 - 1000.0 : 0.0;
        };
        double defaultValue = o->number();
        for (const OptionInfo& d : m_defaults) {
            if (d.name == o->name && !d.words.empty()) {
                defaultValue = d.number();
            }
        }
        a.itemType = TWTY_FIX32;
        a.conType = TWON_RANGE;
        a.minValue = fixItem(-1000);
        a.maxValue = fixItem(1000);
        a.stepSize = fixItem(1);
        a.current = fixItem(std::round(toTwain(o->number())));
        a.defaultValue = fixItem(std::round(toTwain(defaultValue)));
        a.settable = o->settable();
        return true;
    }
    default:
        return false;
    }
}

TW_UINT16 SaneSource::apply(TW_UINT16 cap, TW_UINT32 value) {
    const TW_UINT16 v16 = static_cast<TW_UINT16>(value & 0xFFFFu);
    auto among = [](const CapAnswer& a, TW_UINT32 v) {
        return std::find(a.items.begin(), a.items.end(), v) != a.items.end();
    };
    CapAnswer now;
    describe(cap, now);
    switch (cap) {
    case CAP_XFERCOUNT: {
        const auto count = static_cast<TW_INT16>(v16);
        if (count == 0 || count < -1) {
            return fail(TWCC_BADVALUE);
        }
        m_xferCount = count;
        return TWRC_SUCCESS;
    }
    case CAP_INDICATORS:
        m_indicators = v16 != 0;
        return TWRC_SUCCESS;
    case CAP_AUTOFEED:
        m_autoFeed = v16 != 0;
        return TWRC_SUCCESS;
    case CAP_FEEDERENABLED:
    case CAP_DUPLEXENABLED: {
        const OptionInfo* o = option(SANE_NAME_SCAN_SOURCE);
        if (o == nullptr) {
            return fail(TWCC_CAPBADOPERATION);
        }
        const bool wantFeeder = cap == CAP_FEEDERENABLED ? v16 != 0 : true;
        const bool wantDuplex = cap == CAP_DUPLEXENABLED ? v16 != 0 : isDuplexSource(o->text);
        if (cap == CAP_FEEDERENABLED && wantFeeder == isFeederSource(o->text)) {
            return TWRC_SUCCESS;
        }
        if (cap == CAP_DUPLEXENABLED && wantDuplex == isDuplexSource(o->text) &&
            isFeederSource(o->text)) {
            return TWRC_SUCCESS;
        }
        auto target = sourceValue(wantFeeder, wantFeeder && wantDuplex);
        if (!target && wantFeeder) {
            target = sourceValue(true, !wantDuplex);
        }
        if (!target) {
            return fail(TWCC_BADVALUE);
        }
        const TW_UINT16 rc = setString(*o, *target);
        return rc;
    }
    case ICAP_COMPRESSION:
    case ICAP_BITORDER:
    case ICAP_PIXELFLAVOR:
    case ICAP_PLANARCHUNKY:
    case ICAP_SUPPORTEDSIZES:
    case ICAP_BITDEPTH:
        return among(now, v16) ? TWRC_SUCCESS : fail(TWCC_BADVALUE);
    case ICAP_UNITS:
        if (!among(now, v16)) {
            return fail(TWCC_BADVALUE);
        }
        m_units = v16;
        return TWRC_SUCCESS;
    case ICAP_XFERMECH:
        if (!among(now, v16)) {
            return fail(TWCC_BADVALUE);
        }
        m_xferMech = v16;
        return TWRC_SUCCESS;
    case ICAP_IMAGEFILEFORMAT:
        if (!among(now, v16)) {
            return fail(TWCC_BADVALUE);
        }
        m_fileFormat = v16;
        m_setup.Format = v16;
        return TWRC_SUCCESS;
    case ICAP_PIXELTYPE: {
        for (const PixelMode& m : pixelModes()) {
            if (m.type != v16) {
                continue;
            }
            TW_UINT16 rc = TWRC_SUCCESS;
            if (const OptionInfo* mode = option(SANE_NAME_SCAN_MODE); mode && !m.mode.empty()) {
                rc = setString(*mode, m.mode);
                if (rc == TWRC_FAILURE) {
                    return rc;
                }
            }
            if (m.depth != 0) {
                if (const OptionInfo* depth = option(SANE_NAME_BIT_DEPTH)) {
                    const TW_UINT16 depthRc = setNumeric(*depth, m.depth);
                    if (depthRc == TWRC_FAILURE) {
                        return depthRc;
                    }
                }
            }
            return currentPixelType() == v16 ? rc : TWRC_CHECKSTATUS;
        }
        return fail(TWCC_BADVALUE);
    }
    case ICAP_XRESOLUTION:
    case ICAP_YRESOLUTION: {
        const OptionInfo* o = cap == ICAP_YRESOLUTION ? yResOption() : xResOption();
        const double wanted = itemFix(value);
        if (o == nullptr || wanted <= 0) {
            return fail(TWCC_BADVALUE);
        }
        const double dpi = m_units == TWUN_CENTIMETERS ? wanted * 2.54 : wanted;
        return setNumeric(*o, dpi);
    }
    case ICAP_BRIGHTNESS:
    case ICAP_CONTRAST: {
        const OptionInfo* o =
            option(cap == ICAP_BRIGHTNESS ? SANE_NAME_BRIGHTNESS : SANE_NAME_CONTRAST);
        const double wanted = itemFix(value);
        if (o == nullptr || wanted < -1000 || wanted > 1000) {
            return fail(TWCC_BADVALUE);
        }
        double low = -1000, high = 1000;
        if (o->constraint == SANE_CONSTRAINT_RANGE) {
            low = o->wordValue(o->rangeMin);
            high = o->wordValue(o->rangeMax);
        }
        const TW_UINT16 rc = setNumeric(*o, low + (wanted + 1000.0) / 2000.0 * (high - low));
        if (rc == TWRC_SUCCESS) {
            CapAnswer after;
            describe(cap, after);
            if (std::fabs(itemFix(after.current) - wanted) > 0.5) {
                return TWRC_CHECKSTATUS;
            }
        }
        return rc;
    }
    default:
        return fail(TWCC_CAPBADOPERATION);
    }
}

bool SaneSource::writeContainer(TW_UINT16 conType, const CapAnswer& a, pTW_CAPABILITY target) {
    const std::size_t size = twain::itemSize(a.itemType);
    std::size_t bytes = sizeof(TW_ONEVALUE);
    if (conType == TWON_ENUMERATION) {
        bytes = std::max<std::size_t>(sizeof(TW_ENUMERATION), 14 + a.items.size() * size);
    } else if (conType == TWON_ARRAY) {
        bytes = std::max<std::size_t>(sizeof(TW_ARRAY), 6 + a.items.size() * size);
    } else if (conType == TWON_RANGE) {
        bytes = sizeof(TW_RANGE);
    }
    TW_HANDLE handle = m_entry.DSM_MemAllocate(static_cast<TW_UINT32>(bytes));
    if (handle == nullptr) {
        return false;
    }
    auto* p = static_cast<std::uint8_t*>(m_entry.DSM_MemLock(handle));
    auto put32 = [p](std::size_t at, TW_UINT32 v) { std::memcpy(p + at, &v, 4); };
    auto putItem = [p, size](std::size_t at, TW_UINT32 v) {
        if (size == 2) {
            const auto v16 = static_cast<TW_UINT16>(v);
            std::memcpy(p + at, &v16, 2);
        } else {
            std::memcpy(p + at, &v, 4);
        }
    };
    std::memcpy(p, &a.itemType, 2);
    auto indexOf = [&a](TW_UINT32 v) {
        const auto it = std::find(a.items.begin(), a.items.end(), v);
        return static_cast<TW_UINT32>(it != a.items.end() ? it - a.items.begin() : 0);
    };
    switch (conType) {
    case TWON_ONEVALUE:
        put32(2, size == 2 ? (a.current & 0xFFFFu) : a.current);
        break;
    case TWON_ENUMERATION:
        put32(2, static_cast<TW_UINT32>(a.items.size()));
        put32(6, indexOf(a.current));
        put32(10, indexOf(a.defaultValue));
        for (std::size_t i = 0; i < a.items.size(); ++i) {
            putItem(14 + i * size, a.items[i]);
        }
        break;
    case TWON_ARRAY:
        put32(2, static_cast<TW_UINT32>(a.items.size()));
        for (std::size_t i = 0; i < a.items.size(); ++i) {
            putItem(6 + i * size, a.items[i]);
        }
        break;
    case TWON_RANGE:
        put32(2, a.minValue);
        put32(6, a.maxValue);
        put32(10, a.stepSize);
        put32(14, a.defaultValue);
        put32(18, a.current);
        break;
    }
    m_entry.DSM_MemUnlock(handle);
    datasource::publishContainer(target, conType, handle);
    return true;
}

TW_UINT16 SaneSource::capability(TW_UINT16 MSG, pTW_CAPABILITY data) {
    if (data == nullptr) {
        return fail(TWCC_BADVALUE);
    }
    TW_CAPABILITY cap;
    std::memcpy(&cap, data, sizeof cap);
    if (MSG == MSG_RESETALL) {
        if (m_state != State::Open) {
            return fail(TWCC_SEQERROR);
        }
        for (TW_UINT16 c : supportedCaps()) {
            CapAnswer a;
            if (describe(c, a) && a.settable && c != CAP_SUPPORTEDCAPS) {
                apply(c, a.defaultValue);
            }
        }
        m_condition = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    }
    CapAnswer a;
    if (!describe(cap.Cap, a)) {
        return fail(TWCC_CAPUNSUPPORTED);
    }
    switch (MSG) {
    case MSG_QUERYSUPPORT: {
        CapAnswer support;
        support.itemType = TWTY_INT32;
        support.current =
            TWQC_GET | TWQC_GETCURRENT | TWQC_GETDEFAULT | (a.settable ? TWQC_SET | TWQC_RESET : 0);
        return writeContainer(TWON_ONEVALUE, support, data) ? TWRC_SUCCESS : fail(TWCC_LOWMEMORY);
    }
    case MSG_GET:
        return writeContainer(a.conType, a, data) ? TWRC_SUCCESS : fail(TWCC_LOWMEMORY);
    case MSG_GETCURRENT:
    case MSG_GETDEFAULT: {
        if (a.conType == TWON_ARRAY) {
            return writeContainer(TWON_ARRAY, a, data) ? TWRC_SUCCESS : fail(TWCC_LOWMEMORY);
        }
        if (MSG == MSG_GETDEFAULT) {
            a.current = a.defaultValue;
        }
        return writeContainer(TWON_ONEVALUE, a, data) ? TWRC_SUCCESS : fail(TWCC_LOWMEMORY);
    }
    case MSG_RESET:
    case MSG_SET: {
        if (m_state != State::Open) {
            return fail(TWCC_SEQERROR);
        }
        if (!a.settable) {
            return fail(TWCC_CAPBADOPERATION);
        }
        TW_UINT32 value = a.defaultValue;
        if (MSG == MSG_SET) {
            if (cap.hContainer == nullptr) {
                return fail(TWCC_BADVALUE);
            }
            const auto* p = static_cast<const std::uint8_t*>(m_entry.DSM_MemLock(cap.hContainer));
            TW_UINT16 itemType = 0;
            std::memcpy(&itemType, p, 2);
            const std::size_t size = twain::itemSize(itemType);
            auto item = [p, size](std::size_t at) {
                TW_UINT32 v = 0;
                std::memcpy(&v, p + at, size == 2 ? 2 : 4);
                return v;
            };
            bool ok = size == 2 || size == 4;
            if (ok && cap.ConType == TWON_ONEVALUE) {
                value = item(2);
            } else if (ok && cap.ConType == TWON_ENUMERATION) {
                TW_UINT32 count = 0, index = 0;
                std::memcpy(&count, p + 2, 4);
                std::memcpy(&index, p + 6, 4);
                ok = index < count;
                if (ok) {
                    value = item(14 + index * size);
                }
            } else if (ok && cap.ConType == TWON_RANGE) {
                std::memcpy(&value, p + 18, 4);
            } else {
                ok = false;
            }
            m_entry.DSM_MemUnlock(cap.hContainer);
            if (!ok) {
                return fail(TWCC_BADVALUE);
            }
        }
        const TW_UINT16 rc = apply(cap.Cap, value);
        if (MSG == MSG_RESET && rc != TWRC_FAILURE) {
            describe(cap.Cap, a);
            return writeContainer(a.conType, a, data) ? TWRC_SUCCESS : fail(TWCC_LOWMEMORY);
        }
        return rc;
    }
    default:
        return fail(TWCC_BADPROTOCOL);
    }
}

// --------------------------------------------------------------- sessions ---

void SaneSource::notify(TW_UINT16 MSG) {
    if (!m_hasEntry || m_entry.DSM_Entry == nullptr) {
        return;
    }
    TW_IDENTITY self = m_self;
    TW_IDENTITY app = m_app;
    m_entry.DSM_Entry(&self, &app, DG_CONTROL, DAT_NULL, MSG, nullptr);
}

TW_UINT16 SaneSource::identity(pTW_IDENTITY pOrigin, TW_UINT16 MSG, pTW_IDENTITY data) {
    if (data == nullptr) {
        return fail(TWCC_BADVALUE);
    }
    switch (MSG) {
    case MSG_GET:
        if (m_state != State::Closed) {
            std::memcpy(data, &m_self, sizeof m_self);
            return TWRC_SUCCESS;
        }
        if (!m_selectedByManager) {
            // A standard manager's first call: offer the first device.
            sourceCount();
            m_selected = 0;
        }
        if (m_selected < m_identities.size()) {
            std::memcpy(data, &m_identities[m_selected], sizeof(TW_IDENTITY));
        } else {
            const TW_IDENTITY family = familyIdentity();
            std::memcpy(data, &family, sizeof family);
        }
        return TWRC_SUCCESS;
    case MSG_OPENDS: {
        if (m_state != State::Closed) {
            return fail(TWCC_SEQERROR);
        }
        if (!m_hasEntry) {
            return fail(TWCC_BADPROTOCOL);
        }
        TW_IDENTITY requested;
        std::memcpy(&requested, data, sizeof requested);
        requested.ProductName[sizeof(TW_STR32) - 1] = '\0';
        const TW_UINT16 opened = openDevice(requested);
        if (opened != TWRC_SUCCESS) {
            return opened;
        }
        if (pOrigin != nullptr) {
            std::memcpy(&m_app, pOrigin, sizeof m_app);
        }
        m_self = m_identities[m_selected];
        m_self.Id = requested.Id;
        m_defaults = m_device->options();
        m_units = TWUN_INCHES;
        m_xferMech = TWSX_NATIVE;
        m_fileFormat = TWFF_BMP;
        m_xferCount = -1;
        m_indicators = true;
        m_autoFeed = true;
        std::memset(&m_setup, 0, sizeof m_setup);
        const char* tmp = std::getenv("TMPDIR");
        copyText(m_setup.FileName, sizeof m_setup.FileName,
                 std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/leafrun-sane.bmp");
        m_setup.Format = TWFF_BMP;
        m_setup.VRefNum = static_cast<TW_INT16>(TWON_DONTCARE16);
        m_condition = TWCC_SUCCESS;
        m_batchError.reset();
        m_state = State::Open;
        std::memcpy(data, &m_self, sizeof m_self);
        return TWRC_SUCCESS;
    }
    case MSG_CLOSEDS:
        if (m_state != State::Open) {
            return fail(TWCC_SEQERROR);
        }
        closeDialog();
        m_device.reset();
        m_memoryPage.reset();
        m_state = State::Closed;
        m_selectedByManager = false;
        // The manager may unload the library right after this call.
        releaseSane();
        return TWRC_SUCCESS;
    default:
        return fail(TWCC_BADPROTOCOL);
    }
}

TW_UINT16 SaneSource::openDevice(const TW_IDENTITY& requested) {
    const bool anyDevice =
        requested.ProductName[0] == '\0' || std::strcmp(requested.ProductName, kFamilyName) == 0;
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

void SaneSource::endBatch() {
    m_memoryPage.reset();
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

TW_UINT16 SaneSource::userInterface(TW_UINT16 MSG, pTW_USERINTERFACE data) {
    switch (MSG) {
    case MSG_ENABLEDS:
    case MSG_ENABLEDSUIONLY: {
        if (data == nullptr) {
            return fail(TWCC_BADVALUE);
        }
        if (m_state != State::Open) {
            return fail(TWCC_SEQERROR);
        }
        TW_USERINTERFACE ui;
        std::memcpy(&ui, data, sizeof ui);
        m_showUI = ui.ShowUI != 0 || MSG == MSG_ENABLEDSUIONLY;
        if (m_showUI) {
            if (!SourceDialog::available()) {
                // A source dialog needs a widget application.
                return fail(TWCC_OPERATIONERROR);
            }
            m_state = State::Enabled;
            m_dialog = std::make_unique<SourceDialog>(*this);
            m_dialog->show();
            return TWRC_SUCCESS;
        }
        m_state = State::Enabled;
        beginBatch();
        notify(MSG_XFERREADY);
        return TWRC_SUCCESS;
    }
    case MSG_DISABLEDS:
        if (m_state != State::Enabled) {
            return fail(TWCC_SEQERROR);
        }
        closeDialog();
        m_state = State::Open;
        return TWRC_SUCCESS;
    default:
        return fail(TWCC_BADPROTOCOL);
    }
}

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
    const bool ours =
        !m_driverText.empty() && m_batchError && status.ConditionCode == *m_batchError;
    if (!ours || !m_hasEntry) {
        return fail(TWCC_BADPROTOCOL);
    }
    std::vector<std::uint8_t> bytes(m_driverText.begin(), m_driverText.end());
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
    m_pageXRes = resolutionDpi(false);
    m_pageYRes = resolutionDpi(true);
    return TWRC_SUCCESS;
}

TW_UINT16 SaneSource::imageInfo(pTW_IMAGEINFO data) {
    if (data == nullptr) {
        return fail(TWCC_BADVALUE);
    }
    if (m_state != State::Ready && m_state != State::Transferring) {
        return fail(TWCC_SEQERROR);
    }
    if (m_state == State::Ready) {
        const TW_UINT16 rc = ensureStarted();
        if (rc != TWRC_SUCCESS) {
            return rc;
        }
    }
    TW_IMAGEINFO info{};
    info.XResolution = toFix32(m_pageXRes);
    info.YResolution = toFix32(m_pageYRes);
    info.ImageWidth = m_geometry.width;
    info.ImageLength = m_geometry.height;
    const int bpp = m_geometry.bitsPerPixel;
    datasource::setSampleLayout(info, bpp);
    info.Planar = 0;
    info.PixelType = static_cast<TW_INT16>(bpp == 1 ? TWPT_BW : (bpp == 8 ? TWPT_GRAY : TWPT_RGB));
    info.Compression = TWCP_NONE;
    std::memcpy(data, &info, sizeof info);
    return TWRC_SUCCESS;
}

TW_UINT16 SaneSource::transfer(bool toFile, TW_MEMREF data) {
    if (m_state != State::Ready) {
        return fail(TWCC_SEQERROR);
    }
    if (!toFile && data == nullptr) {
        return fail(TWCC_BADVALUE);
    }
    virtualsource::RasterImage image;
    const TW_UINT16 rc = readCurrentPage(image);
    if (rc != TWRC_SUCCESS) {
        return rc;
    }
    // Line art keeps the bits of the only pixel flavor offered (chocolate,
    // 0 = black), so a TIFF says min-is-black: applications that keep 1-bit
    // data as delivered under the negotiated flavor (Leafrun's session layer
    // does) and those that read the photometric tag both see the page right.
    const bool tiffNative = !toFile && datasource::wantsTiffNative(m_app);
    if (toFile) {
        const std::string file(m_setup.FileName, strnlen(m_setup.FileName, sizeof(TW_STR255)));
        const std::vector<std::uint8_t> bytes = m_setup.Format == TWFF_TIFF
                                                    ? virtualsource::encodeTiff(image)
                                                    : virtualsource::encodeBmpFile(image);
        if (!datasource::writeFile(file, bytes)) {
            return fail(TWCC_FILEWRITEERROR);
        }
    } else {
        const std::vector<std::uint8_t> bytes =
            tiffNative ? virtualsource::encodeTiff(image) : virtualsource::encodeDib(image);
        TW_HANDLE handle = datasource::copyToHandle(m_entry, bytes);
        if (handle == nullptr) {
            return fail(TWCC_LOWMEMORY);
        }
        std::memcpy(data, &handle, sizeof handle);
    }
    m_state = State::Transferring;
    return TWRC_XFERDONE;
}

TW_UINT16 SaneSource::memoryTransfer(pTW_IMAGEMEMXFER data) {
    // Only the negotiated mechanism may take the page; anything else would
    // leave state 6 behind the application's back.
    if (m_xferMech != TWSX_MEMORY) {
        return fail(TWCC_SEQERROR);
    }
    if (data == nullptr) {
        return fail(TWCC_BADVALUE);
    }
    if (m_state == State::Ready) {
        TW_MEMORY memory;
        std::memcpy(&memory, &data->Memory, sizeof memory);
        if (memory.TheMem == nullptr || memory.Length == 0) {
            return fail(TWCC_BADVALUE);
        }
        virtualsource::RasterImage image;
        const TW_UINT16 rc = readCurrentPage(image);
        if (rc != TWRC_SUCCESS) {
            return rc;
        }
        m_memoryPage = std::move(image);
        m_memoryRow = 0;
        m_state = State::Transferring;
    } else if (m_state != State::Transferring || !m_memoryPage ||
               m_memoryRow >= m_memoryPage->height) {
        return fail(TWCC_SEQERROR);
    }
    const virtualsource::RasterImage& page = *m_memoryPage;
    TW_UINT16 condition = TWCC_SUCCESS;
    const TW_UINT16 rc =
        datasource::fillMemoryStrip(m_entry, page.rows, page.rowBytes(), page.width, page.height,
                                    m_memoryRow, data, &condition);
    return rc == TWRC_FAILURE ? fail(condition) : rc;
}

TW_UINT16 SaneSource::readCurrentPage(virtualsource::RasterImage& image) {
    TW_UINT16 rc = ensureStarted();
    if (rc != TWRC_SUCCESS) {
        return rc;
    }
    std::unique_ptr<ProgressIndicator> progress;
    if (m_indicators && SourceDialog::available()) {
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
    progress.reset();
    if (r.status == SANE_STATUS_CANCELLED && !r.timedOut) {
        m_cancelled = true;
        m_device->stop(idleTick());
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

TW_UINT16 SaneSource::pendingXfers(TW_UINT16 MSG, pTW_PENDINGXFERS data) {
    if (data == nullptr) {
        return fail(TWCC_BADVALUE);
    }
    auto report = [data](TW_UINT16 count) {
        std::memcpy(&data->Count, &count, sizeof count);
        return TWRC_SUCCESS;
    };
    switch (MSG) {
    case MSG_GET:
        return report(m_state >= State::Ready ? m_pending : 0);
    case MSG_ENDXFER: {
        if (m_state != State::Ready && m_state != State::Transferring) {
            return fail(TWCC_SEQERROR);
        }
        const bool skipped = m_state == State::Ready;
        m_memoryPage.reset();
        ++m_pagesDone;
        const bool more = m_feederBatch && !skipped && !m_cancelled && !m_stopFeeder &&
                          !m_batchError && (m_xferCount == -1 || m_pagesDone < m_xferCount);
        if (!more) {
            endBatch();
            return report(0);
        }
        // The next sheet decides whether the batch goes on.
        m_state = State::Ready;
        const SaneResult r = m_device->startPage(m_geometry, idleTick());
        if (r.status == SANE_STATUS_NO_DOCS && r.message.empty()) {
            endBatch();
            return report(0);
        }
        if (!r.ok()) {
            failBatch(conditionFor(r), r);
            m_condition = TWCC_SUCCESS; // MSG_ENDXFER itself succeeded
        } else {
            m_pageXRes = resolutionDpi(false);
            m_pageYRes = resolutionDpi(true);
        }
        m_pending = m_xferCount == -1 ? 0xFFFF : static_cast<TW_UINT16>(m_xferCount - m_pagesDone);
        return report(m_pending);
    }
    case MSG_RESET:
        if (m_state != State::Ready) {
            return fail(TWCC_SEQERROR);
        }
        m_batchError.reset();
        endBatch();
        return report(0);
    case MSG_STOPFEEDER:
        if (m_state != State::Ready) {
            return fail(TWCC_SEQERROR);
        }
        m_stopFeeder = true;
        m_pending = 1;
        return report(m_pending);
    default:
        return fail(TWCC_BADPROTOCOL);
    }
}

TW_UINT16 SaneSource::imageLayout(TW_UINT16 MSG, pTW_IMAGELAYOUT data) {
    if (data == nullptr) {
        return fail(TWCC_BADVALUE);
    }
    TW_IMAGELAYOUT layout;
    std::memcpy(&layout, data, sizeof layout);
    switch (MSG) {
    case MSG_SET:
        if (m_state != State::Open) {
            return fail(TWCC_SEQERROR);
        }
        return setFrame(layout.Frame);
    case MSG_RESET:
        if (m_state != State::Open) {
            return fail(TWCC_SEQERROR);
        }
        for (const char* name :
             {SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_TL_Y, SANE_NAME_SCAN_BR_X, SANE_NAME_SCAN_BR_Y}) {
            restoreDefault(name);
        }
        [[fallthrough]];
    case MSG_GET:
    case MSG_GETCURRENT:
    case MSG_GETDEFAULT: {
        TW_IMAGELAYOUT out{};
        if (MSG == MSG_GETDEFAULT) {
            auto edge = [this](const char* name, bool y) {
                for (const OptionInfo& d : m_defaults) {
                    if (d.name == name && !d.words.empty()) {
                        return lengthFromMm(optionMm(d, d.number(), y), y);
                    }
                }
                return 0.0;
            };
            out.Frame.Left = toFix32(edge(SANE_NAME_SCAN_TL_X, false));
            out.Frame.Top = toFix32(edge(SANE_NAME_SCAN_TL_Y, true));
            out.Frame.Right = toFix32(edge(SANE_NAME_SCAN_BR_X, false));
            out.Frame.Bottom = toFix32(edge(SANE_NAME_SCAN_BR_Y, true));
        } else {
            out.Frame = currentFrame();
        }
        out.DocumentNumber = 1;
        out.PageNumber = static_cast<TW_UINT32>(m_pagesDone + 1);
        out.FrameNumber = 1;
        std::memcpy(data, &out, sizeof out);
        return TWRC_SUCCESS;
    }
    default:
        return fail(TWCC_BADPROTOCOL);
    }
}

TW_UINT16 SaneSource::setupFileXfer(TW_UINT16 MSG, pTW_SETUPFILEXFER data) {
    if (data == nullptr) {
        return fail(TWCC_BADVALUE);
    }
    switch (MSG) {
    case MSG_GET:
    case MSG_GETDEFAULT:
        std::memcpy(data, &m_setup, sizeof m_setup);
        return TWRC_SUCCESS;
    case MSG_SET: {
        TW_SETUPFILEXFER setup;
        std::memcpy(&setup, data, sizeof setup);
        setup.FileName[sizeof(TW_STR255) - 1] = '\0';
        if (m_state == State::Transferring) {
            return fail(TWCC_SEQERROR);
        }
        if (setup.Format != TWFF_BMP && setup.Format != TWFF_TIFF) {
            return fail(TWCC_BADVALUE);
        }
        m_setup = setup;
        m_fileFormat = setup.Format;
        return TWRC_SUCCESS;
    }
    default:
        return fail(TWCC_BADPROTOCOL);
    }
}

TW_UINT16 SaneSource::entry(pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                            TW_MEMREF pData) {
    try {
        return dispatch(pOrigin, DG, DAT, MSG, pData);
    } catch (const std::bad_alloc&) {
        return fail(TWCC_LOWMEMORY);
    } catch (...) {
        return fail(TWCC_BUMMER);
    }
}

TW_UINT16 SaneSource::dispatch(pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                               TW_MEMREF pData) {
    if (DG == DG_CONTROL) {
        switch (DAT) {
        case DAT_IDENTITY:
            return identity(pOrigin, MSG, static_cast<pTW_IDENTITY>(pData));
        case DAT_ENTRYPOINT: {
            if (MSG != MSG_SET) {
                return fail(TWCC_BADPROTOCOL);
            }
            if (pData == nullptr) {
                return fail(TWCC_BADVALUE);
            }
            TW_ENTRYPOINT entryPoint;
            std::memcpy(&entryPoint, pData, sizeof entryPoint);
            if (entryPoint.Size != sizeof(TW_ENTRYPOINT) || entryPoint.DSM_MemAllocate == nullptr ||
                entryPoint.DSM_MemLock == nullptr) {
                return fail(TWCC_BADVALUE);
            }
            m_entry = entryPoint;
            m_hasEntry = true;
            return TWRC_SUCCESS;
        }
        case DAT_STATUS: {
            if (pData == nullptr) {
                return fail(TWCC_BADVALUE);
            }
            TW_STATUS status{};
            status.ConditionCode = m_condition;
            m_condition = TWCC_SUCCESS;
            std::memcpy(pData, &status, sizeof status);
            return TWRC_SUCCESS;
        }
        case DAT_STATUSUTF8:
            return statusText(static_cast<pTW_STATUSUTF8>(pData));
        case DAT_EVENT:
            if (pData != nullptr) {
                const TW_UINT16 none = MSG_NULL;
                std::memcpy(&static_cast<pTW_EVENT>(pData)->TWMessage, &none, sizeof none);
            }
            return TWRC_NOTDSEVENT;
        case DAT_CALLBACK:
        case DAT_CALLBACK2:
            return TWRC_SUCCESS; // the manager keeps the callback
        default:
            break;
        }
        if (m_state == State::Closed) {
            return fail(TWCC_SEQERROR);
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
                return fail(pData == nullptr ? TWCC_BADVALUE : TWCC_BADPROTOCOL);
            }
            const TW_UINT32 group = DG_IMAGE;
            std::memcpy(pData, &group, sizeof group);
            return TWRC_SUCCESS;
        }
        case DAT_SETUPMEMXFER: {
            if (MSG != MSG_GET || pData == nullptr) {
                return fail(pData == nullptr ? TWCC_BADVALUE : TWCC_BADPROTOCOL);
            }
            const TW_SETUPMEMXFER setup{1024, 65536, 65536};
            std::memcpy(pData, &setup, sizeof setup);
            return TWRC_SUCCESS;
        }
        default:
            return fail(TWCC_BADPROTOCOL);
        }
    }
    if (DG == DG_IMAGE) {
        if (m_state == State::Closed) {
            return fail(TWCC_SEQERROR);
        }
        switch (DAT) {
        case DAT_IMAGEINFO:
            return MSG == MSG_GET ? imageInfo(static_cast<pTW_IMAGEINFO>(pData))
                                  : fail(TWCC_BADPROTOCOL);
        case DAT_IMAGELAYOUT:
            return imageLayout(MSG, static_cast<pTW_IMAGELAYOUT>(pData));
        case DAT_IMAGENATIVEXFER:
            return MSG == MSG_GET ? transfer(false, pData) : fail(TWCC_BADPROTOCOL);
        case DAT_IMAGEFILEXFER:
            return MSG == MSG_GET ? transfer(true, pData) : fail(TWCC_BADPROTOCOL);
        case DAT_IMAGEMEMXFER:
            return MSG == MSG_GET ? memoryTransfer(static_cast<pTW_IMAGEMEMXFER>(pData))
                                  : fail(TWCC_BADPROTOCOL);
        default:
            return fail(TWCC_BADPROTOCOL);
        }
    }
    return fail(TWCC_BADPROTOCOL);
}

} // namespace
} // namespace leafrun::sanesource

using leafrun::sanesource::source;

LEAFRUN_DS_EXPORTS(source)
