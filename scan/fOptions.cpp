#include "scan/fOptions.h"

#include "ui_fOptions.h"

TfrmOptions* frmOptions = nullptr;

TfrmOptions::TfrmOptions(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmOptions>()) {
    m_ui->setupUi(this);
    frmOptions = this;
}

TfrmOptions::~TfrmOptions() {
    if (frmOptions == this)
        frmOptions = nullptr;
}
