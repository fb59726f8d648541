/*
 * Keeps each page's file and its list entry in step. New pages pass through a prepare step that
 * writes the file and makes the thumbnail, then an add step that fills in an entry. Edits load the
 * file, change the bitmap in memory and hand it to rewritePage, which replaces the file before the
 * entry. Operations that change the list or a page's image tell the list's history, when there is
 * one, at a fixed point before or after the change, because its indexes must match the list at
 * that moment.
 */
#include "document/PageStore.h"

#include "document/PageFile.h"
#include "document/PageHistory.h"
#include "imaging/BlankPage.h"
#include "imaging/ImageOrientation.h"
#include "imaging/TIEConvert.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

namespace leafrun {

namespace {

// Gives the 8-bit form of a file name that the page-file functions and std::remove take; fromLocal
// is the way back.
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
    // The file exists from here on, so a failure in the thumbnail or blank test must remove it
    // before the exception leaves; no PreparedPage would reach the caller to name it.
    try {
        page.Thumbnail = PageList::makeThumbnail(bitmap);
        page.BitCount = bitmap.isEmpty() ? 0 : bitmap.bitCount();
        page.Blank = measureBlank(bitmap, record.DpiX, record.DpiY).Blank;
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
    page.Blank = measureBlank(bitmap, record.DpiX, record.DpiY).Blank;
    // Being the last step, this needs no cleanup of its own here: a failure in the steps above
    // happens before there is a file. Nothing may read the bitmap after the move.
    page.FileName = fromLocal(writeNewPageFile(pageFileFolder(), std::move(bitmap), page.Record));
    return page;
}

int PageStore::addPreparedPage(PreparedPage page) {
    return addPreparedPage(std::move(page), m_pages.imageCount());
}

int PageStore::addPreparedPage(PreparedPage page, int at) {
    // Stays -1 until the entry exists, which tells the handler below whether there is an entry to
    // take out again.
    int index = -1;
    try {
        index = m_pages.insertImage(at);
        m_pages.params(index) = std::move(page.Record);
        m_pages.setThumbnail(index, page.Thumbnail, page.BitCount);
        m_pages.setBlank(index, page.Blank);
        m_pages.setFileName(index, page.FileName);
    } catch (...) {
        if (index >= 0)
            m_pages.deleteImage(index);
        QFile::remove(page.FileName);
        throw;
    }
    // Reported only once the entry is complete, so the history never hears of an insertion that
    // was rolled back.
    if (PageHistory* history = m_pages.history())
        history->inserted(index);
    return index;
}

// Reading, the empty check and the thumbnail come before the entry is appended, so a damaged file
// leaves the list untouched. A later failure takes out the entry but not the file, unlike
// addPreparedPage, which removes its file.
int PageStore::addExistingPageFile(const QString& fileName, const QString& caption, int bitCount) {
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
    // The list answers an invalid index with an empty name, so without this check the error would
    // be about a nameless file. The message counts from 1: index 4 is reported as page 5.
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
    // The file is written first; if that throws, the entry still shows the old picture, which
    // matches the old file. The error is turned into a PageFileError here, so it is not taken for
    // the history's TempFileError below.
    const auto change = [&] {
        try {
            rewritePageFile(toLocal(m_pages.fileName(index)), image, record);
        } catch (const std::exception& error) {
            throw PageFileError(m_pages.topText(index).toStdString() + ": " + error.what());
        }
        m_pages.setImage(index, image);
        m_pages.setBlank(index, measureBlank(image, record.DpiX, record.DpiY).Blank);
    };
    PageHistory* history = m_pages.history();
    if (!history) {
        change();
        return;
    }
    try {
        // The history gets the whole change as a callable so that it can keep the old content
        // before the file is replaced.
        history->rewrite(index, change);
    } catch (const TempFileError& error) {
        // The old content could not be kept for undo; the page is unchanged.
        throw PageFileError(m_pages.topText(index).toStdString() + ": " + error.what());
    }
}

void PageStore::negatePage(int index) {
    TIOParamsVals record;
    TIEBitmap page = loadPage(index, record);
    invertBitmap(page);
    rewritePage(index, page, record);
}

void PageStore::orientPage(int index, int orientation) {
    TIOParamsVals record;
    TIEBitmap page = loadPage(index, record);
    orientBitmap(page, orientation);
    // Orientations 5 to 8 exchange width and height, so the resolutions must follow: a page at 300
    // by 600 dpi turned with 6 becomes 600 by 300. Values 2 to 4 leave the axes alone.
    if (orientation >= 5 && orientation <= 8)
        std::swap(record.DpiX, record.DpiY);
    rewritePage(index, page, record);
}

bool PageStore::straightenPage(int index, const StraightenChoice& choice) {
    TIOParamsVals record;
    TIEBitmap page = loadPage(index, record);
    // Leaving here avoids both a needless file write and an undo step for a page that did not
    // change.
    if (!straightenBitmap(page, record.DpiX, record.DpiY, choice))
        return false;
    rewritePage(index, page, record);
    return true;
}

void PageStore::reorder(const std::vector<int>& order) {
    const int count = m_pages.imageCount();
    if (int(order.size()) != count)
        throw std::invalid_argument("The new page order does not name every page");
    // With the length already equal to the page count, in-range numbers without repeats must form
    // a permutation. For three pages, 0, 0, 2 is refused at the second 0. This runs before the
    // history is told, so a refused order records nothing.
    std::vector<bool> seen(order.size(), false);
    for (int from : order) {
        if (from < 0 || from >= count || seen[std::size_t(from)])
            throw std::invalid_argument("The new page order names a page twice or none");
        seen[std::size_t(from)] = true;
    }
    if (PageHistory* history = m_pages.history())
        history->reordering(order);
    // where[k]: the old number of the page now at position k.
    std::vector<int> where(order.size());
    for (int k = 0; k < count; ++k)
        where[std::size_t(k)] = k;
    // Positions below k are settled, so the search starts at k. The rotate repeats in `where` what
    // moveImage did to the list. For order 2, 0, 1, the first round moves page 2 to the front,
    // `where` becomes 2, 0, 1, and the remaining rounds find their page in place.
    for (int k = 0; k < count; ++k) {
        const auto at = std::find(where.begin() + k, where.end(), order[std::size_t(k)]);
        const int from = int(at - where.begin());
        if (from == k)
            continue;
        m_pages.moveImage(from, k);
        std::rotate(where.begin() + k, at, at + 1);
    }
}

void PageStore::movePage(int from, int to) {
    const int count = m_pages.imageCount();
    if (from < 0 || from >= count || count == 0)
        return;
    // The history must receive the place the page really ends up in: with five pages, a target of
    // 9 becomes 4 and -2 becomes 0.
    const int target = std::clamp(to, 0, count - 1);
    if (target == from)
        return;
    if (PageHistory* history = m_pages.history())
        history->moving(from, target);
    m_pages.moveImage(from, target);
}

void PageStore::pageMoved(int from, int to) {
    if (PageHistory* history = m_pages.history())
        history->moved(from, to);
}

std::vector<int> PageStore::reversedOrder(int count) {
    std::vector<int> order;
    for (int i = count - 1; i >= 0; --i)
        order.push_back(i);
    return order;
}

// Five pages give three fronts and two backs: 0, 3, 1, 4, 2, or 0, 4, 1, 3, 2 with the backs
// reversed. The result is a permutation that reorder accepts.
std::vector<int> PageStore::interleavedOrder(int count, bool backsReversed) {
    std::vector<int> order;
    if (count <= 0)
        return order;
    const int fronts = (count + 1) / 2;
    const int backs = count - fronts;
    for (int i = 0; i < fronts; ++i) {
        order.push_back(i);
        if (i < backs)
            order.push_back(backsReversed ? count - 1 - i : fronts + i);
    }
    return order;
}

void PageStore::deletePages(QList<int> indexes, const std::function<void()>& beforeFilesGo) {
    // Deleting from the highest index down keeps the lower ones valid. Duplicates must go, since a
    // second deletion at the same index would hit the page that moved into its place.
    std::sort(indexes.begin(), indexes.end(), std::greater<int>());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    QStringList files;
    for (int index : indexes) {
        if (index < 0 || index >= m_pages.imageCount())
            continue;
        // The history and the file name are both asked for before deleteImage, while the index
        // still means this page.
        PageHistory* history = m_pages.history();
        // A page the history keeps for undo keeps its file.
        if (!history || !history->removing(index))
            files << m_pages.fileName(index);
        m_pages.deleteImage(index);
    }
    if (beforeFilesGo)
        beforeFilesGo();
    for (const QString& name : files)
        if (!name.isEmpty())
            std::remove(toLocal(name).c_str());
}

// Replaces whatever captions the pages had. Neither reorder nor deletePages calls this, so the
// numbers match the positions again only after a new call.
void PageStore::renumber(const QString& word) {
    for (int i = 0; i < m_pages.imageCount(); ++i)
        m_pages.setTopText(i, word + QLatin1Char(' ') + QString::number(i + 1));
}

// The entry keeps its file name, so loading the page afterwards fails.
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
