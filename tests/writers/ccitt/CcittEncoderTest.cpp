// CCITT encoders checked against libtiff: its fax decoders read our code
// streams back to the input bits, and its own Group 4 and modified Huffman
// encoders produce the same bytes for the same rows.

#include "writers/codecs/CcittEncoder.h"
#include "tests/writers/codecs/BilevelPages.h"
#include "tests/writers/codecs/MemTiff.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

using leafrun::CcittEncoder;
using leafrun::CcittScheme;

namespace {

using Page = leafrun::test::BilevelPage;
using leafrun::test::blackPage;
using leafrun::test::checkerPage;
using leafrun::test::noisePage;
using leafrun::test::runLadderPage;
using leafrun::test::textPage;
using leafrun::test::whitePage;

// Every row is the same: three white pixels, then three black, and so on. Width 65 ends in a short
// black run, since 63 / 3 and 64 / 3 are both 21, which is odd. Identical rows put each edge
// straight under its reference edge from the second row on.
Page stripesPage(std::uint32_t w, std::uint32_t h) {
    Page p(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            p.set(x, y, (x / 3) % 2 == 1);
    return p;
}

// Holds a recipe rather than a finished page, so a page is built only inside the test that asks
// for it. The name becomes part of a gtest parameter name, so it must be unique and use only
// letters, digits and underscores.
struct PageCase {
    std::string name;
    std::function<Page()> make;
};

// Tests refer to a case by its index here, and the index also seeds the padding garbage, so
// inserting a case in the middle changes the seeds of those after it. The function-local static is
// built on the first call, which lets the suite instantiations below ask for its size during
// static initialisation.
const std::vector<PageCase>& pageCases() {
    static const std::vector<PageCase> cases = {
        {"blank_2480x40", [] { return whitePage(2480, 40); }},
        {"black_1729x30", [] { return blackPage(1729, 30); }},
        {"black_1x5", [] { return blackPage(1, 5); }},
        {"noise_1x64", [] { return noisePage(1, 64, 50, 1); }},
        {"noise_7x40", [] { return noisePage(7, 40, 50, 2); }},
        {"noise_9x40", [] { return noisePage(9, 40, 50, 3); }},
        {"noise_33x50", [] { return noisePage(33, 50, 50, 4); }},
        {"noise_2480x16", [] { return noisePage(2480, 16, 50, 5); }},
        {"sparse_noise_1729x80", [] { return noisePage(1729, 80, 3, 6); }},
        {"dense_noise_64x64", [] { return noisePage(64, 64, 90, 7); }},
        {"checker_9x16", [] { return checkerPage(9, 16); }},
        {"stripes_65x12", [] { return stripesPage(65, 12); }},
        {"text_2480x300", [] { return textPage(2480, 300, 8); }},
        {"text_1729x160", [] { return textPage(1729, 160, 9); }},
        {"one_row_text_2480x1",
         [] {
             // Row 30 of this page lies inside its one line of text: the line starts at 10, its
             // baseline is 44, and every glyph shape reaches up to row 30 or higher. Both pages
             // have the same width and default padding, so their strides match and one whole row
             // can be copied.
             Page t = textPage(2480, 60, 10);
             Page p(2480, 1);
             std::copy(t.row(30), t.row(30) + t.stride, p.row(0));
             return p;
         }},
        {"one_row_noise_33x1", [] { return noisePage(33, 1, 50, 11); }},
        {"one_column_1x200", [] { return noisePage(1, 200, 30, 12); }},
        {"run_ladder_6000", [] { return runLadderPage(); }},
    };
    return cases;
}

// Every libtiff warning or error during a check fails the test.
std::vector<std::string>& libtiffMessages() {
    // libtiff's handlers are plain functions with no user pointer, so the handler and the fixture
    // meet in this one shared list.
    static std::vector<std::string> messages;
    return messages;
}
// Has the signature libtiff expects of a warning or error handler. Text beyond 511 characters is
// cut off by vsnprintf, and a null module name becomes an empty prefix.
void collectMessage(const char* module, const char* fmt, va_list ap) {
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    libtiffMessages().push_back(std::string(module ? module : "") + ": " + text);
}

// Shared by the decoding and the encoding helper, so both describe the image in the same way. The
// compression must be set before any codec-specific tag such as the Group 3 options, because
// libtiff knows those tags only once the codec is chosen.
void setBilevelFields(TIFF* t, std::uint32_t w, std::uint32_t h, std::uint16_t compression) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    // White-is-zero: a 0 bit is a white run, so decoded bits equal our input.
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    // The first code bit sits in the top bit of a byte, the same order that bitString and bytesOf
    // use.
    TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // As many rows per strip as the image has, so strip 0 is the whole image and the helpers never
    // need another strip number.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
}

// Both Group 3 schemes map to one TIFF compression value; what tells them apart is the Group 3
// options tag that decodeWithLibtiff sets.
std::uint16_t tiffCompression(CcittScheme s) {
    switch (s) {
    case CcittScheme::Group4:
        return COMPRESSION_CCITTFAX4;
    case CcittScheme::Group3TwoD:
    case CcittScheme::Group3OneD:
        return COMPRESSION_CCITTFAX3;
    case CcittScheme::ModifiedHuffman:
        return COMPRESSION_CCITTRLE;
    }
    // Reached only for a value outside the four enumerators.
    return COMPRESSION_NONE;
}

// Wraps a code stream into a one-strip TIFF and lets libtiff decode it.
std::vector<std::uint8_t> decodeWithLibtiff(CcittScheme scheme, std::uint32_t w, std::uint32_t h,
                                            const std::vector<std::uint8_t>& code) {
    // The same in-memory file is written, closed and then opened again for reading, so it has to
    // outlive both TIFF handles.
    leafrun::test::MemTiff file;
    TIFF* t = file.open("wl");
    // An empty result stands for failure. Callers compare it with a page that has at least one
    // byte, so a failed open shows up as a mismatch.
    if (t == nullptr)
        return {};
    // The compression goes in first, then the Group 3 options. With the 2-D option the decoder
    // expects a tag bit after each EOL; with 0 it takes every row as one-dimensional.
    setBilevelFields(t, w, h, tiffCompression(scheme));
    if (scheme == CcittScheme::Group3TwoD)
        TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_2DENCODING);
    else if (scheme == CcittScheme::Group3OneD)
        TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, 0);
    // TIFFWriteRawStrip takes a non-const pointer, hence the copy. Raw means that libtiff stores
    // the bytes as given and does not run its own encoder.
    std::vector<std::uint8_t> copy = code;
    TIFFWriteRawStrip(t, 0, copy.data(), static_cast<tmsize_t>(copy.size()));
    // Closing writes the directory; without it the reopened file would have no strip to find.
    TIFFClose(t);

    t = file.open("r");
    if (t == nullptr)
        return {};
    // With a single strip this is the row bytes times the height: a 33 x 50 page gives 5 * 50 =
    // 250 bytes.
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(TIFFStripSize(t)));
    const tmsize_t n = TIFFReadEncodedStrip(t, 0, bits.data(), static_cast<tmsize_t>(bits.size()));
    TIFFClose(t);
    if (n < 0)
        return {};
    // Trimmed to what was really decoded, so a stream that ends early fails the caller's size
    // check instead of comparing as zero bytes.
    bits.resize(static_cast<std::size_t>(n));
    return bits;
}

