// The wizard from import to written files, sessions and the output page,
// driven through the real main window with scripted dialogs. Output is
// checked with qpdf, poppler, Ghostscript and libtiff.

#include "app/CommandLine.h"
#include "app/Startup.h"
#include "app/uMain.h"
#include "app/uVuzAruv.h"
#include "document/PageHistory.h"
#include "document/PageList.h"
#include "i18n/utLocalizer.h"
#include "settings/uMemorizer.h"
#include "widgets/FakeDialogService.h"
#include "widgets/RadioGroup.h"
#include "widgets/ThumbnailGrid.h"
#include "writers/JpegData.h"
#include "writers/tiff/TiffWriter.h"

#include "tests/common/FileSizeLimit.h"
#include "tests/common/ImageFixtures.h"
#include "tests/common/Jp2MemoryStream.h"
#include "tests/common/MainWindowFixture.h"
#include "tests/common/OutputCheck.h"
#include "tests/common/TiffFacts.h"
#include "tests/common/UnwrittenFifo.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>
#include <openjpeg.h>
#include <tiffio.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using leafrun::FakeDialogService;
namespace fs = std::filesystem;
namespace sid = leafrun::settingid;
using leafrun::testing::quoted;
using leafrun::testing::run;

namespace {

// ---- Input files made in the test ------------------------------------------------

void putLe16(std::string& s, unsigned v) {
    // Low byte first, whatever the machine's own order. putLe32 builds on this with the low half
    // first: 100000 is 0x000186A0 and becomes A0 86 01 00.
    s += char(v & 255);
    s += char((v >> 8) & 255);
}
void putLe32(std::string& s, unsigned v) {
    putLe16(s, v & 0xFFFF);
    putLe16(s, v >> 16);
}

leafrun::TIEBitmap greyPage(int w, int h, int seed) {
    leafrun::TIEBitmap page(w, h, leafrun::TIEPixelFormat::ie8g);
    // The seed shifts the whole pattern by 40 grey levels, so the grey pages of one file differ in
    // content: in writeMixedTiff page 1 begins at 40 and page 4 at 160. The mask wraps values
    // above 255.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            page.scanline(y)[x] = std::uint8_t((x * 5 + y * 3 + seed * 40) & 255);
    return page;
}

// A TIFF of the given pages: bilevel G4, grey and colour LZW, in turn.
void writeMixedTiff(const std::string& path, int pages, int w = 120, int h = 90) {
    leafrun::testing::MemoryPages doc;
    for (int i = 0; i < pages; ++i) {
        leafrun::TIOParamsVals record;
        // The page number also goes into the size: bilevel pages grow in width and grey ones in
        // height. With the defaults the first three pages are 120 x 90, 120 x 91 and 120 x 90, so
        // a mixed-up order shows in the dimensions as well as in the kind of page.
        switch (i % 3) {
        case 0:
            record.BitsPerSample = 1;
            record.SamplesPerPixel = 1;
            record.TiffCompression = leafrun::TiffCompressionSel::G4;
            doc.add(leafrun::testing::patternBilevel(w + i, h), record);
            break;
        case 1:
            record.BitsPerSample = 8;
            record.SamplesPerPixel = 1;
            record.TiffCompression = leafrun::TiffCompressionSel::Lzw;
            doc.add(greyPage(w, h + i, i), record);
            break;
        default:
            // Bits and samples are left at the record's defaults here, unlike in the two cases
            // above.
            record.TiffCompression = leafrun::TiffCompressionSel::Lzw;
            doc.add(leafrun::testing::patternColour(w, h, true), record);
            break;
        }
    }
    leafrun::WriterProgress progress;
    // A failed write ends just this function; the test goes on and fails at its import.
    ASSERT_TRUE(leafrun::SaveTiffDocument(doc, path, progress));
}

void writeJpeg(const std::string& path) {
    const std::vector<std::uint8_t> jpeg =
        leafrun::encodeJpegData(leafrun::testing::patternColour(64, 48, true), {});
    leafrun::testing::writeBytesToFile(path, std::string(jpeg.begin(), jpeg.end()));
}

void writePng16(const std::string& path) {
    // Sixteen bits per sample, so the import has to reduce the depth. The largest value is 49 *
    // 1300 + 39 * 17 = 64363, which still fits, so the ramp has no jump.
    QImage image(50, 40, QImage::Format_Grayscale16);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<quint16*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = quint16(x * 1300 + y * 17);
    }
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
}

// An 8-bit BMP with RLE8 data: grey palette, rows of runs.
void writeBmpRle8(const std::string& path, int w = 40, int h = 30) {
    std::string data;
    for (int y = 0; y < h; ++y) {
        int x = 0;
        while (x < w) {
            // Run lengths vary from 7 to 11 with the row, and the last run is cut to what is left.
            // A row of 40 pixels is 7, 7, 7, 7, 7, 5 for y = 0 and 11, 11, 11, 7 for y = 4. A run
            // always fits in its one count byte.
            const int run = std::min(w - x, 7 + (y % 5));
            data += char(run);
            data += char((x * 6 + y * 4) & 255);
            x += run;
        }
        // A zero count is an escape in RLE8: 0 0 ends the row, and 0 1 after the last row ends the
        // bitmap.
        data += '\0';
        data += '\0';
    }
    data += '\0';
    data += '\1';
    std::string bmp = "BM";
    // The pixel data begins after the file header of 14 bytes, the info header of 40 and a palette
    // of 256 entries of 4 bytes: 14 + 40 + 1024 = 1078. The fields below have to be written in
    // exactly this order for that offset to hold.
    const unsigned offset = 14 + 40 + 256 * 4;
    putLe32(bmp, offset + unsigned(data.size()));
    putLe32(bmp, 0);
    putLe32(bmp, offset);
    putLe32(bmp, 40);
    putLe32(bmp, unsigned(w));
    // A positive height means the rows are stored from the bottom up, so the first row encoded
    // above is the lowest one of the picture.
    putLe32(bmp, unsigned(h));
    putLe16(bmp, 1);
    putLe16(bmp, 8);
    putLe32(bmp, 1); // BI_RLE8
    putLe32(bmp, unsigned(data.size()));
    putLe32(bmp, 2835);
    putLe32(bmp, 2835);
    putLe32(bmp, 256);
    putLe32(bmp, 0);
    // An entry is blue, green, red and a reserved byte. Equal values make index i the grey level
    // i, so the palette can be ignored when thinking about the pixels.
    for (int i = 0; i < 256; ++i) {
        bmp += char(i);
        bmp += char(i);
        bmp += char(i);
        bmp += '\0';
    }
    leafrun::testing::writeBytesToFile(path, bmp + data);
}

void writePbm(const std::string& path, int w = 33, int h = 20) {
    std::string pbm = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
    // Rows are padded to whole bytes: 33 pixels take (33 + 7) / 8 = 5 bytes, the last of which
    // carries one pixel and seven bits of padding. The default width is odd to cover that case.
    const int rowBytes = (w + 7) / 8;
    for (int y = 0; y < h; ++y)
        for (int b = 0; b < rowBytes; ++b)
            pbm += char(((y + b) % 3 == 0) ? 0xF0 : 0x0F);
    leafrun::testing::writeBytesToFile(path, pbm);
}

// A lossless JP2 of w x h colour made with OpenJPEG.
std::string jp2(int w, int h) {
    // Three components without subsampling, 8 bits each. The sizes given here decide how much
    // sample memory opj_image_create sets aside, so they have to match the loops that fill it.
    std::vector<opj_image_cmptparm_t> parms(3);
    for (opj_image_cmptparm_t& c : parms) {
        c = opj_image_cmptparm_t{};
        c.dx = c.dy = 1;
        c.w = OPJ_UINT32(w);
        c.h = OPJ_UINT32(h);
        c.prec = 8;
    }
    opj_image_t* image = opj_image_create(3, parms.data(), OPJ_CLRSPC_SRGB);
    // opj_image_create takes the component sizes but leaves the image area to the caller. Without
    // x1 and y1 the encoder would see an empty picture.
    image->x1 = OPJ_UINT32(w);
    image->y1 = OPJ_UINT32(h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Red follows x and green follows y while blue stays at 150, so a swap of components
            // or of axes would change the picture.
            const int v[3] = {(x * 9) & 0xFF, (y * 11) & 0xFF, 150};
            for (int c = 0; c < 3; ++c)
                image->comps[c].data[y * w + x] = v[c];
        }
    opj_cparameters_t params;
    opj_set_default_encoder_parameters(&params);
    params.tcp_numlayers = 1;
    // A rate of 0 for the single quality layer means no compression target, which together with
    // the default reversible transform keeps the picture lossless.
    params.tcp_rates[0] = 0;
    params.cp_disto_alloc = 1;
    params.numresolution = 2;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_JP2);
    opj_setup_encoder(codec, &params, image);
    leafrun::testing::Jp2MemoryOutput out;
    opj_stream_t* stream = leafrun::testing::jp2MemoryStream(out);
    // These checks do not stop the function: it returns a string, which a fatal assertion does not
    // allow, and the OpenJPEG objects below are released whatever the outcome.
    EXPECT_TRUE(opj_start_compress(codec, image, stream));
    EXPECT_TRUE(opj_encode(codec, stream));
    EXPECT_TRUE(opj_end_compress(codec, stream));
    // The stream writes into `out`, which has to outlive it. The bytes are returned after the
    // encoder has finished and the stream is gone.
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    return out.bytes;
}

