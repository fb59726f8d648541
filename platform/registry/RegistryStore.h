#pragma once

// A typed, persistent key/value store that takes the place of the Windows
// registry. It keeps the registry's shape: a root (only HKEY_CURRENT_USER
// exists here), a hierarchy of keys separated by backslashes, named values in
// each key, and the value kinds DWORD, SZ, EXPAND_SZ and BINARY. Key and value
// names are compared without regard to letter case; the spelling first
// written is the one kept.
//
// Everything lives in ONE human-readable UTF-8 text file, by default
// $XDG_CONFIG_HOME/leafrun/registry.txt (else ~/.config/leafrun/registry.txt):
//
//     # comment lines start with '#' or ';'
//     [HKEY_CURRENT_USER\Software\Quillane\Leafrun\1.8\Scan]
//     "ScanType"=dword:1
//     "Filename"=sz:"C:\\scans\\letter \"A\"\nsecond line"
//     "Path"=expand_sz:"%HOME%/x"
//     "DPI"=binary:00 00 00 00 00 c0 72 40
//
// A DWORD is written as an unsigned decimal number (a negative decimal is
// accepted on reading, for hand edits). Texts are quoted; inside the quotes
// '\\', '\"', '\n', '\r', '\t' and '\uXXXX' (any other control character or a
// lone UTF-16 surrogate) are escapes, everything else is literal UTF-8, so any
// QString round-trips. A key header with no values below it is a key that
// exists and is empty; a key exists as well when a key below it exists.
//
// The file is read once and its contents kept for as long as any store on it
// exists in the process; every store on the same file shares them, so they
// always agree, and our own writes are seen by every later read. A change
// made to the file from outside while the stores live (a hand edit, another
// process) is not seen by reads; it shows in the next run, when the file is
// read again. Reads never create the file or its folder. Every write changes
// one value and rewrites the whole file atomically (temporary file in the
// same folder, then rename), under a lock file; when the file changed since
// we last read or wrote it, the write reads it again first, so two processes
// do not lose each other's writes.
//
// A file that cannot be read or parsed reads as empty (everything misses). A
// write refuses to replace such a file and raises RegistryError naming it, so
// a user's settings are never silently thrown away.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

namespace leafrun {

// Raised by every failed write. what() is UTF-8 and names the value (its name
// and its section, the last key of its path), the settings file and why.
// The registry layer and the settings store only raise it; the application's
// general error guard around each handler catches it and shows it.
class RegistryError : public std::runtime_error {
public:
    explicit RegistryError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

enum class RegistryRoot { CurrentUser };

enum class RegistryValueKind { Dword, Sz, ExpandSz, Binary };

// One stored value. Only the member that matches `kind` is meaningful.
struct RegistryValue {
    RegistryValueKind kind = RegistryValueKind::Dword;
    std::uint32_t dword = 0;
    QString text;      // Sz, ExpandSz (never expanded)
    QByteArray binary; // Binary

    static RegistryValue fromDword(std::uint32_t value);
    static RegistryValue fromSz(const QString& value);
    static RegistryValue fromExpandSz(const QString& value);
    static RegistryValue fromBinary(const QByteArray& value);

    friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

// Result of a read: whether the key exists and, if it holds one, the value.
struct RegistryReadResult {
    bool keyFound = false;
    std::optional<RegistryValue> value;
};

struct RegistrySharedFile;

class RegistryStore {
public:
    // Uses defaultFilePath(), resolved now from the environment. Touches no file.
    RegistryStore();
    // Uses the given file. Touches no file.
    explicit RegistryStore(QString filePath);

    // $XDG_CONFIG_HOME/leafrun/registry.txt when XDG_CONFIG_HOME is set to an
    // absolute path, else $HOME/.config/leafrun/registry.txt.
    static QString defaultFilePath();

    const QString& filePath() const { return m_filePath; }

    // How many times this process has read and parsed a settings file, any
    // store, any file (for tests and benchmarks).
    static std::uint64_t fileParseCount();

    // `keyPath` is relative to the root; a leading backslash is allowed
    // ("\Software\Quillane" and "Software\Quillane" are the same key). Never
    // throws, never creates anything; an unreadable or corrupt file, a missing
    // key or an invalid path read as "not found".
    RegistryReadResult readValue(RegistryRoot root, const QString& keyPath,
                                 const QString& valueName) const;
    bool keyExists(RegistryRoot root, const QString& keyPath) const;

    // Creates the key and any missing parent keys, then stores the value under
    // `valueName`, replacing an earlier value of that name whatever its kind.
    // Throws RegistryError when the folder or file cannot be written, when
    // the existing file cannot be read or parsed, or when the key path is
    // invalid (empty, or an empty name between backslashes).
    void writeValue(RegistryRoot root, const QString& keyPath, const QString& valueName,
                    const RegistryValue& value);

private:
    QString m_filePath;
    std::shared_ptr<RegistrySharedFile> m_file; // shared by every store on the file
};

// Text form of a root as it appears in the file ("HKEY_CURRENT_USER").
QString registryRootName(RegistryRoot root);

} // namespace leafrun
