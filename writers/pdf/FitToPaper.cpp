#include "writers/pdf/FitToPaper.h"

#include <algorithm>

namespace leafrun {

DrawnSize FitToPaper(int w, int h, int pw, int ph) {
    DrawnSize size;
    if (w == 0 || h == 0)
        return size;
    // The scale is deliberately rounded to double; only the products are
    // extended, which is what makes exact fits land one point short.
    const double scale = std::min(static_cast<double>(pw) / static_cast<double>(w),
                                  static_cast<double>(ph) / static_cast<double>(h));
    const long double dw = static_cast<long double>(w) * static_cast<long double>(scale);
    const long double dh = static_cast<long double>(h) * static_cast<long double>(scale);
    size.Width = std::max(1, static_cast<int>(dw));
    size.Height = std::max(1, static_cast<int>(dh));
    return size;
}

} // namespace leafrun
