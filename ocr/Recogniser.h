#pragma once
// Text recognition of page images with Tesseract. Plain C++, no Qt.

#include "imaging/TIEBitmap.h"
#include "writers/PageText.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace leafrun {

// The engine cannot start: a language is not installed, or its traineddata
// file is damaged. what() is a message for the user.
class OcrError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Recognises page images. One per thread: an object is not thread-safe, but
// several objects may run at once on different threads.
class Recogniser {
public:
    virtual ~Recogniser() = default;
    // The words of `page` (pixels as the writer receives them) at its
    // resolution. A page that cannot be read (blank, noise, too small, an
    // engine failure) gives PageText{Failed = true, Reason}; never throws for
    // the page's content.
    virtual PageText recognise(const TIEBitmapView& page, double dpiX, double dpiY) = 0;
};

// A Tesseract recogniser for `languages`, codes joined with '+' ("eng+deu").
// Throws OcrError naming the language (and its Debian package) when a
// traineddata file is missing or cannot be loaded.
std::unique_ptr<Recogniser> makeTesseractRecogniser(const std::string& languages);

struct OcrLanguage {
    std::string Code; // "deu"
    std::string Name; // "German"
};

// The languages whose traineddata is installed, sorted by name; the script
// and orientation data (osd) and the equation data (equ) are left out.
std::vector<OcrLanguage> installedOcrLanguages();

// The Debian package that installs a language's traineddata
// ("tesseract-ocr-deu").
std::string ocrPackageFor(const std::string& code);

} // namespace leafrun