std::string readBytes(const std::string& path) {
    return leafrun::testing::readText(path);
}

// A page as libtiff decodes it: RGBA, top row first.
std::vector<std::uint32_t> libtiffRgba(const std::string& path, int index, int* w = nullptr,
                                       int* h = nullptr) {
    // libtiff prints errors and warnings to stderr by default. The handlers are set for the whole
    // process, so the silence lasts beyond this call.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) {
        // The function returns a value, so the failure is recorded without a fatal assertion. It
        // has to be recorded here, because two files that do not open would otherwise compare
        // equal as empty vectors.
        ADD_FAILURE() << "libtiff cannot open " << path;
        return {};
    }
    std::vector<std::uint32_t> pixels;
    if (TIFFSetDirectory(tif, tdir_t(index))) {
        std::uint32_t width = 0, height = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        pixels.resize(std::size_t(width) * height);
        // libtiff's plain RGBA call puts the bottom row first; this one is asked for the top left
        // corner. The buffer holds width times height pixels and must be sized before the call. A
        // page that cannot be decoded comes back empty, though its size is still handed out.
        if (!TIFFReadRGBAImageOriented(tif, width, height, pixels.data(), ORIENTATION_TOPLEFT, 0))
            pixels.clear();
        if (w)
            *w = int(width);
        if (h)
            *h = int(height);
    }
    TIFFClose(tif);
    return pixels;
}

// The files of a folder, without the page list's thumbnail spill file,
// which lives as long as the window.
std::set<std::string> entriesOf(const fs::path& folder) {
    // A set, because a folder lists its entries in no fixed order. Names of sub-folders are
    // included, but not what they contain.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // rfind with position 0 looks at the beginning alone, so this is a test for the prefix.
        if (name.rfind("leafrun-thumbs-", 0) != 0)
            names.insert(name);
    }
    return names;
}

using leafrun::testing::tiffPageCount;

// ---- The fixture -----------------------------------------------------------------------

class OutputFlow : public leafrun::testing::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        makeFolders({"work", "in"});
        enterFolder("work");
    }

    // Hides the base class's start() and adds one round of the event loop, so that work the window
    // queued while starting is done before a test touches it.
    TfrmMain& start() {
        TfrmMain& window = MainWindowFixture::start();
        QCoreApplication::processEvents();
        return window;
    }

    leafrun::PageList& pages() { return engine().Pages(); }

    // Names in page order, in the file system's own encoding, so that stat and libtiff can open
    // them. The list is a snapshot: a later load or close removes these files, which several tests
    // check through a copy kept from before.
    std::vector<std::string> pageFiles() {
        std::vector<std::string> files;
        for (int i = 0; i < pages().imageCount(); ++i)
            files.push_back(QFile::encodeName(pages().fileName(i)).toStdString());
        return files;
    }

    // Start, welcome page, page 2 (new document), page 3.
    void toPagesPage() {
        start();
        click("btnNext");
        click("btnNext2");
        ASSERT_EQ(currentPage(), 2);
    }

    void import(const std::vector<std::string>& files) {
        QStringList list;
        for (const std::string& file : files)
            list << QString::fromStdString(file);
        // Queued before the click, which asks for the files and runs the whole import before it
        // returns.
        m_fake.answerOpen(list);
        click("btnImport");
    }

    void toOutputPage() {
        click("btnNext3");
        ASSERT_EQ(currentPage(), 3);
    }

    // Create on page 4 with the name typed in; answers No to
    // ClearAllAndCreateAnother.
    void create(const std::string& name) {
        find<QLineEdit>("edtFileName")->setText(QString::fromStdString(name));
        m_fake.answerConfirmation(false);
        click("btnDone");
    }

    // Counts from the beginning of the test and is not emptied between steps, so tests with
    // several failures expect 1, then 2, then 3.
    std::vector<FakeDialogService::Call> errors() {
        return m_fake.calls(FakeDialogService::Kind::Error);
    }
};

// ---- Import, arrange, write -------------------------------------------------------------

