// --ocr for the command-line tools: the module leafrun-ocr (Tesseract) is
// loaded from beside the program (a build) or from the program folder
// (LEAFRUN_TOOL_MODULES_DIR, relative to the program's own folder) once
// installed, and only for a job that asks for a text layer.

#include "tools/ToolOutput.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <new>

namespace leafrun::tool {

namespace {

using OpenEntry = int (*)(const char* languages, PageTextSource** source, char* problem,
                          std::size_t problemSize);

OpenEntry openEntry(std::string& problem) {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    const std::string self = n > 0 ? std::string(path, std::size_t(n)) : std::string();
    const std::string folder = self.substr(0, self.rfind('/') + 1);
    for (const std::string& name :
         {folder + "leafrun-ocr.so", folder + LEAFRUN_TOOL_MODULES_DIR "/leafrun-ocr.so"}) {
        void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            if (problem.empty())
                problem = ::dlerror();
            continue;
        }
        if (auto entry = reinterpret_cast<OpenEntry>(::dlsym(handle, "leafrun_ocr_open")))
            return entry;
        problem = name + " has no text recognition";
    }
    return nullptr;
}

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
    std::string problem;
    const OpenEntry entry = openEntry(problem);
    if (!entry)
        throw TextLayerError("text recognition cannot be loaded (" + problem + ")");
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
