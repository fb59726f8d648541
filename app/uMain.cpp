/*
 * Runs the main window, a wizard of four pages: welcome, document and source, scanned pages,
 * output. It stands between the widgets, the document engine and the settings store; grid and
 * engine work on one shared page list, so a change made through either concerns both. The
 * constructor builds and connects the widgets, showing the window restores its size, and the first
 * activation sets the texts and creates the engine, which is why handlers test for it. Scanning,
 * deleting and moving go through the engine, followed by a refresh of buttons and menu. Two tasks
 * outlast a single handler: a thread that lists the sources, and a pending page move kept in
 * member variables. Closing asks first and deletes afterwards.
 */
#include "app/uMain.h"

#include "ui_uMain.h"

#include "app/DocumentRecovery.h"
#include "app/uVuzAruv.h"
#include "document/PageHistory.h"
#include "document/PageList.h"
#include "document/PageStore.h"
#include "i18n/fLocalize.h"
#include "i18n/utLocalizer.h"
#include "platform/htmlhelp/HelpFile.h"
#include "scan/fscanparm.h"
#include "settings/uMemorizer.h"
#include "support/Identity.h"
#include "support/SPHTMLHelp.h"
#include "support/UpdateCheck.h"
#include "support/WinXP.h"
#include "viewer/fView.h"
#include "widgets/AccessibleNames.h"
#include "widgets/BusyCursor.h"
#include "widgets/DialogService.h"
#include "widgets/ErrorGuard.h"
#include "widgets/ImageAdjustDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <thread>
#include <utility>

using leafrun::TextId;

// Resources of a static library must be registered by name, outside any
// namespace.
static void initMainResources() {
    Q_INIT_RESOURCE(leafrun);
}

// Points to the window built last. It is set at the end of the constructor, so a window that fails
// to build is never published, and the destructor clears it only if it still points to that
// window.
TfrmMain* frmMain = nullptr;

namespace {

const QString kCaption = QString::fromLatin1(leafrun::identity::Caption);
const QString kProductName = QString::fromLatin1(leafrun::identity::ProductName);
const QString kVersion = QString::fromLatin1(leafrun::identity::Version);
// This pair is both the starting size and the lower limit that placeOnScreen enforces.
constexpr int kInitialWidth = 667;
constexpr int kInitialHeight = 421;
constexpr int kWelcomeFontPixels = 19;
// A drag resizes many times a second; the size is stored once it rests.
constexpr int kSizeSettleMs = 300;

// The values are the page indexes of the stacked widget Pagina, so they must keep the order of the
// pages in the form.
enum Page { PageWelcome = 0, PageSource = 1, PagePages = 2, PageOutput = 3 };

} // namespace

// The order of the steps counts. Resources are registered before the form is set up, the widgets
// exist before anything touches them, and the popup menu is built before connectHandlers, which
// connects to it.
TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::TfrmMain>()) {
    initMainResources();
    m_ui->setupUi(this);
    WinXP1 = new TWinXP(this);
    paintHeadersFromPalette();
    buildPopupMenu();
    connectHandlers();
    buildOutputControls();
    buildRecentSessions();
    FormCreate();
    frmMain = this;
}

// The thread that lists page 2's sources and what it found.
struct TfrmMain::SourceListing {
    // The thread writes the found list without a lock. The window reads it only after joining the
    // thread, so the two never touch it at the same time.
    std::thread thread;
    tScanTwain::SourceList found;
    // Next was off when page 2 came: it gets the keyboard once the list is
    // there, unless the focus has moved from this control meanwhile.
    bool focusNext = false;
    QPointer<QWidget> focusedMeanwhile;
};

// The join must come before anything is torn down: the thread still writes into m_sourceListing,
// and destroying a std::thread that was not joined ends the program. A SourcesListed call still
// waiting in the event queue is bound to this object, and Qt discards it along with the object.
TfrmMain::~TfrmMain() {
    // A listing still running is waited for; what it finds is dropped.
    if (m_sourceListing && m_sourceListing->thread.joinable())
        m_sourceListing->thread.join();
    FormDestroy();
    if (frmMain == this)
        frmMain = nullptr;
}

// The header bands stand out in the palette's base colour and their texts
// take the matching text colour, so a dark colour scheme keeps them legible.
void TfrmMain::paintHeadersFromPalette() {
    Ui::TfrmMain& ui = *m_ui;
    for (QFrame* panel : {ui.pnlWelcome, ui.pnlHeader2, ui.pnlHeader3, ui.pnlHeader4}) {
        panel->setBackgroundRole(QPalette::Base);
        // A plain child widget lets its parent's background show through. Without auto fill the
        // role set above would have no visible effect.
        panel->setAutoFillBackground(true);
        for (QLabel* label : panel->findChildren<QLabel*>())
            label->setForegroundRole(QPalette::Text);
    }
}

// The menu and the grid share the same action objects. Enabling or disabling an entry in
// UpdatePageMenu therefore settles both the menu line and its key.
void TfrmMain::buildPopupMenu() {
    ppScans = new QMenu(this);
    ppScans->setObjectName(QStringLiteral("ppScans"));
    ppScans->addAction(m_ui->btnView);
    ppScans->addAction(m_ui->btnAdjust);
    ppScans->addSeparator();
    ppScans->addAction(m_ui->btnNegative);
    ppScans->addSeparator();
    ppScans->addAction(m_ui->btnDrag);
    ppScans->addSeparator();
    ppScans->addAction(m_ui->Cut1);
    ppScans->addAction(m_ui->Paste1);
    ppScans->addSeparator();
    ppScans->addAction(m_ui->btnDelete);
    // View is also what a double click on a page runs, so the menu shows it as the default.
    ppScans->setDefaultAction(m_ui->btnView);
    // Qt has separate key codes for Return on the main keyboard and Enter on the keypad, so both
    // are registered.
    m_ui->btnView->setShortcuts(
        {QKeySequence(Qt::ALT | Qt::Key_Return), QKeySequence(Qt::ALT | Qt::Key_Enter)});
    m_ui->Mviews->setPopupMenu(ppScans);

    // The keys work while the grid has the focus, and only for enabled
    // entries, as with the menu itself.
    const QList<QAction*> entries = {m_ui->btnView,  m_ui->btnAdjust, m_ui->btnNegative,
                                     m_ui->btnDrag,  m_ui->Cut1,      m_ui->Paste1,
                                     m_ui->btnDelete};
    for (QAction* entry : entries) {
        // The context limits a key to the widgets its action was added to and their children, so
        // it works together with the addAction call below. A window-wide context would let the
        // keys act while another control has the focus.
        entry->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        m_ui->Mviews->addAction(entry);
    }
    buildPageTools();
}

