// The language dialog, reached through the welcome page's language button.

#include "app/Startup.h"
#include "app/uMain.h"
#include "i18n/fLocalize.h"
#include "i18n/utLocalizer.h"
#include "settings/uMemorizer.h"
#include "support/LinkLabel.h"
#include "support/fCheckUpgrade.h"
#include "tests/common/MainWindowFixture.h"
#include "tests/common/QtPrinting.h"
#include "widgets/FakeDialogService.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using leafrun::FakeDialogService;

namespace {

// Drives the modal language dialog from the main window's button and checks both what it shows and
// what it leaves in the settings file. Folders, environment variables and stored values that are
// to influence the language are put in place before start(), since the language is chosen there.
class LanguageFlowTest : public leafrun::testing::MainWindowFixture {
protected:
    // Uses EXPECT rather than ASSERT because gtest's fatal assertions need a function returning
    // void. After a failed lookup the null pointer is still returned, so the logged name is the
    // clue if the caller then dereferences it.
    template <class T> T* inDialog(const char* name) {
        T* widget = frmLocalize->findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Clicks the language button and runs `inside` once the dialog shows.
    void openLanguageDialog(std::function<void()> inside) {
        // The dialog is modal, so the mouse click below does not return until it has been closed.
        // The checks therefore run from a timer inside the dialog's own event loop, and `inside`
        // has to close the dialog, or the click would never come back.
        bool ran = false;
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            // Ticks that come before the dialog is the active modal widget are skipped, and so are
            // those after the one run.
            if (ran || QApplication::activeModalWidget() != frmLocalize)
                return;
            // Set before the call, not after: if `inside` processes events the timer can fire
            // again, and the flag then turns that tick away.
            ran = true;
            inside();
        });
        // Has to be running before the click, because the next statement blocks.
        watcher.start(10);
        QTest::mouseClick(frmMain->findChild<QToolButton*>(QStringLiteral("btnLanguage")),
                          Qt::LeftButton);
        // Still false if the click returned without the dialog having come up.
        EXPECT_TRUE(ran);
        EXPECT_FALSE(frmLocalize->isVisible());
    }

    // Reads through a new tMemorizer at each call. The optional keeps "nothing stored" apart from
    // 0, which is the number of English.
    std::optional<int> storedLanguage() {
        tMemorizer store(registryFile());
        const int value = store.ReadIntegerSetting(leafrun::settingid::Language);
        // Tells about the read just made, so it has to be asked before another one.
        if (store.LastReadMissed())
            return std::nullopt;
        return value;
    }
};

