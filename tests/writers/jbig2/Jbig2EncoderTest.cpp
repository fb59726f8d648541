// JBIG2 encoder checked by independent decoders: jbig2dec reads the embedded
// stream as it is, and poppler reads it inside a one-page PDF that the test
// writes around it (pdfimages decodes the image, pdftoppm renders the page
// at four device pixels a pixel). Both must give back the source pixels.

#include "writers/codecs/Jbig2Encoder.h"
#include "tests/common/TempDir.h"
#include "tests/writers/codecs/BilevelPages.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

using leafrun::Jbig2Encoder;
using leafrun::MemoryStream;
using leafrun::testing::TempDir;

namespace {

using Page = leafrun::test::BilevelPage;
using leafrun::test::blackPage;
using leafrun::test::checkerPage;
using leafrun::test::halftonePage;
using leafrun::test::noisePage;

// What most pages look like: text with a little scanner speckle.
Page textPage(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
    return leafrun::test::textPage(w, h, seed, true);
}

// A clustered-dot screen: round dots growing along the page.
Page dotScreenPage(std::uint32_t w, std::uint32_t h) {
    Page p(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const int dx = static_cast<int>(x % 10) - 5;
            const int dy = static_cast<int>(y % 10) - 5;
            const int radius2 = static_cast<int>(1 + 30 * x / w);
            p.set(x, y, dx * dx + dy * dy < radius2);
        }
    return p;
}

// Blocks of rows repeated many times with single changed rows between,
// so typical prediction switches on and off again and again.
Page repeatedRowsPage(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
    Page p = noisePage(w, h, 30, seed);
    std::mt19937 rng(seed + 1);
    for (std::uint32_t y = 1; y < h; ++y)
        if (rng() % 5 != 0)
            std::copy(p.row(y - 1), p.row(y - 1) + p.rowBytes(), p.row(y));
    return p;
}

struct PageCase {
    std::string name;
    std::function<Page()> make;
    // Render with pdftoppm too (small enough at four times the size).
    bool render = true;
};

const std::vector<PageCase>& pageCases() {
    static const std::vector<PageCase> cases = {
        {"white_1x1", [] { return Page(1, 1); }},
        {"black_1x1", [] { return blackPage(1, 1); }},
        {"white_2480x40", [] { return Page(2480, 40); }},
        {"black_1729x30", [] { return blackPage(1729, 30); }},
        {"black_65x65", [] { return blackPage(65, 65); }},
        {"text_2480x300", [] { return textPage(2480, 300, 8); }},
        {"text_1001x420", [] { return textPage(1001, 420, 9); }},
        {"halftone_600x200", [] { return halftonePage(600, 200); }},
        {"dot_screen_333x120", [] { return dotScreenPage(333, 120); }},
        {"checker_9x16", [] { return checkerPage(9, 16); }},
        {"checker_2480x8", [] { return checkerPage(2480, 8); }},
        {"noise_2480x16", [] { return noisePage(2480, 16, 50, 5); }},
        {"sparse_noise_1729x80", [] { return noisePage(1729, 80, 3, 6); }},
        {"dense_noise_64x64", [] { return noisePage(64, 64, 97, 7); }},
        {"repeated_rows_300x400", [] { return repeatedRowsPage(300, 400, 10); }},
        {"one_row_text_2480x1",
         [] {
             Page t = textPage(2480, 60, 10);
             Page p(2480, 1);
             std::copy(t.row(30), t.row(30) + t.stride, p.row(0));
             return p;
         }},
        {"tall_strip_1x20000", [] { return noisePage(1, 20000, 40, 12); }},
        {"tall_strip_3x6000", [] { return noisePage(3, 6000, 20, 13); }},
        {"tall_text_strip_70x3000", [] { return textPage(70, 3000, 14); }},
        // Wider than 65,535 pixels; rendered four times as large it would
        // be a 4-gigapixel raster, so poppler only decodes it.
        {"wide_70001x5", [] { return noisePage(70001, 5, 10, 15); }, false},
    };
    return cases;
}

// ---------------------------------------------------------------------------
// Encoding and independent decoding

std::vector<std::uint8_t> encode(const Page& page, Jbig2Encoder::Options options = {},
                                 bool* abortFlag = nullptr) {
    MemoryStream out;
    Jbig2Encoder enc(page.width, page.height, out, abortFlag, options);
    enc.encodeRows(page.row(0), static_cast<std::ptrdiff_t>(page.stride), page.height);
    enc.finish();
    return out.bytes();
}

struct CommandResult {
    int exitCode = -1;
    std::string output;
};

CommandResult run(const std::string& command) {
    CommandResult result;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return result;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        result.output.append(buf, n);
    const int status = pclose(p);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// A PBM (P4) file: 1 bits black, rows padded to whole bytes.
struct Pbm {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> bits;
    bool get(std::uint32_t x, std::uint32_t y) const {
        return (bits[y * ((static_cast<std::size_t>(width) + 7) / 8) + x / 8] >> (7 - x % 8)) & 1;
    }
};

Pbm readPbm(const std::string& path) {
    Pbm pbm;
    const std::vector<std::uint8_t> bytes = readFile(path);
    std::size_t pos = 0;
    auto token = [&] {
        std::string t;
        while (pos < bytes.size()) {
            if (bytes[pos] == '#') {
                while (pos < bytes.size() && bytes[pos] != '\n')
                    ++pos;
            } else if (std::isspace(bytes[pos])) {
                ++pos;
            } else {
                break;
            }
        }
        while (pos < bytes.size() && !std::isspace(bytes[pos]))
            t += static_cast<char>(bytes[pos++]);
        return t;
    };
    if (token() != "P4")
        return pbm;
    pbm.width = static_cast<std::uint32_t>(std::stoul(token()));
    pbm.height = static_cast<std::uint32_t>(std::stoul(token()));
    ++pos; // the single white space before the samples
    const std::size_t size = (static_cast<std::size_t>(pbm.width) + 7) / 8 * pbm.height;
    if (pos + size <= bytes.size())
        pbm.bits.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                        bytes.begin() + static_cast<std::ptrdiff_t>(pos + size));
    return pbm;
}

// Where a decoded picture differs from the page (empty when it does not);
// `scale` device pixels per page pixel each way.
std::string differences(const Page& page, const Pbm& pbm, std::uint32_t scale = 1) {
    if (pbm.width != page.width * scale || pbm.height != page.height * scale)
        return "decoded " + std::to_string(pbm.width) + " x " + std::to_string(pbm.height) +
               ", expected " + std::to_string(page.width * scale) + " x " +
               std::to_string(page.height * scale);
    if (pbm.bits.empty())
        return "decoded no samples";
    if (scale == 1 && pbm.bits == page.packed())
        return {};
    std::size_t wrong = 0;
    std::string first;
    for (std::uint32_t y = 0; y < pbm.height; ++y)
        for (std::uint32_t x = 0; x < pbm.width; ++x)
            if (pbm.get(x, y) != page.get(x / scale, y / scale) && wrong++ == 0)
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return wrong == 0 ? std::string() : std::to_string(wrong) + " pixels differ, first at " + first;
}

Pbm decodeWithJbig2dec(const std::vector<std::uint8_t>& stream, const TempDir& dir) {
    const std::string in = dir.file("page.jb2");
    const std::string out = dir.file("jbig2dec.pbm");
    writeFile(in, stream);
    const CommandResult r = run("jbig2dec -e -t pbm -o '" + out + "' '" + in + "'");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // jbig2dec reports every doubt about a stream as a warning.
    EXPECT_EQ(r.output, "");
    return readPbm(out);
}

// A one-page PDF, the page as large in points as the image in pixels, the
// image filling it.
std::vector<std::uint8_t> onePagePdf(std::uint32_t width, std::uint32_t height,
                                     const std::vector<std::uint8_t>& stream) {
    const std::string w = std::to_string(width), h = std::to_string(height);
    const std::string content = "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h +
            "] /Resources << /XObject << /Im0 4 0 R >> >> /Contents 5 0 R >>",
        "<< /Type /XObject /Subtype /Image /Width " + w + " /Height " + h +
            " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode /Length " +
            std::to_string(stream.size()) + " >>\nstream\n" +
            std::string(stream.begin(), stream.end()) + "\nendstream",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    std::string pdf = "%PDF-1.5\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        char entry[24];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", off);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return std::vector<std::uint8_t>(pdf.begin(), pdf.end());
}

