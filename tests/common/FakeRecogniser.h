#pragma once
// A scripted text recogniser for the tests of the background recognition:
// it reads a page's width as its text ("w120" for a page 120 pixels wide),
// counts what it was asked, can be held at a gate until the test opens it,
// and refuses pages of one width as a page nothing can be read from.

#include "ocr/OcrQueue.h"
#include "ocr/Recogniser.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace leafrun::testing {

// Closed, every recognition waits at it until it is opened.
class Gate {
public:
    void close() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = false;
    }
    void open() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    void pass() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = true;
};

// All words of a text, joined by blanks, lines by "|".
inline std::string wordsOf(const PageText& text) {
    std::string out;
    for (const TextLine& line : text.Lines) {
        if (!out.empty())
            out += '|';
        for (std::size_t i = 0; i < line.Words.size(); ++i)
            out += (i > 0 ? " " : "") + line.Words[i].Text;
    }
    return out;
}

class FakeOcr {
public:
    Gate gate;
    std::string prefix = "w";
    int wordsPerLine = 1;
    int failWidth = -1; // pages of this width are refused
    // Recognitions on this thread do not wait at the gate.
    std::atomic<std::thread::id> callerMayPass{};

    // The text the recogniser gives a page of `width`.
    PageText expected(int width) const {
        PageText text;
        TextLine line;
        line.Right = width;
        line.Bottom = 10;
        line.BaselineY = 8;
        for (int i = 0; i < wordsPerLine; ++i)
            line.Words.push_back(
                {prefix + std::to_string(width + i), i, 0, i + 1, 10, 90.f + float(i % 10)});
        text.Lines.push_back(line);
        return text;
    }

    static TIEBitmap image(int width) {
        TIEBitmap page(width, 8, TIEPixelFormat::ie8g);
        return page;
    }

    // A loader of a page `width` pixels wide that counts the images it hands
    // out and how many are held at once.
    OcrPageLoader page(int width) {
        return [this, width](double& dpiX, double& dpiY) {
            dpiX = dpiY = 300;
            ++m_loaded;
            const int held = ++m_held;
            int peak = m_peak.load();
            while (held > peak && !m_peak.compare_exchange_weak(peak, held)) {
            }
            return image(width);
        };
    }

    RecogniserFactory factory() {
        return [this] { return std::make_unique<Engine>(*this); };
    }

    // Waits until `count` recognitions have begun.
    void waitStarted(int count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_startedChanged.wait(lock, [&] { return m_started >= count; });
    }

    int recognised() const { return m_recognised.load(); }
    int loaded() const { return m_loaded.load(); }
    int peakHeld() const { return m_peak.load(); }

private:
    class Engine final : public Recogniser {
    public:
        explicit Engine(FakeOcr& owner) : m_owner(owner) {}
        PageText recognise(const TIEBitmapView& page, double, double) override {
            {
                std::lock_guard<std::mutex> lock(m_owner.m_mutex);
                ++m_owner.m_started;
            }
            m_owner.m_startedChanged.notify_all();
            if (std::this_thread::get_id() != m_owner.callerMayPass)
                m_owner.gate.pass();
            ++m_owner.m_recognised;
            --m_owner.m_held;
            if (page.width == m_owner.failWidth)
                throw OcrError("cannot read this page");
            return m_owner.expected(page.width);
        }

    private:
        FakeOcr& m_owner;
    };

    std::mutex m_mutex;
    std::condition_variable m_startedChanged;
    int m_started = 0;
    std::atomic<int> m_recognised{0};
    std::atomic<int> m_loaded{0};
    std::atomic<int> m_held{0};
    std::atomic<int> m_peak{0};
};

} // namespace leafrun::testing
