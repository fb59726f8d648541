// The SANE bridge's data source (behaviour: SaneSource.h), on the protocol
// core of our sources. Its parts: SaneSource.cpp (listing, sessions and
// pages), SaneOptions.cpp (the device's options in TWAIN terms) and
// SaneCapabilities.cpp (the capability table).
#ifndef LEAFRUN_PLATFORM_TWAINDSM_SANE_SANEBRIDGE_H
#define LEAFRUN_PLATFORM_TWAINDSM_SANE_SANEBRIDGE_H

#include "twaindsm/core/DataSource.h"
#include "twaindsm/sane/SaneDevice.h"
#include "twaindsm/sane/SaneSource.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace leafrun::sanesource {

class SourceDialog;

using datasource::State;

bool isDuplexSource(const std::string& value);
bool isFeederSource(const std::string& value);
// The TWAIN condition of a failed device request.
TW_UINT16 conditionFor(const SaneResult& r);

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

class SaneSource final : public SourceControl, public datasource::DataSource {
public:
    SaneSource();
    ~SaneSource() override;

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

    // One row of the capability table (SaneCapabilities.cpp): how the
    // capability is described from the device, and how a value is applied
    // (none: read-only). constant is the value of a fixed one-item choice.
    struct CapabilityRow {
        TW_UINT16 cap;
        bool (SaneSource::*describe)(const CapabilityRow& row, CapAnswer& a);
        TW_UINT16(SaneSource::*apply)
        (const CapabilityRow& row, TW_UINT32 value, const CapAnswer& now);
        TW_UINT32 constant;
    };

private:
    // A failed device request ends the batch with its condition; a driver
    // that crashed or stopped answering leaves its text for DAT_STATUSUTF8.
    TW_UINT16 failBatch(TW_UINT16 cc, const SaneResult& r);
    // Keeps the application's window painting while the device works.
    static WaitTick idleTick();

    // The protocol core's hooks.
    TW_UINT16 closedIdentity(TW_IDENTITY& out) override;
    TW_UINT16 openSource(const TW_IDENTITY& requested) override;
    void closeSource() override;
    TW_UINT16 capability(TW_UINT16 MSG, const TW_CAPABILITY& cap, pTW_CAPABILITY data) override;
    TW_UINT16 resetAll() override;
    TW_UINT16 enable(const TW_USERINTERFACE& ui, bool uiOnly) override;
    void disable() override { closeDialog(); }
    TW_UINT16 endTransfer(TW_UINT16& count) override;
    TW_UINT16 resetTransfers(TW_UINT16& count) override;
    TW_UINT16 stopFeeder(TW_UINT16& count) override;
    TW_UINT16 describeImage(TW_IMAGEINFO& info) override;
    TW_UINT16 setFrame(const TW_FRAME& frame) override;
    void resetFrame() override;
    TW_FRAME frame(bool wantDefault) override;
    TW_UINT32 pageNumber() const override { return static_cast<TW_UINT32>(m_pagesDone + 1); }
    TW_UINT16 statusText(pTW_STATUSUTF8 data) override;
    TW_UINT16 takeImage(virtualsource::RasterImage& image) override;
    TW_UINT16 xferMech() override { return m_xferMech; }

    TW_UINT16 openDevice(const TW_IDENTITY& requested);
    std::optional<std::size_t> deviceNamed(const char* productName) const;

