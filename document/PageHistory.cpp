/*
 * Keeps the undo and redo steps of a page list, together with the page files needed to go back.
 * Changes are reported as actions, gathered into one record while a Step is open, and moved to
 * m_done when the outermost Step ends. undo() and redo() pass a record through apply() and on to
 * the other list; each action then holds what the opposite direction needs. Files held by an
 * action are deleted when its record is dropped, unless the document names them. The page list
 * must outlive the history, whose destructor still uses it.
 */
#include "document/PageHistory.h"

#include "document/PageStore.h"
#include "document/TempFile.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace leafrun {

namespace {

// System calls need the name as bytes in Qt's file name encoding; fromLocal() is the way back.
std::string local(const QString& name) {
    return QFile::encodeName(name).toStdString();
}

QString fromLocal(const std::string& name) {
    return QFile::decodeName(QByteArray::fromStdString(name));
}

// A file that cannot be examined counts as 0 bytes, so accounting never fails a step.
std::int64_t sizeOf(const QString& name) {
    struct stat info {};
    return ::stat(local(name).c_str(), &info) == 0 ? std::int64_t(info.st_size) : 0;
}

// A copy of `from` as a new page file of `folder`, for file systems that
// cannot link.
std::string copyAside(const std::string& from, const std::string& folder) {
    // O_NOFOLLOW refuses a symbolic link in the place of the page file.
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        throw TempFileError("Cannot read the page file \"" + from + "\": " + std::strerror(errno));
    ReservedFile copy;
    try {
        copy = createPageFileIn(folder);
    } catch (...) {
        ::close(in);
        throw;
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            ::close(in);
            throw TempFileError("Cannot read the page file \"" + from +
                                "\": " + std::strerror(error));
        }
        if (got == 0)
            break;
        // write() may take only part of the buffer. With 65536 bytes read and 4096 taken, the next
        // round offers the remaining 61440 from offset 4096.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(copy.fd(), buffer + done, std::size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                const int error = errno;
                ::close(in);
                throw TempFileError("Cannot write the page file \"" + copy.name() +
                                    "\": " + std::strerror(error));
            }
            done += put;
        }
    }
    ::close(in);
    std::string name = copy.name();
    // Reached only with the whole content copied; until then the file is still a mere reservation.
    copy.keep();
    return name;
}

// A new page-file name beside `file` that holds the same content: a hard
// link, so that renaming a new file over `file` leaves the old content here
// at no cost; a copy where links cannot be made.
QString keepAside(const QString& file) {
    const std::string from = local(file);
    const std::string folder = folderOf(from);
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        const std::string name = folder + "/~TM" + randomHexName() + ".TMP";
        // link() fails when the name exists, so it tests and claims the name in one step. An
        // existing name costs one attempt, and a file system that refuses links gets a copy
        // instead.
        if (::link(from.c_str(), name.c_str()) == 0)
            return fromLocal(name);
        if (errno == EEXIST)
            continue;
        if (errno == EPERM || errno == EXDEV || errno == EMLINK || errno == EOPNOTSUPP ||
            errno == ENOSYS)
            return fromLocal(copyAside(from, folder));
        throw TempFileError("Cannot keep the page file \"" + from +
                            "\" for undo: " + std::strerror(errno));
    }
    throw TempFileError("Cannot keep the page file \"" + from +
                        "\" for undo: every name tried exists");
}

