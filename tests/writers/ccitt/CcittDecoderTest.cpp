// The CCITT decoder against libtiff: strips coded by our encoder and by
// libtiff's (Group 4, Group 3 with and without byte-aligned EOL codes, mixed
// one- and two-dimensional Group 3, modified Huffman) are decoded by both,
// and the rows must agree bit for bit with each other and with the page.
// Damaged streams must give an error that says what is wrong.

#include "writers/codecs/CcittDecoder.h"
#include "tests/writers/codecs/BilevelPages.h"

#include "tests/writers/codecs/MemTiff.h"
#include "writers/codecs/CcittEncoder.h"
#include "writers/codecs/OutStream.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

using leafrun::CcittDecodeOptions;
using leafrun::CcittDecodeResult;
using leafrun::CcittDecodeStatus;
using leafrun::CcittEncoder;
using leafrun::CcittScheme;
using leafrun::test::MemTiff;

namespace {

// Pages whose rows are packed without padding, as libtiff gives
// WhiteIsZero rows: the makers' pages repadded to 0.
using Page = leafrun::test::BilevelPage;

// The maker is called by its qualified name because this wrapper has the same name and parameters:
// an unqualified call here would find the wrapper itself and recurse without end. The same holds
// for the wrappers below. With the padding set to 0, the tests can compare whole rows byte for
// byte, without masking the last byte.
Page whitePage(std::uint32_t w, std::uint32_t h) {
    return leafrun::test::whitePage(w, h).repadded(0);
}
Page blackPage(std::uint32_t w, std::uint32_t h) {
    return leafrun::test::blackPage(w, h).repadded(0);
}
Page noisePage(std::uint32_t w, std::uint32_t h, unsigned percent, std::uint32_t seed) {
    return leafrun::test::noisePage(w, h, percent, seed).repadded(0);
}
Page halftonePage(std::uint32_t w, std::uint32_t h) {
    return leafrun::test::halftonePage(w, h).repadded(0);
}
Page textPage(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
    return leafrun::test::textPage(w, h, seed).repadded(0);
}
Page runLadderPage() {
    return leafrun::test::runLadderPage().repadded(0);
}

// --- Producing strips ------------------------------------------------------

// Who codes the strips and how.
enum class Coder {
    OursGroup4,
    OursGroup3TwoD,
    OursGroup3OneD,
    OursModifiedHuffman,
    LibtiffGroup4,
    LibtiffGroup3OneD,
    LibtiffGroup3OneDAligned, // T4Options fill bits: EOL codes end on a byte
    LibtiffGroup3TwoD,        // one-dimensional rows every few rows, tag bits
    LibtiffGroup3TwoDAligned,
    LibtiffModifiedHuffman,
};

// The names go into the names of the parameterized tests, so each must be distinct and made of
// letters and digits, as gtest rejects duplicates and other punctuation. They also label the
// traces of the round-trip test.
const char* coderName(Coder c) {
    switch (c) {
    case Coder::OursGroup4:
        return "OurG4";
    case Coder::OursGroup3TwoD:
        return "OurG3TwoD";
    case Coder::OursGroup3OneD:
        return "OurG3OneD";
    case Coder::OursModifiedHuffman:
        return "OurMH";
    case Coder::LibtiffGroup4:
        return "LibtiffG4";
    case Coder::LibtiffGroup3OneD:
        return "LibtiffG3OneD";
    case Coder::LibtiffGroup3OneDAligned:
        return "LibtiffG3OneDAlignedEol";
    case Coder::LibtiffGroup3TwoD:
        return "LibtiffG3TwoD";
    case Coder::LibtiffGroup3TwoDAligned:
        return "LibtiffG3TwoDAlignedEol";
    case Coder::LibtiffModifiedHuffman:
        return "LibtiffMH";
    }
    // Reached only by a value that is no enumerator. The switch has no default, so a compiler can
    // warn when a new coder is left out.
    return "?";
}

// Byte-aligned and unaligned Group 3 map to the same scheme. decodeOurs passes on only this
// scheme, so our decoder is not told about fill bits and has to get past them by itself.
CcittScheme schemeOf(Coder c) {
    switch (c) {
    case Coder::OursGroup4:
    case Coder::LibtiffGroup4:
        return CcittScheme::Group4;
    case Coder::OursGroup3TwoD:
    case Coder::LibtiffGroup3TwoD:
    case Coder::LibtiffGroup3TwoDAligned:
        return CcittScheme::Group3TwoD;
    case Coder::OursGroup3OneD:
    case Coder::LibtiffGroup3OneD:
    case Coder::LibtiffGroup3OneDAligned:
        return CcittScheme::Group3OneD;
    case Coder::OursModifiedHuffman:
    case Coder::LibtiffModifiedHuffman:
        return CcittScheme::ModifiedHuffman;
    }
    return CcittScheme::Group4;
}

// Both Group 3 schemes share one TIFF compression value; what tells them apart in the file is the
// T4Options field, which t4OptionsOf supplies.
std::uint16_t compressionOf(CcittScheme s) {
    switch (s) {
    case CcittScheme::Group4:
        return COMPRESSION_CCITTFAX4;
    case CcittScheme::Group3TwoD:
    case CcittScheme::Group3OneD:
        return COMPRESSION_CCITTFAX3;
    case CcittScheme::ModifiedHuffman:
        return COMPRESSION_CCITTRLE;
    }
    return COMPRESSION_NONE;
}

// The 2-D bit has to agree with schemeOf: libtiff takes from it whether a tag bit follows each
// EOL. A strip from our encoder marked wrongly would be misread by libtiff although its code is
// good.
std::uint32_t t4OptionsOf(Coder c) {
    switch (c) {
    case Coder::OursGroup3TwoD:
    case Coder::LibtiffGroup3TwoD:
        return GROUP3OPT_2DENCODING;
    case Coder::LibtiffGroup3TwoDAligned:
        return GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS;
    case Coder::LibtiffGroup3OneDAligned:
        return GROUP3OPT_FILLBITS;
    // Plain one-dimensional Group 3 needs no option bits. Group 4 and modified Huffman also come
    // out as 0, but setFields does not write the field for them.
    default:
        return 0;
    }
}

bool isOurs(Coder c) {
    return c == Coder::OursGroup4 || c == Coder::OursGroup3TwoD || c == Coder::OursGroup3OneD ||
           c == Coder::OursModifiedHuffman;
}

// The handlers are global to the process, so one call at the start of a test covers each TIFF it
// opens. Failures still show, since the helpers turn them into empty results or failed
// expectations.
void quietLibtiff() {
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
}

// Used both for the TIFF of a whole page and for the one-strip TIFF in libtiffDecode, so a strip
// is decoded under the same fields it was written with.
void setFields(TIFF* t, Coder c, std::uint32_t w, std::uint32_t h, std::uint32_t rowsPerStrip) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    // Must come before the Group 3 options below: libtiff knows that field only once the codec it
    // belongs to has been chosen.
    TIFFSetField(t, TIFFTAG_COMPRESSION, compressionOf(schemeOf(c)));
    // White is 0 and black is 1, the polarity of our decoder's rows without invert, so the two can
    // be compared directly.
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    // The first code bit is the top bit of a byte. Our encoder's strips are written raw, so this
    // field has to describe the order they already have.
    TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    if (compressionOf(schemeOf(c)) == COMPRESSION_CCITTFAX3)
        TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, t4OptionsOf(c));
}