// poppler's decoding of the image (pdfimages writes a bilevel image as PBM,
// black as 1) and, when asked, its rendering of the page at 288 dpi.
struct PopplerResult {
    Pbm image;
    Pbm rendered;
};

PopplerResult decodeWithPoppler(const Page& page, const std::vector<std::uint8_t>& stream,
                                bool render, const TempDir& dir) {
    PopplerResult result;
    const std::string pdf = dir.file("page.pdf");
    writeFile(pdf, onePagePdf(page.width, page.height, stream));
    const CommandResult q = run("qpdf --check '" + pdf + "'");
    EXPECT_EQ(q.exitCode, 0) << q.output;
    const CommandResult x = run("pdfimages '" + pdf + "' '" + dir.file("img") + "'");
    EXPECT_EQ(x.exitCode, 0) << x.output;
    EXPECT_EQ(x.output, "");
    result.image = readPbm(dir.file("img-000.pbm"));
    if (render) {
        // At 72 dpi poppler smooths the image; at four device pixels a pixel
        // it copies each one.
        const CommandResult r =
            run("pdftoppm -mono -r 288 -singlefile '" + pdf + "' '" + dir.file("render") + "'");
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.output, "");
        result.rendered = readPbm(dir.file("render.pbm"));
    }
    return result;
}

