// Straightening for leafrun-convert without linking Leptonica and Tesseract
// (and the libraries they load): the module leafrun-straighten is loaded
// the first time a page is straightened, from beside the program (a build)
// or from the program folder (LEAFRUN_TOOL_MODULES_DIR, relative to the
// program's own folder) once installed.

#include "imaging/straighten/Straighten.h"

#include "imaging/ProgramModule.h"

#include <mutex>
#include <new>
#include <string>

namespace leafrun {

namespace {

using Entry = int (*)(TIEBitmap* page, std::int32_t* dpiX, std::int32_t* dpiY,
                      const StraightenChoice* choice, char* problem, std::size_t problemSize);

struct Module {
    Entry entry = nullptr;
    std::string problem;
};

const Module& module() {
    static Module m;
    static std::once_flag once;
    std::call_once(once, [] {
        const ModuleSymbol found = loadProgramModule(
            "leafrun-straighten.so", LEAFRUN_TOOL_MODULES_DIR, "leafrun_straighten_bitmap");
        m.entry = reinterpret_cast<Entry>(found.address);
        m.problem = found.problem;
    });
    return m;
}

} // namespace

bool straightenBitmap(TIEBitmap& page, std::int32_t& dpiX, std::int32_t& dpiY,
                      const StraightenChoice& choice) {
    if (!choice.any())
        return false;
    const Module& m = module();
    if (!m.entry)
        throw std::runtime_error("straightening cannot be loaded (" + m.problem + ")");
    char problem[512] = "";
    switch (m.entry(&page, &dpiX, &dpiY, &choice, problem, sizeof problem)) {
    case 1:
        return true;
    case 0:
        return false;
    case -1:
        throw OrientationUnavailable(problem);
    case -3:
        throw std::bad_alloc();
    default:
        throw std::runtime_error(problem);
    }
}

} // namespace leafrun
