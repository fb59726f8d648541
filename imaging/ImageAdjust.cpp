/*
 * Changes the tones and colours of a page and turns it, working in place on its scanlines except
 * for rotation, which builds a new bitmap. Tone changes go through Layout, which hides sample size
 * and channel order, and then take one of two routes: a lookup table per channel where a sample's
 * result depends on that sample alone, or a per-pixel function on red, green and blue where hue is
 * involved. Bilevel pages have no Layout, so the tone functions leave them as they are.
 * applyAdjustments runs the steps in a fixed order, each on the result of the one before.
 */
#include "imaging/ImageAdjust.h"

#include "imaging/ImageProcessing.h"
#include "imaging/TIEConvert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace leafrun {

namespace {

// Channel layout of a format: samples per pixel, sample size and where red
// and blue sit (24-bit pixels are stored blue first, 48-bit red first).
struct Layout {
    int channels = 1;
    bool deep = false;
    // Sample positions within a pixel. Green needs no field because it is sample 1 in both colour
    // formats; single-channel pages leave these at 0.
    int red = 0, blue = 0;
    int maxValue() const { return deep ? 65535 : 255; }
};

// False means the format has no whole-byte samples to work on; `l` is then left untouched, so
// callers must stop before using it.
bool layoutOf(TIEPixelFormat f, Layout& l) {
    switch (f) {
    case TIEPixelFormat::ie8g:
        l = {1, false, 0, 0};
        return true;
    case TIEPixelFormat::ie16g:
        l = {1, true, 0, 0};
        return true;
    case TIEPixelFormat::ie24RGB:
        l = {3, false, 2, 0};
        return true;
    case TIEPixelFormat::ie48RGB:
        l = {3, true, 0, 2};
        return true;
    case TIEPixelFormat::ie1g:
        return false;
    }
    return false;
}

// `index` counts samples from the start of the row, not bytes or pixels.
int loadSample(const std::uint8_t* row, std::size_t index, bool deep) {
    if (!deep)
        return row[index];
    // Copied bytewise, so the row needs no 16-bit alignment; the sample is read in the machine's
    // byte order, as storeSample writes it.
    std::uint16_t v;
    std::memcpy(&v, row + 2 * index, 2);
    return v;
}

// The casts cut off high bits, so `value` must already lie in 0 to maxValue(); 256 would be stored
// as 0 in an 8-bit sample. clampRound provides that range.
void storeSample(std::uint8_t* row, std::size_t index, bool deep, int value) {
    if (!deep) {
        row[index] = std::uint8_t(value);
        return;
    }
    const std::uint16_t v = std::uint16_t(value);
    std::memcpy(row + 2 * index, &v, 2);
}

int clampRound(double v, int maxValue) {
    // Written as a negation so that NaN, which fails every comparison, also becomes 0 instead of
    // reaching the cast to int.
    if (!(v > 0))
        return 0;
    if (v >= maxValue)
        return maxValue;
    // Adding a half before truncating rounds to nearest, since v is positive here: 127.5 gives 128
    // and 127.4 gives 127.
    return int(v + 0.5);
}

// One table per channel (index = channel in storage order); an empty table
// leaves that channel alone.
void applyTables(TIEBitmap& page, const Layout& l, const std::vector<std::vector<int>>& tables) {
    // Counts only real samples, so padding at the end of a row is not touched. `tables` must hold
    // one entry per channel, and each non-empty table maxValue() + 1 values, because samples index
    // it unchecked.
    const std::size_t n = std::size_t(page.width()) * std::size_t(l.channels);
    for (int y = 0; y < page.height(); ++y) {
        std::uint8_t* row = page.scanline(y);
        for (std::size_t i = 0; i < n; ++i) {
            const auto& t = tables[i % std::size_t(l.channels)];
            if (!t.empty())
                storeSample(row, i, l.deep, t[std::size_t(loadSample(row, i, l.deep))]);
        }
    }
}

// Evaluates `f` once per possible level (256 or 65536) instead of once per sample. `f` works in
// sample units, not 0..1, and may overshoot, as its results are rounded and clamped here.
std::vector<int> makeTable(const Layout& l, const std::function<double(double)>& f) {
    std::vector<int> t(std::size_t(l.maxValue()) + 1);
    for (int v = 0; v <= l.maxValue(); ++v)
        t[std::size_t(v)] = clampRound(f(double(v)), l.maxValue());
    return t;
}

// Per-pixel colour change on normalised red, green, blue (0..1).
void forEachRgb(TIEBitmap& page, const Layout& l,
                const std::function<void(double&, double&, double&)>& f) {
    // Needs a three-channel layout: the pixel stride below is fixed at 3. `f` changes its
    // arguments in place, and results outside 0..1 are clamped when stored.
    const double m = l.maxValue();
    const int green = 1;
    for (int y = 0; y < page.height(); ++y) {
        std::uint8_t* row = page.scanline(y);
        for (int x = 0; x < page.width(); ++x) {
            const std::size_t base = std::size_t(x) * 3;
            double r = loadSample(row, base + std::size_t(l.red), l.deep) / m;
            double g = loadSample(row, base + green, l.deep) / m;
            double b = loadSample(row, base + std::size_t(l.blue), l.deep) / m;
            f(r, g, b);
            storeSample(row, base + std::size_t(l.red), l.deep, clampRound(r * m, l.maxValue()));
            storeSample(row, base + green, l.deep, clampRound(g * m, l.maxValue()));
            storeSample(row, base + std::size_t(l.blue), l.deep, clampRound(b * m, l.maxValue()));
        }
    }
}

double clamp01(double v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

double wrapHue(double h) {
    // fmod keeps the sign of its first operand, so -30 stays -30 and needs the full turn added to
    // become 330.
    h = std::fmod(h, 360.0);
    return h < 0 ? h + 360.0 : h;
}

// Hue in degrees of a colour with the given max and min component.
double hueOf(double r, double g, double b, double mx, double mn) {
    // Greys have no hue; returning 0 for them also avoids dividing by zero below.
    const double d = mx - mn;
    if (d <= 0)
        return 0;
    // The exact comparisons work because mx is a copy of one of the three components. With red
    // largest the result can be negative: (1, 0, 0.5) gives 60 * -0.5 = -30, which wrapHue turns
    // into 330.
    double h;
    if (mx == r)
        h = 60.0 * std::fmod((g - b) / d, 6.0);
    else if (mx == g)
        h = 60.0 * ((b - r) / d + 2.0);
    else
        h = 60.0 * ((r - g) / d + 4.0);
    return wrapHue(h);
}

// Red, green, blue from hue, chroma and the amount added to every channel.
void fromHueChroma(double h, double c, double m, double& r, double& g, double& b) {
    // The hue circle has six sectors of 60 degrees; in each, one channel gets the full chroma, one
    // the ramp x and one nothing. Hue 90 with chroma 0.8 gives hp = 1.5 and x = 0.4, so red is 0.4
    // and green 0.8 before m is added. Expects a hue already wrapped.
    const double hp = h / 60.0;
    const double x = c * (1.0 - std::fabs(std::fmod(hp, 2.0) - 1.0));
    double r1 = 0, g1 = 0, b1 = 0;
    if (hp < 1) {
        r1 = c, g1 = x;
    } else if (hp < 2) {
        r1 = x, g1 = c;
    } else if (hp < 3) {
        g1 = c, b1 = x;
    } else if (hp < 4) {
        g1 = x, b1 = c;
    } else if (hp < 5) {
        r1 = x, b1 = c;
    } else {
        r1 = c, b1 = x;
    }
    r = r1 + m, g = g1 + m, b = b1 + m;
}

// Moves l by a percentage of its distance to white or to black, so it stays in 0..1 for lightness
// -100 to 100: 0.4 becomes 0.7 at +50 and 0.2 at -50.
double lightnessCurve(double l, int lightness) {
    return lightness >= 0 ? l + (1.0 - l) * lightness / 100.0 : l * (1.0 + lightness / 100.0);
}

// Walks the target pixels and looks up where each came from, so the result has no holes. Positive
// angles turn the page counterclockwise. With antialias a bilevel page comes back as 8-bit grey,
// so callers must not count on the format being kept.
TIEBitmap rotateFree(const TIEBitmap& source, double radians, bool antialias) {
    // Antialiasing a bilevel page needs grey levels.
    const TIEBitmap grey = antialias && source.pixelFormat() == TIEPixelFormat::ie1g
                               ? convertPixelFormat(source, TIEPixelFormat::ie8g)
                               : TIEBitmap();
    const TIEBitmap& page = grey.isEmpty() ? source : grey;
    const double c = std::cos(radians), s = std::sin(radians);
    const int w = page.width(), h = page.height();
    // The target is the box around the turned page. The small subtraction keeps rounding noise in
    // the sine and cosine from adding an empty row or column.
    const int dw = std::max(1, int(std::ceil(w * std::fabs(c) + h * std::fabs(s) - 1e-6)));
    const int dh = std::max(1, int(std::ceil(w * std::fabs(s) + h * std::fabs(c) - 1e-6)));
    TIEBitmap dst(dw, dh, page.pixelFormat());
    dst.fill(0xFF); // uncovered area white

    if (page.pixelFormat() == TIEPixelFormat::ie1g) {
        for (int y = 0; y < dh; ++y) {
            std::uint8_t* d = dst.scanline(y);
            const double dy = y + 0.5 - dh / 2.0;
            for (int x = 0; x < dw; ++x) {
                const double dx = x + 0.5 - dw / 2.0;
                // The half added to x and y above refers to pixel centres, and both bitmaps turn
                // about their middle. floor, unlike a cast, sends -0.3 to -1, so points just
                // outside are rejected rather than drawn as column 0.
                const int sx = int(std::floor(dx * c - dy * s + w / 2.0));
                const int sy = int(std::floor(dx * s + dy * c + h / 2.0));
                if (sx < 0 || sy < 0 || sx >= w || sy >= h)
                    continue;
                // A clear bit is black. The target is white already, so only black pixels need
                // writing.
                if (!(page.scanline(sy)[sx >> 3] & (0x80 >> (sx & 7))))
                    d[x >> 3] = std::uint8_t(d[x >> 3] & ~(0x80 >> (x & 7)));
            }
        }
        return dst;
    }

    Layout l;
    layoutOf(page.pixelFormat(), l);
    const int n = l.channels;
    const int white = l.maxValue();
    // Reads beyond the page give white, which lets the interpolation below blend the page's edges
    // into the white surround.
    auto sample = [&](int x, int y, int k) {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return white;
        return loadSample(page.scanline(y), std::size_t(x * n + k), l.deep);
    };
    for (int y = 0; y < dh; ++y) {
        std::uint8_t* d = dst.scanline(y);
        const double dy = y + 0.5 - dh / 2.0;
        for (int x = 0; x < dw; ++x) {
            const double dx = x + 0.5 - dw / 2.0;
            // Source position in pixel-centre coordinates.
            const double sx = dx * c - dy * s + w / 2.0 - 0.5;
            // The extra half pixel puts the centre of source pixel 0 at coordinate 0, so the whole
            // part and the fraction directly give neighbour and weight.
            const double sy = dx * s + dy * c + h / 2.0 - 0.5;
            // Beyond these bounds no neighbour lies on the page; positions up to one pixel outside
            // stay in, as they may still mix in an edge pixel.
            if (sx < -1 || sy < -1 || sx > w || sy > h)
                continue;
            if (!antialias) {
                const int ix = int(std::floor(sx + 0.5)), iy = int(std::floor(sy + 0.5));
                if (ix < 0 || iy < 0 || ix >= w || iy >= h)
                    continue;
                for (int k = 0; k < n; ++k)
                    storeSample(d, std::size_t(x * n + k), l.deep, sample(ix, iy, k));
                continue;
            }
            // Bilinear mix of the four surrounding pixels: at sx = 10.25, column 10 counts 0.75
            // and column 11 counts 0.25. floor keeps the weights in 0..1 left of the page too,
            // where -0.5 gives x0 = -1 and fx = 0.5.
            const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
            const double fx = sx - x0, fy = sy - y0;
            for (int k = 0; k < n; ++k) {
                const double top = sample(x0, y0, k) * (1 - fx) + sample(x0 + 1, y0, k) * fx;
                const double bottom =
                    sample(x0, y0 + 1, k) * (1 - fx) + sample(x0 + 1, y0 + 1, k) * fx;
                storeSample(d, std::size_t(x * n + k), l.deep,
                            clampRound(top * (1 - fy) + bottom * fy, white));
            }
        }
    }
    return dst;
}

} // namespace

bool ImageAdjustments::rotateNeutral() const {
    return std::fmod(angle, 360.0) == 0.0;
}

bool ImageAdjustments::swapsResolution() const {
    // True for odd quarter turns such as 90, 270 or -90, where width and height trade places. The
    // tolerance matches the one by which rotateBitmap chooses quarter turns.
    const double quarters = angle / 90.0;
    const double whole = std::round(quarters);
    return std::fabs(quarters - whole) < 1e-9 && std::fmod(std::fabs(whole), 2.0) == 1.0;
}

bool ImageAdjustments::gammaNeutral() const {
    return std::fabs(gamma - 1.0) < 1e-9;
}

void adjustContrastBrightness(TIEBitmap& page, int contrast, int brightness) {
    Layout l;
    if ((contrast == 0 && brightness == 0) || !layoutOf(page.pixelFormat(), l))
        return;
    contrast = std::clamp(contrast, -100, 100);
    brightness = std::clamp(brightness, -100, 100);
    // Contrast 50 doubles the distance from mid grey, -50 halves it and -100 makes everything mid
    // grey. The max keeps +100 from dividing by zero and gives a factor of 100.
    const double factor =
        contrast >= 0 ? 100.0 / std::max(1, 100 - contrast) : (100.0 + contrast) / 100.0;
    const double mid = l.maxValue() / 2.0;
    const double offset = brightness * double(l.maxValue()) / 100.0;
    // Brightness is added after the stretch, so contrast does not scale it. In 8 bits, level 100
    // with contrast 50 and brightness 20 gives -27.5 * 2 + 127.5 + 51 = 123.5, stored as 124.
    const auto t = makeTable(l, [&](double v) { return (v - mid) * factor + mid + offset; });
    applyTables(page, l, std::vector<std::vector<int>>(std::size_t(l.channels), t));
}

void adjustRgb(TIEBitmap& page, int red, int green, int blue) {
    Layout l;
    if (!layoutOf(page.pixelFormat(), l) || l.channels != 3 ||
        (red == 0 && green == 0 && blue == 0))
        return;
    auto table = [&](int percent) {
        percent = std::clamp(percent, -100, 100);
        // An empty table makes applyTables skip this channel.
        if (percent == 0)
            return std::vector<int>();
        const double offset = percent * double(l.maxValue()) / 100.0;
        return makeTable(l, [&](double v) { return v + offset; });
    };
    std::vector<std::vector<int>> tables(3);
    tables[std::size_t(l.red)] = table(red);
    tables[1] = table(green);
    tables[std::size_t(l.blue)] = table(blue);
    applyTables(page, l, tables);
}

void adjustGamma(TIEBitmap& page, double gamma) {
    Layout l;
    // The negated test turns away zero, negative and NaN gammas, for which the exponent below
    // would be useless.
    if (!layoutOf(page.pixelFormat(), l) || std::fabs(gamma - 1.0) < 1e-9 || !(gamma > 0))
        return;
    const double m = l.maxValue(), e = 1.0 / gamma;
    // Black and full white map to themselves, and a gamma above 1 lightens what lies between: at
    // gamma 2, level 64 becomes 128 in 8 bits.
    const auto t = makeTable(l, [&](double v) { return m * std::pow(v / m, e); });
    applyTables(page, l, std::vector<std::vector<int>>(std::size_t(l.channels), t));
}

void equalizeHistogram(TIEBitmap& page) {
    Layout l;
    if (!layoutOf(page.pixelFormat(), l) || page.isEmpty())
        return;
    const std::size_t levels = std::size_t(l.maxValue()) + 1;
    // Each channel is counted and spread on its own, so the colour balance of a page can shift.
    std::vector<std::vector<std::uint64_t>> hist(std::size_t(l.channels),
                                                 std::vector<std::uint64_t>(levels));
    const std::size_t n = std::size_t(page.width()) * std::size_t(l.channels);
    for (int y = 0; y < page.height(); ++y) {
        const std::uint8_t* row = page.scanline(y);
        for (std::size_t i = 0; i < n; ++i)
            ++hist[i % std::size_t(l.channels)][std::size_t(loadSample(row, i, l.deep))];
    }
    const std::uint64_t total = std::uint64_t(page.width()) * std::uint64_t(page.height());
    std::vector<std::vector<int>> tables(std::size_t(l.channels));
    for (std::size_t c = 0; c < hist.size(); ++c) {
        std::uint64_t cdf = 0, cdfMin = 0;
        std::vector<int> t(levels);
        for (std::size_t v = 0; v < levels; ++v) {
            cdf += hist[c][v];
            // Holds the pixel count of the darkest level present, which therefore maps to 0. For
            // four pixels at 10, 10, 20 and 30 it is 2, and in 8 bits the levels become 0, 128 and
            // 255.
            if (cdfMin == 0)
                cdfMin = cdf;
            // A channel of one level has nothing to spread.
            t[v] = total == cdfMin
                       ? int(v)
                       : clampRound(double(cdf - cdfMin) * l.maxValue() / double(total - cdfMin),
                                    l.maxValue());
        }
        tables[c] = std::move(t);
    }
    applyTables(page, l, tables);
}

void adjustHsv(TIEBitmap& page, int hue, int saturation, int value) {
    Layout l;
    if (!layoutOf(page.pixelFormat(), l))
        return;
    const double sf = 1.0 + std::clamp(saturation, -100, 100) / 100.0;
    const double vf = 1.0 + std::clamp(value, -100, 100) / 100.0;
    // A grey page has no hue or saturation, so only `value` takes effect.
    if (l.channels == 1) {
        if (value != 0)
            applyTables(page, l, {makeTable(l, [&](double v) { return v * vf; })});
        return;
    }
    if (hue == 0 && saturation == 0 && value == 0)
        return;
    forEachRgb(page, l, [&](double& r, double& g, double& b) {
        const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
        const double h = wrapHue(hueOf(r, g, b, mx, mn) + hue);
        const double s = clamp01((mx > 0 ? (mx - mn) / mx : 0) * sf);
        const double v = clamp01(mx * vf);
        // The largest channel comes out as v and the smallest as v - chroma. (0.8, 0.4, 0.4) has
        // saturation 0.5; at +50 that is 0.75, chroma is 0.6 and the result (0.8, 0.2, 0.2).
        const double chroma = v * s;
        fromHueChroma(h, chroma, v - chroma, r, g, b);
    });
}

void adjustHsl(TIEBitmap& page, int hue, int saturation, int lightness) {
    Layout l;
    if (!layoutOf(page.pixelFormat(), l))
        return;
    const double sf = 1.0 + std::clamp(saturation, -100, 100) / 100.0;
    lightness = std::clamp(lightness, -100, 100);
    if (l.channels == 1) {
        if (lightness != 0) {
            const double m = l.maxValue();
            applyTables(page, l, {makeTable(l, [&](double v) {
                            return m * lightnessCurve(v / m, lightness);
                        })});
        }
        return;
    }
    if (hue == 0 && saturation == 0 && lightness == 0)
        return;
    forEachRgb(page, l, [&](double& r, double& g, double& b) {
        const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
        const double h = wrapHue(hueOf(r, g, b, mx, mn) + hue);
        const double li = (mx + mn) / 2.0;
        const double d = mx - mn;
        // The divisor is zero only for pure black or white, where d is 0 as well and the first
        // branch is taken.
        const double s0 = d <= 0 ? 0 : d / (1.0 - std::fabs(2.0 * li - 1.0));
        const double s = clamp01(s0 * sf);
        const double l2 = clamp01(lightnessCurve(li, lightness));
        // The chroma possible shrinks towards black and white. (0.8, 0.4, 0.4) has lightness 0.6
        // and saturation 0.5; lightness +50 gives l2 = 0.8, chroma 0.2 and the result (0.9, 0.7,
        // 0.7).
        const double chroma = (1.0 - std::fabs(2.0 * l2 - 1.0)) * s;
        fromHueChroma(h, chroma, l2 - chroma / 2.0, r, g, b);
    });
}

TIEBitmap rotateBitmap(const TIEBitmap& page, double degrees, bool antialias) {
    double a = std::fmod(degrees, 360.0);
    if (a < 0)
        a += 360.0;
    const double quarter = a / 90.0;
    // Whole quarter turns bypass the resampling in rotateFree. The count runs from 0 to 4, not 3,
    // as an angle a hair below 360 rounds up to 4.
    if (std::fabs(quarter - std::round(quarter)) < 1e-9)
        return rotateQuarterTurns(page, int(std::round(quarter)));
    return rotateFree(page, a * 3.14159265358979323846 / 180.0, antialias);
}

void applyAdjustments(TIEBitmap& page, const ImageAdjustments& s) {
    if (!s.contrastNeutral())
        adjustContrastBrightness(page, s.contrast, s.brightness);
    if (!s.hsvNeutral())
        adjustHsv(page, s.hsvHue, s.hsvSaturation, s.hsvValue);
    if (!s.hslNeutral())
        adjustHsl(page, s.hslHue, s.hslSaturation, s.hslLightness);
    if (!s.rgbNeutral())
        adjustRgb(page, s.red, s.green, s.blue);
    // Equalizing before the rotation keeps the white corners that a free turn adds out of the
    // histogram.
    if (!s.equalizationNeutral())
        equalizeHistogram(page);
    // Replaces the bitmap, so size and even format can change: a bilevel page turned freely with
    // antialias is grey from here on, and the gamma step then acts on it.
    if (!s.rotateNeutral())
        page = rotateBitmap(page, s.angle, s.antialias);
    if (!s.gammaNeutral())
        adjustGamma(page, s.gamma);
}

} // namespace leafrun
