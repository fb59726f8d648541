/*
 * Turns what the TIFF reader found about a page into the flat parameter record the rest of the
 * program uses. The record-filling overload of readTiffPage has the reader decode the page into a
 * bitmap and a TiffPageInfo, then passes that info to applyTiffInfo, which writes it into the
 * caller's record. Small helpers translate raw tag numbers into the record's selectors and pack
 * version strings into fixed bytes. Nothing is kept between calls, so the caller's record is the
 * only lasting state.
 */
#include "readers/TiffRecord.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace leafrun {

namespace {

// The tag alone does not settle the T.4 case: bit 0 of T4Options picks two-dimensional coding, so
// options 5 give G3TwoD and options 4 give G3OneD. Both JPEG tags, 6 and 7, share one selector,
// and a tag without a case of its own comes out as None.
std::uint8_t compressionSelector(int tag, int t4Options) {
    switch (tag) {
    case 2:
        return TiffCompressionSel::HuffmanRle;
    case 3:
        return (t4Options & 1) ? TiffCompressionSel::G3TwoD : TiffCompressionSel::G3OneD;
    case 4:
        return TiffCompressionSel::G4;
    case 5:
        return TiffCompressionSel::Lzw;
    case 6:
    case 7:
        return TiffCompressionSel::Jpeg;
    case 32773:
        return TiffCompressionSel::PackBits;
    default:
        return TiffCompressionSel::None;
    }
}

// Tag 2 has no case and reaches Rgb through the default, as does any other unlisted value, for
// example 4.
std::uint8_t photometricSelector(int tag) {
    switch (tag) {
    case 0:
        return TiffPhotometricSel::WhiteIsZero;
    case 1:
        return TiffPhotometricSel::BlackIsZero;
    case 3:
        return TiffPhotometricSel::Palette;
    case 5:
        return TiffPhotometricSel::Cmyk;
    case 6:
        return TiffPhotometricSel::YCbCr;
    case 8:
        return TiffPhotometricSel::CieLab;
    default:
        return TiffPhotometricSel::Rgb;
    }
}

// The array starts zeroed and at most four bytes are copied, so "0230" fills it exactly, a shorter
// or empty string leaves zeros at the end, and a longer one is cut. There is no terminator.
std::array<std::uint8_t, 4> versionBytes(const std::string& s) {
    std::array<std::uint8_t, 4> v{};
    std::memcpy(v.data(), s.data(), std::min<std::size_t>(v.size(), s.size()));
    return v;
}

} // namespace

