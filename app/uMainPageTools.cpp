// The main window's page tools: turning and mirroring pages, straightening
// them, reversing and interleaving the order, selecting every page,
// inserting new pages after the selected one, and undoing and redoing page
// operations. They act on every selected page of the grid.
#include "app/uMain.h"

#include "ui_uMain.h"

#include "app/uVuzAruv.h"
#include "document/PageHistory.h"
#include "settings/uMemorizer.h"
#include "widgets/BusyCursor.h"
#include "widgets/DialogService.h"
#include "widgets/ErrorGuard.h"

#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include <vector>

namespace {

// TIFF Orientation values as imaging/ImageOrientation.h reads them.
constexpr int kTurnLeft = 8;
// In the TIFF scheme the value tells how a stored picture must be turned to stand upright: 6 asks
// for a quarter turn clockwise and 8 for one anticlockwise. Handing the value to OrientPages
// therefore turns an upright page in the direction the constant is named for.
constexpr int kTurnRight = 6;
constexpr int kHalfTurn = 3;
constexpr int kMirrorLeftRight = 2;
constexpr int kMirrorTopBottom = 4;

// The owner becomes the QObject parent and deletes the action with itself. The action has no text
// yet; ApplyPageToolTexts gives it one, so that all wording stays in one place for translation.
QAction* makeAction(QWidget* owner, const char* name, bool checkable = false) {
    auto* action = new QAction(owner);
    action->setObjectName(QLatin1String(name));
    action->setCheckable(checkable);
    return action;
}

} // namespace