void TfrmMain::connectHandlers() {
    Ui::TfrmMain& ui = *m_ui;
    // Two widgets are watched through eventFilter: the page stack for its resizes, and the
    // viewport of the grid for drops.
    m_ui->Pagina->installEventFilter(this);
    setAcceptDrops(true);
    m_ui->Mviews->viewport()->setAcceptDrops(true);
    m_ui->Mviews->viewport()->installEventFilter(this);
    connect(ui.Pagina, &QStackedWidget::currentChanged, this, [this](int index) {
        if (index == PageSource) {
            TabSheet2Show();
            leafrun::guarded(this, [this] { FillRecentSessions(); });
        }
        // After the handler that changed the page, which may still be
        // enabling the page's buttons.
        QMetaObject::invokeMethod(this, &TfrmMain::focusForwardButton, Qt::QueuedConnection);
    });
    m_sizeTimer = new QTimer(this);
    m_sizeTimer->setSingleShot(true);
    m_sizeTimer->setInterval(kSizeSettleMs);
    connect(m_sizeTimer, &QTimer::timeout, this, &TfrmMain::writeSettledWindowSize);
    connect(ui.btnNext, &QPushButton::clicked, this, &TfrmMain::btnNextClick);
    connect(ui.grpDocument, &leafrun::RadioGroup::clicked, this, &TfrmMain::grpDocumentClick);
    connect(ui.btnLoadDocument, &QToolButton::clicked, this, &TfrmMain::btnLoadDocumentClick);
    connect(ui.btnNext2, &QPushButton::clicked, this, &TfrmMain::btnNext2Click);
    // A source chosen through the accessibility bus is selected without
    // becoming current; Next and Scan take the current one, so it follows.
    connect(ui.lstSources, &QListWidget::itemSelectionChanged, this, [this] {
        // Setting the current item can raise the selection signal once more. The second call finds
        // the item already current and does nothing, which ends the recursion.
        const QList<QListWidgetItem*> chosen = m_ui->lstSources->selectedItems();
        if (chosen.size() == 1 && m_ui->lstSources->currentItem() != chosen.front())
            m_ui->lstSources->setCurrentItem(chosen.front());
    });
    connect(ui.btnExit, &QPushButton::clicked, this, &TfrmMain::btnExitClick);
    connect(ui.btnExit5, &QPushButton::clicked, this, &TfrmMain::btnExitSht4Click);
    connect(ui.btnExitSht4, &QPushButton::clicked, this, &TfrmMain::btnExitSht4Click);
    connect(ui.btnScan, &QPushButton::clicked, this, &TfrmMain::btnScanClick);
    connect(ui.btnImport, &QPushButton::clicked, this, &TfrmMain::btnImportClick);
    connect(ui.btnSaveSession, &QPushButton::clicked, this, &TfrmMain::btnSaveSessionClick);
    connect(ui.btnPrev3, &QPushButton::clicked, this, &TfrmMain::btnPrev3Click);
    connect(ui.btnNext3, &QPushButton::clicked, this, &TfrmMain::btnNext3Click);
    connect(ui.Mviews, &leafrun::ThumbnailGrid::clicked, this, &TfrmMain::MviewsClick);
    // Opening the menu runs the same refresh as a click, so the entries match the page selected at
    // that moment.
    connect(ppScans, &QMenu::aboutToShow, this, &TfrmMain::MviewsClick);
    connect(ui.Mviews, &leafrun::ThumbnailGrid::doubleClicked, this, &TfrmMain::MviewsDblClick);
    connect(ui.btnView, &QAction::triggered, this, &TfrmMain::MviewsDblClick);
    connect(ui.btnAdjust, &QAction::triggered, this, &TfrmMain::btnAdjustClick);
    connect(ui.btnNegative, &QAction::triggered, this, &TfrmMain::btnNegativeClick);
    connect(ui.btnDrag, &QAction::triggered, this, &TfrmMain::btnDragClick);
    connect(ui.Cut1, &QAction::triggered, this, &TfrmMain::Cut1Click);
    connect(ui.Paste1, &QAction::triggered, this, &TfrmMain::Paste1Click);
    connect(ui.btnDelete, &QAction::triggered, this, &TfrmMain::btnDeleteClick);
    connect(ui.Mviews, &leafrun::ThumbnailGrid::dragOver, this, &TfrmMain::MviewsDragOver);
    connect(ui.Mviews, &leafrun::ThumbnailGrid::endDrag, this, &TfrmMain::MviewsEndDrag);
    connect(ui.Mviews, &leafrun::ThumbnailGrid::dragOutside, this, &TfrmMain::MviewsDragOutside);
    // The activated signal comes only from a choice by the user, so refilling a box in code, as
    // ApplyTexts does with the orientations, does not run these handlers. The textChanged and
    // toggled signals below are also sent for changes made in code.
    connect(ui.cmbFormat, &QComboBox::activated, this, &TfrmMain::cmbFormatChange);
    connect(ui.cmbPaperSize, &QComboBox::activated, this, &TfrmMain::cmbPaperSizeChange);
    connect(ui.cmbOrientation, &QComboBox::activated, this, &TfrmMain::cmbOrientationChange);
    connect(ui.edtFileName, &QLineEdit::textChanged, this, &TfrmMain::edtFileNameChange);
    connect(ui.btnFilename, &QToolButton::clicked, this, &TfrmMain::btnFilenameClick);
    connect(ui.chkCompressed, &QCheckBox::toggled, this, &TfrmMain::chkCompressedClick);
    connect(ui.chkIndividual, &QCheckBox::toggled, this, &TfrmMain::chkIndividualClick);
    connect(ui.btnDefFilenames, &QToolButton::clicked, this, &TfrmMain::btnDefFilenamesClick);
    connect(ui.btnSummary, &QPushButton::clicked, this, &TfrmMain::btnSummaryClick);
    connect(ui.btnDone, &QPushButton::clicked, this, &TfrmMain::btnDoneClick);
    connect(ui.btnCreateClose, &QPushButton::clicked, this, &TfrmMain::btnCreateCloseClick);
    connect(ui.btnPrev4, &QPushButton::clicked, this, &TfrmMain::btnPrev4Click);
    for (QToolButton* help : {ui.btnHelp, ui.btnHelp2, ui.btnHelp3, ui.btnHelp4})
        connect(help, &QToolButton::clicked, this, &TfrmMain::BtnHelp1Click);
    connect(ui.btnLanguage, &QToolButton::clicked, this, &TfrmMain::btnLanguageClick);
    connect(ui.chkUpdate, &QToolButton::clicked, this, &TfrmMain::chkUpdateClick);
    auto* helpKey = new QShortcut(QKeySequence::HelpContents, this);
    connect(helpKey, &QShortcut::activated, this, &TfrmMain::BtnHelp1Click);

    // Each key presses its button, so it acts only on the page that shows
    // the button and while the button is enabled.
    const auto pressOnKey = [this](const QKeySequence& keys, QAbstractButton* button) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, [button] {
            if (button->isVisible() && button->isEnabled())
                button->click();
        });
    };
    pressOnKey(QKeySequence(Qt::CTRL | Qt::Key_O), ui.btnLoadDocument);
    pressOnKey(QKeySequence(Qt::CTRL | Qt::Key_S), ui.btnSaveSession);
    pressOnKey(QKeySequence(Qt::CTRL | Qt::Key_I), ui.btnImport);
    // The welcome page has no Exit button; quitting asks the closing
    // question on every page, as the close box does.
    auto* quitKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    connect(quitKey, &QShortcut::activated, this, [this] { close(); });
}