// A TIFF of the page in strips of rowsPerStrip rows, coded by `c`.
std::vector<std::uint8_t> makeTiff(const Page& page, Coder c, std::uint32_t rowsPerStrip) {
    // Strips from our encoder are stored as they are, while libtiff's coders get pixels and do the
    // coding themselves. Either way the result is an ordinary TIFF, so the reading side needs no
    // second path.
    MemTiff mem;
    TIFF* t = mem.open("w");
    EXPECT_NE(t, nullptr);
    if (!t)
        return {};
    setFields(t, c, page.width, page.height, rowsPerStrip);
    for (std::uint32_t y = 0, s = 0; y < page.height; y += rowsPerStrip, ++s) {
        // The last strip takes what is left: 100 rows in strips of 7 give 14 full strips and one
        // of 100 - 98 = 2 rows.
        const std::uint32_t n = std::min(rowsPerStrip, page.height - y);
        if (isOurs(c)) {
            leafrun::MemoryStream code;
            // A new encoder for each strip, because strips are decoded independently: the first
            // row of a strip must not be coded against the last row of the strip before it.
            CcittEncoder enc(schemeOf(c), page.width, code);
            enc.encodeRows(page.row(y), static_cast<std::ptrdiff_t>(page.rowBytes()), n);
            // The code is complete only after finish(), so the bytes are taken after it.
            enc.finish();
            EXPECT_EQ(TIFFWriteRawStrip(t, s, code.bytes().data(), tmsize_t(code.bytes().size())),
                      tmsize_t(code.bytes().size()));
        } else {
            // libtiff takes a pointer to non-const data, so the rows are copied out of the const
            // page.
            std::vector<std::uint8_t> rows(page.row(y), page.row(y) + n * page.rowBytes());
            EXPECT_GE(TIFFWriteEncodedStrip(t, s, rows.data(), tmsize_t(rows.size())), 0);
        }
    }
    // Closing writes the directory, so the bytes form a readable TIFF only from here on.
    TIFFClose(t);
    return mem.bytes;
}

struct Strip {
    std::vector<std::uint8_t> code;   // the raw strip
    std::vector<std::uint8_t> pixels; // libtiff's decoding, empty when it failed
    // May be less than the TIFF's rows per strip for the last strip.
    std::uint32_t rows = 0;
};

