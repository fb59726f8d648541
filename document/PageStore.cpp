#include "document/PageStore.h"

#include "document/PageFile.h"
#include "imaging/TIEConvert.h"

#include <QFile>

#include <cstdio>

namespace leafrun {

namespace {

std::string toLocal(const QString& text) {
    return QFile::encodeName(text).toStdString();
}

QString fromLocal(const std::string& text) {
    return QFile::decodeName(QByteArray::fromStdString(text));
}

} // namespace

QString PageStore::writePageFile(const TIEBitmap& bitmap, TIOParamsVals& record) {
    return fromLocal(writeNewPageFile(pageFileFolder(), bitmap, record));
}

PreparedPage PageStore::preparePage(const TIEBitmap& bitmap, const TIOParamsVals& record) {
    PreparedPage page;
    page.Record = record;
    page.FileName = fromLocal(writeNewPageFile(pageFileFolder(), bitmap, page.Record));
    try {
        page.Thumbnail = PageList::makeThumbnail(bitmap);
        page.BitCount = bitmap.isEmpty() ? 0 : bitmap.bitCount();
    } catch (...) {
        QFile::remove(page.FileName);
        throw;
    }
    return page;
}

PreparedPage PageStore::preparePage(TIEBitmap&& bitmap, const TIOParamsVals& record) {
    // The thumbnail first: the page file then takes the pixels.
    PreparedPage page;
    page.Record = record;
    page.Thumbnail = PageList::makeThumbnail(bitmap);
    page.BitCount = bitmap.isEmpty() ? 0 : bitmap.bitCount();
    page.FileName =
        fromLocal(writeNewPageFile(pageFileFolder(), std::move(bitmap), page.Record));
    return page;
}

int PageStore::addPreparedPage(PreparedPage page) {
    int index = -1;
    try {
        index = m_pages.appendImage();
        m_pages.params(index) = std::move(page.Record);
        m_pages.setThumbnail(index, page.Thumbnail, page.BitCount);
        m_pages.setFileName(index, page.FileName);
    } catch (...) {
        if (index >= 0)
            m_pages.deleteImage(index);
        QFile::remove(page.FileName);
        throw;
    }
    return index;
}

int PageStore::addExistingPageFile(const QString& fileName, const QString& caption,
                                   int bitCount) {
    TIOParamsVals record;
    const TIEBitmap bitmap = loadPageFile(toLocal(fileName), caption, record);
    if (bitmap.isEmpty())
        throw PageFileError(caption.toStdString() + ": the page file holds no image");
    const QImage thumbnail = PageList::makeThumbnail(bitmap);
    const int index = m_pages.appendImage();
    try {
        m_pages.params(index) = std::move(record);
        m_pages.setThumbnail(index, thumbnail, bitCount > 0 ? bitCount : bitmap.bitCount());
        m_pages.setFileName(index, fileName);
        m_pages.setTopText(index, caption);
    } catch (...) {
        m_pages.deleteImage(index);
        throw;
    }
    return index;
}

TIEBitmap PageStore::loadPage(int index, TIOParamsVals& record) const {
    if (index < 0 || index >= m_pages.imageCount())
        throw PageFileError("There is no page " + std::to_string(index + 1) + " in the document");
    return loadPageFile(toLocal(m_pages.fileName(index)), m_pages.topText(index), record);
}

TIEBitmap PageStore::loadPageFile(const std::string& fileName, const QString& caption,
                                  TIOParamsVals& record) {
    try {
        return readPageFile(fileName, record);
    } catch (const std::exception& error) {
        throw PageFileError(caption.toStdString() + ": " + error.what());
    }
}

void PageStore::rewritePage(int index, const TIEBitmap& image, TIOParamsVals record) {
    if (index < 0 || index >= m_pages.imageCount())
        throw PageFileError("There is no page " + std::to_string(index + 1) + " in the document");
    try {
        rewritePageFile(toLocal(m_pages.fileName(index)), image, record);
    } catch (const std::exception& error) {
        throw PageFileError(m_pages.topText(index).toStdString() + ": " + error.what());
    }
    m_pages.setImage(index, image);
}

void PageStore::negatePage(int index) {
    TIOParamsVals record;
    TIEBitmap page = loadPage(index, record);
    invertBitmap(page);
    rewritePage(index, page, record);
}

void PageStore::renumber(const QString& word) {
    for (int i = 0; i < m_pages.imageCount(); ++i)
        m_pages.setTopText(i, word + QLatin1Char(' ') + QString::number(i + 1));
}

void PageStore::deletePageFile(int index) {
    if (index < 0 || index >= m_pages.imageCount())
        return;
    const QString name = m_pages.fileName(index);
    if (!name.isEmpty())
        std::remove(toLocal(name).c_str());
}

void PageStore::deleteAllPageFiles() {
    for (int i = 0; i < m_pages.imageCount(); ++i)
        deletePageFile(i);
}

} // namespace leafrun
