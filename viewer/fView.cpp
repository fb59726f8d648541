/*
 * Shows one page of the document at a time and lets the user zoom, rotate, crop, adjust and paste
 * a floating layer onto it. Showing the dialog loads the selected page from its file into the
 * image view; edits change only the view and m_values and set PageModified. Moving to another page
 * or closing goes through ConfirmChanges, which merges the layer and has the store rewrite the
 * page file, or drops the edits. UpdateEditButtons derives the enabled buttons and the mouse mode
 * from the view, m_loadFailed and m_pasteAvailable, so it has to run after a change to any of
 * these.
 */
#include "viewer/fView.h"

#include "document/PageFile.h"
#include "i18n/utLocalizer.h"
#include "imaging/ImageProcessing.h"
#include "imaging/TIEConvert.h"
#include "imaging/qt/TIEBitmapQt.h"
#include "viewer/ViewerPageStore.h"
#include "widgets/BusyCursor.h"
#include "widgets/DialogService.h"
#include "widgets/ErrorGuard.h"
#include "widgets/ImageAdjustDialog.h"
#include "widgets/ImageView.h"

#include "ui_fView.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStatusBar>
#include <QToolBar>

#include <cmath>
#include <exception>

TfrmView* frmView = nullptr;

using leafrun::dialogService;
using leafrun::GetText;
using leafrun::ImageView;
using leafrun::TextId;
using leafrun::TIEBitmap;

