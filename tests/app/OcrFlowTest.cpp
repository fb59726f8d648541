// Searchable PDFs through the real main window: the text recognition that
// follows the document's pages, the output page's controls, and Create
// waiting for the text. A scripted recogniser stands in for Tesseract where
// the test is about the flow; the last tests run Tesseract itself.

#include "app/DocumentOcr.h"
#include "app/uMain.h"
#include "app/uVuzAruv.h"
#include "document/PageList.h"
#include "settings/uMemorizer.h"
#include "widgets/FakeDialogService.h"
#include "widgets/RadioGroup.h"
#include "widgets/ThumbnailGrid.h"

#include "tests/common/FakeRecogniser.h"
#include "tests/common/MainWindowFixture.h"
#include "tests/common/OutputCheck.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using leafrun::FakeDialogService;
using leafrun::OcrPageKey;
using leafrun::OcrQueue;
using leafrun::testing::FakeOcr;
using leafrun::testing::quoted;
using leafrun::testing::run;
using leafrun::testing::wordsOf;
namespace sid = leafrun::settingid;

namespace {

// A bilevel PBM of w x h with a pattern.
void writePbm(const std::string& path, int w, int h) {
    // The names in/page0.pbm, in/page1.pbm and so on come from importPages, and the pixels are an
    // alternation of two byte patterns that moves along by one byte per row. What the tests rely
    // on is the width, because the scripted recogniser answers with it.
    std::string pbm = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
    // Raw PBM packs eight pixels into a byte and pads every row to a whole byte, so the division
    // rounds up: 100 pixels take (100 + 7) / 8 = 13 bytes, 120 take 15 and 140 take 18.
    const int rowBytes = (w + 7) / 8;
    for (int y = 0; y < h; ++y)
        for (int b = 0; b < rowBytes; ++b)
            pbm += char(((y + b) % 3 == 0) ? 0xF0 : 0x0F);
    leafrun::testing::writeBytesToFile(path, pbm);
}

// A file that cannot be opened gives an empty array, just as an empty file does. Two missing files
// would therefore compare equal, which is why the last test also checks the size of what it read.
QByteArray fileBytes(const std::string& name) {
    QFile file(QString::fromStdString(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray withoutCreationDate(QByteArray pdf) {
    // The searched text is 17 characters long and the 14 digits of the date and time follow it.
    // Overwriting them with as many zeros makes files written at different seconds comparable and
    // moves no other byte. Without a date the array comes back unchanged.
    const qsizetype at = pdf.indexOf("/CreationDate (D:");
    if (at >= 0)
        pdf.replace(at + 17, 14, QByteArray(14, '0'));
    return pdf;
}

// The usual order in a test is toPagesPage, importPages, toOutputPage, turnOcr, and then textOf or
// create. The recognisers run on the engine's worker threads and call back into this fixture, so
// the engine has to be gone before the fixture's members are.
class OcrFlow : public leafrun::testing::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // The tessdata folder stays empty unless a test writes into it. The test without an
        // installed language depends on that.
        makeFolders({"work", "in", "tessdata"});
        enterFolder("work");
    }

    void TearDown() override {
        // A recognition held at the gate must end before the engine goes.
        m_ocr.gate.open();
        MainWindowFixture::TearDown();
    }

    // Page 3 of a started window whose recognition uses `fake` (when set)
    // with two workers, and English as the one language installed.
    void toPagesPage(bool scripted = true) {
        // The engine belongs to the started window, so its hooks can be replaced only after
        // start(). They are set before the first click, ahead of any import, so that no page
        // reaches the real recogniser in a scripted test.
        start();
        QCoreApplication::processEvents();
        leafrun::DocumentOcr& ocr = *engine().Ocr;
        // The cancel test waits for two recognitions to have started while the gate is closed. One
        // worker would be stuck on the first page and that wait would not end.
        ocr.Workers = 2;
        if (scripted) {
            ocr.Languages = [] { return std::vector<leafrun::OcrLanguage>{{"eng", "English"}}; };
            ocr.Maker = maker();
        }
        click("btnNext");
        click("btnNext2");
        // A fatal assertion leaves just this helper, not the test that called it. It also needs a
        // function that returns void, which is why the navigation helpers return nothing.
        ASSERT_EQ(currentPage(), 2);
    }

    void import(const std::vector<std::string>& files) {
        QStringList list;
        for (const std::string& file : files)
            list << QString::fromStdString(file);
        // The answer is queued before the click, because the click asks for the files and takes
        // the scripted answer before it returns.
        m_fake.answerOpen(list);
        click("btnImport");
    }

    // Pages of the given widths (all 40 high), imported.
    void importPages(const std::vector<int>& widths) {
        std::vector<std::string> files;
        // Numbering begins at 0 in each call, so a second call writes over in/page0.pbm. Pages
        // already in the document must not depend on their source file: after importing 100 and
        // 110 and then 130, page 0 still has to read "w100".
        for (std::size_t i = 0; i < widths.size(); ++i) {
            files.push_back(path("in/page" + std::to_string(i) + ".pbm"));
            writePbm(files.back(), widths[i], 40);
        }
        import(files);
    }

    void toOutputPage() {
        click("btnNext3");
        ASSERT_EQ(currentPage(), 3);
    }

    void turnOcr(bool on) {
        auto* box = find<QCheckBox>("chkOcr");
        // With a disabled box the mouse click would do nothing, and the failure would show up
        // later as a missing text. Checking first names the real cause.
        ASSERT_TRUE(box->isEnabled());
        if (box->isChecked() != on)
            QTest::mouseClick(box, Qt::LeftButton);
        // The click alone proves little: the window can refuse the option and untick the box
        // again, as it does for damaged language data.
        ASSERT_EQ(box->isChecked(), on);
    }

    void create(const std::string& name) {
        find<QLineEdit>("edtFileName")->setText(QString::fromStdString(name));
        // Confirmations are answered in the order they were queued, and this one is meant for the
        // question after the save. A name that exists already would raise the overwrite question
        // first and use it up, so the callers pass new names.
        m_fake.answerConfirmation(false); // ClearAllAndCreateAnother
        click("btnDone");
    }

    // The key belongs to the page as it is now. Turning the page gives it another key, while
    // moving to another position keeps it, so a test that wants to ask about an old state has to
    // store the key beforehand.
    OcrPageKey key(int index) { return engine().Ocr->keyOf(index); }

    // Waits until the page's text is there (the test's timeout is the limit).
    std::string textOf(int index) {
        QCoreApplication::processEvents(); // the queue follows the list
        OcrQueue* queue = engine().Ocr->queue();
        EXPECT_NE(queue, nullptr);
        if (!queue)
            return {};
        // The wait is for one key, so a return value of 1 means done. It is cut into slices of 200
        // ms with the event loop run in between, since the window's own work has to go on while
        // the workers recognise.
        while (queue->waitForDone({key(index)}, std::chrono::milliseconds(200)) != 1)
            QCoreApplication::processEvents();
        // A page can be done and still have no result. That shows up as "(none)" in the comparison
        // instead of a null pointer being followed.
        const auto text = queue->result(key(index));
        return text ? wordsOf(*text) : std::string("(none)");
    }

    // Makes scripted recognisers (on the workers too), noting the languages.
    leafrun::DocumentOcr::RecogniserMaker maker() {
        // The returned function holds a pointer to the fixture and is called from several threads.
        // The lock covers just the list of languages; the recogniser itself is made outside it, so
        // one worker does not wait for another's.
        return [this](const std::string& languages) {
            {
                std::lock_guard<std::mutex> lock(m_madeMutex);
                m_madeFor.push_back(languages);
            }
            return m_ocr.factory()();
        };
    }
    std::vector<std::string> madeFor() {
        // The list is copied under the lock, so the caller can look through it while workers are
        // still adding to the original.
        std::lock_guard<std::mutex> lock(m_madeMutex);
        return m_madeFor;
    }

    // Shared by all recognisers of a test: the gate that holds them, the width that fails and the
    // count of pages recognised. The count is what tells a text that was kept from one that was
    // made again.
    FakeOcr m_ocr;
    std::mutex m_madeMutex;
    std::vector<std::string> m_madeFor;
};

// ---- The pages followed in the background -------------------------------------------

TEST_F(OcrFlow, APageRotatedInTheWindowIsRecognisedAgainAndADeletedOneIsDropped) {
    toPagesPage();
    importPages({100, 120, 140});
    toOutputPage();
    turnOcr(true);
    EXPECT_EQ(textOf(0), "w100");
    EXPECT_EQ(textOf(1), "w120");
    EXPECT_EQ(textOf(2), "w140");
    EXPECT_EQ(m_ocr.recognised(), 3);

    // Back on page 3, the second page turned a quarter: 40 wide now.
    click("btnPrev4");
    // Taken before the turn, since afterwards the index leads to the new key. The page is 120 x
    // 40, so a quarter turn makes it 40 wide and its text becomes "w40".
    const OcrPageKey before = key(1);
    grid().setSelectedIndex(1);
    find<QToolButton>("btnRotateRightButton")->click();
    EXPECT_NE(key(1), before);
    EXPECT_EQ(textOf(1), "w40");
    EXPECT_EQ(engine().Ocr->queue()->result(before), nullptr);
    // Three pages at first and one more for the turned page: 3 + 1 = 4. The two untouched pages
    // are not recognised again.
    EXPECT_EQ(m_ocr.recognised(), 4);

    // Deleting the first page drops its text; the others are kept as they are.
    const OcrPageKey first = key(0);
    // The remaining pages move up by one, so "w40" is now at index 0 and "w140" at index 1. Their
    // keys moved with them, hence the unchanged count of 4.
    engine().DeletePages({0});
    QCoreApplication::processEvents();
    EXPECT_EQ(engine().Ocr->queue()->state(first), OcrQueue::State::Unknown);
    EXPECT_EQ(textOf(0), "w40");
    EXPECT_EQ(textOf(1), "w140");
    EXPECT_EQ(m_ocr.recognised(), 4);
}

TEST_F(OcrFlow, TurningTheOptionOffStopsTheWorkAndOnAgainRedoesThePages) {
    toPagesPage();
    importPages({100, 110});
    toOutputPage();
    turnOcr(true);
    EXPECT_EQ(textOf(1), "w110");
    turnOcr(false);
    EXPECT_EQ(engine().Ocr->queue()->state(key(0)), OcrQueue::State::Unknown);
    // A page that comes in meanwhile is not recognised.
    click("btnPrev4");
    importPages({130});
    QCoreApplication::processEvents();
    EXPECT_EQ(engine().Ocr->queue()->state(key(2)), OcrQueue::State::Unknown);
    // Read while the option is off. Turning it on again has to recognise the pages of 100, 110 and
    // 130, so the count grows by 3: the first two had texts, but these were dropped with the
    // option.
    const int before = m_ocr.recognised();

    toOutputPage();
    turnOcr(true);
    EXPECT_EQ(textOf(2), "w130");
    EXPECT_EQ(textOf(0), "w100");
    EXPECT_EQ(m_ocr.recognised(), before + 3);
    EXPECT_EQ(madeFor().front(), "eng");
    tMemorizer store;
    EXPECT_TRUE(store.ReadBoolSetting(sid::OcrEnabled));
    EXPECT_EQ(store.ReadStringSetting(sid::OcrLanguages), QStringLiteral("eng"));
}

TEST_F(OcrFlow, TheSessionsPagesAreRecognisedWhenItIsLoaded) {
    toPagesPage();
    importPages({100, 120});
    toOutputPage();
    turnOcr(true);
    EXPECT_EQ(textOf(1), "w120");
    click("btnPrev4");
    m_fake.answerSave(QString::fromStdString(path("work/two.sis")));
    click("btnSaveSession");
    ASSERT_TRUE(std::filesystem::exists(path("work/two.sis")));
    importPages({160});
    ASSERT_EQ(grid().imageCount(), 3);
    // Page 160 is added after the session was saved, so loading the session removes it. Its key is
    // kept to ask the queue about it once the page is gone.
    const OcrPageKey third = key(2);
    EXPECT_EQ(textOf(2), "w160");

    click("btnPrev3");
    find<leafrun::RadioGroup>("grpDocument")->setItemIndex(1);
    // Setting the index from code is followed by the signal a user's click would send, so that the
    // window reacts to the choice.
    Q_EMIT find<leafrun::RadioGroup>("grpDocument")->clicked();
    m_fake.answerOpen({QString::fromStdString(path("work/two.sis"))});
    m_fake.answerConfirmation(true); // ClearAllAndCreateAnother
    click("btnLoadDocument");
    ASSERT_EQ(grid().imageCount(), 2);
    EXPECT_EQ(textOf(0), "w100");
    EXPECT_EQ(textOf(1), "w120");
    // Two pages, then the third, then the two from the session again: 2 + 1 + 2 = 5. Loaded pages
    // count as new ones even when they look the same as before.
    EXPECT_EQ(m_ocr.recognised(), 5);
    EXPECT_EQ(engine().Ocr->queue()->state(third), OcrQueue::State::Unknown);
}

// ---- Create --------------------------------------------------------------------------

TEST_F(OcrFlow, CancelWhileCreateWaitsForTheTextLeavesNoFile) {
    toPagesPage();
    // Closed before the import, so that no text can be finished before Create is pressed and
    // Create really has something to wait for.
    m_ocr.gate.close();
    importPages({100, 120, 140});
    toOutputPage();
    turnOcr(true);
    m_ocr.waitStarted(2);
    // Cancel once the wait has shown its first progress.
    bool clicked = false;
    // The click on Create returns only when the waiting is over, so Cancel has to come from inside
    // it. The timer fires in the event loop that runs during the wait and looks every 20 ms for a
    // visible button; the flag limits it to one click.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* cancel = frmMain->findChild<QPushButton*>(QStringLiteral("btnCancelSave"));
        if (!clicked && cancel && cancel->isVisible()) {
            clicked = true;
            cancel->click();
        }
    });
    timer.start(20);
    // The create() helper is not used here: a cancelled Create does not get as far as asking about
    // another document, and the queued answer would be left over.
    find<QLineEdit>("edtFileName")->setText(QString::fromStdString(path("work/held.pdf")));
    click("btnDone");
    timer.stop();
    EXPECT_TRUE(clicked);
    EXPECT_FALSE(std::filesystem::exists(path("work/held.pdf")));
    EXPECT_TRUE(m_fake.calls(FakeDialogService::Kind::Information).empty());
    EXPECT_TRUE(m_fake.calls(FakeDialogService::Kind::Error).empty());
    m_ocr.gate.open();
}

