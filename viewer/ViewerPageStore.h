#pragma once

#include "imaging/TIEBitmap.h"
#include "writers/IOParams.h"

#include <QString>

namespace leafrun {

// What the page viewer needs of the document. The main window implements
// it, so the viewer never reaches into the application. Indexes are
// 0-based page positions.
class ViewerPageStore {
public:
    virtual ~ViewerPageStore() = default;

    virtual int pageCount() const = 0;
    // -1 when no page is selected.
    virtual int selectedPageIndex() const = 0;
    // The page file holding the page's full image.
    virtual QString pageFileName(int index) const = 0;
    // The caption drawn above the page's thumbnail, such as "Page 3".
    virtual QString pageTopText(int index) const = 0;
    // The TiffImageDescription of the page's output record; may be empty.
    virtual QString pageDescription(int index) const = 0;
    // Replaces the page's image: its page file is rewritten as TIFF with
    // `values`' resolution and texts (the storage form follows the image),
    // replacing the old file atomically, and the thumbnail and bit depth are
    // renewed. Throws std::exception with a message naming the file when the
    // file cannot be written; the page file and thumbnail are unchanged then.
    virtual void replacePageImage(int index, const TIEBitmap& image,
                                  const TIOParamsVals& values) = 0;
    // Selects the page in the thumbnail grid.
    virtual void selectPage(int index) = 0;
};

} // namespace leafrun
