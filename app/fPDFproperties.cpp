/*
 * Shows the PDF options form and copies its contents into PdfInfo. A show refreshes the labels and
 * the size and archival choices, but not the four text fields, which keep what was typed. OK fills
 * PdfInfo, passes the choices on to the settings store and closes the dialog.
 */
#include "app/fPDFproperties.h"

#include "ui_fPDFproperties.h"

#include "i18n/utLocalizer.h"
#include "scan/uScanTwain.h"
#include "settings/uMemorizer.h"

#include <QShowEvent>

TfrmOptionsPDF* frmOptionsPDF = nullptr;

TfrmOptionsPDF::TfrmOptionsPDF(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmOptionsPDF>()) {
    m_ui->setupUi(this);
    connect(m_ui->btnOK, &QPushButton::clicked, this, &TfrmOptionsPDF::btnOKClick);
    frmOptionsPDF = this;
}

TfrmOptionsPDF::~TfrmOptionsPDF() {
    // Another instance may have taken the pointer since; only the one it names clears it.
    if (frmOptionsPDF == this)
        frmOptionsPDF = nullptr;
}

void TfrmOptionsPDF::ApplyTexts() {
    using leafrun::GetText;
    using leafrun::TextId;
    using leafrun::withColon;
    setWindowTitle(GetText(TextId::Options));
    m_ui->grpProps->setTitle(withColon(TextId::PdfProperties));
    m_ui->lblTitle->setText(withColon(TextId::Title));
    m_ui->lblSubject->setText(withColon(TextId::Subject));
    m_ui->lblKeywords->setText(withColon(TextId::Keywords));
    m_ui->lblAuthor->setText(withColon(TextId::Author));
    m_ui->btnOK->setText(GetText(TextId::Ok));
}

// The texts that only the form has (the others follow at the next showing).
void TfrmOptionsPDF::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        m_ui->retranslateUi(this);
    QDialog::changeEvent(event);
}

void TfrmOptionsPDF::showEvent(QShowEvent* event) {
    // Spontaneous shows come from the window system, such as restoring a minimised window.
    // Reloading then would undo choices not yet confirmed with OK.
    if (!event->spontaneous()) {
        ApplyTexts();
        if (PdfInfo) {
            (PdfInfo->Smaller ? m_ui->rbSmaller : m_ui->rbStandard)->setChecked(true);
            m_ui->chkArchival->setChecked(PdfInfo->Archival);
        }
    }
    QDialog::showEvent(event);
}

void TfrmOptionsPDF::btnOKClick() {
    // Without PdfInfo, OK only closes the dialog, and the settings stay as they are too.
    if (PdfInfo) {
        PdfInfo->Title = m_ui->edtTitle->text();
        PdfInfo->Author = m_ui->edtAuthor->text();
        PdfInfo->Subject = m_ui->edtSubject->text();
        PdfInfo->Keywords = m_ui->edtKeywords->text();
        PdfInfo->Smaller = m_ui->rbSmaller->isChecked();
        PdfInfo->Archival = m_ui->chkArchival->isChecked();
        if (tMemorizer* store = leafrun::sharedMemorizer()) {
            store->WriteIntegerSetting(leafrun::settingid::PdfFileSize, PdfInfo->Smaller ? 1 : 0);
            store->WriteBoolSetting(leafrun::settingid::PdfArchival, PdfInfo->Archival);
        }
    }
    accept();
}
