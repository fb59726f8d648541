/*
 * Runs scans from a TWAIN source and turns each image into a page file plus a page-list entry.
 * Source names come from RefreshSources or TakeSources. SelectSource copies the chosen source's
 * capabilities into Driver, and the setters hold what Acquire later hands to the TWAIN record.
 * During Acquire the image IO calls OnPageArrived, which leads through WritePage and SavePageFile
 * to AddPage. m_pending carries an image between two arrivals, and m_pageError carries a write
 * failure back to Acquire. Page edits are delegated to the page store and followed by
 * DocumentChanged.
 */
#include "scan/uScanTwain.h"

#include "document/PageList.h"
#include "i18n/utLocalizer.h"
#include "imaging/TIEConvert.h"
#include "imaging/straighten/Straighten.h"
#include "settings/uMemorizer.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <iterator>

using leafrun::TextId;
using leafrun::TIEBitmap;
using leafrun::TIETWainParams;
using leafrun::TIOParamsVals;

namespace {

// The application-wide hourglass while a page operation runs, when there is
// a GUI application at all (tools and unit tests have none).
class Hourglass {
public:
    // The decision is kept in m_active so that the destructor undoes exactly what was done here.
    // Qt stacks override cursors, so every set needs one restore; nested objects are fine, but a
    // copied one would restore twice.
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
    // The callback holds a bare `this`. That works because the controller can't be copied and owns
    // the image IO.
    ImageIO->OnPageArrived = [this](const TIEBitmap& bitmap, leafrun::TwainImageParams*& record) {
        return OnPageArrived(bitmap, record);
    };
    // With no sources known yet, selecting source -1 only stores it; the
    // field's initial value already says so.
}

tScanTwain::~tScanTwain() {
    // ImageIO is released here, while m_pending, m_pageError and the other members its callback
    // uses still exist. Left to the implicit member destruction, it would go after them, because
    // it is declared before them.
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
    return leafrun::PageStore::writePageFile(bitmap, record);
}

int tScanTwain::AddPage(const TIEBitmap& bitmap, const TIOParamsVals& record) {
    return AddPreparedPage(PreparePage(bitmap, record));
}

tScanTwain::PreparedPage tScanTwain::PreparePage(const TIEBitmap& bitmap,
                                                 const TIOParamsVals& record) {
    return leafrun::PageStore::preparePage(bitmap, record);
}

tScanTwain::PreparedPage tScanTwain::PreparePage(TIEBitmap&& bitmap, const TIOParamsVals& record) {
    return leafrun::PageStore::preparePage(std::move(bitmap), record);
}

// With five pages and InsertAt at 2, three pages added in a row land at 2, 3 and 4, and InsertAt
// ends at 5. The append branch leaves InsertAt as it is.
int tScanTwain::AddPreparedPage(PreparedPage page) {
    if (InsertAt < 0 || InsertAt >= Pages().imageCount())
        return Store().addPreparedPage(std::move(page));
    const int index = Store().addPreparedPage(std::move(page), InsertAt);
    InsertAt = index + 1;
    return index;
}

TIEBitmap tScanTwain::LoadPage(int index, TIOParamsVals& record) const {
    return Store().loadPage(index, record);
}

TIEBitmap tScanTwain::LoadPageFile(const std::string& fileName, const QString& caption,
                                   TIOParamsVals& record) {
    return leafrun::PageStore::loadPageFile(fileName, caption, record);
}

// An exception from the store skips DocumentChanged, so listeners hear only of rewrites that took
// place. The page operations below keep the same order.
void tScanTwain::RewritePage(int index, const TIEBitmap& image, TIOParamsVals record) {
    Store().rewritePage(index, image, std::move(record));
    DocumentChanged();
}

void tScanTwain::RenumberPages() {
    Store().renumber(Localizer.GetText(TextId::Page));
}

void tScanTwain::NegatePage(std::int32_t index) {
    Hourglass busy;
    Store().negatePage(index);
    DocumentChanged();
}

void tScanTwain::OrientPage(std::int32_t index, int orientation) {
    Hourglass busy;
    Store().orientPage(index, orientation);
    DocumentChanged();
}

bool tScanTwain::StraightenPage(std::int32_t index, const leafrun::StraightenChoice& choice) {
    Hourglass busy;
    // False means that the page file was left as it was, so no change is reported.
    if (!Store().straightenPage(index, choice))
        return false;
    DocumentChanged();
    return true;
}

// Doesn't call DocumentChanged: the entries stay, and whoever goes on to change them reports that.
void tScanTwain::DeletePageFile(std::int32_t index) {
    Store().deletePageFile(index);
}

void tScanTwain::DeleteAllPageFiles() {
    Store().deleteAllPageFiles();
}

void tScanTwain::LimitImageCache() {
    Pages().setImageCacheSize(kLimitedImageCache);
}

void tScanTwain::DocumentChanged() {
    if (OnDocumentChanged)
        OnDocumentChanged();
}

// ---- Scanning -------------------------------------------------------------------

namespace {

struct PaperSize {
    const char* name;
    double width;  // inches
    double height; // inches
};

// The order is shared: PaperSizeNames lists these rows, and SetPaperSize takes an index into them.
// The zero size of the first row makes Acquire switch the scan frame off.
constexpr PaperSize kScanPapers[] = {{"<device default>", 0, 0},
                                     {"A4", 8.27, 11.69},
                                     {"A5", 5.83, 8.27},
                                     {"A6", 4.13, 5.83},
                                     {"Letter (8.5\" x 11\")", 8.5, 11},
                                     {"Legal (8.5\" x 14\")", 8.5, 14},
                                     {"Ledger (17\" x 11\")", 17, 11},
                                     {"11\" x 17\"", 11, 17}};
constexpr std::int32_t kScanPaperCount = std::int32_t(std::size(kScanPapers));

// Resolutions at or above this are not believable.
constexpr double kResolutionLimit = 32767;

// v rounded to the nearest integer; 0 for a value no int can hold.
std::int32_t roundedInt(double v) {
    // NaN and infinities have no integer value, and larger magnitudes would not survive the cast.
    // The bound itself, 2147483647, also gives 0. Halves round away from zero, so 72.5 becomes 73.
    if (!std::isfinite(v) || std::fabs(v) >= 2147483647.0)
        return 0;
    return static_cast<std::int32_t>(std::lround(v));
}

// The resolution written into application-scan page files.
std::int32_t pageDpi(double resolution) {
    const std::int32_t dpi = roundedInt(resolution);
    return dpi > 0 && dpi < kResolutionLimit ? dpi : 150;
}

QString unexpectedError() {
    return QCoreApplication::translate("tScanTwain", "Unexpected error: ");
}

} // namespace

// If the record holds "WIA-Scan" and "Scan" and the list only "Scan", list index 0 becomes record
// index 1. An index outside the list, such as -1 for no source, passes through unchanged, as does
// one whose name the record doesn't have.
std::int32_t tScanTwain::RecordIndex(std::int32_t listIndex) const {
    // The list may lack WIA twins the record still has: the record's own
    // position of the chosen name is the one to open.
    if (listIndex < 0 || listIndex >= SourceNames->size())
        return listIndex;
    TIETWainParams& params = ImageIO->TWainParams();
    const QString& name = SourceNames->at(listIndex);
    const std::int32_t count = params.SourceCount();
    for (std::int32_t i = 0; i < count; ++i) {
        if (params.SourceName(i) == name)
            return i;
    }
    return listIndex;
}

void tScanTwain::RefreshSources() {
    SourceNames->clear();
    TIETWainParams& params = ImageIO->TWainParams();
    // A scanner plugged in after an empty listing is found without a restart.
    if (NoSources && params.SourcesLoaded) {
        params.SourcesLoaded = false;
        params.SourceIdentities.clear();
    }
    try {
        const std::int32_t count = params.SourceCount();
        for (std::int32_t i = 0; i < count; ++i) {
            Hourglass busy;
            SourceNames->append(params.SourceName(i));
        }
    } catch (...) {
        // The names listed so far stay.
    }
    // Set before the twins are removed, and still right afterwards: a WIA name goes only when its
    // plain name is in the list, so removal can't empty it.
    NoSources = SourceNames->isEmpty();
    if (!NoSources)
        RemoveWiaDuplicates();
}

bool tScanTwain::SourcesKnown() {
    return !NoSources && ImageIO->TWainParams().SourcesLoaded;
}

tScanTwain::SourceLister tScanTwain::SourceListing() {
    if (m_lister)
        return m_lister;
    const QString manager = leafrun::managerPath(ImageIO->TWainParams().SessionShare);
    // Captures only the path, by value, and not the controller. The session's data is read here on
    // the calling thread, and the returned function can then run on another one.
    return [manager] {
        SourceList found;
        leafrun::EnumerateSourcesDetached(found, manager);
        return found;
    };
}

void tScanTwain::TakeSources(SourceList identities) {
    TIETWainParams& params = ImageIO->TWainParams();
    // These are the two fields RefreshSources resets to have an empty listing repeated; filling
    // them here makes SourcesKnown true as long as there is at least one source.
    params.SourceIdentities = std::move(identities);
    params.SourcesLoaded = true;
    SourceNames->clear();
    const std::int32_t count = params.SourceCount();
    for (std::int32_t i = 0; i < count; ++i)
        SourceNames->append(params.SourceName(i));
    NoSources = SourceNames->isEmpty();
    if (!NoSources)
        RemoveWiaDuplicates();
}

// Drops "WIA-Scan" when "Scan" is listed too, so that a device offered through both drivers shows
// once. The twin is matched without regard to case, while only names starting with exactly "WIA"
// are passed over as candidates. At most one twin is removed for each plain name.
void tScanTwain::RemoveWiaDuplicates() {
    QStringList& names = *SourceNames;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names.at(i).startsWith(QLatin1String("WIA"), Qt::CaseSensitive))
            continue;
        const QString twin = QStringLiteral("WIA-") + names.at(i);
        for (qsizetype j = 0; j < names.size(); ++j) {
            if (j != i && names.at(j).compare(twin, Qt::CaseInsensitive) == 0) {
                names.removeAt(j);
                // Removing an earlier entry moves the current name down by one. Without this step
                // the loop would skip the name that follows it. For "WIA-Scan", "Scan", "Other", i
                // goes from 1 to 0 and the next round looks at "Other".
                if (j < i)
                    --i;
                break;
            }
        }
    }
}

