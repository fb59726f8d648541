/*
 * Lets the user tune adjustments on a small preview and applies them to the full image after OK. A
 * control writes its value into the shared m_settings and calls controlsChanged(), which rebuilds
 * the preview from the reduced copy. Changes made by code go the other way: they alter m_settings
 * first, then showSettings() copies it to the controls with m_updating set, so that the handlers
 * do not write back. The constructor has to set m_grey before it builds the pages and fill
 * m_reduced before the first preview.
 */
#include "widgets/ImageAdjustDialog.h"

#include "imaging/ImageProcessing.h"
#include "imaging/TIEConvert.h"
#include "imaging/qt/TIEBitmapQt.h"
#include "widgets/BusyCursor.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace leafrun {

namespace {

QLabel* previewLabel(QWidget* parent, const QString& name, const QString& accessible) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setAccessibleName(accessible);
    label->setFixedSize(ImageAdjustDialog::kPreviewSize, ImageAdjustDialog::kPreviewSize);
    label->setAlignment(Qt::AlignCenter);
    label->setFrameShape(QFrame::StyledPanel);
    return label;
}

// Creates the form on first use, so the helpers can add rows to a bare page in any mix; rows
// appear in the order of the calls.
QFormLayout* formOf(QWidget* page) {
    auto* form = qobject_cast<QFormLayout*>(page->layout());
    if (!form)
        form = new QFormLayout(page);
    return form;
}

} // namespace

bool ImageAdjustDialog::execute(QWidget* parent, TIEBitmap& image, ImageAdjustments* confirmed) {
    // Checked before the dialog is built, so the constructor never has to reduce an empty image
    // when it is reached from here.
    if (image.isEmpty() || image.pixelFormat() == TIEPixelFormat::ie1g)
        return false;
    ImageAdjustments chosen;
    {
        // The dialog lives only in this block. It refers to the caller's image, so it has to be
        // gone before that image is replaced, and its settings are copied out first.
        ImageAdjustDialog dialog(image, parent);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        chosen = dialog.settings();
    }
    BusyCursor busy;
    // Work on a copy so a failing effect leaves the caller's image whole.
    TIEBitmap result = copyBitmap(image);
    applyAdjustments(result, chosen);
    // The caller's image and the confirmed settings are written only after every effect has
    // succeeded; an exception from applyAdjustments() leaves both as they were.
    image = std::move(result);
    if (confirmed)
        *confirmed = chosen;
    return true;
}