// The keys of the captioned buttons in their hints, after the texts are
// set. The picture buttons keep their own hints (Help, Saved session...).
void TfrmMain::ShowKeysInHints() {
    Ui::TfrmMain& ui = *m_ui;
    const auto withKey = [](QAbstractButton* button, const QString& hint,
                            const QKeySequence& keys) {
        button->setToolTip(
            QStringLiteral("%1 (%2)").arg(hint, keys.toString(QKeySequence::NativeText)));
    };
    // These keys repeat the ones registered in connectHandlers. A key changed there has to be
    // changed here as well, or the hint names the wrong one.
    withKey(ui.btnSaveSession, ui.btnSaveSession->text(), QKeySequence(Qt::CTRL | Qt::Key_S));
    withKey(ui.btnImport, ui.btnImport->text(), QKeySequence(Qt::CTRL | Qt::Key_I));
    const QKeySequence quit(Qt::CTRL | Qt::Key_Q);
    for (QAbstractButton* button : {ui.btnExit, ui.btnExit5, ui.btnExitSht4})
        withKey(button, button->text(), quit);
}

// ---- Life cycle -------------------------------------------------------------

void TfrmMain::FormCreate() {
    leafrun::setApplicationHelpFile(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("leafrun.chm")));
    setWindowTitle(kCaption);
    m_ui->lblWelcomeLine->setText(kProductName);
    QFont welcomeFont = m_ui->lblWelcomeLine->font();
    welcomeFont.setPixelSize(kWelcomeFontPixels);
    welcomeFont.setBold(true);
    m_ui->lblWelcomeLine->setFont(welcomeFont);
    m_ui->pnlprogress->hide();
    m_ui->pnlSaving->hide();

    // This size and place are provisional: FormShow fits and centres the window again, with the
    // stored size if there is one.
    resize(kInitialWidth, kInitialHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        move(area.center() - QPoint(kInitialWidth / 2, kInitialHeight / 2));
    }

    m_memorizer = std::make_unique<tMemorizer>();
    // Other parts reach the settings store through this shared pointer. The window remains the
    // owner, and FormDestroy withdraws the pointer before deleting the store.
    leafrun::setSharedMemorizer(m_memorizer.get());
    // Until the first activation sets this, resizes are not stored and a change of language is not
    // acted on.
    Activated = false;
}

// Takes things down in the reverse of the order in which they came up: recovery, engine, settings
// store. The hand cursor of a pending move is an override for the whole application and would
// outlive the window if it were not taken back here.
void TfrmMain::FormDestroy() {
    if (m_handCursor) {
        QApplication::restoreOverrideCursor();
        m_handCursor = false;
    }
    m_recovery.reset();
    m_engine.reset();
    if (leafrun::sharedMemorizer() == m_memorizer.get())
        leafrun::setSharedMemorizer(nullptr);
    m_memorizer.reset();
}

void TfrmMain::FormShow() {
    m_ui->lblVersion->setText(kVersion);
    QSize size = this->size();
    // LastReadMissed speaks of the latest read, so each read is followed at once by its own test.
    // Width and height fall back separately: a missing width keeps the present one even when a
    // height was stored.
    std::int32_t width = m_memorizer->ReadIntegerSetting(leafrun::settingid::WindowWidth);
    if (!m_memorizer->LastReadMissed())
        size.setWidth(width);
    std::int32_t height = m_memorizer->ReadIntegerSetting(leafrun::settingid::WindowHeight);
    if (!m_memorizer->LastReadMissed())
        size.setHeight(height);
    placeOnScreen(size);
}

// A size stored on a larger screen (or a hand-edited one) must not put Next
// and Exit out of reach, so it is fitted to this screen; what the user sets
// is still stored as set.
void TfrmMain::placeOnScreen(QSize size) {
    QScreen* screen = this->screen();
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    // With no screen to measure, the size is only raised to the minimum and the position is left
    // alone.
    if (screen == nullptr) {
        resize(size.expandedTo(QSize(kInitialWidth, kInitialHeight)));
        return;
    }
    const QRect area = screen->availableGeometry();
    const QSize frame = frameGeometry().size() - geometry().size();
    // Taking the larger value keeps the upper limit from dropping below the lower one, which
    // std::clamp requires. On a screen smaller than the initial size, the initial size wins.
    const int maxWidth = std::max(kInitialWidth, area.width() - frame.width());
    const int maxHeight = std::max(kInitialHeight, area.height() - frame.height());
    // On an area of 1366 by 768 with a frame of 10 by 40, a stored size of 1920 by 1080 becomes
    // 1356 by 728. With its frame the window then fills the area exactly and is placed at its top
    // left corner.
    const QSize fitted(std::clamp(size.width(), kInitialWidth, maxWidth),
                       std::clamp(size.height(), kInitialHeight, maxHeight));
    resize(fitted);
    const QSize outer = fitted + frame;
    move(area.x() + (area.width() - outer.width()) / 2,
         area.y() + (area.height() - outer.height()) / 2);
}

void TfrmMain::FormActivate() {
    // Returning from a modal dialog or message box activates the window
    // again in Qt; only the first activation counts.
    if (m_activationDone)
        return;
    // Set before the work starts, so an activation that arrives while it is running does not start
    // it a second time.
    m_activationDone = true;
    leafrun::guarded(this, [this] {
        PendingMoveIndex = -1;
        // The texts come before ResetWizard: ApplyTexts fills the document group and selects an
        // entry, and ResetWizard sets the load button from that choice.
        ApplyTexts();
        ResetWizard();
        m_ui->Mviews->setThumbnailStore(true);
        m_ui->btnNext->setEnabled(true);
        CreateEngine();
        Activated = true;
        // ResetWizard may find the welcome page already current. Then no page change is signalled,
        // and the focus has to be placed by hand.
        focusForwardButton();
        // Comes last, once the texts and the engine are in place.
        if (m_recoveryWanted)
            StartRecovery();
    });
}

// Returns true only when the window may go. Everything that can still refuse, the question and the
// session update, comes before the first deletion, so a refusal leaves the document whole.
bool TfrmMain::FormCloseQuery() {
    if (!leafrun::dialogService().askConfirmation(this, leafrun::GetText(TextId::CloseApplication)))
        return false;
    // A session update that fails keeps the window open with its pages.
    if (!OfferSessionUpdate())
        return false;
    if (m_engine && m_ui->Mviews->imageCount() > 0) {
        leafrun::BusyCursor busy;
        m_engine->ClearDocument();
    }
    // Pages deleted from the document may still be kept for undo.
    if (m_engine)
        m_engine->ClearHistory();
    // The page files are gone: the journal goes after them.
    if (m_recovery) {
        m_recovery->finish();
        m_recovery.reset();
    }
    return true;
}