// libtiff's decoding of one raw strip of `rows` rows coded by `c`.
std::vector<std::uint8_t> libtiffDecode(std::vector<std::uint8_t> code, Coder c, std::uint32_t w,
                                        std::uint32_t rows) {
    // libtiff's modified Huffman decoder looks ahead past the strip and
    // misreads a last row whose code ends in the strip's final byte; one
    // more 0 byte (after the last row, so no pixel changes) satisfies it.
    if (schemeOf(c) == CcittScheme::ModifiedHuffman)
        code.push_back(0);
    // The strip becomes the only one of a small TIFF: `rows` is both the image height and the rows
    // per strip. `code` was passed by value, so the byte added above does not reach the caller's
    // strip, which our decoder still gets unpadded.
    MemTiff mem;
    TIFF* t = mem.open("w");
    if (!t)
        return {};
    setFields(t, c, w, rows, rows);
    TIFFWriteRawStrip(t, 0, code.data(), tmsize_t(code.size()));
    TIFFClose(t);
    // The same bytes opened again, now for reading; the writing handle had to be closed first so
    // that the directory is there.
    t = mem.open("r");
    if (!t)
        return {};
    // The size follows from the fields just written, which makes it exactly `rows` rows.
    std::vector<std::uint8_t> px(static_cast<std::size_t>(TIFFStripSize(t)));
    // An error returns -1 and a short read returns fewer bytes; both count as failure and give an
    // empty vector, which callers can tell from a decoded strip because that has at least one
    // byte.
    const bool ok =
        TIFFReadEncodedStrip(t, 0, px.data(), tmsize_t(px.size())) == tmsize_t(px.size());
    TIFFClose(t);
    return ok ? px : std::vector<std::uint8_t>{};
}

// The raw strips of a TIFF, each with libtiff's decoding of it.
std::vector<Strip> libtiffStrips(std::vector<std::uint8_t> tiff, Coder c) {
    // For each strip this collects both what our decoder will be given (the raw bytes) and what it
    // is measured against (libtiff's pixels). A strip libtiff cannot decode stays in the list with
    // empty pixels, so the strip numbers still match the page.
    MemTiff mem;
    mem.bytes = std::move(tiff);
    TIFF* t = mem.open("r");
    EXPECT_NE(t, nullptr);
    if (!t)
        return {};
    std::uint32_t w = 0, h = 0, rps = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rps);
    std::vector<Strip> strips(TIFFNumberOfStrips(t));
    // libtiff fills in a pointer to its own array of 64-bit counts. The array belongs to the open
    // handle, so it is not freed here and must not be used after TIFFClose.
    const auto* counts = static_cast<std::uint64_t*>(nullptr);
    TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts);
    for (tstrip_t s = 0; s < strips.size(); ++s) {
        Strip& st = strips[s];
        // For 50 rows in strips of 13, strip 3 has min(13, 50 - 39) = 11 rows.
        st.rows = std::min(rps, h - s * rps);
        st.code.resize(static_cast<std::size_t>(counts[s]));
        TIFFReadRawStrip(t, s, st.code.data(), tmsize_t(st.code.size()));
        // Sized for this strip's own rows, not for a full strip: the read below counts as good
        // only if it returns exactly this many bytes, which a short last strip could not do with a
        // full-size buffer.
        std::vector<std::uint8_t> px(static_cast<std::size_t>(TIFFVStripSize(t, st.rows)));
        // Modified Huffman goes through libtiffDecode, which adds the extra byte libtiff's
        // look-ahead needs; the strip inside this TIFF has none.
        if (schemeOf(c) == CcittScheme::ModifiedHuffman)
            st.pixels = libtiffDecode(st.code, c, w, st.rows);
        else if (TIFFReadEncodedStrip(t, s, px.data(), tmsize_t(px.size())) == tmsize_t(px.size()))
            st.pixels = std::move(px);
    }
    TIFFClose(t);
    return strips;
}

// Our decoding of a strip into rows of `stride` bytes.
std::vector<std::uint8_t> decodeOurs(const std::vector<std::uint8_t>& code, CcittScheme scheme,
                                     std::uint32_t w, std::uint32_t rows, CcittDecodeResult& r,
                                     std::size_t stride = 0, bool invert = false) {
    // A stride of 0 stands for tightly packed rows, the layout that maskPadding and
    // firstDifference expect. The status and row count come back through `r`, and the rows are
    // returned even when decoding fails, so the damage tests can look at them.
    const std::size_t rowBytes = (w + 7) / 8;
    if (stride == 0)
        stride = rowBytes;
    // The 0xA5 fill is neither white nor black, so a row left unwritten, or a byte written beyond
    // a row, shows up in the comparisons.
    std::vector<std::uint8_t> out(stride * rows, 0xA5);
    CcittDecodeOptions o;
    o.scheme = scheme;
    o.invert = invert;
    r = leafrun::ccittDecode(code.data(), code.size(), o, w, rows, out.data(),
                             static_cast<std::ptrdiff_t>(stride));
    return out;
}

// Rows without the bits past the width, which are no pixels.
std::vector<std::uint8_t> maskPadding(std::vector<std::uint8_t> rows, std::uint32_t w) {
    // Works on tightly packed rows only, as it steps from last byte to last byte by rowBytes. For
    // a width of 203, 203 % 8 = 3 pixels lie in the last byte: 0xFF00 >> 3 is 0x1FE0, whose low
    // byte 0xE0 keeps the top three bits. A width divisible by 8 has nothing to mask.
    const std::size_t rowBytes = (w + 7) / 8;
    if (w % 8 != 0)
        for (std::size_t i = rowBytes - 1; i < rows.size(); i += rowBytes)
            rows[i] &= static_cast<std::uint8_t>(0xFF00u >> (w % 8));
    return rows;
}

