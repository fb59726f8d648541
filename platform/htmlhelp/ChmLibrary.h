#pragma once

// chmlib, the reader of compiled HTML help files, loaded at run time: the
// program starts without it and then has no help. One per process.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace leafrun {

class ChmLibrary {
public:
    // "libchm.so.1", or LEAFRUN_CHM_LIBRARY when that is set.
    static QString defaultLibraryName();
    // The name the next load() uses; starts as defaultLibraryName().
    static QString libraryName();
    static void setLibraryName(const QString& name);

    // Loads the library and looks up its entry points. Empty on success,
    // else why not (and nothing stays loaded). Loading twice is harmless.
    static QString load();
    static bool loaded();
    // Unloads it; every ChmFile must be gone by then.
    static void unload();
};

// One open help file. Needs a loaded ChmLibrary for its whole life.
class ChmFile {
public:
    // Nothing when the library is not loaded or the file is no CHM.
    static std::unique_ptr<ChmFile> open(const QString& path);
    ~ChmFile();
    ChmFile(const ChmFile&) = delete;
    ChmFile& operator=(const ChmFile&) = delete;

    // The object at `path` ("/toc.hhc"), at most kMaxChmObjectBytes of it;
    // nothing when it is not in the file or larger than the cap.
    std::optional<QByteArray> read(const QString& path) const;
    bool contains(const QString& path) const;

private:
    explicit ChmFile(void* handle) : m_handle(handle) {}
    void* m_handle;
};

} // namespace leafrun
