#pragma once
// The fixture of the tests that drive the program's real main window: the
// windows made by the program's start-up, a private folder per test with
// config/ (XDG_CONFIG_HOME) and tmp/ (TMPDIR), and WindowFixture's checks
// once the windows are gone. What a test needs beyond that it asks for in
// its SetUp: more variables (setEnv, unsetEnv), more folders (makeFolders),
// a current folder (enterFolder), a page to start on (openPage). The
// variables and the current folder are put back after the test.

#include "app/Startup.h"
#include "app/uMain.h"
#include "tests/common/ScopedEnv.h"
#include "tests/common/WindowFixture.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

class tVuzAruv;

namespace leafrun {
class ThumbnailGrid;
}

namespace leafrun::testing {

class MainWindowFixture : public WindowFixture {
protected:
    void SetUp() override;
    // Destroys the windows first; a test with more to close does that in
    // its own TearDown and then calls this one.
    void TearDown() override;

    // The program's start-up: makes the windows, shows the main window and
    // lets its first activation happen.
    TfrmMain& start();
    // Shows wizard page `index` (0 welcome to 3 output) without the buttons.
    void openPage(int index);

    void setEnv(const char* name, const QByteArray& value);
    void unsetEnv(const char* name);
    // Folders below the test's private folder.
    void makeFolders(std::initializer_list<const char*> names);
    // Makes a folder of the private folder the current one.
    void enterFolder(const char* name);

    // A name below the test's private folder ("config/x", "tmp", "out.tif").
    QString filePath(const QString& name) const;
    std::string path(const std::string& name) const;
    // The settings file the program uses.
    QString registryFile() const;

    // A control of the main window by object name; a missing one fails the
    // test (and gives null).
    template <class T> T* find(const char* name) {
        T* object = frmMain->findChild<T*>(QLatin1String(name));
        EXPECT_NE(object, nullptr) << name;
        return object;
    }
    // Clicks a button that must be visible and enabled, and waits for a
    // source listing it started.
    void click(const char* name);
    // Picks an entry of a combo box as the user does.
    void choose(const char* box, int index);
    // The wizard page shown, by object name and by index.
    QString page();
    int currentPage();
    tVuzAruv& engine();
    ThumbnailGrid& grid();

    std::unique_ptr<StartupWindows> m_windows;

private:
    QTemporaryDir m_root;
    ScopedEnv m_env;
    QString m_oldCurrent;
};

} // namespace leafrun::testing