// Where two row sets first differ, for a readable failure.
std::string firstDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                            std::uint32_t w) {
    // Rows and bytes are counted from 0, and both sets must be tightly packed. Sizes are compared
    // only if the common part is equal, so "none" means equal in content and length.
    const std::size_t rowBytes = (w + 7) / 8;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            return "row " + std::to_string(i / rowBytes) + " byte " + std::to_string(i % rowBytes);
    return a.size() == b.size() ? "none" : "sizes differ";
}

// --- Agreement with libtiff --------------------------------------------------

struct PageCase {
    // Becomes part of a test name, so only letters, digits and underscores.
    const char* name;
    std::vector<std::uint32_t> widths; // one page per width
    // Only a request to the maker: the run ladder ignores it, and one_row_strips asks textPage for
    // 40 rows more. The test therefore takes the size from the page it gets.
    std::uint32_t height;
    // 0 puts the whole page into one strip, for a page whose height is known only once it is made.
    std::uint32_t rowsPerStrip;
    std::function<Page(std::uint32_t w, std::uint32_t h)> make;
};

// Both ends are included: widthsFrom(1, 65) gives 65 widths, which cover each count of pixels in
// the last byte and the step over 64, where make-up codes begin. `last` must be below the largest
// 32-bit value, or the loop would not end.
std::vector<std::uint32_t> widthsFrom(std::uint32_t first, std::uint32_t last) {
    std::vector<std::uint32_t> v;
    for (std::uint32_t w = first; w <= last; ++w)
        v.push_back(w);
    return v;
}

// Built on the first call and kept, so references into the list stay valid, and the index a test
// gets as its parameter means the same case when the test runs as when it was named. The odd strip
// heights leave a short last strip (100 by 7 ends with 2 rows, 50 by 13 with 11).
const std::vector<PageCase>& pageCases() {
    static const std::vector<PageCase> cases = {
        {"text_2480", {2480}, 400, 400, [](auto w, auto h) { return textPage(w, h, 1); }},
        {"halftone_2480", {2480}, 64, 64, [](auto w, auto h) { return halftonePage(w, h); }},
        {"white_2480", {2480}, 60, 60, [](auto w, auto h) { return whitePage(w, h); }},
        {"black_2480", {2480}, 60, 60, [](auto w, auto h) { return blackPage(w, h); }},
        {"noise_widths_1_to_65", widthsFrom(1, 65), 24, 24,
         [](auto w, auto h) { return noisePage(w, h, 40, w); }},
        {"halftone_widths_1_to_65", widthsFrom(1, 65), 16, 16,
         [](auto w, auto h) { return halftonePage(w, h); }},
        {"black_widths_1_to_65", widthsFrom(1, 65), 3, 3,
         [](auto w, auto h) { return blackPage(w, h); }},
        {"tall_strip_1728x2000",
         {1728},
         2000,
         2000,
         [](auto w, auto h) { return textPage(w, h, 2); }},
        {"odd_strips_text_2480x100_by_7",
         {2480},
         100,
         7,
         [](auto w, auto h) { return textPage(w, h, 3); }},
        {"odd_strips_noise_333x50_by_13",
         {333},
         50,
         13,
         [](auto w, auto h) { return noisePage(w, h, 10, 4); }},
        {"one_row_strips_text_1000x9",
         {1000},
         9,
         1,
         [](auto w, auto h) { return textPage(w, h + 40, 5); }},
        {"run_ladder_6000", {6000}, 0, 0, [](auto, auto) { return runLadderPage(); }},
        {"random_dense_517x40",
         {517},
         40,
         40,
         [](auto w, auto h) { return noisePage(w, h, 93, 6); }},
        {"random_sparse_1729x80",
         {1729},
         80,
         80,
         [](auto w, auto h) { return noisePage(w, h, 2, 7); }},
    };
    return cases;
}

// A coder is run against the pages only if it is listed here; adding an enumerator alone does not
// test it.
const Coder kCoders[] = {
    Coder::OursGroup4,
    Coder::OursGroup3TwoD,
    Coder::OursGroup3OneD,
    Coder::OursModifiedHuffman,
    Coder::LibtiffGroup4,
    Coder::LibtiffGroup3OneD,
    Coder::LibtiffGroup3OneDAligned,
    Coder::LibtiffGroup3TwoD,
    Coder::LibtiffGroup3TwoDAligned,
    Coder::LibtiffModifiedHuffman,
};

// The parameter is an index into pageCases() and a coder.
class CcittDecoderVsLibtiff : public ::testing::TestWithParam<std::tuple<std::size_t, Coder>> {};

