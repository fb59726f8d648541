#pragma once
// Colour and geometry adjustments of a page image, as the image adjust dialog
// offers them. Plain C++.
//
// Every effect keeps the bitmap's pixel format: 8/16-bit grey stays grey,
// 24/48-bit colour stays colour at its depth (16-bit samples are computed at
// 16 bits, not reduced). Colour-only settings (hue, saturation, red, green,
// blue) have no effect on grey bitmaps. Bilevel bitmaps are not adjusted by
// the colour effects (they return unchanged); rotate handles them.

#include "imaging/TIEBitmap.h"

namespace leafrun {

// The settings of every page of the adjust dialog. A default-constructed
// value is neutral: applying it leaves any bitmap unchanged.
struct ImageAdjustments {
    // Contrast page. Both -100..100. Contrast scales around mid grey
    // (-100 makes everything mid grey, +100 is the steepest curve), then
    // brightness adds that percentage of full scale.
    int contrast = 0;
    int brightness = 0;

    // HSV page. Hue turns -180..180 degrees; saturation and value -100..100
    // scale the pixel's value by (1 + x/100), clamped.
    int hsvHue = 0;
    int hsvSaturation = 0;
    int hsvValue = 0;

    // HSL page. Hue as above; saturation scales by (1 + x/100); lightness
    // -100..100 moves the lightness towards black (negative) or white
    // (positive) by that percentage.
    int hslHue = 0;
    int hslSaturation = 0;
    int hslLightness = 0;

    // RGB page. -100..100, added per channel as that percentage of full scale.
    int red = 0;
    int green = 0;
    int blue = 0;

    // Equalization page: spread each channel's histogram over the full range.
    bool equalize = false;

    // Rotate page: degrees, positive turns counter-clockwise; see rotateBitmap.
    double angle = 0.0;
    bool antialias = true;

    // Gamma Correction page: 0.1..10; output = max * (v / max)^(1 / gamma).
    double gamma = 1.0;

    bool contrastNeutral() const { return contrast == 0 && brightness == 0; }
    bool hsvNeutral() const { return hsvHue == 0 && hsvSaturation == 0 && hsvValue == 0; }
    bool hslNeutral() const { return hslHue == 0 && hslSaturation == 0 && hslLightness == 0; }
    bool rgbNeutral() const { return red == 0 && green == 0 && blue == 0; }
    bool equalizationNeutral() const { return !equalize; }
    bool rotateNeutral() const;
    // True when the Rotate page turns the page by an odd number of quarter
    // turns, so its horizontal and vertical resolutions trade places.
    bool swapsResolution() const;
    bool gammaNeutral() const;
    bool isNeutral() const {
        return contrastNeutral() && hsvNeutral() && hslNeutral() && rgbNeutral() &&
               equalizationNeutral() && rotateNeutral() && gammaNeutral();
    }
};

// The single effects. Each changes `page` in place (rotate may change its
// size and, for bilevel pages, its format) and does nothing for neutral
// arguments.
void adjustContrastBrightness(TIEBitmap& page, int contrast, int brightness);
void adjustHsv(TIEBitmap& page, int hue, int saturation, int value);
void adjustHsl(TIEBitmap& page, int hue, int saturation, int lightness);
void adjustRgb(TIEBitmap& page, int red, int green, int blue);
void equalizeHistogram(TIEBitmap& page);
void adjustGamma(TIEBitmap& page, double gamma);

// The page turned by `degrees` (positive = counter-clockwise). Multiples of
// 90 are exact pixel turns (rotateQuarterTurns). Other angles: the canvas
// grows to hold the whole turned page and the uncovered area is white; with
// `antialias` each pixel is interpolated bilinearly from its neighbours
// (a bilevel page then becomes 8-bit grey), without it the nearest pixel is
// taken and the format is kept.
TIEBitmap rotateBitmap(const TIEBitmap& page, double degrees, bool antialias);

// Every non-neutral setting applied in the dialog's page order: Contrast,
// HSV, HSL, RGB, Equalization, Rotate, Gamma Correction.
void applyAdjustments(TIEBitmap& page, const ImageAdjustments& settings);

} // namespace leafrun
