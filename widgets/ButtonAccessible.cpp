/*
 * Gives tool buttons an accessibility interface that reports a spoken name, the checked and
 * pressed state and a press or toggle action. The factory, registered once, picks the buttons that
 * get it. A press asked for by an assistive tool is queued to the event loop, so that call returns
 * before the click handlers run.
 */
#include "widgets/ButtonAccessible.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QToolButton>

namespace leafrun {

namespace {

// Removes mnemonic markers: "&Save" becomes "Save", and "Save && &Exit" becomes "Save & Exit",
// because the search resumes one past each removal.
QString withoutAccelerators(QString text) {
    for (qsizetype at = text.indexOf(QLatin1Char('&')); at >= 0 && at < text.size();
         at = text.indexOf(QLatin1Char('&'), at + 1))
        text.remove(at, 1); // "&&" leaves one '&', skipped by the next search
    return text;
}

class ToolButtonAccessible : public QAccessibleWidget {
public:
    explicit ToolButtonAccessible(QToolButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    QToolButton* button() const { return static_cast<QToolButton*>(object()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            // The explicit name wins, then the caption, then the hint, so a picture button without
            // a caption is still announced.
            QString name = widget()->accessibleName();
            if (name.isEmpty())
                name = withoutAccelerators(button()->text());
            if (name.isEmpty())
                name = button()->toolTip();
            return name;
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State st = QAccessibleWidget::state();
        QToolButton* b = button();
        st.checkable = b->isCheckable();
        st.checked = b->isChecked();
        st.pressed = b->isDown();
        return st;
    }

    QStringList actionNames() const override {
        QStringList names;
        if (widget()->isEnabled())
            names << (button()->isCheckable() ? toggleAction() : pressAction());
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (!widget()->isEnabled())
            return;
        if (name == pressAction() || name == toggleAction()) {
            // The button can be deleted or disabled before the queued call runs, so both are
            // checked again there.
            QPointer<QToolButton> b = button();
            QMetaObject::invokeMethod(
                b,
                [b] {
                    if (b && b->isEnabled())
                        b->click();
                },
                Qt::QueuedConnection);
            return;
        }
        QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface* toolButtonFactory(const QString& className, QObject* object) {
    // A null result leaves the object to Qt's other factories.
    if (className != QLatin1String("QToolButton"))
        return nullptr;
    auto* button = qobject_cast<QToolButton*>(object);
    // A button with a menu keeps Qt's own interface, which opens the menu.
    if (!button || button->menu() || button->popupMode() == QToolButton::MenuButtonPopup)
        return nullptr;
    return new ToolButtonAccessible(button);
}

} // namespace

void installButtonAccessibility() {
    // The static initializer runs once, so repeated calls register the factory only once.
    static const bool installed = [] {
        QAccessible::installFactory(toolButtonFactory);
        return true;
    }();
    (void)installed;
}

} // namespace leafrun