// Libtiff's rows are checked against the page first. If those differ, the strip or the reference
// is wrong, and the test stops there instead of blaming our decoder; only then are our rows
// compared with libtiff's.
TEST_P(CcittDecoderVsLibtiff, RowsEqualLibtiffsAndThePage) {
    quietLibtiff();
    const PageCase& pc = pageCases()[std::get<0>(GetParam())];
    const Coder coder = std::get<1>(GetParam());
    for (std::uint32_t w : pc.widths) {
        SCOPED_TRACE("width " + std::to_string(w));
        Page page = pc.make(w, pc.height);
        // Taken from the finished page, not from pc.height, which is 0 for the run ladder.
        const std::uint32_t rps = pc.rowsPerStrip ? pc.rowsPerStrip : page.height;
        const std::vector<Strip> strips = libtiffStrips(makeTiff(page, coder, rps), coder);
        // The row count divided by rps, rounded up: 100 rows by 7 give 106 / 7 = 15 strips.
        ASSERT_EQ(strips.size(), (page.height + rps - 1) / rps);
        for (std::size_t s = 0; s < strips.size(); ++s) {
            SCOPED_TRACE("strip " + std::to_string(s));
            const Strip& st = strips[s];
            // The page's rows that belong to this strip, st.rows of them, so the short last strip
            // is not read past the page's end.
            const std::vector<std::uint8_t> expected(page.row(static_cast<std::uint32_t>(s * rps)),
                                                     page.row(static_cast<std::uint32_t>(s * rps)) +
                                                         st.rows * page.rowBytes());
            ASSERT_FALSE(st.pixels.empty()) << "libtiff could not decode the strip";
            ASSERT_EQ(maskPadding(st.pixels, page.width), expected)
                << "libtiff differs from the page at "
                << firstDifference(maskPadding(st.pixels, page.width), expected, page.width);
            CcittDecodeResult r;
            const std::vector<std::uint8_t> ours =
                decodeOurs(st.code, schemeOf(coder), page.width, st.rows, r);
            // Stops before the rows are compared: after a failed decode the message says more than
            // the first differing byte.
            ASSERT_TRUE(r.ok()) << r.message();
            EXPECT_EQ(r.rowsDecoded, st.rows);
            // Bits past the width are 0 in our rows as in libtiff's.
            EXPECT_EQ(ours, st.pixels)
                << "first difference at " << firstDifference(ours, st.pixels, page.width);
        }
    }
}

// 14 pages by 10 coders make 140 tests, with names such as white_2480_OurG4.
INSTANTIATE_TEST_SUITE_P(Pages, CcittDecoderVsLibtiff,
                         ::testing::Combine(::testing::Range<std::size_t>(0, pageCases().size()),
                                            ::testing::ValuesIn(kCoders)),
                         [](const auto& row) {
                             return std::string(pageCases()[std::get<0>(row.param)].name) + "_" +
                                    coderName(std::get<1>(row.param));
                         });

// Random pages of random sizes, coded by our encoder in every scheme and
// decoded by ours, equal the page; libtiff agrees.
TEST(CcittDecoderRoundTrip, RandomPagesThroughOurEncoders) {
    quietLibtiff();
    // A fixed seed gives the same pages on each run, so the page number in a failure's trace is
    // enough to find the page again.
    std::mt19937 rng(20240611);
    for (int i = 0; i < 40; ++i) {
        // Widths run from 1 to 900, heights from 1 to 40 and percentages from 0 to 100. Each is
        // drawn on each turn, even if a text page then ignores the percentage; leaving a draw out
        // would change the pages after it.
        const std::uint32_t w = 1 + rng() % 900;
        const std::uint32_t h = 1 + rng() % 40;
        const unsigned percent = rng() % 101;
        const Page page =
            i % 3 == 0 ? textPage(w + 40, h + 40, rng()) : noisePage(w, h, percent, rng());
        for (Coder c : {Coder::OursGroup4, Coder::OursGroup3TwoD, Coder::OursGroup3OneD,
                        Coder::OursModifiedHuffman}) {
            SCOPED_TRACE(std::string(coderName(c)) + " page " + std::to_string(i) + " " +
                         std::to_string(page.width) + "x" + std::to_string(page.height));
            // With the page height as the strip height there is one strip, so its rows can be
            // compared with page.data as a whole.
            const std::vector<Strip> strips = libtiffStrips(makeTiff(page, c, page.height), c);
            ASSERT_EQ(strips.size(), 1u);
            CcittDecodeResult r;
            const auto ours = decodeOurs(strips[0].code, schemeOf(c), page.width, page.height, r);
            ASSERT_TRUE(r.ok()) << r.message();
            // No masking here: the page's padding bits are 0, so this also requires 0 bits past
            // the width from the decoder.
            EXPECT_EQ(ours, page.data);
            EXPECT_EQ(strips[0].pixels, page.data);
        }
    }
}

// Turns hand-written codes into a stream, first character in the top bit, with 0 bits to fill the
// last byte: "011" becomes 01100000, or 0x60. A decoder may therefore see up to seven more 0 bits
// after the last code.
std::vector<std::uint8_t> bytesOfBits(std::string bits) {
    while (bits.size() % 8)
        bits += '0';
    std::vector<std::uint8_t> v;
    for (std::size_t i = 0; i < bits.size(); i += 8)
        v.push_back(static_cast<std::uint8_t>(std::stoul(bits.substr(i, 8), nullptr, 2)));
    return v;
}

