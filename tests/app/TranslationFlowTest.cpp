// The program's windows in every language: accelerators that do not clash,
// texts that fit their controls, and a start that follows the environment's
// language, down to Qt's own file dialog.

#include "app/fPDFproperties.h"
#include "app/uMain.h"
#include "app/uVuzAruv.h"
#include "i18n/fLocalize.h"
#include "i18n/utLocalizer.h"
#include "imaging/TIEBitmap.h"
#include "scan/fOptions.h"
#include "scan/fscanparm.h"
#include "settings/uMemorizer.h"
#include "support/fCheckUpgrade.h"
#include "tests/common/MainWindowFixture.h"
#include "tests/common/QtPrinting.h"
#include "viewer/fView.h"
#include "widgets/ImageAdjustDialog.h"
#include "widgets/ImageOpenDialog.h"
#include "widgets/ThumbnailGrid.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

struct LanguageRow {
    // Ends up in the test's name, where spaces are not allowed, hence "BrazilianPortuguese" in one
    // word.
    const char* name;
    const char* code;
    // The value kept under the Language setting, which localizer().Language() must return after
    // the start.
    int number;
};

void PrintTo(const LanguageRow& row, std::ostream* os) {
    *os << row.name;
}

// English first: what holds in every language holds for the program's own
// texts too.
const LanguageRow kLanguages[] = {
    {"English", "en", 0}, {"German", "de", 1},  {"French", "fr", 2},
    {"Spanish", "es", 3}, {"Italian", "it", 4}, {"BrazilianPortuguese", "pt_BR", 5},
};

// A caption as shown: without accelerator marks, "&&" as "&".
QString shown(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Skips the mark and takes the next character as it is: "&Next" becomes "Next", and "A &&
        // B" becomes "A & B" because the second mark is copied. A single "&" at the very end has
        // nothing to mark and stays.
        if (text.at(i) == u'&' && i + 1 < text.size())
            ++i;
        out.append(text.at(i));
    }
    return out;
}

// Gives for example QPushButton "btnNext". The class name comes from the meta object, so it is the
// actual class and not QWidget.
QString describe(const QWidget* widget) {
    return QStringLiteral("%1 \"%2\"")
        .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName());
}