TEST_F(OutputFlow, ImportedPagesGoToEveryFormatInOrder) {
    // Three pages from the TIFF and one from each of the seven other files make ten. The sizes
    // differ between the files, so that the lists read from the output below identify a page by
    // its dimensions.
    writeMixedTiff(path("in/three.tif"), 3);
    writeJpeg(path("in/photo.jpg"));
    writePng16(path("in/deep.png"));
    writeBmpRle8(path("in/runs.bmp"));
    writePbm(path("in/bw.pbm"));
    leafrun::testing::writeBytesToFile(path("in/paint.pcx"), leafrun::fixtures::pcx(31, 17, 3));
    leafrun::testing::writeBytesToFile(path("in/runs.tga"),
                                       leafrun::fixtures::tga(23, 19, true, false));
    leafrun::testing::writeBytesToFile(path("in/wave.jp2"), jp2(45, 35));
    toPagesPage();

    // Connected before the import, because the values of interest come and go while it runs. A
    // page reports its index as a share of the file: of three pages the second gives 100 / 3 = 33
    // and the third 200 / 3 = 66.
    std::vector<int> progress;
    QObject::connect(find<QProgressBar>("Progress"), &QProgressBar::valueChanged,
                     [&progress](int value) { progress.push_back(value); });
    import({path("in/three.tif"), path("in/photo.jpg"), path("in/deep.png"), path("in/runs.bmp"),
            path("in/bw.pbm"), path("in/paint.pcx"), path("in/runs.tga"), path("in/wave.jp2")});
    ASSERT_TRUE(errors().empty()) << errors().front().text.toStdString();
    ASSERT_EQ(pages().imageCount(), 10);
    EXPECT_NE(std::find(progress.begin(), progress.end(), 33), progress.end());
    EXPECT_NE(std::find(progress.begin(), progress.end(), 66), progress.end());
    EXPECT_FALSE(find<QWidget>("pnlprogress")->isVisible());

    // One private page file per page, in the test's temporary folder.
    const std::vector<std::string> files = pageFiles();
    // The set drops duplicates, so equal sizes mean that no two pages share a file.
    EXPECT_EQ(std::set<std::string>(files.begin(), files.end()).size(), files.size());
    for (const std::string& file : files) {
        EXPECT_EQ(fs::path(file).parent_path(), fs::path(path("tmp")));
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
        // Readable and writable by the owner alone, as a scanned document may be private and the
        // temporary folder shared.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
        EXPECT_EQ(tiffPageCount(file), 1) << file;
    }

    // Arrange: the colour TIFF page goes first, the JPEG page is deleted.
    pages().moveImage(2, 0);
    // Moving index 2 to the front shifts the first two pages back by one and leaves the JPEG page
    // where it was, at index 3.
    pages().setSelectedIndex(3);
    m_fake.answerConfirmation(true);
    frmMain->findChild<QAction*>(QStringLiteral("btnDelete"))->trigger();
    ASSERT_EQ(pages().imageCount(), 9);
    // Order now: colour, bilevel, grey, png16, bmp, pbm, pcx, tga, jp2.
    const std::vector<std::string> order = pageFiles();

    toOutputPage();
    // Index 4 is A4 and orientation 1 is landscape, which is what the 842 x 595 points expected
    // below come from.
    choose("cmbPaperSize", 4);
    choose("cmbOrientation", 1);

    // Combined PDF.
    choose("cmbFormat", 0);
    create(path("work/doc.pdf"));
    ASSERT_TRUE(errors().empty()) << errors().front().text.toStdString();
    EXPECT_EQ(m_fake.calls(FakeDialogService::Kind::Information).back().text,
              QStringLiteral("The file doc.pdf was successfully saved."));
    leafrun::testing::expectQpdfCheck(path("work/doc.pdf"));
    const auto info = run("pdfinfo " + quoted(path("work/doc.pdf")));
    EXPECT_NE(info.output.find("Pages:           9"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("842 x 595 pts"), std::string::npos) << info.output;
    const auto images = run("pdfimages -list " + quoted(path("work/doc.pdf")));
    // squeezed() evens out the column spacing so that rows can be searched as plain text. In these
    // rows pages count from 1 and images from 0. Bilevel pages have to be stored as CCITT and the
    // others as JPEG, which goes for the grey page of 120 x 91 too.
    const std::string list = leafrun::testing::squeezed(images.output);
    // page, number, type, width, height, colour, comp, bpc, enc
    for (const char* line : {"1 0 image 120 90 rgb 3 8 jpeg", "2 1 image 120 90 gray 1 1 ccitt",
                             "3 2 image 120 91 rgb 3 8 jpeg", "6 5 image 33 20 gray 1 1 ccitt",
                             "7 6 image 31 17 rgb 3 8 jpeg", "8 7 image 23 19 rgb 3 8 jpeg",
                             "9 8 image 45 35 rgb 3 8 jpeg"})
        EXPECT_NE(list.find(line), std::string::npos) << line << "\n" << images.output;

    // Combined PostScript, rendered by Ghostscript.
    choose("cmbFormat", 1);
    // The name typed for the PDF got the new extension when the format was chosen.
    EXPECT_EQ(find<QLineEdit>("edtFileName")->text().toStdString(), path("work/doc.ps"));
    EXPECT_FALSE(find<QCheckBox>("chkCompressed")->isEnabled());
    create(path("work/doc.ps"));
    ASSERT_TRUE(errors().empty());
    // Counted by rendering the file, so a page that Ghostscript cannot draw is noticed as well.
    EXPECT_EQ(leafrun::testing::ghostscriptPageCount(path("work/doc.ps")), 9);

    // Combined TIFF: G4 and LZW, every page's pixels as its page file has them.
    choose("cmbFormat", 2);
    create(path("work/doc.tif"));
    ASSERT_TRUE(errors().empty());
    const auto tiffinfo = run("tiffinfo " + quoted(path("work/doc.tif")));
    EXPECT_NE(tiffinfo.output.find("CCITT Group 4"), std::string::npos) << tiffinfo.output;
    EXPECT_NE(tiffinfo.output.find("Compression Scheme: LZW"), std::string::npos)
        << tiffinfo.output;
    ASSERT_EQ(tiffPageCount(path("work/doc.tif")), 9);
    // Pixels can be compared here because both compressions are lossless; the JPEG pages of the
    // PDF would not match. The files in `order` were noted after the move and the deletion, so
    // this also checks the order of the pages.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(libtiffRgba(path("work/doc.tif"), i), libtiffRgba(order[std::size_t(i)], 0))
            << "page " << i;

    // One PDF per page.
    choose("cmbFormat", 0);
    find<QCheckBox>("chkIndividual")->setChecked(true);
    create(path("work/page.pdf"));
    EXPECT_EQ(m_fake.calls(FakeDialogService::Kind::Information).back().text,
              QStringLiteral("9 file(s) were saved. 0 file(s) were ignored."));
    // Per-page names count from 0, so nine pages end with _Pg_8.
    for (int i = 0; i < 9; ++i) {
        const std::string one = path("work/page_Pg_" + std::to_string(i) + ".pdf");
        leafrun::testing::expectQpdfCheck(one);
    }
    // Nothing besides the page files in the temporary folder, once the
    // files kept for undo go.
    engine().ClearHistory();
    // The deleted page's file was kept so that the deletion could be undone. With the history
    // gone, nine files are left for nine pages.
    EXPECT_EQ(entriesOf(path("tmp")).size(), 9u);
}

// ---- Sessions -------------------------------------------------------------------------------

TEST_F(OutputFlow, SessionSavedClearedAndLoadedGivesThePagesBack) {
    writeMixedTiff(path("in/four.tif"), 4);
    toPagesPage();
    import({path("in/four.tif")});
    ASSERT_EQ(pages().imageCount(), 4);
    // The pixels are read now, because the page files they come from are deleted when the session
    // is loaded.
    std::vector<std::vector<std::uint32_t>> before;
    for (const std::string& file : pageFiles())
        before.push_back(libtiffRgba(file, 0));
    const std::vector<std::string> oldFiles = pageFiles();

    // Saved uncompressed, chosen without the extension.
    click("btnNext3");
    // The switch sits on the output page but governs the session as well. It is turned off here
    // and the session file is then checked for the absence of both compressions.
    find<QCheckBox>("chkCompressed")->setChecked(false);
    click("btnPrev4");
    // The extension is added by the program: work/work is chosen and work/work.sis is written,
    // while the message repeats the name as it was chosen.
    m_fake.answerSave(QString::fromStdString(path("work/work")));
    click("btnSaveSession");
    ASSERT_TRUE(errors().empty()) << errors().front().text.toStdString();
    EXPECT_EQ(m_fake.calls(FakeDialogService::Kind::Information).back().text,
              QStringLiteral("The file %1 was successfully saved.")
                  .arg(QString::fromStdString(path("work/work"))));
    const auto tiffinfo = run("tiffinfo " + quoted(path("work/work.sis")));
    EXPECT_EQ(tiffinfo.output.find("CCITT"), std::string::npos) << tiffinfo.output;
    EXPECT_EQ(tiffinfo.output.find("LZW"), std::string::npos) << tiffinfo.output;
    EXPECT_EQ(tiffPageCount(path("work/work.sis")), 4);

    // Chosen with its extension over an existing session: asked twice.
    m_fake.answerSave(QString::fromStdString(path("work/work.sis")));
    m_fake.answerConfirmation(true);
    m_fake.answerConfirmation(true);
    click("btnSaveSession");
    // The count covers the whole test, so it also shows that the first save asked nothing.
    EXPECT_EQ(m_fake.calls(FakeDialogService::Kind::Confirmation).size(), 2u);

    // Load on page 2: the document with pages asks ClearAllAndCreateAnother first.
    click("btnPrev3");
    find<leafrun::RadioGroup>("grpDocument")->setItemIndex(1);
    // The signal is sent by hand after setting the index, so that the window takes the choice as a
    // click and offers to load a document.
    Q_EMIT find<leafrun::RadioGroup>("grpDocument")->clicked();
    m_fake.answerOpen({QString::fromStdString(path("work/work.sis"))});
    m_fake.answerConfirmation(true);
    click("btnLoadDocument");
    ASSERT_TRUE(errors().empty()) << errors().front().text.toStdString();
    // Loading leaves the wizard where it is, on the second page; going on is up to the user.
    EXPECT_EQ(currentPage(), 1);
    ASSERT_EQ(pages().imageCount(), 4);
    EXPECT_EQ(engine().SessionFileName.toStdString(), path("work/work.sis"));
    const std::vector<std::string> newFiles = pageFiles();
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(libtiffRgba(newFiles[i], 0), before[i]) << "page " << i;
        // The old document's files go and the loaded pages get files with new names, so no page
        // can be showing an old file. Four entries in the folder below mean that nothing of either
        // document is left over.
        EXPECT_FALSE(fs::exists(oldFiles[i]));
        EXPECT_NE(newFiles[i], oldFiles[i]);
    }
    EXPECT_EQ(entriesOf(path("tmp")).size(), 4u);

    // Next keeps the loaded pages; Create offers the update once.
    click("btnNext2");
    ASSERT_EQ(pages().imageCount(), 4);
    toOutputPage();
    choose("cmbFormat", 2);
    find<QLineEdit>("edtFileName")->setText(QString::fromStdString(path("work/out.tif")));
    // The two confirmations are used in the order queued, so the one about the session file has to
    // come before the one about another document.
    m_fake.answerWarning(true);       // UpdateSavedSession: update the session
    m_fake.answerConfirmation(true);  // FileExistsOverwrite: the .sis exists
    m_fake.answerConfirmation(false); // ClearAllAndCreateAnother
    click("btnDone");
    EXPECT_EQ(m_fake.calls(FakeDialogService::Kind::Warning).size(), 1u);
    // The update is offered once for a loaded session. Create forgets the session's name
    // afterwards, and the second Create below therefore leaves the number of warnings at 1.
    EXPECT_TRUE(engine().SessionFileName.isEmpty());
    m_fake.answerConfirmation(true);  // FileExistsOverwrite: out.tif exists
    m_fake.answerConfirmation(false); // ClearAllAndCreateAnother
    click("btnDone");
    EXPECT_EQ(m_fake.calls(FakeDialogService::Kind::Warning).size(), 1u);
}

using leafrun::testing::FileSizeLimit;

TEST_F(OutputFlow, ASessionNamedOnTheCommandLineIsLoaded) {
    writeMixedTiff(path("in/three.tif"), 3);
    toPagesPage();
    import({path("in/three.tif")});
    ASSERT_EQ(pages().imageCount(), 3);
    m_fake.answerSave(QString::fromStdString(path("work/cli.sis")));
    click("btnSaveSession");
    ASSERT_TRUE(errors().empty()) << errors().front().text.toStdString();
    // Brings the running window back to the state of a new one: no pages, no session name and the
    // welcome page in front.
    engine().ClearDocument();
    engine().SessionFileName.clear();
    find<QStackedWidget>("Pagina")->setCurrentIndex(0);

    leafrun::openSessionArgument(*frmMain, QString::fromStdString(path("work/cli.sis")));
    ASSERT_TRUE(errors().empty()) << errors().front().text.toStdString();
    // The wizard goes to its second page and selects the second choice, just as if the user had
    // loaded the session by hand.
    EXPECT_EQ(currentPage(), 1);
    EXPECT_EQ(find<leafrun::RadioGroup>("grpDocument")->itemIndex(), 1);
    EXPECT_EQ(pages().imageCount(), 3);
    EXPECT_EQ(engine().SessionFileName.toStdString(), path("work/cli.sis"));

    // A damaged file named there shows the error and changes nothing; the
    // document with pages asks ClearAllAndCreateAnother first.
    leafrun::testing::writeBytesToFile(path("work/bad.sis"), std::string("not a session"));
    // The answer is Yes, and yet the document must survive: agreeing to clear it does not count
    // when the new session turns out to be unreadable.
    m_fake.answerConfirmation(true);
    leafrun::openSessionArgument(*frmMain, QString::fromStdString(path("work/bad.sis")));
    EXPECT_FALSE(errors().empty());
    EXPECT_EQ(pages().imageCount(), 3);
    EXPECT_EQ(engine().SessionFileName.toStdString(), path("work/cli.sis"));
}

