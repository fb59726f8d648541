#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmScanParms;
}

// The scan settings dialog, shown modally before each scan.
// Created once at start-up, hidden, and reused; it keeps its field contents
// between showings. While it exists it is reachable through frmScanParms.
class TfrmScanParms : public QDialog {
    Q_OBJECT

public:
    explicit TfrmScanParms(QWidget* parent = nullptr);
    ~TfrmScanParms() override;

private:
    std::unique_ptr<Ui::TfrmScanParms> m_ui;
};

// The one instance, null before it is created and after it is destroyed.
extern TfrmScanParms* frmScanParms;
