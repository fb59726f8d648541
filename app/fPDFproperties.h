#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmOptionsPDF;
}

// The PDF properties dialog (title, subject, keywords, author).
// Created once at start-up, hidden, and reused; it keeps its field contents
// between showings. While it exists it is reachable through frmOptionsPDF.
class TfrmOptionsPDF : public QDialog {
    Q_OBJECT

public:
    explicit TfrmOptionsPDF(QWidget* parent = nullptr);
    ~TfrmOptionsPDF() override;

private:
    std::unique_ptr<Ui::TfrmOptionsPDF> m_ui;
};

// The one instance, null before it is created and after it is destroyed.
extern TfrmOptionsPDF* frmOptionsPDF;
