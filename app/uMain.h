#pragma once

#include "viewer/ViewerPageStore.h"

#include <QList>
#include <QWidget>

#include <cstdint>
#include <memory>

class QAbstractButton;
class QAction;
class QToolButton;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QGroupBox;
class QKeyEvent;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QMenu;
class QImage;
class QMimeData;
class QTimer;
class tMemorizer;
class tVuzAruv;
class TWinXP;

namespace leafrun {
class DocumentRecovery;
struct StraightenChoice;
} // namespace leafrun

namespace Ui {
class TfrmMain;
}

// The main window: the four-page wizard (welcome, document and source, page
// configuration, output file), its buttons, the pages' popup menu and the
// progress panels. Creating it creates the shared settings store, which
// lives until the window is destroyed. The first activation (the first time
// the shown window is activated) sets the texts, resets the wizard to the
// welcome page and arms the saving of the window size.
//
// Every handler runs inside the application's error guard: an exception
// leaving one is shown in an error box and the rest of that handler is
// skipped.
//
// It is the page viewer's page store: the viewer reaches the document's
// pages through it.
class TfrmMain : public QWidget, public leafrun::ViewerPageStore {
    Q_OBJECT

public:
    // What a page dragged out of the grid carries: its page file as
    // image/tiff and its picture (PNG and the other image types Qt offers).
    static QMimeData* PageMimeData(const QString& pageFile, const QImage& picture);
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Loads a session named on the command line: page 2 with "load a
    // session" chosen, as if the user had picked the file there.
    void OpenSessionFile(const QString& name);

    // Keeps the open document in a journal so that a start after a crash
    // can give it back (app/DocumentRecovery.h): the first activation then
    // offers the documents of runs that did not close, and opens page 3 on
    // one the user takes. Call before the window is shown. The program
    // calls it; windows made without it keep no journal.
    void EnableRecovery() { m_recoveryWanted = true; }
    // The recovery of this window's document, null without EnableRecovery,
    // before the first activation and after a clean close.
    leafrun::DocumentRecovery* Recovery() const { return m_recovery.get(); }

    // Index of the page picked by "Move..." that waits for "To...", -1 when
    // no move is pending.
    std::int32_t PendingMoveIndex = -1;
    // Every page Move... picked when several were selected (ascending);
    // empty for a single-page move.
    QList<int> PendingMovePages;
    // False until the first activation has finished; the window size is
    // saved only while it is true.
    bool Activated = false;
    // Set on every activation and handed to the engine when it is made.
    bool WriteCreatorInfo = true;

    // The document engine: made at the first activation, freed with the
    // window; null before. Owned by the window.
    tVuzAruv* Engine() const { return m_engine.get(); }
    // Page 2's sources are being listed (off the window's thread); the list
    // shows "Searching for sources…" and Next and Scan wait for the end.
    bool ListingSources() const { return m_listingSources; }

    // Sets every caption, hint, item and menu entry from the string table.
    void ApplyTexts();
    // Shows the welcome page with the document choice re-evaluated.
    void ResetWizard();
    // Save session file and Create follow whether the document has pages.
    void UpdateDocumentButtons();
    // Enabling rule of the thumbnail popup entries (and so of their keys).
    void UpdatePageMenu();
    // Clears the document (leaving page 2 with "New document", loading a
    // session): a pending move ends, every page file is removed (failures
    // ignored), the grid is emptied and the session file name cleared.
    void ClearDocument();
    // Stores the window size once the window has been activated.
    void SaveWindowSize();
    // Move the load or save progress bar and let the window repaint.
    void ShowLoadProgress(int percent);
    void ShowSaveProgress(int percent);
    // How long a resize must rest before the size is stored (tests).
    void setWindowSizeSettleMs(int milliseconds);

