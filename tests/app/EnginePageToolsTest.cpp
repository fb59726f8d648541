// The engine's page operations on one, two and all pages of a mixed
// document (bilevel G4 and uncompressed, grey LZW, colour, odd widths); the
// page files are read back with libtiff.
#include "app/uVuzAruv.h"
#include "document/PageList.h"
#include "i18n/utLocalizer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using leafrun::PageList;
using leafrun::TIEBitmap;
using leafrun::TIEPixelFormat;
using leafrun::TIOParamsVals;

namespace {

struct Form {
    TIEPixelFormat format;
    int width, height, bits, samples;
    std::uint8_t compression;
};

// Pages 1 to 4 of the document.
const Form kDocument[] = {
    {TIEPixelFormat::ie1g, 173, 61, 1, 1, leafrun::TiffCompressionSel::G4},
    {TIEPixelFormat::ie8g, 37, 90, 8, 1, leafrun::TiffCompressionSel::Lzw},
    {TIEPixelFormat::ie24RGB, 50, 23, 8, 3, leafrun::TiffCompressionSel::Lzw},
    {TIEPixelFormat::ie1g, 33, 20, 1, 1, leafrun::TiffCompressionSel::None},
};

std::uint32_t pixelOf(const Form& form, int page, int x, int y) {
    switch (form.format) {
    case TIEPixelFormat::ie1g:
        return ((x / (2 + page) + y / 3) % 2 == 0 || y == 0) ? 0 : 0xFFFFFFu;
    case TIEPixelFormat::ie8g:
        return 0x010101u * std::uint32_t((x * 7 + y * 3 + page) & 0xFF);
    default:
        return std::uint32_t((x * 5) & 0xFF) << 16 | std::uint32_t((y * 9) & 0xFF) << 8 |
               std::uint32_t(page * 40);
    }
}

struct Decoded {
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 0, compression = 0;
    std::vector<std::uint32_t> rgb;
};

Decoded decode(const QString& name) {
    Decoded out;
    TIFF* tif = TIFFOpen(QFile::encodeName(name).constData(), "r");
    if (!tif) {
        ADD_FAILURE() << "libtiff cannot open " << name.toStdString();
        return out;
    }
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &out.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &out.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &out.bits);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &out.compression);
    std::vector<std::uint32_t> abgr(std::size_t(out.width) * out.height);
    if (TIFFReadRGBAImageOriented(tif, out.width, out.height, abgr.data(), ORIENTATION_TOPLEFT, 0))
        for (std::uint32_t p : abgr)
            out.rgb.push_back(TIFFGetR(p) << 16 | TIFFGetG(p) << 8 | TIFFGetB(p));
    TIFFClose(tif);
    return out;
}

