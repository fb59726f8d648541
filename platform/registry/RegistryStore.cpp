#include "platform/registry/RegistryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QStringList>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace leafrun {

namespace {

// How long a write waits for another process that holds the lock.
constexpr int kLockTimeoutMs = 10000;

// The line the store writes at the top of every file; not kept as a user
// comment, so rewrites do not pile it up.
const QString kFileHeader =
    QStringLiteral("# Leafrun settings. Rewritten by Leafrun; keep one value per line.");

// One value line in memory. The name is held without quotes and escapes; quote and unquote convert
// at the file boundary.
struct Entry {
    QString name;
    RegistryValue value;
    QStringList comments; // comment lines written above it, kept on rewrite
};

// A key as listed in the file. Parent keys need no entry of their own, since keyExistsIn derives
// them from the longer paths.
struct Key {
    QString path; // root name and key names joined by '\'
    std::vector<Entry> values;
    QStringList comments; // comment lines above its header
};

struct Document {
    std::vector<Key> keys;
    QStringList trailingComments; // after the last value
};

// Readers use the empty document for everything but Ok. writeValue goes on with Missing and Ok and
// stops at the other two, so it does not overwrite content it could not understand.
enum class LoadStatus { Missing, Ok, Unreadable, Corrupt };

struct LoadResult {
    LoadStatus status = LoadStatus::Missing;
    QString problem; // for Unreadable and Corrupt
    Document doc;
};

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// An advisory lock on a side file, held while the object lives. The holder
// removes the file before it lets go; a waiter that then gets the lock on
// the removed file notices and tries again on the new one.
class FileLock {
public:
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    // Only a holder has m_fd set, as the failing paths in acquire reset it to -1, so a waiter that
    // gave up does not delete the file of another process. The unlink has to come before the
    // close: the other way round, a new holder could lock the file in between and then lose its
    // name.
    ~FileLock() {
        if (m_fd >= 0) {
            ::unlink(m_name.constData());
            ::close(m_fd); // releases the lock
        }
    }

    // Empty on success, else why the lock could not be taken.
    QString acquire(const QString& path, int timeoutMs) {
        m_name = QFile::encodeName(path);
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            m_fd = ::open(m_name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (m_fd < 0) {
                const int error = errno;
                return QStringLiteral("the lock file %1 cannot be created (%2).")
                    .arg(QDir::toNativeSeparators(path), systemReason(error));
            }
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
                struct stat held {};
                struct stat named {};
                if (::fstat(m_fd, &held) == 0 && ::stat(m_name.constData(), &named) == 0 &&
                    held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
                    return QString();
                }
            } else {
                const int error = errno;
                if (error != EWOULDBLOCK && error != EINTR) {
                    ::close(m_fd);
                    m_fd = -1;
                    return QStringLiteral("the lock file %1 cannot be locked (%2).")
                        .arg(QDir::toNativeSeparators(path), systemReason(error));
                }
            }
            ::close(m_fd);
            m_fd = -1;
            if (std::chrono::steady_clock::now() >= deadline) {
                return QStringLiteral("the file is in use by another program.");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

private:
    QByteArray m_name;
    int m_fd = -1;
};

// Writes `bytes` to a new file beside `path` and renames it over `path`, so
// a crash leaves either the old file or the new one. Keeps the old file's
// permissions (a new file is private). Empty on success, else the system's
// reason ("No space left on device").
QString replaceFile(const QString& path, const QByteArray& bytes) {
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary = target + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return systemReason(errno);
    }
    const auto failWith = [&](int error) {
        ::close(fd);
        ::unlink(temporary.constData());
        return systemReason(error);
    };
    struct stat old {};
    if (::stat(target.constData(), &old) == 0 && ::fchmod(fd, old.st_mode & 07777) != 0) {
        return failWith(errno);
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return failWith(errno);
        }
        done += n;
    }
    if (::fsync(fd) != 0) {
        return failWith(errno);
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return systemReason(error);
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return systemReason(error);
    }
    return QString();
}

// Key and value names ignore case, as in the Windows registry.
bool sameName(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// Full path of a key ("HKEY_CURRENT_USER\Software\..."), or no value for a
// path the registry would refuse: an empty name between backslashes, or a
// control character in a name. One leading backslash is allowed.
std::optional<QString> fullKeyPath(RegistryRoot root, const QString& keyPath) {
    QString rel = keyPath;
    if (rel.startsWith(u'\\')) {
        rel.remove(0, 1);
    }
    QString full = registryRootName(root);
    if (rel.isEmpty()) {
        return full;
    }
    // An empty part comes from a doubled or trailing backslash, so "Software\\\\X" and
    // "Software\\" are refused. Refusing control characters also keeps line breaks out of the key
    // headers, which are written without escapes.
    const QStringList parts = rel.split(u'\\');
    for (const QString& part : parts) {
        if (part.isEmpty()) {
            return std::nullopt;
        }
        for (QChar c : part) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
                return std::nullopt;
            }
        }
        full += u'\\';
        full += part;
    }
    return full;
}

