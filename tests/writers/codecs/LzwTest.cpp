// TIFF-LZW: our streams decode with libtiff and with our decoder; our
// decoder reads libtiff's streams and survives hostile input.

#include "writers/codecs/Lzw.h"
#include "MemTiff.h"
#include "TestData.h"
#include "writers/IOParams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace leafrun;
using leafrun::test::libtiffDecodeStrip;

namespace {

// A stream that records the size of every write.
class RecordingStream final : public OutStream {
public:
    // Takes every byte and reports the full size, so the encoder never meets a short write here;
    // the size logged for each call lets tests check how the output was cut into pieces.
    std::size_t write(const void* data, std::size_t size) override {
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
        writes.push_back(size);
        return size;
    }
    std::uint64_t position() const override { return bytes.size(); }
    bool seek(std::uint64_t) override { return false; }
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> writes;
};

// Runs one whole encoder life: the state pointer starts null, is handed to each data call in turn,
// and must be null again after the finishing call. For a non-empty input chunk must be at least 1,
// or pos would never advance. writes, if given, receives the output piece sizes.
std::vector<std::uint8_t> encodeChunks(const std::vector<std::uint8_t>& in, std::size_t chunk,
                                       std::vector<std::size_t>* writes = nullptr) {
    RecordingStream s;
    LzwEncoderState* state = nullptr;
    std::size_t pos = 0;
    do {
        const std::size_t n = std::min(chunk, in.size() - pos);
        tiffLzwEncode(in.data() + pos, n, s, state);
        pos += n;
    } while (pos < in.size());
    // Null data with size 0 ends the stream, writing what is still pending and the end code. The
    // check below is EXPECT, since ASSERT needs a function that returns void.
    tiffLzwEncode(nullptr, 0, s, state);
    EXPECT_EQ(state, nullptr);
    if (writes)
        *writes = s.writes;
    return s.bytes;
}

// Gives the decoder exactly the expected number of bytes as room, then cuts the buffer to what was
// produced, so a short decode shows up as a size mismatch and not as trailing zeros.
std::vector<std::uint8_t> ourDecode(const std::vector<std::uint8_t>& lzw, std::size_t expected,
                                    LzwDecodeStatus* status = nullptr) {
    std::vector<std::uint8_t> out(expected);
    const LzwDecodeResult r = tiffLzwDecode(lzw.data(), lzw.size(), out.data(), out.size());
    if (status)
        *status = r.status;
    out.resize(r.produced);
    return out;
}

// Packs codes of the given widths MSB first and pads with 0 bits.
std::vector<std::uint8_t> packCodes(const std::vector<std::pair<int, int>>& codes) {
    std::string bits;
    for (auto [code, width] : codes)
        for (int b = width - 1; b >= 0; --b)
            bits += ((code >> b) & 1) ? '1' : '0';
    // Three 9-bit codes make 27 bits, so five zeros are added and the result is 4 bytes.
    while (bits.size() % 8)
        bits += '0';
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < bits.size(); i += 8)
        out.push_back(static_cast<std::uint8_t>(std::stoi(bits.substr(i, 8), nullptr, 2)));
    return out;
}

