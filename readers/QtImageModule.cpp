// Qt's image readers for a program that does not link Qt: ICO/CUR,
// PBM/PGM/PPM and WBMP pages are read by the module leafrun-qt-images,
// loaded the first time such a file is read, so that a job without one
// loads no Qt library. The module lies beside the program in the build and
// in the program folder (LEAFRUN_QT_IMAGES_DIR, relative to the program's
// own folder) once installed.

#include "readers/ImageDecoders.h"

#include "imaging/ProgramModule.h"

#include <mutex>
#include <string>

namespace leafrun {

namespace {

using Entry = ImageFileReader::Decoder* (*)(const ImageBytes* file, int kind,
                                            const ImageReadLimits* limits);

struct Module {
    Entry entry = nullptr;
    std::string problem;
};

const Module& module() {
    static Module m;
    static std::once_flag once;
    std::call_once(once, [] {
        const ModuleSymbol found = loadProgramModule("leafrun-qt-images.so", LEAFRUN_QT_IMAGES_DIR,
                                                     "leafrun_make_qt_image_decoder");
        m.entry = reinterpret_cast<Entry>(found.address);
        m.problem = found.problem;
    });
    return m;
}

} // namespace

DecoderPtr makeQtDecoder(const ImageBytes& file, ImageFileKind kind,
                         const ImageReadLimits& limits) {
    if (kind == ImageFileKind::Bmp)
        return makeBmpDecoder(file, limits);
    const Module& m = module();
    if (!m.entry)
        failRead(file, std::string("the image readers for ") + imageFileKindName(kind) +
                           " files cannot be loaded (" + m.problem + ")");
    return DecoderPtr(m.entry(&file, int(kind), &limits));
}

} // namespace leafrun
