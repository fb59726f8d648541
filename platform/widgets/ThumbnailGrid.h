#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QImage>
#include <QString>

#include <vector>

class QMenu;

namespace leafrun {

// Ordered list of page entries shown as a grid of thumbnails, a fixed number
// of cells per row, counted row by row. Each entry holds a reduced copy of
// the image it was given (never the full image), the bit depth of that
// image, a file name and a caption drawn above the thumbnail.
//
// Indexes are 0-based; a method given an index outside 0..imageCount()-1
// does nothing (getters return an empty value).
class ThumbnailGrid : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit ThumbnailGrid(QWidget* parent = nullptr);
    ~ThumbnailGrid() override;

    int imageCount() const { return static_cast<int>(m_entries.size()); }

    // -1 when nothing is selected. Setting -1 clears the selection.
    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index);

    // Appends an empty entry at the end, selects it and returns its index.
    int appendImage();
    // Stores a copy of image reduced to fit the thumbnail box (aspect kept)
    // and remembers bitCount (1 for black-and-white pages).
    void setImage(int index, const QImage& image, int bitCount);
    // The picture as the grid holds it (the thumbnail).
    QImage image(int index) const;
    int bitCount(int index) const;

    QString fileName(int index) const;
    void setFileName(int index, const QString& name);
    QString topText(int index) const;
    void setTopText(int index, const QString& text);

    // The selection moves to the entry taking the deleted one's place, or to
    // the new last entry; none when the grid becomes empty.
    void deleteImage(int index);
    // A target at or beyond the end moves the entry to the end. A selected
    // entry stays selected at its new place.
    void moveImage(int from, int to);
    void clear();

    // Index of the cell under a point of the viewport, counting cells row by
    // row, never more than imageCount(); -1 for a point left of or above the
    // cells.
    int imageAt(const QPoint& viewportPoint) const;
    // Rectangle of cell `index` in viewport coordinates (also for indexes
    // past the last entry, which have no picture).
    QRect cellRect(int index) const;

    // The grid keeps only thumbnails; full images live elsewhere (in files).
    bool thumbnailStore() const { return m_thumbnailStore; }
    void setThumbnailStore(bool on) { m_thumbnailStore = on; }
    // How many decoded full images may be kept in memory besides the
    // thumbnails; the thumbnail store keeps none.
    int imageCacheSize() const { return m_imageCacheSize; }
    void setImageCacheSize(int size) { m_imageCacheSize = size < 0 ? 0 : size; }

    int thumbsPerRow() const { return m_thumbsPerRow; }
    void setThumbsPerRow(int count);
    int selectionWidth() const { return m_selectionWidth; }
    void setSelectionWidth(int width);
    QColor selectionColor() const { return m_selectionColor; }
    void setSelectionColor(const QColor& color);
    QColor thumbnailBorderColor() const { return m_borderColor; }
    void setThumbnailBorderColor(const QColor& color);

    // Menu opened by a right click or the menu key; not owned.
    QMenu* popupMenu() const { return m_popup; }
    void setPopupMenu(QMenu* menu) { m_popup = menu; }

    // Size of the box thumbnails are reduced to.
    static QSize thumbnailBox();

Q_SIGNALS:
    // A left click selected (or kept) an entry, or clicked on empty space.
    void clicked();
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Entry {
        QImage thumbnail;
        int bitCount = 0;
        QString fileName;
        QString topText;
    };

    bool valid(int index) const { return index >= 0 && index < imageCount(); }
    QSize cellSize() const;
    void updateScrollRange();
    void ensureVisible(int index);

    std::vector<Entry> m_entries;
    int m_selected = -1;
    int m_thumbsPerRow = 5;
    int m_selectionWidth = 3;
    QColor m_selectionColor = Qt::red;
    QColor m_borderColor = Qt::black;
    bool m_thumbnailStore = false;
    int m_imageCacheSize = 0;
    QMenu* m_popup = nullptr;
};

} // namespace leafrun
