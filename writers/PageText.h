#pragma once
// Recognised text of a page, for an invisible text layer laid over its
// image in a PDF. Plain C++.
//
// Coordinates are pixels of the page image as the writer receives it:
// origin at the top left corner, y growing downwards, right and bottom
// exclusive.

#include "imaging/TIEBitmap.h"

#include <memory>
#include <string>
#include <vector>

namespace leafrun {

struct TextWord {
    std::string Text; // UTF-8
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    float Confidence = 0; // 0..100
};

struct TextLine {
    std::vector<TextWord> Words; // left to right as read
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    // The baseline: its y at x = Left, and its slope (dy / dx).
    double BaselineY = 0;
    double BaselineSlope = 0;
    // The height of the line's type from the top of its ascenders to the
    // bottom of its descenders, in pixels; 0 when unknown (the word boxes
    // are used instead).
    double TypeHeight = 0;
};

struct PageText {
    std::vector<TextLine> Lines; // reading order
    // The page could not be recognised (blank, noise, an engine error);
    // it gets no text, and Reason says why for the warning after the save.
    bool Failed = false;
    std::string Reason;
};

// Gives a writer the text of each page. Called on the encoding threads,
// several pages at once; may block until the page's text is ready. A null
// result, or a failed one, writes the page without a text layer.
class PageTextSource {
public:
    virtual ~PageTextSource() = default;
    virtual std::shared_ptr<const PageText> textFor(int index, const TIEBitmapView& page,
                                                    double dpiX, double dpiY) = 0;
};

} // namespace leafrun
