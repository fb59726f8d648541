// The engine's page operations on one, two and all pages of a mixed
// document (bilevel G4 and uncompressed, grey LZW, colour, odd widths); the
// page files are read back with libtiff.
#include "app/uVuzAruv.h"
#include "document/PageHistory.h"
#include "document/PageList.h"
#include "i18n/utLocalizer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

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

// One test page: its pixel format and size, and the depth, samples and compression its file is
// asked to have. format decides which pattern pixelOf draws, so format, bits and samples have to
// agree within a row.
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

// Gives the colour of a pixel as 0xRRGGBB from nothing but the form, the page index and the
// position. SetUp draws the pages with it and the tests check decoded files against it, so a
// change here moves both sides together.
std::uint32_t pixelOf(const Form& form, int page, int x, int y) {
    switch (form.format) {
    case TIEPixelFormat::ie1g:
        // Black and white blocks, three rows high and 2 + page pixels wide, under an all-black
        // first row. On page 0, (2, 1) gives 1 + 0, odd, so white; (2, 3) gives 1 + 1, even, so
        // black.
        return ((x / (2 + page) + y / 3) % 2 == 0 || y == 0) ? 0 : 0xFFFFFFu;
    case TIEPixelFormat::ie8g:
        // The product copies one grey level into all three channels. On page 1, (36, 10) gives 252
        // + 30 + 1 = 283, which wraps to 27, so the pixel is 0x1B1B1B.
        return 0x010101u * std::uint32_t((x * 7 + y * 3 + page) & 0xFF);
    default:
        // Red follows x, green follows y and blue the page, so a mirrored or turned colour page
        // shows up. On page 2, the last pixel (49, 22) gives 245, 198 and 80, or 0xF5C650.
        return std::uint32_t((x * 5) & 0xFF) << 16 | std::uint32_t((y * 9) & 0xFF) << 8 |
               std::uint32_t(page * 40);
    }
}

// What libtiff finds in a page file. rgb is in rows from the top and stays empty when the file
// cannot be opened or read, so callers must check its size before they index it.
struct Decoded {
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 0, compression = 0;
    std::vector<std::uint32_t> rgb;
};

// Reads a page file without the engine's own reader, so that a mistake shared by its writer and
// reader cannot hide. A file that does not open is reported as a failure here, and the empty
// result still goes back to the caller.
Decoded decode(const QString& name) {
    Decoded out;
    TIFF* tif = TIFFOpen(QFile::encodeName(name).constData(), "r");
    if (!tif) {
        ADD_FAILURE() << "libtiff cannot open " << name.toStdString();
        return out;
    }
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &out.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &out.height);
    // The defaulted call gives 1 when a bilevel file leaves the tag out.
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &out.bits);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &out.compression);
    std::vector<std::uint32_t> abgr(std::size_t(out.width) * out.height);
    // The top-left orientation puts row 0 first, as pixelOf counts; libtiff's plain call would
    // start at the bottom. Each packed value is then reordered to 0xRRGGBB and its alpha dropped,
    // so it compares directly with pixelOf.
    if (TIFFReadRGBAImageOriented(tif, out.width, out.height, abgr.data(), ORIENTATION_TOPLEFT, 0))
        for (std::uint32_t p : abgr)
            out.rgb.push_back(TIFFGetR(p) << 16 | TIFFGetG(p) << 8 | TIFFGetB(p));
    TIFFClose(tif);
    return out;
}

