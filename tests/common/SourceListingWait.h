// Page 2 of the main window lists its sources off the window's thread;
// steps after a Next see the list filled once this returns.
#ifndef LEAFRUN_TESTS_COMMON_SOURCELISTINGWAIT_H
#define LEAFRUN_TESTS_COMMON_SOURCELISTINGWAIT_H

#include "app/uMain.h"

#include <QTest>

namespace leafrun::testing {

// False when the listing did not end within ms.
[[nodiscard]] inline bool waitForSourceListing(int ms = 60000) {
    return QTest::qWaitFor([] { return !frmMain || !frmMain->ListingSources(); }, ms);
}

} // namespace leafrun::testing

#endif // LEAFRUN_TESTS_COMMON_SOURCELISTINGWAIT_H
