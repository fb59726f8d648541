#include "scan/uScanTwain.h"

#include "i18n/utLocalizer.h"
#include "platform/files/PageFile.h"
#include "platform/image/PageList.h"
#include "platform/image/TIEConvert.h"
#include "settings/uMemorizer.h"

#include <QCursor>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>

using leafrun::TIEBitmap;
using leafrun::TIETWainParams;
using leafrun::TIOParamsVals;

namespace {

// The application-wide hourglass while a page operation runs, when there is
// a GUI application at all (tools and unit tests have none).
class Hourglass {
public:
    Hourglass()
        : m_active(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (m_active)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~Hourglass() {
        if (m_active)
            QGuiApplication::restoreOverrideCursor();
    }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;

private:
    bool m_active;
};

std::string toLocal(const QString& text) {
    return QFile::encodeName(text).toStdString();
}

QString fromLocal(const std::string& text) {
    return QFile::decodeName(QByteArray::fromStdString(text));
}

constexpr int kLimitedImageCache = 20;

} // namespace

// ---- Construction -----------------------------------------------------------

tScanTwain::tScanTwain(leafrun::PageList& pages, tLocalizer& localizer)
    : SourceNames(std::make_unique<QStringList>()), OptionStore(std::make_unique<tMemorizer>()),
      FullImageGrid(std::make_unique<leafrun::FullImageList>()), Localizer(localizer),
      ImageIO(std::make_unique<leafrun::ImageIO>()) {
    ImageIO->setAttachedPageList(&pages);
    TIETWainParams& twain = ImageIO->TWainParams();
    twain.SetIdentityProduct(QStringLiteral("Leafrun"));
    twain.SetIdentityManufacturer(QStringLiteral("Quillane Software"));
    // With no sources known yet, selecting source -1 only stores it; the
    // field's initial value already says so.
}

tScanTwain::~tScanTwain() {
    OptionStore.reset();
    SourceNames.reset();
    ImageIO.reset();
    FullImageGrid.reset();
}

leafrun::PageList& tScanTwain::Pages() const {
    return *ImageIO->attachedPageList();
}

// ---- Pages and page files ---------------------------------------------------

QString tScanTwain::WritePageFile(const TIEBitmap& bitmap, TIOParamsVals& record) {
    return fromLocal(leafrun::writeNewPageFile(leafrun::temporaryFolder(), bitmap, record));
}

int tScanTwain::AddPage(const TIEBitmap& bitmap, const TIOParamsVals& record) {
    TIOParamsVals written = record;
    const QString fileName = WritePageFile(bitmap, written);
    leafrun::PageList& pages = Pages();
    int index = -1;
    try {
        index = pages.appendImage();
        pages.params(index) = written;
        pages.setImage(index, bitmap);
        pages.setFileName(index, fileName);
    } catch (...) {
        if (index >= 0)
            pages.deleteImage(index);
        QFile::remove(fileName);
        throw;
    }
    return index;
}

TIEBitmap tScanTwain::LoadPage(int index, TIOParamsVals& record) const {
    leafrun::PageList& pages = Pages();
    if (index < 0 || index >= pages.imageCount())
        throw leafrun::PageFileError("There is no page " + std::to_string(index + 1) +
                                     " in the document");
    try {
        return leafrun::readPageFile(toLocal(pages.fileName(index)), record);
    } catch (const std::exception& error) {
        throw leafrun::PageFileError(pages.topText(index).toStdString() + ": " + error.what());
    }
}

void tScanTwain::RewritePage(int index, const TIEBitmap& image, TIOParamsVals record) {
    leafrun::PageList& pages = Pages();
    if (index < 0 || index >= pages.imageCount())
        throw leafrun::PageFileError("There is no page " + std::to_string(index + 1) +
                                     " in the document");
    try {
        leafrun::rewritePageFile(toLocal(pages.fileName(index)), image, record);
    } catch (const std::exception& error) {
        throw leafrun::PageFileError(pages.topText(index).toStdString() + ": " + error.what());
    }
    pages.setImage(index, image);
}

void tScanTwain::RenumberPages() {
    leafrun::PageList& pages = Pages();
    for (int i = 0; i < pages.imageCount(); ++i)
        pages.setTopText(i, Localizer.GetText(101) + QLatin1Char(' ') + QString::number(i + 1));
}

void tScanTwain::NegatePage(std::int32_t index) {
    Hourglass busy;
    TIOParamsVals record;
    TIEBitmap page = LoadPage(index, record);
    leafrun::invertBitmap(page);
    RewritePage(index, page, record);
}

void tScanTwain::DeletePageFile(std::int32_t index) {
    leafrun::PageList& pages = Pages();
    if (index < 0 || index >= pages.imageCount())
        return;
    const QString name = pages.fileName(index);
    if (!name.isEmpty())
        std::remove(toLocal(name).c_str());
}

void tScanTwain::DeleteAllPageFiles() {
    for (int i = 0; i < Pages().imageCount(); ++i)
        DeletePageFile(i);
}

void tScanTwain::LimitImageCache() {
    Pages().setImageCacheSize(kLimitedImageCache);
}
