/*
 * Builds the complete PDF, PostScript or TIFF file of a single page in memory, and saves a run of
 * pages by passing each through read, encode and write steps. One pipeline page object carries the
 * job, its time, the encoded bytes and a possible read error between the steps. A failure to read
 * travels with its page and surfaces only in the write step, so earlier pages are finished first.
 */
#include "writers/IndividualFiles.h"

#include "imaging/TIEConvert.h"
#include "writers/AtomicOutput.h"
#include "writers/PagePipeline.h"
#include "writers/WriterProgress.h"
#include "writers/codecs/OutStream.h"
#include "writers/pdf/PdfWriter.h"
#include "writers/ps/PsWriter.h"
#include "writers/tiff/TiffWriter.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

namespace leafrun {

std::vector<std::uint8_t> EncodeIndividualFile(IndividualFileFormat format,
                                               const TIEBitmapView& page, TIOParamsVals& record,
                                               const std::tm& now, int index) {
    // Hands the PDF writer the time the caller already took, so encoding on a worker does not call
    // the caller's clock.
    const LocalTimeSource at = [&now] { return now; };
    switch (format) {
    case IndividualFileFormat::Pdf: {
        // Backs the converted copy when the page is neither bilevel nor 24-bit, so it must stay in
        // scope while the page is added.
        TIEBitmap holder;
        std::unique_ptr<PdfDocument> doc = BeginPdf();
        AddPdfPage(*doc, bilevelOrBgr24(page, holder), record, index, &page);
        MemoryStream stream;
        FinishPdf(std::move(doc), stream, record, at);
        return std::move(stream.bytes());
    }
    case IndividualFileFormat::Ps: {
        TIEBitmap holder;
        MemoryStream stream;
        PsWriterState state = PsWriteHeader(stream, record, now);
        PsWritePage(state, stream, bilevelOrBgr24(page, holder), record);
        PsWriteTrailer(state, stream);
        return std::move(stream.bytes());
    }
    case IndividualFileFormat::Tiff: {
        MemoryTiffStream stream;
        WriterProgress progress;
        WriteTiffPage(stream, false, page, progress, record);
        // A memory stream takes every write; only the page itself can fail.
        if (progress.aborting)
            throw std::runtime_error("the page could not be encoded");
        return stream.bytes();
    }
    }
    throw std::invalid_argument("unknown page file format");
}

namespace {

struct IndividualFilePipelinePage final : PipelinePage {
    IndividualFileJob Job;
    std::tm Now{};
    std::vector<std::uint8_t> Bytes;
    // The read step's failure, passed on when the page is due.
    std::exception_ptr ReadError;
};

} // namespace

void SaveIndividualFiles(int count, IndividualFileFormat format,
                         const std::function<void(int index, IndividualFileJob& job)>& read,
                         const std::function<void(int index)>& written,
                         const LocalTimeSource& clock) {
    // Touched only by the read step, which runs on the calling thread, so it needs no lock.
    bool failed = false; // a page failed to read: no later page is read
    PagePipelineSteps steps;
    steps.Read = [&](int index) {
        auto page = std::make_unique<IndividualFilePipelinePage>();
        // The page goes back with Save still false and no error, so the later steps pass over it.
        if (failed)
            return page;
        try {
            read(index, page->Job);
            page->ImageBytes = page->Job.Image.byteSize();
            if (page->Job.Save)
                page->Now = currentLocalTime(clock);
        } catch (...) {
            // Kept instead of thrown: if page 3 cannot be read, the files of pages 0 to 2 are
            // still written before the write step raises it.
            failed = true;
            page->ReadError = std::current_exception();
            page->Job = IndividualFileJob();
        }
        return page;
    };
    steps.Encode = [format](PipelinePage& base) {
        auto& page = static_cast<IndividualFilePipelinePage&>(base);
        if (!page.Job.Save || page.ReadError)
            return;
        page.Bytes =
            EncodeIndividualFile(format, page.Job.Image, page.Job.Record, page.Now, page.Index);
        page.EncodedBytes = page.Bytes.size();
        page.Job.Image = TIEBitmap(); // only the file stays until it is written
    };
    steps.Write = [&](PipelinePage& base) {
        auto& page = static_cast<IndividualFilePipelinePage&>(base);
        // Tested before Save because a failed read resets Save to false; the other order would
        // swallow the error.
        if (page.ReadError)
            std::rethrow_exception(page.ReadError);
        if (!page.Job.Save)
            return true;
        AtomicOutput out(page.Job.FileName);
        std::fwrite(page.Bytes.data(), 1, page.Bytes.size(), out.file());
        // Assigning a new vector frees the memory, which clear() would keep.
        page.Bytes = std::vector<std::uint8_t>();
        out.commit(); // checks every write
        if (written)
            written(page.Index);
        return true;
    };
    RunPagePipeline(count, outputWorkerCount(), steps);
}

} // namespace leafrun
