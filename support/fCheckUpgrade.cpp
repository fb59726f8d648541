/*
 * Builds the announcement dialog and gives it fresh texts and a fresh size whenever it goes from
 * hidden to shown. setVisible sizes it while it is still hidden, the base class then shows it, and
 * the show event sets the texts again and the focus. The announcement must be in its label before
 * that, or the size is worked out from the old text.
 */
#include "support/fCheckUpgrade.h"

#include "ui_fCheckUpgrade.h"

#include "i18n/utLocalizer.h"
#include "support/LinkLabel.h"
#include "widgets/ErrorGuard.h"

#include <QLayout>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>

#include <algorithm>

TfrmUpgradeChecker* frmUpgradeChecker = nullptr;

TfrmUpgradeChecker::TfrmUpgradeChecker(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmUpgradeChecker>()) {
    m_ui->setupUi(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    m_ui->imgInfo->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this).pixmap(iconSize));
    // Remote text: never markup, never a tool tip.
    m_ui->lblUpgrade->setTextFormat(Qt::PlainText);
    QFont bold = m_ui->lblUpgrade->font();
    bold.setBold(true);
    m_ui->lblUpgrade->setFont(bold);
    m_ui->URLlabel->setLinkType(tLinkType::lthttps);
    m_ui->URLlabel->setAlignment(Qt::AlignCenter);
    m_ui->URLlabel->setText(QString());
    m_ui->btnOK->setDefault(true);
    connect(m_ui->btnOK, &QPushButton::clicked, this, &TfrmUpgradeChecker::btnOKClick);
    frmUpgradeChecker = this;
}

TfrmUpgradeChecker::~TfrmUpgradeChecker() {
    // Cleared only while it still points here, so destroying an older instance leaves a newer one
    // reachable.
    if (frmUpgradeChecker == this)
        frmUpgradeChecker = nullptr;
}

QLabel& TfrmUpgradeChecker::lblUpgrade() {
    return *m_ui->lblUpgrade;
}

TLinkLabel& TfrmUpgradeChecker::URLlabel() {
    return *m_ui->URLlabel;
}

void TfrmUpgradeChecker::ApplyTexts() {
    using leafrun::GetText;
    using leafrun::TextId;
    setWindowTitle(GetText(TextId::UpgradeFound));
    m_ui->URLlabel->setText(GetText(TextId::OpenDownloadPage));
    m_ui->btnOK->setText(GetText(TextId::Ok));
}

void TfrmUpgradeChecker::setVisible(bool visible) {
    // Sized before it is shown, so it opens centred at its final size.
    if (visible && !isVisible())
        leafrun::guarded(this, [this] { fitToTexts(); });
    QDialog::setVisible(visible);
}

void TfrmUpgradeChecker::fitToTexts() {
    constexpr int kWidth = 385, kHeight = 129;
    ApplyTexts();
    // The last showing pinned minimum and maximum to one size; both are lifted before measuring
    // again.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // Inner layout first: it gives the group box the minimum the outer one reads.
    m_ui->grpUpgrade->layout()->activate();
    layout()->activate();
    int width = std::max(kWidth, layout()->minimumSize().width());
    // A layout that needs 2500 pixels on a screen 1920 wide gets 1920.
    if (const QScreen* shown = screen())
        width = std::min(width, std::max(kWidth, shown->availableGeometry().width()));
    // heightForWidth gives -1 when the layout has no such dependency; the maximum then falls back
    // to 129.
    setFixedSize(width, std::max(kHeight, heightForWidth(width)));
}

void TfrmUpgradeChecker::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimized
    // window; those leave the focus where the user had it.
    if (!event->spontaneous())
        leafrun::guarded(this, [this] { FormShow(); });
}

void TfrmUpgradeChecker::FormShow() {
    ApplyTexts();
    m_ui->btnOK->setFocus(Qt::OtherFocusReason);
}

void TfrmUpgradeChecker::btnOKClick() {
    leafrun::guarded(this, [this] { accept(); });
}
