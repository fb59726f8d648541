#pragma once
// Turning a page the way a TIFF or EXIF Orientation value (1 to 8) says it
// is to be shown. Plain C++.

#include "imaging/TIEBitmap.h"

namespace leafrun {

// Replaces `bitmap` by the page as viewers show it: 2 mirrors left-right,
// 3 turns half round, 4 mirrors top-bottom, 5 transposes, 6 turns a quarter
// clockwise, 7 transverses, 8 turns a quarter anticlockwise; 1 and values
// outside 1..8 change nothing. Values 5 to 8 swap width and height. Works on
// every pixel format; needs memory for a second bitmap of the same size.
void orientBitmap(TIEBitmap& bitmap, int orientation);

} // namespace leafrun
