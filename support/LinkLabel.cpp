/*
 * A label that opens its address through the desktop. The constructor sets the look and the focus
 * policy, the setters store the two parts of the address, and mouse and keyboard both end in
 * open(), which joins the parts at that moment.
 */
#include "support/LinkLabel.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QUrl>

TLinkLabel::TLinkLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(QString());
    // Font and palette are copied, changed and set back, so the label keeps its other inherited
    // attributes.
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    QPalette blue = palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    setPalette(blue);
    setCursor(Qt::PointingHandCursor);
    // A plain label takes no focus, and without it keyPressEvent would never receive Enter or
    // Space.
    setFocusPolicy(Qt::StrongFocus);
}

void TLinkLabel::setHyperLink(const QString& address) {
    m_hyperLink = address;
    // Only an empty caption is filled, so a second call changes the address but leaves the first
    // one showing.
    if (text().isEmpty())
        setText(address);
}

QString TLinkLabel::prefix(tLinkType type) {
    switch (type) {
    case tLinkType::ltfile:
        return QStringLiteral("file://");
    case tLinkType::ltftp:
        return QStringLiteral("ftp://");
    case tLinkType::ltgopher:
        return QStringLiteral("gopher://");
    case tLinkType::lthttp:
        return QStringLiteral("http://");
    case tLinkType::lthttps:
        return QStringLiteral("https://");
    case tLinkType::ltmailto:
        return QStringLiteral("mailto:");
    case tLinkType::ltnews:
        return QStringLiteral("news:");
    case tLinkType::lttelnet:
        return QStringLiteral("telnet:");
    case tLinkType::ltwais:
        return QStringLiteral("wais:");
    }
    // Reached only by a value outside the enumeration.
    return QString();
}

QString TLinkLabel::address() const {
    return prefix(m_linkType) + m_hyperLink;
}

void TLinkLabel::open() {
    QDesktopServices::openUrl(QUrl(address()));
}

void TLinkLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        event->accept();
        open();
        return;
    }
    // Other buttons keep the normal label behaviour.
    QLabel::mousePressEvent(event);
}

void TLinkLabel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Space) {
        event->accept();
        open();
        return;
    }
    QLabel::keyPressEvent(event);
}
