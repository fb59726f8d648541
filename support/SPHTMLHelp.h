#pragma once

// The program's help: the help file "leafrun.chm" beside the program, shown
// in the help window of platform/htmlhelp. chmlib is loaded once at start
// (SPHTMLHelpStartup, before any window) and unloaded at the end
// (SPHTMLHelpShutdown, after the windows are gone). Without it the program
// runs without help and says so.

#include <QPointer>
#include <QString>
#include <QStringList>

class QWidget;

namespace leafrun {
class HelpWindow;

// Loads chmlib. On failure shows one warning box (caption "Warning!") and
// returns false; the program goes on without help.
bool SPHTMLHelpStartup();
// Closes the help window, if any, and unloads chmlib.
void SPHTMLHelpShutdown();

} // namespace leafrun

// Answers help requests with the help window. One per process
// (SPHelpViewer()). Every request chooses the help file: the one passed,
// else the application's help file; a file that does not exist makes the
// request do nothing; one that is no help file gives an error box naming
// it. Without chmlib a request shows the start-up warning again.
class TSPHelpViewer {
public:
    QString GetViewerName() const;
    bool UnderstandsKeyword(const QString&) const { return true; }
    bool UnderstandsTopic(const QString&) const { return true; }
    bool UnderstandsContext(int) const { return true; }
    bool CanShowTableOfContents() const { return true; }
    // One entry: the viewer name, ": " and the keyword.
    QStringList GetHelpStrings(const QString& keyword) const;

    // `owner` is the window the help window belongs to; closing that
    // window closes the help window.
    void ShowTableOfContents(QWidget* owner, const QString& helpFile = QString());
    void ShowHelp(QWidget* owner, const QString& keyword, const QString& helpFile = QString());
    void DisplayTopic(QWidget* owner, const QString& topic, const QString& helpFile = QString());
    void DisplayHelpByContext(QWidget* owner, int context, const QString& helpFile = QString());

    // The help window, null until a request opened one.
    leafrun::HelpWindow* window() const;
    void closeWindow();

private:
    leafrun::HelpWindow* prepare(QWidget* owner, const QString& helpFile);

    QPointer<leafrun::HelpWindow> m_window;
};

TSPHelpViewer& SPHelpViewer();
