/*
 * Keeps each open document in a locked folder of its own under the user's state folder, so that a
 * later run can take back the pages of one that died. StateFolder::createDocument makes the
 * folder, its lock, its page folder and an empty journal; writeJournal then records the page
 * files, and remove ends the document cleanly. takeDeadDocuments tries each folder's lock: one it
 * can take belongs to no running process. Pages lie in the document folder itself or, when TMPDIR
 * is set, in a second folder whose locked owner file names the document. Creating, scanning and
 * removing hold the state folder's lock.
 */
#include "document/DocumentFolder.h"

#include "document/TempFile.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace leafrun {

namespace {

constexpr const char* kJournal = "journal";
constexpr const char* kLock = "lock";
constexpr const char* kOwner = "owner";
// Folder names are a prefix and eight upper-case hex digits, such as "doc-0A1B2C3D". A refused
// folder becomes "damaged-0A1B2C3D", which keeps the number by which its page folder finds it.
constexpr std::string_view kDocPrefix = "doc-";
constexpr std::string_view kDamagedPrefix = "damaged-";
constexpr std::string_view kPagesPrefix = "leafrun-pages-";
constexpr std::string_view kSpillPrefix = "leafrun-thumbs-"; // PageList's spill files
// The scan's file transfers ("leafrun-twain-XXXXXX.bmp"), made in the page
// folder so that a scan cut short leaves nothing outside the document.
constexpr std::string_view kTransferPrefix = "leafrun-twain-";
constexpr std::string_view kTransferSuffix = ".bmp";

std::string reason(int error) {
    return std::strerror(error);
}

[[noreturn]] void fail(const std::string& what, int error) {
    throw RecoveryError(what + ": " + reason(error));
}

// Accepts "doc-0A1B2C3D" but not "doc-0a1b2c3d" or a longer name. The scans and removals rely on
// this strictness to leave other folders alone.
bool isHexName(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + 8 || name.substr(0, prefix.size()) != prefix)
        return false;
    for (char c : name.substr(prefix.size()))
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

bool isDocFolderName(std::string_view name) {
    return isHexName(name, kDocPrefix);
}

bool isPageFolderName(std::string_view name) {
    return isHexName(name, kPagesPrefix);
}

// The prefix, mkostemp's six letters or digits, then the suffix.
bool isMkstempName(std::string_view name, std::string_view prefix, std::string_view suffix = {}) {
    // The length is compared first, so the substr calls stay in range. For a transfer file it must
    // be 14 + 6 + 4 = 24 characters, as in "leafrun-twain-aB3xY9.bmp".
    if (name.size() != prefix.size() + 6 + suffix.size() ||
        name.substr(0, prefix.size()) != prefix || name.substr(prefix.size() + 6) != suffix)
        return false;
    for (char c : name.substr(prefix.size(), 6))
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    return true;
}

bool isSpillFileName(std::string_view name) {
    return isMkstempName(name, kSpillPrefix);
}

// Page files, and the scan's transfer files, which no journal ever names.
bool isPageFolderEntry(std::string_view name) {
    return isPageFileName(name) || isMkstempName(name, kTransferPrefix, kTransferSuffix);
}

int openFolderAt(int parent, const std::string& name) {
    return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The copy shares one open file description with the original, and flock belongs to that
// description. An unlock through either descriptor therefore releases the lock for both.
int duplicate(int fd) {
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

bool isOwnedFolder(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

std::vector<std::string> entriesOf(int folder) {
    std::vector<std::string> names;
    // Opens the folder afresh instead of duplicating the descriptor: a duplicate would share the
    // read position, so a second listing would start where the first ended. closedir closes this
    // descriptor and leaves the caller's open.
    const int copy = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0)
        return names;
    DIR* dir = ::fdopendir(copy);
    // The descriptor passes to the DIR only on success, so it has to be closed here on failure.
    // The caller then sees an empty list, as for an empty folder.
    if (dir == nullptr) {
        ::close(copy);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// Unlinks the entries of `folder` that `ours` accepts and `keep` does not
// hold. unlinkat never follows a link: a link of that name goes itself.
template <class Predicate>
void removeNames(int folder, Predicate ours, const std::set<std::string>& keep = {}) {
    if (folder < 0)
        return;
    // entriesOf returns the complete list before the first unlink, so the removals do not disturb
    // a directory being read.
    for (const std::string& name : entriesOf(folder))
        if (ours(name) && keep.count(name) == 0)
            ::unlinkat(folder, name.c_str(), 0);
}

// Tries the lock without waiting. On failure the error tells the callers two cases apart:
// EWOULDBLOCK means that someone else holds it, anything else that the lock gives no answer.
bool lockNow(int fd, int& error) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        error = errno;
        return false;
    }
    return true;
}

// The state folder's lock: held while documents are made, examined and
// removed, so that no run sees another's half-made folder.
class FolderLock {
public:
    explicit FolderLock(int fd) : m_fd(fd) {
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    // The unlock is explicit because the descriptor is borrowed and stays open after this guard
    // has gone.
    ~FolderLock() { ::flock(m_fd, LOCK_UN); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd;
};

bool readAll(int fd, std::string& text, std::size_t limit) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        text.append(buffer, static_cast<std::size_t>(n));
        // Reading ends with the block that takes the text past the limit, so the text can be
        // longer than the limit by up to 65536 bytes and the result is still true.
        if (text.size() > limit)
            return true;
    }
}

bool writeAll(int fd, std::string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A short write continues from where it stopped. A write of 0 bytes counts as a failure,
        // since repeating it could go on for ever.
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

const std::string& bootId() {
    static const std::string id = currentBootId();
    return id;
}

// Used only where the lock cannot tell (a file system without flock).
bool runAlive(const JournalContent& journal) {
    // A process id means nothing after a restart, when another process may have it, so the boot id
    // must match first. An unknown boot id counts as not alive.
    if (journal.BootId.empty() || journal.BootId != bootId())
        return false;
    // Signal 0 sends nothing and just checks that the process exists. EPERM also means that it
    // exists, but under another user.
    return ::kill(static_cast<pid_t>(journal.Pid), 0) == 0 || errno == EPERM;
}

bool temporaryFolderIsSet() {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && *dir != '\0';
}

// Makes the page folder of `doc` in the temporary folder: the folder, then
// its owner file, locked before it names the document, so that a run that
// finds it unlocked and naming a document folder that is gone knows it is
// stale.
void makePageFolder(const std::string& docFolder, FileHandle& temp, FileHandle& pages,
                    FileHandle& owner, std::string& path, std::string& name) {
    const std::string parent = temporaryFolder();
    temp = FileHandle(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!temp.isOpen())
        fail("Cannot open the temporary folder \"" + parent + "\"", errno);
    // Starts as EEXIST so that running out of attempts is reported as a name already taken. Any
    // other error ends the loop at once, because a new name would not help.
    int error = EEXIST;
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        name = std::string(kPagesPrefix) + randomHexName();
        if (::mkdirat(temp.get(), name.c_str(), 0700) == 0) {
            error = 0;
            break;
        }
        error = errno;
        if (error != EEXIST)
            break;
    }
    if (error != 0)
        fail("Cannot make a folder in \"" + parent + "\"", error);
    path = parent + "/" + name;
    pages = FileHandle(openFolderAt(temp.get(), name));
    if (!pages.isOpen())
        fail("Cannot open the folder \"" + path + "\"", errno);
    owner = FileHandle(
        ::openat(pages.get(), kOwner, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!owner.isOpen())
        fail("Cannot make \"" + path + "/" + kOwner + "\"", errno);
    while (::flock(owner.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
    // The text is the document folder's path and a newline. removeStalePageFolders insists on the
    // newline, so an owner file cut short is not taken for a complete one.
    if (!writeAll(owner.get(), docFolder + "\n"))
        fail("Cannot write \"" + path + "/" + kOwner + "\"", errno);
}

} // namespace

std::string stateFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored, as the XDG rules ask. HOME comes next, on the same
    // condition, and then the home folder in the password database.
    if (state != nullptr && state[0] == '/')
        return std::string(state) + "/leafrun";
    const char* home = std::getenv("HOME");
    std::string base = home != nullptr && home[0] == '/' ? std::string(home) : std::string();
    if (base.empty()) {
        if (const passwd* user = ::getpwuid(::geteuid());
            user != nullptr && user->pw_dir != nullptr)
            base = user->pw_dir;
    }
    if (base.empty() || base[0] != '/')
        throw RecoveryError("There is no home folder to keep the document in");
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/.local/state/leafrun";
}

// Closing the last descriptor of an open file also drops its flock, so destroying a handle is what
// lets go of a document's lock.
FileHandle::~FileHandle() {
    if (m_fd >= 0)
        ::close(m_fd);
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    // Without this test a self-assignment would close the descriptor and then keep its number.
    // Assigning an empty FileHandle is how the code here closes one early.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.release();
    }
    return *this;
}

// ---- DocumentFolder ------------------------------------------------------------

void DocumentFolder::writeJournal(JournalContent content) {
    if (!isOpen())
        throw RecoveryError("The document has no folder");
    content.Pid = static_cast<long>(::getpid());
    content.BootId = bootId();
    // A "." stands for pages kept in the document folder itself; takeDeadDocuments reads it back
    // the same way.
    content.PageFolder = m_pageFolderName.empty() ? std::string(".") : m_pageFolder;
    const std::string prefix = m_pageFolder + "/";
    std::vector<std::string> names;
    names.reserve(content.Pages.size());
    for (JournalPage& page : content.Pages) {
        // Each page must lie directly in the page folder, since the journal holds bare names. With
        // the folder "/tmp/p", "/tmp/p/a.tif" is stored as "a.tif", while "/tmp/p/x/a.tif" and
        // "/tmp/p/" are refused. A refusal comes before anything is written, so the old journal
        // stays in force.
        if (page.FileName.size() <= prefix.size() ||
            page.FileName.compare(0, prefix.size(), prefix) != 0 ||
            page.FileName.find('/', prefix.size()) != std::string::npos)
            throw RecoveryError("The page file \"" + page.FileName + "\" is not in the folder \"" +
                                m_pageFolder + "\"");
        page.FileName.erase(0, prefix.size());
        names.push_back(page.FileName);
    }
    const std::string text = formatJournal(content);
    // The page files' names reach the disk before the journal that names them.
    if (!m_pageFolderName.empty() && ::fsync(m_pages.get()) != 0)
        fail("Cannot write the folder \"" + m_pageFolder + "\"", errno);
    try {
        writeFileAtomically(m_dir.get(), kJournal, text);
    } catch (const JournalError& error) {
        throw RecoveryError(journalFile() + ": " + error.what());
    }
    // Set only after the new journal has been written. removeUnjournaledFiles deletes what this
    // list lacks, so setting it earlier could cost page files that the journal on disk still names
    // if the write failed.
    m_journaled = std::move(names);
}

void DocumentFolder::removeUnjournaledFiles() {
    if (!isOpen())
        return;
    // The last written journal decides what stays. Page files made since then are deleted too, so
    // new pages have to be journaled before this is called.
    const std::set<std::string> keep(m_journaled.begin(), m_journaled.end());
    removeNames(
        m_pages.get(), [](const std::string& name) { return isPageFolderEntry(name); }, keep);
    removeNames(m_dir.get(),
                [](const std::string& name) { return isAtomicTemporaryOf(name, kJournal); });
}

namespace {

// The clean end of a document's folders, the state folder locked already.
void removeDocument(FileHandle& state, FileHandle& dir, FileHandle& lock, FileHandle& pages,
                    FileHandle& owner, FileHandle& temp, const std::string& name,
                    const std::string& folder, const std::string& pageFolder,
                    const std::string& pageFolderName) {
    // Collects the folders that could not be removed. The work goes on past such a failure, and
    // the exception comes at the end, when all handles but the state folder's are closed.
    std::string stayed;
    removeNames(pages.get(), [](const std::string& entry) { return isPageFolderEntry(entry); });
    if (!pageFolderName.empty()) {
        if (pages.isOpen())
            ::unlinkat(pages.get(), kOwner, 0);
        owner = FileHandle();
        pages = FileHandle();
        // AT_REMOVEDIR removes an empty folder only, so a file that is not ours keeps the folder
        // in place. A folder that has already gone counts as removed.
        if (temp.isOpen() && ::unlinkat(temp.get(), pageFolderName.c_str(), AT_REMOVEDIR) != 0 &&
            errno != ENOENT)
            stayed = pageFolder;
    }
    pages = FileHandle();
    removeNames(dir.get(),
                [](const std::string& entry) { return isAtomicTemporaryOf(entry, kJournal); });
    ::unlinkat(dir.get(), kJournal, 0);
    ::unlinkat(dir.get(), kLock, 0);
    // The odd quotes join two paths inside the quotes of the message below, giving "A", "B".
    if (::unlinkat(state.get(), name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        stayed = stayed.empty() ? folder : stayed + "\", \"" + folder;
    // The lock is let go after the folder's removal, so the document stays held while its files
    // disappear one by one.
    lock = FileHandle();
    dir = FileHandle();
    temp = FileHandle();
    if (!stayed.empty())
        throw RecoveryError("The folder \"" + stayed +
                            "\" holds files that are not Leafrun's and stays");
}

} // namespace

void DocumentFolder::remove() {
    if (!isOpen())
        return;
    // Taken here because removeDocument expects its caller to hold it; createDocument and
    // takeDeadDocuments hold it already.
    FolderLock hold(m_state.get());
    removeDocument(m_state, m_dir, m_lock, m_pages, m_owner, m_temp, m_name, m_folder, m_pageFolder,
                   m_pageFolderName);
}

// ---- DeadDocument ------------------------------------------------------------------

std::string DeadDocument::pageFile(std::size_t index) const {
    return m_doc.m_pageFolder + "/" + m_journal.Pages.at(index).FileName;
}

// Looks at the entry itself through the open page folder and follows no link, so a link is
// reported as such and not judged by its target. An index past the journal's pages throws from
// at().
void DeadDocument::checkPageFile(std::size_t index) const {
    if (!m_doc.m_pages.isOpen())
        throw RecoveryError("its folder \"" + m_doc.m_pageFolder + "\" is gone");
    struct stat st {};
    const std::string& name = m_journal.Pages.at(index).FileName;
    if (::fstatat(m_doc.m_pages.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            throw RecoveryError("the page file is missing");
        fail("the page file cannot be read", errno);
    }
    if (S_ISLNK(st.st_mode))
        throw RecoveryError("the page file is a symbolic link");
    if (!S_ISREG(st.st_mode))
        throw RecoveryError("the page file is not a regular file");
    if (st.st_uid != ::geteuid())
        throw RecoveryError("the page file belongs to another user");
}

DocumentFolder DeadDocument::adopt() && {
    // The handles move along with their locks, so the document is at no moment free for another
    // run to take.
    DocumentFolder doc = std::move(m_doc);
    if (!doc.m_pages.isOpen()) {
        // The page folder went (a temporary folder emptied at boot): new
        // pages need one.
        doc.m_temp = FileHandle();
        doc.m_owner = FileHandle();
        if (temporaryFolderIsSet()) {
            makePageFolder(doc.m_folder, doc.m_temp, doc.m_pages, doc.m_owner, doc.m_pageFolder,
                           doc.m_pageFolderName);
        } else {
            doc.m_pages = FileHandle(duplicate(doc.m_dir.get()));
            doc.m_pageFolder = doc.m_folder;
            doc.m_pageFolderName.clear();
        }
    }
    // Fills the list before the first new journal is written; otherwise removeUnjournaledFiles
    // would delete the pages just recovered.
    for (const JournalPage& page : m_journal.Pages)
        doc.m_journaled.push_back(page.FileName);
    return doc;
}

void DeadDocument::discard() && {
    // Taking the document out first leaves the DeadDocument without its handles; remove() then
    // takes the state folder's lock itself.
    DocumentFolder doc = std::move(m_doc);
    doc.remove();
}

// ---- StateFolder ---------------------------------------------------------------------

StateFolder::StateFolder(const std::string& path) : m_path(path) {
    // With a slash at the end, the open below would follow a symbolic link in spite of O_NOFOLLOW.
    // The path is also compared as text with the owner files, so it needs one fixed form.
    while (m_path.size() > 1 && m_path.back() == '/')
        m_path.pop_back();
    if (m_path.empty() || m_path[0] != '/')
        throw RecoveryError("The folder \"" + m_path + "\" is not an absolute folder");
    // Makes each parent in turn: "/a/b/c" gives "/a", "/a/b" and "/a/b/c". The search starts at 1
    // to pass over the root, and the last round, with npos, takes the whole path.
    for (std::size_t slash = m_path.find('/', 1);; slash = m_path.find('/', slash + 1)) {
        const std::string part = m_path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            fail("Cannot make the folder \"" + part + "\"", errno);
        if (slash == std::string::npos)
            break;
    }
    m_dir = FileHandle(::open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!m_dir.isOpen()) {
        if (errno == ELOOP)
            throw RecoveryError("The folder \"" + m_path + "\" is a symbolic link");
        fail("Cannot open the folder \"" + m_path + "\"", errno);
    }
    struct stat st {};
    if (::fstat(m_dir.get(), &st) != 0)
        fail("Cannot read the folder \"" + m_path + "\"", errno);
    // Owner and mode are read from the open descriptor, so they belong to the very folder used
    // from here on.
    if (st.st_uid != ::geteuid())
        throw RecoveryError("The folder \"" + m_path + "\" belongs to another user");
    // Takes all access from group and others: 0755 & 077 is 055, not zero, so the mode becomes
    // 0700.
    if ((st.st_mode & 077) != 0 && ::fchmod(m_dir.get(), 0700) != 0)
        fail("Cannot make the folder \"" + m_path + "\" private", errno);
}

DocumentFolder StateFolder::createDocument() {
    // Held until the document is complete. takeDeadDocuments takes the same lock, so it cannot
    // meet a folder that has no lock file yet and mistake it for a dead one.
    FolderLock hold(m_dir.get());
    DocumentFolder doc;
    doc.m_state = FileHandle(duplicate(m_dir.get()));
    int error = EEXIST;
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        doc.m_name = std::string(kDocPrefix) + randomHexName();
        if (::mkdirat(m_dir.get(), doc.m_name.c_str(), 0700) == 0) {
            error = 0;
            break;
        }
        error = errno;
        if (error != EEXIST)
            break;
    }
    if (error != 0)
        fail("Cannot make a folder in \"" + m_path + "\"", error);
    doc.m_folder = m_path + "/" + doc.m_name;
    // The folder exists from here on, so any failure below has to remove it again before the
    // exception leaves.
    try {
        doc.m_dir = FileHandle(openFolderAt(m_dir.get(), doc.m_name));
        if (!doc.m_dir.isOpen())
            fail("Cannot open the folder \"" + doc.m_folder + "\"", errno);
        FileHandle lock(::openat(doc.m_dir.get(), kLock,
                                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!lock.isOpen())
            fail("Cannot make \"" + doc.m_folder + "/" + kLock + "\"", errno);
        int lockError = 0;
        if (!lockNow(lock.get(), lockError))
            fail("Cannot lock \"" + doc.m_folder + "/" + kLock + "\"", lockError);
        doc.m_lock = std::move(lock);
        if (temporaryFolderIsSet()) {
            makePageFolder(doc.m_folder, doc.m_temp, doc.m_pages, doc.m_owner, doc.m_pageFolder,
                           doc.m_pageFolderName);
        } else {
            // m_pageFolderName stays empty, which marks the pages as lying in the document folder;
            // writeJournal and removeDocument go by that.
            doc.m_pages = FileHandle(duplicate(doc.m_dir.get()));
            doc.m_pageFolder = doc.m_folder;
        }
        // If the run dies before it has any page, the next one finds a journal without pages and
        // removes the folder.
        doc.writeJournal({});
    } catch (...) {
        if (!doc.m_dir.isOpen())
            doc.m_dir = FileHandle(openFolderAt(m_dir.get(), doc.m_name));
        try {
            // Calls removeDocument and not remove(): the guard inside remove() would unlock,
            // through the duplicated descriptor, the lock that this function still holds.
            removeDocument(doc.m_state, doc.m_dir, doc.m_lock, doc.m_pages, doc.m_owner, doc.m_temp,
                           doc.m_name, doc.m_folder, doc.m_pageFolder, doc.m_pageFolderName);
        } catch (const RecoveryError&) {
            // The first failure is the one to tell.
        }
        throw;
    }
    return doc;
}

namespace {

// Where a refused document folder goes: "damaged-" and its own number
// (page folders in the temporary folder find it by that), another one if
// that is taken.
std::string moveAside(int state, const std::string& name, const std::string& path) {
    std::string suffix = name.substr(kDocPrefix.size());
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        const std::string target = std::string(kDamagedPrefix) + suffix;
        // RENAME_NOREPLACE makes the test for a taken name and the rename one step. A plain rename
        // would replace an empty folder of that name.
        if (::renameat2(state, name.c_str(), state, target.c_str(), RENAME_NOREPLACE) == 0)
            return path + "/" + target;
        if (errno != EEXIST)
            break;
        suffix = randomHexName();
    }
    // An empty result says that the folder stayed where it was, and it reaches the caller as
    // MovedTo.
    return {};
}

// Removes the page folders of `temporary` that are ours, held by no run,
// and whose document folder in `statePath` is gone (neither open nor set
// aside).
void removeStalePageFolders(int state, const std::string& statePath, const std::string& temporary) {
    FileHandle temp(::open(temporary.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!temp.isOpen())
        return;
    const std::string prefix = statePath + "/";
    for (const std::string& name : entriesOf(temp.get())) {
        if (!isPageFolderName(name))
            continue;
        FileHandle pages(openFolderAt(temp.get(), name));
        if (!pages.isOpen() || !isOwnedFolder(pages.get()))
            continue;
        FileHandle owner(::openat(pages.get(), kOwner, O_RDWR | O_NOFOLLOW | O_CLOEXEC));
        int error = 0;
        // Getting the lock shows that no run holds this page folder. It stays held until the end
        // of this round, while the folder is judged and emptied.
        if (!owner.isOpen() || !lockNow(owner.get(), error))
            continue;
        std::string text;
        // Expects the state folder's path, a slash, the document's name and a newline. Page
        // folders of documents kept in another state folder fail the prefix test and are left
        // alone.
        if (!readAll(owner.get(), text, 4096) || text.size() <= prefix.size() + 1 ||
            text.back() != '\n' || text.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string docName = text.substr(prefix.size(), text.size() - prefix.size() - 1);
        if (!isDocFolderName(docName))
            continue;
        const std::string damagedName =
            std::string(kDamagedPrefix) + docName.substr(kDocPrefix.size());
        struct stat st {};
        // Both names must be reported missing by ENOENT. Any other error leaves the question open,
        // and the folder stays; so do the pages of a document set aside as damaged.
        if (::fstatat(state, docName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT ||
            ::fstatat(state, damagedName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
            continue;
        removeNames(pages.get(), [](const std::string& entry) { return isPageFolderEntry(entry); });
        ::unlinkat(pages.get(), kOwner, 0);
        ::unlinkat(temp.get(), name.c_str(), AT_REMOVEDIR);
    }
}

} // namespace

std::vector<DeadDocument> StateFolder::takeDeadDocuments(std::vector<RefusedJournal>& refused) {
    FolderLock hold(m_dir.get());
    std::vector<DeadDocument> found;
    // Moves the folder aside instead of deleting it, so its files stay for the user and the next
    // scan does not meet it again. JournalFile gives the path from before the move.
    const auto refuse = [&](const std::string& name, const std::string& why) {
        RefusedJournal entry;
        entry.JournalFile = m_path + "/" + name + "/" + kJournal;
        entry.MovedTo = moveAside(m_dir.get(), name, m_path);
        entry.Reason = why;
        refused.push_back(std::move(entry));
    };
    // Works on a finished list of names, so the renames and removals inside the loop do not upset
    // the listing.
    for (const std::string& name : entriesOf(m_dir.get())) {
        if (!isDocFolderName(name))
            continue;
        struct stat st {};
        if (::fstatat(m_dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISLNK(st.st_mode)) {
            refuse(name, "the document folder is a symbolic link");
            continue;
        }
        if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        // Lives for one round: every continue below destroys it, which closes its handles and
        // releases the locks taken so far.
        DeadDocument dead;
        DocumentFolder& doc = dead.m_doc;
        doc.m_dir = FileHandle(openFolderAt(m_dir.get(), name));
        if (!doc.m_dir.isOpen())
            continue;
        doc.m_state = FileHandle(duplicate(m_dir.get()));
        doc.m_name = name;
        doc.m_folder = m_path + "/" + name;
        doc.m_pageFolder = doc.m_folder;

        bool unsure = false;
        doc.m_lock = FileHandle(::openat(doc.m_dir.get(), kLock, O_RDWR | O_NOFOLLOW | O_CLOEXEC));
        if (!doc.m_lock.isOpen() && errno == ELOOP) {
            refuse(name, "its lock file is a symbolic link");
            continue;
        }
        if (!doc.m_lock.isOpen() && errno == ENOENT) {
            // Made by a run that died before it had a lock: nobody's.
            doc.m_lock = FileHandle(::openat(
                doc.m_dir.get(), kLock, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        }
        if (!doc.m_lock.isOpen())
            continue;
        int lockError = 0;
        if (!lockNow(doc.m_lock.get(), lockError)) {
            if (lockError == EWOULDBLOCK)
                continue; // its run is alive
            // The lock gave no answer. The decision waits for the journal, whose process and boot
            // id runAlive checks below.
            unsure = true;
        }

        // O_NONBLOCK keeps the open from hanging if the name belongs to a FIFO; the file type is
        // checked afterwards.
        FileHandle journal(
            ::openat(doc.m_dir.get(), kJournal, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!journal.isOpen()) {
            if (errno == ELOOP) {
                refuse(name, "the journal is a symbolic link");
            } else if (errno == ENOENT && !unsure) {
                // Without a journal there is nothing to recover. Pointing the page handle at the
                // document folder makes removeDocument clear page files there as well.
                doc.m_pages = FileHandle(duplicate(doc.m_dir.get()));
                try {
                    removeDocument(doc.m_state, doc.m_dir, doc.m_lock, doc.m_pages, doc.m_owner,
                                   doc.m_temp, doc.m_name, doc.m_folder, doc.m_pageFolder,
                                   doc.m_pageFolderName);
                } catch (const RecoveryError&) {
                    // Files not of ours stay with their folder.
                }
            }
            continue;
        }
        struct stat info {};
        if (::fstat(journal.get(), &info) != 0)
            continue;
        if (!S_ISREG(info.st_mode)) {
            refuse(name, "the journal is not a regular file");
            continue;
        }
        std::string text;
        if (static_cast<std::uint64_t>(info.st_size) > kMaxJournalBytes ||
            !readAll(journal.get(), text, kMaxJournalBytes)) {
            refuse(name, "the journal is larger than " + std::to_string(kMaxJournalBytes) +
                             " bytes or cannot be read");
            continue;
        }
        try {
            dead.m_journal = parseJournal(text);
        } catch (const JournalError& error) {
            refuse(name, error.what());
            continue;
        }
        if (unsure && runAlive(dead.m_journal))
            continue;
        // The journal's modification time is the moment of its last writing, and the result is
        // sorted by it.
        dead.m_writtenAt = static_cast<std::int64_t>(info.st_mtime);

        const std::string& pageFolder = dead.m_journal.PageFolder;
        if (pageFolder == ".") {
            doc.m_pages = FileHandle(duplicate(doc.m_dir.get()));
        } else {
            const std::string temporary = temporaryFolder() + "/";
            // Takes the name below the current temporary folder: "/tmp/leafrun-pages-0A1B2C3D"
            // gives "leafrun-pages-0A1B2C3D". Any other place gives an empty or unfitting name and
            // is refused, because removing the document would delete files there. That includes a
            // page folder made under a different TMPDIR.
            const std::string base = pageFolder.size() > temporary.size() &&
                                             pageFolder.compare(0, temporary.size(), temporary) == 0
                                         ? pageFolder.substr(temporary.size())
                                         : std::string();
            if (!isPageFolderName(base)) {
                refuse(name,
                       "its page files lie outside Leafrun's folders, in \"" + pageFolder + "\"");
                continue;
            }
            doc.m_pageFolder = pageFolder;
            doc.m_pageFolderName = base;
            doc.m_temp =
                FileHandle(::open(temporaryFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            // If the page folder cannot be opened, the document is still returned, with m_pages
            // closed. checkPageFile then reports the folder as gone, and adopt() makes another.
            if (doc.m_temp.isOpen())
                doc.m_pages = FileHandle(openFolderAt(doc.m_temp.get(), base));
            if (!doc.m_pages.isOpen() && errno == ELOOP) {
                refuse(name, "its page folder \"" + pageFolder + "\" is a symbolic link");
                continue;
            }
            if (doc.m_pages.isOpen()) {
                doc.m_owner = FileHandle(
                    ::openat(doc.m_pages.get(), kOwner, O_RDWR | O_NOFOLLOW | O_CLOEXEC));
                std::string owner;
                // The link has to hold both ways: the journal names the page folder, and the owner
                // file there names this document. Otherwise one document could remove another's
                // pages.
                if (!isOwnedFolder(doc.m_pages.get()) || !doc.m_owner.isOpen() ||
                    !readAll(doc.m_owner.get(), owner, 4096) || owner != doc.m_folder + "\n") {
                    refuse(name,
                           "its page folder \"" + pageFolder + "\" belongs to another document");
                    continue;
                }
                int ownerError = 0;
                if (!lockNow(doc.m_owner.get(), ownerError) && ownerError == EWOULDBLOCK)
                    continue; // held by a run that is alive
            }
        }
        // No pages means nothing to offer the user, so the folders are cleared away at once.
        if (dead.m_journal.Pages.empty()) {
            try {
                removeDocument(doc.m_state, doc.m_dir, doc.m_lock, doc.m_pages, doc.m_owner,
                               doc.m_temp, doc.m_name, doc.m_folder, doc.m_pageFolder,
                               doc.m_pageFolderName);
            } catch (const RecoveryError&) {
                // Files not of ours stay with their folder.
            }
            continue;
        }
        found.push_back(std::move(dead));
    }
    removeStaleSpillFiles(temporaryFolder());
    // Runs after the loop, when the documents without pages are gone. The page folders of the
    // documents found are kept, since their document folders still exist.
    removeStalePageFolders(m_dir.get(), m_path, temporaryFolder());
    // Newest first; documents written in the same second keep the order in which they were found.
    std::stable_sort(found.begin(), found.end(), [](const DeadDocument& a, const DeadDocument& b) {
        return a.writtenAt() > b.writtenAt();
    });
    return found;
}

int removeStaleSpillFiles(const std::string& folder) {
    FileHandle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.isOpen())
        return 0;
    int removed = 0;
    for (const std::string& name : entriesOf(dir.get())) {
        if (!isSpillFileName(name))
            continue;
        FileHandle file(
            ::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened {};
        if (!file.isOpen() || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
            opened.st_uid != ::geteuid())
            continue;
        // A running grid holds a lock on its spill file.
        int error = 0;
        if (!lockNow(file.get(), error))
            continue;
        struct stat named {};
        // Between the open and the lock the name may have passed to another file. Comparing device
        // and inode makes sure that the file unlinked is the one that was checked and locked.
        if (::fstatat(dir.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino &&
            ::unlinkat(dir.get(), name.c_str(), 0) == 0)
            ++removed;
    }
    return removed;
}

} // namespace leafrun
