/*
 * Keeps background recognition in step with the page list and serves the resulting text to a save.
 * The list's signals lead to one queued sync, which submits the pages the queue does not know and
 * has it retain only the ids still in the document. sourceForSave copies the page keys into state
 * shared with the sources bound from it, so textFor needs no access to the page list. In that
 * state a mutex guards the record of pages without text, and an atomic flag cancels the sources
 * together.
 */
#include "app/DocumentOcr.h"

#include "document/PageList.h"
#include "document/PageStore.h"
#include "document/TempFile.h"

#include <QFile>

#include <algorithm>
#include <chrono>
#include <utility>

namespace leafrun {

// ---- Text of one save -----------------------------------------------------------

std::shared_ptr<const PageText> SaveTextSource::textFor(int index, const TIEBitmapView& page,
                                                        double dpiX, double dpiY) {
    Shared& shared = *m_shared;
    // A bound source ignores the caller's index: bound to page 4 and asked for 0, it reads
    // Keys[4].
    const int n = m_page >= 0 ? m_page : index;
    if (n < 0 || n >= int(shared.Keys.size()) || shared.Cancelled)
        return nullptr;
    std::shared_ptr<const PageText> text =
        shared.Queue->textNow(shared.Keys[std::size_t(n)], page, dpiX, dpiY, &shared.Cancelled);
    // Cancelling may happen during textNow, so the flag is tested again; a cancelled page must not
    // be recorded as one without text.
    if (shared.Cancelled)
        return nullptr;
    std::string reason;
    if (!text)
        reason = "no text";
    else if (text->Failed)
        reason = text->Reason.empty() ? std::string("the page could not be read") : text->Reason;
    else if (std::none_of(text->Lines.begin(), text->Lines.end(),
                          [](const TextLine& line) { return !line.Words.empty(); }))
        reason = "no text was found on it";
    if (!reason.empty()) {
        std::lock_guard<std::mutex> lock(shared.Mutex);
        // Keeps Missing ascending and free of duplicates. With pages 1 and 4 recorded, 3 goes
        // between them, while a second 4 changes nothing and its first reason stays.
        auto at = std::lower_bound(
            shared.Missing.begin(), shared.Missing.end(), n,
            [](const PageWithoutText& entry, int value) { return entry.Index < value; });
        if (at == shared.Missing.end() || at->Index != n)
            shared.Missing.insert(at, PageWithoutText{n, reason});
    }
    // A failed or wordless result still goes to the writer; only the record marks the page.
    return text;
}

std::shared_ptr<PageTextSource> SaveTextSource::boundTo(int index) const {
    auto bound = std::make_shared<SaveTextSource>();
    bound->m_shared = m_shared;
    bound->m_page = index;
    return bound;
}

void SaveTextSource::cancel() {
    m_shared->Cancelled = true;
}

std::vector<PageWithoutText> SaveTextSource::pagesWithoutText() const {
    std::lock_guard<std::mutex> lock(m_shared->Mutex);
    return m_shared->Missing;
}

// ---- The document's recognition ---------------------------------------------------

DocumentOcr::DocumentOcr(PageList& pages)
    : Maker(makeTesseractRecogniser), Languages(installedOcrLanguages), m_pages(pages) {
    // With m_context as receiver, both the connections and a sync still waiting in the event loop
    // end with this object, so neither lambda can run on a destroyed one.
    QObject::connect(&pages, &PageList::layoutChanged, &m_context, [this] { scheduleSync(); });
    QObject::connect(&pages, &PageList::entryChanged, &m_context, [this](int) { scheduleSync(); });
}

DocumentOcr::~DocumentOcr() = default;

void DocumentOcr::setOptions(bool enabled, const std::string& languages) {
    if (!enabled) {
        m_enabled = false;
        if (m_queue)
            m_queue->clear();
        return;
    }
    if (m_enabled && languages == m_languages)
        return;
    // Missing or damaged language data shows now, not page by page later.
    if (!Maker || !Maker(languages))
        throw OcrError("No text recogniser could be made for \"" + languages + "\"");
    // The factory holds its own copies, so it depends neither on this object nor on a later change
    // to Maker.
    RecogniserFactory factory = [maker = Maker, languages] { return maker(languages); };
    if (!m_queue) {
        OcrQueue::Options options;
        // Workers is read only here, when the queue is first made; changing it afterwards has no
        // effect.
        options.Workers = Workers > 0 ? Workers : ocrWorkerCount();
        options.SpillFolder = pageFileFolder();
        m_queue = std::make_shared<OcrQueue>(std::move(factory), options);
    } else {
        m_queue->setFactory(std::move(factory));
    }
    m_languages = languages;
    m_enabled = true;
    sync();
}

OcrPageKey DocumentOcr::keyOf(int index) const {
    // A changed picture has a new generation and so a new key, which the queue does not know yet;
    // that is what makes sync submit the page again.
    return {m_pages.pageId(index), m_pages.pictureGeneration(index)};
}

void DocumentOcr::scheduleSync() {
    if (!m_enabled || m_syncScheduled)
        return;
    // Several signals in one turn post a single sync. The flag is cleared first thing in sync, so
    // a change after that can post the next one.
    m_syncScheduled = true;
    QMetaObject::invokeMethod(
        &m_context, [this] { sync(); }, Qt::QueuedConnection);
}

void DocumentOcr::sync() {
    m_syncScheduled = false;
    if (!m_enabled || !m_queue)
        return;
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < m_pages.imageCount(); ++i) {
        const OcrPageKey key = keyOf(i);
        // Added before the skip below: pages already queued must be in the list too, or retain
        // would drop them.
        ids.push_back(key.Id);
        const QString file = m_pages.fileName(i);
        // A page whose file is not named yet comes with the next change.
        if (file.isEmpty() || m_queue->state(key) != OcrQueue::State::Unknown)
            continue;
        // Name and caption are captured by value because the loader may run after the list has
        // changed, and the list belongs to the user-interface thread.
        m_queue->submit(key, [name = QFile::encodeName(file).toStdString(),
                              caption = m_pages.topText(i)](double& dpiX, double& dpiY) {
            TIOParamsVals record;
            TIEBitmap image = PageStore::loadPageFile(name, caption, record);
            dpiX = record.DpiX;
            dpiY = record.DpiY;
            return image;
        });
    }
    m_queue->retain(ids);
}

bool DocumentOcr::waitForPages(const std::function<bool(int, int)>& tick) {
    sync();
    if (!m_enabled || !m_queue)
        return true;
    std::vector<OcrPageKey> keys;
    for (int i = 0; i < m_pages.imageCount(); ++i)
        if (!m_pages.fileName(i).isEmpty())
            keys.push_back(keyOf(i));
    const int total = int(keys.size());
    for (;;) {
        const int done = m_queue->waitForDone(keys, std::chrono::milliseconds(100));
        // tick runs before the completion test, so it also sees the final count, such as 8 of 8;
        // false from it gives false even then.
        if (tick && !tick(done, total))
            return false;
        if (done == total)
            return true;
    }
}

std::shared_ptr<SaveTextSource> DocumentOcr::sourceForSave() {
    auto source = std::make_shared<SaveTextSource>();
    source->m_shared = std::make_shared<SaveTextSource::Shared>();
    source->m_shared->Queue = m_queue;
    // Pages without a file name get a key too, so that position n in Keys stays page n of the
    // document.
    for (int i = 0; i < m_pages.imageCount(); ++i)
        source->m_shared->Keys.push_back(keyOf(i));
    return source;
}

} // namespace leafrun
