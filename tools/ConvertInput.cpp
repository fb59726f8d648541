#include "tools/ConvertInput.h"

#include "platform/image/PageImageBridge.h"
#include "platform/image/TiffReader.h"

#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <cstdio>
#include <cstring>
#include <fstream>

namespace leafrun {

namespace {

bool isTiffFile(const std::string& fileName) {
    std::ifstream f(fileName, std::ios::binary);
    char magic[4] = {};
    if (!f.read(magic, 4))
        return false;
    return (std::memcmp(magic, "II*\0", 4) == 0) || (std::memcmp(magic, "MM\0*", 4) == 0);
}

QString qtName(const std::string& fileName) {
    return QString::fromLocal8Bit(fileName.data(), static_cast<qsizetype>(fileName.size()));
}

std::string readerProblem(const QImageReader& reader) {
    const QByteArray text = reader.errorString().toLocal8Bit();
    return std::string(text.constData(), static_cast<std::size_t>(text.size()));
}

[[noreturn]] void fail(const std::string& fileName, const std::string& problem) {
    throw InputError("cannot read '" + fileName + "': " + problem);
}

// A 1-bit image with two colours: bit values keep their meaning when colour
// index 0 is the darker one, else every bit is inverted (PageImage: 0 = black).
PageImage fromMono(const QImage& image) {
    const QImage mono = image.convertToFormat(QImage::Format_Mono);
    const QList<QRgb> colours = mono.colorTable();
    const auto lum = [](QRgb c) { return 299 * qRed(c) + 587 * qGreen(c) + 114 * qBlue(c); };
    const bool zeroIsBlack = colours.size() < 2 || lum(colours[0]) <= lum(colours[1]);
    PageImage page(mono.width(), mono.height(), PagePixelFormat::Bilevel);
    const std::size_t used = page.usedBytesPerRow();
    for (int y = 0; y < page.height(); ++y) {
        const uchar* in = mono.constScanLine(y);
        std::uint8_t* out = page.row(y);
        for (std::size_t i = 0; i < used; ++i)
            out[i] = zeroIsBlack ? in[i] : static_cast<std::uint8_t>(~in[i]);
    }
    return page;
}

PageImage fromGrey8(const QImage& image) {
    PageImage page(image.width(), image.height(), PagePixelFormat::Grey8);
    for (int y = 0; y < page.height(); ++y)
        std::memcpy(page.row(y), image.constScanLine(y), static_cast<std::size_t>(page.width()));
    return page;
}

PageImage fromGrey16(const QImage& image) {
    PageImage page(image.width(), image.height(), PagePixelFormat::Grey16);
    for (int y = 0; y < page.height(); ++y)
        std::memcpy(page.row(y), image.constScanLine(y),
                    2 * static_cast<std::size_t>(page.width()));
    return page;
}

// Colour, with any transparency composed onto white paper.
PageImage fromColour(const QImage& image) {
    PageImage page(image.width(), image.height(), PagePixelFormat::Bgr24);
    if (image.hasAlphaChannel()) {
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < page.height(); ++y) {
            const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            std::uint8_t* out = page.row(y);
            for (int x = 0; x < page.width(); ++x) {
                const int a = qAlpha(in[x]);
                const auto over = [a](int c) {
                    return static_cast<std::uint8_t>((c * a + 255 * (255 - a) + 127) / 255);
                };
                out[3 * x] = over(qBlue(in[x]));
                out[3 * x + 1] = over(qGreen(in[x]));
                out[3 * x + 2] = over(qRed(in[x]));
            }
        }
        return page;
    }
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < page.height(); ++y) {
        const uchar* in = rgb.constScanLine(y);
        std::uint8_t* out = page.row(y);
        for (int x = 0; x < page.width(); ++x) {
            out[3 * x] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
        }
    }
    return page;
}

int dpiOf(int dotsPerMeter) {
    return dotsPerMeter > 0 ? static_cast<int>(dotsPerMeter * 0.0254 + 0.5) : 0;
}

} // namespace

std::vector<InputPage> listInputPages(const std::vector<std::string>& fileNames) {
    std::vector<InputPage> pages;
    for (const std::string& name : fileNames) {
        std::FILE* f = std::fopen(name.c_str(), "rb");
        if (!f)
            fail(name, std::strerror(errno));
        std::fclose(f);
        if (isTiffFile(name)) {
            int count = 0;
            try {
                count = tiffPageCount(name);
            } catch (const ImageReadError& e) {
                fail(name, e.problem());
            }
            if (count <= 0)
                fail(name, "the TIFF file holds no page");
            for (int i = 0; i < count; ++i)
                pages.push_back({name, true, i});
            continue;
        }
        QImageReader reader(qtName(name));
        if (!reader.canRead())
            fail(name, "not an image file of a supported format (TIFF, PNG, JPEG, PBM, PGM, "
                       "PPM)");
        pages.push_back({name, false, 0});
    }
    return pages;
}

PageImage readInputPage(const InputPage& input, TIOParamsVals& record) {
    record = TIOParamsVals();
    PageImage page;
    if (input.IsTiff) {
        record.ImageIndex = input.Index;
        try {
            TIEBitmap bitmap = readTiffPage(input.FileName, record);
            page = toPageImage(bitmap);
        } catch (const ImageReadError& e) {
            fail(input.FileName, e.problem());
        } catch (const ImageTooLargeError& e) {
            fail(input.FileName, e.what());
        }
        record.ImageIndex = 0;
    } else {
        QImageReader reader(qtName(input.FileName));
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        if (image.isNull())
            fail(input.FileName, readerProblem(reader));
        switch (image.format()) {
        case QImage::Format_Mono:
        case QImage::Format_MonoLSB:
            page = fromMono(image);
            break;
        case QImage::Format_Grayscale8:
            page = fromGrey8(image);
            break;
        case QImage::Format_Grayscale16:
            page = fromGrey16(image);
            break;
        default:
            if (image.isGrayscale() && !image.hasAlphaChannel())
                page = fromGrey8(image.convertToFormat(QImage::Format_Grayscale8));
            else
                page = fromColour(image);
            break;
        }
        record.DpiX = dpiOf(image.dotsPerMeterX());
        record.DpiY = dpiOf(image.dotsPerMeterY());
        const bool bilevel = page.isBilevel();
        const bool grey =
            page.format() == PagePixelFormat::Grey8 || page.format() == PagePixelFormat::Grey16;
        record.BitsPerSample = bilevel ? 1 : page.format() == PagePixelFormat::Grey16 ? 16 : 8;
        record.SamplesPerPixel = bilevel || grey ? 1 : 3;
        record.TiffPhotometric =
            bilevel || grey ? TiffPhotometricSel::BlackIsZero : TiffPhotometricSel::Rgb;
    }
    if (page.isEmpty())
        fail(input.FileName, "the image is empty");
    if (record.DpiX <= 0)
        record.DpiX = 300;
    if (record.DpiY <= 0)
        record.DpiY = 300;
    return page;
}

int bitDepthOf(const PageImage& page) {
    switch (page.format()) {
    case PagePixelFormat::Bilevel:
        return 1;
    case PagePixelFormat::Grey8:
    case PagePixelFormat::Palette8:
        return 8;
    case PagePixelFormat::Grey16:
        return 16;
    case PagePixelFormat::Bgr24:
        return 24;
    case PagePixelFormat::Rgb48:
        return 48;
    }
    return 24;
}

} // namespace leafrun
