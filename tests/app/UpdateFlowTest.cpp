// The update button against a small HTTP server inside the test.

#include "app/Startup.h"
#include "app/uMain.h"
#include "support/LinkLabel.h"
#include "support/UpdateCheck.h"
#include "support/fCheckUpgrade.h"
#include "tests/common/MainWindowFixture.h"
#include "widgets/FakeDialogService.h"

#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

using leafrun::FakeDialogService;

namespace {

// Answers GET /ver.txt on a loopback port the way a test tells it to.
class TestServer : public QObject {
    Q_OBJECT

public:
    // Answer sends the whole response and closes, Silent reads the request and sends nothing back,
    // and Trickle sends one byte at a time without ever closing. The last two leave it to the
    // client to give up.
    enum class Mode { Answer, Silent, Trickle };

    // Listening on port 0 lets the system pick a free port, so tests can run side by side;
    // address() is valid as soon as the constructor returns. The check is an EXPECT because a
    // fatal gtest assertion cannot be used in a constructor.
    explicit TestServer(Mode mode = Mode::Answer, QByteArray response = {})
        : m_mode(mode), m_response(std::move(response)) {
        connect(&m_server, &QTcpServer::newConnection, this, &TestServer::accept);
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
    }

    // Content-Length is counted from the body, so a row can pass in text of any length and still
    // form a consistent response.
    static QByteArray ok(const QByteArray& body) {
        return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }

    quint16 port() const { return m_server.serverPort(); }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }
    const QList<QByteArray>& requests() const { return m_requests; }

private Q_SLOTS:
    void accept() {
        // One newConnection signal can stand for several waiting connections, so the queue is
        // drained until it gives null.
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            // A socket is born as a child of m_server. As a child of this object it lives until
            // the TestServer goes, so a pointer used as a key in m_pending is not taken over by a
            // later socket.
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        }
    }

private:
    // Collects what arrives until the blank line that ends the headers, since one request may come
    // in several pieces. A GET has no body, so that is also the end of the request.
    void read(QTcpSocket* socket) {
        QByteArray& pending = m_pending[socket];
        pending += socket->readAll();
        if (!pending.contains("\r\n\r\n"))
            return;
        // The text is stored before the buffer is emptied. Each complete request adds one entry,
        // which lets tests count how often the client asked.
        m_requests << pending;
        pending.clear();
        switch (m_mode) {
        case Mode::Silent:
            return;
        case Mode::Answer:
            socket->write(m_response);
            // disconnectFromHost() closes only after the written bytes have gone out, so the
            // response is not cut short.
            socket->disconnectFromHost();
            return;
        case Mode::Trickle: {
            auto* timer = new QTimer(socket);
            // The counter is shared with the lambda because read() has long returned when the
            // timer fires.
            auto sent = std::make_shared<int>(0);
            connect(timer, &QTimer::timeout, socket, [this, socket, sent] {
                if (*sent < m_response.size())
                    socket->write(m_response.mid((*sent)++, 1));
            });
            // At 300 ms a byte, the 90 bytes of ok("401,2.0") would take 27 seconds. With a
            // deadline of one second the client sees about three bytes, so data that keeps coming
            // must not extend the wait.
            timer->start(300);
            return;
        }
        }
    }

    QTcpServer m_server;
    Mode m_mode;
    QByteArray m_response;
    QList<QByteArray> m_requests;
    QHash<QTcpSocket*, QByteArray> m_pending;
};

// What the check showed.
struct Shown {
    // While this is false the other fields hold their defaults and say nothing about the program,
    // so tests assert it before they read them.
    bool dialog = false;
    QString announcement;
    Qt::TextFormat format = Qt::AutoText;
    QString link;
    bool cursorBusyAtDialog = false;
    bool buttonEnabledAtDialog = false;
};