// Goes through three showings in one run: OK on the preselected English, then a change to Italian,
// then Escape.
TEST_F(LanguageFlowTest, OffersTheInstalledLanguagesByTheirOwnNamesAndOkStoresTheChoice) {
    start();
    const QString mainTextBefore =
        frmMain->findChild<QLabel*>(QStringLiteral("lblClickNext"))->text();
    openLanguageDialog([&] {
        EXPECT_EQ(frmLocalize->windowTitle(), QStringLiteral("Set Options"));
        EXPECT_EQ(inDialog<QGroupBox>("grpLangs")->title(), QStringLiteral("Available languages:"));
        EXPECT_EQ(inDialog<QPushButton>("_btnOK")->text(), QStringLiteral("OK"));
        EXPECT_EQ(inDialog<QPushButton>("_btnCancel")->text(), QStringLiteral("Cancel"));
        EXPECT_EQ(frmLocalize->size(), QSize(395, 117));
        QComboBox* languages = inDialog<QComboBox>("cmbLanguages");
        QStringList names;
        QList<int> numbers;
        for (int i = 0; i < languages->count(); ++i) {
            names << languages->itemText(i);
            // The item data carries the language number that OK stores. With the full set
            // installed it equals the position, so "Italiano", fifth in the list, is number 4.
            numbers << languages->itemData(i).toInt();
        }
        EXPECT_EQ(names, (QStringList{QStringLiteral("English"), QStringLiteral("Deutsch"),
                                      QStringLiteral("Fran\u00e7ais"),
                                      QStringLiteral("Espa\u00f1ol"), QStringLiteral("Italiano"),
                                      QStringLiteral("Portugu\u00eas (Brasil)")}));
        EXPECT_EQ(numbers, (QList<int>{0, 1, 2, 3, 4, 5}));
        EXPECT_EQ(languages->currentText(), QStringLiteral("English"));
        EXPECT_TRUE(languages->isEnabled());
        EXPECT_FALSE(languages->isEditable());
        inDialog<QPushButton>("_btnOK")->click();
    });
    // An empty optional does not equal 0, so this also proves that OK writes the value when the
    // selection was left unchanged.
    EXPECT_EQ(storedLanguage(), 0);
    // Reads the raw file as well, because the section header and the form of the value line are
    // part of what is checked.
    QFile file(registryFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(
        text.contains(QStringLiteral("[HKEY_CURRENT_USER\\Software\\Quillane\\Leafrun\\1.8\\App]\n"
                                     "\"Language\"=dword:0\n")))
        << qPrintable(text);
    // The main window keeps its texts.
    EXPECT_EQ(frmMain->findChild<QLabel*>(QStringLiteral("lblClickNext"))->text(), mainTextBefore);

    // Italian, at once; shown again, the list is filled anew with Italian
    // selected.
    openLanguageDialog([&] {
        QComboBox* languages = inDialog<QComboBox>("cmbLanguages");
        languages->setCurrentIndex(languages->findText(QStringLiteral("Italiano")));
        inDialog<QPushButton>("_btnOK")->click();
    });
    // Gives queued events a turn before the main window's texts are compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(storedLanguage(), 4);
    EXPECT_EQ(frmMain->findChild<QPushButton*>(QStringLiteral("btnNext"))->text(),
              QStringLiteral("Avanti"));
    openLanguageDialog([&] {
        EXPECT_EQ(frmLocalize->windowTitle(), QStringLiteral("Preferenze"));
        // Still six at the third showing; a list that was only added to would have reached 18 by
        // now.
        EXPECT_EQ(inDialog<QComboBox>("cmbLanguages")->count(), 6);
        EXPECT_EQ(inDialog<QComboBox>("cmbLanguages")->currentText(), QStringLiteral("Italiano"));
        QTest::keyClick(frmLocalize, Qt::Key_Escape);
    });
    EXPECT_EQ(storedLanguage(), 4);
}

// The folder holds no translation files, which leaves the built-in English. The German environment
// asks for a language that cannot be had, so the main window stays English too.
TEST_F(LanguageFlowTest, WithOnlyEnglishInstalledTheOneEntryIsGreyed) {
    QTemporaryDir empty;
    leafrun::setTranslationsDir(empty.path());
    setEnv("LANG", "de_DE.UTF-8");
    start();
    EXPECT_EQ(frmMain->findChild<QLabel*>(QStringLiteral("lblClickNext"))->text(),
              QStringLiteral("Click \"next\" to continue."));
    openLanguageDialog([&] {
        QComboBox* languages = inDialog<QComboBox>("cmbLanguages");
        ASSERT_EQ(languages->count(), 1);
        EXPECT_EQ(languages->currentText(), QStringLiteral("English"));
        EXPECT_FALSE(languages->isEnabled());
        inDialog<QPushButton>("_btnCancel")->click();
    });
    // The folder was set through a free function, not on an object of this test, so it is
    // withdrawn before `empty` deletes the directory.
    leafrun::setTranslationsDir(QString());
}

TEST_F(LanguageFlowTest, CancelAndEscapeStoreNothingAndEnterActsAsOk) {
    start();
    openLanguageDialog([&] { inDialog<QPushButton>("_btnCancel")->click(); });
    // The key goes to whichever widget has the focus when the dialog opens, so it has to work from
    // there without a click first.
    openLanguageDialog([&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); });
    EXPECT_EQ(storedLanguage(), std::nullopt);
    // Also shows that opening the windows, and the reading in storedLanguage(), do not create the
    // file.
    EXPECT_FALSE(QFile::exists(registryFile()));
    openLanguageDialog([&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); });
    EXPECT_EQ(storedLanguage(), 0);
}

TEST_F(LanguageFlowTest, FailedWriteShowsTheErrorAndKeepsTheDialogOpen) {
    ASSERT_TRUE(QDir().mkpath(registryFile())); // a folder where the file belongs
    start();
    openLanguageDialog([&] {
        inDialog<QPushButton>("_btnOK")->click();
        // The fake service records the error instead of showing a box, so it can be counted as
        // soon as click() returns. The size is asserted first because the next check indexes the
        // list.
        ASSERT_EQ(m_fake.calls(FakeDialogService::Kind::Error).size(), 1u);
        EXPECT_TRUE(m_fake.calls(FakeDialogService::Kind::Error)[0].text.contains(
            QStringLiteral("Language")));
        EXPECT_TRUE(frmLocalize->isVisible());
        // The failed OK left the dialog open, so it takes Cancel to let the click in
        // openLanguageDialog() return.
        inDialog<QPushButton>("_btnCancel")->click();
    });
}

