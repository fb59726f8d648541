#pragma once

#include <QApplication>
#include <QCursor>

namespace leafrun {

// The application-wide busy cursor for the lifetime of this object; the
// cursor that was in force before comes back when it ends, also when an
// exception leaves the scope. Nests.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace leafrun
