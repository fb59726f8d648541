#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmView;
}

// The page viewer: one page of the document at full size, modal.
// Created once at start-up, hidden, and reused; it keeps its field contents
// between showings. While it exists it is reachable through frmView.
class TfrmView : public QDialog {
    Q_OBJECT

public:
    explicit TfrmView(QWidget* parent = nullptr);
    ~TfrmView() override;

private:
    std::unique_ptr<Ui::TfrmView> m_ui;
};

// The one instance, null before it is created and after it is destroyed.
extern TfrmView* frmView;
