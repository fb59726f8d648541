/*
 * Checks that a link label passes the right address to the desktop when it is clicked or activated
 * by key, without opening anything for real. The fixture registers a catcher object as the
 * QDesktopServices handler for the schemes in use, so each requested URL ends up in a list that
 * the tests compare. The handlers belong to the whole process, so they are set before each test
 * and removed after it. Other tests cover the label's initial look and how its address and caption
 * affect each other.
 */
#include "support/LinkLabel.h"

#include <QApplication>
#include <QDesktopServices>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// Catches what the label asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    // QDesktopServices calls this by name through the meta-object system, so it has to be a slot
    // called "open" in a Q_OBJECT class.
    void open(const QUrl& url) { opened << url; }
};

// Has to cover the schemes used in the LinkPrefixes rows; one left out would go to the real
// desktop.
const char* const kSchemes[] = {"file",   "ftp",  "gopher", "http", "https",
                                "mailto", "news", "telnet", "wais"};

class LinkLabelTest : public ::testing::Test {
protected:
    // Runs once for each suite, LinkPrefixes included, hence the qApp check. QApplication keeps
    // using argc and argv for as long as it lives, so they are static.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "leafrun_linklabel_tests";
        static char* argv[] = {name, nullptr};
        if (!qApp)
            new QApplication(argc, argv);
    }
    void SetUp() override {
        for (const char* scheme : kSchemes)
            QDesktopServices::setUrlHandler(QLatin1String(scheme), &m_catcher, "open");
    }
    void TearDown() override {
        // m_catcher is destroyed with the fixture, so no handler may still refer to it.
        for (const char* scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
    UrlCatcher m_catcher;
};

struct PrefixRow {
    tLinkType type;
    const char* expected;
};

void PrintTo(const PrefixRow& row, std::ostream* out) {
    *out << row.expected;
}

class LinkPrefixes : public LinkLabelTest, public ::testing::WithParamInterface<PrefixRow> {};

TEST_P(LinkPrefixes, LeftPressOpensPrefixAndHyperLink) {
    TLinkLabel label;
    label.setLinkType(GetParam().type);
    label.setHyperLink(QStringLiteral("example.org/get"));
    // mouseClick aims at the centre of the widget, so the label gets a definite size although it
    // is never shown.
    label.resize(200, 20);
    // The right button goes first, while the list is still empty, so anything it opened would
    // show.
    QTest::mouseClick(&label, Qt::RightButton);
    EXPECT_TRUE(m_catcher.opened.isEmpty());
    QTest::mouseClick(&label, Qt::LeftButton);
    ASSERT_EQ(m_catcher.opened.size(), 1);
    EXPECT_EQ(m_catcher.opened[0].toString(),
              QLatin1String(GetParam().expected) + QStringLiteral("example.org/get"));
}

INSTANTIATE_TEST_SUITE_P(Types, LinkPrefixes,
                         ::testing::Values(PrefixRow{tLinkType::ltfile, "file://"},
                                           PrefixRow{tLinkType::ltftp, "ftp://"},
                                           PrefixRow{tLinkType::ltgopher, "gopher://"},
                                           PrefixRow{tLinkType::lthttp, "http://"},
                                           PrefixRow{tLinkType::lthttps, "https://"},
                                           PrefixRow{tLinkType::ltmailto, "mailto:"},
                                           PrefixRow{tLinkType::ltnews, "news:"},
                                           PrefixRow{tLinkType::lttelnet, "telnet:"},
                                           PrefixRow{tLinkType::ltwais, "wais:"}),
                         [](const ::testing::TestParamInfo<PrefixRow>& row) {
                             std::string name = row.param.expected;
                             return name.substr(0, name.find(':'));
                         });

TEST_F(LinkLabelTest, StartsAsAnEmptyHttpLinkThatLooksLikeOne) {
    TLinkLabel label;
    EXPECT_EQ(label.LinkType(), tLinkType::lthttp);
    EXPECT_TRUE(label.text().isEmpty());
    EXPECT_TRUE(label.font().underline());
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
    // With plain text, markup characters in a caption appear as typed.
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
}

TEST_F(LinkLabelTest, HyperLinkFillsOnlyAnEmptyCaption) {
    TLinkLabel empty;
    empty.setHyperLink(QStringLiteral("a.example/x"));
    EXPECT_EQ(empty.text(), QStringLiteral("a.example/x"));
    empty.setHyperLink(QStringLiteral("b.example/y")); // caption no longer empty
    EXPECT_EQ(empty.text(), QStringLiteral("a.example/x"));

    TLinkLabel captioned;
    captioned.setText(QStringLiteral("Download"));
    captioned.setHyperLink(QStringLiteral("a.example/x"));
    EXPECT_EQ(captioned.text(), QStringLiteral("Download"));
    // The default http prefix is part of address() but not of the caption.
    EXPECT_EQ(captioned.address(), QStringLiteral("http://a.example/x"));
}

TEST_F(LinkLabelTest, EnterAndSpaceOpenItFromTheKeyboard) {
    TLinkLabel label;
    label.setHyperLink(QStringLiteral("a.example/x"));
    // StrongFocus accepts both Tab and a click; without it a user could not bring the keyboard to
    // the label.
    EXPECT_EQ(label.focusPolicy(), Qt::StrongFocus);
    QTest::keyClick(&label, Qt::Key_Return);
    QTest::keyClick(&label, Qt::Key_Space);
    EXPECT_EQ(m_catcher.opened.size(), 2);
}

} // namespace

#include "LinkLabelTest.moc"
