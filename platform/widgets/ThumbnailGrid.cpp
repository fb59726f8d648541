/*
 * Shows a vertically scrolling grid of captioned thumbnails with at most one selected, and reports
 * clicks and double clicks by signal. Entries sit in one list whose order is the display order, so
 * an index gives row and column by division with the number per row. Painting, hit testing and
 * scrolling share the geometry computed from the viewport width, which is why changes to the
 * width, the image count or the row length recompute the scroll range. Edits to the list also
 * adjust the selected index so that it follows its image.
 */
#include "platform/widgets/ThumbnailGrid.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace leafrun {

namespace {

constexpr int kMargin = 6;
// Keeps the picture width positive (48 - 12 = 36) and the cell width a usable divisor in
// imageAt().
constexpr int kMinCellWidth = 48;

} // namespace

ThumbnailGrid::ThumbnailGrid(QWidget* parent) : QAbstractScrollArea(parent) {
    // Lets both Tab and a click give the grid the focus that its key handling needs.
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
}

ThumbnailGrid::~ThumbnailGrid() = default;

QSize ThumbnailGrid::thumbnailBox() {
    return {160, 208};
}

void ThumbnailGrid::setSelectedIndex(int index) {
    // An index outside the list clears the selection, stored as -1.
    int next = valid(index) ? index : -1;
    if (next == m_selected)
        return;
    m_selected = next;
    ensureVisible(m_selected);
    viewport()->update();
}

int ThumbnailGrid::appendImage() {
    m_entries.push_back(Entry{});
    // The range must grow before the selection moves: the scroll bar clamps its value, so a cell
    // in a new row could not be scrolled to otherwise.
    updateScrollRange();
    setSelectedIndex(imageCount() - 1);
    viewport()->update();
    return imageCount() - 1;
}

// Only a reduced picture is kept, so image() does not give back a large original: 1600x1040 is
// stored as 160x104. Smaller images keep their size, and copy() detaches them from the caller's
// pixel buffer. A null image empties the cell's picture but leaves its caption.
void ThumbnailGrid::setImage(int index, const QImage& image, int bitCount) {
    if (!valid(index))
        return;
    Entry& entry = m_entries[static_cast<size_t>(index)];
    QSize box = thumbnailBox();
    if (image.isNull())
        entry.thumbnail = QImage();
    else if (image.width() <= box.width() && image.height() <= box.height())
        entry.thumbnail = image.copy();
    else
        entry.thumbnail = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    entry.bitCount = bitCount;
    viewport()->update();
}

QImage ThumbnailGrid::image(int index) const {
    return valid(index) ? m_entries[static_cast<size_t>(index)].thumbnail : QImage();
}

int ThumbnailGrid::bitCount(int index) const {
    return valid(index) ? m_entries[static_cast<size_t>(index)].bitCount : 0;
}

QString ThumbnailGrid::fileName(int index) const {
    return valid(index) ? m_entries[static_cast<size_t>(index)].fileName : QString();
}

void ThumbnailGrid::setFileName(int index, const QString& name) {
    if (valid(index))
        m_entries[static_cast<size_t>(index)].fileName = name;
}

QString ThumbnailGrid::topText(int index) const {
    return valid(index) ? m_entries[static_cast<size_t>(index)].topText : QString();
}

void ThumbnailGrid::setTopText(int index, const QString& text) {
    if (!valid(index))
        return;
    m_entries[static_cast<size_t>(index)].topText = text;
    viewport()->update();
}

void ThumbnailGrid::deleteImage(int index) {
    if (!valid(index))
        return;
    m_entries.erase(m_entries.begin() + index);
    // A selection behind the deleted image shifts with it. Deleting the selected image selects its
    // successor, or the new last one: index 4 of 5 becomes 3.
    if (m_selected > index)
        --m_selected;
    else if (m_selected == index)
        m_selected = std::min(index, imageCount() - 1); // -1 once the grid is empty
    updateScrollRange();
    viewport()->update();
}

void ThumbnailGrid::moveImage(int from, int to) {
    if (!valid(from))
        return;
    // The target is the final position, counted after the image has been taken out.
    int target = std::min(std::max(to, 0), imageCount() - 1);
    if (target == from)
        return;
    bool wasSelected = m_selected == from;
    Entry moved = std::move(m_entries[static_cast<size_t>(from)]);
    m_entries.erase(m_entries.begin() + from);
    m_entries.insert(m_entries.begin() + target, std::move(moved));
    // Images between the two positions shift by one, and a selection among them follows. Moving 1
    // to 3 turns a selected 2 into 1; moving 3 to 1 turns it into 3.
    if (wasSelected)
        m_selected = target;
    else if (m_selected > from && m_selected <= target)
        --m_selected;
    else if (m_selected < from && m_selected >= target)
        ++m_selected;
    viewport()->update();
}

void ThumbnailGrid::clear() {
    m_entries.clear();
    m_selected = -1;
    updateScrollRange();
    viewport()->update();
}

// Returns -1 left of or above the content and imageCount() past the last image, so callers must
// check the result. Space right of the last column counts as that column.
int ThumbnailGrid::imageAt(const QPoint& viewportPoint) const {
    QSize cell = cellSize();
    int x = viewportPoint.x();
    int y = viewportPoint.y() + verticalScrollBar()->value();
    if (x < 0 || y < 0)
        return -1;
    int column = std::min(x / cell.width(), m_thumbsPerRow - 1);
    int row = y / cell.height();
    long long index = static_cast<long long>(row) * m_thumbsPerRow + column;
    return static_cast<int>(std::min<long long>(index, imageCount()));
}

void ThumbnailGrid::setThumbsPerRow(int count) {
    // At least 1, because the layout code divides by it.
    m_thumbsPerRow = std::max(1, count);
    updateScrollRange();
    viewport()->update();
}

