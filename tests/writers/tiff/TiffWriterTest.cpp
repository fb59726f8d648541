// The TIFF writer, checked with libtiff and tiffinfo as independent readers.

#include "writers/tiff/TiffWriter.h"

#include "TiffTestSupport.h"
#include "readers/TiffReader.h"
#include "readers/TiffRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <numeric>

using namespace leafrun;
using namespace leafrun::testing;

namespace {

// A bilevel page with a pattern that exercises every run length a little.
TIEBitmap bilevelPage(int w, int h, unsigned seed = 1) {
    // The page is fixed by its size and seed, so a failing case can be repeated and two pages of
    // one size differ when their seeds do.
    TIEBitmap p(w, h, TIEPixelFormat::ie1g);
    std::uint32_t s = seed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The unsigned 32-bit product wraps modulo 2^32, which is well defined and gives the
            // same sequence on each platform.
            s = s * 1103515245u + 12345u;
            // Two patterns are mixed: 7 by 5 pixel blocks, of which every third along a row is
            // ink, and single specks at about one pixel in 97. Pixels 0 to 6 of row 0 give (0 + 0)
            // % 3 == 0 and are black; pixels 7 to 13 give 1 and stay white unless a speck falls
            // there. The specks use the high bits of the state because the low bits of such a
            // generator repeat after a short period.
            const bool ink = ((x / 7 + y / 5) % 3 == 0) || ((s >> 16) % 97 == 0);
            p.setPixelRgb(x, y, ink ? 0 : 0xFFFFFF);
        }
    return p;
}

// A colour page with thousands of colours.
TIEBitmap colourPage(int w, int h) {
    TIEBitmap p(w, h, TIEPixelFormat::ie24RGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Three bytes a pixel, blue first and red last. Rows are reached through scanline()
            // and not by one running pointer because a row may be padded at its end.
            std::uint8_t* q = p.scanline(y) + 3 * x;
            q[0] = std::uint8_t(x * 3 + y);
            q[1] = std::uint8_t(y * 5);
            // The product term makes the colours vary across both directions, so the page has far
            // more than 256 of them and cannot be held exactly in a palette.
            q[2] = std::uint8_t((x * y) >> 3);
        }
    return p;
}

// A colour page of exactly `n` colours.
TIEBitmap fewColourPage(int w, int h, int n) {
    TIEBitmap p(w, h, TIEPixelFormat::ie24RGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The factor 3 shifts the cycle on each row, so a page narrower than n can still reach
            // every value. With w = 130 and n = 200, row 0 covers 0 to 129 and row 24 covers 72 to
            // 199 before it wraps.
            const int c = (x + 3 * y) % n;
            std::uint8_t* q = p.scanline(y) + 3 * x;
            // 37 is odd, so c * 37 modulo 256 differs for every c below 256. This byte alone keeps
            // the n colours distinct, which holds for n up to 256.
            q[0] = std::uint8_t(c * 37);
            q[1] = std::uint8_t(255 - c * 11);
            q[2] = std::uint8_t(c * 3 + 1);
        }
    return p;
}

// A 24-bit page whose pixels are all grey.
TIEBitmap greyValuedPage(int w, int h) {
    TIEBitmap p(w, h, TIEPixelFormat::ie24RGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* q = p.scanline(y) + 3 * x;
            // The three bytes are equal, so the pixel is grey although the format is colour. The
            // largest page used here, 120 by 50, reaches 119 + 98 = 217 and does not wrap.
            q[0] = q[1] = q[2] = std::uint8_t(x + 2 * y);
        }
    return p;
}

TIEBitmap grey8Page(int w, int h) {
    TIEBitmap p(w, h, TIEPixelFormat::ie8g);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.scanline(y)[x] = std::uint8_t(x * 7 + y);
    return p;
}

TIEBitmap grey16Page(int w, int h) {
    TIEBitmap p(w, h, TIEPixelFormat::ie16g);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The value wraps modulo 65536 and fills both bytes of the sample, so a writer that
            // kept just the high byte would be caught.
            const std::uint16_t v = std::uint16_t(x * 977 + y * 131);
            // Copied with memcpy because a scanline is a byte pointer; the sample lands in the
            // machine's own byte order.
            std::memcpy(p.scanline(y) + 2 * x, &v, 2);
        }
    return p;
}

TIEBitmap rgb48Page(int w, int h) {
    TIEBitmap p(w, h, TIEPixelFormat::ie48RGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Each of the three samples follows its own formula, so swapped channels or lost low
            // bytes show up in a comparison.
            const std::uint16_t v[3] = {std::uint16_t(x * 1001), std::uint16_t(y * 313 + 7),
                                        std::uint16_t((x ^ y) * 257)};
            std::memcpy(p.scanline(y) + 6 * x, v, 6);
        }
    return p;
}

// A 16-colour page as an indexed file gives it: its palette expanded.
TIEBitmap palette8Page(int w, int h) {
    TIEBitmap indices(w, h, TIEPixelFormat::ie8g);
    std::vector<PaletteEntry> pal;
    // Sixteen entries whose first bytes are 0, 16, up to 240 are all different, so the expanded
    // page has exactly 16 colours and fits a palette of four bits.
    for (int i = 0; i < 16; ++i)
        pal.push_back({std::uint8_t(i * 16), std::uint8_t(255 - i * 9), std::uint8_t(i * i)});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            indices.scanline(y)[x] = std::uint8_t((x + y) % 16);
    // The page handed to the writer holds colours and no indices, so the writer has to find the
    // palette again by itself.
    return expandPalette(indices, pal);
}

// Fills in just the three fields that ask for a stored form; the rest keep their defaults. These
// fields are a request, and the writer may change them to tell what it really wrote.
TIOParamsVals record(int bits, int samples, std::uint8_t compression) {
    TIOParamsVals p;
    p.BitsPerSample = bits;
    p.SamplesPerPixel = samples;
    p.TiffCompression = compression;
    return p;
}

// Writes the page as the sole page of a new file and returns the file's bytes. The params are
// taken by reference because the writer puts the form it chose back into them, and callers check
// that afterwards.
std::vector<std::uint8_t> writeOne(const TIEBitmap& page, TIOParamsVals& params) {
    MemoryTiffStream s;
    WriterProgress progress;
    // The second argument says whether to append, and the result is the number of pages now in the
    // file. EXPECT is used because ASSERT cannot stand in a function that returns a value.
    EXPECT_EQ(WriteTiffPage(s, false, page, progress, params), 1);
    EXPECT_FALSE(progress.aborting);
    return s.bytes();
}