// libtiff's own encoder on the same rows; returns the raw strip.
std::vector<std::uint8_t> encodeWithLibtiff(CcittScheme scheme, const Page& page) {
    // The Group 3 options are not set here, and the tests call this helper only for Group 4 and
    // modified Huffman.
    leafrun::test::MemTiff file;
    TIFF* t = file.open("wl");
    if (t == nullptr)
        return {};
    setBilevelFields(t, page.width, page.height, tiffCompression(scheme));
    // libtiff reads rows at a pitch of exactly rowBytes, so the page's padding has to be taken out
    // first.
    std::vector<std::uint8_t> rows = page.packed();
    TIFFWriteEncodedStrip(t, 0, rows.data(), static_cast<tmsize_t>(rows.size()));
    TIFFClose(t);

    t = file.open("r");
    if (t == nullptr)
        return {};
    // Starts as null so that a failed lookup gives an empty result, which BytesEqualLibtiffEncoder
    // rejects. On success it points into memory owned by the TIFF handle and is valid only until
    // TIFFClose.
    const auto* counts = static_cast<toff_t*>(nullptr);
    TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts);
    std::vector<std::uint8_t> raw(counts ? static_cast<std::size_t>(counts[0]) : 0);
    TIFFReadRawStrip(t, 0, raw.data(), static_cast<tmsize_t>(raw.size()));
    TIFFClose(t);
    return raw;
}