TEST_F(OcrFlow, PagesWithoutTextAreListedAfterCreateAndTheFileIsWritten) {
    // Pages 2 and 4 are the ones 120 wide, so exactly these two fail.
    m_ocr.failWidth = 120;
    toPagesPage();
    importPages({100, 120, 140, 120});
    toOutputPage();
    turnOcr(true);
    create(path("work/some.pdf"));
    EXPECT_TRUE(std::filesystem::exists(path("work/some.pdf")));
    EXPECT_EQ(m_ocr.recognised(), 4); // the writer took the queue's texts
    const auto warnings = m_fake.calls(FakeDialogService::Kind::WarningOk);
    ASSERT_EQ(warnings.size(), 1u);
    const std::string text = warnings[0].text.toStdString();
    // The warning counts pages from 1: indexes 1 and 3 of the imported widths are reported as
    // pages 2 and 4.
    EXPECT_NE(text.find("Page 2: cannot read this page"), std::string::npos) << text;
    EXPECT_NE(text.find("Page 4: cannot read this page"), std::string::npos) << text;
    EXPECT_EQ(text.find("Page 1"), std::string::npos) << text;
    EXPECT_EQ(text.find("Page 3"), std::string::npos) << text;

    // Per-page files list them the same way.
    find<QCheckBox>("chkIndividual")->click();
    create(path("work/each.pdf"));
    // File names count from 0, so _Pg_3 belongs to the page the warning calls Page 4. Its text
    // failed and the file is written all the same.
    EXPECT_TRUE(std::filesystem::exists(path("work/each_Pg_3.pdf")));
    const auto again = m_fake.calls(FakeDialogService::Kind::WarningOk);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[1].text, warnings[0].text);
    // Still 4: the second Create uses the results it has and does not try the failed pages again.
    EXPECT_EQ(m_ocr.recognised(), 4);
}

