// Qt's image readers for a program that does not link Qt: ICO/CUR,
// PBM/PGM/PPM and WBMP pages are read by the module leafrun-qt-images,
// loaded the first time such a file is read, so that a job without one
// loads no Qt library. The module lies beside the program in the build and
// in the program folder (LEAFRUN_QT_IMAGES_DIR, relative to the program's
// own folder) once installed.

#include "readers/ImageDecoders.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <mutex>
#include <string>

namespace leafrun {

namespace {

using Entry = ImageFileReader::Decoder* (*)(const ImageBytes* file, int kind,
                                            const ImageReadLimits* limits);

std::string programFolder() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    const std::string self(path, std::size_t(n));
    return self.substr(0, self.rfind('/') + 1);
}

struct Module {
    Entry entry = nullptr;
    std::string problem;
};

const Module& module() {
    static Module m;
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string folder = programFolder();
        for (const std::string& name : {folder + "leafrun-qt-images.so",
                                        folder + LEAFRUN_QT_IMAGES_DIR "/leafrun-qt-images.so"}) {
            void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                if (m.problem.empty())
                    m.problem = ::dlerror();
                continue;
            }
            m.entry = reinterpret_cast<Entry>(::dlsym(handle, "leafrun_make_qt_image_decoder"));
            if (m.entry)
                return;
            m.problem = name + " has no decoder";
        }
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
