#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmOptions;
}

// The TWAIN options dialog.
// Created once at start-up, hidden, and reused; it keeps its field contents
// between showings. While it exists it is reachable through frmOptions.
class TfrmOptions : public QDialog {
    Q_OBJECT

public:
    explicit TfrmOptions(QWidget* parent = nullptr);
    ~TfrmOptions() override;

private:
    std::unique_ptr<Ui::TfrmOptions> m_ui;
};

// The one instance, null before it is created and after it is destroyed.
extern TfrmOptions* frmOptions;
