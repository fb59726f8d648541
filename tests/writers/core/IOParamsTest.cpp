// The output parameter record.

#include "writers/IOParams.h"

#include <gtest/gtest.h>

using namespace leafrun;

namespace {

// The record is built without arguments, so the values come from its own defaults. EXPECT lets one
// run report all the changed ones, and a deliberate change to a default checked here must be
// repeated in this list.
TEST(TIOParamsVals, DefaultsAreTheDocumentedOnes) {
    const TIOParamsVals r;
    EXPECT_EQ(r.BitsPerSample, 8);
    EXPECT_EQ(r.SamplesPerPixel, 3);
    EXPECT_EQ(r.DpiX, 300);
    EXPECT_EQ(r.TiffPhotometric, TiffPhotometricSel::Rgb);
    EXPECT_EQ(r.TiffJpegPhotometric, TiffJpegPhotometricSel::YCbCr);
    EXPECT_EQ(r.JpegQuality, 80);
    EXPECT_EQ(r.JpegColorSpace, JpegColorSpaceSel::YCbCr);
    EXPECT_EQ(r.PsCompression, PsCompressionSel::G4);
    EXPECT_EQ(r.PsTitle, "No Title");
    EXPECT_EQ(r.PdfCompression, PdfCompressionSel::G4);
    EXPECT_EQ(r.PdfPaperWidth, 595);
    EXPECT_EQ(r.PsPaperHeight, 842);
}

} // namespace