// A translation file that is there but cannot be loaded: the error is shown
// and the dialog stays open, still in English.
TEST_F(LanguageFlowTest, UnreadableTranslationShowsTheErrorAndKeepsTheDialogOpen) {
    QTemporaryDir dir;
    // The file's name alone is enough for German to be listed, giving two entries; the content
    // matters only when the language is chosen.
    QFile broken(dir.filePath(QStringLiteral("leafrun_de.qm")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a translation");
    // Writes the buffered bytes to disk before the program looks at the file.
    broken.close();
    leafrun::setTranslationsDir(dir.path());
    start();
    openLanguageDialog([&] {
        QComboBox* languages = inDialog<QComboBox>("cmbLanguages");
        ASSERT_EQ(languages->count(), 2);
        languages->setCurrentIndex(1);
        inDialog<QPushButton>("_btnOK")->click();
        ASSERT_EQ(m_fake.calls(FakeDialogService::Kind::Error).size(), 1u);
        EXPECT_TRUE(m_fake.calls(FakeDialogService::Kind::Error)[0].text.contains(
            QStringLiteral("Deutsch")));
        EXPECT_TRUE(frmLocalize->isVisible());
        // The failed load must not leave the localizer half switched: it still reports 0, and the
        // button text checked after the dialog agrees.
        EXPECT_EQ(leafrun::localizer().Language(), 0);
        inDialog<QPushButton>("_btnCancel")->click();
    });
    EXPECT_EQ(frmMain->findChild<QPushButton*>(QStringLiteral("btnNext"))->text(),
              QStringLiteral("Next"));
    leafrun::setTranslationsDir(QString());
}

// Stored number 2 is French while the environment asks for German, so "Suivant" can only come from
// the setting.
TEST_F(LanguageFlowTest, StoredLanguageIsAppliedAtStartOverTheEnvironment) {
    {
        tMemorizer store(registryFile());
        store.WriteIntegerSetting(leafrun::settingid::Language, 2);
    }
    setEnv("LANG", "de_DE.UTF-8");
    start();
    EXPECT_EQ(frmMain->findChild<QPushButton*>(QStringLiteral("btnNext"))->text(),
              QStringLiteral("Suivant"));
    openLanguageDialog([&] {
        EXPECT_EQ(inDialog<QComboBox>("cmbLanguages")->currentText(),
                  QStringLiteral("Fran\u00e7ais"));
        inDialog<QPushButton>("_btnCancel")->click();
    });
    EXPECT_EQ(storedLanguage(), 2);
}

// A number that no installed language has (a newer version's, or edited by
// hand) leaves the choice to the environment.
TEST_F(LanguageFlowTest, UnknownStoredLanguageFollowsTheEnvironment) {
    {
        tMemorizer store(registryFile());
        // The full set of languages is numbered 0 to 5, so 7 matches none of them.
        store.WriteIntegerSetting(leafrun::settingid::Language, 7);
    }
    setEnv("LANG", "es_ES.UTF-8");
    start();
    EXPECT_EQ(frmMain->findChild<QPushButton*>(QStringLiteral("btnNext"))->text(),
              QStringLiteral("Siguiente"));
    openLanguageDialog([&] {
        EXPECT_EQ(inDialog<QComboBox>("cmbLanguages")->currentText(),
                  QStringLiteral("Espa\u00f1ol"));
        inDialog<QPushButton>("_btnCancel")->click();
    });
    // Falling back to Spanish changes only what is shown; the stored 7 is neither replaced nor
    // removed.
    EXPECT_EQ(storedLanguage(), 7);
}

TEST_F(LanguageFlowTest, DialogTextsComeFromTheTableAtEachShowing) {
    // Each text becomes its own index, so a check such as "#83#" tells exactly which table entry a
    // widget uses. Entry 59 turns up on the OK buttons of both dialogs below.
    QStringList marked;
    for (int id = 0; id < leafrun::StringCount; ++id)
        marked << QStringLiteral("#%1#").arg(id);
    start();
    // Installed after start-up: texts set when a dialog is created would
    // still be the English ones.
    leafrun::ScopedStringTable table(marked);
    openLanguageDialog([&] {
        EXPECT_EQ(frmLocalize->windowTitle(), QStringLiteral("#83#"));
        EXPECT_EQ(inDialog<QGroupBox>("grpLangs")->title(), QStringLiteral("#84#"));
        EXPECT_EQ(inDialog<QPushButton>("_btnOK")->text(), QStringLiteral("#59#"));
        EXPECT_EQ(inDialog<QPushButton>("_btnCancel")->text(), QStringLiteral("#60#"));
        inDialog<QPushButton>("_btnCancel")->click();
    });
    // Opened with show(), which does not block, so the checks can follow directly without the
    // timer.
    frmUpgradeChecker->show();
    EXPECT_EQ(frmUpgradeChecker->windowTitle(), QStringLiteral("#81#"));
    EXPECT_EQ(frmUpgradeChecker->URLlabel().text(), QStringLiteral("#82#"));
    EXPECT_EQ(frmUpgradeChecker->findChild<QPushButton*>(QStringLiteral("btnOK"))->text(),
              QStringLiteral("#59#"));
    EXPECT_EQ(frmUpgradeChecker->size(), QSize(385, 129));
    frmUpgradeChecker->hide();
}

} // namespace
