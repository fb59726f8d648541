// The image adjust dialog, driven offscreen by object name as a user would.

#include "widgets/ImageAdjustDialog.h"

#include "imaging/ImageAdjust.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include "TestApp.h"

#include <gtest/gtest.h>

#include <functional>

using namespace leafrun;

namespace {

// Matches only a visible window, so a dialog that is constructed but not yet shown is passed over.
// Returns null when there is none.
QDialog* findAdjustDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("ImageAdjustDialog") && w->isVisible())
            return qobject_cast<QDialog*>(w);
    return nullptr;
}

// Finds a descendant by object name and type, or null. T may be a base class: QAbstractButton
// finds a button whatever its concrete class is.
template <class T> T* child(QWidget* parent, const char* name) {
    return parent->findChild<T*>(QString::fromLatin1(name));
}

// Runs `step` on the dialog once it is shown; `step` ends it.
void whenShown(std::function<void(QDialog*)> step) {
    // Must be queued before execute(), which does not return until the dialog is closed; the zero
    // timer fires inside the dialog's own event loop. The step is captured by value because
    // whenShown has returned by then.
    QTimer::singleShot(0, [step] {
        QDialog* d = findAdjustDialog();
        ASSERT_NE(d, nullptr);
        step(d);
    });
}

TIEBitmap colourPage() {
    TIEBitmap b(300, 200, TIEPixelFormat::ie24RGB);
    // Red follows x and wraps at 256, green follows y, and blue is constant: pixel (299, 199) is
    // red 43, green 199, blue 90. Varied pixels make a changed or shifted image compare unequal.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            b.setPixelRgb(x, y, std::uint32_t(x % 256) << 16 | std::uint32_t(y) << 8 | 90u);
    return b;
}

class ImageAdjustDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureTestApp(); }
    void TearDown() override {
        // Lets leftover timers and posted events run first, so that the checks see the final
        // state.
        QApplication::processEvents();
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
        // A null cursor means that each override cursor set during the test was restored.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
};

TEST_F(ImageAdjustDialogTest, OffersTheSevenPagesInOrderWithFixedTexts) {
    const TIEBitmap page = colourPage();
    ImageAdjustDialog dialog(page);
    auto* tabs = child<QTabWidget>(&dialog, "pgcPages");
    ASSERT_NE(tabs, nullptr);
    const QStringList expected = {QStringLiteral("Contrast"),
                                  QStringLiteral("HSV"),
                                  QStringLiteral("HSL"),
                                  QStringLiteral("RGB"),
                                  QStringLiteral("Equalization"),
                                  QStringLiteral("Rotate"),
                                  QStringLiteral("Gamma Correction")};
    // Has to hold before the loop, which indexes the expected texts by tab number.
    ASSERT_EQ(tabs->count(), expected.size());
    for (int i = 0; i < tabs->count(); ++i) {
        EXPECT_EQ(tabs->tabText(i), expected[i]);
        // Every page has its own Reset.
        const auto buttons = tabs->widget(i)->findChildren<QAbstractButton*>();
        EXPECT_TRUE(std::any_of(buttons.begin(), buttons.end(), [](QAbstractButton* b) {
            return b->text() == QStringLiteral("Reset");
        })) << i;
    }
    // Every input control has an accessible name.
    for (QWidget* w : dialog.findChildren<QWidget*>()) {
        // QAbstractSpinBox covers both the integer and the decimal spin boxes.
        if (qobject_cast<QSlider*>(w) || qobject_cast<QAbstractSpinBox*>(w)) {
            EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
        }
    }
}

TEST_F(ImageAdjustDialogTest, PreviewFollowsTheControlsAndResetRestoresIt) {
    const TIEBitmap page = colourPage();
    ImageAdjustDialog dialog(page);
    const QImage original = dialog.originalPreview();
    EXPECT_LE(original.width(), ImageAdjustDialog::kPreviewSize);
    // With neutral settings the result equals the original pixel for pixel, which lets later
    // checks detect a full reset by comparing images.
    EXPECT_EQ(dialog.resultPreview(), original);

    child<QSlider>(&dialog, "trkBrightness")->setValue(40);
    EXPECT_EQ(dialog.settings().brightness, 40);
    // Slider and spin box edit one value, so moving either must update the other.
    EXPECT_EQ(child<QSpinBox>(&dialog, "edtBrightness")->value(), 40);
    const QImage brighter = dialog.resultPreview();
    EXPECT_NE(brighter, original);
    EXPECT_GT(qGray(brighter.pixel(5, 5)), qGray(original.pixel(5, 5)));

    // Another page adds to it; Reset of the first page leaves the second.
    child<QCheckBox>(&dialog, "chkEqualize")->setChecked(true);
    child<QAbstractButton>(&dialog, "btnResetContrast")->click();
    EXPECT_EQ(dialog.settings().brightness, 0);
    EXPECT_EQ(child<QSlider>(&dialog, "trkBrightness")->value(), 0);
    // Only the contrast page was reset; the equalization set on its own page is still in force.
    EXPECT_TRUE(dialog.settings().equalize);
    child<QAbstractButton>(&dialog, "btnResetEqualization")->click();
    EXPECT_TRUE(dialog.settings().isNeutral());
    EXPECT_EQ(dialog.resultPreview(), original);

    // A rotation shows on the preview as a larger canvas.
    child<QDoubleSpinBox>(&dialog, "edtAngle")->setValue(30);
    // A 300 x 200 image turned by 30 degrees needs a height of about 200 * cos 30 + 300 * sin 30 =
    // 323, so the canvas grows in proportion.
    EXPECT_GT(dialog.resultPreview().height(), original.height());
    child<QAbstractButton>(&dialog, "btnResetRotate")->click();
    EXPECT_EQ(child<QDoubleSpinBox>(&dialog, "edtAngle")->value(), 0.0);
}

