#pragma once
// Undo and redo of the document's page operations, back to the start of the
// document. No widgets; the user-interface thread only.
//
// The history attaches itself to a page list; from then on every change
// made through a PageStore on that list is recorded: page files rewritten
// (PageStore::rewritePage, the one place page files are rewritten), pages
// added, deleted and moved, and new orders. One user command is one step:
// the changes made while a PageHistory::Step lives form one step, else
// each change is a step of its own.
//
// Files: a rewrite keeps the page file's old content aside (a hard link to
// the old file before the new one is renamed over it, a copy where links
// cannot be made), and a deleted page's file stays; these files are the
// history's, named like page files beside the page file. They are never in
// the document, so never in its recovery journal: after a crash they are
// stale files of the page folder and go with the rest. Each step holds
// exactly the versions that undoing or redoing it needs; a file goes as
// soon as no step needs it (the step is dropped, or a new step replaces
// the steps that were undone), and every file goes with clear() and the
// history itself. A file the document names is never removed.
//
// Bounds: at most Limits::Steps steps, Limits::DiskBytes in held files and
// Limits::MemoryBytes in held thumbnails and records; the oldest steps go
// first. The newest step is always kept, so the files can exceed the bound
// by at most one copy of each page that one step touched; its thumbnails
// are dropped instead (then remade from the page file when it is undone).

#include "document/PageList.h"
#include "writers/IOParams.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace leafrun {

class PageHistory {
public:
    struct Limits {
        int Steps = 100;
        std::int64_t DiskBytes = std::int64_t(2) << 30;
        std::int64_t MemoryBytes = std::int64_t(64) << 20;
    };

    // Attaches itself to `pages`, which must outlive it.
    explicit PageHistory(PageList& pages);
    PageHistory(PageList& pages, Limits limits);
    // Detaches and removes every file it holds.
    ~PageHistory();
    PageHistory(const PageHistory&) = delete;
    PageHistory& operator=(const PageHistory&) = delete;

    // The changes made while it lives are one step (nested ones join the
    // outermost). Does nothing for a list without a history.
    class Step {
    public:
        explicit Step(PageList& pages);
        ~Step();
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;

    private:
        PageHistory* m_history;
    };

    // While it lives nothing is recorded. The caller must leave the
    // document as it was, or clear the history (a session replacing it).
    class Pause {
    public:
        explicit Pause(PageList& pages);
        ~Pause();
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;

    private:
        PageHistory* m_history;
    };

    // False while a step is open.
    bool canUndo() const;
    bool canRedo() const;
    // Takes the document back to before the last step / forward again; the
    // selection is the one before / after it. False when there is nothing
    // to undo / redo. Throws PageFileError when a file cannot be put back
    // (the document then stays whole: every page keeps a readable file)
    // and std::logic_error when the document no longer matches the
    // history; either way the history is cleared.
    bool undo();
    bool redo();
    // Drops every step and removes the files they hold.
    void clear();

    int undoCount() const { return int(m_done.size()); }
    int redoCount() const { return int(m_undone.size()); }
    // What the steps hold now: bytes of files, bytes of memory, the files.
    std::int64_t diskBytes() const;
    std::int64_t memoryBytes() const;
    QStringList heldFiles() const;
    const Limits& limits() const { return m_limits; }
    // Takes effect with the next step.
    void setLimits(const Limits& limits) { m_limits = limits; }
    // Called whenever canUndo() or canRedo() may have changed: a step opened
    // or recorded, an undo, a redo, a clear.
    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

    // ---- Recording (PageStore calls these) --------------------------------
    // Rewrites page `index`: keeps its file's content aside, runs `change`
    // (which replaces the file by a rename and updates the entry), then
    // records the step. When `change` throws, nothing is kept and the
    // exception goes on. Throws TempFileError when the content cannot be
    // kept aside; `change` has not run then.
    void rewrite(int index, const std::function<void()>& change);
    // Page `index` is about to leave the document: its entry is noted and
    // its file becomes the history's. True when it did so; the caller then
    // removes the entry but not the file (false: nothing is recorded, the
    // file is the caller's to remove).
    bool removing(int index);
    // A page was just added at `index`.
    void inserted(int index);
    // The pages are about to be put in `order` (PageStore::reorder's).
    void reordering(const std::vector<int>& order);
    // Page `from` is about to move to `to` / has just moved there.
    void moving(int from, int to);
    void moved(int from, int to);

private:
    struct Entry {
        QString FileName;
        QString TopText;
        TIOParamsVals Params;
        PageList::Picture Picture;
    };
    struct Action {
        enum class Kind { Rewrite, Remove, Insert, Reorder, Move };
        Kind kind = Kind::Move;
        int index = -1;
        int to = -1;               // Move
        std::vector<int> order;    // Reorder
        QString pageFile;          // Rewrite: the page's file, which keeps its name
        QString file;              // Rewrite: the other version of its content
        PageList::Picture picture; // Rewrite: the other version's picture
        Entry entry;               // Remove, Insert: the page while it is out
        bool out = false;          // Remove, Insert: the page is out of the document
        std::int64_t fileBytes = 0;
    };
    struct Record {
        std::vector<Action> actions;
        QList<int> selectedBefore, selectedAfter;
        int currentBefore = -1, currentAfter = -1;
        int countBefore = 0, countAfter = 0;
        std::int64_t disk = 0, memory = 0;
    };
    void begin();
    void end();
    void add(Action action);
    void apply(Record& record, bool forward);
    void applyOne(Action& action, bool forward);
    void takeOut(Action& action);
    void putBack(Action& action);
    void discard(Record& record);
    void discardAll(std::vector<Record>& records);
    void enforceLimits();
    static void recount(Record& record);
    bool recording() const { return m_paused == 0 && !m_applying; }
    void changed() const {
        if (m_onChange)
            m_onChange();
    }

    PageList& m_pages;
    Limits m_limits;
    std::deque<Record> m_done;    // oldest first
    std::vector<Record> m_undone; // the next to redo last
    std::unique_ptr<Record> m_open;
    int m_depth = 0;
    int m_paused = 0;
    bool m_applying = false;
    std::function<void()> m_onChange;
};

} // namespace leafrun
