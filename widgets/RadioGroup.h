#pragma once

#include <QGroupBox>
#include <QString>

class QButtonGroup;
class QGridLayout;
class QRadioButton;

namespace leafrun {

// A framed list of radio buttons laid out in columns, addressed by index.
// The buttons belong to the group; clearing or adding items replaces them.
class RadioGroup : public QGroupBox {
    Q_OBJECT
    Q_PROPERTY(int columns READ columns WRITE setColumns)
    Q_PROPERTY(int itemIndex READ itemIndex WRITE setItemIndex)

public:
    explicit RadioGroup(QWidget* parent = nullptr);

    int count() const;
    QString itemText(int index) const;
    void clearItems();
    // Adds an item at the end; its button is named "<group name>_<index>".
    void addItem(const QString& text);
    // The button of item index, or null.
    QRadioButton* button(int index) const;

    // -1 when no item is chosen. Setting does not emit clicked().
    int itemIndex() const;
    void setItemIndex(int index);

    int columns() const { return m_columns; }
    void setColumns(int columns);

Q_SIGNALS:
    // The user chose an item (also when it was already chosen), by a click,
    // the keyboard or an assistive tool's toggle.
    void clicked();

private:
    void relayout();

    QButtonGroup* m_buttons;
    QGridLayout* m_layout;
    int m_columns = 1;
    bool m_setting = false; // in setItemIndex: no choice of the user
    int m_toggled = -1;     // item just checked by a toggle, until the event ends
};

} // namespace leafrun
