#include "i18n/fLocalize.h"

#include "ui_fLocalize.h"

TfrmLocalize* frmLocalize = nullptr;

TfrmLocalize::TfrmLocalize(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmLocalize>()) {
    m_ui->setupUi(this);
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