// The backslash test keeps siblings apart: "A\\BC" starts with "A\\B" but is not under it. A path
// is not under itself.
bool isUnder(const QString& path, const QString& ancestor) {
    return path.size() > ancestor.size() && path.at(ancestor.size()) == u'\\' &&
           sameName(path.left(ancestor.size()), ancestor);
}

// Works for const and non-const documents; the return type follows the argument. The pointer leads
// into the vector and is valid only until a key is added.
template <typename Doc> auto findKey(Doc& doc, const QString& path) -> decltype(&doc.keys.front()) {
    for (auto& k : doc.keys) {
        if (sameName(k.path, path)) {
            return &k;
        }
    }
    return nullptr;
}

// A key also exists when only something below it is listed: a value in "Software\\A" makes
// "Software" exist.
bool keyExistsIn(const Document& doc, const QString& path) {
    if (!path.contains(u'\\')) {
        return true; // the root itself always exists
    }
    for (const Key& k : doc.keys) {
        if (sameName(k.path, path) || isUnder(k.path, path)) {
            return true;
        }
    }
    return false;
}

// ---- text escapes ----------------------------------------------------------

void appendHex4(QString& out, char16_t u) {
    static const char digits[] = "0123456789abcdef";
    out += QLatin1String("\\u");
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += QLatin1Char(digits[(u >> shift) & 0xf]);
    }
}

// The result has no line break in it, which the format of one value per line depends on. unquote
// reverses each escape written here.
QString quote(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text.at(i).unicode();
        if (u == u'\\') {
            out += QLatin1String("\\\\");
        } else if (u == u'"') {
            out += QLatin1String("\\\"");
        } else if (u == u'\n') {
            out += QLatin1String("\\n");
        } else if (u == u'\r') {
            out += QLatin1String("\\r");
        } else if (u == u'\t') {
            out += QLatin1String("\\t");
        } else if (u < 0x20 || u == 0x7f) {
            // A valid surrogate pair is copied as two units and the index moves past both, so the
            // second half is not taken for a lone one.
            appendHex4(out, u);
        } else if (QChar::isHighSurrogate(u) && i + 1 < n &&
                   QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            out += text.at(i);
            out += text.at(i + 1);
            ++i;
        } else if (QChar::isSurrogate(u)) {
            // A lone surrogate has no UTF-8 form; keep it as an escape.
            appendHex4(out, u);
        } else {
            out += text.at(i);
        }
    }
    out += u'"';
    return out;
}

// Value of one hex digit in either case, or -1, which the callers test before shifting.
int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') {
        return u - u'0';
    }
    if (u >= u'a' && u <= u'f') {
        return u - u'a' + 10;
    }
    if (u >= u'A' && u <= u'F') {
        return u - u'A' + 10;
    }
    return -1;
}

