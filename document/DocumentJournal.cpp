/*
 * Turns a JournalContent into text and back, and puts bytes on disk so that a reader meets either
 * the old file or the complete new one. formatJournal and parseJournal share one fixed order of
 * "key value" lines, closed by "end"; appendEscaped keeps each value on its line and Reader undoes
 * that. Parsing is strict: the first deviation throws JournalError with its line number, and no
 * partial content is returned. writeFileAtomically knows nothing of the format, but its temporary
 * names must keep the shape isAtomicTemporaryOf recognises.
 */
#include "document/DocumentJournal.h"

#include "document/TempFile.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace leafrun {

namespace {

// Serves as the key of the first line, so the version is read like any other value.
constexpr std::string_view kMagic = "leafrun-journal";
constexpr long kMaxPid = 4194304; // the kernel's largest pid_max
// Caps the page count before parseJournal reserves memory for it, so a damaged number cannot ask
// for a huge allocation.
constexpr std::size_t kMaxPages = 1000000;

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The caller must have checked `c` with isHexDigit; any other character falls through to the last
// line and gives a meaningless number.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return c - 'a' + 10;
}

// Control characters, DEL and the backslash become \x and two digits: a newline, byte 10, turns
// into "\x0a" and cannot end the line early. Bytes from 0x80 up pass unchanged, so UTF-8 text
// stays readable.
void appendEscaped(std::string& out, std::string_view value) {
    static const char digits[] = "0123456789abcdef";
    for (char c : value) {
        // Where plain char is signed, a byte from 0x80 up would be negative, pass the test for
        // control characters and give a negative index into `digits`.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0)
            throw JournalError("a text of the document holds a NUL character");
        if (byte < 0x20 || byte == 0x7F || c == '\\') {
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 0xF];
        } else {
            out += c;
        }
    }
}

void appendLine(std::string& out, std::string_view key, std::string_view value) {
    out += key;
    out += ' ';
    appendEscaped(out, value);
    out += '\n';
}

std::string systemReason(int error) {
    return std::strerror(error);
}

// Reads the journal line by line, each check naming its line.
class Reader {
public:
    // Keeps a view, not a copy: the text must outlive the reader.
    explicit Reader(std::string_view text) : m_text(text) {}

    [[noreturn]] void fail(const std::string& what) const {
        throw JournalError("line " + std::to_string(m_line) + ": " + what);
    }

    // The next line's value after "key ", unescaped.
    std::string value(std::string_view key) {
        const std::string_view line = next(key);
        // The size test comes first so that line[key.size()] exists. "boot " gives an empty value,
        // while "boot" without the space is refused. The test for the space also keeps the key
        // "page" from matching a line "pages 3".
        if (line.size() <= key.size() || line.substr(0, key.size()) != key ||
            line[key.size()] != ' ')
            fail("\"" + std::string(key) + "\" expected");
        return unescape(line.substr(key.size() + 1));
    }

    long number(std::string_view key, long low, long high) {
        return toNumber(value(key), low, high);
    }

    long toNumber(const std::string& text, long low, long high) const {
        long result = 0;
        const char* end = text.data() + text.size();
        const auto [at, error] = std::from_chars(text.data(), end, result);
        // from_chars takes no leading blanks or plus sign and stops at the first foreign
        // character, which `at != end` catches. A leading zero is refused, so "07" fails while "0"
        // passes. A number too large for long is reported here too, as an error of from_chars.
        if (text.empty() || error != std::errc() || at != end ||
            (text.size() > 1 && text[0] == '0'))
            fail("\"" + text + "\" is not a number");
        if (result < low || result > high)
            fail(text + " is out of range");
        return result;
    }

    // The line "word" alone.
    void word(std::string_view key) {
        if (next(key) != key)
            fail("\"" + std::string(key) + "\" expected");
    }