namespace {

// Toolbar pictures, drawn here so the viewer needs no image files.
QIcon drawIcon(const char* kind) {
    // Coordinates lie on a 24 x 24 grid with y growing downwards. A kind matching none of the
    // names falls through to the last branch and is drawn like "next".
    const QString k = QString::fromLatin1(kind);
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(40, 60, 110);
    p.setPen(QPen(ink, 2));
    // d is the unit vector along the line and n is perpendicular to it. The head's tip lies 2
    // beyond `to`, its base 5 before it and 4 to each side: from (12,12) to (3,12) the tip is
    // (1,12) and the base corners are (8,8) and (8,16). The two points must differ, as their
    // distance is the divisor.
    auto arrow = [&](QPointF from, QPointF to) {
        p.drawLine(from, to);
        const QPointF d = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
        const QPointF n(-d.y(), d.x());
        QPainterPath head;
        head.moveTo(to + d * 2);
        head.lineTo(to - d * 5 + n * 4);
        head.lineTo(to - d * 5 - n * 4);
        head.closeSubpath();
        p.fillPath(head, ink);
    };
    if (k == QStringLiteral("zoomIn") || k == QStringLiteral("zoomOut")) {
        p.drawEllipse(QRectF(3, 3, 13, 13));
        p.drawLine(QPointF(14, 14), QPointF(21, 21));
        p.drawLine(QPointF(6, 9.5), QPointF(13, 9.5));
        if (k == QStringLiteral("zoomIn"))
            p.drawLine(QPointF(9.5, 6), QPointF(9.5, 13));
    } else if (k == QStringLiteral("fitWidth")) {
        p.drawRect(QRectF(6, 3, 12, 18));
        arrow({12, 12}, {3, 12});
        arrow({12, 12}, {21, 12});
    } else if (k == QStringLiteral("fitHeight")) {
        p.drawRect(QRectF(3, 6, 18, 12));
        arrow({12, 12}, {12, 3});
        arrow({12, 12}, {12, 21});
    } else if (k == QStringLiteral("rotateLeft") || k == QStringLiteral("rotateRight")) {
        const bool left = k == QStringLiteral("rotateLeft");
        // Qt counts arc angles in sixteenths of a degree, from three o'clock and counter-clockwise
        // when positive, so 270 * 16 is a three-quarter turn and the negative span runs clockwise.
        p.drawArc(QRectF(4, 5, 16, 16), left ? 0 : 180 * 16, left ? 270 * 16 : -270 * 16);
        arrow(left ? QPointF(7, 6) : QPointF(17, 6), left ? QPointF(11, 5) : QPointF(13, 5));
    } else if (k == QStringLiteral("copy")) {
        p.setPen(QPen(ink, 1.5, Qt::DashLine));
        p.drawRect(QRectF(3, 3, 12, 12));
        p.setPen(QPen(ink, 2));
        p.drawRect(QRectF(9, 9, 12, 12));
    } else if (k == QStringLiteral("crop")) {
        p.drawLine(QPointF(6, 2), QPointF(6, 18));
        p.drawLine(QPointF(6, 18), QPointF(22, 18));
        p.drawLine(QPointF(2, 6), QPointF(18, 6));
        p.drawLine(QPointF(18, 6), QPointF(18, 22));
    } else if (k == QStringLiteral("paste")) {
        p.drawRect(QRectF(4, 4, 16, 17));
        p.fillRect(QRectF(9, 2, 6, 4), ink);
        p.drawLine(QPointF(8, 11), QPointF(16, 11));
        p.drawLine(QPointF(8, 15), QPointF(16, 15));
    } else if (k == QStringLiteral("merge")) {
        p.drawRect(QRectF(3, 8, 18, 13));
        arrow({12, 2}, {12, 13});
    } else if (k == QStringLiteral("deleteLayer")) {
        p.drawRect(QRectF(3, 3, 18, 18));
        p.setPen(QPen(QColor(170, 30, 30), 2.5));
        p.drawLine(QPointF(7, 7), QPointF(17, 17));
        p.drawLine(QPointF(17, 7), QPointF(7, 17));
    } else if (k == QStringLiteral("adjust")) {
        // Three slider tracks at y = 6, 12 and 18, with the knobs stepping right at x = 6, 12 and
        // 18.
        for (int i = 0; i < 3; ++i) {
            const double y = 6 + 6 * i;
            p.drawLine(QPointF(3, y), QPointF(21, y));
            p.setBrush(ink);
            p.drawEllipse(QPointF(6 + 6 * i, y), 2.5, 2.5);
            p.setBrush(Qt::NoBrush);
        }
    } else {
        // first, previous, next, last
        const bool back = k == QStringLiteral("first") || k == QStringLiteral("prev");
        // The bar marks the ends of the document: "first" and "last" get one at the triangle's
        // tip, "prev" and "next" are the bare triangle.
        const bool end = k == QStringLiteral("first") || k == QStringLiteral("last");
        QPainterPath tri;
        if (back) {
            tri.moveTo(7, 12), tri.lineTo(18, 4), tri.lineTo(18, 20);
        } else {
            tri.moveTo(17, 12), tri.lineTo(6, 4), tri.lineTo(6, 20);
        }
        tri.closeSubpath();
        p.fillPath(tri, ink);
        if (end)
            p.fillRect(back ? QRectF(3, 4, 3, 16) : QRectF(18, 4, 3, 16), ink);
    }
    return QIcon(pm);
}

// `what` must be a literal that the caller marks with QT_TRANSLATE_NOOP in the "TfrmView" context,
// or no translation is found for it. The three values go into one arg() call, so a "%2" inside a
// file name is not taken for a placeholder.
QString pageFileError(const QString& fileName, const char* what, const std::exception& e) {
    return QCoreApplication::translate("TfrmView", "The page file %1 could not be %2: %3")
        .arg(fileName, QCoreApplication::translate("TfrmView", what),
             QString::fromLocal8Bit(e.what()));
}

} // namespace