// Works on its own copy, so a caller can compare a list with its sorted form.
std::vector<std::uint16_t> sorted(std::vector<std::uint16_t> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// ---------------------------------------------------------------------------
// Round trips: every form the writer produces, read back by libtiff.

struct RoundTrip {
    // Becomes part of the gtest name, so it must be unique in the table and made of letters,
    // digits or underscores.
    const char* name;
    // A function and not a bitmap, so each page is built when its case runs and not during static
    // initialisation.
    TIEBitmap (*make)();
    // The form asked for, which can differ from the form expected in the file.
    int bits, samples;
    std::uint8_t compression;
    // What the file must hold.
    std::uint16_t fileBits, fileSamples, filePhotometric, fileCompression, filePredictor;
};
// Rows print as their names, not as bytes.
void PrintTo(const RoundTrip& row, std::ostream* os) {
    *os << row.name;
}

// 301 pixels are 37 full bytes and 5 bits, so the last byte of each row is partly padding.
TIEBitmap bilevel300() {
    return bilevelPage(301, 97);
}
TIEBitmap colour() {
    return colourPage(203, 61);
}
// 200 colours are few enough for an exact 8-bit palette, so the case can demand identical pixels.
TIEBitmap fewColours() {
    return fewColourPage(130, 40, 200);
}
TIEBitmap greyValued() {
    return greyValuedPage(120, 50);
}
TIEBitmap grey8() {
    return grey8Page(99, 33);
}
TIEBitmap grey16() {
    return grey16Page(77, 21);
}
TIEBitmap rgb48() {
    return rgb48Page(65, 19);
}
TIEBitmap palette8() {
    return palette8Page(70, 30);
}

// Each row gives the request (bits, samples, compression selector) and then what the file must
// hold. Selectors are the record's own numbers: selector 4 gives compression 4, but 8 gives 32773.
// The CCITT rows expect photometric 0, the other bilevel rows stored as one bit expect 1.
// Predictor 2 is expected just for LZW with three 8-bit samples. A 16-bit page keeps its depth
// even when 8 bits are asked for, as Grey16Lzw and Rgb48 show, and CCITT on a colour page falls
// back to no compression.
const RoundTrip kRoundTrips[] = {
    {"BilevelNone", bilevel300, 1, 1, 0, 1, 1, 1, 1, 1},
    {"BilevelHuffman", bilevel300, 1, 1, 1, 1, 1, 0, 2, 1},
    {"BilevelG3OneD", bilevel300, 1, 1, 2, 1, 1, 0, 3, 1},
    {"BilevelG3TwoD", bilevel300, 1, 1, 3, 1, 1, 0, 3, 1},
    {"BilevelG4", bilevel300, 1, 1, 4, 1, 1, 0, 4, 1},
    {"BilevelLzw", bilevel300, 1, 1, 5, 1, 1, 1, 5, 1},
    {"BilevelPackBits", bilevel300, 1, 1, 8, 1, 1, 1, 32773, 1},
    {"BilevelAsColour", bilevel300, 8, 3, 0, 8, 3, 2, 1, 1},
    {"ColourNone", colour, 8, 3, 0, 8, 3, 2, 1, 1},
    {"ColourLzwPredictor", colour, 8, 3, 5, 8, 3, 2, 5, 2},
    {"ColourPackBits", colour, 8, 3, 8, 8, 3, 2, 32773, 1},
    {"ColourG4FallsBack", colour, 8, 3, 4, 8, 3, 2, 1, 1},
    {"FewColoursPalette", fewColours, 8, 1, 5, 8, 1, 3, 5, 1},
    {"FewColoursPalettePackBits", fewColours, 8, 1, 8, 8, 1, 3, 32773, 1},
    {"GreyValuedColourPage", greyValued, 8, 1, 0, 8, 1, 1, 1, 1},
    {"GreyValuedColourPageLzw", greyValued, 8, 1, 5, 8, 1, 1, 5, 1},
    {"Grey8", grey8, 8, 1, 0, 8, 1, 1, 1, 1},
    {"Grey8Lzw", grey8, 8, 1, 5, 8, 1, 1, 5, 1},
    {"Grey8AsColour", grey8, 8, 3, 5, 8, 3, 2, 5, 2},
    {"Grey16", grey16, 16, 1, 0, 16, 1, 1, 1, 1},
    {"Grey16Lzw", grey16, 8, 1, 5, 16, 1, 1, 5, 1},
    {"Rgb48", rgb48, 8, 3, 0, 16, 3, 2, 1, 1},
    {"Rgb48Lzw", rgb48, 16, 3, 5, 16, 3, 2, 5, 1},
    {"Palette8AsPalette", palette8, 8, 1, 0, 8, 1, 3, 1, 1},
    {"Palette8FourBits", palette8, 4, 1, 0, 4, 1, 3, 1, 1},
    {"Palette8AsColour", palette8, 8, 3, 5, 8, 3, 2, 5, 2},
};

class TiffWriterRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(TiffWriterRoundTrip, LibtiffReadsTheSamePixels) {
    // The same file goes through three readers: tiffinfo for its structure, libtiff for tags and
    // pixels, and then the project's reader, so an error shared by our writer and reader still
    // shows.
    quietLibtiff();
    const RoundTrip& c = GetParam();
    const TIEBitmap page = c.make();
    // Kept in a variable because the call below changes it and the test then compares it with the
    // file.
    TIOParamsVals params = record(c.bits, c.samples, c.compression);
    TempDir dir;
    const std::string path = dir.file("page.tif");
    writeBytes(path, writeOne(page, params));
    expectTiffinfoClean(path);

    const LibtiffPage got = libtiffRead(path, 0);
    EXPECT_EQ(got.width, std::uint32_t(page.width()));
    EXPECT_EQ(got.height, std::uint32_t(page.height()));
    EXPECT_EQ(got.bits, c.fileBits);
    EXPECT_EQ(got.samples, c.fileSamples);
    EXPECT_EQ(got.photometric, c.filePhotometric);
    EXPECT_EQ(got.compression, c.fileCompression);
    EXPECT_EQ(got.predictor, c.filePredictor);
    // The record tells the form written.
    EXPECT_EQ(params.BitsPerSample, c.fileBits);
    EXPECT_EQ(params.SamplesPerPixel, c.fileSamples);

    // The packed RGB values used in the other branch have eight bits a channel and would hide an
    // error in the low byte, so 16-bit files are compared as raw rows.
    if (c.fileBits == 16) {
        // 16-bit samples exactly, as libtiff decodes them.
        TIFF* t = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(t, nullptr);
        std::vector<std::uint8_t> line(std::size_t(TIFFScanlineSize(t)));
        // Checked before the memcmp, which reads line.size() bytes from the page's row as well.
        ASSERT_EQ(line.size(), page.usedRowBytes());
        // The rows are read in ascending order because libtiff decodes a compressed strip from its
        // start.
        for (int y = 0; y < page.height(); ++y) {
            ASSERT_EQ(TIFFReadScanline(t, line.data(), std::uint32_t(y), 0), 1);
            // libtiff hands out samples in the machine's byte order, the order in which the pages
            // were filled. For the 48-bit page this also requires its samples to lie in the file's
            // red, green, blue order.
            ASSERT_EQ(std::memcmp(line.data(), page.scanline(y), line.size()), 0) << "row " << y;
        }
        TIFFClose(t);
    } else {
        // This compares colours and not stored values, so palette, inverted bilevel and predictor
        // forms all have to come back to the source pixels.
        EXPECT_EQ(got.rgb, pageRgb(page));
    }

    // Our own reader agrees; 16-bit files at their full sample depth.
    const TIEBitmap back = readTiffPage(path, 0);
    if (c.fileBits == 16) {
        EXPECT_TRUE(back == page) << "16-bit samples differ after our own read";
    } else {
        std::vector<std::uint32_t> rgb;
        for (int y = 0; y < back.height(); ++y)
            for (int x = 0; x < back.width(); ++x)
                rgb.push_back(back.pixelRgb(x, y));
        EXPECT_EQ(rgb, pageRgb(page));
    }
}

// The lambda turns the row's name into the case name, for example
// Forms/TiffWriterRoundTrip.LibtiffReadsTheSamePixels/BilevelG4, so one form can be run by a
// filter.
INSTANTIATE_TEST_SUITE_P(Forms, TiffWriterRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& row) { return std::string(row.param.name); });

// ---------------------------------------------------------------------------
// Entry lists.

