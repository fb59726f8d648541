// The main window's output page, sessions, import and the parts of the
// document flow that go with them.

#include "app/uMain.h"

#include "ui_uMain.h"

#include "app/DocumentRecovery.h"
#include "app/fPDFproperties.h"
#include "app/uVuzAruv.h"
#include "document/PageHistory.h"
#include "document/PageList.h"
#include "document/PageStore.h"
#include "i18n/utLocalizer.h"
#include "imaging/qt/TIEBitmapQt.h"
#include "ocr/Recogniser.h"
#include "settings/uMemorizer.h"
#include "widgets/BusyCursor.h"
#include "widgets/DialogService.h"
#include "widgets/ErrorGuard.h"
#include "writers/PageParams.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDrag>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QUrl>

using leafrun::TextId;
using leafrun::withColon;

namespace {

// The values are the indexes of the pages in Pagina. Their order matters, because SaveSessionTo
// compares with PagePages to tell whether the current page has a progress panel.
enum Page { PageWelcome = 0, PageSource = 1, PagePages = 2, PageOutput = 3 };

// The translation context is given by name because a free function has no tr() of its own. Both
// the save and the load dialog for sessions use this filter.
QString sessionFilter() {
    return QCoreApplication::translate("TfrmMain", "Leafrun saved session files (*.sis)");
}

// An output format's name as the format list shows it, in the current
// language.
QString shownFormatName(const QString& name) {
    // The names are looked up in the engine's context, tVuzAruv, not in the window's. A name
    // without a translation comes back as it is, so the list never shows a blank for it.
    return QCoreApplication::translate("tVuzAruv", name.toUtf8().constData());
}

// The import dialog's filter in Qt's syntax, entry by entry.
QString importFilter() {
    // QT_TRANSLATE_NOOP only marks the texts for the translation tools. The table keeps the source
    // strings and the loop translates them on each call, so a change of language takes effect
    // although the table is static.
    static const char* const entries[][2] = {
        {QT_TRANSLATE_NOOP("TfrmMain", "All graphics"),
         "*.tif *.tiff *.fax *.g3n *.g3f *.jpg *.jpeg *.jpe *.pcx *.bmp *.dib *.rle *.ico *.cur "
         "*.png *.wmf *.emf *.tga *.targa *.vda *.icb *.vst *.pix *.pxm *.ppm *.pgm *.pbm *.wbmp "
         "*.jp2 *.j2k *.jpc *.j2c *.avi"},
        {QT_TRANSLATE_NOOP("TfrmMain", "TIFF Bitmap (TIF;TIFF;FAX;G3N;G3F)"),
         "*.tif *.tiff *.fax *.g3n *.g3f"},
        {QT_TRANSLATE_NOOP("TfrmMain", "JPEG Bitmap (JPG;JPEG;JPE)"), "*.jpg *.jpeg *.jpe"},
        {QT_TRANSLATE_NOOP("TfrmMain", "PaintBrush (PCX)"), "*.pcx"},
        {QT_TRANSLATE_NOOP("TfrmMain", "Windows Bitmap (BMP;DIB;RLE)"), "*.bmp *.dib *.rle"},
        {QT_TRANSLATE_NOOP("TfrmMain", "Windows Icon (ICO)"), "*.ico"},
        {QT_TRANSLATE_NOOP("TfrmMain", "Windows Cursor (CUR)"), "*.cur"},
        {QT_TRANSLATE_NOOP("TfrmMain", "Portable Network Graphics (PNG)"), "*.png"},
        {QT_TRANSLATE_NOOP("TfrmMain", "Windows Metafile (WMF)"), "*.wmf"},
        {QT_TRANSLATE_NOOP("TfrmMain", "Enhanced Windows Metafile (EMF)"), "*.emf"},
        {QT_TRANSLATE_NOOP("TfrmMain", "Targa Bitmap (TGA;TARGA;VDA;ICB;VST;PIX)"),
         "*.tga *.targa *.vda *.icb *.vst *.pix"},
        {QT_TRANSLATE_NOOP("TfrmMain", "Portable Pixmap, GrayMap, BitMap (PXM;PPM;PGM;PBM)"),
         "*.pxm *.ppm *.pgm *.pbm"},
        {QT_TRANSLATE_NOOP("TfrmMain", "Wireless Bitmap (WBMP)"), "*.wbmp"},
        {QT_TRANSLATE_NOOP("TfrmMain", "JPEG2000 (JP2)"), "*.jp2"},
        {QT_TRANSLATE_NOOP("TfrmMain", "JPEG2000 Code Stream (J2K;JPC;J2C)"), "*.j2k *.jpc *.j2c"},
        {QT_TRANSLATE_NOOP("TfrmMain", "Video for Windows (AVI)"), "*.avi"},
    };
    QStringList parts;
    // Each pair becomes one entry: "PaintBrush (PCX)" and "*.pcx" give "PaintBrush (PCX) (*.pcx)".
    // Qt takes the patterns from the last brackets and splits the entries at the double semicolon.
    for (const auto& entry : entries)
        parts << QStringLiteral("%1 (%2)").arg(QCoreApplication::translate("TfrmMain", entry[0]),
                                               QLatin1String(entry[1]));
    return parts.join(QStringLiteral(";;"));
}

} // namespace

// ---- Long operations -----------------------------------------------------------

// While pages are read or written every control of the wizard is disabled
// (only the Cancel buttons work), a close request is ignored and the busy
// cursor shows. Everything comes back when the scope ends, however it ends.
class TfrmMain::LongOperation {
public:
    // The scope must enclose just the work itself. Message boxes and updates of the buttons belong
    // after it, when the flag is down and the controls are back.
    explicit LongOperation(TfrmMain& window) : m_window(window) {
        m_window.m_longOperation = true;
        // The search goes through all levels below Pagina, so controls inside nested panels and
        // groups are found too.
        const QList<QWidget*> children = m_window.m_ui->Pagina->findChildren<QWidget*>();
        for (QWidget* child : children) {
            if (child == m_window.btnCancelLoad || child == m_window.btnCancelSave)
                continue;
            // Labels, frames and progress bars match none of these types and stay enabled, so the
            // progress display keeps its normal look during the work.
            const bool control =
                qobject_cast<QAbstractButton*>(child) || qobject_cast<QComboBox*>(child) ||
                qobject_cast<QLineEdit*>(child) || qobject_cast<QAbstractItemView*>(child) ||
                child == m_window.m_ui->Mviews;
            // Only controls that are enabled now are recorded. One that was already disabled must
            // not come back enabled at the end. A child that reports disabled because its parent
            // was just switched off is skipped as well and returns with that parent.
            if (control && child->isEnabled()) {
                child->setEnabled(false);
                m_disabled.append(child);
            }
        }
    }
    ~LongOperation() {
        // Everything recorded is enabled again, whatever happened to it in between. Code that
        // wants one of these controls disabled after the work must therefore do so once the scope
        // has ended.
        for (const QPointer<QWidget>& child : m_disabled)
            if (child)
                child->setEnabled(true);
        m_window.m_longOperation = false;
    }
    // A copy would enable the controls and drop the flag when it died, while the work of the first
    // object was still going on.
    LongOperation(const LongOperation&) = delete;
    LongOperation& operator=(const LongOperation&) = delete;

private:
    TfrmMain& m_window;
    // Events are processed during the work, so a widget may be deleted meanwhile. A QPointer then
    // turns null and the destructor passes over it.
    QList<QPointer<QWidget>> m_disabled;
    leafrun::BusyCursor m_busy;
};

