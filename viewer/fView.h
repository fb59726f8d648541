#pragma once

#include "writers/IOParams.h"

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class TfrmView;
}
class QLabel;
class QToolBar;

namespace leafrun {
class ImageView;
class ViewerPageStore;
} // namespace leafrun

// The page viewer: one page of the document at full size, modal. Zoom,
// quarter turns, crop, copy, paste as a floating layer, merge it, and the
// image adjust dialog; First/Previous/Next/Last step through the pages.
// Edits stay in the viewer until the page is left; then, after a Yes to
// TextId::ApplyChanges, the page store rewrites the page file and its
// thumbnail.
//
// Created once at start-up, hidden, and reused; it keeps its field contents
// (zoom, the paste button's state) between showings. Reaches the document
// only through the page store set with setPageStore (not owned; it must
// outlive the viewer's showings). While it exists it is reachable through
// frmView.
class TfrmView : public QDialog {
    Q_OBJECT

public:
    explicit TfrmView(QWidget* parent = nullptr);
    ~TfrmView() override;
    // Sets every text from the string table (each showing runs it).
    void ApplyTexts();

    void setPageStore(leafrun::ViewerPageStore* store) { m_store = store; }

    int CurrentPage = 0;
    bool PageModified = false;

    // Escape: removes the selection when there is one, else closes the
    // window the way the close box does (FormClose runs).
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private Q_SLOTS:
    void btnZoomMaisClick();
    void btnZoomMenosClick();
    void btnFitWidthClick();
    void btnFitHeightClick();
    void btnRotateLeftClick();
    void btnRotateRightClick();
    void btnCopyClick();
    void btnCropClick();
    void btnPasteAsLayerClick();
    void btnMergeLayerClick();
    void btnDeleteLayerClick();
    void btnAdjustClick();
    void btnFirstClick();
    void btnPrevClick();
    void btnNextClick();
    void btnLastClick();
    void IVSelectionChange();

private:
    void FormShow();
    // False when the user was asked to apply and the page could not be
    // written: the caller stays on the page.
    bool FormClose();
    void LoadPage();
    void ShowPageInfo();
    void UpdateEditButtons();
    bool ConfirmChanges();
    void rotateCurrent(int quarterTurns);
    void goToPage(int index);
    void setLayerButtons(bool layerFloats);

    std::unique_ptr<Ui::TfrmView> m_ui;
    leafrun::ViewerPageStore* m_store = nullptr;
    QLabel* m_panels[4] = {};
    QString m_fileName;
    std::int32_t m_dpi = 0;
    leafrun::TIOParamsVals m_values; // as read from the page file, resolution turned with the page
    bool m_loadFailed = false;
    bool m_pasteAvailable = false; // survives pages and openings
};

// The one instance, null before it is created and after it is destroyed.
extern TfrmView* frmView;
