// Strips read raw and decoded by our own CCITT and LZW decoders give the
// same bytes as libtiff's decoders: every form our TIFF writer produces,
// multi-page files, the outside TIFFs of the fuzz seeds, and damaged strips.

#include "readers/TiffReader.h"

#include "imaging/TIEBitmap.h"
#include "writers/IOParams.h"
#include "writers/WriterProgress.h"
#include "writers/tiff/TiffWriter.h"

#include "tests/common/TempDir.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace leafrun;

namespace {

using leafrun::testing::TempDir;

TiffReadLimits libtiffOnly() {
    TiffReadLimits l;
    l.libtiffDecodesAll = true;
    return l;
}

// Every byte of every row, padding included.
void expectSameBytes(const TIEBitmap& own, const TIEBitmap& libtiff, const std::string& what) {
    ASSERT_EQ(own.width(), libtiff.width()) << what;
    ASSERT_EQ(own.height(), libtiff.height()) << what;
    ASSERT_EQ(own.pixelFormat(), libtiff.pixelFormat()) << what;
    for (int y = 0; y < own.height(); ++y)
        ASSERT_EQ(std::memcmp(own.scanline(y), libtiff.scanline(y), own.rowLength()), 0)
            << what << ", row " << y;
}

std::uint32_t nextRandom(std::uint32_t& s) {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
}

// A page with long and short runs, flat areas and noise, so that every
// kind of code occurs: bands of text-like runs, a noisy block, white and
// black areas.
TIEBitmap makePage(TIEPixelFormat format, int w, int h, std::uint32_t seed) {
    TIEBitmap b(w, h, format);
    std::uint32_t s = seed;
    for (int y = 0; y < h; ++y) {
        const int band = (y / 17) % 4;
        std::uint32_t colour = nextRandom(s) & 0xFFFFFF;
        int run = 0;
        for (int x = 0; x < w; ++x) {
            if (band == 0) {
                b.setPixelRgb(x, y, 0xFFFFFF);
                continue;
            }
            if (band == 3) {
                b.setPixelRgb(x, y, (x * 255 / w) * 0x10101 ^ (nextRandom(s) & 0x070707));
                continue;
            }
            if (run-- <= 0) {
                run = int(nextRandom(s) % (band == 1 ? 3u : 90u));
                colour = (nextRandom(s) & 1) ? 0xFFFFFF : (nextRandom(s) & 0x7F7F7F);
            }
            b.setPixelRgb(x, y, colour);
        }
    }
    return b;
}

struct Form {
    const char* name;
    TIEPixelFormat format;
    int bits, samples;
    std::uint8_t compression, photometric;
    int width, height;
};
void PrintTo(const Form& f, std::ostream* os) {
    *os << f.name;
}

// Page sizes give strips with a short last one, several strips, and widths
// that end inside a byte and inside a four-byte row.
const Form kForms[] = {
    {"BilevelG4", TIEPixelFormat::ie1g, 1, 1, TiffCompressionSel::G4, 1, 2481, 3509},
    {"BilevelG4Width1", TIEPixelFormat::ie1g, 1, 1, TiffCompressionSel::G4, 1, 1, 40},
    {"BilevelG4Width13", TIEPixelFormat::ie1g, 1, 1, TiffCompressionSel::G4, 1, 13, 40},
    {"BilevelG3TwoD", TIEPixelFormat::ie1g, 1, 1, TiffCompressionSel::G3TwoD, 1, 1733, 3000},
    {"BilevelG3OneD", TIEPixelFormat::ie1g, 1, 1, TiffCompressionSel::G3OneD, 1, 1728, 3000},
    {"BilevelHuffman", TIEPixelFormat::ie1g, 1, 1, TiffCompressionSel::HuffmanRle, 1, 999, 301},
    {"BilevelLzw", TIEPixelFormat::ie1g, 1, 1, TiffCompressionSel::Lzw, 1, 2479, 1800},
    {"BilevelUncompressed", TIEPixelFormat::ie1g, 1, 1, TiffCompressionSel::None, 1, 77, 50},
    {"Grey8Lzw", TIEPixelFormat::ie8g, 8, 1, TiffCompressionSel::Lzw, 1, 1001, 1100},
    {"Grey4Lzw", TIEPixelFormat::ie8g, 4, 1, TiffCompressionSel::Lzw, 1, 333, 100},
    {"Grey16Lzw", TIEPixelFormat::ie16g, 16, 1, TiffCompressionSel::Lzw, 1, 301, 1000},
    {"PaletteLzw", TIEPixelFormat::ie24RGB, 8, 1, TiffCompressionSel::Lzw, 3, 203, 100},
    {"RgbLzwPredictor", TIEPixelFormat::ie24RGB, 8, 3, TiffCompressionSel::Lzw, 2, 1003, 700},
    {"RgbLzwPredictorWidth1", TIEPixelFormat::ie24RGB, 8, 3, TiffCompressionSel::Lzw, 2, 1, 9},
    {"Rgb48Lzw", TIEPixelFormat::ie48RGB, 16, 3, TiffCompressionSel::Lzw, 2, 201, 700},
    {"CmykLzw", TIEPixelFormat::ie24RGB, 8, 4, TiffCompressionSel::Lzw, 5, 157, 90},
};

class OwnStrips : public ::testing::TestWithParam<Form> {};

TEST_P(OwnStrips, SameBytesAsLibtiff) {
    const Form& f = GetParam();
    TempDir dir;
    const std::string path = dir.file("page.tif");
    const TIEBitmap page = makePage(f.format, f.width, f.height, 7);
    TIOParamsVals params;
    params.BitsPerSample = f.bits;
    params.SamplesPerPixel = f.samples;
    params.TiffCompression = f.compression;
    params.TiffPhotometric = f.photometric;
    WriterProgress progress;
    ASSERT_TRUE(SaveTiffPage(page, params, path, progress));

    const TIEBitmap own = readTiffPage(path, 0);
    const TIEBitmap libtiff = readTiffPage(path, 0, nullptr, libtiffOnly());
    expectSameBytes(own, libtiff, f.name);
    if (f.format == TIEPixelFormat::ie1g) {
        EXPECT_TRUE(own == page) << "a bilevel page comes back as it was written";
    }
}

INSTANTIATE_TEST_SUITE_P(WriterForms, OwnStrips, ::testing::ValuesIn(kForms),
                         [](const auto& row) { return std::string(row.param.name); });

// A session: pages of different forms in one file, read in order through
// one handle.
TEST(OwnStripsFile, PagesOfASessionAsLibtiffReadsThem) {
    TempDir dir;
    const std::string path = dir.file("session.sis");
    std::vector<TIEBitmap> pages;
    {
        std::FILE* out = std::fopen(path.c_str(), "w+b");
        ASSERT_NE(out, nullptr);
        FileTiffStream stream(out);
        TiffChainEnd end;
        int i = 0;
        for (const Form& f : {kForms[0], kForms[12], kForms[8], kForms[3], kForms[12]}) {
            pages.push_back(makePage(f.format, f.width / 2 + 1, f.height / 3, 100u + unsigned(i)));
            TIOParamsVals params;
            params.BitsPerSample = f.bits;
            params.SamplesPerPixel = f.samples;
            params.TiffCompression = f.compression;
            params.TiffPhotometric = f.photometric;
            WriterProgress progress;
            ASSERT_EQ(WriteTiffPage(stream, end, pages.back(), progress, params), ++i);
        }
        std::fclose(out);
    }
    TiffFile own(path);
    TiffFile libtiff(path, libtiffOnly());
    ASSERT_EQ(own.pageCount(), 5);
    const std::vector<std::uint64_t> offsets = tiffPageOffsets(path);
    ASSERT_EQ(offsets.size(), 5u);
    for (int i = 0; i < own.pageCount(); ++i) {
        const std::string what = "page " + std::to_string(i + 1);
        const TIEBitmap page = own.readNext();
        expectSameBytes(page, libtiff.readNext(), what);
        // Opened at the page, as the pages of one file are read on
        // several threads; pages 1 and 2 have the same form.
        TiffFile at(path, offsets[std::size_t(i)], i, 5);
        EXPECT_EQ(at.nextIndex(), i);
        expectSameBytes(at.readNext(), page, what + " opened at its offset");
    }
}

// The seed files of the TIFF reader's fuzz target and the damaged files of
// its tests, none of them made by our writer: where libtiff reads a page,
// so do we, with the same bytes; where libtiff fails, we fail too.
TEST(OwnStripsFile, OutsideFilesAsLibtiffReadsThem) {
    std::vector<std::filesystem::path> files;
    for (const char* folder :
         {LEAFRUN_SOURCE_DIR "/readers/fuzz/seeds/tiff", LEAFRUN_TEST_DATA_DIR})
        for (const auto& e : std::filesystem::directory_iterator(folder))
            if (e.path().extension() == ".tif")
                files.push_back(e.path());
    ASSERT_GE(files.size(), 10u);
    for (const auto& file : files) {
        const std::string path = file.string();
        int pages = 0;
        try {
            pages = tiffPageCount(path);
        } catch (const ImageReadError&) {
            continue; // no directory to read: not a matter of strips
        }
        for (int i = 0; i < pages; ++i) {
            TIEBitmap libtiff;
            bool libtiffRead = true;
            try {
                libtiff = readTiffPage(path, i, nullptr, libtiffOnly());
            } catch (const ImageReadError&) {
                libtiffRead = false;
            }
            if (libtiffRead)
                expectSameBytes(readTiffPage(path, i), libtiff, path);
            else
                EXPECT_THROW(readTiffPage(path, i), ImageReadError) << path;
        }
    }
}

struct StripPlace {
    std::uint64_t offset = 0, count = 0;
    std::uint64_t countField = 0; // where the file holds `count`
};

// A page's first strip, as libtiff reads it, and where its byte count is
// kept in the little-endian file.
StripPlace firstStrip(const std::string& path, int page) {
    StripPlace p;
    const TIFFErrorHandler warnings = TIFFSetWarningHandler(nullptr);
    TIFF* t = TIFFOpen(path.c_str(), "r");
    TIFFSetWarningHandler(warnings);
    EXPECT_NE(t, nullptr);
    EXPECT_TRUE(TIFFSetDirectory(t, tdir_t(page)));
    p.offset = TIFFGetStrileOffset(t, 0);
    p.count = TIFFGetStrileByteCount(t, 0);
    const std::uint64_t ifd = TIFFCurrentDirOffset(t);
    const bool oneStrip = TIFFNumberOfStrips(t) == 1;
    TIFFClose(t);
    std::ifstream f(path, std::ios::binary);
    const auto read = [&](std::uint64_t at, int n) {
        std::uint8_t b[4] = {};
        f.seekg(std::streamoff(at));
        f.read(reinterpret_cast<char*>(b), n);
        return std::uint64_t(b[0]) | std::uint64_t(b[1]) << 8 | std::uint64_t(b[2]) << 16 |
               std::uint64_t(b[3]) << 24;
    };
    const std::uint64_t entries = read(ifd, 2);
    for (std::uint64_t i = 0; i < entries; ++i) {
        const std::uint64_t entry = ifd + 2 + 12 * i;
        if (read(entry, 2) == 279)
            p.countField = oneStrip ? entry + 8 : read(entry + 8, 4);
    }
    EXPECT_NE(p.countField, 0u);
    return p;
}

struct Damage {
    const char* name;
    Form form;
    bool noise; // noise over the middle of the strip, else the strip cut to a tenth
};
void PrintTo(const Damage& d, std::ostream* os) {
    *os << d.name;
}

class DamagedStrip : public ::testing::TestWithParam<Damage> {};

// Page 2 of a two-page file has its strip damaged: reading it fails with
// a message that names the page; page 1 still reads.
TEST_P(DamagedStrip, IsAnErrorNamingThePage) {
    const Damage& d = GetParam();
    TempDir dir;
    const std::string path = dir.file("damaged.tif");
    {
        std::FILE* out = std::fopen(path.c_str(), "w+b");
        ASSERT_NE(out, nullptr);
        FileTiffStream stream(out);
        TiffChainEnd end;
        for (int i = 0; i < 2; ++i) {
            TIOParamsVals params;
            params.BitsPerSample = d.form.bits;
            params.SamplesPerPixel = d.form.samples;
            params.TiffCompression = d.form.compression;
            params.TiffPhotometric = d.form.photometric;
            WriterProgress progress;
            ASSERT_EQ(WriteTiffPage(stream, end,
                                    makePage(d.form.format, d.form.width, d.form.height, 3),
                                    progress, params),
                      i + 1);
        }
        std::fclose(out);
    }
    const StripPlace strip = firstStrip(path, 1);
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    if (d.noise) {
        std::uint32_t s = 5;
        f.seekp(std::streamoff(strip.offset + strip.count / 3));
        for (std::uint64_t i = 0; i < strip.count / 3; ++i)
            f.put(char(nextRandom(s)));
    } else {
        const std::uint64_t cut = strip.count / 10;
        f.seekp(std::streamoff(strip.countField));
        for (int i = 0; i < 4; ++i)
            f.put(char(std::uint8_t(cut >> (8 * i))));
    }
    f.close();

    EXPECT_NO_THROW(readTiffPage(path, 0));
    try {
        readTiffPage(path, 1);
        FAIL() << "a damaged strip was read";
    } catch (const ImageReadError& e) {
        EXPECT_EQ(e.fileName(), path);
        EXPECT_EQ(e.problem().rfind("page 2, ", 0), 0u) << e.problem();
    }
}

INSTANTIATE_TEST_SUITE_P(Strips, DamagedStrip,
                         ::testing::Values(Damage{"G4Noise", kForms[0], true},
                                           Damage{"G4Cut", kForms[0], false},
                                           Damage{"G3TwoDNoise", kForms[3], true},
                                           Damage{"HuffmanNoise", kForms[5], true},
                                           Damage{"LzwPredictorNoise", kForms[12], true},
                                           Damage{"LzwGreyCut", kForms[8], false},
                                           Damage{"G3OneDCut", kForms[4], false}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