// --- Output layout -----------------------------------------------------------

std::vector<std::uint8_t> encodeOurs(const Page& page, CcittScheme scheme) {
    // The bare code of the whole page as one strip, without a TIFF around it. The end codes
    // written by finish() matter to the tests: eofb_after_two_of_five_rows needs them to end the
    // stream before the rows asked for.
    leafrun::MemoryStream code;
    CcittEncoder enc(scheme, page.width, code);
    enc.encodeRows(page.row(0), static_cast<std::ptrdiff_t>(page.rowBytes()), page.height);
    enc.finish();
    return code.bytes();
}

// Rows land at the stride, bytes past each row stay as they were, and
// invert gives the page layout with 0 for black.
TEST(CcittDecoderOutput, StrideInvertAndBottomUp) {
    const Page page = textPage(203, 60, 9);
    const auto code = encodeOurs(page, CcittScheme::Group4);
    // 203 pixels take 26 bytes, so each row is followed by 6 bytes that the decoder must leave
    // alone.
    const std::size_t rowBytes = page.rowBytes(), stride = 32; // 26 bytes of pixels
    CcittDecodeResult r;
    const auto out = decodeOurs(code, CcittScheme::Group4, 203, 60, r, stride, true);
    ASSERT_TRUE(r.ok()) << r.message();
    for (std::uint32_t y = 0; y < 60; ++y) {
        for (std::size_t i = 0; i < rowBytes; ++i) {
            // In the last byte only the top three bits are pixels. Invert flips those, but the
            // five bits past the width are still expected to be 0, not 1.
            const std::uint8_t want = i + 1 < rowBytes ? std::uint8_t(~page.row(y)[i])
                                                       : std::uint8_t(~page.row(y)[i] & 0xE0);
            ASSERT_EQ(out[y * stride + i], want) << "row " << y << " byte " << i;
        }
        for (std::size_t i = rowBytes; i < stride; ++i)
            ASSERT_EQ(out[y * stride + i], 0xA5) << "row " << y << " padding byte " << i;
    }
    // Bottom-up: the first row at the end of the buffer.
    std::vector<std::uint8_t> flipped(rowBytes * 60);
    // Left at the defaults, so this part also requires that they mean Group 4 without inversion.
    CcittDecodeOptions o;
    // The output pointer is the start of the last row in memory, and the negative stride walks
    // back from there: row 0 lands at byte 26 * 59 = 1534 and row 59 at byte 0.
    const auto back =
        leafrun::ccittDecode(code.data(), code.size(), o, 203, 60, flipped.data() + rowBytes * 59,
                             -static_cast<std::ptrdiff_t>(rowBytes));
    ASSERT_TRUE(back.ok()) << back.message();
    for (std::uint32_t y = 0; y < 60; ++y)
        ASSERT_TRUE(
            std::equal(page.row(y), page.row(y) + rowBytes, flipped.data() + rowBytes * (59 - y)))
            << "row " << y;
}

// A horizontal mode with a white run of 0 in mid-row changes no pixel, and
// the next row is coded against the row's pixels: its changes are 4 and
// 12, not 4, 8, 8, 12.
TEST(CcittDecoderCodes, ZeroLengthRunInMidRowIsNoChange) {
    // The first row reaches pixel 4, then 8, stays at 8 for the empty white run, and reaches 12;
    // V0 then ends it at 16, giving 0x0F 0xF0. The second row's three V0 codes must hit 4, 12 and
    // 16. Were the two changes at 8 kept in the reference, they would get only as far as 8 and the
    // second row would come out wrong.
    const auto code = bytesOfBits("001"
                                  "1011"
                                  "011" // H: white 4, black 4
                                  "001"
                                  "00110101"
                                  "011" // H: white 0, black 4
                                  "1"   // V0 to the row end
                                  "1"
                                  "1"
                                  "1" // the same row again
                                  "000000000001"
                                  "000000000001");
    CcittDecodeResult r;
    const auto out = decodeOurs(code, CcittScheme::Group4, 16, 2, r);
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0x0F, 0xF0, 0x0F, 0xF0}));
}

// --- Damaged streams ---------------------------------------------------------

struct DamageCase {
    const char* name;
    CcittScheme scheme;
    std::uint32_t width;
    // The rows asked of the decoder, which may be more than the stream holds.
    std::uint32_t rows;
    // A function, so the stream is built only when its test runs.
    std::function<std::vector<std::uint8_t>()> code;
    CcittDecodeStatus status;
    const char* problem; // part of the message
    // The number of complete rows before the failure, which is also the index, from 0, of the row
    // that failed.
    std::uint32_t rowsDecoded;
};

// The minimum keeps resize from lengthening a short stream with 0 bytes when `keep` is beyond its
// end.
std::vector<std::uint8_t> cut(std::vector<std::uint8_t> v, std::size_t keep) {
    v.resize(std::min(v.size(), keep));
    return v;
}

