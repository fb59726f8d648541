// Several pages at once, turning and reordering, driven through the real
// window offscreen: files are imported with the fake dialog service, pages
// are selected with the mouse, and the written PDF is read with poppler.

#include "app/Startup.h"
#include "app/uMain.h"
#include "app/uVuzAruv.h"
#include "document/PageHistory.h"
#include "document/PageList.h"
#include "widgets/ErrorGuard.h"
#include "widgets/FakeDialogService.h"
#include "widgets/ThumbnailGrid.h"

#include "settings/uMemorizer.h"
#include "tests/common/OutputCheck.h"
#include "tests/common/SkewedPages.h"
#include "tests/common/SourceListingWait.h"
#include "tests/common/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using leafrun::FakeDialogService;
using leafrun::testing::quoted;
using leafrun::testing::run;

namespace {

// The kind picks the Netpbm format in writeFile and so the depth to expect in the PDF: Bilevel
// pages are listed with 1 bit per component, Grey and Colour with 8.
enum class Kind { Bilevel, Grey, Colour };

// The size works as the page's identity. A quarter turn swaps the sides, so source 6 goes in as 51
// x 35 and must come out as 35 x 51.
struct Source {
    Kind kind;
    int width, height; // all different, so pdfimages tells the pages apart
};

// Six pages, scanned fronts first (1 to 3), then the stack turned over for
// the backs (4 to 6 are the backs of 3, 2 and 1).
const Source kSources[] = {
    {Kind::Grey, 41, 30}, {Kind::Colour, 43, 31}, {Kind::Bilevel, 45, 32},
    {Kind::Grey, 47, 33}, {Kind::Colour, 49, 34}, {Kind::Bilevel, 51, 35},
};

// Gives the ink of a bilevel source at (x, y). writeFile draws with it and the first test checks
// the decoded PDF against it, so it must depend on nothing but its arguments. The bar across the
// top two rows and the shorter one down the left edge make the picture lopsided, so a wrong turn
// or a mirrored page shows up. For example (6, 2) is black, since 2 + 1 is divisible by 3, and (3,
// 2) is white, since 1 + 1 is not.
bool blackAt(int x, int y) {
    return y < 2 || (x < 3 && y < 20) || ((x / 3 + y / 2) % 3 == 0);
}

// Writes one raw Netpbm file: a text header, then the pixel bytes row by row with no separators.
// The pixels are computed from the position alone, so the same Source gives the same file again.
void writeFile(const std::string& path, const Source& s) {
    std::string bytes;
    const std::string size = std::to_string(s.width) + " " + std::to_string(s.height) + "\n";
    switch (s.kind) {
    case Kind::Bilevel: {
        bytes = "P4\n" + size;
        // PBM rows are padded to whole bytes, so the division rounds up: 51 pixels take 7 bytes,
        // of which the last 5 bits are padding.
        const int rowBytes = (s.width + 7) / 8;
        for (int y = 0; y < s.height; ++y)
            for (int b = 0; b < rowBytes; ++b) {
                unsigned char byte = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    const int x = b * 8 + bit;
                    // In PBM a set bit is black and the leftmost pixel is the highest bit. The
                    // width test keeps the padding bits zero and stops blackAt from being asked
                    // about columns outside the page.
                    if (x < s.width && blackAt(x, y))
                        byte = static_cast<unsigned char>(byte | (0x80 >> bit));
                }
                bytes += char(byte);
            }
        break;
    }
    case Kind::Grey:
        bytes = "P5\n" + size + "255\n";
        // The ramp has different slopes in x and y and wraps at 256: the last pixel of source 4,
        // at (46, 32), is 230 + 96 = 326, stored as 70.
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                bytes += char((x * 5 + y * 3) & 0xFF);
        break;
    case Kind::Colour:
        bytes = "P6\n" + size + "255\n";
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                // Red follows x, green follows y and blue stays at 90, so the three channels of a
                // pixel generally differ and the page cannot be taken for a grey one.
                bytes += char((x * 6) & 0xFF);
                bytes += char((y * 7) & 0xFF);
                bytes += char(90);
            }
        break;
    }
    leafrun::testing::writeBytesToFile(path, bytes);
}

// Reads the compression tag from the first directory of a page file, so a test can compare it
// before and after an edit. If the file cannot be opened, the failure is recorded and 0 returned,
// but the calling test goes on.
std::uint16_t tiffCompression(const QString& name) {
    TIFF* tif = TIFFOpen(QFile::encodeName(name).constData(), "r");
    if (!tif) {
        ADD_FAILURE() << "libtiff cannot open " << name.toStdString();
        return 0;
    }
    std::uint16_t compression = 0;
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFClose(tif);
    return compression;
}