// Reads the whole file unchanged in binary mode. A file that is missing gives an empty string
// rather than an error, so it differs from the bytes of a page file read earlier.
std::string bytesOf(const QString& name) {
    std::ifstream in(QFile::encodeName(name).toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

enum class Op { Negate, TurnRight, Delete, Reverse, Interleave, MoveToFirst };

struct OpRow {
    const char* name;
    Op op;
};

// A named set of pages to act on. The name becomes part of the test's name, and the expected
// orders in the tests depend on which pages the set holds.
struct SelectionRow {
    const char* name;
    QList<int> pages; // 0-based
};

// GoogleTest finds this overload by argument type and prints the row's name in messages instead of
// the raw bytes of the struct.
void PrintTo(const OpRow& row, std::ostream* out) {
    *out << row.name;
}
void PrintTo(const SelectionRow& row, std::ostream* out) {
    *out << row.name;
}

// The mixed document of kDocument in its own temporary folder.
template <class Base> class MixedDocument : public Base {
protected:
    // QCoreApplication keeps references to argc and argv for as long as it lives, so they are
    // static. The instance check lets the suites built on this template share one application, as
    // a process can have only one.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "test_app_engine_page_tools";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }
    void SetUp() override {
        ASSERT_TRUE(m_temp.isValid());
        // The tests look for page files in m_temp, so TMPDIR must point there before the engine is
        // made and the pages are added. The old value is kept for TearDown.
        m_saved = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
        m_engine = std::make_unique<tVuzAruv>(m_pages, m_localizer);
        for (int page = 0; page < 4; ++page) {
            const Form& form = kDocument[page];
            TIEBitmap bitmap(form.width, form.height, form.format);
            for (int y = 0; y < form.height; ++y)
                for (int x = 0; x < form.width; ++x)
                    bitmap.setPixelRgb(x, y, pixelOf(form, page, x, y));
            // The record has to describe the same form as the bitmap: its depth is what the tests
            // later expect to read back from the file.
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
    // The engine has to exist to delete its page files, and it goes before TMPDIR is put back, so
    // that nothing it does still meets the restored value.
    void TearDown() override {
        m_engine->DeleteAllPageFiles();
        m_engine.reset();
        qputenv("TMPDIR", m_saved);
    }

    // Members are destroyed in reverse order: the engine goes before the page list and the
    // localizer it was given, and the folder goes last.
    QTemporaryDir m_temp;
    QByteArray m_saved;
    tLocalizer m_localizer;
    PageList m_pages;
    std::unique_ptr<tVuzAruv> m_engine;
};

using EnginePageTools = MixedDocument<::testing::TestWithParam<std::tuple<SelectionRow, OpRow>>>;

// Records names and bytes, runs one operation, then checks the order, the numbering, the pixels of
// changed pages and the bytes of the others. Last come the files the history holds and what is
// left once it is cleared.
TEST_P(EnginePageTools, ActsOnTheSelectedPagesOnly) {
    const auto& [selection, row] = GetParam();
    // Both lists are indexed by a page's number before the operation, the same numbering that
    // order uses below.
    QStringList files;
    std::vector<std::string> bytes;
    for (int i = 0; i < 4; ++i) {
        files << m_pages.fileName(i);
        bytes.push_back(bytesOf(files.back()));
    }
    const QList<int>& chosen = selection.pages;

    // The order the pages should be in afterwards, by their old numbers.
    std::vector<int> order{0, 1, 2, 3};
    // Each case runs the engine and, where pages move or go, works out the new order. Negate and
    // TurnRight leave it at 0, 1, 2, 3.
    switch (row.op) {
    case Op::Negate:
        m_engine->NegatePages(chosen);
        break;
    case Op::TurnRight:
        // The pixel check below takes 6 as a quarter turn to the right.
        m_engine->OrientPages(chosen, 6);
        break;
    case Op::Delete:
        m_engine->DeletePages(chosen);
        order.clear();
        // The remaining pages close up in their old order: deleting 1 and 3 leaves 0 and 2.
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
        // With all four pages, 0 and 1 are the fronts and the backs are taken from the end, 3 then
        // 2, which gives 0, 3, 1, 2. A single chosen page stands for the whole document, so it
        // gives the same order.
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
            // The chosen pages come first as a block and keep their order, then the rest: with 1
            // and 3 chosen, the result is 1, 3, 0, 2.
            order = {};
            for (int i : chosen)
                order.push_back(i);
            for (int i = 0; i < 4; ++i)
                if (!chosen.contains(i))
                    order.push_back(i);
        }
        break;
    }

    // Fatal on a mismatch, because the loop below asks the page list for as many entries as order
    // has.
    ASSERT_EQ(m_pages.imageCount(), int(order.size()));
    for (std::size_t k = 0; k < order.size(); ++k) {
        const int old = order[k];
        SCOPED_TRACE("page " + std::to_string(k + 1) + " (was " + std::to_string(old + 1) + ")");
        // A page keeps its file name through a move and also when its content is rewritten. Only
        // the bytes tell whether the operation touched it.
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
        // A quarter turn swaps the sides: page 0, 173 by 61, becomes 61 by 173. The pixel count
        // stays the same, so one size check below serves both cases.
        EXPECT_EQ(page.width, std::uint32_t(turned ? form.height : form.width));
        EXPECT_EQ(page.height, std::uint32_t(turned ? form.width : form.height));
        EXPECT_EQ(page.bits, form.bits);
        ASSERT_EQ(page.rgb.size(), std::size_t(form.width) * std::size_t(form.height));
        // Counting the wrong pixels gives one message per page instead of one for each pixel.
        int wrong = 0;
        for (int y = 0; y < form.height; ++y)
            for (int x = 0; x < form.width; ++x) {
                const std::uint32_t want = pixelOf(form, old, x, y);
                // Page 0 is 61 high, so its corner (0, 0) goes to (60, 0), index 60, and its last
                // pixel (172, 60) goes to (0, 172), index 172 * 61 = 10492.
                if (turned) {
                    // (x, y) goes to (h - 1 - y, x) in a page h wide.
                    const std::size_t at = std::size_t(x) * std::size_t(form.height) +
                                           std::size_t(form.height - 1 - y);
                    wrong += page.rgb[at] != want;
                } else {
                    const std::size_t at =
                        std::size_t(y) * std::size_t(form.width) + std::size_t(x);
                    // The negative is the complement of the 24 colour bits. The mask clears the
                    // top byte that ~ sets, so 0x1B1B1B becomes 0xE4E4E4.
                    wrong += page.rgb[at] != (~want & 0xFFFFFFu);
                }
            }
        EXPECT_EQ(wrong, 0);
    }
    // Deleted pages' files stay only for undo; without the history they go.
    const QStringList held = m_engine->History().heldFiles();
    // For a negated or turned page this is false: its name still belongs to the document, and the
    // history keeps the earlier version under another name.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(held.contains(files[i]), row.op == Op::Delete && chosen.contains(i)) << i;
    m_engine->ClearHistory();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(QFile::exists(files[i]), row.op != Op::Delete || !chosen.contains(i)) << i;
}

// Page 1 is grey and page 3 uncompressed bilevel; the G4 and colour pages are reached only by
// AllPages. The expected orders above are written for these three sets, so a new row needs its
// own.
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
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // each name must be unique. The first test becomes OnePage_Negative.
                             return std::string(std::get<0>(row.param).name) + "_" +
                                    std::get<1>(row.param).name;
                         });

} // namespace