TEST_F(OutputFlow, FailedWritesKeepTheOldFilesAndTheWindow) {
    // Big pages, so that the output goes past the limit of 100000 bytes set below: the raw colour
    // page alone is 600 x 500 x 3 = 900000 bytes.
    writeMixedTiff(path("in/big.tif"), 3, 600, 500);
    toPagesPage();
    import({path("in/big.tif")});
    ASSERT_EQ(pages().imageCount(), 3);
    // The old file is larger than the limit, so it could not be written again from a copy while
    // the limit holds. It can come through only if it was not touched.
    const std::string oldPdf(300000, 'P');
    leafrun::testing::writeBytesToFile(path("work/keep.pdf"), oldPdf);

    toOutputPage();
    choose("cmbFormat", 0);
    find<QCheckBox>("chkCompressed")->setChecked(false);
    {
        // The limit covers the block and ends with it, so the test's own writes further down are
        // not affected. "File too large" in the expected message is the system's text for a write
        // beyond such a limit.
        FileSizeLimit limit(100000);
        find<QLineEdit>("edtFileName")->setText(QString::fromStdString(path("work/keep.pdf")));
        m_fake.answerConfirmation(true); // FileExistsOverwrite
        click("btnDone");
    }
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0].text,
              QStringLiteral("There was an error while saving file...\n%1: File too large")
                  .arg(QString::fromStdString(path("work/keep.pdf"))));
    EXPECT_EQ(readBytes(path("work/keep.pdf")), oldPdf);
    // A partly written file under another name would show up here, since the folder may hold
    // nothing but the old PDF.
    EXPECT_EQ(entriesOf(path("work")), std::set<std::string>{"keep.pdf"});
    EXPECT_TRUE(m_fake.calls(FakeDialogService::Kind::Information).empty());
    EXPECT_FALSE(find<QWidget>("pnlSaving")->isVisible());
    EXPECT_TRUE(find<QWidget>("btnDone")->isEnabled());

    // Create && close after the failure: the window stays with its pages.
    {
        FileSizeLimit limit(100000);
        // One answer is enough: a failed write has to stop before the closing question is asked,
        // and the window stays open.
        m_fake.answerConfirmation(true); // FileExistsOverwrite
        click("btnCreateClose");
    }
    EXPECT_EQ(errors().size(), 2u);
    EXPECT_TRUE(frmMain->isVisible());
    EXPECT_EQ(pages().imageCount(), 3);

    // A session update that fails on closing keeps the window, the pages
    // and the session name; the old session stays byte for byte.
    const std::string oldSession(300000, 'S');
    leafrun::testing::writeBytesToFile(path("work/old.sis"), oldSession);
    // The name is set directly, without loading anything. It is what makes the window offer an
    // update on closing; the content of the file does not matter for that.
    engine().SessionFileName = QString::fromStdString(path("work/old.sis"));
    {
        FileSizeLimit limit(100000);
        // The questions come in this order: whether to close, whether to update the session,
        // whether to overwrite its file. The failure happens after the third, when the user has
        // already agreed to close, and the window must still stay.
        m_fake.answerConfirmation(true); // CloseApplication
        m_fake.answerWarning(true);      // UpdateSavedSession
        m_fake.answerConfirmation(true); // FileExistsOverwrite
        frmMain->close();
    }
    EXPECT_EQ(errors().size(), 3u);
    EXPECT_TRUE(frmMain->isVisible());
    EXPECT_EQ(pages().imageCount(), 3);
    for (const std::string& file : pageFiles())
        EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(engine().SessionFileName.toStdString(), path("work/old.sis"));
    EXPECT_EQ(readBytes(path("work/old.sis")), oldSession);
    EXPECT_EQ(entriesOf(path("work")), (std::set<std::string>{"keep.pdf", "old.sis"}));

    // Declined the second time: the window closes and the page files go.
    const std::vector<std::string> files = pageFiles();
    m_fake.answerConfirmation(true); // CloseApplication
    // Declining the update skips the write, so this time nothing stands in the way of closing, and
    // the old session file is not involved.
    m_fake.answerWarning(false);     // UpdateSavedSession
    frmMain->close();
    EXPECT_FALSE(frmMain->isVisible());
    for (const std::string& file : files)
        EXPECT_FALSE(fs::exists(file));
}

