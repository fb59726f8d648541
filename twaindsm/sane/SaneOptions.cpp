/*
 * Maps the options of a SANE device to TWAIN terms and back: condition codes, pixel types, lengths
 * and the scan frame. A value read from the device goes from option() through optionMm() and
 * lengthFromMm() into the current TWAIN unit. A value to be set takes the reverse way through
 * lengthToMm() and mmToOption() into setNumeric(), and checked() turns the outcome into a return
 * code. Lengths in pixels depend on the resolution at the time of the call. The values in
 * m_defaults serve to restore options and to report the default frame.
 */
#include "twaindsm/sane/SaneBridge.h"

#include <sane/saneopts.h>

#include <algorithm>
#include <cmath>

namespace leafrun::sanesource {

using twain::fromFix32;
using twain::toFix32;

namespace {

constexpr double kMmPerInch = 25.4;

std::string lower(std::string text) {
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which bytes above 127 can be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Only the text is lowered, so the part must be given in lower case.
bool contains(const std::string& text, const char* part) {
    return lower(text).find(part) != std::string::npos;
}

} // namespace

bool isDuplexSource(const std::string& value) {
    return contains(value, "duplex");
}

// Duplex counts as a feeder too: "ADF Duplex" and plain "Duplex" satisfy both tests, "Flatbed"
// neither.
bool isFeederSource(const std::string& value) {
    return contains(value, "adf") || contains(value, "feeder") ||
           contains(value, "automatic document") || isDuplexSource(value);
}

TW_UINT16 conditionFor(const SaneResult& r) {
    // A timeout is tested first and wins over whatever status came with it.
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

// The pointer leads into m_defaults and holds only as long as that list is not changed.
const OptionInfo* SaneSource::defaultOf(const std::string& name) const {
    for (const OptionInfo& d : m_defaults) {
        if (d.name == name) {
            return &d;
        }
    }
    return nullptr;
}

const OptionInfo* SaneSource::option(const char* name) const {
    if (!m_device) {
        return nullptr;
    }
    const OptionInfo* o = m_device->find(name);
    // An inactive option is treated like a missing one, so callers need a single null test.
    return o != nullptr && o->active() ? o : nullptr;
}

// Prefers the resolution of the one axis and falls back to the common option, which yResOption()
// does likewise.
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
    // 0 stands for an unknown resolution; code that divides by the result has to test for it.
    return o != nullptr && !o->words.empty() ? o->number() : 0.0;
}

// Sorts the device's mode names into at most one entry each for black and white, grey and colour,
// the first matching name winning. A depth of 0 in an entry means that no depth is asked for.
std::vector<PixelMode> SaneSource::pixelModes() const {
    std::vector<PixelMode> modes;
    const OptionInfo* mode = m_device ? m_device->find(SANE_NAME_SCAN_MODE) : nullptr;
    const OptionInfo* depth = m_device ? m_device->find(SANE_NAME_BIT_DEPTH) : nullptr;
    // Without a depth option no depth counts as available; with one that has no list or range, any
    // depth does.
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
    // A device without a line art mode can still give black and white through its grey mode at 1
    // bit.
    if (!bw && gray && depthAllows(1)) {
        bw = PixelMode{TWPT_BW, gray->mode, 1};
    }
    // If no name was recognised, a single grey entry with an empty mode name is returned, so the
    // result is never empty.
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

// Needs an open device. With "Gray" serving both types, the list holds black and white at depth 1
// and then grey: at 1 bit the first entry matches, at 8 bits it is passed over and grey is
// returned. If nothing matches, the first entry is used.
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

// 1200 px at 600 dpi is 1200 / 600 * 25.4 = 50.8 mm; y picks the resolution of the vertical axis.
// Without a resolution the number passes through unchanged, as it does in mmToOption().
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

// 50.8 mm gives 5.08 in centimetres, 600 in pixels at 300 dpi and 2 by default, since any other
// unit is treated as inches. In pixels an unknown resolution gives 0.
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

// Returns the first name that fits both flags. Asking for duplex without feeder finds nothing,
// because a duplex name also counts as a feeder.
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
    // The device took the value but rounded it, which the caller learns through TWRC_CHECKSTATUS.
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
            // Steps are counted from the lower limit, not from zero: with minimum 50 and step 25,
            // 130 becomes 50 + round(3.2) * 25 = 125.
            v = o.wordValue(o.rangeMin) + std::round((v - o.wordValue(o.rangeMin)) / q) * q;
        }
    } else if (o.constraint == SANE_CONSTRAINT_WORD_LIST && !o.wordList.empty()) {
        double best = o.wordValue(o.wordList.front());
        for (SANE_Word w : o.wordList) {
            // The strict comparison keeps the earlier entry on a tie: 250 in a list of 100, 200,
            // 300 gives 200.
            if (std::fabs(o.wordValue(w) - value) < std::fabs(best - value)) {
                best = o.wordValue(w);
            }
        }
        v = best;
    }
    const TW_UINT16 rc = checked(m_device->setNumber(o.index, v));
    // The device saw the adjusted value and may report plain success, so the change made above is
    // reported here. Differences up to 0.001 do not count.
    if (rc == TWRC_SUCCESS && std::fabs(v - value) > 1e-3) {
        return TWRC_CHECKSTATUS;
    }
    return rc;
}

