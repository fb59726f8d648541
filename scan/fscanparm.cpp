/*
 * Turns stored settings and the offers of a scan controller into dialog controls, and the user's
 * choices back into both. Each showing rebuilds the lists, decides whether the resolution is a
 * list or a spin field, loads the stored values and finally enables controls for the chosen
 * method. The hidden state of the two resolution controls is what later steps test to learn which
 * one is in use. Change handlers pass single choices on at once, and OK hands over resolution and
 * paper again, because loaded values have not reached the controller by then.
 */
#include "scan/fscanparm.h"

#include "i18n/utLocalizer.h"
#include "scan/fOptions.h"
#include "scan/uScanTwain.h"
#include "settings/uMemorizer.h"
#include "widgets/ErrorGuard.h"
#include "widgets/RadioGroup.h"

#include "ui_fscanparm.h"

#include <QApplication>
#include <QShowEvent>
#include <QSignalBlocker>

#include <cmath>
#include <cstdlib>
#include <limits>

TfrmScanParms* frmScanParms = nullptr;

namespace {

namespace sid = leafrun::settingid;

// Left edge shared by the resolution list and the spin field.
constexpr int kResolutionLeft = 136;
// Bounds of the spin field when the source gives no usable range.
constexpr int kDefaultDpiMin = 75;
constexpr int kDefaultDpiMax = 600;
// The resolution of a first scan, when the source offers it.
constexpr int kDefaultDpi = 300;
// Resolutions at or above this are not believable.
constexpr double kDpiLimit = 32767;

// A stored resolution worth using: finite and inside the believable range.
bool usableDpi(double dpi) {
    // 300 passes; 0, a negative number, NaN, infinity and 32767 do not. Whatever passes therefore
    // still fits an int after rounding.
    return std::isfinite(dpi) && dpi > 0 && dpi < kDpiLimit;
}

void paintField(QWidget* field, const QColor& colour) {
    // Works on a copy of the field's own palette and replaces one role, so its other colours stay
    // as they are.
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, colour);
    field->setPalette(palette);
}

} // namespace

TfrmScanParms::TfrmScanParms(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmScanParms>()) {
    m_ui->setupUi(this);
    Ui::TfrmScanParms& ui = *m_ui;
    connect(ui.btnMethod, &leafrun::RadioGroup::clicked, this, &TfrmScanParms::btnMethodClick);
    // QComboBox emits activated for user choices only, so the setCurrentIndex calls made while
    // loading do not run these handlers. QSpinBox and QSlider emit valueChanged for program
    // changes too, which is why FormShow blocks the spin field.
    connect(ui.cmbColorType, &QComboBox::activated, this, &TfrmScanParms::cmbColorTypeChange);
    connect(ui.cmbScanSize, &QComboBox::activated, this, &TfrmScanParms::cmbScanSizeChange);
    connect(ui.cmbDPI, &QComboBox::activated, this, &TfrmScanParms::cmbDPIChange);
    connect(ui.edtDPI, &QSpinBox::valueChanged, this, &TfrmScanParms::edtDPIChange);
    connect(ui.trkBrightness, &QSlider::valueChanged, this, &TfrmScanParms::trkBrightnessChange);
    connect(ui.trkContrast, &QSlider::valueChanged, this, &TfrmScanParms::trkContrastChange);
    connect(ui.btnOptions, &QPushButton::clicked, this, &TfrmScanParms::btnOptionsClick);
    connect(ui.btnOk, &QPushButton::clicked, this, &TfrmScanParms::btnOkClick);
    connect(ui.BtnCancel, &QPushButton::clicked, this, &TfrmScanParms::BtnCancelClick);
    frmScanParms = this;
}

TfrmScanParms::~TfrmScanParms() {
    if (frmScanParms == this)
        frmScanParms = nullptr;
}

// ---- The caller's side ----------------------------------------------------------

namespace {

void setSliderRange(QSlider* slider, int minimum, int maximum, int step, int position) {
    // A new range can move the slider's value and emit valueChanged with an intermediate position.
    // The signals are held back here, and the callers refresh the number field once afterwards.
    const QSignalBlocker quiet(slider);
    // The range comes before the position, because setValue limits the position to the range in
    // force at that moment.
    slider->setRange(minimum, maximum);
    slider->setTickInterval(step);
    slider->setValue(position);
}

} // namespace

