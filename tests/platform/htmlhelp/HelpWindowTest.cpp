/*
 * Opens compiled help files and checks what the help window shows from them. The CHM library is
 * loaded once for the whole suite and unloaded after its last test, and each window test builds
 * its own window and opens a file before asking for topics. Navigation goes through the window's
 * public calls or the browser's history, and is judged by the current topic and the visible text.
 * A second, smaller help file supplies the context numbers.
 */
#include "platform/htmlhelp/HelpWindow.h"
#include "platform/htmlhelp/ChmLibrary.h"

#include <QApplication>
#include <QDesktopServices>
#include <QImage>
#include <QListWidget>
#include <QPixmap>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using namespace leafrun;

class HelpWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // QApplication keeps a reference to argc and uses argv for as long as it lives, so these
        // must outlast this function.
        static int argc = 1;
        static char name[] = "leafrun_htmlhelp_tests";
        static char* argv[] = {name, nullptr};
        // Qt allows one application object per process, and widgets need it to exist first.
        if (!qApp)
            new QApplication(argc, argv);
        // load() returns an error message, so an empty string means success.
        ASSERT_EQ(ChmLibrary::load(), QString());
    }
    static void TearDownTestSuite() { ChmLibrary::unload(); }

    // The browser is looked up by its object name, so renaming it in the window makes this return
    // null.
    QTextBrowser* browser(HelpWindow& w) {
        return w.findChild<QTextBrowser*>(QStringLiteral("HelpBrowser"));
    }
    QString shownText(HelpWindow& w) { return browser(w)->toPlainText(); }
};

TEST_F(HelpWindowTest, BuiltHelpFileNamesItsContentsAndDefaultTopic) {
    std::unique_ptr<ChmFile> file = ChmFile::open(QStringLiteral(LEAFRUN_HELP_CHM));
    ASSERT_NE(file, nullptr);
    // The system entry of a CHM file, which names its contents file and default topic.
    const auto system = file->read(QStringLiteral("/#SYSTEM"));
    ASSERT_TRUE(system.has_value());
    const ChmSystemInfo info = parseChmSystem(*system);
    EXPECT_EQ(info.contentsFile, QStringLiteral("toc.hhc"));
    EXPECT_EQ(info.defaultTopic, QStringLiteral("welcome.html"));
    EXPECT_TRUE(file->contains(QStringLiteral("/toc.hhc")));
    EXPECT_FALSE(file->read(QStringLiteral("/no-such-topic.html")).has_value());
    // Not a help file at all.
    EXPECT_EQ(ChmFile::open(QStringLiteral(LEAFRUN_TEST_DATA_DIR "/context/first.html")), nullptr);
}

TEST_F(HelpWindowTest, ContentsIndexTopicsAndPicturesComeFromTheFile) {
    HelpWindow window(nullptr);
    ASSERT_TRUE(window.openFile(QStringLiteral(LEAFRUN_HELP_CHM)));
    window.showContents();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.currentTopic(), QStringLiteral("/welcome.html"));
    EXPECT_TRUE(shownText(window).contains(QStringLiteral("Welcome to Leafrun")));
    QTreeWidget* tree = window.contentsTree();
    ASSERT_EQ(tree->topLevelItemCount(), 6);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Welcome to Leafrun"));
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 3);

    // The welcome page's picture is read from the help file.
    const QVariant picture = browser(window)->document()->resource(
        QTextDocument::ImageResource, QUrl(QStringLiteral("chm:///images/welcome.png")));
    // A document resource may come back as raw bytes, a pixmap or an image, depending on what the
    // browser supplied. If none fits, the image stays null and the size check fails.
    QImage image;
    if (picture.typeId() == QMetaType::QByteArray)
        image.loadFromData(picture.toByteArray());
    else if (picture.typeId() == QMetaType::QPixmap)
        image = picture.value<QPixmap>().toImage();
    else
        image = picture.value<QImage>();
    EXPECT_EQ(image.size(), QSize(164, 380));

    // A link inside the file, then back and forward.
    window.showTopic(QStringLiteral("sessions.html"));
    EXPECT_TRUE(shownText(window).contains(QStringLiteral("session file")));
    // Both topics must have entered the browser's history, and currentTopic() has to follow a move
    // made by the browser itself.
    browser(window)->backward();
    EXPECT_EQ(window.currentTopic(), QStringLiteral("/welcome.html"));
    browser(window)->forward();
    EXPECT_EQ(window.currentTopic(), QStringLiteral("/sessions.html"));

    window.showIndex(QStringLiteral("SANE"));
    EXPECT_EQ(window.currentTopic(), QStringLiteral("/sane.html"));
    EXPECT_EQ(window.indexList()->currentItem()->text(), QStringLiteral("SANE"));
    // The "::/" form of a topic address must lead to the same plain path as a bare name.
    window.showTopic(QStringLiteral("::/formats.html"));
    EXPECT_EQ(window.currentTopic(), QStringLiteral("/formats.html"));
}

TEST_F(HelpWindowTest, NothingIsReadFromDiskOrNetwork) {
    HelpWindow window(nullptr);
    ASSERT_TRUE(window.openFile(QStringLiteral(LEAFRUN_HELP_CHM)));
    auto* view = static_cast<HelpBrowser*>(browser(window));
    // This file exists on disk, so an invalid result means it was refused and not that it was
    // missing.
    EXPECT_FALSE(view->loadResource(QTextDocument::HtmlResource,
                                    QUrl::fromLocalFile(QStringLiteral(LEAFRUN_HELP_CHM)))
                     .isValid());
    EXPECT_FALSE(view->loadResource(QTextDocument::ImageResource,
                                    QUrl(QStringLiteral("http://127.0.0.1:1/x.png")))
                     .isValid());
    // Shows that the browser does deliver from the open help file, so the two empty results above
    // are not a general failure.
    EXPECT_TRUE(view->loadResource(QTextDocument::StyleSheetResource,
                                   QUrl(QStringLiteral("chm:///leafrun.css")))
                    .isValid());
}

TEST_F(HelpWindowTest, ContextNumbersOpenTheirTopicsAndUnknownOnesTheDefault) {
    HelpWindow window(nullptr);
    ASSERT_TRUE(window.openFile(QStringLiteral(LEAFRUN_CONTEXT_CHM)));
    window.showContext(20);
    EXPECT_EQ(window.currentTopic(), QStringLiteral("/second.html"));
    EXPECT_TRUE(shownText(window).contains(QStringLiteral("Second page")));
    window.showContext(10);
    EXPECT_EQ(window.currentTopic(), QStringLiteral("/first.html"));
    // Moves away from the default topic first. Otherwise first.html would still be showing from
    // number 10, and the check on 999 would pass even if the call did nothing.
    window.showContext(20);
    window.showContext(999);
    EXPECT_EQ(window.currentTopic(), QStringLiteral("/first.html"));
}

} // namespace