// Does its work once; a later call returns at the test for an existing engine. The callbacks hold
// a plain pointer to this window, which works because FormDestroy deletes the engine while the
// window still exists.
void TfrmMain::CreateEngine() {
    WriteCreatorInfo = true;
    if (m_engine)
        return;
    // The engine gets a reference to the grid's own page list, not a list of its own to keep in
    // step.
    m_engine = std::make_unique<tVuzAruv>(*m_ui->Mviews->pageList(), leafrun::localizer());
    m_engine->OnLoadProgress = [this](tVuzAruv&, int percent) { ShowLoadProgress(percent); };
    m_engine->OnSaveProgress = [this](tVuzAruv&, int percent) { ShowSaveProgress(percent); };
    m_engine->WriteCreatorInfo = WriteCreatorInfo;
    AttachEngineDialogs();
    AttachHistory();
    LoadArrivingChoices();
}

bool TfrmMain::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    // Another language was chosen: the texts follow at once, the page
    // captions too. Before the first activation there is nothing to redo.
    if (event->type() == QEvent::LanguageChange && Activated) {
        leafrun::guarded(this, [this] {
            ApplyTexts();
            if (m_engine && m_ui->Mviews->imageCount() > 0)
                m_engine->RenumberPages();
        });
    }
    return QWidget::event(event);
}

void TfrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, for instance when a minimised window is
    // restored. The size the user has set must then stay as it is.
    if (event->spontaneous())
        return;
    leafrun::guarded(this, [this] { FormShow(); });
    // Some window systems never report the activation (no window manager),
    // so the first activation also runs once the event loop has the window.
    QMetaObject::invokeMethod(this, &TfrmMain::FormActivate, Qt::QueuedConnection);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // Pages are being read or written: the operation ends first.
    if (m_longOperation) {
        event->ignore();
        return;
    }
    // A scan keeps adding pages and page files until its batch is over, so
    // clearing the document now would lose some and leave others behind. The
    // closing sequence runs once the scan has ended.
    if (m_scanning) {
        m_closeAfterScan = true;
        event->ignore();
        return;
    }
    // Starts as false, so a closing sequence that breaks off with an error leaves the window open.
    bool canClose = false;
    leafrun::guarded(this, [&] { canClose = FormCloseQuery(); });
    // A resize just before closing may still be waiting for its timer. It is written now, while
    // the settings store exists.
    if (canClose && m_sizeTimer->isActive()) {
        m_sizeTimer->stop();
        writeSettledWindowSize();
    }
    if (canClose)
        event->accept();
    else
        event->ignore();
}

// Resizes of the page stack are only observed and travel on to the widget. A grid event is
// swallowed when filterGridDrop reports that it dealt with it.
bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ui->Pagina && event->type() == QEvent::Resize)
        PaginaResize();
    if (watched == m_ui->Mviews->viewport() && filterGridDrop(event))
        return true;
    return QWidget::eventFilter(watched, event);
}

// Names the button that moves the wizard on from the current page. Both the initial focus and the
// Return key rely on it, so a new page needs a case here.
QAbstractButton* TfrmMain::forwardButton() const {
    switch (m_ui->Pagina->currentIndex()) {
    case PageWelcome:
        return m_ui->btnNext;
    case PageSource:
        return m_ui->btnNext2;
    case PagePages:
        return m_ui->btnNext3;
    case PageOutput:
        return m_ui->btnDone;
    default:
        return nullptr;
    }
}

// Gives the keyboard to the forward button if it can be used. On the output page it goes to the
// file name instead, as Create is off while there are no pages. On the source page, with a listing
// still running, only the wish is noted, together with the control that has the focus now, and
// SourcesListed grants it later.
void TfrmMain::focusForwardButton() {
    QAbstractButton* button = forwardButton();
    if (button != nullptr && button->isEnabled()) {
        button->setFocus(Qt::OtherFocusReason);
    } else if (m_ui->Pagina->currentIndex() == PageOutput) {
        m_ui->edtFileName->setFocus(Qt::OtherFocusReason);
    } else if (button == m_ui->btnNext2 && m_listingSources) {
        m_sourceListing->focusNext = true;
        m_sourceListing->focusedMeanwhile = QApplication::focusWidget();
    }
}