// Texts that do not fit, as "control: text (needed > available)".
class FitCheck {
public:
    // Looks at visible descendants only, so the window must be shown and the wanted page or tab
    // must be current before the call. Failures add up over several calls, which lets one object
    // serve a whole walk through the windows.
    void check(QWidget* root) {
        for (QWidget* w : root->findChildren<QWidget*>()) {
            if (!w->isVisible())
                continue;
            if (auto* box = qobject_cast<QComboBox*>(w))
                checkCombo(box);
            else if (auto* button = qobject_cast<QPushButton*>(w))
                checkButton(button, QStyle::CT_PushButton);
            else if (auto* check = qobject_cast<QCheckBox*>(w))
                checkButton(check, QStyle::CT_CheckBox);
            else if (auto* radio = qobject_cast<QRadioButton*>(w))
                checkButton(radio, QStyle::CT_RadioButton);
            else if (auto* tool = qobject_cast<QToolButton*>(w))
                checkToolButton(tool);
            else if (auto* label = qobject_cast<QLabel*>(w))
                checkLabel(label);
            else if (auto* group = qobject_cast<QGroupBox*>(w))
                checkGroup(group);
        }
    }
    const QStringList& failures() const { return m_failures; }

private:
    void need(const QWidget* w, const QString& text, int needed, int available) {
        // A text exactly as wide as its space still fits.
        if (needed > available)
            m_failures << QStringLiteral("%1: \"%2\" (%3 > %4)")
                              .arg(describe(w), text)
                              .arg(needed)
                              .arg(available);
    }
    // The text's width, plus what the style puts around it (measured on a
    // wide content, so that a style's minimum button width does not count).
    void checkButton(QAbstractButton* b, QStyle::ContentsType type) {
        if (b->text().isEmpty())
            return;
        const QFontMetrics fm = b->fontMetrics();
        // The flag leaves the accelerator mark out of the width, since the mark is not drawn as a
        // character.
        int content = fm.size(Qt::TextShowMnemonic, b->text()).width();
        QStyleOptionButton option;
        option.initFrom(b);
        option.text = b->text();
        option.icon = b->icon();
        option.iconSize = b->iconSize();
        // An icon stands beside the text, so its width and a gap of 4 pixels belong to the content
        // as well.
        if (!b->icon().isNull())
            content += b->iconSize().width() + 4;
        // A style may reserve extra room around a button that can become the default one, so the
        // option has to say so.
        if (auto* push = qobject_cast<QPushButton*>(b); push && push->autoDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        constexpr int wide = 1000;
        // If the style answers 1016 for a content 1000 wide, it adds 16, and a text of 60 pixels
        // then needs 76.
        const int decoration =
            b->style()->sizeFromContents(type, &option, QSize(wide, fm.height()), b).width() - wide;
        need(b, b->text(), content + decoration, b->width());
    }
    void checkToolButton(QToolButton* b) {
        // A button that shows only its icon has no text that could be cut off.
        if (b->toolButtonStyle() == Qt::ToolButtonIconOnly || b->text().isEmpty())
            return;
        need(b, b->text(), b->sizeHint().width(), b->width());
    }
    void checkLabel(QLabel* l) {
        const QString text = l->text();
        // Rich text is left out because the font metrics below would count its tags as visible
        // characters.
        if (text.isEmpty() || Qt::mightBeRichText(text))
            return;
        const QFontMetrics fm = l->fontMetrics();
        const int available = l->contentsRect().width() - 2 * l->margin() - 2 * l->indent();
        if (l->wordWrap()) {
            // Wrapped text fits while its longest word does.
            for (const QString& word :
                 shown(text).split(QRegularExpression(QStringLiteral("\\s+"))))
                need(l, word, fm.horizontalAdvance(word), available);
            return;
        }
        // Without wrapping, line breaks in the text are the only ones, so every line has to fit by
        // itself.
        for (const QString& line : shown(text).split(QLatin1Char('\n')))
            need(l, line, fm.horizontalAdvance(line), available);
    }
    void checkGroup(QGroupBox* g) {
        if (g->title().isEmpty())
            return;
        // Filled in by hand because QGroupBox keeps its own initStyleOption() protected. The same
        // goes for the combo box below.
        QStyleOptionGroupBox option;
        option.initFrom(g);
        option.text = g->title();
        option.subControls = QStyle::SC_GroupBoxLabel;
        option.lineWidth = 1;
        option.textAlignment = g->alignment();
        // Only the left edge of this rectangle is used. The width is measured from the title
        // itself, so a label rectangle already cut to the box cannot hide a title that is too
        // long.
        const QRect label =
            g->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, g);
        // The label's left edge onwards must lie inside the box.
        need(g, g->title(), label.left() + g->fontMetrics().horizontalAdvance(shown(g->title())),
             g->width());
    }
    void checkCombo(QComboBox* box) {
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.editable = box->isEditable();
        option.frame = box->hasFrame();
        const int available =
            box->style()
                ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box)
                .width();
        // Every item is measured and not just the current one, because the user may choose any of
        // them and it then has to fit the same field.
        for (int i = 0; i < box->count(); ++i)
            need(box, box->itemText(i), box->fontMetrics().horizontalAdvance(box->itemText(i)),
                 available);
    }

    QStringList m_failures;
};