// One row of the listing, reduced to the columns the tests compare. Page numbers count from 1, as
// pdfimages prints them.
struct ListedImage {
    int page, width, height, bpc;
    std::string colour;
};

// `pdfimages -list`: page, num, type, width, height, color, comp, bpc, ...
std::vector<ListedImage> listImages(const std::string& pdf) {
    const auto result = run("pdfimages -list " + quoted(pdf));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::vector<ListedImage> images;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        // Each row gets a stream of its own, so a row that fails to parse cannot spoil the reading
        // of the next one.
        std::istringstream fields(line);
        ListedImage image{};
        std::string num, type;
        // The header words and the dashed rule fail at the very first field, because the page
        // number must be an integer.
        if (!(fields >> image.page >> num >> type >> image.width >> image.height >> image.colour))
            continue; // the two header lines
        std::string comp;
        // The component count is read only to step over its column and reach the bit depth.
        fields >> comp >> image.bpc;
        images.push_back(image);
    }
    return images;
}

class PageToolsFlow : public ::testing::Test {
protected:
    // Qt allows one application object per process, so it is made only if none exists yet, and it
    // is not deleted here. argc and argv are static because QApplication keeps referring to them
    // for as long as it lives.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "leafrun_page_tools_flow_tests";
        static char* argv[] = {name, nullptr};
        if (!qApp)
            new leafrun::GuardedApplication(argc, argv);
    }

    void SetUp() override {
        // The folders have to exist before the variables point at them, and the variables have to
        // be set before importSixPages builds the windows. With a configuration folder per test, a
        // setting saved by one test cannot change the defaults seen by another.
        for (const char* folder : {"config", "tmp", "work", "in"})
            fs::create_directory(m_root.path() / folder);
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(path("config")));
        qputenv("TMPDIR", QByteArray::fromStdString(path("tmp")));
    }

    void TearDown() override {
        // The windows go first, while the fake dialog service is still in place. No event loop
        // runs here, so objects passed to deleteLater would stay alive unless their deferred
        // deletes are sent by hand; only then can the check for leftover top-level widgets hold.
        m_windows.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
        // Both counts must end at zero, so a test has to queue exactly the answers its clicks and
        // commands use up. One answer too many fails here, even if the test body passed.
        EXPECT_EQ(m_fake.unanswered(), 0);
        EXPECT_EQ(m_fake.pendingAnswers(), 0);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        qunsetenv("TMPDIR");
        qunsetenv("XDG_CONFIG_HOME");
    }

    std::string path(const std::string& name) const { return m_root.file(name); }

    // Searches the whole object tree below frmMain, matching both the object name and the type, so
    // it can be used only once importSixPages has built the window.
    template <class T> T* find(const char* name) {
        T* widget = frmMain->findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Presses a button with real mouse events, then waits for the source listing. The press runs
    // its handler before it returns, so a dialog answer must be queued before the call. A failed
    // ASSERT here leaves this helper only, not the calling test.
    void click(const char* name) {
        QAbstractButton* button = find<QAbstractButton>(name);
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(leafrun::testing::waitForSourceListing());
    }

    // Fires the action directly, without opening its menu. QAction ignores trigger() while
    // disabled, so the check turns a silent no-op into a failure. A checkable action is toggled by
    // it.
    void trigger(const char* name) {
        QAction* entry = find<QAction>(name);
        ASSERT_TRUE(entry->isEnabled()) << name;
        entry->trigger();
    }

    leafrun::ThumbnailGrid& grid() { return *find<leafrun::ThumbnailGrid>("Mviews"); }
    leafrun::PageList& pages() { return *grid().pageList(); }

    // Indexes count from 0 while the page labels count from 1, so clickCell(4) selects "Page 5".
    // The click goes to the viewport, as the cell rectangle is taken in its coordinates.
    void clickCell(int index, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(grid().viewport(), Qt::LeftButton, modifiers,
                          grid().cellRect(index).center());
    }

    // Start, page 2 (new document), page 3, and the six files imported.
    void importSixPages() {
        // Builds new windows for the test, then walks the wizard as a user would. It must run
        // before any other helper that looks up a widget.
        m_windows = std::make_unique<leafrun::StartupWindows>();
        m_windows->mainWindow().show();
        QCoreApplication::processEvents();
        click("btnNext");
        click("btnNext2");
        ASSERT_EQ(find<QStackedWidget>("Pagina")->currentIndex(), 2);
        QStringList files;
        for (std::size_t i = 0; i < std::size(kSources); ++i) {
            const std::string name = path("in/page" + std::to_string(i + 1) + ".pnm");
            writeFile(name, kSources[i]);
            files << QString::fromStdString(name);
        }
        // The file choice is queued before the click because the import asks for it while the
        // click is being handled.
        m_fake.answerOpen(files);
        click("btnImport");
        // Errors are looked at before the page count, so a failed import reports its message and
        // not just a wrong number.
        ASSERT_TRUE(m_fake.calls(FakeDialogService::Kind::Error).empty())
            << m_fake.calls(FakeDialogService::Kind::Error).front().text.toStdString();
        ASSERT_EQ(pages().imageCount(), 6);
    }

    // Members are destroyed in reverse order, so the declaration order matters: the windows go
    // before the dialog scope, the scope before the fake it refers to, and the temporary folder
    // last.
    leafrun::testing::TempDir m_root;
    FakeDialogService m_fake;
    leafrun::ScopedDialogService m_scope{m_fake};
    std::unique_ptr<leafrun::StartupWindows> m_windows;
};

