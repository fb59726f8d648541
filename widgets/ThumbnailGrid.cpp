/*
 * Shows the pages of a PageList as a scrolling grid of captioned thumbnails, where pages can be
 * selected and moved by mouse or keyboard. The list holds the pages, and its signals come back to
 * the grid to scroll, repaint and inform screen readers. Cells are not stored: painting, hit
 * testing and scrolling compute them from the viewport width, the pages per row and the scroll bar
 * value. A move is a state of its own that changes what clicks and keys do: startDrag enters it,
 * setDropIndex moves the mark, and endDragging leaves it and carries out the move if the drop was
 * accepted.
 */
#include "widgets/ThumbnailGrid.h"

#include "widgets/ThumbnailGridAccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace leafrun {

namespace {

// Space around the contents of a cell. A cell's height holds it three times: above the caption,
// between caption and picture, and below the picture.
constexpr int kMargin = 6;
// Lower bound that keeps the picture width positive in a very narrow viewport: 48 less two margins
// of 6 leaves 36 pixels.
constexpr int kMinCellWidth = 48;

} // namespace

// The accessible name was translated when it was set, so it has to be set again. The badge word is
// looked up on every paint, so a repaint is enough for it.
void ThumbnailGrid::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        setAccessibleName(tr("Pages"));
        viewport()->update(); // the "blank" badges
    }
    QAbstractScrollArea::changeEvent(event);
}

// The grid starts on a list of its own, so m_list can be used without a null check until
// setPageList supplies another.
ThumbnailGrid::ThumbnailGrid(QWidget* parent) : QAbstractScrollArea(parent) {
    // Before anything asks for the grid's interface, which is then kept.
    ThumbnailGridAccessible::install();
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // Without tracking, moves arrive only while a button is held. A drag begun through startDrag
    // has no button down and must still follow the pointer.
    viewport()->setMouseTracking(true);
    setAccessibleName(tr("Pages"));
    m_ownList = new PageList(this);
    m_list = m_ownList;
    connectList();
}

ThumbnailGrid::~ThumbnailGrid() {
    // The lists outlive this body (the own one is a child, deleted by the
    // base class): their signals must no longer reach a half-destroyed grid.
    disconnect(m_list, nullptr, this, nullptr);
    disconnect(m_ownList, nullptr, this, nullptr);
}

// Null returns the grid to its own list. The drag is cancelled while the old list is still
// current, because its source index means a page of that list. The old list's signals are then
// cut, so coming back to it later does not connect them twice.
void ThumbnailGrid::setPageList(PageList* list) {
    PageList* next = list ? list : m_ownList;
    if (next == m_list)
        return;
    if (isDragging())
        cancelDrag();
    disconnect(m_list, nullptr, this, nullptr);
    m_list = next;
    connectList();
    updateScrollRange();
    announceSelection();
    viewport()->update();
}

// Expects m_list to have no connections to the grid yet; a second call for the same list would run
// each handler twice.
void ThumbnailGrid::connectList() {
    connect(m_list, &PageList::layoutChanged, this, &ThumbnailGrid::listLayoutChanged);
    connect(m_list, &PageList::selectionChanged, this, &ThumbnailGrid::listSelectionChanged);
    connect(m_list, &PageList::entryChanged, this, &ThumbnailGrid::listEntryChanged);
    // A list given by the caller may die before the grid, so the grid falls back to its own rather
    // than keep a dangling pointer. `gone` is only compared by address, since its PageList part is
    // already destroyed when this signal comes. The own list was disconnected when setPageList
    // left it, so connecting it here does not double its signals.
    connect(m_list, &QObject::destroyed, this, [this](QObject* gone) {
        if (gone == m_list && gone != m_ownList) {
            m_list = m_ownList;
            m_dragFrom = -1;
            connectList();
            updateScrollRange();
            viewport()->update();
        }
    });
    m_list->setVisibleCells(visibleCellCount());
}

void ThumbnailGrid::listLayoutChanged() {
    // Entries changed under a drag that is still going: its source index no
    // longer means the same page.
    if (isDragging())
        cancelDrag();
    updateScrollRange();
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent change(this, QAccessibleTableModelChangeEvent::ModelReset);
        QAccessible::updateAccessibility(&change);
    }
}

