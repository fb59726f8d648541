#pragma once
// A text source that recognises each page when the writer asks for it, on
// the writer's own (encoding) thread. For batch conversion, and for pages
// whose text was not made in advance.

#include "ocr/Recogniser.h"
#include "writers/PageText.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace leafrun {

class RecognisingTextSource final : public PageTextSource {
public:
    using Factory = std::function<std::unique_ptr<Recogniser>()>;

    // Recognises in `languages` ("eng+deu"). Makes the first recogniser at
    // once, so a missing or damaged language throws OcrError here and not
    // in the middle of a save.
    explicit RecognisingTextSource(const std::string& languages);
    // The same with recognisers from `factory` (called once per thread that
    // asks at the same time; it may throw OcrError).
    explicit RecognisingTextSource(Factory factory);

    // Thread-safe; each concurrent caller gets a recogniser of its own. A
    // failed page gives a result with Failed set, and is remembered.
    std::shared_ptr<const PageText> textFor(int index, const TIEBitmapView& page, double dpiX,
                                            double dpiY) override;

    struct FailedPage {
        int Index = 0;
        std::string Reason;
    };
    // The pages that got no text so far, by index.
    std::vector<FailedPage> failedPages() const;

private:
    std::unique_ptr<Recogniser> take();
    void giveBack(std::unique_ptr<Recogniser> recogniser);

    Factory m_factory;
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<Recogniser>> m_idle; // guarded by m_mutex
    std::map<int, std::string> m_failed;             // guarded by m_mutex
};

} // namespace leafrun
