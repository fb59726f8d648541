/*
 * Keeps a pool of idle recognisers, so that threads asking for text at the same time each work
 * with their own. textFor takes one from the pool, or makes one when the pool is empty, and
 * returns it after the page. The pool and the record of failed pages share one mutex, which is not
 * held during recognition.
 */
#include "ocr/RecognisingTextSource.h"

namespace leafrun {

RecognisingTextSource::RecognisingTextSource(const std::string& languages)
    : RecognisingTextSource([languages] { return makeTesseractRecogniser(languages); }) {}

RecognisingTextSource::RecognisingTextSource(Factory factory) : m_factory(std::move(factory)) {
    m_idle.push_back(m_factory());
}

std::unique_ptr<Recogniser> RecognisingTextSource::take() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_idle.empty()) {
            auto recogniser = std::move(m_idle.back());
            m_idle.pop_back();
            return recogniser;
        }
    }
    // Runs outside the lock, because loading language data is slow and would hold up the other
    // threads.
    return m_factory();
}

void RecognisingTextSource::giveBack(std::unique_ptr<Recogniser> recogniser) {
    std::lock_guard lock(m_mutex);
    m_idle.push_back(std::move(recogniser));
}

std::shared_ptr<const PageText> RecognisingTextSource::textFor(int index, const TIEBitmapView& page,
                                                               double dpiX, double dpiY) {
    auto text = std::make_shared<PageText>();
    try {
        auto recogniser = take();
        *text = recogniser->recognise(page, dpiX, dpiY);
        // Skipped when recognise throws, so that recogniser is destroyed and does not return to
        // the pool.
        giveBack(std::move(recogniser));
    } catch (const std::exception& e) {
        // A second recogniser could not be made (memory, data gone since):
        // the page is written without text.
        text->Lines.clear();
        text->Failed = true;
        text->Reason = e.what();
    }
    if (text->Failed) {
        std::lock_guard lock(m_mutex);
        m_failed[index] = text->Reason;
    }
    return text;
}

std::vector<RecognisingTextSource::FailedPage> RecognisingTextSource::failedPages() const {
    std::lock_guard lock(m_mutex);
    std::vector<FailedPage> pages;
    for (const auto& [index, reason] : m_failed)
        pages.push_back({index, reason});
    return pages;
}

} // namespace leafrun
