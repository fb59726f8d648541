// RunLength, ASCII85 and PackBits: exact bytes for the documented cases,
// round trips through decoders written here (and libtiff / Ghostscript).

#include "MemTiff.h"
#include "TestData.h"
#include "writers/codecs/Ascii85.h"
#include "writers/codecs/PackBits.h"
#include "writers/codecs/RunLength.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace leafrun;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Independent RunLengthDecode: length byte 0..127 copies n+1 bytes, 129..255
// repeats the next byte 257-n times, 128 ends the data.
Bytes runLengthDecode(const Bytes& in, bool* sawEnd) {
    Bytes out;
    std::size_t i = 0;
    *sawEnd = false;
    // Input that runs out without a 128 leaves the loop with sawEnd still false.
    while (i < in.size()) {
        // No bounds are checked past this point: each length byte must be followed by the data it
        // announces.
        const int len = in[i++];
        // The flag is set only if 128 is the very last byte, so data trailing after the end mark
        // is noticed too.
        if (len == 128) {
            *sawEnd = i == in.size();
            break;
        }
        if (len < 128) {
            out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(i),
                       in.begin() + static_cast<std::ptrdiff_t>(i + len + 1));
            i += static_cast<std::size_t>(len) + 1;
        } else {
            // 255 stands for 2 copies and 129 for 128, the longest run.
            out.insert(out.end(), static_cast<std::size_t>(257 - len), in[i++]);
        }
    }
    return out;
}

// Independent ASCII85 decoder; line breaks are ignored, "~>" ends the data.
Bytes ascii85Decode(const std::string& text) {
    Bytes out;
    // 64 bits wide because five digits can reach 85^5 - 1 = 4437053124, which is more than 32 bits
    // hold.
    std::uint64_t acc = 0;
    int n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n')
            continue;
        if (c == '~')
            break;
        // "z" is a whole group of four zero bytes and may only stand between groups, so no digits
        // may be pending.
        if (c == 'z') {
            EXPECT_EQ(n, 0) << "z inside a group";
            out.insert(out.end(), 4, 0);
            continue;
        }
        // '!' is digit 0 and 'u' is digit 84, the first digit weighing most.
        acc = acc * 85 + static_cast<std::uint64_t>(c - 33);
        if (++n == 5) {
            for (int k = 3; k >= 0; --k)
                out.push_back(static_cast<std::uint8_t>(acc >> (8 * k)));
            acc = 0;
            n = 0;
        }
    }
    // A partial group of n digits carries n - 1 bytes. The missing digits are filled with 84, not
    // 0, because the encoder dropped the low digits and rounding down could make the last byte one
    // too small. For "!!" the filled value is 614124, below 2^24, so the one byte kept is 0.
    if (n > 0) {
        const int bytes = n - 1;
        for (int k = n; k < 5; ++k)
            acc = acc * 85 + 84;
        for (int k = 0; k < bytes; ++k)
            out.push_back(static_cast<std::uint8_t>(acc >> (8 * (3 - k))));
    }
    return out;
}

// The encoder appends to its output, so starting from an empty vector gives just one stream with
// its end byte.
Bytes rle(const Bytes& in) {
    Bytes out;
    runLengthEncodeAppend(in.data(), in.size(), out);
    return out;
}

// Returns the full text with line breaks and "~>". chars receives the encoder's own count, which
// covers the group characters only.
std::string a85(const Bytes& in, std::size_t* chars = nullptr) {
    Bytes out;
    const std::size_t c = ascii85EncodeAppend(in.data(), in.size(), out);
    if (chars)
        *chars = c;
    return std::string(out.begin(), out.end());
}

// --- RunLength -------------------------------------------------------------

struct ExactCase {
    const char* name;
    Bytes in;
    Bytes out;
};

void PrintTo(const ExactCase& c, std::ostream* os) {
    *os << c.name;
}

class RunLengthExact : public ::testing::TestWithParam<ExactCase> {};

TEST_P(RunLengthExact, Bytes) {
    EXPECT_EQ(rle(GetParam().in), GetParam().out);
}

