#pragma once

#include "widgets/DialogService.h"

#include <QFileDialog>

class QLabel;

namespace leafrun {

// The image open dialog: Qt's own file dialog (the same on every desktop)
// with a preview pane beside the list that shows the current file's
// picture, size, bit depth and page count. The preview is decoded on a
// worker thread, so a large or slow file never stalls the dialog; a result
// that arrives after the user moved on is dropped.
class ImageOpenDialog : public QFileDialog {
    Q_OBJECT

public:
    ImageOpenDialog(QWidget* parent, const FileDialogOptions& options);
    ~ImageOpenDialog() override;

    // The preview's picture and its text; for tests.
    QLabel* previewPicture() const { return m_picture; }
    QLabel* previewText() const { return m_text; }

Q_SIGNALS:
    // A preview was shown (or its failure), for the file `path`.
    void previewShown(const QString& path);

private:
    void showPreviewOf(const QString& path);

    QLabel* m_picture = nullptr;
    QLabel* m_text = nullptr;
    int m_generation = 0;
};

} // namespace leafrun
