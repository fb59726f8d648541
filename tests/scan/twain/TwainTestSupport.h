#pragma once
// Test support for the TWAIN layer: a Qt application for the event queue,
// a private folder per test with the virtual source's script and log, and
// window hooks that record what the layer disables and enables.

#include "scan/twain/IETW.h"
#include "tests/common/ScopedEnv.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace leafrun::test {

// Creates the process's QCoreApplication once.
void ensureApplication();

// Path of our source manager in the build's bin folder.
QString managerLibrary();

// Windows the recording hooks pretend the application has.
struct RecordedWindows {
    std::map<WindowRef, bool> enabled{{11, true}, {22, true}, {33, false}};
    int disableCalls = 0;
    int enableCalls = 0;
    bool allEnabledAgain() const { return enabled.at(11) && enabled.at(22) && !enabled.at(33); }
    bool anyDisabledThatWasEnabled() const { return !enabled.at(11) || !enabled.at(22); }
};

// A private folder with the virtual source's environment; removes it and
// restores the environment and the window hooks at the end.
class VirtualSourceFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the script (JSON text) and points the virtual source at it.
    void useScript(const std::string& json);
    // The lines of the virtual source's log.
    std::vector<std::string> logLines() const;
    // Log lines that contain the text.
    std::vector<std::string> logLinesWith(const std::string& text) const;
    // Log lines from the first that contains `from`, without the DAT_STATUS
    // lines the layer asks after failures.
    std::vector<std::string> logFrom(const std::string& from) const;
    // Points a record at our manager.
    void prepare(TIETWainParams& params) const;
    QString path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    RecordedWindows m_windows;
    QString m_logPath;
    int m_scriptNumber = 0;

private:
    WindowHooks m_previousHooks;
    leafrun::testing::ScopedEnv m_env;
};

// A 1-, 8- or 24-bit image handed to the hook, kept as 0xRRGGBB pixels.
struct ReceivedImage {
    int width = 0;
    int height = 0;
    int bitCount = 0;
    std::vector<std::uint32_t> pixels;
    TwainImageParams params;
};

// An image hook that keeps every image and returns a record to fill.
struct ImageCollector {
    std::vector<ReceivedImage> images;
    std::vector<std::unique_ptr<TwainImageParams>> records;
    ImageHook hook();
    // Fills the collected images' params from the records after the run.
    void settle();
};

} // namespace leafrun::test
