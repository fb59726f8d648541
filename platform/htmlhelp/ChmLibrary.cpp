/*
 * Loads chmlib with dlopen and reads objects from help files through the four functions looked up
 * in it. load() must succeed before ChmFile::open can give a file, and the files must be gone
 * before unload(). The library handle and the function table are process-wide and have no lock.
 */
#include "platform/htmlhelp/ChmLibrary.h"

#include "platform/htmlhelp/ChmParsers.h"

#include <QFile>

#include <chm_lib.h>
#include <dlfcn.h>

namespace leafrun {

namespace {

// The types are taken from the declarations in chm_lib.h, so the calls are checked by the compiler
// although nothing is linked.
struct Entry {
    decltype(&chm_open) open = nullptr;
    decltype(&chm_close) close = nullptr;
    decltype(&chm_resolve_object) resolve = nullptr;
    decltype(&chm_retrieve_object) retrieve = nullptr;
};

void* g_library = nullptr;
Entry g_entry;
QString g_name;
// Kept apart from g_name so that an empty name, once set, is not mistaken for no name.
bool g_nameSet = false;

template <class F> bool lookUp(F& target, const char* name) {
    target = reinterpret_cast<F>(::dlsym(g_library, name));
    return target != nullptr;
}

} // namespace

QString ChmLibrary::defaultLibraryName() {
    const QString overridden = qEnvironmentVariable("LEAFRUN_CHM_LIBRARY");
    return overridden.isEmpty() ? QStringLiteral("libchm.so.1") : overridden;
}

QString ChmLibrary::libraryName() {
    return g_nameSet ? g_name : defaultLibraryName();
}

// Does not touch a library that is already loaded; the name counts from the next load() after
// unload().
void ChmLibrary::setLibraryName(const QString& name) {
    g_name = name;
    g_nameSet = true;
}

QString ChmLibrary::load() {
    if (g_library != nullptr)
        return QString();
    const QByteArray name = QFile::encodeName(libraryName());
    // RTLD_NOW makes unresolved symbols fail here, where the reason can be returned, and not at a
    // later call.
    g_library = ::dlopen(name.constData(), RTLD_NOW | RTLD_LOCAL);
    if (g_library == nullptr)
        return QString::fromLocal8Bit(::dlerror());
    // Filled locally and copied to g_entry once all four functions are found, so a partial table
    // is not published.
    Entry entry;
    const char* missing = nullptr;
    if (!lookUp(entry.open, "chm_open"))
        missing = "chm_open";
    else if (!lookUp(entry.close, "chm_close"))
        missing = "chm_close";
    else if (!lookUp(entry.resolve, "chm_resolve_object"))
        missing = "chm_resolve_object";
    else if (!lookUp(entry.retrieve, "chm_retrieve_object"))
        missing = "chm_retrieve_object";
    if (missing != nullptr) {
        ::dlclose(g_library);
        g_library = nullptr;
        return QStringLiteral("%1 has no %2").arg(libraryName(), QLatin1String(missing));
    }
    g_entry = entry;
    return QString();
}

bool ChmLibrary::loaded() {
    return g_library != nullptr;
}

void ChmLibrary::unload() {
    if (g_library == nullptr)
        return;
    g_entry = Entry{};
    ::dlclose(g_library);
    g_library = nullptr;
}

std::unique_ptr<ChmFile> ChmFile::open(const QString& path) {
    if (!ChmLibrary::loaded())
        return nullptr;
    const QByteArray name = QFile::encodeName(path);
    chmFile* handle = g_entry.open(name.constData());
    if (handle == nullptr)
        return nullptr;
    return std::unique_ptr<ChmFile>(new ChmFile(handle));
}

ChmFile::~ChmFile() {
    // After unload() the function pointer is null and must not be called.
    if (ChmLibrary::loaded())
        g_entry.close(static_cast<chmFile*>(m_handle));
}

bool ChmFile::contains(const QString& path) const {
    chmUnitInfo unit{};
    const QByteArray name = path.toUtf8();
    return g_entry.resolve(static_cast<chmFile*>(m_handle), name.constData(), &unit) ==
           CHM_RESOLVE_SUCCESS;
}

std::optional<QByteArray> ChmFile::read(const QString& path) const {
    chmUnitInfo unit{};
    const QByteArray name = path.toUtf8();
    if (name.size() > CHM_MAX_PATHLEN)
        return std::nullopt;
    auto* handle = static_cast<chmFile*>(m_handle);
    if (g_entry.resolve(handle, name.constData(), &unit) != CHM_RESOLVE_SUCCESS)
        return std::nullopt;
    // The length comes from the help file, so it is checked before memory of that size is
    // allocated.
    if (unit.length > static_cast<LONGUINT64>(kMaxChmObjectBytes))
        return std::nullopt;
    QByteArray bytes(static_cast<qsizetype>(unit.length), Qt::Uninitialized);
    // An object of length 0 exists and gives an empty array, unlike a missing one, which gives
    // nullopt.
    if (bytes.isEmpty())
        return bytes;
    const LONGINT64 got =
        g_entry.retrieve(handle, &unit, reinterpret_cast<unsigned char*>(bytes.data()), 0,
                         static_cast<LONGINT64>(unit.length));
    if (got < 0)
        return std::nullopt;
    // After a short read only the bytes received are kept, as the rest of the buffer was never
    // initialised.
    bytes.truncate(static_cast<qsizetype>(got));
    return bytes;
}

} // namespace leafrun
