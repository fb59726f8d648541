/*
 * Supplies window hooks that work on the application's top-level Qt widgets. A window is handed
 * out as an opaque reference made from its pointer, and a reference coming back is looked up among
 * the live windows before use. The disabling hook returns what it disabled, and that list is what
 * the enabling hook expects.
 */
#include "scan/QtWindowHooks.h"

#include <QApplication>
#include <QWidget>

namespace leafrun {

namespace {

WindowRef refOf(QWidget* widget) {
    return reinterpret_cast<WindowRef>(widget);
}

// The live top-level window a reference stands for; null when it is gone.
QWidget* windowOf(WindowRef ref) {
    if (ref == 0) {
        return nullptr;
    }
    // Only pointer values are compared, so a reference to a window destroyed in the meantime is
    // not dereferenced.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (refOf(widget) == ref) {
            return widget;
        }
    }
    return nullptr;
}

} // namespace

WindowHooks qtWindowHooks() {
    WindowHooks hooks;
    hooks.disableTopLevelWindows = [] {
        std::vector<WindowRef> disabled;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isWindow() && widget->isVisible() && widget->isEnabled()) {
                widget->setEnabled(false);
                disabled.push_back(refOf(widget));
            }
        }
        return disabled;
    };
    hooks.enableWindows = [](const std::vector<WindowRef>& windows) {
        for (WindowRef ref : windows) {
            if (QWidget* widget = windowOf(ref)) {
                widget->setEnabled(true);
            }
        }
    };
    // With no active window the reference is 0, and activating that later does nothing.
    hooks.activeWindow = [] { return refOf(QApplication::activeWindow()); };
    hooks.activateWindow = [](WindowRef ref) {
        if (QWidget* widget = windowOf(ref)) {
            widget->activateWindow();
        }
    };
    return hooks;
}

ScopedQtWindowHooks::ScopedQtWindowHooks() : m_previous(setWindowHooks(qtWindowHooks())) {}

ScopedQtWindowHooks::~ScopedQtWindowHooks() {
    setWindowHooks(std::move(m_previous));
}

} // namespace leafrun