    // The page viewer's view of the document (the thumbnail grid's pages).
    int pageCount() const override;
    int selectedPageIndex() const override;
    QString pageFileName(int index) const override;
    QString pageTopText(int index) const override;
    QString pageDescription(int index) const override;
    void replacePageImage(int index, const leafrun::TIEBitmap& image,
                          const leafrun::TIOParamsVals& values) override;
    void selectPage(int index) override;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private Q_SLOTS:
    void FormActivate();
    void PaginaResize();
    void TabSheet2Show();
    void btnNextClick();
    void grpDocumentClick();
    void btnLoadDocumentClick();
    void LoadSessionFile(const QString& name);
    void btnNext2Click();
    void btnExitClick();
    void btnExitSht4Click();
    void btnScanClick();
    void btnImportClick();
    void btnSaveSessionClick();
    void btnPrev3Click();
    void btnNext3Click();
    void MviewsClick();
    void MviewsDblClick();
    void btnAdjustClick();
    void btnNegativeClick();
    void btnDragClick();
    void Cut1Click();
    void Paste1Click();
    void btnDeleteClick();
    void MviewsDragOver(QObject* source, int index, bool* accept);
    void MviewsEndDrag(int from, int to, bool dropped);
    // A page dragged out of the grid goes to the program it is dropped on.
    void MviewsDragOutside(int from);
    void cmbFormatChange();
    void cmbPaperSizeChange();
    void cmbOrientationChange();
    void edtFileNameChange();
    void btnFilenameClick();
    void chkCompressedClick();
    void chkIndividualClick();
    void btnDefFilenamesClick();
    void btnSummaryClick();
    void btnDoneClick();
    void btnCreateCloseClick();
    void btnPrev4Click();
    void chkOcrClick();
    void mnuOcrLanguagesClick(QAction* entry);
    void BtnHelp1Click();
    void btnLanguageClick();
    void chkUpdateClick();

private:
    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    void FormDestroy();
    void connectHandlers();
    void buildPopupMenu();
    void ShowKeysInHints();
    void paintHeadersFromPalette();
    void CreateEngine();
    // Ends a pending move without moving anything: To... off, Drag mode
    // on, normal cursor, PendingMoveIndex -1.
    void EndPendingMove();
    // Page 2's source list from the engine's TWAIN sources, the first one
    // selected; Scan is enabled only when there is a source. Sources not yet
    // known are listed on a thread of their own; SourcesListed takes them.
    void PrepareSourceList();
    void SourcesListed();
    void FillSourceList();
    // One acquisition, then captions and document buttons; shows its error.
    bool ScanOnce();
    // The Scan button's work; a close request meanwhile waits for its end.
    void ScanPages();
    // Clamps `size` to the screen the window opens on and centres it there.
    void placeOnScreen(QSize size);
    // The button Return presses on the current page, null when there is none.
    QAbstractButton* forwardButton() const;
    void focusForwardButton();
    // Writes the window size once a resize has settled; a failing write is
    // reported once until a write succeeds again.
    void writeSettledWindowSize();

    // ---- Page tools: several pages, turning, reordering (uMainPageTools.cpp)
    // Entries after the grid's menu and the turning buttons beside Import.
    void buildPageTools();
    void ApplyPageToolTexts();
    // Enabling rule of the page tools (from UpdatePageMenu).
    void UpdatePageTools();
    void OrientSelected(int orientation);
    void btnRotateLeftClick();
    void btnRotateRightClick();
    void btnRotate180Click();
    void btnFlipHorizontalClick();
    void btnFlipVerticalClick();
    void btnReverseOrderClick();
    void btnInterleaveClick();
    void btnSelectAllClick();
    void btnSelectBlankClick();
    // Undo / Redo one step of the page history; the keys and buttons
    // follow whether there is one (UpdateUndoTools).
    void btnUndoClick();
    void btnRedoClick();
    void UndoRedo(bool undo);
    void UpdateUndoTools();
    // Undo and Redo follow the engine's history from now on.
    void AttachHistory();
    void StraightenSelected(const leafrun::StraightenChoice& choice);
    void btnDeskewClick();
    void btnRemoveBordersClick();
    void btnFixOrientationClick();
    // The choices applied to arriving pages: read from the settings once the
    // engine exists, written when the user changes one.
    void LoadArrivingChoices();
    void ApplyArrivingChoices();
    void chkArrivingClick();
    // With "Insert new pages after the selected page" on, scanned and
    // imported pages go after the selected page until EndInsertion.
    void BeginInsertion();
    void EndInsertion();
    QAction* btnRotateLeft = nullptr;
    QAction* btnRotateRight = nullptr;
    QAction* btnRotate180 = nullptr;
    QAction* btnFlipHorizontal = nullptr;
    QAction* btnFlipVertical = nullptr;
    QAction* btnReverseOrder = nullptr;
    QAction* btnInterleave = nullptr;
    QAction* chkBacksReversed = nullptr;
    QAction* chkInsertAfter = nullptr;
    QAction* btnSelectAll = nullptr;
    QAction* btnSelectBlank = nullptr;
    QAction* btnUndo = nullptr;
    QAction* btnRedo = nullptr;
    QAction* btnDeskew = nullptr;
    QAction* btnRemoveBorders = nullptr;
    QAction* btnFixOrientation = nullptr;
    QAction* chkDeskewArriving = nullptr;
    QAction* chkRemoveBordersArriving = nullptr;
    QAction* chkFixOrientationArriving = nullptr;
    QToolButton* m_straightenButton = nullptr; // its menu holds the three commands

