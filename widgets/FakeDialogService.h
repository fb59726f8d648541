#pragma once

#include "widgets/DialogService.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <vector>

namespace leafrun {

// Scripted stand-in for tests. Answers are queued per kind and consumed in
// order; every call is recorded. A call with no answer queued is recorded as
// unanswered and gets the refusing answer (No, Cancel, no file), so a test
// that forgot a question fails on unanswered() instead of hanging.
class FakeDialogService : public DialogService {
public:
    enum class Kind { Confirmation, Information, Error, Warning, WarningOk, Input, Open, Save };

    struct Call {
        Kind kind;
        QString caption;           // input box and OK-only warning
        QString text;              // message or prompt
        QString value;             // text an input box starts with
        FileDialogOptions options; // file dialogs
        bool answered;
    };

    void answerConfirmation(bool yes) { m_confirmations.push_back(yes); }
    void answerWarning(bool yes) { m_warnings.push_back(yes); }
    void answerInput(std::optional<QString> text) { m_inputs.push_back(std::move(text)); }
    void answerOpen(QStringList files) { m_opens.push_back(std::move(files)); }
    void answerSave(std::optional<QString> file) { m_saves.push_back(std::move(file)); }

    const std::vector<Call>& calls() const { return m_calls; }
    // Calls of one kind, in order.
    std::vector<Call> calls(Kind kind) const;
    int unanswered() const;
    // Answers queued but never asked for.
    int pendingAnswers() const;

    bool askConfirmation(QWidget* parent, const QString& text) override;
    void showInformation(QWidget* parent, const QString& text) override;
    void showError(QWidget* parent, const QString& text) override;
    bool askWarning(QWidget* parent, const QString& text) override;
    void showWarning(QWidget* parent, const QString& caption, const QString& text) override;
    std::optional<QString> inputBox(QWidget* parent, const QString& caption, const QString& prompt,
                                    const QString& value) override;
    QStringList openFiles(QWidget* parent, const FileDialogOptions& options) override;
    std::optional<QString> saveFile(QWidget* parent, const FileDialogOptions& options) override;

private:
    std::deque<bool> m_confirmations;
    std::deque<bool> m_warnings;
    std::deque<std::optional<QString>> m_inputs;
    std::deque<QStringList> m_opens;
    std::deque<std::optional<QString>> m_saves;
    std::vector<Call> m_calls;
};

} // namespace leafrun
