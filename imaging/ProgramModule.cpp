/*
 * Finds a shared object beside the running executable or in a folder relative to it, opens it with
 * dlopen and resolves one symbol.
 */
#include "imaging/ProgramModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace leafrun {

namespace {

std::string programFolder() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    const std::string self(path, std::size_t(n));
    // Keeps the trailing slash, so /opt/x/tool gives /opt/x/ and a file name can be appended
    // directly.
    return self.substr(0, self.rfind('/') + 1);
}

} // namespace

ModuleSymbol loadProgramModule(const std::string& fileName, const std::string& installedFolder,
                               const char* symbol) {
    ModuleSymbol found;
    const std::string folder = programFolder();
    for (const std::string& name : {folder + fileName, folder + installedFolder + "/" + fileName}) {
        void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            // The first open failure is the one reported; a later one does not replace it.
            if (found.problem.empty())
                found.problem = ::dlerror();
            continue;
        }
        found.address = ::dlsym(handle, symbol);
        if (found.address)
            return found;
        found.problem = name + " has no " + symbol;
    }
    return found;
}

} // namespace leafrun
