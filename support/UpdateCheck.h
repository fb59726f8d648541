#pragma once

// The update check: asks the maker's server which build is the newest and
// tells the user when it is newer than this one.
//
// The server answers GET /ver.txt over plain HTTP with a version file (see
// VersionFile.h). The answer only chooses which message shows; the download
// page the dialog links to is fixed in the program and opened over HTTPS.

#include <QString>

#include <cstdint>

class QWidget;

namespace leafrun {

struct UpdateServer {
    QString host;
    std::uint16_t port = 80;
};

// The built-in server on port 80, or LEAFRUN_UPDATE_SERVER ("host:port",
// "[v6]:port" or "host") when that is set. Read at each check.
UpdateServer updateServer();

// Host and path of the download page, without a scheme.
QString downloadLocation();

// How long one whole exchange (name lookup, connection, body) may take, in
// milliseconds; 5000 unless a test shortens it.
int updateCheckDeadline();
void setUpdateCheckDeadline(int milliseconds);

// A body longer than this is no version file.
inline constexpr int kMaxVersionFileBytes = 64 * 1024;

struct UpdateAnswer {
    enum class Kind { Failed, UpToDate, Newer };
    Kind kind = Kind::Failed;
    QString versionName; // item 2 (Newer only)
    QString buildText;   // item 1 exactly as received (Newer only)
};

// Asks `server` and waits for the answer in a local event loop (windows
// keep painting), at most `deadlineMs`. Every failure (lookup, connection,
// deadline, a status other than 200, a redirect, an oversized or malformed
// body) gives Kind::Failed. The wait also ends, as a failure, when `owner`'s
// window is closed or the application quits meanwhile; the request is then
// aborted. Does not throw.
UpdateAnswer fetchUpdateAnswer(const UpdateServer& server, int deadlineMs, QWidget* owner);

// The update button's whole action: busy cursor and `trigger` disabled while
// it runs; then the upgrade dialog (newer build) or NoUpdateAvailable (none
// newer), both after the cursor is back; nothing at all on a failure.
void runUpdateCheck(QWidget* owner, QWidget* trigger);

} // namespace leafrun