    std::unique_ptr<Ui::TfrmMain> m_ui;
    TWinXP* WinXP1 = nullptr;
    QMenu* ppScans = nullptr;
    std::unique_ptr<tMemorizer> m_memorizer;
    std::unique_ptr<tVuzAruv> m_engine;
    struct SourceListing;
    std::unique_ptr<SourceListing> m_sourceListing;
    bool m_listingSources = false;
    bool m_activationDone = false;
    bool m_handCursor = false; // the hand of a pending move is on
    QTimer* m_sizeTimer = nullptr;
    bool m_sizeWriteFailed = false;

    // ---- Output page, sessions and import (uMainOutput.cpp) ----------------
    class LongOperation;
    class EngineDialogs;
    // The Cancel buttons of the progress panels and the engine's dialogs.
    void buildOutputControls();
    void ApplyOutputTexts();
    void AttachEngineDialogs();
    void UpdateOutputControls();
    void SaveOutputChoices();
    void FillPaperSizes();
    void RestoreChoices();
    // Steps of the page-2 preparation after the source list: paper sizes,
    // document buttons, formats, compression, then the stored choices.
    void PrepareOutputChoices();
    // Steps 1 to 5 of Create; true when the output was written.
    bool CreateAndReport();
    // ---- Searchable PDFs (uMainOutput.cpp) ----------------------------------
    // The installed recognition languages, by name, as ticking entries of
    // the languages button's menu; with none the check box is disabled and
    // its hint names the package.
    void FillOcrLanguages();
    void ApplyOcrHint();
    // Ticks the languages of `codes` ("eng+deu"); English, else the first,
    // when none of them is listed.
    void CheckOcrLanguages(const QString& codes);
    QString CheckedOcrLanguages() const;
    // The check box and the list follow the format and the languages.
    void UpdateOcrControls();
    // Hands the choice to the engine's recognition; the reason when the
    // language data does not load (nothing changed then), else empty.
    QString ApplyOcrChoice();
    void ShowOcrFailure(const QString& reason);
    // After Create: a warning that lists the pages that got no text.
    void ReportPagesWithoutText();
    QMenu* mnuOcrLanguages = nullptr;
    bool SaveSessionTo(const QString& name);
    // Offers to update a loaded session; false when the update was wanted
    // and failed (the session name then stays).
    bool OfferSessionUpdate();
    // The recovery step of the first activation (EnableRecovery).
    void StartRecovery();
    // Asks ClearAllAndCreateAnother before a document with pages is cleared,
    // unless the user just said Yes to it after Create; true to go on.
    bool ConfirmClearDocument();
    // Import's steps for chosen or dropped files; the new pages go to
    // `position` (-1 or past the end: after the last page).
    void ImportFiles(const QStringList& files, int position);
    // Files dropped on the window or the grid.
    enum class DropAction { None, LoadSession, Import };
    DropAction dropActionFor(const QMimeData* mime) const;
    bool handleDrop(QDropEvent* event, int position);
    bool filterGridDrop(QEvent* event);

    // ---- Remembered places (uMainRecent.cpp) --------------------------------
    void buildRecentSessions();
    void ApplyRecentTexts();
    QStringList RecentSessions();
    void StoreRecentSessions(const QStringList& names);
    // Lists the recent sessions on page 2; missing files are greyed.
    void FillRecentSessions();
    // Puts a saved or loaded session first in the list (8 at most) and
    // remembers its folder for the session dialogs.
    void RememberSession(const QString& name);
    void RememberImportFolder(const QString& file);
    // A stored folder that still exists, else empty.
    QString StoredFolder(std::uint8_t id);
    void RemoveRecentSession(int row);
    void OpenRecentSession(QListWidgetItem* item);
    QGroupBox* grpRecent = nullptr;
    QListWidget* lstRecentSessions = nullptr;

    QPushButton* btnCancelLoad = nullptr;
    QPushButton* btnCancelSave = nullptr;
    std::shared_ptr<EngineDialogs> m_engineDialogs; // made in uMainOutput.cpp
    bool m_longOperation = false;                   // pages are read or written: closing waits
    bool m_recoveryWanted = false;
    std::unique_ptr<leafrun::DocumentRecovery> m_recovery;
    bool m_clearConfirmed = false;

    // While the Scan button's handler runs, a close request waits for its end.
    bool m_scanning = false;
    bool m_closeAfterScan = false;
};

// The main window, null before it is created and after it is destroyed.
extern TfrmMain* frmMain;