// The accelerators of the captions that are on screen together, and the
// ones that are used twice.
class AcceleratorCheck {
public:
    explicit AcceleratorCheck(QString where) : m_where(std::move(where)) {}
    void add(const QObject* owner, const QString& text) {
        // Turns "&Next" into Alt+N, so "&New" beside it would clash whatever the rest of the
        // words. A caption without a mark gives an empty sequence and is ignored.
        const QKeySequence key = QKeySequence::mnemonic(text);
        if (key.isEmpty())
            return;
        const QString name = key.toString();
        // The first caption keeps the key, so a third use is reported against the first one too.
        if (m_seen.count(name))
            m_clashes << QStringLiteral("%1: %2 in \"%3\" and \"%4\"")
                             .arg(m_where, name, m_seen[name], text);
        else
            m_seen[name] = text;
        (void)owner;
    }
    // Collects the captions whose keys work at the same time. Hidden controls are passed over,
    // which is why a wizard page has to be open when this is called.
    void addVisible(QWidget* root) {
        for (QWidget* w : root->findChildren<QWidget*>()) {
            if (!w->isVisible())
                continue;
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                add(b, b->text());
            else if (auto* l = qobject_cast<QLabel*>(w); l && l->buddy())
                add(l, l->text());
            else if (auto* g = qobject_cast<QGroupBox*>(w))
                add(g, g->title());
            else if (auto* t = qobject_cast<QTabWidget*>(w))
                for (int i = 0; i < t->count(); ++i)
                    add(t, t->tabText(i));
        }
    }
    const QStringList& clashes() const { return m_clashes; }

private:
    QString m_where;
    std::map<QString, QString> m_seen;
    QStringList m_clashes;
};

// Starts the program in the row's language and leads a check through its windows.
// startInLanguage() has to come first, because forEachWindow() relies on the dialogs that exist
// once the program runs. The two tests differ only in the check they pass in.
class TranslatedWindows : public leafrun::testing::MainWindowFixture,
                          public ::testing::WithParamInterface<LanguageRow> {
protected:
    void TearDown() override {
        // Destroys a dialog left over from an interrupted walk before the fixture takes the
        // program down. After a complete walk the pointer is already empty and this does nothing.
        m_adjust.reset();
        MainWindowFixture::TearDown();
    }

    // Starts with the row's language stored as the user's choice.
    void startInLanguage() {
        {
            // Written before the start, in a block that ends this store before the program opens
            // the file.
            tMemorizer store(registryFile());
            store.WriteIntegerSetting(leafrun::settingid::Language, GetParam().number);
        }
        start();
        // Without this a language that was not taken over would test the English texts again and
        // pass unnoticed.
        ASSERT_EQ(leafrun::localizer().Language(), GetParam().number);
    }

    // Runs `check` on every window with its texts set: each wizard page of
    // the main window, its page menu, and each dialog.
    void forEachWindow(const std::function<void(const QString&, QWidget*)>& check) {
        auto* pages = find<QStackedWidget>("Pagina");
        for (int i = 0; i < pages->count(); ++i) {
            // Both checks ignore hidden controls, so frmMain is passed once per page and only the
            // open page's controls count each time.
            openPage(i);
            check(QStringLiteral("main window page %1").arg(i + 1), frmMain);
        }
        openPage(0);
        for (QDialog* dialog : std::initializer_list<QDialog*>{frmOptionsPDF, frmUpgradeChecker}) {
            dialog->show();
            // Lets the layout settle after show(), so that the widths measured by the check are
            // the real ones.
            QCoreApplication::processEvents();
            check(describe(dialog), dialog);
            dialog->hide();
        }
        // Fixed layouts: their texts are set as each showing does.
        frmScanParms->ApplyTexts();
        frmScanParms->show();
        check(describe(frmScanParms), frmScanParms);
        frmScanParms->hide();
        frmOptions->ApplyTexts();
        frmOptions->show();
        check(describe(frmOptions), frmOptions);
        frmOptions->hide();
        frmLocalize->show();
        QCoreApplication::processEvents();
        check(describe(frmLocalize), frmLocalize);
        frmLocalize->hide();
        m_adjust = std::make_unique<leafrun::ImageAdjustDialog>(m_page);
        m_adjust->show();
        QCoreApplication::processEvents();
        auto* tabs = m_adjust->findChild<QTabWidget*>();
        for (int i = 0; i < tabs->count(); ++i) {
            // Each tab is made current in turn, because the controls on the others are hidden and
            // would be skipped.
            tabs->setCurrentIndex(i);
            QCoreApplication::processEvents();
            check(QStringLiteral("image adjustment, tab %1").arg(i + 1), m_adjust.get());
        }
        m_adjust.reset();
    }

    // Declared before the dialog, so it is destroyed after it and the page outlasts the dialog
    // shown for it.
    const leafrun::TIEBitmap m_page{64, 48, leafrun::TIEPixelFormat::ie24RGB};
    std::unique_ptr<leafrun::ImageAdjustDialog> m_adjust;
};