// Reads a quoted text starting at line[pos] == '"'; leaves pos after the
// closing quote. Returns false on a malformed text.
bool unquote(const QString& line, qsizetype& pos, QString& out) {
    if (pos >= line.size() || line.at(pos) != u'"') {
        return false;
    }
    ++pos;
    out.clear();
    while (pos < line.size()) {
        const QChar c = line.at(pos);
        if (c == u'"') {
            ++pos;
            return true;
        }
        if (c != u'\\') {
            out += c;
            ++pos;
            continue;
        }
        // A backslash as the last character has nothing to escape.
        if (pos + 1 >= line.size()) {
            return false;
        }
        const QChar e = line.at(pos + 1);
        pos += 2;
        if (e == u'\\' || e == u'"') {
            out += e;
        } else if (e == u'n') {
            out += u'\n';
        } else if (e == u'r') {
            out += u'\r';
        } else if (e == u't') {
            out += u'\t';
        } else if (e == u'u') {
            // pos is already behind the 'u', so the four digits must fit from here. Each escape
            // yields one UTF-16 unit, which is how a lone surrogate comes back unchanged.
            if (pos + 4 > line.size()) {
                return false;
            }
            char16_t u = 0;
            for (int k = 0; k < 4; ++k) {
                const int d = hexDigit(line.at(pos + k));
                if (d < 0) {
                    return false;
                }
                u = static_cast<char16_t>((u << 4) | d);
            }
            out += QChar(u);
            pos += 4;
        } else {
            // Unknown escapes make the text malformed rather than being passed through.
            return false;
        }
    }
    return false; // no closing quote
}

bool onlySpaceFrom(const QString& line, qsizetype pos) {
    for (; pos < line.size(); ++pos) {
        if (!line.at(pos).isSpace()) {
            return false;
        }
    }
    return true;
}

// ---- value lines -----------------------------------------------------------

QString formatValue(const Entry& e) {
    QString line = quote(e.name);
    line += u'=';
    switch (e.value.kind) {
    case RegistryValueKind::Dword:
        // The number is written unsigned in decimal, so a value entered by hand as -1 comes back
        // as 4294967295 after a rewrite.
        line += QLatin1String("dword:") + QString::number(e.value.dword);
        break;
    case RegistryValueKind::Sz:
        line += QLatin1String("sz:") + quote(e.value.text);
        break;
    case RegistryValueKind::ExpandSz:
        line += QLatin1String("expand_sz:") + quote(e.value.text);
        break;
    case RegistryValueKind::Binary: {
        line += QLatin1String("binary:");
        const QByteArray hex = e.value.binary.toHex(' ');
        line += QString::fromLatin1(hex);
        break;
    }
    }
    return line;
}

bool parseDword(const QString& text, std::uint32_t& out) {
    const QString t = text.trimmed();
    bool ok = false;
    // Negative numbers are a convenience for hand edits and keep their 32-bit pattern: -1 becomes
    // 0xffffffff. The lower end is -2147483648, and "-0" is refused.
    if (t.startsWith(u'-')) {
        const qlonglong v = t.toLongLong(&ok, 10);
        if (!ok || v < -2147483648LL || v >= 0) {
            return false;
        }
        out = static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
        return true;
    }
    for (QChar c : t) {
        if (c < u'0' || c > u'9') {
            return false; // no '+', no blanks inside, no other bases
        }
    }
    // Empty text passes the digit loop above and is refused here, because the conversion fails.
    const qulonglong v = t.toULongLong(&ok, 10);
    if (!ok || v > 0xffffffffULL) {
        return false;
    }
    out = static_cast<std::uint32_t>(v);
    return true;
}

// Accepts pairs of hex digits with optional spaces or commas between pairs: "0a ff" and "0a,ff"
// both give two bytes. A pair may not be split, so "0 a" fails, as does an odd digit at the end.
// Empty text gives an empty array.
bool parseBinary(const QString& text, QByteArray& out) {
    out.clear();
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text.at(i);
        if (c.isSpace() || c == u',') {
            ++i;
            continue;
        }
        if (i + 1 >= n) {
            return false;
        }
        const int hi = hexDigit(text.at(i));
        const int lo = hexDigit(text.at(i + 1));
        if (hi < 0 || lo < 0) {
            return false;
        }
        out.append(static_cast<char>((hi << 4) | lo));
        i += 2;
    }
    return true;
}

