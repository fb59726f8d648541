#pragma once
// One entry for reading image files of every kind the program imports:
// open a file, learn its kind and page count, then read its pages in order,
// one call per page (so callers can show progress and stop between pages).
//
// The kind is told by the file's content; only kinds without a signature
// (TGA, WBMP, raw Group 3 fax) are told by the extension. Every page comes
// out upright (TIFF and EXIF orientation applied), as a TIEBitmap in the
// format closest to the file's (bilevel ie1g, grey ie8g/ie16g, colour
// ie24RGB/ie48RGB), with its record filled in.
//
// Errors: every failure throws ImageReadError naming the file and what is
// wrong. Sizes are checked against the limits before any pixel buffer is
// allocated; a file cut short, or with damaged image data, is an error for
// every kind, never a page with a flat fill. Decoder messages are captured,
// never printed. Not thread-safe per object; separate objects may be used
// on separate threads.

#include "imaging/TIEBitmap.h"
#include "readers/TiffReader.h"
#include "writers/IOParams.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace leafrun {

enum class ImageFileKind {
    Tiff,
    Fax, // raw CCITT Group 3 (.fax, .g3n, .g3f without a TIFF header)
    Jpeg,
    Png,
    Jpeg2000, // JP2 container or J2K codestream
    Pcx,
    Tga,
    Bmp,  // also .dib and .rle
    Icon, // .ico and .cur
    Pnm,  // PBM, PGM, PPM (.pxm)
    Wbmp,
    Metafile, // WMF, EMF: recognised, not read
    Video,    // AVI: recognised, not read
};

// Short English name of a kind ("TIFF", "JPEG", ...).
const char* imageFileKindName(ImageFileKind kind);

struct ImageReadLimits {
    // Largest pixel buffer of a page.
    std::uint64_t maxBitmapBytes = TIEBitmap::kMaxBytes;
    // Largest working memory a decoder may use besides the page (libtiff's
    // strip buffers, JPEG coefficient arrays, interlaced PNG rows, JPEG 2000
    // tiles).
    std::uint64_t maxDecoderBytes = 2ull << 30;
};

// Resolution given to a page whose file has none (or zero).
inline constexpr int kDefaultImageDpi = 300;

// A page of a TIFF file to start reading at: its index, the file's page
// count and where its directory starts (tiffPageOffsets()).
struct TiffPageStart {
    int Index = 0;
    int Count = 1;
    std::uint64_t Offset = 0;
};

class ImageFileReader {
public:
    // Opens `fileName` (a local path, bytes as the file system has them),
    // tells its kind and counts its pages. A TIFF is read page by page as
    // its pages are asked for; a file of any other kind is read whole here.
    // Never waits for a named pipe's writer. Throws ImageReadError: missing
    // or unreadable file, not a regular file (a folder, named pipe, device
    // or socket), empty file, a file that got shorter while it was read,
    // unknown kind, a kind that cannot be imported on Linux (WMF, EMF, AVI),
    // a damaged header.
    explicit ImageFileReader(const std::string& fileName, const ImageReadLimits& limits = {});
    // Opens the TIFF file `fileName` at a page without walking the chain of
    // pages before it: readNextPage() reads page start.Index first. For
    // reading the pages of one file on several threads, one reader each.
    // Throws ImageReadError as above, and when the file is no TIFF.
    ImageFileReader(const std::string& fileName, const TiffPageStart& start,
                    const ImageReadLimits& limits = {});
    // The same over bytes in memory, which must outlive the reader; `name`
    // stands for the file in messages and its extension counts as above.
    ImageFileReader(const void* data, std::size_t size, const std::string& name,
                    const ImageReadLimits& limits = {});
    ~ImageFileReader();
    ImageFileReader(const ImageFileReader&) = delete;
    ImageFileReader& operator=(const ImageFileReader&) = delete;

    const std::string& fileName() const;
    ImageFileKind kind() const;
    // Pages in the file (at least 1).
    int pageCount() const;
    // Index of the page readNextPage() returns; pageCount() when all are read.
    int nextPageIndex() const;
    bool atEnd() const { return nextPageIndex() >= pageCount(); }

    // Reads the next page. `record` is reset to a default record and filled:
    // DpiX/DpiY (kDefaultImageDpi where the file gives none or zero),
    // BitsPerSample, SamplesPerPixel and TiffPhotometric of the page; for
    // TIFF pages also TiffCompression, the texts, positions and EXIF values
    // (ExifOrientation 1 once applied). ImageIndex, TiffPageNumber and
    // TiffPageCount are 0: a page read here starts a new document.
    // Throws ImageReadError; after a failure the reader is at its end.
    TIEBitmap readNextPage(TIOParamsVals& record);

    class Decoder; // one per kind, internal

private:
    void open(const ImageReadLimits& limits);
    void closeFile();

    struct Source;
    std::unique_ptr<Source> m_source;
    std::unique_ptr<Decoder> m_decoder;
    ImageFileKind m_kind = ImageFileKind::Tiff;
    int m_next = 0;
    int m_count = 0;
};

} // namespace leafrun
