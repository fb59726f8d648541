/*
 * Reads page files back as plain facts and builds, for each test, a scan controller on top of the
 * virtual source. SetUp makes the private settings folder, the localizer and the page list;
 * controller() adds the controller on demand and prepares its parameters once. All of them work
 * inside the fixture's own folder, and TearDown releases them before the base fixture ends.
 */
#include "ScanSupport.h"

#include "settings/uMemorizer.h"
#include "tests/common/TiffFacts.h"

#include <QDir>

#include <tiffio.h>

#include <vector>

namespace leafrun::test {

PageFileFacts readPageFile(const QString& path) {
    TIFFSetWarningHandler(nullptr);
    const testing::TiffFacts read = testing::tiffFacts(QFile::encodeName(path).toStdString());
    PageFileFacts facts;
    facts.width = int(read.width);
    facts.height = int(read.height);
    facts.bitsPerSample = read.bits;
    facts.samplesPerPixel = read.samples;
    facts.compression = read.compression;
    facts.xResolution = read.xres;
    facts.yResolution = read.yres;
    // An empty raster leaves readable false and meanLevel 0, although the tag values above are
    // already copied. The test also keeps the division below away from a zero pixel count.
    if (!read.abgr.empty()) {
        double sum = 0;
        for (std::uint32_t pixel : read.abgr)
            sum += (TIFFGetR(pixel) + TIFFGetG(pixel) + TIFFGetB(pixel)) / 3.0;
        facts.meanLevel = sum / double(read.abgr.size());
        facts.readable = true;
    }
    return facts;
}

void ScanControllerFixture::SetUp() {
    VirtualSourceFixture::SetUp();
    QDir(m_dir.path()).mkdir(QStringLiteral("config"));
    m_configEnv.set("XDG_CONFIG_HOME",
                    QFile::encodeName(path(QStringLiteral("config"))).toStdString());
    m_localizer = std::make_unique<tLocalizer>();
    m_pages = std::make_unique<PageList>();
}

void ScanControllerFixture::TearDown() {
    // The controller was built from references to the page list and the localizer, so it has to go
    // before them.
    m_controller.reset();
    m_pages.reset();
    m_localizer.reset();
    m_configEnv.restore();
    VirtualSourceFixture::TearDown();
}

tScanTwain& ScanControllerFixture::controller() {
    if (!m_controller) {
        m_controller = std::make_unique<tScanTwain>(*m_pages, *m_localizer);
        prepare(m_controller->ImageIO->TWainParams());
    }
    return *m_controller;
}

void ScanControllerFixture::storeOption(std::uint8_t id, bool value) {
    tMemorizer store;
    store.WriteBoolSetting(id, value);
}

int ScanControllerFixture::temporaryFileCount() const {
    // Page files only: the page list keeps its thumbnails there too.
    return int(QDir(path(QStringLiteral("tmp")))
                   .entryList({QStringLiteral("~TM*")}, QDir::Files | QDir::Hidden)
                   .size());
}

} // namespace leafrun::test