// The engine's questions and reports, answered through the dialog service.
class TfrmMain::EngineDialogs final : public tEngineDialogs {
public:
    explicit EngineDialogs(TfrmMain& window) : m_window(window) {}
    // The engine waits here for the answer. The window is the parent, so the question stands in
    // front of it.
    bool Confirm(const QString& text) override {
        return leafrun::dialogService().askConfirmation(&m_window, text);
    }
    void Error(const QString& text) override {
        leafrun::dialogService().showError(&m_window, text);
    }

private:
    TfrmMain& m_window;
};

// Creates the controls and helpers that are not in the form file. It has to run before
// AttachEngineDialogs, which hands out the pointer held in m_engineDialogs, and before anything
// that uses mnuOcrLanguages.
void TfrmMain::buildOutputControls() {
    // Cancel on both progress panels; it asks the running operation to stop
    // after the current page.
    const auto addCancel = [this](QFrame* panel, const QString& name) {
        auto* button = new QPushButton(panel);
        button->setObjectName(name);
        // This text only holds until ApplyOutputTexts puts the one of the current language in its
        // place.
        button->setText(QStringLiteral("Cancel"));
        if (panel->layout())
            panel->layout()->addWidget(button);
        // The engine is looked up at the click, not when the button is made, so the button can
        // exist before there is an engine. A click without one does nothing.
        connect(button, &QPushButton::clicked, this, [this] {
            if (m_engine)
                m_engine->CancelRequested = true;
        });
        return button;
    };
    btnCancelLoad = addCancel(m_ui->pnlprogress, QStringLiteral("btnCancelLoad"));
    btnCancelSave = addCancel(m_ui->pnlSaving, QStringLiteral("btnCancelSave"));
    mnuOcrLanguages = new QMenu(m_ui->btnOcrLanguages);
    mnuOcrLanguages->setObjectName(QStringLiteral("mnuOcrLanguages"));
    m_ui->btnOcrLanguages->setMenu(mnuOcrLanguages);
    // Qt emits clicked only for the user's own clicks, not for setChecked. Code can therefore
    // untick the box after a failure, or restore it from the settings, without running chkOcrClick
    // again. The same holds for the menu's triggered signal.
    connect(m_ui->chkOcr, &QCheckBox::clicked, this, &TfrmMain::chkOcrClick);
    connect(mnuOcrLanguages, &QMenu::triggered, this, &TfrmMain::mnuOcrLanguagesClick);
    // The shared pointer takes its deleter here, where EngineDialogs is fully defined. Code that
    // only sees the declaration in the header can still release it.
    m_engineDialogs = std::make_shared<EngineDialogs>(*this);
}

void TfrmMain::ApplyOutputTexts() {
    m_ui->chkOcr->setText(tr("Make text searchable (OCR)"));
    m_ui->btnOcrLanguages->setToolTip(
        tr("The languages of the pages' text; tick several for pages that mix them"));
    m_ui->btnOcrLanguages->setAccessibleName(tr("Text languages"));
    if (mnuOcrLanguages) {
        // The hint and the label of the language button are built from translated texts and from
        // the menu's entries, so both are made anew rather than just translated.
        ApplyOcrHint();
        UpdateOcrControls();
    }
    btnCancelLoad->setText(leafrun::GetText(TextId::Cancel));
    btnCancelSave->setText(leafrun::GetText(TextId::Cancel));
    // Before PrepareOutputChoices has filled the list the counts differ and there is nothing to
    // rename. The texts are replaced in place, which keeps the selected format, and row i must
    // belong to entry i of FormatNames.
    if (m_engine && m_ui->cmbFormat->count() == m_engine->FormatNames->size()) {
        for (int i = 0; i < m_ui->cmbFormat->count(); ++i)
            m_ui->cmbFormat->setItemText(i, shownFormatName(m_engine->FormatNames->at(i)));
    }
}

// The engine gets a bare pointer and does not own the object. The window's m_engineDialogs has to
// live as long as the engine may ask or report anything.
void TfrmMain::AttachEngineDialogs() {
    if (m_engine)
        m_engine->Dialogs = m_engineDialogs.get();
}

// ---- Output page ------------------------------------------------------------------

void TfrmMain::cmbFormatChange() {
    leafrun::guarded(this, [this] {
        if (!m_engine)
            return;
        // The row number is passed on as the format number, so the list has to keep the order of
        // the engine's FormatNames.
        m_engine->SetOutputFormat(m_ui->cmbFormat->currentIndex());
        const QString name = m_ui->edtFileName->text();
        // A name already entered follows the new format. An empty field stays empty instead of
        // turning into a bare extension.
        if (!name.isEmpty())
            m_ui->edtFileName->setText(m_engine->WithFormatExtension(name));
        UpdateOutputControls();
    });
}

