// The scan settings and TWAIN options dialogs, offscreen, with the scan
// controller on the virtual source and a private settings file.

#include "ScanSupport.h"

#include "scan/fOptions.h"
#include "scan/fscanparm.h"
#include "settings/uMemorizer.h"
#include "widgets/RadioGroup.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace leafrun::test {
namespace {

namespace sid = leafrun::settingid;

std::string listSource(const std::string& values) {
    // values is pasted into a JSON array, so it is plain text such as "75, 150". The current entry
    // is index 0, the first one. Only the vertical resolution is described, as that is the list
    // the dialog offers.
    return R"({"capabilities": {
        "ICAP_YRESOLUTION": {"container": "ENUMERATION", "type": "FIX32", "values": [)" +
           values + R"(], "current": 0}}})";
}

std::string rangeSource(double min, double max) {
    // std::to_string writes six decimals, so 50 becomes 50.000000, which JSON accepts as a number.
    // The step and the current value are fixed, as only the bounds differ between the cases.
    return R"({"capabilities": {
        "ICAP_YRESOLUTION": {"container": "RANGE", "type": "FIX32", "min": )" +
           std::to_string(min) + R"(, "max": )" + std::to_string(max) +
           R"(, "step": 10, "default": 100, "current": 100}}})";
}

// Adds a private settings store and the two dialogs to the controller fixture. Tests write stored
// values first, then show a dialog, because the values are loaded on showing. The parameterised
// suites below derive from this class and share its set-up.
class ScanDialogs : public ScanControllerFixture {
protected:
    static void SetUpTestSuite() {
        // QApplication keeps references to argc and argv for as long as it lives, so they are
        // static and not local to this call.
        static int argc = 1;
        static char name[] = "scan_dialogs_test";
        static char* argv[] = {name, nullptr};
        // Derived suites run this function again in the same process, and Qt allows only one
        // application object at a time. The first one made is kept until the process ends.
        if (!qApp)
            new QApplication(argc, argv);
    }

    void SetUp() override {
        ScanControllerFixture::SetUp();
        // The store is created and registered before the dialogs, so that it is in place from the
        // moment they are constructed.
        m_store = std::make_unique<tMemorizer>();
        setSharedMemorizer(m_store.get());
        m_dialog = std::make_unique<TfrmScanParms>();
        m_options = std::make_unique<TfrmOptions>();
    }

    void TearDown() override {
        // Taken down in reverse: the dialogs go first, then the shared pointer is cleared, and
        // only then is the store destroyed. In any other order a dialog or the shared pointer
        // could refer to a store that is gone.
        m_options.reset();
        m_dialog.reset();
        setSharedMemorizer(nullptr);
        m_store.reset();
        // With both dialogs destroyed, a remaining top-level widget is one that a dialog or a test
        // left behind.
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
        ScanControllerFixture::TearDown();
    }

    // Shows the settings dialog for the script's source.
    void showFor(const std::string& script) {
        useScript(script);
        tScanTwain& scan = controller();
        scan.RefreshSources();
        // A failed ASSERT returns from this helper only, not from the test that called it, so the
        // test goes on with a dialog that was not shown.
        ASSERT_TRUE(scan.SelectSource(0));
        // The controller is attached with its source already selected, and before show(), which
        // fills the resolution list from that source.
        m_dialog->setScanController(&scan);
        // The sliders get a fixed range here, since the scripts of these tests describe only a
        // resolution. -100 to 100 leaves room for the 30 and -20 used further down.
        m_dialog->SetBrightnessRange(-100, 100, 10, 0);
        m_dialog->SetContrastRange(-100, 100, 10, 0);
        m_dialog->show();
        ASSERT_TRUE(m_dialog->isVisible());
    }

    template <class T> T* find(QWidget* form, const char* name) {
        T* widget = form->findChild<T*>(QLatin1String(name));
        // EXPECT is used because ASSERT needs a function returning void. A wrong name is thus
        // reported together with the name, and the null pointer is handed back to the caller.
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    template <class T> T* control(const char* name) { return find<T>(m_dialog.get(), name); }

    void choose(const char* comboName, int index) {
        QComboBox* combo = control<QComboBox>(comboName);
        combo->setCurrentIndex(index);
        // setCurrentIndex changes the selection, but Qt sends activated only for a choice made by
        // the user. It is emitted by hand so that the dialog's handler runs as it would after a
        // real choice.
        Q_EMIT combo->activated(index);
    }

    void chooseMethod(int index) {
        auto* method = control<RadioGroup>("btnMethod");
        // A real click on the radio button, which takes the same path through the group's signals
        // as a user's choice would.
        QTest::mouseClick(method->button(index), Qt::LeftButton);
    }

    // The store is declared before the dialogs. Members are destroyed in reverse order, so the
    // dialogs would go first even without TearDown.
    std::unique_ptr<tMemorizer> m_store;
    std::unique_ptr<TfrmScanParms> m_dialog;
    std::unique_ptr<TfrmOptions> m_options;
};

TEST_F(ScanDialogs, ShowingSetsTheTextsAndTheSourceChoices) {
    // Nothing is stored in this test, so what the dialog shows are its starting values: method 0,
    // device default paper and 300 dpi.
    showFor(listSource("75, 150, 300"));
    EXPECT_EQ(m_dialog->size(), QSize(403, 362));
    EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("Scan settings"));
    auto* method = control<RadioGroup>("btnMethod");
    EXPECT_EQ(method->title(), QStringLiteral("Method:"));
    ASSERT_EQ(method->count(), 2);
    EXPECT_EQ(method->itemText(0), QStringLiteral("Manufacturer dialog"));
    EXPECT_EQ(method->itemText(1), QStringLiteral("No dialog (application scan)"));
    EXPECT_EQ(method->itemIndex(), 0);
    auto* colour = control<QComboBox>("cmbColorType");
    ASSERT_EQ(colour->count(), 3);
    EXPECT_EQ(colour->itemText(0), QStringLiteral("Line art (black &white)"));
    EXPECT_EQ(colour->itemText(2), QStringLiteral("Color"));
    EXPECT_EQ(control<QLabel>("lblRes")->text(), QStringLiteral("Resolution (DPI):"));
    EXPECT_EQ(control<QGroupBox>("grpPostProcessing")->title(),
              QStringLiteral("B/W Post processing:"));
    EXPECT_EQ(control<QPushButton>("btnOptions")->text(), QStringLiteral("Options..."));
    EXPECT_EQ(control<QComboBox>("cmbScanSize")->count(), 8);
    EXPECT_EQ(control<QComboBox>("cmbScanSize")->currentIndex(), 0);
    auto* dpi = control<QComboBox>("cmbDPI");
    ASSERT_EQ(dpi->count(), 3);
    EXPECT_EQ(dpi->itemText(1), QStringLiteral("150"));
    EXPECT_EQ(dpi->currentText(), QStringLiteral("300")); // nothing stored
    // For a source with a list, only the combo box is shown. The spin field belongs to sources
    // that give just a range.
    EXPECT_FALSE(control<QSpinBox>("edtDPI")->isVisible());
    EXPECT_EQ(control<QLabel>("edtBrightness")->text(), QStringLiteral("0"));
    EXPECT_FALSE(m_dialog->ScanSettingsAccepted);
}

// Every text of the dialog fits the place it is shown in: the radio items of
// the method group, the labels and the check box; no control covers another.
TEST_F(ScanDialogs, EveryTextIsShownWhole) {
    showFor(listSource("75, 150, 300"));
    // Lets pending layout and resize events run, so that the geometry read below is the final one.
    QCoreApplication::processEvents();
    auto* method = control<RadioGroup>("btnMethod");
    ASSERT_EQ(method->count(), 2);
    for (int i = 0; i < method->count(); ++i) {
        QRadioButton* item = method->button(i);
        SCOPED_TRACE(item->text().toStdString());
        // sizeHint is the room the widget needs for its text in the current font, so a smaller
        // width or height means that the text is cut off. The check follows the font of the
        // machine and needs no fixed pixel numbers.
        EXPECT_GE(item->width(), item->sizeHint().width());
        EXPECT_GE(item->height(), item->sizeHint().height());
        // Being wide enough is not sufficient: an item that reaches beyond the group's rectangle
        // is clipped by its parent.
        EXPECT_TRUE(method->rect().contains(item->geometry()));
    }
    EXPECT_FALSE(method->button(0)->geometry().intersects(method->button(1)->geometry()));
    for (QWidget* widget : m_dialog->findChildren<QWidget*>()) {
        // The search covers nested children too, so labels inside group boxes are checked against
        // their own parent. Other widget types are skipped; the radio items had their turn above.
        if (!qobject_cast<QLabel*>(widget) && !qobject_cast<QCheckBox*>(widget))
            continue;
        SCOPED_TRACE(widget->objectName().toStdString());
        EXPECT_GE(widget->width(), widget->sizeHint().width());
        EXPECT_GE(widget->height(), widget->sizeHint().height());
        EXPECT_TRUE(widget->parentWidget()->rect().contains(widget->geometry()));
    }
    // The controls of the dialog do not cover each other.
    const QList<QWidget*> shown =
        m_dialog->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // Only direct children are compared, since a group box naturally overlaps the controls inside
    // it. Each pair is met twice, once in either order, so one clash is reported two times.
    for (QWidget* a : shown) {
        for (QWidget* b : shown) {
            if (a != b && a->isVisible() && b->isVisible()) {
                EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                    << a->objectName().toStdString() << " " << b->objectName().toStdString();
            }
        }
    }
}

TEST_F(ScanDialogs, ManufacturerDialogLeavesOnlyMethodOptionsOkAndCancel) {
    // Starting in method 1 makes the controls enabled at first, which the next check confirms with
    // the colour list. Switching to method 0 then has something to disable.
    m_store->WriteIntegerSetting(sid::ScanType, 1);
    showFor(listSource("75, 150"));
    EXPECT_TRUE(control<QComboBox>("cmbColorType")->isEnabled());
    chooseMethod(0);
    const QStringList enabled = {QStringLiteral("btnMethod"), QStringLiteral("btnOptions"),
                                 QStringLiteral("btnOk"), QStringLiteral("BtnCancel")};
    for (QWidget* widget : m_dialog->findChildren<QWidget*>()) {
        const QString name = widget->objectName();
        // Leaves out what is not a control of its own: unnamed parts, the radio items inside the
        // method group, Qt's internal children and hidden widgets such as the unused resolution
        // field.
        if (name.isEmpty() || name.startsWith(QLatin1String("btnMethod_")) ||
            name.startsWith(QLatin1String("qt_")) || !widget->isVisible())
            continue;
        // Works in both directions: the four listed controls must be enabled, and each other
        // visible one must be disabled. A control added to the dialog is covered without changing
        // the test, provided it has a name.
        EXPECT_EQ(widget->isEnabled(), enabled.contains(name)) << name.toStdString();
    }
    // The lists take the button-face colour.
    EXPECT_EQ(control<QComboBox>("cmbDPI")->palette().color(QPalette::Base),
              QApplication::palette().color(QPalette::Active, QPalette::Button));
    chooseMethod(1);
    // Going back to method 1 has to restore the normal background, not just enable the list again.
    EXPECT_EQ(control<QComboBox>("cmbDPI")->palette().color(QPalette::Base),
              QApplication::palette().color(QPalette::Active, QPalette::Base));
}

TEST_F(ScanDialogs, GreyscaleDisablesInverseAndKeepsItsMark) {
    m_store->WriteIntegerSetting(sid::ScanType, 1);
    m_store->WriteBoolSetting(sid::Inverse, true);
    showFor(listSource("75, 150"));
    auto* inverse = control<QCheckBox>("chkInverse");
    EXPECT_TRUE(inverse->isEnabled());
    EXPECT_TRUE(inverse->isChecked());
    choose("cmbColorType", 1);
    EXPECT_FALSE(inverse->isEnabled());
    // Only the enabled state changes with the colour type. If the mark were cleared, going back to
    // line art would lose the user's choice.
    EXPECT_TRUE(inverse->isChecked());
    choose("cmbColorType", 0);
    EXPECT_TRUE(inverse->isEnabled());

    // A stored greyscale shows the mark too, disabled.
    m_dialog->hide();
    // The handler was tested above; this takes the other way in. The value is stored while the
    // dialog is hidden and is picked up when it is shown again, so loading must apply the same
    // rule for the check box.
    m_store->WriteIntegerSetting(sid::ColorType, 1);
    m_dialog->show();
    EXPECT_FALSE(inverse->isEnabled());
    EXPECT_TRUE(inverse->isChecked());
}

// source is a std::string because the scripts are put together by listSource and rangeSource, and
// the row has to own the text.
struct DefaultResolutionCase {
    const char* name;
    std::string source;
    int expected; // what the dialog shows and OK hands to the source
};
// Googletest finds this overload through the namespace of its argument, so it has to stay in the
// same namespace as the struct.
void PrintTo(const DefaultResolutionCase& row, std::ostream* os) {
    *os << row.name;
}

class DefaultResolution : public ScanDialogs,
                          public ::testing::WithParamInterface<DefaultResolutionCase> {};

// With no stored resolution the dialog starts at 300 dpi, or the offered
// resolution nearest to it, not at the source's first entry.
TEST_P(DefaultResolution, NothingStoredStartsAtTheOfferNearest300) {
    const DefaultResolutionCase& row = GetParam();
    showFor(row.source);
    auto* spin = control<QSpinBox>("edtDPI");
    auto* list = control<QComboBox>("cmbDPI");
    // The source decides which control is shown: a list fills the combo box, a range uses the spin
    // field. The expected number is the same kind of value for both.
    if (list->isVisible())
        EXPECT_EQ(list->currentText(), QString::number(row.expected));
    else
        EXPECT_EQ(spin->value(), row.expected);
    chooseMethod(1);
    QTest::mouseClick(control<QPushButton>("btnOk"), Qt::LeftButton);
    // OK must give the controller and the store the same number that was shown, although the user
    // never touched the resolution.
    EXPECT_EQ(controller().Resolution, row.expected);
    EXPECT_EQ(m_store->ReadFloatSetting(sid::DPI), row.expected);
}

// In the tie, 200 and 400 are both 100 away from 300 and the higher one wins. Of 600 and 1200 the
// first is nearer, 300 away against 900. For a range, 300 is limited to the bounds, so 50 to 200
// gives 200.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultResolution,
    ::testing::Values(DefaultResolutionCase{"ListWith300", listSource("75, 150, 300, 600"), 300},
                      DefaultResolutionCase{"ListBelow300", listSource("75, 100, 200"), 200},
                      DefaultResolutionCase{"ListAbove300", listSource("600, 1200"), 600},
                      DefaultResolutionCase{"TieTakesTheFiner", listSource("100, 200, 400"), 400},
                      DefaultResolutionCase{"RangeWith300", rangeSource(50, 1200), 300},
                      DefaultResolutionCase{"RangeBelow300", rangeSource(50, 200), 200}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ScanDialogs, AStoredResolutionNotListedSelectsNothingAndOkTakesTheNextAbove) {
    m_store->WriteFloatSetting(sid::DPI, 300);
    showFor(listSource("100, 200, 400"));
    // A stored value the source does not offer is shown as no selection at all. This differs from
    // the case with nothing stored, where the nearest offer is preselected.
    EXPECT_EQ(control<QComboBox>("cmbDPI")->currentIndex(), -1);
    QTest::mouseClick(control<QPushButton>("btnOk"), Qt::LeftButton);
    EXPECT_TRUE(m_dialog->ScanSettingsAccepted);
    EXPECT_FALSE(m_dialog->isVisible());
    // OK replaces the stored 300 with the smallest offer above it, 400. From then on the stored
    // value, the dialog and the controller agree on a resolution the source has.
    EXPECT_EQ(m_store->ReadFloatSetting(sid::DPI), 400);
    EXPECT_EQ(m_dialog->ListResolution(), 400);
    EXPECT_EQ(controller().Resolution, 400);
}

TEST_F(ScanDialogs, OkWithNothingAboveTheStoredResolutionTakesTheLargest) {
    m_store->WriteFloatSetting(sid::DPI, 1200);
    // No entry lies above 1200, so the largest one is used. It stands in the middle of the list,
    // which shows that size counts and not position, and 200.4 is stored as 200.
    showFor(listSource("100, 200.4, 150"));
    QTest::mouseClick(control<QPushButton>("btnOk"), Qt::LeftButton);
    EXPECT_EQ(m_store->ReadFloatSetting(sid::DPI), 200);
    EXPECT_EQ(controller().Resolution, 200);
}

TEST_F(ScanDialogs, AStoredListedResolutionIsSelectedWithoutReachingTheController) {
    // A stored fraction is matched after rounding: 149.6 counts as 150 and finds that entry.
    m_store->WriteFloatSetting(sid::DPI, 149.6);
    showFor(listSource("75, 150, 300"));
    EXPECT_EQ(control<QComboBox>("cmbDPI")->currentText(), QStringLiteral("150"));
    // Loading runs no change handler.
    EXPECT_EQ(controller().ImageIO->TWainParams().YRes().Current(), 75);
    choose("cmbDPI", 2);
    EXPECT_EQ(controller().Resolution, 300);
    // A choice made by the user does reach the TWAIN parameters, and it sets the horizontal
    // resolution too, although the list comes from the vertical one.
    EXPECT_EQ(controller().ImageIO->TWainParams().XRes().Current(), 300);
}

TEST_F(ScanDialogs, AStoredPaperShowsAndOkAppliesAndStoresIt) {
    m_store->WriteIntegerSetting(sid::ScanSize, 1);
    showFor(listSource("75"));
    EXPECT_EQ(control<QComboBox>("cmbScanSize")->currentText(), QStringLiteral("A4"));
    // The dialog shows A4, but the driver has no frame yet: a stored paper is applied only by OK.
    // A scan started without confirming the dialog would not use it.
    EXPECT_FALSE(controller().Driver.FrameChosen);
    QTest::mouseClick(control<QPushButton>("btnOk"), Qt::LeftButton);
    EXPECT_TRUE(controller().Driver.FrameChosen);
    EXPECT_EQ(controller().PaperIndex, 1);
    EXPECT_EQ(controller().Driver.FrameWidth, 8.27);
    EXPECT_EQ(m_store->ReadIntegerSetting(sid::ScanSize), 1);
}

// min and max are what the source reports; spinMin and spinMax are the limits the field must show
// for them. They differ only where the source's range cannot be used.
struct RangeCase {
    const char* name;
    double min, max;
    int spinMin, spinMax;
};
// Rows print as their names, not as bytes.
void PrintTo(const RangeCase& row, std::ostream* os) {
    *os << row.name;
}

class RangeOnly : public ScanDialogs, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(RangeOnly, TheSpinFieldTakesTheListsPlace) {
    const RangeCase& row = GetParam();
    // 500 lies inside two of the spin ranges and above the third, so the rows cover both a value
    // that is kept and one that is cut.
    m_store->WriteFloatSetting(sid::DPI, 500);
    showFor(rangeSource(row.min, row.max));
    auto* spin = control<QSpinBox>("edtDPI");
    auto* list = control<QComboBox>("cmbDPI");
    EXPECT_TRUE(spin->isVisible());
    // Being visible and being enabled are separate: the source's range makes the field appear,
    // while the method decides whether it can be edited. No method is stored here, so method 0
    // applies and the field is disabled.
    EXPECT_TRUE(spin->isEnabled() == (control<RadioGroup>("btnMethod")->itemIndex() == 1));
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(spin->x(), 136);
    // The field takes over the position of the hidden list, so the dialog looks the same for both
    // kinds of source.
    EXPECT_EQ(spin->x(), list->x());
    EXPECT_EQ(spin->minimum(), row.spinMin);
    EXPECT_EQ(spin->maximum(), row.spinMax);
    // Gives 500, 400 and 500 for the three rows: only the source that ends at 400 cuts the stored
    // value.
    EXPECT_EQ(spin->value(), std::min(500, row.spinMax));
    // Loading did not reach the controller.
    EXPECT_EQ(controller().Resolution, 150);
    QTest::mouseClick(control<QPushButton>("btnOk"), Qt::LeftButton);
    EXPECT_EQ(m_store->ReadFloatSetting(sid::DPI), spin->value());
    EXPECT_EQ(controller().Resolution, spin->value());
}

// The range from 0 to 40000 is rejected as a whole and replaced by 75 to 600. It is not cut down
// to its usable part.
INSTANTIATE_TEST_SUITE_P(Cases, RangeOnly,
                         ::testing::Values(RangeCase{"SourceRange", 50, 1200, 50, 1200},
                                           RangeCase{"SmallSourceRange", 100, 400, 100, 400},
                                           RangeCase{"UnusableRange", 0, 40000, 75, 600}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(ScanDialogs, UnusableStoredValuesAreIgnored) {
    // The stored numbers lie outside what the dialog offers: methods are 0 and 1, colour types 0
    // to 2 and papers 0 to 7. None of them may select an entry or clear the control.
    m_store->WriteIntegerSetting(sid::ScanType, 2);
    m_store->WriteIntegerSetting(sid::ColorType, 3);
    m_store->WriteIntegerSetting(sid::ScanSize, 9);
    m_store->WriteFloatSetting(sid::DPI, std::numeric_limits<double>::quiet_NaN());
    useScript(listSource("75, 150"));
    // Paper 2 is set on the controller beforehand. With an unusable stored paper the dialog falls
    // back to the controller's current choice, so index 2 is expected below and not 0.
    controller().SetPaperSize(2);
    showFor(listSource("75, 150"));
    EXPECT_EQ(control<RadioGroup>("btnMethod")->itemIndex(), 0);
    EXPECT_EQ(control<QComboBox>("cmbColorType")->currentIndex(), 0);
    EXPECT_EQ(control<QComboBox>("cmbScanSize")->currentIndex(), 2);
    // An unusable resolution counts as none: the offer nearest 300 dpi.
    EXPECT_EQ(control<QComboBox>("cmbDPI")->currentText(), QStringLiteral("150"));

    // Loading happens on showing, so the dialog is hidden and shown again to make it read the new
    // value. Infinity passes a test for NaN and therefore gets its own round.
    m_dialog->hide();
    m_store->WriteFloatSetting(sid::DPI, std::numeric_limits<double>::infinity());
    m_dialog->show();
    EXPECT_EQ(control<QComboBox>("cmbDPI")->currentText(), QStringLiteral("150"));
}

TEST_F(ScanDialogs, OkStoresEveryChoiceAndCancelNone) {
    showFor(listSource("75, 150, 300"));
    chooseMethod(1);
    choose("cmbColorType", 0);
    choose("cmbDPI", 1);
    // The sliders are set directly; the label beside the brightness slider has to follow, as the
    // next line checks.
    control<QSlider>("trkBrightness")->setValue(30);
    EXPECT_EQ(control<QLabel>("edtBrightness")->text(), QStringLiteral("30"));
    control<QSlider>("trkContrast")->setValue(-20);
    control<QCheckBox>("chkInverse")->click();
    EXPECT_TRUE(control<QCheckBox>("chkInverse")->isChecked());
    QTest::mouseClick(control<QPushButton>("BtnCancel"), Qt::LeftButton);
    EXPECT_FALSE(m_dialog->ScanSettingsAccepted);
    // The value read is of no interest. The call is made for its side effect, because
    // LastReadMissed reports whether the most recent read found a stored value.
    m_store->ReadIntegerSetting(sid::ScanType);
    EXPECT_TRUE(m_store->LastReadMissed());

    // Nothing was stored: the controls keep what they showed.
    m_dialog->show();
    // The method does not keep its last state: it was 1 before Cancel and is 0 again now, with
    // nothing stored. That is why it is chosen a second time below, while the check box and slider
    // need no new input.
    EXPECT_EQ(control<RadioGroup>("btnMethod")->itemIndex(), 0);
    EXPECT_TRUE(control<QCheckBox>("chkInverse")->isChecked());
    EXPECT_EQ(control<QSlider>("trkBrightness")->value(), 30);
    chooseMethod(1);
    choose("cmbDPI", 2);
    QTest::mouseClick(control<QPushButton>("btnOk"), Qt::LeftButton);
    EXPECT_TRUE(m_dialog->ScanSettingsAccepted);
    EXPECT_EQ(m_store->ReadIntegerSetting(sid::ScanType), 1);
    EXPECT_EQ(m_store->ReadIntegerSetting(sid::ColorType), 0);
    EXPECT_EQ(m_store->ReadIntegerSetting(sid::ScanSize), 0);
    EXPECT_EQ(m_store->ReadFloatSetting(sid::DPI), 300);
    EXPECT_EQ(m_store->ReadIntegerSetting(sid::Brightness), 30);
    // The contrast was set before Cancel and not touched since. It is stored now because OK writes
    // what the controls show, whichever showing the change was made in.
    EXPECT_EQ(m_store->ReadIntegerSetting(sid::Contrast), -20);
    EXPECT_TRUE(m_store->ReadBoolSetting(sid::Inverse));
    // Read after OK has closed the dialog: these accessors still report the accepted state when it
    // is no longer visible.
    EXPECT_EQ(m_dialog->MethodIndex(), 1);
    EXPECT_TRUE(m_dialog->InverseEnabled());
    EXPECT_TRUE(m_dialog->InverseChecked());
}

TEST_F(ScanDialogs, OptionsShowTheirTextsAndOkWritesAllFive) {
    // Two options are stored as true and three are left unset, so the test covers both stored and
    // absent values when the form is shown.
    m_store->WriteBoolSetting(sid::MemoryMode, true);
    m_store->WriteBoolSetting(sid::Progress, true);
    m_options->show();
    QWidget* form = m_options.get();
    EXPECT_EQ(m_options->size(), QSize(398, 242));
    EXPECT_EQ(m_options->windowTitle(), QStringLiteral("Options"));
    EXPECT_EQ(find<QPushButton>(form, "_btnOK")->text(), QStringLiteral("OK"));
    EXPECT_EQ(find<QPushButton>(form, "_btnCancel")->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(find<QGroupBox>(form, "grpTwain")->title(), QStringLiteral("Twain Acquisition:"));
    EXPECT_EQ(find<QCheckBox>(form, "chkProbe")->text(),
              QStringLiteral("Negociate parameters with device"));
    auto* memory = find<QCheckBox>(form, "chkMemoryMode");
    // Memory mode is shown with its stored mark but cannot be changed here, since its group is
    // disabled as well. OK still has to write the mark back unchanged, which the table below
    // checks.
    EXPECT_FALSE(memory->isEnabled());
    EXPECT_FALSE(find<QGroupBox>(form, "grpStorage")->isEnabled());
    EXPECT_TRUE(memory->isChecked());
    EXPECT_TRUE(find<QCheckBox>(form, "chkProgressIndicator")->isChecked());

    find<QCheckBox>(form, "chkDisableOpen")->click();
    QTest::mouseClick(find<QPushButton>(form, "_btnCancel"), Qt::LeftButton);
    // Read only so that LastReadMissed can tell that Cancel wrote nothing for the option clicked
    // just before.
    m_store->ReadBoolSetting(sid::DisableOpen);
    EXPECT_TRUE(m_store->LastReadMissed());

    m_options->show();
    // Showing reloads: the unsaved click is gone only where a value was stored.
    find<QCheckBox>(form, "chkProbe")->click();
    // Progress was stored as true, so it is loaded with its mark and this click clears it. The
    // first option keeps the click made before Cancel, because there was no stored value to load
    // over it.
    find<QCheckBox>(form, "chkProgressIndicator")->click();
    QTest::mouseClick(find<QPushButton>(form, "_btnOK"), Qt::LeftButton);
    EXPECT_FALSE(m_options->isVisible());
    // The values after both showings: the first was clicked before Cancel and kept, Progress was
    // clicked off, Compatibility was never touched, MemoryMode kept its stored mark and Probe was
    // clicked on.
    const std::pair<std::uint8_t, bool> stored[] = {{sid::DisableOpen, true},
                                                    {sid::Progress, false},
                                                    {sid::Compatibility, false},
                                                    {sid::MemoryMode, true},
                                                    {sid::Probe, true}};
    for (const auto& [id, value] : stored) {
        // The id is printed as an int because a std::uint8_t would appear as a character in the
        // message.
        EXPECT_EQ(m_store->ReadBoolSetting(id), value) << int(id);
        // Compatibility and Progress are expected to be false, which a read could also give for a
        // value that is absent. This check shows that OK really wrote them.
        EXPECT_FALSE(m_store->LastReadMissed()) << int(id);
    }
}

} // namespace
} // namespace leafrun::test