void expectDecodersAgree(const Page& page, const std::vector<std::uint8_t>& stream, bool render) {
    TempDir dir;
    EXPECT_EQ(differences(page, decodeWithJbig2dec(stream, dir)), "") << "jbig2dec";
    const PopplerResult poppler = decodeWithPoppler(page, stream, render, dir);
    EXPECT_EQ(differences(page, poppler.image), "") << "pdfimages";
    if (render) {
        EXPECT_EQ(differences(page, poppler.rendered, 4), "") << "pdftoppm";
    }
}

// ---------------------------------------------------------------------------
// Round trips

class Jbig2Pages : public ::testing::TestWithParam<std::size_t> {};

TEST_P(Jbig2Pages, DecodersGiveBackTheSourcePixels) {
    const PageCase& c = pageCases()[GetParam()];
    Page page = c.make();
    page.scribblePadding(static_cast<std::uint32_t>(GetParam()) + 100);
    expectDecodersAgree(page, encode(page), c.render);
}

// Page rows whose 0 bits are black, coded with invert, give the same stream
// as the JBIG2 rows coded as they are.
TEST_P(Jbig2Pages, InvertCodesTheInverseRows) {
    const PageCase& c = pageCases()[GetParam()];
    const Page page = c.make();
    Page pageRows = page.inverted();
    pageRows.scribblePadding(7);
    EXPECT_EQ(encode(pageRows, {.invert = true}), encode(page));
}

INSTANTIATE_TEST_SUITE_P(Pages, Jbig2Pages, ::testing::Range<std::size_t>(0, pageCases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& row) {
                             return pageCases()[row.param].name;
                         });

// Every width from 1 to 65 pixels: the row's last byte and the context
// windows' ends fall everywhere in a word.
class Jbig2OddWidths : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(Jbig2OddWidths, DecodersGiveBackTheSourcePixels) {
    const std::uint32_t w = GetParam();
    Page page = noisePage(w, 23, 35, w);
    // Some repeated rows and a black block reaching the right edge.
    std::copy(page.row(5), page.row(5) + page.stride, page.row(6));
    for (std::uint32_t y = 12; y < 18; ++y)
        page.fill(w / 2, w, y, true);
    page.scribblePadding(w + 1000);
    expectDecodersAgree(page, encode(page), true);
}

INSTANTIATE_TEST_SUITE_P(Widths, Jbig2OddWidths, ::testing::Range<std::uint32_t>(1, 66),
                         [](const ::testing::TestParamInfo<std::uint32_t>& row) {
                             return "width_" + std::to_string(row.param);
                         });

// Random pages from fixed seeds: random sizes, densities from almost white to
// almost black, blocks and repeated rows.
class Jbig2RandomPages : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(Jbig2RandomPages, DecodersGiveBackTheSourcePixels) {
    const std::uint32_t seed = GetParam();
    std::mt19937 rng(seed);
    const std::uint32_t w = 1 + rng() % 700;
    const std::uint32_t h = 1 + rng() % 300;
    Page page = noisePage(w, h, rng() % 101, seed * 7);
    for (int k = 0, blocks = static_cast<int>(rng() % 8); k < blocks; ++k) {
        const std::uint32_t x0 = rng() % w, y0 = rng() % h;
        const std::uint32_t x1 = x0 + rng() % (w - x0 + 1), y1 = y0 + rng() % (h - y0 + 1);
        const bool black = rng() & 1;
        for (std::uint32_t y = y0; y < y1; ++y)
            page.fill(x0, x1, y, black);
    }
    for (std::uint32_t y = 1; y < h; ++y)
        if (rng() % 4 == 0)
            std::copy(page.row(y - 1), page.row(y - 1) + page.stride, page.row(y));
    page.scribblePadding(seed);
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    expectDecodersAgree(page, encode(page), true);
}