// Goes by the engine's OutputFormat and not by the list, so SetOutputFormat has to come first. The
// engine is used without a test here; callers must have made sure that there is one.
void TfrmMain::UpdateOutputControls() {
    Ui::TfrmMain& ui = *m_ui;
    ui.btnSummary->setEnabled(false);
    // A list without a selection reports -1, which cmbOrientationChange would ignore. The first
    // entry is chosen so that the list shows a definite orientation.
    if (ui.cmbOrientation->currentIndex() < 0 && ui.cmbOrientation->count() > 0)
        ui.cmbOrientation->setCurrentIndex(0);
    // TIFF output takes neither paper size nor orientation from the user. The two lists are
    // disabled and also get the button colour as background, so that they look out of use.
    const bool tiff = m_engine->OutputFormat == leafrun::FormatTiff;
    const QPalette::ColorRole fill = tiff ? QPalette::Button : QPalette::Base;
    for (QComboBox* box : {ui.cmbPaperSize, ui.cmbOrientation}) {
        QPalette palette = box->palette();
        // The colour comes from the application's palette, not from the box's own. The box's Base
        // colour may be the one set here for TIFF, and taking it again would leave the list grey
        // after a change to another format.
        palette.setColor(QPalette::Base, QApplication::palette().color(fill));
        box->setPalette(palette);
    }
    for (QWidget* control : std::initializer_list<QWidget*>{ui.cmbPaperSize, ui.lblTitlePaperSize,
                                                            ui.lblOrientation, ui.cmbOrientation})
        control->setEnabled(!tiff);
    if (tiff) {
        ui.chkCompressed->setEnabled(true);
    } else if (m_engine->OutputFormat == leafrun::FormatPs) {
        // PostScript is written compressed in any case, so the box is ticked and locked and the
        // engine is told the same. A later change to TIFF or PDF unlocks the box but leaves it
        // ticked until the user changes it.
        ui.chkCompressed->setEnabled(false);
        ui.chkCompressed->setChecked(true);
        m_engine->SetCompressed(true);
    } else if (m_engine->OutputFormat == leafrun::FormatPdf) {
        ui.chkCompressed->setEnabled(true);
        ui.btnSummary->setEnabled(true);
    }
    // Only a PDF gets a text layer; the recognition keeps what it has
    // while another format is chosen.
    UpdateOcrControls();
    // On a failure the box is unticked and the controls are brought in line before the message
    // opens, so the window behind the message already shows the real state.
    const QString failure = ApplyOcrChoice();
    if (!failure.isEmpty()) {
        ui.chkOcr->setChecked(false);
        UpdateOcrControls();
        ShowOcrFailure(failure);
    }
}

void TfrmMain::cmbPaperSizeChange() {
    leafrun::guarded(this, [this] {
        // The row equals the engine's paper index because FillPaperSizes copies OutputPaperNames
        // in order.
        if (m_engine)
            m_engine->SetOutputPaperIndex(m_ui->cmbPaperSize->currentIndex());
    });
}

void TfrmMain::cmbOrientationChange() {
    leafrun::guarded(this, [this] {
        // Row 1 is landscape and row 0 is not. A list without a selection gives -1, and the engine
        // then keeps the orientation it has.
        const int index = m_ui->cmbOrientation->currentIndex();
        if (m_engine && (index == 0 || index == 1))
            m_engine->Landscape = index == 1;
    });
}

void TfrmMain::edtFileNameChange() {
    leafrun::guarded(this, [this] {
        if (m_engine)
            m_engine->SetOutputFileName(m_ui->edtFileName->text());
    });
}

void TfrmMain::btnFilenameClick() {
    leafrun::guarded(this, [this] {
        if (!m_engine)
            return;
        const QString extension =
            QString::fromLatin1(leafrun::FormatExtension(m_engine->OutputFormat));
        leafrun::FileDialogOptions options;
        // The extension brings its own dot, so with ".pdf" the pattern reads "*.pdf". The list's
        // value() gives an empty name for an index out of range, where at() would stop the
        // program.
        options.filter =
            tr("%1 files (*%2)")
                .arg(shownFormatName(m_engine->FormatNames->value(m_engine->OutputFormat)),
                     extension);
        options.fileName = m_engine->OutputFileName;
        const std::optional<QString> chosen = leafrun::dialogService().saveFile(this, options);
        if (!chosen)
            return;
        // The extension the user typed gives way to the one of the chosen format. ChangeFileExt
        // works on std::string, so the name is turned into the file system's encoding for the call
        // and back afterwards. The field then shows the name as the engine holds it.
        m_engine->SetOutputFileName(
            QFile::decodeName(QByteArray::fromStdString(leafrun::ChangeFileExt(
                QFile::encodeName(*chosen).toStdString(), extension.toStdString()))));
        m_ui->edtFileName->setText(m_engine->OutputFileName);
    });
}

void TfrmMain::chkCompressedClick() {
    leafrun::guarded(this, [this] {
        if (m_engine)
            m_engine->SetCompressed(m_ui->chkCompressed->isChecked());
    });
}

void TfrmMain::chkIndividualClick() {
    leafrun::guarded(this, [this] {
        if (m_engine)
            m_engine->IndividualFiles = m_ui->chkIndividual->isChecked();
        // The suffix only plays a part when each page gets a file of its own, so its button
        // follows the box.
        m_ui->btnDefFilenames->setEnabled(m_ui->chkIndividual->isChecked());
    });
}

void TfrmMain::btnDefFilenamesClick() {
    leafrun::guarded(this, [this] {
        if (!m_engine)
            return;
        const std::optional<QString> suffix = leafrun::dialogService().inputBox(
            this, leafrun::GetText(TextId::IndividualFilePerPage), withColon(TextId::SetPageSuffix),
            m_engine->PageSuffix);
        // Cancelling gives no value at all, which differs from an empty text. Only a cancelled box
        // leaves the old suffix in place.
        if (!suffix)
            return;
        m_engine->PageSuffix = *suffix;
        // The suffix has no control on the output page, so SaveOutputChoices does not cover it and
        // it is stored at once.
        m_memorizer->WriteStringSetting(leafrun::settingid::Suffix, *suffix);
    });
}

void TfrmMain::btnSummaryClick() {
    leafrun::guarded(this, [this] {
        if (!frmOptionsPDF || !m_engine)
            return;
        // The dialog works on the engine's own PdfInfo through this pointer. How the dialog was
        // closed is not looked at; the document is reported as changed either way.
        frmOptionsPDF->PdfInfo = &m_engine->PdfInfo;
        frmOptionsPDF->exec();
        m_engine->DocumentChanged();
    });
}

// Stores what the controls show, under the ids that RestoreChoices reads. The suffix and the text
// recognition settings are stored by their own handlers at the moment they change.
void TfrmMain::SaveOutputChoices() {
    using namespace leafrun::settingid;
    Ui::TfrmMain& ui = *m_ui;
    m_memorizer->WriteIntegerSetting(Format, ui.cmbFormat->currentIndex());
    m_memorizer->WriteIntegerSetting(PaperSize, ui.cmbPaperSize->currentIndex());
    m_memorizer->WriteIntegerSetting(Orientation, ui.cmbOrientation->currentIndex());
    m_memorizer->WriteBoolSetting(Compressed, ui.chkCompressed->isChecked());
    m_memorizer->WriteBoolSetting(Individual, ui.chkIndividual->isChecked());
    m_memorizer->WriteStringSetting(Filename, ui.edtFileName->text());
}