    // Capabilities (SaneCapabilities.cpp).
    static const std::vector<CapabilityRow>& capabilityTable();
    static const CapabilityRow* rowOf(TW_UINT16 cap);
    bool describe(TW_UINT16 cap, CapAnswer& out);
    TW_UINT16 apply(TW_UINT16 cap, TW_UINT32 value);
    std::vector<TW_UINT16> supportedCaps();
    bool writeContainer(TW_UINT16 conType, const CapAnswer& a, pTW_CAPABILITY target);
    bool boolean(CapAnswer& a, bool current, bool defaultValue, bool settable) const;
    bool describeSupportedCaps(const CapabilityRow& row, CapAnswer& a);
    bool describeSupportedDats(const CapabilityRow& row, CapAnswer& a);
    bool describeXferCount(const CapabilityRow& row, CapAnswer& a);
    bool describeUiControllable(const CapabilityRow& row, CapAnswer& a);
    bool describeDeviceOnline(const CapabilityRow& row, CapAnswer& a);
    bool describeIndicators(const CapabilityRow& row, CapAnswer& a);
    bool describeFeederEnabled(const CapabilityRow& row, CapAnswer& a);
    bool describePaperSensor(const CapabilityRow& row, CapAnswer& a);
    bool describeAutoFeed(const CapabilityRow& row, CapAnswer& a);
    bool describeDuplex(const CapabilityRow& row, CapAnswer& a);
    bool describeDuplexEnabled(const CapabilityRow& row, CapAnswer& a);
    bool describeConstant(const CapabilityRow& row, CapAnswer& a);
    bool describeUnits(const CapabilityRow& row, CapAnswer& a);
    bool describeXferMech(const CapabilityRow& row, CapAnswer& a);
    bool describeFileFormat(const CapabilityRow& row, CapAnswer& a);
    bool describePixelType(const CapabilityRow& row, CapAnswer& a);
    bool describeBitDepth(const CapabilityRow& row, CapAnswer& a);
    bool describeResolution(const CapabilityRow& row, CapAnswer& a);
    bool describePhysicalSize(const CapabilityRow& row, CapAnswer& a);
    bool describeLevel(const CapabilityRow& row, CapAnswer& a);
    TW_UINT16 applyXferCount(const CapabilityRow& row, TW_UINT32 value, const CapAnswer& now);
    TW_UINT16 applyIndicators(const CapabilityRow& row, TW_UINT32 value, const CapAnswer& now);
    TW_UINT16 applyAutoFeed(const CapabilityRow& row, TW_UINT32 value, const CapAnswer& now);
    TW_UINT16 applySource(const CapabilityRow& row, TW_UINT32 value, const CapAnswer& now);
    TW_UINT16 applyAmong(const CapabilityRow& row, TW_UINT32 value, const CapAnswer& now);
    TW_UINT16 applyUnits(const CapabilityRow& row, TW_UINT32 value, const CapAnswer& now);
    TW_UINT16 applyXferMech(const CapabilityRow& row, TW_UINT32 value, const CapAnswer& now);
    TW_UINT16 applyFileFormat(const CapabilityRow& row, TW_UINT32 value, const CapAnswer& now);
    TW_UINT16 applyPixelType(const CapabilityRow& row, TW_UINT32 value, const CapAnswer& now);
    TW_UINT16 applyResolution(const CapabilityRow& row, TW_UINT32 value, const CapAnswer& now);
    TW_UINT16 applyLevel(const CapabilityRow& row, TW_UINT32 value, const CapAnswer& now);

    // The device's options in TWAIN terms (SaneOptions.cpp).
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
    // A default value the device started with, by option name.
    const OptionInfo* defaultOf(const std::string& name) const;
    // Sets a numeric option, clamped into its range; CHECKSTATUS when inexact.
    TW_UINT16 setNumeric(const OptionInfo& o, double value);
    TW_UINT16 setString(const OptionInfo& o, const std::string& value);
    TW_UINT16 checked(const SaneResult& r);
    TW_FRAME currentFrame() const;
    void restoreDefault(const char* name);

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

    std::unique_ptr<SaneDevice> m_device;
    std::vector<OptionInfo> m_defaults;
    TW_UINT16 m_units = TWUN_INCHES;
    TW_UINT16 m_xferMech = TWSX_NATIVE;
    TW_INT16 m_xferCount = -1;
    bool m_indicators = true;
    bool m_autoFeed = true;

    bool m_showUI = false;
    int m_pagesDone = 0;
    bool m_stopFeeder = false;
    bool m_cancelled = false;
    bool m_feederBatch = false;
    std::optional<TW_UINT16> m_batchError;
    std::string m_driverText; // why the driver failed, until the next batch
    PageGeometry m_geometry;
    double m_pageXRes = 0, m_pageYRes = 0;
    std::unique_ptr<SourceDialog> m_dialog;
};

} // namespace leafrun::sanesource

#endif // LEAFRUN_PLATFORM_TWAINDSM_SANE_SANEBRIDGE_H