// Makes the actions first, then hands the same objects to the menu, the widgets that listen for
// shortcuts and the buttons. Because they are shared, enabling or renaming an action once changes
// it everywhere it is shown. The other methods test a few of these pointers for null to find out
// whether this has already run.
void TfrmMain::buildPageTools() {
    btnRotateLeft = makeAction(this, "btnRotateLeft");
    btnRotateRight = makeAction(this, "btnRotateRight");
    btnRotate180 = makeAction(this, "btnRotate180");
    btnFlipHorizontal = makeAction(this, "btnFlipHorizontal");
    btnFlipVertical = makeAction(this, "btnFlipVertical");
    btnReverseOrder = makeAction(this, "btnReverseOrder");
    btnInterleave = makeAction(this, "btnInterleave");
    chkBacksReversed = makeAction(this, "chkBacksReversed", true);
    chkInsertAfter = makeAction(this, "chkInsertAfter", true);
    btnSelectAll = makeAction(this, "btnSelectAll");
    btnSelectBlank = makeAction(this, "btnSelectBlank");
    btnUndo = makeAction(this, "btnUndo");
    btnRedo = makeAction(this, "btnRedo");
    btnDeskew = makeAction(this, "btnDeskew");
    btnRemoveBorders = makeAction(this, "btnRemoveBorders");
    btnFixOrientation = makeAction(this, "btnFixOrientation");
    chkDeskewArriving = makeAction(this, "chkDeskewArriving", true);
    chkRemoveBordersArriving = makeAction(this, "chkRemoveBordersArriving", true);
    chkFixOrientationArriving = makeAction(this, "chkFixOrientationArriving", true);
    // A stack of sheets is usually turned over for its backs.
    chkBacksReversed->setChecked(true);
    btnRotateLeft->setIcon(QIcon(QStringLiteral(":/leafrun/rotate_left.png")));
    btnRotateRight->setIcon(QIcon(QStringLiteral(":/leafrun/rotate_right.png")));
    btnRotate180->setIcon(QIcon(QStringLiteral(":/leafrun/rotate_180.png")));
    btnRotateLeft->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    btnRotateRight->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    btnSelectAll->setShortcut(QKeySequence::SelectAll);
    btnUndo->setIcon(QIcon(QStringLiteral(":/leafrun/undo.png")));
    btnRedo->setIcon(QIcon(QStringLiteral(":/leafrun/redo.png")));
    // The hints set in ApplyPageToolTexts spell out Ctrl+Z and Ctrl+Shift+Z, so a change of these
    // keys must be made there as well.
    btnUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    btnRedo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    // There is nothing to undo until an engine reports a change; UpdateUndoTools sets the true
    // state from then on.
    btnUndo->setEnabled(false);
    btnRedo->setEnabled(false);

    ppScans->addSeparator();
    for (QAction* entry :
         {btnRotateLeft, btnRotateRight, btnRotate180, btnFlipHorizontal, btnFlipVertical})
        ppScans->addAction(entry);
    ppScans->addSeparator();
    for (QAction* entry : {btnDeskew, btnRemoveBorders, btnFixOrientation, chkDeskewArriving,
                           chkRemoveBordersArriving, chkFixOrientationArriving})
        ppScans->addAction(entry);
    ppScans->addSeparator();
    for (QAction* entry :
         {btnSelectAll, btnSelectBlank, btnReverseOrder, btnInterleave, chkBacksReversed})
        ppScans->addAction(entry);
    ppScans->addSeparator();
    ppScans->addAction(chkInsertAfter);
    ppScans->addSeparator();
    ppScans->addAction(btnUndo);
    ppScans->addAction(btnRedo);
    // Anywhere on page 3, not only in the grid: the buttons take no focus.
    for (QAction* entry : {btnUndo, btnRedo}) {
        // With this context a shortcut works while the focus is in a widget the action was added
        // to, or in one of its children. That is why the action must also be added to the page
        // itself in the next line.
        entry->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        m_ui->TabSheet3->addAction(entry);
    }
    // These are tied to the grid alone, so Ctrl+A in a text field elsewhere on the page still
    // selects the text there and not the pages.
    for (QAction* entry : {btnRotateLeft, btnRotateRight, btnRotate180, btnFlipHorizontal,
                           btnFlipVertical, btnSelectAll, btnReverseOrder, btnInterleave, btnDeskew,
                           btnRemoveBorders, btnFixOrientation}) {
        entry->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        m_ui->Mviews->addAction(entry);
    }

    // Under Scan and Import: the turning buttons in one row, Undo and Redo
    // in the next, then the straightening commands behind one button, so
    // the column stays as narrow and short as the window's size allows.
    int at = m_ui->layScanButtons->indexOf(m_ui->btnImport) + 1;
    // The default action supplies the button's icon, hint, enabled state and click, so the button
    // needs no connection of its own. Its object name is built from the action's, for example
    // btnUndoButton for btnUndo.
    const auto pictureButton = [this](QAction* entry) {
        auto* button = new QToolButton(m_ui->TabSheet3);
        button->setObjectName(entry->objectName() + QStringLiteral("Button"));
        button->setDefaultAction(entry);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setAutoRaise(false);
        return button;
    };
    for (const auto& row : {std::vector<QAction*>{btnRotateLeft, btnRotateRight, btnRotate180},
                            std::vector<QAction*>{btnUndo, btnRedo}}) {
        auto* line = new QHBoxLayout;
        line->setSpacing(2);
        for (QAction* entry : row)
            line->addWidget(pictureButton(entry));
        // The position moves on with every insertion, so the rows appear in the order of the list
        // above and the Straighten button lands below them.
        m_ui->layScanButtons->insertLayout(at++, line);
        // The line must already be in the column layout here, since setAlignment finds it among
        // that layout's items and does nothing otherwise.
        m_ui->layScanButtons->setAlignment(line, Qt::AlignHCenter);
    }
    auto* straighten = new QToolButton(m_ui->TabSheet3);
    straighten->setObjectName(QStringLiteral("btnStraightenButton"));
    straighten->setPopupMode(QToolButton::InstantPopup);
    straighten->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Ignored drops the width of the text from the layout's reckoning, so a long translation of
    // the button's text cannot widen the column.
    straighten->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed); // as wide as the column
    // The menu holds the same three actions as the page menu, so they turn grey here too when no
    // page is selected. The button itself stays enabled.
    auto* straightenMenu = new QMenu(straighten);
    straightenMenu->addActions({btnDeskew, btnRemoveBorders, btnFixOrientation});
    straighten->setMenu(straightenMenu);
    m_ui->layScanButtons->insertWidget(at++, straighten);
    // This button has no default action to take its wording from, so it is kept in a member for
    // ApplyPageToolTexts to name. It must be set before the call at the end of this method.
    m_straightenButton = straighten;

    connect(btnRotateLeft, &QAction::triggered, this, &TfrmMain::btnRotateLeftClick);
    connect(btnRotateRight, &QAction::triggered, this, &TfrmMain::btnRotateRightClick);
    connect(btnRotate180, &QAction::triggered, this, &TfrmMain::btnRotate180Click);
    connect(btnFlipHorizontal, &QAction::triggered, this, &TfrmMain::btnFlipHorizontalClick);
    connect(btnFlipVertical, &QAction::triggered, this, &TfrmMain::btnFlipVerticalClick);
    connect(btnReverseOrder, &QAction::triggered, this, &TfrmMain::btnReverseOrderClick);
    connect(btnInterleave, &QAction::triggered, this, &TfrmMain::btnInterleaveClick);
    connect(btnSelectAll, &QAction::triggered, this, &TfrmMain::btnSelectAllClick);
    connect(btnSelectBlank, &QAction::triggered, this, &TfrmMain::btnSelectBlankClick);
    connect(btnUndo, &QAction::triggered, this, &TfrmMain::btnUndoClick);
    connect(btnRedo, &QAction::triggered, this, &TfrmMain::btnRedoClick);
    connect(btnDeskew, &QAction::triggered, this, &TfrmMain::btnDeskewClick);
    connect(btnRemoveBorders, &QAction::triggered, this, &TfrmMain::btnRemoveBordersClick);
    connect(btnFixOrientation, &QAction::triggered, this, &TfrmMain::btnFixOrientationClick);
    // The signal is triggered and not toggled because setChecked sends only toggled.
    // LoadArrivingChoices can thus tick the entries without the stored settings being written back
    // at once.
    for (QAction* entry : {chkDeskewArriving, chkRemoveBordersArriving, chkFixOrientationArriving})
        connect(entry, &QAction::triggered, this, &TfrmMain::chkArrivingClick);
    ApplyPageToolTexts();
}