struct LzwCase {
    const char* name;
    std::vector<std::uint8_t> data;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw
// contents of the struct.
void PrintTo(const LzwCase& c, std::ostream* os) {
    *os << c.name;
}

class LzwRoundTrip : public ::testing::TestWithParam<LzwCase> {};

TEST_P(LzwRoundTrip, DecodesWithLibtiffAndOurDecoder) {
    const auto& in = GetParam().data;
    std::vector<std::size_t> writes;
    // The chunk is the whole input, so one data call is followed by the finishing call.
    const auto lzw = encodeChunks(in, in.size(), &writes);
    ASSERT_FALSE(lzw.empty());
    // The input is laid out as a single row, in.size() pixels wide. On a libtiff error the helper
    // returns an empty vector, which can't equal these non-empty inputs.
    EXPECT_EQ(libtiffDecodeStrip(lzw, static_cast<std::uint32_t>(in.size()), 1, COMPRESSION_LZW),
              in);
    LzwDecodeStatus status{};
    EXPECT_EQ(ourDecode(lzw, in.size(), &status), in);
    EXPECT_EQ(status, LzwDecodeStatus::Ok);
    // Reading *max_element needs at least one recorded write, which the check for a non-empty
    // stream above guarantees.
    EXPECT_LE(*std::max_element(writes.begin(), writes.end()), 254u);
}

TEST_P(LzwRoundTrip, ChunkedCallsGiveTheSameStream) {
    const auto& in = GetParam().data;
    const auto whole = encodeChunks(in, in.size());
    // With chunks of 1 the string being matched has to survive from call to call. 254 is also the
    // largest output piece, and 7441 takes the shortest inputs in one call while it cuts the long
    // ones at uneven places.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{254}, std::size_t{7441}})
        EXPECT_EQ(encodeChunks(in, chunk), whole) << "chunk " << chunk;
}

std::vector<std::uint8_t> concat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The last argument turns each case name into a test name, so names must be unique and free of
// spaces. OneRun300k tests long matches, not a full table: the matches grow by one byte per code,
// and 774 * 775 / 2 = 299925, so about 775 codes cover the run.
INSTANTIATE_TEST_SUITE_P(
    Inputs, LzwRoundTrip,
    ::testing::Values(LzwCase{"OneByte", {0x41}}, LzwCase{"TwoEqualBytes", {7, 7}},
                      LzwCase{"ThreeBytes", {1, 2, 1}},
                      // Random data fills the table many times: Clear at 4094.
                      LzwCase{"Random100k", test::randomBytes(100000)},
                      // Long runs grow long strings and still cross the Clear.
                      LzwCase{"Runs1M", test::runBytes(1 << 20, 3000, 5)},
                      LzwCase{"OneRun300k", std::vector<std::uint8_t>(300000, 0xFF)},
                      LzwCase{"Gradient200k", test::gradientBytes(200000)},
                      LzwCase{"RandomThenRuns",
                              concat(test::randomBytes(30000, 9), test::runBytes(60000, 40, 3))}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(LzwEncoder, OneByteIsClearCodeEoiIn4Bytes) {
    const auto lzw = encodeChunks({0x41}, 1);
    // The 27 bits and their padding come out as 80 10 60 20 in hex.
    EXPECT_EQ(lzw, packCodes({{256, 9}, {0x41, 9}, {257, 9}}));
    EXPECT_EQ(lzw.size(), 4u);
}

TEST(LzwEncoder, WidthGrowsOneCodeEarly) {
    // 0,1,...,255: every pair is new, so code i is written while the next
    // free code is 258 + i. At i = 253 that is 511: the width grows right
    // after writing it, so codes from 254 on are 10 bits wide.
    std::vector<std::uint8_t> in;
    for (int i = 0; i < 256; ++i)
        in.push_back(static_cast<std::uint8_t>(i));
    const auto lzw = encodeChunks(in, in.size());
    std::vector<std::pair<int, int>> codes{{256, 9}};
    // No pair of neighbours occurs twice, so no table string is ever matched and each byte goes
    // out as its own code.
    for (int i = 0; i <= 253; ++i)
        codes.push_back({i, 9});
    codes.push_back({254, 10});
    codes.push_back({255, 10}); // final pending code
    codes.push_back({257, 10});
    // 255 codes of 9 bits and 3 of 10 make 2325 bits, which packCodes pads to 291 bytes.
    EXPECT_EQ(lzw, packCodes(codes));
}

// Every code written assigns one table entry, except the one written when
// the next free code is 4094: that one is followed by Clear. So after the
// opening Clear come 254 codes of 9 bits, 512 of 10, 1024 of 11 and 2047 of
// 12, then Clear at 12 bits, whatever the data.
TEST(LzwEncoder, ClearFollowsTheCodeWrittenAtFreeCode4094) {
    const auto lzw = encodeChunks(test::randomBytes(60000, 21), 60000);
    std::size_t bitPos = 0;
    // Reads the next code, most significant bit first. bitPos carries over between calls, so
    // widths can change from one code to the next. There is no bounds check: the reads below take
    // 43264 bits, so the stream must hold at least 5408 bytes.
    auto read = [&](int width) {
        int v = 0;
        for (int i = 0; i < width; ++i, ++bitPos)
            v = (v << 1) | ((lzw[bitPos / 8] >> (7 - bitPos % 8)) & 1);
        return v;
    };
    ASSERT_EQ(read(9), 256);
    // The counts follow from the next free code: 258 to 511 gives 254 codes, then 512 to 1023,
    // 1024 to 2047, and 2048 to 4094 gives 2047. As nothing is assigned at 4094, the highest code
    // in use is 4093.
    for (const auto& [count, width] :
         std::vector<std::pair<int, int>>{{254, 9}, {512, 10}, {1024, 11}, {2047, 12}})
        for (int i = 0; i < count; ++i)
            ASSERT_LT(read(width), 4094) << "width " << width << " code " << i;
    EXPECT_EQ(read(12), 256);
    // The table starts over: the next code is a single byte in 9 bits.
    EXPECT_LT(read(9), 256);
}

TEST(LzwEncoder, FinishWithoutDataWritesEmptyStream) {
    RecordingStream s;
    LzwEncoderState* state = nullptr;
    // The finishing call arrives with no state yet, so it has to write the opening Clear as well
    // as the end code: 18 bits in 3 bytes.
    tiffLzwEncode(nullptr, 0, s, state);
    EXPECT_EQ(state, nullptr);
    EXPECT_EQ(s.bytes, packCodes({{256, 9}, {257, 9}}));
    LzwDecodeStatus status{};
    // The 16 bytes of room stay unused, because the end code comes before any byte code.
    EXPECT_TRUE(ourDecode(s.bytes, 16, &status).empty());
    EXPECT_EQ(status, LzwDecodeStatus::Ok);
}

// A default-constructed record must have both callbacks set. They are driven with the same
// protocol as the direct calls: two data calls, then null data to finish.
TEST(LzwEncoder, RecordCarriesTheCodecByDefault) {
    TIOParamsVals rec;
    ASSERT_NE(rec.LzwEncoder, nullptr);
    ASSERT_NE(rec.LzwDecoder, nullptr);
    const auto in = test::gradientBytes(5000);
    MemoryStream s;
    LzwEncoderState* state = nullptr;
    rec.LzwEncoder(in.data(), 2000, s, state);
    // A state that is not null after a data call is what lets the next call continue the same
    // stream.
    ASSERT_NE(state, nullptr);
    rec.LzwEncoder(in.data() + 2000, 3000, s, state);
    rec.LzwEncoder(nullptr, 0, s, state);
    EXPECT_EQ(state, nullptr);
    std::vector<std::uint8_t> out(in.size());
    const auto r = rec.LzwDecoder(s.bytes().data(), s.bytes().size(), out.data(), out.size());
    EXPECT_EQ(r.produced, in.size());
    EXPECT_EQ(out, in);
}

// libtiff's encoder clears one code earlier than ours; both must decode.
TEST(LzwDecoder, ReadsLibtiffStreams) {
    for (const auto& in : {test::randomBytes(50000, 4), test::runBytes(400000, 500, 7),
                           test::gradientBytes(120000)}) {
        test::MemTiff mem;
        TIFF* out = mem.open("w");
        ASSERT_NE(out, nullptr);
        // All three sizes divide by 100, so the 100 rows hold the whole input; the first one gives
        // rows of 500 bytes.
        const auto w = static_cast<std::uint32_t>(in.size() / 100);
        TIFFSetField(out, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(out, TIFFTAG_IMAGELENGTH, 100u);
        TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        // As many rows per strip as the image has puts everything in strip 0, which is one LZW
        // stream.
        TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, 100u);
        TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        ASSERT_GT(TIFFWriteEncodedStrip(out, 0, const_cast<std::uint8_t*>(in.data()),
                                        static_cast<tmsize_t>(w) * 100),
                  0);
        // Closing writes the TIFF directory, so it must happen before the same buffer is opened
        // for reading.
        TIFFClose(out);
        TIFF* tin = mem.open("r");
        ASSERT_NE(tin, nullptr);
        std::vector<std::uint8_t> raw(static_cast<std::size_t>(TIFFRawStripSize(tin, 0)));
        // Fetches the strip as stored, without decoding, so that our decoder gets libtiff's own
        // codes.
        ASSERT_EQ(TIFFReadRawStrip(tin, 0, raw.data(), static_cast<tmsize_t>(raw.size())),
                  static_cast<tmsize_t>(raw.size()));
        TIFFClose(tin);
        const std::vector<std::uint8_t> expected(in.begin(), in.begin() + w * 100);
        EXPECT_EQ(ourDecode(raw, expected.size()), expected);
    }
}

TEST(LzwDecoder, StopsAtTheOutputLimit) {
    const auto in = test::runBytes(100000, 50, 4);
    const auto lzw = encodeChunks(in, in.size());
    for (std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{999}, in.size() - 1}) {
        // 64 marker bytes lie behind the limit passed to the decoder; any that change show a write
        // past it.
        std::vector<std::uint8_t> out(limit + 64, 0xA5);
        const auto r = tiffLzwDecode(lzw.data(), lzw.size(), out.data(), limit);
        // Output has to fill up to the exact byte, even when the limit falls inside a decoded
        // string.
        EXPECT_EQ(r.produced, limit);
        EXPECT_TRUE(
            std::equal(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(limit), out.begin()));
        EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(limit), out.end(),
                                [](std::uint8_t b) { return b == 0xA5; }))
            << "wrote beyond limit " << limit;
    }
}