class UpdateFlowTest : public leafrun::testing::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        start();
    }

    void TearDown() override {
        // The deadline outlives a single test, so it is put back here for the next one after a
        // test has shortened it.
        leafrun::setUpdateCheckDeadline(5000);
        // These checks apply to every test in the file: however the check ended, the busy cursor
        // must be gone and the button usable again. They come before the base class's TearDown
        // because they look at the window.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        if (frmMain != nullptr) {
            EXPECT_TRUE(chkUpdate()->isEnabled());
        }
        MainWindowFixture::TearDown();
    }

    QToolButton* chkUpdate() {
        return frmMain->findChild<QToolButton*>(QStringLiteral("chkUpdate"));
    }

    // Clicks the update button; records and closes the upgrade dialog if it
    // shows.
    Shown check(const QString& server) {
        // The main window is already running by now, so the address has to be picked up when the
        // check starts, not at startup.
        setEnv("LEAFRUN_UPDATE_SERVER", server.toUtf8());
        Shown shown;
        QTimer watcher;
        // The click below does not return while the dialog is open, so the dialog is read and
        // closed from a timer that fires inside its event loop. The references are good because
        // watcher is destroyed before shown.
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal != frmUpgradeChecker || !modal->isVisible())
                return;
            shown.dialog = true;
            shown.announcement = frmUpgradeChecker->lblUpgrade().text();
            shown.format = frmUpgradeChecker->lblUpgrade().textFormat();
            shown.link = frmUpgradeChecker->URLlabel().address();
            shown.cursorBusyAtDialog = QApplication::overrideCursor() != nullptr;
            shown.buttonEnabledAtDialog = chkUpdate()->isEnabled();
            // The fields are filled before this click, which ends the dialog and lets the blocked
            // mouseClick() return.
            frmUpgradeChecker->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        });
        watcher.start(20);
        QTest::mouseClick(chkUpdate(), Qt::LeftButton);
        return shown;
    }
};

// ---- Answers of the server ------------------------------------------------

enum class Expect { Dialog, Information, Nothing };

// One server answer and its expected outcome. The name becomes part of the test name, so it must
// be unique and made of letters, digits or underscores; announcement is compared in Dialog rows
// only.
struct AnswerRow {
    const char* name;
    QByteArray response; // whole HTTP response
    Expect expect;
    const char* announcement = "";
};

// gtest finds this overload through the namespace of AnswerRow. Without it a failing row would be
// printed as raw bytes.
void PrintTo(const AnswerRow& row, std::ostream* out) {
    *out << row.name;
}

class UpdateAnswers : public UpdateFlowTest, public ::testing::WithParamInterface<AnswerRow> {};

TEST_P(UpdateAnswers, ShowTheRightThingOrNothing) {
    const AnswerRow& row = GetParam();
    TestServer server(TestServer::Mode::Answer, row.response);
    const Shown shown = check(server.address());
    // Exactly one request also for the Redirect row: the client must not go on to /elsewhere.txt,
    // nor retry after an error.
    EXPECT_EQ(server.requests().size(), 1);
    const auto information = m_fake.calls(FakeDialogService::Kind::Information);
    switch (row.expect) {
    case Expect::Dialog:
        ASSERT_TRUE(shown.dialog);
        EXPECT_EQ(shown.announcement, QString::fromUtf8(row.announcement));
        // Plain text keeps Qt from rendering tags in a version name, so the markup rows appear
        // letter for letter.
        EXPECT_EQ(shown.format, Qt::PlainText);
        EXPECT_FALSE(shown.cursorBusyAtDialog);
        EXPECT_TRUE(information.empty());
        break;
    case Expect::Information:
        EXPECT_FALSE(shown.dialog);
        // Fatal, because the next line reads element 0.
        ASSERT_EQ(information.size(), 1u);
        EXPECT_EQ(information[0].text, QStringLiteral("No update is currently available."));
        break;
    case Expect::Nothing:
        EXPECT_FALSE(shown.dialog);
        EXPECT_TRUE(m_fake.calls().empty());
        break;
    }
}

// 8 + 71680 = 71688 bytes. The start is well formed and names a newer build, so the answer has to
// be turned down for its size and not for its content.
QByteArray bigBody() {
    QByteArray body = "401,2.0,";
    body += QByteArray(70 * 1024, 'x');
    return body;
}