// Sets every text anew through tr(), so it can be called again whenever the language changes.
// Before buildPageTools has run there is nothing to name and it returns at once.
void TfrmMain::ApplyPageToolTexts() {
    if (!btnRotateLeft)
        return;
    // The hint serves twice, as the tooltip and as the text for a status bar.
    const auto set = [](QAction* entry, const QString& text, const QString& hint) {
        entry->setText(text);
        entry->setToolTip(hint);
        entry->setStatusTip(hint);
    };
    set(btnRotateLeft, tr("Rotate &left"), tr("Turn the selected pages a quarter to the left"));
    set(btnRotateRight, tr("Rotate &right"), tr("Turn the selected pages a quarter to the right"));
    set(btnRotate180, tr("Rotate 180\u00b0"), tr("Turn the selected pages upside down"));
    set(btnFlipHorizontal, tr("Flip left to right"), tr("Mirror the selected pages left to right"));
    set(btnFlipVertical, tr("Flip top to bottom"), tr("Mirror the selected pages top to bottom"));
    set(btnSelectAll, tr("Select &all"), tr("Select every page"));
    set(btnSelectBlank, tr("Select blank pages"),
        tr("Select the pages marked blank, to check or delete them"));
    set(btnReverseOrder, tr("Reverse order"),
        tr("Reverse the order of the selected pages, or of all pages"));
    set(btnInterleave, tr("Interleave fronts and backs"),
        tr("The first half are fronts, the second half backs: put each back "
           "after its front"));
    set(chkBacksReversed, tr("Backs scanned in reverse order"),
        tr("The stack was turned over for the backs, so the last page is the "
           "back of the first"));
    // The text set here doubles as the accessible name, so the two cannot differ in any language.
    if (m_straightenButton) {
        m_straightenButton->setText(tr("Straighten"));
        m_straightenButton->setToolTip(
            tr("Deskew, remove borders or fix the orientation of the selected pages"));
        m_straightenButton->setAccessibleName(m_straightenButton->text());
    }
    set(btnDeskew, tr("Deskew"),
        tr("Straighten the selected pages so that their lines of text are level"));
    set(btnRemoveBorders, tr("Remove borders"),
        tr("Turn the dark borders the scanner left around the selected pages white"));
    set(btnFixOrientation, tr("Fix orientation"),
        tr("Turn the selected pages that were scanned upside down or sideways"));
    set(chkDeskewArriving, tr("Deskew new pages"),
        tr("Straighten each scanned or imported page as it arrives"));
    set(chkRemoveBordersArriving, tr("Remove borders of new pages"),
        tr("Whiten the dark borders of each scanned or imported page as it arrives"));
    set(chkFixOrientationArriving, tr("Fix orientation of new pages"),
        tr("Turn each scanned or imported page upright as it arrives"));
    set(chkInsertAfter, tr("Insert new pages after the selected page"),
        tr("Scanned and imported pages go after the selected page instead of "
           "at the end"));
    set(btnUndo, tr("&Undo"), tr("Undo the last change to the pages (Ctrl+Z)"));
    set(btnRedo, tr("Re&do"), tr("Redo the change that was undone last (Ctrl+Shift+Z)"));
    // The picture buttons show no text, so a screen reader needs a name for them. It is taken from
    // the action without the ampersand that marks the shortcut letter: "Rotate &left" becomes
    // "Rotate left". This has to follow the calls above, because it copies the texts they set.
    // Buttons without a default action are passed over.
    for (QToolButton* button : m_ui->TabSheet3->findChildren<QToolButton*>()) {
        if (QAction* entry = button->defaultAction()) {
            QString name = entry->text();
            name.remove(QLatin1Char('&'));
            button->setAccessibleName(name);
            button->setToolTip(entry->toolTip());
        }
    }
}