TEST(TiffWriter, UncompressedBilevelPageHasTheBaselineEntriesInOrder) {
    const TIEBitmap page = bilevelPage(200, 100);
    TIOParamsVals params = record(1, 1, 0);
    const auto bytes = writeOne(page, params);
    const auto ifds = rawIfds(bytes);
    ASSERT_EQ(ifds.size(), 1u);
    // The whole list is compared, so a tag that is added, dropped or misplaced fails here. A
    // change to the entries the writer produces has to be made in this list too.
    EXPECT_EQ(tagsOf(ifds[0]), (std::vector<std::uint16_t>{254, 256, 257, 258, 259, 262, 273, 277,
                                                           278, 279, 282, 283, 292, 296, 297}));
    EXPECT_EQ(ifds[0].find(262)->value, 1u);
    EXPECT_EQ(ifds[0].find(273)->count, 1u); // one strip
    // TIFF requires an IFD to begin on a word boundary, so the writer must pad after data of odd
    // length.
    EXPECT_EQ(ifds[0].offset % 2, 0u);
    EXPECT_EQ(bytes[0], 'I');
    EXPECT_EQ(bytes[1], 'I');
    // "II" announces little-endian data, and 42 has to be read in that order.
    EXPECT_EQ(le16(bytes, 2), 42);
}

TEST(TiffWriter, Group4PageHasFaxEntriesPhotometricZeroAndInvertedBits) {
    quietLibtiff();
    // 203 is not a multiple of 8, so the padding bits at the row ends are part of the test.
    const TIEBitmap page = bilevelPage(203, 57);
    TIOParamsVals params = record(1, 1, TiffCompressionSel::G4);
    TempDir dir;
    const std::string path = dir.file("g4.tif");
    writeBytes(path, writeOne(page, params));
    const auto ifds = rawIfds(readBytes(path));
    ASSERT_EQ(ifds.size(), 1u);
    EXPECT_EQ(tagsOf(ifds[0]),
              (std::vector<std::uint16_t>{254, 256, 257, 258, 259, 262, 266, 273, 277, 278, 279,
                                          282, 283, 284, 292, 293, 296, 297, 327}));
    // Photometric 0 means that a zero bit is white, and it has to go together with the inverted
    // bits checked below. If just one of the two changed, the page would appear as a negative.
    EXPECT_EQ(ifds[0].find(262)->value, 0u);
    EXPECT_EQ(ifds[0].find(259)->value, 4u);
    EXPECT_EQ(params.TiffPhotometric, TiffPhotometricSel::WhiteIsZero);

    // The decoded strip holds the inverse of the page's bits.
    TIFF* t = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(t, nullptr);
    // (203 + 7) / 8 gives 26 bytes, that is 25 full bytes and 3 bits.
    const std::size_t rowBytes = (203 + 7) / 8;
    std::vector<std::uint8_t> strip(rowBytes * 57);
    // The page is 26 * 57 = 1482 bytes, and asking for exactly that many from strip 0 also proves
    // that one strip holds the whole page.
    ASSERT_EQ(TIFFReadEncodedStrip(t, 0, strip.data(), tmsize_t(strip.size())),
              tmsize_t(strip.size()));
    TIFFClose(t);
    for (int y = 0; y < 57; ++y)
        for (int x = 0; x < 203; ++x) {
            // The leftmost pixel is the highest bit of a byte. For x = 10 this is byte 1 shifted
            // right by 5.
            const bool fileBit = (strip[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
            // A set bit must mean a black pixel. The bits are read straight from the decoded
            // strip, without libtiff applying the photometric value.
            ASSERT_EQ(fileBit, page.pixelRgb(x, y) == 0) << x << "," << y;
        }
}

TEST(TiffWriter, TagsAreProducedInOrderAndSortedOnlyInTheIfd) {
    // The out-of-line values lie in the data area in production order:
    // description, resolutions, ..., strips, ..., page name, ColorMap.
    TIOParamsVals params = record(8, 1, 0);
    params.TiffImageDescription = "A description of the page";
    params.TiffPageName = "Page name text";
    params.TiffDocumentName = "Document name";
    // 50 colours with 8 bits and one sample give a palette page, which is what brings in the
    // ColorMap entry, tag 320.
    const auto bytes = writeOne(fewColourPage(40, 10, 50), params);
    const auto ifd = rawIfds(bytes).at(0);
    const std::vector<std::uint16_t> tags = tagsOf(ifd);
    // TIFF wants the entries of an IFD in ascending order of tag, whatever the order in which
    // their values were written.
    EXPECT_EQ(tags, sorted(tags));
    // For a value too long for its entry the entry holds a file offset, so comparing these numbers
    // compares places in the file. The description has the smallest offset of the chain tested
    // here.
    EXPECT_LT(ifd.find(270)->value, ifd.find(282)->value);
    EXPECT_LT(ifd.find(282)->value, ifd.find(283)->value);
    EXPECT_LT(ifd.find(283)->value, ifd.find(269)->value);
    EXPECT_LT(ifd.find(269)->value, ifd.find(273)->value); // strip after the texts
    // The page has a single strip, so tag 273 holds the strip's own offset and not that of an
    // array.
    EXPECT_LT(ifd.find(273)->value, ifd.find(285)->value);
    EXPECT_LT(ifd.find(285)->value, ifd.find(320)->value);
    // 768 is 3 * 256: the map has its full length for 8-bit indices although the page uses 50
    // colours.
    EXPECT_EQ(ifd.find(320)->count, 768u);
    // The IFD comes after the values it points to, so every offset is known by the time the
    // entries are written.
    EXPECT_LT(ifd.find(320)->value, ifd.offset);
}

TEST(TiffWriter, ShortTextsAreHeldInTheEntry) {
    // An entry has four bytes for its value, so up to three characters and the closing zero fit.
    // These texts use two, three and four bytes.
    for (const std::string text : {"a", "ab", "abc"}) {
        TIOParamsVals params = record(1, 1, 0);
        params.TiffPageName = text;
        const auto bytes = writeOne(bilevelPage(16, 4), params);
        // Held in a variable because find() returns a pointer into it, which is used below.
        const auto ifds = rawIfds(bytes);
        const RawEntry* e = ifds.at(0).find(285);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->type, 2);
        // The count of an ASCII value includes its closing zero.
        EXPECT_EQ(e->count, text.size() + 1);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(e->bytes)), text);
    }
    TIOParamsVals params = record(1, 1, 0);
    params.TiffPageName = "abcd"; // five bytes with its zero: out of line
    const auto bytes = writeOne(bilevelPage(16, 4), params);
    const auto ifds = rawIfds(bytes);
    const RawEntry* e = ifds.at(0).find(285);
    ASSERT_NE(e, nullptr);
    // Here the entry's value is an offset into the file, unlike the shorter texts, which are read
    // from the entry itself.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes.at(e->value))), "abcd");
}