// Splits a line into name, kind and data, and sets `why` on failure. The entry may then be half
// filled, so callers must drop it.
bool parseValueLine(const QString& line, Entry& e, QString& why) {
    qsizetype pos = 0;
    while (pos < line.size() && line.at(pos).isSpace()) {
        ++pos;
    }
    if (!unquote(line, pos, e.name)) {
        why = QStringLiteral("malformed value name");
        return false;
    }
    while (pos < line.size() && line.at(pos).isSpace()) {
        ++pos;
    }
    if (pos >= line.size() || line.at(pos) != u'=') {
        why = QStringLiteral("expected '=' after the value name");
        return false;
    }
    ++pos;
    // The search starts behind the quoted name and the '=', so a colon inside the name is not
    // mistaken for the end of the kind.
    const qsizetype colon = line.indexOf(u':', pos);
    if (colon < 0) {
        why = QStringLiteral("expected a kind such as dword: or sz:");
        return false;
    }
    const QString kind = line.mid(pos, colon - pos).trimmed().toLower();
    pos = colon + 1;
    if (kind == QLatin1String("dword")) {
        e.value = RegistryValue{};
        if (!parseDword(line.mid(pos), e.value.dword)) {
            why = QStringLiteral("dword is not a 32-bit number");
            return false;
        }
        return true;
    }
    if (kind == QLatin1String("sz") || kind == QLatin1String("expand_sz")) {
        QString text;
        while (pos < line.size() && line.at(pos).isSpace()) {
            ++pos;
        }
        // Nothing but white space may follow the closing quote; stray text would otherwise vanish
        // at the next rewrite.
        if (!unquote(line, pos, text) || !onlySpaceFrom(line, pos)) {
            why = QStringLiteral("malformed text value");
            return false;
        }
        e.value = kind == QLatin1String("sz") ? RegistryValue::fromSz(text)
                                              : RegistryValue::fromExpandSz(text);
        return true;
    }
    if (kind == QLatin1String("binary")) {
        QByteArray bytes;
        if (!parseBinary(line.mid(pos), bytes)) {
            why = QStringLiteral("binary is not a list of hex bytes");
            return false;
        }
        e.value = RegistryValue::fromBinary(bytes);
        return true;
    }
    why = QStringLiteral("unknown kind \"%1\"").arg(kind);
    return false;
}

// ---- file ------------------------------------------------------------------

// A name given twice in one key (a hand edit) counts as its last
// occurrence, in the place of its first, which is also what the next
// rewrite keeps.
void mergeRepeatedNames(Key& key) {
    QHash<QString, std::size_t> seen;
    seen.reserve(static_cast<qsizetype>(key.values.size()));
    std::vector<Entry> kept;
    kept.reserve(key.values.size());
    for (Entry& e : key.values) {
        const QString folded = e.name.toCaseFolded();
        const auto found = seen.constFind(folded);
        if (found == seen.constEnd()) {
            seen.insert(folded, kept.size());
            kept.push_back(std::move(e));
        } else {
            Entry& existing = kept[found.value()];
            existing.value = std::move(e.value);
            existing.comments += e.comments;
        }
    }
    key.values = std::move(kept);
}

