// The main window's page tools: turning and mirroring pages, reversing and
// interleaving the order, selecting every page, and inserting new pages
// after the selected one. They act on every selected page of the grid.
#include "app/uMain.h"

#include "ui_uMain.h"

#include "app/uVuzAruv.h"
#include "widgets/BusyCursor.h"
#include "widgets/DialogService.h"
#include "widgets/ErrorGuard.h"

#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// TIFF Orientation values as imaging/ImageOrientation.h reads them.
constexpr int kTurnLeft = 8;
constexpr int kTurnRight = 6;
constexpr int kHalfTurn = 3;
constexpr int kMirrorLeftRight = 2;
constexpr int kMirrorTopBottom = 4;

QAction* makeAction(QWidget* owner, const char* name, bool checkable = false) {
    auto* action = new QAction(owner);
    action->setObjectName(QLatin1String(name));
    action->setCheckable(checkable);
    return action;
}

} // namespace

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
    // A stack of sheets is usually turned over for its backs.
    chkBacksReversed->setChecked(true);
    btnRotateLeft->setIcon(QIcon(QStringLiteral(":/leafrun/rotate_left.png")));
    btnRotateRight->setIcon(QIcon(QStringLiteral(":/leafrun/rotate_right.png")));
    btnRotate180->setIcon(QIcon(QStringLiteral(":/leafrun/rotate_180.png")));
    btnRotateLeft->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    btnRotateRight->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    btnSelectAll->setShortcut(QKeySequence::SelectAll);

    ppScans->addSeparator();
    for (QAction* entry :
         {btnRotateLeft, btnRotateRight, btnRotate180, btnFlipHorizontal, btnFlipVertical})
        ppScans->addAction(entry);
    ppScans->addSeparator();
    for (QAction* entry :
         {btnSelectAll, btnSelectBlank, btnReverseOrder, btnInterleave, chkBacksReversed})
        ppScans->addAction(entry);
    ppScans->addSeparator();
    ppScans->addAction(chkInsertAfter);
    for (QAction* entry : {btnRotateLeft, btnRotateRight, btnRotate180, btnFlipHorizontal,
                           btnFlipVertical, btnSelectAll, btnReverseOrder, btnInterleave}) {
        entry->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        m_ui->Mviews->addAction(entry);
    }

    // The turning buttons go under Scan and Import.
    int at = m_ui->layScanButtons->indexOf(m_ui->btnImport) + 1;
    for (QAction* entry : {btnRotateLeft, btnRotateRight, btnRotate180}) {
        auto* button = new QToolButton(m_ui->TabSheet3);
        button->setObjectName(entry->objectName() + QStringLiteral("Button"));
        button->setDefaultAction(entry);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setAutoRaise(false);
        m_ui->layScanButtons->insertWidget(at++, button, 0, Qt::AlignHCenter);
    }

    connect(btnRotateLeft, &QAction::triggered, this, &TfrmMain::btnRotateLeftClick);
    connect(btnRotateRight, &QAction::triggered, this, &TfrmMain::btnRotateRightClick);
    connect(btnRotate180, &QAction::triggered, this, &TfrmMain::btnRotate180Click);
    connect(btnFlipHorizontal, &QAction::triggered, this, &TfrmMain::btnFlipHorizontalClick);
    connect(btnFlipVertical, &QAction::triggered, this, &TfrmMain::btnFlipVerticalClick);
    connect(btnReverseOrder, &QAction::triggered, this, &TfrmMain::btnReverseOrderClick);
    connect(btnInterleave, &QAction::triggered, this, &TfrmMain::btnInterleaveClick);
    connect(btnSelectAll, &QAction::triggered, this, &TfrmMain::btnSelectAllClick);
    connect(btnSelectBlank, &QAction::triggered, this, &TfrmMain::btnSelectBlankClick);
    ApplyPageToolTexts();
}

void TfrmMain::ApplyPageToolTexts() {
    if (!btnRotateLeft)
        return;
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
    set(chkInsertAfter, tr("Insert new pages after the selected page"),
        tr("Scanned and imported pages go after the selected page instead of "
           "at the end"));
    for (QToolButton* button : m_ui->TabSheet3->findChildren<QToolButton*>()) {
        if (QAction* entry = button->defaultAction()) {
            QString name = entry->text();
            name.remove(QLatin1Char('&'));
            button->setAccessibleName(name);
            button->setToolTip(entry->toolTip());
        }
    }
}

void TfrmMain::UpdatePageTools() {
    if (!btnRotateLeft)
        return;
    const leafrun::ThumbnailGrid& grid = *m_ui->Mviews;
    const bool selected = grid.imageCount() > 0 && grid.selectedIndex() >= 0;
    for (QAction* entry :
         {btnRotateLeft, btnRotateRight, btnRotate180, btnFlipHorizontal, btnFlipVertical})
        entry->setEnabled(selected);
    btnSelectAll->setEnabled(grid.imageCount() > 0);
    btnSelectBlank->setEnabled(grid.imageCount() > 0);
    btnReverseOrder->setEnabled(grid.imageCount() > 1);
    btnInterleave->setEnabled(grid.imageCount() > 2);
}

void TfrmMain::OrientSelected(int orientation) {
    leafrun::guarded(this, [this, orientation] {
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

void TfrmMain::btnReverseOrderClick() {
    leafrun::guarded(this, [this] {
        if (!m_engine)
            return;
        EndPendingMove(); // the page it picked moves
        m_engine->ReversePages(m_ui->Mviews->selectedIndexes());
        UpdatePageMenu();
    });
}

void TfrmMain::btnInterleaveClick() {
    leafrun::guarded(this, [this] {
        if (!m_engine)
            return;
        EndPendingMove();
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
        if (!m_ui->Mviews->selectBlankPages())
            leafrun::dialogService().showInformation(this, tr("No page is marked blank."));
        UpdatePageMenu();
    });
}

void TfrmMain::BeginInsertion() {
    if (!m_engine)
        return;
    const int selected = m_ui->Mviews->selectedIndex();
    m_engine->InsertAt =
        chkInsertAfter && chkInsertAfter->isChecked() && selected >= 0 ? selected + 1 : -1;
}

void TfrmMain::EndInsertion() {
    if (m_engine)
        m_engine->InsertAt = -1;
}