void applyTiffInfo(const TiffPageInfo& info, TIOParamsVals& p) {
    p.DpiX = info.DpiX;
    p.DpiY = info.DpiY;
    p.BitsPerSample = info.BitsPerSample;
    p.SamplesPerPixel = info.SamplesPerPixel;
    p.TiffCompression = compressionSelector(info.Compression, info.T4Options);
    p.TiffPhotometric = photometricSelector(info.Photometric);
    p.TiffImageDescription = info.ImageDescription;
    p.TiffDocumentName = info.DocumentName;
    p.TiffPageName = info.PageName;
    p.TiffXPos = info.XPos;
    p.TiffYPos = info.YPos;
    p.TiffPageNumber = info.PageNumber;
    p.TiffPageCount = info.PageCount;
    p.HasExif = info.HasExif;
    // Without EXIF the Exif fields are not reset: a record reused from an earlier page still holds
    // that page's values, so test HasExif before using them.
    if (!info.HasExif)
        return;
    const TiffExifValues& e = info.Exif;
    p.ExifSoftware = e.Software;
    p.ExifImageDescription = e.ImageDescription;
    // Taken from the page's resolution, not from e.XResolution, so it matches the turned page. The
    // -1 that marks a missing resolution becomes 0 here, while DpiX keeps it.
    p.ExifXResolution = info.DpiX > 0 ? info.DpiX : 0;
    p.ExifYResolution = info.DpiY > 0 ? info.DpiY : 0;
    p.ExifOrientation = e.Orientation;
    p.ExifMake = e.Make;
    p.ExifModel = e.Model;
    p.ExifDateTime = e.DateTime;
    // std::copy takes its length from the source, so each destination array must hold at least as
    // many elements: 2 here, then 6, 3 and 6 below.
    std::copy(std::begin(e.WhitePoint), std::end(e.WhitePoint), p.ExifWhitePoint.begin());
    p.ExifYCbCrPositioning = e.YCbCrPositioning;
    std::copy(std::begin(e.PrimaryChromaticities), std::end(e.PrimaryChromaticities),
              p.ExifPrimaryChromaticities.begin());
    std::copy(std::begin(e.YCbCrCoefficients), std::end(e.YCbCrCoefficients),
              p.ExifYCbCrCoefficients.begin());
    std::copy(std::begin(e.ReferenceBlackWhite), std::end(e.ReferenceBlackWhite),
              p.ExifReferenceBlackWhite.begin());
    p.ExifCopyright = e.Copyright;
    p.ExifExposureTime = e.ExposureTime;
    p.ExifFNumber = e.FNumber;
    p.ExifExposureProgram = e.ExposureProgram;
    p.ExifISOSpeedRatings = {e.ISOSpeedRatings[0], e.ISOSpeedRatings[1]};
    p.ExifExifVersion = versionBytes(e.ExifVersion);
    p.ExifDateTimeOriginal = e.DateTimeOriginal;
    p.ExifDateTimeDigitized = e.DateTimeDigitized;
    p.ExifCompressedBitsPerPixel = e.CompressedBitsPerPixel;
    p.ExifShutterSpeedValue = e.ShutterSpeedValue;
    p.ExifApertureValue = e.ApertureValue;
    p.ExifBrightnessValue = e.BrightnessValue;
    p.ExifExposureBiasValue = e.ExposureBiasValue;
    p.ExifMaxApertureValue = e.MaxApertureValue;
    p.ExifSubjectDistance = e.SubjectDistance;
    p.ExifMeteringMode = e.MeteringMode;
    p.ExifLightSource = e.LightSource;
    p.ExifFlash = e.Flash;
    p.ExifFocalLength = e.FocalLength;
    p.ExifSubsecTime = e.SubsecTime;
    p.ExifSubsecTimeOriginal = e.SubsecTimeOriginal;
    p.ExifSubsecTimeDigitized = e.SubsecTimeDigitized;
    p.ExifFlashPixVersion = versionBytes(e.FlashPixVersion);
    p.ExifColorSpace = e.ColorSpace;
    p.ExifPixelXDimension = e.PixelXDimension;
    p.ExifPixelYDimension = e.PixelYDimension;
    p.ExifRelatedSoundFile = e.RelatedSoundFile;
    p.ExifFocalPlaneXResolution = e.FocalPlaneXResolution;
    p.ExifFocalPlaneYResolution = e.FocalPlaneYResolution;
    p.ExifFocalPlaneResolutionUnit = e.FocalPlaneResolutionUnit;
    p.ExifExposureIndex = e.ExposureIndex;
    p.ExifSensingMethod = e.SensingMethod;
    p.ExifFileSource = e.FileSource;
    p.ExifSceneType = e.SceneType;
    // The comment starts with its 8-byte character code.
    p.ExifUserCommentCode = e.UserComment.substr(0, std::min<std::size_t>(8, e.UserComment.size()));
    // A 13-byte value gives 8 bytes of code and 5 of text; one of 8 bytes or fewer goes wholly to
    // the code and leaves the text empty.
    p.ExifUserComment = e.UserComment.size() > 8 ? e.UserComment.substr(8) : std::string();
}

// ImageIndex is read before the record is filled and is 0-based. If the reader throws, neither the
// record nor pageCount has been touched.
TIEBitmap readTiffPage(const std::string& fileName, TIOParamsVals& params, int* pageCount) {
    TiffPageInfo info;
    TIEBitmap bitmap = readTiffPage(fileName, params.ImageIndex, &info);
    applyTiffInfo(info, params);
    if (pageCount)
        *pageCount = info.ImageCount;
    return bitmap;
}

} // namespace leafrun