// ---- Searchable PDFs -------------------------------------------------------------

void TfrmMain::FillOcrLanguages() {
    // Needs an engine. The menu is rebuilt from nothing, so ticks made before are lost and have to
    // be set again, as RestoreChoices does with the stored languages.
    Ui::TfrmMain& ui = *m_ui;
    std::vector<leafrun::OcrLanguage> languages;
    // The language source is a function that may not be set. That case is treated like a system
    // without languages: the menu stays empty and the box is unticked and disabled.
    if (m_engine->Ocr->Languages)
        languages = m_engine->Ocr->Languages();
    mnuOcrLanguages->clear();
    for (const leafrun::OcrLanguage& language : languages) {
        // The entry shows the language's name, or the code if it has none. The code goes along as
        // the entry's data, and the other methods compare and store only that, so the shown name
        // is free to change.
        QAction* entry = mnuOcrLanguages->addAction(
            QString::fromStdString(language.Name.empty() ? language.Code : language.Name));
        entry->setData(QString::fromStdString(language.Code));
        entry->setCheckable(true);
    }
    if (languages.empty())
        ui.chkOcr->setChecked(false);
    // The hint and the controls both depend on whether the menu has entries, so they come after it
    // is filled. English is only a starting choice here.
    ApplyOcrHint();
    CheckOcrLanguages(QStringLiteral("eng"));
    UpdateOcrControls();
}

// With no language installed, the hint says which package brings one.
void TfrmMain::ApplyOcrHint() {
    Ui::TfrmMain& ui = *m_ui;
    if (!mnuOcrLanguages || mnuOcrLanguages->actions().isEmpty())
        ui.chkOcr->setToolTip(
            tr("No language for text recognition is installed. Install the Debian "
               "package %1 to make searchable PDFs.")
                .arg(QString::fromStdString(leafrun::ocrPackageFor("eng"))));
    else
        ui.chkOcr->setToolTip(tr("Recognise the text of the pages while you work, so "
                                 "that the PDF can be searched and its text copied"));
    ui.chkOcr->setStatusTip(ui.chkOcr->toolTip());
}

// Ticks exactly the languages in a list such as "deu+eng" and unticks the rest. Codes that are not
// installed are ignored. As long as the menu has entries, at least one is ticked at the end.
void TfrmMain::CheckOcrLanguages(const QString& codes) {
    const QStringList wanted = codes.split(QLatin1Char('+'), Qt::SkipEmptyParts);
    const QList<QAction*> entries = mnuOcrLanguages->actions();
    int checked = 0;
    for (QAction* entry : entries) {
        entry->setChecked(wanted.contains(entry->data().toString()));
        checked += entry->isChecked() ? 1 : 0;
    }
    // Nothing matched, for instance because a stored language has been removed. English is taken
    // if it is there, else the first entry: with deu, eng and fra in the menu, "ita" leads to eng.
    if (checked == 0 && !entries.isEmpty()) {
        QAction* first = entries.first();
        for (QAction* entry : entries)
            if (entry->data().toString() == QStringLiteral("eng"))
                first = entry;
        first->setChecked(true);
    }
}

// Gives the ticked codes in the order of the menu, not in the order of ticking, joined as in
// "deu+eng". The result is empty if nothing is ticked, and CheckOcrLanguages reads the same form.
QString TfrmMain::CheckedOcrLanguages() const {
    QStringList codes;
    for (const QAction* entry : mnuOcrLanguages->actions())
        if (entry->isChecked())
            codes << entry->data().toString();
    return codes.join(QLatin1Char('+'));
}

void TfrmMain::UpdateOcrControls() {
    Ui::TfrmMain& ui = *m_ui;
    // The box needs both a PDF as output and an installed language. The tick itself is not touched
    // here, so it survives a visit to another format and counts again on the return to PDF.
    const bool possible = m_engine && m_engine->OutputFormat == leafrun::FormatPdf &&
                          !mnuOcrLanguages->actions().isEmpty();
    ui.chkOcr->setEnabled(possible);
    ui.btnOcrLanguages->setEnabled(possible && ui.chkOcr->isChecked());
    // The button names the languages chosen, briefly.
    QStringList names;
    for (const QAction* entry : mnuOcrLanguages->actions())
        if (entry->isChecked())
            names << entry->text();
    // One language shows as "English", two as "English, German" and three as "English +2". The
    // full list is kept in the accessible description below.
    QString text = names.isEmpty() ? tr("Languages") : names.first();
    if (names.size() == 2)
        text += QStringLiteral(", ") + names[1];
    else if (names.size() > 2)
        text += QStringLiteral(" +%1").arg(names.size() - 1);
    ui.btnOcrLanguages->setText(text);
    ui.btnOcrLanguages->setAccessibleDescription(names.join(QStringLiteral(", ")));
}

// Returns an empty text on success and the reason otherwise. Exceptions are turned into a result
// so that the callers can first undo the choice and only then show a message.
QString TfrmMain::ApplyOcrChoice() {
    if (!m_engine)
        return {};
    // The output format is not asked here, so choosing TIFF for a while does not switch the
    // recognition off.
    const bool wanted = !mnuOcrLanguages->actions().isEmpty() && m_ui->chkOcr->isChecked();
    const QString languages = CheckedOcrLanguages();
    try {
        // The busy cursor lives inside the try block, so it is gone again before a caller shows
        // the reason of a failure.
        leafrun::BusyCursor busy;
        m_engine->Ocr->setOptions(wanted && !languages.isEmpty(), languages.toStdString());
    } catch (const std::exception& error) {
        return QString::fromStdString(error.what());
    }
    return {};
}

void TfrmMain::ShowOcrFailure(const QString& reason) {
    leafrun::dialogService().showError(
        this, tr("The text of the pages cannot be recognised: the language data did "
                 "not load.\n%1")
                  .arg(reason));
}

void TfrmMain::chkOcrClick() {
    leafrun::guarded(this, [this] {
        if (!m_engine)
            return;
        UpdateOcrControls();
        const QString failure = ApplyOcrChoice();
        if (!failure.isEmpty()) {
            m_ui->chkOcr->setChecked(false);
            UpdateOcrControls();
        }
        // The settings are written after a failed choice has been taken back, so the next start
        // does not try it again. The message comes last, when the state on screen and in the store
        // is settled.
        m_memorizer->WriteBoolSetting(leafrun::settingid::OcrEnabled, m_ui->chkOcr->isChecked());
        m_memorizer->WriteStringSetting(leafrun::settingid::OcrLanguages, CheckedOcrLanguages());
        if (!failure.isEmpty())
            ShowOcrFailure(failure);
    });
}

