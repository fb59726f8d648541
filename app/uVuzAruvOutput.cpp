// The engine's output, session and import operations.

#include "app/uVuzAruv.h"

#include "document/PageFileCollection.h"
#include "document/PageHistory.h"
#include "document/PageList.h"
#include "i18n/utLocalizer.h"
#include "imaging/straighten/Straighten.h"
#include "readers/ImageFileReader.h"
#include "writers/AtomicOutput.h"
#include "writers/IndividualFiles.h"
#include "writers/PageParams.h"
#include "writers/PagePipeline.h"
#include "writers/pdf/PdfWriter.h"
#include "writers/ps/PsWriter.h"
#include "writers/tiff/TiffWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <future>
#include <system_error>
#include <utility>

using leafrun::TextId;

namespace leafrun {

const char* OperationCancelled::what() const noexcept {
    return "cancelled";
}

ImportError::ImportError(const QString& fileName, int page, const QString& reason)
    : std::runtime_error((page > 0 ? QCoreApplication::translate("tVuzAruv", "%1, page %2: %3")
                                         .arg(fileName)
                                         .arg(page)
                                         .arg(reason)
                                   : QStringLiteral("%1: %2").arg(fileName, reason))
                             .toStdString()),
      FileName(fileName), Page(page), Reason(reason) {}

} // namespace leafrun

namespace {

std::string encoded(const QString& name) {
    return QFile::encodeName(name).toStdString();
}

QString decoded(const std::string& name) {
    return QFile::decodeName(QByteArray::fromStdString(name));
}

QString fileNamePart(const QString& name) {
    return QFileInfo(name).fileName();
}

// The system's or reader's reason of a failure, without the file name the
// caller shows anyway.
QString reasonOf(const std::exception& error) {
    if (const auto* output = dynamic_cast<const leafrun::OutputError*>(&error))
        return QString::fromStdString(output->reason());
    if (const auto* read = dynamic_cast<const leafrun::ImageReadError*>(&error))
        return QString::fromStdString(read->problem());
    if (const auto* system = dynamic_cast<const std::system_error*>(&error))
        return QString::fromStdString(system->code().message());
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return QCoreApplication::translate("tVuzAruv", "Not enough memory");
    return QString::fromStdString(error.what());
}

// A page file read on an encoding thread fails as it would have failed on
// the calling thread.
void rethrowPageFileError(const leafrun::PageOutputError& error) {
    try {
        std::rethrow_if_nested(error);
    } catch (const leafrun::PageFileError&) {
        throw;
    } catch (...) {
    }
}

// Throws the failure of a writer that returned false.
[[noreturn]] void throwWriteFailure(const std::string& name, const leafrun::AtomicOutput& out) {
    const std::string reason = out.writeFailure();
    throw leafrun::OutputError(name, reason.empty() ? std::string("Input/output error") : reason);
}

} // namespace

// ---- Output -----------------------------------------------------------------

QString tVuzAruv::WithFormatExtension(const QString& name) const {
    return decoded(leafrun::WithFormatExtension(encoded(name), OutputFormat));
}

void tVuzAruv::PreparePageParams(leafrun::TIOParamsVals& record, int bitDepth) const {
    leafrun::OutputChoices choices;
    choices.OutputFormat = OutputFormat;
    choices.CompressOutput = CompressOutput;
    choices.OutputPaperIndex = OutputPaperIndex;
    choices.Landscape = Landscape;
    choices.WriteCreatorInfo = WriteCreatorInfo;
    choices.PdfInfo.Title = PdfInfo.Title.toStdString();
    choices.PdfInfo.Author = PdfInfo.Author.toStdString();
    choices.PdfInfo.Subject = PdfInfo.Subject.toStdString();
    choices.PdfInfo.Keywords = PdfInfo.Keywords.toStdString();
    choices.Smaller = PdfInfo.Smaller;
    choices.Archival = PdfInfo.Archival;
    leafrun::PreparePageParams(choices, record, bitDepth);
}

bool tVuzAruv::ConfirmOverwrite(const QString& name) {
    if (!QFileInfo::exists(name))
        return true;
    if (!Dialogs || !Dialogs->Confirm(leafrun::FormatText(
                        Localizer.GetText(TextId::FileExistsOverwrite), {fileNamePart(name)})))
        return false;
    // The new file would take the place of one the user protected.
    if (!leafrun::isReadOnlyFile(encoded(name)))
        return true;
    return Dialogs->Confirm(
        QCoreApplication::translate("tVuzAruv", "The file \"%1\" is read-only. Replace it anyway ?")
            .arg(fileNamePart(name)));
}