TEST(TiffWriter, PositionsPageNumberAndBlocks) {
    quietLibtiff();
    TIOParamsVals params = record(1, 1, 0);
    params.TiffXPos = 2;
    params.TiffYPos = 3;
    params.TiffPageNumber = 4;
    params.TiffPageCount = 9;
    // Five bytes is not a multiple of four on purpose: this block is stored as LONGs, so it has to
    // be padded to eight bytes.
    params.IptcRecords = {1, 2, 3, 4, 5};
    params.ImagingAnnotations = {9, 8, 7, 6, 5, 4};
    TempDir dir;
    const std::string path = dir.file("extras.tif");
    writeBytes(path, writeOne(bilevelPage(32, 8), params));
    expectTiffinfoClean(path);
    const auto bytes = readBytes(path);
    const auto ifd = rawIfds(bytes).at(0);
    EXPECT_EQ(ifd.find(33723)->type, 4);
    EXPECT_EQ(ifd.find(33723)->count, 2u); // 5 bytes -> 2 LONGs
    EXPECT_EQ(ifd.find(32932)->type, 1);
    // Stored as bytes, the other block needs no padding and keeps its exact length of 6.
    EXPECT_EQ(ifd.find(32932)->count, 6u);
    // Six bytes do not fit in the entry, so the value is an offset, and the byte 5 places on is
    // the block's last.
    EXPECT_EQ(bytes.at(ifd.find(32932)->value + 5), 4);
    const auto tags = tagsOf(ifd);
    // The page number tag is written for a plain page as well, so setting it in the record must
    // replace that entry and not add a second one.
    EXPECT_EQ(std::count(tags.begin(), tags.end(), 297), 1);

    TiffPageInfo info;
    readTiffPage(path, 0, &info);
    EXPECT_EQ(info.XPos, 2);
    EXPECT_EQ(info.YPos, 3);
    EXPECT_EQ(info.PageNumber, 4);
    EXPECT_EQ(info.PageCount, 9);
}

// ---------------------------------------------------------------------------
// The stored-form decisions.

TEST(TiffWriter, GreyDecisionAndOneColouredPixelMakesAPalette) {
    quietLibtiff();
    // The values x + 2 * y run from 0 to 63 + 30 = 93, so adding one colour still leaves the page
    // well within 256 palette entries.
    TIEBitmap page = greyValuedPage(64, 16);
    {
        TIOParamsVals params = record(8, 1, 0);
        const auto ifd = rawIfds(writeOne(page, params)).at(0);
        // The mask keeps the low 16 bits, which is where a single SHORT sits in a little-endian
        // entry.
        EXPECT_EQ(ifd.find(258)->value & 0xFFFF, 8u);
        EXPECT_EQ(ifd.find(277)->value & 0xFFFF, 1u);
        EXPECT_EQ(ifd.find(262)->value, 1u);
        // A grey page needs no ColorMap, so it must not carry one.
        EXPECT_EQ(ifd.find(320), nullptr);
        EXPECT_EQ(params.TiffPhotometric, TiffPhotometricSel::BlackIsZero);
    }
    // Row 5, pixel 7, third byte, which is red. The pixel was grey 7 + 2 * 5 = 17 and now has red
    // 200 with green and blue still 17. One such pixel is enough to rule out the grey form, so the
    // same request now gives a palette.
    page.scanline(5)[3 * 7 + 2] = 200; // one reddish pixel
    TIOParamsVals params = record(8, 1, 0);
    TempDir dir;
    const std::string path = dir.file("palette.tif");
    writeBytes(path, writeOne(page, params));
    const auto ifd = rawIfds(readBytes(path)).at(0);
    EXPECT_EQ(ifd.find(262)->value, 3u);
    ASSERT_NE(ifd.find(320), nullptr);
    EXPECT_EQ(ifd.find(320)->count, 768u);
    EXPECT_EQ(params.TiffPhotometric, TiffPhotometricSel::Palette);
    EXPECT_EQ(libtiffRead(path, 0).rgb, pageRgb(page)); // 65 colours: exact palette
}

TEST(TiffWriter, CcittOnAGreyPageIsWrittenUncompressed) {
    TIOParamsVals params = record(8, 1, TiffCompressionSel::G4);
    // CCITT coding exists just for one-bit pixels, so an 8-bit grey page cannot use it. The writer
    // falls back without failing, as the page count checked in writeOne shows.
    const auto ifd = rawIfds(writeOne(grey8Page(40, 10), params)).at(0);
    EXPECT_EQ(ifd.find(259)->value, 1u);
    // The fill order entry belongs to the fax forms and must disappear along with the compression.
    EXPECT_EQ(ifd.find(266), nullptr);
    // The caller learns of the fallback through the record, which no longer says G4.
    EXPECT_EQ(params.TiffCompression, TiffCompressionSel::None);
}

TEST(TiffWriter, ColourPageReducedToBilevelKeepsTwoColoursAsBlackAndWhite) {
    quietLibtiff();
    TIEBitmap page(50, 20, TIEPixelFormat::ie24RGB);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 50; ++x) {
            std::uint8_t* q = page.scanline(y) + 3 * x;
            // Neither colour is black or white, so the writer has to decide which of them becomes
            // which.
            const bool dark = (x + y) % 3 == 0;
            q[0] = dark ? 90 : 200; // dark blue-ish and light yellow-ish
            q[1] = dark ? 10 : 230;
            q[2] = dark ? 20 : 240;
        }
    TIOParamsVals params = record(1, 1, TiffCompressionSel::G4);
    TempDir dir;
    const std::string path = dir.file("two.tif");
    writeBytes(path, writeOne(page, params));
    const LibtiffPage got = libtiffRead(path, 0);
    EXPECT_EQ(got.bits, 1);
    // Each pixel has to match exactly, so the darker colour becomes solid black and the lighter
    // solid white, with no dithering. Pixel (1, 2) gives 3 % 3 == 0 and must be 0.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ(got.rgb[std::size_t(y * 50 + x)], (x + y) % 3 == 0 ? 0u : 0xFFFFFFu);
}

TEST(TiffWriter, ManyColoursAreQuantisedToAPalette) {
    quietLibtiff();
    // A smooth photo-like page: 19200 colours on a surface of the colour cube.
    TIEBitmap page(160, 120, TIEPixelFormat::ie24RGB);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            std::uint8_t* q = page.scanline(y) + 3 * x;
            // Red rises with x and green with y in steps of at least one, so no two pixels share a
            // colour and the palette cannot be exact. Blue reaches 255 at x + y = 159 + 119 = 278.
            q[2] = std::uint8_t(x * 255 / 159);
            q[1] = std::uint8_t(y * 255 / 119);
            q[0] = std::uint8_t((x + y) * 255 / 278);
        }
    TIOParamsVals params = record(8, 1, TiffCompressionSel::Lzw);
    TempDir dir;
    const std::string path = dir.file("quant.tif");
    writeBytes(path, writeOne(page, params));
    expectTiffinfoClean(path);
    const LibtiffPage got = libtiffRead(path, 0);
    EXPECT_EQ(got.photometric, 3);
    const auto want = pageRgb(page);
    // Sums the absolute difference of each of the three channels; the shift binds tighter than the
    // mask, so each term picks out one byte.
    double err = 0;
    for (std::size_t i = 0; i < want.size(); ++i)
        for (int s = 0; s < 24; s += 8)
            err += std::abs(int(want[i] >> s & 255) - int(got.rgb[i] >> s & 255));
    // The mean error per channel must stay below 4 of 255. A bound is used because 256 entries
    // cannot hold 19200 colours.
    EXPECT_LT(err / double(want.size() * 3), 4.0);
}

TEST(TiffWriter, LzwWithoutAnyEncoderIsWrittenUncompressed) {
    quietLibtiff();
    // systemLzwEncoder() returns a reference to a setting shared by the whole process, so the old
    // value is kept to be put back.
    TIELzwEncoderProc saved = systemLzwEncoder();
    systemLzwEncoder() = nullptr;
    TIOParamsVals params = record(8, 3, TiffCompressionSel::Lzw);
    // Both sources of an encoder have to be empty to reach the fallback: the system's and the
    // record's.
    params.LzwEncoder = nullptr;
    const TIEBitmap page = colourPage(30, 10);
    MemoryTiffStream s;
    WriterProgress progress;
    WriteTiffPage(s, false, page, progress, params);
    // Put back before any check runs, so a failure or exception below cannot leave later tests
    // without an encoder. The second half of this test relies on it too.
    systemLzwEncoder() = saved;
    const auto ifd = rawIfds(s.bytes()).at(0);
    EXPECT_EQ(ifd.find(259)->value, 1u);
    // The predictor goes with LZW, so the uncompressed fallback must not declare one; a reader
    // would otherwise undo differences that were never taken.
    EXPECT_EQ(ifd.find(317), nullptr);

    // The record's own encoder is not needed when the system has one.
    TIOParamsVals params2 = record(8, 3, TiffCompressionSel::Lzw);
    params2.LzwEncoder = nullptr;
    EXPECT_EQ(rawIfds(writeOne(page, params2)).at(0).find(259)->value, 5u);
}