INSTANTIATE_TEST_SUITE_P(Seeds, Jbig2RandomPages, ::testing::Range<std::uint32_t>(1, 31),
                         [](const ::testing::TestParamInfo<std::uint32_t>& row) {
                             return "seed_" + std::to_string(row.param);
                         });

// ---------------------------------------------------------------------------
// The stream's layout

std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
           static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

// Exactly a page information segment and one immediate lossless generic
// region, both of page 1, the region's data filling the rest of the stream:
// no file header, no end-of-page or end-of-file segment.
TEST(Jbig2Stream, IsPageInformationAndOneLosslessGenericRegion) {
    const Page page = textPage(400, 120, 3);
    const std::vector<std::uint8_t> s =
        encode(page, {.xPixelsPerMetre = 11811, .yPixelsPerMetre = 11811});
    ASSERT_GT(s.size(), 11u + 19u + 11u + 26u);
    // Segment 0: page information.
    EXPECT_EQ(u32(s, 0), 0u);
    EXPECT_EQ(s[4], 48);
    EXPECT_EQ(s[5], 0); // refers to no segment
    EXPECT_EQ(s[6], 1); // page 1
    EXPECT_EQ(u32(s, 7), 19u);
    EXPECT_EQ(u32(s, 11), 400u);
    EXPECT_EQ(u32(s, 15), 120u);
    EXPECT_EQ(u32(s, 19), 11811u);
    EXPECT_EQ(u32(s, 23), 11811u);
    EXPECT_EQ(s[27], 0x01); // lossless, white default, OR
    EXPECT_EQ(s[28], 0);    // not striped
    EXPECT_EQ(s[29], 0);
    // Segment 1: the region, to the end of the stream.
    EXPECT_EQ(u32(s, 30), 1u);
    EXPECT_EQ(s[34], 39);
    EXPECT_EQ(s[35], 0);
    EXPECT_EQ(s[36], 1);
    EXPECT_EQ(u32(s, 37), s.size() - 41);
    EXPECT_EQ(u32(s, 41), 400u);
    EXPECT_EQ(u32(s, 45), 120u);
    EXPECT_EQ(u32(s, 49), 0u);
    EXPECT_EQ(u32(s, 53), 0u);
    EXPECT_EQ(s[57], 0);    // combination operator OR
    EXPECT_EQ(s[58], 0x08); // MQ coding, template 0, typical prediction
    const std::vector<std::uint8_t> at(s.begin() + 59, s.begin() + 67);
    EXPECT_EQ(at, (std::vector<std::uint8_t>{3, 0xFF, 0xFD, 0xFF, 2, 0xFE, 0xFE, 0xFE}));
    EXPECT_EQ(s[s.size() - 2], 0xFF);
    EXPECT_EQ(s.back(), 0xAC);
}

// Typical prediction codes a repeated row with one decision: an A4 page at
// 300 dpi, all black, fits in a few dozen bytes.
TEST(Jbig2Stream, RepeatedRowsCostAlmostNothing) {
    const Page page = blackPage(2480, 3508);
    const std::vector<std::uint8_t> s = encode(page);
    EXPECT_LT(s.size(), 67u + 200u);
    TempDir dir;
    EXPECT_EQ(differences(page, decodeWithJbig2dec(s, dir)), "");
}

// Rows missing at finish() are white; rows past the height are ignored.
TEST(Jbig2Stream, MissingRowsAreWhiteAndExtraRowsIgnored) {
    const Page page = textPage(300, 200, 4);
    MemoryStream out;
    Jbig2Encoder enc(page.width, 260, out);
    enc.encodeRows(page.row(0), static_cast<std::ptrdiff_t>(page.stride), 150);
    EXPECT_EQ(enc.rowsEncoded(), 150u);
    enc.finish();
    EXPECT_TRUE(enc.finished());
    enc.encodeRow(page.row(150)); // after finish: ignored
    Page expected(300, 260);
    for (std::uint32_t y = 0; y < 150; ++y)
        std::copy(page.row(y), page.row(y) + page.stride, expected.row(y));
    TempDir dir;
    EXPECT_EQ(differences(expected, decodeWithJbig2dec(out.bytes(), dir)), "");

    MemoryStream extra;
    Jbig2Encoder enc2(page.width, 100, extra);
    enc2.encodeRows(page.row(0), static_cast<std::ptrdiff_t>(page.stride), 200);
    EXPECT_EQ(enc2.rowsEncoded(), 100u);
    enc2.finish();
    Page top(300, 100);
    std::copy(page.data.begin(), page.data.begin() + static_cast<std::ptrdiff_t>(100 * page.stride),
              top.data.begin());
    EXPECT_EQ(extra.bytes(), encode(top));
}