bool tVuzAruv::PrepareDirectory(const QString& name) {
    try {
        // An absolute name gets its missing folders; a folder that cannot be
        // made shows when the file is written. A relative name is left to
        // the working folder.
        const QFileInfo info(name);
        if (info.isAbsolute() && !info.absoluteDir().exists())
            QDir().mkpath(info.absolutePath());
        return true;
    } catch (...) {
        return false;
    }
}

bool tVuzAruv::CreateOutput(std::int32_t& saved, std::int32_t& ignored) {
    saved = 0;
    ignored = 0;
    CancelRequested = false;
    PagesWithoutText.clear();
    OutputFileName = WithFormatExtension(OutputFileName);
    // A session is always one file, checked and asked about as such.
    const bool combined = !IndividualFiles || OutputFormat == leafrun::FormatSession;
    if (combined) {
        if (!leafrun::IsValidOutputName(encoded(OutputFileName)) ||
            !PrepareDirectory(OutputFileName)) {
            if (Dialogs)
                Dialogs->Error(leafrun::FormatText(
                    Localizer.GetText(TextId::InvalidFileName),
                    {QLatin1Char('\'') + fileNamePart(OutputFileName) + QLatin1Char('\'')}));
            return false;
        }
    }
    const auto showFailure = [this](const std::exception& error) {
        QString detail;
        if (const auto* output = dynamic_cast<const leafrun::OutputError*>(&error))
            detail = decoded(output->fileName()) + QStringLiteral(": ") + reasonOf(error);
        else if (dynamic_cast<const leafrun::PageFileError*>(&error))
            detail = QString::fromStdString(error.what());
        else
            detail = OutputFileName + QStringLiteral(": ") + reasonOf(error);
        if (Dialogs)
            Dialogs->Error(QCoreApplication::translate(
                               "tVuzAruv", "There was an error while saving file...\n") +
                           detail);
    };
    // A pipe or a device is refused before any question and any file.
    try {
        if (combined) {
            leafrun::checkOutputTarget(encoded(OutputFileName));
        } else {
            for (int n = 0; n < Pages().imageCount(); ++n)
                leafrun::checkOutputTarget(leafrun::IndividualFileName(
                    encoded(OutputFileName), encoded(PageSuffix), n, OutputFormat));
        }
    } catch (const leafrun::OutputError& error) {
        showFailure(error);
        return false;
    }
    if (combined && !ConfirmOverwrite(OutputFileName))
        return false;
    try {
        if (combined)
            WriteCombinedFile();
        else
            WritePageFiles(OutputFileName, saved, ignored);
        return true;
    } catch (const leafrun::OperationCancelled&) {
        return false;
    } catch (const std::exception& error) {
        showFailure(error);
        return false;
    }
}

std::shared_ptr<leafrun::SaveTextSource> tVuzAruv::PrepareText() {
    if (OutputFormat != leafrun::FormatPdf || !Ocr || !Ocr->enabled())
        return nullptr;
    const bool complete = Ocr->waitForPages([this](int done, int total) {
        if (CancelRequested)
            return false;
        DoSaveProgress(total > 0 ? done * 100 / total : 0);
        return !CancelRequested;
    });
    if (!complete)
        throw leafrun::OperationCancelled();
    return Ocr->sourceForSave();
}