// Qt has already switched the tick of a checkable entry when this runs, so isChecked() tells the
// new state. The first failure is kept for the message even if the fallback below succeeds.
void TfrmMain::mnuOcrLanguagesClick(QAction* entry) {
    leafrun::guarded(this, [this, entry] {
        if (!m_engine || !entry)
            return;
        // One language at least stays ticked.
        if (CheckedOcrLanguages().isEmpty())
            entry->setChecked(true);
        QString failure = ApplyOcrChoice();
        if (!failure.isEmpty() && entry->isChecked()) {
            // The language just ticked does not load: the others stay.
            entry->setChecked(false);
            // The remaining languages are tried alone. If German is ticked beside English and does
            // not load, "eng" is applied again and recognition stays on. Only if nothing remains,
            // or the rest fails too, is it switched off.
            if (CheckedOcrLanguages().isEmpty() || !ApplyOcrChoice().isEmpty()) {
                m_ui->chkOcr->setChecked(false);
                // With ticks left this changes nothing. With none left the empty list makes
                // CheckOcrLanguages fall back to a default, so the menu keeps its one ticked
                // language even while recognition is off.
                CheckOcrLanguages(CheckedOcrLanguages());
                ApplyOcrChoice();
            }
        } else if (!failure.isEmpty()) {
            // Here the entry was unticked and the languages that remain do not load. There is no
            // single entry to blame, so recognition is switched off and the ticks stay.
            m_ui->chkOcr->setChecked(false);
            ApplyOcrChoice();
        }
        UpdateOcrControls();
        m_memorizer->WriteBoolSetting(leafrun::settingid::OcrEnabled, m_ui->chkOcr->isChecked());
        m_memorizer->WriteStringSetting(leafrun::settingid::OcrLanguages, CheckedOcrLanguages());
        if (!failure.isEmpty())
            ShowOcrFailure(failure);
    });
}

void TfrmMain::ReportPagesWithoutText() {
    if (!m_engine || m_engine->PagesWithoutText.empty())
        return;
    QStringList lines;
    // The engine counts pages from 0 and the user from 1, so index 2 is reported as page 3.
    for (const leafrun::PageWithoutText& page : m_engine->PagesWithoutText)
        lines << QStringLiteral("%1 %2: %3")
                     .arg(leafrun::GetText(TextId::Page))
                     .arg(page.Index + 1)
                     .arg(QString::fromStdString(page.Reason));
    leafrun::dialogService().showWarning(
        this, tr("Text recognition"),
        tr("The file was written, but these pages have no searchable text:\n") +
            lines.join(QLatin1Char('\n')));
}

// Steps 1 to 5 of Create; true when the output was written.
bool TfrmMain::CreateAndReport() {
    Ui::TfrmMain& ui = *m_ui;
    // The field is the last word on the name. It is handed over again here in case the engine
    // holds an older one.
    m_engine->SetOutputFileName(ui.edtFileName->text());
    // The choices are stored before writing, so they are kept even when the output fails.
    SaveOutputChoices();
    ui.ProgressSaving->setValue(0);
    ui.pnlSaving->show();
    std::int32_t saved = 0;
    std::int32_t ignored = 0;
    bool written = false;
    {
        // The inner block ends the operation before the panel is hidden and the messages open.
        // Otherwise they would appear with the controls disabled and under the busy cursor.
        LongOperation operation(*this);
        written = m_engine->CreateOutput(saved, ignored);
    }
    ui.pnlSaving->hide();
    ui.ProgressSaving->setValue(0);
    if (!written)
        return false;
    if (m_engine->IndividualFiles)
        leafrun::dialogService().showInformation(
            this,
            leafrun::FormatText(leafrun::GetText(TextId::FilesSavedAndIgnored), {saved, ignored}));
    else
        leafrun::dialogService().showInformation(
            this, leafrun::FormatText(leafrun::GetText(TextId::FileSaved),
                                      {QFileInfo(m_engine->OutputFileName).fileName()}));
    ReportPagesWithoutText();
    return true;
}

void TfrmMain::btnDoneClick() {
    leafrun::guarded(this, [this] {
        if (!m_engine)
            return;
        const bool written = CreateAndReport();
        m_ui->pnlSaving->hide();
        // A session that could not be updated ends the sequence here, so the offer to clear all
        // pages is not made while the saved session is behind.
        if (!written || !OfferSessionUpdate())
            return;
        if (leafrun::dialogService().askConfirmation(
                this, leafrun::GetText(TextId::ClearAllAndCreateAnother))) {
            // The user has just agreed to clear the pages. The flag makes ConfirmClearDocument
            // answer yes once without asking the same question again, so it has to be set before
            // moving on.
            m_clearConfirmed = true;
            btnNextClick();
        }
    });
}

void TfrmMain::btnCreateCloseClick() {
    leafrun::guarded(this, [this] {
        if (!m_engine)
            return;
        // An empty document has nothing to write; the window just closes.
        // Otherwise it closes only once the output is written, so a refused
        // name or a full disk never costs the pages.
        if (m_ui->Mviews->imageCount() == 0 || CreateAndReport())
            close();
    });
}

void TfrmMain::btnPrev4Click() {
    leafrun::guarded(this, [this] {
        SaveOutputChoices();
        m_ui->Pagina->setCurrentIndex(PagePages);
    });
}

// ---- Page 2 preparation ---------------------------------------------------------------

void TfrmMain::FillPaperSizes() {
    m_ui->cmbPaperSize->clear();
    m_ui->cmbPaperSize->addItems(*m_engine->OutputPaperNames);
    m_ui->cmbPaperSize->setCurrentIndex(m_engine->OutputPaperIndex);
}

// Fills the lists first and restores the stored choices last, because a stored index is only
// accepted within the entries already there. The languages come before cmbFormatChange, which
// applies the recognition choice and needs the menu.
void TfrmMain::PrepareOutputChoices() {
    Ui::TfrmMain& ui = *m_ui;
    FillPaperSizes();
    ui.btnSaveSession->setEnabled(false);
    ui.btnDone->setEnabled(false);
    FillOcrLanguages();
    ui.cmbFormat->clear();
    for (const QString& name : *m_engine->FormatNames)
        ui.cmbFormat->addItem(shownFormatName(name));
    ui.cmbFormat->setCurrentIndex(0);
    cmbFormatChange();
    ui.chkCompressed->setChecked(m_engine->CompressOutput);
    ui.Pagina->setVisible(true);
    RestoreChoices();
}