// A pipe or a device cannot take a PDF, PostScript or TIFF file whole:
// refused before any question, with the file named, nothing written.
TEST_F(OutputFlow, APipeOrDeviceAsOutputIsRefusedNamingTheFile) {
    writeMixedTiff(path("in/two.tif"), 2);
    toPagesPage();
    import({path("in/two.tif")});
    ASSERT_EQ(pages().imageCount(), 2);
    toOutputPage();
    const std::string fifo = path("work/out.pdf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // With per-page output the pipe is in the place of the second page, so the first page's name
    // is still free. That lets the test see whether the first page gets written before the second
    // is refused.
    ASSERT_EQ(::mkfifo(path("work/out_Pg_1.ps").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", path("work/zero.tif"));
    // Opening a pipe for writing blocks until somebody reads from it, so a reader is opened first,
    // without blocking. A program that wrongly opened the pipe would then succeed, and its bytes
    // could be seen here.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);

    const struct {
        int format;
        bool individual;
        std::string name;    // typed in
        // Differs from the typed name in the per-page case: the box has to name out_Pg_1.ps, the
        // file that cannot be written, and not the out.ps the user typed.
        std::string refused; // named in the box
        const char* reason;
    } cases[] = {
        {0, false, fifo, fifo, "a pipe or FIFO, not a regular file"},
        {2, false, path("work/zero.tif"), path("work/zero.tif"), "a device, not a regular file"},
        {1, true, path("work/out.ps"), path("work/out_Pg_1.ps"),
         "a pipe or FIFO, not a regular file"},
    };
    std::size_t shown = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        choose("cmbFormat", c.format);
        find<QCheckBox>("chkIndividual")->setChecked(c.individual);
        find<QLineEdit>("edtFileName")->setText(QString::fromStdString(c.name));
        click("btnDone");
        // The counter grows with the comparison, so each case has to add exactly one message to
        // those before it.
        ASSERT_EQ(errors().size(), ++shown);
        EXPECT_EQ(errors().back().text,
                  QStringLiteral("There was an error while saving file...\n%1: %2")
                      .arg(QString::fromStdString(c.refused), QLatin1String(c.reason)));
    }
    // The targets exist, yet the overwrite question is not asked: the refusal comes first.
    EXPECT_TRUE(m_fake.calls(FakeDialogService::Kind::Confirmation).empty());
    EXPECT_TRUE(m_fake.calls(FakeDialogService::Kind::Information).empty());
    char byte = 0;
    // A pipe without a writer reads as 0, the end of the file, and one with a silent writer gives
    // -1. A positive result means that data went through.
    EXPECT_LE(::read(reader, &byte, 1), 0) << "bytes reached the FIFO";
    ::close(reader);
    // The missing out_Pg_0.ps shows that the targets are looked at before the first page is
    // written.
    EXPECT_EQ(entriesOf(path("work")),
              (std::set<std::string>{"out.pdf", "out_Pg_1.ps", "zero.tif"}));
    EXPECT_TRUE(find<QWidget>("btnDone")->isEnabled());
}

// A write-protected file is replaced only after a second question; No
// leaves it as it was.
TEST_F(OutputFlow, AReadOnlyFileIsReplacedOnlyWhenConfirmed) {
    writeMixedTiff(path("in/two.tif"), 2);
    toPagesPage();
    import({path("in/two.tif")});
    toOutputPage();
    choose("cmbFormat", 0);
    const std::string file = path("work/ro.pdf");
    leafrun::testing::writeBytesToFile(file, "old");
    // The mode is set after the content, because a file without write permission could not be
    // filled.
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    // The questions name the file without its folder, so the callers below pass the bare name.
    const auto overwrite = [](const std::string& name) {
        return "The file \"" + name + "\" already exists. Do you wish to overwrite it ?";
    };
    const auto readOnly = [](const std::string& name) {
        return "The file \"" + name + "\" is read-only. Replace it anyway ?";
    };
    // Gives the texts of all confirmations since the beginning of the test, in order. The later
    // checks therefore count on from earlier ones or skip them.
    const auto questions = [this] {
        std::vector<std::string> texts;
        for (const auto& call : m_fake.calls(FakeDialogService::Kind::Confirmation))
            texts.push_back(call.text.toStdString());
        return texts;
    };

    find<QLineEdit>("edtFileName")->setText(QString::fromStdString(file));
    // The first Create is stopped by one No and asks nothing about the read-only state. The second
    // gets a Yes and then a No. Together that makes the three questions expected below.
    m_fake.answerConfirmation(false); // 89
    click("btnDone");
    m_fake.answerConfirmation(true);  // 89
    m_fake.answerConfirmation(false); // read-only
    click("btnDone");
    EXPECT_EQ(questions(), (std::vector<std::string>{overwrite("ro.pdf"), overwrite("ro.pdf"),
                                                     readOnly("ro.pdf")}));
    // Compared as a truth value, so that a failure does not print a whole PDF.
    EXPECT_TRUE(readBytes(file) == "old") << "replaced";
    EXPECT_TRUE(m_fake.calls(FakeDialogService::Kind::Information).empty());
    EXPECT_EQ(entriesOf(path("work")), std::set<std::string>{"ro.pdf"});

    m_fake.answerConfirmation(true); // 89
    m_fake.answerConfirmation(true); // read-only
    create(file);
    // Three questions from before, then overwrite, read-only and, after the successful save,
    // whether to create another document: 3 + 3 = 6.
    EXPECT_EQ(questions().size(), 6u); // and 86
    EXPECT_EQ(m_fake.calls(FakeDialogService::Kind::Information).back().text.toStdString(),
              "The file ro.pdf was successfully saved.");
    leafrun::testing::expectQpdfCheck(file);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The new content takes over the old file's mode, so the PDF is write-protected again after
    // being replaced.
    EXPECT_EQ(st.st_mode & 07777, 0444u);

    // Per page: a refused read-only page file counts as ignored.
    find<QCheckBox>("chkIndividual")->setChecked(true);
    const std::string first = path("work/pp_Pg_0.pdf");
    leafrun::testing::writeBytesToFile(first, "old");
    ASSERT_EQ(::chmod(first.c_str(), 0444), 0);
    // Both answers are for the first page's file. The second page's name is new and raises no
    // question, and the last answer, queued by create(), goes to the question after the save.
    m_fake.answerConfirmation(true);  // 89
    m_fake.answerConfirmation(false); // read-only
    create(path("work/pp.pdf"));
    const std::vector<std::string> asked = questions();
    // Skips the six questions already checked. The smaller of 6 and the real count is used so that
    // the iterator cannot pass the end if fewer were asked.
    EXPECT_EQ(std::vector<std::string>(asked.begin() + std::min<std::ptrdiff_t>(6, asked.size()),
                                       asked.end()),
              (std::vector<std::string>{overwrite("pp_Pg_0.pdf"), readOnly("pp_Pg_0.pdf"),
                                        "Clear all and create another document ?"}));
    EXPECT_EQ(m_fake.calls(FakeDialogService::Kind::Information).back().text.toStdString(),
              "1 file(s) were saved. 1 file(s) were ignored.");
    EXPECT_TRUE(readBytes(first) == "old") << "replaced";
    leafrun::testing::expectQpdfCheck(path("work/pp_Pg_1.pdf"));
    EXPECT_TRUE(errors().empty());
}

// ---- Bad input -------------------------------------------------------------------------------

struct BadInput {
    // One row per damaged file. The name becomes the test's name and must consist of letters,
    // digits or underscores. The extension in `file` belongs to the case too: a JPEG called .sis
    // is one of them.
    const char* name;
    const char* file;
    bool session; // loaded as a session, else imported
    // Gets the content of a valid TIFF and a valid JPEG made by the test, so that a row can damage
    // real data. Rows that build their own bytes ignore both.
    std::function<std::string(const std::string& goodTiff, const std::string& goodJpeg)> bytes;
};

// GoogleTest finds this by its name and uses it in messages. Without it a row would be printed as
// raw bytes.
void PrintTo(const BadInput& row, std::ostream* out) {
    *out << row.name;
}

// Joins the window fixture with the parameter, so that the rows below run through the same helpers
// as the other tests.
class OutputFlowBadInput : public OutputFlow, public ::testing::WithParamInterface<BadInput> {};

TEST_P(OutputFlowBadInput, IsRefusedNamingTheFileAndChangesNothing) {
    writeMixedTiff(path("in/good.tif"), 3);
    writeJpeg(path("in/good.jpg"));
    const std::string bad = path(std::string("in/") + GetParam().file);
    leafrun::testing::writeBytesToFile(
        bad, GetParam().bytes(readBytes(path("in/good.tif")), readBytes(path("in/good.jpg"))));

    toPagesPage();
    import({path("in/good.jpg")});
    ASSERT_EQ(pages().imageCount(), 1);
    // A made-up name that stands for an earlier session. It has to be the same afterwards, even in
    // the rows where the user agreed to clear the document.
    engine().SessionFileName = QStringLiteral("/somewhere/earlier.sis");
    const std::vector<std::string> files = pageFiles();
    // Taken after the good page was imported. Equal contents at the end mean that the refused file
    // left no page file behind, not even for pages that could be read.
    const std::set<std::string> tmpBefore = entriesOf(path("tmp"));

    if (GetParam().session) {
        click("btnPrev3");
        // Loading is reached over the second wizard page, and the document with its one page
        // raises the question answered below. The import rows stay where they are and need no
        // answer.
        find<leafrun::RadioGroup>("grpDocument")->setItemIndex(1);
        Q_EMIT find<leafrun::RadioGroup>("grpDocument")->clicked();
        m_fake.answerOpen({QString::fromStdString(bad)});
        m_fake.answerConfirmation(true); // ClearAllAndCreateAnother
        click("btnLoadDocument");
    } else {
        import({bad});
    }
    // Exactly one message per file, however many of its pages are bad, and it has to contain the
    // full path.
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_TRUE(errors()[0].text.contains(QString::fromStdString(bad)))
        << errors()[0].text.toStdString();
    // Same names in the same order: the document was neither replaced nor loaded afresh.
    EXPECT_EQ(pageFiles(), files);
    EXPECT_EQ(engine().SessionFileName, QStringLiteral("/somewhere/earlier.sis"));
    EXPECT_EQ(entriesOf(path("tmp")), tmpBefore);
}

// Keeps the beginning of the data. A length beyond the end gives the data whole, so the callers
// need not check theirs.
std::string cut(const std::string& bytes, std::size_t keep) {
    return bytes.substr(0, std::min(keep, bytes.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Files, OutputFlowBadInput,
    ::testing::Values(BadInput{"TruncatedSession", "cut.sis", true,
                               [](const std::string& tiff, const std::string&) {
                                   return cut(tiff, tiff.size() / 2);
                               }},
                      BadInput{"CorruptSession", "corrupt.sis", true,
                               [](const std::string& tiff, const std::string&) {
                                   std::string s = tiff;
                                   // The first 200 bytes stay as they are, so the file still
                                   // begins as a TIFF. After that every third byte is replaced,
                                   // which spreads the damage over whatever follows while the
                                   // length stays the same.
                                   for (std::size_t i = 200; i < s.size(); i += 3)
                                       s[i] = char(0xA5);
                                   return s;
                               }},
                      BadInput{"JpegNamedSession", "photo.sis", true,
                               [](const std::string&, const std::string& jpeg) { return jpeg; }},
                      BadInput{
                          "EmptySession", "empty.sis", true,
                          [](const std::string&, const std::string&) { return std::string(); }},
                      BadInput{
                          "EmptyImage", "empty.png", false,
                          [](const std::string&, const std::string&) { return std::string(); }},
                      BadInput{"TruncatedJpeg", "cut.jpg", false,
                               [](const std::string&, const std::string& jpeg) {
                                   return cut(jpeg, jpeg.size() / 2);
                               }},
                      BadInput{"TruncatedPng", "cut.png", false,
                               [](const std::string&, const std::string&) {
                                   // Made in memory, so no valid PNG of that name is in the input
                                   // folder. Keeping two thirds leaves the beginning of the file
                                   // intact and loses its end.
                                   QImage image(64, 64, QImage::Format_RGB32);
                                   image.fill(Qt::darkCyan);
                                   QByteArray png;
                                   QBuffer buffer(&png);
                                   buffer.open(QIODevice::WriteOnly);
                                   image.save(&buffer, "PNG");
                                   return cut(png.toStdString(), std::size_t(png.size()) * 2 / 3);
                               }},
                      BadInput{"TruncatedJp2", "cut.jp2", false,
                               [](const std::string&, const std::string&) {
                                   const std::string whole = jp2(64, 48);
                                   return cut(whole, whole.size() / 2);
                               }},
                      BadInput{"PcxLengthPastTheEnd", "short.pcx", false,
                               [](const std::string&, const std::string&) {
                                   const std::string whole = leafrun::fixtures::pcx(40, 30, 3);
                                   // A PCX header is 128 bytes long. It is kept whole together
                                   // with half of the data, so the size it announces is right and
                                   // the pixels run out: the failure has to come from the data,
                                   // not from the header.
                                   return cut(whole, 128 + (whole.size() - 128) / 2);
                               }},
                      BadInput{"TgaLengthPastTheEnd", "short.tga", false,
                               [](const std::string&, const std::string&) {
                                   const std::string whole =
                                       leafrun::fixtures::tga(40, 30, true, false);
                                   // The header is intact here as well, and only the last 20 bytes
                                   // are gone, so the end is reached in the middle of the pixel
                                   // data.
                                   return cut(whole, whole.size() - 20);
                               }},
                      BadInput{"HugePngHeader", "huge.png", false,
                               [](const std::string&, const std::string&) {
                                   // The header announces 100000 x 100000 = 10000000000 pixels in
                                   // a tiny file. The size has to be refused before memory for the
                                   // pixels is asked for.
                                   return leafrun::fixtures::pngHeaderOnly(100000, 100000);
                               }},
                      BadInput{"HugeTiffHeader", "huge.tif", false,
                               [](const std::string&, const std::string&) {
                                   // One IFD: 100000 x 100000 8-bit grey, no data.
                                   std::string huge = "II*";
                                   // The zero completes the four bytes that open a little-endian
                                   // TIFF. It is added separately because a string literal would
                                   // end at it.
                                   huge += '\0';
                                   // The directory begins at byte 8, right after the header. It
                                   // takes 2 + 5 * 12 + 4 = 66 bytes and ends at byte 74, so the
                                   // strip offset of 80 given below lies inside the 16 bytes of
                                   // filler, which reach to byte 90.
                                   putLe32(huge, 8);
                                   putLe16(huge, 5);
                                   // Tag, type and value: width, height, bits per sample, strip
                                   // offset and strip length. The entries have to be in ascending
                                   // order of their tags. Type 3 is a 16-bit value, but written as
                                   // 32 bits in little-endian order the 8 still stands where a
                                   // reader looks for it.
                                   const unsigned tags[][3] = {{256, 4, 100000},
                                                               {257, 4, 100000},
                                                               {258, 3, 8},
                                                               {273, 4, 80},
                                                               {279, 4, 1}};
                                   for (const auto& tag : tags) {
                                       putLe16(huge, tag[0]);
                                       putLe16(huge, tag[1]);
                                       putLe32(huge, 1);
                                       putLe32(huge, tag[2]);
                                   }
                                   // No further directory: the file has one page.
                                   putLe32(huge, 0);
                                   huge += std::string(16, '\0');
                                   return huge;
                               }}),
    [](const ::testing::TestParamInfo<BadInput>& row) { return std::string(row.param.name); });

// A named pipe chosen for import or as a session, with no program writing
// to it: refused at once for what it is, naming it, and nothing is added.
TEST_F(OutputFlow, ANamedPipeIsRefusedAsNotARegularFile) {
    // The session extension serves both halves of the test, since the pipe is first imported as an
    // image and then loaded as a session.
    leafrun::testing::UnwrittenFifo fifo(path("in/pipe.sis"));
    const QString expected = QString::fromStdString(fifo.path()) +
                             QStringLiteral(": it is a named pipe, not a regular file");
    toPagesPage();
    // Opening a pipe for reading blocks until a writer appears, which would freeze the window.
    // call() runs the action and tells whether it got stuck like that.
    bool waited = fifo.call([&] { import({fifo.path()}); });
    EXPECT_FALSE(waited) << "the import waited for a program to write to the pipe";
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_TRUE(errors()[0].text.contains(expected)) << errors()[0].text.toStdString();
    EXPECT_EQ(pages().imageCount(), 0);

    click("btnPrev3");
    find<leafrun::RadioGroup>("grpDocument")->setItemIndex(1);
    Q_EMIT find<leafrun::RadioGroup>("grpDocument")->clicked();
    // No confirmation is queued, because the document is still empty and loading has nothing to
    // clear.
    m_fake.answerOpen({QString::fromStdString(fifo.path())});
    waited = fifo.call([&] { click("btnLoadDocument"); });
    EXPECT_FALSE(waited) << "loading the session waited for a program to write to the pipe";
    ASSERT_EQ(errors().size(), 2u);
    EXPECT_TRUE(errors()[1].text.contains(expected)) << errors()[1].text.toStdString();
    EXPECT_EQ(pages().imageCount(), 0);
}

TEST_F(OutputFlow, ABadPageOfAnImportKeepsThePagesBeforeIt) {
    // The third of the mixed pages is a colour page with LZW data, and two more pages follow it,
    // so stopping at the bad page can be told from skipping it.
    writeMixedTiff(path("in/five.tif"), 5, 200, 150);
    std::string bytes = readBytes(path("in/five.tif"));
    // The third page's strip is made undecodable: its LZW data is zeros...
    // found through libtiff's own view of the file.
    TIFF* tif = TIFFOpen(path("in/five.tif").c_str(), "r");
    ASSERT_NE(tif, nullptr);
    // Directories count from 0, so 2 is the third page, which the error message calls page 3.
    ASSERT_TRUE(TIFFSetDirectory(tif, 2));
    std::uint64_t* offsets = nullptr;
    std::uint64_t* counts = nullptr;
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets));
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts));
    // The two arrays belong to the open TIFF and go away with it, so the values are copied before
    // it is closed.
    const std::uint64_t at = offsets[0], count = counts[0];
    TIFFClose(tif);
    // The strip keeps its length, so the positions of the other pages in the file stay right. A
    // run of set bits reads as LZW code 511, which the decoder does not know at the beginning of a
    // strip.
    for (std::uint64_t i = 0; i < count; ++i)
        bytes[std::size_t(at + i)] = char(0xFF);
    leafrun::testing::writeBytesToFile(path("in/five.tif"), bytes);
    writeJpeg(path("in/after.jpg"));

    toPagesPage();
    import({path("in/five.tif"), path("in/after.jpg")});
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_TRUE(errors()[0].text.contains(QStringLiteral("five.tif, page 3")))
        << errors()[0].text.toStdString();
    EXPECT_EQ(pages().imageCount(), 3); // pages 1 and 2, then the JPEG
    // Two pages from the damaged file and one from the JPEG after it: an error ends the import of
    // its own file, while the next file is still read. Page 3 must leave no file behind.
    EXPECT_EQ(entriesOf(path("tmp")).size(), 3u);
}

