#pragma once
// Size at which a page image is drawn on the paper, shared by the PDF and
// PostScript writers.

namespace leafrun {

struct DrawnSize {
    int Width = 0;
    int Height = 0;
};

// Fits an image of w x h pixels into pw x ph points keeping its aspect ratio,
// scaling up as well as down. The scale is rounded to double before the two
// products are formed in extended precision and truncated, so an exact fit can
// come out one point short (1700 x 2200 on 612 x 792 gives 611 x 791). A side
// that truncates to 0 is raised to 1. With w or h at 0 nothing is computed and
// {0, 0} is returned.
DrawnSize FitToPaper(int w, int h, int pw, int ph);

} // namespace leafrun