TEST_P(TranslatedWindows, AcceleratorsAreUniqueInEachWindowAndMenu) {
    startInLanguage();
    QStringList clashes;
    forEachWindow([&](const QString& where, QWidget* window) {
        // A new check for each window or page, since the same key may be used again where the two
        // are not on screen together.
        AcceleratorCheck check(where);
        check.addVisible(window);
        clashes << check.clashes();
    });
    // Every menu gets a check of its own for the same reason: its letters have to be unique among
    // its own actions, not across all menus.
    for (QMenu* menu : frmMain->findChildren<QMenu*>()) {
        AcceleratorCheck check(QStringLiteral("menu ") + menu->objectName());
        for (QAction* action : menu->actions())
            check.add(action, action->text());
        clashes << check.clashes();
    }
    EXPECT_TRUE(clashes.isEmpty()) << clashes.join(QLatin1Char('\n')).toStdString();
}

TEST_P(TranslatedWindows, EveryTextFitsItsControl) {
    startInLanguage();
    FitCheck fit;
    int windows = 0;
    forEachWindow([&](const QString&, QWidget* window) {
        fit.check(window);
        ++windows;
    });
    // Guards against a walk that visits nothing, which would leave the list of failures empty too.
    // Four wizard pages and five dialogs already make nine, and the adjustment tabs come on top.
    EXPECT_GT(windows, 8);
    EXPECT_TRUE(fit.failures().isEmpty()) << fit.failures().join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, TranslatedWindows, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<LanguageRow>& row) {
                             return std::string(row.param.name);
                         });

// ---- A German start -------------------------------------------------------------

// The program's windows, each with its texts set as its next showing sets
// them.
std::vector<QWidget*> windowsWithTexts() {
    frmView->ApplyTexts();
    frmScanParms->ApplyTexts();
    frmOptionsPDF->ApplyTexts();
    frmUpgradeChecker->ApplyTexts();
    frmLocalize->show(); // also lists the languages
    frmLocalize->hide();
    frmOptions->ApplyTexts();
    return {frmMain,           frmView,     frmScanParms, frmOptionsPDF,
            frmUpgradeChecker, frmLocalize, frmOptions};
}

// Every text a control of the program's windows shows, by window, control
// and property.
std::map<QString, QString> windowTexts() {
    std::map<QString, QString> texts;
    for (QWidget* window : windowsWithTexts()) {
        const QString prefix = window->objectName() + QLatin1Char('/');
        const auto put = [&](const QObject* o, const QString& what, const QString& text) {
            // The key has the form window/control.property, so the maps of two languages can be
            // compared entry by entry. Empty texts are left out, which means that a text lost in
            // one language also changes the map's size.
            if (!text.isEmpty())
                texts[prefix + o->objectName() + QLatin1Char('.') + what] = text;
        };
        put(window, QStringLiteral("windowTitle"), window->windowTitle());
        for (QWidget* w : window->findChildren<QWidget*>()) {
            // Controls without a name would overwrite each other under one key, and names starting
            // with "qt_" belong to parts that Qt creates inside its own widgets.
            if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
                continue;
            put(w, QStringLiteral("toolTip"), w->toolTip());
            put(w, QStringLiteral("accessibleName"), w->accessibleName());
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                put(b, QStringLiteral("text"), b->text());
            else if (auto* l = qobject_cast<QLabel*>(w))
                put(l, QStringLiteral("text"), l->text());
            else if (auto* g = qobject_cast<QGroupBox*>(w))
                put(g, QStringLiteral("title"), g->title());
            else if (auto* c = qobject_cast<QComboBox*>(w); c && !c->isEditable())
                for (int i = 0; i < c->count(); ++i)
                    put(c, QStringLiteral("item%1").arg(i), c->itemText(i));
        }
        // Actions are not widgets, so the loop above does not reach them.
        for (QAction* a : window->findChildren<QAction*>()) {
            if (a->objectName().isEmpty())
                continue;
            put(a, QStringLiteral("text"), a->text());
            put(a, QStringLiteral("toolTip"), a->toolTip());
        }
    }
    return texts;
}