// ---------------------------------------------------------------------------
// Streams

// Records every write; refuses everything after `capacity` bytes.
class RecordingStream final : public leafrun::OutStream {
public:
    // The default capacity never runs out, so such a stream accepts every write.
    explicit RecordingStream(std::size_t capacity = SIZE_MAX) : m_capacity(capacity) {}
    // A write that does not fit is taken in part and the shorter count returned. With capacity 32
    // and 30 bytes held, a write of 5 keeps 2 and returns 2. Refused calls still count in
    // `writes`, which the short-write test depends on.
    std::size_t write(const void* data, std::size_t size) override {
        ++writes;
        largestWrite = std::max(largestWrite, size);
        // The inner min keeps the unsigned subtraction from wrapping below zero.
        const std::size_t room = m_capacity - std::min(m_capacity, bytes.size());
        const std::size_t k = std::min(room, size);
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + k);
        return k;
    }
    std::uint64_t position() const override { return bytes.size(); }
    // Refusing to seek means the encoder has to produce its code strictly front to back.
    bool seek(std::uint64_t) override { return false; }

    std::vector<std::uint8_t> bytes;
    std::size_t writes = 0;
    // Measures the size offered, not the size accepted.
    std::size_t largestWrite = 0;

private:
    std::size_t m_capacity;
};

// Codes the whole page with one encodeRows call and then finish, which adds the final code and
// whatever is still pending. Pass a stream to look at its write counts afterwards; the result is a
// copy of everything that stream holds.
std::vector<std::uint8_t> encode(CcittScheme scheme, const Page& page, bool* abortFlag = nullptr,
                                 RecordingStream* stream = nullptr) {
    RecordingStream local;
    RecordingStream& out = stream ? *stream : local;
    CcittEncoder enc(scheme, page.width, out, abortFlag);
    enc.encodeRows(page.row(0), static_cast<std::ptrdiff_t>(page.stride), page.height);
    enc.finish();
    return out.bytes;
}

// Spells each byte from its top bit down, so 0x80 becomes "10000000" and code words can be
// searched for as text.
std::string bitString(const std::vector<std::uint8_t>& bytes) {
    std::string s;
    for (std::uint8_t b : bytes)
        for (int i = 7; i >= 0; --i)
            s += ((b >> i) & 1) ? '1' : '0';
    return s;
}

