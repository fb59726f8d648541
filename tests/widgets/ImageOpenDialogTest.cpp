// The image open dialog: Qt's own dialog with a preview pane filled from a
// worker thread; a result for a file the user has left is dropped.

#include "widgets/ImageOpenDialog.h"

#include "tests/common/TempDir.h"
#include "writers/tiff/TiffWriter.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

namespace {

class ImageOpenDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "leafrun_image_open_dialog_tests";
        static char* argv[] = {name, nullptr};
        if (!qApp)
            new QApplication(argc, argv);
    }
};

// A two-page TIFF of w x h 8-bit grey pages.
void writeTiff(const std::string& path, int w, int h) {
    class Pages final : public leafrun::DocumentPages {
    public:
        Pages(int w, int h) : m_page(w, h, leafrun::TIEPixelFormat::ie8g) {
            m_record.BitsPerSample = 8;
            m_record.SamplesPerPixel = 1;
        }
        int count() const override { return 2; }
        const leafrun::TIEBitmap& page(int) override { return m_page; }
        leafrun::TIOParamsVals& params(int) override { return m_record; }

    private:
        leafrun::TIEBitmap m_page;
        leafrun::TIOParamsVals m_record;
    } pages(w, h);
    leafrun::WriterProgress progress;
    ASSERT_TRUE(leafrun::SaveTiffDocument(pages, path, progress));
}

TEST_F(ImageOpenDialogTest, PreviewShowsThePictureAndItsFactsForTheCurrentFile) {
    leafrun::testing::TempDir dir;
    writeTiff(dir.file("two.tif"), 300, 200);
    std::ofstream(dir.file("broken.png")) << "not a picture";

    leafrun::FileDialogOptions options;
    options.multiSelect = true;
    options.preview = true;
    options.filter = QStringLiteral("TIFF Bitmap (TIF;TIFF) (*.tif *.tiff);;All (*)");
    leafrun::ImageOpenDialog dialog(nullptr, options);
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFiles);
    dialog.setDirectory(QString::fromStdString(dir.path().string()));
    dialog.show();

    QSignalSpy shown(&dialog, &leafrun::ImageOpenDialog::previewShown);
    // The first file's result may come after the second was picked; only the
    // second one's is shown then.
    Q_EMIT dialog.currentChanged(QString::fromStdString(dir.file("two.tif")));
    ASSERT_TRUE(shown.wait(10000));
    EXPECT_FALSE(dialog.previewPicture()->pixmap().isNull());
    EXPECT_EQ(dialog.previewText()->text(), QStringLiteral("300 x 200\n8 bit\n2 page(s)"));

    Q_EMIT dialog.currentChanged(QString::fromStdString(dir.file("two.tif")));
    Q_EMIT dialog.currentChanged(QString::fromStdString(dir.file("broken.png")));
    ASSERT_TRUE(shown.wait(10000));
    QTest::qWait(200); // a late result of the first pick would arrive here
    EXPECT_EQ(shown.count(), 2);
    EXPECT_EQ(shown.last().at(0).toString(), QString::fromStdString(dir.file("broken.png")));
    EXPECT_TRUE(dialog.previewPicture()->pixmap().isNull());
    EXPECT_TRUE(dialog.previewText()->text().contains(QStringLiteral("broken.png")))
        << dialog.previewText()->text().toStdString();
}

} // namespace