TEST_F(OcrFlow, PostScriptAndTiffGetNoTextAndTheTextWaitsForPdf) {
    toPagesPage();
    importPages({100});
    toOutputPage();
    turnOcr(true);
    EXPECT_EQ(textOf(0), "w100");
    // A page whose text is not done yet holds no PostScript or TIFF back.
    m_ocr.gate.close();
    click("btnPrev4");
    importPages({110});
    toOutputPage();
    for (int format : {1, 2}) {
        choose("cmbFormat", format);
        EXPECT_FALSE(find<QCheckBox>("chkOcr")->isEnabled()) << format;
        EXPECT_FALSE(find<QToolButton>("btnOcrLanguages")->isEnabled()) << format;
        create(path("work/plain" + std::to_string(format)));
    }
    EXPECT_TRUE(std::filesystem::exists(path("work/plain1.ps")));
    EXPECT_TRUE(std::filesystem::exists(path("work/plain2.tif")));
    EXPECT_TRUE(m_fake.calls(FakeDialogService::Kind::WarningOk).empty());
    m_ocr.gate.open();

    choose("cmbFormat", 0);
    // The other formats disabled the box but left its tick, so the choice is in force again as
    // soon as PDF is back.
    EXPECT_TRUE(find<QCheckBox>("chkOcr")->isChecked());
    EXPECT_EQ(textOf(1), "w110");
    EXPECT_EQ(textOf(0), "w100");
    EXPECT_EQ(m_ocr.recognised(), 2); // nothing redone for the format's sake
}

