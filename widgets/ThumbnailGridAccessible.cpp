/*
 * Presents a thumbnail grid to screen readers as a list that is also a table of one column, with
 * one row per page. A factory registered through install() lets Qt build the grid's interface on
 * request, so install() has to run before Qt first asks for it. That interface makes page cells on
 * demand, registers them with Qt and keeps their ids by page index until the pages change or it is
 * destroyed. Cells hold just the grid and an index, read their state live, and send actions back
 * through choosePage(), the same route selectRow() and unselectRow() take.
 */
#include "widgets/ThumbnailGridAccessible.h"

#include "widgets/ThumbnailGrid.h"

#include <QPointer>
#include <QScrollBar>

namespace leafrun {

namespace {

// One page of the grid. It has no object of its own: it reads the grid each
// time, so it never shows a page that has gone.
class ThumbnailCellAccessible : public QAccessibleInterface,
                                public QAccessibleTableCellInterface,
                                public QAccessibleActionInterface {
public:
    ThumbnailCellAccessible(ThumbnailGrid* grid, int index) : m_grid(grid), m_index(index) {}

    // The upper bound is enough here, since child() refuses negative indexes before making a cell.
    bool isValid() const override { return m_grid && m_index < m_grid->imageCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_grid ? m_grid->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return m_grid ? QAccessible::queryAccessibleInterface(m_grid) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return {};
        switch (t) {
        case QAccessible::Name:
            return m_grid->topText(m_index);
        // Indexes count from 0 but are spoken from 1: index 2 of 10 pages reads "Page 3 of 10",
        // with ", blank" added if the list judges it so.
        case QAccessible::Description: {
            //: A page's place in the grid, as a screen reader tells it.
            QString text =
                ThumbnailGrid::tr("Page %1 of %2").arg(m_index + 1).arg(m_grid->imageCount());
            if (m_grid->pageList()->isBlank(m_index))
                text += ThumbnailGrid::tr(", blank");
            return text;
        }
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid())
            return {};
        // cellRect() is relative to the viewport, not the grid widget, so the corner must be
        // mapped through the viewport to get screen coordinates.
        const QRect cell = m_grid->cellRect(m_index);
        return QRect(m_grid->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    }

    QAccessible::State state() const override {
        QAccessible::State st;
        if (!isValid()) {
            st.invalid = true;
            return st;
        }
        st.selectable = true;
        st.focusable = true;
        st.multiSelectable = true;
        st.extSelectable = true;
        st.selected = m_grid->isSelected(m_index);
        // Several pages can be selected at once, but just the list's current one reports focus,
        // and not while the keyboard focus is outside the grid.
        st.focused = m_grid->hasFocus() && m_grid->selectedIndex() == m_index;
        const QRect cell = m_grid->cellRect(m_index);
        // A partly scrolled cell still intersects the viewport and counts as visible.
        st.invisible = !m_grid->isVisible() || !cell.intersects(m_grid->viewport()->rect());
        st.offscreen = st.invisible;
        return st;
    }

    // The casts matter: each base sits at its own address inside the object, and a void pointer
    // made from plain "this" would point at the wrong one.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override { return isValid() && m_grid->isSelected(m_index); }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    // Rows here are pages, not the rows drawn on screen: with five thumbnails per row, index 7 is
    // row 7, column 0, not row 1, column 2.
    int rowIndex() const override { return m_index; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    // QAccessibleActionInterface: choosing a page acts as a click on it.
    QStringList actionNames() const override {
        return {pressAction(), setFocusAction(), toggleAction()};
    }
    void doAction(const QString& name) override {
        if (!isValid())
            return;
        if (name == pressAction() || name == setFocusAction()) {
            m_grid->choosePage(m_index, false);
            if (name == setFocusAction())
                m_grid->setFocus(Qt::OtherFocusReason);
        } else if (name == toggleAction()) {
            m_grid->choosePage(m_index, true);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Becomes null when the grid is destroyed, which an assistive tool's reference to the cell may
    // outlast; hence the checks before each use.
    QPointer<ThumbnailGrid> m_grid;
    int m_index;
};

// Qt passes the class name with its namespace, so the literal must match the full name. Returning
// null lets Qt go on to other factories or class names.
QAccessibleInterface* gridFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("leafrun::ThumbnailGrid") && object && object->isWidgetType())
        return new ThumbnailGridAccessible(static_cast<ThumbnailGrid*>(object));
    return nullptr;
}

} // namespace

ThumbnailGridAccessible::ThumbnailGridAccessible(ThumbnailGrid* grid)
    : QAccessibleWidget(grid, QAccessible::List) {}

// The cells are registered with Qt by id and belong to no QObject, so nothing else ties their
// lifetime to the grid's interface.
ThumbnailGridAccessible::~ThumbnailGridAccessible() {
    dropChildren();
}

void ThumbnailGridAccessible::install() {
    // The static's initializer runs once, so calling install() again does nothing.
    static const bool installed = [] {
        QAccessible::installFactory(gridFactory);
        return true;
    }();
    (void)installed;
}

ThumbnailGrid* ThumbnailGridAccessible::grid() const {
    return static_cast<ThumbnailGrid*>(widget());
}

// Deletes each cell through its id, which also ends its registration; the map is then emptied so
// child() can't look up a dead id.
void ThumbnailGridAccessible::dropChildren() {
    for (QAccessible::Id id : std::as_const(m_children))
        QAccessible::deleteAccessibleInterface(id);
    m_children.clear();
}

// Giving 0 once the grid is gone also makes child() refuse every index before it uses the grid.
int ThumbnailGridAccessible::childCount() const {
    return grid() ? grid()->imageCount() : 0;
}

// Asking twice for one index gives the same interface until dropChildren() runs, so a tool can
// recognise a cell it has met. Registration hands the new cell to Qt, and the map keeps just the
// id.
QAccessibleInterface* ThumbnailGridAccessible::child(int index) const {
    if (index < 0 || index >= childCount())
        return nullptr;
    if (const auto found = m_children.constFind(index); found != m_children.constEnd())
        return QAccessible::accessibleInterface(*found);
    auto* cell = new ThumbnailCellAccessible(grid(), index);
    m_children.insert(index, QAccessible::registerAccessibleInterface(cell));
    return cell;
}

// Finds a cell by comparing ids, so a page whose cell was never made through child(), or an
// interface from elsewhere, gives -1.
int ThumbnailGridAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (!child)
        return -1;
    const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child));
    for (auto it = m_children.constBegin(); it != m_children.constEnd(); ++it)
        if (it.value() == id)
            return it.key();
    return -1;
}

