#pragma once
// leafrun-convert run as a program from the tests of this folder.

#include "tests/common/OutputCheck.h"
#include "tests/common/TempDir.h"

#include <string>

namespace leafrun::testing {

// The program the build made.
inline const std::string kConvertTool = std::string(LEAFRUN_BIN_DIR) + "/leafrun-convert";

// Runs the program in `dir` with the shell words `args` and no input;
// `before` goes in front of its name (a variable setting, a `timeout`).
inline CommandResult convert(const std::string& args, const TempDir& dir,
                             const std::string& before = {}) {
    return run("cd " + quoted(dir.path().string()) + " && " + before + quoted(kConvertTool) + " " +
               args + " </dev/null");
}

} // namespace leafrun::testing