ImageAdjustDialog::ImageAdjustDialog(const TIEBitmap& image, QWidget* parent)
    : QDialog(parent), m_image(image) {
    setObjectName(QStringLiteral("ImageAdjustDialog"));
    setWindowTitle(tr("Adjust image"));
    setModal(true);
    // Must be set before the pages are made, because they read it to disable the colour controls.
    m_grey = pixelKind(image.pixelFormat()) != PixelKind::colour;

    auto* layout = new QVBoxLayout(this);
    auto* previews = new QGridLayout;
    auto* originalCaption = new QLabel(tr("Original"), this);
    auto* resultCaption = new QLabel(tr("Result"), this);
    m_original = previewLabel(this, QStringLiteral("imgOriginal"), tr("Original"));
    m_result = previewLabel(this, QStringLiteral("imgResult"), tr("Result"));
    originalCaption->setBuddy(m_original);
    resultCaption->setBuddy(m_result);
    previews->addWidget(originalCaption, 0, 0);
    previews->addWidget(resultCaption, 0, 1);
    previews->addWidget(m_original, 1, 0);
    previews->addWidget(m_result, 1, 1);
    layout->addLayout(previews);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pgcPages"));
    m_pages->setUsesScrollButtons(false); // every page name in view
    // The pages are created without a parent; addTab() takes them over, so the dialog deletes them
    // with its other children.
    m_pages->addTab(makeContrastPage(), tr("Contrast"));
    m_pages->addTab(makeHsvPage(), tr("HSV"));
    m_pages->addTab(makeHslPage(), tr("HSL"));
    m_pages->addTab(makeRgbPage(), tr("RGB"));
    m_pages->addTab(makeEqualizationPage(), tr("Equalization"));
    m_pages->addTab(makeRotatePage(), tr("Rotate"));
    m_pages->addTab(makeGammaPage(), tr("Gamma Correction"));
    layout->addWidget(m_pages);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("btnsDialog"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    buttons->button(QDialogButtonBox::Ok)->setText(tr("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The image is reduced once. Each later preview starts from this copy, so its cost does not
    // grow with the size of the full image.
    m_reduced = reducedCopy(image, kPreviewSize, kPreviewSize);
    m_originalPreview = toQImage(m_reduced);
    m_original->setPixmap(QPixmap::fromImage(m_originalPreview));
    refreshPreview();
}

ImageAdjustDialog::~ImageAdjustDialog() = default;

// Adds a slider and a spin box that edit one integer setting. The field pointer is kept by the
// handler and in m_intControls, so it must point to something that lives as long as the dialog,
// here a member of m_settings.
ImageAdjustDialog::IntControl ImageAdjustDialog::addIntRow(QWidget* page, const QString& label,
                                                           const QString& name, int minimum,
                                                           int maximum, int* field) {
    IntControl c;
    auto* row = new QWidget(page);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    c.slider = new QSlider(Qt::Horizontal, row);
    c.slider->setObjectName(QStringLiteral("trk") + name);
    c.slider->setRange(minimum, maximum);
    c.slider->setAccessibleName(label);
    c.spin = new QSpinBox(row);
    c.spin->setObjectName(QStringLiteral("edt") + name);
    c.spin->setRange(minimum, maximum);
    c.spin->setAccessibleName(label);
    h->addWidget(c.slider, 1);
    h->addWidget(c.spin);
    auto* caption = new QLabel(tr("%1:").arg(label), page);
    caption->setBuddy(c.spin);
    formOf(page)->addRow(caption, row);
    // The two controls drive each other directly. The loop ends by itself because setValue()
    // signals only a real change: moving the slider to 30 sets the spin box to 30, which sets the
    // slider to 30 again, and nothing more is sent.
    connect(c.slider, &QSlider::valueChanged, c.spin, &QSpinBox::setValue);
    connect(c.spin, &QSpinBox::valueChanged, c.slider, &QSlider::setValue);
    // Only the spin box writes the setting. Slider moves arrive through it, so one change gives
    // one preview and not two.
    connect(c.spin, &QSpinBox::valueChanged, this, [this, field](int v) {
        if (m_updating || *field == v)
            return;
        *field = v;
        controlsChanged();
    });
    // The stored pair lets showSettings() refresh every integer row without knowing which page it
    // is on.
    m_intControls.push_back({c, field});
    return c;
}

// The reset method changes only m_settings. The handler then brings the controls into line and
// computes the preview once; the explicit controlsChanged() is needed because showSettings() keeps
// the control handlers quiet.
QWidget* ImageAdjustDialog::addResetButton(QWidget* page, const QString& name,
                                           void (ImageAdjustDialog::*reset)()) {
    auto* button = new QPushButton(tr("Reset"), page);
    button->setObjectName(name);
    connect(button, &QPushButton::clicked, this, [this, reset] {
        (this->*reset)();
        showSettings();
        controlsChanged();
    });
    // The empty label puts the button in the field column, in line with the controls above it.
    formOf(page)->addRow(QString(), button);
    return button;
}

QWidget* ImageAdjustDialog::makeContrastPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tabContrast"));
    addIntRow(page, tr("Contrast"), QStringLiteral("Contrast"), -100, 100, &m_settings.contrast);
    addIntRow(page, tr("Brightness"), QStringLiteral("Brightness"), -100, 100,
              &m_settings.brightness);
    addResetButton(page, QStringLiteral("btnResetContrast"), &ImageAdjustDialog::resetContrast);
    return page;
}

QWidget* ImageAdjustDialog::makeHsvPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tabHSV"));
    auto hue = addIntRow(page, tr("Hue"), QStringLiteral("HsvHue"), -180, 180, &m_settings.hsvHue);
    auto sat = addIntRow(page, tr("Saturation"), QStringLiteral("HsvSaturation"), -100, 100,
                         &m_settings.hsvSaturation);
    addIntRow(page, tr("Value"), QStringLiteral("HsvValue"), -100, 100, &m_settings.hsvValue);
    // Hue and saturation are locked on a grey page, while the value row stays usable, and so does
    // the Reset button.
    for (const auto& c : {hue, sat}) {
        c.slider->setEnabled(!m_grey);
        c.spin->setEnabled(!m_grey);
    }
    addResetButton(page, QStringLiteral("btnResetHSV"), &ImageAdjustDialog::resetHsv);
    return page;
}

QWidget* ImageAdjustDialog::makeHslPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tabHSL"));
    auto hue = addIntRow(page, tr("Hue"), QStringLiteral("HslHue"), -180, 180, &m_settings.hslHue);
    auto sat = addIntRow(page, tr("Saturation"), QStringLiteral("HslSaturation"), -100, 100,
                         &m_settings.hslSaturation);
    addIntRow(page, tr("Lightness"), QStringLiteral("HslLightness"), -100, 100,
              &m_settings.hslLightness);
    // As on the HSV page, only the lightness row stays usable for a grey page.
    for (const auto& c : {hue, sat}) {
        c.slider->setEnabled(!m_grey);
        c.spin->setEnabled(!m_grey);
    }
    addResetButton(page, QStringLiteral("btnResetHSL"), &ImageAdjustDialog::resetHsl);
    return page;
}

