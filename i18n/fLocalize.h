#pragma once

#include "i18n/utLocalizer.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmLocalize;
}

// The language dialog. Its creation creates the process-wide localizer and
// its destruction destroys it, so the localizer exists exactly while this
// form does. Created once at start-up, hidden, and reused; reachable through
// frmLocalize while it exists.
//
// Each showing sets its texts and offers the one language, English, greyed
// and selected. OK stores the language number (App\Language, never read
// back) and closes; a failing write is shown and the dialog stays open.
// Cancel and Escape close and store nothing.
class TfrmLocalize : public QDialog {
    Q_OBJECT

public:
    // Throws std::logic_error when a localizer already exists.
    explicit TfrmLocalize(QWidget* parent = nullptr);
    ~TfrmLocalize() override;

    void ApplyTexts();

protected:
    void showEvent(QShowEvent* event) override;

private Q_SLOTS:
    void _btnOKClick();
    void _btnCancelClick();

private:
    void FormCreate();
    void FormShow();
    void FormDestroy();

    std::unique_ptr<Ui::TfrmLocalize> m_ui;
    std::unique_ptr<tLocalizer> m_localizer;
};

// The one instance, null before it is created and after it is destroyed.
extern TfrmLocalize* frmLocalize;