// Reads the file's UTF-8 bytes one line at a time, so that a large file is
// held neither as one decoded text nor as a list of lines; keys are found by
// case-folded name, so that the time grows with the size alone.
bool parseDocument(const QByteArray& bytes, Document& doc, QString& why) {
    Key* current = nullptr;
    QStringList comments; // waiting for the line they stand above
    QHash<QString, std::size_t> keyIndex;
    // One decoder takes the lines in turn, each with its line feed, so it
    // finds the same faults and drops a byte order mark at the start as it
    // would in the whole text.
    QStringDecoder decoder(QStringDecoder::Utf8);
    qsizetype start = 0;
    for (qsizetype i = 0; start <= bytes.size(); ++i) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0) {
            end = bytes.size();
        }
        const qsizetype length = end - start + (end < bytes.size() ? 1 : 0);
        QString line = decoder.decode(QByteArrayView(bytes).sliced(start, length));
        start = end + 1;
        if (decoder.hasError()) {
            why = QStringLiteral("not valid UTF-8 text");
            return false;
        }
        if (line.endsWith(u'\n')) {
            line.chop(1);
        }
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty()) {
            continue;
        }
        if (trimmed.startsWith(u'#') || trimmed.startsWith(u';')) {
            if (trimmed != kFileHeader) {
                comments << trimmed;
            }
            continue;
        }
        const QString lineNo = QString::number(i + 1);
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']')) {
                why = QStringLiteral("line %1: key header without ']'").arg(lineNo);
                return false;
            }
            const QString path = line.mid(1, line.size() - 2);
            const QString rootName = path.section(u'\\', 0, 0);
            std::optional<QString> full;
            if (sameName(rootName, registryRootName(RegistryRoot::CurrentUser))) {
                full = fullKeyPath(RegistryRoot::CurrentUser,
                                   path.contains(u'\\') ? path.section(u'\\', 1) : QString());
            }
            if (!full) {
                why = QStringLiteral("line %1: invalid key path").arg(lineNo);
                return false;
            }
            // Keep the spelling that is in the file, the root included.
            const QString folded = full->toCaseFolded();
            const auto found = keyIndex.constFind(folded);
            if (found != keyIndex.constEnd()) {
                current = &doc.keys[found.value()];
            } else {
                keyIndex.insert(folded, doc.keys.size());
                doc.keys.push_back(Key{path, {}, {}});
                current = &doc.keys.back();
            }
            current->comments += comments;
            comments.clear();
            continue;
        }
        if (current == nullptr) {
            why = QStringLiteral("line %1: value outside any key").arg(lineNo);
            return false;
        }
        Entry e;
        QString lineWhy;
        if (!parseValueLine(line, e, lineWhy)) {
            why = QStringLiteral("line %1: %2").arg(lineNo, lineWhy);
            return false;
        }
        e.comments = comments;
        comments.clear();
        current->values.push_back(std::move(e));
    }
    for (Key& key : doc.keys) {
        mergeRepeatedNames(key);
    }
    doc.trailingComments = comments;
    return true;
}

// Turns the document back into text in stored order, each comment above its key or value. Blank
// lines of the old file are not kept; one is written before each key.
QByteArray serializeDocument(const Document& doc) {
    QString out = kFileHeader + u'\n';
    const auto addComments = [&out](const QStringList& comments) {
        for (const QString& c : comments) {
            out += c;
            out += u'\n';
        }
    };
    for (const Key& k : doc.keys) {
        out += u'\n';
        addComments(k.comments);
        out += u'[';
        out += k.path;
        out += QLatin1String("]\n");
        for (const Entry& e : k.values) {
            addComments(e.comments);
            out += formatValue(e);
            out += u'\n';
        }
    }
    if (!doc.trailingComments.isEmpty()) {
        out += u'\n';
        addComments(doc.trailingComments);
    }
    return out.toUtf8();
}

std::atomic<std::uint64_t> g_parseCount{0};

// What identifies one version of the file: a rewrite (rename) gives a new
// inode, an edit in place a new size or change time.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    friend bool operator==(const FileStamp& a, const FileStamp& b) {
        const auto same = [](const timespec& x, const timespec& y) {
            return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec;
        };
        return a.exists == b.exists && a.device == b.device && a.inode == b.inode &&
               a.size == b.size && same(a.modified, b.modified) && same(a.changed, b.changed);
    }
};

FileStamp stampOf(const QString& filePath) {
    FileStamp stamp;
    struct stat st {};
    if (::stat(QFile::encodeName(filePath).constData(), &st) == 0) {
        stamp.exists = true;
        stamp.device = st.st_dev;
        stamp.inode = st.st_ino;
        stamp.size = st.st_size;
        stamp.modified = st.st_mtim;
        stamp.changed = st.st_ctim;
    }
    return stamp;
}

LoadResult loadDocument(const QString& filePath) {
    LoadResult r;
    QFile f(filePath);
    if (!f.exists()) {
        r.status = LoadStatus::Missing;
        return r;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        r.status = LoadStatus::Unreadable;
        r.problem = f.errorString();
        return r;
    }
    ++g_parseCount;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        r.status = LoadStatus::Unreadable;
        r.problem = f.errorString();
        return r;
    }
    if (!parseDocument(bytes, r.doc, r.problem)) {
        r.status = LoadStatus::Corrupt;
        r.doc = Document{};
        return r;
    }
    r.status = LoadStatus::Ok;
    return r;
}

} // namespace

