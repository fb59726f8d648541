// The places the main window remembers between runs: the folders of the
// import and session dialogs and the list of recent sessions on page 2.

#include "app/uMain.h"

#include "ui_uMain.h"

#include "app/uVuzAruv.h"
#include "settings/uMemorizer.h"
#include "widgets/ErrorGuard.h"
#include "widgets/RadioGroup.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QListWidget>
#include <QVBoxLayout>

namespace sid = leafrun::settingid;

// Builds the list and its Remove action, which serves both the Delete key and the context menu.
// The texts come last because ApplyRecentTexts needs the list and the action to exist.
void TfrmMain::buildRecentSessions() {
    grpRecent = new QGroupBox(m_ui->TabSheet2);
    grpRecent->setObjectName(QStringLiteral("grpRecent"));
    auto* layout = new QVBoxLayout(grpRecent);
    lstRecentSessions = new QListWidget(grpRecent);
    lstRecentSessions->setObjectName(QStringLiteral("lstRecentSessions"));
    // Room for about five lines of text; a longer list scrolls.
    lstRecentSessions->setMaximumHeight(lstRecentSessions->fontMetrics().height() * 5);
    layout->addWidget(lstRecentSessions);
    m_ui->layBody2->insertWidget(1, grpRecent);

    auto* remove = new QAction(lstRecentSessions);
    remove->setObjectName(QStringLiteral("actRemoveRecentSession"));
    remove->setShortcut(QKeySequence(Qt::Key_Delete));
    // Delete removes an entry only while the list itself has the focus, so the key keeps its
    // meaning in other fields.
    remove->setShortcutContext(Qt::WidgetShortcut);
    lstRecentSessions->addAction(remove);
    lstRecentSessions->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(remove, &QAction::triggered, this, [this] {
        leafrun::guarded(this, [this] { RemoveRecentSession(lstRecentSessions->currentRow()); });
    });
    connect(lstRecentSessions, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        leafrun::guarded(this, [this, item] { OpenRecentSession(item); });
    });
    ApplyRecentTexts();
}

void TfrmMain::ApplyRecentTexts() {
    grpRecent->setTitle(tr("Recent sessions:"));
    lstRecentSessions->setAccessibleName(tr("Recent sessions"));
    // Relies on the Remove action being the first one added to the list.
    lstRecentSessions->actions().constFirst()->setText(tr("Remove from list"));
    if (m_memorizer)
        FillRecentSessions(); // the hints of missing files
}

// Reads the numbered settings in order, newest first. Missing and empty ones are skipped, so the
// result has no gaps. The settings object must exist.
QStringList TfrmMain::RecentSessions() {
    QStringList names;
    for (std::uint8_t i = 0; i < sid::RecentSessionCount; ++i) {
        const QString name = m_memorizer->ReadStringSetting(sid::RecentSession1 + i);
        if (!m_memorizer->LastReadMissed() && !name.isEmpty())
            names << name;
    }
    return names;
}

// Writes every place, the unused ones as empty strings; otherwise a removed name would come back
// from its old place at the next read.
void TfrmMain::StoreRecentSessions(const QStringList& names) {
    for (std::uint8_t i = 0; i < sid::RecentSessionCount; ++i)
        m_memorizer->WriteStringSetting(sid::RecentSession1 + i,
                                        i < names.size() ? names.at(i) : QString());
}

void TfrmMain::FillRecentSessions() {
    lstRecentSessions->clear();
    const QColor missing = palette().color(QPalette::Disabled, QPalette::Text);
    for (const QString& name : RecentSessions()) {
        auto* item = new QListWidgetItem(QDir::toNativeSeparators(name), lstRecentSessions);
        // The shown text has the platform's separators, so the name as stored is kept beside it
        // for opening.
        item->setData(Qt::UserRole, name);
        // A moved or deleted session stays listed, greyed, until removed.
        if (!QFileInfo::exists(name)) {
            item->setForeground(missing);
            item->setToolTip(tr("The file is missing."));
        }
    }
    // With no sessions to show, the whole group disappears from the page.
    grpRecent->setVisible(lstRecentSessions->count() > 0);
}

// Puts the session at the top and drops the oldest beyond the limit: A, B, C becomes C, A, B when
// C is used again. The path is made absolute first, so a relative and a full name of one file do
// not give two entries.
void TfrmMain::RememberSession(const QString& name) {
    const QString absolute = QFileInfo(name).absoluteFilePath();
    QStringList names = RecentSessions();
    names.removeAll(absolute);
    names.prepend(absolute);
    while (names.size() > sid::RecentSessionCount)
        names.removeLast();
    StoreRecentSessions(names);
    m_memorizer->WriteStringSetting(sid::SessionFolder, QFileInfo(absolute).absolutePath());
    FillRecentSessions();
}

void TfrmMain::RememberImportFolder(const QString& file) {
    m_memorizer->WriteStringSetting(sid::ImportFolder, QFileInfo(file).absolutePath());
}

// Gives an empty string when nothing was stored or the folder no longer exists, so callers never
// receive a folder that has gone.
QString TfrmMain::StoredFolder(std::uint8_t id) {
    const QString folder = m_memorizer->ReadStringSetting(id);
    if (m_memorizer->LastReadMissed() || !QFileInfo(folder).isDir())
        return {};
    return folder;
}

void TfrmMain::RemoveRecentSession(int row) {
    QStringList names = RecentSessions();
    // The row is -1 when the list has no current entry. Rows match the names because
    // FillRecentSessions lists them in this same order.
    if (row < 0 || row >= names.size())
        return;
    names.removeAt(row);
    StoreRecentSessions(names);
    FillRecentSessions();
}

void TfrmMain::OpenRecentSession(QListWidgetItem* item) {
    // The name is copied first because a refill of the list deletes the item.
    const QString name = item->data(Qt::UserRole).toString();
    if (!m_engine || !QFileInfo::exists(name))
        return;
    m_ui->grpDocument->setItemIndex(1);
    grpDocumentClick();
    // Asked before loading, so a refusal leaves the session unopened.
    if (!ConfirmClearDocument())
        return;
    LoadSessionFile(name);
}
