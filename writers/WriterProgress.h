#pragma once
// Progress record handed to the writers.

#include <functional>

namespace leafrun {

// A progress receiver (may be empty) and the abort flag. Writers call
// onProgress with a percentage; a receiver (or the writer itself, on a short
// write) sets aborting to ask the writer to stop.
struct WriterProgress {
    std::function<void(int percent)> onProgress;
    bool aborting = false;
    // Set by whole-document saves to the page (from 0) that failed or was
    // aborted while it was written; -1 when none did.
    int FailedPage = -1;

    void report(int percent) const {
        if (onProgress)
            onProgress(percent);
    }
};

} // namespace leafrun