// The cases keep two kinds of failure apart: Truncated for a stream that stops, or signals its
// end, before the last row, and Corrupt for codes that cannot stand where they are. A stream of
// nothing but 0 bits is Truncated, since in Group 3 these may be fill before an EOL that does not
// come.
const std::vector<DamageCase>& damageCases() {
    static const std::vector<DamageCase> cases = {
        {"empty_input", CcittScheme::Group4, 100, 3, [] { return std::vector<std::uint8_t>{}; },
         CcittDecodeStatus::Truncated, "ends too early", 0},
        {"eofb_after_two_of_five_rows", CcittScheme::Group4, 300, 5,
         [] { return encodeOurs(textPage(300, 2, 1), CcittScheme::Group4); },
         CcittDecodeStatus::Truncated, "before the last row", 2},
        {"cut_inside_the_first_row", CcittScheme::Group4, 2480, 40,
         [] { return cut(encodeOurs(noisePage(2480, 40, 50, 2), CcittScheme::Group4), 100); },
         CcittDecodeStatus::Truncated, "ends too early", 0},
        // VR1 against the white first reference: a1 = width + 1.
        {"vertical_mode_past_the_row_end", CcittScheme::Group4, 50, 1,
         [] { return bytesOfBits("011"); }, CcittDecodeStatus::Corrupt, "vertical mode", 0},
        // VL3 to pixel 47, then VR1 to b1 + 1 = 51: the second of two
        // vertical codes read together is checked as well.
        {"second_vertical_mode_past_the_row_end", CcittScheme::Group4, 50, 1,
         [] {
             // The expected text counts rows from 1, while the result's row field counts from 0.
             // The space after 47 keeps a longer number such as 470 from matching.
             return bytesOfBits("0000010"
                                "011");
         },
         CcittDecodeStatus::Corrupt, "outside the row at row 1, pixel 47 ", 0},
        // H, white run 64 + 0 on a row of 50.
        {"run_past_the_row_end", CcittScheme::Group4, 50, 1,
         [] {
             // The black run of 0 at the end makes the horizontal mode complete, so the length of
             // the white run is the only thing wrong.
             return bytesOfBits("001"
                                "11011"
                                "00110101"
                                "0000110111");
         },
         CcittDecodeStatus::Corrupt, "past the end of the row", 0},
        {"uncompressed_mode", CcittScheme::Group4, 50, 1,
         [] {
             // The extension code 0000001 followed by 111 asks for uncompressed mode. The 1 bits
             // after it keep the stream from ending right there, which could be taken for
             // truncation.
             return bytesOfBits("0000001111"
                                "1111111111");
         },
         CcittDecodeStatus::Corrupt, "uncompressed mode", 0},
        // H, then a white code that does not exist (eight 0 bits and a 1
        // are no run code), followed by data so it is not the input end.
        {"bad_white_run_code", CcittScheme::Group4, 50, 1,
         [] {
             return bytesOfBits("001"
                                "000000001"
                                "111111111111111111111111");
         },
         CcittDecodeStatus::Corrupt, "bad white run code", 0},
        {"group3_row_without_eol", CcittScheme::Group3OneD, 50, 1,
         [] {
             // 0111 is the white run of 2, standing where the first EOL is due.
             return bytesOfBits("0111"
                                "11111111111111111111111111111111");
         },
         CcittDecodeStatus::Corrupt, "end-of-line code", 0},
        // EOL, a white run of 20 on a row of 50, then EOL.
        {"group3_row_broken_off_by_eol", CcittScheme::Group3OneD, 50, 1,
         [] {
             return bytesOfBits("000000000001"
                                "0001000"
                                "000000000001"
                                "1111111111111111");
         },
         CcittDecodeStatus::Corrupt, "breaks off the row", 0},
        {"group3_rtc_after_one_of_three_rows", CcittScheme::Group3TwoD, 64, 3,
         [] {
             // One row of white 64: make-up 64 (11011) and terminating 0.
             std::string bits = "000000000001"
                                "1"
                                "11011"
                                "00110101";
             // Six times EOL with tag bit 1, the return to control that ends a two-dimensional
             // Group 3 page. It comes after one good row, so the result is Truncated with one row,
             // not Corrupt.
             for (int i = 0; i < 6; ++i)
                 bits += "0000000000011";
             return bytesOfBits(bits);
         },
         CcittDecodeStatus::Truncated, "before the last row", 1},
        {"all_zero_bytes", CcittScheme::Group3OneD, 1728, 10,
         [] { return std::vector<std::uint8_t>(4096, 0); }, CcittDecodeStatus::Truncated,
         "ends too early", 0},
    };
    return cases;
}

class CcittDecoderDamage : public ::testing::TestWithParam<DamageCase> {};

