#pragma once
// QImage conversions for the user interface (QtGui; the rest of the image
// code stays free of Qt).

#include "imaging/TIEBitmap.h"

#include <QImage>

namespace leafrun {

// The bitmap as a QImage: ie1g -> Format_Mono (0 = black), ie8g ->
// Format_Grayscale8, ie16g -> Format_Grayscale16, ie24RGB -> Format_RGB888,
// ie48RGB -> Format_RGBX64. The image owns a copy of the pixels.
QImage toQImage(const TIEBitmap& bitmap);

// A QImage as a bitmap: mono -> ie1g (by luminance of its two colours),
// grey formats -> ie8g / ie16g, 64-bit formats -> ie48RGB, anything else ->
// ie24RGB (alpha dropped). Throws ImageTooLargeError for oversized images.
TIEBitmap fromQImage(const QImage& image);

} // namespace leafrun