void ThumbnailGrid::setSelectionWidth(int width) {
    m_selectionWidth = std::max(0, width);
    viewport()->update();
}

void ThumbnailGrid::setSelectionColor(const QColor& color) {
    m_selectionColor = color;
    viewport()->update();
}

void ThumbnailGrid::setThumbnailBorderColor(const QColor& color) {
    m_borderColor = color;
    viewport()->update();
}

QSize ThumbnailGrid::cellSize() const {
    int width = std::max(kMinCellWidth, viewport()->width() / m_thumbsPerRow);
    QSize box = thumbnailBox();
    // The picture area keeps the 160:208 shape: a cell 200 wide leaves 188, giving a height of
    // 244. The three margins lie above the caption, below it and under the picture.
    int pictureHeight = (width - 2 * kMargin) * box.height() / box.width();
    int height = pictureHeight + fontMetrics().height() + 3 * kMargin;
    return {width, height};
}

QRect ThumbnailGrid::cellRect(int index) const {
    QSize cell = cellSize();
    int row = index / m_thumbsPerRow;
    int column = index % m_thumbsPerRow;
    return {column * cell.width(), row * cell.height() - verticalScrollBar()->value(), cell.width(),
            cell.height()};
}

void ThumbnailGrid::updateScrollRange() {
    QSize cell = cellSize();
    // Rounds up so a partly filled row counts: 5 images at 2 per row need 3 rows.
    int rows = (imageCount() + m_thumbsPerRow - 1) / m_thumbsPerRow;
    int total = rows * cell.height();
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(std::max(1, cell.height() / 4));
    verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
}

void ThumbnailGrid::ensureVisible(int index) {
    if (!valid(index))
        return;
    // The rectangle already has the scroll offset taken out, so its overshoot is the distance to
    // scroll: a bottom of 419 in a view 300 high scrolls by 119.
    QRect rect = cellRect(index);
    QScrollBar* bar = verticalScrollBar();
    if (rect.top() < 0)
        bar->setValue(bar->value() + rect.top());
    else if (rect.bottom() > viewport()->height())
        bar->setValue(bar->value() + rect.bottom() - viewport()->height());
}

void ThumbnailGrid::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    int textHeight = fontMetrics().height();
    for (int i = 0; i < imageCount(); ++i) {
        QRect cell = cellRect(i);
        if (cell.bottom() < 0 || cell.top() > viewport()->height())
            continue;
        const Entry& entry = m_entries[static_cast<size_t>(i)];
        QRect textRect(cell.left() + kMargin, cell.top() + kMargin, cell.width() - 2 * kMargin,
                       textHeight);
        // Set again for each cell, as the previous one may have left a border or selection pen.
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignVCenter, entry.topText);

        QRect box(cell.left() + kMargin, textRect.bottom() + kMargin, cell.width() - 2 * kMargin,
                  cell.bottom() - textRect.bottom() - 2 * kMargin);
        if (!entry.thumbnail.isNull()) {
            // Fits the thumbnail into the box in either direction, so small ones are enlarged
            // here.
            QSize fitted = entry.thumbnail.size().scaled(box.size(), Qt::KeepAspectRatio);
            QRect picture(QPoint(box.left() + (box.width() - fitted.width()) / 2,
                                 box.top() + (box.height() - fitted.height()) / 2),
                          fitted);
            painter.drawImage(picture, entry.thumbnail);
            painter.setPen(QPen(m_borderColor, 1));
            // A one-pixel outline extends one pixel past its rectangle's size, so shrinking it
            // keeps the border on the picture's edge.
            painter.drawRect(picture.adjusted(0, 0, -1, -1));
        }
        if (i == m_selected && m_selectionWidth > 0) {
            QPen pen(m_selectionColor, m_selectionWidth);
            pen.setJoinStyle(Qt::MiterJoin);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            // The pen is centred on the outline, so half its width plus one pixel of inset keeps
            // the frame inside the cell; width 4 insets by 3.
            int half = m_selectionWidth / 2;
            painter.drawRect(cell.adjusted(half + 1, half + 1, -half - 1, -half - 1));
        }
    }
}

void ThumbnailGrid::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Cell height follows the viewport width, so the total height changes too.
    updateScrollRange();
}

void ThumbnailGrid::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    int index = imageAt(event->position().toPoint());
    if (valid(index))
        setSelectedIndex(index);
    // Emitted after the selection is updated, and also for a click on empty space, which leaves
    // the selection alone.
    Q_EMIT clicked();
}

void ThumbnailGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    Q_EMIT doubleClicked();
}

void ThumbnailGrid::contextMenuEvent(QContextMenuEvent* event) {
    if (!m_popup) {
        QAbstractScrollArea::contextMenuEvent(event);
        return;
    }
    m_popup->exec(event->globalPos());
}

void ThumbnailGrid::keyPressEvent(QKeyEvent* event) {
    if (imageCount() == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // With nothing selected, steps count from the first image.
    int current = m_selected < 0 ? 0 : m_selected;
    int next = current;
    switch (event->key()) {
    case Qt::Key_Left:
        next = current - 1;
        break;
    case Qt::Key_Right:
        next = current + 1;
        break;
    case Qt::Key_Up:
        next = current - m_thumbsPerRow;
        break;
    case Qt::Key_Down:
        next = current + m_thumbsPerRow;
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_End:
        next = imageCount() - 1;
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // A step off the grid is dropped, not clamped: Up from 1 at 3 per row gives -2 and keeps the
    // selection. The signal is still sent.
    if (valid(next))
        setSelectedIndex(next);
    Q_EMIT clicked();
}

} // namespace leafrun