// ---- Languages ------------------------------------------------------------------------

TEST_F(OcrFlow, WithNoLanguageInstalledTheOptionIsDisabledAndNamesThePackage) {
    // Set before the window starts, and the real language list is kept by passing false below, so
    // the list is read from the empty folder.
    setEnv("TESSDATA_PREFIX", QFile::encodeName(filePath(QStringLiteral("tessdata"))));
    toPagesPage(false);
    toOutputPage();
    auto* box = find<QCheckBox>("chkOcr");
    EXPECT_FALSE(box->isEnabled());
    EXPECT_NE(box->toolTip().indexOf(QStringLiteral("tesseract-ocr-eng")), -1)
        << box->toolTip().toStdString();
    EXPECT_FALSE(find<QToolButton>("btnOcrLanguages")->isEnabled());
}

TEST_F(OcrFlow, DamagedLanguageDataIsAClearMessageWhenTheOptionIsChosen) {
    // The list goes by the file being there, so 4096 bytes of filler are enough to offer English.
    // The damage comes to light only when the data is loaded.
    leafrun::testing::writeBytesToFile(path("tessdata/eng.traineddata"), std::string(4096, '\x5a'));
    setEnv("TESSDATA_PREFIX", QFile::encodeName(filePath(QStringLiteral("tessdata"))));
    toPagesPage(false);
    toOutputPage();
    auto* box = find<QCheckBox>("chkOcr");
    ASSERT_TRUE(box->isEnabled()); // the file is there, as far as the list goes
    // Clicked directly, because turnOcr would assert that the tick stays, and here it has to go
    // away again.
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(engine().Ocr->enabled());
    const auto errors = m_fake.calls(FakeDialogService::Kind::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].text.indexOf(QStringLiteral("eng")), -1) << errors[0].text.toStdString();
    tMemorizer store;
    EXPECT_FALSE(store.ReadBoolSetting(sid::OcrEnabled));
}

