#pragma once

#include "widgets/ErrorGuard.h"

// The one application object of this test program; it is a guarded one so
// the event-delivery safety net can be tested too.
inline void ensureTestApp() {
    static int argc = 1;
    static char name[] = "leafrun_widgets_tests";
    static char* argv[] = {name, nullptr};
    if (!qApp)
        new leafrun::GuardedApplication(argc, argv);
}