// Follows the six sources through the edits: interleaving gives 1, 6, 2, 5, 3, 4, and deleting the
// third and fourth pages leaves 1, 6, 3, 4. The written PDF must show that order and the turned
// page.
TEST_F(PageToolsFlow, InterleaveRotateDeleteTwoThenCreatePdf) {
    importSixPages();
    // Page files by source number, to follow the pages.
    QStringList files;
    for (int i = 0; i < 6; ++i)
        files << pages().fileName(i);

    clickCell(0);
    trigger("btnInterleave"); // backs in reverse order is the default
    // Source 6 in second place proves the backs were taken from the end; taken in scan order,
    // source 4 would be here.
    ASSERT_EQ(pages().fileName(1), files[5]);
    // The label follows the position: this page was imported as the sixth.
    EXPECT_EQ(pages().topText(1), QStringLiteral("Page 2"));

    // Page 2 (source 6, bilevel 51 x 35) a quarter to the right with the
    // button under Import.
    const std::uint16_t compressionBefore = tiffCompression(files[5]);
    // The turn rewrites this page's file under the same name, which is why its compression had to
    // be read beforehand.
    clickCell(1);
    click("btnRotateRightButton");

    // Pages 3 and 4 (sources 2 and 5) selected together and deleted.
    clickCell(2);
    // Ctrl adds the cell to the selection; a plain click would replace it and only one page would
    // be deleted.
    clickCell(3, Qt::ControlModifier);
    ASSERT_EQ(grid().selectedIndexes(), (QList<int>{2, 3}));
    m_fake.answerConfirmation(true);
    trigger("btnDelete");
    const auto questions = m_fake.calls(FakeDialogService::Kind::Confirmation);
    ASSERT_FALSE(questions.empty());
    EXPECT_EQ(questions.back().text, QStringLiteral("Delete the 2 selected pages ?"));
    ASSERT_EQ(pages().imageCount(), 4);
    // Their files leave the document and stay only for undo.
    const QStringList held = frmMain->Engine()->History().heldFiles();
    EXPECT_TRUE(held.contains(files[1]) && held.contains(files[4]))
        << held.join(u' ').toStdString();
    for (int i = 0; i < pages().imageCount(); ++i)
        EXPECT_FALSE(held.contains(pages().fileName(i))) << i;
    // The last page is source 4, labelled "Page 6" before the deletion, so the labels are counted
    // anew.
    EXPECT_EQ(pages().topText(3), QStringLiteral("Page 4"));

    // The page file of the turned page keeps its form, with libtiff.
    {
        TIFF* tif = TIFFOpen(QFile::encodeName(files[5]).constData(), "r");
        ASSERT_NE(tif, nullptr);
        std::uint32_t w = 0, h = 0;
        std::uint16_t bits = 0, compression = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
        // TIFF lets a file leave out BitsPerSample when it is 1, so the defaulted getter is needed
        // to read a bilevel page reliably.
        TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
        TIFFClose(tif);
        EXPECT_EQ(w, 35u);
        EXPECT_EQ(h, 51u);
        EXPECT_EQ(bits, 1);
        EXPECT_EQ(compression, compressionBefore);
    }

    click("btnNext3");
    const std::string pdf = path("work/doc.pdf");
    find<QLineEdit>("edtFileName")->setText(QString::fromStdString(pdf));
    m_fake.answerConfirmation(false); // no new document
    click("btnDone");
    ASSERT_TRUE(m_fake.calls(FakeDialogService::Kind::Error).empty())
        << m_fake.calls(FakeDialogService::Kind::Error).front().text.toStdString();

    leafrun::testing::expectQpdfCheck(pdf);
    const auto info = run("pdfinfo " + quoted(pdf));
    EXPECT_NE(info.output.find("Pages:           4"), std::string::npos) << info.output;
    // Sources 1, 6 (turned), 3, 4 in this order.
    const std::vector<ListedImage> images = listImages(pdf);
    ASSERT_EQ(images.size(), 4u);
    // Columns are page, width, height and bits per component. The second row is source 6 with its
    // sides swapped and still 1 bit deep, so the turn did not make it grey.
    const int expected[4][4] = {{1, 41, 30, 8}, {2, 35, 51, 1}, {3, 45, 32, 1}, {4, 47, 33, 8}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(images[std::size_t(i)].page, expected[i][0]);
        EXPECT_EQ(images[std::size_t(i)].width, expected[i][1]);
        EXPECT_EQ(images[std::size_t(i)].height, expected[i][2]);
        EXPECT_EQ(images[std::size_t(i)].bpc, expected[i][3]);
    }

    // Page 2's pixels as poppler decodes them: source 6 turned to the right,
    // so its pixel (x, y) is at (h - 1 - y, x).
    const auto extracted =
        run("pdfimages -f 2 -l 2 " + quoted(pdf) + " " + quoted(path("work/p2")));
    ASSERT_EQ(extracted.exitCode, 0) << extracted.output;
    // pdfimages picks the .pbm extension for a 1-bit image, so finding the file under this name
    // already depends on the page having stayed bilevel.
    const leafrun::testing::Raster raster = leafrun::testing::readPnm(path("work/p2-000.pbm"));
    ASSERT_EQ(raster.width, 35);
    ASSERT_EQ(raster.height, 51);
    int wrong = 0;
    // The loops run over the source's coordinates, 51 x 35, and look up where each pixel landed:
    // the top left (0, 0) is expected at (34, 0), the top right of the turned page. Differences
    // are counted, so a wrong turn gives one failure and not up to 1785.
    for (int y = 0; y < 35; ++y)
        for (int x = 0; x < 51; ++x)
            if ((raster.at(35 - 1 - y, x) == 0) != blackAt(x, y))
                ++wrong;
    EXPECT_EQ(wrong, 0);
}

