#pragma once
// Whether a page is blank: the share of the page covered by ink, after
// leaving out what a blank sheet shows too. Plain C++.

#include "imaging/TIEBitmap.h"

namespace leafrun {

struct BlankScore {
    // Ink in per cent of the page inside the margin (0..100); for a page
    // that is not blank, the share counted until that was sure (at least
    // kBlankCoverage).
    double Coverage = 0;
    bool Blank = true;
};

// Ink is what is darker than mid grey, so show-through from the other side
// of thin paper (a light grey) is none. Left out: a margin of 15 mm on
// every side (at most 15 % of the side), where punch holes, the scanner's
// dark borders and the sheet's edge shadows lie, and specks, every connected
// patch of ink smaller than 0.4 mm x 0.4 mm. Sizes follow the resolution
// (`dpiX`, `dpiY`; 0 or less count as 300). A page is blank below
// kBlankCoverage. Needs a byte per pixel of working memory, and stops
// reading a page as soon as it is sure it is not blank.
BlankScore measureBlank(const TIEBitmap& page, int dpiX, int dpiY);

// Less ink than a page number alone leaves.
inline constexpr double kBlankCoverage = 0.02;

} // namespace leafrun
