#include "ScanSupport.h"

#include "settings/uMemorizer.h"

#include <QDir>

#include <tiffio.h>

#include <vector>

namespace leafrun::test {

PageFileFacts readPageFile(const QString& path) {
    PageFileFacts facts;
    TIFFSetWarningHandler(nullptr);
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tiff)
        return facts;
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 0, samples = 0, compression = 0;
    float xres = 0, yres = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xres);
    TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yres);
    facts.width = int(width);
    facts.height = int(height);
    facts.bitsPerSample = bits;
    facts.samplesPerPixel = samples;
    facts.compression = compression;
    facts.xResolution = xres;
    facts.yResolution = yres;
    std::vector<std::uint32_t> raster(std::size_t(width) * height);
    if (width > 0 && height > 0 &&
        TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 0)) {
        double sum = 0;
        for (std::uint32_t pixel : raster)
            sum += (TIFFGetR(pixel) + TIFFGetG(pixel) + TIFFGetB(pixel)) / 3.0;
        facts.meanLevel = sum / double(raster.size());
        facts.readable = true;
    }
    TIFFClose(tiff);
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
