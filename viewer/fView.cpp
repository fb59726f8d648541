#include "viewer/fView.h"

#include "ui_fView.h"

TfrmView* frmView = nullptr;

TfrmView::TfrmView(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::TfrmView>()) {
    m_ui->setupUi(this);
    frmView = this;
}

TfrmView::~TfrmView() {
    if (frmView == this)
        frmView = nullptr;
}