bool tScanTwain::SelectSource(std::int32_t index) {
    SelectedSource = index;
    // With no sources the index is only stored, and that counts as success.
    if (!ImageIO || NoSources)
        return true;
    Hourglass busy;
    TIETWainParams& params = ImageIO->TWainParams();
    // Cleared first so that a text found after a failure belongs to this attempt.
    params.LastResult = 0;
    params.LastResultText.clear();
    params.SelectedIndex = RecordIndex(index);
    const bool read = params.ReadCapabilities();
    params.CapsLoaded = true;
    // Copied even when the read failed, so Driver then shows whatever the record holds. The frame
    // fields are not touched: a chosen paper survives a change of source, while brightness and
    // contrast go back to 0.
    Driver.Manufacturer = params.IdentityManufacturer();
    Driver.ProductName = params.IdentityProduct();
    Driver.ProductFamily = params.IdentityFamily;
    Driver.VersionInfo = params.IdentityInfo;
    Driver.UIControllable = params.UIControllableFlag();
    const leafrun::TIEDoubleList& brightness = params.BrightnessValues();
    Driver.BrightnessMin = brightness.Minimum();
    Driver.BrightnessMax = brightness.Maximum();
    Driver.BrightnessStep = brightness.Step();
    const leafrun::TIEDoubleList& contrast = params.ContrastValues();
    Driver.ContrastMin = contrast.Minimum();
    Driver.ContrastMax = contrast.Maximum();
    Driver.ContrastStep = contrast.Step();
    Driver.PhysicalWidth = params.PhysWidth();
    Driver.PhysicalHeight = params.PhysHeight();
    Brightness = 0;
    Contrast = 0;
    return read;
}