// A run holds at most 128 bytes, which shows in the remainders: of 130 bytes 2 are left and form
// another run (255), of 129 only 1 is left and becomes a literal (0, 7). In LiteralThenRun the
// literal takes the first 3, so the run covers the other three: 257 - 3 = 254.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunLengthExact,
    ::testing::Values(ExactCase{"Empty", {}, {128}}, ExactCase{"OneByte", {9}, {0, 9, 128}},
                      ExactCase{"ThreeDistinct", {1, 2, 3}, {2, 1, 2, 3, 128}},
                      // A literal ends on the first byte of a following pair.
                      ExactCase{
                          "LiteralTakesPairHead", {'A', 'B', 'B'}, {1, 'A', 'B', 0, 'B', 128}},
                      ExactCase{"Pair", {5, 5}, {255, 5, 128}},
                      ExactCase{"Run130", Bytes(130, 7), {129, 7, 255, 7, 128}},
                      ExactCase{"Run129", Bytes(129, 7), {129, 7, 0, 7, 128}},
                      ExactCase{"LiteralThenRun", {1, 2, 3, 3, 3, 3}, {2, 1, 2, 3, 254, 3, 128}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(RunLength, LiteralsStopAt128Bytes) {
    Bytes in(300);
    // Neighbours differ by 7 modulo 256, so there are no pairs and the output is all literals.
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<std::uint8_t>(i * 7);
    const Bytes out = rle(in);
    // 300 bytes split into literals of 128, 128 and 44, each with a length byte, and the end byte
    // comes last: 304. The length bytes are therefore at 0, 129 and 258, and the last one is 43.
    ASSERT_EQ(out.size(), 300u + 3 + 1);
    EXPECT_EQ(out[0], 127);
    EXPECT_EQ(out[129], 127);
    EXPECT_EQ(out[258], 300 - 256 - 1);
}

TEST(RunLength, RoundTripsWithinTheBound) {
    const std::vector<Bytes> inputs{test::randomBytes(10000), test::runBytes(50000, 300, 4),
                                    test::runBytes(20000, 3, 2), test::gradientBytes(30000)};
    for (const Bytes& in : inputs) {
        const Bytes out = rle(in);
        // Callers size buffers by the bound, so real output must not exceed it.
        EXPECT_LE(out.size(), runLengthBound(in.size()));
        bool end = false;
        EXPECT_EQ(runLengthDecode(out, &end), in);
        EXPECT_TRUE(end);
    }
    // The worst case: pattern A B B A B B ... reaches close to the bound.
    Bytes worst;
    // B is A + 100 and the next A is A + 1, so the only pairs are the two Bs. Each pair ends a
    // literal, which costs a length byte about every three input bytes.
    for (int i = 0; i < 3000; ++i)
        worst.insert(worst.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i + 100),
                                   static_cast<std::uint8_t>(i + 100)});
    const Bytes out = rle(worst);
    EXPECT_LE(out.size(), runLengthBound(worst.size()));
    bool end = false;
    EXPECT_EQ(runLengthDecode(out, &end), worst);
}

// --- ASCII85 ---------------------------------------------------------------

TEST(Ascii85, DocumentedCases) {
    std::size_t chars = 0;
    // Four zeros shrink to a single "z", and the count leaves out the terminator and its line
    // break.
    EXPECT_EQ(a85({0, 0, 0, 0}, &chars), "z~>\r\n");
    EXPECT_EQ(chars, 1u);
    // Three bytes are a partial group, which needs 3 + 1 digits and may not be shortened to "z".
    EXPECT_EQ(a85({0, 0, 0}, &chars), "!!!!~>\r\n");
    EXPECT_EQ(chars, 4u);
    EXPECT_EQ(a85({}, &chars), "~>\r\n");
    EXPECT_EQ(chars, 0u);
    // Known value: "Man " is 9jqo^.
    EXPECT_EQ(a85({'M', 'a', 'n', ' '}), "9jqo^~>\r\n");
    EXPECT_EQ(a85({0xFF, 0xFF, 0xFF, 0xFF}), "s8W-!~>\r\n");
    // A zero group followed by a partial zero group: "z" only for the full one.
    EXPECT_EQ(a85({0, 0, 0, 0, 0}), "z!!~>\r\n");
}

