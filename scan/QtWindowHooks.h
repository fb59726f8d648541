#pragma once
// The TWAIN layer's window hooks for a Qt Widgets application: while a source
// is enabled every visible, enabled top-level window is disabled, and enabled
// again when the source is disabled (also after a failure). Hidden windows
// are left alone, so a source's own dialog created later stays usable.

#include "scan/twain/IETW.h"

namespace leafrun {

// The hooks themselves (tests install them on their own).
WindowHooks qtWindowHooks();

// Installs qtWindowHooks() for its lifetime and puts the previous hooks back
// afterwards. The program holds one from start-up to the end.
class ScopedQtWindowHooks {
public:
    ScopedQtWindowHooks();
    ~ScopedQtWindowHooks();
    ScopedQtWindowHooks(const ScopedQtWindowHooks&) = delete;
    ScopedQtWindowHooks& operator=(const ScopedQtWindowHooks&) = delete;

private:
    WindowHooks m_previous;
};

} // namespace leafrun