// Returns the discrete values the source lists. When there are none, the list is empty,
// ResolutionRangeOnly is set and the limits are in ResolutionMin, ResolutionMax and
// ResolutionStep. A ResolutionMax of 0 then means that there is no usable range either. The three
// limits are updated only in the range case, so read them only while the flag is set.
QList<tResolutionChoice> tScanTwain::ResolutionChoices() {
    leafrun::TIEDoubleList resolutions;
    resolutions.Assign(ImageIO->TWainParams().YRes());
    QList<tResolutionChoice> choices;
    if (resolutions.Count() == 0) {
        ResolutionRangeOnly = true;
        const std::int32_t maximum = roundedInt(resolutions.Maximum());
        if (maximum > 0 && maximum < kResolutionLimit) {
            ResolutionMin = roundedInt(resolutions.Minimum());
            ResolutionMax = maximum;
            ResolutionStep = roundedInt(resolutions.Step());
        } else {
            // No usable range: nothing of an earlier source may linger.
            ResolutionMin = ResolutionMax = ResolutionStep = 0;
        }
        return choices;
    }
    ResolutionRangeOnly = false;
    // The text keeps the exact value and the number is rounded: 72.5 gives "72.5" and 73.
    for (double value : resolutions.Values()) {
        choices.append(
            {QString::number(value, 'g', QLocale::FloatingPointShortest), roundedInt(value)});
    }
    return choices;
}

