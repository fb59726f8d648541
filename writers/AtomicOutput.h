#pragma once
// An output file that appears under its real name only when it is complete.
// Plain C++ and POSIX.
//
// The bytes go to a temporary file in the target's own folder: where the
// file system allows it an unnamed one (O_TMPFILE, nothing to see or leave
// behind), else a named one ".leafrun-tmp-<pid>-XXXXXX" with mode 0600.
// commit() checks every write, flushes the data to disk, gives the file its
// mode, puts it in place with one rename (an existing file is replaced
// whole) and flushes the folder. Until then the old file is untouched; a
// failure, an exception or a crash leaves it as it was.
//
// Mode: a replaced file keeps its mode, a new one gets 0666 less the umask.
// A symbolic link as target is followed: the file it points to is replaced
// and the link stays. The null device is written directly; a pipe, a FIFO,
// a socket or another character device is refused (checkOutputTarget).

#include <cstdio>
#include <stdexcept>
#include <string>

namespace leafrun {

// A file that could not be written. what() reads "cannot write 'NAME':
// REASON"; reason() is the system's text ("No space left on device").
class OutputError : public std::runtime_error {
public:
    OutputError(const std::string& fileName, const std::string& reason);
    const std::string& fileName() const { return m_fileName; }
    const std::string& reason() const { return m_reason; }

private:
    std::string m_fileName;
    std::string m_reason;
};

// Throws OutputError when `name` (links followed) exists and cannot take an
// output the way a regular file does: a pipe or FIFO, a socket, a character
// device other than the null device, a folder. Nothing is opened, so a FIFO
// without a reader cannot block. A name that does not exist passes.
void checkOutputTarget(const std::string& name);

// True when `name` (links followed) is an existing regular file that is
// write-protected: no write permission in its mode at all (so also for
// root), or none for this user. Replacing it needs the user's consent.
bool isReadOnlyFile(const std::string& name);

class AtomicOutput {
public:
    // Opens the temporary file beside `finalName` (a relative name is taken
    // from the working folder). Throws OutputError when checkOutputTarget
    // refuses the name or the folder does not take new files. Removes
    // temporaries that earlier runs killed on the spot left in that folder
    // (named ones whose process is gone).
    explicit AtomicOutput(std::string finalName);
    // Discards the temporary file unless commit() succeeded.
    ~AtomicOutput();
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    // The open file to write to, readable and seekable ("w+b"); owned here.
    // Closed by commit() and discard().
    std::FILE* file() const { return m_file; }
    // The folder the output goes to ("" for the working folder), for spool
    // files that belong on the same file system.
    const std::string& folder() const { return m_folder; }
    const std::string& finalName() const { return m_finalName; }

    // The system's reason for the first write that failed, empty when none
    // did (or the failure was no system error).
    std::string writeFailure() const;

    // Puts the file in place as described above. Throws OutputError (with
    // the system's reason); the temporary is gone and the target untouched
    // then.
    void commit();
    // Drops the output; the target stays as it was.
    void discard() noexcept;

    // Removes the named temporary of the output in progress, if any; safe
    // to call from a signal handler.
    static void removePendingFromSignal();

    // Low-level state shared with the file's write hook (not for callers).
    struct Sink {
        int fd = -1;
        int firstErrno = 0;
    };

private:
    void openTemporary();

    std::string m_finalName;  // as given
    std::string m_targetName; // the file really written (links followed)
    std::string m_folder;     // folder of m_targetName with a trailing '/', or ""
    std::string m_tempName;   // named temporary; empty for an unnamed one
    bool m_direct = false;    // null or block device: written in place
    Sink m_sink;
    std::FILE* m_file = nullptr;
    bool m_done = false;
};

} // namespace leafrun