// Return and Escape reach the window when the focused control has no use
// for them (a multi-line field or a list that uses Return keeps them).
void TfrmMain::keyPressEvent(QKeyEvent* event) {
    // Enter on the keypad carries the keypad modifier. Taking it out lets that key count as
    // pressed without modifiers.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        mods == Qt::NoModifier) {
        // A focused push or tool button is pressed, as in a dialog;
        // elsewhere (a choice, a list) Return moves the wizard on.
        QAbstractButton* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        if (focused == nullptr)
            focused = qobject_cast<QToolButton*>(QApplication::focusWidget());
        // Only a focused button inside this window is pressed; otherwise the forward button of the
        // page is used. A hidden or disabled button is not clicked, but the key still counts as
        // used.
        QAbstractButton* button =
            focused != nullptr && isAncestorOf(focused) ? focused : forwardButton();
        if (button != nullptr && button->isVisible() && button->isEnabled())
            button->click();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- Shared routines --------------------------------------------------------

void TfrmMain::ApplyTexts() {
    using leafrun::GetText;
    using leafrun::withColon;
    // Runs at the first activation and again after each change of language, so it must be
    // repeatable. Lists that are emptied and refilled have their choice read before and put back
    // afterwards.
    Ui::TfrmMain& ui = *m_ui;

    ui.lblRights->setText(GetText(TextId::Rights));
    ui.lblClickNext->setText(GetText(TextId::ClickNextToContinue));
    ui.btnHelp->setToolTip(GetText(TextId::Help));
    ui.chkUpdate->setToolTip(GetText(TextId::CheckForUpdates));
    ui.btnLanguage->setToolTip(GetText(TextId::SelectLanguage));
    ui.btnNext->setText(GetText(TextId::Next));

    ui.lblTabSource->setText(GetText(TextId::DocumentAndSourceDefinition));
    ui.lblTabSourceItem->setText(GetText(TextId::DocumentAndSourceExplanation));
    ui.grpDocument->setTitle(withColon(TextId::Document));
    // The items are built anew; the document choice survives it, and a
    // fresh group starts on "New document".
    int documentChoice = ui.grpDocument->itemIndex();
    // Clearing the group loses its index, which is why it was read one line earlier.
    ui.grpDocument->clearItems();
    ui.grpDocument->addItem(GetText(TextId::NewDocument));
    ui.grpDocument->addItem(GetText(TextId::SavedSession));
    ui.grpDocument->setItemIndex(documentChoice >= 0 ? documentChoice : 0);
    ui.btnLoadDocument->setToolTip(GetText(TextId::SavedSession));
    ui.grpSource->setTitle(withColon(TextId::Source));
    ui.lstSources->setAccessibleName(GetText(TextId::Source));
    ui.btnHelp2->setToolTip(GetText(TextId::Help));
    ui.btnExit->setText(GetText(TextId::Exit));
    ui.btnNext2->setText(GetText(TextId::Next));

    ui.lblTabPage->setText(GetText(TextId::PageConfiguration));
    ui.lblTabPageItem->setText(GetText(TextId::PageConfigurationExplanation));
    ui.btnScan->setText(GetText(TextId::Scan));
    ui.btnImport->setText(GetText(TextId::Import));
    ui.btnSaveSession->setText(GetText(TextId::SaveSessionFile));
    ui.lblProgress->setText(GetText(TextId::Loading));
    ui.btnHelp3->setToolTip(GetText(TextId::Help));
    ui.btnExit5->setText(GetText(TextId::Exit));
    ui.btnPrev3->setText(GetText(TextId::Previous));
    ui.btnNext3->setText(GetText(TextId::Next));

    ui.lblTabOutput->setText(GetText(TextId::OutputFileDefinition));
    ui.lblTabOutputItem->setText(GetText(TextId::OutputFileExplanation));
    ui.grpOutput->setTitle(withColon(TextId::Output));
    ui.lblFilename->setText(withColon(TextId::FileName));
    ui.btnFilename->setToolTip(GetText(TextId::FileName));
    ui.lblFormat->setText(withColon(TextId::Format));
    ui.lblTitlePaperSize->setText(withColon(TextId::PaperSize));
    ui.lblOrientation->setText(withColon(TextId::Orientation));
    // An empty box reports -1. Nothing is restored then, and Qt makes the first added entry
    // current by itself.
    const int orientation = ui.cmbOrientation->currentIndex();
    ui.cmbOrientation->clear();
    ui.cmbOrientation->addItem(GetText(TextId::Portrait));
    ui.cmbOrientation->addItem(GetText(TextId::Landscape));
    if (orientation >= 0)
        ui.cmbOrientation->setCurrentIndex(orientation);
    ui.grpFileOptions->setTitle(withColon(TextId::FileOptions));
    ui.chkCompressed->setText(GetText(TextId::Compressed));
    ui.chkIndividual->setText(GetText(TextId::IndividualFilePerPage));
    ui.btnDefFilenames->setToolTip(GetText(TextId::SetPageSuffix));
    ui.btnSummary->setText(GetText(TextId::Summary));
    ui.lblSaving->setText(GetText(TextId::Saving));
    ui.btnHelp4->setToolTip(GetText(TextId::Help));
    leafrun::nameButtonsFromHints(*this); // after the last hint
    ui.btnExitSht4->setText(GetText(TextId::Exit));
    ui.btnCreateClose->setText(GetText(TextId::CreateAndClose));
    ui.btnPrev4->setText(GetText(TextId::Previous));
    ui.btnDone->setText(GetText(TextId::Create));

    ui.btnView->setText(GetText(TextId::View));
    ui.btnAdjust->setText(GetText(TextId::Adjust) + QStringLiteral("..."));
    ui.btnNegative->setText(GetText(TextId::Negative));
    ui.btnDrag->setText(GetText(TextId::DragMode));
    ui.Cut1->setText(GetText(TextId::Move));
    ui.Paste1->setText(GetText(TextId::MoveTo));
    ui.btnDelete->setText(GetText(TextId::Delete));
    ApplyOutputTexts();
    ShowKeysInHints();
    ApplyPageToolTexts();
    ApplyRecentTexts();
}

void TfrmMain::ResetWizard() {
    grpDocumentClick();
    m_ui->Pagina->hide();
    m_ui->Pagina->setFocusPolicy(Qt::NoFocus);
    m_ui->Pagina->setCurrentIndex(PageWelcome);
    m_ui->Pagina->show();
}

// Saving a session and creating the output both need at least one page. Handlers that add or
// remove pages call this afterwards.
void TfrmMain::UpdateDocumentButtons() {
    bool hasPages = m_ui->Mviews->imageCount() > 0;
    m_ui->btnSaveSession->setEnabled(hasPages);
    m_ui->btnDone->setEnabled(hasPages);
}

void TfrmMain::UpdatePageMenu() {
    Ui::TfrmMain& ui = *m_ui;
    const leafrun::ThumbnailGrid& grid = *ui.Mviews;
    // Without a selected page the index is negative and every entry goes off. The grid is asked
    // anew on each call, so this can run after any change.
    int selected = grid.selectedIndex();
    UpdatePageTools();
    if (grid.imageCount() == 0 || selected < 0) {
        for (QAction* entry : {ui.btnView, ui.btnAdjust, ui.btnNegative, ui.btnDrag, ui.Cut1,
                               ui.Paste1, ui.btnDelete})
            entry->setEnabled(false);
        return;
    }
    for (QAction* entry : {ui.btnView, ui.btnAdjust, ui.btnNegative, ui.btnDelete})
        entry->setEnabled(true);
    // While a move waits for its target, Move... keeps its state and Drag
    // mode stays off.
    if (!ui.Paste1->isEnabled()) {
        ui.Cut1->setEnabled(true);
        ui.btnDrag->setEnabled(true);
    }
    // A page with one bit per pixel cannot be adjusted. This overrides the general enabling above,
    // and btnAdjustClick makes the same test.
    if (grid.bitCount(selected) == 1)
        ui.btnAdjust->setEnabled(false);
}

void TfrmMain::SaveWindowSize() {
    // Before the first activation the size comes from the program itself, not from the user, and
    // is not worth storing.
    if (!Activated)
        return;
    m_memorizer->WriteIntegerSetting(leafrun::settingid::WindowWidth, width());
    m_memorizer->WriteIntegerSetting(leafrun::settingid::WindowHeight, height());
}

// Handling events here lets the bar repaint during a long load, but clicks and close requests get
// through as well. While m_longOperation is set, closeEvent turns a close request away.
void TfrmMain::ShowLoadProgress(int percent) {
    m_ui->Progress->setValue(percent);
    QCoreApplication::processEvents();
}

void TfrmMain::ShowSaveProgress(int percent) {
    m_ui->ProgressSaving->setValue(percent);
    QCoreApplication::processEvents();
}

// ---- Navigation -------------------------------------------------------------

void TfrmMain::PaginaResize() {
    // Starting a running timer begins its interval again, so the wait counts from the last resize.
    // With 300 ms, resizes at 0, 100 and 200 ms lead to a single write at about 500 ms.
    if (Activated)
        m_sizeTimer->start();
}

void TfrmMain::setWindowSizeSettleMs(int milliseconds) {
    m_sizeTimer->setInterval(milliseconds);
}

// Has its own error handling instead of using guarded, because a settings file that cannot be
// written would fail on each resize. A write that succeeds clears the mark, so a later failure is
// reported again. Other errors are shown each time.
void TfrmMain::writeSettledWindowSize() {
    try {
        SaveWindowSize();
        m_sizeWriteFailed = false;
    } catch (const leafrun::SettingsWriteError& error) {
        // Every resize would fail the same way; one box says it.
        if (!m_sizeWriteFailed)
            leafrun::dialogService().showError(this, error.message());
        m_sizeWriteFailed = true;
    } catch (...) {
        leafrun::showCurrentException(this);
    }
}

void TfrmMain::TabSheet2Show() {
    leafrun::guarded(this, [this] { UpdatePageMenu(); });
}

void TfrmMain::btnNextClick() {
    leafrun::guarded(this, [this] {
        {
            leafrun::BusyCursor busy;
            PrepareSourceList();
            // Next stays off while the page is being set up. Afterwards it is enabled at once if
            // the sources are known; if a listing has started, SourcesListed enables it when the
            // list arrives.
            m_ui->btnNext2->setEnabled(false);
            m_ui->Pagina->setCurrentIndex(PageSource);
            if (m_engine)
                PrepareOutputChoices();
        }
        m_ui->btnNext2->setEnabled(!m_listingSources);
    });
}

void TfrmMain::grpDocumentClick() {
    // Entry 0 is the new document, for which there is no session file to load.
    leafrun::guarded(
        this, [this] { m_ui->btnLoadDocument->setEnabled(m_ui->grpDocument->itemIndex() != 0); });
}

void TfrmMain::btnNext2Click() {
    leafrun::guarded(this, [this] {
        // No to the clearing question keeps the pages and goes on.
        if (m_ui->grpDocument->itemIndex() == 0 && ConfirmClearDocument())
            ClearDocument();
        m_clearConfirmed = false;
        UpdateDocumentButtons();
        // What is stored is the row in the list, not the name of the source, and it is -1 when no
        // row is current.
        m_memorizer->WriteIntegerSetting(leafrun::settingid::Source,
                                         m_ui->lstSources->currentRow());
        m_ui->Pagina->setCurrentIndex(PagePages);
    });
}

void TfrmMain::btnExitClick() {
    leafrun::guarded(this, [this] { close(); });
}

void TfrmMain::btnExitSht4Click() {
    leafrun::guarded(this, [this] { close(); });
}

void TfrmMain::btnPrev3Click() {
    leafrun::guarded(this, [this] { m_ui->Pagina->setCurrentIndex(PageSource); });
}

void TfrmMain::btnNext3Click() {
    leafrun::guarded(this, [this] { m_ui->Pagina->setCurrentIndex(PageOutput); });
}

void TfrmMain::MviewsClick() {
    leafrun::guarded(this, [this] { UpdatePageMenu(); });
}

// ---- Scanning -----------------------------------------------------------------

void TfrmMain::PrepareSourceList() {
    // A second listing must not start while one is running: giving a new thread to a std::thread
    // that was not yet joined ends the program.
    if (m_listingSources)
        return; // the running listing fills the list
    QListWidget* list = m_ui->lstSources;
    list->clear();
    if (!m_engine) {
        m_ui->btnScan->setEnabled(false);
        return;
    }
    // Once the engine knows its sources, they are refreshed here and the list is complete on
    // return. Only the first enquiry goes to the thread below.
    if (m_engine->SourcesKnown()) {
        m_engine->RefreshSources();
        FillSourceList();
        return;
    }
    // Asking the manager may take seconds (SANE asks every backend): the
    // window stays usable meanwhile.
    auto* searching = new QListWidgetItem(tr("Searching for sources\u2026"), list);
    searching->setFlags(Qt::ItemIsEnabled); // read out, never chosen
    m_ui->btnScan->setEnabled(false);
    m_ui->btnNext2->setEnabled(false);
    m_listingSources = true;
    if (!m_sourceListing)
        m_sourceListing = std::make_unique<SourceListing>();
    // The lister is fetched from the engine here, on the window's thread, and the new thread
    // merely calls it. The result goes into m_sourceListing, and no widget is touched from the
    // thread.
    m_sourceListing->thread = std::thread([this, lister = m_engine->SourceListing()] {
        tScanTwain::SourceList found;
        // An exception that leaves a thread function ends the whole program, so a failed enquiry
        // is turned into an empty list.
        try {
            found = lister();
        } catch (...) {
            // Nothing listed: no sources.
        }
        m_sourceListing->found = std::move(found);
        // The queued call carries the rest of the work back to the window's thread, where widgets
        // may be used.
        QMetaObject::invokeMethod(
            this, [this] { SourcesListed(); }, Qt::QueuedConnection);
    });
}

void TfrmMain::SourcesListed() {
    leafrun::guarded(this, [this] {
        // The thread posts this call as its last act, so the join hardly waits. It also makes the
        // found list complete before it is taken over below.
        m_sourceListing->thread.join();
        m_listingSources = false;
        if (!m_engine)
            return;
        m_engine->TakeSources(std::move(m_sourceListing->found));
        FillSourceList();
        m_ui->btnNext2->setEnabled(true);
        // The wish for focus is used up here even if the other conditions fail, so it cannot take
        // effect on a later listing. The keyboard moves only if the user is still on this page and
        // in the same control as before.
        if (std::exchange(m_sourceListing->focusNext, false) &&
            m_ui->Pagina->currentIndex() == PageSource &&
            QApplication::focusWidget() == m_sourceListing->focusedMeanwhile)
            focusForwardButton();
    });
}

// Uses the engine without testing for it; both callers have done that. With no sources Scan stays
// off, yet Next still works, because pages can also be imported.
void TfrmMain::FillSourceList() {
    QListWidget* list = m_ui->lstSources;
    list->clear();
    if (m_engine->NoSources) {
        m_ui->btnScan->setEnabled(false);
        return;
    }
    list->addItems(*m_engine->SourceNames);
    list->setCurrentRow(0);
    m_ui->btnScan->setEnabled(true);
}

// Runs one acquisition and tells whether pages arrived, which ScanPages uses to decide about
// another round. Numbering and buttons are brought up to date even if the scan ended with an
// error. The inner block closes first, so the error box appears with the normal cursor and after
// the undo step has ended.
bool TfrmMain::ScanOnce() {
    bool arrived = false;
    {
        leafrun::BusyCursor busy;
        // The pages of one acquisition are one step to undo.
        leafrun::PageHistory::Step step(m_engine->Pages());
        arrived = m_engine->Acquire();
        m_engine->RenumberPages();
        m_engine->DocumentChanged();
        UpdateDocumentButtons();
    }
    if (!m_engine->LastAcquireError.isEmpty())
        leafrun::dialogService().showError(this, m_engine->LastAcquireError);
    return arrived;
}

void TfrmMain::btnScanClick() {
    // The former value is kept and put back, so a nested call does not announce the end of the
    // outer scan. A close request held back by closeEvent is carried out only when no scan is left
    // running.
    const bool wasScanning = std::exchange(m_scanning, true);
    ScanPages(); // guarded: never throws
    m_scanning = wasScanning;
    if (m_closeAfterScan && !m_scanning) {
        m_closeAfterScan = false;
        leafrun::guarded(this, [this] { close(); });
    }
}

void TfrmMain::ScanPages() {
    leafrun::guarded(this, [this] {
        if (!m_engine || !frmScanParms)
            return;
        tVuzAruv& engine = *m_engine;
        BeginInsertion();
        // Its destructor calls EndInsertion on each way out: the early returns, the normal end and
        // an exception.
        struct InsertionEnd {
            TfrmMain& window;
            ~InsertionEnd() { window.EndInsertion(); }
        } insertionEnd{*this};
        bool selected = false;
        {
            leafrun::BusyCursor busy;
            selected = engine.SelectSource(m_ui->lstSources->currentRow());
        }
        // A source that is gone must not be replaced by another one.
        if (!selected) {
            leafrun::dialogService().showError(
                this, tr("Unexpected error: ") + engine.ImageIO->TWainParams().LastResultText);
            return;
        }

        TfrmScanParms& dialog = *frmScanParms;
        dialog.setScanController(&engine);
        const tDriver& driver = engine.Driver;
        // Turns the driver's limits into whole numbers for the dialog. 127.6 becomes 128, while
        // infinity, NaN and values from 1e9 upward become 0, because converting them to int could
        // overflow.
        auto rounded = [](double v) {
            return std::isfinite(v) && std::fabs(v) < 1e9 ? int(std::lround(v)) : 0;
        };
        dialog.SetBrightnessRange(rounded(driver.BrightnessMin), rounded(driver.BrightnessMax),
                                  rounded(driver.BrightnessStep), engine.Brightness);
        dialog.SetContrastRange(rounded(driver.ContrastMin), rounded(driver.ContrastMax),
                                rounded(driver.ContrastStep), engine.Contrast);
        dialog.exec();
        // The decision is read from the dialog's own flag; the return value of exec is not used.
        if (!dialog.ScanSettingsAccepted)
            return;

        // Method 0 makes a single acquisition and passes none of the dialog's values on. Method 1
        // hands them to the engine and may repeat. Any other index does nothing.
        if (dialog.MethodIndex() == 0) {
            engine.SetScanMethod(0);
            ScanOnce();
            return;
        }
        if (dialog.MethodIndex() != 1)
            return;
        engine.SetScanMethod(1);
        // The clamp keeps the index within 0 to 2 before it is narrowed to eight bits; without it,
        // -1 for no choice would turn into 255.
        engine.SetColorType(std::uint8_t(std::clamp(dialog.ColorTypeIndex(), 0, 2)));
        const int resolution =
            engine.ResolutionRangeOnly ? dialog.SpinResolution() : dialog.ListResolution();
        // A resolution of zero or less means no usable choice, and the engine keeps the one it
        // has.
        if (resolution > 0)
            engine.SetResolution(resolution);
        engine.SetBrightness(dialog.BrightnessPosition());
        engine.SetContrast(dialog.ContrastPosition());
        if (dialog.InverseEnabled())
            engine.Inverse = dialog.InverseChecked();
        // A close request ends the loop; closing is asked about instead.
        while (ScanOnce() && !m_closeAfterScan) {
            if (!leafrun::dialogService().askConfirmation(
                    this, leafrun::GetText(TextId::ScanAnotherPage)))
                break;
        }
    });
}

// ---- Page operations --------------------------------------------------------

void TfrmMain::ClearDocument() {
    // A pending move refers to a page by its index, which would be meaningless after the clearing.
    EndPendingMove();
    if (m_engine) {
        // The next document must not be taken for the session that was loaded or saved before.
        m_engine->SessionFileName.clear();
        m_engine->ClearDocument();
    }
}

void TfrmMain::btnDeleteClick() {
    leafrun::guarded(this, [this] {
        leafrun::ThumbnailGrid& grid = *m_ui->Mviews;
        const int selected = grid.selectedIndex();
        const QList<int> chosen = grid.selectedIndexes();
        QString question = leafrun::FormatText(leafrun::GetText(TextId::PageWillBeDeleted),
                                               {QString::number(selected + 1)});
        if (chosen.size() > 1)
            question = tr("Delete the %1 selected pages ?").arg(chosen.size());
        if (selected < 0 || !m_engine)
            return;
        if (!leafrun::dialogService().askConfirmation(this, question))
            return;
        if (chosen.size() > 1) {
            // A pending move keeps its page unless it goes too.
            if (PendingMoveIndex != -1) {
                // The pending index is corrected before the pages go, because it is compared with
                // indexes in the old numbering. With page 5 pending, deleting 1, 3 and 7 removes
                // two pages before it and leaves 3. If several pages are waiting to be moved, the
                // move is given up instead.
                if (!PendingMovePages.isEmpty() || chosen.contains(PendingMoveIndex))
                    EndPendingMove();
                else
                    PendingMoveIndex -= int(std::count_if(
                        chosen.begin(), chosen.end(), [&](int i) { return i < PendingMoveIndex; }));
            }
            m_engine->DeletePages(chosen);
            UpdateDocumentButtons();
            UpdatePageMenu();
            return;
        }
        // A pending move keeps its page: pages before it shift it down, and
        // deleting the page itself ends the move.
        if (PendingMoveIndex != -1) {
            if (selected < PendingMoveIndex)
                --PendingMoveIndex;
            else if (selected == PendingMoveIndex)
                EndPendingMove();
        }
        // The entry goes first; its file (unless kept for undo) only once
        // the document is told.
        m_engine->DeletePages({selected});
        UpdateDocumentButtons();
        UpdatePageMenu();
    });
}

void TfrmMain::btnNegativeClick() {
    leafrun::guarded(this, [this] {
        const int selected = m_ui->Mviews->selectedIndex();
        if (selected < 0 || !m_engine)
            return;
        const QList<int> chosen = m_ui->Mviews->selectedIndexes();
        if (chosen.size() > 1)
            m_engine->NegatePages(chosen);
        else
            m_engine->NegatePage(selected);
    });
}

void TfrmMain::btnAdjustClick() {
    leafrun::guarded(this, [this] {
        const int selected = m_ui->Mviews->selectedIndex();
        if (selected < 0 || !m_engine || m_ui->Mviews->bitCount(selected) == 1)
            return;
        leafrun::TIOParamsVals record;
        leafrun::TIEBitmap working;
        {
            leafrun::BusyCursor busy;
            // The page is loaded into a working bitmap that the dialog changes. Cancelling returns
            // before RewritePage, so the stored page stays untouched.
            working = m_engine->LoadPage(selected, record);
        }
        leafrun::ImageAdjustments chosen;
        if (!leafrun::ImageAdjustDialog::execute(this, working, &chosen))
            return;
        // When the adjustments call for it, the two resolutions change places: 300 by 150 dpi
        // becomes 150 by 300, and the page keeps its proportions.
        if (chosen.swapsResolution())
            std::swap(record.DpiX, record.DpiY);
        leafrun::BusyCursor busy;
        m_engine->RewritePage(selected, working, record);
    });
}

void TfrmMain::Cut1Click() {
    leafrun::guarded(this, [this] {
        const int selected = m_ui->Mviews->selectedIndex();
        if (selected < 0)
            return;
        // First half of a move: the page is only remembered here. Paste1Click, or a double click
        // on the target, carries the move out.
        PendingMoveIndex = selected;
        PendingMovePages = m_ui->Mviews->selectedIndexes();
        // The list is kept only for two or more pages, so Paste1Click can take a list that is not
        // empty as a sign of a block move.
        if (PendingMovePages.size() < 2)
            PendingMovePages.clear();
        m_ui->Paste1->setEnabled(true);
        m_ui->btnDrag->setEnabled(false);
        // Picking another page keeps the one hand cursor.
        if (!m_handCursor)
            QApplication::setOverrideCursor(QCursor(Qt::PointingHandCursor));
        m_handCursor = true;
    });
}

void TfrmMain::Paste1Click() {
    leafrun::guarded(this, [this] {
        leafrun::PageList& pages = *m_ui->Mviews->pageList();
        // Source and block are copied first, because EndPendingMove resets both members. The
        // target is the page selected now.
        const int from = PendingMoveIndex;
        const int to = pages.selectedIndex();
        const int count = pages.imageCount();
        const QList<int> block = PendingMovePages;
        EndPendingMove();
        if (!block.isEmpty() && m_engine) {
            m_engine->MovePages(block, to);
            return;
        }
        // With no move pending the source is -1 and fails the range test. A page moved onto itself
        // changes nothing, so the document is not reported as changed.
        const bool moves = from >= 0 && from < count && to >= 0 && to < count && from != to;
        if (moves)
            leafrun::PageStore(pages).movePage(from, to);
        if (m_engine)
            m_engine->RenumberPages();
        if (m_engine && moves)
            m_engine->DocumentChanged();
    });
}

// Can be called with no move pending: the cursor is popped only if this window pushed it. Callers
// that still need the pending pages must copy them beforehand.
void TfrmMain::EndPendingMove() {
    m_ui->Paste1->setEnabled(false);
    m_ui->btnDrag->setEnabled(m_ui->Mviews->selectedIndex() >= 0);
    if (m_handCursor) {
        QApplication::restoreOverrideCursor();
        m_handCursor = false;
    }
    PendingMoveIndex = -1;
    PendingMovePages.clear();
}

void TfrmMain::btnDragClick() {
    leafrun::guarded(this, [this] {
        if (m_ui->Mviews->selectedIndex() < 0)
            return;
        m_ui->Mviews->setFocus();
        m_ui->Mviews->startDrag();
    });
}

void TfrmMain::MviewsDragOver(QObject* source, int, bool* accept) {
    *accept = qobject_cast<leafrun::ThumbnailGrid*>(source) != nullptr;
}

void TfrmMain::MviewsEndDrag(int from, int to, bool dropped) {
    leafrun::guarded(this, [this, from, to, dropped] {
        // A page dragged with the mouse during a pending move shifts the
        // pages between; the pending index follows its page.
        if (dropped && PendingMoveIndex != -1 && from != to) {
            // After a drag from 2 to 5, the pages 3 to 5 each move down one, so a pending 4
            // becomes 3. After a drag from 5 to 2, the pages 2 to 4 move up one, and a pending 3
            // becomes 4.
            if (PendingMoveIndex == from)
                PendingMoveIndex = to;
            else if (from < PendingMoveIndex && PendingMoveIndex <= to)
                --PendingMoveIndex;
            else if (to <= PendingMoveIndex && PendingMoveIndex < from)
                ++PendingMoveIndex;
        }
        if (dropped && from != to)
            leafrun::PageStore(*m_ui->Mviews->pageList()).pageMoved(from, to);
        if (m_engine)
            m_engine->RenumberPages();
        if (m_engine && dropped && from != to)
            m_engine->DocumentChanged();
        UpdateDocumentButtons();
    });
}

// ---- Handlers whose work belongs to the document engine, output creation,
// sessions, the viewer, help and the update check. They are connected so
// that those parts only fill in the bodies.

void TfrmMain::MviewsDblClick() {
    leafrun::guarded(this, [this] {
        if (m_ui->Mviews->selectedIndex() < 0)
            return;
        // While a move is pending, a double click means "put it here" and does not open the
        // viewer.
        if (PendingMoveIndex != -1) {
            Paste1Click();
            return;
        }
        if (!frmView)
            return;
        // The viewer works on the pages through this window, using the page functions below, and
        // replaced images come back through replacePageImage.
        frmView->setPageStore(this);
        frmView->exec();
        // The viewer has no parent: give the keyboard back to the grid.
        activateWindow();
        // Lets the activation requested above be processed before the focus is set.
        QCoreApplication::processEvents();
        m_ui->Mviews->setFocus();
        // The viewer may have changed a page's bit depth.
        UpdatePageMenu();
    });
}

int TfrmMain::pageCount() const {
    return m_ui->Mviews->pageList()->imageCount();
}

int TfrmMain::selectedPageIndex() const {
    return m_ui->Mviews->pageList()->selectedIndex();
}

QString TfrmMain::pageFileName(int index) const {
    return m_ui->Mviews->pageList()->fileName(index);
}

QString TfrmMain::pageTopText(int index) const {
    return m_ui->Mviews->pageList()->topText(index);
}

QString TfrmMain::pageDescription(int index) const {
    leafrun::PageList& pages = *m_ui->Mviews->pageList();
    // An index outside the list gives an empty text, so the page's parameters are never looked up
    // with it.
    if (index < 0 || index >= pages.imageCount())
        return {};
    return QString::fromStdString(pages.params(index).TiffImageDescription);
}

void TfrmMain::replacePageImage(int index, const leafrun::TIEBitmap& image,
                                const leafrun::TIOParamsVals& values) {
    // Reported to the caller as an error, since a silent return would lose the changed image.
    if (!m_engine)
        throw std::logic_error("The document engine does not exist yet");
    // The storage form follows the image by the page-file rules: bilevel as
    // Group 4, grey as LZW, colour uncompressed; resolution and texts stay.
    leafrun::TIOParamsVals record = values;
    // The bit count of an image covers the whole pixel, whereas the record wants bits per sample:
    // 24 / 3 gives 8 and 48 / 3 gives 16. A format not listed leaves the passed values as they
    // were.
    switch (image.pixelFormat()) {
    case leafrun::TIEPixelFormat::ie1g:
        record.BitsPerSample = 1, record.SamplesPerPixel = 1;
        record.TiffCompression = leafrun::TiffCompressionSel::G4;
        break;
    case leafrun::TIEPixelFormat::ie8g:
    case leafrun::TIEPixelFormat::ie16g:
        record.BitsPerSample = image.bitCount(), record.SamplesPerPixel = 1;
        record.TiffCompression = leafrun::TiffCompressionSel::Lzw;
        break;
    case leafrun::TIEPixelFormat::ie24RGB:
    case leafrun::TIEPixelFormat::ie48RGB:
        record.BitsPerSample = image.bitCount() / 3, record.SamplesPerPixel = 3;
        record.TiffCompression = leafrun::TiffCompressionSel::None;
        record.TiffPhotometric = leafrun::TiffPhotometricSel::Rgb;
        break;
    }
    m_engine->RewritePage(index, image, record);
    // The new image can have another bit depth, and that decides whether Adjust is offered.
    UpdatePageMenu();
}

void TfrmMain::selectPage(int index) {
    m_ui->Mviews->pageList()->setSelectedIndex(index);
}
void TfrmMain::BtnHelp1Click() {
    leafrun::guarded(this, [this] { SPHelpViewer().ShowTableOfContents(this); });
}
// Nothing is retranslated here. The new texts are applied when the LanguageChange event reaches
// event().
void TfrmMain::btnLanguageClick() {
    leafrun::guarded(this, [] {
        if (frmLocalize != nullptr)
            frmLocalize->exec();
    });
}

void TfrmMain::chkUpdateClick() {
    leafrun::guarded(this, [this] { leafrun::runUpdateCheck(this, m_ui->chkUpdate); });
}