void TfrmScanParms::SetBrightnessRange(int minimum, int maximum, int step, int position) {
    setSliderRange(m_ui->trkBrightness, minimum, maximum, step, position);
    trkBrightnessChange();
}

void TfrmScanParms::SetContrastRange(int minimum, int maximum, int step, int position) {
    setSliderRange(m_ui->trkContrast, minimum, maximum, step, position);
    trkContrastChange();
}

int TfrmScanParms::MethodIndex() const {
    return m_ui->btnMethod->itemIndex();
}

int TfrmScanParms::ColorTypeIndex() const {
    return m_ui->cmbColorType->currentIndex();
}

int TfrmScanParms::SpinResolution() const {
    return m_ui->edtDPI->value();
}

int TfrmScanParms::ListResolution() const {
    const int index = m_ui->cmbDPI->currentIndex();
    // Reads the number stored with the entry, not its text, so the wording of an entry does not
    // matter here.
    return index < 0 ? -1 : m_ui->cmbDPI->itemData(index).toInt();
}

int TfrmScanParms::BrightnessPosition() const {
    return m_ui->trkBrightness->value();
}

int TfrmScanParms::ContrastPosition() const {
    return m_ui->trkContrast->value();
}

bool TfrmScanParms::InverseEnabled() const {
    return m_ui->chkInverse->isEnabled();
}

bool TfrmScanParms::InverseChecked() const {
    return m_ui->chkInverse->isChecked();
}

// ---- Showing ------------------------------------------------------------------

void TfrmScanParms::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Restoring a minimised window also sends a show event, a spontaneous one; loading again then
    // would overwrite choices in progress.
    if (!event->spontaneous())
        leafrun::guarded(this, [this] { FormShow(); });
}

void TfrmScanParms::ApplyTexts() {
    using leafrun::GetText;
    using leafrun::TextId;
    using leafrun::withColon;
    Ui::TfrmScanParms& ui = *m_ui;
    setWindowTitle(GetText(TextId::ScanSettings));
    ui.btnMethod->setTitle(withColon(TextId::Method));
    // The items are rebuilt at each showing and must be cleared first, or they would pile up. This
    // also loses the selection, which is why LoadSettings has to run after ApplyTexts.
    ui.btnMethod->clearItems();
    ui.btnMethod->addItem(GetText(TextId::ManufacturerDialog));
    ui.btnMethod->addItem(GetText(TextId::NoDialog));
    ui.btnMethod->setItemIndex(0);
    ui.lblColorType->setText(withColon(TextId::ColorType));
    ui.cmbColorType->clear();
    ui.cmbColorType->addItems(
        {GetText(TextId::LineArt), GetText(TextId::Greyscale), GetText(TextId::Color)});
    ui.lblPaperSize->setText(withColon(TextId::PaperSize));
    ui.lblRes->setText(withColon(TextId::Resolution));
    ui.edtDPI->setAccessibleName(GetText(TextId::Resolution));
    ui.grpAdjust->setTitle(withColon(TextId::ScanAdjust));
    ui.lblBrightness->setText(withColon(TextId::Brightness));
    ui.lblContrast->setText(withColon(TextId::Contrast));
    ui.edtBrightness->setAccessibleName(GetText(TextId::Brightness));
    ui.edtContrast->setAccessibleName(GetText(TextId::Contrast));
    ui.grpPostProcessing->setTitle(withColon(TextId::BwPostProcessing));
    ui.chkInverse->setText(GetText(TextId::Inverse));
    ui.btnOptions->setText(GetText(TextId::Options) + QStringLiteral("..."));
    ui.btnOk->setText(GetText(TextId::Ok));
    ui.BtnCancel->setText(GetText(TextId::Cancel));
}

