#pragma once
// The document's pages and their page files together: every page that
// enters the document becomes a page file (a single-page TIFF in the
// page-file folder, pageFileFolder()) and an entry of the page list that refers to it, and
// every change to a page goes through its file. The scan controller's page
// operations delegate here. Changes made here are recorded by the list's
// undo history when it has one (document/PageHistory.h). No widgets; the
// user-interface thread only, except where a function says otherwise.

#include "document/PageList.h"
#include "imaging/TIEBitmap.h"
#include "imaging/straighten/Straighten.h"
#include "writers/IOParams.h"

#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace leafrun {

// A page file is missing or damaged, or a page could not be written. The
// message starts with the page's caption when the page is in the document.
class PageFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A page whose file is written and thumbnail made, not yet in the document.
struct PreparedPage {
    QString FileName;
    TIOParamsVals Record; // as settled by the writer
    QImage Thumbnail;
    int BitCount = 0;
    bool Blank = false; // imaging/BlankPage.h
};

class PageStore {
public:
    // `pages` is not owned and must outlive the store.
    explicit PageStore(PageList& pages) : m_pages(pages) {}

    PageList& pages() const { return m_pages; }

    // Writes `bitmap` as a new page file in the page-file folder without
    // adding an entry; returns its name. `record` is settled to what was
    // written. Throws TempFileError; no file is left on failure.
    static QString writePageFile(const TIEBitmap& bitmap, TIOParamsVals& record);

    // Writes the page file and makes the thumbnail; touches neither the
    // document nor the page list, so any thread may call it. On failure no
    // file is left. A prepared page that is never added leaves its file to
    // the caller to remove.
    static PreparedPage preparePage(const TIEBitmap& bitmap, const TIOParamsVals& record);
    // The same, writing the page file from the bitmap's own pixels.
    static PreparedPage preparePage(TIEBitmap&& bitmap, const TIOParamsVals& record);
    // Appends the prepared page's entry (selected); returns its index. On
    // failure nothing is added and the page's file is removed.
    int addPreparedPage(PreparedPage page);
    // Appends an entry (selected) for the page file `fileName` that is on
    // disk already (a page of a document given back after a crash): the
    // file is read whole, its thumbnail made, its record is what it holds;
    // the entry's bit depth is `bitCount`, the file's when 0. Returns the
    // index. Throws PageFileError starting with `caption` when the file is
    // missing, short or damaged; the file is never removed.
    int addExistingPageFile(const QString& fileName, const QString& caption, int bitCount = 0);
    // The same, inserting the entry before `index` (at or past the end
    // appends).
    int addPreparedPage(PreparedPage page, int index);

    // Reads page `index`'s file; `record` receives the values found in it.
    // Throws PageFileError, starting with the page's caption, when the file
    // is missing or damaged or the index is outside the document.
    TIEBitmap loadPage(int index, TIOParamsVals& record) const;
    // loadPage on the page file `fileName` of the page captioned `caption`;
    // touches nothing of the document, so any thread may call it.
    static TIEBitmap loadPageFile(const std::string& fileName, const QString& caption,
                                  TIOParamsVals& record);

    // Rewrites page `index`'s file atomically with `record`, and only then
    // lets the entry's thumbnail and bit depth follow `image`. On failure
    // the page file and the entry are unchanged and PageFileError is thrown.
    // This is the one place commands rewrite page files: every command that
    // changes a page's image goes through it, and so gets undo when the
    // list has a history (document/PageHistory.h keeps the old content
    // aside first; undo and redo rename the versions back themselves, and
    // the list tells entryChanged for each page they touch).
    void rewritePage(int index, const TIEBitmap& image, TIOParamsVals record);
    // Inverts page `index` (file and thumbnail); twice restores the page.
    void negatePage(int index);

    // Turns page `index` as a TIFF Orientation value says (imaging/
    // ImageOrientation.h: 8 a quarter left, 6 a quarter right, 3 half round,
    // 2 and 4 mirror), rewriting its file in the form it was read in (a
    // bilevel G4 page stays bilevel G4); quarter turns swap the resolution.
    // Throws as loadPage/rewritePage, the page unchanged.
    void orientPage(int index, int orientation);
    // Straightens page `index` as `choice` says (imaging/straighten/
    // Straighten.h), rewriting its file in the form it was read in. A page
    // with nothing to do keeps its file as it was; returns whether the page
    // changed. Throws as orientPage, and OrientationUnavailable.
    bool straightenPage(int index, const StraightenChoice& choice);

    // Puts the pages in a new order: the page at position k becomes the one
    // that was at `order[k]`. `order` must be a permutation of 0..count-1,
    // else std::invalid_argument and nothing moves. The selection follows
    // its pages.
    void reorder(const std::vector<int>& order);
    // Moves page `from` to `to` (at or past the end: to the end), as
    // PageList::moveImage, recorded for undo.
    void movePage(int from, int to);
    // The view has moved page `from` to `to` itself (a drag): recorded for
    // undo.
    void pageMoved(int from, int to);
    // The order that reverses the pages.
    static std::vector<int> reversedOrder(int count);
    // The order for a stack scanned fronts first, then backs: the first
    // (count + 1) / 2 pages are fronts, the rest backs; each front is
    // followed by its back. With `backsReversed` (the stack turned over) the
    // last page is the first front's back. An odd count means the last sheet
    // has no back: its front ends the document.
    static std::vector<int> interleavedOrder(int count, bool backsReversed);

    // Deletes the pages `indexes` (any order, duplicates and invalid ones
    // ignored) with their files, highest first; with a history the files
    // stay for undo (the history removes them). The entries go first;
    // `beforeFilesGo` (when given) runs between, so the document can be told
    // before the files it named are removed.
    void deletePages(QList<int> indexes, const std::function<void()>& beforeFilesGo = {});

    // Captions of every page: `word`, a blank and the 1-based position.
    void renumber(const QString& word);

    // Removes the page file of one entry / of every entry; errors are
    // ignored and the entries stay.
    void deletePageFile(int index);
    void deleteAllPageFiles();

private:
    PageList& m_pages;
};

} // namespace leafrun
