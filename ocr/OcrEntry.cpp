// The entry of the module leafrun-ocr (the recogniser with Tesseract),
// which the command-line tools load for a job that asks for a text layer,
// so that other jobs load none of Tesseract's libraries. Plain C types
// across the boundary, failures as codes.

#include "ocr/Recogniser.h"
#include "ocr/RecognisingTextSource.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <string>

namespace {

void copyText(const std::string& text, char* out, std::size_t size) {
    if (size == 0)
        return;
    std::strncpy(out, text.c_str(), size - 1);
    out[size - 1] = '\0';
}

// Empty when every code of "eng+deu" is installed; else what is wrong,
// naming the Debian package that brings a missing language.
std::string languageProblem(const std::string& languages) {
    const std::vector<leafrun::OcrLanguage> installed = leafrun::installedOcrLanguages();
    std::string known;
    for (const leafrun::OcrLanguage& language : installed)
        known += (known.empty() ? "" : ", ") + language.Code;
    std::size_t start = 0;
    while (start <= languages.size()) {
        std::size_t end = languages.find('+', start);
        if (end == std::string::npos)
            end = languages.size();
        const std::string code = languages.substr(start, end - start);
        start = end + 1;
        if (code.empty())
            return "--ocr '" + languages + "' has an empty language code";
        bool found = false;
        for (const leafrun::OcrLanguage& language : installed)
            found = found || language.Code == code;
        if (!found)
            return "the OCR language '" + code + "' is not installed (Debian package " +
                   leafrun::ocrPackageFor(code) + ")" +
                   (known.empty() ? "" : "; installed: " + known);
    }
    return {};
}

} // namespace

// 0: *source holds a new text source for `languages` (the caller deletes
// it); 2: a language is not installed or the list is malformed; 1: the
// language data cannot be used; 3: out of memory. `problem` receives the
// message.
extern "C" __attribute__((visibility("default"))) int
leafrun_ocr_open(const char* languages, leafrun::PageTextSource** source, char* problem,
                 std::size_t problemSize) {
    try {
        const std::string wanted = languages ? languages : "";
        if (const std::string wrong = languageProblem(wanted); !wrong.empty()) {
            copyText(wrong, problem, problemSize);
            return 2;
        }
        *source = new leafrun::RecognisingTextSource(wanted);
        return 0;
    } catch (const std::bad_alloc&) {
        return 3;
    } catch (const std::exception& e) {
        copyText(e.what(), problem, problemSize);
        return 1;
    }
}
