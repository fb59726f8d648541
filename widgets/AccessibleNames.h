#pragma once

#include <QAbstractButton>
#include <QWidget>

namespace leafrun {

// Picture buttons (no caption) are spoken by their hint: each button below
// `root` without text takes its tooltip as accessible name. Run again after
// the hints change (a new language).
inline void nameButtonsFromHints(QWidget& root) {
    for (QAbstractButton* button : root.findChildren<QAbstractButton*>())
        if (button->text().isEmpty() && !button->toolTip().isEmpty())
            button->setAccessibleName(button->toolTip());
}

} // namespace leafrun
