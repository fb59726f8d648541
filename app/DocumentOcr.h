#pragma once
// Searchable PDFs: the document's pages recognised in the background while
// the user goes on working, and their text handed to the PDF writer.
//
// While recognition is on, every page of the page list is in the queue at
// the generation of its picture: a page that enters the document or whose
// picture changes (any command that writes a page image, now or later) is
// queued, a page that leaves is dropped. The list's signals bring the
// queue up to date on the next turn of the event loop; sync() does it at
// once. No widgets; the user-interface thread only, except the text
// sources, which the writers call on their threads.

#include "ocr/OcrQueue.h"
#include "ocr/Recogniser.h"
#include "writers/PageText.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace leafrun {

class PageList;

// A page that got no text in the last save, counted from 0, and why.
struct PageWithoutText {
    int Index = 0;
    std::string Reason;
};

// The text of the pages of one save. For a whole document, page n of the
// save is page n of the document; a source bound to one page (per-page
// files) gives that page's text whatever the index. Records which pages
// got no text.
class SaveTextSource final : public PageTextSource {
public:
    std::shared_ptr<const PageText> textFor(int index, const TIEBitmapView& page, double dpiX,
                                            double dpiY) override;
    // A source for page `index` alone, sharing this one's record.
    std::shared_ptr<PageTextSource> boundTo(int index) const;
    // Makes every waiting and later call give no text at once.
    void cancel();
    // The pages asked for that got no text (failed, or no word on them),
    // ascending.
    std::vector<PageWithoutText> pagesWithoutText() const;

private:
    friend class DocumentOcr;
    struct Shared {
        std::shared_ptr<OcrQueue> Queue;
        std::vector<OcrPageKey> Keys;
        std::atomic<bool> Cancelled{false};
        mutable std::mutex Mutex;
        std::vector<PageWithoutText> Missing;
    };
    std::shared_ptr<Shared> m_shared;
    int m_page = -1;
};

class DocumentOcr {
public:
    // Makes a recogniser for languages such as "eng+deu"; throws OcrError.
    using RecogniserMaker = std::function<std::unique_ptr<Recogniser>(const std::string&)>;
    using LanguageLister = std::function<std::vector<OcrLanguage>()>;

    // `pages` is not owned and must outlive this object. Nothing runs until
    // recognition is turned on.
    explicit DocumentOcr(PageList& pages);
    ~DocumentOcr();
    DocumentOcr(const DocumentOcr&) = delete;
    DocumentOcr& operator=(const DocumentOcr&) = delete;

    // Tesseract's by default; tests put their own before turning it on.
    RecogniserMaker Maker;
    LanguageLister Languages;
    // Recognition workers; ocrWorkerCount() by default.
    int Workers = 0;

    // Turns recognition on for `languages` or off. Turning it on, or a new
    // language while on, first makes one recogniser to see that the
    // language data loads: OcrError (and nothing changes) when it does not.
    // Off stops the work and drops the results; another language redoes
    // every page.
    void setOptions(bool enabled, const std::string& languages);
    bool enabled() const { return m_enabled; }
    const std::string& languages() const { return m_languages; }

    // Queues what changed in the document since the last time, now.
    void sync();
    // The queue (null while recognition has never been on).
    OcrQueue* queue() const { return m_queue.get(); }
    OcrPageKey keyOf(int index) const;

    // Waits on this thread until every page of the document is done.
    // `tick`(done, total) runs between short waits (the caller keeps the
    // window painting there); false from it stops the wait, and the result
    // is false.
    bool waitForPages(const std::function<bool(int done, int total)>& tick);
    // The text of the document's pages as they are now, for one save.
    std::shared_ptr<SaveTextSource> sourceForSave();

private:
    void scheduleSync();

    PageList& m_pages;
    QObject m_context; // the list's signals are connected through it
    bool m_syncScheduled = false;
    bool m_enabled = false;
    std::string m_languages;
    std::shared_ptr<OcrQueue> m_queue;
};

} // namespace leafrun
