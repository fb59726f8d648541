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
// At its creation the localizer takes the stored language (App\Language)
// when that is installed, else the one the environment asks for (LANGUAGE,
// LC_ALL, LC_MESSAGES, LANG), else English.
//
// Each showing sets its texts and lists the installed languages by their
// own names, the current one selected (greyed when English is the only
// one). OK stores the chosen number and switches the texts of every window
// to it at once; a failing write or a translation file that cannot be
// loaded is shown and the dialog stays open. Cancel and Escape close and
// store nothing.
class TfrmLocalize : public QDialog {
    Q_OBJECT

public:
    // Throws std::logic_error when a localizer already exists.
    explicit TfrmLocalize(QWidget* parent = nullptr);
    ~TfrmLocalize() override;

    void ApplyTexts();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private Q_SLOTS:
    void _btnOKClick();
    void _btnCancelClick();

private:
    void FormCreate();
    // The language to start in (see above).
    static std::int32_t StartLanguage();
    void FormShow();
    void FormDestroy();

    std::unique_ptr<Ui::TfrmLocalize> m_ui;
    std::unique_ptr<tLocalizer> m_localizer;
};

// The one instance, null before it is created and after it is destroyed.
extern TfrmLocalize* frmLocalize;