// The English texts of the German translation whose German differs, as
// the translation source has them.
std::set<QString> textsThatChangeInGerman() {
    // Remembers the latest source element and compares it with the translation that follows in the
    // same message. "Next" with the translation "Weiter" goes in, while a text spelled alike in
    // both languages stays out. If the file cannot be opened the set remains empty, and the caller
    // stops on that.
    std::set<QString> texts;
    QFile file(QStringLiteral(LEAFRUN_SOURCE_DIR "/i18n/translations/leafrun_de.ts"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString source;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("source"))
            source = xml.readElementText();
        else if (xml.name() == QLatin1String("translation") && xml.readElementText() != source)
            texts.insert(source);
    }
    return texts;
}

class GermanStart : public leafrun::testing::MainWindowFixture {
protected:
    // Chooses a language in the language dialog and presses OK.
    void chooseLanguage(const QString& name) {
        bool ran = false;
        QTimer watcher;
        // Set up before the click, because the click does not return while the modal dialog is
        // open. The timer fires inside the dialog's own event loop and operates it from there.
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            // The dialog may not be up at the first tick, so the timer tries again every 10 ms.
            // The flag is set before OK is pressed, so a later tick cannot press it twice.
            if (ran || QApplication::activeModalWidget() != frmLocalize)
                return;
            ran = true;
            auto* box = frmLocalize->findChild<QComboBox*>(QStringLiteral("cmbLanguages"));
            box->setCurrentIndex(box->findText(name));
            frmLocalize->findChild<QPushButton*>(QStringLiteral("_btnOK"))->click();
        });
        watcher.start(10);
        openPage(0);
        click("btnLanguage");
        // Fails when the dialog did not open, which would otherwise show up later as a language
        // that did not change.
        ASSERT_TRUE(ran);
        QCoreApplication::processEvents(); // the LanguageChange events
    }
};

