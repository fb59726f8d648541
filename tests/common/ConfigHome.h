#pragma once
// A private XDG_CONFIG_HOME for one test, so the settings file is
// <folder>/leafrun/registry.txt. The variable goes back to what it was when
// the object goes, also after a test changed it itself.

#include "tests/common/ScopedEnv.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace leafrun::testing {

class ConfigHome {
public:
    ConfigHome() { m_env.set("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()).toStdString()); }

    bool isValid() const { return m_dir.isValid(); }
    QString folder() const { return m_dir.path(); }
    QString registryFile() const { return m_dir.path() + QStringLiteral("/leafrun/registry.txt"); }

private:
    QTemporaryDir m_dir;
    ScopedEnv m_env;
};

} // namespace leafrun::testing