// LastReadMissed speaks of the latest read only, so each test has to follow its own read with no
// other read between them. A value that was never stored leaves the default in place.
void TfrmMain::RestoreChoices() {
    using namespace leafrun::settingid;
    Ui::TfrmMain& ui = *m_ui;
    tMemorizer& store = *m_memorizer;
    ui.grpDocument->setItemIndex(0);
    ui.btnLoadDocument->setEnabled(false);

    // A stored index is used only within its list; -1 leaves no source.
    const std::int32_t source = store.ReadIntegerSetting(Source);
    if (!store.LastReadMissed() && source >= -1 && source < ui.lstSources->count())
        ui.lstSources->setCurrentRow(source);
    // An index outside the list, perhaps stored when the list was longer, is passed over and the
    // current selection stays.
    const auto restoreIndex = [&store](std::uint8_t id, QComboBox* box) {
        const std::int32_t index = store.ReadIntegerSetting(id);
        if (!store.LastReadMissed() && index >= 0 && index < box->count())
            box->setCurrentIndex(index);
    };
    restoreIndex(Format, ui.cmbFormat);
    restoreIndex(PaperSize, ui.cmbPaperSize);
    restoreIndex(Orientation, ui.cmbOrientation);
    // The handlers are called directly because a list sends no change signal when the restored row
    // is the one already selected. This way the engine gets the values in any case.
    cmbPaperSizeChange();
    cmbOrientationChange();
    cmbFormatChange();

    const bool compressed = store.ReadBoolSetting(Compressed);
    if (!store.LastReadMissed()) {
        ui.chkCompressed->setChecked(compressed);
        // Setting the box by code is not a click, so the handler is called by hand to pass the
        // value to the engine. The individual files box below works the same way.
        chkCompressedClick();
    }
    const bool individual = store.ReadBoolSetting(Individual);
    if (!store.LastReadMissed()) {
        ui.chkIndividual->setChecked(individual);
        chkIndividualClick();
    }
    const QString suffix = store.ReadStringSetting(Suffix);
    if (!store.LastReadMissed() && !suffix.isEmpty())
        m_engine->PageSuffix = suffix;
    const QString fileName = store.ReadStringSetting(Filename);
    if (!store.LastReadMissed() && !fileName.isEmpty())
        ui.edtFileName->setText(fileName);
    // The PDF options dialog's file size choices; anything but 1 is standard.
    const std::int32_t fileSize = store.ReadIntegerSetting(PdfFileSize);
    if (!store.LastReadMissed())
        m_engine->PdfInfo.Smaller = fileSize == 1;
    const bool archival = store.ReadBoolSetting(PdfArchival);
    if (!store.LastReadMissed())
        m_engine->PdfInfo.Archival = archival;
    // Searchable PDFs: the languages, then the box, which starts the work.
    const QString languages = store.ReadStringSetting(OcrLanguages);
    if (!store.LastReadMissed() && !languages.isEmpty())
        CheckOcrLanguages(languages);
    const bool ocr = store.ReadBoolSetting(OcrEnabled);
    if (!store.LastReadMissed() && !mnuOcrLanguages->actions().isEmpty()) {
        ui.chkOcr->setChecked(ocr);
        // This goes on to apply the recognition choice. If the stored languages no longer load, it
        // unticks the box and tells the user.
        UpdateOutputControls();
    }
}

// ---- Sessions --------------------------------------------------------------------------

void TfrmMain::btnSaveSessionClick() {
    leafrun::guarded(this, [this] {
        if (!m_engine)
            return;
        leafrun::FileDialogOptions options;
        options.filter = sessionFilter();
        options.directory = StoredFolder(leafrun::settingid::SessionFolder);
        const std::optional<QString> chosen = leafrun::dialogService().saveFile(this, options);
        if (!chosen)
            return;
        // The question comes before SaveSessionTo, which does not ask by itself. The update of a
        // known session goes there directly and so is not asked about the file again.
        if (QFileInfo::exists(*chosen) &&
            !leafrun::dialogService().askConfirmation(
                this, leafrun::FormatText(leafrun::GetText(TextId::FileExistsOverwrite),
                                          {QFileInfo(*chosen).fileName()})))
            return;
        SaveSessionTo(*chosen);
    });
}

// A session is written as one more output format: the engine is switched to it, CreateOutput runs
// as for a normal file, and the user's own format and name are put back. Returns whether the file
// was written.
bool TfrmMain::SaveSessionTo(const QString& name) {
    const std::int32_t format = m_engine->OutputFormat;
    const QString outputName = m_engine->OutputFileName;
    // The destructor puts both values back on every way out, exceptions included. It runs only
    // when the method ends, so WithFormatExtension further down still sees the session format.
    struct Restore {
        tVuzAruv& engine;
        std::int32_t format;
        QString name;
        ~Restore() {
            engine.OutputFormat = format;
            engine.OutputFileName = name;
        }
    } restore{*m_engine, format, outputName};
    m_engine->OutputFormat = leafrun::FormatSession;
    m_engine->OutputFileName = name;

    // The progress shows on the panel of the page the user is on.
    const bool onOutputPage = m_ui->Pagina->currentIndex() == PageOutput;
    QFrame* panel = onOutputPage ? m_ui->pnlSaving : m_ui->pnlprogress;
    QProgressBar* bar = onOutputPage ? m_ui->ProgressSaving : m_ui->Progress;
    const tProgressHandler saveProgress = m_engine->OnSaveProgress;
    // Processing events here repaints the bar and lets a click on Cancel through. That is why the
    // LongOperation below has to keep the other controls disabled meanwhile.
    m_engine->OnSaveProgress = [bar](tVuzAruv&, int percent) {
        bar->setValue(percent);
        QCoreApplication::processEvents();
    };
    bar->setValue(0);
    // Only the page list and the output page show a progress panel. On the earlier pages the
    // session is saved without one, and the panel is not hidden afterwards either.
    const bool shown = m_ui->Pagina->currentIndex() >= PagePages;
    if (shown)
        panel->show();
    std::int32_t saved = 0;
    std::int32_t ignored = 0;
    bool written = false;
    {
        LongOperation operation(*this);
        written = m_engine->CreateOutput(saved, ignored);
    }
    m_engine->OnSaveProgress = saveProgress;
    if (shown)
        panel->hide();
    bar->setValue(0);
    if (written)
        RememberSession(m_engine->WithFormatExtension(name));
    if (written)
        leafrun::dialogService().showInformation(
            this, leafrun::FormatText(leafrun::GetText(TextId::FileSaved), {name}));
    return written;
}

