// --ocr for the command-line tools: the module leafrun-ocr (Tesseract) is
// loaded from beside the program (a build) or from the program folder
// (LEAFRUN_TOOL_MODULES_DIR, relative to the program's own folder) once
// installed, and only for a job that asks for a text layer.

#include "tools/ToolOutput.h"

#include "imaging/ProgramModule.h"

#include <algorithm>
#include <new>

namespace leafrun::tool {

namespace {

using OpenEntry = int (*)(const char* languages, PageTextSource** source, char* problem,
                          std::size_t problemSize);

} // namespace

TextLayer::TextLayer(std::shared_ptr<PageTextSource> recogniser)
    : m_recogniser(std::move(recogniser)) {}

std::shared_ptr<const PageText> TextLayer::textFor(int index, const TIEBitmapView& page,
                                                   double dpiX, double dpiY) {
    std::shared_ptr<const PageText> text = m_recogniser->textFor(index, page, dpiX, dpiY);
    if (!text || text->Failed) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_unread.push_back({index, text ? text->Reason : std::string("no text was recognised")});
    }
    return text;
}

std::vector<TextLayer::UnreadPage> TextLayer::unreadPages() const {
    std::vector<UnreadPage> pages;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        pages = m_unread;
    }
    std::sort(pages.begin(), pages.end(),
              [](const UnreadPage& a, const UnreadPage& b) { return a.Index < b.Index; });
    return pages;
}

std::shared_ptr<TextLayer> openTextLayer(const std::string& languages) {
    const ModuleSymbol found =
        loadProgramModule("leafrun-ocr.so", LEAFRUN_TOOL_MODULES_DIR, "leafrun_ocr_open");
    const auto entry = reinterpret_cast<OpenEntry>(found.address);
    if (!entry)
        throw TextLayerError("text recognition cannot be loaded (" + found.problem + ")");
    char message[1024] = "";
    PageTextSource* source = nullptr;
    switch (entry(languages.c_str(), &source, message, sizeof message)) {
    case 0:
        return std::make_shared<TextLayer>(std::shared_ptr<PageTextSource>(source));
    case 2:
        throw UsageError(message);
    case 3:
        throw std::bad_alloc();
    default:
        throw TextLayerError(message);
    }
}

} // namespace leafrun::tool