// The languages button from the keyboard alone: open its menu, tick a
// second language; the choice is remembered and a new run restores it.
TEST_F(OcrFlow, LanguagesAreChosenFromTheKeyboardAndRemembered) {
    // The steps of toPagesPage are written out because that helper installs a list with English
    // alone, and this test needs a second language to tick.
    start();
    QCoreApplication::processEvents();
    const auto fakeLanguages = [] {
        return std::vector<leafrun::OcrLanguage>{{"eng", "English"}, {"deu", "German"}};
    };
    engine().Ocr->Languages = fakeLanguages;
    engine().Ocr->Maker = maker();
    click("btnNext");
    click("btnNext2");
    importPages({100});
    toOutputPage();
    turnOcr(true);
    auto* button = find<QToolButton>("btnOcrLanguages");
    ASSERT_TRUE(button->isEnabled());
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Text languages"));
    EXPECT_EQ(button->text(), QStringLiteral("English"));

    // The key press on the button does not return while its menu is open, so the menu is worked
    // from a timer that fires inside the menu's own event loop.
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 2);
        QAction* german = menu->actions()[1];
        EXPECT_EQ(german->text(), QStringLiteral("German"));
        // The first Down may land on the first or on the second entry, depending on whether one
        // was already active. The second press is sent only when it is needed.
        QTest::keyClick(menu, Qt::Key_Down);
        if (menu->activeAction() != german)
            QTest::keyClick(menu, Qt::Key_Down);
        EXPECT_EQ(menu->activeAction(), german);
        QTest::keyClick(menu, Qt::Key_Return);
        // A menu left open would keep the key press on the button from returning, so it is closed
        // here if Return did not do it.
        if (menu->isVisible())
            menu->close();
    });
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(button->text(), QStringLiteral("English, German"));
    EXPECT_EQ(engine().Ocr->languages(), "eng+deu");
    EXPECT_EQ(madeFor().back(), "eng+deu");
    EXPECT_EQ(textOf(0), "w100");
    {
        tMemorizer store;
        EXPECT_EQ(store.ReadStringSetting(sid::OcrLanguages), QStringLiteral("eng+deu"));
    }
    // Ends the first window with its engine. The next start() can then take the choice only from
    // the stored settings, and the hooks must be set again on the new engine.
    m_windows.reset();

    start();
    engine().Ocr->Languages = fakeLanguages;
    engine().Ocr->Maker = maker();
    click("btnNext");
    EXPECT_TRUE(find<QCheckBox>("chkOcr")->isChecked());
    EXPECT_EQ(engine().Ocr->languages(), "eng+deu");
}