// ---- Undo and redo ------------------------------------------------------------

namespace {

// The kinds of change that undo must take back. perform maps each to engine calls, and the pixel
// results of the single operations are not checked again here.
enum class Step {
    Negate,
    TurnRight,
    FlipTopBottom,
    Replace, // a new image of another form, as Adjust and the viewer write
    Delete,
    Reverse,
    Interleave,
    Move,
};

struct StepRow {
    const char* name;
    Step step;
};

void PrintTo(const StepRow& row, std::ostream* out) {
    *out << row.name;
}

// What undo must give back: the files in order with their bytes, and what
// each entry shows.
struct Snapshot {
    // The four lists run in parallel, with entry i for page i, and snapshot fills them together.
    QStringList files;
    std::vector<std::string> bytes;
    std::vector<int> bits;
    std::vector<QImage> thumbnails;
};

QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

// File lists print as their names.
std::string joined(const QStringList& files) {
    return files.join(QLatin1Char('\n')).toStdString();
}

// Adds snapshots, file checks and the steps to the mixed document. The using lines are needed
// because a template does not look up plain names in a base that depends on its parameter.
template <class Base> class UndoDocument : public MixedDocument<Base> {
protected:
    using MixedDocument<Base>::m_pages;
    using MixedDocument<Base>::m_engine;
    using MixedDocument<Base>::m_temp;

    // The document as it starts: its pages were added before.
    void SetUp() override {
        MixedDocument<Base>::SetUp();
        // Undo counts in the tests start from zero here, so that undoing the first step of a test
        // must leave CanUndo false.
        m_engine->ClearHistory();
    }

    Snapshot snapshot() {
        Snapshot shot;
        for (int i = 0; i < m_pages.imageCount(); ++i) {
            shot.files << m_pages.fileName(i);
            shot.bytes.push_back(bytesOf(shot.files.back()));
            shot.bits.push_back(m_pages.bitCount(i));
            shot.thumbnails.push_back(m_pages.thumbnail(i));
        }
        return shot;
    }
    // Names are compared first and fatally, which also makes the lists equally long for the loop.
    // The bytes and thumbnails are compared inside EXPECT_TRUE so that a difference does not print
    // whole files.
    static void expectSame(const Snapshot& now, const Snapshot& want) {
        ASSERT_EQ(joined(now.files), joined(want.files));
        for (qsizetype i = 0; i < now.files.size(); ++i) {
            SCOPED_TRACE("page " + std::to_string(i + 1));
            const std::size_t k = std::size_t(i);
            EXPECT_TRUE(now.bytes[k] == want.bytes[k]) << "the page file differs";
            EXPECT_EQ(now.bits[k], want.bits[k]);
            EXPECT_TRUE(now.thumbnails[k] == want.thumbnails[k]) << "the thumbnail differs";
        }
    }
    // Every page file of ours in the temporary folder.
    QStringList filesOnDisk() const {
        QStringList names;
        const QDir folder(m_temp.path());
        // The name filter leaves out other files that the tests put in the folder, such as
        // one.sis. Sorting lets the result be compared with a document's files in any page order.
        for (const QString& name : folder.entryList({QStringLiteral("~TM*")}, QDir::Files))
            names << folder.filePath(name);
        return sorted(names);
    }
    QStringList documentFiles() const {
        QStringList names;
        for (int i = 0; i < m_pages.imageCount(); ++i)
            names << m_pages.fileName(i);
        return names;
    }
    // On disk: the document's files and those the history holds, no other.
    void expectNoStrayFile() {
        // Joining the lists keeps duplicates, so this also fails if a file belongs to the document
        // and the history at once, not just when one is left over or missing.
        EXPECT_EQ(joined(filesOnDisk()),
                  joined(sorted(documentFiles() + m_engine->History().heldFiles())));
    }
    // The four pages of kDocument in their first order with their first
    // pixels, read with libtiff, and renumbered.
    void expectFirstDocument() {
        ASSERT_EQ(m_pages.imageCount(), 4);
        for (int page = 0; page < 4; ++page) {
            SCOPED_TRACE("page " + std::to_string(page + 1));
            const Form& form = kDocument[page];
            const Decoded read = decode(m_pages.fileName(page));
            EXPECT_EQ(read.bits, form.bits);
            // The width and the pixel count are fatal checks because the index below relies on
            // both; together they also fix the height.
            ASSERT_EQ(read.width, std::uint32_t(form.width));
            ASSERT_EQ(read.rgb.size(), std::size_t(form.width) * std::size_t(form.height));
            int wrong = 0;
            for (int y = 0; y < form.height; ++y)
                for (int x = 0; x < form.width; ++x)
                    wrong += read.rgb[std::size_t(y * form.width + x)] != pixelOf(form, page, x, y);
            EXPECT_EQ(wrong, 0);
            EXPECT_EQ(m_pages.topText(page), QStringLiteral("Page %1").arg(page + 1));
        }
    }
    void perform(Step step, const QList<int>& chosen) {
        switch (step) {
        case Step::Negate:
            m_engine->NegatePages(chosen);
            break;
        case Step::TurnRight:
            m_engine->OrientPages(chosen, 6);
            break;
        case Step::FlipTopBottom:
            m_engine->OrientPages(chosen, 4);
            break;
        case Step::Replace: {
            // The rewrites made while this object lives form one undo step, which ends with the
            // block. Without it, one Undo could not be expected to bring back all the chosen
            // pages.
            leafrun::PageHistory::Step one(m_pages);
            for (int index : chosen) {
                TIOParamsVals record;
                const TIEBitmap page = m_engine->LoadPage(index, record);
                // The same size but always 8-bit grey, so bilevel and colour pages change their
                // form as well as their content. Undo then has to give back the depth too.
                TIEBitmap grey(page.width(), page.height(), TIEPixelFormat::ie8g);
                for (int y = 0; y < page.height(); ++y)
                    for (int x = 0; x < page.width(); ++x)
                        grey.setPixelRgb(x, y, 0x010101u * std::uint32_t((x + 2 * y) & 0xFF));
                // These three fields must fit the grey bitmap; the others stay as LoadPage left
                // them.
                record.BitsPerSample = 8;
                record.SamplesPerPixel = 1;
                record.TiffCompression = leafrun::TiffCompressionSel::Lzw;
                m_engine->RewritePage(index, grey, record);
            }
            break;
        }
        case Step::Delete:
            m_engine->DeletePages(chosen);
            break;
        case Step::Reverse:
            m_engine->ReversePages(chosen);
            break;
        case Step::Interleave:
            m_engine->InterleavePages(chosen, true);
            break;
        case Step::Move:
            // One page as Move... and To... or a drop move it; several as
            // one block. The last page goes first.
            if (chosen.size() == 1) {
                // Here the chosen page does not matter: the order becomes 3, 0, 1, 2.
                m_engine->Store().movePage(3, 0);
            } else {
                // Moving all four pages to the front would change nothing and fail the test, so
                // pages 1, 2 and 3 move instead and give 1, 2, 3, 0. With 1 and 3 chosen the order
                // is 1, 3, 0, 2.
                m_engine->MovePages(chosen.contains(0) ? QList<int>{1, 2, 3} : chosen, 0);
            }
            m_engine->RenumberPages();
            break;
        }
    }
};

class EngineUndo
    : public UndoDocument<::testing::TestWithParam<std::tuple<SelectionRow, StepRow>>> {};

// Takes one step, undoes it, redoes it and undoes it again, comparing with the snapshots taken
// before and after. No file may be left over at any of these points.
TEST_P(EngineUndo, UndoGivesBackEveryFileAndTheOrderRedoRepeats) {
    const auto& [selection, row] = GetParam();
    const Snapshot before = snapshot();
    perform(row.step, selection.pages);
    const Snapshot after = snapshot();
    // Only interleaving pages 1 and 3 may end here: one front and one back are already in
    // sequence. Such a call must not leave an empty step to undo.
    if (after.files == before.files && after.bytes == before.bytes) {
        // One front and its back are in order already: nothing to undo.
        EXPECT_FALSE(m_engine->CanUndo());
        EXPECT_TRUE(row.step == Step::Interleave && selection.pages.size() == 2)
            << "the step changed nothing";
        return;
    }
    ASSERT_TRUE(m_engine->CanUndo());
    EXPECT_FALSE(m_engine->CanRedo());
    expectNoStrayFile();

    ASSERT_TRUE(m_engine->Undo());
    expectSame(snapshot(), before);
    // The snapshots are compared with each other; this check goes back to the pixel formula and
    // libtiff, and also looks at the page numbers.
    expectFirstDocument();
    EXPECT_FALSE(m_engine->CanUndo()); // back at the start of the document
    EXPECT_TRUE(m_engine->CanRedo());
    expectNoStrayFile();

    ASSERT_TRUE(m_engine->Redo());
    expectSame(snapshot(), after);
    EXPECT_FALSE(m_engine->CanRedo());
    expectNoStrayFile();

    // Undo once more, then let the history go: only the document's files stay.
    ASSERT_TRUE(m_engine->Undo());
    m_engine->ClearHistory();
    EXPECT_FALSE(m_engine->CanRedo());
    // The history's files are not counted here: after clearing, the versions kept for redo must be
    // gone from the disk too.
    EXPECT_EQ(joined(filesOnDisk()), joined(sorted(documentFiles())));
    expectFirstDocument();
}

const StepRow kSteps[] = {
    {"Negative", Step::Negate},
    {"RotateRight", Step::TurnRight},
    {"FlipTopBottom", Step::FlipTopBottom},
    {"AdjustOrViewerSave", Step::Replace},
    {"Delete", Step::Delete},
    {"Reverse", Step::Reverse},
    {"Interleave", Step::Interleave},
    {"Move", Step::Move},
};

INSTANTIATE_TEST_SUITE_P(SelectionsAndSteps, EngineUndo,
                         ::testing::Combine(::testing::ValuesIn(kSelections),
                                            ::testing::ValuesIn(kSteps)),
                         [](const auto& row) {
                             return std::string(std::get<0>(row.param).name) + "_" +
                                    std::get<1>(row.param).name;
                         });

class EngineHistory : public UndoDocument<::testing::Test> {};

TEST_F(EngineHistory, ASequenceUndoesBackToTheStartAndRedoesToItsEnd) {
    const Snapshot start = snapshot();
    std::vector<Snapshot> shots;
    m_engine->NegatePages({0});
    shots.push_back(snapshot());
    m_engine->OrientPages({0, 1, 2, 3}, 8);
    shots.push_back(snapshot());
    // An empty selection stands for the whole document. The count of five steps below shows that
    // this call changed the order and was recorded.
    m_engine->InterleavePages({}, true);
    shots.push_back(snapshot());
    m_engine->DeletePages({1, 2});
    shots.push_back(snapshot());
    // Only two pages are left after the deletion, so 0 and 1 are all of them.
    m_engine->NegatePages({0, 1});
    shots.push_back(snapshot());
    ASSERT_EQ(m_engine->History().undoCount(), 5);

    // shots[k] is the state after step k + 1, so undoing that step must give shots[k - 1], and for
    // k = 0 the start.
    for (int k = 4; k >= 0; --k) {
        SCOPED_TRACE("undo to before step " + std::to_string(k + 1));
        ASSERT_TRUE(m_engine->Undo());
        expectSame(snapshot(), k > 0 ? shots[std::size_t(k - 1)] : start);
        expectNoStrayFile();
    }
    EXPECT_FALSE(m_engine->Undo());
    expectFirstDocument();
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE("redo step " + std::to_string(k + 1));
        ASSERT_TRUE(m_engine->Redo());
        expectSame(snapshot(), shots[std::size_t(k)]);
    }
    EXPECT_FALSE(m_engine->Redo());
}

