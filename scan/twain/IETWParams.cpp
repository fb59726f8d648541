/*
 * Keeps one TWAIN source's description and the wishes for it between sessions, and loads both
 * lazily. SourceCount fills the identity list on first use; a capability getter goes through
 * EnsureCapabilities, which opens a session of its own for the read unless CapsLoaded is already
 * set. A first getter call can therefore take as long as talking to the device. The flags
 * SourcesLoaded and CapsLoaded are the shared state that decides whether a call reaches the source
 * manager or just returns stored values. The record also owns the loaded manager library, and
 * ConditionText turns TWAIN condition codes into translated messages.
 */
#include "scan/twain/IETWParams.h"

#include "scan/twain/IETW.h"
#include "scan/twain/IETWCaps.h"

#include <QCoreApplication>
#include <QObject>

#include <dlfcn.h>

namespace leafrun {

// A namespace-scope const has internal linkage by default; the extern declaration in the included
// header is what makes this definition visible to other translation units.
const char* const kDefaultManagerFileName = "libleafrun-twaindsm.so";

// Constructor and destructor are defined here because the unique_ptr member needs the complete
// QObject type to delete it, and the header only forward-declares QObject.
TIETWainShare::TIETWainShare() = default;
TIETWainShare::~TIETWainShare() = default;

// m_multiImageOwner has to be set before ResetParams runs, since the feeder, duplex and auto feed
// defaults are taken from it. What ResetParams assigns overrides the header's member initialisers,
// so a changed default belongs in both places.
TIETWainParams::TIETWainParams(QObject* owner, bool multiImageOwner)
    : Owner(owner), m_multiImageOwner(multiImageOwner) {
    ResetParams();
}

// The share's own destructor is defaulted and knows nothing of dlclose, so without this call the
// manager library would stay loaded.
TIETWainParams::~TIETWainParams() {
    ReleaseShare();
}

void TIETWainParams::ResetParams() {
    ShowSourceUI = true;
    // Emptying the list and dropping SourcesLoaded go together: the next SourceCount then
    // enumerates afresh instead of reporting zero sources.
    SourceIdentities.clear();
    SelectedIndex = 0;
    SourcesLoaded = false;
    CapsLoaded = false;
    // Clear also removes the change marks, so no wish meant for the former source stays pending.
    // SetCount(0) would not do here, as it sets MarkValues.
    m_XRes.Clear();
    m_YRes.Clear();
    m_XScale.Clear();
    m_YScale.Clear();
    m_PixelTypes.Clear();
    m_BitDepths.Clear();
    m_GammaValue = 2.2;
    m_PhysWidth = 0;
    m_PhysHeight = 0;
    m_UseFeeder = m_multiImageOwner;
    m_Orientations.Clear();
    m_ShowIndicators = true;
    m_FrameLeft = m_FrameTop = m_FrameRight = m_FrameBottom = 0;
    MemoryTransfer = true;
    ViaFile = false;
    m_UseDuplex = m_multiImageOwner;
    m_UseFrame = false;
    FeederHasPaper = false;
    DuplexCapable = false;
    m_UIControllableFlag = false;
    m_ContrastValues.Clear();
    m_BrightnessValues.Clear();
    m_ThresholdValues.Clear();
    m_RotationAngle = 0;
    UndefinedSize = false;
    m_PaperSizes.Clear();
    m_UseAutoFeed = m_multiImageOwner;
    IdentityInfo.clear();
    m_IdentityManufacturer.clear();
    IdentityFamily.clear();
    m_IdentityProduct.clear();
    CompatibilityOn = false;
    LastResult = 0;
    LastResultText.clear();
}

// No session may still be using the share when this runs. The proxy goes first, while the
// manager's code is still mapped. Nulling Module makes a second call harmless, which matters
// because the destructor calls this again after an explicit release; Entry points into the library
// and must not outlive it.
void TIETWainParams::ReleaseShare() {
    SessionShare.ProxyWindow.reset();
    if (SessionShare.Module) {
        dlclose(SessionShare.Module);
    }
    SessionShare.Module = nullptr;
    SessionShare.Entry = nullptr;
}

// The list getters return a reference to the record's own list, not a copy: edits through it set
// the marks that later select what is sent to the source, and a later read or reset changes what
// the caller sees.
TIEDoubleList& TIETWainParams::XRes() {
    EnsureCapabilities();
    return m_XRes;
}
TIEDoubleList& TIETWainParams::YRes() {
    EnsureCapabilities();
    return m_YRes;
}
TIEDoubleList& TIETWainParams::XScale() {
    EnsureCapabilities();
    return m_XScale;
}
TIEDoubleList& TIETWainParams::YScale() {
    EnsureCapabilities();
    return m_YScale;
}
TIEIntegerList& TIETWainParams::PixelTypes() {
    EnsureCapabilities();
    return m_PixelTypes;
}
TIEIntegerList& TIETWainParams::BitDepths() {
    EnsureCapabilities();
    return m_BitDepths;
}
double TIETWainParams::GammaValue() {
    EnsureCapabilities();
    return m_GammaValue;
}
double TIETWainParams::PhysWidth() {
    EnsureCapabilities();
    return m_PhysWidth;
}
double TIETWainParams::PhysHeight() {
    EnsureCapabilities();
    return m_PhysHeight;
}
bool TIETWainParams::UseFeeder() {
    EnsureCapabilities();
    return m_UseFeeder;
}
TIEIntegerList& TIETWainParams::Orientations() {
    EnsureCapabilities();
    return m_Orientations;
}
bool TIETWainParams::ShowIndicators() {
    EnsureCapabilities();
    return m_ShowIndicators;
}
double TIETWainParams::FrameLeft() {
    EnsureCapabilities();
    return m_FrameLeft;
}
double TIETWainParams::FrameTop() {
    EnsureCapabilities();
    return m_FrameTop;
}
double TIETWainParams::FrameRight() {
    EnsureCapabilities();
    return m_FrameRight;
}
double TIETWainParams::FrameBottom() {
    EnsureCapabilities();
    return m_FrameBottom;
}
bool TIETWainParams::UseDuplex() {
    EnsureCapabilities();
    return m_UseDuplex;
}
bool TIETWainParams::UseFrame() {
    EnsureCapabilities();
    return m_UseFrame;
}
bool TIETWainParams::UIControllableFlag() {
    EnsureCapabilities();
    return m_UIControllableFlag;
}
TIEDoubleList& TIETWainParams::ContrastValues() {
    EnsureCapabilities();
    return m_ContrastValues;
}
TIEDoubleList& TIETWainParams::BrightnessValues() {
    EnsureCapabilities();
    return m_BrightnessValues;
}
TIEDoubleList& TIETWainParams::ThresholdValues() {
    EnsureCapabilities();
    return m_ThresholdValues;
}
std::int32_t TIETWainParams::RotationAngle() {
    EnsureCapabilities();
    return m_RotationAngle;
}
TIEIntegerList& TIETWainParams::PaperSizes() {
    EnsureCapabilities();
    return m_PaperSizes;
}
bool TIETWainParams::UseAutoFeed() {
    EnsureCapabilities();
    return m_UseAutoFeed;
}

// Stores the edge only; whether a frame is wanted is a separate flag, set through SetUseFrame.
void TIETWainParams::SetAcquireFrameEdge(int edge, double value) {
    switch (edge) {
    case 0:
        m_FrameLeft = value;
        break;
    case 1:
        m_FrameTop = value;
        break;
    case 2:
        m_FrameRight = value;
        break;
    case 3:
        m_FrameBottom = value;
        break;
    default:
        break;
    }
}

// The limit counts UTF-16 units of the QString, not encoded bytes: 32 letters "é" pass uncut and
// take 64 bytes as UTF-8.
void TIETWainParams::SetIdentityManufacturer(const QString& text) {
    m_IdentityManufacturer = text.left(32);
}

void TIETWainParams::SetIdentityProduct(const QString& text) {
    m_IdentityProduct = text.left(32);
}

// An empty result is remembered too, so a source connected later is not noticed until ResetParams
// clears SourcesLoaded.
std::int32_t TIETWainParams::SourceCount() {
    if (!SourcesLoaded) {
        EnumerateSources(SourceIdentities, SessionShare, 0);
        SourcesLoaded = true;
    }
    return static_cast<std::int32_t>(SourceIdentities.size());
}

QString TIETWainParams::SourceName(std::int32_t i) {
    const std::int32_t count = SourceCount();
    if (i < 0 || i >= count) {
        return {};
    }
    // ProductName is a fixed-size char array; strnlen stops at its end even when the source
    // manager left no terminating zero.
    const char* name = SourceIdentities[static_cast<std::size_t>(i)].ProductName;
    return QString::fromUtf8(name, static_cast<qsizetype>(strnlen(name, sizeof(TW_STR32))));
}

// Choosing index 0 on a new record returns at once, because 0 is already selected; the
// capabilities are then read by the first getter.
void TIETWainParams::ChooseSource(std::int32_t i) {
    if (i == SelectedIndex) {
        return;
    }
    SelectedIndex = i;
    // Without this, EnsureCapabilities would keep the values read from the previously selected
    // source.
    CapsLoaded = false;
    EnsureCapabilities();
}

void TIETWainParams::EnsureCapabilities() {
    if (!CapsLoaded) {
        leafrun::ReadCapabilities(*this, false);
        // Set whatever the read returned, so a source that cannot be opened is tried once and not
        // again at each getter. The getters then return what the record already held.
        CapsLoaded = true;
    }
}

bool TIETWainParams::ReadCapabilities() {
    // The qualification is needed: inside the class the member of the same name hides the free
    // function.
    return leafrun::ReadCapabilities(*this, false);
}

bool TIETWainParams::ProbeCapabilities() {
    return leafrun::ProbeCapabilities(*this);
}

// Reads the other record's fields directly, since its getters could open a session. The source
// list, its index and both loaded flags travel together, so the copy neither enumerates nor reads
// again what the other already has. m_multiImageOwner is not copied: a later ResetParams uses this
// record's own defaults.
void TIETWainParams::CopyParams(const TIETWainParams& other) {
    if (&other == this) {
        return;
    }
    ShowSourceUI = other.ShowSourceUI;
    CompatibilityOn = other.CompatibilityOn;
    SelectedIndex = other.SelectedIndex;
    SourcesLoaded = other.SourcesLoaded;
    CapsLoaded = other.CapsLoaded;
    SourceIdentities = other.SourceIdentities;
    // Assign takes the marks along with the values, so wishes not yet sent to the source are still
    // pending in the copy.
    m_XRes.Assign(other.m_XRes);
    m_YRes.Assign(other.m_YRes);
    m_XScale.Assign(other.m_XScale);
    m_YScale.Assign(other.m_YScale);
    m_PixelTypes.Assign(other.m_PixelTypes);
    m_BitDepths.Assign(other.m_BitDepths);
    m_Orientations.Assign(other.m_Orientations);
    m_ContrastValues.Assign(other.m_ContrastValues);
    m_BrightnessValues.Assign(other.m_BrightnessValues);
    m_ThresholdValues.Assign(other.m_ThresholdValues);
    m_PaperSizes.Assign(other.m_PaperSizes);
    m_GammaValue = other.m_GammaValue;
    m_PhysWidth = other.m_PhysWidth;
    m_PhysHeight = other.m_PhysHeight;
    m_UseFeeder = other.m_UseFeeder;
    m_UseAutoFeed = other.m_UseAutoFeed;
    m_UseDuplex = other.m_UseDuplex;
    m_UseFrame = other.m_UseFrame;
    m_ShowIndicators = other.m_ShowIndicators;
    m_FrameLeft = other.m_FrameLeft;
    m_FrameTop = other.m_FrameTop;
    m_FrameRight = other.m_FrameRight;
    m_FrameBottom = other.m_FrameBottom;
    MemoryTransfer = other.MemoryTransfer;
    ViaFile = other.ViaFile;
    m_RotationAngle = other.m_RotationAngle;
    UndefinedSize = other.UndefinedSize;
    IdentityInfo = other.IdentityInfo;
    m_IdentityManufacturer = other.m_IdentityManufacturer;
    IdentityFamily = other.IdentityFamily;
    m_IdentityProduct = other.m_IdentityProduct;
}

// Expects a condition code (TWCC_), not a return code (TWRC_). The texts stay literals inside the
// translate calls because Qt's lupdate collects them from the source; changing one orphans its
// existing translations.
QString ConditionText(std::uint32_t code) {
    switch (code) {
    case TWCC_SUCCESS:
        return QCoreApplication::translate("IETW", "Operation worked.");
    case TWCC_BUMMER:
        return QCoreApplication::translate("IETW", "General failure. Unload Source immediately.");
    case TWCC_LOWMEMORY:
        return QCoreApplication::translate("IETW", "Not enough memory to complete operation.");
    case TWCC_NODS:
        return QCoreApplication::translate("IETW",
                                           "Source Manager unable to find the specified Source.");
    case TWCC_MAXCONNECTIONS:
        return QCoreApplication::translate(
            "IETW", "Source is connected to maximum supported number of applications.");
    case TWCC_OPERATIONERROR:
        return QCoreApplication::translate(
            "IETW", "Source or Source Manager reported an error to the user and handled "
                    "the error; no application action required.");
    case TWCC_BADCAP:
        return QCoreApplication::translate(
            "IETW",
            "Capability not supported by Source or operation (get,set) is not supported on "
            "capability, or capability had dependencies on other capabilities and cannot be "
            "operated upon at this time");
    case TWCC_BADPROTOCOL:
        return QCoreApplication::translate("IETW", "Unrecognized operation triplet.");
    case TWCC_BADVALUE:
        return QCoreApplication::translate("IETW", "Data parameter out of supported range.");
    case TWCC_SEQERROR:
        return QCoreApplication::translate(
            "IETW", "Illegal operation for current Source Manager Source state.");
    case TWCC_BADDEST:
        return QCoreApplication::translate("IETW", "Unknown destination in DSM_Entry.");
    case TWCC_CAPUNSUPPORTED:
        return QCoreApplication::translate("IETW", "Capability not supported by Source.");
    case TWCC_CAPBADOPERATION:
        return QCoreApplication::translate("IETW", "Operation not supported on capability.");
    case TWCC_CAPSEQERROR:
        return QCoreApplication::translate(
            "IETW", "Capability has dependencies on other capabilities and cannot be "
                    "operated upon at this time.");
    case TWCC_DENIED:
        return QCoreApplication::translate("IETW",
                                           "File System operation is denied (file is protected).");
    case TWCC_FILEEXISTS:
        return QCoreApplication::translate("IETW", "Operation failed because file already exists.");
    case TWCC_FILENOTFOUND:
        return QCoreApplication::translate("IETW", "File not found.");
    case TWCC_NOTEMPTY:
        return QCoreApplication::translate("IETW",
                                           "Operation failed because directory is not empty.");
    case TWCC_PAPERJAM:
    case TWCC_PAPERDOUBLEFEED:
        return QCoreApplication::translate("IETW", "Transfer failed because of a feeder error");
    default:
        // The number follows in decimal, so an unlisted code 9999 gives "Unknown Condition 9999".
        // The trailing space is part of the translated text, and a translation has to keep it.
        return QCoreApplication::translate("IETW", "Unknown Condition ") + QString::number(code);
    }
}

} // namespace leafrun