QWidget* ImageAdjustDialog::makeRgbPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tabRGB"));
    // The elements of a braced list are evaluated from left to right, so the rows are added in the
    // order red, green, blue.
    const IntControl rows[] = {
        addIntRow(page, tr("Red"), QStringLiteral("Red"), -100, 100, &m_settings.red),
        addIntRow(page, tr("Green"), QStringLiteral("Green"), -100, 100, &m_settings.green),
        addIntRow(page, tr("Blue"), QStringLiteral("Blue"), -100, 100, &m_settings.blue)};
    for (const auto& c : rows) {
        c.slider->setEnabled(!m_grey);
        c.spin->setEnabled(!m_grey);
    }
    QWidget* reset =
        addResetButton(page, QStringLiteral("btnResetRGB"), &ImageAdjustDialog::resetRgb);
    // With all three rows disabled there is nothing to reset, so this button is locked as well,
    // unlike those of the HSV and HSL pages.
    reset->setEnabled(!m_grey);
    return page;
}

QWidget* ImageAdjustDialog::makeEqualizationPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tabEqualization"));
    m_equalize = new QCheckBox(tr("Equalize the histogram"), page);
    m_equalize->setObjectName(QStringLiteral("chkEqualize"));
    formOf(page)->addRow(m_equalize);
    connect(m_equalize, &QCheckBox::toggled, this, [this](bool on) {
        // Ignores changes that come from showSettings() and those that would not alter the
        // setting, which saves a needless preview.
        if (m_updating || m_settings.equalize == on)
            return;
        m_settings.equalize = on;
        controlsChanged();
    });
    addResetButton(page, QStringLiteral("btnResetEqualization"),
                   &ImageAdjustDialog::resetEqualization);
    return page;
}

