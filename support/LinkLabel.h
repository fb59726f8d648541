#pragma once

// A label that is a link: blue, underlined, a pointing hand over it. Its
// address is a scheme chosen by LinkType followed by HyperLink; a left press
// (or Enter or Space while it has the focus) asks the desktop to open it.
// The caption is plain text, never markup.

#include <QLabel>

enum class tLinkType {
    ltfile,
    ltftp,
    ltgopher,
    lthttp,
    lthttps,
    ltmailto,
    ltnews,
    lttelnet,
    ltwais
};

class TLinkLabel : public QLabel {
    Q_OBJECT

public:
    // LinkType starts as lthttp and the caption empty.
    explicit TLinkLabel(QWidget* parent = nullptr);

    tLinkType LinkType() const { return m_linkType; }
    void setLinkType(tLinkType type) { m_linkType = type; }

    const QString& HyperLink() const { return m_hyperLink; }
    // Stores the address; an empty caption becomes the address.
    void setHyperLink(const QString& address);

    // The scheme put before HyperLink for each link type ("https://").
    static QString prefix(tLinkType type);
    // prefix(LinkType()) + HyperLink().
    QString address() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Hands the address to the desktop; its result is of no interest.
    void open();

    tLinkType m_linkType = tLinkType::lthttp;
    QString m_hyperLink;
};
