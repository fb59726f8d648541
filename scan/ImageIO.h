#pragma once
// The engine's multi-image IO: attached to the document's page list, it
// reaches each page's output parameter record and owns the TWAIN parameter
// record as a multi-image owner (feeder, duplex and auto feed default on).
// QtCore only.

#include "platform/image/TIEBitmap.h"
#include "scan/twain/IETWParams.h"
#include "writers/IOParams.h"

#include <QObject>

#include <memory>
#include <vector>

namespace leafrun {

class PageList;

class ImageIO : public QObject {
    Q_OBJECT

public:
    explicit ImageIO(QObject* parent = nullptr);
    ~ImageIO() override;

    // The page list the IO works on; not owned, may be null.
    PageList* attachedPageList() const { return m_pages; }
    void setAttachedPageList(PageList* pages) { m_pages = pages; }

    // Output parameter record of page `index` of the attached list (it moves
    // and goes with its page). Throws std::logic_error when no list is
    // attached; an index outside the list gives the list's spare record.
    TIOParamsVals& Params(int index);

    // The TWAIN parameter record, owned for the life of the IO.
    TIETWainParams& TWainParams() { return *m_twain; }
    const TIETWainParams& TWainParams() const { return *m_twain; }

private:
    PageList* m_pages = nullptr;
    std::unique_ptr<TIETWainParams> m_twain;
};

// The hidden landing place of acquisitions: full images in memory, in the
// order they arrived, each with the record it came with.
class FullImageList {
public:
    int imageCount() const { return static_cast<int>(m_images.size()); }
    // Appends and returns the new index.
    int appendImage(TIEBitmap image, TIOParamsVals params = {});
    TIEBitmap& image(int index) { return m_images.at(static_cast<std::size_t>(index)).bitmap; }
    TIOParamsVals& params(int index) { return m_images.at(static_cast<std::size_t>(index)).params; }
    void deleteImage(int index);
    void clear() { m_images.clear(); }

private:
    struct Entry {
        TIEBitmap bitmap;
        TIOParamsVals params;
    };
    std::vector<Entry> m_images;
};

} // namespace leafrun
