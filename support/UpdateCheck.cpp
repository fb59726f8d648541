/*
 * Asks a server for a small text file, compares the build number in it with this program's own and
 * tells the user the outcome. runUpdateCheck drives it: it takes the server and the deadline,
 * waits in fetchUpdateAnswer and then shows a message, the upgrade dialog or nothing. The wait
 * runs a nested event loop, so the user interface stays alive and widgets may vanish meanwhile;
 * that is why they are tracked with QPointer. Every kind of failure ends in the same Failed
 * answer, which is not shown.
 */
#include "support/UpdateCheck.h"

#include "i18n/utLocalizer.h"
#include "support/Identity.h"
#include "support/LinkLabel.h"
#include "support/VersionFile.h"
#include "support/fCheckUpgrade.h"
#include "widgets/BusyCursor.h"
#include "widgets/DialogService.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QHostAddress>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <optional>

namespace leafrun {

namespace {

int g_deadlineMs = 5000;

// The system's proxy settings (http_proxy, no_proxy), never for loopback.
class SystemProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        const QHostAddress address(query.peerHostName());
        if (query.peerHostName() == QLatin1String("localhost") ||
            (!address.isNull() && address.isLoopback()))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return systemProxyForQuery(query);
    }
};

// Ends a wait when the watched window goes away.
class CloseWatcher : public QObject {
public:
    CloseWatcher(QWidget* window, QEventLoop& loop) : m_loop(loop) {
        // Close and hide events arrive at the top-level window, so the filter goes there even if a
        // child widget was passed.
        if (window != nullptr)
            window->window()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide || event->type() == QEvent::Close)
            m_loop.quit();
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop& m_loop;
};

} // namespace

UpdateServer updateServer() {
    UpdateServer server{QStringLiteral(LEAFRUN_UPDATE_HOST), 80};
    const QString overridden = qEnvironmentVariable("LEAFRUN_UPDATE_SERVER").trimmed();
    if (overridden.isEmpty())
        return server;
    // Parsed as the authority of a URL, so "[::1]:8080" works too.
    const QUrl url(QStringLiteral("http://") + overridden);
    if (!url.isValid() || url.host().isEmpty())
        return server;
    server.host = url.host();
    // port() is -1 when none was given, so a bare host name keeps port 80. QUrl accepts no port
    // above 65535, so the cast loses nothing.
    if (url.port() > 0)
        server.port = static_cast<std::uint16_t>(url.port());
    return server;
}

QString downloadLocation() {
    return QStringLiteral(LEAFRUN_DOWNLOAD_LOCATION);
}

int updateCheckDeadline() {
    return g_deadlineMs;
}

void setUpdateCheckDeadline(int milliseconds) {
    g_deadlineMs = milliseconds;
}

// Blocks its caller until the reply finishes, grows too long or passes the deadline, or until the
// owner closes or the application quits. All of these merely end the loop, so the code after it
// works out from the reply's state which one happened.
UpdateAnswer fetchUpdateAnswer(const UpdateServer& server, int deadlineMs, QWidget* owner) {
    UpdateAnswer failed;
    QNetworkAccessManager manager;
    // The manager takes ownership of the factory, so it is not deleted here.
    manager.setProxyFactory(new SystemProxyFactory);
    // Redirects are not followed; a 302 therefore reaches the status test below and counts as a
    // failure.
    manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);

    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(server.host);
    url.setPort(server.port);
    url.setPath(QStringLiteral("/ver.txt"));
    QNetworkRequest request(url);
    request.setRawHeader("Referer", QByteArray(identity::VersionLabel) + "updateChecker()");
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QByteArray(identity::ProductName) + '/' + identity::VersionNumber);
    request.setRawHeader("Accept", "text/plain");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

    // The reply is a child of the manager and is destroyed with it on return, so no path deletes
    // it.
    QPointer<QNetworkReply> reply = manager.get(request);
    QEventLoop loop;
    bool tooLong = false;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Stops an oversized download while it is still running. The announced total is ignored, since
    // a server may leave it out.
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) {
        if (received > kMaxVersionFileBytes && !tooLong) {
            tooLong = true;
            loop.quit();
        }
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    CloseWatcher watcher(owner, loop);
    // One timer covers the whole exchange, so a server that sends slowly but steadily is cut off
    // as well.
    deadline.start(deadlineMs);
    loop.exec();

    if (reply == nullptr)
        return failed;
    // abort() emits finished, so the connections to the loop are cut first.
    reply->disconnect(&loop);
    if (!reply->isFinished() || tooLong) {
        reply->abort();
        return failed;
    }
    if (reply->error() != QNetworkReply::NoError ||
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        return failed;
    // Asking for one byte more than the limit makes an oversized body show up as too long instead
    // of being cut to a size that looks valid.
    const QByteArray body = reply->read(kMaxVersionFileBytes + 1);
    if (body.size() > kMaxVersionFileBytes)
        return failed;

    const QStringList items = splitVersionItems(body);
    // The first item is the build number and the second the version name; further items are
    // ignored.
    if (items.size() < 2)
        return failed;
    const std::optional<std::int32_t> build = parseBuildNumber(items.at(0));
    if (!build)
        return failed;
    // With the own build at 398, an answer of 397 or 398 is up to date and 399 is newer.
    if (*build <= identity::Build)
        return UpdateAnswer{UpdateAnswer::Kind::UpToDate, {}, {}};
    return UpdateAnswer{UpdateAnswer::Kind::Newer, items.at(1), items.at(0)};
}

void runUpdateCheck(QWidget* owner, QWidget* trigger) {
    QPointer<QWidget> button = trigger;
    QPointer<QWidget> window = owner;
    UpdateAnswer answer;
    {
        // The inner block ends before any dialog opens, so by then the busy object is gone and the
        // button, if it still exists, is enabled again.
        BusyCursor busy;
        if (button)
            button->setEnabled(false);
        answer = fetchUpdateAnswer(updateServer(), updateCheckDeadline(), owner);
        if (button)
            button->setEnabled(true);
    }
    // Nothing is shown for a window that closed during the wait.
    if (window == nullptr || !window->isVisible())
        return;
    switch (answer.kind) {
    case UpdateAnswer::Kind::Failed:
        return;
    case UpdateAnswer::Kind::UpToDate:
        dialogService().showInformation(owner, GetText(TextId::NoUpdateAvailable));
        return;
    case UpdateAnswer::Kind::Newer:
        // The dialog is reached through a global pointer, and while that is null a newer version
        // goes unmentioned.
        if (frmUpgradeChecker == nullptr)
            return;
        frmUpgradeChecker->lblUpgrade().setText(
            QStringLiteral("Leafrun ") +
            FormatText(GetText(TextId::UpdateAvailable), {answer.versionName, answer.buildText}));
        frmUpgradeChecker->URLlabel().setHyperLink(downloadLocation());
        frmUpgradeChecker->exec();
        return;
    }
}

} // namespace leafrun
