#pragma once

#include "document/PageList.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QPoint>
#include <QPointer>
#include <QString>

class QMenu;

namespace leafrun {

// A view of a PageList: its entries as thumbnails, a fixed number of cells per
// row counted row by row, the caption above each picture, a black border
// around it and a frame around the selected cell. Only the visible cells are
// painted, and the list is told how many cells show at once so it keeps just
// those (plus its image cache) decoded.
//
// The grid owns a PageList by default; setPageList() shows another one (not
// owned). The read accessors below forward to the list for convenience.
//
// Reordering by dragging happens inside the grid (no platform drag): the
// drag state starts with startDrag() (at once, no mouse movement needed) or
// when a thumbnail is pressed and the mouse moves past the start distance.
// While it lasts a drop mark follows the pointer (or the arrow keys); a left
// click (or releasing the pressed button, or Enter) drops, Esc or a right
// click cancels. The drop moves the dragged entry through the page list, to
// the cell under the drop point limited to the count (past the end: last).
class ThumbnailGrid : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit ThumbnailGrid(QWidget* parent = nullptr);
    ~ThumbnailGrid() override;

    PageList* pageList() const { return m_list; }
    // Shows `list` (not owned; must outlive its use here); nullptr goes back
    // to the grid's own list.
    void setPageList(PageList* list);

    int imageCount() const { return m_list->imageCount(); }
    int selectedIndex() const { return m_list->selectedIndex(); }
    void setSelectedIndex(int index) { m_list->setSelectedIndex(index); }
    int bitCount(int index) const { return m_list->bitCount(index); }
    QString fileName(int index) const { return m_list->fileName(index); }
    QString topText(int index) const { return m_list->topText(index); }
    int appendImage() { return m_list->appendImage(); }
    void setImage(int index, const QImage& image, int bitCount) {
        m_list->setImage(index, image, bitCount);
    }
    QImage image(int index) const { return m_list->thumbnail(index); }
    void setFileName(int index, const QString& name) { m_list->setFileName(index, name); }
    void setTopText(int index, const QString& text) { m_list->setTopText(index, text); }
    void deleteImage(int index) { m_list->deleteImage(index); }
    void moveImage(int from, int to) { m_list->moveImage(from, to); }
    void clear() { m_list->clear(); }
    static QSize thumbnailBox() { return PageList::thumbnailBox(); }

    // Extended selection: Ctrl+click (Ctrl+Space) adds or removes a page,
    // Shift+click and Shift+arrows select the range from the anchor (the last
    // page clicked alone), Ctrl+A selects every page. A plain click or arrow
    // selects one page as before.
    QList<int> selectedIndexes() const { return m_list->selectedIndexes(); }
    int selectedCount() const { return m_list->selectedCount(); }
    bool isSelected(int index) const { return m_list->isSelected(index); }
    void selectAll();
    // Chooses page `index` as a click on it would (`toggle`: as a Ctrl+click)
    // and emits clicked(); for screen readers and other assistive tools.
    void choosePage(int index, bool toggle);
    // Selects the pages judged blank (none: nothing changes); false when
    // there is none.
    bool selectBlankPages();

    // Index of the cell under a point of the viewport, counting cells row by
    // row, never more than imageCount(); -1 for a point left of or above the
    // cells.
    int imageAt(const QPoint& viewportPoint) const;
    // Rectangle of cell `index` in viewport coordinates (also for indexes
    // past the last entry, which have no picture).
    QRect cellRect(int index) const;
    // Cells that can show at once (partly shown rows included).
    int visibleCellCount() const;

    // The grid keeps only thumbnails; full images live in page files.
    bool thumbnailStore() const { return m_thumbnailStore; }
    void setThumbnailStore(bool on) { m_thumbnailStore = on; }
    int imageCacheSize() const { return m_list->imageCacheSize(); }
    void setImageCacheSize(int size) { m_list->setImageCacheSize(size); }

    int thumbsPerRow() const { return m_thumbsPerRow; }
    void setThumbsPerRow(int count);
    int selectionWidth() const { return m_selectionWidth; }
    void setSelectionWidth(int width);
    QColor selectionColor() const { return m_selectionColor; }
    void setSelectionColor(const QColor& color);
    QColor thumbnailBorderColor() const { return m_borderColor; }
    void setThumbnailBorderColor(const QColor& color);

    // Menu opened by a right click, the menu key or Shift+F10; not owned.
    QMenu* popupMenu() const { return m_popup; }
    void setPopupMenu(QMenu* menu) { m_popup = menu; }

    // ---- Drag state
    // Starts dragging the selected entry; false (and nothing changes) when no
    // entry is selected.
    bool startDrag();
    bool isDragging() const { return m_dragFrom >= 0; }
    int dragSource() const { return m_dragFrom; }
    // Where a drop now would move the entry (0..imageCount()); -1 when not
    // dragging.
    int dropIndex() const { return isDragging() ? m_dropIndex : -1; }
    // Drops at the current mark / ends the drag without moving.
    void dropAtMark();
    void cancelDrag();

Q_SIGNALS:
    // A left click selected (or kept) an entry, or clicked on empty space.
    void clicked();
    void doubleClicked();
    // While dragging, asks whether the grid may take a drop from `source` at
    // `index`; *accept starts true when the source is a thumbnail grid. A
    // refused drop ends the drag without moving anything.
    void dragOver(QObject* source, int index, bool* accept);
    // The drag ended: `to` is where the entry now is when `dropped`, else -1.
    void endDrag(int from, int to, bool dropped);
    // A page dragged with the mouse left the grid (the drag inside it has
    // ended without a move): the receiver may hand the page to other
    // programs with a platform drag.
    void dragOutside(int from);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool valid(int index) const { return index >= 0 && index < imageCount(); }
    QSize cellSize() const;
    void updateScrollRange();
    void ensureVisible(int index);
    void connectList();
    void listLayoutChanged();
    void listSelectionChanged(int index);
    void listEntryChanged(int index);
    void announceSelection();
    void announceToScreenReaders(int index, bool selectionChanged);
    void openPopupFromKeyboard();
    void setDropIndex(int index);
    void endDragging(bool drop);
    void selectRange(int to);

    PageList* m_ownList = nullptr;
    PageList* m_list = nullptr;
    int m_thumbsPerRow = 5;
    int m_selectionWidth = 3;
    QColor m_selectionColor = Qt::red;
    QColor m_borderColor = Qt::black;
    bool m_thumbnailStore = false;
    QMenu* m_popup = nullptr;

    // Drag state.
    int m_dragFrom = -1;
    int m_dropIndex = -1;
    bool m_dragByButton = false; // started by pressing and moving: release drops
    bool m_dropAccepted = true;
    bool m_swallowMenu = false; // the right click that cancelled a drag opens no menu
    int m_pressIndex = -1;
    int m_anchor = -1; // where Shift ranges start
    QPoint m_pressPos;
};

} // namespace leafrun
