#pragma once
// The scan controller: the part of the document engine that deals with
// scanners and with page files. It keeps the TWAIN source list, the scan
// settings and options, runs acquisitions, and turns every page that enters
// the document into a page file (a single-page TIFF in the temporary
// folder) and an entry of the page list that refers to it.
//
// No widgets: the page list is the store behind the main window's grid.
// Everything runs on the user-interface thread.

#include "document/PageStore.h"
#include "imaging/TIEBitmap.h"
#include "scan/ImageIO.h"
#include "writers/IOParams.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

class tLocalizer;
class tMemorizer;

// What was read from the selected source.
struct tDriver {
    QString Manufacturer;
    QString ProductName;
    QString ProductFamily;
    QString VersionInfo;
    double BrightnessMin = 0;
    double BrightnessMax = 0;
    double BrightnessStep = 0;
    double ContrastMin = 0;
    double ContrastMax = 0;
    double ContrastStep = 0;
    bool UIControllable = false;
    double PhysicalWidth = 0;  // inches
    double PhysicalHeight = 0; // inches
    double FrameWidth = 0;     // inches: the scan paper chosen
    double FrameHeight = 0;
    bool FrameChosen = false; // a scan paper was chosen since start
};

// The PDF information texts, filled by the PDF properties dialog.
struct tPdfOptions {
    QString Title;
    QString Author;
    QString Subject;
    QString Keywords;
    // The file size choice ("Smaller" when set) and PDF/A-2b.
    bool Smaller = false;
    bool Archival = false;
};

// One entry of ResolutionChoices: the text shown and the value in dpi.
using tResolutionChoice = std::pair<QString, std::int32_t>;

class tScanTwain {
public:
    // Creates the option store, the source list, the hidden full-image list
    // and the image IO, attaches the IO to `pages` (not owned; it must
    // outlive the controller) and keeps the localizer.
    tScanTwain(leafrun::PageList& pages, tLocalizer& localizer);
    // Releases what the constructor created. Page files are not touched.
    virtual ~tScanTwain();

    tScanTwain(const tScanTwain&) = delete;
    tScanTwain& operator=(const tScanTwain&) = delete;

    // ---- Fields, in the order of the controller's data -----------------
    tDriver Driver;
    std::unique_ptr<QStringList> SourceNames;
    std::int32_t SelectedSource = -1;
    std::int32_t Brightness = 0;
    std::int32_t Contrast = 0;
    bool Landscape = false;
    std::int32_t PaperIndex = 0;
    bool NoSources = true;
    std::uint8_t ScanMethod = 0; // 0 source's own dialog, 1 application scan
    std::uint8_t ColorType = 0;  // 0 line art, 1 greyscale, 2 colour
    double Resolution = 150;     // dpi
    tPdfOptions PdfInfo;
    QString LastPageFile;
    bool ExplicitSession = false;
    bool ShowProgress = false;
    bool CompatibilityMode = false;
    bool ProbeSettings = false;
    std::unique_ptr<tMemorizer> OptionStore;
    bool PageArrived = false;
    std::unique_ptr<leafrun::FullImageList> FullImageGrid;
    bool ResolutionRangeOnly = false;
    std::int32_t ResolutionMin = 0;
    std::int32_t ResolutionMax = 0;
    std::int32_t ResolutionStep = 0;
    bool Inverse = false;
    tLocalizer& Localizer;
    std::unique_ptr<leafrun::ImageIO> ImageIO;

    // The document's page list (the one the image IO is attached to).
    leafrun::PageList& Pages() const;
    // Its pages with their page files; the page operations below delegate
    // to it.
    leafrun::PageStore Store() const { return leafrun::PageStore(Pages()); }

    // ---- Scanning -------------------------------------------------------
    void RefreshSources();
    // Lists the sources' identities; may run on any thread.
    using SourceList = std::vector<TW_IDENTITY>;
    using SourceLister = std::function<SourceList()>;
    // True when the source list is known without asking the manager again
    // (an empty one is asked again: a scanner may have been plugged in).
    bool SourcesKnown();
    // A lister of this controller's source manager for another thread (the
    // one SetSourceLister gave, when there is one). Only while no other
    // TWAIN session runs.
    SourceLister SourceListing();
    void SetSourceLister(SourceLister lister) { m_lister = std::move(lister); }
    // Takes a listing's identities as the sources (SourceNames, NoSources).
    void TakeSources(SourceList identities);
    // Makes `index` (of SourceNames; -1 none) the selected source and reads
    // its capabilities into Driver. False when the source could not be
    // opened (LastResultText of the TWAIN record says why).
    bool SelectSource(std::int32_t index);
    QList<tResolutionChoice> ResolutionChoices();
    QStringList PaperSizeNames() const;
    void SetScanMethod(std::uint8_t method);
    void SetColorType(std::uint8_t type);
    void SetBrightness(std::int32_t value);
    void SetContrast(std::int32_t value);
    void SetResolution(double dpi);
    void SetPaperSize(std::int32_t index);
    // One acquisition; true when at least one image finished transferring
    // and nothing failed. A failure (the source's, or a page that could not
    // be written) ends the batch, keeps the pages delivered before it and
    // leaves its message in LastAcquireError; a cancel leaves it empty.
    bool Acquire();
    // "Unexpected error: " and the reason of the last acquisition's failure;
    // empty when it ended normally or was cancelled. The caller shows it.
    QString LastAcquireError;

    // ---- Pages and page files ------------------------------------------

