#pragma once
// The TWAIN parameter record and its value lists: everything about a source
// and the wishes for it that must survive between TWAIN sessions.
//
// Ownership: a TIETWainParams owns its value lists, its source identities
// and its share (the loaded source manager and the proxy object). Destroying
// the record releases the share first.

#include "twain/twain.h"

#include <QString>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

class QObject;

namespace leafrun {

// Change marks of a value list.
enum : int { MarkValues = 1, MarkRange = 2, MarkCurrent = 4 };

class TIEList {
public:
    virtual ~TIEList() = default;

    int Marks() const { return m_marks; }
    void SetMarks(int marks) { m_marks = marks; }
    void ClearMarks() { m_marks = 0; }

protected:
    int m_marks = 0;
};

// An ordered list of values with a range and a current value. Every change
// sets its mark (MarkValues, MarkRange, MarkCurrent) until ClearMarks.
template <typename T> class TIEValueList : public TIEList {
public:
    // No items, range and current zero, no marks.
    void Clear() {
        m_values.clear();
        m_minimum = m_maximum = m_step = m_current = T{};
        m_marks = 0;
    }

    int Count() const { return static_cast<int>(m_values.size()); }
    // New items are zero; existing ones are kept.
    void SetCount(int count) {
        m_values.resize(static_cast<std::size_t>(count < 0 ? 0 : count));
        m_marks |= MarkValues;
    }
    void Add(T value) {
        m_values.push_back(value);
        m_marks |= MarkValues;
    }
    // i must be below Count().
    void Replace(int i, T value) {
        m_values.at(static_cast<std::size_t>(i)) = value;
        m_marks |= MarkValues;
    }
    // i must be below Count().
    T Item(int i) const { return m_values.at(static_cast<std::size_t>(i)); }
    const std::vector<T>& Values() const { return m_values; }

    T Minimum() const { return m_minimum; }
    T Maximum() const { return m_maximum; }
    T Step() const { return m_step; }
    T Current() const { return m_current; }
    void SetMinimum(T v) {
        m_minimum = v;
        m_marks |= MarkRange;
    }
    void SetMaximum(T v) {
        m_maximum = v;
        m_marks |= MarkRange;
    }
    void SetStep(T v) {
        m_step = v;
        m_marks |= MarkRange;
    }
    void SetCurrent(T v) {
        m_current = v;
        m_marks |= MarkCurrent;
    }

    // First item equal to value, compared bit for bit; -1 when none.
    int IndexOf(T value) const {
        for (std::size_t i = 0; i < m_values.size(); ++i) {
            if (std::memcmp(&m_values[i], &value, sizeof(T)) == 0) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    // Items, range, current value and marks.
    void Assign(const TIEValueList& other) {
        m_values = other.m_values;
        m_minimum = other.m_minimum;
        m_maximum = other.m_maximum;
        m_step = other.m_step;
        m_current = other.m_current;
        m_marks = other.m_marks;
    }

private:
    std::vector<T> m_values;
    T m_minimum{};
    T m_maximum{};
    T m_step{};
    T m_current{};
};

class TIEDoubleList : public TIEValueList<double> {};
class TIEIntegerList : public TIEValueList<std::int32_t> {};

// What a record keeps between its sessions: the loaded source manager and
// the proxy object that receives the source's notifications. ManagerPath is
// where the manager is loaded from; empty means the default manager beside
// the program. ManagerPath survives ReleaseShare.
struct TIETWainShare {
    void* Module = nullptr;
    DSMENTRYPROC Entry = nullptr;
    std::unique_ptr<QObject> ProxyWindow;
    QString ManagerPath;

    TIETWainShare();
    ~TIETWainShare();
    TIETWainShare(const TIETWainShare&) = delete;
    TIETWainShare& operator=(const TIETWainShare&) = delete;
};

// File name of our own source manager library.
extern const char* const kDefaultManagerFileName;

class TIETWainParams;
struct TwainSession;
bool ReadCapabilities(TIETWainParams& params, bool probe);
bool IETW_SetCapabilities(TwainSession& session);
bool GetAcquireFrame(TwainSession& session);

class TIETWainParams {
public:
    // multiImageOwner: the owner is a multi-image IO (feeder, duplex and
    // auto feed then default to true).
    explicit TIETWainParams(QObject* owner = nullptr, bool multiImageOwner = false);
    ~TIETWainParams();
    TIETWainParams(const TIETWainParams&) = delete;
    TIETWainParams& operator=(const TIETWainParams&) = delete;

    QObject* Owner = nullptr;
    bool ShowSourceUI = true;
    std::vector<TW_IDENTITY> SourceIdentities;
    std::int32_t SelectedIndex = 0;
    bool SourcesLoaded = false;
    bool CapsLoaded = false;
    bool MemoryTransfer = true;
    bool ViaFile = false;
    // Where the files of a file transfer are made; empty: the user's
    // temporary folder.
    QString TransferFolder;
    bool FeederHasPaper = false;
    bool DuplexCapable = false;
    bool UndefinedSize = false;
    QString IdentityInfo;
    QString IdentityFamily;
    bool CompatibilityOn = false;
    TIETWainShare SessionShare;
    std::int32_t LastResult = 0;
    QString LastResultText;
    // Condition code and text of the failure that ended the last acquisition
    // (the source not found or not opened, enabling refused, image
    // information or an image transfer failed); 0 and empty when it ended
    // normally or was cancelled. Negotiation failures do not count. Reset at
    // the start of every acquisition and explicit session.
    std::int32_t AcquireFailure = 0;
    QString AcquireFailureText;

    // Capability getters: each first runs EnsureCapabilities.
    TIEDoubleList& XRes();
    TIEDoubleList& YRes();
    TIEDoubleList& XScale();
    TIEDoubleList& YScale();
    TIEIntegerList& PixelTypes();
    TIEIntegerList& BitDepths();
    double GammaValue();
    double PhysWidth();
    double PhysHeight();
    bool UseFeeder();
    TIEIntegerList& Orientations();
    bool ShowIndicators();
    double FrameLeft();
    double FrameTop();
    double FrameRight();
    double FrameBottom();
    bool UseDuplex();
    bool UseFrame();
    bool UIControllableFlag();
    TIEDoubleList& ContrastValues();
    TIEDoubleList& BrightnessValues();
    TIEDoubleList& ThresholdValues();
    std::int32_t RotationAngle();
    TIEIntegerList& PaperSizes();
    bool UseAutoFeed();

    const QString& IdentityManufacturer() const { return m_IdentityManufacturer; }
    const QString& IdentityProduct() const { return m_IdentityProduct; }

    // Setters never read the capabilities.
    void SetUseFrame(bool v) { m_UseFrame = v; }
    void SetShowIndicators(bool v) { m_ShowIndicators = v; }
    void SetUseFeeder(bool v) { m_UseFeeder = v; }
    void SetUseAutoFeed(bool v) { m_UseAutoFeed = v; }
    void SetUseDuplex(bool v) { m_UseDuplex = v; }
    void SetRotationAngle(std::int32_t v) { m_RotationAngle = v; }
    // 0 left, 1 top, 2 right, 3 bottom; other numbers are ignored.
    void SetAcquireFrameEdge(int edge, double value);
    // Keep at most the first 32 characters.
    void SetIdentityManufacturer(const QString& text);
    void SetIdentityProduct(const QString& text);

    // Number of sources; the first call enumerates them, later calls reuse the
    // list for the life of the record.
    std::int32_t SourceCount();
    // ProductName of source i (enumerates first); empty when i is out of range.
    QString SourceName(std::int32_t i);
    // Selects source i and reads its capabilities unless i is already selected.
    void ChooseSource(std::int32_t i);
    // Reads the capabilities of the selected source once (CapsLoaded).
    void EnsureCapabilities();
    // Reads them now, whatever CapsLoaded says.
    bool ReadCapabilities();
    // Sends the record's values to the source, then reads back what it took.
    bool ProbeCapabilities();

    // Makes this record a copy of other for acquiring (not Owner, the share,
    // the read-only flags or the last result).
    void CopyParams(const TIETWainParams& other);
    // Back to the defaults of a new record; keeps Owner and the share.
    void ResetParams();
    // Destroys the proxy object and unloads the source manager of the share.
    void ReleaseShare();

private:
    friend bool leafrun::ReadCapabilities(TIETWainParams& params, bool probe);
    friend bool leafrun::IETW_SetCapabilities(TwainSession& session);
    friend bool leafrun::GetAcquireFrame(TwainSession& session);

    bool m_multiImageOwner = false;
    TIEDoubleList m_XRes, m_YRes, m_XScale, m_YScale;
    TIEIntegerList m_PixelTypes, m_BitDepths;
    double m_GammaValue = 2.2;
    double m_PhysWidth = 0;
    double m_PhysHeight = 0;
    bool m_UseFeeder = false;
    TIEIntegerList m_Orientations;
    bool m_ShowIndicators = true;
    double m_FrameLeft = 0, m_FrameTop = 0, m_FrameRight = 0, m_FrameBottom = 0;
    bool m_UseDuplex = false;
    bool m_UseFrame = false;
    bool m_UIControllableFlag = false;
    TIEDoubleList m_ContrastValues, m_BrightnessValues, m_ThresholdValues;
    std::int32_t m_RotationAngle = 0;
    TIEIntegerList m_PaperSizes;
    bool m_UseAutoFeed = false;
    QString m_IdentityManufacturer;
    QString m_IdentityProduct;
};

// Text of a TWAIN condition code.
QString ConditionText(std::uint32_t code);

} // namespace leafrun
