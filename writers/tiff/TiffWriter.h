#pragma once
// The TIFF writer: pages as little-endian TIFF 6.0, one IFD per page, written
// as a new file or appended to a file this writer made. Plain C++, no Qt.
//
// Failures are never thrown for I/O: a short write, or an append to a stream
// that does not hold a little-endian TIFF chain, sets the progress record's
// abort flag. A page whose data could not be written completely gets no IFD,
// so the chain in the file stays valid (it holds the pages written before).
// std::bad_alloc and the JPEG library's JpegError (compression 7) may be
// thrown.

#include "imaging/TIEBitmap.h"
#include "writers/AtomicOutput.h"
#include "writers/DocumentSave.h"
#include "writers/IOParams.h"
#include "writers/WriterProgress.h"
#include "writers/codecs/OutStream.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace leafrun {

// A stream the writer can also read back: appending walks the IFD chain of
// the existing file (only counts and "next" fields, never image data).
class TiffStream : public OutStream {
public:
    // Reads up to size bytes at the current position; returns the bytes read.
    virtual std::size_t read(void* data, std::size_t size) = 0;
    // Size of the stream in bytes.
    virtual std::uint64_t size() = 0;
};

// In-memory TIFF stream (tests, benchmarks, building a file before saving).
class MemoryTiffStream final : public TiffStream {
public:
    MemoryTiffStream() = default;
    explicit MemoryTiffStream(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    std::size_t write(const void* data, std::size_t size) override;
    std::uint64_t position() const override { return m_pos; }
    bool seek(std::uint64_t pos) override;
    std::size_t read(void* data, std::size_t size) override;
    std::uint64_t size() override { return m_bytes.size(); }
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
};

// TIFF stream over a C file opened for update ("w+b" or "r+b"). The caller
// keeps ownership of the FILE.
class FileTiffStream final : public TiffStream {
public:
    explicit FileTiffStream(std::FILE* f) : m_file(f) {}
    std::size_t write(const void* data, std::size_t size) override;
    std::uint64_t position() const override;
    bool seek(std::uint64_t pos) override;
    std::size_t read(void* data, std::size_t size) override;
    std::uint64_t size() override;

private:
    std::FILE* m_file;
    bool m_lastWasWrite = false; // C streams need a seek between write and read
};

// Writes one page. With append false the page is a new file starting at
// position 0 of the stream; with append true the stream holds a
// little-endian TIFF, the page is written after its end and linked into the
// chain at params.ImageIndex (at or beyond the page count: last; negative:
// first). Returns the number of pages in the file after the write; 0 when
// the stream is not a little-endian TIFF (nothing is written, abort set),
// and the count without this page when the page was aborted.
//
// The caller's page is never changed. The call may set params'
// BitsPerSample, SamplesPerPixel, TiffCompression and TiffPhotometric to the
// form actually written. progress.onProgress receives trunc(row * 100 / H)
// after every row; a set progress.aborting ends the page after the current
// row (the page then gets no IFD).
int WriteTiffPage(TiffStream& stream, bool append, const TIEBitmapView& page,
                  WriterProgress& progress, TIOParamsVals& params);

// Where the chain of a file being written ends, so that each page is
// appended without walking the chain from the start (time stays linear in
// the page count).
struct TiffChainEnd {
    std::uint64_t NextField = 0; // position of the last IFD's "next" field
    int Pages = 0;               // pages in the file; 0 before the first
};

// Writes one page at the end of the chain: a new file at position 0 when
// end.Pages is 0, else appended and linked from end.NextField (the stream
// must be the one the earlier pages went to). Updates `end` when the page
// was written; returns the page count as the call above.
int WriteTiffPage(TiffStream& stream, TiffChainEnd& end, const TIEBitmapView& page,
                  WriterProgress& progress, TIOParamsVals& params);

// Writes every page of `pages` as one file `fileName` through SaveDocument
// (an existing file is replaced through AtomicOutput), errors as it says:
// page i's record gets ImageIndex i, page 0 is written as a new file and
// each later page appended; the pages report no per-row progress. A page
// that set the abort flag stops and fails the save (progress.FailedPage
// tells which), and so does a stop asked through progress.aborting.
bool SaveTiffDocument(DocumentPages& pages, const std::string& fileName, WriterProgress& progress);
// The same into `out` (not committed here); out.writeFailure() tells why a
// write failed.
bool SaveTiffDocument(DocumentPages& pages, AtomicOutput& out, WriterProgress& progress);

// Writes one page as the file `fileName` (replaced when it exists), handing
// `progress` on so its receiver gets per-row progress. Returns true when the
// page was written completely.
bool SaveTiffPage(const TIEBitmapView& page, TIOParamsVals& params, const std::string& fileName,
                  WriterProgress& progress);
bool SaveTiffPage(const TIEBitmapView& page, TIOParamsVals& params, AtomicOutput& out,
                  WriterProgress& progress);

} // namespace leafrun