std::string bytesOf(const QString& name) {
    std::ifstream in(QFile::encodeName(name).toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

enum class Op { Negate, TurnRight, Delete, Reverse, Interleave, MoveToFirst };

struct OpRow {
    const char* name;
    Op op;
};

struct SelectionRow {
    const char* name;
    QList<int> pages; // 0-based
};

void PrintTo(const OpRow& row, std::ostream* out) {
    *out << row.name;
}
void PrintTo(const SelectionRow& row, std::ostream* out) {
    *out << row.name;
}

class EnginePageTools : public ::testing::TestWithParam<std::tuple<SelectionRow, OpRow>> {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "test_app_engine_page_tools";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }
    void SetUp() override {
        ASSERT_TRUE(m_temp.isValid());
        m_saved = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
        m_engine = std::make_unique<tVuzAruv>(m_pages, m_localizer);
        for (int page = 0; page < 4; ++page) {
            const Form& form = kDocument[page];
            TIEBitmap bitmap(form.width, form.height, form.format);
            for (int y = 0; y < form.height; ++y)
                for (int x = 0; x < form.width; ++x)
                    bitmap.setPixelRgb(x, y, pixelOf(form, page, x, y));
            TIOParamsVals record;
            record.BitsPerSample = form.bits;
            record.SamplesPerPixel = form.samples;
            record.TiffCompression = form.compression;
            record.DpiX = 300;
            record.DpiY = 150;
            m_engine->AddPage(bitmap, record);
        }
        m_engine->RenumberPages();
    }
    void TearDown() override {
        m_engine->DeleteAllPageFiles();
        m_engine.reset();
        qputenv("TMPDIR", m_saved);
    }

    QTemporaryDir m_temp;
    QByteArray m_saved;
    tLocalizer m_localizer;
    PageList m_pages;
    std::unique_ptr<tVuzAruv> m_engine;
};

TEST_P(EnginePageTools, ActsOnTheSelectedPagesOnly) {
    const auto& [selection, row] = GetParam();
    QStringList files;
    std::vector<std::string> bytes;
    for (int i = 0; i < 4; ++i) {
        files << m_pages.fileName(i);
        bytes.push_back(bytesOf(files.back()));
    }
    const QList<int>& chosen = selection.pages;

    // The order the pages should be in afterwards, by their old numbers.
    std::vector<int> order{0, 1, 2, 3};
    switch (row.op) {
    case Op::Negate:
        m_engine->NegatePages(chosen);
        break;
    case Op::TurnRight:
        m_engine->OrientPages(chosen, 6);
        break;
    case Op::Delete:
        m_engine->DeletePages(chosen);
        order.clear();
        for (int i = 0; i < 4; ++i)
            if (!chosen.contains(i))
                order.push_back(i);
        break;
    case Op::Reverse:
        m_engine->ReversePages(chosen);
        // One page: the whole document; several: among their own places.
        if (chosen.size() < 2)
            order = {3, 2, 1, 0};
        else if (chosen.size() == 2)
            order = {0, 3, 2, 1};
        else
            order = {3, 2, 1, 0};
        break;
    case Op::Interleave:
        m_engine->InterleavePages(chosen, true);
        if (chosen.size() == 2)
            order = {0, 1, 2, 3}; // one front and its back: as they were
        else
            order = {0, 3, 1, 2};
        break;
    case Op::MoveToFirst:
        if (chosen.contains(0)) {
            m_engine->MovePages(chosen, 0); // onto itself: nothing moves
        } else {
            m_engine->MovePages(chosen, 0);
            order = {};
            for (int i : chosen)
                order.push_back(i);
            for (int i = 0; i < 4; ++i)
                if (!chosen.contains(i))
                    order.push_back(i);
        }
        break;
    }

    ASSERT_EQ(m_pages.imageCount(), int(order.size()));
    for (std::size_t k = 0; k < order.size(); ++k) {
        const int old = order[k];
        SCOPED_TRACE("page " + std::to_string(k + 1) + " (was " + std::to_string(old + 1) + ")");
        EXPECT_EQ(m_pages.fileName(int(k)), files[old]);
        EXPECT_EQ(m_pages.topText(int(k)), QStringLiteral("Page %1").arg(k + 1));
        const bool changes =
            (row.op == Op::Negate || row.op == Op::TurnRight) && chosen.contains(old);
        if (!changes) {
            EXPECT_EQ(bytesOf(files[old]), bytes[std::size_t(old)]) << "an untouched page file";
            continue;
        }
        const Form& form = kDocument[old];
        const Decoded page = decode(files[old]);
        const bool turned = row.op == Op::TurnRight;
        EXPECT_EQ(page.width, std::uint32_t(turned ? form.height : form.width));
        EXPECT_EQ(page.height, std::uint32_t(turned ? form.width : form.height));
        EXPECT_EQ(page.bits, form.bits);
        ASSERT_EQ(page.rgb.size(), std::size_t(form.width) * std::size_t(form.height));
        int wrong = 0;
        for (int y = 0; y < form.height; ++y)
            for (int x = 0; x < form.width; ++x) {
                const std::uint32_t want = pixelOf(form, old, x, y);
                if (turned) {
                    // (x, y) goes to (h - 1 - y, x) in a page h wide.
                    const std::size_t at = std::size_t(x) * std::size_t(form.height) +
                                           std::size_t(form.height - 1 - y);
                    wrong += page.rgb[at] != want;
                } else {
                    const std::size_t at =
                        std::size_t(y) * std::size_t(form.width) + std::size_t(x);
                    wrong += page.rgb[at] != (~want & 0xFFFFFFu);
                }
            }
        EXPECT_EQ(wrong, 0);
    }
    // Deleted pages leave no file.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(QFile::exists(files[i]), row.op != Op::Delete || !chosen.contains(i)) << i;
}

const SelectionRow kSelections[] = {
    {"OnePage", {1}},
    {"TwoPages", {1, 3}},
    {"AllPages", {0, 1, 2, 3}},
};

const OpRow kOps[] = {
    {"Negative", Op::Negate}, {"RotateRight", Op::TurnRight}, {"Delete", Op::Delete},
    {"Reverse", Op::Reverse}, {"Interleave", Op::Interleave}, {"MoveToFirst", Op::MoveToFirst},
};

INSTANTIATE_TEST_SUITE_P(SelectionsAndOperations, EnginePageTools,
                         ::testing::Combine(::testing::ValuesIn(kSelections),
                                            ::testing::ValuesIn(kOps)),
                         [](const auto& row) {
                             return std::string(std::get<0>(row.param).name) + "_" +
                                    std::get<1>(row.param).name;
                         });

} // namespace
