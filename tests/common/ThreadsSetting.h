/*
 * Holds a thread count in the process environment for as long as an object lives.
 */
#pragma once
// Sets LEAFRUN_THREADS for one scope.

#include <cstdlib>
#include <string>

namespace leafrun::testing {

class ThreadsSetting {
public:
    explicit ThreadsSetting(int n) { ::setenv("LEAFRUN_THREADS", std::to_string(n).c_str(), 1); }
    // Leaves the variable unset, whatever it held before the constructor overwrote it.
    ~ThreadsSetting() { ::unsetenv("LEAFRUN_THREADS"); }
    ThreadsSetting(const ThreadsSetting&) = delete;
    ThreadsSetting& operator=(const ThreadsSetting&) = delete;
};

} // namespace leafrun::testing
