#pragma once
// Modules of the program itself (shared objects such as leafrun-ocr.so),
// which a tool loads only for a job that needs them, so that other jobs load
// none of their libraries. Plain C++ and POSIX.

#include <string>

namespace leafrun {

struct ModuleSymbol {
    void* address = nullptr; // null when the module or the symbol is missing
    std::string problem;     // then, why
};

// Looks `fileName` up beside the running program (a build), then in
// `installedFolder` relative to the program's folder (an installation),
// loads the first that opens and returns its `symbol`. The module stays
// loaded for the life of the process.
ModuleSymbol loadProgramModule(const std::string& fileName, const std::string& installedFolder,
                               const char* symbol);

} // namespace leafrun
