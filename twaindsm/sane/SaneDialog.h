// The SANE bridge source's own windows, in the application's process.
//
// SourceDialog (ShowUI true): a non-modal dialog "SaneSourceDialog" generated
// from the device's options - one group box per SANE group; check boxes for
// booleans, spin boxes for ranges, combo boxes for word and string lists,
// line edits for free strings, push buttons for buttons; inactive options are
// greyed, and every control is refreshed after a change because the device
// may change other values or constraints. Each control is named "opt_" plus
// the option name. A preview pane ("pnlPreview") shows a low-resolution scan
// of the whole area ("btnPreview") on which the user drags the area to scan;
// "btnScan" starts a transfer batch and "btnCancel" (or closing the window)
// asks the application to close the source. The dialog never runs a modal
// loop of its own: the application's event loop drives it.
//
// ProgressIndicator (CAP_INDICATORS true): a progress dialog
// "SaneProgressDialog" with a Cancel button while a page is read.
//
// Both need a QApplication; available() tells whether one runs.
#ifndef LEAFRUN_PLATFORM_TWAINDSM_SANE_SANEDIALOG_H
#define LEAFRUN_PLATFORM_TWAINDSM_SANE_SANEDIALOG_H

#include "twaindsm/sane/SaneSource.h"

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>

class QProgressDialog;
class QPushButton;
class QVBoxLayout;

namespace leafrun::sanesource {

// Shows the scan area and a low-resolution preview; the user drags the area
// to scan. Coordinates are millimetres.
class PreviewArea : public QWidget {
    Q_OBJECT
public:
    explicit PreviewArea(QWidget* parent);
    void setBed(double widthMm, double heightMm);
    void setSelection(const QRectF& mm);
    void setImage(const QImage& image);
    QRectF selection() const { return m_selection; }
    // Narrow by default: the option pane has the first claim on the width,
    // the preview grows with the window.
    QSize sizeHint() const override { return {160, 300}; }

Q_SIGNALS:
    void selectionChosen(const QRectF& mm);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF bedRect() const;
    QPointF toMm(const QPointF& point) const;

    double m_widthMm = 210;
    double m_heightMm = 297;
    QRectF m_selection;
    QImage m_image;
    bool m_dragging = false;
    QPointF m_anchor;
};

class SaneOptionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit SaneOptionsDialog(SourceControl& source);
    // Updates every control from the device's current options.
    void refresh();
    void setBusy(bool busy);

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void build();
    void applyNumber(const std::string& name, double value);
    void applyText(const std::string& name, const QString& text);
    void applyButton(const std::string& name);
    void areaChosen(const QRectF& mm);
    void btnPreviewClick();
    void btnScanClick();
    void btnCancelClick();

    SourceControl& m_source;
    std::map<std::string, QWidget*> m_controls;
    QWidget* m_panel = nullptr;
    PreviewArea* m_preview = nullptr;
    QPushButton* m_btnPreview = nullptr;
    QPushButton* m_btnScan = nullptr;
    QPushButton* m_btnCancel = nullptr;
    bool m_refreshing = false;
};

// Owns the dialog of one enabled source.
class SourceDialog {
public:
    static bool available();
    explicit SourceDialog(SourceControl& source);
    ~SourceDialog();
    SourceDialog(const SourceDialog&) = delete;
    SourceDialog& operator=(const SourceDialog&) = delete;

    void show();
    void close();
    void batchStarted();
    void batchEnded();

private:
    QPointer<SaneOptionsDialog> m_dialog;
};

// Progress of one page; update() returns false once the user cancelled.
class ProgressIndicator {
public:
    ProgressIndicator(int page, std::uint64_t expectedBytes);
    ~ProgressIndicator();
    ProgressIndicator(const ProgressIndicator&) = delete;
    ProgressIndicator& operator=(const ProgressIndicator&) = delete;
    bool update(std::uint64_t bytes);
    bool cancelled() const;

private:
    QPointer<QProgressDialog> m_dialog;
    std::uint64_t m_expected;
};

} // namespace leafrun::sanesource

#endif // LEAFRUN_PLATFORM_TWAINDSM_SANE_SANEDIALOG_H
