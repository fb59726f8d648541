/*
 * Carries five boolean settings between the shared settings store and their check boxes. A show
 * event that the program caused refreshes the texts and then reads the store, and OK writes the
 * boxes back before it accepts the dialog. Both directions run inside the error guard and fetch
 * the store afresh, so neither relies on a pointer kept from an earlier showing.
 */
#include "scan/fOptions.h"

#include "i18n/utLocalizer.h"
#include "settings/uMemorizer.h"
#include "widgets/ErrorGuard.h"

#include "ui_fOptions.h"

#include <QShowEvent>

#include <cstdint>
#include <utility>

TfrmOptions* frmOptions = nullptr;

namespace {

namespace sid = leafrun::settingid;

} // namespace

TfrmOptions::TfrmOptions(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmOptions>()) {
    m_ui->setupUi(this);
    connect(m_ui->_btnOK, &QPushButton::clicked, this, &TfrmOptions::_btnOKClick);
    connect(m_ui->_btnCancel, &QPushButton::clicked, this, &TfrmOptions::_btnCancelClick);
    frmOptions = this;
}

TfrmOptions::~TfrmOptions() {
    // Only the instance the global points at clears it, so destroying an older dialog keeps a
    // newer one reachable.
    if (frmOptions == this)
        frmOptions = nullptr;
}

void TfrmOptions::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for example on restoring a minimised
    // window; reloading then would discard marks not yet confirmed.
    if (!event->spontaneous())
        leafrun::guarded(this, [this] { FormShow(); });
}

void TfrmOptions::ApplyTexts() {
    using leafrun::GetText;
    using leafrun::TextId;
    using leafrun::withColon;
    Ui::TfrmOptions& ui = *m_ui;
    setWindowTitle(GetText(TextId::Options));
    ui.grpTwain->setTitle(withColon(TextId::TwainAcquisition));
    ui.chkDisableOpen->setText(GetText(TextId::EnableExplicitSessionOpening));
    ui.chkProgressIndicator->setText(GetText(TextId::EnableProgressIndicator));
    ui.chkCompatibilityMode->setText(GetText(TextId::CompatibilityMode));
    ui.chkProbe->setText(GetText(TextId::NegotiateWithDevice));
    ui.grpStorage->setTitle(withColon(TextId::Storage));
    ui.chkMemoryMode->setText(GetText(TextId::KeepImagesInMemory));
    ui._btnOK->setText(GetText(TextId::Ok));
    ui._btnCancel->setText(GetText(TextId::Cancel));
}

void TfrmOptions::FormShow() {
    ApplyTexts();
    tMemorizer* store = leafrun::sharedMemorizer();
    if (!store)
        return;
    Ui::TfrmOptions& ui = *m_ui;
    const std::pair<std::uint8_t, QCheckBox*> boxes[] = {
        {sid::DisableOpen, ui.chkDisableOpen},
        {sid::Progress, ui.chkProgressIndicator},
        {sid::Compatibility, ui.chkCompatibilityMode},
        {sid::MemoryMode, ui.chkMemoryMode},
        {sid::Probe, ui.chkProbe}};
    for (const auto& [id, box] : boxes) {
        const bool value = store->ReadBoolSetting(id);
        // LastReadMissed answers for the read just before it, so it must be asked before the next
        // box is read.
        if (!store->LastReadMissed())
            box->setChecked(value);
    }
}

void TfrmOptions::_btnOKClick() {
    leafrun::guarded(this, [this] {
        Ui::TfrmOptions& ui = *m_ui;
        if (tMemorizer* store = leafrun::sharedMemorizer()) {
            store->WriteBoolSetting(sid::DisableOpen, ui.chkDisableOpen->isChecked());
            store->WriteBoolSetting(sid::Progress, ui.chkProgressIndicator->isChecked());
            store->WriteBoolSetting(sid::Compatibility, ui.chkCompatibilityMode->isChecked());
            store->WriteBoolSetting(sid::MemoryMode, ui.chkMemoryMode->isChecked());
            store->WriteBoolSetting(sid::Probe, ui.chkProbe->isChecked());
        }
        // Reached only when the writes above did not throw; an exception skips it and leaves the
        // dialog open.
        accept();
    });
}

void TfrmOptions::_btnCancelClick() {
    reject();
}
