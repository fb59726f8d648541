#pragma once
// The document engine: the one object that holds the user's output choices
// and carries out the page, output and session operations, on top of the
// scan controller it derives from. One instance, owned by the main window,
// made at its first activation. No widgets.

#include "app/DocumentOcr.h"
#include "scan/uScanTwain.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class tVuzAruv;

namespace leafrun {
class PageHistory;

// The user cancelled the running operation.
class OperationCancelled : public std::exception {
public:
    const char* what() const noexcept override;
};

// An imported file, or one of its pages, could not be read or added. Page
// counts from 1; 0 stands for the file as a whole. what() reads
// "FILE, page N: REASON" or "FILE: REASON".
class ImportError : public std::runtime_error {
public:
    ImportError(const QString& fileName, int page, const QString& reason);
    QString FileName;
    int Page;
    QString Reason;
};
} // namespace leafrun

// How the engine asks the user and reports to them; the main window answers
// with its dialog service.
class tEngineDialogs {
public:
    virtual ~tEngineDialogs() = default;
    // A question with Yes and No; true on Yes.
    virtual bool Confirm(const QString& text) = 0;
    // An error box with OK.
    virtual void Error(const QString& text) = 0;
};

// Receives the engine and a percentage 0..100 (i * 100 / n, i counting
// pages from 0).
using tProgressHandler = std::function<void(tVuzAruv& sender, int percent)>;

class tVuzAruv : public tScanTwain {
public:
    // Constructs the controller (which attaches the image IO to `pages` and
    // keeps the localizer), then the fields below get their initial values.
    tVuzAruv(leafrun::PageList& pages, tLocalizer& localizer);
    ~tVuzAruv() override;

    // ---- Output choices ---------------------------------------------------
    std::unique_ptr<QStringList> FormatNames;
    // 0 PDF, 1 PostScript, 2 TIFF, 3 session file (only while one is written).
    std::int32_t OutputFormat = 0;
    bool CompressOutput = true;
    QString OutputFileName;
    std::unique_ptr<QStringList> OutputPaperNames;
    std::int32_t OutputPaperIndex = 4; // A4
    bool IndividualFiles = false;
    QString PageSuffix = QStringLiteral("_Pg_");
    QString SessionFileName;
    bool WriteCreatorInfo = true;
    tProgressHandler OnLoadProgress;
    tProgressHandler OnSaveProgress;

    // Each stores its argument and does nothing else.
    void SetOutputFormat(std::int32_t index);
    void SetCompressed(bool flag);
    void SetOutputFileName(const QString& text);
    void SetOutputPaperIndex(std::int32_t index);

    // ---- Document -----------------------------------------------------------

    // Removes every page file (failures ignored) and empties the page list;
    // the undo history goes with its files. The session file name is left
    // to the caller.
    void ClearDocument();

    // ---- Undo and redo --------------------------------------------------------
    // Every page operation is recorded (document/PageHistory.h) back to the
    // start of the document: deletes, moves and drags, new orders, page
    // rewrites (negative, adjust, turning, the viewer's saves and every
    // command that rewrites a page through PageStore::rewritePage), and the
    // pages a scan or an import adds. A command on several pages is one
    // step when it runs inside a leafrun::PageHistory::Step on Pages().
    // Owned by the engine; attached to the page list while the engine lives.
    leafrun::PageHistory& History() const { return *m_history; }
    bool CanUndo() const;
    bool CanRedo() const;
    // Undo / redo one step, then renumber and report the change. False when
    // there was nothing to do. Throws as PageHistory::undo (the history is
    // then cleared).
    bool Undo();
    bool Redo();
    // Drops the history and the files only it holds.
    void ClearHistory();