// Takes three snapshots of all texts: German after the start, English after the first switch and
// German again after the second. They are compared with the translation source and with each
// other, so a control that nobody thought of is found without being listed here.
TEST_F(GermanStart, ShowsEveryControlInGermanAndSwitchesWithoutRestart) {
    // Set before start(), where the language is chosen. This test stores none beforehand, so the
    // environment decides.
    setEnv("LANG", "de_DE.UTF-8");
    start();
    EXPECT_EQ(leafrun::localizer().Language(), 1);
    EXPECT_EQ(find<QPushButton>("btnNext")->text(), QStringLiteral("Weiter"));
    EXPECT_EQ(find<QLabel>("lblClickNext")->text(),
              QStringLiteral("Klicken Sie auf \u201eWeiter\u201c, um fortzufahren."));
    EXPECT_EQ(find<QGroupBox>("grpDocument")->title(), QStringLiteral("Dokument:"));
    // A dialog made before the language was chosen.
    EXPECT_EQ(frmOptionsPDF->findChild<QGroupBox*>(QStringLiteral("grpFileSize"))->title(),
              QStringLiteral("Dateigr\u00f6\u00dfe"));
    click("btnNext"); // fills the output choices
    EXPECT_EQ(find<QComboBox>("cmbFormat")->itemText(2), QStringLiteral("TIFF-Bild"));
    // The pages are added directly to the engine. Renumbering gives the thumbnails their captions,
    // so index 1 reads "Seite 2".
    for (int i = 0; i < 2; ++i) {
        frmMain->Engine()->AddPage(leafrun::TIEBitmap(60, 40, leafrun::TIEPixelFormat::ie24RGB),
                                   leafrun::TIOParamsVals{});
        frmMain->Engine()->RenumberPages();
    }
    auto* grid = find<leafrun::ThumbnailGrid>("Mviews");
    EXPECT_EQ(grid->topText(1), QStringLiteral("Seite 2"));

    const std::set<QString> changing = textsThatChangeInGerman();
    // With an empty set the loop below would find nothing and pass without having checked
    // anything.
    ASSERT_FALSE(changing.empty());
    const std::map<QString, QString> german = windowTexts();
    for (const auto& [control, text] : german)
        EXPECT_FALSE(changing.count(text) || changing.count(text + QLatin1Char(':')))
            << control.toStdString() << " is still English: " << text.toStdString();

    // Qt's own dialogs speak German too: the import dialog.
    {
        leafrun::ImageOpenDialog dialog(frmMain, {});
        const auto* buttons = dialog.findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
        // The name that Qt's own widget-based file dialog gives this label, so finding it also
        // shows that no native dialog took its place.
        const auto* nameLabel = dialog.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
        ASSERT_NE(nameLabel, nullptr);
        // Qt's captions may carry accelerator marks, which shown() removes before the comparison.
        EXPECT_EQ(shown(nameLabel->text()), QStringLiteral("Dateiname:"));
        const auto* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
        ASSERT_NE(lookIn, nullptr);
        EXPECT_EQ(lookIn->text(), QStringLiteral("Suchen in:"));
    }
    // And the message boxes' buttons.
    {
        QMessageBox box(QMessageBox::Question, QString(), QString(),
                        QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(shown(box.button(QMessageBox::Yes)->text()), QStringLiteral("Ja"));
        EXPECT_EQ(shown(box.button(QMessageBox::No)->text()), QStringLiteral("Nein"));
    }

    // English after OK, at once, exactly as the program's own texts; and
    // German again.
    chooseLanguage(QStringLiteral("English"));
    EXPECT_EQ(leafrun::localizer().Language(), 0);
    const std::map<QString, QString> english = windowTexts();
    EXPECT_EQ(find<QPushButton>("btnNext")->text(), QStringLiteral("Next"));
    EXPECT_EQ(find<QLabel>("lblClickNext")->text(), QStringLiteral("Click \"next\" to continue."));
    EXPECT_EQ(find<QGroupBox>("grpDocument")->title(), QStringLiteral("Document:"));
    EXPECT_EQ(find<QComboBox>("cmbFormat")->itemText(2), QStringLiteral("TIFF image"));
    EXPECT_EQ(grid->topText(1), QStringLiteral("Page 2"));
    // A control whose text is empty in only one of the two languages would make the sizes differ.
    EXPECT_EQ(english.size(), german.size());
    for (const auto& [control, text] : english) {
        const auto g = german.find(control);
        // The same text in both languages is accepted only if the translation source does not list
        // it as different. Otherwise the control was not translated.
        if (g != german.end() && g->second == text) {
            EXPECT_FALSE(changing.count(text)) << control.toStdString() << " did not change";
        }
    }
    chooseLanguage(QStringLiteral("Deutsch"));
    // Compares the complete maps, so nothing from the English phase may be left in any window.
    EXPECT_EQ(windowTexts(), german);
    EXPECT_EQ(grid->topText(0), QStringLiteral("Seite 1"));
    tMemorizer store(registryFile());
    // The start took German from the environment, so the 1 in the file comes from the choice made
    // in the dialog.
    EXPECT_EQ(store.ReadIntegerSetting(leafrun::settingid::Language), 1);
}

} // namespace
