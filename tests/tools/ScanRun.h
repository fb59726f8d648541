#pragma once
// leafrun-scan run as a program, with our source manager and a private
// environment: the virtual source's script and log, an empty or private SANE
// configuration, and private temporary and settings folders.

#include "tests/common/OutputCheck.h"
#include "tests/common/TempDir.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace leafrun::testing {

inline const std::string kScanTool = std::string(LEAFRUN_BIN_DIR) + "/leafrun-scan";

class ScanToolRunner {
public:
    ScanToolRunner() {
        for (const char* folder : {"no-sources", "sane", "tmp", "config"})
            std::filesystem::create_directory(dir.path() / folder);
        // No SANE backend at all unless a test configures one.
        std::ofstream(dir.file("sane/dll.conf")) << "";
    }

    // The virtual source plays this script (JSON).
    void useScript(const std::string& json) {
        std::ofstream(dir.file("script.json")) << json;
        m_script = true;
    }
    // SANE's test device (and no virtual source): these test.conf lines.
    void useSaneTest(const std::string& testConf) {
        std::ofstream(dir.file("sane/dll.conf")) << "test\n";
        std::ofstream(dir.file("sane/test.conf")) << "number_of_devices 1\n" << testConf;
    }
    // The fake backend of the SANE tests, misbehaving as mode says; a
    // device silent for half a second counts as gone.
    // extraEnv: more variable settings for the fake ("NAME=value ").
    void useFakeSane(const std::string& mode, const std::string& extraEnv = {}) {
        std::ofstream(dir.file("sane/dll.conf")) << "lrfake\n";
        m_extra = "LD_LIBRARY_PATH=" + quoted(LEAFRUN_FAKE_SANE_DIR) +
                  " LEAFRUN_FAKE_SANE=" + quoted(mode) + " LEAFRUN_SANE_TIMEOUT_MS=500 " + extraEnv;
    }

    // Runs the tool in the folder with the shell words `args`.
    CommandResult scan(const std::string& args) const { return run(command(args)); }

    // The shell command scan() runs; with exec, the shell becomes the tool
    // (so that $! of a backgrounded command is the tool's process).
    std::string command(const std::string& args, bool exec = false) const {
        std::string env = m_script ? "env " : "env -u LEAFRUN_TWAIN_VIRTUAL_SCRIPT ";
        env += "LEAFRUN_TWAIN_DS_DIRS=" + quoted(dir.file("no-sources")) +
               " SANE_CONFIG_DIR=" + quoted(dir.file("sane")) +
               " TMPDIR=" + quoted(dir.file("tmp")) +
               " XDG_CONFIG_HOME=" + quoted(dir.file("config")) +
               " LEAFRUN_TWAIN_VIRTUAL_LOG=" + quoted(dir.file("triplets.log")) + " ";
        if (m_script)
            env += "LEAFRUN_TWAIN_VIRTUAL_SCRIPT=" + quoted(dir.file("script.json")) + " ";
        return "cd " + quoted(dir.path().string()) + " && " + (exec ? "exec " : "") + env +
               m_extra + quoted(kScanTool) + " " + args + " </dev/null";
    }

    // Files the run left in the temporary folder (page files must go).
    int temporaryFiles() const {
        int n = 0;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::directory_iterator(dir.path() / "tmp"))
            ++n;
        return n;
    }

    TempDir dir;

private:
    bool m_script = false;
    std::string m_extra;
};

} // namespace leafrun::testing