    // ---- Several pages at once ----------------------------------------------
    // `indexes` are page indexes in any order; invalid ones are ignored.
    // Each function throws what the single-page operation throws; the pages
    // done before the failing one stay done.
    void NegatePages(const QList<int>& indexes);
    // orientation as OrientPage.
    void OrientPages(const QList<int>& indexes, int orientation);
    // Straightens the pages (StraightenPage); returns how many changed.
    int StraightenPages(const QList<int>& indexes, const leafrun::StraightenChoice& choice);
    // Deletes the pages and their files (failures to delete a file are
    // ignored) and renumbers.
    void DeletePages(const QList<int>& indexes);
    // Reverses / interleaves (see PageStore::interleavedOrder) the pages at
    // `indexes` among their own places when there are two or more of them,
    // else the whole document; renumbers.
    void ReversePages(const QList<int>& indexes);
    void InterleavePages(const QList<int>& indexes, bool backsReversed);
    // Moves the pages `indexes` as one block, keeping their order: before
    // page `target` when it lies before the first of them, else after it.
    // Nothing moves when `target` is one of them or outside the document.
    // Renumbers.
    void MovePages(const QList<int>& indexes, int target);

    // ---- Output, sessions and import ----------------------------------------
    // Questions and error reports go through Dialogs (not owned; without it
    // questions count as No and errors go unseen).
    tEngineDialogs* Dialogs = nullptr;
    // Set by the window's Cancel buttons while an operation runs; checked
    // after every page. CreateOutput and LoadSession clear it when they start.
    bool CancelRequested = false;

    // Recognition of the pages for searchable PDFs; the window turns it on
    // and off. Owned by the engine.
    std::unique_ptr<leafrun::DocumentOcr> Ocr;
    // The pages of the last PDF written with recognition on that got no
    // text; cleared when CreateOutput starts.
    std::vector<leafrun::PageWithoutText> PagesWithoutText;

    // The name with its extension replaced by OutputFormat's; "" stays "".
    QString WithFormatExtension(const QString& name) const;
    // One page's output parameters from the output choices and PdfInfo.
    void PreparePageParams(leafrun::TIOParamsVals& record, int bitDepth) const;
    // True when `name` does not exist or the user allows replacing it
    // (FileExistsOverwrite); a read-only file takes a second Yes.
    bool ConfirmOverwrite(const QString& name);
    // Makes the missing folders of an absolute name; a relative name is
    // left to the working folder. False only when that raised an error.
    bool PrepareDirectory(const QString& name);
    // Writes the document as OutputFormat says: one combined file (always
    // for a session), else one file per page. Checks the name, asks before
    // replacing, reports a failure ("There was an error while saving
    // file..." with the file and the reason). True when the output was
    // written; false after a refusal, a failure or Cancel, with no file of
    // this output left half-written.
    bool CreateOutput(std::int32_t& saved, std::int32_t& ignored);
    // The two ways of writing; they throw on failure (OutputError,
    // PageFileError, OperationCancelled, ...).
    void WritePageFiles(const QString& name, std::int32_t& saved, std::int32_t& ignored);
    void WriteCombinedFile();

    // Reads the session `name` into new page files after the document's
    // pages; only when all are in do the old pages and their files go, and
    // SessionFileName becomes `name`. Throws ImportError (the document and
    // SessionFileName unchanged, no new file left); false when cancelled.
    bool LoadSession(const QString& name);
    // Appends every page of one file through AddPage, reporting progress
    // for files of several pages. Throws ImportError at the first page that
    // cannot be read or added (the pages before it stay); false when
    // CancelRequested stopped it (the pages added stay).
    bool AddImageFile(const QString& name, bool asSession);

protected:
    // With recognition on and PDF chosen: waits (progress, Cancel) until
    // every page has its text and gives the source for the save's records;
    // otherwise null. Throws OperationCancelled.
    std::shared_ptr<leafrun::SaveTextSource> PrepareText();
    // Call the progress handlers when they are set.
    void DoLoadProgress(int percent);
    void DoSaveProgress(int percent);

private:
    bool StepHistory(bool undo);
    std::unique_ptr<leafrun::PageHistory> m_history;
};