TW_UINT16 SaneSource::setString(const OptionInfo& o, const std::string& value) {
    if (!o.settable()) {
        return fail(TWCC_CAPBADOPERATION);
    }
    // Avoids a needless write, but comes after the settable test: an option that can't be set
    // fails even for its present value.
    if (o.text == value) {
        return TWRC_SUCCESS;
    }
    return checked(m_device->setText(o.index, value));
}

void SaneSource::restoreDefault(const char* name) {
    const OptionInfo* now = option(name);
    // An option that is inactive or not settable at the moment keeps its value, without an error.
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
        // An edge the device does not offer is reported as 0.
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
    // An empty or reversed frame is rejected before anything is written to the device.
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
        // Starts afresh in each pass, so the result reflects the final positions and not rounding
        // against the old corners.
        inexact = false;
        for (const Edge& e : edges) {
            const OptionInfo* o = option(e.name);
            if (o == nullptr) {
                continue;
            }
            // With units in inches and a pixel option at 300 dpi, 2 becomes 50.8 mm and then 600
            // px.
            const TW_UINT16 rc = setNumeric(*o, mmToOption(*o, lengthToMm(e.value, e.y), e.y));
            if (rc == TWRC_FAILURE) {
                return rc;
            }
            inexact = inexact || rc == TWRC_CHECKSTATUS;
        }
    }
    return inexact ? TWRC_CHECKSTATUS : TWRC_SUCCESS;
}

void SaneSource::resetFrame() {
    for (const char* name :
         {SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_TL_Y, SANE_NAME_SCAN_BR_X, SANE_NAME_SCAN_BR_Y}) {
        restoreDefault(name);
    }
}

TW_FRAME SaneSource::frame(bool wantDefault) {
    if (!wantDefault) {
        return currentFrame();
    }
    auto edge = [this](const char* name, bool y) {
        const OptionInfo* d = defaultOf(name);
        // Default corners are converted with the present unit and resolution, so the same defaults
        // can give different numbers after either has changed.
        return d != nullptr && !d->words.empty() ? lengthFromMm(optionMm(*d, d->number(), y), y)
                                                 : 0.0;
    };
    TW_FRAME out{};
    out.Left = toFix32(edge(SANE_NAME_SCAN_TL_X, false));
    out.Top = toFix32(edge(SANE_NAME_SCAN_TL_Y, true));
    out.Right = toFix32(edge(SANE_NAME_SCAN_BR_X, false));
    out.Bottom = toFix32(edge(SANE_NAME_SCAN_BR_Y, true));
    return out;
}

} // namespace leafrun::sanesource
