#include "widgets/RadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QTimer>

namespace leafrun {

RadioGroup::RadioGroup(QWidget* parent)
    : QGroupBox(parent), m_buttons(new QButtonGroup(this)), m_layout(new QGridLayout(this)) {
    m_buttons->setExclusive(true);
    // A choice made without a click (an assistive tool's toggle) counts as
    // one; the click that follows a toggle within the same event is the
    // same choice.
    connect(m_buttons, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (!checked || m_setting)
            return;
        m_toggled = id;
        QTimer::singleShot(0, this, [this] { m_toggled = -1; });
        Q_EMIT clicked();
    });
    connect(m_buttons, &QButtonGroup::idClicked, this, [this](int id) {
        if (id == m_toggled) {
            m_toggled = -1;
            return;
        }
        Q_EMIT clicked();
    });
}

int RadioGroup::count() const {
    return static_cast<int>(m_buttons->buttons().size());
}

QRadioButton* RadioGroup::button(int index) const {
    return qobject_cast<QRadioButton*>(m_buttons->button(index));
}

QString RadioGroup::itemText(int index) const {
    QRadioButton* radio = button(index);
    return radio ? radio->text() : QString();
}

void RadioGroup::clearItems() {
    const QList<QAbstractButton*> old = m_buttons->buttons();
    for (QAbstractButton* radio : old) {
        m_buttons->removeButton(radio);
        delete radio;
    }
}

void RadioGroup::addItem(const QString& text) {
    int index = count();
    auto* radio = new QRadioButton(text, this);
    radio->setObjectName(objectName() + QLatin1Char('_') + QString::number(index));
    m_buttons->addButton(radio, index);
    relayout();
}

int RadioGroup::itemIndex() const {
    return m_buttons->checkedId();
}

void RadioGroup::setItemIndex(int index) {
    const QScopedValueRollback<bool> setting(m_setting, true);
    if (QRadioButton* radio = button(index)) {
        radio->setChecked(true);
        return;
    }
    if (QAbstractButton* checked = m_buttons->checkedButton()) {
        // An exclusive group cannot uncheck its last button directly.
        m_buttons->setExclusive(false);
        checked->setChecked(false);
        m_buttons->setExclusive(true);
    }
}

void RadioGroup::setColumns(int columns) {
    m_columns = columns < 1 ? 1 : columns;
    relayout();
}

void RadioGroup::relayout() {
    int n = count();
    int rows = (n + m_columns - 1) / m_columns;
    for (int i = 0; i < n; ++i) {
        // Items run down each column, then on to the next column.
        m_layout->addWidget(button(i), rows ? i % rows : 0, rows ? i / rows : 0);
    }
}

} // namespace leafrun