void TfrmScanParms::FormShow() {
    Ui::TfrmScanParms& ui = *m_ui;
    // Nothing below is a user action: no change handler may run.
    const QSignalBlocker quietSpin(ui.edtDPI);

    ui.edtDPI->move(kResolutionLeft, ui.edtDPI->y());
    ApplyTexts();
    // Reset at each showing, so that a Cancel does not leave the true of an earlier OK behind.
    ScanSettingsAccepted = false;

    ui.cmbScanSize->clear();
    ui.cmbDPI->clear();
    bool rangeOnly = false;
    if (m_controller) {
        ui.cmbScanSize->addItems(m_controller->PaperSizeNames());
        const int paper = m_controller->PaperIndex;
        // With five names, index 4 is kept and 5 falls back to the first entry. A stored paper
        // setting read later in LoadSettings can still replace this choice.
        ui.cmbScanSize->setCurrentIndex(paper >= 1 && paper < ui.cmbScanSize->count() ? paper : 0);

        // The integer goes into the item data, from which ListResolution and both default searches
        // read it.
        for (const tResolutionChoice& choice : m_controller->ResolutionChoices())
            ui.cmbDPI->addItem(choice.first, choice.second);
        rangeOnly = m_controller->ResolutionRangeOnly;
        const int minimum = m_controller->ResolutionMin;
        const int maximum = m_controller->ResolutionMax;
        // A range of 50 to 1200 is taken over as it is; one with a minimum of 0, a minimum above
        // its maximum or a maximum of 32767 gives way to 75 to 600. A step that is not positive
        // becomes 1.
        if (rangeOnly && minimum > 0 && minimum <= maximum && maximum < kDpiLimit) {
            ui.edtDPI->setRange(minimum, maximum);
            ui.edtDPI->setSingleStep(m_controller->ResolutionStep > 0 ? m_controller->ResolutionStep
                                                                      : 1);
        } else {
            ui.edtDPI->setRange(kDefaultDpiMin, kDefaultDpiMax);
            ui.edtDPI->setSingleStep(1);
        }
    }
    // The list has no default selection.
    ui.cmbDPI->setCurrentIndex(-1);

    // Exactly one of the two controls is shown. Later code asks isHidden, not isVisible, since
    // isVisible also depends on whether the dialog itself is on screen.
    ui.edtDPI->setVisible(rangeOnly);
    ui.edtDPI->setEnabled(rangeOnly);
    ui.cmbDPI->setVisible(!rangeOnly);
    ui.cmbDPI->setEnabled(!rangeOnly);
    ui.lblRes->setBuddy(rangeOnly ? static_cast<QWidget*>(ui.edtDPI)
                                  : static_cast<QWidget*>(ui.cmbDPI));

    // Loading comes before the enabling, because btnMethodClick derives the enabled controls from
    // the method and colour type just loaded.
    LoadSettings();
    btnMethodClick();
}

void TfrmScanParms::LoadSettings() {
    Ui::TfrmScanParms& ui = *m_ui;
    ui.cmbColorType->setCurrentIndex(0);
    tMemorizer* store = leafrun::sharedMemorizer();
    if (!store) {
        ChooseDefaultResolution();
        return;
    }

    // An index outside its list counts as a miss.
    auto readIndex = [store](std::uint8_t id, int count) -> int {
        // The miss flag belongs to this read and is tested before the value. For a list of three
        // entries 0 to 2 are accepted, while 3 and -1 leave the control as it was.
        const std::int32_t value = store->ReadIntegerSetting(id);
        if (store->LastReadMissed() || value < 0 || value >= count)
            return -1;
        return value;
    };
    if (const int method = readIndex(sid::ScanType, ui.btnMethod->count()); method >= 0)
        ui.btnMethod->setItemIndex(method);
    if (const int colour = readIndex(sid::ColorType, ui.cmbColorType->count()); colour >= 0)
        ui.cmbColorType->setCurrentIndex(colour);
    if (const int paper = readIndex(sid::ScanSize, ui.cmbScanSize->count()); paper >= 0)
        ui.cmbScanSize->setCurrentIndex(paper);

    const std::int32_t brightness = store->ReadIntegerSetting(sid::Brightness);
    // The slider limits the value to the range the caller has set, and a changed position updates
    // the number field through valueChanged.
    if (!store->LastReadMissed())
        ui.trkBrightness->setValue(brightness);
    const std::int32_t contrast = store->ReadIntegerSetting(sid::Contrast);
    if (!store->LastReadMissed())
        ui.trkContrast->setValue(contrast);
    const bool inverse = store->ReadBoolSetting(sid::Inverse);
    if (!store->LastReadMissed())
        ui.chkInverse->setChecked(inverse);

    const double dpi = store->ReadFloatSetting(sid::DPI);
    if (!store->LastReadMissed() && usableDpi(dpi)) {
        // A stored 299.6 becomes 300 and selects the entry whose text is exactly "300". If there
        // is none, findText gives -1 and the list stays unselected until the user chooses or
        // btnOkClick falls back.
        const long rounded = std::lround(dpi);
        if (!ui.cmbDPI->isHidden())
            ui.cmbDPI->setCurrentIndex(ui.cmbDPI->findText(QString::number(rounded)));
        if (!ui.edtDPI->isHidden())
            ui.edtDPI->setValue(static_cast<int>(rounded));
    } else {
        ChooseDefaultResolution();
    }
}