// True means that the caller may go on: there is no session, the user declined, or the update
// succeeded. Only a failed update gives false.
bool TfrmMain::OfferSessionUpdate() {
    if (!m_engine || m_engine->SessionFileName.isEmpty())
        return true;
    QApplication::beep();
    const QString session = m_engine->SessionFileName;
    if (!leafrun::dialogService().askWarning(
            this, leafrun::FormatText(leafrun::GetText(TextId::UpdateSavedSession), {session}))) {
        // A refusal also forgets the session, so later outputs of this document do not ask again.
        m_engine->SessionFileName.clear();
        m_engine->DocumentChanged();
        return true;
    }
    // A failed update keeps the name, so the offer comes again.
    if (!SaveSessionTo(session))
        return false;
    m_engine->SessionFileName.clear();
    m_engine->DocumentChanged();
    return true;
}

bool TfrmMain::ConfirmClearDocument() {
    // The flag counts for one question only. It is reset as it is read, or a later request would
    // clear the pages unasked.
    if (m_clearConfirmed) {
        m_clearConfirmed = false;
        return true;
    }
    if (!m_engine || m_ui->Mviews->imageCount() == 0)
        return true;
    return leafrun::dialogService().askConfirmation(
        this, leafrun::GetText(TextId::ClearAllAndCreateAnother));
}

void TfrmMain::btnLoadDocumentClick() {
    leafrun::guarded(this, [this] {
        if (!m_engine)
            return;
        leafrun::FileDialogOptions options;
        options.filter = sessionFilter();
        options.directory = StoredFolder(leafrun::settingid::SessionFolder);
        const QStringList chosen = leafrun::dialogService().openFiles(this, options);
        // The file is chosen before the question about clearing, so cancelling the file dialog
        // never bothers the user with it. Only the first name is used, as a session replaces the
        // whole document.
        if (chosen.isEmpty() || !ConfirmClearDocument())
            return;
        LoadSessionFile(chosen.constFirst());
    });
}

void TfrmMain::OpenSessionFile(const QString& name) {
    leafrun::guarded(this, [this, &name] {
        FormActivate();
        if (!m_engine)
            return;
        // The steps a user would take by hand are carried out first, so the window stands on the
        // page where sessions are opened before the loading begins.
        if (m_ui->Pagina->currentIndex() == 0) // the welcome page
            btnNextClick();
        m_ui->grpDocument->setItemIndex(1);
        grpDocumentClick();
        if (!ConfirmClearDocument())
            return;
        LoadSessionFile(name);
    });
}

void TfrmMain::LoadSessionFile(const QString& name) {
    QProgressDialog progress(leafrun::GetText(TextId::Loading), leafrun::GetText(TextId::Cancel), 0,
                             100, this);
    progress.setObjectName(QStringLiteral("dlgLoadSession"));
    progress.setWindowModality(Qt::WindowModal);
    // Without this the dialog would wait some seconds before it appeared, and Cancel could not be
    // reached until then.
    progress.setMinimumDuration(0);
    // By default the dialog resets and hides itself on reaching its maximum. Here it stays until
    // it is closed below, even if 100 percent is reported before the loading has ended.
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    progress.setValue(0);
    connect(&progress, &QProgressDialog::canceled, this, [this] {
        if (m_engine)
            m_engine->CancelRequested = true;
    });
    const tProgressHandler loadProgress = m_engine->OnLoadProgress;
    // The handler refers to the local dialog. The previous handler therefore has to be back in
    // place before this method returns, or the next report would reach a dialog that is gone.
    m_engine->OnLoadProgress = [&progress](tVuzAruv&, int percent) {
        progress.setValue(percent);
        QCoreApplication::processEvents();
    };
    bool loaded = false;
    QString failure;
    {
        LongOperation operation(*this);
        // The exception is caught inside the operation, so the handler is restored and the dialog
        // closed on this way too. Only then is the reason shown.
        try {
            loaded = m_engine->LoadSession(name);
        } catch (const std::exception& error) {
            failure = QString::fromStdString(error.what());
        }
    }
    m_engine->OnLoadProgress = loadProgress;
    progress.close();
    if (!failure.isEmpty())
        leafrun::dialogService().showError(this,
                                           tr("The session could not be loaded.\n") + failure);
    // A load that returns false without an exception shows no message here and leaves the
    // remembered session alone.
    if (loaded) {
        m_engine->RenumberPages();
        m_engine->DocumentChanged();
        UpdateDocumentButtons();
        RememberSession(name);
    }
}

// ---- Recovery after a crash ---------------------------------------------------------

void TfrmMain::StartRecovery() {
    // Runs once: as soon as m_recovery exists, further calls return at once. The object is kept
    // afterwards even if nothing was restored.
    if (!m_engine || m_recovery)
        return;
    m_recovery = std::make_unique<leafrun::DocumentRecovery>(
        *m_engine, [this](int percent) { ShowLoadProgress(percent); });
    bool restored = false;
    {
        // The operation has to be over before btnNextClick and the updates below, which set the
        // state of controls that its end would enable again.
        LongOperation operation(*this);
        restored = m_recovery->start();
    }
    if (!restored)
        return;
    // The document is back as after page 2: page 3 shows it.
    btnNextClick();
    UpdateDocumentButtons();
    UpdatePageMenu();
    m_ui->Pagina->setCurrentIndex(PagePages);
}

// ---- Import -----------------------------------------------------------------------------------

void TfrmMain::btnImportClick() {
    leafrun::guarded(this, [this] {
        if (!m_engine)
            return;
        leafrun::FileDialogOptions options;
        options.filter = importFilter();
        options.multiSelect = true;
        options.preview = true;
        options.directory = StoredFolder(leafrun::settingid::ImportFolder);
        const QStringList files = leafrun::dialogService().openFiles(this, options);
        if (files.isEmpty())
            return;
        RememberImportFolder(files.constFirst());
        // A negative position means that no place was pointed at, so the choice to insert after
        // the selected page decides.
        ImportFiles(files, -1);
    });
}

