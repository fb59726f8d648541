#pragma once
// The document's pages as the whole-document writers take them, read from
// the page files one at a time. No widgets.
//
// Page i is loaded when a writer first asks for its record or its image
// (writers ask params(i) before page(i)); every record is kept, only the
// current image. So a document of any length costs one page image.

#include "platform/image/TIEBitmap.h"
#include "writers/IOParams.h"
#include "writers/PageImage.h"
#include "writers/tiff/TiffWriter.h"

#include <functional>
#include <vector>

namespace leafrun {

class PageFileCollection final : public TiffPageCollection {
public:
    // Reads page `index` into a bitmap; `record` receives what the file holds.
    using Loader = std::function<TIEBitmap(int index, TIOParamsVals& record)>;
    // Sets a loaded page's output parameters from its bit depth (1 bilevel).
    using Prepare = std::function<void(TIOParamsVals& record, int bitDepth)>;
    // Called before page `index` is loaded; may throw to stop the output.
    using Progress = std::function<void(int index)>;

    PageFileCollection(int count, Loader loader, Prepare prepare, Progress progress = {});

    int count() const override { return m_count; }
    const PageImage& page(int index) override;
    TIOParamsVals& params(int index) override;
    // Only the current image is kept: the save gets it, not a copy.
    PageImage takePage(int index) override;

private:
    void load(int index);

    int m_count;
    Loader m_loader;
    Prepare m_prepare;
    Progress m_progress;
    std::vector<TIOParamsVals> m_records;
    std::vector<bool> m_loaded;
    PageImage m_page;
    int m_current = -1;
};

} // namespace leafrun