// Reverse of bitString, with 0 bits added up to a whole byte, as the encoder pads its last byte.
// "00110101000101" has 14 bits, gets two zeros and becomes 0x35 0x14. Taken by value because the
// padding is appended in place.
std::vector<std::uint8_t> bytesOf(std::string bits) {
    while (bits.size() % 8 != 0)
        bits += '0';
    std::vector<std::uint8_t> out(bits.size() / 8, 0);
    for (std::size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1')
            out[i / 8] |= static_cast<std::uint8_t>(0x80u >> (i % 8));
    return out;
}

// Ends up in test names, so each result for a real scheme keeps to letters, digits and
// underscores.
const char* schemeName(CcittScheme s) {
    switch (s) {
    case CcittScheme::Group4:
        return "G4";
    case CcittScheme::Group3TwoD:
        return "G3_2D";
    case CcittScheme::Group3OneD:
        return "G3_1D";
    case CcittScheme::ModifiedHuffman:
        return "MH";
    }
    return "?";
}

// Base for the tests that call libtiff. The handlers are process-wide, so SetUp saves the old ones
// and TearDown puts them back before reporting, and a derived fixture that overrides either must
// call the base version.
class LibtiffMessages : public ::testing::Test {
protected:
    void SetUp() override {
        // Clearing first keeps messages of an earlier test from being charged to this one.
        libtiffMessages().clear();
        m_oldWarning = TIFFSetWarningHandler(collectMessage);
        m_oldError = TIFFSetErrorHandler(collectMessage);
    }
    void TearDown() override {
        TIFFSetWarningHandler(m_oldWarning);
        TIFFSetErrorHandler(m_oldError);
        for (const std::string& m : libtiffMessages())
            ADD_FAILURE() << "libtiff: " << m;
    }

private:
    TIFFErrorHandler m_oldWarning = nullptr;
    TIFFErrorHandler m_oldError = nullptr;
};

// ---------------------------------------------------------------------------
// Every scheme on every page: libtiff decodes the input bits back.

using PageScheme = std::tuple<std::size_t, CcittScheme>;

// The parameter is a page index and a scheme, not a page, which keeps parameters small and leaves
// building the page to the test body.
class CcittPages : public LibtiffMessages, public ::testing::WithParamInterface<PageScheme> {};

// Index 0 with Group 4 gives "blank_2480x40_G4".
std::string pageSchemeName(const ::testing::TestParamInfo<PageScheme>& info) {
    return pageCases()[std::get<0>(info.param)].name + "_" + schemeName(std::get<1>(info.param));
}

} // namespace

namespace leafrun {
// Rows print as their names, not as bytes.
void PrintTo(const std::tuple<std::size_t, CcittScheme>& row, std::ostream* os) {
    *os << pageCases()[std::get<0>(row)].name << "_" << schemeName(std::get<1>(row));
}
} // namespace leafrun