// Adds the files in order and reports failures together at the end. A position from 0 up is the
// place the pages are to take; a negative one leaves the place to BeginInsertion and EndInsertion.
// Needs an engine.
void TfrmMain::ImportFiles(const QStringList& files, int position) {
    const int before = m_ui->Mviews->imageCount();
    QStringList failures;
    m_ui->Progress->setValue(0);
    m_ui->pnlprogress->show();
    // A request left over from an earlier operation would end the loop before its first file.
    m_engine->CancelRequested = false;
    // One import, with the moves to a dropped-on place, is one step to undo.
    leafrun::PageHistory::Step step(m_engine->Pages());
    {
        LongOperation operation(*this);
        // Pages dropped at a place are moved there below; the others follow
        // the choice to insert after the selected page.
        const bool inserting = position < 0;
        if (inserting)
            BeginInsertion();
        // The destructor ends the insertion even if something throws. Being declared after the
        // operation, it runs before the controls are enabled again.
        struct InsertionEnd {
            TfrmMain& window;
            bool active;
            ~InsertionEnd() {
                if (active)
                    window.EndInsertion();
            }
        } insertionEnd{*this, inserting};
        for (const QString& file : files) {
            m_ui->Progress->setValue(0);
            QCoreApplication::processEvents();
            if (m_engine->CancelRequested)
                break;
            try {
                // A result of false ends the whole import, while an exception concerns one file
                // only: its text is collected and the next file gets its turn.
                if (!m_engine->AddImageFile(file, false))
                    break;
            } catch (const std::exception& error) {
                failures << QString::fromStdString(error.what());
            }
        }
    }
    m_ui->pnlprogress->hide();
    m_ui->Progress->setValue(0);
    // The new pages were appended; they go to the place asked for, in order.
    const int added = m_ui->Mviews->imageCount() - before;
    // With 5 pages, 3 new ones and position 2, the moves are 5 to 2, 6 to 3 and 7 to 4. Each move
    // shifts only the pages between its two places, so the next new page still stands at before +
    // i. A drop at the very end needs no moves.
    if (position >= 0 && position < before && added > 0) {
        for (int i = 0; i < added; ++i)
            leafrun::PageStore(*m_ui->Mviews->pageList()).movePage(before + i, position + i);
        // A pending index at or behind the place shifts with its page: index 3 becomes 6 when 3
        // pages go in at 2. An index before the place stays right as it is.
        if (PendingMoveIndex >= position)
            PendingMoveIndex += added;
    }
    m_engine->RenumberPages();
    m_engine->DocumentChanged();
    UpdateDocumentButtons();
    UpdatePageMenu();
    if (!failures.isEmpty())
        leafrun::dialogService().showError(this, tr("These files could not be imported:\n") +
                                                     failures.join(QLatin1Char('\n')));
}

// ---- Dropped files ------------------------------------------------------------------------

namespace {

// The local files of a drop; empty when anything else is in it.
QStringList droppedFiles(const QMimeData* data) {
    QStringList files;
    if (data == nullptr || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            return {};
        files << url.toLocalFile();
    }
    return files;
}

// Only the ending counts, in any case of letters; the file is not opened to find out.
bool isSessionName(const QString& name) {
    return name.endsWith(QStringLiteral(".sis"), Qt::CaseInsensitive);
}

} // namespace

// A lone session is loaded as the load button does; image files (and
// sessions among them, as multi-page files) are imported as Import does,
// which only the page configuration page offers.
TfrmMain::DropAction TfrmMain::dropActionFor(const QMimeData* mime) const {
    // Long operations process events, so a drop can arrive in the middle of one. It is refused
    // then, as it would change the document under the running work.
    if (!m_engine || m_longOperation || m_scanning)
        return DropAction::None;
    const QStringList files = droppedFiles(mime);
    if (files.isEmpty())
        return DropAction::None;
    if (files.size() == 1 && isSessionName(files.constFirst()))
        return DropAction::LoadSession;
    // The state of the Import button stands for the question whether importing is possible now, so
    // the page need not be tested separately.
    if (m_ui->btnImport->isVisible() && m_ui->btnImport->isEnabled())
        return DropAction::Import;
    return DropAction::None;
}

bool TfrmMain::handleDrop(QDropEvent* event, int position) {
    const DropAction action = dropActionFor(event->mimeData());
    if (action == DropAction::None)
        return false;
    event->acceptProposedAction();
    // The names are copied now because the event and its data belong to the drag and may be gone
    // when the queued call runs.
    const QStringList files = droppedFiles(event->mimeData());
    // The drag source waits for the drop to end; the files are read after.
    QMetaObject::invokeMethod(
        this,
        [this, action, files, position] {
            // Time passes between the drop and this call, so for an import the engine and the two
            // flags are tested once more.
            leafrun::guarded(this, [&] {
                if (action == DropAction::LoadSession)
                    OpenSessionFile(files.constFirst());
                else if (m_engine && !m_longOperation && !m_scanning)
                    ImportFiles(files, position);
            });
        },
        Qt::QueuedConnection);
    return true;
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
    if (dropActionFor(event->mimeData()) != DropAction::None)
        event->acceptProposedAction();
}

void TfrmMain::dragMoveEvent(QDragMoveEvent* event) {
    if (dropActionFor(event->mimeData()) != DropAction::None)
        event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event) {
    handleDrop(event, -1);
}

// Handles file drops over the page grid. True consumes the event; false leaves it to the grid,
// which so keeps its own drags.
bool TfrmMain::filterGridDrop(QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // In Qt the enter event derives from the move event, so one cast serves both cases.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (dropActionFor(drag->mimeData()) == DropAction::None)
            return false;
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // The page under the pointer becomes the place of the import. If the grid answers with a
        // negative index, the import treats it as a drop without a place.
        return handleDrop(drop, m_ui->Mviews->imageAt(drop->position().toPoint()));
    }
    default:
        return false;
    }
}

// ---- Dragging pages out -----------------------------------------------------------------

QMimeData* TfrmMain::PageMimeData(const QString& pageFile, const QImage& picture) {
    // The object has no parent, so it belongs to the caller. MviewsDragOutside passes it to QDrag,
    // which takes it over.
    auto* data = new QMimeData;
    QFile file(pageFile);
    // The page file's bytes are offered unchanged as TIFF, beside the decoded picture for programs
    // that only take an image. If the file cannot be opened, the picture is still offered alone.
    if (file.open(QIODevice::ReadOnly))
        data->setData(QStringLiteral("image/tiff"), file.readAll());
    data->setImageData(picture);
    return data;
}

void TfrmMain::MviewsDragOutside(int from) {
    leafrun::guarded(this, [this, from] {
        if (!m_engine || from < 0 || from >= m_engine->Pages().imageCount())
            return;
        leafrun::TIOParamsVals record;
        const QImage picture = leafrun::toQImage(m_engine->LoadPage(from, record));
        // Qt deletes the drag object itself once the drag is over, so it is created with new and
        // not deleted here.
        auto* drag = new QDrag(m_ui->Mviews);
        drag->setMimeData(PageMimeData(m_engine->Pages().fileName(from), picture));
        drag->setPixmap(QPixmap::fromImage(m_ui->Mviews->image(from)));
        // This call returns only when the drag has ended. Copying is the one action allowed, so a
        // target cannot ask for the page to be moved out of the document.
        drag->exec(Qt::CopyAction);
    });
}
