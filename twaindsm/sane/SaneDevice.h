// SANE access for the TWAIN-SANE bridge source.
//
// libsane and its backends never run in the application: every SANE call is
// made by a worker process, leafrun-sane-worker, installed beside the bridge
// library (see SaneWorker.cpp and WorkerProtocol.h). The bridge starts one
// for a listing or an open device and talks to it over a socket pair; pages
// come back in shared memory. Each request waits with an inactivity timeout:
// a request that shows no progress (no bytes read, no answer) for longer than
// the timeout ends the worker and fails with a text that says so; so does a
// worker that crashes or exits (its signal or exit status in the text). A
// device whose worker is gone fails every later request at once; opening a
// device again starts a new worker. The timeout is 90 seconds (a real scanner
// may warm up for a long time before its first byte) and can be changed with
// LEAFRUN_SANE_TIMEOUT_MS. A user's cancel during a read asks the worker to
// stop; a worker that has not stopped within a second is ended.
//
// Each listing while no device is open runs in a fresh worker, so SANE's
// configuration (SANE_CONFIG_DIR, dll.conf, test.conf) is read anew;
// releaseSane() lets the worker go once no device is open. The worker is
// killed when the thread that started it ends, so every call must come from
// one long-lived thread (the application's).
#ifndef LEAFRUN_PLATFORM_TWAINDSM_SANE_SANEDEVICE_H
#define LEAFRUN_PLATFORM_TWAINDSM_SANE_SANEDEVICE_H

#include <sane/sane.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace leafrun::sanesource {

// One device as sane_get_devices lists it.
struct DeviceInfo {
    std::string name;
    std::string vendor;
    std::string model;
    std::string type;
};

// A copy of one option's descriptor and value, taken on the SANE thread.
struct OptionInfo {
    int index = 0;
    std::string name;
    std::string title;
    std::string description;
    std::string group; // title of the group the option belongs to
    SANE_Value_Type type = SANE_TYPE_INT;
    SANE_Unit unit = SANE_UNIT_NONE;
    int size = 0;
    int cap = 0;
    SANE_Constraint_Type constraint = SANE_CONSTRAINT_NONE;
    SANE_Word rangeMin = 0, rangeMax = 0, rangeQuant = 0;
    std::vector<SANE_Word> wordList;
    std::vector<std::string> stringList;
    std::vector<SANE_Word> words; // BOOL, INT, FIXED values
    std::string text;             // STRING value

    bool active() const { return SANE_OPTION_IS_ACTIVE(cap); }
    bool settable() const { return active() && SANE_OPTION_IS_SETTABLE(cap); }
    bool hasValue() const { return type != SANE_TYPE_BUTTON && type != SANE_TYPE_GROUP; }
    // A numeric value as a double (FIXED converted), the first word.
    double number() const;
    // A SANE word for a double in this option's type.
    SANE_Word toWord(double value) const;
    double wordValue(SANE_Word w) const;
};

// Outcome of a request to the SANE thread.
struct SaneResult {
    SANE_Status status = SANE_STATUS_GOOD;
    bool timedOut = false; // the device stopped answering
    SANE_Int info = 0;     // sane_control_option info bits
    std::string message;   // why the driver failed (crash, timeout), for the user
    bool ok() const { return !timedOut && status == SANE_STATUS_GOOD; }
};

// An image as it leaves the scanner, converted for TWAIN: top-down rows
// without padding; 1 bit with 0 = black (MSB = leftmost), 8-bit grey with
// 0 = black, or 24-bit R,G,B.
struct ScannedPage {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 8;
    double xResolution = 0;
    double yResolution = 0;
    std::vector<std::uint8_t> rows;
};

// Pixel geometry of the coming page, from sane_get_parameters.
struct PageGeometry {
    int width = 0;
    int height = -1; // -1 when the device does not know it
    int bitsPerPixel = 8;
};

// Watches a long request: called on the waiting thread about every 20 ms
// with the bytes read so far; returning false cancels the request.
using WaitTick = std::function<bool(std::uint64_t bytesRead)>;

// The worker program to start: by default the one beside the library or
// program this code is linked into. A program installed elsewhere than the
// worker (leafrun-scan) names it before the first request.
void setWorkerPath(const std::string& path);

// Lists the devices (initialising SANE if needed).
SaneResult listDevices(std::vector<DeviceInfo>& devices);

// Exits SANE and stops the SANE thread when no device is open (no-op
// otherwise, or when the thread is wedged). The next request starts both again.
void releaseSane();

// An open device. All members must be called from one thread (the
// application's); they block until the SANE thread has answered.
class SaneDevice {
public:
    ~SaneDevice();
    SaneDevice(const SaneDevice&) = delete;
    SaneDevice& operator=(const SaneDevice&) = delete;

    static std::unique_ptr<SaneDevice> open(const std::string& name, SaneResult& result);

    const std::vector<OptionInfo>& options() const { return m_options; }
    const OptionInfo* find(const std::string& name) const;
    // Re-reads every descriptor and value.
    SaneResult reload();
    // Sets an option (number for BOOL/INT/FIXED, text for STRING, nothing
    // for BUTTON) and reloads the options; info tells INEXACT/RELOAD bits.
    SaneResult setNumber(int index, double value);
    SaneResult setWords(int index, const std::vector<SANE_Word>& words);
    SaneResult setText(int index, const std::string& text);
    SaneResult press(int index);
    SaneResult setAuto(int index);

    // Starts the next page (sane_start) and reads its parameters. tick, when
    // given, runs while the device works.
    SaneResult startPage(PageGeometry& geometry, const WaitTick& tick = {});
    // Reads the page started by startPage to its end (all frames, three-pass
    // colour assembled). tick, when given, watches the reading.
    SaneResult readPage(ScannedPage& page, const WaitTick& tick);
    // Ends the current page or batch (sane_cancel in the worker).
    void stop(const WaitTick& tick = {});
    bool pageStarted() const { return m_started; }
    // The worker still runs (false after a crash or a timeout).
    bool alive() const;

private:
    SaneDevice() = default;
    SaneResult control(int index, SANE_Action action, int kind, const std::vector<SANE_Word>& words,
                       const std::string& text);

    std::shared_ptr<class Worker> m_worker;
    std::vector<OptionInfo> m_options;
    bool m_started = false;
};

} // namespace leafrun::sanesource

#endif // LEAFRUN_PLATFORM_TWAINDSM_SANE_SANEDEVICE_H