QStringList tScanTwain::PaperSizeNames() const {
    QStringList names;
    for (const PaperSize& paper : kScanPapers)
        names.append(QString::fromUtf8(paper.name));
    return names;
}

void tScanTwain::SetScanMethod(std::uint8_t method) {
    ScanMethod = method;
}

void tScanTwain::SetColorType(std::uint8_t type) {
    ColorType = type;
}

void tScanTwain::SetBrightness(std::int32_t value) {
    Brightness = value;
}

void tScanTwain::SetContrast(std::int32_t value) {
    Contrast = value;
}

// The value is also kept in the controller, because Acquire sets it again for an application scan
// and pageDpi derives the page file's resolution from it.
void tScanTwain::SetResolution(double dpi) {
    Resolution = dpi;
    TIETWainParams& params = ImageIO->TWainParams();
    params.XRes().SetCurrent(dpi);
    params.YRes().SetCurrent(dpi);
}

void tScanTwain::SetPaperSize(std::int32_t index) {
    if (index < 0 || index >= kScanPaperCount)
        return;
    PaperIndex = index;
    // Set for the device default as well. Acquire can then tell "no paper chosen yet", which
    // leaves the record's frame alone, from "default chosen", which turns the frame off. An index
    // out of range changes nothing and keeps the earlier choice.
    Driver.FrameChosen = true;
    Driver.FrameWidth = kScanPapers[index].width;
    Driver.FrameHeight = kScanPapers[index].height;
}

void tScanTwain::LoadScanOptions() {
    namespace sid = leafrun::settingid;
    const std::pair<std::uint8_t, bool*> options[] = {{sid::DisableOpen, &ExplicitSession},
                                                      {sid::Progress, &ShowProgress},
                                                      {sid::Compatibility, &CompatibilityMode},
                                                      {sid::Probe, &ProbeSettings}};
    for (const auto& [id, field] : options) {
        const bool value = OptionStore->ReadBoolSetting(id);
        // LastReadMissed speaks of the latest read, so it must be asked before the next one. A
        // setting that isn't stored leaves the field's present value.
        if (!OptionStore->LastReadMissed())
            *field = value;
    }
}

