#include "i18n/fLocalize.h"

#include "ui_fLocalize.h"

#include "settings/uMemorizer.h"
#include "widgets/ErrorGuard.h"

#include <QShowEvent>

#include <stdexcept>

TfrmLocalize* frmLocalize = nullptr;

namespace {

constexpr std::int32_t kEnglish = 0;

} // namespace

TfrmLocalize::TfrmLocalize(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmLocalize>()) {
    m_ui->setupUi(this);
    m_ui->_btnOK->setDefault(true);
    connect(m_ui->_btnOK, &QPushButton::clicked, this, &TfrmLocalize::_btnOKClick);
    connect(m_ui->_btnCancel, &QPushButton::clicked, this, &TfrmLocalize::_btnCancelClick);
    FormCreate();
    frmLocalize = this;
}

TfrmLocalize::~TfrmLocalize() {
    FormDestroy();
    if (frmLocalize == this)
        frmLocalize = nullptr;
}

void TfrmLocalize::FormCreate() {
    m_localizer = std::make_unique<tLocalizer>();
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

void TfrmLocalize::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        leafrun::guarded(this, [this] { FormShow(); });
}

void TfrmLocalize::FormShow() {
    ApplyTexts();
    QComboBox& languages = *m_ui->cmbLanguages;
    languages.clear();
    languages.addItem(QStringLiteral("English"), kEnglish);
    languages.setEnabled(false);
    languages.setCurrentIndex(languages.findData(m_localizer->Language()));
    m_ui->_btnOK->setFocus(Qt::OtherFocusReason);
}

void TfrmLocalize::_btnOKClick() {
    leafrun::guarded(this, [this] {
        tMemorizer* store = leafrun::sharedMemorizer();
        if (store == nullptr)
            throw std::logic_error("The settings store does not exist");
        store->WriteIntegerSetting(leafrun::settingid::Language,
                                   m_ui->cmbLanguages->currentData().toInt());
        accept();
    });
}

void TfrmLocalize::_btnCancelClick() {
    leafrun::guarded(this, [this] { reject(); });
}
