/*
 * Adds a preview pane to Qt's file dialog and fills it in the background. Each change of the
 * current file raises m_generation and hands the path to a pool thread, which decodes it without
 * touching the dialog. The result is posted back to the application's thread and shown only if the
 * dialog still exists and no newer file has been chosen. The generation number is therefore read
 * and written on that thread alone.
 */
#include "widgets/ImageOpenDialog.h"

#include "imaging/qt/TIEBitmapQt.h"
#include "readers/ImageFileReader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QThreadPool>
#include <QVBoxLayout>

#include <utility>

namespace leafrun {

namespace {

constexpr int kPreviewSide = 160;

// After a failure the picture is null and the text holds the error message.
struct Preview {
    QImage picture;
    QString text;
};

// Runs on a pool thread, so it works with QImage and leaves the conversion to QPixmap to the GUI
// thread. Only the first page is decoded, and a standard exception becomes the preview text
// instead of leaving the worker.
Preview decodePreview(const QString& path) {
    Preview preview;
    try {
        ImageFileReader reader(QFile::encodeName(path).toStdString());
        TIOParamsVals record;
        const TIEBitmap page = reader.readNextPage(record);
        QImage image = toQImage(page);
        // Fits the picture to the square in both directions: 1600 x 800 shrinks to 160 x 80, and a
        // tiny icon is enlarged.
        preview.picture =
            image.scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        preview.text =
            QCoreApplication::translate("leafrun::ImageOpenDialog", "%1 x %2\n%3 bit\n%4 page(s)")
                .arg(page.width())
                .arg(page.height())
                .arg(page.bitCount())
                .arg(reader.pageCount());
    } catch (const std::exception& error) {
        preview.text = QString::fromStdString(error.what());
    }
    return preview;
}

} // namespace

ImageOpenDialog::ImageOpenDialog(QWidget* parent, const FileDialogOptions& options)
    : QFileDialog(parent) {
    // A native dialog would have no Qt child widgets to label below and no grid to take the
    // preview pane.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(options.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!options.title.isEmpty())
        setWindowTitle(options.title);
    // The list of filters comes before the choice of one, since a filter can be selected only from
    // the list. Empty options leave Qt's own defaults.
    if (!options.filter.isEmpty())
        setNameFilter(options.filter);
    if (!options.selectedFilter.isEmpty())
        selectNameFilter(options.selectedFilter);
    if (!options.directory.isEmpty())
        setDirectory(options.directory);
    if (!options.fileName.isEmpty())
        selectFile(options.fileName);

    // Qt's dialog names only its file name edit by a label; its two boxes
    // get theirs too, so a screen reader says what they are for.
    const std::pair<const char*, const char*> labelled[] = {{"lookInLabel", "lookInCombo"},
                                                            {"fileTypeLabel", "fileTypeCombo"}};
    // The names belong to Qt's internal widgets, so either lookup may find nothing, and the pair
    // is then skipped. An existing buddy is kept.
    for (const auto& [labelName, boxName] : labelled) {
        auto* label = findChild<QLabel*>(QLatin1String(labelName));
        auto* box = findChild<QWidget*>(QLatin1String(boxName));
        if (label && box && !label->buddy())
            label->setBuddy(box);
    }

    auto* pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("pnlPreview"));
    auto* paneLayout = new QVBoxLayout(pane);
    m_picture = new QLabel(pane);
    m_picture->setObjectName(QStringLiteral("imgPreview"));
    m_picture->setAccessibleName(tr("Preview"));
    m_picture->setFixedSize(kPreviewSide, kPreviewSide);
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setFrameShape(QFrame::StyledPanel);
    m_text = new QLabel(pane);
    m_text->setObjectName(QStringLiteral("lblPreview"));
    m_text->setWordWrap(true);
    m_text->setMaximumWidth(kPreviewSide);
    paneLayout->addWidget(m_picture);
    paneLayout->addWidget(m_text);
    paneLayout->addStretch();
    // Qt's own dialog lays itself out in a grid; the pane takes a column of
    // its own on the right.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(pane, 0, grid->columnCount(), grid->rowCount(), 1);

    connect(this, &QFileDialog::currentChanged, this, &ImageOpenDialog::showPreviewOf);
}

ImageOpenDialog::~ImageOpenDialog() = default;

void ImageOpenDialog::showPreviewOf(const QString& path) {
    // Raised before the file check, so moving to a folder also cancels a preview still being
    // decoded.
    const int generation = ++m_generation;
    m_picture->clear();
    if (!QFileInfo(path).isFile()) {
        m_text->clear();
        return;
    }
    m_text->setText(QStringLiteral("..."));
    // The worker only carries this pointer along. The result is posted to the application object
    // because the dialog may be destroyed during decoding.
    QPointer<ImageOpenDialog> self(this);
    QThreadPool::globalInstance()->start([self, path, generation] {
        Preview preview = decodePreview(path);
        // Back on the dialog's thread, where the pointer may be looked at.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, path, generation, preview = std::move(preview)] {
                // If file A started as 1 and file B as 2, a late result for A compares 1 with 2
                // and is dropped.
                if (!self || self->m_generation != generation)
                    return;
                self->m_picture->setPixmap(QPixmap::fromImage(preview.picture));
                self->m_text->setText(preview.text);
                Q_EMIT self->previewShown(path);
            },
            Qt::QueuedConnection);
    });
}

} // namespace leafrun