// Clears the state of the last run, hands the settings to the source, runs the batch and reduces
// every kind of failure to one message. Exceptions raised while choosing the source or scanning
// don't leave this method. A false result with an empty LastAcquireError means that nothing was
// acquired and no reason is known, as after a cancel.
bool tScanTwain::Acquire() {
    PageArrived = false;
    LastAcquireError.clear();
    m_pageError.clear();
    Pages().setSelectedIndex(-1);
    TIETWainParams& params = ImageIO->TWainParams();
    // The error shown must be this acquisition's own.
    params.LastResult = 0;
    params.LastResultText.clear();
    params.AcquireFailure = 0;
    params.AcquireFailureText.clear();

    bool r = false;
    QString error;
    try {
        params.ChooseSource(RecordIndex(SelectedSource));
        params.MemoryTransfer = false;
        params.ShowSourceUI = true;
        switch (ScanMethod) {
        case 0:
            r = AcquireIntoGrid();
            break;
        case 1:
            // Read at each application scan, so changed options take effect without a restart. It
            // must come before the lines below that use ShowProgress, CompatibilityMode and
            // ProbeSettings, and before the choice by ExplicitSession.
            LoadScanOptions();
            params.ShowSourceUI = false;
            params.SetShowIndicators(ShowProgress);
            params.CompatibilityOn = CompatibilityMode;
            params.BrightnessValues().SetCurrent(Brightness);
            params.ContrastValues().SetCurrent(Contrast);
            params.XRes().SetCurrent(Resolution);
            params.YRes().SetCurrent(Resolution);
            if (Driver.FrameChosen) {
                if (Driver.FrameWidth > 0) {
                    params.SetUseFrame(true);
                    // The frame starts at the origin, so its far edges equal the paper's width and
                    // height: A4 gives 0, 0, 8.27 and 11.69 inches.
                    params.SetAcquireFrameEdge(0, 0);
                    params.SetAcquireFrameEdge(1, 0);
                    params.SetAcquireFrameEdge(2, Driver.FrameWidth);
                    params.SetAcquireFrameEdge(3, Driver.FrameHeight);
                } else {
                    params.SetUseFrame(false);
                }
            }
            // ColorType can be passed as it is, because TWAIN numbers black and white, grey and
            // RGB 0, 1 and 2 as well.
            params.PixelTypes().SetCurrent(ColorType);
            if (ProbeSettings)
                params.ProbeCapabilities();
            r = ExplicitSession ? AcquireInSession() : AcquireIntoGrid();
            break;
        default:
            r = false;
            break;
        }
    } catch (const std::exception& failure) {
        error = QString::fromLocal8Bit(failure.what());
        if (error.isEmpty())
            error = params.LastResultText;
        r = false;
    } catch (...) {
        error = params.LastResultText;
        r = false;
    }
    // A page that could not be written, then a failure of the source, explain
    // more than what the layer last refused.
    if (!m_pageError.isEmpty())
        error = m_pageError;
    else if (error.isEmpty() && params.AcquireFailure != 0)
        error = params.AcquireFailureText;
    // Any message makes the result false, even if images arrived: when the third page of a batch
    // fails, the first two stay in the document but the caller gets false.
    if (!error.isEmpty()) {
        r = false;
        LastAcquireError = unexpectedError() + error;
    }
    return r;
}

bool tScanTwain::AcquireIntoGrid() {
    FullImageGrid->clear();
    m_pending.reset();
    bool r = false;
    try {
        r = ImageIO->AcquireFromTwain();
    } catch (...) {
        // The waiting image's record may not have been filled when the batch broke off, so the
        // image is dropped rather than written. Acquire turns the exception into the message.
        m_pending.reset();
        throw;
    }
    // The last image's record is filled once the batch is over.
    FlushPendingPage();
    return r;
}

bool tScanTwain::AcquireInSession() {
    m_pending.reset();
    if (!ImageIO->AcquireOpen())
        return false;
    const leafrun::TwainSession* session = ImageIO->Session();
    const TIETWainParams& params = ImageIO->TWainParams();
    auto batchOver = [&] {
        // Fetched anew on each check, because the session can disappear while events are handled
        // and an older pointer would then dangle.
        session = ImageIO->Session();
        if (!session)
            return true; // the source asked to be closed
        // Tested before the state and failure conditions, so that the session isn't closed in the
        // middle of a transfer.
        if (session->InTransfer)
            return false;
        // Being back at SourceEnabled ends the batch only once Acquired is set; before that, the
        // source is enabled but has yet to deliver, and the wait goes on.
        return session->State < leafrun::TwainState::SourceEnabled ||
               (session->Acquired && session->State == leafrun::TwainState::SourceEnabled) ||
               params.AcquireFailure != 0 || !m_pageError.isEmpty();
    };
    // The batch may be over already when AcquireOpen returns, and then no loop is started.
    // Otherwise a nested event loop keeps messages flowing while the condition is checked every 10
    // ms. The lambdas capture locals by reference, which holds because exec returns before they go
    // out of scope.
    if (!batchOver()) {
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (batchOver())
                loop.quit();
        });
        poll.start();
        loop.exec();
    }
    ImageIO->AcquireClose();
    FlushPendingPage();
    // Tells only that an image arrived, not that it was written; Acquire overrules it when
    // m_pageError is set.
    return PageArrived;
}

namespace {

// The page file's form for a colour type (0 line art, 1 greyscale, 2 colour).
void setPageForm(TIOParamsVals& record, int colourType) {
    if (colourType == 0) {
        record.BitsPerSample = 1;
        record.SamplesPerPixel = 1;
        record.TiffCompression = leafrun::TiffCompressionSel::G4;
    } else if (colourType == 1) {
        record.BitsPerSample = 8;
        record.SamplesPerPixel = 1;
        record.TiffCompression = leafrun::TiffCompressionSel::Lzw;
    } else {
        // Any value other than 0 and 1 ends up here, as 3 samples of 8 bits. The compression stays
        // as the record had it.
        record.BitsPerSample = 8;
        record.SamplesPerPixel = 3;
    }
}

} // namespace