// ---- Long operations ------------------------------------------------------------------------

TEST_F(OutputFlow, CancelledImportKeepsThePagesAddedAndGivesTheWindowBack) {
    // With 200 pages the progress grows by one for two pages, which makes the moment of cancelling
    // exact: the value 25 first appears with page index 50.
    writeMixedTiff(path("in/many.tif"), 200, 40, 30);
    toPagesPage();

    std::vector<int> progress;
    int closeRequests = 0;
    bool controlsDisabled = false;
    QProgressBar* bar = find<QProgressBar>("Progress");
    // The slot runs inside the import, the one time when the disabled controls and the ignored
    // close request can be observed. The signal is sent when the value changes, so the tests for
    // 10 and 25 are met once per import.
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
        progress.push_back(value);
        if (value == 10) {
            // Stored in a variable and checked after the import, when the controls themselves are
            // enabled again.
            controlsDisabled = !find<QWidget>("btnNext3")->isEnabled() &&
                               !find<QWidget>("Mviews")->isEnabled() &&
                               find<QWidget>("btnCancelLoad")->isEnabled();
            ++closeRequests;
            frmMain->close(); // ignored while pages come in: no question asked
        }
        if (value == 25)
            QTest::mouseClick(find<QPushButton>("btnCancelLoad"), Qt::LeftButton);
    });
    import({path("in/many.tif")});
    EXPECT_EQ(closeRequests, 1);
    EXPECT_TRUE(controlsDisabled);
    EXPECT_TRUE(frmMain->isVisible());
    EXPECT_EQ(pages().imageCount(), 51); // pages 0..50 reported 0..25
    EXPECT_EQ(entriesOf(path("tmp")).size(), 51u);
    for (const std::string& file : pageFiles())
        EXPECT_EQ(tiffPageCount(file), 1);
    EXPECT_TRUE(find<QWidget>("btnNext3")->isEnabled());
    EXPECT_TRUE(find<QWidget>("Mviews")->isEnabled());
    EXPECT_TRUE(find<QWidget>("btnImport")->isEnabled());
    EXPECT_FALSE(find<QWidget>("pnlprogress")->isVisible());

    // The whole file, imported again, reaches 99.
    progress.clear();
    // The first slot would cancel the second import at 25 again, so it has to go before the import
    // is repeated.
    QObject::disconnect(bar, nullptr, nullptr, nullptr);
    QObject::connect(bar, &QProgressBar::valueChanged,
                     [&](int value) { progress.push_back(value); });
    import({path("in/many.tif")});
    // The 51 pages from the cancelled import stay and 200 are added. The last one has index 199
    // and reports 199 * 100 / 200 = 99.
    EXPECT_EQ(pages().imageCount(), 251);
    EXPECT_NE(std::find(progress.begin(), progress.end(), 99), progress.end());
}

