/*
 * Shows one compiled help file: openFile() reads its settings, contents, index and context map,
 * and fills the two tabs from them. Requests for a topic from the tabs, the Home button or a
 * caller meet in showTopic(), which turns the name into a chm URL and hands it to the browser;
 * clicked links go through navigate() instead. The browser then asks loadResource() for the bytes,
 * which come from the open file. The window owns that file and the browser only borrows it, so the
 * borrowed pointer must be cleared before the file goes.
 */
#include "platform/htmlhelp/HelpWindow.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace leafrun {

namespace {

// Marks the URLs that loadResource() answers and navigate() keeps inside the window.
const QString kScheme = QStringLiteral("chm");

// Splits off the anchor, because setPath() would take a '#' as part of the file name:
// "/a/b.html#top" becomes path "/a/b.html" and fragment "top".
QUrl topicUrl(const QString& path) {
    QUrl url;
    url.setScheme(kScheme);
    const qsizetype hash = path.indexOf(u'#');
    url.setPath(hash >= 0 ? path.left(hash) : path);
    if (hash >= 0)
        url.setFragment(path.mid(hash + 1));
    return url;
}

} // namespace

HelpBrowser::HelpBrowser(QWidget* parent) : QTextBrowser(parent) {
    // The browser must not follow links by itself; it only emits anchorClicked, and navigate()
    // decides where the link goes.
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

QVariant HelpBrowser::loadResource(int type, const QUrl& name) {
    Q_UNUSED(type);
    // Nothing from disk or the network: only what the help file holds.
    if (m_file == nullptr || name.scheme() != kScheme)
        return QVariant();
    // path() leaves out the fragment, so an anchor never becomes part of the name looked up in the
    // file.
    const std::optional<QByteArray> bytes = m_file->read(name.path());
    if (!bytes)
        return QVariant();
    return *bytes;
}

// Builds the widgets and then connects them. Each widget has a Qt parent and is deleted with it,
// so the members are plain pointers.
HelpWindow::HelpWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName(QStringLiteral("HelpWindow"));
    resize(820, 560);

    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("btnHelpBack"));
    m_back->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    m_back->setToolTip(tr("Back"));
    m_back->setAccessibleName(tr("Back"));
    m_forward = new QToolButton(this);
    m_forward->setObjectName(QStringLiteral("btnHelpForward"));
    m_forward->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    m_forward->setToolTip(tr("Forward"));
    m_forward->setAccessibleName(tr("Forward"));
    m_home = new QToolButton(this);
    m_home->setObjectName(QStringLiteral("btnHelpHome"));
    m_home->setIcon(style()->standardIcon(QStyle::SP_DirHomeIcon));
    m_home->setToolTip(tr("Home"));
    m_home->setAccessibleName(tr("Home"));

    m_tabs = new QTabWidget(this);
    m_contents = new QTreeWidget(m_tabs);
    m_contents->setObjectName(QStringLiteral("HelpContents"));
    m_contents->setHeaderHidden(true);
    m_contents->setAccessibleName(tr("Contents"));
    auto* indexPage = new QWidget(m_tabs);
    m_filter = new QLineEdit(indexPage);
    m_filter->setObjectName(QStringLiteral("HelpIndexFilter"));
    m_filter->setAccessibleName(tr("Keyword"));
    auto* keywordLabel = new QLabel(tr("&Keyword:"), indexPage);
    keywordLabel->setBuddy(m_filter);
    m_index = new QListWidget(indexPage);
    m_index->setObjectName(QStringLiteral("HelpIndex"));
    m_index->setAccessibleName(tr("Index"));
    auto* indexLayout = new QVBoxLayout(indexPage);
    indexLayout->setContentsMargins(4, 4, 4, 4);
    indexLayout->addWidget(keywordLabel);
    indexLayout->addWidget(m_filter);
    indexLayout->addWidget(m_index);
    m_tabs->addTab(m_contents, tr("Contents"));
    m_tabs->addTab(indexPage, tr("Index"));

    m_browser = new HelpBrowser(this);
    m_browser->setObjectName(QStringLiteral("HelpBrowser"));
    m_browser->setAccessibleName(tr("Help topic"));

    auto* splitter = new QSplitter(this);
    splitter->addWidget(m_tabs);
    splitter->addWidget(m_browser);
    // Only the page side gets a stretch factor, so it takes the extra width when the window grows.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({240, 580});

    auto* tools = new QHBoxLayout;
    tools->addWidget(m_back);
    tools->addWidget(m_forward);
    tools->addWidget(m_home);
    tools->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(splitter, 1);

    // Both start disabled because there is no history yet; the browser's availability signals
    // below switch them from then on.
    m_back->setEnabled(false);
    m_forward->setEnabled(false);
    connect(m_back, &QToolButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_forward, &QToolButton::clicked, m_browser, &QTextBrowser::forward);
    // The default topic is read at the click, not here, so Home follows whichever file is open by
    // then.
    connect(m_home, &QToolButton::clicked, this, [this] { showTopic(m_system.defaultTopic); });
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QToolButton::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QToolButton::setEnabled);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &HelpWindow::navigate);
    connect(m_contents, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        // A contents entry that is a mere heading has no topic, and activating it leaves the page
        // alone.
        const QString local = item->data(0, Qt::UserRole).toString();
        if (!local.isEmpty())
            showTopic(local);
    });
    // Forwards a single click to the activation signal, so that one handler serves mouse and
    // keyboard.
    connect(m_contents, &QTreeWidget::itemClicked, m_contents, &QTreeWidget::itemActivated);
    connect(m_index, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { showTopic(item->data(Qt::UserRole).toString()); });
    connect(m_index, &QListWidget::itemClicked, m_index, &QListWidget::itemActivated);
    connect(m_filter, &QLineEdit::textChanged, this, &HelpWindow::filterIndex);
    connect(m_filter, &QLineEdit::returnPressed, this, [this] {
        // filterIndex() makes the first match current, so Enter opens it; with no match there is
        // no current item and nothing happens.
        if (QListWidgetItem* item = m_index->currentItem())
            showTopic(item->data(Qt::UserRole).toString());
    });
}

