#pragma once
// The PostScript writer: pages as a PostScript Level 2 file following the
// Document Structuring Conventions 3.0, written as it goes (header, pages,
// trailer) with the "%%Pages: " count rewritten in place after every page.
// Every line ends with CR LF; image data is ASCII85 on top of RunLength,
// CCITT or JPEG data. Plain C++.

#include "imaging/TIEBitmap.h"
#include "writers/AtomicOutput.h"
#include "writers/DocumentSave.h"
#include "writers/IOParams.h"
#include "writers/WriterProgress.h"
#include "writers/codecs/OutStream.h"

#include <cstdint>
#include <ctime>
#include <string>

namespace leafrun {

// Running state of one file, from the header step to the trailer step.
struct PsWriterState {
    std::uint64_t PagesCommentPos = 0; // position of "%%Pages: "
    std::uint64_t NextPos = 0;         // where the next page or the trailer goes
    int PageCount = 0;                 // pages written so far
};

// "%!PS-Adobe-3.0" to "%%EndProlog", with the title, paper and the local
// time `now` from `record` (the first page's record). The stream must seek.
PsWriterState PsWriteHeader(OutStream& stream, const TIOParamsVals& record, const std::tm& now);

// Rewrites the page count in the header and appends one page. `page` must
// be ie1g or ie24RGB and not empty (std::invalid_argument otherwise). Sets
// record.BitsPerSample/SamplesPerPixel to 1/1 or 8/3. By PsCompression a
// bilevel page is RunLength (0), Group 4 (1) or Group 3 2-D (2) data, and
// also Group 4 for the JPEG selector 3, which has no bilevel form; a colour
// page is JPEG (3) or RunLength channel blocks (any other value). May throw
// JpegError and std::bad_alloc.
void PsWritePage(PsWriterState& state, OutStream& stream, const TIEBitmapView& page,
                 TIOParamsVals& record);

// "%%Trailer", "end", "%%EOF" after the last page.
void PsWriteTrailer(PsWriterState& state, OutStream& stream);

// Writes every page of `pages` as one PostScript file through SaveDocument
// (the file replaced when it exists, through AtomicOutput), errors as it
// says; a write that failed stops the save after its page. The header takes
// page 0's record. A set progress.aborting ends the file after the current
// page, the trailer still written. No pages leaves an empty file.
bool SavePsDocument(DocumentPages& pages, const std::string& fileName, WriterProgress& progress,
                    const LocalTimeSource& clock = {});
// The same into `out` (not committed here); out.writeFailure() tells why a
// write failed.
bool SavePsDocument(DocumentPages& pages, AtomicOutput& out, WriterProgress& progress,
                    const LocalTimeSource& clock = {});

// Writes one page as a PostScript file; a page that is neither bilevel nor
// 24-bit colour is converted to 24-bit colour first.
bool SavePsPage(const TIEBitmapView& page, TIOParamsVals& record, const std::string& fileName,
                const LocalTimeSource& clock = {});
bool SavePsPage(const TIEBitmapView& page, TIOParamsVals& record, AtomicOutput& out,
                const LocalTimeSource& clock = {});

} // namespace leafrun