QWidget* ImageAdjustDialog::makeRotatePage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tabRotate"));
    auto* row = new QWidget(page);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    m_angleSlider = new QSlider(Qt::Horizontal, row);
    m_angleSlider->setObjectName(QStringLiteral("trkAngle"));
    m_angleSlider->setRange(-360, 360);
    m_angleSlider->setAccessibleName(tr("Angle"));
    m_angle = new QDoubleSpinBox(row);
    m_angle->setObjectName(QStringLiteral("edtAngle"));
    m_angle->setRange(-360.0, 360.0);
    m_angle->setDecimals(1);
    m_angle->setSingleStep(1.0);
    m_angle->setAccessibleName(tr("Angle"));
    h->addWidget(m_angleSlider, 1);
    h->addWidget(m_angle);
    auto* caption = new QLabel(tr("Angle (degrees, counter-clockwise):"), page);
    caption->setBuddy(m_angle);
    formOf(page)->addRow(caption, row);
    m_antialias = new QCheckBox(tr("Antialiased"), page);
    m_antialias->setObjectName(QStringLiteral("chkAntialias"));
    // Set before the handler is connected, so it starts no preview while the dialog is still being
    // built. It is also the state that Reset returns to.
    m_antialias->setChecked(true);
    formOf(page)->addRow(m_antialias);
    // The slider knows whole degrees only. It overrides the spin box just when the rounded angle
    // differs: with 12.4 shown, moving the slider from 12 to 13 gives 13.0, but a slider value of
    // 12 leaves 12.4 alone.
    connect(m_angleSlider, &QSlider::valueChanged, this, [this](int v) {
        if (!m_updating && int(std::lround(m_angle->value())) != v)
            m_angle->setValue(v);
    });
    connect(m_angle, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (m_updating)
            return;
        {
            // The slider follows without sending a signal. Typing 12.6 moves it to 13 while the
            // setting keeps 12.6.
            const QSignalBlocker block(m_angleSlider);
            m_angleSlider->setValue(int(std::lround(v)));
        }
        // The slider is brought into line before this test, so it follows even when the setting
        // already holds the value.
        if (m_settings.angle == v)
            return;
        m_settings.angle = v;
        controlsChanged();
    });
    connect(m_antialias, &QCheckBox::toggled, this, [this](bool on) {
        if (m_updating || m_settings.antialias == on)
            return;
        m_settings.antialias = on;
        controlsChanged();
    });
    addResetButton(page, QStringLiteral("btnResetRotate"), &ImageAdjustDialog::resetRotate);
    return page;
}

QWidget* ImageAdjustDialog::makeGammaPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tabGamma"));
    auto* row = new QWidget(page);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    m_gammaSlider = new QSlider(Qt::Horizontal, row);
    m_gammaSlider->setObjectName(QStringLiteral("trkGamma"));
    // The range has to come before the value: a new slider ends at 99 and would cut 100 down. The
    // limits 10 and 1000 match 0.1 and 10.0 in the spin box.
    m_gammaSlider->setRange(10, 1000); // hundredths
    m_gammaSlider->setValue(100);
    m_gammaSlider->setAccessibleName(tr("Gamma"));
    m_gamma = new QDoubleSpinBox(row);
    m_gamma->setObjectName(QStringLiteral("edtGamma"));
    m_gamma->setRange(0.1, 10.0);
    m_gamma->setDecimals(2);
    m_gamma->setSingleStep(0.05);
    m_gamma->setValue(1.0);
    m_gamma->setAccessibleName(tr("Gamma"));
    h->addWidget(m_gammaSlider, 1);
    h->addWidget(m_gamma);
    auto* caption = new QLabel(tr("Gamma:"), page);
    caption->setBuddy(m_gamma);
    formOf(page)->addRow(caption, row);
    // Slider steps are turned into a factor by dividing by 100, so 150 becomes 1.50.
    connect(m_gammaSlider, &QSlider::valueChanged, this, [this](int v) {
        if (!m_updating && int(std::lround(m_gamma->value() * 100)) != v)
            m_gamma->setValue(v / 100.0);
    });
    connect(m_gamma, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (m_updating)
            return;
        {
            const QSignalBlocker block(m_gammaSlider);
            // Rounding is needed because decimal fractions are not exact in binary: 1.15 * 100
            // comes out just below 115, and a plain cast would put the slider at 114.
            m_gammaSlider->setValue(int(std::lround(v * 100)));
        }
        if (m_settings.gamma == v)
            return;
        m_settings.gamma = v;
        controlsChanged();
    });
    addResetButton(page, QStringLiteral("btnResetGamma"), &ImageAdjustDialog::resetGamma);
    return page;
}