    // Adds a page at the end of the document: a new page file holding
    // `bitmap` in the form `record` asks for, then an entry (selected) with
    // its thumbnail, bit depth and file name; `record` becomes the entry's
    // record as settled by the writer. Returns the new index. On failure
    // (no page file could be created or written completely) nothing is
    // added, no file is left, and TempFileError/PageFileError reach the
    // caller. Captions are not renumbered (the caller does it once per
    // batch).
    int AddPage(const leafrun::TIEBitmap& bitmap, const leafrun::TIOParamsVals& record);

    // AddPage in two steps, so that the first can run on another thread
    // while the next page is read. PreparePage writes the page file and
    // makes the thumbnail; it touches neither the document nor the page
    // list. AddPreparedPage adds the entry. A prepared page that is never
    // added leaves its file to the caller to remove.
    using PreparedPage = leafrun::PreparedPage;
    static PreparedPage PreparePage(const leafrun::TIEBitmap& bitmap,
                                    const leafrun::TIOParamsVals& record);
    // The same, writing the page file from the bitmap's own pixels.
    static PreparedPage PreparePage(leafrun::TIEBitmap&& bitmap,
                                    const leafrun::TIOParamsVals& record);
    int AddPreparedPage(PreparedPage page);
    // Where AddPage and AddPreparedPage put the next page: -1 (or past the
    // end) appends; otherwise the page is inserted there and InsertAt moves
    // past it, so a batch keeps its order. Set by the window to rescan or
    // import after a selected page.
    std::int32_t InsertAt = -1;
    // What is done to each page as it arrives from the scanner or an
    // imported file (not a session) before its page file is written.
    // Nothing by default.
    leafrun::StraightenChoice ArrivalStraighten;

    // Writes `bitmap` as a new page file in the page-file folder without
    // adding an entry; returns its name. Throws as AddPage.
    QString WritePageFile(const leafrun::TIEBitmap& bitmap, leafrun::TIOParamsVals& record);

    // Reads page `index`'s file; `record` receives the values found in it.
    // Throws PageFileError, starting with the page's caption, when the file
    // is missing or damaged or the index is outside the document.
    leafrun::TIEBitmap LoadPage(int index, leafrun::TIOParamsVals& record) const;
    // LoadPage on the page file `fileName` of the page captioned `caption`;
    // touches nothing of the document, so any thread may call it.
    static leafrun::TIEBitmap LoadPageFile(const std::string& fileName, const QString& caption,
                                           leafrun::TIOParamsVals& record);

    // Replaces page `index`'s image: its page file is rewritten atomically
    // with `record` (normally the values LoadPage read), and only then the
    // entry's thumbnail and bit depth follow `image`. On failure the page
    // file and the entry are unchanged and the error is thrown.
    void RewritePage(int index, const leafrun::TIEBitmap& image, leafrun::TIOParamsVals record);

    // Captions of every page: TextId::Page, a blank and the 1-based position.
    void RenumberPages();
    // Inverts page `index` (file and thumbnail) under the busy cursor.
    // Running it twice restores the page. Throws as LoadPage/RewritePage,
    // leaving everything unchanged.
    void NegatePage(std::int32_t index);
    // Turns page `index` as a TIFF Orientation value says (8 left, 6 right,
    // 3 half round, 2 and 4 mirror) under the busy cursor; the file keeps
    // its form, quarter turns swap the resolution. Throws as NegatePage.
    void OrientPage(std::int32_t index, int orientation);
    // Straightens page `index` as `choice` says under the busy cursor; the
    // file keeps its form, and a page with nothing to do keeps its file as
    // it was (false). Throws as NegatePage, and OrientationUnavailable.
    bool StraightenPage(std::int32_t index, const leafrun::StraightenChoice& choice);
    // Removes the page file of one entry / of every entry; errors are
    // ignored and the entries stay.
    void DeletePageFile(std::int32_t index);
    void DeleteAllPageFiles();
    // The list keeps 20 decoded thumbnails besides the visible ones.
    void LimitImageCache();

    // Called once a change of the document is complete: each page a scan
    // adds, each rewrite, and whatever the engine and the window report
    // through DocumentChanged (imports page by page, deletes, moves, a
    // cleared document, a loaded session). Page files that a change
    // removes go only after it has been called. Null by default.
    std::function<void()> OnDocumentChanged;
    void DocumentChanged();

protected:
    // ---- Acquisition steps ----------------------------------------------
    void RemoveWiaDuplicates();
    void LoadScanOptions();
    bool AcquireIntoGrid();
    // Writes one acquired image as a page file and appends its page. `info`
    // is what the source said of the image (used for its own dialog's
    // scans), or null.
    void SavePageFile(const leafrun::TIEBitmap& bitmap, const leafrun::TwainImageParams* info);
    // The image IO's page-arrived event: takes every image. Application
    // scans write it at once; other images wait (at most one) until the
    // layer has filled `record`, i.e. until the next image or the batch end.
    bool OnPageArrived(const leafrun::TIEBitmap& bitmap, leafrun::TwainImageParams*& record);

private:
    struct PendingPage {
        leafrun::TIEBitmap bitmap;
        leafrun::TwainImageParams info;
    };

    // The TWAIN record's position of the name at `listIndex` of SourceNames.
    std::int32_t RecordIndex(std::int32_t listIndex) const;
    // An application scan through an explicit session, until its batch ends.
    bool AcquireInSession();
    void FlushPendingPage();
    // SavePageFile, keeping the first failure and ending the batch on it.
    void WritePage(const leafrun::TIEBitmap& bitmap, const leafrun::TwainImageParams* info);

    std::unique_ptr<PendingPage> m_pending;
    QString m_pageError;
    SourceLister m_lister;
};