// ---- With Tesseract ----------------------------------------------------------------------

// A grey page with two lines of text, rendered by Ghostscript.
void renderTextPage(const std::string& png, const std::string& first, const std::string& second) {
    const std::string ps = png + ".ps";
    // Both lines go into PostScript strings as they are, so they must not hold unbalanced
    // parentheses or backslashes. The page of 420 x 200 points becomes about 1167 x 556 pixels at
    // 200 dpi, with letters of 30 points, or some 83 pixels.
    leafrun::testing::writeBytesToFile(ps, "%!PS\n<< /PageSize [420 200] >> setpagedevice\n"
                                           "/Helvetica findfont 30 scalefont setfont\n"
                                           "30 120 moveto (" +
                                               first + ") show\n30 60 moveto (" + second +
                                               ") show\nshowpage\n");
    const auto result = run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pnggray -r200 -o " +
                            quoted(png) + " " + quoted(ps));
    ASSERT_EQ(result.exitCode, 0) << result.output;
}

// No string occurs twice, so a text that ended up on the wrong page is noticed. The first of each
// pair is searched for with its space, which also checks that the two words stay together.
const char* const kWords[5][2] = {{"Quartz river", "morning"},
                                  {"Lantern garden", "yellow"},
                                  {"Harbour window", "silver"},
                                  {"Marble orchard", "winter"},
                                  {"Copper meadow", "violet"}};

TEST_F(OcrFlow, FiveImportedPagesGetTheirTextAndTheOptionOffChangesNoByte) {
    std::vector<std::string> files;
    for (int i = 0; i < 5; ++i) {
        files.push_back(path("in/text" + std::to_string(i) + ".png"));
        renderTextPage(files.back(), kWords[i][0], kWords[i][1]);
    }
    toPagesPage(false);
    import(files);
    ASSERT_EQ(grid().imageCount(), 5);
    toOutputPage();
    // Written before the option was turned on for the first time; it is the reference for the file
    // made after turning it off.
    create(path("work/before.pdf"));

    turnOcr(true);
    create(path("work/searchable.pdf"));
    EXPECT_TRUE(m_fake.calls(FakeDialogService::Kind::WarningOk).empty());
    EXPECT_TRUE(m_fake.calls(FakeDialogService::Kind::Error).empty());
    for (int i = 0; i < 5; ++i) {
        const std::string text = textOf(i);
        for (const char* word : {kWords[i][0], kWords[i][1]})
            EXPECT_NE(text.find(word), std::string::npos) << i << ": " << text;
    }
    const auto pdftotext = run("pdftotext " + quoted(path("work/searchable.pdf")) + " -");
    ASSERT_EQ(pdftotext.exitCode, 0) << pdftotext.output;
    for (const auto& page : kWords)
        for (const char* word : page)
            EXPECT_NE(pdftotext.output.find(word), std::string::npos) << word << " in:\n"
                                                                      << pdftotext.output;

    turnOcr(false);
    create(path("work/after.pdf"));
    const QByteArray before = withoutCreationDate(fileBytes(path("work/before.pdf")));
    // Guards the comparison below, which two unreadable files would pass with two empty arrays.
    EXPECT_GT(before.size(), 1000);
    // Compared as a whole: a failure should not print the files.
    EXPECT_TRUE(before == withoutCreationDate(fileBytes(path("work/after.pdf"))));
    // The searchable file has to differ, which shows that the comparison does notice a text layer.
    EXPECT_FALSE(before == withoutCreationDate(fileBytes(path("work/searchable.pdf"))));
}

} // namespace