// This and the other page resets touch only m_settings. Whoever calls one has to run
// showSettings() and controlsChanged() afterwards, as the Reset button's handler does.
void ImageAdjustDialog::resetContrast() {
    m_settings.contrast = m_settings.brightness = 0;
}
void ImageAdjustDialog::resetHsv() {
    m_settings.hsvHue = m_settings.hsvSaturation = m_settings.hsvValue = 0;
}
void ImageAdjustDialog::resetHsl() {
    m_settings.hslHue = m_settings.hslSaturation = m_settings.hslLightness = 0;
}
void ImageAdjustDialog::resetRgb() {
    m_settings.red = m_settings.green = m_settings.blue = 0;
}
void ImageAdjustDialog::resetEqualization() {
    m_settings.equalize = false;
}
// Neutral for this page means antialiasing on, not off.
void ImageAdjustDialog::resetRotate() {
    m_settings.angle = 0.0;
    m_settings.antialias = true;
}
// Gamma is a factor, so its neutral value is 1 and not 0.
void ImageAdjustDialog::resetGamma() {
    m_settings.gamma = 1.0;
}

// Takes over all settings at once, clears the colour ones on a grey page, and computes a single
// preview however many values changed.
void ImageAdjustDialog::setSettings(const ImageAdjustments& settings) {
    m_settings = settings;
    if (m_grey) {
        // Colour settings cannot be chosen for a grey page.
        m_settings.hsvHue = m_settings.hsvSaturation = 0;
        m_settings.hslHue = m_settings.hslSaturation = 0;
        m_settings.red = m_settings.green = m_settings.blue = 0;
    }
    showSettings();
    controlsChanged();
}

void ImageAdjustDialog::resetAll() {
    setSettings(ImageAdjustments());
}

void ImageAdjustDialog::showSettings() {
    m_updating = true;
    for (auto& [c, field] : m_intControls) {
        c.spin->setValue(*field);
        c.slider->setValue(*field);
    }
    m_equalize->setChecked(m_settings.equalize);
    m_angle->setValue(m_settings.angle);
    // The spin box handler, which normally moves the slider, is silent here, so the slider must be
    // set separately; the same goes for gamma below.
    m_angleSlider->setValue(int(std::lround(m_settings.angle)));
    m_antialias->setChecked(m_settings.antialias);
    m_gamma->setValue(m_settings.gamma);
    m_gammaSlider->setValue(int(std::lround(m_settings.gamma * 100)));
    m_updating = false;
}

void ImageAdjustDialog::controlsChanged() {
    refreshPreview();
}

void ImageAdjustDialog::refreshPreview() {
    // applyAdjustments() changes the bitmap it is given, so each preview starts from a fresh copy.
    // Otherwise contrast 20 followed by contrast 30 would apply both.
    TIEBitmap preview = copyBitmap(m_reduced);
    applyAdjustments(preview, m_settings);
    m_resultPreview = toQImage(preview);
    // A rotated preview may have grown; keep it inside the frame.
    QImage shown = m_resultPreview;
    // Only the picture on the label is scaled down; m_resultPreview keeps the size that was
    // computed.
    if (shown.width() > kPreviewSize || shown.height() > kPreviewSize)
        shown =
            shown.scaled(kPreviewSize, kPreviewSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_result->setPixmap(QPixmap::fromImage(shown));
}

} // namespace leafrun
