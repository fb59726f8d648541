#include "support/WinXP.h"

#include <QWidget>

#include <stdexcept>

namespace {

QObject* checkedOwner(QObject* owner) {
    auto* window = qobject_cast<QWidget*>(owner);
    if (!window || !window->isWindow())
        throw std::runtime_error("Control parent must be a form!");
    if (owner->findChild<TWinXP*>(QString(), Qt::FindDirectChildrenOnly))
        throw std::runtime_error("Only one instance of TWinXP allowed on form");
    return owner;
}

} // namespace

// The checks run before the QObject base takes its parent, so a refused
// component never appears among the owner's children.
TWinXP::TWinXP(QObject* owner) : QObject(checkedOwner(owner)) {}

TWinXP::~TWinXP() = default;