namespace {

// Round trip: our encoder writes the stream, libtiff reads it back, and the pixels are compared
// row by row. Garbage goes into the padding only after the expected bits are taken; an encoder
// that let it into a run would decode to different bits or fail to decode.
TEST_P(CcittPages, LibtiffDecodesTheInputBits) {
    const auto [index, scheme] = GetParam();
    Page page = pageCases()[index].make();
    const std::vector<std::uint8_t> expected = page.packed();
    page.scribblePadding(static_cast<std::uint32_t>(index) + 100);

    RecordingStream out;
    bool abortFlag = false;
    encode(scheme, page, &abortFlag, &out);
    EXPECT_FALSE(abortFlag);
    // One write per call at most, none larger than the per-call bound.
    EXPECT_LE(out.writes, page.height + 1u);
    // Checks the largest size offered in one call against the bound the encoder itself publishes
    // for this width.
    EXPECT_LE(out.largestWrite, CcittEncoder::rowBufferBound(page.width));

    const std::vector<std::uint8_t> decoded =
        decodeWithLibtiff(scheme, page.width, page.height, out.bytes);
    // Must stop here on a mismatch, since the comparison below reads as many bytes from `decoded`
    // as `expected` has.
    ASSERT_EQ(decoded.size(), expected.size());
    for (std::uint32_t y = 0; y < page.height; ++y) {
        const std::size_t off = y * page.rowBytes();
        ASSERT_TRUE(
            std::equal(expected.begin() + static_cast<std::ptrdiff_t>(off),
                       expected.begin() + static_cast<std::ptrdiff_t>(off + page.rowBytes()),
                       decoded.begin() + static_cast<std::ptrdiff_t>(off)))
            << "first differing row " << y;
    }
}

// Feeds the original rows with the invert option and expects the same bytes as the complemented
// rows coded without it.
TEST_P(CcittPages, InvertOptionCodesTheInvertedRows) {
    const auto [index, scheme] = GetParam();
    const Page page = pageCases()[index].make();
    Page inverted = page;
    for (std::uint8_t& b : inverted.data)
        b = static_cast<std::uint8_t>(~b);

    RecordingStream viaOption;
    CcittEncoder enc(scheme, page.width, viaOption, nullptr, {.invert = true});
    // Bottom-up with a negative stride, to use that path as well.
    Page flipped = inverted;
    // `flipped` begins as a copy only to get the right size; every row, padding included, is
    // overwritten with the page upside down. Starting at its last row with a negative stride then
    // delivers the rows in their original order: for height 30, page row 0 sits at row 29 and is
    // read first.
    for (std::uint32_t y = 0; y < page.height; ++y)
        std::copy(page.row(y), page.row(y) + page.stride, flipped.row(page.height - 1 - y));
    enc.encodeRows(flipped.row(page.height - 1), -static_cast<std::ptrdiff_t>(page.stride),
                   page.height);
    enc.finish();

    EXPECT_EQ(viaOption.bytes, encode(scheme, inverted));
}

INSTANTIATE_TEST_SUITE_P(
    AllSchemes, CcittPages,
    ::testing::Combine(::testing::Range<std::size_t>(0, pageCases().size()),
                       ::testing::Values(CcittScheme::Group4, CcittScheme::Group3TwoD,
                                         CcittScheme::Group3OneD, CcittScheme::ModifiedHuffman)),
    pageSchemeName);

// Group 4 and modified Huffman have one canonical coding: libtiff's encoder
// must produce the same bytes.
class CcittSameAsLibtiff : public CcittPages {};

// The reference is made from the clean page and ours from the same page with scribbled padding, so
// equal bytes also show that the garbage had no effect. The size check comes before std::mismatch,
// which reads the reference for the full length of `ours`.
TEST_P(CcittSameAsLibtiff, BytesEqualLibtiffEncoder) {
    const auto [index, scheme] = GetParam();
    Page page = pageCases()[index].make();
    const std::vector<std::uint8_t> reference = encodeWithLibtiff(scheme, page);
    ASSERT_FALSE(reference.empty());
    page.scribblePadding(static_cast<std::uint32_t>(index) + 200);
    const std::vector<std::uint8_t> ours = encode(scheme, page);
    ASSERT_EQ(ours.size(), reference.size());
    const auto diff = std::mismatch(ours.begin(), ours.end(), reference.begin());
    EXPECT_TRUE(diff.first == ours.end()) << "first differing byte " << (diff.first - ours.begin());
}

// The Group 3 schemes are left out here; they are checked by decoding in CcittPages and by the
// exact streams further down.
INSTANTIATE_TEST_SUITE_P(CanonicalSchemes, CcittSameAsLibtiff,
                         ::testing::Combine(::testing::Range<std::size_t>(0, pageCases().size()),
                                            ::testing::Values(CcittScheme::Group4,
                                                              CcittScheme::ModifiedHuffman)),
                         pageSchemeName);

// Many small random pages whose rows resemble their neighbours (shifted
// edges, repeated rows, noise), where the 2-D modes meet in every order.
class CcittRandomPages : public LibtiffMessages {};

TEST_F(CcittRandomPages, AgreeWithLibtiff) {
    // A fixed seed and plain remainders instead of a distribution object, whose results differ
    // between standard libraries, give the same pages on every platform. Adding or removing a draw
    // changes all pages after it.
    std::mt19937 rng(20261215);
    for (int i = 0; i < 300; ++i) {
        const std::uint32_t w = 1 + rng() % 150;
        const std::uint32_t h = 1 + rng() % 12;
        Page page(w, h);
        for (std::uint32_t y = 0; y < h; ++y) {
            // The kind is drawn once per row. Kinds 0 and 1 need a row above, so in row 0 they
            // fall through to the last branch, about 8 percent black. Kind 3 draws stripes 1 to 7
            // pixels wide, depending on the page number.
            const unsigned kind = rng() % 5;
            for (std::uint32_t x = 0; x < w; ++x) {
                bool bit = false;
                // The expression groups as (rng() % 5) / 2, so each pixel draws its own offset of
                // 0, 1 or 2 columns to the right, which roughens the edges. The min keeps the
                // column inside the row: with w = 10 and x = 9 it stays 9.
                if (kind == 0 && y > 0) // previous row shifted by up to 4 pixels
                    bit = page.get(std::min<std::uint32_t>(w - 1, x + rng() % 5 / 2), y - 1);
                else if (kind == 1 && y > 0)
                    bit = page.get(x, y - 1);
                else if (kind == 2)
                    bit = rng() % 100 < 50;
                else if (kind == 3)
                    bit = (x / (1 + i % 7)) % 2 == 1;
                else
                    bit = rng() % 100 < 8;
                page.set(x, y, bit);
            }
        }
        SCOPED_TRACE(::testing::Message() << "page " << i << ": " << w << "x" << h);
        // Only our encoder sees this garbage, because encodeWithLibtiff and the final comparison
        // both work from packed().
        page.scribblePadding(static_cast<std::uint32_t>(i));
        ASSERT_EQ(encode(CcittScheme::Group4, page), encodeWithLibtiff(CcittScheme::Group4, page));
        ASSERT_EQ(encode(CcittScheme::ModifiedHuffman, page),
                  encodeWithLibtiff(CcittScheme::ModifiedHuffman, page));
        ASSERT_EQ(
            decodeWithLibtiff(CcittScheme::Group3TwoD, w, h, encode(CcittScheme::Group3TwoD, page)),
            page.packed());
    }
}

// ---------------------------------------------------------------------------
// Exact code streams, written out from the T.4/T.6 code tables.

const std::string kEol = "000000000001";

// One row body under three framings: bare for modified Huffman, between two EOLs for Group 3 1-D,
// and with a tag bit 1 after the first EOL for 2-D. A coded row starts with a white run, so an
// all-black row needs the zero-length white code first. Width 1 in modified Huffman is 00110101
// 010, padded to 0x35 0x40.
TEST(CcittEncoder, OneDimensionalRowOfOnesIsWhiteZeroThenOneBlackRun) {
    struct Case {
        std::uint32_t width;
        std::string blackRun;
    };
    const Case cases[] = {
        {1, "010"},
        {8, "000101"},
        {63, "000001100111"},
        {1728, "0000001100101"
               "0000110111"}, // make-up 1728, terminating 0
        {2600, "000000011111"
               "000001101100"}, // make-up 2560, terminating 40
        {5200, "000000011111"
               "000000011111"
               "0000001111"
               "0000010111"}, // 2560, 2560, 64, 16
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const std::string bits = "00110101" + c.blackRun; // white run 0 first
        const Page page = blackPage(c.width, 1);
        EXPECT_EQ(encode(CcittScheme::ModifiedHuffman, page), bytesOf(bits));
        EXPECT_EQ(encode(CcittScheme::Group3OneD, page), bytesOf(kEol + bits + kEol));
        EXPECT_EQ(encode(CcittScheme::Group3TwoD, page), bytesOf(kEol + "1" + bits + kEol));
    }
}

TEST(CcittEncoder, OneRowGroup4EndsWithEofbAndAtMostSevenZeroBits) {
    // A white row of 8 is one V0; then EOFB and seven 0 bits.
    EXPECT_EQ(encode(CcittScheme::Group4, whitePage(8, 1)),
              (std::vector<std::uint8_t>{0x80, 0x08, 0x00, 0x80}));

    // Picks the one-row pages out of the shared table by building each page and looking at its
    // height, so a new one-row case is covered without a change here.
    for (const PageCase& pc : pageCases()) {
        Page page = pc.make();
        if (page.height != 1)
            continue;
        SCOPED_TRACE(pc.name);
        const std::string bits = bitString(encode(CcittScheme::Group4, page));
        // The last 1 bit of the stream is the end of the second EOL, so anything after it is
        // padding.
        const std::size_t end = bits.find_last_of('1') + 1;
        EXPECT_LE(bits.size() - end, 7u);
        // Guards the subtraction below, which would wrap for a stream shorter than the 24-bit end
        // code.
        ASSERT_GE(end, 24u);
        EXPECT_EQ(bits.substr(end - 24, 24), kEol + kEol);
    }
}

// Three rows give four EOLs, one before each row and one at the end. The tag bit after an EOL is 1
// for a 1-D row and 0 for a 2-D row, and the final EOL has none. The expected white stream is 58
// bits, padded to 8 bytes.
TEST(CcittEncoder, ThreeRowGroup3TwoDimensionalHasTaggedEolsAndOneMore) {
    // White rows of 8: the first 1-D (white 8), the others V0.
    const std::string expected = kEol + "1" + "10011" + kEol + "0" + "1" + kEol + "0" + "1" + kEol;
    EXPECT_EQ(encode(CcittScheme::Group3TwoD, whitePage(8, 3)), bytesOf(expected));

    // On any content, eleven 0 bits and a 1 only occur as EOL: count them.
    for (const Page& page :
         {noisePage(33, 3, 50, 21), textPage(2480, 3, 22), noisePage(1729, 3, 5, 23)}) {
        const std::string bits = bitString(encode(CcittScheme::Group3TwoD, page));
        // Each entry is the position just past an EOL, which is where the tag bit stands, or the
        // padding after the last one.
        std::vector<std::size_t> eols;
        for (std::size_t at = bits.find(kEol); at != std::string::npos;
             at = bits.find(kEol, at + kEol.size()))
            eols.push_back(at + kEol.size());
        // Has to hold before the entries are indexed below.
        ASSERT_EQ(eols.size(), 4u);
        EXPECT_EQ(bits[eols[0]], '1');
        EXPECT_EQ(bits[eols[1]], '0');
        EXPECT_EQ(bits[eols[2]], '0');
        EXPECT_LT(bits.size() - eols[3], 8u);
        EXPECT_EQ(bits.find_first_not_of('0', eols[3]), std::string::npos);
    }
}

// There is no EOL in this scheme, so a row's start is found by byte alignment alone. The first row
// takes 5 bits and 3 of padding, the second 14 bits and 2, giving 0xA0 0x35 0x10.
TEST(CcittEncoder, ModifiedHuffmanRowsEndOnBytes) {
    // Rows of 9: white 9 (10100) padded; black start: white 0, black 9 (000100).
    Page page(9, 2);
    page.fill(0, 9, 1, true);
    EXPECT_EQ(encode(CcittScheme::ModifiedHuffman, page), bytesOf("10100000"
                                                                  "00110101"
                                                                  "000100"
                                                                  "00"));
}

TEST(CcittEncoder, Group4CodesPassVerticalAndHorizontalModes) {
    // Reference row: black 2..5; coded row: black 10..19 (width 24).
    //   a0=-1: b1=2 b2=6 a1=10 -> pass (0001), a0=6
    //   a0=6 white: b1=24, a1=10 -> horizontal: 001, white 4 (1011), black 10 (0000100)
    //   a0=20 white: b1=24 a1=24 -> V0 (1)
    // First row, against white: a1=2, b1=24 -> horizontal 001, white 2 (0111), black 4 (011);
    //   then a0=6 white, a1=24, b1=24 -> V0.
    Page page(24, 2);
    // The right end of fill is exclusive, so this blackens 2 to 5 and the next call 10 to 19. The
    // whole expected stream is 54 bits, padded to 7 bytes.
    page.fill(2, 6, 0, true);
    page.fill(10, 20, 1, true);
    const std::string bits = std::string("001"
                                         "0111"
                                         "011"
                                         "1") +
                             "0001" + "001" + "1011" + "0000100" + "1" + kEol + kEol;
    EXPECT_EQ(encode(CcittScheme::Group4, page), bytesOf(bits));
}

// ---------------------------------------------------------------------------
// Short writes

TEST(CcittEncoder, ShortWriteSetsAbortFlagAndEncodingGoesOn) {
    const Page page = textPage(1729, 120, 30);
    const std::vector<std::uint8_t> full = encode(CcittScheme::Group4, page);
    // Makes sure the page codes to well over the 32 bytes allowed below.
    ASSERT_GT(full.size(), 64u);

    for (CcittScheme scheme : {CcittScheme::Group4, CcittScheme::Group3TwoD,
                               CcittScheme::Group3OneD, CcittScheme::ModifiedHuffman}) {
        SCOPED_TRACE(schemeName(scheme));
        const std::size_t fullSize = encode(scheme, page).size();

        // Room for 32 bytes, so the stream fills while rows are still left to code.
        RecordingStream refusing(32);
        bool abortFlag = false;
        CcittEncoder enc(scheme, page.width, refusing, &abortFlag);
        std::uint32_t y = 0;
        for (; y < page.height && refusing.bytes.size() < 32; ++y)
            enc.encodeRow(page.row(y));
        // Leaves at least one row for the encodeRow call below, which would otherwise read past
        // the page.
        ASSERT_LT(y, page.height) << "stream never filled";
        // The row that hit the limit may have fitted exactly; the next cannot.
        enc.encodeRow(page.row(y++));
        EXPECT_TRUE(abortFlag);
        // The count must still grow afterwards: a short write sets the flag but does not stop the
        // encoder from offering its later output.
        const std::size_t writesAtAbort = refusing.writes;
        for (; y < page.height; ++y)
            enc.encodeRow(page.row(y));
        enc.finish();
        EXPECT_TRUE(abortFlag);
        EXPECT_GT(refusing.writes, writesAtAbort) << "encoder stopped writing";
        EXPECT_EQ(refusing.bytes.size(), 32u);
        EXPECT_GT(fullSize, 32u);
    }

    // Without a flag a short write is not an error.
    RecordingStream refusing(0);
    // Capacity 0 makes any non-empty write fall short, and with a null flag the encoder has
    // nowhere to report it; it must still run through to finish.
    CcittEncoder enc(CcittScheme::Group4, page.width, refusing, nullptr);
    enc.encodeRows(page.row(0), static_cast<std::ptrdiff_t>(page.stride), page.height);
    enc.finish();
    EXPECT_TRUE(refusing.bytes.empty());
}

// The caller sets the flag to false beforehand, and a run with no short write must leave it so.
TEST(CcittEncoder, GoodStreamLeavesAbortFlagAlone) {
    bool abortFlag = false;
    encode(CcittScheme::Group4, textPage(2480, 100, 31), &abortFlag);
    EXPECT_FALSE(abortFlag);
}

// ---------------------------------------------------------------------------
// Lifecycle

TEST(CcittEncoder, FinishRunsOnceAndLaterRowsAreIgnored) {
    const Page page = noisePage(40, 4, 50, 40);
    RecordingStream out;
    CcittEncoder enc(CcittScheme::Group3TwoD, page.width, out);
    enc.encodeRows(page.row(0), static_cast<std::ptrdiff_t>(page.stride), page.height);
    enc.finish();
    // A copy, because `out` stays attached to the encoder and would show bytes added by the calls
    // below.
    const std::vector<std::uint8_t> once = out.bytes;
    enc.encodeRow(page.row(0));
    enc.finish();
    EXPECT_EQ(out.bytes, once);
    // The row offered after finish is neither written nor counted.
    EXPECT_EQ(enc.rowsEncoded(), 4u);
    EXPECT_TRUE(enc.finished());
    EXPECT_EQ(once, encode(CcittScheme::Group3TwoD, page));
}

// No rows leaves only what finish writes: 0x00 0x10 0x01 for Group 4, one untagged EOL padded to
// 0x00 0x10 for Group 3 2-D, and nothing for modified Huffman, which has no end code.
TEST(CcittEncoder, EmptyImageGivesOnlyTheFinalCode) {
    const Page none(100, 0);
    EXPECT_EQ(encode(CcittScheme::Group4, none), bytesOf(kEol + kEol));
    EXPECT_EQ(encode(CcittScheme::Group3TwoD, none), bytesOf(kEol));
    EXPECT_TRUE(encode(CcittScheme::ModifiedHuffman, none).empty());
}

// The width is checked in the constructor, so the error comes before any row is offered.
TEST(CcittEncoder, ZeroWidthIsRejected) {
    RecordingStream out;
    EXPECT_THROW(CcittEncoder(CcittScheme::Group4, 0, out), std::invalid_argument);
}

} // namespace
