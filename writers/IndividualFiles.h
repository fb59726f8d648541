#pragma once
// Saves every page as a file of its own on every core: the calling thread
// reads page n + 1 and writes the file of page n - 1 while workers encode
// page n. Each file is complete in memory before the calling thread writes
// it, so its bytes are those of SavePdfPage, SavePsPage or SaveTiffPage
// whatever the number of threads. Plain C++.

#include "imaging/TIEBitmap.h"
#include "writers/DocumentSave.h"
#include "writers/IOParams.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace leafrun {

enum class IndividualFileFormat { Pdf, Ps, Tiff };

// The complete file of one page, as the page writers above write it; a page
// that is neither bilevel nor 24-bit colour is converted for PDF and
// PostScript as they do. `now` is the creation time of PDF and PostScript;
// a PDF's text layer is asked of record.PdfText as page `index`.
// May change the record as those writers do. Throws JpegError,
// std::bad_alloc, std::invalid_argument (an empty page) and
// std::runtime_error when the page could not be encoded.
std::vector<std::uint8_t> EncodeIndividualFile(IndividualFileFormat format,
                                               const TIEBitmapView& page, TIOParamsVals& record,
                                               const std::tm& now, int index = 0);

// One page of a per-page save, filled in by the caller's read step.
struct IndividualFileJob {
    // False skips the page: it is neither encoded nor written.
    bool Save = false;
    std::string FileName;
    TIEBitmap Image;
    TIOParamsVals Record;
};

// Saves pages 0..count-1 each as the file the read step names:
// - read(index, job): calling thread, pages in order, at most
//   outputWorkerCount() + 1 pages ahead of the last file written;
// - the file is encoded on a worker, then written and committed through
//   AtomicOutput on the calling thread, in page order;
// - written(index): calling thread, after the page's file is in place
//   (may be empty).
// The first failure stops the save when its page is due, the files of the
// pages before it staying as a one-thread run leaves them, and no file for
// that page: an exception of read (a page that cannot be loaded, a cancel)
// is passed on as it is, and no later page is read; an encoding failure as
// PageOutputError; a file that cannot be written as OutputError naming it.
// The clock (the system's when empty) is asked on the calling thread.
void SaveIndividualFiles(int count, IndividualFileFormat format,
                         const std::function<void(int index, IndividualFileJob& job)>& read,
                         const std::function<void(int index)>& written = {},
                         const LocalTimeSource& clock = {});

} // namespace leafrun
