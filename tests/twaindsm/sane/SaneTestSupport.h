#pragma once
// Test support for the TWAIN-SANE bridge: a widget application (the source's
// dialogs need one), a private folder per test with SANE's `test` device
// configured through SANE_CONFIG_DIR, and raw DSM_Entry access to our source
// manager for the triplet-level tests.

#include "tests/common/ScopedEnv.h"
#include "twain/twain.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace leafrun::test {

// Creates the process's QApplication once.
void ensureWidgetApplication();

// A capability container as the source answered it.
struct Container {
    TW_UINT16 conType = 0;
    TW_UINT16 itemType = 0;
    std::vector<TW_UINT32> items; // ONEVALUE: one item
    TW_UINT32 currentIndex = 0, defaultIndex = 0;
    TW_UINT32 minValue = 0, maxValue = 0, stepSize = 0, defaultValue = 0, currentValue = 0;
};

double fix(TW_UINT32 item);
TW_UINT32 fixItem(double value);

// Notifications the source sent through the manager's callback.
struct Notes {
    std::mutex mutex;
    std::vector<TW_UINT16> seen;
    std::vector<TW_UINT16> take();
};
Notes& notes();

class SaneFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Configures the test device: these test.conf lines after a base of one
    // device with a 20 x 20 mm scan area. Counts from the next enumeration.
    void useConfig(const std::vector<std::string>& lines, int devices = 1);
    // Configures the fake backend lrfake (FakeSaneBackend.c) from backendDir
    // instead of the test device, misbehaving as mode says.
    void useFakeBackend(const std::string& mode, const std::string& backendDir);
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Raw triplets through our manager, as an application of protocol 2.4
    // without DF_APP2 (bool capabilities come back as one-values).
    TW_UINT16 call(pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
    void openManager();
    std::vector<TW_IDENTITY> saneSources();
    // Opens the first SANE source and registers the callback.
    void openFirstSource();
    TW_UINT16 sourceCondition();
    TW_UINT16 getCap(TW_UINT16 cap, TW_UINT16 msg, Container& out);
    TW_UINT16 setOne(TW_UINT16 cap, TW_UINT16 itemType, TW_UINT32 value);
    TW_UINT16 enable(bool showUI);
    void freeHandle(TW_HANDLE handle);

    QTemporaryDir m_dir;
    TW_IDENTITY m_app{};
    TW_IDENTITY m_source{};

private:
    leafrun::testing::ScopedEnv m_env;
};

} // namespace leafrun::test
