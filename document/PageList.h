#pragma once
// The ordered pages of the document, without any view (QtCore/QtGui only, so
// the engine links it without Widgets). The thumbnail grid shows a PageList.
//
// Memory stays flat however many pages there are: an entry holds no image.
// When an entry gets its full image, a thumbnail is made once (box filter;
// bilevel pages become antialiased grey), compressed and written to a
// private spill file in the temporary folder (TMPDIR, else /tmp; created
// exclusively with mode 0600, removed with the list). Decoded thumbnails
// live only in an LRU cache holding the visible cells (told by the view)
// plus imageCacheSize() more. A spill record that can no longer be read is
// remade from the entry's page file (a TIFF) on a worker thread; until then
// thumbnail() gives a placeholder and entryChanged() follows when it is back.
// The spill file is locked (flock) while the list lives.
//
// Indexes are 0-based. Out-of-range indexes: setters do nothing, getters
// return empty values (params() returns a scratch record).

#include "imaging/TIEBitmap.h"
#include "writers/IOParams.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>

namespace leafrun {

class PageHistory;

class PageList : public QObject {
    Q_OBJECT

public:
    explicit PageList(QObject* parent = nullptr);
    // Waits for remakes still running and removes the spill file.
    ~PageList() override;

    int imageCount() const;
    // -1 when none.
    int selectedIndex() const;
    // -1 (or any invalid index) clears the selection. Selects that one entry
    // alone: the other selected entries are released.
    void setSelectedIndex(int index);

    // Several selected entries: the selected index above is the current one
    // (the one single-page operations use) and always among them; the others
    // follow their entries when entries move. Indexes ascending.
    QList<int> selectedIndexes() const;
    int selectedCount() const;
    bool isSelected(int index) const;
    // Selects exactly `indexes` (invalid ones ignored) with `current` as the
    // current entry; a `current` outside them becomes the last of them.
    void setSelectedIndexes(const QList<int>& indexes, int current);
    // Adds `index` to the selection, or takes it out, and makes it current
    // when added. Taking out the current entry makes the nearest remaining
    // selected entry current (none when it was the only one).
    void toggleSelected(int index);

    // Appends an empty entry, selects it and returns its index.
    int appendImage();
    // Inserts an empty entry before index (index >= count appends), selects it
    // and returns its index.
    int insertImage(int index);

    // Makes the entry's thumbnail from the full image (the image is not
    // kept) and records its bit depth: 1 for bilevel, 8/16 grey, 24/48 colour.
    // An empty bitmap removes the thumbnail. A spill-file write failure keeps
    // the compressed thumbnail in memory instead; the entry never loses it.
    void setImage(int index, const TIEBitmap& full);
    // The same from a picture already in memory (the viewer's, a test's);
    // `bitCount` is recorded as given.
    void setImage(int index, const QImage& full, int bitCount);
    // The same with the thumbnail made beforehand by makeThumbnail() (on any
    // thread); a null picture removes it.
    void setThumbnail(int index, const QImage& thumb, int bitCount);
    // The decoded thumbnail, fitting thumbnailBox() with the aspect kept;
    // a placeholder of the same size while a lost record is remade; null for
    // an entry without a picture.
    QImage thumbnail(int index) const;
    // True while a lost thumbnail is being remade from the page file.
    bool thumbnailPending(int index) const;
    int bitCount(int index) const;
    // Whether the page was judged blank (imaging/BlankPage.h) when its
    // picture was last set from a full image; false otherwise.
    bool isBlank(int index) const;
    void setBlank(int index, bool blank);

    // What tells an entry's page apart from every other for the life of
    // the list (0 for an invalid index), and how often its picture has been
    // set: every new or rewritten page image sets it, so a change of the
    // page shows as a new generation.
    std::uint64_t pageId(int index) const;
    std::uint64_t pictureGeneration(int index) const;

    QString fileName(int index) const;
    void setFileName(int index, const QString& name);
    QString topText(int index) const;
    void setTopText(int index, const QString& text);

    // The entry's output parameter record. The reference stays valid while
    // the entry exists, wherever it moves.
    TIOParamsVals& params(int index);
    const TIOParamsVals& params(int index) const;

    // The selection moves to the entry that takes the deleted one's place, or
    // to the new last entry; none when the list becomes empty.
    void deleteImage(int index);
    // A target at or beyond the end moves the entry to the end; the selected
    // entry stays selected (at its new place when it was the moved one).
    void moveImage(int from, int to);
    // Removes every entry; the spill file is emptied (it stays until the list
    // goes).
    void clear();

    // What an entry shows: its thumbnail (compressed, as the list keeps it),
    // bit depth and blank flag; taken with picture() and given back with
    // setPicture(), so a page can get an earlier picture without remaking it.
    // A picture whose thumbnail bytes were dropped (Packed empty while
    // HasThumb) is remade from the entry's page file when next shown.
    struct Picture {
        bool HasThumb = false;
        bool Grey = true;
        QSize Size;
        QByteArray Packed;
        int BitCount = 0;
        bool Blank = false;
    };
    Picture picture(int index) const;
    void setPicture(int index, const Picture& picture);

    // The undo history that records the changes made to this list through
    // PageStore (document/PageHistory.h); null when none. Not owned; the
    // history sets and clears it itself.
    PageHistory* history() const;
    void setHistory(PageHistory* history);

    // Decoded thumbnails kept besides the visible cells.
    int imageCacheSize() const;
    void setImageCacheSize(int size);
    // The view tells how many cells it shows at most at once.
    int visibleCells() const;
    void setVisibleCells(int count);

    // Size of the box thumbnails are reduced to.
    static QSize thumbnailBox();
    // The reduction used for thumbnails: fits `box` with the aspect kept,
    // never enlarges. Bilevel and grey pages give Format_Grayscale8, colour
    // pages Format_RGB888. Exposed for tests and benchmarks.
    static QImage makeThumbnail(const TIEBitmapView& full, QSize box = thumbnailBox());

    // For tests and benchmarks: decoded thumbnails held now, the most held at
    // once since the last resetPeakDecoded(), and the spill file ("" until
    // the first thumbnail is stored, or when the folder was not writable).
    int decodedCount() const;
    int peakDecodedCount() const;
    void resetPeakDecoded();
    QString spillFileName() const;
    // Drops every decoded thumbnail (a cold cache).
    void dropDecoded();

Q_SIGNALS:
    // Entries were added, removed, moved or cleared.
    void layoutChanged();
    // The picture or caption of one entry changed.
    void entryChanged(int index);
    void selectionChanged(int index);

private:
    struct Impl;
    std::unique_ptr<Impl> d;

    void remade(std::uint64_t id, std::uint64_t generation, const QByteArray& packed, QSize size,
                int bitCount);
};

} // namespace leafrun