TEST_F(OutputFlow, CancelledOutputLeavesNoFile) {
    // Twelve pages give the progress enough steps for Cancel to fall in the middle, when part of
    // the output has already been produced.
    writeMixedTiff(path("in/pages.tif"), 12, 300, 200);
    toPagesPage();
    import({path("in/pages.tif")});
    toOutputPage();
    QObject::connect(find<QProgressBar>("ProgressSaving"), &QProgressBar::valueChanged,
                     [this](int value) {
                         // Tests for 50 or more, because with twelve pages the progress moves in
                         // steps and may jump over a given value. The slot stays connected for the
                         // three formats.
                         if (value >= 50)
                             QTest::mouseClick(find<QPushButton>("btnCancelSave"), Qt::LeftButton);
                     });
    for (int format : {0, 1, 2}) {
        choose("cmbFormat", format);
        // No answers are queued: a cancelled Create must neither report a success nor ask about
        // another document.
        find<QLineEdit>("edtFileName")->setText(QString::fromStdString(path("work/stopped")));
        click("btnDone");
    }
    EXPECT_TRUE(errors().empty());
    EXPECT_TRUE(m_fake.calls(FakeDialogService::Kind::Information).empty());
    // Checked after the three runs together. Files under temporary names would be found here too,
    // since the folder must be empty.
    EXPECT_TRUE(entriesOf(path("work")).empty());
    EXPECT_TRUE(find<QWidget>("btnDone")->isEnabled());
}

// ---- The output page ------------------------------------------------------------------------

TEST_F(OutputFlow, FormatChoiceSetsTheControlsAndTheExtension) {
    writePbm(path("in/bw.pbm"));
    toPagesPage();
    import({path("in/bw.pbm")});
    toOutputPage();
    QLineEdit* name = find<QLineEdit>("edtFileName");
    // A relative name, so the checks below see the whole text and can tell that nothing but the
    // extension was changed.
    name->setText(QStringLiteral("report.pdf"));

    choose("cmbFormat", 1);
    EXPECT_EQ(name->text(), QStringLiteral("report.ps"));
    // The box stays ticked but cannot be changed: PostScript output leaves no choice here, and the
    // user's setting is not lost for the other formats.
    EXPECT_TRUE(find<QCheckBox>("chkCompressed")->isChecked());
    EXPECT_FALSE(find<QCheckBox>("chkCompressed")->isEnabled());
    EXPECT_FALSE(find<QWidget>("btnSummary")->isEnabled());
    EXPECT_TRUE(find<QWidget>("cmbPaperSize")->isEnabled());

    choose("cmbFormat", 2);
    EXPECT_EQ(name->text(), QStringLiteral("report.tif"));
    // Paper size and orientation do not apply to TIFF, and the PDF properties apply to PDF alone,
    // so their controls follow the format.
    EXPECT_FALSE(find<QWidget>("cmbPaperSize")->isEnabled());
    EXPECT_FALSE(find<QWidget>("cmbOrientation")->isEnabled());
    EXPECT_TRUE(find<QCheckBox>("chkCompressed")->isEnabled());
    EXPECT_FALSE(find<QWidget>("btnSummary")->isEnabled());

    choose("cmbFormat", 0);
    EXPECT_EQ(name->text(), QStringLiteral("report.pdf"));
    EXPECT_TRUE(find<QWidget>("btnSummary")->isEnabled());
    EXPECT_TRUE(find<QWidget>("cmbPaperSize")->isEnabled());

    // An empty name has to stay empty. Adding the extension would turn it into ".ps", a name that
    // consists of an extension and is refused on Create.
    name->clear();
    choose("cmbFormat", 1);
    EXPECT_TRUE(name->text().isEmpty());
}

TEST_F(OutputFlow, NamesAndFoldersOfCombinedAndPerPageOutput) {
    writeMixedTiff(path("in/three.tif"), 3);
    toPagesPage();
    import({path("in/three.tif")});
    toOutputPage();
    choose("cmbFormat", 0);

    // Only an extension: refused, nothing written.
    find<QLineEdit>("edtFileName")->setText(QStringLiteral(".pdf"));
    // No answer is queued, as the name is refused before any question.
    click("btnDone");
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0].text, QStringLiteral("'.pdf' is not a valid file name."));

    // Missing folders of an absolute name are made.
    create(path("work/a/b/c/deep.pdf"));
    // Still the one error from the refused name, since the list covers the whole test.
    EXPECT_EQ(errors().size(), 1u);
    leafrun::testing::expectQpdfCheck(path("work/a/b/c/deep.pdf"));

    // Per page with an empty name: into the working folder. The first file
    // exists and is kept: 2 saved, 1 ignored.
    find<QCheckBox>("chkIndividual")->setChecked(true);
    // With an empty name the file name is made of the suffix, the page index and the extension,
    // which gives _Pg_0.pdf for the first page.
    leafrun::testing::writeBytesToFile(path("work/_Pg_0.pdf"), "keep");
    find<QLineEdit>("edtFileName")->clear();
    // One question about the existing file and one after the save. The other two pages have free
    // names, so the numbers are 2 saved and 1 ignored.
    m_fake.answerConfirmation(false); // FileExistsOverwrite for _Pg_0.pdf
    m_fake.answerConfirmation(false); // ClearAllAndCreateAnother
    click("btnDone");
    EXPECT_EQ(m_fake.calls(FakeDialogService::Kind::Information).back().text,
              QStringLiteral("2 file(s) were saved. 1 file(s) were ignored."));
    EXPECT_EQ(readBytes(path("work/_Pg_0.pdf")), "keep");
    leafrun::testing::expectQpdfCheck(path("work/_Pg_1.pdf"));
    leafrun::testing::expectQpdfCheck(path("work/_Pg_2.pdf"));

    // The suffix is asked for and stored.
    m_fake.answerInput(QStringLiteral("-p"));
    click("btnDefFilenames");
    // Checked in the engine and in the store, since the new suffix has to serve the present run as
    // well as the next one.
    EXPECT_EQ(engine().PageSuffix, QStringLiteral("-p"));
    tMemorizer store;
    EXPECT_EQ(store.ReadStringSetting(sid::Suffix), QStringLiteral("-p"));
}

