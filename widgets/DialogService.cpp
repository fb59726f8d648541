/*
 * Routes message boxes, input boxes and file dialogs through one replaceable service.
 * dialogService() returns the installed service, or a Qt implementation built on first need. The
 * message methods differ in icon, caption and buttons and share runBox, while the plain file
 * dialogs share applyCommon. A cancelled dialog comes back as false, an empty list or nullopt, so
 * callers can simply stop there.
 */
#include "widgets/DialogService.h"

#include "widgets/ImageOpenDialog.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace leafrun {

namespace {

DialogService* g_current = nullptr;

QtDialogService& defaultService() {
    static QtDialogService service;
    return service;
}

QMessageBox::StandardButton runBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                   const QString& text, QMessageBox::StandardButtons buttons,
                                   QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, caption, text, buttons, parent);
    // Enter picks this button; in the Yes and No boxes that is Yes, while Escape gives No, so
    // dismissing one counts as a refusal.
    box.setDefaultButton(defaultButton);
    // Without this Qt guesses the format, and a message holding markup, for example in a file
    // name, could be rendered as rich text.
    box.setTextFormat(Qt::PlainText);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

// The filter list is set before one entry is selected from it, and the folder before the file
// name, so that a name without a path is looked up in that folder. Empty options leave Qt's own
// defaults.
void applyCommon(QFileDialog& dialog, const FileDialogOptions& options) {
    dialog.setWindowTitle(options.title);
    dialog.setNameFilter(options.filter);
    if (!options.selectedFilter.isEmpty())
        dialog.selectNameFilter(options.selectedFilter);
    if (!options.directory.isEmpty())
        dialog.setDirectory(options.directory);
    if (!options.fileName.isEmpty())
        dialog.selectFile(options.fileName);
    if (!options.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(options.defaultSuffix);
}

} // namespace

DialogService::~DialogService() = default;

DialogService& dialogService() {
    return g_current ? *g_current : defaultService();
}

DialogService* setDialogService(DialogService* service) {
    DialogService* previous = g_current;
    g_current = service;
    return previous;
}

// Scopes must end in reverse order of their creation, since each one restores the pointer it
// found: with A then B installed, ending B brings back A.
ScopedDialogService::ScopedDialogService(DialogService& service)
    : m_previous(setDialogService(&service)) {}

ScopedDialogService::~ScopedDialogService() {
    setDialogService(m_previous);
}

bool QtDialogService::askConfirmation(QWidget* parent, const QString& text) {
    return runBox(parent, QMessageBox::Question,
                  QCoreApplication::translate("DialogService", "Confirm"), text,
                  QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

void QtDialogService::showInformation(QWidget* parent, const QString& text) {
    runBox(parent, QMessageBox::Information,
           QCoreApplication::translate("DialogService", "Information"), text, QMessageBox::Ok,
           QMessageBox::Ok);
}

void QtDialogService::showError(QWidget* parent, const QString& text) {
    runBox(parent, QMessageBox::Critical, QCoreApplication::translate("DialogService", "Error"),
           text, QMessageBox::Ok, QMessageBox::Ok);
}

bool QtDialogService::askWarning(QWidget* parent, const QString& text) {
    return runBox(parent, QMessageBox::Warning,
                  QCoreApplication::translate("DialogService", "Warning"), text,
                  QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

void QtDialogService::showWarning(QWidget* parent, const QString& caption, const QString& text) {
    runBox(parent, QMessageBox::Warning, caption, text, QMessageBox::Ok, QMessageBox::Ok);
}

std::optional<QString> QtDialogService::inputBox(QWidget* parent, const QString& caption,
                                                 const QString& prompt, const QString& value) {
    bool ok = false;
    QString text = QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, value, &ok);
    // The flag tells Cancel apart from OK on an empty field, as both give an empty string.
    if (!ok)
        return std::nullopt;
    return text;
}

QStringList QtDialogService::openFiles(QWidget* parent, const FileDialogOptions& options) {
    // The preview dialog receives the options whole; applyCommon is not run for it here.
    if (options.preview) {
        ImageOpenDialog dialog(parent, options);
        if (dialog.exec() != QDialog::Accepted)
            return {};
        return dialog.selectedFiles();
    }
    QFileDialog dialog(parent);
    applyCommon(dialog, options);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(options.multiSelect ? QFileDialog::ExistingFiles
                                           : QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

std::optional<QString> QtDialogService::saveFile(QWidget* parent,
                                                 const FileDialogOptions& options) {
    QFileDialog dialog(parent);
    applyCommon(dialog, options);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Overwriting is asked by the callers themselves with their own text.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // The empty check guards constFirst, which needs at least one element.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace leafrun
