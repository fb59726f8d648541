/*
 * Runs the dialog that picks the interface language and owns the localizer behind it. Construction
 * creates the localizer and sets the starting language, each showing by the program refills the
 * list from the installed translations, and OK writes the choice to the settings before switching
 * to it. Event and button handlers do their work inside guarded().
 */
#include "i18n/fLocalize.h"

#include "ui_fLocalize.h"

#include "settings/uMemorizer.h"
#include "widgets/ErrorGuard.h"

#include <QShowEvent>

#include <algorithm>
#include <stdexcept>

TfrmLocalize* frmLocalize = nullptr;

TfrmLocalize::TfrmLocalize(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmLocalize>()) {
    m_ui->setupUi(this);
    m_ui->_btnOK->setDefault(true);
    connect(m_ui->_btnOK, &QPushButton::clicked, this, &TfrmLocalize::_btnOKClick);
    connect(m_ui->_btnCancel, &QPushButton::clicked, this, &TfrmLocalize::_btnCancelClick);
    FormCreate();
    // Published last: if creating the localizer throws, the destructor does not run, and the
    // global must not be left pointing at a half-built form.
    frmLocalize = this;
}

TfrmLocalize::~TfrmLocalize() {
    FormDestroy();
    if (frmLocalize == this)
        frmLocalize = nullptr;
}

void TfrmLocalize::FormCreate() {
    m_localizer = std::make_unique<tLocalizer>();
    m_localizer->SetLanguage(StartLanguage());
}

// A stored number is used only if the read found one and its language is still installed. With 2
// stored but the French file gone, the environment decides instead.
std::int32_t TfrmLocalize::StartLanguage() {
    const QList<leafrun::Language> installed = leafrun::installedLanguages();
    if (tMemorizer* store = leafrun::sharedMemorizer()) {
        const std::int32_t stored = store->ReadIntegerSetting(leafrun::settingid::Language);
        if (!store->LastReadMissed()) {
            for (const leafrun::Language& language : installed) {
                if (language.number == stored)
                    return stored;
            }
        }
    }
    return leafrun::languageFromEnvironment(installed);
}

void TfrmLocalize::FormDestroy() {
    m_localizer.reset();
}

void TfrmLocalize::ApplyTexts() {
    using leafrun::GetText;
    using leafrun::TextId;
    setWindowTitle(GetText(TextId::SetOptions));
    m_ui->grpLangs->setTitle(GetText(TextId::AvailableLanguages)); // carries its own colon
    m_ui->_btnOK->setText(GetText(TextId::Ok));
    m_ui->_btnCancel->setText(GetText(TextId::Cancel));
}

// The texts that only the form has (the others follow at the next showing).
void TfrmLocalize::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        m_ui->retranslateUi(this);
    QDialog::changeEvent(event);
}

void TfrmLocalize::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. Refilling the list then would throw away a selection not yet confirmed.
    if (!event->spontaneous())
        leafrun::guarded(this, [this] { FormShow(); });
}

void TfrmLocalize::FormShow() {
    ApplyTexts();
    QComboBox& languages = *m_ui->cmbLanguages;
    languages.clear();
    for (const leafrun::Language& language : leafrun::installedLanguages())
        languages.addItem(QString::fromUtf8(language.name), language.number);
    // With English alone there is nothing to choose.
    languages.setEnabled(languages.count() > 1);
    // findData gives -1 when the current language is no longer in the list; max turns that into
    // row 0, which is English because installedLanguages() puts it first.
    languages.setCurrentIndex(std::max(0, languages.findData(m_localizer->Language())));
    m_ui->_btnOK->setFocus(Qt::OtherFocusReason);
}

void TfrmLocalize::_btnOKClick() {
    leafrun::guarded(this, [this] {
        tMemorizer* store = leafrun::sharedMemorizer();
        if (store == nullptr)
            throw std::logic_error("The settings store does not exist");
        // The item data carries the language number, not the row: with only English and Spanish
        // installed, the second row yields 3.
        const std::int32_t chosen = m_ui->cmbLanguages->currentData().toInt();
        store->WriteIntegerSetting(leafrun::settingid::Language, chosen);
        // Every open window sets its texts again on the LanguageChange that
        // this sends; nothing needs a restart.
        if (!m_localizer->SetLanguage(chosen))
            throw std::runtime_error(
                tr("The texts of %1 could not be loaded from %2.")
                    .arg(m_ui->cmbLanguages->currentText(), leafrun::translationsDir())
                    .toStdString());
        accept();
    });
}

void TfrmLocalize::_btnCancelClick() {
    leafrun::guarded(this, [this] { reject(); });
}