TEST(TiffWriter, JpegCompressionIsOneStripLibtiffCanDecode) {
    quietLibtiff();
    // A grey page in 24 bits has three equal channels, so all three JPEG colour selectors can be
    // held to the same expected values.
    const TIEBitmap page = toBgr24(greyValuedPage(64, 48));
    for (const std::uint8_t jp : {TiffJpegPhotometricSel::YCbCr, TiffJpegPhotometricSel::Rgb,
                                  TiffJpegPhotometricSel::Grey}) {
        TIOParamsVals params = record(8, 3, TiffCompressionSel::Jpeg);
        params.TiffJpegPhotometric = jp;
        params.TiffJpegQuality = 95;
        TempDir dir;
        const std::string path = dir.file("jpeg.tif");
        writeBytes(path, writeOne(page, params));
        expectTiffinfoClean(path);
        const LibtiffPage got = libtiffRead(path, 0);
        EXPECT_EQ(got.compression, 7);
        EXPECT_EQ(got.strips, 1u);
        // The strip covers all 48 rows, so the whole page is one JPEG stream.
        EXPECT_EQ(got.rowsPerStrip, 48u);
        const auto want = pageRgb(page);
        ASSERT_EQ(got.rgb.size(), want.size());
        // JPEG loses detail, so a difference of up to 12 is allowed even at quality 95. The low
        // byte is enough because the source channels are equal.
        for (std::size_t i = 0; i < want.size(); ++i)
            ASSERT_NEAR(int(got.rgb[i] & 255), int(want[i] & 255), 12) << "selector " << int(jp);
        // Our reader decodes it too.
        const TIEBitmap back = readTiffPage(path, 0);
        ASSERT_EQ(back.width(), 64);
        // Samples every seventh row and fifth column, enough to notice a shifted or garbled page.
        for (int y = 0; y < 48; y += 7)
            for (int x = 0; x < 64; x += 5)
                ASSERT_NEAR(int(back.pixelRgb(x, y) & 255),
                            int(want[std::size_t(y * 64 + x)] & 255), 12);
    }
}

TEST(TiffWriter, CmykKindIsWrittenAsFourSamples) {
    quietLibtiff();
    const TIEBitmap page = colourPage(33, 17);
    TIOParamsVals params = record(8, 3, TiffCompressionSel::Lzw);
    // The photometric value asks for CMYK; the request for three samples is then overruled, and
    // the record says 4 afterwards.
    params.TiffPhotometric = TiffPhotometricSel::Cmyk;
    TempDir dir;
    const std::string path = dir.file("cmyk.tif");
    writeBytes(path, writeOne(page, params));
    expectTiffinfoClean(path);
    const LibtiffPage got = libtiffRead(path, 0);
    EXPECT_EQ(got.photometric, 5);
    EXPECT_EQ(got.samples, 4);
    // No predictor is used here, unlike LZW with three 8-bit samples.
    EXPECT_EQ(got.predictor, 1);
    // The comparison is exact, so the conversion to inks must lose nothing when it is turned back
    // into RGB.
    EXPECT_EQ(got.rgb, pageRgb(page));
    EXPECT_EQ(params.SamplesPerPixel, 4);
}

// ---------------------------------------------------------------------------
// Strips.

TEST(TiffWriter, LargeColourPageIsCutIntoStripsOfHalfToOneMebibyte) {
    quietLibtiff();
    TIEBitmap page(2550, 3300, TIEPixelFormat::ie24RGB);
    // 2550 * 3 is 7650 bytes, padded to 7652 in memory. The checks below depend on the two numbers
    // being different.
    ASSERT_EQ(page.rowLength(), 7652u);
    // Each row is filled with the low byte of its number, so a byte in the file tells which row it
    // came from, up to multiples of 256.
    for (int y = 0; y < 3300; ++y)
        std::memset(page.scanline(y), y & 255, 7650);
    TIOParamsVals params = record(8, 3, 0);
    TempDir dir;
    const std::string path = dir.file("big.tif");
    writeBytes(path, writeOne(page, params));
    const LibtiffPage got = libtiffRead(path, 0, false);
    // 68 rows a strip make 3300 / 68 = 48 full strips, and 3300 - 48 * 68 = 36 rows remain for a
    // 49th.
    EXPECT_EQ(got.rowsPerStrip, 68u);
    EXPECT_EQ(got.strips, 49u);
    const auto bytes = readBytes(path);
    const auto ifd = rawIfds(bytes).at(0);
    const RawEntry* counts = ifd.find(279);
    ASSERT_EQ(counts->count, 49u);
    // With 49 strips the entry points to an array of four-byte counts, and the last one is 48 * 4
    // bytes in. The count uses 7650 and not 7652, so the padding of the rows in memory must not
    // reach the file.
    EXPECT_EQ(le32(bytes, counts->value + 48 * 4), 36u * 7650u); // last strip: 36 rows
    EXPECT_EQ(le32(bytes, counts->value), 68u * 7650u);
    // The offsets array lies before the counts array.
    EXPECT_LT(ifd.find(273)->value, counts->value);
    // The last strip holds the last 36 rows.
    const std::uint32_t lastStrip = le32(bytes, ifd.find(273)->value + 48 * 4);
    // The last strip begins at row 48 * 68 = 3264, whose fill byte is 192. Its final byte belongs
    // to row 3299 and is 227.
    EXPECT_EQ(bytes.at(lastStrip), std::uint8_t(3264 & 255));
    EXPECT_EQ(bytes.at(lastStrip + 36 * 7650 - 1), std::uint8_t(3299 & 255));
}

TEST(TiffWriter, EveryStripIsAnIndependentCodeStream) {
    quietLibtiff();
    const TIEBitmap page = colourPage(700, 700); // 1.4 MiB: two strips and a remainder
    for (std::uint8_t compression : {TiffCompressionSel::Lzw, TiffCompressionSel::PackBits}) {
        TIOParamsVals params = record(8, 3, compression);
        TempDir dir;
        const std::string path = dir.file("strips.tif");
        writeBytes(path, writeOne(page, params));
        TIFF* t = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(t, nullptr);
        // With a single strip, the last would also be the first and the check below would prove
        // nothing.
        ASSERT_GT(TIFFNumberOfStrips(t), 1u);
        // Decoding the last strip alone works.
        std::vector<std::uint8_t> buf(std::size_t(TIFFStripSize(t)));
        // The last strip is the first thing decoded after opening, so it cannot lean on coder
        // state left by an earlier one. The result is just checked to be positive because this
        // strip may be shorter than the buffer.
        EXPECT_GT(
            TIFFReadEncodedStrip(t, TIFFNumberOfStrips(t) - 1, buf.data(), tmsize_t(buf.size())),
            0);
        TIFFClose(t);
        EXPECT_EQ(libtiffRead(path, 0).rgb, pageRgb(page));
    }
}