// The parsed file, shared by every store on it in this process. It is read
// on the first use and then kept, changed by our own writes; a write that
// finds the file changed by someone else reads it again first, so their
// values are kept. Dropped when the last store on the file goes.
struct RegistrySharedFile {
    std::mutex mutex;
    bool loaded = false;
    FileStamp stamp; // of the version `contents` was read from or written as
    LoadResult contents;

    // Reads the file unless it is loaded already; the mutex must be held.
    void load(const QString& filePath) {
        if (!loaded) {
            reload(filePath, stampOf(filePath));
        }
    }
    // The stamp is taken before the read, so a change made during the read
    // makes the stamp stale and the next write reads the file again.
    void reload(const QString& filePath, const FileStamp& now) {
        stamp = now;
        contents = loadDocument(filePath);
        loaded = true;
    }
};

namespace {

// The files of the living stores, by absolute path. Made on first use, so a
// store may be made during static initialisation.
struct SharedFiles {
    std::mutex mutex;
    std::map<QString, std::weak_ptr<RegistrySharedFile>> files;
};

SharedFiles& sharedFiles() {
    static SharedFiles instance;
    return instance;
}

std::shared_ptr<RegistrySharedFile> sharedFileFor(const QString& filePath) {
    const QString key = QDir::cleanPath(QFileInfo(filePath).absoluteFilePath());
    SharedFiles& shared = sharedFiles();
    const std::lock_guard<std::mutex> guard(shared.mutex);
    for (auto it = shared.files.begin(); it != shared.files.end();) {
        it = it->second.expired() ? shared.files.erase(it) : std::next(it);
    }
    std::weak_ptr<RegistrySharedFile>& slot = shared.files[key];
    std::shared_ptr<RegistrySharedFile> file = slot.lock();
    if (!file) {
        file = std::make_shared<RegistrySharedFile>();
        slot = file;
    }
    return file;
}

} // namespace

// The message is stored as UTF-8, so what() has to be decoded as UTF-8 to show paths and names
// correctly.
RegistryError::RegistryError(const QString& message)
    : std::runtime_error(message.toUtf8().toStdString()) {}

RegistryValue RegistryValue::fromDword(std::uint32_t value) {
    RegistryValue v;
    v.kind = RegistryValueKind::Dword;
    v.dword = value;
    return v;
}

RegistryValue RegistryValue::fromSz(const QString& value) {
    RegistryValue v;
    v.kind = RegistryValueKind::Sz;
    v.text = value;
    return v;
}

RegistryValue RegistryValue::fromExpandSz(const QString& value) {
    RegistryValue v;
    v.kind = RegistryValueKind::ExpandSz;
    v.text = value;
    return v;
}

RegistryValue RegistryValue::fromBinary(const QByteArray& value) {
    RegistryValue v;
    v.kind = RegistryValueKind::Binary;
    v.binary = value;
    return v;
}

QString registryRootName(RegistryRoot root) {
    switch (root) {
    case RegistryRoot::CurrentUser:
        break;
    }
    return QStringLiteral("HKEY_CURRENT_USER");
}

RegistryStore::RegistryStore() : RegistryStore(defaultFilePath()) {}

RegistryStore::RegistryStore(QString filePath)
    : m_filePath(std::move(filePath)), m_file(sharedFileFor(m_filePath)) {}

std::uint64_t RegistryStore::fileParseCount() {
    return g_parseCount.load();
}

QString RegistryStore::defaultFilePath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules ask; the path would
    // otherwise depend on the current folder.
    if (base.isEmpty() || QDir::isRelativePath(base)) {
        base = QDir::homePath() + QLatin1String("/.config");
    }
    return QDir::cleanPath(base + QLatin1String("/leafrun/registry.txt"));
}

RegistryReadResult RegistryStore::readValue(RegistryRoot root, const QString& keyPath,
                                            const QString& valueName) const {
    RegistryReadResult result;
    const std::optional<QString> full = fullKeyPath(root, keyPath);
    if (!full) {
        return result;
    }
    // A missing, unreadable or damaged file reads as an empty one.
    const std::lock_guard<std::mutex> guard(m_file->mutex);
    m_file->load(m_filePath);
    const Document& doc = m_file->contents.doc;
    result.keyFound = keyExistsIn(doc, *full);
    if (const Key* k = findKey(doc, *full)) {
        for (const Entry& e : k->values) {
            if (sameName(e.name, valueName)) {
                result.value = e.value;
                break;
            }
        }
    }
    return result;
}

