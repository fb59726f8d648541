/*
 * Reads a source's capabilities into the parameter object and writes the application's settings
 * back, translating between TWAIN's packed containers and typed lists. Readers go through
 * GetCapability and a SourceContainer into fillList; writers first check that the source answers,
 * then build a container and send it with MSG_SET. ReadCapabilities runs a short session of its
 * own around the readers, while IETW_SetCapabilities negotiates on a session whose source is
 * already open. The marks on each list decide which parts of it are sent. Negotiation is in inches
 * and settles the session's Mode and Vanilla, except in compatibility mode, which just selects
 * file transfer.
 */
#include "scan/twain/IETWCaps.h"

#include <QObject>

#include <cmath>
#include <cstring>

namespace leafrun {

namespace {

// Containers are read and written by offset: the structures are packed.
template <typename T> T readAt(const std::uint8_t* p, std::size_t offset) {
    // Copying bytes avoids an unaligned access: in a packed container the first 32-bit field sits
    // at offset 2, right after the 16-bit item type.
    T value;
    std::memcpy(&value, p + offset, sizeof(T));
    return value;
}
template <typename T> void writeAt(std::uint8_t* p, std::size_t offset, T value) {
    std::memcpy(p + offset, &value, sizeof(T));
}

double fix32At(const std::uint8_t* p, std::size_t offset) {
    return FromFix32(readAt<TW_FIX32>(p, offset));
}

// More items than this are taken for a broken container.
constexpr std::uint32_t kMaxItems = 65535;

// The capability's container, locked for reading, freed on destruction.
class SourceContainer {
public:
    // The handle is kept even when locking fails, so the destructor still frees it. Callers must
    // test ok() before using data(), and the pointer dies with this object.
    SourceContainer(TwainSession& s, TW_UINT16 cap) : m_session(s) {
        m_ok = GetCapability(s, cap, m_handle, m_conType);
        if (m_ok) {
            m_data = static_cast<const std::uint8_t*>(twainLock(s, m_handle));
            m_ok = m_data != nullptr;
        }
    }
    ~SourceContainer() {
        if (m_handle) {
            twainUnlock(m_session, m_handle);
            twainFree(m_session, m_handle);
        }
    }
    SourceContainer(const SourceContainer&) = delete;
    SourceContainer& operator=(const SourceContainer&) = delete;