TEST_F(EngineHistory, ANewStepAfterUndoLetsTheUndoneFilesGo) {
    m_engine->DeletePages({1});
    // value(0) gives an empty name if nothing is held, and the next check then fails instead of
    // reading past the list.
    const QString deleted = m_engine->History().heldFiles().value(0);
    ASSERT_TRUE(QFile::exists(deleted));
    m_engine->NegatePages({0});
    ASSERT_TRUE(m_engine->Undo()); // the negative
    const QStringList negativeVersion = m_engine->History().heldFiles();
    ASSERT_EQ(negativeVersion.size(), 2); // the deleted page, the negative page
    // A new step drops what could be redone. Page 1 is deleted at this point, so index 2 is the
    // last page of the first document.
    m_engine->OrientPages({2}, 3);
    // The negative can no longer be redone: its version is gone; the
    // deleted page can still come back.
    EXPECT_FALSE(m_engine->CanRedo());
    for (const QString& file : negativeVersion)
        EXPECT_EQ(QFile::exists(file), file == deleted) << file.toStdString();
    expectNoStrayFile();
    // The turn goes first, then the deletion; the negative was undone already and is no longer in
    // the sequence.
    ASSERT_TRUE(m_engine->Undo());
    ASSERT_TRUE(m_engine->Undo());
    expectFirstDocument();
}

