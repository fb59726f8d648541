/*
 * Holds one path for the whole process; each set replaces the last.
 */
#include "platform/htmlhelp/HelpFile.h"

namespace leafrun {

namespace {
QString g_helpFile;
}

QString applicationHelpFile() {
    return g_helpFile;
}

void setApplicationHelpFile(const QString& path) {
    g_helpFile = path;
}

} // namespace leafrun