TEST(TiffWriter, BilevelA4Group4ManyStrips) {
    quietLibtiff();
    // Rows of 310 bytes make 310 * 3508 = 1087480 bytes before coding, more than one mebibyte.
    const TIEBitmap page = bilevelPage(2480, 3508, 7);
    TIOParamsVals params = record(1, 1, TiffCompressionSel::G4);
    TempDir dir;
    const std::string path = dir.file("a4.tif");
    writeBytes(path, writeOne(page, params));
    expectTiffinfoClean(path);
    // Group 4 codes each row against the one above, and in TIFF every strip starts again from an
    // imaginary white row. A writer that carried the reference row across a strip border would
    // spoil the rows after it, which this comparison of the whole page would show.
    EXPECT_EQ(libtiffRead(path, 0).rgb, pageRgb(page));
}

// ---------------------------------------------------------------------------
// Appending.

std::vector<std::uint8_t> twoPageFile(const TIEBitmap& a, const TIEBitmap& b) {
    // Builds the starting file for the append tests: a Group 4 page followed by an LZW colour
    // page. Page a must be bilevel to survive unchanged.
    MemoryTiffStream s;
    WriterProgress progress;
    TIOParamsVals p0 = record(1, 1, TiffCompressionSel::G4);
    EXPECT_EQ(WriteTiffPage(s, false, a, progress, p0), 1);
    TIOParamsVals p1 = record(8, 3, TiffCompressionSel::Lzw);
    // The index is the place the page is to take in the chain, counted from 0, so 1 puts it after
    // the first page.
    p1.ImageIndex = 1;
    EXPECT_EQ(WriteTiffPage(s, true, b, progress, p1), 2);
    EXPECT_FALSE(progress.aborting);
    return s.bytes();
}

TEST(TiffWriter, AppendingLastLinksFromTheLastIfdOnly) {
    quietLibtiff();
    const TIEBitmap a = bilevelPage(100, 40), b = colourPage(50, 30), c = grey8Page(20, 20);
    const auto before = twoPageFile(a, b);
    const auto oldIfds = rawIfds(before);
    ASSERT_EQ(oldIfds.size(), 2u);

    // The stream works on a copy, so the old bytes remain for the comparison below.
    MemoryTiffStream s(before);
    WriterProgress progress;
    TIOParamsVals p2 = record(8, 1, 0);
    p2.ImageIndex = 2;
    EXPECT_EQ(WriteTiffPage(s, true, c, progress, p2), 3);
    const auto& after = s.bytes();
    // Only the second IFD's "next" field changed in the old bytes.
    const std::size_t nextField = oldIfds[1].offset + 2 + 12 * oldIfds[1].entries.size();
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (i < nextField || i >= nextField + 4) {
            ASSERT_EQ(before[i], after[i]) << "byte " << i;
        }
    }
    const auto ifds = rawIfds(after);
    ASSERT_EQ(ifds.size(), 3u);
    // Zero ends the chain, so the new page must be the last.
    EXPECT_EQ(ifds[2].next, 0u);
    EXPECT_EQ(ifds[2].offset % 2, 0u);

    TempDir dir;
    const std::string path = dir.file("three.tif");
    writeBytes(path, after);
    expectTiffinfoClean(path);
    EXPECT_EQ(libtiffRead(path, 0).rgb, pageRgb(a));
    EXPECT_EQ(libtiffRead(path, 1).rgb, pageRgb(b));
    EXPECT_EQ(libtiffRead(path, 2).rgb, pageRgb(c));
}

TEST(TiffWriter, AppendingAtIndexZeroMakesTheFirstPage) {
    quietLibtiff();
    const TIEBitmap a = bilevelPage(100, 40), b = colourPage(50, 30), c = fewColourPage(30, 30, 9);
    const auto before = twoPageFile(a, b);
    // Bytes 4 to 7 of the header hold the offset of the first IFD, which is the link to change
    // when a page is put in front.
    const std::uint32_t oldFirst = le32(before, 4);
    MemoryTiffStream s(before);
    WriterProgress progress;
    TIOParamsVals p = record(8, 1, TiffCompressionSel::Lzw);
    p.ImageIndex = 0;
    EXPECT_EQ(WriteTiffPage(s, true, c, progress, p), 3);
    const auto ifds = rawIfds(s.bytes());
    ASSERT_EQ(ifds.size(), 3u);
    EXPECT_EQ(ifds[0].offset, le32(s.bytes(), 4));
    // The new IFD takes over the old head of the chain. The pages that were there need not be
    // moved.
    EXPECT_EQ(ifds[0].next, oldFirst);

    TempDir dir;
    const std::string path = dir.file("first.tif");
    writeBytes(path, s.bytes());
    expectTiffinfoClean(path);
    EXPECT_EQ(libtiffPageCount(path), 3);
    // The new page lies last in the file but is read first, because readers follow the links and
    // not the positions.
    EXPECT_EQ(libtiffRead(path, 0).rgb, pageRgb(c));
    EXPECT_EQ(libtiffRead(path, 1).rgb, pageRgb(a));
    EXPECT_EQ(libtiffRead(path, 2).rgb, pageRgb(b));
}

TEST(TiffWriter, AppendingInTheMiddleAndBeyondTheEnd) {
    quietLibtiff();
    // One size and four seeds: the pages differ just in their specks, so the pixel comparison
    // tells them apart while everything else stays equal.
    const TIEBitmap a = bilevelPage(64, 8, 1), b = bilevelPage(64, 8, 2), c = bilevelPage(64, 8, 3),
                    d = bilevelPage(64, 8, 4);
    MemoryTiffStream s(twoPageFile(a, b));
    WriterProgress progress;
    TIOParamsVals p = record(1, 1, 0);
    p.ImageIndex = 1;
    EXPECT_EQ(WriteTiffPage(s, true, c, progress, p), 3);
    // An index past the end is no error; the page is added last. The chain is then a, c, b, d.
    p.ImageIndex = 99;
    EXPECT_EQ(WriteTiffPage(s, true, d, progress, p), 4);
    TempDir dir;
    const std::string path = dir.file("middle.tif");
    writeBytes(path, s.bytes());
    EXPECT_EQ(libtiffRead(path, 0).rgb, pageRgb(a));
    EXPECT_EQ(libtiffRead(path, 1).rgb, pageRgb(c));
    EXPECT_EQ(libtiffRead(path, 2).rgb, pageRgb(b));
    EXPECT_EQ(libtiffRead(path, 3).rgb, pageRgb(d));
}

TEST(TiffWriter, AppendingToSomethingElseWritesNothing) {
    // In the last case the header points to byte 8, where an IFD of zero entries has its next
    // offset at byte 10, and that is 8 again. Following the chain must notice this or it would run
    // for ever. In the case before it the first IFD is said to be at 65520 in a file of 8 bytes.
    const std::vector<std::vector<std::uint8_t>> notOurs = {
        {'M', 'M', 0, 42, 0, 0, 0, 8},                   // big-endian TIFF
        {'%', 'P', 'D', 'F', '-', '1', '.', '4'},        // not a TIFF
        {},                                              // empty
        {'I', 'I', 42, 0, 0xF0, 0xFF, 0, 0},             // first IFD past the end
        {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 8, 0, 0, 0}, // IFD whose next is itself
    };
    for (const auto& bytes : notOurs) {
        MemoryTiffStream s(bytes);
        WriterProgress progress;
        TIOParamsVals p = record(1, 1, 0);
        EXPECT_EQ(WriteTiffPage(s, true, bilevelPage(8, 8), progress, p), 0);
        EXPECT_TRUE(progress.aborting);
        // The file must be checked before the first write, so that a refused append leaves it byte
        // for byte as it was.
        EXPECT_EQ(s.bytes(), bytes);
    }
}

