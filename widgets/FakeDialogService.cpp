/*
 * Answers dialog requests from queues filled in advance and keeps a log of them, so code that asks
 * questions can run with no user present. A method that needs a reply first takes the front of its
 * own queue, then records the call with a flag telling whether a reply was there, and otherwise
 * returns the refusing answer. Plain messages need no reply and are logged as answered. Afterwards
 * unanswered() and pendingAnswers() show whether the script and the calls matched.
 */
#include "widgets/FakeDialogService.h"

#include <algorithm>

namespace leafrun {

namespace {

// The outer optional tells only whether something was queued. For input and save boxes the queued
// item is itself an optional, so a scripted Cancel (a filled outer optional holding nullopt) stays
// distinct from an empty queue.
template <class T> std::optional<T> take(std::deque<T>& queue) {
    if (queue.empty())
        return std::nullopt;
    T value = std::move(queue.front());
    queue.pop_front();
    return value;
}

} // namespace

std::vector<FakeDialogService::Call> FakeDialogService::calls(Kind kind) const {
    std::vector<Call> result;
    std::copy_if(m_calls.begin(), m_calls.end(), std::back_inserter(result),
                 [kind](const Call& call) { return call.kind == kind; });
    return result;
}

int FakeDialogService::unanswered() const {
    return static_cast<int>(std::count_if(m_calls.begin(), m_calls.end(),
                                          [](const Call& call) { return !call.answered; }));
}

int FakeDialogService::pendingAnswers() const {
    return static_cast<int>(m_confirmations.size() + m_warnings.size() + m_inputs.size() +
                            m_opens.size() + m_saves.size());
}

bool FakeDialogService::askConfirmation(QWidget*, const QString& text) {
    std::optional<bool> answer = take(m_confirmations);
    m_calls.push_back({Kind::Confirmation, {}, text, {}, {}, answer.has_value()});
    return answer.value_or(false);
}

void FakeDialogService::showInformation(QWidget*, const QString& text) {
    m_calls.push_back({Kind::Information, {}, text, {}, {}, true});
}

void FakeDialogService::showError(QWidget*, const QString& text) {
    m_calls.push_back({Kind::Error, {}, text, {}, {}, true});
}

bool FakeDialogService::askWarning(QWidget*, const QString& text) {
    std::optional<bool> answer = take(m_warnings);
    m_calls.push_back({Kind::Warning, {}, text, {}, {}, answer.has_value()});
    return answer.value_or(false);
}

void FakeDialogService::showWarning(QWidget*, const QString& caption, const QString& text) {
    m_calls.push_back({Kind::WarningOk, caption, text, {}, {}, true});
}

std::optional<QString> FakeDialogService::inputBox(QWidget*, const QString& caption,
                                                   const QString& prompt, const QString& value) {
    std::optional<std::optional<QString>> answer = take(m_inputs);
    m_calls.push_back({Kind::Input, caption, prompt, value, {}, answer.has_value()});
    // A scripted Cancel and an empty queue both return nullopt here; only the recorded answered
    // flag tells them apart.
    return answer.value_or(std::nullopt);
}

QStringList FakeDialogService::openFiles(QWidget*, const FileDialogOptions& options) {
    std::optional<QStringList> answer = take(m_opens);
    m_calls.push_back({Kind::Open, {}, options.title, {}, options, answer.has_value()});
    return answer.value_or(QStringList());
}

std::optional<QString> FakeDialogService::saveFile(QWidget*, const FileDialogOptions& options) {
    std::optional<std::optional<QString>> answer = take(m_saves);
    m_calls.push_back({Kind::Save, {}, options.title, {}, options, answer.has_value()});
    return answer.value_or(std::nullopt);
}

} // namespace leafrun
