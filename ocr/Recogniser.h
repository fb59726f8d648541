#pragma once
// Placeholder until the engine's header lands: the declarations it promises.

#include "imaging/TIEBitmap.h"
#include "writers/PageText.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace leafrun {

class OcrError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Recogniser {
public:
    virtual ~Recogniser() = default;
    virtual PageText recognise(const TIEBitmapView& page, double dpiX, double dpiY) = 0;
};

std::unique_ptr<Recogniser> makeTesseractRecogniser(const std::string& languages);

struct OcrLanguage {
    std::string Code, Name;
};
std::vector<OcrLanguage> installedOcrLanguages();
std::string ocrPackageFor(const std::string& code);

} // namespace leafrun
