#pragma once
// Reading pages of TIFF files (little- or big-endian, strips or tiles, the
// common compressions) into TIEBitmap, on libtiff. Plain C++. libtiff parses
// every directory; the strips of the forms our writer produces (CCITT
// bilevel, LZW with or without the predictor) are decoded by our own
// decoders, every other page by libtiff.
//
// Errors: every failure throws ImageReadError naming the file and what is
// wrong (libtiff's own message when it has one). libtiff's messages are
// captured per file and never printed. Sizes are checked against the limits
// below before any pixel buffer is allocated, so a hostile file cannot make
// the reader allocate without bound; libtiff's directory walk stops at
// loops in the IFD chain.

#include "imaging/TIEBitmap.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace leafrun {

class ImageReadError : public std::runtime_error {
public:
    ImageReadError(const std::string& fileName, const std::string& problem);
    const std::string& fileName() const { return m_fileName; }
    const std::string& problem() const { return m_problem; }

private:
    std::string m_fileName;
    std::string m_problem;
};

struct TiffReadLimits {
    // Largest pixel buffer of the resulting bitmap (and of libtiff's
    // whole-image RGBA path).
    std::uint64_t maxBitmapBytes = TIEBitmap::kMaxBytes;
    // Largest single allocation libtiff may make (strip and tile buffers),
    // and largest strip our own decoders take.
    std::uint64_t maxLibtiffAlloc = 256ull << 20;
    // Strips laid out as our TIFF writer lays them out (CCITT or LZW strips
    // of the forms in TiffReader.cpp's ownStripCodec) are read raw and
    // decoded by our own decoders; with this set libtiff decodes them, as
    // it decodes every other page. The pixels are the same either way.
    bool libtiffDecodesAll = false;
};

// The EXIF values of a page, as found in its EXIF IFD and main IFD.
// Rationals are kept as doubles; absent values stay empty or 0.
struct TiffExifValues {
    std::string ImageDescription, Make, Model, DateTime, Copyright, Software;
    int Orientation = 0;
    double XResolution = 0, YResolution = 0;
    int ResolutionUnit = 0;
    double WhitePoint[2] = {0, 0};
    double PrimaryChromaticities[6] = {0, 0, 0, 0, 0, 0};
    double YCbCrCoefficients[3] = {0, 0, 0};
    int YCbCrPositioning = 0;
    double ReferenceBlackWhite[6] = {0, 0, 0, 0, 0, 0};
    double ExposureTime = 0, FNumber = 0;
    int ExposureProgram = 0;
    int ISOSpeedRatings[2] = {0, 0};
    std::string ExifVersion, FlashPixVersion; // 4 bytes each when present
    std::string DateTimeOriginal, DateTimeDigitized;
    double CompressedBitsPerPixel = 0, ShutterSpeedValue = 0, ApertureValue = 0,
           BrightnessValue = 0, ExposureBiasValue = 0, MaxApertureValue = 0, SubjectDistance = 0;
    int MeteringMode = 0, LightSource = 0, Flash = 0;
    double FocalLength = 0;
    std::string SubsecTime, SubsecTimeOriginal, SubsecTimeDigitized;
    int ColorSpace = 0, PixelXDimension = 0, PixelYDimension = 0;
    std::string RelatedSoundFile;
    double FocalPlaneXResolution = 0, FocalPlaneYResolution = 0;
    int FocalPlaneResolutionUnit = 0;
    double ExposureIndex = 0;
    int SensingMethod = 0, FileSource = 0, SceneType = 0;
    std::string UserComment;
};

// What the reader found about a page besides its pixels.
struct TiffPageInfo {
    int Width = 0, Height = 0;
    int DpiX = -1, DpiY = -1; // -1 when the file has no resolution
    int BitsPerSample = 1;    // as stored in the file
    int SamplesPerPixel = 1;  // as stored in the file
    int Compression = 1;      // the file's Compression tag value
    int Photometric = 1;      // the file's PhotometricInterpretation
    int Predictor = 1;
    int T4Options = 0;
    bool Tiled = false;
    bool BigEndian = false;
    int Orientation = 1;               // the file's Orientation tag (1 to 8)
    int XPos = 0, YPos = 0;            // whole inches; 0 when absent
    int PageNumber = 0, PageCount = 0; // the PageNumber tag's two values
    std::string ImageDescription, DocumentName, PageName;
    int ImageCount = 0; // pages (IFDs) in the file
    bool HasExif = false;
    TiffExifValues Exif;
};

// Reads page `index` (0-based, counting IFDs along the chain) of a TIFF file.
// The page comes out the way viewers show it: the Orientation tag (2 to 8)
// is applied to the pixels, and Width/Height and DpiX/DpiY in `info` are
// those of the turned page (Orientation keeps the file's value).
// The bitmap's format follows the file: bilevel -> ie1g (0 = black whatever
// the file's photometric), 2-8 bit grey -> ie8g, 16-bit grey -> ie16g,
// palette, 8-bit RGB and CMYK -> ie24RGB, 16-bit RGB and CMYK -> ie48RGB;
// anything else libtiff can decode (YCbCr, JPEG, separate planes, ...) ->
// ie24RGB. Alpha (associated or not) is laid over white.
// A strip that cannot be decoded fails the page with a message naming the
// page and its rows. Throws ImageReadError.
TIEBitmap readTiffPage(const std::string& fileName, int index, TiffPageInfo* info = nullptr,
                       const TiffReadLimits& limits = {});
// The same on bytes in memory; `name` is only used in error messages.
TIEBitmap readTiffPageFromMemory(const void* data, std::size_t size, int index,
                                 const std::string& name, TiffPageInfo* info = nullptr,
                                 const TiffReadLimits& limits = {});

// A TIFF file open for reading its pages in order through one libtiff
// handle, walking the chain of pages once (readTiffPage() walks it from the
// start on every call). Pages come out as readTiffPage() gives them.
// Throws ImageReadError.
class TiffFile {
public:
    explicit TiffFile(const std::string& fileName, const TiffReadLimits& limits = {});
    // Over bytes in memory, which must outlive the object; `name` is used in
    // error messages.
    TiffFile(const void* data, std::size_t size, const std::string& name,
             const TiffReadLimits& limits = {});
    // Opened at page `index` of `count`, whose directory starts at
    // `offset` (as tiffPageOffsets() gives it): the chain is not walked, so
    // pages of one file can be read on several threads, each through its
    // own object, at no cost that grows with the page's place.
    TiffFile(const std::string& fileName, std::uint64_t offset, int index, int count,
             const TiffReadLimits& limits = {});
    ~TiffFile();
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;

    int pageCount() const;
    // Index of the page readNext() returns.
    int nextIndex() const;
    // Reads the next page; `info` (when given) also receives the EXIF values.
    TIEBitmap readNext(TiffPageInfo* info = nullptr);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// Where the directory of every page of a TIFF file starts, in the order of
// the chain. Throws ImageReadError.
std::vector<std::uint64_t> tiffPageOffsets(const std::string& fileName);

// Number of pages (IFDs) of a TIFF file. Throws ImageReadError.
int tiffPageCount(const std::string& fileName);
int tiffPageCountFromMemory(const void* data, std::size_t size, const std::string& name);

} // namespace leafrun