    bool atEnd() const { return m_pos == m_text.size(); }
    int line() const { return m_line; }

private:
    std::string_view next(std::string_view key) {
        // Counted before any check, so that fail() names the line being read, starting from 1.
        ++m_line;
        if (m_pos >= m_text.size())
            fail("the journal ends before \"" + std::string(key) + "\"");
        const std::size_t stop = m_text.find('\n', m_pos);
        // Each line must end in a newline, the last one included, which exposes a file cut off in
        // the middle of a line.
        if (stop == std::string_view::npos)
            fail("the journal ends in the middle of a line");
        const std::string_view line = m_text.substr(m_pos, stop - m_pos);
        m_pos = stop + 1;
        // Looks at the raw line before unescape(): the writer escapes these bytes, so one found
        // here was not written by appendEscaped. A carriage return is refused as well.
        for (char c : line) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte == 0x7F)
                fail("a control character stands in the line");
        }
        return line;
    }

    // Accepts a doubled backslash besides the \x form that appendEscaped writes. A backslash
    // followed by anything else is an error and is not kept as text.
    std::string unescape(std::string_view text) const {
        std::string out;
        out.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '\\') {
                out += text[i];
                continue;
            }
            if (i + 1 < text.size() && text[i + 1] == '\\') {
                out += '\\';
                ++i;
                continue;
            }
            if (i + 3 < text.size() && text[i + 1] == 'x' && isHexDigit(text[i + 2]) &&
                isHexDigit(text[i + 3])) {
                // For "\x5c" this is 5 * 16 + 12 = 92, the backslash. The `i += 3` below and the
                // loop's own step pass over its four characters.
                const char c =
                    static_cast<char>(hexValue(text[i + 2]) * 16 + hexValue(text[i + 3]));
                if (c == '\0')
                    fail("an escaped NUL character");
                out += c;
                i += 3;
                continue;
            }
            fail("a bad escape");
        }
        return out;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    int m_line = 0;
};

} // namespace

// The length is 3 + 8 + 4 = 15, as in "~TM0000001A.TMP", and is tested first so that the substr
// positions exist. The digits must be upper case. No slash can pass, so an accepted name cannot
// lead out of its folder.
bool isPageFileName(std::string_view name) {
    if (name.size() != 15 || name.substr(0, 3) != "~TM" || name.substr(11) != ".TMP")
        return false;
    for (char c : name.substr(3, 8))
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

bool isPageBitDepth(int depth) {
    return depth == 0 || depth == 1 || depth == 8 || depth == 16 || depth == 24 || depth == 48;
}

// The order of the lines must match the reads in parseJournal, so a field added here has to be
// added there at the same place. Page names and depths are held to the same tests as on reading.
std::string formatJournal(const JournalContent& content) {
    std::string out;
    out.reserve(256 + content.Pages.size() * 40);
    out += kMagic;
    out += ' ';
    out += std::to_string(kJournalVersion);
    out += '\n';
    appendLine(out, "pid", std::to_string(content.Pid));
    appendLine(out, "boot", content.BootId);
    appendLine(out, "folder", content.PageFolder);
    appendLine(out, "session", content.SessionFileName);
    appendLine(out, "title", content.PdfTitle);
    appendLine(out, "author", content.PdfAuthor);
    appendLine(out, "subject", content.PdfSubject);
    appendLine(out, "keywords", content.PdfKeywords);
    appendLine(out, "pages", std::to_string(content.Pages.size()));
    for (const JournalPage& page : content.Pages) {
        if (!isPageFileName(page.FileName))
            throw JournalError("\"" + page.FileName + "\" is not the name of a page file");
        if (!isPageBitDepth(page.BitDepth))
            throw JournalError("page file \"" + page.FileName + "\" has the bit depth " +
                               std::to_string(page.BitDepth));
        // Gives for example "page 24 ~TM0000001A.TMP Cover". The depth and the name have passed
        // their tests and need no escaping; the caption is free text and does.
        out += "page ";
        out += std::to_string(page.BitDepth);
        out += ' ';
        out += page.FileName;
        out += ' ';
        appendEscaped(out, page.Caption);
        out += '\n';
    }
    out += "end\n";
    return out;
}

JournalContent parseJournal(std::string_view text) {
    if (text.size() > kMaxJournalBytes)
        throw JournalError("the journal is larger than " + std::to_string(kMaxJournalBytes) +
                           " bytes");
    Reader reader(text);
    JournalContent content;
    const std::string version = reader.value(kMagic);
    if (version != std::to_string(kJournalVersion))
        reader.fail("version \"" + version + "\" is not known");
    content.Pid = reader.number("pid", 1, kMaxPid);
    content.BootId = reader.value("boot");
    // An empty id is valid, since currentBootId() returns one when it cannot read the system's.
    if (!content.BootId.empty()) {
        bool valid = content.BootId.size() == 36;
        for (std::size_t i = 0; valid && i < content.BootId.size(); ++i) {
            const char c = content.BootId[i];
            // Groups of 8, 4, 4, 4 and 12 lower case hexadecimal digits, with dashes at 8, 13, 18
            // and 23, make up the 36 characters.
            valid = (i == 8 || i == 13 || i == 18 || i == 23)
                        ? c == '-'
                        : ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
        }
        if (!valid)
            reader.fail("\"" + content.BootId + "\" is not a boot id");
    }
    content.PageFolder = reader.value("folder");
    // "." is the one relative folder accepted. The test for empty must precede the look at the
    // first character.
    if (content.PageFolder != "." && (content.PageFolder.empty() || content.PageFolder[0] != '/'))
        reader.fail("the page folder \"" + content.PageFolder + "\" is not an absolute folder");
    content.SessionFileName = reader.value("session");
    content.PdfTitle = reader.value("title");
    content.PdfAuthor = reader.value("author");
    content.PdfSubject = reader.value("subject");
    content.PdfKeywords = reader.value("keywords");
    const auto count = static_cast<std::size_t>(reader.number("pages", 0, kMaxPages));
    std::set<std::string> seen;
    content.Pages.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string line = reader.value("page");
        // Only the first two spaces divide the line, so a caption may hold spaces or be empty. In
        // "24 ~TM0000001A.TMP Cover page" they stand at 2 and 18, and the caption is "Cover page".
        const std::size_t first = line.find(' ');
        const std::size_t second =
            first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
        if (second == std::string::npos)
            reader.fail("a page line needs a bit depth, a file name and a caption");
        JournalPage page;
        // The range keeps the cast to int lossless; isPageBitDepth then refuses values in between,
        // such as 32.
        page.BitDepth = static_cast<int>(reader.toNumber(line.substr(0, first), 0, 48));
        if (!isPageBitDepth(page.BitDepth))
            reader.fail(std::to_string(page.BitDepth) + " is not the bit depth of a page");
        page.FileName = line.substr(first + 1, second - first - 1);
        if (!isPageFileName(page.FileName))
            reader.fail("\"" + page.FileName + "\" is not the name of a page file");
        // insert() reports false for a name already in the set, so no two pages can share one
        // file.
        if (!seen.insert(page.FileName).second)
            reader.fail("the page file \"" + page.FileName + "\" is named twice");
        page.Caption = line.substr(second + 1);
        content.Pages.push_back(std::move(page));
    }
    reader.word("end");
    // The reader has counted the "end" line last, hence the 1 added for the line after it.
    if (!reader.atEnd())
        throw JournalError("line " + std::to_string(reader.line() + 1) + ": text follows \"end\"");
    return content;
}

