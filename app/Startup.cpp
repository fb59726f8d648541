/*
 * Builds the application's windows in one fixed order and takes them down in reverse.
 */
#include "app/Startup.h"

#include "app/fPDFproperties.h"
#include "app/uMain.h"
#include "i18n/fLocalize.h"
#include "scan/QtWindowHooks.h"
#include "scan/fOptions.h"
#include "scan/fscanparm.h"
#include "support/fCheckUpgrade.h"
#include "viewer/fView.h"
#include "widgets/ButtonAccessible.h"

namespace leafrun {

StartupWindows::StartupWindows() {
    installButtonAccessibility();
    m_windowHooks = std::make_unique<ScopedQtWindowHooks>();
    m_main = std::make_unique<TfrmMain>();
    m_view = std::make_unique<TfrmView>();
    m_scanParms = std::make_unique<TfrmScanParms>();
    m_optionsPdf = std::make_unique<TfrmOptionsPDF>();
    m_upgradeChecker = std::make_unique<TfrmUpgradeChecker>();
    m_localize = std::make_unique<TfrmLocalize>();
    m_options = std::make_unique<TfrmOptions>();
}

StartupWindows::~StartupWindows() {
    // Mirrors the constructor, so a new window needs its place in both. When a constructor throws,
    // this body does not run and the members go in reverse order of declaration, which therefore
    // has to match.
    m_options.reset();
    m_localize.reset();
    m_upgradeChecker.reset();
    m_optionsPdf.reset();
    m_scanParms.reset();
    m_view.reset();
    m_main.reset();
    m_windowHooks.reset();
}

} // namespace leafrun