// The running program is build 398, so 399 is announced while 398 and 12 give the message. "+0401"
// counts as 401 but is shown as received. An unquoted name ends at the first blank, so "Version
// 2.0 beta" becomes "Version".
INSTANTIATE_TEST_SUITE_P(
    Bodies, UpdateAnswers,
    ::testing::Values(
        AnswerRow{"NewerBuild", TestServer::ok("399,1.9"), Expect::Dialog,
                  "Leafrun 1.9 (build 399) is available for download."},
        AnswerRow{"SameBuild", TestServer::ok("398,1.8"), Expect::Information},
        AnswerRow{"OlderBuild", TestServer::ok("12,0.1"), Expect::Information},
        AnswerRow{"BlanksAroundItems", TestServer::ok("400 , 2.0"), Expect::Dialog,
                  "Leafrun 2.0 (build 400) is available for download."},
        AnswerRow{"NoBlanks", TestServer::ok("400,2.0"), Expect::Dialog,
                  "Leafrun 2.0 (build 400) is available for download."},
        AnswerRow{"BuildAsReceived", TestServer::ok("+0401,2.1"), Expect::Dialog,
                  "Leafrun 2.1 (build +0401) is available for download."},
        AnswerRow{"QuotedNameKeepsBlanks", TestServer::ok("401,\"Version 2.0 beta\""),
                  Expect::Dialog,
                  "Leafrun Version 2.0 beta (build 401) is available for download."},
        AnswerRow{"UnquotedNameStopsAtBlank", TestServer::ok("401,Version 2.0 beta"),
                  Expect::Dialog, "Leafrun Version (build 401) is available for download."},
        AnswerRow{"MarkupShowsLiterally", TestServer::ok("401,<a href=x>2.0</a>"), Expect::Dialog,
                  "Leafrun <a (build 401) is available for download."},
        AnswerRow{"QuotedMarkupShowsLiterally", TestServer::ok("401,\"<b>2.0</b> %1:s\""),
                  Expect::Dialog, "Leafrun <b>2.0</b> %1:s (build 401) is available for download."},
        AnswerRow{"BuildOnly", TestServer::ok("400"), Expect::Nothing},
        AnswerRow{"BuildNotANumber", TestServer::ok("abc,2.0"), Expect::Nothing},
        AnswerRow{"EmptyBody", TestServer::ok(""), Expect::Nothing},
        AnswerRow{"NotFoundPage",
                  "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 44\r\n"
                  "Connection: close\r\n\r\n<html><body>400,2.0 not here</body></html>",
                  Expect::Nothing},
        AnswerRow{"NotFoundWithVersionBody",
                  "HTTP/1.1 404 Not Found\r\nContent-Length: 7\r\nConnection: close\r\n\r\n400,2.0",
                  Expect::Nothing},
        AnswerRow{
            "Redirect",
            "HTTP/1.1 301 Moved Permanently\r\nLocation: /elsewhere.txt\r\nContent-Length: 7\r\n"
            "Connection: close\r\n\r\n400,2.0",
            Expect::Nothing},
        AnswerRow{"OversizedBody", TestServer::ok(bigBody()), Expect::Nothing}),
    [](const ::testing::TestParamInfo<AnswerRow>& row) { return std::string(row.param.name); });

// ---- The request ------------------------------------------------------------

TEST_F(UpdateFlowTest, RequestNamesThePathHostAndThisVersion) {
    TestServer server(TestServer::Mode::Answer, TestServer::ok("398,1.8"));
    check(server.address());
    ASSERT_EQ(server.requests().size(), 1);
    const QList<QByteArray> lines = server.requests()[0].split('\n');
    EXPECT_EQ(lines[0].trimmed(), QByteArray("GET /ver.txt HTTP/1.1"));
    QMap<QByteArray, QByteArray> headers;
    // Splitting at '\n' leaves a '\r' that trimmed() removes. Names are lowercased because HTTP
    // ignores their case, and cutting at the first colon keeps the port in the Host value. The
    // blank lines at the end have no colon and drop out.
    for (const QByteArray& line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            headers[line.left(colon).trimmed().toLower()] = line.mid(colon + 1).trimmed();
    }
    EXPECT_EQ(headers.value("host"), server.address().toLatin1());
    EXPECT_EQ(headers.value("referer"), QByteArray("v1.8.5e(#398):updateChecker()"));
    EXPECT_EQ(headers.value("user-agent"), QByteArray("Leafrun/1.8.5e"));
    EXPECT_EQ(headers.value("accept"), QByteArray("text/plain"));
    EXPECT_FALSE(headers.contains("cookie"));
}

