#pragma once

#include <QDialog>

#include <cstdint>
#include <memory>

class QComboBox;
class QSlider;
class QWidget;
class tScanTwain;

namespace Ui {
class TfrmScanParms;
}

// The scan settings dialog, shown modally before each scan: the method (the
// source's own dialog or an application scan), colour type, scan paper,
// resolution, brightness, contrast and the inverse option for line art.
//
// Each showing sets the texts, fills the paper and resolution choices from
// the scan controller, loads the stored settings (ids 0 to 5 and 7; a missed
// or unusable read keeps the control) and enables the controls for the
// method. Change handlers run on user actions only, so loading runs none.
// OK applies the resolution and paper to the controller, stores the settings
// and closes with ScanSettingsAccepted true; Cancel only closes.
//
// The caller hands over the scan controller (not owned) before showing and
// sets up the sliders (SetSliderRange); after the dialog closes it reads the
// choices through the accessors below. Settings go to the shared settings
// store; without one nothing is read or written.
// Created once at start-up, hidden, and reused; it keeps its field contents
// between showings. While it exists it is reachable through frmScanParms.
class TfrmScanParms : public QDialog {
    Q_OBJECT

public:
    explicit TfrmScanParms(QWidget* parent = nullptr);
    ~TfrmScanParms() override;

    // Sets every text from the string table (each showing runs it).
    void ApplyTexts();
    // False while the dialog is shown, true once it was closed with OK.
    bool ScanSettingsAccepted = false;

    // The controller the dialog asks for choices and hands them to; null
    // leaves the lists empty.
    void setScanController(tScanTwain* controller) { m_controller = controller; }
    tScanTwain* scanController() const { return m_controller; }

    // Range, tick frequency (= step) and position of a slider.
    void SetBrightnessRange(int minimum, int maximum, int step, int position);
    void SetContrastRange(int minimum, int maximum, int step, int position);

    // The choices, read by the caller after OK.
    int MethodIndex() const;    // 0 source's dialog, 1 application scan
    int ColorTypeIndex() const; // 0 line art, 1 greyscale, 2 colour; -1 none
    int SpinResolution() const; // edtDPI's value
    // The integer resolution of the selected cmbDPI entry; -1 when none.
    int ListResolution() const;
    int BrightnessPosition() const;
    int ContrastPosition() const;
    bool InverseEnabled() const;
    bool InverseChecked() const;

protected:
    void showEvent(QShowEvent* event) override;

private Q_SLOTS:
    void btnMethodClick();
    void cmbColorTypeChange();
    void cmbScanSizeChange();
    void cmbDPIChange();
    void edtDPIChange();
    void trkBrightnessChange();
    void trkContrastChange();
    void btnOptionsClick();
    void btnOkClick();
    void BtnCancelClick();

private:
    void FormShow();
    void LoadSettings();
    // Without a usable stored resolution: 300 dpi or the offer nearest it.
    void ChooseDefaultResolution();
    void StoreSettings();
    // The entry OK falls back to when no resolution is selected.
    int FallbackResolutionEntry() const;

    std::unique_ptr<Ui::TfrmScanParms> m_ui;
    tScanTwain* m_controller = nullptr;
};

// The one instance, null before it is created and after it is destroyed.
extern TfrmScanParms* frmScanParms;