HelpWindow::~HelpWindow() {
    // m_file is destroyed right after this body, but the browser, a child widget, lives until the
    // base class destructor. Without this line it would hold a dangling pointer in between.
    m_browser->setFile(nullptr);
}

// Drops everything up to the first "::", so "help.chm::/a/b.html" gives "/a/b.html". An empty
// topic gives "/", which is why callers test for emptiness themselves.
QString HelpWindow::topicPath(const QString& topic) {
    QString path = topic.trimmed();
    const qsizetype marker = path.indexOf(QLatin1String("::"));
    if (marker >= 0)
        path = path.mid(marker + 2);
    if (!path.startsWith(u'/'))
        path.prepend(u'/');
    return path;
}

bool HelpWindow::openFile(const QString& path) {
    // The same path is not read again, so the page, history and filter stay as they are.
    if (m_file && path == m_path)
        return true;
    std::unique_ptr<ChmFile> file = ChmFile::open(path);
    if (!file)
        return false;
    // Read before anything in the window changes, so a failure here leaves the former file and
    // page in place.
    const std::optional<QByteArray> system = file->read(QStringLiteral("/#SYSTEM"));
    if (!system)
        return false;
    // The browser lets go of the old file before the assignment to m_file destroys it.
    m_browser->setFile(nullptr);
    m_browser->clear();
    // The history names pages of the former file, which Back would otherwise look up in the new
    // one.
    m_browser->clearHistory();
    m_file = std::move(file);
    m_path = path;
    m_browser->setFile(m_file.get());
    m_system = parseChmSystem(*system);
    setWindowTitle(m_system.title.isEmpty() ? tr("Help") : m_system.title);

    m_contents->clear();
    if (const auto toc = m_file->read(topicPath(m_system.contentsFile));
        toc && !m_system.contentsFile.isEmpty())
        fillContents(nullptr, parseSitemap(*toc));
    m_contents->expandAll();

    m_index->clear();
    if (const auto index = m_file->read(topicPath(m_system.indexFile));
        index && !m_system.indexFile.isEmpty()) {
        // Flattens the nested index level by level: A with children A1 and A2, followed by B, is
        // listed as A, B, A1, A2. The pointers refer into entries, which must stay alive and
        // unchanged until the loop ends.
        std::vector<const SitemapEntry*> pending;
        const std::vector<SitemapEntry> entries = parseSitemap(*index);
        for (const SitemapEntry& entry : entries)
            pending.push_back(&entry);
        while (!pending.empty()) {
            const SitemapEntry* entry = pending.front();
            pending.erase(pending.begin());
            auto* item = new QListWidgetItem(entry->name, m_index);
            item->setData(Qt::UserRole, entry->local);
            for (const SitemapEntry& child : entry->children)
                pending.push_back(&child);
        }
    }

    // Cleared first, so a file without these two objects does not keep the numbers of the one
    // before.
    m_contexts.clear();
    const auto ivb = m_file->read(QStringLiteral("/#IVB"));
    const auto strings = m_file->read(QStringLiteral("/#STRINGS"));
    if (ivb && strings)
        m_contexts = parseContextMap(*ivb, *strings);
    return true;
}