TEST_F(EngineHistory, TheOldestStepsGoBeyondTheBoundWithTheirFiles) {
    leafrun::PageHistory::Limits limits;
    limits.Steps = 3;
    m_engine->History().setLimits(limits);
    QStringList firstVersions;
    for (int i = 0; i < 5; ++i) {
        m_engine->NegatePages({0});
        // The file kept by the first step, which is the page as it was before any negative. It has
        // to go when the fourth step pushes the first one out.
        if (i == 0)
            firstVersions = m_engine->History().heldFiles();
    }
    EXPECT_EQ(m_engine->History().undoCount(), 3);
    ASSERT_EQ(firstVersions.size(), 1);
    EXPECT_FALSE(QFile::exists(firstVersions[0]));
    // Each of the three remaining steps holds one earlier version of page 0.
    EXPECT_EQ(m_engine->History().heldFiles().size(), 3);
    expectNoStrayFile();

    // Bytes: only the newest step fits, and it is always kept.
    limits.Steps = 100;
    limits.DiskBytes = 1;
    m_engine->History().setLimits(limits);
    // One step on two pages holds two files. Together they are far over the bound of one byte, yet
    // the step stays and the older ones go.
    m_engine->OrientPages({1, 2}, 6);
    EXPECT_EQ(m_engine->History().undoCount(), 1);
    EXPECT_EQ(m_engine->History().heldFiles().size(), 2);
    expectNoStrayFile();
    const std::int64_t held = m_engine->History().diskBytes();
    EXPECT_EQ(held, std::int64_t(bytesOf(m_engine->History().heldFiles()[0]).size() +
                                 bytesOf(m_engine->History().heldFiles()[1]).size()));

    // Memory: the newest step's thumbnails go beyond it, and are remade
    // from the page files when it is undone.
    limits.DiskBytes = std::int64_t(1) << 30;
    limits.MemoryBytes = 1;
    m_engine->History().setLimits(limits);
    // Taken before the turn below: it is the picture that must come back after the undo.
    const QImage turned = m_pages.thumbnail(3);
    m_engine->OrientPages({3}, 6);
    EXPECT_LE(m_engine->History().memoryBytes(), 4096);
    ASSERT_TRUE(m_engine->Undo());
    EXPECT_TRUE(bytesOf(m_pages.fileName(3)).size() > 0);
    // The remake runs on a worker thread and comes back as an event.
    QElapsedTimer waited;
    waited.start();
    // Events have to be processed for the remade thumbnail to arrive. The limit of five seconds
    // turns a missing one into a failure instead of an endless wait.
    while (m_pages.thumbnail(3) != turned && waited.elapsed() < 5000) {
        QThread::msleep(2);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(m_pages.thumbnail(3) == turned) << "the thumbnail is remade from the file";
}

TEST_F(EngineHistory, AddedPagesAreOneStepAndClearingOrLoadingEndsTheHistory) {
    const Snapshot before = snapshot();
    {
        // As one scan or import: two pages, one after page 1.
        leafrun::PageHistory::Step scan(m_pages);
        TIEBitmap bitmap(30, 20, TIEPixelFormat::ie8g);
        TIOParamsVals record;
        record.BitsPerSample = 8;
        record.SamplesPerPixel = 1;
        m_engine->AddPage(bitmap, record);
        // The first page was added at the end; this one goes in at index 1. InsertAt is set back
        // to -1 before the step closes.
        m_engine->InsertAt = 1;
        m_engine->AddPage(bitmap, record);
        m_engine->InsertAt = -1;
        m_engine->RenumberPages();
    }
    ASSERT_EQ(m_pages.imageCount(), 6);
    const Snapshot added = snapshot();
    ASSERT_TRUE(m_engine->Undo());
    expectSame(snapshot(), before);
    // The two added pages have left the document, but their files are kept for redo.
    EXPECT_EQ(m_engine->History().heldFiles().size(), 2);
    expectNoStrayFile();
    ASSERT_TRUE(m_engine->Redo());
    expectSame(snapshot(), added);

    // A session replaces the document and starts a new history.
    m_engine->DeletePages({0});
    const QString session = QDir(m_temp.path()).filePath(QStringLiteral("one.sis"));
    // A copied page file serves as a session of one page. Its name does not match the filter of
    // filesOnDisk, so it is not counted as a page file.
    ASSERT_TRUE(QFile::copy(m_pages.fileName(0), session));
    const QString kept = m_engine->History().heldFiles().constFirst();
    ASSERT_TRUE(m_engine->LoadSession(session));
    EXPECT_EQ(m_pages.imageCount(), 1);
    EXPECT_FALSE(m_engine->CanUndo());
    EXPECT_FALSE(m_engine->CanRedo());
    EXPECT_FALSE(QFile::exists(kept));
    EXPECT_EQ(joined(filesOnDisk()), joined(sorted(documentFiles())));

    // Clearing the document does too.
    m_engine->NegatePages({0});
    ASSERT_TRUE(m_engine->CanUndo());
    m_engine->ClearDocument();
    EXPECT_FALSE(m_engine->CanUndo());
    // Clearing removes the document's own files as well as the earlier version held for the
    // negative.
    EXPECT_TRUE(filesOnDisk().isEmpty());
}

TEST_F(EngineHistory, AFailedSessionLoadLeavesTheHistoryAsItWas) {
    m_engine->NegatePages({2});
    const QString damaged = QDir(m_temp.path()).filePath(QStringLiteral("bad.sis"));
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A TIFF signature followed by text that is no valid directory. The length, 4 + 10 = 14,
        // is given because the zero byte would end the string early.
        file.write("II*\0not a tiff", 14);
    }
    EXPECT_THROW(m_engine->LoadSession(damaged), leafrun::ImportError);
    // The failed load must leave both the recorded step and the pages alone, so the negative can
    // still be undone.
    EXPECT_EQ(m_engine->History().undoCount(), 1);
    ASSERT_TRUE(m_engine->Undo());
    expectFirstDocument();
    expectNoStrayFile();
}

