#pragma once

#include <QDialog>

#include <memory>

struct tPdfOptions;

namespace Ui {
class TfrmOptionsPDF;
}

// The PDF properties dialog (title, subject, keywords, author).
// Created once at start-up, hidden, and reused; it keeps its field contents
// between showings. While it exists it is reachable through frmOptionsPDF.
// Every show takes its texts from the string table and the file size
// choices from PdfInfo. OK stores the four fields and the choices into
// PdfInfo (when set), remembers the choices in the settings, and closes;
// Esc and the close box store nothing.
class TfrmOptionsPDF : public QDialog {
    Q_OBJECT

public:
    explicit TfrmOptionsPDF(QWidget* parent = nullptr);
    ~TfrmOptionsPDF() override;

    // Where OK stores the texts; not owned, may be null.
    tPdfOptions* PdfInfo = nullptr;

    void ApplyTexts();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private Q_SLOTS:
    void btnOKClick();

private:
    std::unique_ptr<Ui::TfrmOptionsPDF> m_ui;
};

// The one instance, null before it is created and after it is destroyed.
extern TfrmOptionsPDF* frmOptionsPDF;