    bool ok() const { return m_ok; }
    TW_UINT16 conType() const { return m_conType; }
    const std::uint8_t* data() const { return m_data; }

private:
    TwainSession& m_session;
    TW_HANDLE m_handle = nullptr;
    TW_UINT16 m_conType = 0;
    const std::uint8_t* m_data = nullptr;
    bool m_ok = false;
};

// Fills a list from a container; itemAt reads item i of an item list.
template <typename List, typename ItemAt, typename RangeAt>
bool fillList(const SourceContainer& c, List& list, ItemAt itemAt, RangeAt rangeAt,
              std::size_t itemSize) {
    // Offsets follow the packed layouts, where a 16-bit item type comes first. Array items start
    // at 6 (type, count) and enumeration items at 14 (type, count, current index, default index).
    // Range fields are 32 bits wide whatever the item type, which is why they have a reader of
    // their own. On false the list may be partly changed, so callers clear it.
    const std::uint8_t* p = c.data();
    switch (c.conType()) {
    case TWON_ARRAY: {
        const auto count = readAt<TW_UINT32>(p, 2);
        // The count comes from the driver and bounds the reads below, so an absurd one is rejected
        // before any item is touched.
        if (count > kMaxItems) {
            return false;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            list.Add(itemAt(p, 6 + i * itemSize));
        }
        return true;
    }
    case TWON_ENUMERATION: {
        const auto count = readAt<TW_UINT32>(p, 2);
        const auto current = readAt<TW_UINT32>(p, 6);
        if (count > kMaxItems) {
            return false;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            list.Add(itemAt(p, 14 + i * itemSize));
        }
        // An index outside the items means that no current value is given. This covers 0xFFFFFFFF,
        // which currentIndex writes for the same case; the list then keeps the current value it
        // had.
        if (current < count) {
            list.SetCurrent(list.Item(static_cast<int>(current)));
        }
        return true;
    }
    case TWON_ONEVALUE: {
        // The item field is 32 bits wide, but a 16-bit reader takes just the two bytes at offset
        // 2, which is where a little-endian machine keeps the value.
        const auto value = itemAt(p, 2);
        list.Add(value);
        list.SetCurrent(value);
        return true;
    }
    case TWON_RANGE:
        list.SetMinimum(rangeAt(p, 2));
        list.SetMaximum(rangeAt(p, 6));
        list.SetStep(rangeAt(p, 10));
        // Offset 14 holds the range's default value, which is skipped; the current value follows
        // at 18.
        list.SetCurrent(rangeAt(p, 18));
        return true;
    default:
        return false;
    }
}

// Allocates a zero-filled container, lets fill write it and sends it with
// MSG_SET; the container is freed afterwards.
template <typename Fill>
bool sendContainer(TwainSession& s, TW_UINT16 cap, TW_UINT16 conType, std::size_t size, Fill fill) {
    TW_HANDLE handle = twainAllocate(s, static_cast<TW_UINT32>(size));
    if (!handle) {
        return false;
    }
    auto* p = static_cast<std::uint8_t*>(twainLock(s, handle));
    if (!p) {
        twainFree(s, handle);
        return false;
    }
    fill(p);
    // Unlock before the call, since the source locks the handle itself to read it. The container
    // stays ours whether or not the source accepts it, so it is freed on both paths.
    twainUnlock(s, handle);
    TW_CAPABILITY capability{};
    capability.Cap = cap;
    capability.ConType = conType;
    capability.hContainer = handle;
    const bool ok = CallSource(s, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &capability);
    twainFree(s, handle);
    return ok;
}

// The writers first ask for the capability; a source that does not answer
// gets nothing.
bool sourceAnswers(TwainSession& s, TW_UINT16 cap) {
    TW_HANDLE handle = nullptr;
    TW_UINT16 conType = 0;
    if (!GetCapability(s, cap, handle, conType)) {
        return false;
    }
    // Only the fact of an answer matters here, so the container is freed without being locked or
    // read.
    twainFree(s, handle);
    return true;
}

// Takes the result of IndexOf, which is negative when the current value is not among the values
// sent. Index 2 goes out as 2, -1 as 0xFFFFFFFF.
TW_UINT32 currentIndex(int index) {
    return index < 0 ? TW_UINT32(0xFFFFFFFFu) : static_cast<TW_UINT32>(index);
}

bool sendOneValue(TwainSession& s, TW_UINT16 cap, TW_UINT16 itemType, TW_UINT32 item) {
    return sendContainer(s, cap, TWON_ONEVALUE, sizeof(TW_ONEVALUE), [&](std::uint8_t* p) {
        writeAt<TW_UINT16>(p, 0, itemType);
        writeAt<TW_UINT32>(p, 2, item);
    });
}

// Packs a TW_FIX32 into the 32-bit item field by copying its bytes, because Whole comes first in
// memory. On a little-endian machine 1.5 (Whole 1, Frac 0x8000) becomes 0x80000001, not
// 0x00018000. A value out of range is sent as 0, since ToFix32 leaves the zeroed structure alone.
TW_UINT32 fixItem(double x) {
    TW_FIX32 fix{};
    ToFix32(x, fix);
    TW_UINT32 item = 0;
    std::memcpy(&item, &fix, sizeof(fix));
    return item;
}

// ICAP_UNITS forced to inches when the source reads as something else.
void forceInches(TwainSession& s) {
    TIEIntegerList units;
    if (GetUINT16asInteger(s, units, ICAP_UNITS) && units.Current() != TWUN_INCHES) {
        // Only the current value goes back: sending the values just read as
        // well would hand a one-value source an enumeration that does not
        // hold inches, and it would refuse the inches after it.
        units.ClearMarks();
        units.SetCurrent(TWUN_INCHES);
        SetIntegerAsUINT16Capability(s, units, ICAP_UNITS);
    }
}

} // namespace

// Rounds to the nearest 1/65536, halves away from zero. Whole is the floor and Frac is always
// added to it, also for negative numbers: -0.25 gives raw -16384, that is Whole -1 and Frac 49152,
// and -1 + 0.75 is -0.25 again.
void ToFix32(double x, TW_FIX32& fix) {
    const double v = x >= 0 ? x * 65536.0 + 0.5 : x * 65536.0 - 0.5;
    // The limits are those of a 32-bit integer after truncation; converting anything beyond them
    // would be undefined. Writing the test as a negated conjunction makes NaN fail it too.
    if (!(v > -2147483649.0 && v < 2147483648.0)) {
        return; // out of range (or not a number): the field stays as it was
    }
    const auto raw = static_cast<std::int32_t>(v); // truncates toward zero
    fix.Whole = static_cast<TW_INT16>(raw >> 16);
    fix.Frac = static_cast<TW_UINT16>(static_cast<std::uint32_t>(raw) & 0xFFFFu);
}

TW_FIX32 ToFix32(double x) {
    TW_FIX32 fix{};
    ToFix32(x, fix);
    return fix;
}

double FromFix32(TW_FIX32 fix) {
    return static_cast<double>(fix.Whole) + static_cast<double>(fix.Frac) / 65536.0;
}

// On success the caller owns the container and must release it with twainFree. TWON_DONTCARE16
// leaves the container type to the source, so callers have to look at conType before reading. A
// successful call that yields no handle counts as failure.
bool GetCapability(TwainSession& s, TW_UINT16 cap, TW_HANDLE& container, TW_UINT16& conType) {
    TW_CAPABILITY capability{};
    capability.Cap = cap;
    capability.ConType = TWON_DONTCARE16;
    capability.hContainer = nullptr;
    container = nullptr;
    conType = 0;
    if (!CallSource(s, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &capability)) {
        return false;
    }
    container = capability.hContainer;
    conType = capability.ConType;
    return container != nullptr;
}

bool GetFix32asDouble(TwainSession& s, TIEDoubleList& list, TW_UINT16 cap) {
    list.Clear();
    SourceContainer c(s, cap);
    if (!c.ok()) {
        return false;
    }
    const bool ok = fillList(c, list, fix32At, fix32At, 4);
    if (!ok) {
        list.Clear();
        return false;
    }
    // Some sources report "any resolution" as -1.
    if (c.conType() == TWON_ONEVALUE && (cap == ICAP_XRESOLUTION || cap == ICAP_YRESOLUTION) &&
        list.Current() < 0) {
        // Both the single item and the current value are replaced, so a source answering -1 ends
        // up with a list holding 300 and 300 selected. Otherwise a negative resolution could later
        // be sent back.
        list.Replace(0, 300);
        list.SetCurrent(300);
    }
    return true;
}

bool GetUINT16asInteger(TwainSession& s, TIEIntegerList& list, TW_UINT16 cap) {
    list.Clear();
    SourceContainer c(s, cap);
    if (!c.ok()) {
        return false;
    }
    auto item16 = [](const std::uint8_t* p, std::size_t offset) {
        return static_cast<std::int32_t>(readAt<TW_UINT16>(p, offset));
    };
    auto range32 = [](const std::uint8_t* p, std::size_t offset) {
        return static_cast<std::int32_t>(readAt<TW_UINT32>(p, offset));
    };
    // Items are two bytes apart, but range fields are read as 32 bits because TW_RANGE stores them
    // that way even for 16-bit types.
    if (!fillList(c, list, item16, range32, 2)) {
        list.Clear();
        return false;
    }
    return true;
}

// Accepts a one-value container only. On false the argument keeps its old value, so the caller
// supplies the fallback.
bool GetOneFIX32asDouble(TwainSession& s, TW_UINT16 cap, double& value) {
    SourceContainer c(s, cap);
    if (!c.ok() || c.conType() != TWON_ONEVALUE) {
        return false;
    }
    value = fix32At(c.data(), 2);
    return true;
}

bool GetOneBool(TwainSession& s, TW_UINT16 cap, bool& value) {
    SourceContainer c(s, cap);
    if (!c.ok()) {
        return false;
    }
    if (c.conType() == TWON_ONEVALUE) {
        value = readAt<TW_UINT16>(c.data(), 2) != 0;
        return true;
    }
    // We announce TWAIN 2 (DF_APP2), and TWAIN 2 sources answer boolean
    // capabilities with an enumeration: its current item is the value.
    if (c.conType() == TWON_ENUMERATION) {
        const auto count = readAt<TW_UINT32>(c.data(), 2);
        const auto current = readAt<TW_UINT32>(c.data(), 6);
        if (count <= kMaxItems && current < count) {
            // Boolean items are two bytes each: with items FALSE, TRUE and current index 1, the
            // value is read at offset 16.
            value = readAt<TW_UINT16>(c.data(), 14 + 2 * std::size_t(current)) != 0;
            return true;
        }
    }
    return false;
}

// Sends one container per mark, in the order values, current, range, and returns the result of the
// last one sent. Without marks nothing is sent, and true only means that the source answers the
// capability.
bool SetDoubleAsFIX32Capability(TwainSession& s, const TIEDoubleList& list, TW_UINT16 cap) {
    if (!sourceAnswers(s, cap)) {
        return false;
    }
    bool result = true;
    if (list.Marks() & MarkValues) {
        const auto& values = list.Values();
        // The header takes 14 bytes and each value four, so three values occupy 26 of the 28 bytes
        // allocated. The default index at offset 10 stays 0 from the zero fill.
        result =
            sendContainer(s, cap, TWON_ENUMERATION, 16 + 4 * values.size(), [&](std::uint8_t* p) {
                writeAt<TW_UINT16>(p, 0, TWTY_FIX32);
                writeAt<TW_UINT32>(p, 2, TW_UINT32(values.size()));
                writeAt<TW_UINT32>(p, 6, currentIndex(list.IndexOf(list.Current())));
                for (std::size_t i = 0; i < values.size(); ++i) {
                    writeAt<TW_UINT32>(p, 14 + 4 * i, fixItem(values[i]));
                }
            });
    }
    if (list.Marks() & MarkCurrent) {
        result = sendOneValue(s, cap, TWTY_FIX32, fixItem(list.Current()));
    }
    if (list.Marks() & MarkRange) {
        result = sendContainer(s, cap, TWON_RANGE, sizeof(TW_RANGE), [&](std::uint8_t* p) {
            writeAt<TW_UINT16>(p, 0, TWTY_FIX32);
            writeAt<TW_UINT32>(p, 2, fixItem(list.Minimum()));
            writeAt<TW_UINT32>(p, 6, fixItem(list.Maximum()));
            writeAt<TW_UINT32>(p, 10, fixItem(list.Step()));
            writeAt<TW_UINT32>(p, 18, fixItem(list.Current()));
        });
    }
    return result;
}

// Works like the FIX32 writer, but a range mark sends nothing. Values are cut to their low 16
// bits.
bool SetIntegerAsUINT16Capability(TwainSession& s, const TIEIntegerList& list, TW_UINT16 cap) {
    if (!sourceAnswers(s, cap)) {
        return false;
    }
    bool result = true;
    if (list.Marks() & MarkValues) {
        const auto& values = list.Values();
        result =
            sendContainer(s, cap, TWON_ENUMERATION, 16 + 2 * values.size(), [&](std::uint8_t* p) {
                writeAt<TW_UINT16>(p, 0, TWTY_UINT16);
                writeAt<TW_UINT32>(p, 2, TW_UINT32(values.size()));
                writeAt<TW_UINT32>(p, 6, currentIndex(list.IndexOf(list.Current())));
                for (std::size_t i = 0; i < values.size(); ++i) {
                    writeAt<TW_UINT16>(p, 14 + 2 * i, TW_UINT16(values[i]));
                }
            });
    }
    if (list.Marks() & MarkCurrent) {
        result = sendOneValue(s, cap, TWTY_UINT16, TW_UINT16(list.Current()));
    }
    return result;
}

bool SetOneDoubleAsFIX32Capability(TwainSession& s, TW_UINT16 cap, double x) {
    return sourceAnswers(s, cap) && sendOneValue(s, cap, TWTY_FIX32, fixItem(x));
}

// The value comes before the capability here, while SetOneDoubleAsFIX32Capability takes the
// capability first. Both arguments are TW_UINT16, so the compiler does not notice a swap.
bool SetOneUINT16Capability(TwainSession& s, TW_UINT16 value, TW_UINT16 cap) {
    return sourceAnswers(s, cap) && sendOneValue(s, cap, TWTY_UINT16, value);
}

bool SetOnBoolCapability(TwainSession& s, bool value, TW_UINT16 cap) {
    return sourceAnswers(s, cap) && sendOneValue(s, cap, TWTY_BOOL, value ? 1u : 0u);
}

// The frame arrives in the source's current units; it is in inches only if forceInches took effect
// before. The parameters stay unchanged on failure.
bool GetAcquireFrame(TwainSession& s) {
    TW_IMAGELAYOUT layout{};
    if (!s.Params || !CallSource(s, DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout)) {
        return false;
    }
    s.Params->m_FrameLeft = FromFix32(layout.Frame.Left);
    s.Params->m_FrameTop = FromFix32(layout.Frame.Top);
    s.Params->m_FrameRight = FromFix32(layout.Frame.Right);
    s.Params->m_FrameBottom = FromFix32(layout.Frame.Bottom);
    return true;
}

// A refusal is not reported to the caller. A coordinate that does not fit TW_FIX32 is sent as 0.
void SetAcquireFrame(TwainSession& s, double left, double top, double right, double bottom) {
    TW_IMAGELAYOUT layout{};
    ToFix32(left, layout.Frame.Left);
    ToFix32(top, layout.Frame.Top);
    ToFix32(right, layout.Frame.Right);
    ToFix32(bottom, layout.Frame.Bottom);
    CallSource(s, DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout);
}

// Opens and closes a complete session without enabling the source. With probe set, the settings in
// p are negotiated first, so the values read back show what the source made of them.
bool ReadCapabilities(TIETWainParams& p, bool probe) {
    TwainSession s;
    startSession(s, &p.SessionShare, &p);
    QObject* proxy = CreateProxyWindow(s);
    // Common tail of the failed openings; each caller first undoes the steps that had succeeded.
    // CapsLoaded is set here as well, so it says that a read was attempted, not that it worked.
    auto fail = [&]() {
        DestroyProxyWindow(s, false);
        restoreActiveWindow(s);
        p.CapsLoaded = true;
        return false;
    };
    if (!IETW_LoadSourceManager(s)) {
        return fail();
    }
    if (!IETW_OpenSourceManager(s, proxy)) {
        IETW_UnloadSourceManager(s, false);
        return fail();
    }
    if (!IETW_OpenSource(s)) {
        IETW_CloseSourceManager(s, proxy);
        IETW_UnloadSourceManager(s, false);
        return fail();
    }
    if (probe) {
        IETW_SetCapabilities(s);
    }

    TIEList* const marked[] = {&p.m_XRes,         &p.m_YRes,           &p.m_XScale,
                               &p.m_YScale,       &p.m_PixelTypes,     &p.m_BitDepths,
                               &p.m_Orientations, &p.m_ContrastValues, &p.m_BrightnessValues,
                               &p.m_PaperSizes,   &p.m_ThresholdValues};
    // Filling a list from the source can change its marks, so they are saved before the first
    // read. They are taken after the negotiation above, which may itself change a list.
    int marks[std::size(marked)];
    for (std::size_t i = 0; i < std::size(marked); ++i) {
        marks[i] = marked[i]->Marks();
    }

    if (!p.CompatibilityOn) {
        forceInches(s);
    }
    // In compatibility mode these two resolutions are the only capabilities asked for.
    GetFix32asDouble(s, p.m_XRes, ICAP_XRESOLUTION);
    GetFix32asDouble(s, p.m_YRes, ICAP_YRESOLUTION);
    if (!p.CompatibilityOn) {
        // A source without scaling support is shown as offering the single factor 1.0.
        if (!GetFix32asDouble(s, p.m_XScale, ICAP_XSCALING)) {
            p.m_XScale.Clear();
            p.m_XScale.Add(1.0);
        }
        if (!GetFix32asDouble(s, p.m_YScale, ICAP_YSCALING)) {
            p.m_YScale.Clear();
            p.m_YScale.Add(1.0);
        }
        GetFix32asDouble(s, p.m_ContrastValues, ICAP_CONTRAST);
        GetFix32asDouble(s, p.m_BrightnessValues, ICAP_BRIGHTNESS);
        GetFix32asDouble(s, p.m_ThresholdValues, ICAP_THRESHOLD);
        double value = 0;
        p.m_RotationAngle = GetOneFIX32asDouble(s, ICAP_ROTATION, value)
                                ? static_cast<std::int32_t>(std::trunc(value))
                                : 0;
        GetUINT16asInteger(s, p.m_PixelTypes, ICAP_PIXELTYPE);
        GetUINT16asInteger(s, p.m_BitDepths, ICAP_BITDEPTH);
        value = 2.2;
        p.m_GammaValue = GetOneFIX32asDouble(s, ICAP_GAMMA, value) ? value : 2.2;
        value = 0;
        p.m_PhysWidth = GetOneFIX32asDouble(s, ICAP_PHYSICALWIDTH, value) ? value : 0;
        value = 0;
        p.m_PhysHeight = GetOneFIX32asDouble(s, ICAP_PHYSICALHEIGHT, value) ? value : 0;
        bool flag = false;
        // Each flag counts only when its read succeeded; the short-circuit keeps a value left in
        // flag by an earlier read from being used.
        p.m_UseFeeder = GetOneBool(s, CAP_FEEDERENABLED, flag) && flag;
        p.m_UseAutoFeed = GetOneBool(s, CAP_AUTOFEED, flag) && flag;
        p.FeederHasPaper = GetOneBool(s, CAP_FEEDERLOADED, flag) && flag;
        p.m_UIControllableFlag = GetOneBool(s, CAP_UICONTROLLABLE, flag) && flag;
        p.m_UseDuplex = GetOneBool(s, CAP_DUPLEXENABLED, flag) && flag;
        // CAP_DUPLEX is a number naming the kind of duplex unit, with 0 for none, so the nonzero
        // test in GetOneBool gives the wanted yes or no.
        p.DuplexCapable = GetOneBool(s, CAP_DUPLEX, flag) && flag;
        if (!GetUINT16asInteger(s, p.m_Orientations, ICAP_ORIENTATION)) {
            p.m_Orientations.Clear();
            p.m_Orientations.Add(TWOR_ROT0);
        }
        GetUINT16asInteger(s, p.m_PaperSizes, ICAP_SUPPORTEDSIZES);
        p.m_ShowIndicators = GetOneBool(s, CAP_INDICATORS, flag) ? flag : true;
        if (p.m_UseFrame) {
            GetAcquireFrame(s);
        }
        for (std::size_t i = 0; i < std::size(marked); ++i) {
            // After a probe the caller's marks come back, so its settings are sent again at the
            // next acquisition. After a plain read they are cleared, so values merely reported by
            // the source are not sent back as settings.
            marked[i]->SetMarks(probe ? marks[i] : 0);
        }
    }

    // Closing runs in the reverse of the opening order, as the TWAIN states require.
    IETW_CloseSource(s);
    IETW_CloseSourceManager(s, proxy);
    IETW_UnloadSourceManager(s, false);
    DestroyProxyWindow(s, false);
    restoreActiveWindow(s);
    p.CapsLoaded = true;
    return true;
}

bool ProbeCapabilities(TIETWainParams& params) {
    return ReadCapabilities(params, true);
}

// Needs an open, not yet enabled source. The result is true on every path: a refused setting does
// not stop the acquisition, and what was achieved shows in s.Mode and s.Vanilla. The order
// matters, because units give later sizes their meaning and the bit depth applies to the pixel
// type chosen before it.
bool IETW_SetCapabilities(TwainSession& s) {
    if (!s.Params) {
        return true;
    }
    TIETWainParams& p = *s.Params;
    // 1. Compatibility mode: file transfer, nothing negotiated.
    if (p.CompatibilityOn) {
        s.Mode = ModeFile;
        return true;
    }
    // 2. Sizes in inches.
    forceInches(s);
    // 3. Ask for chocolate; a source that stays vanilla gets its 1-bit
    //    images inverted.
    SetOneUINT16Capability(s, TWPF_CHOCOLATE, ICAP_PIXELFLAVOR);
    TIEIntegerList flavor;
    // Read back instead of trusting the request. A source that does not answer counts as not
    // vanilla, so its images are left alone.
    s.Vanilla = GetUINT16asInteger(s, flavor, ICAP_PIXELFLAVOR) && flavor.Current() == TWPF_VANILLA;
    // 4.
    if (p.UndefinedSize) {
        SetOnBoolCapability(s, true, ICAP_UNDEFINEDIMAGESIZE);
    }
    // 5.
    if (p.m_ContrastValues.Marks()) {
        SetDoubleAsFIX32Capability(s, p.m_ContrastValues, ICAP_CONTRAST);
    }
    if (p.m_BrightnessValues.Marks()) {
        SetDoubleAsFIX32Capability(s, p.m_BrightnessValues, ICAP_BRIGHTNESS);
    }
    if (p.m_ThresholdValues.Marks()) {
        SetDoubleAsFIX32Capability(s, p.m_ThresholdValues, ICAP_THRESHOLD);
    }
    // 6.
    if (p.m_RotationAngle != 0) {
        SetOneDoubleAsFIX32Capability(s, ICAP_ROTATION, p.m_RotationAngle);
    }
    // 7.
    if (p.m_XRes.Marks()) {
        SetDoubleAsFIX32Capability(s, p.m_XRes, ICAP_XRESOLUTION);
    }
    if (p.m_YRes.Marks()) {
        SetDoubleAsFIX32Capability(s, p.m_YRes, ICAP_YRESOLUTION);
    }
    if (p.m_XScale.Marks()) {
        SetDoubleAsFIX32Capability(s, p.m_XScale, ICAP_XSCALING);
    }
    if (p.m_YScale.Marks()) {
        SetDoubleAsFIX32Capability(s, p.m_YScale, ICAP_YSCALING);
    }
    // 8. Pixel types beyond RGB are not taken: ask for RGB instead.
    if (p.m_PixelTypes.Current() > TWPT_RGB) {
        // This changes the caller's parameters, not just what is sent: a current value of
        // TWPT_PALETTE (3) lies above TWPT_RGB (2) and reads as RGB afterwards.
        p.m_PixelTypes.SetCurrent(TWPT_RGB);
    }
    // Called whether or not the list is marked, because the result is needed below: without marks
    // it tells whether the source answers ICAP_PIXELTYPE at all.
    const bool pixelOk = SetIntegerAsUINT16Capability(s, p.m_PixelTypes, ICAP_PIXELTYPE);
    // 9.
    if (p.m_BitDepths.Marks()) {
        SetIntegerAsUINT16Capability(s, p.m_BitDepths, ICAP_BITDEPTH);
    }
    // 10. Colour must come chunky.
    TIEIntegerList planar;
    GetUINT16asInteger(s, planar, ICAP_PLANARCHUNKY);
    bool chunkyOk = pixelOk;
    // Asked for only with RGB. If the source refuses, chunkyOk becomes false and a memory transfer
    // falls back to native.
    if (planar.Current() != TWPC_CHUNKY && pixelOk && p.m_PixelTypes.Current() == TWPT_RGB) {
        chunkyOk = SetOneUINT16Capability(s, TWPC_CHUNKY, ICAP_PLANARCHUNKY);
    }
    // 11. Transfer mechanism.
    if (s.Mode == ModeMemory && chunkyOk) {
        // Memory mode survives only if the source lists TWSX_MEMORY and reports it as current.
        // After an accepted request the list is read again, since acceptance alone does not prove
        // the switch; after a refused one the first reading decides, so a source already set to
        // memory keeps that mode.
        TIEIntegerList mechanism;
        GetUINT16asInteger(s, mechanism, ICAP_XFERMECH);
        if (mechanism.IndexOf(TWSX_MEMORY) >= 0) {
            if (SetOneUINT16Capability(s, TWSX_MEMORY, ICAP_XFERMECH)) {
                GetUINT16asInteger(s, mechanism, ICAP_XFERMECH);
            }
            if (mechanism.Current() != TWSX_MEMORY) {
                s.Mode = ModeNative;
            }
        } else {
            s.Mode = ModeNative;
        }
    } else if (s.Mode != ModeFile) {
        s.Mode = ModeNative;
    }
    // 12.
    SetOnBoolCapability(s, p.m_UseFeeder, CAP_FEEDERENABLED);
    // Automatic feeding only has a meaning with the feeder enabled, so it is left untouched
    // otherwise.
    if (p.m_UseFeeder) {
        SetOnBoolCapability(s, p.m_UseAutoFeed, CAP_AUTOFEED);
    }
    // 13.
    if (p.m_Orientations.Marks()) {
        SetIntegerAsUINT16Capability(s, p.m_Orientations, ICAP_ORIENTATION);
    }
    if (p.m_PaperSizes.Marks()) {
        SetIntegerAsUINT16Capability(s, p.m_PaperSizes, ICAP_SUPPORTEDSIZES);
    }
    // 14, 15.
    SetOnBoolCapability(s, p.m_ShowIndicators, CAP_INDICATORS);
    SetOnBoolCapability(s, p.m_UseDuplex, CAP_DUPLEXENABLED);
    // 16.
    if (p.m_UseFrame) {
        // Comes after the units, so the coordinates are meant in inches, and after the paper size,
        // which also selects an area, so that the explicit frame is the last word.
        SetAcquireFrame(s, p.m_FrameLeft, p.m_FrameTop, p.m_FrameRight, p.m_FrameBottom);
    }
    return true;
}

} // namespace leafrun
