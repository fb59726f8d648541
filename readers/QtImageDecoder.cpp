// ICO/CUR, PBM/PGM/PPM and WBMP pages through Qt's readers,
// with Qt's allocation limit raised to the page limit. Qt pads a file that
// ends early and calls it a success; the device below notices when a reader
// asks for bytes past the end, which makes that an error.

#include "readers/ImageDecoders.h"

#include <QIODevice>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>

namespace leafrun {

namespace {

class CheckedDevice final : public QIODevice {
public:
    CheckedDevice(const std::uint8_t* data, std::size_t size)
        : m_data(data), m_size(qint64(size)) {}

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }
    bool readPastEnd() const { return m_pastEnd; }

protected:
    qint64 readData(char* out, qint64 max) override {
        const qint64 at = pos();
        const qint64 take = std::max<qint64>(0, std::min(max, m_size - at));
        if (take < max)
            m_pastEnd = true;
        if (take > 0)
            std::memcpy(out, m_data + at, std::size_t(take));
        return take;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const std::uint8_t* m_data;
    qint64 m_size;
    bool m_pastEnd = false;
};

QByteArray qtFormat(ImageFileKind kind, const ImageBytes& file) {
    switch (kind) {
    case ImageFileKind::Icon:
        return file.size >= 4 && file.data[2] == 2 ? "cur" : "ico";
    case ImageFileKind::Pnm:
        switch (file.data[1]) {
        case '1':
        case '4':
            return "pbm";
        case '2':
        case '5':
            return "pgm";
        default:
            return "ppm";
        }
    case ImageFileKind::Wbmp:
        return "wbmp";
    case ImageFileKind::Tga:
        return "tga";
    default:
        return {};
    }
}

// Pixels of a decoded QImage into a page in the closest format.
void toBitmap(const ImageBytes& file, const QImage& image, TIEBitmap& bmp,
              const ImageReadLimits& limits) {
    const int w = image.width(), h = image.height();
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: {
        const QImage mono = image.convertToFormat(QImage::Format_Mono);
        const QList<QRgb> colours = mono.colorTable();
        const auto lum = [](QRgb c) { return 299 * qRed(c) + 587 * qGreen(c) + 114 * qBlue(c); };
        // The page's bit 0 is black: invert when colour 0 is the lighter one.
        const bool zeroIsBlack = colours.size() < 2 || lum(colours[0]) <= lum(colours[1]);
        bmp = allocatePage(file, w, h, TIEPixelFormat::ie1g, limits);
        const std::size_t used = (std::size_t(w) + 7) / 8;
        for (int y = 0; y < h; ++y) {
            const uchar* in = mono.constScanLine(y);
            std::uint8_t* d = bmp.scanline(y);
            for (std::size_t i = 0; i < used; ++i)
                d[i] = zeroIsBlack ? in[i] : std::uint8_t(~in[i]);
        }
        return;
    }
    case QImage::Format_Grayscale16:
        bmp = allocatePage(file, w, h, TIEPixelFormat::ie16g, limits);
        for (int y = 0; y < h; ++y)
            std::memcpy(bmp.scanline(y), image.constScanLine(y), 2 * std::size_t(w));
        return;
    default:
        break;
    }
    if (image.isGrayscale() && !image.hasAlphaChannel()) {
        const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
        bmp = allocatePage(file, w, h, TIEPixelFormat::ie8g, limits);
        for (int y = 0; y < h; ++y)
            std::memcpy(bmp.scanline(y), grey.constScanLine(y), std::size_t(w));
        return;
    }
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    bmp = allocatePage(file, w, h, TIEPixelFormat::ie24RGB, limits);
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        std::uint8_t* d = bmp.scanline(y);
        for (int x = 0; x < w; ++x) {
            const int a = qAlpha(in[x]);
            const auto over = [a](int c) {
                return std::uint8_t((c * a + 255 * (255 - a) + 127) / 255);
            };
            d[3 * x] = over(qBlue(in[x]));
            d[3 * x + 1] = over(qGreen(in[x]));
            d[3 * x + 2] = over(qRed(in[x]));
        }
    }
}