TEST_F(ImageAdjustDialogTest, OkAppliesEveryPageToTheFullImage) {
    TIEBitmap image = colourPage();
    const TIEBitmap before = image;
    // The two values sit on different pages, and a single OK must apply both.
    whenShown([](QDialog* d) {
        child<QSpinBox>(d, "edtBrightness")->setValue(20);
        child<QDoubleSpinBox>(d, "edtGamma")->setValue(1.5);
        child<QAbstractButton>(d, "btnOK")->click();
    });
    EXPECT_TRUE(ImageAdjustDialog::execute(nullptr, image));

    // The expected image comes from running the same settings on an untouched full-size copy, so a
    // result taken from the reduced preview would not match.
    TIEBitmap expected = before;
    ImageAdjustments s;
    s.brightness = 20;
    s.gamma = 1.5;
    applyAdjustments(expected, s);
    EXPECT_TRUE(image == expected);
    // Guards against both sides being equal merely because nothing was adjusted.
    EXPECT_FALSE(image == before);
}

TEST_F(ImageAdjustDialogTest, CancelAndNeutralOkLeaveTheImageAlone) {
    TIEBitmap image = colourPage();
    const TIEBitmap before = image;
    whenShown([](QDialog* d) {
        child<QSpinBox>(d, "edtContrast")->setValue(70);
        child<QAbstractButton>(d, "btnCancel")->click();
    });
    EXPECT_FALSE(ImageAdjustDialog::execute(nullptr, image));
    EXPECT_TRUE(image == before);

    whenShown([](QDialog* d) { child<QAbstractButton>(d, "btnOK")->click(); });
    // The return value tells that the dialog was accepted, not that the image changed. The
    // unchanged image also shows that the cancelled contrast of 70 was not carried into this
    // second dialog.
    EXPECT_TRUE(ImageAdjustDialog::execute(nullptr, image));
    EXPECT_TRUE(image == before);
}

TEST_F(ImageAdjustDialogTest, GreyPagesStayGreyWithColourControlsDisabled) {
    for (TIEPixelFormat f : {TIEPixelFormat::ie8g, TIEPixelFormat::ie16g}) {
        TIEBitmap image(64, 48, f);
        image.fill(0x50);
        // Set inside the step and tested after execute(), so the test cannot pass without the
        // control checks having run.
        bool checked = false;
        whenShown([&checked](QDialog* d) {
            // Hue, saturation and the RGB channels have no meaning on a grey page, while value,
            // lightness, contrast, angle and gamma still apply.
            for (const char* name :
                 {"trkHsvHue", "edtHsvSaturation", "trkHslHue", "edtHslSaturation", "trkRed",
                  "edtGreen", "edtBlue", "btnResetRGB"})
                EXPECT_FALSE(child<QWidget>(d, name)->isEnabled()) << name;
            for (const char* name :
                 {"trkHsvValue", "edtHslLightness", "edtContrast", "edtAngle", "edtGamma"})
                EXPECT_TRUE(child<QWidget>(d, name)->isEnabled()) << name;
            child<QSpinBox>(d, "edtHsvValue")->setValue(50);
            child<QDoubleSpinBox>(d, "edtAngle")->setValue(15);
            checked = true;
            child<QAbstractButton>(d, "btnOK")->click();
        });
        EXPECT_TRUE(ImageAdjustDialog::execute(nullptr, image));
        EXPECT_TRUE(checked);
        EXPECT_EQ(image.pixelFormat(), f);
        // At 15 degrees the width becomes about 64 * cos 15 + 48 * sin 15 = 74.
        EXPECT_GT(image.width(), 64); // the rotation grew the canvas
    }
}

TEST_F(ImageAdjustDialogTest, ColourPagesKeepTheirDepth) {
    TIEBitmap image(40, 30, TIEPixelFormat::ie48RGB);
    image.fill(0x30);
    whenShown([](QDialog* d) {
        EXPECT_TRUE(child<QWidget>(d, "trkRed")->isEnabled());
        // The setting is a percentage of the full channel range: 10 % of 65535 is 6553.5.
        child<QSpinBox>(d, "edtRed")->setValue(10);
        child<QAbstractButton>(d, "btnOK")->click();
    });
    EXPECT_TRUE(ImageAdjustDialog::execute(nullptr, image));
    EXPECT_EQ(image.pixelFormat(), TIEPixelFormat::ie48RGB);
    // 12336 + 6553.5 is about 18890, and divided by 257 that rounds to 74, which is 48 + 26.
    // Taking just the high byte would give 73.
    EXPECT_EQ(image.pixelRgb(0, 0) >> 16, 0x30u + 26u); // 0x3030 + 6553.5, reduced to 8 bits
}

TEST_F(ImageAdjustDialogTest, BilevelAndEmptyImagesAreNotOffered) {
    TIEBitmap bilevel(16, 16, TIEPixelFormat::ie1g);
    const TIEBitmap before = bilevel;
    // No step is queued here: execute() has to return false without opening the dialog, since
    // nothing would close it and the test would hang.
    EXPECT_FALSE(ImageAdjustDialog::execute(nullptr, bilevel));
    EXPECT_TRUE(bilevel == before);
    TIEBitmap empty;
    EXPECT_FALSE(ImageAdjustDialog::execute(nullptr, empty));
}

} // namespace