TEST_F(EngineHistory, AKeptVersionThatIsGoneEndsTheHistoryAndKeepsThePage) {
    m_engine->NegatePages({1});
    const Snapshot negated = snapshot();
    ASSERT_EQ(m_engine->History().heldFiles().size(), 1);
    ASSERT_TRUE(QFile::remove(m_engine->History().heldFiles()[0])); // a cleaner took it
    // Undo cannot give back the earlier version, so it throws. The page stays negative, and the
    // history is emptied because its steps no longer lead anywhere.
    EXPECT_THROW(m_engine->Undo(), leafrun::PageFileError);
    expectSame(snapshot(), negated);
    EXPECT_FALSE(m_engine->CanUndo());
    EXPECT_FALSE(m_engine->CanRedo());
    EXPECT_EQ(joined(filesOnDisk()), joined(sorted(documentFiles())));
}

TEST_F(EngineHistory, ADocumentChangedBehindItsBackEndsTheHistoryAndLosesNoPage) {
    m_engine->DeletePages({3});
    m_engine->OrientPages({0}, 3);
    // Not through the page store: the history cannot follow.
    m_pages.deleteImage(2);
    const Snapshot now = snapshot();
    // The recorded steps no longer fit the list. Undo must throw before it changes a page, and the
    // two remaining pages must keep their files.
    EXPECT_THROW(m_engine->Undo(), std::logic_error);
    expectSame(snapshot(), now);
    EXPECT_FALSE(m_engine->CanUndo());
    for (const QString& file : documentFiles())
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
}

} // namespace