TfrmView::TfrmView(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::TfrmView>()) {
    m_ui->setupUi(this);
    // The latest viewer built takes over the global pointer; the destructor clears it only if it
    // still points to the object being destroyed.
    frmView = this;
    auto& ui = *m_ui;

    // One row ties an action to its picture and its handler, so a new button needs an entry here
    // and, for its hint, one in ApplyTexts.
    const struct {
        QAction* action;
        const char* icon;
        void (TfrmView::*handler)();
    } buttons[] = {
        {ui.btnZoomMais, "zoomIn", &TfrmView::btnZoomMaisClick},
        {ui.btnZoomMenos, "zoomOut", &TfrmView::btnZoomMenosClick},
        {ui.btnFitWidth, "fitWidth", &TfrmView::btnFitWidthClick},
        {ui.btnFitHeight, "fitHeight", &TfrmView::btnFitHeightClick},
        {ui.btnRotateLeft, "rotateLeft", &TfrmView::btnRotateLeftClick},
        {ui.btnRotateRight, "rotateRight", &TfrmView::btnRotateRightClick},
        {ui.btnCopy, "copy", &TfrmView::btnCopyClick},
        {ui.btnCrop, "crop", &TfrmView::btnCropClick},
        {ui.btnPasteAsLayer, "paste", &TfrmView::btnPasteAsLayerClick},
        {ui.btnMergeLayer, "merge", &TfrmView::btnMergeLayerClick},
        {ui.btnDeleteLayer, "deleteLayer", &TfrmView::btnDeleteLayerClick},
        {ui.btnAdjust, "adjust", &TfrmView::btnAdjustClick},
        {ui.btnFirst, "first", &TfrmView::btnFirstClick},
        {ui.btnPrev, "prev", &TfrmView::btnPrevClick},
        {ui.btnNext, "next", &TfrmView::btnNextClick},
        {ui.btnLast, "last", &TfrmView::btnLastClick},
    };
    for (const auto& b : buttons) {
        b.action->setIcon(drawIcon(b.icon));
        connect(b.action, &QAction::triggered, this, b.handler);
    }
    // Ctrl+= is added because many keyboards have plus on the shifted = key, so zooming in works
    // without Shift.
    ui.btnZoomMais->setShortcuts({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    ui.btnZoomMenos->setShortcut(QKeySequence::ZoomOut);
    ui.btnCopy->setShortcut(QKeySequence::Copy);
    ui.btnPasteAsLayer->setShortcut(QKeySequence::Paste);
    ui.btnPrev->setShortcut(QKeySequence(Qt::Key_PageUp));
    ui.btnNext->setShortcut(QKeySequence(Qt::Key_PageDown));
    ui.btnFirst->setShortcut(QKeySequence(Qt::Key_Home));
    ui.btnLast->setShortcut(QKeySequence(Qt::Key_End));
    ui.ToolBar1->setIconSize(QSize(24, 24));

    // The panels hold, from left to right, the pixel size, the bit depth, the resolution and the
    // file name; LoadPage and ShowPageInfo address them by these positions.
    const int widths[4] = {200, 80, 80, 250};
    for (int i = 0; i < 4; ++i) {
        m_panels[i] = new QLabel(ui.STS);
        m_panels[i]->setObjectName(QStringLiteral("STSPanel%1").arg(i + 1));
        m_panels[i]->setFixedWidth(widths[i]);
        m_panels[i]->setFrameShape(QFrame::StyledPanel);
        m_panels[i]->setFrameShadow(QFrame::Sunken);
        ui.STS->addWidget(m_panels[i]);
    }
    ui.IV->setMouseMode(ImageView::MouseMode::selectRectangle);
    // Drawing or clearing a selection reaches the buttons through this signal, which is how Copy
    // and Crop become available.
    connect(ui.IV, &ImageView::selectionChanged, this, &TfrmView::IVSelectionChange);
}

TfrmView::~TfrmView() {
    if (frmView == this)
        frmView = nullptr;
}

void TfrmView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the program's own show prepares the page, not the window system
    // showing it again.
    if (!event->spontaneous())
        leafrun::guarded(this, [this] { FormShow(); });
}

// Without a store only the texts and the mouse mode are set, so m_store has to be in place before
// the dialog is shown if a page is to appear.
void TfrmView::FormShow() {
    ApplyTexts();
    m_ui->IV->setMouseMode(ImageView::MouseMode::selectRectangle);
    if (!m_store)
        return;
    // The store answers -1 when no page is selected, and the viewer then opens on page 0.
    CurrentPage = std::max(0, m_store->selectedPageIndex());
    LoadPage();
    // LoadPage leaves this flag alone, so it is cleared here for a fresh start; when paging,
    // ConfirmChanges has cleared it already.
    PageModified = false;
    m_ui->IV->setFocus();
}

// Runs at each show by the program rather than once in the constructor, so the texts are fetched
// anew every time the viewer opens.
void TfrmView::ApplyTexts() {
    auto& ui = *m_ui;
    setWindowTitle(GetText(TextId::View)); // until a page is loaded
    const struct {
        QAction* action;
        QString hint;
    } hints[] = {
        {ui.btnZoomMais, GetText(TextId::Zoom) + QStringLiteral("+")},
        {ui.btnZoomMenos, GetText(TextId::Zoom) + QStringLiteral("-")},
        {ui.btnFitWidth, GetText(TextId::FitToWidth)},
        {ui.btnFitHeight, GetText(TextId::FitToHeight)},
        {ui.btnRotateLeft, GetText(TextId::RotateLeft)},
        {ui.btnRotateRight, GetText(TextId::RotateRight)},
        {ui.btnCopy, GetText(TextId::CopyToClipboard)},
        {ui.btnCrop, GetText(TextId::CropToSelection)},
        {ui.btnPasteAsLayer, GetText(TextId::PasteAsLayer)},
        {ui.btnMergeLayer, GetText(TextId::ApplyLayer)},
        {ui.btnDeleteLayer, GetText(TextId::DeleteLayer)},
        {ui.btnAdjust, GetText(TextId::AdjustImage)},
        {ui.btnPrev, GetText(TextId::Previous)},
        {ui.btnNext, GetText(TextId::Next)},
    };
    for (const auto& h : hints) {
        h.action->setToolTip(h.hint);
        h.action->setText(h.hint);
        // widgetForAction gives null for an action that has no widget on the toolbar, hence the
        // test.
        if (QWidget* w = ui.ToolBar1->widgetForAction(h.action))
            w->setAccessibleName(h.hint);
    }
    // First and Last carry no hint; screen readers still get a name.
    ui.btnFirst->setToolTip(QString());
    ui.btnLast->setToolTip(QString());
    if (QWidget* w = ui.ToolBar1->widgetForAction(ui.btnFirst))
        w->setAccessibleName(tr("First"));
    if (QWidget* w = ui.ToolBar1->widgetForAction(ui.btnLast))
        w->setAccessibleName(tr("Last"));
    ui.IV->setAccessibleName(tr("Page"));
}

void TfrmView::LoadPage() {
    auto& ui = *m_ui;
    // Remembered before the bitmap is replaced and set again afterwards, so paging keeps the zoom
    // the user chose.
    const double zoom = ui.IV->zoom();
    leafrun::BusyCursor busy;
    m_fileName = m_store->pageFileName(CurrentPage);
    QString caption = m_store->pageTopText(CurrentPage);
    const QString description = m_store->pageDescription(CurrentPage);
    if (!description.isEmpty())
        caption += QStringLiteral(" - ") + description;

    // The page is read completely before the view lets go of the old one,
    // so a failed read never leaves an editable blank page behind.
    leafrun::TIOParamsVals values;
    // The viewer shows the first image in the page file.
    values.ImageIndex = 0;
    TIEBitmap page;
    try {
        page = leafrun::readPageFile(m_fileName.toStdString(), values);
        m_loadFailed = false;
    } catch (const std::exception& e) {
        // This flag keeps the edit buttons off and makes rotate and adjust return early. The old
        // resolution and texts are dropped too, so they cannot be mistaken for those of the
        // unreadable page.
        m_loadFailed = true;
        ui.IV->blank();
        m_values = leafrun::TIOParamsVals();
        m_dpi = 0;
        m_panels[0]->clear();
        m_panels[1]->clear();
        m_panels[2]->clear();
        m_panels[3]->setText(m_fileName);
        setWindowTitle(caption);
        // View, panels and buttons already show the failed state before the message is put up.
        UpdateEditButtons();
        dialogService().showError(
            this, pageFileError(m_fileName, QT_TRANSLATE_NOOP("TfrmView", "read"), e));
        return;
    }
    ui.IV->setBitmap(std::move(page));
    m_values = values;
    // A resolution of -1 is displayed as 0 DPI, while 300 stays 300. Only the display value is
    // changed; m_values keeps the -1 for writing the page back.
    m_dpi = values.DpiX == -1 ? 0 : values.DpiX;
    m_panels[3]->setText(m_fileName);
    ui.IV->setZoom(zoom);
    setWindowTitle(caption);
    ui.IV->viewport()->update();
    ui.btnAdjust->setEnabled(ui.IV->bitsPerPixel() > 1);
    ShowPageInfo();
    UpdateEditButtons();
}

void TfrmView::ShowPageInfo() {
    const ImageView& iv = *m_ui->IV;
    m_panels[0]->setText(tr("%1 x %2 pixels").arg(iv.imageWidth()).arg(iv.imageHeight()));
    m_panels[1]->setText(tr("%1 bit(s)").arg(iv.bitsPerPixel()));
    m_panels[2]->setText(tr("%1 DPI").arg(m_dpi));
    m_panels[3]->setText(m_fileName);
}

void TfrmView::setLayerButtons(bool layerFloats) {
    m_ui->btnMergeLayer->setEnabled(layerFloats && !m_loadFailed);
    m_ui->btnDeleteLayer->setEnabled(layerFloats && !m_loadFailed);
}

// The single place that works out what the user may do now. Two or more layers mean that one
// floats above the page: Merge and Delete become available and the mouse moves layers instead of
// drawing a selection.
void TfrmView::UpdateEditButtons() {
    auto& ui = *m_ui;
    const bool editable = !m_loadFailed;
    const bool selection = ui.IV->hasSelection();
    ui.btnCopy->setEnabled(editable && selection);
    ui.btnCrop->setEnabled(editable && selection);
    const bool layerFloats = ui.IV->layerCount() >= 2;
    setLayerButtons(layerFloats);
    ui.IV->setMouseMode(layerFloats ? ImageView::MouseMode::moveLayers
                                    : ImageView::MouseMode::selectRectangle);
    ui.btnRotateLeft->setEnabled(editable);
    ui.btnRotateRight->setEnabled(editable);
    // Ctrl+V belongs to this action, and Qt does not fire the shortcut of a disabled action, so
    // this also governs pasting by keyboard.
    ui.btnPasteAsLayer->setEnabled(editable && m_pasteAvailable);
    // Adjust acts on the floating layer while there is one.
    ui.btnAdjust->setEnabled(editable && ui.IV->bitsPerPixel() > 1);
}

void TfrmView::IVSelectionChange() {
    UpdateEditButtons();
}

void TfrmView::btnZoomMaisClick() {
    m_ui->IV->setZoom(m_ui->IV->zoom() + 15);
}

void TfrmView::btnZoomMenosClick() {
    m_ui->IV->setZoom(m_ui->IV->zoom() - 15);
}

void TfrmView::btnFitWidthClick() {
    m_ui->IV->fitToWidth();
}

void TfrmView::btnFitHeightClick() {
    m_ui->IV->fitToHeight();
}

// Positive turns go left: the Left button passes 1 and the Right button -1. The turn applies to
// the current layer, which is the page itself only when its index is 0. The swap below relies on
// an odd number of turns; a half turn would leave the resolutions as they are.
void TfrmView::rotateCurrent(int quarterTurns) {
    leafrun::guarded(this, [&] {
        ImageView& iv = *m_ui->IV;
        if (m_loadFailed || iv.currentBitmap().isEmpty())
            return;
        leafrun::BusyCursor busy;
        const bool page = iv.currentLayer() == 0;
        iv.setCurrentBitmap(leafrun::rotateQuarterTurns(iv.currentBitmap(), quarterTurns));
        // A quarter turn exchanges the axes, so a page of 204 x 98 DPI becomes 98 x 204 and keeps
        // its proportions when written. Turning a floating layer says nothing about the page's
        // resolution.
        if (page)
            std::swap(m_values.DpiX, m_values.DpiY);
        PageModified = true;
        UpdateEditButtons();
    });
}

void TfrmView::btnRotateLeftClick() {
    rotateCurrent(1);
}

void TfrmView::btnRotateRightClick() {
    rotateCurrent(-1);
}

void TfrmView::btnCopyClick() {
    auto& ui = *m_ui;
    try {
        const TIEBitmap part = ui.IV->copySelection();
        if (part.isEmpty())
            return;
        QGuiApplication::clipboard()->setImage(leafrun::toQImage(part));
        dialogService().showInformation(this, GetText(TextId::AreaCopied));
        // A layer already floating would be left out of the merge.
        m_pasteAvailable = ui.IV->layerCount() == 1;
        setLayerButtons(false);
        // With the selection gone, Copy and Crop go off again until a new area is drawn.
        ui.IV->removeSelection();
        UpdateEditButtons();
    } catch (...) {
        // Copy fails silently; the page is untouched.
    }
}

void TfrmView::btnCropClick() {
    auto& ui = *m_ui;
    if (!dialogService().askWarning(this, GetText(TextId::SelectionBecomesPage)))
        return;
    try {
        if (!ui.IV->hasSelection())
            return;
        // Built completely before the view lets go of the page.
        TIEBitmap cropped = ui.IV->copySelection();
        if (cropped.isEmpty())
            return;
        // Only the view gets the smaller image; the file is rewritten later by ConfirmChanges.
        // m_values is kept, so the cropped page is stored with the same resolution and texts.
        ui.IV->setBitmap(std::move(cropped));
        PageModified = true;
        UpdateEditButtons();
    } catch (...) {
        // Crop fails silently and changes nothing.
    }
}

void TfrmView::btnPasteAsLayerClick() {
    auto& ui = *m_ui;
    if (!ui.btnPasteAsLayer->isEnabled())
        return;
    // The clipboard is read at this moment, so the image may come from another program and need
    // not be the area last copied here.
    const QImage image = QGuiApplication::clipboard()->image();
    if (image.isNull()) {
        dialogService().showError(this, tr("The clipboard holds no image."));
        return;
    }
    TIEBitmap bitmap;
    try {
        bitmap = leafrun::fromQImage(image);
    } catch (const leafrun::ImageTooLargeError&) {
        dialogService().showError(
            this, tr("The image on the clipboard is too large to paste (%1 x %2 pixels).")
                      .arg(image.width())
                      .arg(image.height()));
        return;
    }
    // Holds one byte per pixel, row after row without padding: in an image 100 wide, x = 5 on row
    // 2 is at 205. It stays empty for an image without an alpha channel.
    std::vector<std::uint8_t> alpha;
    if (image.hasAlphaChannel()) {
        // ARGB32 stores one QRgb per pixel, which lets the rows be read through the QRgb pointer
        // below whatever format the clipboard image had.
        const QImage a = image.convertToFormat(QImage::Format_ARGB32);
        alpha.resize(std::size_t(a.width()) * std::size_t(a.height()));
        for (int y = 0; y < a.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(a.constScanLine(y));
            for (int x = 0; x < a.width(); ++x)
                alpha[std::size_t(y) * std::size_t(a.width()) + std::size_t(x)] =
                    std::uint8_t(qAlpha(row[x]));
        }
    }
    // A selection left over would let Copy offer a second paste.
    ui.IV->removeSelection();
    ui.IV->setMouseMode(ImageView::MouseMode::moveLayers);
    ui.IV->addLayer(std::move(bitmap), std::move(alpha));
    PageModified = true;
    // Only one layer floats at a time: Paste stays off until the layer is merged or deleted.
    m_pasteAvailable = false;
    UpdateEditButtons();
}

// ConfirmChanges calls this too, whether or not a layer floats; with a single layer it just resets
// the mouse mode and allows Paste again. PageModified needs no change here, because pasting the
// layer has set it.
void TfrmView::btnMergeLayerClick() {
    leafrun::guarded(this, [this] {
        auto& ui = *m_ui;
        if (ui.IV->layerCount() > 1) {
            leafrun::BusyCursor busy;
            ui.IV->mergeLayers();
        }
        ui.IV->setMouseMode(ImageView::MouseMode::selectRectangle);
        m_pasteAvailable = true;
        UpdateEditButtons();
    });
}

// Removes the floating layer, never the page, which must remain as the last layer. PageModified is
// left as it is, since the page itself may carry other edits that still have to be confirmed.
void TfrmView::btnDeleteLayerClick() {
    auto& ui = *m_ui;
    if (ui.IV->layerCount() > 1)
        ui.IV->removeLayer();
    ui.IV->setMouseMode(ImageView::MouseMode::selectRectangle);
    m_pasteAvailable = true;
    UpdateEditButtons();
}

void TfrmView::btnAdjustClick() {
    leafrun::guarded(this, [this] {
        ImageView& iv = *m_ui->IV;
        if (m_loadFailed || iv.bitsPerPixel() < 2)
            return;
        // The dialog works on a copy, so cancelling it leaves the view and PageModified untouched.
        TIEBitmap work = leafrun::copyBitmap(iv.currentBitmap());
        leafrun::ImageAdjustments chosen;
        if (!leafrun::ImageAdjustDialog::execute(this, work, &chosen))
            return;
        // Taken before the resolution is considered, because an adjusted floating layer must not
        // alter the DPI of the page beneath it.
        const bool page = iv.currentLayer() == 0;
        iv.setCurrentBitmap(std::move(work));
        // A quarter turn from the Rotate page turns the resolution too.
        if (page && chosen.swapsResolution())
            std::swap(m_values.DpiX, m_values.DpiY);
        PageModified = true;
        UpdateEditButtons();
    });
}

// Returns true when the caller may leave the page. That holds when nothing was changed, when the
// edits were written and when the user declined them; false means that writing failed, and
// PageModified then stays set so the question comes up again.
bool TfrmView::ConfirmChanges() {
    if (!PageModified)
        return true;
    auto& ui = *m_ui;
    if (dialogService().askWarning(this, GetText(TextId::ApplyChanges))) {
        // The floating layer has to be merged first, as the store is handed one bitmap for the
        // page.
        btnMergeLayerClick();
        try {
            leafrun::BusyCursor busy;
            m_store->replacePageImage(CurrentPage, ui.IV->bitmap(), m_values);
        } catch (const std::exception& e) {
            // The page file and thumbnail stay; the edits stay in the viewer.
            dialogService().showError(
                this, pageFileError(m_fileName, QT_TRANSLATE_NOOP("TfrmView", "written"), e));
            return false;
        }
    } else if (ui.IV->layerCount() > 1) {
        // Declining removes the layer but does not undo edits made to the page in the view. Both
        // callers then replace or blank that image, so the discarded edits do not last.
        ui.IV->removeLayer();
        UpdateEditButtons();
    }
    PageModified = false;
    return true;
}

// The index is not checked here; the four navigation handlers keep it within the document.
void TfrmView::goToPage(int index) {
    leafrun::guarded(this, [&] {
        if (!ConfirmChanges())
            return;
        // Changed only after ConfirmChanges, which writes the edits to the page CurrentPage names;
        // setting it earlier would overwrite the target page with the old page's image.
        CurrentPage = index;
        LoadPage();
    });
}

void TfrmView::btnFirstClick() {
    if (m_store && CurrentPage > 0)
        goToPage(0);
}

void TfrmView::btnPrevClick() {
    if (m_store && CurrentPage > 0)
        goToPage(CurrentPage - 1);
}

// With 5 pages the last index is 4, so nothing happens there. An empty store gives the limit -1,
// which also stops any move.
void TfrmView::btnNextClick() {
    if (m_store && CurrentPage < m_store->pageCount() - 1)
        goToPage(CurrentPage + 1);
}

void TfrmView::btnLastClick() {
    if (m_store && CurrentPage < m_store->pageCount() - 1)
        goToPage(m_store->pageCount() - 1);
}

// False keeps the viewer open. Otherwise the document's selection moves to the page last viewed,
// and the view lets go of its image.
bool TfrmView::FormClose() {
    if (!ConfirmChanges())
        return false;
    if (m_store)
        m_store->selectPage(CurrentPage);
    m_ui->IV->blank();
    return true;
}

void TfrmView::closeEvent(QCloseEvent* event) {
    // Starts as true, so if FormClose breaks off before giving an answer and guarded returns, the
    // viewer still closes instead of holding the user in it.
    bool closing = true;
    leafrun::guarded(this, [&] { closing = FormClose(); });
    if (!closing) {
        event->ignore();
        return;
    }
    event->accept();
    // The qualified name is needed: TfrmView::reject calls close(), which would lead straight back
    // into this handler.
    QDialog::reject(); // ends exec()
}

// QDialog calls this for Esc. The first press only clears a selection; with none left it goes
// through close(), so closeEvent still asks about unsaved edits.
void TfrmView::reject() {
    if (m_ui->IV->hasSelection()) {
        m_ui->IV->removeSelection();
        return;
    }
    close();
}
