/*
 * Routes help requests to a single help window that is created on demand. Each request goes
 * through prepare(), which settles the file, the library and the owner, and only then asks the
 * window for contents, index, topic or context. The viewer object is shared by the whole process
 * and holds the window through a QPointer, so a window destroyed along with its owner reads as
 * null. The library has to be loaded before a request can show anything.
 */
#include "support/SPHTMLHelp.h"

#include "platform/htmlhelp/ChmLibrary.h"
#include "platform/htmlhelp/HelpFile.h"
#include "platform/htmlhelp/HelpWindow.h"
#include "widgets/DialogService.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QWidget>

namespace leafrun {

namespace {

const QString kViewerName = QStringLiteral("HtmlHelp");

void warnNoLibrary(QWidget* parent) {
    dialogService().showWarning(
        parent, QCoreApplication::translate("HtmlHelp", "Warning!"),
        QCoreApplication::translate(
            "HtmlHelp", "Unable to view HTML help (*.chm). Get new \"%1\" library (Debian package "
                        "libchm1).")
            .arg(QStringLiteral("libchm.so.1")));
}

// Closes the help window when the window it belongs to goes away.
class OwnerWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A minimized window can receive a hide event while isVisible() stays true, so the second
        // test keeps help open in that case.
        if (event->type() == QEvent::Hide && watched->isWidgetType() &&
            !static_cast<QWidget*>(watched)->isVisible())
            SPHelpViewer().closeWindow();
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// An empty text from load() counts as success.
bool SPHTMLHelpStartup() {
    if (ChmLibrary::load().isEmpty())
        return true;
    warnNoLibrary(nullptr);
    return false;
}

// The window is deleted while the library is still loaded, and unloading comes last. Without a
// window both window steps do nothing.
void SPHTMLHelpShutdown() {
    SPHelpViewer().closeWindow();
    delete SPHelpViewer().window();
    ChmLibrary::unload();
}

} // namespace leafrun

using leafrun::HelpWindow;

TSPHelpViewer& SPHelpViewer() {
    static TSPHelpViewer viewer;
    return viewer;
}

QString TSPHelpViewer::GetViewerName() const {
    return leafrun::kViewerName;
}

QStringList TSPHelpViewer::GetHelpStrings(const QString& keyword) const {
    return {GetViewerName() + QStringLiteral(": ") + keyword};
}

void TSPHelpViewer::closeWindow() {
    if (m_window != nullptr)
        m_window->close();
}

// Returns a window with the file already open, or nullptr when the request must end. The file is
// checked before the library, so a missing file stays silent even without the library.
HelpWindow* TSPHelpViewer::prepare(QWidget* owner, const QString& helpFile) {
    QWidget* ownerWindow = owner != nullptr ? owner->window() : nullptr;
    QString file = helpFile.isEmpty() ? leafrun::applicationHelpFile() : helpFile;
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return nullptr; // no help file: nothing at all
    if (!leafrun::ChmLibrary::loaded()) {
        leafrun::warnNoLibrary(ownerWindow);
        return nullptr;
    }
    // A window made for another owner is replaced rather than moved. Deleting it also destroys the
    // OwnerWatcher parented to it, which ends the watch on the old owner.
    if (m_window != nullptr && m_window->parentWidget() != ownerWindow) {
        delete m_window;
        m_window = nullptr;
    }
    if (m_window == nullptr) {
        m_window = new HelpWindow(ownerWindow);
        if (ownerWindow != nullptr)
            ownerWindow->installEventFilter(new leafrun::OwnerWatcher(m_window));
    }
    // On failure the window object is kept and serves the next request from the same owner.
    if (!m_window->openFile(file)) {
        leafrun::dialogService().showError(
            ownerWindow,
            QCoreApplication::translate("HtmlHelp", "%1 is not a help file that can be shown.")
                .arg(QDir::toNativeSeparators(file)));
        return nullptr;
    }
    return m_window;
}

void TSPHelpViewer::ShowTableOfContents(QWidget* owner, const QString& helpFile) {
    if (HelpWindow* window = prepare(owner, helpFile))
        window->showContents();
}

void TSPHelpViewer::ShowHelp(QWidget* owner, const QString& keyword, const QString& helpFile) {
    if (HelpWindow* window = prepare(owner, helpFile))
        window->showIndex(keyword);
}

void TSPHelpViewer::DisplayTopic(QWidget* owner, const QString& topic, const QString& helpFile) {
    // The topic is looked up in the chosen file itself.
    if (HelpWindow* window = prepare(owner, helpFile))
        window->showTopic(topic);
}

void TSPHelpViewer::DisplayHelpByContext(QWidget* owner, int context, const QString& helpFile) {
    // A negative context wraps around: -1 is passed on as 4294967295.
    if (HelpWindow* window = prepare(owner, helpFile))
        window->showContext(static_cast<std::uint32_t>(context));
}

HelpWindow* TSPHelpViewer::window() const {
    return m_window;
}