// Sets the enabled state of the page commands from the grid's page count and selection. It has to
// be called after either of them changes, as nothing here watches the grid. The entries for
// arriving pages, for the backs and for insertion are left alone, since they are choices and not
// commands on present pages.
void TfrmMain::UpdatePageTools() {
    if (!btnRotateLeft)
        return;
    const leafrun::ThumbnailGrid& grid = *m_ui->Mviews;
    // A selected index below zero means that no page is selected.
    const bool selected = grid.imageCount() > 0 && grid.selectedIndex() >= 0;
    for (QAction* entry :
         {btnRotateLeft, btnRotateRight, btnRotate180, btnFlipHorizontal, btnFlipVertical})
        entry->setEnabled(selected);
    for (QAction* entry : {btnDeskew, btnRemoveBorders, btnFixOrientation})
        entry->setEnabled(selected);
    btnSelectAll->setEnabled(grid.imageCount() > 0);
    btnSelectBlank->setEnabled(grid.imageCount() > 0);
    // Reversing needs at least two pages to have an effect, but no selection.
    btnReverseOrder->setEnabled(grid.imageCount() > 1);
    // Two pages are one front and its back and already stand in the right order, so interleaving
    // starts to matter at three.
    btnInterleave->setEnabled(grid.imageCount() > 2);
    UpdateUndoTools();
}

// The callback belongs to the history of the present engine, so this must be called again whenever
// m_engine is replaced. It captures the window, which must therefore outlive any change that
// history reports. Without an engine the call just turns both actions off.
void TfrmMain::AttachHistory() {
    if (m_engine)
        m_engine->History().setOnChange([this] { UpdateUndoTools(); });
    UpdateUndoTools();
}

// Kept apart from UpdatePageTools so that the history's callback can refresh these two actions
// without touching the others. The check matters because AttachHistory may run before the actions
// exist.
void TfrmMain::UpdateUndoTools() {
    if (!btnUndo)
        return;
    btnUndo->setEnabled(m_engine && m_engine->CanUndo());
    btnRedo->setEnabled(m_engine && m_engine->CanRedo());
}

