#pragma once
// An output file written under a temporary name in its own folder and
// renamed into place only when it is complete, so a failed or interrupted
// run never leaves a half-written file under the real name.

#include <string>

namespace leafrun {

class AtomicOutput {
public:
    // Reserves a temporary file beside `finalName`. Throws std::runtime_error
    // (with the system's reason) when the folder does not take new files.
    explicit AtomicOutput(std::string finalName);
    // Removes the temporary file unless commit() succeeded.
    ~AtomicOutput();
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    // The name to write to.
    const std::string& tempName() const { return m_tempName; }
    // Gives the file the usual permissions (0666 less the umask) and renames
    // it to the final name, replacing an existing file. Throws
    // std::runtime_error on failure.
    void commit();

    // Removes the temporary file of the output in progress; safe to call from
    // a signal handler.
    static void removePendingFromSignal();

private:
    std::string m_finalName;
    std::string m_tempName;
    bool m_committed = false;
};

} // namespace leafrun
