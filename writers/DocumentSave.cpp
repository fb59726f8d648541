/*
 * Carries a document's pages through a read, an encode and a write step into an output that
 * replaces the target only on success. One job object per page travels through the steps, holding
 * first a loader or image, then the encoded bytes. The writer's begin() runs while page 0 is read,
 * and its end() runs after the pipeline, before the final flush. Failures meet in
 * progress.aborting and a false result.
 */
#include "writers/DocumentSave.h"

#include "writers/PagePipeline.h"

#include <cstdio>
#include <system_error>
#include <utility>

namespace leafrun {

std::tm currentLocalTime(const LocalTimeSource& source) {
    if (source)
        return source();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

// The ferror test catches an earlier failed write, which a later successful fflush would not
// report.
bool flushed(AtomicOutput& out) {
    return std::fflush(out.file()) == 0 && !std::ferror(out.file());
}

bool saveAtomically(const std::string& fileName, WriterProgress& progress,
                    const std::function<bool(AtomicOutput& out)>& save) {
    // A false result or an exception destroys `out` uncommitted, which discards the temporary.
    // Exceptions not caught here leave progress.aborting as it was.
    try {
        AtomicOutput out(fileName);
        if (save(out)) {
            out.commit();
            return true;
        }
    } catch (const OutputError&) {
    } catch (const std::system_error&) {
    }
    progress.aborting = true;
    return false;
}

bool saveAtomically(const std::string& fileName,
                    const std::function<bool(AtomicOutput& out)>& save) {
    WriterProgress progress;
    return saveAtomically(fileName, progress, save);
}

namespace {

// One page on its way from the collection to the file.
struct DocumentPipelinePage final : PipelinePage {
    TIOParamsVals Record;
    TIEBitmap Image;
    DocumentPages::PageLoader Load; // when set, the image and record come from it
    std::unique_ptr<EncodedPage> Encoded;
};

} // namespace

bool SaveDocument(DocumentPages& pages, AtomicOutput& out, WriterProgress& progress,
                  DocumentWriter& writer) {
    const int count = pages.count();
    bool begun = false;
    bool refused = false; // a page the file did not take
    PagePipelineSteps steps;
    steps.Read = [&](int i) {
        auto job = std::make_unique<DocumentPipelinePage>();
        // Kept as a reference and copied into the job only after takePage(), so changes that
        // loading makes to the record are included.
        TIOParamsVals& record = pages.params(i);
        if (i == 0) {
            writer.begin(record);
            begun = true;
        }
        if (writer.loadsPagesOnWorkers())
            job->Load = pages.pageLoader(i);
        if (job->Load) {
            job->ImageBytes = std::nullopt; // known once loaded
        } else {
            job->Image = pages.takePage(i);
            job->ImageBytes = job->Image.byteSize();
        }
        job->Record = record;
        return job;
    };
    // Runs on several threads at once, so it works only on its own job and the const encodePage().
    steps.Encode = [&writer](PipelinePage& page) {
        auto& job = static_cast<DocumentPipelinePage&>(page);
        if (job.Load) {
            DocumentPages::LoadedPage loaded = job.Load();
            job.Load = nullptr;
            job.Image = std::move(loaded.Image);
            job.Record = std::move(loaded.Record);
        }
        job.ImageBytes = job.Image.byteSize();
        job.Encoded = writer.encodePage(job.Index, job.Image, job.Record);
        job.EncodedBytes = job.Encoded->heldBytes();
        // Only the encoded page waits for its turn to be written.
        job.Image = TIEBitmap();
    };
    steps.Write = [&](PipelinePage& page) {
        auto& job = static_cast<DocumentPipelinePage&>(page);
        // Set before the write and reset only after success, so a refusal or an exception leaves
        // the page's index behind.
        progress.FailedPage = job.Index;
        const bool taken = writer.writePage(*job.Encoded, job.Record);
        pages.params(job.Index) = job.Record;
        if (!taken) {
            refused = true;
            return false;
        }
        progress.FailedPage = -1;
        // Page index 3 of 8 gives 3 * 12.5 = 37.5, reported as 37; the last page gives 87, not
        // 100.
        progress.report(static_cast<int>(job.Index * (100.0 / count)));
        return !progress.aborting;
    };
    if (!(writer.stopFailsSave() && progress.aborting))
        RunPagePipeline(count, outputWorkerCount(), steps);
    if (begun)
        writer.end(pages.params(0));
    // Flushed after end(), whose output counts too. A stopped save can still return true when the
    // writer accepts stops.
    const bool ok = !refused && flushed(out) && !(writer.stopFailsSave() && progress.aborting);
    if (!ok)
        progress.aborting = true;
    return ok;
}

bool SaveDocument(DocumentPages& pages, const std::string& fileName, WriterProgress& progress,
                  const DocumentWriterFor& writerFor) {
    // The writer lives only inside this lambda, so it is destroyed before commit() closes the
    // file.
    return saveAtomically(fileName, progress, [&](AtomicOutput& out) {
        const std::unique_ptr<DocumentWriter> writer = writerFor(out);
        return SaveDocument(pages, out, progress, *writer);
    });
}

} // namespace leafrun
