#include "document/PageFileCollection.h"

#include <stdexcept>
#include <string>

namespace leafrun {

// Both vectors get their full size here and are not resized later, so a reference from params()
// stays valid while other pages load.
PageFileCollection::PageFileCollection(int count, Loader loader, Prepare prepare, Progress progress)
    : m_count(count), m_loader(std::move(loader)), m_prepare(std::move(prepare)),
      m_progress(std::move(progress)), m_records(static_cast<std::size_t>(count)),
      m_loaded(static_cast<std::size_t>(count), false) {}

const TIEBitmap& PageFileCollection::page(int index) {
    load(index);
    return m_page;
}

TIEBitmap PageFileCollection::takePage(int index) {
    load(index);
    m_current = -1; // asked again, the page is read again
    return std::move(m_page);
}

TIOParamsVals& PageFileCollection::params(int index) {
    if (index < 0 || index >= m_count)
        throw std::out_of_range("no page " + std::to_string(index + 1) + " in the document");
    if (!m_loaded[static_cast<std::size_t>(index)]) {
        if (m_detach)
            detach(index);
        else
            load(index);
    }
    return m_records[static_cast<std::size_t>(index)];
}

void PageFileCollection::detach(int index) {
    if (m_progress)
        m_progress(index);
    m_page = TIEBitmap();
    m_current = -1;
    Detached page = m_detach(index);
    TIOParamsVals& record = m_records[static_cast<std::size_t>(index)];
    record = page.StandIn;
    record.TiffPageNumber = 0;
    record.TiffPageCount = 0;
    if (m_prepare)
        m_prepare(record, page.BitDepth);
    m_loaded[static_cast<std::size_t>(index)] = true;
    m_detached = std::move(page);
    m_detachedIndex = index;
}

DocumentPages::PageLoader PageFileCollection::pageLoader(int index) {
    if (!m_detach)
        return {};
    // A page that params() has just detached is used as it is; for another index the detaching is
    // done now.
    if (index != m_detachedIndex)
        detach(index);
    m_detachedIndex = -1;
    // The function captures no `this`, so it can run on another thread while this object goes on
    // to the next page.
    return [read = std::move(m_detached.Read), prepare = m_prepare] {
        LoadedPage page;
        page.Image = read(page.Record);
        // As load() does.
        page.Record.TiffPageNumber = 0;
        page.Record.TiffPageCount = 0;
        if (prepare)
            prepare(page.Record, page.Image.bitCount());
        return page;
    };
}

void PageFileCollection::load(int index) {
    if (index < 0 || index >= m_count)
        throw std::out_of_range("no page " + std::to_string(index + 1) + " in the document");
    if (index == m_current)
        return;
    // A page detached for another thread was reported already.
    if (m_progress && index != m_detachedIndex)
        m_progress(index);
    if (index == m_detachedIndex)
        m_detachedIndex = -1;
    const auto i = static_cast<std::size_t>(index);
    m_page = TIEBitmap(); // the previous page goes before the next comes in
    // Cleared before the loader runs: if that throws, no index claims the empty bitmap.
    m_current = -1;
    TIOParamsVals record;
    TIEBitmap bitmap = m_loader(index, record);
    // A page of this document, not of the file it once came from.
    record.TiffPageNumber = 0;
    record.TiffPageCount = 0;
    if (m_prepare)
        m_prepare(record, bitmap.bitCount());
    // Committed only after loading and preparing succeeded. A page read again replaces its earlier
    // record.
    m_page = std::move(bitmap);
    m_records[i] = std::move(record);
    m_loaded[i] = true;
    m_current = index;
}

} // namespace leafrun
