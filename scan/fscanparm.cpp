#include "scan/fscanparm.h"

#include "ui_fscanparm.h"

TfrmScanParms* frmScanParms = nullptr;

TfrmScanParms::TfrmScanParms(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmScanParms>()) {
    m_ui->setupUi(this);
    frmScanParms = this;
}

TfrmScanParms::~TfrmScanParms() {
    if (frmScanParms == this)
        frmScanParms = nullptr;
}
