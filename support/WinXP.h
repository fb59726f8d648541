#pragma once

#include <QObject>

// Theme component of a window. Qt draws every control in the platform's
// style already; what is left is the placement rule: the owner must be a
// window, and a window holds at most one of these.
class TWinXP : public QObject {
    Q_OBJECT

public:
    // Becomes a child of owner. Throws std::runtime_error "Control parent
    // must be a form!" when owner is not a window, and "Only one instance of
    // TWinXP allowed on form" when owner already has one; nothing is attached
    // to owner then.
    explicit TWinXP(QObject* owner);
    ~TWinXP() override;
};