TEST_F(OutputFlow, PdfPropertiesReachTheFileOnlyThroughOk) {
    writePbm(path("in/bw.pbm"));
    toPagesPage();
    import({path("in/bw.pbm")});
    toOutputPage();
    choose("cmbFormat", 0);

    // Has to be called before the click that opens the dialog. That click does not return until
    // the dialog is closed, so the fields are filled from a timer that fires in the dialog's own
    // event loop.
    const auto fillAndClose = [](bool ok) {
        QTimer::singleShot(0, [ok] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            dialog->findChild<QLineEdit*>(QStringLiteral("edtTitle"))
                ->setText(ok ? QStringLiteral("Caf\u00e9 report") : QStringLiteral("Ignored"));
            dialog->findChild<QLineEdit*>(QStringLiteral("edtAuthor"))
                ->setText(QStringLiteral("\u041f\u0451\u0442\u0440"));
            dialog->findChild<QLineEdit*>(QStringLiteral("edtSubject"))
                ->setText(QStringLiteral("Subject"));
            dialog->findChild<QLineEdit*>(QStringLiteral("edtKeywords"))
                ->setText(QStringLiteral("k1 k2"));
            if (ok)
                QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnOK")),
                                  Qt::LeftButton);
            else
                QTest::keyClick(dialog, Qt::Key_Escape);
        });
    };
    fillAndClose(true);
    click("btnSummary");
    fillAndClose(false);
    click("btnSummary");
    // The second visit typed "Ignored" and left with Escape, so the title from the first one has
    // to be still there.
    EXPECT_EQ(engine().PdfInfo.Title, QStringLiteral("Caf\u00e9 report"));

    create(path("work/props.pdf"));
    // The encoding is fixed so that the bytes compared below do not depend on the locale the tests
    // run in.
    const auto info = run("pdfinfo -enc UTF-8 " + quoted(path("work/props.pdf")));
    EXPECT_NE(info.output.find("Title:           Caf\xC3\xA9 report"), std::string::npos)
        << info.output;
    // Cyrillic letters do not exist in PDFDocEncoding, so this entry reaches the reader only if
    // the writer stores it as Unicode. The accented letter of the title would fit either way.
    EXPECT_NE(info.output.find("Author:          \xD0\x9F\xD1\x91\xD1\x82\xD1\x80"),
              std::string::npos)
        << info.output;
    EXPECT_NE(info.output.find("Keywords:        k1 k2"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Creator:         Leafrun 1.8 "), std::string::npos) << info.output;
}

// "Smaller" and the archival box from the keyboard alone: OK stores them
// in the engine and the settings, the output follows them, and a new run
// restores them.
TEST_F(OutputFlow, PdfFileSizeChoiceFromTheKeyboardIsRememberedAndUsed) {
    writePbm(path("in/bw.pbm"));
    toPagesPage();
    import({path("in/bw.pbm")});
    toOutputPage();
    choose("cmbFormat", 0);

    create(path("work/standard.pdf"));
    // Lists the images of a PDF with the spacing evened out. The same bilevel page is looked at
    // before and after the choice, and its compression has to change from CCITT to JBIG2.
    const auto listOf = [](const std::string& file) {
        return leafrun::testing::squeezed(run("pdfimages -list " + quoted(file)).output);
    };
    EXPECT_NE(listOf(path("work/standard.pdf")).find("gray 1 1 ccitt"), std::string::npos);

    // Queued ahead of the click on the button, which returns only after the dialog has been
    // closed.
    QTimer::singleShot(0, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        auto* standard = dialog->findChild<QRadioButton*>(QStringLiteral("rbStandard"));
        auto* smaller = dialog->findChild<QRadioButton*>(QStringLiteral("rbSmaller"));
        auto* archival = dialog->findChild<QCheckBox*>(QStringLiteral("chkArchival"));
        // Any failure below still closes the dialog.
        const auto check = [&] {
            // The assertions return from this inner function alone, so a failure goes on to the
            // lines that close the dialog.
            ASSERT_TRUE(standard && smaller && archival);
            EXPECT_TRUE(standard->isChecked());
            // Keyboard focus exists only in an active window, so the test waits for the activation
            // before it asks which widget has the focus.
            dialog->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            // Tab to the group, Down to "Smaller", Tab and Space for the box.
            for (int i = 0; i < 8 && QApplication::focusWidget() != standard; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // Up to eight Tabs are tried, so the test does not depend on the exact number of
            // fields before the group. If the radio button was not reached by then, the message
            // names the widget that has the focus.
            ASSERT_EQ(QApplication::focusWidget(), standard)
                << QApplication::focusWidget()->objectName().toStdString();
            // An arrow key moves the focus to the next button of a radio group and selects it in
            // the same step, so no Space is needed here.
            QTest::keyClick(standard, Qt::Key_Down);
            ASSERT_EQ(QApplication::focusWidget(), smaller);
            QTest::keyClick(smaller, Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), archival);
            QTest::keyClick(archival, Qt::Key_Space);
            EXPECT_TRUE(smaller->isChecked());
            EXPECT_TRUE(archival->isChecked());
            // Return on the check box sets off the dialog's default button, so the choice is
            // stored without the mouse.
            QTest::keyClick(archival, Qt::Key_Return);
        };
        check();
        // A dialog left open would keep the click on the button from returning, and the test would
        // hang instead of failing.
        if (dialog->isVisible())
            static_cast<QDialog*>(dialog)->reject();
    });
    click("btnSummary");
    EXPECT_TRUE(engine().PdfInfo.Smaller);
    EXPECT_TRUE(engine().PdfInfo.Archival);
    {
        tMemorizer store;
        // The choice is stored as a number, and "Smaller" is 1.
        EXPECT_EQ(store.ReadIntegerSetting(sid::PdfFileSize), 1);
        EXPECT_TRUE(store.ReadBoolSetting(sid::PdfArchival));
    }

    create(path("work/smaller.pdf"));
    EXPECT_NE(listOf(path("work/smaller.pdf")).find("gray 1 1 jbig2"), std::string::npos);
    // The metadata has to declare part 2 of PDF/A, which is how a file identifies itself as
    // archival. The test reads the declaration; it does not validate the file.
    EXPECT_NE(run("pdfinfo -meta " + quoted(path("work/smaller.pdf")))
                  .output.find("<pdfaid:part>2</pdfaid:part>"),
              std::string::npos);
    // Ends the window and its engine, so the values found after the next start can come only from
    // the settings.
    m_windows.reset();

    start();
    click("btnNext");
    EXPECT_TRUE(engine().PdfInfo.Smaller);
    EXPECT_TRUE(engine().PdfInfo.Archival);
}

// ---- Stored choices and closing ---------------------------------------------------------------

TEST_F(OutputFlow, StoredChoicesAreRestoredWithinTheirRanges) {
    start();
    click("btnNext");
    // First run: PDF, A4, portrait.
    EXPECT_EQ(find<QComboBox>("cmbFormat")->currentIndex(), 0);
    EXPECT_EQ(find<QComboBox>("cmbPaperSize")->currentIndex(), 4);
    EXPECT_EQ(find<QComboBox>("cmbOrientation")->currentIndex(), 0);
    EXPECT_EQ(find<leafrun::RadioGroup>("grpDocument")->itemIndex(), 0);
    // The window has to be gone before the loop writes settings of its own, or it could still
    // store its choices over them.
    m_windows.reset();

    struct Case {
        // A stored value outside its range gives the first-run default, not the nearest valid one:
        // format 7 becomes 0, paper 12 becomes 4 and orientation 2 becomes 0. The -1 rows matter
        // because a combo box uses that index for no selection.
        const char* name;
        int format, paper, orientation;
        int expectFormat, expectPaper, expectOrientation;
    };
    const Case cases[] = {
        {"stored", 2, 8, 1, 2, 8, 1},
        {"out of range", 7, 12, 2, 0, 4, 0},
        {"negative", -1, -1, -1, 0, 4, 0},
    };
    for (const Case& c : cases) {
        {
            // The store is closed at the end of the block, before the window that has to read the
            // values is started.
            tMemorizer store;
            store.WriteIntegerSetting(sid::Format, c.format);
            store.WriteIntegerSetting(sid::PaperSize, c.paper);
            store.WriteIntegerSetting(sid::Orientation, c.orientation);
            // These two are set to the opposite of what the window offers at first, so finding
            // them again proves that they were read.
            store.WriteBoolSetting(sid::Compressed, false);
            store.WriteBoolSetting(sid::Individual, true);
            // The extension does not fit the first case, whose format is TIFF. If the format were
            // applied after the name, the name would turn into stored.tif.
            store.WriteStringSetting(sid::Filename, QStringLiteral("stored.pdf"));
        }
        start();
        click("btnNext");
        EXPECT_EQ(find<QComboBox>("cmbFormat")->currentIndex(), c.expectFormat) << c.name;
        EXPECT_EQ(find<QComboBox>("cmbPaperSize")->currentIndex(), c.expectPaper) << c.name;
        EXPECT_EQ(find<QComboBox>("cmbOrientation")->currentIndex(), c.expectOrientation) << c.name;
        EXPECT_EQ(engine().OutputFormat, c.expectFormat) << c.name;
        EXPECT_EQ(engine().OutputPaperIndex, c.expectPaper) << c.name;
        // Orientation is an index in the combo box and the settings but a truth value in the
        // engine: 1 is landscape.
        EXPECT_EQ(engine().Landscape, c.expectOrientation == 1) << c.name;
        EXPECT_FALSE(engine().CompressOutput) << c.name;
        EXPECT_TRUE(engine().IndividualFiles) << c.name;
        EXPECT_TRUE(find<QWidget>("btnDefFilenames")->isEnabled()) << c.name;
        // The name comes back after the format, as it was stored.
        EXPECT_EQ(engine().OutputFileName, QStringLiteral("stored.pdf")) << c.name;
        m_windows.reset();
    }
}

TEST_F(OutputFlow, ClosingWithAndWithoutPagesAndSession) {
    // Without pages: only the closing question.
    start();
    m_fake.answerConfirmation(true);
    frmMain->close();
    // Counts dialogs of every kind, so a needless question about a session would show as well.
    EXPECT_EQ(m_fake.calls().size(), 1u);
    m_windows.reset();

    // With pages and a loaded session: UpdateSavedSession once, then the page files go.
    writeMixedTiff(path("in/two.tif"), 2);
    toPagesPage();
    import({path("in/two.tif")});
    const std::vector<std::string> files = pageFiles();
    // The session file does not exist yet, so the update raises no overwrite question and one
    // confirmation is enough.
    engine().SessionFileName = QString::fromStdString(path("work/s.sis"));
    m_fake.answerConfirmation(true); // CloseApplication
    m_fake.answerWarning(true);      // UpdateSavedSession
    frmMain->close();
    EXPECT_EQ(m_fake.calls(FakeDialogService::Kind::Warning).size(), 1u);
    // Updating writes the present document to the session file, so both imported pages have to be
    // in it.
    EXPECT_EQ(tiffPageCount(path("work/s.sis")), 2);
    for (const std::string& file : files)
        EXPECT_FALSE(fs::exists(file));
    // Goes through what is left one by one, so that a failure names the files and not just their
    // number.
    for (const std::string& left : entriesOf(path("tmp")))
        ADD_FAILURE() << "left in the temporary folder: " << left;
}

TEST_F(OutputFlow, CreateAndCloseWithNoPagesWritesNothing) {
    start();
    click("btnNext");
    click("btnNext2");
    toOutputPage();
    find<QLineEdit>("edtFileName")->setText(QString::fromStdString(path("work/none.pdf")));
    // The only answer needed. With no pages there is nothing to write, so Create && close goes
    // straight to the closing question, without an error or a message about a saved file.
    m_fake.answerConfirmation(true); // CloseApplication
    click("btnCreateClose");
    EXPECT_EQ(m_fake.calls().size(), 1u);
    EXPECT_FALSE(frmMain->isVisible());
    EXPECT_TRUE(entriesOf(path("work")).empty());
}

} // namespace