// Runs for selection changes from any source, which is why the input handlers need not scroll or
// repaint after changing the list. An index outside the list is tolerated: both ensureVisible and
// announceToScreenReaders check it.
void ThumbnailGrid::listSelectionChanged(int index) {
    ensureVisible(index);
    announceSelection();
    viewport()->update();
    announceToScreenReaders(index, true);
}

// A change to one page touches the description only if that page is the current one, and repaints
// only its cell, and only while some of it is in view.
void ThumbnailGrid::listEntryChanged(int index) {
    if (index == selectedIndex())
        announceSelection();
    announceToScreenReaders(index, false);
    QRect cell = cellRect(index);
    if (cell.intersects(viewport()->rect()))
        viewport()->update(cell);
}

// Screen readers follow the selected page through the description.
void ThumbnailGrid::announceSelection() {
    // The text grows in parts: with three pages selected and a blank current one captioned "4", it
    // reads "4, blank, 3 pages selected". Without a current page the caption and blank parts are
    // left out.
    int selected = selectedIndex();
    QString text = valid(selected) ? m_list->topText(selected) : QString();
    if (valid(selected) && m_list->isBlank(selected))
        text += tr(", blank");
    const int count = selectedCount();
    if (count > 1)
        text += tr(", %1 pages selected").arg(count);
    setAccessibleDescription(text);
}

// `index` goes out as the child number, so the event speaks of one cell and not of the whole grid.
// A content change is sent as a changed name; a selection change also sends a focus event, but
// only while the grid has the keyboard focus, so that a reader is not drawn away from another
// widget.
void ThumbnailGrid::announceToScreenReaders(int index, bool selectionChanged) {
    if (!QAccessible::isActive() || !valid(index))
        return;
    if (!selectionChanged) {
        QAccessibleEvent name(this, QAccessible::NameChanged);
        name.setChild(index);
        QAccessible::updateAccessibility(&name);
        return;
    }
    QAccessibleEvent selection(this, QAccessible::Selection);
    selection.setChild(index);
    QAccessible::updateAccessibility(&selection);
    if (hasFocus()) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        focus.setChild(index);
        QAccessible::updateAccessibility(&focus);
    }
}

// Does for a caller what a click does: `toggle` matches Ctrl+click, otherwise a plain click. It
// moves the anchor and emits clicked() in the same way, and does nothing while a page is being
// moved.
void ThumbnailGrid::choosePage(int index, bool toggle) {
    if (!valid(index) || isDragging())
        return;
    if (toggle)
        m_list->toggleSelected(index);
    else
        setSelectedIndex(index);
    m_anchor = index;
    Q_EMIT clicked();
}

// Keeps the current page current, or makes the first page so. The anchor stays, so a later Shift
// selection still starts from where it did.
void ThumbnailGrid::selectAll() {
    QList<int> all;
    for (int i = 0; i < imageCount(); ++i)
        all.append(i);
    m_list->setSelectedIndexes(all, valid(selectedIndex()) ? selectedIndex() : 0);
}

// Returns false and leaves the selection untouched when no page is blank. Otherwise the first
// blank page becomes the current one, the anchor, and the page scrolled to.
bool ThumbnailGrid::selectBlankPages() {
    QList<int> blank;
    for (int i = 0; i < imageCount(); ++i)
        if (m_list->isBlank(i))
            blank.append(i);
    if (blank.isEmpty())
        return false;
    m_list->setSelectedIndexes(blank, blank.front());
    m_anchor = blank.front();
    ensureVisible(blank.front());
    return true;
}

// Selects from the anchor to `to`, in either direction. With the anchor at 5 and `to` at 2, pages
// 2 to 5 are selected and 2 becomes current.
void ThumbnailGrid::selectRange(int to) {
    if (!valid(to))
        return;
    // The anchor may be unset, or beyond the end of a list that has shrunk; the current page then
    // stands in, and failing that the range is `to` alone.
    const int from = valid(m_anchor) ? m_anchor : (valid(selectedIndex()) ? selectedIndex() : to);
    QList<int> range;
    for (int i = std::min(from, to); i <= std::max(from, to); ++i)
        range.append(i);
    m_list->setSelectedIndexes(range, to);
    m_anchor = from;
}