TEST(LzwDecoder, ReportsTruncatedAndCorruptStreams) {
    const auto in = test::randomBytes(20000, 5);
    auto lzw = encodeChunks(in, in.size());
    // Half the stream has lost its end code, yet what was decoded before the cut must still be a
    // correct prefix of the input.
    lzw.resize(lzw.size() / 2);
    LzwDecodeStatus status{};
    const auto part = ourDecode(lzw, in.size(), &status);
    EXPECT_EQ(status, LzwDecodeStatus::Truncated);
    EXPECT_LT(part.size(), in.size());
    EXPECT_TRUE(std::equal(part.begin(), part.end(), in.begin()));

    // Clear, 'A', then code 300 while the next free code is 259.
    ourDecode(packCodes({{256, 9}, {65, 9}, {300, 9}, {257, 9}}), 100, &status);
    EXPECT_EQ(status, LzwDecodeStatus::Corrupt);
    // A string code right after Clear.
    ourDecode(packCodes({{256, 9}, {258, 9}, {257, 9}}), 100, &status);
    // Clear empties the table, so 258 names no string until further codes have been read.
    EXPECT_EQ(status, LzwDecodeStatus::Corrupt);
}

TEST(LzwDecoder, HostileInputNeverOverruns) {
    std::mt19937 rng(11);
    for (int round = 0; round < 300; ++round) {
        // The length runs from 1 to 4000, so junk[0] exists. Fixed seeds make a failing round
        // repeatable.
        auto junk = test::randomBytes(1 + rng() % 4000, static_cast<std::uint32_t>(round + 100));
        if (round % 2 == 0)
            junk[0] = 0x80; // starts with a Clear code, gets further
        // The limit may be 0, where the decoder has to leave the whole buffer alone; the last 16
        // bytes are the marker zone.
        const std::size_t limit = rng() % 20000;
        std::vector<std::uint8_t> out(limit + 16, 0x5A);
        const auto r = tiffLzwDecode(junk.data(), junk.size(), out.data(), limit);
        ASSERT_LE(r.produced, limit);
        ASSERT_TRUE(std::all_of(out.end() - 16, out.end(), [](auto b) { return b == 0x5A; }));
    }
}

} // namespace
