#pragma once

#include "imaging/ImageAdjust.h"
#include "imaging/TIEBitmap.h"

#include <QDialog>
#include <QImage>

#include <utility>
#include <vector>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QSlider;
class QSpinBox;
class QTabWidget;

namespace leafrun {

// The image adjust dialog (object name "ImageAdjustDialog"): pages Contrast,
// HSV, HSL, RGB, Equalization, Rotate and Gamma Correction, each with a
// Reset button, and a preview of the original and the result, computed on a
// reduced copy whenever a control changes. Texts are fixed English.
//
// Grey pages keep their grey: the colour controls (hue, saturation, the RGB
// page) are disabled. Bilevel pages cannot be adjusted.
class ImageAdjustDialog : public QDialog {
    Q_OBJECT

public:
    // Shows the dialog modally on `image`. On OK every page's non-neutral
    // settings are applied to the full image in page order (under the busy
    // cursor) and true is returned; on Cancel, or for a bilevel or empty
    // image (no dialog is shown then), the image is left alone and false is
    // returned. `chosen`, when given, receives the confirmed settings.
    // Throws what the effects throw (std::bad_alloc, ImageTooLargeError for
    // a rotation too large to hold); the image is unchanged then.
    static bool execute(QWidget* parent, TIEBitmap& image, ImageAdjustments* chosen = nullptr);

    // The dialog for `image`, which must outlive it. Not shown yet.
    ImageAdjustDialog(const TIEBitmap& image, QWidget* parent = nullptr);
    ~ImageAdjustDialog() override;

    ImageAdjustments settings() const { return m_settings; }
    void setSettings(const ImageAdjustments& settings);
    // Back to neutral, every page.
    void resetAll();

    // The preview pictures as last computed (reduced copy and its result).
    QImage originalPreview() const { return m_originalPreview; }
    QImage resultPreview() const { return m_resultPreview; }
    // Recomputes the result preview from the current settings.
    void refreshPreview();

    static constexpr int kPreviewSize = 240;

private:
    struct IntControl {
        QSlider* slider = nullptr;
        QSpinBox* spin = nullptr;
    };
    QWidget* makeContrastPage();
    QWidget* makeHsvPage();
    QWidget* makeHslPage();
    QWidget* makeRgbPage();
    QWidget* makeEqualizationPage();
    QWidget* makeRotatePage();
    QWidget* makeGammaPage();
    IntControl addIntRow(QWidget* page, const QString& label, const QString& name, int minimum,
                         int maximum, int* field);
    QWidget* addResetButton(QWidget* page, const QString& name, void (ImageAdjustDialog::*reset)());
    void controlsChanged();
    void showSettings();

    void resetContrast();
    void resetHsv();
    void resetHsl();
    void resetRgb();
    void resetEqualization();
    void resetRotate();
    void resetGamma();

    const TIEBitmap& m_image;
    bool m_grey = false;
    bool m_updating = false;
    ImageAdjustments m_settings;
    TIEBitmap m_reduced;
    QImage m_originalPreview;
    QImage m_resultPreview;

    QTabWidget* m_pages = nullptr;
    QLabel* m_original = nullptr;
    QLabel* m_result = nullptr;
    std::vector<std::pair<IntControl, int*>> m_intControls;
    QCheckBox* m_equalize = nullptr;
    QDoubleSpinBox* m_angle = nullptr;
    QSlider* m_angleSlider = nullptr;
    QCheckBox* m_antialias = nullptr;
    QDoubleSpinBox* m_gamma = nullptr;
    QSlider* m_gammaSlider = nullptr;
};

} // namespace leafrun