// Returns an empty string when the kernel's file cannot be read or does not hold 36 characters; it
// does not throw.
std::string currentBootId() {
    std::FILE* file = std::fopen("/proc/sys/kernel/random/boot_id", "re");
    if (file == nullptr)
        return {};
    char text[64] = {};
    const bool read = std::fgets(text, sizeof text, file) != nullptr;
    std::fclose(file);
    if (!read)
        return {};
    std::string id(text);
    while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
        id.pop_back();
    return id.size() == 36 ? id : std::string();
}

// For "journal" the length is 7 + 10 = 17, as in ".journal.0A1B2C3D". It is compared first, which
// keeps the indexes below in range.
bool isAtomicTemporaryOf(std::string_view entry, std::string_view name) {
    // "." + name + "." + eight hexadecimal digits
    if (entry.size() != name.size() + 10 || entry[0] != '.' ||
        entry.substr(1, name.size()) != name || entry[name.size() + 1] != '.')
        return false;
    for (char c : entry.substr(name.size() + 2))
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

// `folder` is an open descriptor that stays the caller's. Until the rename an existing file `name`
// is untouched, and a failure removes the temporary; a crash can leave the temporary behind.
void writeFileAtomically(int folder, const std::string& name, std::string_view bytes) {
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < kTempNameAttempts && fd < 0; ++attempt) {
        temporary = "." + name + "." + randomHexName();
        // O_EXCL refuses a name that exists, even as a link, and the loop then draws another.
        // Errors other than EEXIST and EINTR end the loop at once.
        fd = ::openat(folder, temporary.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST && errno != EINTR)
            break;
    }
    if (fd < 0)
        throw JournalError("cannot create a file beside \"" + name + "\": " + systemReason(errno));
    // Takes the error by value because close and unlinkat may change errno. It always throws, so
    // the code after a call to it does not run.
    const auto failWith = [&](int error) {
        ::close(fd);
        ::unlinkat(folder, temporary.c_str(), 0);
        throw JournalError("cannot write \"" + name + "\": " + systemReason(error));
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns 0 sets no errno, so EIO stands in for the reason.
        if (n <= 0)
            failWith(n < 0 ? errno : EIO);
        done += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename; otherwise a power cut could leave the final
    // name on an incomplete file.
    if (::fdatasync(fd) != 0)
        failWith(errno);
    // Does not go through failWith, which would close the descriptor a second time.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlinkat(folder, temporary.c_str(), 0);
        throw JournalError("cannot write \"" + name + "\": " + systemReason(error));
    }
    // Both names lie in the same folder, so the rename replaces the old file in one step.
    if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(folder, temporary.c_str(), 0);
        throw JournalError("cannot replace \"" + name + "\": " + systemReason(error));
    }
    // The new name is an entry of the folder, which needs its own flush to survive a power cut.
    if (::fsync(folder) != 0)
        throw JournalError("cannot write the folder of \"" + name + "\": " + systemReason(errno));
}

} // namespace leafrun
