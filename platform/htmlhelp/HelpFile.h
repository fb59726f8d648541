#pragma once

#include <QString>

namespace leafrun {

// The application's help file: the main window sets it at start-up to
// "leafrun.chm" in the program's folder; the help integration opens it.
// Empty until set.
QString applicationHelpFile();
void setApplicationHelpFile(const QString& path);

} // namespace leafrun
