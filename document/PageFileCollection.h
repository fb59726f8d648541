#pragma once
// The document's pages as the whole-document writers take them, read from
// the page files one at a time. No widgets.
//
// Page i is loaded when a writer first asks for its record or its image
// (writers ask params(i) before page(i)); every record is kept, only the
// current image. So a document of any length costs one page image.

#include "imaging/TIEBitmap.h"
#include "writers/DocumentSave.h"
#include "writers/IOParams.h"

#include <functional>
#include <vector>

namespace leafrun {

class PageFileCollection final : public DocumentPages {
public:
    // Reads page `index` into a bitmap; `record` receives what the file holds.
    using Loader = std::function<TIEBitmap(int index, TIOParamsVals& record)>;
    // Sets a loaded page's output parameters from its bit depth (1 bilevel).
    using Prepare = std::function<void(TIOParamsVals& record, int bitDepth)>;
    // Called before page `index` is loaded; may throw to stop the output.
    using Progress = std::function<void(int index)>;

    PageFileCollection(int count, Loader loader, Prepare prepare, Progress progress = {});

    // Page `index` made ready, on the calling thread, to be read on another:
    // Read reads it as Loader does, touching nothing of the caller's; the
    // record and bit depth are those the page was added with.
    struct Detached {
        std::function<TIEBitmap(TIOParamsVals& record)> Read;
        TIOParamsVals StandIn;
        int BitDepth = 0;
    };
    using Detach = std::function<Detached(int index)>;
    // Lets a save read pages on its encoding threads (pageLoader()); the
    // Prepare function must then be safe to call on any thread. Progress
    // is still called on the calling thread, in page order.
    void readOnOtherThreads(Detach detach) { m_detach = std::move(detach); }

    int count() const override { return m_count; }
    const TIEBitmap& page(int index) override;
    TIOParamsVals& params(int index) override;
    // Only the current image is kept: the save gets it, not a copy.
    TIEBitmap takePage(int index) override;
    PageLoader pageLoader(int index) override;

private:
    void load(int index);
    void detach(int index);

    int m_count;
    Loader m_loader;
    Prepare m_prepare;
    Progress m_progress;
    Detach m_detach;
    Detached m_detached; // of page m_detachedIndex
    int m_detachedIndex = -1;
    std::vector<TIOParamsVals> m_records;
    std::vector<bool> m_loaded;
    TIEBitmap m_page;
    int m_current = -1;
};

} // namespace leafrun
