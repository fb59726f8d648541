#pragma once
// The output parameter record: one per page, telling the writers how to
// store it. Plain C++, no Qt.

#include "writers/codecs/Lzw.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace leafrun {

class PageTextSource; // writers/PageText.h

// Meanings of the compression and colour selectors. The record keeps the raw
// 8-bit values (a reader of the record may meet values not listed here).
namespace PdfCompressionSel {
inline constexpr std::uint8_t None = 0;
inline constexpr std::uint8_t RunLength = 1; // bilevel pages only
inline constexpr std::uint8_t G4 = 2;        // CCITT Group 4 (K -1), bilevel only
inline constexpr std::uint8_t G3TwoD = 3;    // CCITT Group 3 2-D (K 1), bilevel only
inline constexpr std::uint8_t Jpeg = 4;      // colour pages; bilevel pages become G3TwoD
inline constexpr std::uint8_t Lzw = 5;
} // namespace PdfCompressionSel

namespace PsCompressionSel {
inline constexpr std::uint8_t RunLength = 0;
inline constexpr std::uint8_t G4 = 1;     // bilevel pages only
inline constexpr std::uint8_t G3TwoD = 2; // bilevel pages only
inline constexpr std::uint8_t Jpeg = 3;   // colour pages only
} // namespace PsCompressionSel

namespace TiffCompressionSel {
inline constexpr std::uint8_t None = 0;         // Compression 1
inline constexpr std::uint8_t HuffmanRle = 1;   // Compression 2, bilevel only
inline constexpr std::uint8_t G3OneD = 2;       // Compression 3, bilevel only
inline constexpr std::uint8_t G3TwoD = 3;       // Compression 3, T4Options 1, bilevel only
inline constexpr std::uint8_t G4 = 4;           // Compression 4, bilevel only
inline constexpr std::uint8_t Lzw = 5;          // Compression 5
inline constexpr std::uint8_t Uncompressed = 6; // Compression 1
inline constexpr std::uint8_t Jpeg = 7;         // Compression 7
inline constexpr std::uint8_t PackBits = 8;     // Compression 32773
} // namespace TiffCompressionSel

namespace TiffPhotometricSel {
inline constexpr std::uint8_t WhiteIsZero = 0; // grey or bilevel; the writer decides
inline constexpr std::uint8_t BlackIsZero = 1; // grey or bilevel; the writer decides
inline constexpr std::uint8_t Rgb = 2;
inline constexpr std::uint8_t Palette = 3;
inline constexpr std::uint8_t TransparencyMask = 4; // treated as RGB
inline constexpr std::uint8_t Cmyk = 5;             // separated
inline constexpr std::uint8_t YCbCr = 6;            // only with TiffCompression 7, else RGB
inline constexpr std::uint8_t CieLab = 7;           // recorded as 8 in the file
} // namespace TiffPhotometricSel

namespace TiffJpegPhotometricSel {
inline constexpr std::uint8_t Rgb = 0;
inline constexpr std::uint8_t Grey = 1;
inline constexpr std::uint8_t YCbCr = 2;
inline constexpr std::uint8_t Cmyk = 3;
inline constexpr std::uint8_t RgbToo = 4; // treated as RGB
} // namespace TiffJpegPhotometricSel

namespace JpegColorSpaceSel {
inline constexpr std::uint8_t Rgb = 0;
inline constexpr std::uint8_t Grey = 1;
inline constexpr std::uint8_t YCbCr = 2;
inline constexpr std::uint8_t Cmyk = 3;
inline constexpr std::uint8_t YCbCrK = 4;
} // namespace JpegColorSpaceSel

namespace JpegDctMethodSel {
inline constexpr std::uint8_t IntSlow = 0;
inline constexpr std::uint8_t IntFast = 1;
inline constexpr std::uint8_t Float = 2;
} // namespace JpegDctMethodSel

// An extra marker written into JPEG data: the marker code (225 = APP1,
// 254 = COM, ...) and its payload without the length field. Markers with
// the code 238 (APP14) are never written.
struct TIEJpegMarker {
    std::uint8_t Type = 0;
    std::vector<std::uint8_t> Bytes;
};

// Field names, types and defaults are those the writers and the rest of the
// program rely on; integers are 32-bit signed, strings are byte strings.
// The record is a plain value: copy it freely. The LZW entry points are
// plain function pointers (no ownership).
struct TIOParamsVals {
    // Storage form.
    std::int32_t BitsPerSample = 8;
    std::int32_t SamplesPerPixel = 3;
    std::int32_t DpiX = 300;
    std::int32_t DpiY = 300;

    // TIFF.
    std::int32_t ImageIndex = 0;
    std::uint8_t TiffCompression = TiffCompressionSel::None;
    std::uint8_t TiffPhotometric = TiffPhotometricSel::Rgb;
    std::int32_t TiffXPos = 0; // whole inches; 0 means absent
    std::int32_t TiffYPos = 0;
    std::string TiffDocumentName;
    std::string TiffImageDescription;
    std::string TiffPageName;
    std::int32_t TiffPageNumber = 0;
    std::int32_t TiffPageCount = 0;
    std::int32_t TiffJpegQuality = 80;
    std::uint8_t TiffJpegPhotometric = TiffJpegPhotometricSel::YCbCr;