bool RegistryStore::keyExists(RegistryRoot root, const QString& keyPath) const {
    const std::optional<QString> full = fullKeyPath(root, keyPath);
    if (!full) {
        return false;
    }
    const std::lock_guard<std::mutex> guard(m_file->mutex);
    m_file->load(m_filePath);
    return keyExistsIn(m_file->contents.doc, *full);
}

void RegistryStore::writeValue(RegistryRoot root, const QString& keyPath, const QString& valueName,
                               const RegistryValue& value) {
    // The user looks for the value in the settings file, so the message names
    // the file and the value's section (the last key of the path).
    const auto fail = [&](const QString& why) {
        const QString section = keyPath.section(u'\\', -1, -1, QString::SectionSkipEmpty);
        const QString what =
            section.isEmpty() ? QStringLiteral("\"%1\"").arg(valueName)
                              : QStringLiteral("\"%1\" (section \"%2\")").arg(valueName, section);
        throw RegistryError(
            QStringLiteral("Could not save the setting %1 in the settings file %2: %3")
                .arg(what, QDir::toNativeSeparators(m_filePath), why));
    };

    const std::optional<QString> full = fullKeyPath(root, keyPath);
    if (!full) {
        fail(QStringLiteral("the key path is not valid."));
    }

    const QFileInfo info(m_filePath);
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder)) {
        fail(QStringLiteral("the folder %1 cannot be created.")
                 .arg(QDir::toNativeSeparators(folder)));
    }

    const std::lock_guard<std::mutex> guard(m_file->mutex);
    // Serialise read-modify-write against other Leafrun processes.
    FileLock lock;
    const QString lockProblem = lock.acquire(m_filePath + QLatin1String(".lock"), kLockTimeoutMs);
    if (!lockProblem.isEmpty()) {
        fail(lockProblem);
    }

    // A file the user made read-only is left alone, even where the
    // permissions would let the rename replace it.
    const QFileInfo existing(m_filePath);
    constexpr QFileDevice::Permissions anyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (existing.isFile() && !(existing.permissions() & anyWrite)) {
        fail(QStringLiteral("the file is read-only."));
    }

    // The kept contents serve unless the file changed since we read or
    // wrote it (another Leafrun, a hand edit).
    const FileStamp now = stampOf(m_filePath);
    if (!m_file->loaded || !(m_file->stamp == now)) {
        m_file->reload(m_filePath, now);
    }
    const LoadResult& loaded = m_file->contents;
    if (loaded.status == LoadStatus::Unreadable) {
        fail(QStringLiteral("the file cannot be read (%1). It was left unchanged.")
                 .arg(loaded.problem));
    }
    if (loaded.status == LoadStatus::Corrupt) {
        fail(QStringLiteral("the file is damaged (%1). It was left unchanged so that no settings "
                            "are lost; repair or remove it.")
                 .arg(loaded.problem));
    }

    // Change the kept contents in place, and put them back as they were when
    // the file cannot be replaced: reads go on matching the file.
    Document& doc = m_file->contents.doc;
    Key* key = findKey(doc, *full);
    const bool newKey = key == nullptr;
    if (newKey) {
        doc.keys.push_back(Key{*full, {}, {}});
        key = &doc.keys.back();
    }
    std::optional<RegistryValue> previous;
    Entry* entry = nullptr;
    for (Entry& e : key->values) {
        if (sameName(e.name, valueName)) {
            entry = &e;
            break;
        }
    }
    if (entry != nullptr) {
        previous = entry->value;
        entry->value = value;
    } else {
        key->values.push_back(Entry{valueName, value, {}});
    }

    const QString problem = replaceFile(m_filePath, serializeDocument(doc));
    if (!problem.isEmpty()) {
        if (newKey) {
            doc.keys.pop_back();
        } else if (previous) {
            entry->value = *previous;
        } else {
            key->values.pop_back();
        }
        fail(QStringLiteral("the file cannot be written (%1).").arg(problem));
    }
    m_file->contents.status = LoadStatus::Ok;
    m_file->stamp = stampOf(m_filePath);
}

} // namespace leafrun