TEST_F(UpdateFlowTest, DownloadLinkOpensOverHttps) {
    TestServer server(TestServer::Mode::Answer, TestServer::ok("399,1.9"));
    const Shown shown = check(server.address());
    ASSERT_TRUE(shown.dialog);
    EXPECT_EQ(shown.link, QStringLiteral("https://") + leafrun::downloadLocation());
    // check() has already closed the dialog, but the form object remains and can still be asked
    // for its texts.
    EXPECT_EQ(frmUpgradeChecker->windowTitle(), QStringLiteral("Upgrade found"));
    EXPECT_EQ(frmUpgradeChecker->URLlabel().text(),
              QStringLiteral("Open download page in web browser"));
}

// ---- Servers that fail ------------------------------------------------------

TEST_F(UpdateFlowTest, ClosedPortShowsNothing) {
    quint16 port = 0;
    {
        // The probe borrows a free port and gives it back at the end of the block, so the check
        // then meets a port where nobody listens.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    const Shown shown = check(QStringLiteral("127.0.0.1:%1").arg(port));
    EXPECT_FALSE(shown.dialog);
    EXPECT_TRUE(m_fake.calls().empty());
}

TEST_F(UpdateFlowTest, SilentAndTricklingServersEndAtTheDeadline) {
    leafrun::setUpdateCheckDeadline(1000);
    for (TestServer::Mode mode : {TestServer::Mode::Silent, TestServer::Mode::Trickle}) {
        TestServer server(mode, TestServer::ok("401,2.0"));
        QElapsedTimer clock;
        clock.start();
        bool busyWhileWaiting = false;
        bool disabledWhileWaiting = false;
        // Fires inside the wait, well before the deadline of 1000 ms, since the test itself is
        // blocked in check().
        QTimer::singleShot(300, [&] {
            busyWhileWaiting = QApplication::overrideCursor() != nullptr;
            disabledWhileWaiting = !chkUpdate()->isEnabled();
        });
        const Shown shown = check(server.address());
        // The lower bound leaves room for timer inaccuracy. The upper one lies below the usual
        // 5000, so a shortened deadline that was ignored would show up.
        EXPECT_GE(clock.elapsed(), 900);
        EXPECT_LT(clock.elapsed(), 4000);
        EXPECT_TRUE(busyWhileWaiting);
        EXPECT_TRUE(disabledWhileWaiting);
        EXPECT_FALSE(shown.dialog);
        EXPECT_TRUE(m_fake.calls().empty());
        // TearDown looks once, after the second round, so the state left by the first round is
        // checked here.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(chkUpdate()->isEnabled());
    }
}

TEST_F(UpdateFlowTest, ClosingTheMainWindowDuringTheWaitEndsIt) {
    TestServer server(TestServer::Mode::Silent);
    QElapsedTimer clock;
    clock.start();
    // Closing the window asks a question, and the answer must be waiting before the close happens
    // in the middle of the check.
    m_fake.answerConfirmation(true);
    QTimer::singleShot(300, [] { frmMain->close(); });
    const Shown shown = check(server.address());
    // No short deadline is set here, so ending within 3 seconds shows that the close, and not the
    // deadline of 5000 ms, ended the wait.
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_FALSE(frmMain->isVisible());
    EXPECT_FALSE(shown.dialog);
    EXPECT_EQ(m_fake.calls().size(), 1u); // the closing question only
}

} // namespace

#include "UpdateFlowTest.moc"