QAccessibleInterface* ThumbnailGridAccessible::childAt(int x, int y) const {
    ThumbnailGrid* g = grid();
    if (!g)
        return nullptr;
    const QPoint point = g->viewport()->mapFromGlobal(QPoint(x, y));
    const int index = g->imageAt(point);
    // imageAt() can return imageCount() for empty space: with 4 pages, a point past the last gives
    // 4 and is refused. The rectangle test then makes sure the point really lies in the cell.
    if (index >= 0 && index < g->imageCount() && g->cellRect(index).contains(point))
        return child(index);
    return nullptr;
}

void* ThumbnailGridAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessibleInterface* ThumbnailGridAccessible::cellAt(int row, int column) const {
    return column == 0 ? child(row) : nullptr;
}

int ThumbnailGridAccessible::selectedCellCount() const {
    return grid() ? grid()->selectedCount() : 0;
}

QList<QAccessibleInterface*> ThumbnailGridAccessible::selectedCells() const {
    QList<QAccessibleInterface*> cells;
    for (int row : selectedRows())
        if (QAccessibleInterface* cell = child(row))
            cells.append(cell);
    return cells;
}

QString ThumbnailGridAccessible::rowDescription(int row) const {
    QAccessibleInterface* cell = child(row);
    return cell ? cell->text(QAccessible::Name) : QString();
}

// The single column counts as selected when every page is: 3 of 3 gives 1, 2 of 3 gives 0. The
// first test keeps an empty grid, where 0 equals 0, from counting as selected.
int ThumbnailGridAccessible::selectedColumnCount() const {
    return childCount() > 0 && selectedCellCount() == childCount() ? 1 : 0;
}

QList<int> ThumbnailGridAccessible::selectedColumns() const {
    return selectedColumnCount() == 1 ? QList<int>{0} : QList<int>{};
}

QList<int> ThumbnailGridAccessible::selectedRows() const {
    return grid() ? grid()->selectedIndexes() : QList<int>{};
}

bool ThumbnailGridAccessible::isColumnSelected(int column) const {
    return column == 0 && selectedColumnCount() == 1;
}

bool ThumbnailGridAccessible::isRowSelected(int row) const {
    return grid() && grid()->isSelected(row);
}

// A selection made through the bus adds to the selection, as the Selection
// interface means; it acts as the click a user would make.
bool ThumbnailGridAccessible::selectRow(int row) {
    ThumbnailGrid* g = grid();
    if (!g || row < 0 || row >= g->imageCount())
        return false;
    // With nothing selected this acts as a plain click; otherwise as a Ctrl+click, so pages 1 and
    // 2 stay selected when 5 is added. A page already selected is skipped, because toggling would
    // take it out.
    if (!g->isSelected(row))
        g->choosePage(row, g->selectedCount() > 0);
    return true;
}

bool ThumbnailGridAccessible::unselectRow(int row) {
    ThumbnailGrid* g = grid();
    // The isSelected() test is essential: the toggle below would add a page that isn't selected.
    if (!g || row < 0 || row >= g->imageCount() || !g->isSelected(row))
        return false;
    g->choosePage(row, true);
    return true;
}

// The event's details are not used; any change drops every cell, since an id kept for an index
// could now stand for a different page.
void ThumbnailGridAccessible::modelChange(QAccessibleTableModelChangeEvent*) {
    // Pages were added, removed or moved: the cells are made anew on demand.
    dropChildren();
}

} // namespace leafrun
