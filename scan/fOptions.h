#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmOptions;
}

// The TWAIN options dialog: four switches for how application scans talk to
// the driver, plus the memory-mode box that only shows and keeps its stored
// value. Each showing sets the texts and loads settings 16 to 20 from the
// shared settings store (a missed read keeps the box); OK writes all five
// and closes, Cancel only closes. Without a shared store nothing is read or
// written.
// Created once at start-up, hidden, and reused; it keeps its field contents
// between showings. While it exists it is reachable through frmOptions.
class TfrmOptions : public QDialog {
    Q_OBJECT

public:
    explicit TfrmOptions(QWidget* parent = nullptr);
    ~TfrmOptions() override;

    // Sets every text from the string table (each showing runs it).
    void ApplyTexts();

protected:
    void showEvent(QShowEvent* event) override;

private Q_SLOTS:
    void _btnOKClick();
    void _btnCancelClick();

private:
    void FormShow();

    std::unique_ptr<Ui::TfrmOptions> m_ui;
};

// The one instance, null before it is created and after it is destroyed.
extern TfrmOptions* frmOptions;