// Returns -1 left of or above the grid and imageCount() for a point past the last page, so callers
// must test the result before using it as a page. A drag uses the past-the-end value as a mark.
int ThumbnailGrid::imageAt(const QPoint& viewportPoint) const {
    QSize cell = cellSize();
    int x = viewportPoint.x();
    int y = viewportPoint.y() + verticalScrollBar()->value();
    if (x < 0 || y < 0)
        return -1;
    // Integer division can leave a strip at the right that belongs to no column; it counts as the
    // last one. At 3 per row in 302 pixels, cells are 100 wide and x = 301 gives column 3, which
    // becomes 2.
    int column = std::min(x / cell.width(), m_thumbsPerRow - 1);
    int row = y / cell.height();
    // Computed in a wider type so that the product cannot overflow before it is limited to the
    // page count.
    long long index = static_cast<long long>(row) * m_thumbsPerRow + column;
    return static_cast<int>(std::min<long long>(index, imageCount()));
}

void ThumbnailGrid::setThumbsPerRow(int count) {
    // Must stay at least 1, as the cell geometry divides by it.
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

// The width comes from the viewport and the height follows from it, with the picture area in the
// proportions of the thumbnail box. At 600 pixels and 4 per row a cell is 150 wide and its picture
// area 138; the height is the matching picture height plus one text line and 18 pixels of margin.
QSize ThumbnailGrid::cellSize() const {
    int width = std::max(kMinCellWidth, viewport()->width() / m_thumbsPerRow);
    QSize box = PageList::thumbnailBox();
    int pictureHeight = (width - 2 * kMargin) * box.height() / box.width();
    int height = pictureHeight + fontMetrics().height() + 3 * kMargin;
    return {width, height};
}

// In viewport coordinates, so the result depends on the scroll position and goes stale once the
// bar moves. An index one past the last page gives the cell that would follow it.
QRect ThumbnailGrid::cellRect(int index) const {
    QSize cell = cellSize();
    int row = index / m_thumbsPerRow;
    int column = index % m_thumbsPerRow;
    return {column * cell.width(), row * cell.height() - verticalScrollBar()->value(), cell.width(),
            cell.height()};
}

int ThumbnailGrid::visibleCellCount() const {
    // Rounded up, plus one row, because a scrolled view can show part of a row at both ends. A
    // height of 500 with cells of 200 gives 3 + 1 = 4 rows.
    int rows = (viewport()->height() + cellSize().height() - 1) / cellSize().height() + 1;
    return rows * m_thumbsPerRow;
}

// Needed after a change of the page count, the viewport size or the pages per row. It also tells
// the list the new number of visible cells, which depends on the same values.
void ThumbnailGrid::updateScrollRange() {
    QSize cell = cellSize();
    // Rounded up so that a partly filled last row can be reached: 7 pages at 3 per row need (7 +
    // 2) / 3 = 3 rows.
    int rows = (imageCount() + m_thumbsPerRow - 1) / m_thumbsPerRow;
    int total = rows * cell.height();
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(std::max(1, cell.height() / 4));
    verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
    m_list->setVisibleCells(visibleCellCount());
}

void ThumbnailGrid::ensureVisible(int index) {
    // An index equal to the page count passes, because a drop mark may stand just after the last
    // page.
    if (index < 0 || index > imageCount())
        return;
    QRect rect = cellRect(index);
    QScrollBar* bar = verticalScrollBar();
    // Scrolls by the least amount that brings the cell in. The top is tested first, so a cell that
    // sticks out at both ends is aligned to its top.
    if (rect.top() < 0)
        bar->setValue(bar->value() + rect.top());
    else if (rect.bottom() > viewport()->height())
        bar->setValue(bar->value() + rect.bottom() - viewport()->height());
}

void ThumbnailGrid::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    int textHeight = fontMetrics().height();
    QSize cellExtent = cellSize();
    int top = verticalScrollBar()->value();
    // Only rows touching the viewport are drawn, so thumbnails are requested for those pages
    // alone. Scrolled to 250 with cells 200 high and a viewport of 500, rows 1 to 3 are drawn; at
    // 3 per row that is pages 3 to 11, fewer if the list ends earlier.
    int firstRow = top / cellExtent.height();
    int lastRow = (top + viewport()->height()) / cellExtent.height();
    int first = firstRow * m_thumbsPerRow;
    int end = std::min(imageCount(), (lastRow + 1) * m_thumbsPerRow);
    int selected = selectedIndex();
    for (int i = first; i < end; ++i) {
        QRect cell = cellRect(i);
        QRect textRect(cell.left() + kMargin, cell.top() + kMargin, cell.width() - 2 * kMargin,
                       textHeight);
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignVCenter, m_list->topText(i));

        QRect box(cell.left() + kMargin, textRect.bottom() + kMargin, cell.width() - 2 * kMargin,
                  cell.bottom() - textRect.bottom() - 2 * kMargin);
        QImage thumbnail = m_list->thumbnail(i);
        if (!thumbnail.isNull()) {
            // The thumbnail is fitted into the box, enlarged if it is smaller, and centred: a
            // square one in a box of 138 by 180 becomes 138 by 138 with 21 pixels above it.
            QSize fitted = thumbnail.size().scaled(box.size(), Qt::KeepAspectRatio);
            QRect picture(QPoint(box.left() + (box.width() - fitted.width()) / 2,
                                 box.top() + (box.height() - fitted.height()) / 2),
                          fitted);
            painter.drawImage(picture, thumbnail);
            painter.setPen(QPen(m_borderColor, 1));
            painter.setBrush(Qt::NoBrush);
            // An outline drawn with a one-pixel pen extends one pixel beyond the rectangle's size,
            // so it is shrunk to lie on the picture's edge.
            painter.drawRect(picture.adjusted(0, 0, -1, -1));
            if (isDragging() && i == m_dragFrom) {
                // The page being moved is veiled in the background colour.
                QColor veil = palette().color(QPalette::Base);
                veil.setAlpha(120);
                painter.fillRect(picture, veil);
            }
            if (m_list->isBlank(i)) {
                // A badge on the picture's top right corner.
                const QString word = tr("blank");
                const int badgeWidth = fontMetrics().horizontalAdvance(word) + 6;
                QRect badge(picture.right() - badgeWidth, picture.top() + 1, badgeWidth,
                            textHeight);
                painter.fillRect(badge, QColor(230, 140, 20));
                painter.setPen(Qt::white);
                painter.drawText(badge, Qt::AlignCenter, word);
            }
        }
        if ((i == selected || m_list->isSelected(i)) && m_selectionWidth > 0) {
            QPen pen(m_selectionColor, m_selectionWidth);
            pen.setJoinStyle(Qt::MiterJoin);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            // The pen straddles the line it draws, so the frame moves inward by half its width to
            // stay within the cell. A width of 3 gives half = 1 and an inset of 2 pixels.
            int half = m_selectionWidth / 2;
            painter.drawRect(cell.adjusted(half + 1, half + 1, -half - 1, -half - 1));
        }
    }
    if (isDragging()) {
        // The dashed frame shows the cell the page will take; the bar the side
        // it goes to (moving on, it lands after that page; moving back, before).
        int target = std::min(m_dropIndex, imageCount() - 1);
        QRect cell = cellRect(target);
        QColor color = palette().color(m_dropAccepted ? QPalette::Highlight : QPalette::Mid);
        if (target != m_dragFrom) {
            int x = target > m_dragFrom ? cell.right() - 3 : cell.left();
            painter.fillRect(QRect(x, cell.top() + kMargin, 4, cell.height() - 2 * kMargin), color);
        }
        painter.setPen(QPen(color, 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(cell.adjusted(1, 1, -2, -2));
    }
}

void ThumbnailGrid::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

// ---- Drag state ---------------------------------------------------------------

bool ThumbnailGrid::startDrag() {
    int selected = selectedIndex();
    if (!valid(selected))
        return false;
    m_dragFrom = selected;
    // A drag begun with the mouse button sets this to true after the call, so it has to be cleared
    // here and not later.
    m_dragByButton = false;
    m_dropAccepted = true;
    // The keys that steer and end the drag reach the grid only while it has the focus.
    setFocus(Qt::OtherFocusReason);
    viewport()->setCursor(Qt::DragMoveCursor);
    // The mark starts on the page itself and follows the pointer once it moves.
    setDropIndex(selected);
    return true;
}

void ThumbnailGrid::setDropIndex(int index) {
    if (!isDragging())
        return;
    // The page count itself is allowed as a mark, and the -1 that imageAt gives outside the grid
    // becomes 0.
    m_dropIndex = std::clamp(index, 0, imageCount());
    bool accept = true;
    // Receivers refuse the position by clearing `accept`. It is a local variable, so they must be
    // connected directly and must not keep the pointer.
    Q_EMIT dragOver(this, m_dropIndex, &accept);
    m_dropAccepted = accept;
    viewport()->setCursor(accept ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
    ensureVisible(m_dropIndex);
    viewport()->update();
}

void ThumbnailGrid::dropAtMark() {
    endDragging(true);
}

void ThumbnailGrid::cancelDrag() {
    endDragging(false);
}

// The one way out for both drop and cancel. endDrag is emitted in either case; after a cancelled
// or refused drag it carries to = -1 and dropped = false.
void ThumbnailGrid::endDragging(bool drop) {
    if (!isDragging())
        return;
    int from = m_dragFrom;
    int mark = m_dropIndex;
    bool dropped = drop && m_dropAccepted && valid(from);
    // Leave the drag state first: the move below changes the layout.
    m_dragFrom = -1;
    // With the state still set, listLayoutChanged would take the move for a foreign change and
    // cancel the drag in the middle of the drop.
    m_dropIndex = -1;
    m_dragByButton = false;
    viewport()->unsetCursor();
    int to = -1;
    if (dropped) {
        // A mark past the end means the last place: with 5 pages a mark of 5 moves the page to
        // index 4.
        to = std::min(mark, imageCount() - 1);
        m_list->moveImage(from, to);
    }
    viewport()->update();
    Q_EMIT endDrag(from, to, dropped);
}

// ---- Input --------------------------------------------------------------------

void ThumbnailGrid::mousePressEvent(QMouseEvent* event) {
    QPoint pos = event->position().toPoint();
    if (isDragging()) {
        if (event->button() == Qt::LeftButton) {
            // The mark is brought to the click first, since the keyboard may have left it
            // elsewhere, and the receivers get to accept or refuse this very cell.
            setDropIndex(imageAt(pos));
            dropAtMark();
        } else if (event->button() == Qt::RightButton) {
            // The same right click also brings a context menu event. The drag is over by then, so
            // this flag is what keeps the menu from opening.
            m_swallowMenu = true;
            cancelDrag();
        }
        event->accept();
        return;
    }
    if (event->button() == Qt::RightButton) {
        // The popup acts on the selected page: the page under the pointer
        // becomes it, or the menu would act on another page than the one
        // clicked.
        // A page already among several selected keeps them all.
        const int under = imageAt(pos);
        if (valid(under) && !isSelected(under)) {
            setSelectedIndex(under);
            m_anchor = under;
        }
    }
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    int index = imageAt(pos);
    // Only remembers the page as a possible drag source; the drag itself begins in mouseMoveEvent
    // once the pointer has travelled far enough.
    m_pressIndex = valid(index) ? index : -1;
    m_pressPos = pos;
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (valid(index) && (mods & Qt::ControlModifier)) {
        m_pressIndex = -1; // extending the selection starts no drag
        m_list->toggleSelected(index);
        m_anchor = index;
    } else if (valid(index) && (mods & Qt::ShiftModifier)) {
        m_pressIndex = -1;
        selectRange(index);
    } else if (valid(index)) {
        setSelectedIndex(index);
        m_anchor = index;
    }
    // Sent for any left press, also one on empty space, which leaves the selection as it was.
    Q_EMIT clicked();
}

void ThumbnailGrid::mouseMoveEvent(QMouseEvent* event) {
    QPoint pos = event->position().toPoint();
    if (isDragging()) {
        // Carried out of the grid: the page goes to another program.
        if (m_dragByButton && !viewport()->rect().contains(pos)) {
            // Copied because cancelDrag resets m_dragFrom. Receivers therefore see endDrag with
            // dropped = false first, then dragOutside with the page's index.
            const int from = m_dragFrom;
            cancelDrag();
            Q_EMIT dragOutside(from);
            return;
        }
        setDropIndex(imageAt(pos));
        return;
    }
    if (m_pressIndex >= 0 && (event->buttons() & Qt::LeftButton) &&
        (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        // startDrag takes the current page, so the pressed one is made current in case the
        // selection changed since the press.
        setSelectedIndex(m_pressIndex);
        m_pressIndex = -1;
        if (startDrag()) {
            m_dragByButton = true;
            setDropIndex(imageAt(pos));
        }
        return;
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void ThumbnailGrid::mouseReleaseEvent(QMouseEvent* event) {
    m_pressIndex = -1;
    if (isDragging() && m_dragByButton && event->button() == Qt::LeftButton) {
        setDropIndex(imageAt(event->position().toPoint()));
        dropAtMark();
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

// Losing the focus cancels the drag.
void ThumbnailGrid::focusOutEvent(QFocusEvent* event) {
    // Keys no longer reach the grid, so the drag could not be ended from the
    // keyboard; a popup (a menu over the grid) leaves it alone.
    if (isDragging() && event->reason() != Qt::PopupFocusReason)
        cancelDrag();
    QAbstractScrollArea::focusOutEvent(event);
}

void ThumbnailGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || isDragging()) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    Q_EMIT doubleClicked();
}

void ThumbnailGrid::contextMenuEvent(QContextMenuEvent* event) {
    // The flag is good for one menu event; clearing it here lets the next right click open the
    // menu again.
    if (m_swallowMenu || isDragging()) {
        m_swallowMenu = false;
        event->accept();
        return;
    }
    if (!m_popup) {
        QAbstractScrollArea::contextMenuEvent(event);
        return;
    }
    m_popup->exec(event->globalPos());
}

// The menu key and Shift+F10 open the menu at the chosen page, and return at
// once, so a screen reader's call does not wait for the menu to close.
void ThumbnailGrid::openPopupFromKeyboard() {
    if (!m_popup)
        return;
    const int index = valid(selectedIndex()) ? selectedIndex() : 0;
    // A page scrolled out of view gives an empty intersection; the menu then opens at the
    // viewport's top left corner instead of off the widget.
    QRect cell = cellRect(index).intersected(viewport()->rect());
    if (cell.isEmpty())
        cell = QRect(viewport()->rect().topLeft(), QSize(1, 1));
    m_popup->popup(viewport()->mapToGlobal(cell.center()));
}

void ThumbnailGrid::keyPressEvent(QKeyEvent* event) {
    if (isDragging()) {
        int mark = m_dropIndex;
        int last = std::max(0, imageCount() - 1);
        switch (event->key()) {
        case Qt::Key_Escape:
            cancelDrag();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            dropAtMark();
            return;
        case Qt::Key_Left:
            // The keys keep the mark on real cells, 0 to `last`; only the pointer can put it past
            // the end.
            setDropIndex(std::max(0, mark - 1));
            return;
        case Qt::Key_Right:
            setDropIndex(std::min(last, mark + 1));
            return;
        case Qt::Key_Up:
            // With no row above, the mark stays where it is rather than jump to the first page.
            // Down behaves differently and stops at the last page: from 8 at 3 per row with 10
            // pages, 11 becomes 9.
            setDropIndex(mark - m_thumbsPerRow >= 0 ? mark - m_thumbsPerRow : mark);
            return;
        case Qt::Key_Down:
            setDropIndex(std::min(last, mark + m_thumbsPerRow));
            return;
        case Qt::Key_Home:
            setDropIndex(0);
            return;
        case Qt::Key_End:
            setDropIndex(last);
            return;
        default:
            event->accept(); // nothing else acts while a page is carried
            return;
        }
    }
    if (event->key() == Qt::Key_Menu ||
        (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        openPopupFromKeyboard();
        return;
    }
    if (imageCount() == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        Q_EMIT clicked();
        return;
    }
    // Without a current page the keys count from the first one, so Right then selects index 1.
    int current = selectedIndex() < 0 ? 0 : selectedIndex();
    if (event->key() == Qt::Key_Space && (event->modifiers() & Qt::ControlModifier)) {
        m_list->toggleSelected(current);
        m_anchor = current;
        Q_EMIT clicked();
        return;
    }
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
    // Unlike during a drag, a step outside the list is dropped, not limited: Down from 8 at 3 per
    // row with 10 pages gives 11 and changes nothing. clicked() is emitted all the same.
    if (valid(next) && (event->modifiers() & Qt::ShiftModifier)) {
        selectRange(next);
    } else if (valid(next)) {
        setSelectedIndex(next);
        m_anchor = next;
    }
    Q_EMIT clicked();
}

} // namespace leafrun