// Width and height from the header of a PNM file, to refuse a page that is
// too large before Qt allocates it; false when the header is not understood
// (Qt then reports what is wrong).
bool headerSize(const ImageBytes& file, ImageFileKind kind, std::int64_t& w, std::int64_t& h,
                TIEPixelFormat& format) {
    const std::uint8_t* d = file.data;
    if (kind == ImageFileKind::Pnm) {
        std::size_t at = 2;
        std::int64_t values[2] = {0, 0};
        for (std::int64_t& v : values) {
            while (at < file.size && (std::isspace(d[at]) || d[at] == '#')) {
                if (d[at] == '#')
                    while (at < file.size && d[at] != '\n')
                        ++at;
                else
                    ++at;
            }
            if (at >= file.size || !std::isdigit(d[at]))
                return false;
            while (at < file.size && std::isdigit(d[at]) && v < (std::int64_t(1) << 40))
                v = v * 10 + (d[at++] - '0');
        }
        w = values[0];
        h = values[1];
        format = d[1] == '1' || d[1] == '4' ? TIEPixelFormat::ie1g : TIEPixelFormat::ie8g;
        return true;
    }
    return false;
}

class QtImageDecoder final : public ImageFileReader::Decoder {
public:
    QtImageDecoder(const ImageBytes& file, ImageFileKind kind, const ImageReadLimits& limits)
        : m_file(file), m_kind(kind), m_limits(limits), m_format(qtFormat(kind, file)) {}

    int pageCount() const override { return 1; }

    void readPage(int, DecodedPage& out) override {
        // Qt counts in MiB and decodes colour as 4 bytes a pixel, a third
        // more than the page needs; the page's own limit is checked below.
        const std::uint64_t limit =
            std::min<std::uint64_t>(m_limits.maxBitmapBytes, TIEBitmap::kMaxBytes);
        QImageReader::setAllocationLimit(int(std::min<std::uint64_t>(
            (limit / 3 * 4 >> 20) + 1, std::uint64_t(std::numeric_limits<int>::max()))));

        std::int64_t w = 0, h = 0;
        TIEPixelFormat headerFormat = TIEPixelFormat::ie24RGB;
        if (headerSize(m_file, m_kind, w, h, headerFormat))
            checkPageSize(m_file, w, h, headerFormat, m_limits);

        CheckedDevice device(m_file.data, m_file.size);
        device.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        QImageReader reader(&device, m_format);
        reader.setAutoTransform(false);
        reader.setDecideFormatFromContent(false);
        if (!reader.canRead())
            failRead(m_file, std::string("not a readable ") + imageFileKindName(m_kind) + " file");

        // Icons hold several images: the largest one is the page.
        int best = 0;
        if (m_kind == ImageFileKind::Icon) {
            qint64 bestArea = -1;
            for (int i = 0; i < std::max(1, reader.imageCount()); ++i) {
                if (!reader.jumpToImage(i))
                    break;
                const QSize s = reader.size();
                if (qint64(s.width()) * s.height() > bestArea) {
                    bestArea = qint64(s.width()) * s.height();
                    best = i;
                }
            }
            reader.jumpToImage(best);
        }
        const QSize size = reader.size();
        if (size.isValid())
            checkPageSize(m_file, size.width(), size.height(),
                          reader.imageFormat() == QImage::Format_Mono ? TIEPixelFormat::ie1g
                                                                      : TIEPixelFormat::ie24RGB,
                          m_limits);
        const QImage image = reader.read();
        if (image.isNull()) {
            const QByteArray text = reader.errorString().toUtf8();
            failRead(m_file, device.readPastEnd()
                                 ? std::string("the image data ends early")
                                 : std::string("the image cannot be decoded: ") + text.constData());
        }
        if (device.readPastEnd())
            failRead(m_file, "the image data ends early");
        toBitmap(m_file, image, out.bitmap, m_limits);
    }

private:
    ImageBytes m_file;
    ImageFileKind m_kind;
    ImageReadLimits m_limits;
    QByteArray m_format;
};

} // namespace

DecoderPtr makeQtDecoder(const ImageBytes& file, ImageFileKind kind,
                         const ImageReadLimits& limits) {
    // Qt refuses BMP's V2 and V3 headers and reads 16-bit channels dark; BMP
    // has a reader of its own.
    if (kind == ImageFileKind::Bmp)
        return makeBmpDecoder(file, limits);
    return std::make_unique<QtImageDecoder>(file, kind, limits);
}

} // namespace leafrun

// The entry of this file built as the module leafrun-qt-images (see
// QtImageModule.cpp): a new decoder, owned by the caller. BMP is not asked for.
extern "C" __attribute__((visibility("default"))) leafrun::ImageFileReader::Decoder*
leafrun_make_qt_image_decoder(const leafrun::ImageBytes* file, int kind,
                              const leafrun::ImageReadLimits* limits) {
    return new leafrun::QtImageDecoder(*file, leafrun::ImageFileKind(kind), *limits);
}
