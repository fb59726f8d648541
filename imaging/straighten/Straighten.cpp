#include "imaging/straighten/Straighten.h"

#include "imaging/ImageOrientation.h"
#include "imaging/TIEConvert.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <numbers>
#include <vector>

namespace leafrun {

namespace {

struct PixDeleter {
    void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

// Leptonica's own messages go nowhere: failures come back as return codes.
void quietLeptonica() {
    static const bool once = [] {
        setMsgSeverity(L_SEVERITY_NONE);
        return true;
    }();
    (void)once;
}

// A 1-bit Leptonica image of the page (1 = black, pixels in 32-bit words,
// leftmost in the most significant bit). Other formats are thresholded at
// mid grey.
PixPtr toPix1(const TIEBitmapView& page) {
    quietLeptonica();
    PixPtr pix(pixCreate(page.width, page.height, 1));
    if (!pix)
        throw std::bad_alloc();
    l_uint32* data = pixGetData(pix.get());
    const int wpl = pixGetWpl(pix.get());
    const std::size_t used = std::size_t(page.width + 7) / 8;
    const auto lastMask = static_cast<std::uint8_t>(0xFF00u >> (((page.width - 1) & 7) + 1));
    std::vector<std::uint8_t> bytes(std::size_t(wpl) * 4, 0);
    std::vector<std::uint8_t> grey(page.format == TIEPixelFormat::ie1g ? 0
                                                                       : std::size_t(page.width));
    for (int y = 0; y < page.height; ++y) {
        std::fill(bytes.begin(), bytes.end(), std::uint8_t(0));
        if (page.format == TIEPixelFormat::ie1g) {
            const std::uint8_t* src = page.scanline(y);
            for (std::size_t i = 0; i < used; ++i)
                bytes[i] = static_cast<std::uint8_t>(~src[i]);
            bytes[used - 1] &= lastMask;
        } else {
            rowToGrey8(page, y, grey.data());
            for (int x = 0; x < page.width; ++x)
                if (grey[std::size_t(x)] < 128)
                    bytes[std::size_t(x) >> 3] |= static_cast<std::uint8_t>(0x80u >> (x & 7));
        }
        l_uint32* line = data + std::ptrdiff_t(y) * wpl;
        for (int i = 0; i < wpl; ++i) {
            const std::uint8_t* b = bytes.data() + 4 * i;
            line[i] = (l_uint32(b[0]) << 24) | (l_uint32(b[1]) << 16) | (l_uint32(b[2]) << 8) |
                      l_uint32(b[3]);
        }
    }
    return pix;
}

// The 1-bit Leptonica image back into an ie1g page of the same size.
void fromPix1(const PIX* pix, TIEBitmap& page) {
    const l_uint32* data = pixGetData(const_cast<PIX*>(pix));
    const int wpl = pixGetWpl(const_cast<PIX*>(pix));
    const std::size_t used = page.usedRowBytes();
    for (int y = 0; y < page.height(); ++y) {
        const l_uint32* line = data + std::ptrdiff_t(y) * wpl;
        std::uint8_t* dst = page.scanline(y);
        for (std::size_t i = 0; i < used; ++i) {
            const l_uint32 word = line[i / 4];
            dst[i] = static_cast<std::uint8_t>(~(word >> (24 - 8 * (i % 4))));
        }
    }
}

// 8-bit grey and 24-bit colour pages as Leptonica images (8 bpp, and 32 bpp
// RGBA words) and back into a page of the same size and format.
PixPtr toPixGreyOrColour(const TIEBitmap& page) {
    quietLeptonica();
    const bool grey = page.pixelFormat() == TIEPixelFormat::ie8g;
    PixPtr pix(pixCreate(page.width(), page.height(), grey ? 8 : 32));
    if (!pix)
        throw std::bad_alloc();
    const int wpl = pixGetWpl(pix.get());
    for (int y = 0; y < page.height(); ++y) {
        l_uint32* line = pixGetData(pix.get()) + std::ptrdiff_t(y) * wpl;
        const std::uint8_t* src = page.scanline(y);
        for (int x = 0; x < page.width(); ++x) {
            if (grey) {
                SET_DATA_BYTE(line, x, src[x]);
            } else {
                const std::uint8_t* p = src + 3 * x; // blue, green, red
                composeRGBPixel(p[2], p[1], p[0], line + x);
            }
        }
    }
    return pix;
}

void fromPixGreyOrColour(PIX* pix, TIEBitmap& page) {
    const bool grey = page.pixelFormat() == TIEPixelFormat::ie8g;
    const int wpl = pixGetWpl(pix);
    for (int y = 0; y < page.height(); ++y) {
        const l_uint32* line = pixGetData(pix) + std::ptrdiff_t(y) * wpl;
        std::uint8_t* dst = page.scanline(y);
        for (int x = 0; x < page.width(); ++x) {
            if (grey) {
                dst[x] = static_cast<std::uint8_t>(GET_DATA_BYTE(line, x));
            } else {
                l_int32 r = 0, g = 0, b = 0;
                extractRGBValues(line[x], &r, &g, &b);
                dst[3 * x] = static_cast<std::uint8_t>(b);
                dst[3 * x + 1] = static_cast<std::uint8_t>(g);
                dst[3 * x + 2] = static_cast<std::uint8_t>(r);
            }
        }
    }
}

// Bilinear rotation of a page of `channels` samples of type T per pixel.
template <typename T>
void rotateSamples(const TIEBitmap& src, TIEBitmap& dst, int channels, double radians) {
    const int w = src.width(), h = src.height();
    const double c = std::cos(radians), s = std::sin(radians);
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
    constexpr double white = double(T(~T(0)));
    for (int y = 0; y < h; ++y) {
        T* out = reinterpret_cast<T*>(dst.scanline(y));
        const double dy = y - cy;
        // Source of destination pixel (x, y): the inverse turn.
        double sx = -cx * c + dy * s + cx;
        double sy = cx * s + dy * c + cy;
        for (int x = 0; x < w; ++x, sx += c, sy -= s) {
            T* o = out + std::ptrdiff_t(x) * channels;
            if (sx <= -1 || sy <= -1 || sx >= w || sy >= h) {
                for (int k = 0; k < channels; ++k)
                    o[k] = T(~T(0));
                continue;
            }
            const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
            const double fx = sx - x0, fy = sy - y0;
            const auto at = [&](int px, int py, int k) -> double {
                if (px < 0 || py < 0 || px >= w || py >= h)
                    return white;
                return double(reinterpret_cast<const T*>(src.scanline(py))[px * channels + k]);
            };
            for (int k = 0; k < channels; ++k) {
                const double top = at(x0, y0, k) * (1 - fx) + at(x0 + 1, y0, k) * fx;
                const double bottom = at(x0, y0 + 1, k) * (1 - fx) + at(x0 + 1, y0 + 1, k) * fx;
                o[k] = T(std::lround(top * (1 - fy) + bottom * fy));
            }
        }
    }
}

bool isDark(const TIEBitmap& page, int x, int y) {
    const std::uint8_t* row = page.scanline(y);
    switch (page.pixelFormat()) {
    case TIEPixelFormat::ie1g:
        return (row[x >> 3] & (0x80 >> (x & 7))) == 0;
    case TIEPixelFormat::ie8g:
        return row[x] < 96;
    case TIEPixelFormat::ie24RGB: {
        const std::uint8_t* p = row + 3 * x;
        return luminance8(p[2], p[1], p[0]) < 96;
    }
    default: {
        const std::uint32_t rgb = page.pixelRgb(x, y);
        return luminance8(std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb)) < 96;
    }
    }
}

void setWhite(TIEBitmap& page, int x, int y) {
    std::uint8_t* row = page.scanline(y);
    switch (page.pixelFormat()) {
    case TIEPixelFormat::ie1g:
        row[x >> 3] = static_cast<std::uint8_t>(row[x >> 3] | (0x80 >> (x & 7)));
        break;
    case TIEPixelFormat::ie8g:
        row[x] = 0xFF;
        break;
    case TIEPixelFormat::ie16g:
        std::memset(row + 2 * x, 0xFF, 2);
        break;
    case TIEPixelFormat::ie24RGB:
        std::memset(row + 3 * x, 0xFF, 3);
        break;
    case TIEPixelFormat::ie48RGB:
        std::memset(row + 6 * x, 0xFF, 6);
        break;
    }
}

// Depth of the dark band at the start of one line across a side: dark
// pixels from the edge on, bridging light gaps of up to `gap` pixels (the
// band of a 1-bit scan is speckled). A band that runs on past `limit` is
// dark content, no border: 0.
template <typename At> int bandDepth(const At& dark, int length, int gap, int limit) {
    int depth = 0, light = 0;
    for (int i = 0; i < std::min(length, limit); ++i) {
        if (dark(i)) {
            depth = i + 1;
            light = 0;
        } else if (++light > gap) {
            return depth;
        }
    }
    return 0;
}

} // namespace

SkewEstimate detectSkew(const TIEBitmapView& page) {
    SkewEstimate found;
    if (page.width < 16 || page.height < 16)
        return found;
    const PixPtr pix = toPix1(page);
    // Coarse sweep on a reduced copy, fine search at twice its size: a
    // page of print has plenty of pixels at either.
    const int longer = std::max(page.width, page.height);
    const int sweep = longer >= 2000 ? 4 : longer >= 1000 ? 2 : 1;
    const int search = std::max(1, sweep / 2);
    l_float32 angle = 0, confidence = 0;
    if (pixFindSkewSweepAndSearch(pix.get(), &angle, &confidence, sweep, search,
                                  l_float32(kMaxSkewDegrees), 1.0f, 0.01f) != 0)
        return found;
    found.Angle = angle;
    found.Confidence = confidence;
    return found;
}

void rotateBitmap(TIEBitmap& page, double degrees) {
    if (page.isEmpty() || degrees == 0)
        return;
    const double radians = degrees * std::numbers::pi / 180.0;
    if (page.pixelFormat() == TIEPixelFormat::ie1g) {
        const PixPtr pix = toPix1(page);
        const PixPtr turned(
            pixRotate(pix.get(), l_float32(radians), L_ROTATE_SAMPLING, L_BRING_IN_WHITE, 0, 0));
        if (!turned)
            throw std::bad_alloc();
        fromPix1(turned.get(), page);
        return;
    }
    if (page.pixelFormat() == TIEPixelFormat::ie8g ||
        page.pixelFormat() == TIEPixelFormat::ie24RGB) {
        // Leptonica's area mapping: about three times as fast as our own.
        const PixPtr pix = toPixGreyOrColour(page);
        const PixPtr turned(pixRotateAM(pix.get(), l_float32(radians), L_BRING_IN_WHITE));
        if (!turned)
            throw std::bad_alloc();
        fromPixGreyOrColour(turned.get(), page);
        return;
    }
    // Leptonica turns no 16-bit samples.
    TIEBitmap turned;
    turned.allocateUninitialised(page.width(), page.height(), page.pixelFormat());
    switch (page.pixelFormat()) {
    case TIEPixelFormat::ie16g:
        rotateSamples<std::uint16_t>(page, turned, 1, radians);
        break;
    case TIEPixelFormat::ie48RGB:
        rotateSamples<std::uint16_t>(page, turned, 3, radians);
        break;
    default:
        break;
    }
    page = std::move(turned);
}

double deskewBitmap(TIEBitmap& page) {
    const SkewEstimate skew = detectSkew(page);
    if (skew.Confidence < kMinSkewConfidence || std::abs(skew.Angle) < kMinSkewDegrees)
        return 0;
    rotateBitmap(page, skew.Angle);
    return skew.Angle;
}

bool removeDarkBorders(TIEBitmap& page, int dpiX, int dpiY) {
    if (page.isEmpty())
        return false;
    dpiX = dpiX > 0 ? dpiX : 300;
    dpiY = dpiY > 0 ? dpiY : 300;
    const int w = page.width(), h = page.height();
    // Half a millimetre: the least depth of a band, the largest gap in it.
    const int gapX = std::max(1, dpiX * 5 / 254), gapY = std::max(1, dpiY * 5 / 254);
    bool changed = false;

    // side 0 left, 1 right, 2 top, 3 bottom; a line runs inwards from the edge.
    for (int side = 0; side < 4; ++side) {
        const bool across = side < 2; // lines are rows
        const int lines = across ? h : w;
        const int length = across ? w : h;
        const int gap = across ? gapX : gapY;
        // A band deeper than a quarter of the page is no scanner border.
        const int limit = length / 4;
        std::vector<int> depth(std::size_t(lines), 0);
        int banded = 0;
        for (int line = 0; line < lines; ++line) {
            const auto dark = [&](int i) {
                switch (side) {
                case 0:
                    return isDark(page, i, line);
                case 1:
                    return isDark(page, w - 1 - i, line);
                case 2:
                    return isDark(page, line, i);
                default:
                    return isDark(page, line, h - 1 - i);
                }
            };
            const int d = bandDepth(dark, length, gap, limit);
            depth[std::size_t(line)] = d;
            if (d >= gap)
                ++banded;
        }
        if (banded * 2 < lines)
            continue;
        for (int line = 0; line < lines; ++line) {
            for (int i = 0; i < depth[std::size_t(line)]; ++i) {
                switch (side) {
                case 0:
                    setWhite(page, i, line);
                    break;
                case 1:
                    setWhite(page, w - 1 - i, line);
                    break;
                case 2:
                    setWhite(page, line, i);
                    break;
                default:
                    setWhite(page, line, h - 1 - i);
                    break;
                }
            }
        }
        changed = true;
    }
    return changed;
}

int detectOrientation(const TIEBitmapView& page, int dpi) {
    if (page.width < 64 || page.height < 64)
        return 1;
    // One engine for the process, made at the first use: loading its data
    // takes longer than judging a page. Pages are judged one at a time.
    static std::mutex guard;
    static std::unique_ptr<tesseract::TessBaseAPI> api;
    const std::lock_guard<std::mutex> lock(guard);
    if (!api) {
        auto made = std::make_unique<tesseract::TessBaseAPI>();
        made->SetVariable("debug_file", "/dev/null");
        if (made->Init(nullptr, "osd", tesseract::OEM_TESSERACT_ONLY) != 0)
            throw OrientationUnavailable(
                "The orientation data of Tesseract (tesseract-ocr-osd) is not installed");
        made->SetPageSegMode(tesseract::PSM_OSD_ONLY);
        api = std::move(made);
    }
    const PixPtr pix = toPix1(page);
    api->SetImage(pix.get());
    api->SetSourceResolution(dpi > 0 ? dpi : 300);
    int degrees = 0;
    float confidence = 0;
    const char* script = nullptr;
    float scriptConfidence = 0;
    const bool ok = api->DetectOrientationScript(&degrees, &confidence, &script, &scriptConfidence);
    api->Clear();
    // Below this Tesseract is guessing (it reports about 15 for a clear page).
    if (!ok || confidence < 2.0f)
        return 1;
    switch (degrees) {
    case 90:
        return 8;
    case 180:
        return 3;
    case 270:
        return 6;
    default:
        return 1;
    }
}

bool straightenBitmap(TIEBitmap& page, std::int32_t& dpiX, std::int32_t& dpiY,
                      const StraightenChoice& choice) {
    bool changed = false;
    if (choice.RemoveBorders)
        changed |= removeDarkBorders(page, dpiX, dpiY);
    if (choice.AutoRotate) {
        const int orientation = detectOrientation(page, std::max(dpiX, dpiY));
        if (orientation != 1) {
            orientBitmap(page, orientation);
            if (orientation >= 5)
                std::swap(dpiX, dpiY);
            changed = true;
        }
    }
    if (choice.Deskew)
        changed |= deskewBitmap(page) != 0;
    return changed;
}

} // namespace leafrun