void tVuzAruv::WritePageFiles(const QString& name, std::int32_t& saved, std::int32_t& ignored) {
    saved = 0;
    ignored = 0;
    const std::shared_ptr<leafrun::SaveTextSource> text = PrepareText();
    const int count = Pages().imageCount();
    const leafrun::IndividualFileFormat format =
        OutputFormat == leafrun::FormatPdf  ? leafrun::IndividualFileFormat::Pdf
        : OutputFormat == leafrun::FormatPs ? leafrun::IndividualFileFormat::Ps
                                            : leafrun::IndividualFileFormat::Tiff;
    const auto fileNameOf = [&](int n) {
        return leafrun::IndividualFileName(encoded(name), encoded(PageSuffix), n, OutputFormat);
    };
    // Loading, the questions and progress stay on this thread, in page
    // order; the pages are encoded on the output workers.
    const auto read = [&](int n, leafrun::IndividualFileJob& job) {
        if (CancelRequested)
            throw leafrun::OperationCancelled();
        job.FileName = fileNameOf(n);
        leafrun::TIEBitmap bitmap = LoadPage(n, job.Record);
        job.Record.TiffPageNumber = 0;
        job.Record.TiffPageCount = 0;
        PreparePageParams(job.Record, bitmap.bitCount());
        if (!ConfirmOverwrite(decoded(job.FileName))) {
            ++ignored;
            return;
        }
        ++saved;
        DoSaveProgress(n * 100 / count);
        if (CancelRequested) {
            if (text)
                text->cancel();
            throw leafrun::OperationCancelled();
        }
        if (text)
            job.Record.PdfText = text->boundTo(n);
        job.Image = std::move(bitmap);
        job.Save = true;
    };
    try {
        leafrun::SaveIndividualFiles(count, format, read);
    } catch (const leafrun::PageOutputError& error) {
        // Named by the page's own file, with the reason the encoder gave.
        QString reason = QString::fromStdString(error.what());
        try {
            std::rethrow_if_nested(error);
        } catch (const std::exception& cause) {
            reason = reasonOf(cause);
        } catch (...) {
        }
        throw leafrun::OutputError(fileNameOf(error.pageIndex()), reason.toStdString());
    }
    if (text)
        PagesWithoutText = text->pagesWithoutText();
}

void tVuzAruv::WriteCombinedFile() {
    const std::shared_ptr<leafrun::SaveTextSource> text = PrepareText();
    const auto cancelled = [&text] {
        if (text)
            text->cancel();
        return leafrun::OperationCancelled();
    };
    const int count = Pages().imageCount();
    leafrun::PageFileCollection pages(
        count,
        [this](int index, leafrun::TIOParamsVals& record) { return LoadPage(index, record); },
        [this, text](leafrun::TIOParamsVals& record, int bitDepth) {
            PreparePageParams(record, bitDepth);
            if (text)
                record.PdfText = text;
        },
        [this, count, &cancelled](int index) {
            if (CancelRequested)
                throw cancelled();
            DoSaveProgress(index * 100 / count);
            if (CancelRequested)
                throw cancelled();
        });
    if (OutputFormat != leafrun::FormatPs) {
        // The PDF and TIFF writers read pages on their encoding threads too,
        // and encode each with the record read with it. (PostScript takes
        // its header from the first page's record before that page is read.)
        pages.readOnOtherThreads([this](int index) {
            leafrun::PageList& list = Pages();
            leafrun::PageFileCollection::Detached page;
            page.Read = [file = encoded(list.fileName(index)),
                         caption = list.topText(index)](leafrun::TIOParamsVals& record) {
                return LoadPageFile(file, caption, record);
            };
            page.StandIn = list.params(index);
            page.BitDepth = list.bitCount(index);
            return page;
        });
    }
    const std::string fileName = encoded(WithFormatExtension(OutputFileName));
    leafrun::AtomicOutput out(fileName);
    leafrun::WriterProgress progress;
    bool ok = false;
    try {
        switch (OutputFormat) {
        case leafrun::FormatPdf:
            ok = leafrun::SavePdfDocument(pages, out, progress);
            break;
        case leafrun::FormatPs:
            ok = leafrun::SavePsDocument(pages, out, progress);
            break;
        default:
            ok = leafrun::SaveTiffDocument(pages, out, progress);
            break;
        }
    } catch (const leafrun::PageOutputError& error) {
        rethrowPageFileError(error);
        throw;
    }
    if (CancelRequested)
        throw leafrun::OperationCancelled();
    if (!ok)
        throwWriteFailure(fileName, out);
    out.commit();
    if (text)
        PagesWithoutText = text->pagesWithoutText();
}

// ---- Sessions and import ------------------------------------------------------