// A stream that stores at most `limit` bytes in all.
class FullDisk final : public TiffStream {
public:
    // The limit counts from the start of the stream and includes the bytes it begins with.
    FullDisk(std::vector<std::uint8_t> bytes, std::size_t limit)
        : m_inner(std::move(bytes)), m_limit(limit) {}
    std::size_t write(const void* data, std::size_t size) override {
        // The room depends on the position and not on a running total, so overwriting bytes below
        // the limit still works. At or past the limit it is 0, which also keeps the unsigned
        // subtraction from wrapping. With limit 1000 and position 900, a write of 300 stores 100
        // and returns 100.
        const std::size_t room =
            m_inner.position() >= m_limit ? 0 : m_limit - std::size_t(m_inner.position());
        return m_inner.write(data, std::min(size, room));
    }
    std::uint64_t position() const override { return m_inner.position(); }
    bool seek(std::uint64_t pos) override { return m_inner.seek(pos); }
    std::size_t read(void* data, std::size_t size) override { return m_inner.read(data, size); }
    std::uint64_t size() override { return m_inner.size(); }
    const std::vector<std::uint8_t>& bytes() const { return m_inner.bytes(); }

private:
    MemoryTiffStream m_inner;
    std::size_t m_limit;
};

TEST(TiffWriter, AShortWriteAbortsThePageAndLeavesTheChainValid) {
    quietLibtiff();
    const TIEBitmap a = bilevelPage(100, 40), b = colourPage(50, 30);
    const auto before = twoPageFile(a, b);
    for (std::uint8_t compression : {TiffCompressionSel::None, TiffCompressionSel::G4,
                                     TiffCompressionSel::Lzw, TiffCompressionSel::PackBits}) {
        // 300 bytes of room let the new page begin but not finish.
        FullDisk s(before, before.size() + 300);
        WriterProgress progress;
        TIOParamsVals p = record(8, 3, compression);
        p.ImageIndex = 2;
        // Group 4 packs a page tightly, so it gets a larger bilevel page to make sure that its
        // output runs past the 300 bytes.
        const TIEBitmap c =
            compression == TiffCompressionSel::G4 ? bilevelPage(900, 300) : colourPage(300, 100);
        // Group 4 needs one bit and one sample. The new record replaces the whole of p, so the
        // index has to be set again.
        if (compression == TiffCompressionSel::G4)
            p = record(1, 1, compression), p.ImageIndex = 2;
        // The result is the old page count, since the broken page is not part of the file.
        EXPECT_EQ(WriteTiffPage(s, true, c, progress, p), 2);
        EXPECT_TRUE(progress.aborting);
        TempDir dir;
        const std::string path = dir.file("short.tif");
        writeBytes(path, s.bytes());
        // The part written may stay at the end of the file, but no IFD leads to it. This requires
        // the link to be set last, after everything it leads to has been stored.
        expectTiffinfoClean(path);
        EXPECT_EQ(libtiffPageCount(path), 2);
        EXPECT_EQ(libtiffRead(path, 1).rgb, pageRgb(b));
    }
}

TEST(TiffWriter, ProgressPerRowAndAbortFromTheReceiver) {
    const TIEBitmap page = bilevelPage(64, 50);
    TIOParamsVals params = record(1, 1, 0);
    MemoryTiffStream s;
    WriterProgress progress;
    std::vector<int> seen;
    progress.onProgress = [&](int percent) {
        seen.push_back(percent);
        // Sets the flag during the tenth call, as a user pressing cancel in the middle of a page
        // would.
        if (seen.size() == 10)
            progress.aborting = true;
    };
    EXPECT_EQ(WriteTiffPage(s, false, page, progress, params), 0);
    // Exactly ten calls means that the writer looks at the flag before it goes on to the next row.
    ASSERT_EQ(seen.size(), 10u);
    EXPECT_EQ(seen[0], 0);
    EXPECT_EQ(seen[9], 18); // trunc(9 * (100 / 50))
    // The aborted new file has no IFD: its header is still blank.
    EXPECT_EQ(le32(s.bytes(), 4), 0u);

    WriterProgress all;
    seen.clear();
    all.onProgress = [&](int percent) { seen.push_back(percent); };
    TIOParamsVals params2 = record(1, 1, 0);
    MemoryTiffStream s2;
    EXPECT_EQ(WriteTiffPage(s2, false, page, all, params2), 1);
    ASSERT_EQ(seen.size(), 50u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // The percentage is reported with the number of rows before the current one, so the last call
    // says 49 * 2 = 98 and 100 is not reached.
    EXPECT_EQ(seen.back(), 98);
}

// ---------------------------------------------------------------------------
// EXIF.

TEST(TiffWriter, ExifValuesGoToTheMainAndExifIfds) {
    quietLibtiff();
    TIOParamsVals p = record(8, 3, TiffCompressionSel::Lzw);
    p.HasExif = true;
    p.ExifSoftware = "Leafrun";
    p.ExifMake = "Maker";
    p.ExifModel = "Model 7";
    // The fraction is there to show that the resolution is cut and not rounded: the file must hold
    // 300.
    p.ExifXResolution = 300.7;
    p.ExifYResolution = 150;
    p.ExifOrientation = 1;
    p.ExifExposureTime = 0.004;
    p.ExifFNumber = 2.8;
    p.ExifISOSpeedRatings = {200, 0};
    p.ExifExifVersion = {'0', '2', '2', '0'};
    p.ExifDateTimeOriginal = "2024:01:02 03:04:05";
    p.ExifExposureBiasValue = -0.5;
    p.ExifFlash = 16;
    p.ExifPixelXDimension = 40;
    // The length is given because a string built from the literal alone would stop at the first
    // zero and lose the padding of the eight-byte code.
    p.ExifUserCommentCode = std::string("ASCII\0\0\0", 8);
    p.ExifUserComment = "hello";
    // A maker note IFD of one ASCII entry of 10 bytes whose value sits 18
    // bytes into the block.
    std::vector<std::uint8_t> note = {1, 0, 0x01, 0x10, 2, 0, 10, 0, 0, 0, 18, 0, 0, 0, 0, 0, 0, 0};
    // The block before this text is 2 bytes of count, 12 of entry and 4 of next offset, 18 in all,
    // which is the value offset in the entry. The nine characters and the zero added below make up
    // its count of 10.
    for (char ch : std::string("note text"))
        note.push_back(std::uint8_t(ch));
    note.push_back(0);
    p.ExifMakerNote = note;
    const TIEBitmap page = colourPage(40, 20);
    TempDir dir;
    const std::string path = dir.file("exif.tif");
    writeBytes(path, writeOne(page, p));
    expectTiffinfoClean(path);
    const auto bytes = readBytes(path);
    const auto ifd = rawIfds(bytes).at(0);
    const std::vector<std::uint16_t> tags = tagsOf(ifd);
    EXPECT_EQ(tags, sorted(tags));
    ASSERT_NE(ifd.find(34665), nullptr);
    EXPECT_EQ(ifd.find(282)->value != 0, true);
    EXPECT_EQ(le32(bytes, ifd.find(282)->value), 300u); // truncated over 1
    // The EXIF block is an IFD as well and needs the same word boundary.
    EXPECT_EQ(ifd.find(34665)->value % 2, 0u);
    EXPECT_LT(ifd.find(34665)->value, ifd.find(273)->value); // before the strips

    // The maker note's inner offset now points at its text in the file.
    RawIfd exif;
    {
        // Parse the EXIF IFD by pointing a copy's header at it.
        std::vector<std::uint8_t> copy = bytes;
        // rawIfds starts from the offset in header bytes 4 to 7, so writing the EXIF IFD's place
        // there, low byte first, makes it parse that IFD as the first page.
        const std::uint32_t at = ifd.find(34665)->value;
        for (int k = 0; k < 4; ++k)
            copy[std::size_t(4 + k)] = std::uint8_t(at >> (8 * k));
        exif = rawIfds(copy).at(0);
    }
    const RawEntry* mk = exif.find(37500);
    ASSERT_NE(mk, nullptr);
    // The note's only entry starts after the two-byte count, and its value field is 8 bytes
    // further on, hence 10.
    const std::uint32_t inner = le32(bytes, mk->value + 10);
    // The record gave 18, counted from the start of the note. In the file the offset must count
    // from the file's start, so the writer has to add the note's own position.
    EXPECT_EQ(inner, mk->value + 18);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes.at(inner))), "note text");

    // libtiff and our reader find the values.
    TiffPageInfo info;
    const TIEBitmap back = readTiffPage(path, 0, &info);
    EXPECT_TRUE(info.HasExif);
    EXPECT_EQ(info.Exif.Make, "Maker");
    EXPECT_EQ(info.Exif.Model, "Model 7");
    EXPECT_EQ(info.Exif.Software, "Leafrun");
    // Compared with a tolerance because EXIF stores such values as fractions of two integers.
    EXPECT_NEAR(info.Exif.ExposureTime, 0.004, 1e-6);
    EXPECT_NEAR(info.Exif.FNumber, 2.8, 1e-6);
    EXPECT_NEAR(info.Exif.ExposureBiasValue, -0.5, 1e-6);
    EXPECT_EQ(info.Exif.ISOSpeedRatings[0], 200);
    EXPECT_EQ(info.Exif.ExifVersion, "0220");
    EXPECT_EQ(info.Exif.DateTimeOriginal, "2024:01:02 03:04:05");
    EXPECT_EQ(info.Exif.Flash, 16);
    // The reader returns the comment with its eight-byte code in front: 8 + 5 = 13 bytes. The
    // explicit length keeps the zeros.
    EXPECT_EQ(info.Exif.UserComment, std::string("ASCII\0\0\0hello", 13));
    EXPECT_EQ(info.DpiX, 300);
    EXPECT_TRUE(back == page);

    // And the record filled from it writes the same values again.
    TIOParamsVals again = record(8, 3, 0);
    applyTiffInfo(info, again);
    EXPECT_TRUE(again.HasExif);
    EXPECT_EQ(again.ExifMake, "Maker");
    // Filling the record separates the code from the text again, so the record gets back just the
    // text that was first set.
    EXPECT_EQ(again.ExifUserComment, "hello");
}

