/*
 * Brings scanned images into a page list, either in one blocking acquisition or through a session
 * that stays open, and keeps a separate in-memory list of full images. Both ways of scanning hand
 * each bitmap to imageHook, which stores it and returns a record for the TWAIN layer to fill
 * afterwards. Because that filling happens after the hook returns, the values reach the page's
 * parameters later, in settleInsertedRecord, at the next image or at the end of the scan.
 */
#include "scan/ImageIO.h"

#include "document/PageList.h"
#include "document/TempFile.h"

#include <QFile>

#include <algorithm>
#include <stdexcept>

namespace leafrun {

ImageIO::ImageIO(QObject* parent)
    : QObject(parent), m_twain(std::make_unique<TIETWainParams>(this, true)) {}

ImageIO::~ImageIO() {
    // The session refers to the record: close it first.
    AcquireClose();
}

TIOParamsVals& ImageIO::Params(int index) {
    if (m_pages == nullptr)
        throw std::logic_error("The image IO is not attached to a page list");
    return m_pages->params(index);
}

// ---- Acquisition from TWAIN ------------------------------------------------------

int ImageIO::insertionIndex() const {
    if (!m_pages)
        return 0;
    const int selected = m_pages->selectedIndex();
    return selected >= 0 ? selected : m_pages->imageCount();
}

// Copies just these four fields; the page's other parameters stay as they are. Clearing m_inserted
// makes a repeated call do nothing.
void ImageIO::settleInsertedRecord() {
    if (!m_inserted || !m_pages)
        return;
    // The layer has filled the record by now.
    TIOParamsVals& params = m_pages->params(m_inserted->index);
    params.BitsPerSample = m_inserted->record.BitsPerSample;
    params.SamplesPerPixel = m_inserted->record.SamplesPerPixel;
    params.DpiX = m_inserted->record.DpiX;
    params.DpiY = m_inserted->record.DpiY;
    m_inserted.reset();
}

// The previous image must be settled first, since its record is replaced below. When OnPageArrived
// returns true it has taken the page, and its own record, possibly null, goes back to the layer.
TwainImageParams* ImageIO::imageHook(const TIEBitmap& bitmap) {
    settleInsertedRecord();
    if (OnPageArrived) {
        TwainImageParams* record = nullptr;
        if (OnPageArrived(bitmap, record))
            return record;
    }
    if (!m_pages)
        return nullptr;
    // The clamp covers a list that shrank during the scan: position 7 with 5 pages left becomes 5.
    // Moving m_insertIndex past the new page keeps the images in scan order.
    const int index = m_pages->insertImage(std::clamp(m_insertIndex, 0, m_pages->imageCount()));
    m_pages->setImage(index, bitmap);
    m_inserted = std::make_unique<InsertedImage>();
    m_inserted->index = index;
    m_insertIndex = index + 1;
    return &m_inserted->record;
}

// With a session already open this returns true without scanning. An exception becomes false, but
// pages inserted before it stay.
bool ImageIO::AcquireFromTwain() {
    if (m_session)
        return true;
    Aborting = false;
    m_insertIndex = insertionIndex();
    // A scan cut short leaves its transfer file with the document's pages,
    // which the next start cleans up.
    m_twain->TransferFolder = QFile::decodeName(QByteArray::fromStdString(pageFileFolder()));
    TwainProgress progress;
    progress.callback = OnProgress;
    progress.abort = &Aborting;
    bool acquired = false;
    try {
        acquired = IETW_Acquire(
            *m_twain, [this](const TIEBitmap& bitmap) { return imageHook(bitmap); }, &progress, 0,
            m_twain->SessionShare, false);
    } catch (...) {
        acquired = false;
    }
    // No further image will settle the last one, so it is done here, after a failure too.
    settleInsertedRecord();
    return acquired;
}

bool ImageIO::AcquireOpen() {
    if (m_session || !m_pages)
        return false;
    Aborting = false;
    m_insertIndex = insertionIndex();
    // A scan cut short leaves its transfer file with the document's pages,
    // which the next start cleans up.
    m_twain->TransferFolder = QFile::decodeName(QByteArray::fromStdString(pageFileFolder()));
    m_twain->ReleaseShare();
    // The callbacks capture this, so the session must end before the object does; the destructor
    // sees to that.
    m_session = IETWAINAcquireOpen(
        *m_twain, m_twain->SessionShare, false, m_pages,
        [this](const TIEBitmap& bitmap) { return imageHook(bitmap); },
        [this] {
            settleInsertedRecord();
            m_session = nullptr;
        });
    return m_session != nullptr;
}

void ImageIO::AcquireClose() {
    if (TwainSession* session = m_session) {
        IETWAINAcquireClose(session);
        m_session = nullptr;
    }
}

// ---- Hidden full-image list ------------------------------------------------------

int FullImageList::appendImage(TIEBitmap image, TIOParamsVals params) {
    m_images.push_back(Entry{std::move(image), std::move(params)});
    return imageCount() - 1;
}

// Later entries move down by one, so indexes from appendImage beyond the deleted one no longer
// match. An index out of range is ignored.
void FullImageList::deleteImage(int index) {
    if (index < 0 || index >= imageCount())
        return;
    m_images.erase(m_images.begin() + index);
}

} // namespace leafrun