TEST(Ascii85, BreaksLinesAfter75GroupCharacters) {
    // 64 bytes are sixteen groups of five characters. Fifteen fill the first line and the last
    // goes to the second, so the text is 80 characters, one break of 2 and the 4 of "~>\r\n".
    const Bytes sixteen(64, 0x41);
    std::size_t chars = 0;
    const std::string text = a85(sixteen, &chars);
    EXPECT_EQ(chars, 80u);
    ASSERT_EQ(text.size(), 80u + 2 + 4);
    EXPECT_EQ(text.find("\r\n"), 75u);
    EXPECT_EQ(text.substr(75 + 2 + 5), "~>\r\n");
    // Exactly fifteen groups end their line before the terminator.
    EXPECT_EQ(a85(Bytes(60, 0x41)).substr(75), "\r\n~>\r\n");
    // "z" groups count one character each: 75 of them fill a line.
    const std::string zs = a85(Bytes(4 * 76, 0), &chars);
    EXPECT_EQ(chars, 76u);
    EXPECT_EQ(zs, std::string(75, 'z') + "\r\nz~>\r\n");
}

TEST(Ascii85, RoundTripsAndCountsItsCharacters) {
    // The sizes cover partial groups of one, two and three bytes, alone and after full groups, and
    // 10000 has no partial group at all.
    for (std::size_t n : {1u, 2u, 3u, 5u, 6u, 7u, 299u, 10000u}) {
        Bytes in = test::randomBytes(n, static_cast<std::uint32_t>(n));
        // 40 is a multiple of 4, so the forty zeros are exactly ten groups and each becomes a "z".
        if (n > 100)
            std::fill(in.begin() + 40, in.begin() + 80, 0); // some z groups
        std::size_t chars = 0;
        const std::string text = a85(in, &chars);
        EXPECT_EQ(ascii85Decode(text), in) << n;
        std::size_t breaks = 0;
        for (std::size_t p = text.find("\r\n"); p != std::string::npos;
             p = text.find("\r\n", p + 2))
            ++breaks;
        // The break after "~>" was counted as well, so it is taken off here and included in the
        // final 4.
        EXPECT_EQ(text.size(), chars + 2 * (breaks - 1) + 4) << n;
        EXPECT_LE(text.size(), ascii85Bound(n));
        for (char c : text)
            EXPECT_TRUE((c >= '!' && c <= 'u') || c == 'z' || c == '~' || c == '>' || c == '\r' ||
                        c == '\n');
    }
}

