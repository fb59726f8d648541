#pragma once

#include <QDialog>

#include <memory>

class QLabel;
class TLinkLabel;

namespace Ui {
class TfrmUpgradeChecker;
}

// The dialog that announces an available upgrade: the announcement in
// `lblUpgrade` (plain text, wrapped) and the download link `URLlabel`
// (opened over HTTPS). The update check fills both, then shows it modally.
// The user cannot resize it; each showing sizes it to its texts: 385 x 129
// pixels at least, taller for a long announcement, wider only for a word
// wider than the label (never wider than the screen).
// Created once at start-up, hidden, and reused; it keeps its field contents
// between showings. While it exists it is reachable through frmUpgradeChecker.
class TfrmUpgradeChecker : public QDialog {
    Q_OBJECT

public:
    explicit TfrmUpgradeChecker(QWidget* parent = nullptr);
    ~TfrmUpgradeChecker() override;

    void ApplyTexts();
    QLabel& lblUpgrade();
    TLinkLabel& URLlabel();

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;

private Q_SLOTS:
    void btnOKClick();

private:
    void FormShow();
    void fitToTexts();

    std::unique_ptr<Ui::TfrmUpgradeChecker> m_ui;
};

// The one instance, null before it is created and after it is destroyed.
extern TfrmUpgradeChecker* frmUpgradeChecker;
