#pragma once
// The engine's multi-image IO: attached to the document's page list, it
// reaches each page's output parameter record and owns the TWAIN parameter
// record as a multi-image owner (feeder, duplex and auto feed default on).
// QtCore only.

#include "imaging/TIEBitmap.h"
#include "scan/twain/IETW.h"
#include "scan/twain/IETWParams.h"
#include "writers/IOParams.h"

#include <QObject>

#include <functional>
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

    // ---- Acquisition from TWAIN ------------------------------------------

    // Called first for every image an acquisition delivers. Returning true
    // takes the image (the IO then inserts nothing); `record` may be pointed
    // at a record that the layer fills from the image's information right
    // after the call.
    using PageArrivedEvent =
        std::function<bool(const TIEBitmap& bitmap, TwainImageParams*& record)>;
    PageArrivedEvent OnPageArrived;
    // Progress of a transfer in percent (sources that report it).
    std::function<void(int percent)> OnProgress;
    // Set to end the current batch: no further image is transferred.
    bool Aborting = false;

    // A modal acquisition with the IO's TWAIN record. Images not taken by
    // OnPageArrived are inserted into the page list at the selected entry
    // (the end when none is selected), in transfer order. Returns whether at
    // least one image finished transferring; an exception inside makes it
    // false. While an explicit session is open it does nothing and returns
    // true.
    bool AcquireFromTwain();
    // Opens an explicit session hosted by the page list; the source stays
    // enabled and delivers through the same hook until AcquireClose or its
    // own close request. Refused (false) when one is open or no page list
    // is attached.
    bool AcquireOpen();
    void AcquireClose();
    // The open explicit session, null when none.
    const TwainSession* Session() const { return m_session; }

private:
    // An image inserted by the hook, waiting for the layer to fill its record.
    struct InsertedImage {
        int index = -1;
        TwainImageParams record;
    };

    int insertionIndex() const;
    TwainImageParams* imageHook(const TIEBitmap& bitmap);
    void settleInsertedRecord();

    PageList* m_pages = nullptr;
    std::unique_ptr<TIETWainParams> m_twain;
    int m_insertIndex = 0;
    std::unique_ptr<InsertedImage> m_inserted;
    TwainSession* m_session = nullptr;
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