// The PostScript writer's chain, decoded by Ghostscript's own filters.
TEST(Ascii85, GhostscriptDecodesRunLengthInsideAscii85) {
    // gs is an optional tool, so a machine without it skips the test and does not fail it.
    if (std::system("gs --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "Ghostscript not installed";
    namespace fs = std::filesystem;
    // mkdtemp replaces the X characters in place, hence a writable string; the unique name keeps
    // parallel runs apart.
    std::string tmpl = (fs::temp_directory_path() / "leafrun-a85-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    const fs::path dir = tmpl;
    const Bytes in = test::runBytes(40000, 200, 6, 77);
    {
        const std::string text = a85(rle(in));
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before gs opens it.
        std::ofstream(dir / "in.a85", std::ios::binary)
            .write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    const std::string inPath = (dir / "in.a85").string();
    const std::string outPath = (dir / "out.bin").string();
    // gs may read and write only inside the temporary directory. The PostScript loop writes each
    // block before testing the flag from readstring, so the last, shorter block isn't lost.
    const std::string cmd =
        "gs -q -dNODISPLAY -dBATCH -dNOPAUSE --permit-file-read=" + dir.string() +
        "/ --permit-file-write=" + dir.string() + "/ -c \"/src (" + inPath +
        ") (r) file /ASCII85Decode filter /RunLengthDecode filter def /dst (" + outPath +
        ") (w) file def { src 4096 string readstring exch dst exch writestring not {exit} if } "
        "loop dst closefile quit\" > /dev/null 2>&1";
    const int rc = std::system(cmd.c_str());
    std::ifstream f(outPath, std::ios::binary);
    // If gs wrote no file, the result is just empty.
    const Bytes decoded{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    // Removed before the ASSERT, which would leave the test early on failure and keep the
    // directory behind.
    fs::remove_all(dir);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(decoded, in);
}

// --- PackBits --------------------------------------------------------------

Bytes packRow(const Bytes& row) {
    // The row encoder gets a bare pointer and no capacity, so the buffer must have the full bound
    // before the call; it is then cut to the returned size.
    Bytes out(packBitsBound(row.size()));
    out.resize(packBitsEncodeRow(row.data(), row.size(), out.data()));
    return out;
}

class PackBitsExact : public ::testing::TestWithParam<ExactCase> {};

TEST_P(PackBitsExact, Bytes) {
    EXPECT_EQ(packRow(GetParam().in), GetParam().out);
}

// Run lengths are 257 minus the first byte: 0xFD is 4, 0xFC is 5 and 0x81 is 128. Unlike
// RunLength, up to three equal bytes stay literal, so the 2 bytes left over from 130 become 1, 9,
// 9, while the 5 left over from 133 form a run.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackBitsExact,
    ::testing::Values(ExactCase{"ThreeEqualAreLiteral", {4, 4, 4}, {2, 4, 4, 4}},
                      ExactCase{"FourEqualAreRun", {4, 4, 4, 4}, {0xFD, 4}},
                      ExactCase{"LiteralBeforeRun", {1, 2, 2, 2, 2, 2, 3}, {0, 1, 0xFC, 2, 0, 3}},
                      ExactCase{"Run128", Bytes(128, 9), {0x81, 9}},
                      ExactCase{"Run130SplitsIntoRunAndLiteral", Bytes(130, 9), {0x81, 9, 1, 9, 9}},
                      ExactCase{"Run133", Bytes(133, 9), {0x81, 9, 0xFC, 9}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PackBits, LibtiffDecodesRows) {
    const std::uint32_t width = 1000, height = 40;
    std::vector<Bytes> rows;
    // Rows take turns between noise, long runs, short runs of two values and one constant value.
    for (std::uint32_t y = 0; y < height; ++y) {
        if (y % 4 == 0)
            rows.push_back(test::randomBytes(width, y));
        else if (y % 4 == 1)
            rows.push_back(test::runBytes(width, 300, 3, y));
        else if (y % 4 == 2)
            rows.push_back(test::runBytes(width, 5, 2, y));
        else
            rows.push_back(Bytes(width, static_cast<std::uint8_t>(y)));
    }
    MemoryStream s;
    PackBitsEncoder enc;
    bool aborting = false;
    Bytes expected;
    // Each row is encoded on its own, yet all go to the same stream, which libtiff then reads as
    // one strip of 40 rows.
    for (const Bytes& r : rows) {
        enc.encodeRow(r.data(), r.size(), s, aborting);
        expected.insert(expected.end(), r.begin(), r.end());
        EXPECT_LE(packRow(r).size(), packBitsBound(r.size()));
    }
    EXPECT_FALSE(aborting);
    EXPECT_EQ(test::libtiffDecodeStrip(s.bytes(), width, height, COMPRESSION_PACKBITS), expected);
}

// A stream that stores at most `room` bytes in all.
class ShortStream final : public OutStream {
public:
    explicit ShortStream(std::size_t room) : m_room(room) {}
    // Keeps only a count, not the data. With room for 10, a write of 51 returns 10 and the next
    // returns 0.
    std::size_t write(const void*, std::size_t size) override {
        const std::size_t n = std::min(size, m_room);
        m_room -= n;
        ++calls;
        return n;
    }
    std::uint64_t position() const override { return 0; }
    bool seek(std::uint64_t) override { return false; }
    int calls = 0;

private:
    std::size_t m_room;
};

TEST(PackBits, ShortWriteSetsAbortFlagAndGoesOn) {
    ShortStream s(10);
    PackBitsEncoder enc;
    bool aborting = false;
    // 50 random bytes hardly compress, so the encoded row is longer than the 10 bytes of room.
    const Bytes row = test::randomBytes(50);
    enc.encodeRow(row.data(), row.size(), s, aborting);
    EXPECT_TRUE(aborting);
    enc.encodeRow(row.data(), row.size(), s, aborting);
    // Two writes in all: each row goes out in a single call, and a flag that is already set does
    // not stop the second row from being tried.
    EXPECT_EQ(s.calls, 2);
    EXPECT_TRUE(aborting);
}

} // namespace
