#pragma once

// The help window: the contents and index of one compiled help file beside
// its pages, with back, forward and home. Pages, pictures and style sheets
// come only from the help file, never from disk or the network; a link to
// another scheme opens in the desktop's browser.

#include "platform/htmlhelp/ChmLibrary.h"
#include "platform/htmlhelp/ChmParsers.h"

#include <QTextBrowser>
#include <QWidget>

#include <cstdint>
#include <memory>

class QLineEdit;
class QListWidget;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace leafrun {

// Shows the pages of a help file; resources resolve inside it.
class HelpBrowser : public QTextBrowser {
    Q_OBJECT

public:
    explicit HelpBrowser(QWidget* parent = nullptr);
    void setFile(const ChmFile* file) { m_file = file; }
    QVariant loadResource(int type, const QUrl& name) override;

private:
    const ChmFile* m_file = nullptr;
};

class HelpWindow : public QWidget {
    Q_OBJECT

public:
    // A top-level window owned by `owner` (deleted with it).
    explicit HelpWindow(QWidget* owner);
    ~HelpWindow() override;

    // Opens `path`; false when it is no help file (the window then keeps
    // what it showed).
    bool openFile(const QString& path);
    const QString& filePath() const { return m_path; }

    // Each shows the window and brings it to the front.
    void showContents();                     // Contents tab, default topic
    void showIndex(const QString& keyword);  // Index tab, filtered at the keyword
    void showTopic(const QString& topic);    // a topic inside the file
    void showContext(std::uint32_t context); // an unknown number shows the default topic

    // The topic shown ("/welcome.html"), empty before any.
    QString currentTopic() const;
    const ChmSystemInfo& system() const { return m_system; }
    QTreeWidget* contentsTree() const { return m_contents; }
    QListWidget* indexList() const { return m_index; }

    // "/a/b.html" for "a/b.html", "::/a/b.html" or "/a/b.html".
    static QString topicPath(const QString& topic);

private:
    void fillContents(QTreeWidgetItem* parent, const std::vector<SitemapEntry>& entries);
    void filterIndex(const QString& text);
    void navigate(const QUrl& url);
    void bringUp();

    std::unique_ptr<ChmFile> m_file;
    QString m_path;
    ChmSystemInfo m_system;
    QMap<std::uint32_t, QString> m_contexts;
    QTabWidget* m_tabs;
    QTreeWidget* m_contents;
    QLineEdit* m_filter;
    QListWidget* m_index;
    QToolButton* m_back;
    QToolButton* m_forward;
    QToolButton* m_home;
    HelpBrowser* m_browser;
};

} // namespace leafrun