// Each case checks the status, the wording and the position, and then the rows the decoder could
// not deliver.
TEST_P(CcittDecoderDamage, NamesTheProblemAndLeavesTheRestWhite) {
    const DamageCase& c = GetParam();
    const std::vector<std::uint8_t> code = c.code();
    CcittDecodeResult r;
    const std::size_t rowBytes = (c.width + 7) / 8;
    // With invert, white is 1 bits, so neither a zeroed row nor the 0xA5 fill can pass for a white
    // one.
    const auto out = decodeOurs(code, c.scheme, c.width, c.rows, r, rowBytes, true);
    EXPECT_EQ(r.status, c.status) << r.message();
    EXPECT_NE(r.message().find(c.problem), std::string::npos) << r.message();
    EXPECT_EQ(r.rowsDecoded, c.rowsDecoded);
    EXPECT_EQ(r.row, c.rowsDecoded);
    // The offset may equal the size, which is where a stream that ran out stops.
    EXPECT_LE(r.byteOffset, code.size());
    // Every row from the failure on is white: 1 bits with invert, bits past
    // the width 0.
    const std::vector<std::uint8_t> white =
        maskPadding(std::vector<std::uint8_t>(rowBytes, 0xFF), c.width);
    // Starts with the failing row itself, so pixels decoded before the error in that row must not
    // remain. For cut_inside_the_first_row that means all 40 rows are white.
    for (std::uint32_t y = c.rowsDecoded; y < c.rows; ++y)
        EXPECT_TRUE(std::equal(white.begin(), white.end(), out.begin() + y * rowBytes))
            << "row " << y;
}

// The case's own name becomes the test name, so names in damageCases() must differ from each
// other.
INSTANTIATE_TEST_SUITE_P(Streams, CcittDecoderDamage, ::testing::ValuesIn(damageCases()),
                         [](const auto& row) { return std::string(row.param.name); });

// A refused size differs from a damaged stream: the rows are not filled with white, and the buffer
// must keep its 0x5A bytes after both calls.
TEST(CcittDecoderDamage, WidthAboveTheLimitWritesNothing) {
    std::vector<std::uint8_t> out(16, 0x5A);
    // Begins with a 1 bit, the V0 code, which against the white first reference codes a whole
    // white row. The size is what is being refused, not the code.
    const std::vector<std::uint8_t> code = {0x80};
    CcittDecodeOptions o;
    o.maxWidth = 100;
    // 101 pixels need 13 bytes and the buffer has 16, so it is the limit of 100, not lack of room,
    // that has to stop this call.
    const auto r = leafrun::ccittDecode(code.data(), code.size(), o, 101, 1, out.data(), 16);
    EXPECT_EQ(r.status, CcittDecodeStatus::BadSize);
    EXPECT_NE(r.message().find("limit"), std::string::npos) << r.message();
    const auto zero = leafrun::ccittDecode(code.data(), code.size(), o, 0, 1, out.data(), 16);
    EXPECT_EQ(zero.status, CcittDecodeStatus::BadSize);
    EXPECT_EQ(out, std::vector<std::uint8_t>(16, 0x5A));
}

// Every cut and many flipped bits of real strips in every scheme: an
// error or rows, never a read or write outside the buffers (the asan
// preset shows those), and a cut stream is never taken as complete unless
// what was cut off was only the codes after the last row.
TEST(CcittDecoderDamage, CutAndFlippedStreamsFailCleanly) {
    std::mt19937 rng(7);
    const Page page = textPage(700, 90, 11);
    for (CcittScheme s : {CcittScheme::Group4, CcittScheme::Group3TwoD, CcittScheme::Group3OneD,
                          CcittScheme::ModifiedHuffman}) {
        // The trace shows the scheme as the number of its enumerator.
        SCOPED_TRACE(static_cast<int>(s));
        const auto code = encodeOurs(page, s);
        CcittDecodeResult whole;
        // The undamaged stream has to decode first; otherwise failures of the damaged ones would
        // prove nothing.
        ASSERT_EQ(decodeOurs(code, s, 700, 90, whole), page.data);
        ASSERT_TRUE(whole.ok()) << whole.message();
        // The step grows with the length kept: each length up to 64 is tried, then every second
        // one up to 128, then every third. This covers the start closely and keeps the count of
        // decodes small. The loop ends below code.size(), so at least one byte is missing each
        // time.
        for (std::size_t keep = 0; keep < code.size(); keep += 1 + keep / 64) {
            CcittDecodeResult r;
            // Success is accepted only with all rows equal to the page, which happens when just
            // the end codes were lost. An error must come with fewer than 90 rows.
            const auto out = decodeOurs(cut(code, keep), s, 700, 90, r);
            if (r.ok())
                EXPECT_EQ(out, page.data) << "cut at " << keep << " taken as complete";
            else
                EXPECT_LT(r.rowsDecoded, 90u);
        }
        for (int i = 0; i < 300; ++i) {
            auto bad = code;
            // Three random bits are flipped, though two flips may hit the same bit and cancel out.
            for (int k = 0; k < 3; ++k)
                bad[rng() % bad.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
            CcittDecodeResult r;
            decodeOurs(bad, s, 700, 90, r);
            // Neither the status nor the pixels are checked, as a flipped bit can give another
            // valid stream. What must hold is that no more rows are reported than were asked for.
            EXPECT_LE(r.rowsDecoded, 90u);
        }
    }
}

} // namespace