// Writes nothing before finish(), then stores at most `capacity` bytes.
class LimitedStream final : public leafrun::OutStream {
public:
    explicit LimitedStream(std::size_t capacity) : m_capacity(capacity) {}
    std::size_t write(const void* data, std::size_t size) override {
        const std::size_t k = std::min(size, m_capacity - std::min(m_capacity, bytes.size()));
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + k);
        ++writes;
        return k;
    }
    std::uint64_t position() const override { return bytes.size(); }
    bool seek(std::uint64_t) override { return false; }
    std::vector<std::uint8_t> bytes;
    int writes = 0;

private:
    std::size_t m_capacity;
};

TEST(Jbig2Stream, ShortWriteSetsTheAbortFlag) {
    const Page page = textPage(500, 200, 5);
    const std::size_t full = encode(page).size();
    for (std::size_t capacity : {std::size_t{0}, std::size_t{40}, full - 1}) {
        SCOPED_TRACE(capacity);
        LimitedStream out(capacity);
        bool abortFlag = false;
        Jbig2Encoder enc(page.width, page.height, out, &abortFlag);
        enc.encodeRows(page.row(0), static_cast<std::ptrdiff_t>(page.stride), page.height);
        EXPECT_EQ(out.writes, 0) << "nothing is written before finish()";
        enc.finish();
        EXPECT_TRUE(abortFlag);
    }
    LimitedStream out(full);
    bool abortFlag = false;
    Jbig2Encoder enc(page.width, page.height, out, &abortFlag);
    enc.encodeRows(page.row(0), static_cast<std::ptrdiff_t>(page.stride), page.height);
    enc.finish();
    EXPECT_FALSE(abortFlag);
    EXPECT_EQ(out.bytes.size(), full);
}

// ---------------------------------------------------------------------------
// Pages one stream cannot hold

struct SizeCase {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    bool fits;
};

// Rows print as their names, not as bytes.
void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.name;
}

class Jbig2Sizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(Jbig2Sizes, CanEncodeAndTheConstructorAgree) {
    const SizeCase& c = GetParam();
    EXPECT_EQ(Jbig2Encoder::canEncode(c.width, c.height), c.fits);
    MemoryStream out;
    if (c.fits) {
        // Construction allocates three rows and the contexts only.
        Jbig2Encoder enc(c.width, c.height, out);
        EXPECT_EQ(out.bytes().size(), 0u);
    } else {
        EXPECT_THROW(Jbig2Encoder(c.width, c.height, out), std::invalid_argument);
    }
    if (c.fits) {
        EXPECT_LE(Jbig2Encoder::codedBound(c.width, c.height) - 67 + 26, 0xFFFFFFFFull);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, Jbig2Sizes,
    ::testing::Values(SizeCase{"empty_0x0", 0, 0, false}, SizeCase{"no_rows_100x0", 100, 0, false},
                      SizeCase{"no_columns_0x100", 0, 100, false},
                      SizeCase{"one_pixel_1x1", 1, 1, true},
                      SizeCase{"a4_600dpi_4960x7016", 4960, 7016, true},
                      SizeCase{"wide_4000000x1", 4000000, 1, true},
                      SizeCase{"tall_1x500000000", 1, 500000000, true},
                      SizeCase{"largest_square_44000x45000", 44000, 45000, true},
                      SizeCase{"too_many_pixels_50000x50000", 50000, 50000, false},
                      SizeCase{"unknown_height_1x4294967295", 1, 0xFFFFFFFFu, false},
                      SizeCase{"widest_4294967295x1", 0xFFFFFFFFu, 1, false}),
    [](const ::testing::TestParamInfo<SizeCase>& row) { return std::string(row.param.name); });

} // namespace
