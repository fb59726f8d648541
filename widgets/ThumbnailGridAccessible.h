#pragma once
// What screen readers see of a ThumbnailGrid: a list whose children are the
// pages (caption, position, selected state, blank flag), with the table
// interface for their selection, as Qt's own item views give it.

#include <QAccessibleWidget>
#include <QHash>

namespace leafrun {

class ThumbnailGrid;

class ThumbnailGridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit ThumbnailGridAccessible(ThumbnailGrid* grid);
    ~ThumbnailGridAccessible() override;

    // Installs the factory that gives every ThumbnailGrid this interface.
    static void install();

    ThumbnailGrid* grid() const;

    // QAccessibleInterface
    QAccessible::Role role() const override { return QAccessible::List; }
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleTableInterface: one column, a row per page.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int row) const override;
    int columnCount() const override { return 1; }
    int rowCount() const override { return childCount(); }
    int selectedColumnCount() const override;
    int selectedRowCount() const override { return selectedCellCount(); }
    QList<int> selectedColumns() const override;
    QList<int> selectedRows() const override;
    bool isColumnSelected(int column) const override;
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override;
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent* event) override;

private:
    void dropChildren();

    mutable QHash<int, QAccessible::Id> m_children;
};

} // namespace leafrun