// Both directions share the same steps: end a pending move, run the engine's operation, then
// refresh the buttons and the menu.
void TfrmMain::UndoRedo(bool undo) {
    leafrun::guarded(this, [this, undo] {
        if (!m_engine)
            return;
        EndPendingMove(); // its page may move or go
        {
            leafrun::BusyCursor busy;
            // The refresh sits in a destructor so that it also runs when Undo or Redo throws; the
            // buttons and the menu then match whatever pages are left. Being declared after the
            // busy cursor, it is destroyed first, so the cursor stays busy until the refresh is
            // done.
            struct Refresh {
                TfrmMain& window;
                ~Refresh() {
                    window.UpdateDocumentButtons();
                    window.UpdatePageMenu();
                }
            } refresh{*this};
            if (undo)
                m_engine->Undo();
            else
                m_engine->Redo();
        }
    });
}

void TfrmMain::btnUndoClick() {
    UndoRedo(true);
}

void TfrmMain::btnRedoClick() {
    UndoRedo(false);
}

// The common path of the five turning and mirroring commands, which differ only in the orientation
// value they pass.
void TfrmMain::OrientSelected(int orientation) {
    leafrun::guarded(this, [this, orientation] {
        // The actions are disabled without a selection, but this check keeps the method harmless
        // for a caller that does not go through them.
        if (!m_engine || m_ui->Mviews->selectedIndex() < 0)
            return;
        leafrun::BusyCursor busy;
        m_engine->OrientPages(m_ui->Mviews->selectedIndexes(), orientation);
    });
}

void TfrmMain::btnRotateLeftClick() {
    OrientSelected(kTurnLeft);
}

void TfrmMain::btnRotateRightClick() {
    OrientSelected(kTurnRight);
}

void TfrmMain::btnRotate180Click() {
    OrientSelected(kHalfTurn);
}

void TfrmMain::btnFlipHorizontalClick() {
    OrientSelected(kMirrorLeftRight);
}

void TfrmMain::btnFlipVerticalClick() {
    OrientSelected(kMirrorTopBottom);
}

// Shared by the three straightening commands. The choice is captured by reference, which relies on
// the guard running the lambda before it returns, while the caller's local object still exists.
void TfrmMain::StraightenSelected(const leafrun::StraightenChoice& choice) {
    leafrun::guarded(this, [this, &choice] {
        if (!m_engine || m_ui->Mviews->selectedIndex() < 0)
            return;
        // Declared outside the block so that the count outlives the busy cursor. The cursor is
        // restored at the end of the block, before the message below waits for an answer.
        int changed = 0;
        {
            leafrun::BusyCursor busy;
            changed = m_engine->StraightenPages(m_ui->Mviews->selectedIndexes(), choice);
        }
        // Without this message a run that found nothing to correct would look like a command that
        // did not work.
        if (changed == 0)
            leafrun::dialogService().showInformation(this,
                                                     tr("The selected pages needed no change."));
    });
}

void TfrmMain::btnDeskewClick() {
    // Just one flag is set and the others keep the defaults of StraightenChoice, so each menu
    // entry asks for a single correction.
    leafrun::StraightenChoice choice;
    choice.Deskew = true;
    StraightenSelected(choice);
}

void TfrmMain::btnRemoveBordersClick() {
    leafrun::StraightenChoice choice;
    choice.RemoveBorders = true;
    StraightenSelected(choice);
}

void TfrmMain::btnFixOrientationClick() {
    leafrun::StraightenChoice choice;
    choice.AutoRotate = true;
    StraightenSelected(choice);
}

// Brings the stored ticks into the menu entries and from there into the engine. It needs both the
// settings and the actions, so it has to come after buildPageTools.
void TfrmMain::LoadArrivingChoices() {
    if (!m_memorizer || !chkDeskewArriving)
        return;
    const std::pair<QAction*, std::uint8_t> stored[] = {
        {chkDeskewArriving, leafrun::settingid::DeskewArriving},
        {chkRemoveBordersArriving, leafrun::settingid::RemoveBordersArriving},
        {chkFixOrientationArriving, leafrun::settingid::FixOrientationArriving}};
    for (const auto& [entry, id] : stored) {
        const bool on = m_memorizer->ReadBoolSetting(id);
        // LastReadMissed speaks of the latest read, so it must be asked before the next one. A
        // setting that was not found leaves the entry as it is and is not taken for a stored
        // "off".
        if (!m_memorizer->LastReadMissed())
            entry->setChecked(on);
    }
    ApplyArrivingChoices();
}

