#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace leafrun {

// What an open or save file dialog shows and starts with. The filter uses
// Qt's syntax ("PDF files (*.pdf);;All files (*)").
struct FileDialogOptions {
    QString title;
    QString filter;
    QString selectedFilter; // filter entry preselected; empty selects the first
    QString directory;      // start folder; empty lets the dialog choose
    QString fileName;       // preselected file name
    QString defaultSuffix;  // appended by save dialogs when the user types none
    bool multiSelect = false;
    bool preview = false; // image open dialogs show a preview of the picked file
};

// Every message box, input box and file dialog of the program goes through
// this interface, so tests can answer them without a person. The parent may
// be null; the box is then application-modal. All calls block until answered.
class DialogService {
public:
    virtual ~DialogService();

    // Question with Yes and No; true on Yes.
    virtual bool askConfirmation(QWidget* parent, const QString& text) = 0;
    // Success message with OK.
    virtual void showInformation(QWidget* parent, const QString& text) = 0;
    // Failure message with OK.
    virtual void showError(QWidget* parent, const QString& text) = 0;
    // Warning with Yes and No; true on Yes.
    virtual bool askWarning(QWidget* parent, const QString& text) = 0;
    // Warning with OK only and a caption of the caller's choice.
    virtual void showWarning(QWidget* parent, const QString& caption, const QString& text) = 0;
    // Input box with OK and Cancel; the entered text on OK (may be empty),
    // nothing on Cancel.
    virtual std::optional<QString> inputBox(QWidget* parent, const QString& caption,
                                            const QString& prompt, const QString& value) = 0;
    // Open dialog; the chosen files (one unless multiSelect), empty on Cancel.
    virtual QStringList openFiles(QWidget* parent, const FileDialogOptions& options) = 0;
    // Save dialog; the chosen name, nothing on Cancel.
    virtual std::optional<QString> saveFile(QWidget* parent, const FileDialogOptions& options) = 0;
};

// The process-wide service. Until something else is installed it is the Qt
// implementation. The reference stays valid until the next install.
DialogService& dialogService();

// Installs a service, not owned, that the caller keeps alive while it is
// installed; returns the one it replaces (null for the Qt default). Null
// restores the Qt default.
DialogService* setDialogService(DialogService* service);

// Installs a service for the lifetime of this object and puts the previous
// one back afterwards. The service is owned by the caller and must outlive
// the scope.
class ScopedDialogService {
public:
    explicit ScopedDialogService(DialogService& service);
    ~ScopedDialogService();
    ScopedDialogService(const ScopedDialogService&) = delete;
    ScopedDialogService& operator=(const ScopedDialogService&) = delete;

private:
    DialogService* m_previous;
};

// Message boxes and dialogs of Qt Widgets.
class QtDialogService : public DialogService {
public:
    bool askConfirmation(QWidget* parent, const QString& text) override;
    void showInformation(QWidget* parent, const QString& text) override;
    void showError(QWidget* parent, const QString& text) override;
    bool askWarning(QWidget* parent, const QString& text) override;
    void showWarning(QWidget* parent, const QString& caption, const QString& text) override;
    std::optional<QString> inputBox(QWidget* parent, const QString& caption, const QString& prompt,
                                    const QString& value) override;
    QStringList openFiles(QWidget* parent, const FileDialogOptions& options) override;
    std::optional<QString> saveFile(QWidget* parent, const FileDialogOptions& options) override;
};

} // namespace leafrun
