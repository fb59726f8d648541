#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmUpgradeChecker;
}

// The dialog that announces an available upgrade.
// Created once at start-up, hidden, and reused; it keeps its field contents
// between showings. While it exists it is reachable through frmUpgradeChecker.
class TfrmUpgradeChecker : public QDialog {
    Q_OBJECT

public:
    explicit TfrmUpgradeChecker(QWidget* parent = nullptr);
    ~TfrmUpgradeChecker() override;

private:
    std::unique_ptr<Ui::TfrmUpgradeChecker> m_ui;
};

// The one instance, null before it is created and after it is destroyed.
extern TfrmUpgradeChecker* frmUpgradeChecker;