// The menu entries hold the choices and the engine gets a copy, so a newly made engine needs this
// call before its first page arrives.
void TfrmMain::ApplyArrivingChoices() {
    if (!m_engine || !chkDeskewArriving)
        return;
    m_engine->ArrivalStraighten.Deskew = chkDeskewArriving->isChecked();
    m_engine->ArrivalStraighten.RemoveBorders = chkRemoveBordersArriving->isChecked();
    m_engine->ArrivalStraighten.AutoRotate = chkFixOrientationArriving->isChecked();
}

// One slot serves all three entries: it passes on and stores every state, whichever entry was
// clicked. The engine is updated first, so the choice holds for this run even when there are no
// settings to write to.
void TfrmMain::chkArrivingClick() {
    leafrun::guarded(this, [this] {
        ApplyArrivingChoices();
        if (!m_memorizer)
            return;
        m_memorizer->WriteBoolSetting(leafrun::settingid::DeskewArriving,
                                      chkDeskewArriving->isChecked());
        m_memorizer->WriteBoolSetting(leafrun::settingid::RemoveBordersArriving,
                                      chkRemoveBordersArriving->isChecked());
        m_memorizer->WriteBoolSetting(leafrun::settingid::FixOrientationArriving,
                                      chkFixOrientationArriving->isChecked());
    });
}

void TfrmMain::btnReverseOrderClick() {
    leafrun::guarded(this, [this] {
        if (!m_engine)
            return;
        EndPendingMove(); // the page it picked moves
        // Unlike OrientSelected this does not stop when nothing is selected, because the command
        // is also offered for all pages.
        m_engine->ReversePages(m_ui->Mviews->selectedIndexes());
        UpdatePageMenu();
    });
}

void TfrmMain::btnInterleaveClick() {
    leafrun::guarded(this, [this] {
        if (!m_engine)
            return;
        EndPendingMove();
        // The tick tells the engine how the second half is ordered. With it set, pages scanned as
        // F1 F2 F3 B3 B2 B1 are meant to become F1 B1 F2 B2 F3 B3; without it the backs are
        // expected as B1 B2 B3.
        m_engine->InterleavePages(m_ui->Mviews->selectedIndexes(), chkBacksReversed->isChecked());
        UpdatePageMenu();
    });
}

void TfrmMain::btnSelectAllClick() {
    leafrun::guarded(this, [this] {
        m_ui->Mviews->selectAll();
        UpdatePageMenu();
    });
}

void TfrmMain::btnSelectBlankClick() {
    leafrun::guarded(this, [this] {
        // The message appears when the grid found no page to select; the menu is refreshed in both
        // cases.
        if (!m_ui->Mviews->selectBlankPages())
            leafrun::dialogService().showInformation(this, tr("No page is marked blank."));
        UpdatePageMenu();
    });
}

// Fixes the place for new pages before a scan or an import. The selection is read once, here, so
// selecting another page later does not move the place. Each call needs a matching EndInsertion.
void TfrmMain::BeginInsertion() {
    if (!m_engine)
        return;
    const int selected = m_ui->Mviews->selectedIndex();
    // The value is the index the first new page shall get: with the third page selected (index 2)
    // it is 3. It is -1, which stands for the end, when the option is off or no page is selected.
    m_engine->InsertAt =
        chkInsertAfter && chkInsertAfter->isChecked() && selected >= 0 ? selected + 1 : -1;
}

// Goes back to adding at the end. Without it, pages that arrive later would still go to the old
// place.
void TfrmMain::EndInsertion() {
    if (m_engine)
        m_engine->InsertAt = -1;
}
