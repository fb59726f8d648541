#include "app/fPDFproperties.h"

#include "ui_fPDFproperties.h"

TfrmOptionsPDF* frmOptionsPDF = nullptr;

TfrmOptionsPDF::TfrmOptionsPDF(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmOptionsPDF>()) {
    m_ui->setupUi(this);
    frmOptionsPDF = this;
}

TfrmOptionsPDF::~TfrmOptionsPDF() {
    if (frmOptionsPDF == this)
        frmOptionsPDF = nullptr;
}