void tScanTwain::SavePageFile(const TIEBitmap& bitmap, const leafrun::TwainImageParams* info) {
    TIOParamsVals record;
    // Points to the latest stage of the image. The source's bitmap is const, so inverting and
    // straightening work on copies, made only when needed. Those copies are locals of this method
    // and must live until AddPage has returned.
    const TIEBitmap* page = &bitmap;
    TIEBitmap inverted;
    if (ScanMethod == 1) {
        record.DpiX = record.DpiY = pageDpi(Resolution);
        setPageForm(record, ColorType);
        if (ColorType == 0 && Inverse) {
            inverted = bitmap;
            leafrun::invertBitmap(inverted);
            page = &inverted;
        }
    } else {
        // The source's own dialog chose the form: keep it, and the
        // resolution the image came with.
        const bool bilevel = bitmap.bitCount() == 1;
        // Grey can be told only from the source's record. Without one, every image of more than
        // one bit is saved as colour.
        const bool grey = !bilevel && info && info->SamplesPerPixel == 1;
        setPageForm(record, bilevel ? 0 : grey ? 1 : 2);
        const std::int32_t fallback = pageDpi(Resolution);
        // Each axis falls back separately: with 300 and 0 reported and Resolution at 150, the page
        // gets 300 by 150.
        record.DpiX = info && info->DpiX > 0 ? info->DpiX : fallback;
        record.DpiY = info && info->DpiY > 0 ? info->DpiY : fallback;
    }
    TIEBitmap straightened;
    // Comes after the resolution is settled, since straightening needs it, and after inverting, so
    // it works on the image as it will be saved.
    if (ArrivalStraighten.any()) {
        straightened = *page;
        leafrun::straightenBitmap(straightened, record.DpiX, record.DpiY, ArrivalStraighten);
        page = &straightened;
    }
    const int index = AddPage(*page, record);
    // Stored before DocumentChanged, so that a listener already finds the new page's name here.
    LastPageFile = Pages().fileName(index);
    DocumentChanged();
}

void tScanTwain::FlushPendingPage() {
    if (!m_pending)
        return;
    // Taken out of m_pending before writing, because WritePage handles events. If another image or
    // flush came in during that time, it would otherwise find the same page still waiting and
    // write it twice.
    std::unique_ptr<PendingPage> pending = std::move(m_pending);
    WritePage(pending->bitmap, &pending->info);
}

void tScanTwain::WritePage(const TIEBitmap& bitmap, const leafrun::TwainImageParams* info) {
    // After the first failure nothing more is written, which keeps the first message and leaves no
    // gap within the batch.
    if (!m_pageError.isEmpty())
        return;
    try {
        SavePageFile(bitmap, info);
        // Each page shows as it arrives, also in the middle of a batch.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    } catch (const std::exception& failure) {
        m_pageError = QString::fromLocal8Bit(failure.what());
    } catch (...) {
        m_pageError = QCoreApplication::translate("tScanTwain", "the page could not be written");
    }
    // The batch ends; the pages delivered so far stay.
    if (!m_pageError.isEmpty())
        ImageIO->Aborting = true;
}

// With three images from the source's own dialog, the first is written when the second arrives,
// the second when the third arrives, and the third by the flush at the end of the batch.
bool tScanTwain::OnPageArrived(const TIEBitmap& bitmap, leafrun::TwainImageParams*& record) {
    PageArrived = true;
    // Cleared at once so that the early returns below hand back no record to fill.
    record = nullptr;
    // The previous image's record is filled by now.
    FlushPendingPage();
    if (!m_pageError.isEmpty())
        return true;
    if (ScanMethod == 1) {
        // Form and resolution are ours: no need to wait for the record.
        WritePage(bitmap, nullptr);
        return true;
    }
    m_pending = std::make_unique<PendingPage>();
    // A copy is needed, because the image is written only after this call has returned.
    m_pending->bitmap = bitmap;
    // The image IO fills this record later, so m_pending must keep it in place until then. The
    // next arrival or the end of the batch takes it.
    record = &m_pending->info;
    return true;
}