// Checks that a command acts on the whole selected range and on nothing outside it, then that
// whole-document and keyboard selection work the same way.
TEST_F(PageToolsFlow, ShiftClickSelectsARangeThatNegativeAndTurnsAllTake) {
    importSixPages();
    clickCell(1);
    // The plain click on cell 1 sets the start of the range; Shift then takes in the cells between
    // as well.
    clickCell(3, Qt::ShiftModifier);
    ASSERT_EQ(grid().selectedIndexes(), (QList<int>{1, 2, 3}));
    EXPECT_TRUE(grid().accessibleDescription().contains(QStringLiteral("3 pages selected")));

    std::vector<QImage> before;
    for (int i = 0; i < 6; ++i)
        before.push_back(pages().thumbnail(i));
    // A half turn suits this check because it keeps the page size and, done twice, must restore
    // the picture exactly.
    find<QAction>("btnRotate180")->trigger();
    // The right-hand side is the expected equality: true for pages 0, 4 and 5, which must be
    // untouched, and false for 1 to 3.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(pages().thumbnail(i) == before[std::size_t(i)], i < 1 || i > 3) << i;
    find<QAction>("btnRotate180")->trigger();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(pages().thumbnail(i), before[std::size_t(i)]) << i;

    // Ctrl+A, then Reverse order: the whole document.
    QStringList files;
    for (int i = 0; i < 6; ++i)
        files << pages().fileName(i);
    grid().setFocus();
    QTest::keyClick(&grid(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(grid().selectedCount(), 6);
    trigger("btnReverseOrder");
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(pages().fileName(i), files[5 - i]);
    EXPECT_EQ(grid().selectedCount(), 6);

    // Shift+Right from a single page extends the selection by one.
    clickCell(0);
    // The plain click before this reduced the selection of six to one cell, so the range starts at
    // 0.
    QTest::keyClick(&grid(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(grid().selectedIndexes(), (QList<int>{0, 1}));
    // One page selected again: the question of a single page.
    clickCell(4);
    // The answer is no, so the page count must still be 6 after the question has been asked.
    m_fake.answerConfirmation(false);
    trigger("btnDelete");
    EXPECT_EQ(m_fake.calls(FakeDialogService::Kind::Confirmation).back().text,
              QStringLiteral("Page 5 will be deleted. Continue ?"));
    EXPECT_EQ(pages().imageCount(), 6);
}

// With page 2 selected, the expected order is sources 1 and 2, the two extras, then 3 to 6, which
// moves source 3 from index 2 to index 4.
TEST_F(PageToolsFlow, ImportAfterTheSelectedPageWhenAsked) {
    importSixPages();
    QStringList files;
    for (int i = 0; i < 6; ++i)
        files << pages().fileName(i);
    find<QAction>("chkInsertAfter")->setChecked(true);
    clickCell(1);
    const std::string extra1 = path("in/extra1.pnm"), extra2 = path("in/extra2.pnm");
    // Widths 20 and 21 occur in no source page, so loading a page and reading its width tells
    // which extra it is and that the two kept their order.
    writeFile(extra1, {Kind::Grey, 20, 20});
    writeFile(extra2, {Kind::Grey, 21, 20});
    m_fake.answerOpen({QString::fromStdString(extra1), QString::fromStdString(extra2)});
    click("btnImport");
    ASSERT_EQ(pages().imageCount(), 8);
    EXPECT_EQ(pages().fileName(0), files[0]);
    EXPECT_EQ(pages().fileName(1), files[1]);
    EXPECT_EQ(pages().fileName(4), files[2]);
    EXPECT_EQ(pages().topText(2), QStringLiteral("Page 3"));
    leafrun::TIOParamsVals record;
    EXPECT_EQ(frmMain->Engine()->LoadPage(2, record).width(), 20);
    EXPECT_EQ(frmMain->Engine()->LoadPage(3, record).width(), 21);
    EXPECT_EQ(frmMain->Engine()->InsertAt, -1) << "the insertion ends with the import";

    // Off again: new pages go to the end.
    find<QAction>("chkInsertAfter")->setChecked(false);
    // Selecting the first page again shows that the selection no longer decides the place: the new
    // page must land at index 8.
    clickCell(0);
    m_fake.answerOpen({QString::fromStdString(extra1)});
    click("btnImport");
    ASSERT_EQ(pages().imageCount(), 9);
    EXPECT_EQ(frmMain->Engine()->LoadPage(8, record).width(), 20);
}

TEST_F(PageToolsFlow, BlankPagesAreMarkedAndSelectedNeverDropped) {
    importSixPages();
    // A white sheet with dust and a punch hole, and a nearly white one.
    std::string white = "P5\n240 320\n255\n";
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 240; ++x) {
            // The hole is a disc of pixels less than 8 from (12, 160), and the specks are 25
            // single pixels. Together they blacken 218 of the 76800 pixels, about 0.3 percent,
            // which must still count as blank.
            const bool hole = (x - 12) * (x - 12) + (y - 160) * (y - 160) < 64;
            const bool speck = x % 50 == 25 && y % 70 == 35;
            white += char(hole || speck ? 0 : 250);
        }
    leafrun::testing::writeBytesToFile(path("in/white.pgm"), white);
    m_fake.answerOpen({QString::fromStdString(path("in/white.pgm"))});
    click("btnImport");
    ASSERT_EQ(pages().imageCount(), 7);
    // Only the new page, at index 6, may be marked; the six patterned sources must not be.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(pages().isBlank(i), i == 6) << i;
    EXPECT_TRUE(grid().accessibleDescription().endsWith(QStringLiteral(", blank")));

    // Another page is selected first, so that a selection of {6} can only come from the command.
    clickCell(0);
    trigger("btnSelectBlank");
    EXPECT_EQ(grid().selectedIndexes(), (QList<int>{6}));
    // Deleting it is the user's choice, asked as for any page.
    m_fake.answerConfirmation(true);
    trigger("btnDelete");
    EXPECT_EQ(m_fake.calls(FakeDialogService::Kind::Confirmation).back().text,
              QStringLiteral("Page 7 will be deleted. Continue ?"));
    ASSERT_EQ(pages().imageCount(), 6);
    // With the blank page gone, the command has nothing to select and must tell the user so.
    trigger("btnSelectBlank");
    EXPECT_EQ(m_fake.calls(FakeDialogService::Kind::Information).back().text,
              QStringLiteral("No page is marked blank."));
}

// A slanted page of text as a PBM file.
void writeSlantedPage(const std::string& name, double degrees,
                      const leafrun::testing::TempDir& dir) {
    // The page is rendered as grey values and cut at 128: darker pixels become set bits, which PBM
    // reads as black.
    const leafrun::testing::Raster r = leafrun::testing::renderSkewedPage(degrees, "pbmraw", dir);
    std::string bytes = "P4\n" + std::to_string(r.width) + " " + std::to_string(r.height) + "\n";
    for (int y = 0; y < r.height; ++y)
        for (int b = 0; b < (r.width + 7) / 8; ++b) {
            unsigned char byte = 0;
            // The loop stops at the page's right edge, so the padding bits of the last byte stay
            // zero.
            for (int bit = 0; bit < 8 && b * 8 + bit < r.width; ++bit)
                if (r.at(b * 8 + bit, y) < 128)
                    byte = static_cast<unsigned char>(byte | (0x80 >> bit));
            bytes += char(byte);
        }
    leafrun::testing::writeBytesToFile(name, bytes);
}

TEST_F(PageToolsFlow, DeskewSelectedPagesAndPagesAsTheyArrive) {
    importSixPages();
    const std::string slanted = path("in/slanted.pbm");
    writeSlantedPage(slanted, 3, m_root);
    m_fake.answerOpen({QString::fromStdString(slanted)});
    click("btnImport");
    ASSERT_EQ(pages().imageCount(), 7);
    // Under Import, one button holds the straightening commands.
    auto* straighten = find<QToolButton>("btnStraightenButton");
    EXPECT_EQ(straighten->accessibleName(), QStringLiteral("Straighten"));
    ASSERT_NE(straighten->menu(), nullptr);
    // The menu must hold the very same action object that the tests trigger, not a second one with
    // an equal name.
    EXPECT_TRUE(straighten->menu()->actions().contains(find<QAction>("btnDeskew")));
    EXPECT_EQ(find<QAction>("btnDeskew")->text(), QStringLiteral("Deskew"));

    // Read before the deskew, as the form to compare the page file with afterwards.
    const std::uint16_t form = tiffCompression(pages().fileName(6));
    clickCell(6);
    find<QAction>("btnDeskew")->trigger();
    ASSERT_TRUE(m_fake.calls(FakeDialogService::Kind::Error).empty())
        << m_fake.calls(FakeDialogService::Kind::Error).front().text.toStdString();
    EXPECT_EQ(tiffCompression(pages().fileName(6)), form) << "the page file keeps its form";
    leafrun::TIOParamsVals record;
    const leafrun::TIEBitmap level = frmMain->Engine()->LoadPage(6, record);
    EXPECT_EQ(level.pixelFormat(), leafrun::TIEPixelFormat::ie1g);
    // The angle is signed, so its size is compared: at most 0.1 may be left of the slant of 3 the
    // page was drawn with.
    EXPECT_LE(std::abs(leafrun::testing::worstRuleAngle(level, 0)), 0.1);

    // Once level, there is nothing more to do, and the user is told.
    trigger("btnDeskew");
    EXPECT_EQ(m_fake.calls(FakeDialogService::Kind::Information).back().text,
              QStringLiteral("The selected pages needed no change."));

    // Chosen for arriving pages: an imported page comes in level, and the
    // choice is remembered.
    EXPECT_FALSE(find<QAction>("chkDeskewArriving")->isChecked()) << "off by default";
    trigger("chkDeskewArriving");
    EXPECT_TRUE(find<QAction>("chkDeskewArriving")->isChecked());
    // The same slanted file is imported again, this time with the option on, so its straightening
    // has to happen during the import itself.
    m_fake.answerOpen({QString::fromStdString(slanted)});
    click("btnImport");
    ASSERT_EQ(pages().imageCount(), 8);
    EXPECT_LE(std::abs(leafrun::testing::worstRuleAngle(frmMain->Engine()->LoadPage(7, record), 0)),
              0.1);
    // A separate settings object is used, so the value is read back from storage and not from the
    // state of the window.
    tMemorizer settings;
    EXPECT_TRUE(settings.ReadBoolSetting(leafrun::settingid::DeskewArriving));
    // This reports on the latest read, so it has to come directly after the one it checks and
    // before the next.
    EXPECT_FALSE(settings.LastReadMissed());
    EXPECT_FALSE(settings.ReadBoolSetting(leafrun::settingid::FixOrientationArriving));
}

} // namespace
