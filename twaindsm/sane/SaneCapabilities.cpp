/*
 * Answers TWAIN capability requests from the SANE device's options. The entry point, capability,
 * asks describe for a CapAnswer, which finds the capability's table row and runs its describe
 * method; the Get messages turn that answer into a container, while Set and Reset pass one value
 * on to apply. Values travel between these steps as raw 32-bit items, with a FIX32 packed into the
 * word. Current values are read back from the device where an option holds them, otherwise from
 * members such as m_units, which also decides how resolutions are reported and understood. A
 * describe method that returns false makes its capability unsupported for the present device.
 */
#include "twaindsm/core/Containers.h"
#include "twaindsm/sane/SaneBridge.h"

#include <sane/saneopts.h>

#include <algorithm>
#include <cmath>

namespace leafrun::sanesource {
namespace {

using Row = SaneSource::CapabilityRow;

using twain::fix32ToItem;
using twain::fromFix32;
using twain::itemToFix32;
using twain::toFix32;

// Packs a number into the 32-bit item form that CapAnswer uses for FIX32 capabilities. Equal
// inputs give equal items, which lets writeContainer find the current value in a list by plain
// comparison.
TW_UINT32 fixItem(double value) {
    return fix32ToItem(toFix32(value));
}

// Reverses fixItem, so the item passed in must hold FIX32 bits and not an integer.
double itemFix(TW_UINT32 item) {
    return fromFix32(itemToFix32(item));
}

// The native pair shares describeResolution with the settable resolutions, but is reduced there to
// a single read-only value.
bool isNative(TW_UINT16 cap) {
    return cap == ICAP_XNATIVERESOLUTION || cap == ICAP_YNATIVERESOLUTION;
}

// Whatever is not ICAP_BRIGHTNESS counts as contrast, so call this only for the rows of those two
// capabilities.
const char* levelOption(TW_UINT16 cap) {
    return cap == ICAP_BRIGHTNESS ? SANE_NAME_BRIGHTNESS : SANE_NAME_CONTRAST;
}

// Makes a a read-only single value. It overwrites the type, container, current, default and
// settable fields, so a describe method may fill those in first and still end here.
void setOne(CapAnswer& a, TW_UINT16 itemType, TW_UINT32 value) {
    a.itemType = itemType;
    a.conType = TWON_ONEVALUE;
    a.current = a.defaultValue = value;
    a.items = {value};
    a.settable = false;
}

// Does not check that current or defaultValue is among items; writeContainer falls back to index 0
// for a value it cannot find.
void setEnumeration(CapAnswer& a, TW_UINT16 itemType, std::vector<TW_UINT32> items,
                    TW_UINT32 current, TW_UINT32 defaultValue, bool settable) {
    a.itemType = itemType;
    a.conType = TWON_ENUMERATION;
    a.items = std::move(items);
    a.current = current;
    a.defaultValue = defaultValue;
    a.settable = settable;
}

// The range of a brightness or contrast option, which TWAIN sees as
// -1000..1000.
void levelRange(const OptionInfo& o, double& low, double& high) {
    // These limits stay in force for an option without a constraint or with an empty word list.
    low = -1000;
    high = 1000;
    if (o.constraint == SANE_CONSTRAINT_RANGE) {
        low = o.wordValue(o.rangeMin);
        high = o.wordValue(o.rangeMax);
    } else if (o.constraint == SANE_CONSTRAINT_WORD_LIST && !o.wordList.empty()) {
        // Starting from the first word keeps the initial -1000 and 1000 out of the comparison. A
        // list of 10, 50 and 30 then gives 10..50; starting from the initial limits would leave
        // them unchanged.
        low = high = o.wordValue(o.wordList.front());
        for (SANE_Word w : o.wordList) {
            low = std::min(low, o.wordValue(w));
            high = std::max(high, o.wordValue(w));
        }
    }
}

} // namespace

// ------------------------------------------------------------- the table ---

// Every capability the bridge may offer, in CAP_SUPPORTEDCAPS order.
const std::vector<SaneSource::CapabilityRow>& SaneSource::capabilityTable() {
    // Built once and kept for the life of the program, so the row pointers handed out by rowOf
    // stay valid. The order is also the one in which resetAll applies the defaults.
    static const std::vector<Row> rows = {
        {CAP_SUPPORTEDCAPS, &SaneSource::describeSupportedCaps, nullptr, 0},
        {CAP_SUPPORTEDDATS, &SaneSource::describeSupportedDats, nullptr, 0},
        {CAP_XFERCOUNT, &SaneSource::describeXferCount, &SaneSource::applyXferCount, 0},
        {CAP_UICONTROLLABLE, &SaneSource::describeUiControllable, nullptr, 0},
        {CAP_DEVICEONLINE, &SaneSource::describeDeviceOnline, nullptr, 0},
        {CAP_INDICATORS, &SaneSource::describeIndicators, &SaneSource::applyIndicators, 0},
        {CAP_FEEDERENABLED, &SaneSource::describeFeederEnabled, &SaneSource::applySource, 0},
        {CAP_FEEDERLOADED, &SaneSource::describePaperSensor, nullptr, 0},
        {CAP_PAPERDETECTABLE, &SaneSource::describePaperSensor, nullptr, 0},
        {CAP_AUTOFEED, &SaneSource::describeAutoFeed, &SaneSource::applyAutoFeed, 0},
        {CAP_DUPLEX, &SaneSource::describeDuplex, nullptr, 0},
        {CAP_DUPLEXENABLED, &SaneSource::describeDuplexEnabled, &SaneSource::applySource, 0},
        {ICAP_COMPRESSION, &SaneSource::describeConstant, &SaneSource::applyAmong, TWCP_NONE},
        {ICAP_PIXELTYPE, &SaneSource::describePixelType, &SaneSource::applyPixelType, 0},
        {ICAP_BITDEPTH, &SaneSource::describeBitDepth, &SaneSource::applyAmong, 0},
        {ICAP_BITORDER, &SaneSource::describeConstant, &SaneSource::applyAmong, TWBO_MSBFIRST},
        {ICAP_UNITS, &SaneSource::describeUnits, &SaneSource::applyUnits, 0},
        {ICAP_XFERMECH, &SaneSource::describeXferMech, &SaneSource::applyXferMech, 0},
        {ICAP_IMAGEFILEFORMAT, &SaneSource::describeFileFormat, &SaneSource::applyFileFormat, 0},
        {ICAP_PIXELFLAVOR, &SaneSource::describeConstant, &SaneSource::applyAmong, TWPF_CHOCOLATE},
        {ICAP_PLANARCHUNKY, &SaneSource::describeConstant, &SaneSource::applyAmong, TWPC_CHUNKY},
        {ICAP_XRESOLUTION, &SaneSource::describeResolution, &SaneSource::applyResolution, 0},
        {ICAP_YRESOLUTION, &SaneSource::describeResolution, &SaneSource::applyResolution, 0},
        {ICAP_XNATIVERESOLUTION, &SaneSource::describeResolution, nullptr, 0},
        {ICAP_YNATIVERESOLUTION, &SaneSource::describeResolution, nullptr, 0},
        {ICAP_PHYSICALWIDTH, &SaneSource::describePhysicalSize, nullptr, 0},
        {ICAP_PHYSICALHEIGHT, &SaneSource::describePhysicalSize, nullptr, 0},
        {ICAP_BRIGHTNESS, &SaneSource::describeLevel, &SaneSource::applyLevel, 0},
        {ICAP_CONTRAST, &SaneSource::describeLevel, &SaneSource::applyLevel, 0},
        {ICAP_SUPPORTEDSIZES, &SaneSource::describeConstant, &SaneSource::applyAmong, TWSS_NONE},
    };
    return rows;
}

// Returns nullptr for a capability without a row; describe and apply both test for it.
const SaneSource::CapabilityRow* SaneSource::rowOf(TW_UINT16 cap) {
    for (const Row& row : capabilityTable()) {
        if (row.cap == cap) {
            return &row;
        }
    }
    return nullptr;
}

std::vector<TW_UINT16> SaneSource::supportedCaps() {
    std::vector<TW_UINT16> caps;
    CapAnswer unused;
    for (const Row& row : capabilityTable()) {
        // CAP_SUPPORTEDCAPS is accepted without calling describe, because its describe method
        // calls this one and would recurse without end. The others are really described, so the
        // list follows the options the device has at this moment.
        if (row.cap == CAP_SUPPORTEDCAPS || describe(row.cap, unused)) {
            caps.push_back(row.cap);
        }
    }
    return caps;
}

bool SaneSource::describe(TW_UINT16 cap, CapAnswer& a) {
    // Clearing first lets callers reuse one CapAnswer, as supportedCaps does, without items from
    // the previous capability leaking in. When the result is false, the contents are not meant to
    // be used.
    a = CapAnswer{};
    const Row* row = rowOf(cap);
    return row != nullptr && (this->*row->describe)(*row, a);
}

TW_UINT16 SaneSource::apply(TW_UINT16 cap, TW_UINT32 value) {
    CapAnswer now;
    // The answer is taken before anything changes, so the row's apply method can check the value
    // against what is on offer. If describe fails, the item list is normally empty and applyAmong
    // refuses every value.
    describe(cap, now);
    const Row* row = rowOf(cap);
    // A row without an apply method is read-only.
    if (row == nullptr || row->apply == nullptr) {
        return fail(TWCC_CAPBADOPERATION);
    }
    return (this->*row->apply)(*row, value, now);
}

// Bool capabilities are enumerations for TWAIN 2 applications.
bool SaneSource::boolean(CapAnswer& a, bool current, bool defaultValue, bool settable) const {
    a.itemType = TWTY_BOOL;
    a.current = current ? 1 : 0;
    a.defaultValue = defaultValue ? 1 : 0;
    a.settable = settable;
    // Other applications keep the one-value container that CapAnswer starts with.
    if ((m_app.SupportedGroups & DF_APP2) != 0) {
        a.conType = TWON_ENUMERATION;
        // With both values listed, the index equals the value. A read-only answer lists just the
        // current one, so a differing default, as with CAP_DEVICEONLINE while no device is open,
        // is written with index 0.
        a.items = settable ? std::vector<TW_UINT32>{0, 1} : std::vector<TW_UINT32>{a.current};
    }
    return true;
}

// ------------------------------------------------------------- describing ---

bool SaneSource::describeSupportedCaps(const Row&, CapAnswer& a) {
    a.itemType = TWTY_UINT16;
    a.conType = TWON_ARRAY;
    for (TW_UINT16 c : supportedCaps()) {
        a.items.push_back(c);
    }
    a.settable = false;
    return true;
}

bool SaneSource::describeSupportedDats(const Row&, CapAnswer& a) {
    a.itemType = TWTY_UINT32;
    a.conType = TWON_ARRAY;
    const TW_UINT16 control[] = {
        DAT_CAPABILITY,    DAT_EVENT,  DAT_IDENTITY,      DAT_PENDINGXFERS, DAT_SETUPMEMXFER,
        DAT_SETUPFILEXFER, DAT_STATUS, DAT_USERINTERFACE, DAT_XFERGROUP,    DAT_ENTRYPOINT};
    for (TW_UINT16 dat : control) {
        // The data group goes in the high word and the DAT in the low word: DG_CONTROL (1) with
        // DAT_CAPABILITY (1) becomes 0x00010001.
        a.items.push_back((DG_CONTROL << 16) | dat);
    }
    for (TW_UINT16 dat : {DAT_IMAGEINFO, DAT_IMAGELAYOUT, DAT_IMAGENATIVEXFER, DAT_IMAGEFILEXFER}) {
        a.items.push_back((DG_IMAGE << 16) | dat);
    }
    a.settable = false;
    return true;
}

bool SaneSource::describeXferCount(const Row&, CapAnswer& a) {
    a.itemType = TWTY_INT16;
    // The cast to 16 bits stops the sign from spreading: -1 becomes 0xFFFF, the same item as the
    // default below, and not 0xFFFFFFFF.
    a.current = static_cast<TW_UINT16>(m_xferCount);
    a.defaultValue = 0xFFFF;
    return true;
}

bool SaneSource::describeUiControllable(const Row&, CapAnswer& a) {
    return boolean(a, true, true, false);
}

bool SaneSource::describeDeviceOnline(const Row&, CapAnswer& a) {
    // Reports whether a device object is held; the hardware itself is not queried here.
    return boolean(a, m_device != nullptr, true, false);
}

bool SaneSource::describeIndicators(const Row&, CapAnswer& a) {
    return boolean(a, m_indicators, true, true);
}

bool SaneSource::describeFeederEnabled(const Row&, CapAnswer& a) {
    // Both kinds of feeder are tried, since a device may offer its feeder only as a duplex source.
    // Without either, the capability is unsupported and drops out of CAP_SUPPORTEDCAPS.
    if (!sourceValue(true, false) && !sourceValue(true, true)) {
        return false;
    }
    const OptionInfo* o = option(SANE_NAME_SCAN_SOURCE);
    return boolean(a, o != nullptr && isFeederSource(o->text), false, true);
}

// Without a sensor option SANE cannot tell; the feeder is taken as loaded and
// an empty one shows as SANE_STATUS_NO_DOCS.
bool SaneSource::describePaperSensor(const Row& row, CapAnswer& a) {
    if (!sourceValue(true, false) && !sourceValue(true, true)) {
        return false;
    }
    const OptionInfo* sensor = option("page-loaded");
    if (row.cap == CAP_PAPERDETECTABLE) {
        return boolean(a, sensor != nullptr, sensor != nullptr, false);
    }
    const OptionInfo* o = option(SANE_NAME_SCAN_SOURCE);
    const bool onFeeder = o != nullptr && isFeederSource(o->text);
    // A sensor decides whichever source is selected. Without one, the answer is true only while a
    // feeder source is selected, so an application sees the feeder as loaded only after enabling
    // it.
    const bool loaded = sensor != nullptr ? sensor->number() != 0 : onFeeder;
    return boolean(a, loaded, loaded, false);
}

bool SaneSource::describeAutoFeed(const Row&, CapAnswer& a) {
    if (!sourceValue(true, false) && !sourceValue(true, true)) {
        return false;
    }
    return boolean(a, m_autoFeed, true, true);
}

bool SaneSource::describeDuplex(const Row&, CapAnswer& a) {
    // Unlike CAP_DUPLEXENABLED, this is answered for a device without duplex too, with TWDX_NONE.
    setOne(a, TWTY_UINT16, sourceValue(true, true) ? TWDX_1PASSDUPLEX : TWDX_NONE);
    return true;
}

bool SaneSource::describeDuplexEnabled(const Row&, CapAnswer& a) {
    if (!sourceValue(true, true)) {
        return false;
    }
    const OptionInfo* o = option(SANE_NAME_SCAN_SOURCE);
    return boolean(a, o != nullptr && isDuplexSource(o->text), false, true);
}

bool SaneSource::describeConstant(const Row& row, CapAnswer& a) {
    // Marked settable although there is only one choice, so that an application setting the value
    // already in force gets success. applyAmong refuses anything else, and no state changes.
    setEnumeration(a, TWTY_UINT16, {row.constant}, row.constant, row.constant, true);
    return true;
}

bool SaneSource::describeUnits(const Row&, CapAnswer& a) {
    setEnumeration(a, TWTY_UINT16, {TWUN_INCHES, TWUN_CENTIMETERS, TWUN_PIXELS}, m_units,
                   TWUN_INCHES, true);
    return true;
}

bool SaneSource::describeXferMech(const Row&, CapAnswer& a) {
    setEnumeration(a, TWTY_UINT16, {TWSX_NATIVE, TWSX_FILE, TWSX_MEMORY}, m_xferMech, TWSX_NATIVE,
                   true);
    return true;
}

bool SaneSource::describeFileFormat(const Row&, CapAnswer& a) {
    // The format is kept in m_setup and not in a member of its own; applyFileFormat writes the
    // same field.
    setEnumeration(a, TWTY_UINT16, {TWFF_TIFF, TWFF_BMP}, m_setup.Format, TWFF_BMP, true);
    return true;
}

bool SaneSource::describePixelType(const Row&, CapAnswer& a) {
    std::vector<TW_UINT32> types;
    for (const PixelMode& m : pixelModes()) {
        types.push_back(m.type);
    }
    const OptionInfo* mode = m_device->find(SANE_NAME_SCAN_MODE);
    // Used when the device has no mode option, no recorded default for it, or a default that
    // matches none of the modes.
    TW_UINT32 defaultType = types.empty() ? TWPT_GRAY : types.front();
    if (const OptionInfo* d = mode != nullptr ? defaultOf(mode->name) : nullptr) {
        for (const PixelMode& m : pixelModes()) {
            // Entries can share a mode string and differ in depth. The 1-bit one is passed over,
            // so if "Gray" served both TWPT_BW at depth 1 and TWPT_GRAY at depth 8, a device
            // starting in "Gray" would default to TWPT_GRAY. The last match wins.
            if (m.mode == d->text && m.depth != 1) {
                defaultType = m.type;
            }
        }
    }
    // The pixel type can be changed only through the mode option; without a settable one the
    // capability is read-only.
    setEnumeration(a, TWTY_UINT16, types, currentPixelType(), defaultType,
                   mode != nullptr && mode->settable());
    return true;
}

bool SaneSource::describeBitDepth(const Row&, CapAnswer& a) {
    const TW_UINT16 type = currentPixelType();
    // The depth follows from the pixel type and is the only item offered. While the type is
    // TWPT_GRAY, for example, applyAmong accepts 8 and refuses 1; another depth is reached by
    // changing ICAP_PIXELTYPE.
    const TW_UINT32 bits = type == TWPT_BW ? 1 : (type == TWPT_GRAY ? 8 : 24);
    setEnumeration(a, TWTY_UINT16, {bits}, bits, bits, true);
    return true;
}

// Pixels per ICAP_UNITS: a SANE range is a TWAIN range, a word list an
// enumeration; the native resolution is the highest one.
bool SaneSource::describeResolution(const Row& row, CapAnswer& a) {
    const bool y = row.cap == ICAP_YRESOLUTION || row.cap == ICAP_YNATIVERESOLUTION;
    const OptionInfo* o = y ? yResOption() : xResOption();
    if (o == nullptr) {
        return false;
    }
    // Turns dots per inch into dots per centimetre, so 300 becomes about 118.11. TWUN_PIXELS is
    // treated like inches.
    const double perUnit = m_units == TWUN_CENTIMETERS ? 1.0 / 2.54 : 1.0;
    const OptionInfo* d = defaultOf(o->name);
    // Without a recorded start value, the present value serves as the default, and a reset then
    // changes nothing.
    const double defaultDpi = d != nullptr && !d->words.empty() ? d->number() : o->number();
    a.itemType = TWTY_FIX32;
    a.current = fixItem(o->number() * perUnit);
    a.defaultValue = fixItem(defaultDpi * perUnit);
    a.settable = o->settable();
    if (o->constraint == SANE_CONSTRAINT_RANGE) {
        // Must come before the range is filled in: the native capabilities answer with one value,
        // the top of the range.
        if (isNative(row.cap)) {
            setOne(a, TWTY_FIX32, fixItem(o->wordValue(o->rangeMax) * perUnit));
            return true;
        }
        a.conType = TWON_RANGE;
        a.minValue = fixItem(o->wordValue(o->rangeMin) * perUnit);
        a.maxValue = fixItem(o->wordValue(o->rangeMax) * perUnit);
        // A SANE quant of 0 means the range has no fixed step, so a step of 1 dpi is reported.
        // Like the limits, the step is scaled to the current unit.
        const double quant = o->rangeQuant > 0 ? o->wordValue(o->rangeQuant) : 1.0;
        a.stepSize = fixItem(quant * perUnit);
    } else if (o->constraint == SANE_CONSTRAINT_WORD_LIST && !o->wordList.empty()) {
        double highest = 0;
        for (SANE_Word w : o->wordList) {
            // Computed exactly as a.current above, so the current resolution matches its list
            // entry bit for bit and gets the right index.
            a.items.push_back(fixItem(o->wordValue(w) * perUnit));
            highest = std::max(highest, o->wordValue(w));
        }
        if (isNative(row.cap)) {
            setOne(a, TWTY_FIX32, fixItem(highest * perUnit));
            return true;
        }
        a.conType = TWON_ENUMERATION;
    } else if (isNative(row.cap)) {
        // With neither a range nor a list there is no highest value to find, so the current one
        // stands in. The settable resolutions keep the one-value container here.
        setOne(a, TWTY_FIX32, a.current);
    }
    return true;
}

// The ranges of "br-x" / "br-y" less the top-left corner's lowest value.
bool SaneSource::describePhysicalSize(const Row& row, CapAnswer& a) {
    const bool y = row.cap == ICAP_PHYSICALHEIGHT;
    const OptionInfo* br = option(y ? SANE_NAME_SCAN_BR_Y : SANE_NAME_SCAN_BR_X);
    const OptionInfo* tl = option(y ? SANE_NAME_SCAN_TL_Y : SANE_NAME_SCAN_TL_X);
    // Only a range tells how far the scan area reaches, so any other constraint leaves the
    // physical size unsupported.
    if (br == nullptr || br->constraint != SANE_CONSTRAINT_RANGE) {
        return false;
    }
    // Both corners are converted to millimetres before subtracting, each by its own option. A
    // bottom-right limit of 220 mm and a top-left minimum of 4 mm give 216 mm, which lengthFromMm
    // then converts for the answer.
    double mm = optionMm(*br, br->wordValue(br->rangeMax), y);
    if (tl != nullptr && tl->constraint == SANE_CONSTRAINT_RANGE) {
        mm -= optionMm(*tl, tl->wordValue(tl->rangeMin), y);
    }
    setOne(a, TWTY_FIX32, fixItem(lengthFromMm(mm, y)));
    return true;
}

// Brightness and contrast: -1000..1000 mapped linearly onto the option.
bool SaneSource::describeLevel(const Row& row, CapAnswer& a) {
    const OptionInfo* o = option(levelOption(row.cap));
    // The linear mapping needs a number, so a level option of any other type leaves the capability
    // unsupported.
    if (o == nullptr || (o->type != SANE_TYPE_INT && o->type != SANE_TYPE_FIXED)) {
        return false;
    }
    double low = 0, high = 0;
    levelRange(*o, low, high);
    auto toTwain = [low, high](double v) {
        // On an option range of 0..255, the value 51 becomes 51 / 255 * 2000 - 1000 = -600. A
        // range without extent reports 0 instead of dividing by zero.
        return high > low ? (v - low) / (high - low) * 2000.0 - 1000.0 : 0.0;
    };
    const OptionInfo* d = defaultOf(o->name);
    const double defaultValue = d != nullptr && !d->words.empty() ? d->number() : o->number();
    a.itemType = TWTY_FIX32;
    a.conType = TWON_RANGE;
    a.minValue = fixItem(-1000);
    a.maxValue = fixItem(1000);
    a.stepSize = fixItem(1);
    // Rounded so that the current value falls on the step of 1 announced above, however coarse or
    // fine the option is.
    a.current = fixItem(std::round(toTwain(o->number())));
    a.defaultValue = fixItem(std::round(toTwain(defaultValue)));
    a.settable = o->settable();
    return true;
}

// --------------------------------------------------------------- applying ---

TW_UINT16 SaneSource::applyXferCount(const Row&, TW_UINT32 value, const CapAnswer&) {
    // Reads the low word as signed, so 0xFFFF becomes -1 and is accepted, as the default must be
    // for a reset to work. Zero and anything below -1, such as 0xFFFE (-2), are refused.
    const auto count = static_cast<TW_INT16>(value & 0xFFFFu);
    if (count == 0 || count < -1) {
        return fail(TWCC_BADVALUE);
    }
    m_xferCount = count;
    return TWRC_SUCCESS;
}

TW_UINT16 SaneSource::applyIndicators(const Row&, TW_UINT32 value, const CapAnswer&) {
    // A TW_BOOL has 16 bits, so the upper half of the item is ignored.
    m_indicators = (value & 0xFFFFu) != 0;
    return TWRC_SUCCESS;
}

TW_UINT16 SaneSource::applyAutoFeed(const Row&, TW_UINT32 value, const CapAnswer&) {
    m_autoFeed = (value & 0xFFFFu) != 0;
    return TWRC_SUCCESS;
}

// CAP_FEEDERENABLED and CAP_DUPLEXENABLED choose a "source" value.
TW_UINT16 SaneSource::applySource(const Row& row, TW_UINT32 value, const CapAnswer&) {
    const OptionInfo* o = option(SANE_NAME_SCAN_SOURCE);
    if (o == nullptr) {
        return fail(TWCC_CAPBADOPERATION);
    }
    const bool on = (value & 0xFFFFu) != 0;
    const bool feederCap = row.cap == CAP_FEEDERENABLED;
    const bool wantFeeder = feederCap ? on : true;
    // Enabling the feeder keeps the duplex choice of the source now selected, while
    // CAP_DUPLEXENABLED brings its own and always looks for a feeder source.
    const bool wantDuplex = feederCap ? isDuplexSource(o->text) : on;
    // Nothing is sent to the device when the feeder state already matches, so a selected duplex
    // source also survives a repeated enable.
    if (feederCap && wantFeeder == isFeederSource(o->text)) {
        return TWRC_SUCCESS;
    }
    if (!feederCap && wantDuplex == isDuplexSource(o->text) && isFeederSource(o->text)) {
        return TWRC_SUCCESS;
    }
    auto target = sourceValue(wantFeeder, wantFeeder && wantDuplex);
    if (!target && wantFeeder) {
        // Falls back to the other kind of feeder. Enabling the feeder from the flatbed first asks
        // for a simplex source; on a device whose feeder is duplex only, this second lookup finds
        // it.
        target = sourceValue(true, !wantDuplex);
    }
    if (!target) {
        // Reached, for instance, when the feeder is switched off on a device that has no other
        // source to offer.
        return fail(TWCC_BADVALUE);
    }
    return setString(*o, *target);
}

// Only checks the value and stores nothing. That is all the fixed one-item capabilities need; the
// methods for units, transfer mechanism and file format call it first and store the value on
// success. The comparison uses the low word, so it suits 16-bit types only.
TW_UINT16 SaneSource::applyAmong(const Row&, TW_UINT32 value, const CapAnswer& now) {
    const TW_UINT32 v16 = value & 0xFFFFu;
    const bool among = std::find(now.items.begin(), now.items.end(), v16) != now.items.end();
    return among ? TWRC_SUCCESS : fail(TWCC_BADVALUE);
}

TW_UINT16 SaneSource::applyUnits(const Row& row, TW_UINT32 value, const CapAnswer& now) {
    const TW_UINT16 rc = applyAmong(row, value, now);
    if (rc == TWRC_SUCCESS) {
        // The device is not touched. Only the reading of later values changes: a resolution of 300
        // dpi is reported as about 118.11 once centimetres are set.
        m_units = static_cast<TW_UINT16>(value & 0xFFFFu);
    }
    return rc;
}

TW_UINT16 SaneSource::applyXferMech(const Row& row, TW_UINT32 value, const CapAnswer& now) {
    const TW_UINT16 rc = applyAmong(row, value, now);
    if (rc == TWRC_SUCCESS) {
        m_xferMech = static_cast<TW_UINT16>(value & 0xFFFFu);
    }
    return rc;
}

TW_UINT16 SaneSource::applyFileFormat(const Row& row, TW_UINT32 value, const CapAnswer& now) {
    const TW_UINT16 rc = applyAmong(row, value, now);
    if (rc == TWRC_SUCCESS) {
        m_setup.Format = static_cast<TW_UINT16>(value & 0xFFFFu);
    }
    return rc;
}

TW_UINT16 SaneSource::applyPixelType(const Row&, TW_UINT32 value, const CapAnswer&) {
    const auto v16 = static_cast<TW_UINT16>(value & 0xFFFFu);
    // The loop runs over its own copy of the modes, so m stays valid while the calls below change
    // the device's options.
    for (const PixelMode& m : pixelModes()) {
        if (m.type != v16) {
            continue;
        }
        TW_UINT16 rc = TWRC_SUCCESS;
        if (const OptionInfo* mode = option(SANE_NAME_SCAN_MODE); mode && !m.mode.empty()) {
            // The mode is set before the depth is looked up, because in SANE setting one option
            // can activate, deactivate or change others.
            rc = setString(*mode, m.mode);
            // Only a failure stops here; a TWRC_CHECKSTATUS is kept and returned at the end if the
            // type was reached.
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
        // The type is read back from the device's options, since accepted settings may still add
        // up to a different one. The application then gets TWRC_CHECKSTATUS and can ask for the
        // current value.
        return currentPixelType() == v16 ? rc : TWRC_CHECKSTATUS;
    }
    return fail(TWCC_BADVALUE);
}

TW_UINT16 SaneSource::applyResolution(const Row& row, TW_UINT32 value, const CapAnswer&) {
    // The native resolutions have no apply method, so whatever is not ICAP_YRESOLUTION is
    // ICAP_XRESOLUTION.
    const OptionInfo* o = row.cap == ICAP_YRESOLUTION ? yResOption() : xResOption();
    const double wanted = itemFix(value);
    if (o == nullptr || wanted <= 0) {
        return fail(TWCC_BADVALUE);
    }
    // Undoes the scaling of describeResolution: 118.11 per centimetre becomes about 300 dpi. The
    // two must treat the units alike, or a value read and set again would change the resolution.
    const double dpi = m_units == TWUN_CENTIMETERS ? wanted * 2.54 : wanted;
    return setNumeric(*o, dpi);
}

TW_UINT16 SaneSource::applyLevel(const Row& row, TW_UINT32 value, const CapAnswer&) {
    const OptionInfo* o = option(levelOption(row.cap));
    const double wanted = itemFix(value);
    // Values outside the announced range are refused, not clamped.
    if (o == nullptr || wanted < -1000 || wanted > 1000) {
        return fail(TWCC_BADVALUE);
    }
    double low = -1000, high = 1000;
    if (o->constraint == SANE_CONSTRAINT_RANGE) {
        low = o->wordValue(o->rangeMin);
        high = o->wordValue(o->rangeMax);
    }
    // The inverse of the mapping in describeLevel: on a range of 0..255, -600 gives 400 / 2000 *
    // 255 = 51.
    const TW_UINT16 rc = setNumeric(*o, low + (wanted + 1000.0) / 2000.0 * (high - low));
    if (rc == TWRC_SUCCESS) {
        CapAnswer after;
        describe(row.cap, after);
        // describeLevel rounds to whole numbers, so a difference of up to 0.5 comes from rounding
        // alone. Anything larger means the option settled on another level, which the application
        // learns through TWRC_CHECKSTATUS.
        if (std::fabs(itemFix(after.current) - wanted) > 0.5) {
            return TWRC_CHECKSTATUS;
        }
    }
    return rc;
}

// ------------------------------------------------------------ negotiation ---

bool SaneSource::writeContainer(TW_UINT16 conType, const CapAnswer& a, pTW_CAPABILITY target) {
    datasource::Container c;
    c.conType = conType;
    c.itemType = a.itemType;
    auto indexOf = [&a](TW_UINT32 v) {
        const auto it = std::find(a.items.begin(), a.items.end(), v);
        // A value missing from the list yields index 0, so the index never points past the items.
        return static_cast<TW_UINT32>(it != a.items.end() ? it - a.items.begin() : 0);
    };
    switch (conType) {
    case TWON_ONEVALUE:
        // Always takes the current value; to send the default, capability copies it into current
        // first.
        c.items.push_back(datasource::itemFromU32(a.itemType, a.current));
        break;
    case TWON_ENUMERATION:
    case TWON_ARRAY:
        for (TW_UINT32 v : a.items) {
            c.items.push_back(datasource::itemFromU32(a.itemType, v));
        }
        c.currentIndex = indexOf(a.current);
        c.defaultIndex = indexOf(a.defaultValue);
        break;
    case TWON_RANGE:
        // The range fields are already raw 32-bit items and are passed on without conversion.
        c.minValue = a.minValue;
        c.maxValue = a.maxValue;
        c.stepSize = a.stepSize;
        c.defaultValue = a.defaultValue;
        c.currentValue = a.current;
        break;
    default:
        break;
    }
    return datasource::writeContainer(m_entry, c, target);
}

TW_UINT16 SaneSource::resetAll() {
    for (TW_UINT16 c : supportedCaps()) {
        // Described anew for each capability, because an earlier reset may have changed the
        // options and with them the default or whether it can be set.
        CapAnswer a;
        if (describe(c, a) && a.settable && c != CAP_SUPPORTEDCAPS) {
            apply(c, a.defaultValue);
        }
    }
    // Results of the individual resets are ignored, so a condition left by one that failed must
    // not outlast a call that reports success.
    m_condition = TWCC_SUCCESS;
    return TWRC_SUCCESS;
}

TW_UINT16 SaneSource::capability(TW_UINT16 MSG, const TW_CAPABILITY& cap, pTW_CAPABILITY data) {
    CapAnswer a;
    // Comes before the message is looked at, so an unsupported capability gets this condition in
    // any state and for any message.
    if (!describe(cap.Cap, a)) {
        return fail(TWCC_CAPUNSUPPORTED);
    }
    // Holds a by reference, so changes made to it before the call are what gets sent.
    auto reply = [this, &a, data](TW_UINT16 conType) {
        return writeContainer(conType, a, data) ? TWRC_SUCCESS : fail(TWCC_LOWMEMORY);
    };
    switch (MSG) {
    case MSG_QUERYSUPPORT: {
        // Saved first, because the answer is then replaced by the INT32 mask of supported
        // operations.
        const bool settable = a.settable;
        a = CapAnswer{};
        a.itemType = TWTY_INT32;
        a.current =
            TWQC_GET | TWQC_GETCURRENT | TWQC_GETDEFAULT | (settable ? TWQC_SET | TWQC_RESET : 0);
        return reply(TWON_ONEVALUE);
    }
    case MSG_GET:
        return reply(a.conType);
    case MSG_GETCURRENT:
    case MSG_GETDEFAULT:
        // An array has no single current or default item, so the whole list is sent for both
        // messages.
        if (a.conType == TWON_ARRAY) {
            return reply(TWON_ARRAY);
        }
        if (MSG == MSG_GETDEFAULT) {
            a.current = a.defaultValue;
        }
        return reply(TWON_ONEVALUE);
    case MSG_RESET:
    case MSG_SET: {
        // Values can be changed only while the source is open and not yet enabled; the Get
        // messages are not held to this.
        if (m_state != State::Open) {
            return fail(TWCC_SEQERROR);
        }
        if (!a.settable) {
            return fail(TWCC_CAPBADOPERATION);
        }
        // Stays in place for MSG_RESET, which therefore takes the same path through apply as a set
        // value and reads no container.
        TW_UINT32 value = a.defaultValue;
        if (MSG == MSG_SET) {
            // One value: a one-value, an enumeration's current item or a
            // range's current value, of a 16- or 32-bit type.
            datasource::Container sent;
            if (!datasource::readContainer(m_entry, cap, sent)) {
                return fail(TWCC_BADVALUE);
            }
            // Everything is handed on as one 32-bit item, so strings, frames and 8-bit types are
            // refused by their size.
            const std::size_t size = twain::itemSize(sent.itemType);
            if (size != 2 && size != 4) {
                return fail(TWCC_BADVALUE);
            }
            if (sent.conType == TWON_ONEVALUE) {
                value = datasource::itemToU32(sent.items.at(0));
            } else if (sent.conType == TWON_ENUMERATION && sent.currentIndex < sent.items.size()) {
                value = datasource::itemToU32(sent.items[sent.currentIndex]);
            } else if (sent.conType == TWON_RANGE) {
                value = sent.currentValue;
            } else {
                return fail(TWCC_BADVALUE);
            }
        }
        const TW_UINT16 rc = apply(cap.Cap, value);
        if (MSG == MSG_RESET && rc != TWRC_FAILURE) {
            // a still holds the state from before the reset, so it is described again and the
            // reply carries the values now in force. MSG_SET sends no container back.
            describe(cap.Cap, a);
            return reply(a.conType);
        }
        return rc;
    }
    default:
        return fail(TWCC_BADPROTOCOL);
    }
}

} // namespace leafrun::sanesource