bool tVuzAruv::LoadSession(const QString& name) {
    CancelRequested = false;
    leafrun::PageList& pages = Pages();
    // A loaded session starts a new history; one that fails leaves the
    // document and its history as they were.
    leafrun::PageHistory::Pause unrecorded(pages);
    const int oldCount = pages.imageCount();
    // The session's pages come in after the document's; only when all of
    // them are in do the old pages go, so a damaged or cancelled session
    // leaves the document as it was.
    const auto dropNewPages = [&] {
        while (pages.imageCount() > oldCount) {
            DeletePageFile(pages.imageCount() - 1);
            pages.deleteImage(pages.imageCount() - 1);
        }
    };
    bool complete = false;
    // A session's pages always come in at the end.
    const std::int32_t insertAt = std::exchange(InsertAt, -1);
    try {
        complete = AddImageFile(name, true);
        InsertAt = insertAt;
    } catch (...) {
        InsertAt = insertAt;
        dropNewPages();
        throw;
    }
    if (!complete) {
        dropNewPages();
        return false;
    }
    // The old entries go before their files, so that the document is told
    // without them before the files go.
    QStringList oldFiles;
    for (int i = 0; i < oldCount; ++i)
        oldFiles << pages.fileName(i);
    for (int i = 0; i < oldCount; ++i)
        pages.deleteImage(0);
    SessionFileName = name;
    LimitImageCache();
    DocumentChanged();
    for (const QString& file : oldFiles)
        if (!file.isEmpty())
            QFile::remove(file);
    ClearHistory();
    return true;
}

namespace {

// A page whose file is being written (and thumbnail made) on another thread
// while the next page is read. Whatever happens, the thread is waited for,
// and a page file that was not added goes.
class PageInPreparation {
public:
    PageInPreparation() = default;
    PageInPreparation(const PageInPreparation&) = delete;
    PageInPreparation& operator=(const PageInPreparation&) = delete;
    ~PageInPreparation() { drop(); }

    bool busy() const { return m_result.valid(); }
    int page() const { return m_page; }

    // `straighten` is applied to the page first.
    void start(int page, leafrun::TIEBitmap bitmap, leafrun::TIOParamsVals record,
               leafrun::StraightenChoice straighten) {
        m_page = page;
        m_result =
            std::async(std::launch::async, [bitmap = std::move(bitmap), record = std::move(record),
                                            straighten]() mutable {
                if (straighten.any())
                    leafrun::straightenBitmap(bitmap, record.DpiX, record.DpiY, straighten);
                return tScanTwain::PreparePage(std::move(bitmap), record);
            });
    }
    // The prepared page; throws what preparing it threw.
    tScanTwain::PreparedPage take() { return m_result.get(); }

    void drop() {
        if (!m_result.valid())
            return;
        try {
            QFile::remove(m_result.get().FileName);
        } catch (...) {
            // It failed: it left no file.
        }
    }

private:
    int m_page = -1;
    std::future<tScanTwain::PreparedPage> m_result;
};

} // namespace

bool tVuzAruv::AddImageFile(const QString& name, bool asSession) {
    std::unique_ptr<leafrun::ImageFileReader> reader;
    try {
        reader = std::make_unique<leafrun::ImageFileReader>(encoded(name));
    } catch (const std::exception& error) {
        throw leafrun::ImportError(name, 0, reasonOf(error));
    }
    if (asSession && reader->kind() != leafrun::ImageFileKind::Tiff)
        throw leafrun::ImportError(
            name, 0, QCoreApplication::translate("tVuzAruv", "This is not a session file"));
    const int count = reader->pageCount();
    const auto failure = [&](int page, const std::exception& error) {
        return leafrun::ImportError(name, count > 1 ? page + 1 : 0, reasonOf(error));
    };
    // Page i is read while page i - 1's file is written on another core;
    // pages are added, reported and checked for Cancel in order, each once
    // its file is complete, so what stays after a failure or Cancel is the
    // same as one page after the other.
    PageInPreparation previous;
    const auto addPrevious = [&] {
        const int page = previous.page();
        try {
            AddPreparedPage(previous.take());
        } catch (const std::exception& error) {
            throw failure(page, error);
        }
        // A session's pages count only once all are in.
        if (!asSession)
            DocumentChanged();
        if (count > 1)
            DoLoadProgress(page * 100 / count);
        return !CancelRequested;
    };
    for (int i = 0; i < count; ++i) {
        leafrun::TIOParamsVals record;
        leafrun::TIEBitmap bitmap;
        std::exception_ptr readFailure;
        try {
            bitmap = reader->readNextPage(record);
            record.ImageIndex = 0;
        } catch (...) {
            readFailure = std::current_exception();
        }
        if (previous.busy() && !addPrevious())
            return false;
        if (readFailure) {
            try {
                std::rethrow_exception(readFailure);
            } catch (const std::exception& error) {
                throw failure(i, error);
            }
        }
        try {
            previous.start(i, std::move(bitmap), std::move(record),
                           asSession ? leafrun::StraightenChoice{} : ArrivalStraighten);
        } catch (const std::exception& error) {
            throw failure(i, error); // no thread to be had
        }
    }
    return !previous.busy() || addPrevious();
}
