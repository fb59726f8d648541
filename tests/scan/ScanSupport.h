#pragma once
// Test support for the scan controller and its dialogs: the virtual source's
// fixture with a private settings folder, a localizer, a page list and the
// controller on top; page files read back with libtiff.

#include "tests/common/ScopedEnv.h"
#include "tests/scan/twain/TwainTestSupport.h"

#include "document/PageList.h"
#include "i18n/utLocalizer.h"
#include "scan/uScanTwain.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>

namespace leafrun::test {

// What libtiff finds in a page file.
struct PageFileFacts {
    bool readable = false;
    int width = 0;
    int height = 0;
    int bitsPerSample = 0;
    int samplesPerPixel = 0;
    int compression = 0;
    double xResolution = 0;
    double yResolution = 0;
    // Mean brightness of the decoded page, 0 (black) to 255 (white).
    double meanLevel = 0;
};
PageFileFacts readPageFile(const QString& path);

class ScanControllerFixture : public VirtualSourceFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // The controller, made on first use and pointed at our source manager.
    tScanTwain& controller();
    PageList& pages() { return *m_pages; }
    // Stores a boolean setting (ids 16 to 20) in the private settings file.
    void storeOption(std::uint8_t id, bool value);
    // Number of page files in the private temporary folder.
    int temporaryFileCount() const;

    std::unique_ptr<tLocalizer> m_localizer;
    std::unique_ptr<PageList> m_pages;
    std::unique_ptr<tScanTwain> m_controller;

private:
    leafrun::testing::ScopedEnv m_configEnv;
};

} // namespace leafrun::test
