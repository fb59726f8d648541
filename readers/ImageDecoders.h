#pragma once
// Inside the image file reader: the decoder of each kind and what they share.

#include "readers/ImageFileReader.h"

#include <string>

namespace leafrun {

// The bytes of the file being read (read whole, or in memory) and its name.
struct ImageBytes {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::string name;      // for messages
    std::string extension; // lower case, without the dot
};

// A page as a decoder hands it over.
struct DecodedPage {
    TIEBitmap bitmap;
    int dpiX = 0, dpiY = 0; // 0 when the file gives none
    bool isTiff = false;
    TiffPageInfo tiff; // TIFF pages only
};

class ImageFileReader::Decoder {
public:
    virtual ~Decoder() = default;
    virtual int pageCount() const = 0;
    // Reads page `index`; pages are asked for in order, each once.
    virtual void readPage(int index, DecodedPage& out) = 0;
};

using DecoderPtr = std::unique_ptr<ImageFileReader::Decoder>;

[[noreturn]] void failRead(const ImageBytes& file, const std::string& problem);

// Throws ImageReadError (naming the size and the limit) when a page of
// width x height in `format` would not fit the limits, or has no pixels.
void checkPageSize(const ImageBytes& file, std::int64_t width, std::int64_t height,
                   TIEPixelFormat format, const ImageReadLimits& limits);

// Allocates a page after checkPageSize(); turns ImageTooLargeError and
// std::bad_alloc into ImageReadError.
TIEBitmap allocatePage(const ImageBytes& file, std::int64_t width, std::int64_t height,
                       TIEPixelFormat format, const ImageReadLimits& limits);

DecoderPtr makeTiffDecoder(const ImageBytes& file, const ImageReadLimits& limits);
// A TIFF read from its file rather than from bytes in memory.
DecoderPtr makeTiffFileDecoder(const std::string& fileName, const ImageReadLimits& limits);
// The same opened at a page (see TiffFile's constructor for it).
DecoderPtr makeTiffFileDecoderAt(const std::string& fileName, const TiffPageStart& start,
                                 const ImageReadLimits& limits);
DecoderPtr makeJpegDecoder(const ImageBytes& file, const ImageReadLimits& limits);
DecoderPtr makePngDecoder(const ImageBytes& file, const ImageReadLimits& limits);
DecoderPtr makeJp2Decoder(const ImageBytes& file, const ImageReadLimits& limits);
DecoderPtr makePcxDecoder(const ImageBytes& file, const ImageReadLimits& limits);
DecoderPtr makeTgaDecoder(const ImageBytes& file, const ImageReadLimits& limits);
DecoderPtr makeFaxDecoder(const ImageBytes& file, const ImageReadLimits& limits);
DecoderPtr makeBmpDecoder(const ImageBytes& file, const ImageReadLimits& limits);
// ICO/CUR, PBM/PGM/PPM and WBMP through Qt; BMP is handed to makeBmpDecoder().
DecoderPtr makeQtDecoder(const ImageBytes& file, ImageFileKind kind, const ImageReadLimits& limits);

// Orientation (1 to 8) of the EXIF block in a JPEG APP1 payload
// ("Exif\0\0" and a TIFF structure); 0 when there is none.
int exifOrientation(const std::uint8_t* data, std::size_t size);

} // namespace leafrun