    // TIFF-LZW codec. The program installs both on every record before a
    // page is read or written, so a default record already carries them;
    // nullptr means "none" (the TIFF writer then falls back on
    // systemLzwEncoder(), and stores uncompressed without either).
    TIELzwEncoderProc LzwEncoder = &tiffLzwEncode;
    TIELzwDecoderProc LzwDecoder = &tiffLzwDecode;

    // JPEG data (PDF selector 4, PostScript selector 3, TIFF compression 7).
    std::int32_t JpegQuality = 80; // 1..100
    std::uint8_t JpegColorSpace = JpegColorSpaceSel::YCbCr;
    std::uint8_t JpegDctMethod = JpegDctMethodSel::IntSlow;
    bool JpegOptimalHuffman = false;
    std::int32_t JpegSmoothing = 0;
    bool JpegProgressive = false;
    std::vector<TIEJpegMarker> JpegMarkers;

    // EXIF values, written to TIFF when HasExif is set (set by the image
    // readers). Rationals are kept as doubles; 0 / empty means absent.
    bool HasExif = false;
    std::string ExifSoftware;
    // Main IFD.
    std::string ExifImageDescription;
    double ExifXResolution = 0;
    double ExifYResolution = 0;
    std::int32_t ExifOrientation = 0;
    std::string ExifMake;
    std::string ExifModel;
    std::string ExifDateTime;
    std::array<double, 2> ExifWhitePoint{};
    std::int32_t ExifYCbCrPositioning = 0;
    std::array<double, 6> ExifPrimaryChromaticities{};
    std::array<double, 3> ExifYCbCrCoefficients{};
    std::array<double, 6> ExifReferenceBlackWhite{};
    std::string ExifCopyright;
    // EXIF IFD.
    double ExifExposureTime = 0;
    double ExifFNumber = 0;
    std::int32_t ExifExposureProgram = 0;
    std::array<std::int32_t, 2> ExifISOSpeedRatings{};
    std::array<std::uint8_t, 4> ExifExifVersion{}; // e.g. '0','2','2','0'
    std::string ExifDateTimeOriginal;
    std::string ExifDateTimeDigitized;
    double ExifCompressedBitsPerPixel = 0;
    double ExifShutterSpeedValue = 0;
    double ExifApertureValue = 0;
    double ExifBrightnessValue = 0;
    double ExifExposureBiasValue = 0;
    double ExifMaxApertureValue = 0;
    double ExifSubjectDistance = 0;
    std::int32_t ExifMeteringMode = 0;
    std::int32_t ExifLightSource = 0;
    std::int32_t ExifFlash = 0;
    double ExifFocalLength = 0;
    std::string ExifSubsecTime;
    std::string ExifSubsecTimeOriginal;
    std::string ExifSubsecTimeDigitized;
    std::array<std::uint8_t, 4> ExifFlashPixVersion{}; // e.g. '0','1','0','0'
    std::int32_t ExifColorSpace = 0;
    std::int32_t ExifPixelXDimension = 0;
    std::int32_t ExifPixelYDimension = 0;
    std::string ExifRelatedSoundFile;
    double ExifFocalPlaneXResolution = 0;
    double ExifFocalPlaneYResolution = 0;
    std::int32_t ExifFocalPlaneResolutionUnit = 0;
    double ExifExposureIndex = 0;
    std::int32_t ExifSensingMethod = 0;
    std::int32_t ExifFileSource = 0;
    std::int32_t ExifSceneType = 0;
    std::string ExifUserCommentCode; // 8-byte character-code prefix ("ASCII\0\0\0")
    std::string ExifUserComment;
    // Maker-note block carried from the source file. The offsets of its
    // entries are relative to the block's start; the TIFF writer adds the
    // block's position in the new file.
    std::vector<std::uint8_t> ExifMakerNote;

    // Opaque blocks carried over from an imported file.
    std::vector<std::uint8_t> IptcRecords;
    std::vector<std::uint8_t> ImagingAnnotations;

    // PostScript.
    std::int32_t PsPaperWidth = 595; // points
    std::int32_t PsPaperHeight = 842;
    std::uint8_t PsCompression = PsCompressionSel::G4;
    std::string PsTitle = "No Title";

    // PDF.
    std::int32_t PdfPaperWidth = 595; // points
    std::int32_t PdfPaperHeight = 842;
    std::uint8_t PdfCompression = PdfCompressionSel::G4;
    std::string PdfTitle;
    std::string PdfAuthor;
    std::string PdfSubject;
    std::string PdfKeywords;
    std::string PdfCreator;
    std::string PdfProducer;

    // Smaller files; all off writes the standard forms.
    // Bilevel pages with PdfCompression 2 as lossless JBIG2 (Group 4 for a
    // page the JBIG2 stream cannot hold).
    bool PdfBilevelJbig2 = false;
    // A page whose pixels are all grey, with JPEG chosen, as one-component
    // JPEG in PDF and PostScript.
    bool GreyAsGrey = false;
    // Grey and colour pages with PdfCompression 4 as lossless Flate when
    // that is smaller than the JPEG data.
    bool PdfFlateWhenSmaller = false;
    // PDF/A-2b: XMP metadata, an sRGB output intent and a file identifier.
    bool PdfArchival = false;
    // The recognised text laid invisibly over each page; null writes no
    // text layer.
    std::shared_ptr<PageTextSource> PdfText;
};

} // namespace leafrun
