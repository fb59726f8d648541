#pragma once
// Where a journaled document lives, so that the next start finds it after a
// crash, a killed session or a power cut. Plain C++ and POSIX.
//
// Leafrun's state folder ($XDG_STATE_HOME/leafrun, else
// ~/.local/state/leafrun; mode 0700) holds one folder per open document,
// "doc-XXXXXXXX" (0700), with the document's journal and a lock file. The
// run that owns the document holds the lock (flock) as long as it lives, so
// no other run ever takes a document that is still open. The page files lie
// in the document folder too, which a reboot does not empty; when the user
// has set TMPDIR they go to a folder "leafrun-pages-XXXXXXXX" of TMPDIR
// instead, whose locked file "owner" names the document folder.
//
// Every folder is reached through an open descriptor and no link is ever
// followed; only names of ours are removed (page files, the journal and its
// temporaries, the lock, the owner file, the grid's spill files, the scan's
// transfer files), and only
// from these folders.

#include "document/DocumentJournal.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace leafrun {

// A folder of the document could not be made, opened or written. The
// message names the folder or file and the system's reason.
class RecoveryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// $XDG_STATE_HOME/leafrun when XDG_STATE_HOME is an absolute folder, else
// $HOME/.local/state/leafrun. Throws RecoveryError when there is no home.
std::string stateFolder();

// An open descriptor, closed with the object.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : m_fd(fd) {}
    ~FileHandle();
    FileHandle(FileHandle&& other) noexcept : m_fd(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd = -1;
};

// The open document of this run: its folder locked, its journal written on
// demand. Closing the object releases the lock and leaves every file, as a
// crash would; remove() is the clean end.
class DocumentFolder {
public:
    DocumentFolder() = default;
    DocumentFolder(DocumentFolder&&) noexcept = default;
    DocumentFolder& operator=(DocumentFolder&&) noexcept = default;

    bool isOpen() const { return m_lock.isOpen(); }
    // The document folder and the folder its page files go to.
    const std::string& folder() const { return m_folder; }
    const std::string& pageFolder() const { return m_pageFolder; }
    std::string journalFile() const { return m_folder + "/journal"; }

    // Writes the journal atomically (flushed to disk with its folder, and
    // the page folder flushed first). `content` gives the pages with the
    // full names of their files, which must lie in pageFolder(); its pid,
    // boot id and page folder are filled in here. Throws RecoveryError or
    // JournalError; the previous journal then stays.
    void writeJournal(JournalContent content);
    // Removes page files of ours, scan transfer files and temporaries that
    // the last journal written does not name (what an interrupted operation
    // left).
    void removeUnjournaledFiles();
    // The clean end: the remaining page files, then the journal, the lock
    // and the folders. Throws RecoveryError when the folders stay (a file
    // not of ours is in one of them); the journal is gone even then.
    void remove();

private:
    friend class StateFolder;
    friend class DeadDocument;

    FileHandle m_state; // the state folder
    FileHandle m_dir;   // the document folder
    FileHandle m_lock;  // its lock file, locked
    FileHandle m_pages; // the page folder (the document folder again by default)
    FileHandle m_owner; // the page folder's owner file, locked (TMPDIR only)
    FileHandle m_temp;  // the folder the page folder is in (TMPDIR only)
    std::string m_name; // "doc-XXXXXXXX"
    std::string m_folder;
    std::string m_pageFolder;
    std::string m_pageFolderName; // in m_temp; empty when the pages lie in m_dir
    std::vector<std::string> m_journaled;
};

// A journal that was refused: the file, where its folder went, and why.
struct RefusedJournal {
    std::string JournalFile;
    std::string MovedTo;
    std::string Reason;
};

// The document of a run that is gone, locked by this object until it is
// adopted, discarded or dropped (dropping leaves it for a later start).
class DeadDocument {
public:
    DeadDocument(DeadDocument&&) noexcept = default;
    DeadDocument& operator=(DeadDocument&&) noexcept = default;

    const JournalContent& journal() const { return m_journal; }
    std::string journalFile() const { return m_doc.journalFile(); }
    // When its journal was last written (seconds since the epoch).
    std::int64_t writtenAt() const { return m_writtenAt; }
    // The full name of page `index`'s file.
    std::string pageFile(std::size_t index) const;
    // Throws RecoveryError unless page `index`'s file is there, a regular
    // file of this user and no link.
    void checkPageFile(std::size_t index) const;

    // Makes the document this run's own: its lock stays held, its page
    // folder is the one new pages go to (a new one when it is gone).
    DocumentFolder adopt() &&;
    // Removes the document: the page files its journal names and every
    // other name of ours in its folders, then the journal, the lock and the
    // folders. Throws RecoveryError when something stays.
    void discard() &&;

private:
    friend class StateFolder;
    DeadDocument() = default;

    DocumentFolder m_doc; // m_pages is closed when the page folder is gone
    JournalContent m_journal;
    std::int64_t m_writtenAt = 0;
};

// Leafrun's state folder, open.
class StateFolder {
public:
    // Opens the folder, making it and its missing parents with mode 0700.
    // Throws RecoveryError when it cannot be made, is a link or a file, or
    // belongs to someone else.
    explicit StateFolder(const std::string& path);

    const std::string& path() const { return m_path; }

    // The documents of runs that are gone, the last written first, each
    // locked by the object returned. A journal that cannot be used (damaged,
    // a link, pages outside our folders) has its document folder moved
    // aside to "damaged-XXXXXXXX" and is told in `refused`; a gone run's
    // document without pages is removed. Stale files are removed too: the
    // grid's spill files that no run holds, and page folders in the
    // temporary folder whose document folder is gone.
    std::vector<DeadDocument> takeDeadDocuments(std::vector<RefusedJournal>& refused);

    // A new document of this run, locked, with an empty journal.
    DocumentFolder createDocument();

private:
    std::string m_path;
    FileHandle m_dir;
};

// Removes the grid's spill files ("leafrun-thumbs-XXXXXX") in `folder`
// that no running program holds. Returns how many went.
int removeStaleSpillFiles(const std::string& folder);

} // namespace leafrun
