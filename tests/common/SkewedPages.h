#pragma once
// Pages of text rendered by Ghostscript at a known slant, and an angle
// measured on them without the code under test: two ruled lines above and
// below the text, fitted by least squares.

#include "imaging/TIEBitmap.h"
#include "tests/common/OutputCheck.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace leafrun::testing {

// An A5 page at 300 dpi: 1750 x 2479 pixels.
inline constexpr int kSkewDpi = 300;
inline constexpr double kPagePointsW = 420, kPagePointsH = 595;
// The ruled lines, in pixels from the top, and where they run.
inline constexpr double kRuleTopY = (595 - 530) * 300 / 72.0;
inline constexpr double kRuleBottomY = (595 - 65) * 300 / 72.0;
inline constexpr double kRuleLeftX = 60 * 300 / 72.0, kRuleRightX = 360 * 300 / 72.0;

// Lines of made-up words, different on every line.
inline std::string textLinesPostScript(double top, double bottom) {
    static const char* const words[] = {"lorem",  "ipsum",   "dolor",     "sit",   "amet",
                                        "paper",  "records", "document",  "scan",  "quiet",
                                        "letter", "between", "reference", "of",    "and",
                                        "the",    "invoice", "account",   "total", "number"};
    std::string ps = "/Times-Roman findfont 11 scalefont setfont\n";
    int k = 0;
    for (double y = top; y >= bottom; y -= 15) {
        std::string line;
        for (int n = 0; n < 9 + k % 3; ++n) {
            line += words[(k * 7 + n * 3) % 20];
            line += ' ';
        }
        ++k;
        ps += "50 " + std::to_string(y) + " moveto (" + line + ") show\n";
    }
    return ps;
}

// The page turned anticlockwise by `degrees` around its centre. `device`
// is pbmraw, pgmraw or ppmraw; no anti-aliasing, so every grey level of a
// grey page comes from what is done to it afterwards.
inline Raster renderSkewedPage(double degrees, const std::string& device, const TempDir& dir,
                               bool rules = true) {
    std::string ps =
        "%!PS\n210 297.5 translate " + std::to_string(degrees) + " rotate -210 -297.5 translate\n";
    if (rules)
        ps += "1.2 setlinewidth 60 530 moveto 360 530 lineto stroke "
              "60 65 moveto 360 65 lineto stroke\n";
    ps += textLinesPostScript(470, 125);
    if (device == "ppmraw")
        ps += "0.1 0.2 0.6 setrgbcolor 60 100 moveto (a line in blue) show\n";
    ps += "showpage\n";
    const std::string file = dir.file("page.ps");
    writeBytesToFile(file, ps);
    const std::string out = dir.file("page.pnm");
    const CommandResult r =
        run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=" + device + " -r" +
            std::to_string(kSkewDpi) + " -dDEVICEWIDTHPOINTS=420 -dDEVICEHEIGHTPOINTS=595" +
            " -dFIXEDMEDIA -dGraphicsAlphaBits=1 -dTextAlphaBits=1 -sOutputFile=" + quoted(out) +
            " " + quoted(file));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return readPnm(out);
}

inline TIEBitmap bitmapOf(const Raster& raster, TIEPixelFormat format) {
    TIEBitmap page(raster.width, raster.height, format);
    for (int y = 0; y < raster.height; ++y)
        for (int x = 0; x < raster.width; ++x) {
            std::uint32_t rgb = 0;
            if (raster.channels == 3)
                rgb = std::uint32_t(raster.at(x, y, 0)) << 16 |
                      std::uint32_t(raster.at(x, y, 1)) << 8 | raster.at(x, y, 2);
            else
                rgb = 0x010101u * raster.at(x, y);
            if (format == TIEPixelFormat::ie1g)
                rgb = (rgb & 0xFF) < 128 ? 0 : 0xFFFFFF;
            page.setPixelRgb(x, y, rgb);
        }
    return page;
}

// The slant of the ruled line near `y` in degrees, anticlockwise positive
// (the right end higher), from the centre of its dark pixels in each
// column. The line is looked for within 15 pixels of where a page turned by
// `expected` degrees has it. NAN when too few columns show it.
inline double ruleAngle(const TIEBitmap& page, double y, double expected) {
    const double cx = (page.width() - 1) / 2.0, cy = (page.height() - 1) / 2.0;
    const double t = std::tan(expected * std::numbers::pi / 180);
    const double c = std::cos(expected * std::numbers::pi / 180);
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int n = 0, columns = 0;
    for (int x = int(kRuleLeftX) + 20; x < int(kRuleRightX) - 20; ++x) {
        ++columns;
        const double around = cy + (y - cy) / c - (x - cx) * t;
        double weight = 0, sum = 0;
        for (int r = int(around) - 15; r <= int(around) + 15; ++r) {
            if (r < 0 || r >= page.height())
                continue;
            const double ink = 255.0 - double(page.pixelRgb(x, r) & 0xFF);
            weight += ink;
            sum += ink * r;
        }
        if (weight < 255)
            continue;
        const double centre = sum / weight;
        sx += x;
        sy += centre;
        sxx += double(x) * x;
        sxy += x * centre;
        ++n;
    }
    if (n < columns * 9 / 10)
        return NAN;
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return -std::atan(slope) * 180 / std::numbers::pi;
}

// The larger slant of the two ruled lines.
inline double worstRuleAngle(const TIEBitmap& page, double expected) {
    const double a = ruleAngle(page, kRuleTopY, expected);
    const double b = ruleAngle(page, kRuleBottomY, expected);
    if (std::isnan(a) || std::isnan(b))
        return NAN;
    return std::abs(a - expected) > std::abs(b - expected) ? a : b;
}

} // namespace leafrun::testing