// Turns "position k takes the page from order[k]" round, so that applying both orders changes
// nothing. For {2, 0, 1} the result is {1, 2, 0}. The order must name each position exactly once.
std::vector<int> inverseOf(const std::vector<int>& order) {
    std::vector<int> inverse(order.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        inverse[std::size_t(order[k])] = int(k);
    return inverse;
}

// The page at position k becomes the one that was at order[k].
void putInOrder(PageList& pages, const std::vector<int>& order) {
    // `where` follows the list through the moves: where[k] is the original position of the page
    // now at k. For the order {2, 0, 1}, the first round moves page 2 to the front and turns {0,
    // 1, 2} into {2, 0, 1}; the other two rounds find their page in place.
    std::vector<int> where(order.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        where[k] = int(k);
    for (std::size_t k = 0; k < order.size(); ++k) {
        const auto at = std::find(where.begin() + std::ptrdiff_t(k), where.end(), order[k]);
        const int from = int(at - where.begin());
        if (from == int(k))
            continue;
        pages.moveImage(from, int(k));
        std::rotate(where.begin() + std::ptrdiff_t(k), at, at + 1);
    }
}

// Thrown when the document was changed behind the history's back. apply() answers it by dropping
// the whole history, since positions recorded earlier can no longer be relied on.
[[noreturn]] void mismatch() {
    throw std::logic_error("The undo history no longer matches the document");
}

} // namespace

// ---- Steps and pauses ---------------------------------------------------------

PageHistory::Step::Step(PageList& pages) : m_history(pages.history()) {
    if (m_history)
        m_history->begin();
}

PageHistory::Step::~Step() {
    if (m_history)
        m_history->end();
}

PageHistory::Pause::Pause(PageList& pages) : m_history(pages.history()) {
    // Counted, not flagged, so that the end of an inner pause does not end an outer one.
    if (m_history)
        ++m_history->m_paused;
}

PageHistory::Pause::~Pause() {
    if (m_history)
        --m_history->m_paused;
}

// ---- The history --------------------------------------------------------------

PageHistory::PageHistory(PageList& pages) : PageHistory(pages, Limits{}) {}

PageHistory::PageHistory(PageList& pages, Limits limits) : m_pages(pages), m_limits(limits) {
    // Registered with the page list because Step and Pause find their history through it.
    m_pages.setHistory(this);
}

PageHistory::~PageHistory() {
    // clear() below reports a change, and no listener should be called for an object that is being
    // destroyed.
    m_onChange = nullptr;
    if (m_pages.history() == this)
        m_pages.setHistory(nullptr);
    clear();
}

// Refused while a step is open: its actions are not in m_done yet, and undoing an older step
// beneath them would shift their positions.
bool PageHistory::canUndo() const {
    return m_depth == 0 && !m_done.empty();
}

bool PageHistory::canRedo() const {
    return m_depth == 0 && !m_undone.empty();
}

void PageHistory::begin() {
    // Only the outermost step takes the snapshot. Inner steps just raise the depth, so their
    // actions join the same record and are undone together.
    if (m_depth++ > 0)
        return;
    m_open = std::make_unique<Record>();
    m_open->selectedBefore = m_pages.selectedIndexes();
    m_open->currentBefore = m_pages.selectedIndex();
    m_open->countBefore = m_pages.imageCount();
    changed();
}

void PageHistory::end() {
    if (m_depth == 0 || --m_depth > 0)
        return;
    std::unique_ptr<Record> record = std::move(m_open);
    // A step without actions leaves no entry, and the undone steps stay available. The change is
    // still reported, because undo was refused while the step was open.
    if (!record || record->actions.empty()) {
        changed();
        return;
    }
    record->selectedAfter = m_pages.selectedIndexes();
    record->currentAfter = m_pages.selectedIndex();
    record->countAfter = m_pages.imageCount();
    recount(*record);
    m_done.push_back(std::move(*record));
    enforceLimits();
    changed();
}

void PageHistory::add(Action action) {
    // Opens a step of its own when none is open, so a lone change becomes one undoable step;
    // inside an open step it only adds to that one.
    Step step(m_pages);
    // A new change replaces what was undone.
    discardAll(m_undone);
    m_open->actions.push_back(std::move(action));
}

void PageHistory::rewrite(int index, const std::function<void()>& change) {
    // A page without a file has no old content to keep, so the change simply runs, as it does when
    // nothing is recorded.
    const QString page = m_pages.fileName(index);
    if (!recording() || page.isEmpty()) {
        change();
        return;
    }
    Action action;
    action.kind = Action::Kind::Rewrite;
    action.index = index;
    action.pageFile = page;
    action.picture = m_pages.picture(index);
    // Must come before the change. The kept name may be a hard link to the same data, so `change`
    // has to replace the page file by a rename, as rewritePageFile() does; writing into the file
    // in place would alter the kept version too.
    action.file = keepAside(page);
    try {
        change();
    } catch (...) {
        // No action was recorded yet, so nothing else would ever delete the kept file.
        QFile::remove(action.file);
        throw;
    }
    action.fileBytes = sizeOf(action.file);
    add(std::move(action));
}

// To be called while the page is still in the list, as all its data is read from there. True means
// the page is recorded and its file now belongs to the history, which deletes it when the step is
// dropped.
bool PageHistory::removing(int index) {
    if (!recording() || index < 0 || index >= m_pages.imageCount())
        return false;
    Action action;
    action.kind = Action::Kind::Remove;
    action.index = index;
    action.entry.FileName = m_pages.fileName(index);
    action.entry.TopText = m_pages.topText(index);
    action.entry.Params = m_pages.params(index);
    action.entry.Picture = m_pages.picture(index);
    action.fileBytes = sizeOf(action.entry.FileName);
    // `out` says that the page is outside the document, so this action holds its file.
    action.out = true;
    add(std::move(action));
    return true;
}

// To be called once the page is in the list. The file name is enough for now: takeOut() collects
// texts, parameters and picture when the insertion is undone.
void PageHistory::inserted(int index) {
    if (!recording() || index < 0 || index >= m_pages.imageCount())
        return;
    Action action;
    action.kind = Action::Kind::Insert;
    action.index = index;
    action.entry.FileName = m_pages.fileName(index);
    add(std::move(action));
}

void PageHistory::reordering(const std::vector<int>& order) {
    // An order that leaves each page in place makes no step, and so does not cost the user the
    // undone steps either.
    bool same = true;
    for (std::size_t k = 0; k < order.size() && same; ++k)
        same = order[k] == int(k);
    if (!recording() || same)
        return;
    Action action;
    action.kind = Action::Kind::Reorder;
    action.order = order;
    add(std::move(action));
}

void PageHistory::moving(int from, int to) {
    if (!recording() || from == to)
        return;
    Action action;
    action.kind = Action::Kind::Move;
    action.index = from;
    action.to = to;
    add(std::move(action));
}

void PageHistory::moved(int from, int to) {
    if (!recording() || from == to)
        return;
    // Read before the Step below raises the depth. In an outer step the selection was already
    // taken at its start and must stay.
    const bool own = m_depth == 0;
    Step step(m_pages);
    // The page was selected where it came from.
    if (own) {
        // begin() ran after the page had moved, so its snapshot is replaced by the place the page
        // came from.
        m_open->selectedBefore = {from};
        m_open->currentBefore = from;
    }
    moving(from, to);
}

// ---- Undo and redo ------------------------------------------------------------

bool PageHistory::undo() {
    if (!canUndo())
        return false;
    // Taken off the list before it is applied: if apply() throws, it discards this record itself
    // and then clears both lists.
    Record record = std::move(m_done.back());
    m_done.pop_back();
    apply(record, false);
    m_undone.push_back(std::move(record));
    changed();
    return true;
}

bool PageHistory::redo() {
    if (!canRedo())
        return false;
    Record record = std::move(m_undone.back());
    m_undone.pop_back();
    apply(record, true);
    m_done.push_back(std::move(record));
    changed();
    return true;
}

void PageHistory::apply(Record& record, bool forward) {
    m_applying = true;
    try {
        // A cheap check before anything is touched: redo must start from the page count before the
        // step, undo from the count after it.
        if (m_pages.imageCount() != (forward ? record.countBefore : record.countAfter))
            mismatch();
        if (forward) {
            for (Action& action : record.actions)
                applyOne(action, true);
        } else {
            // Undo runs backwards because each index is valid only in the state its action left.
            // Take pages A B C, with X inserted at 2 and then the page at 0 removed, giving B X C.
            // Undo first puts A back at 0, and only then is X at 2 again.
            for (auto it = record.actions.rbegin(); it != record.actions.rend(); ++it)
                applyOne(*it, false);
        }
    } catch (...) {
        m_applying = false;
        // Each action keeps track of what it holds, so the files of this
        // step that the document does not name go with the rest.
        discard(record);
        clear();
        throw;
    }
    m_applying = false;
    if (forward)
        m_pages.setSelectedIndexes(record.selectedAfter, record.currentAfter);
    else
        m_pages.setSelectedIndexes(record.selectedBefore, record.currentBefore);
    // Files and pictures have changed hands, so what the step holds is counted anew.
    recount(record);
}

void PageHistory::applyOne(Action& action, bool forward) {
    switch (action.kind) {
    case Action::Kind::Rewrite: {
        // The same both ways: the other version changes places with the
        // page's content. The page file is replaced in one rename.
        if (m_pages.fileName(action.index) != action.pageFile)
            mismatch();
        // The present content gets its second name before the rename, which would otherwise
        // destroy it. If the rename fails, that name is removed and the action still holds its old
        // file.
        const QString current = keepAside(action.pageFile);
        if (std::rename(local(action.file).c_str(), local(action.pageFile).c_str()) != 0) {
            const int error = errno;
            QFile::remove(current);
            throw PageFileError(m_pages.topText(action.index).toStdString() +
                                ": cannot put the page file back: " + std::strerror(error));
        }
        // The action now holds the version just replaced, which is what the opposite direction
        // will need.
        action.file = current;
        action.fileBytes = sizeOf(current);
        PageList::Picture shown = m_pages.picture(action.index);
        m_pages.setPicture(action.index, action.picture);
        action.picture = std::move(shown);
        break;
    }
    case Action::Kind::Remove:
        // Removal and insertion mirror each other, so two functions serve both kinds in both
        // directions.
        forward ? takeOut(action) : putBack(action);
        break;
    case Action::Kind::Insert:
        forward ? putBack(action) : takeOut(action);
        break;
    case Action::Kind::Reorder:
        if (int(action.order.size()) != m_pages.imageCount())
            mismatch();
        putInOrder(m_pages, forward ? action.order : inverseOf(action.order));
        break;
    case Action::Kind::Move:
        if (forward)
            m_pages.moveImage(action.index, action.to);
        else
            m_pages.moveImage(action.to, action.index);
        break;
    }
}

void PageHistory::takeOut(Action& action) {
    // The file name is compared as well as the position, so that a different page at this index is
    // not taken out by mistake.
    if (action.out || m_pages.fileName(action.index) != action.entry.FileName)
        mismatch();
    Entry& entry = action.entry;
    // Read afresh, since texts, parameters and file size may differ from those at the time of
    // recording, and read before deleteImage(), after which the index no longer means this page.
    entry.TopText = m_pages.topText(action.index);
    entry.Params = m_pages.params(action.index);
    entry.Picture = m_pages.picture(action.index);
    action.fileBytes = sizeOf(entry.FileName);
    m_pages.deleteImage(action.index);
    action.out = true;
}

void PageHistory::putBack(Action& action) {
    // An index equal to the page count is allowed and puts the page at the end.
    if (!action.out || action.index > m_pages.imageCount())
        mismatch();
    Entry& entry = action.entry;
    const int index = m_pages.insertImage(action.index);
    m_pages.params(index) = entry.Params;
    m_pages.setFileName(index, entry.FileName);
    m_pages.setTopText(index, entry.TopText);
    m_pages.setPicture(index, entry.Picture);
    // The document holds these again, so the copies are released. The file name stays for
    // takeOut() to check against.
    entry.Params = TIOParamsVals{};
    entry.Picture = PageList::Picture{};
    action.out = false;
}

// ---- Files and bounds ---------------------------------------------------------

void PageHistory::discard(Record& record) {
    // Wrapped in a list of one so that the check against the document's files exists in one place
    // only.
    std::vector<Record> one;
    one.push_back(std::move(record));
    discardAll(one);
}

void PageHistory::discardAll(std::vector<Record>& records) {
    if (records.empty())
        return;
    // A step that failed halfway may hold a file the document has taken back, so the names in use
    // are gathered first and those files are spared.
    QSet<QString> named;
    for (int i = 0; i < m_pages.imageCount(); ++i)
        named.insert(m_pages.fileName(i));
    for (Record& record : records)
        for (Action& action : record.actions) {
            QString file;
            if (action.kind == Action::Kind::Rewrite)
                file = action.file;
            else if (action.out)
                file = action.entry.FileName;
            if (!file.isEmpty() && !named.contains(file))
                std::remove(local(file).c_str());
        }
    records.clear();
}

void PageHistory::clear() {
    // Gathered into one list so that the document's file names are collected only once for all
    // records.
    std::vector<Record> all;
    for (Record& record : m_done)
        all.push_back(std::move(record));
    m_done.clear();
    for (Record& record : m_undone)
        all.push_back(std::move(record));
    m_undone.clear();
    if (m_open) {
        all.push_back(std::move(*m_open));
        *m_open = Record{};
        m_open->selectedBefore = m_pages.selectedIndexes();
        m_open->currentBefore = m_pages.selectedIndex();
        m_open->countBefore = m_pages.imageCount();
    }
    discardAll(all);
    changed();
}

// To be repeated whenever an action's files or pictures change, as the limits rely on these sums.
// Memory is an estimate: Qt strings count two bytes per character, so a 40-character name adds 80.
void PageHistory::recount(Record& record) {
    record.disk = 0;
    record.memory = std::int64_t(sizeof(Record));
    for (const Action& action : record.actions) {
        const bool holdsFile = action.kind == Action::Kind::Rewrite || action.out;
        if (holdsFile)
            record.disk += action.fileBytes;
        if (action.out)
            record.memory += std::int64_t(sizeof(TIOParamsVals));
        record.memory += std::int64_t(sizeof(Action)) + action.picture.Packed.size() +
                         action.entry.Picture.Packed.size() +
                         std::int64_t(action.order.size() * sizeof(int)) +
                         2 * (action.pageFile.size() + action.file.size() +
                              action.entry.FileName.size() + action.entry.TopText.size());
    }
}

// Done and undone steps count alike, since both hold files; a step still open is not included.
std::int64_t PageHistory::diskBytes() const {
    std::int64_t total = 0;
    for (const Record& record : m_done)
        total += record.disk;
    for (const Record& record : m_undone)
        total += record.disk;
    return total;
}

std::int64_t PageHistory::memoryBytes() const {
    std::int64_t total = 0;
    for (const Record& record : m_done)
        total += record.memory;
    for (const Record& record : m_undone)
        total += record.memory;
    return total;
}

// Names the files the finished steps hold, done steps first and then undone ones. A step still
// open is left out.
QStringList PageHistory::heldFiles() const {
    QStringList files;
    const auto collect = [&files](const Record& record) {
        for (const Action& action : record.actions) {
            if (action.kind == Action::Kind::Rewrite)
                files << action.file;
            else if (action.out)
                files << action.entry.FileName;
        }
    };
    for (const Record& record : m_done)
        collect(record);
    for (const Record& record : m_undone)
        collect(record);
    return files;
}

void PageHistory::enforceLimits() {
    const auto over = [this] {
        return int(m_done.size()) > m_limits.Steps || diskBytes() > m_limits.DiskBytes ||
               memoryBytes() > m_limits.MemoryBytes;
    };
    // The oldest steps go first. The newest survives even when it alone exceeds a limit, so the
    // last change can be undone; only a step limit of 0 or less drops that one too. With a limit
    // of 20, the 21st step pushes out the first.
    while (!m_done.empty() && over() && (m_done.size() > 1 || m_limits.Steps <= 0)) {
        discard(m_done.front());
        m_done.pop_front();
    }
    // Only memory can still be reduced here: the newest step needs its files to be undone, so its
    // disk use may stay above the limit.
    if (m_done.empty() || memoryBytes() <= m_limits.MemoryBytes)
        return;
    // The newest step alone is too big: its thumbnails are remade from the
    // page files when it is undone.
    Record& newest = m_done.back();
    for (Action& action : newest.actions) {
        action.picture.Packed.clear();
        action.entry.Picture.Packed.clear();
    }
    recount(newest);
}

} // namespace leafrun