// Many sources list their smallest resolution first; a first scan at that
// is too coarse for text, so the default is 300 dpi or the offer nearest it
// (between two as near, the finer).
void TfrmScanParms::ChooseDefaultResolution() {
    Ui::TfrmScanParms& ui = *m_ui;
    if (!ui.cmbDPI->isHidden()) {
        int best = -1;
        int bestDistance = 0;
        int bestValue = 0;
        for (int i = 0; i < ui.cmbDPI->count(); ++i) {
            const int value = ui.cmbDPI->itemData(i).toInt();
            const int distance = std::abs(value - kDefaultDpi);
            // Offers of 75, 150 and 240 select 240. With 200 and 400, both 100 away, the second
            // condition picks 400 whatever their order.
            if (best < 0 || distance < bestDistance ||
                (distance == bestDistance && value > bestValue)) {
                best = i;
                bestDistance = distance;
                bestValue = value;
            }
        }
        // For an empty list best is still -1, which leaves nothing selected.
        ui.cmbDPI->setCurrentIndex(best);
    }
    if (!ui.edtDPI->isHidden())
        ui.edtDPI->setValue(kDefaultDpi); // kept inside the source's range
}

// ---- Enabling -------------------------------------------------------------------

void TfrmScanParms::btnMethodClick() {
    Ui::TfrmScanParms& ui = *m_ui;
    // Index 1 is the application scan. Index 0, the source's own dialog, greys out the settings
    // without changing their values.
    const bool application = ui.btnMethod->itemIndex() == 1;
    QWidget* resolution =
        ui.edtDPI->isHidden() ? static_cast<QWidget*>(ui.cmbDPI) : static_cast<QWidget*>(ui.edtDPI);
    // chkInverse is not in this list because it depends on the colour type as well; the
    // cmbColorTypeChange call at the end settles it.
    for (QWidget* control :
         {static_cast<QWidget*>(ui.lblColorType), static_cast<QWidget*>(ui.cmbColorType),
          static_cast<QWidget*>(ui.lblPaperSize), static_cast<QWidget*>(ui.cmbScanSize),
          static_cast<QWidget*>(ui.lblRes), resolution, static_cast<QWidget*>(ui.grpAdjust),
          static_cast<QWidget*>(ui.lblBrightness), static_cast<QWidget*>(ui.lblContrast),
          static_cast<QWidget*>(ui.trkBrightness), static_cast<QWidget*>(ui.trkContrast),
          static_cast<QWidget*>(ui.edtBrightness), static_cast<QWidget*>(ui.edtContrast),
          static_cast<QWidget*>(ui.grpPostProcessing)})
        control->setEnabled(application);
    // The colours come from the application palette, not from the fields, whose own palettes were
    // changed by earlier calls. That way switching back to the application scan restores the
    // normal background.
    const QPalette& standard = QApplication::palette();
    const QColor colour = application ? standard.color(QPalette::Active, QPalette::Base)
                                      : standard.color(QPalette::Active, QPalette::Button);
    for (QWidget* field : {static_cast<QWidget*>(ui.cmbColorType),
                           static_cast<QWidget*>(ui.cmbScanSize), resolution})
        paintField(field, colour);
    cmbColorTypeChange();
}

void TfrmScanParms::cmbColorTypeChange() {
    // Only the enabling follows; the mark stays whatever it was.
    m_ui->chkInverse->setEnabled(m_ui->btnMethod->itemIndex() == 1 &&
                                 m_ui->cmbColorType->currentIndex() == 0);
}

// ---- Changes --------------------------------------------------------------------

void TfrmScanParms::cmbScanSizeChange() {
    if (m_controller && m_ui->cmbScanSize->currentIndex() >= 0)
        m_controller->SetPaperSize(m_ui->cmbScanSize->currentIndex());
}

void TfrmScanParms::cmbDPIChange() {
    const int resolution = ListResolution();
    if (m_controller && resolution >= 0)
        m_controller->SetResolution(resolution);
}

