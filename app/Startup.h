#pragma once

#include <memory>

class TfrmMain;
class TfrmView;
class TfrmScanParms;
class TfrmOptionsPDF;
class TfrmUpgradeChecker;
class TfrmLocalize;
class TfrmOptions;

namespace leafrun {

class ScopedQtWindowHooks;

// The program's windows, created in start-up order: the main window (which
// creates the settings store), then the dialogs, hidden, in a fixed order;
// the language dialog creates the localizer. Destroyed in the opposite order,
// the main window last. While they exist a TWAIN source that is enabled
// disables the visible windows (ScopedQtWindowHooks). Needs a
// QApplication. Creation failures throw.
class StartupWindows {
public:
    StartupWindows();
    ~StartupWindows();
    StartupWindows(const StartupWindows&) = delete;
    StartupWindows& operator=(const StartupWindows&) = delete;

    TfrmMain& mainWindow() { return *m_main; }

private:
    std::unique_ptr<ScopedQtWindowHooks> m_windowHooks;
    std::unique_ptr<TfrmMain> m_main;
    std::unique_ptr<TfrmView> m_view;
    std::unique_ptr<TfrmScanParms> m_scanParms;
    std::unique_ptr<TfrmOptionsPDF> m_optionsPdf;
    std::unique_ptr<TfrmUpgradeChecker> m_upgradeChecker;
    std::unique_ptr<TfrmLocalize> m_localize;
    std::unique_ptr<TfrmOptions> m_options;
};

} // namespace leafrun