// Adds the entries below parent, or at the top level when it is null, and calls itself for their
// children. The depth limit in parseSitemap() bounds the recursion.
void HelpWindow::fillContents(QTreeWidgetItem* parent, const std::vector<SitemapEntry>& entries) {
    for (const SitemapEntry& entry : entries) {
        auto* item =
            parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_contents);
        item->setText(0, entry.name);
        item->setData(0, Qt::UserRole, entry.local);
        fillContents(item, entry.children);
    }
}

// Hides rows instead of removing them, so a shorter filter brings them back; an empty text matches
// every row. The first match becomes the current item, and no match clears it, which showIndex()
// and the Enter key rely on.
void HelpWindow::filterIndex(const QString& text) {
    QListWidgetItem* first = nullptr;
    for (int row = 0; row < m_index->count(); ++row) {
        QListWidgetItem* item = m_index->item(row);
        const bool match = item->text().contains(text, Qt::CaseInsensitive);
        item->setHidden(!match);
        if (match && first == nullptr)
            first = item;
    }
    m_index->setCurrentItem(first);
}

void HelpWindow::navigate(const QUrl& url) {
    if (url.scheme().isEmpty() || url.scheme() == kScheme) {
        // Relative links count from the page shown: from "/a/b.html", "c.html" leads to
        // "/a/c.html".
        const QUrl target = m_browser->source().resolved(url);
        // A link to an anchor on the same page only scrolls; the page is not loaded again.
        if (target.path() == m_browser->source().path() && target.hasFragment()) {
            m_browser->scrollToAnchor(target.fragment());
            return;
        }
        // The type is given so that the topic is treated as HTML whatever its file extension.
        m_browser->setSource(target, QTextDocument::HtmlResource);
        return;
    }
    QDesktopServices::openUrl(url);
}

void HelpWindow::bringUp() {
    // show() alone would leave an already open window behind others; the next two calls bring it
    // forward and ask for the focus.
    show();
    raise();
    activateWindow();
}

void HelpWindow::showContents() {
    // Tab numbers follow the order of the addTab() calls in the constructor: 0 is the contents, 1
    // the index.
    m_tabs->setCurrentIndex(0);
    showTopic(m_system.defaultTopic);
}

void HelpWindow::showIndex(const QString& keyword) {
    m_tabs->setCurrentIndex(1);
    // A changed text runs filterIndex() at once through textChanged, so the current item read next
    // is already the first match.
    m_filter->setText(keyword);
    if (QListWidgetItem* item = m_index->currentItem())
        showTopic(item->data(Qt::UserRole).toString());
    else
        bringUp();
}

void HelpWindow::showTopic(const QString& topic) {
    // With no file or no topic the page stays as it is, but the window still comes up.
    if (m_file && !topic.isEmpty()) {
        const QString path = topicPath(topic);
        m_browser->setSource(topicUrl(path), QTextDocument::HtmlResource);
    }
    bringUp();
}

void HelpWindow::showContext(std::uint32_t context) {
    // An unknown number gives an empty string here and ends at the default topic below.
    QString topic = m_contexts.value(context);
    // A map written with the build machine's folder in front of the name.
    if (!topic.isEmpty() && m_file && !m_file->contains(topicPath(topic)))
        topic = topic.section(u'/', -1);
    // Tested again after the folder was cut off: "C:/build/intro.html" has become "intro.html",
    // which may still not be in the file.
    if (topic.isEmpty() || !m_file || !m_file->contains(topicPath(topic)))
        topic = m_system.defaultTopic;
    showTopic(topic);
}

QString HelpWindow::currentTopic() const {
    // The anchor is not part of the result, since path() excludes the fragment.
    return m_browser->source().path();
}

} // namespace leafrun