void TfrmScanParms::edtDPIChange() {
    if (m_controller)
        m_controller->SetResolution(m_ui->edtDPI->value());
}

void TfrmScanParms::trkBrightnessChange() {
    m_ui->edtBrightness->setText(QString::number(m_ui->trkBrightness->value()));
}

void TfrmScanParms::trkContrastChange() {
    m_ui->edtContrast->setText(QString::number(m_ui->trkContrast->value()));
}

void TfrmScanParms::btnOptionsClick() {
    // exec runs a nested modal loop, so this handler returns only after the options dialog has
    // closed.
    if (frmOptions)
        frmOptions->exec();
}

// ---- Closing --------------------------------------------------------------------

int TfrmScanParms::FallbackResolutionEntry() const {
    const QComboBox* list = m_ui->cmbDPI;
    if (list->count() == 0)
        return -1;
    // The wish starts as the controller's resolution, and a usable stored value takes its place.
    double wanted = m_controller ? m_controller->Resolution : 0;
    if (tMemorizer* store = leafrun::sharedMemorizer()) {
        const double stored = store->ReadFloatSetting(sid::DPI);
        if (!store->LastReadMissed() && usableDpi(stored))
            wanted = stored;
    }
    int best = -1;
    int largest = 0;
    for (int i = 0; i < list->count(); ++i) {
        const int value = list->itemData(i).toInt();
        // Looks for the smallest offer that is not below the wish, in whatever order the offers
        // come. From 100, 200, 300 and 600, a wish of 250 gives 300; a wish of 1200 finds none and
        // ends at 600 through largest.
        if (value >= wanted && (best < 0 || value < list->itemData(best).toInt()))
            best = i;
        if (value > list->itemData(largest).toInt())
            largest = i;
    }
    return best >= 0 ? best : largest;
}

void TfrmScanParms::StoreSettings() {
    tMemorizer* store = leafrun::sharedMemorizer();
    if (!store)
        return;
    Ui::TfrmScanParms& ui = *m_ui;
    store->WriteIntegerSetting(sid::ScanType, ui.btnMethod->itemIndex());
    store->WriteIntegerSetting(sid::ColorType, ui.cmbColorType->currentIndex());
    // The paper comes from the controller, not from the list, so btnOkClick must call SetPaperSize
    // before this runs. Without a controller the stored paper stays untouched.
    if (m_controller)
        store->WriteIntegerSetting(sid::ScanSize, m_controller->PaperIndex);
    store->WriteIntegerSetting(sid::Brightness, ui.trkBrightness->value());
    store->WriteIntegerSetting(sid::Contrast, ui.trkContrast->value());
    store->WriteBoolSetting(sid::Inverse, ui.chkInverse->isChecked());
    // Only the control in use supplies the resolution; a list without a selection leaves the
    // stored value alone.
    if (!ui.edtDPI->isHidden())
        store->WriteFloatSetting(sid::DPI, ui.edtDPI->value());
    else if (ListResolution() >= 0)
        store->WriteFloatSetting(sid::DPI, ListResolution());
}

void TfrmScanParms::btnOkClick() {
    leafrun::guarded(this, [this] {
        Ui::TfrmScanParms& ui = *m_ui;
        if (!ui.edtDPI->isHidden()) {
            // Called directly because a value loaded by FormShow was set with signals blocked and
            // has not been passed to the controller.
            edtDPIChange();
        } else {
            // setCurrentIndex does not emit activated, so cmbDPIChange is called explicitly below.
            // With an empty list the fallback is -1 and no resolution is set.
            if (ui.cmbDPI->currentIndex() < 0)
                ui.cmbDPI->setCurrentIndex(FallbackResolutionEntry());
            cmbDPIChange();
        }
        if (m_controller && ui.cmbScanSize->currentIndex() >= 0)
            m_controller->SetPaperSize(ui.cmbScanSize->currentIndex());
        // Accepted only once the choices are stored: a failed write leaves
        // the dialog open and unconfirmed.
        StoreSettings();
        ScanSettingsAccepted = true;
        accept();
    });
}

void TfrmScanParms::BtnCancelClick() {
    // ScanSettingsAccepted is still false from FormShow, which tells the caller. Choices the
    // change handlers have already passed to the controller are not taken back.
    reject();
}
