#pragma once
// The one driver of whole-document saves. A writer (PDF, PostScript, TIFF)
// gives its steps: begin the file, encode a page, write a page, end the
// file. The driver reads the pages, has them encoded on the output workers
// (PagePipeline), writes them in page order on the calling thread, flushes
// and commits the file, and fails in one way for every writer. Plain C++.
//
// Errors. A failure of the output file itself makes a save return false
// with progress.aborting set: a write the file did not take, a failed
// flush, and, for the saves that open the file by name, an OutputError
// (the file cannot be created, written or put in place) or a
// std::system_error (the file system refused the PDF spool, say). Every
// other exception passes on unchanged, the temporary file going with it:
// PageOutputError (a page could not be encoded; it names the page),
// JpegError, std::bad_alloc, and whatever the page collection throws (a
// page file that cannot be read, a cancel), because only the caller can
// tell the user which page or which input failed.

#include "imaging/TIEBitmap.h"
#include "writers/AtomicOutput.h"
#include "writers/IOParams.h"
#include "writers/WriterProgress.h"

#include <ctime>
#include <functional>
#include <memory>
#include <string>

namespace leafrun {

// Source of the local date and time written into files (PDF CreationDate,
// PostScript %%CreationDate). Empty means the system clock.
using LocalTimeSource = std::function<std::tm()>;
std::tm currentLocalTime(const LocalTimeSource& source = {});

// The pages of a document handed to a whole-document save. page(i) may
// load the page on demand; the reference must stay valid until the next
// call of page().
class DocumentPages {
public:
    virtual ~DocumentPages() = default;
    virtual int count() const = 0;
    virtual const TIEBitmap& page(int index) = 0;
    virtual TIOParamsVals& params(int index) = 0;
    // The page for a save that keeps it while later pages load; asked once
    // per page, after params(index). A collection that loaded the page for
    // this call alone may hand it over instead of this copy.
    virtual TIEBitmap takePage(int index) { return page(index); }

    // Page `index` loaded on any thread: its image, and its record as
    // params(index) gives it once the page is loaded.
    struct LoadedPage {
        TIEBitmap Image;
        TIOParamsVals Record;
    };
    using PageLoader = std::function<LoadedPage()>;
    // Asked once per page, after params(index) and instead of takePage(),
    // by a save that may load pages on its encoding threads. A collection
    // that can load the page on another thread returns a loader for it
    // (independent of the collection) and leaves it unloaded; params(index)
    // then holds a stand-in record until the save stores the loaded one.
    // An empty loader: the page comes through takePage().
    virtual PageLoader pageLoader(int /*index*/) { return {}; }
};

// A page a writer has encoded, waiting to be written; each writer derives
// its own.
struct EncodedPage {
    virtual ~EncodedPage() = default;
    // Memory it holds until it is written (for the pipeline's budget).
    virtual std::size_t heldBytes() const = 0;
};

// The steps a writer gives the driver.
class DocumentWriter {
public:
    virtual ~DocumentWriter() = default;
    // Calling thread, as page 0 is read (before its image): starts the
    // file with page 0's record.
    virtual void begin(const TIOParamsVals& firstRecord) = 0;
    // Any thread, several pages at once: encodes page `index`, touching
    // neither the file nor the writer's state. May set `record` to the form
    // written; `record` stays where it is until the page is written.
    virtual std::unique_ptr<EncodedPage> encodePage(int index, const TIEBitmapView& page,
                                                    TIOParamsVals& record) const = 0;
    // Calling thread, pages in order: writes the page. False when the file
    // did not take it (the save stops and fails).
    virtual bool writePage(EncodedPage& page, TIOParamsVals& record) = 0;
    // Calling thread, once begin() ran, after the last page written (also
    // after a stop or a page the file did not take): completes the file.
    // `firstRecord` is page 0's record as the save left it.
    virtual void end(const TIOParamsVals& firstRecord) = 0;

    // Whether the pages may be loaded on the encoding threads
    // (DocumentPages::pageLoader); not for a writer whose begin() needs
    // page 0's record as its page file holds it.
    virtual bool loadsPagesOnWorkers() const { return true; }
    // Whether a stop asked through progress.aborting fails the save (no
    // file; asked before the save starts, no page is read) rather than
    // ending the file after the current page.
    virtual bool stopFailsSave() const { return false; }
};

// Runs a whole-document save of `pages` into `out` (not committed here):
// page i is read on the calling thread (params(i), then pageLoader(i) or
// takePage(i)), encoded on outputWorkerCount() threads and written in page
// order, so the bytes are those of a one-thread save; its record, as the
// writer left it, is stored back into params(i). After each page written
// progress.onProgress receives trunc(i * (100 / N)); a set
// progress.aborting stops the save after the current page. While a page is
// written progress.FailedPage names it; it stays set when the write failed
// or threw. Returns false (progress.aborting set) when a page was not taken,
// the file did not flush, or the writer fails on a stop; throws as the
// header above says.
bool SaveDocument(DocumentPages& pages, AtomicOutput& out, WriterProgress& progress,
                  DocumentWriter& writer);
// The same into the file `fileName`, committed when the save succeeds
// (through saveAtomically below); `writerFor` makes the writer for the
// file's output.
using DocumentWriterFor = std::function<std::unique_ptr<DocumentWriter>(AtomicOutput& out)>;
bool SaveDocument(DocumentPages& pages, const std::string& fileName, WriterProgress& progress,
                  const DocumentWriterFor& writerFor);

// Flushes `out`; true when every write so far reached the file.
bool flushed(AtomicOutput& out);

// Creates the file `fileName` through AtomicOutput, runs `save` into it and
// commits it; false (progress.aborting set) when `save` returns false or the
// file fails as the header above says, the old file then staying as it was.
bool saveAtomically(const std::string& fileName, WriterProgress& progress,
                    const std::function<bool(AtomicOutput& out)>& save);
// The same for a save that keeps no progress record.
bool saveAtomically(const std::string& fileName,
                    const std::function<bool(AtomicOutput& out)>& save);

} // namespace leafrun