// ---------------------------------------------------------------------------
// The document saves.

class VectorPages final : public DocumentPages {
public:
    // Parallel lists: pages[i] is written with records[i], so both must have the same length. The
    // accessors use at(), which throws if they do not.
    std::vector<TIEBitmap> pages;
    std::vector<TIOParamsVals> records;
    int count() const override { return int(pages.size()); }
    const TIEBitmap& page(int i) override { return pages.at(std::size_t(i)); }
    // Returns a reference, so what the save writes into a record can be seen in the list
    // afterwards.
    TIOParamsVals& params(int i) override { return records.at(std::size_t(i)); }
};

TEST(TiffWriter, WholeDocumentSaveWritesEveryPageInOrder) {
    quietLibtiff();
    VectorPages doc;
    doc.pages = {bilevelPage(120, 50), colourPage(80, 40), grey8Page(30, 30)};
    doc.records = {record(1, 1, TiffCompressionSel::G4), record(8, 3, TiffCompressionSel::Lzw),
                   record(8, 1, TiffCompressionSel::Lzw)};
    TempDir dir;
    const std::string path = dir.file("doc.tif");
    // Old content that is no TIFF, to show that the save starts the file afresh and does not
    // append.
    writeBytes(path, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}); // replaced
    WriterProgress progress;
    std::vector<int> seen;
    progress.onProgress = [&](int percent) { seen.push_back(percent); };
    EXPECT_TRUE(SaveTiffDocument(doc, path, progress));
    // One report for each page and none for each row: 0, 100 / 3 and 200 / 3, cut to whole
    // numbers.
    EXPECT_EQ(seen, (std::vector<int>{0, 33, 66}));
    expectTiffinfoClean(path);
    ASSERT_EQ(libtiffPageCount(path), 3);
    for (int i = 0; i < 3; ++i) {
        // The save numbers the records itself; the test left the index unset.
        EXPECT_EQ(doc.records[std::size_t(i)].ImageIndex, i);
        EXPECT_EQ(libtiffRead(path, i).rgb, pageRgb(doc.pages[std::size_t(i)])) << "page " << i;
    }
    EXPECT_EQ(tiffPageCount(path), 3);
}

TEST(TiffWriter, WholeDocumentSaveStopsAfterTheAbortedPage) {
    quietLibtiff();
    VectorPages doc;
    for (unsigned i = 0; i < 5; ++i) {
        doc.pages.push_back(bilevelPage(64, 16, i + 1));
        doc.records.push_back(record(1, 1, TiffCompressionSel::G4));
    }
    TempDir dir;
    const std::string path = dir.file("stopped.tif");
    WriterProgress progress;
    progress.onProgress = [&](int percent) {
        // Five pages report 0, 20, 40 and so on, so the flag is set at the second page.
        if (percent >= 20)
            progress.aborting = true;
    };
    EXPECT_FALSE(SaveTiffDocument(doc, path, progress));
    // A save that did not finish leaves no file behind.
    EXPECT_FALSE(std::filesystem::exists(path));

    // Written page by page, the stream keeps the pages before the abort.
    MemoryTiffStream stream;
    WriterProgress pageProgress;
    // Carries the end of the chain from one call to the next and counts the pages, so the same
    // object has to be passed for every page of the stream.
    TiffChainEnd end;
    for (int i = 0; i < 5 && !pageProgress.aborting; ++i) {
        WriteTiffPage(stream, end, doc.pages[std::size_t(i)], pageProgress,
                      doc.records[std::size_t(i)]);
        // Set after the second page is complete, so the loop ends with two whole pages and not
        // with a broken one.
        pageProgress.aborting = i == 1;
    }
    EXPECT_EQ(end.Pages, 2);
    EXPECT_EQ(tiffPageCountFromMemory(stream.bytes().data(), stream.bytes().size(), "stream"), 2);

    WriterProgress bad;
    EXPECT_FALSE(SaveTiffDocument(doc, dir.file("no/such/folder/x.tif"), bad));
    // A file that cannot be created is reported in both ways, by the result and by the flag.
    EXPECT_TRUE(bad.aborting);
}

TEST(TiffWriter, SinglePageSaveReportsPerRow) {
    quietLibtiff();
    const TIEBitmap page = colourPage(40, 25);
    TIOParamsVals params = record(8, 3, TiffCompressionSel::Lzw);
    TempDir dir;
    const std::string path = dir.file("single.tif");
    WriterProgress progress;
    int calls = 0;
    progress.onProgress = [&](int) { ++calls; };
    EXPECT_TRUE(SaveTiffPage(page, params, path, progress));
    // A single page reports once for each of its 25 rows, whereas the save of a whole document
    // reports once for each page.
    EXPECT_EQ(calls, 25);
    expectTiffinfoClean(path);
    EXPECT_EQ(libtiffRead(path, 0).rgb, pageRgb(page));
}

} // namespace
