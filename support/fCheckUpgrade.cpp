#include "support/fCheckUpgrade.h"

#include "ui_fCheckUpgrade.h"

TfrmUpgradeChecker* frmUpgradeChecker = nullptr;

TfrmUpgradeChecker::TfrmUpgradeChecker(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmUpgradeChecker>()) {
    m_ui->setupUi(this);
    frmUpgradeChecker = this;
}

TfrmUpgradeChecker::~TfrmUpgradeChecker() {
    if (frmUpgradeChecker == this)
        frmUpgradeChecker = nullptr;
}
