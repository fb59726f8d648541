// Every control of every window a user reaches has a name a screen reader can
// speak: its own text, a label that names it as buddy, or an accessible name
// (taken from the hint on picture buttons).

#include "app/Startup.h"
#include "app/fPDFproperties.h"
#include "app/uMain.h"
#include "i18n/fLocalize.h"
#include "imaging/TIEBitmap.h"
#include "platform/htmlhelp/HelpWindow.h"
#include "scan/fOptions.h"
#include "scan/fscanparm.h"
#include "support/fCheckUpgrade.h"
#include "tests/common/MainWindowFixture.h"
#include "tests/common/SourceListingWait.h"
#include "widgets/FakeDialogService.h"
#include "widgets/ImageAdjustDialog.h"
#include "widgets/ImageOpenDialog.h"
#include "widgets/ThumbnailGrid.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

using leafrun::FakeDialogService;

namespace {

// Parts of a compound control (the editor inside a spin box or combo box, the
// scroll bars of a list) are spoken through the control itself.
bool isPartOfAnotherControl(const QWidget* widget) {
    // A tab widget hands the focus to its tab bar; a header is part of its view.
    if (qobject_cast<const QScrollBar*>(widget) || widget->focusProxy() != nullptr ||
        qobject_cast<const QAbstractItemView*>(widget->parentWidget()))
        return true;
    for (const QWidget* up = widget->parentWidget(); up != nullptr; up = up->parentWidget()) {
        if (qobject_cast<const QAbstractSpinBox*>(up) || qobject_cast<const QComboBox*>(up))
            return true;
        if (up->isWindow())
            break;
    }
    // A scroll area's viewport takes the focus for the area.
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget()))
        return area->viewport() == widget;
    return false;
}

bool isControl(const QWidget* widget) {
    if (isPartOfAnotherControl(widget))
        return false;
    if (qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QComboBox*>(widget) ||
        qobject_cast<const QAbstractSpinBox*>(widget) ||
        qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
        qobject_cast<const QAbstractItemView*>(widget))
        return true;
    // Anything else the keyboard can reach (text views, custom widgets).
    return (widget->focusPolicy() & Qt::TabFocus) != 0 && !qobject_cast<const QTabBar*>(widget);
}

QString stripAmpersand(QString text) {
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return text.trimmed();
}

QString spokenName(const QWidget* widget, const QList<QLabel*>& labels) {
    if (!widget->accessibleName().trimmed().isEmpty())
        return widget->accessibleName();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        if (!stripAmpersand(button->text()).isEmpty())
            return button->text();
    // A link label reads out its own text.
    if (auto* label = qobject_cast<const QLabel*>(widget))
        if (!label->text().trimmed().isEmpty())
            return label->text();
    for (const QLabel* label : labels)
        if (label->buddy() == widget && !stripAmpersand(label->text()).isEmpty())
            return label->text();
    return {};
}

// Controls of `window` (shown or hidden: every page of a wizard counts)
// that have no name, as "objectName (ClassName)".
QStringList namelessControls(QWidget* window) {
    const QList<QLabel*> labels = window->findChildren<QLabel*>();
    QStringList nameless;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (widget->window() != window)
            continue;
        if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                if (stripAmpersand(tabs->tabText(i)).isEmpty() &&
                    tabs->accessibleTabName(i).isEmpty())
                    nameless << QStringLiteral("%1 tab %2").arg(tabs->objectName()).arg(i);
            continue;
        }
        if (isControl(widget) && spokenName(widget, labels).isEmpty())
            nameless << QStringLiteral("%1 (%2)").arg(
                widget->objectName(), QLatin1String(widget->metaObject()->className()));
    }
    return nameless;
}

// A window under test: the program's own windows come from its start-up;
// the others are made for the test and kept in `owned`.
struct WindowCase {
    std::string name;
    std::function<QWidget*(std::unique_ptr<QWidget>& owned)> make;
};

std::ostream& operator<<(std::ostream& out, const WindowCase& c) {
    return out << c.name;
}

leafrun::TIEBitmap colourPage() {
    leafrun::TIEBitmap page(120, 90, leafrun::TIEPixelFormat::ie24RGB);
    return page;
}

class WindowsTest : public leafrun::testing::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        m_windows = std::make_unique<leafrun::StartupWindows>();
    }

    void TearDown() override {
        m_owned.reset();
        MainWindowFixture::TearDown();
    }

    std::unique_ptr<QWidget> m_owned;
};

class AccessibilityTest : public WindowsTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(AccessibilityTest, EveryControlHasAName) {
    QWidget* window = GetParam().make(m_owned);
    ASSERT_NE(window, nullptr);
    // Texts and hints are put in place when a window is shown.
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QCoreApplication::processEvents();
    const QStringList nameless = namelessControls(window);
    EXPECT_TRUE(nameless.isEmpty()) << nameless.join(QStringLiteral(", ")).toStdString();
}

// Return on a choice (a radio button of the document group) moves the wizard
// on like Return in a list; it does not re-click the choice.
TEST_F(WindowsTest, ReturnOnAChoiceMovesTheWizardOn) {
    frmMain->show();
    frmMain->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frmMain));
    auto* pages = frmMain->findChild<QStackedWidget*>(QStringLiteral("Pagina"));
    ASSERT_NE(pages, nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(leafrun::testing::waitForSourceListing());
    ASSERT_EQ(pages->currentWidget()->objectName(), QStringLiteral("TabSheet2"));

    QRadioButton* newDocument = nullptr;
    for (QRadioButton* radio : pages->currentWidget()->findChildren<QRadioButton*>())
        if (radio->text() == QStringLiteral("New document"))
            newDocument = radio;
    ASSERT_NE(newDocument, nullptr);
    newDocument->setFocus();
    QTest::keyClick(newDocument, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("TabSheet3"));
    EXPECT_TRUE(newDocument->isChecked());
}

// A screen reader that presses Language (a modal dialog) gets its answer at
// once; the dialog opens after the call.
TEST_F(WindowsTest, APressThroughTheBusOpensTheModalDialogAfterTheCall) {
    frmMain->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmMain));
    auto* language = frmMain->findChild<QToolButton*>(QStringLiteral("btnLanguage"));
    ASSERT_NE(language, nullptr);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(language);
    ASSERT_NE(face, nullptr);
    ASSERT_NE(face->actionInterface(), nullptr);
    bool shown = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            shown = true;
            dialog->reject();
        }
    });
    watcher.start(10);
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(shown); // not inside the call
    QTRY_VERIFY(shown);
    QTRY_COMPARE(QApplication::activeModalWidget(), nullptr);
}

// A source chosen through the bus's selection is the one Next and Scan take.
TEST_F(WindowsTest, ASourceSelectedThroughTheBusBecomesTheCurrentOne) {
    frmMain->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmMain));
    auto* pages = frmMain->findChild<QStackedWidget*>(QStringLiteral("Pagina"));
    pages->setCurrentWidget(pages->findChild<QWidget*>(QStringLiteral("TabSheet2")));
    ASSERT_TRUE(leafrun::testing::waitForSourceListing());
    auto* list = frmMain->findChild<QListWidget*>(QStringLiteral("lstSources"));
    ASSERT_NE(list, nullptr);
    list->clear();
    list->addItems(
        {QStringLiteral("Flatbed"), QStringLiteral("Feeder"), QStringLiteral("Virtual")});
    list->setCurrentRow(0);

    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(face, nullptr);
    ASSERT_NE(face->tableInterface(), nullptr);
    ASSERT_TRUE(face->tableInterface()->selectRow(2));
    EXPECT_EQ(list->currentRow(), 2);
    EXPECT_EQ(list->selectedItems(), QList<QListWidgetItem*>{list->item(2)});
}

// The page popup acts on the selected page, so a right click on a page
// selects it first; a right click beside the pages keeps the selection.
TEST_F(WindowsTest, RightClickOnAPageSelectsItForThePopup) {
    frmMain->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmMain));
    auto* grid = frmMain->findChild<leafrun::ThumbnailGrid*>(QStringLiteral("Mviews"));
    ASSERT_NE(grid, nullptr);
    QImage image(60, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int i = 0; i < 3; ++i)
        grid->setImage(grid->appendImage(), image, 24);
    auto* pages = frmMain->findChild<QStackedWidget*>(QStringLiteral("Pagina"));
    pages->setCurrentWidget(pages->findChild<QWidget*>(QStringLiteral("TabSheet3")));
    QCoreApplication::processEvents();
    grid->setSelectedIndex(0);

    QTest::mousePress(grid->viewport(), Qt::RightButton, {}, grid->cellRect(2).center());
    QTest::mouseRelease(grid->viewport(), Qt::RightButton, {}, grid->cellRect(2).center());
    EXPECT_EQ(grid->selectedIndex(), 2);
    const QPoint beside(grid->viewport()->width() - 2, grid->viewport()->height() - 2);
    const int at = grid->imageAt(beside); // past the pages: no page there
    ASSERT_TRUE(at < 0 || at >= 3) << at;
    QTest::mousePress(grid->viewport(), Qt::RightButton, {}, beside);
    QTest::mouseRelease(grid->viewport(), Qt::RightButton, {}, beside);
    EXPECT_EQ(grid->selectedIndex(), 2);
}

// The image open dialog from the keyboard alone: Tab reaches every control
// that can be used, and typed names with Return pick the files.
TEST_F(WindowsTest, ImageOpenDialogWorksFromTheKeyboard) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char* name : {"a.tif", "b.tif", "c.tif"}) {
        QFile file(folder.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("II*\0");
    }
    leafrun::FileDialogOptions options;
    options.filter = QStringLiteral("TIFF (*.tif *.tiff);;All files (*)");
    options.multiSelect = true;
    options.preview = true;
    options.directory = folder.path();
    leafrun::ImageOpenDialog dialog(nullptr, options);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QCoreApplication::processEvents();

    QList<QWidget*> usable;
    for (QWidget* widget : dialog.findChildren<QWidget*>())
        if (isControl(widget) && widget->isVisible() && widget->isEnabled() &&
            (widget->focusPolicy() & Qt::TabFocus) != 0)
            usable << widget;
    ASSERT_FALSE(usable.isEmpty());
    QSet<QWidget*> reached;
    for (int i = 0; i < 2 * usable.size() + 4; ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        reached.insert(focus);
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    QStringList missed;
    for (QWidget* widget : usable)
        if (!reached.contains(widget))
            missed << widget->objectName();
    EXPECT_TRUE(missed.isEmpty()) << missed.join(QStringLiteral(", ")).toStdString();

    auto* nameEdit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(nameEdit, nullptr);
    for (int i = 0; i < 2 * usable.size() && QApplication::focusWidget() != nameEdit; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), nameEdit);
    QTest::keyClicks(nameEdit, QStringLiteral("\"a.tif\" \"c.tif\""));
    QTest::keyClick(nameEdit, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.selectedFiles(), QStringList({folder.filePath(QStringLiteral("a.tif")),
                                                   folder.filePath(QStringLiteral("c.tif"))}));
}

// The check itself: a control without a name is found, a buddy or a hint
// given as accessible name satisfies it.
TEST(AccessibilityCheck, FindsANamelessControlAndAcceptsBuddyOrAccessibleName) {
    leafrun::testing::ensureApplication();
    QWidget window;
    auto* edit = new QLineEdit(&window);
    edit->setObjectName(QStringLiteral("Edit"));
    auto* picture = new QToolButton(&window);
    picture->setObjectName(QStringLiteral("Picture"));
    picture->setToolTip(QStringLiteral("Rotate"));
    EXPECT_EQ(namelessControls(&window), QStringList({QStringLiteral("Edit (QLineEdit)"),
                                                      QStringLiteral("Picture (QToolButton)")}));

    auto* label = new QLabel(QStringLiteral("&Title:"), &window);
    label->setBuddy(edit);
    picture->setAccessibleName(picture->toolTip());
    EXPECT_TRUE(namelessControls(&window).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Windows, AccessibilityTest,
    ::testing::Values(
        WindowCase{"MainWindow", [](auto&) -> QWidget* { return frmMain; }},
        WindowCase{"ScanParameters", [](auto&) -> QWidget* { return frmScanParms; }},
        WindowCase{"ScanOptions", [](auto&) -> QWidget* { return frmOptions; }},
        WindowCase{"Language", [](auto&) -> QWidget* { return frmLocalize; }},
        WindowCase{"UpdateCheck", [](auto&) -> QWidget* { return frmUpgradeChecker; }},
        WindowCase{"PdfOptions", [](auto&) -> QWidget* { return frmOptionsPDF; }},
        WindowCase{"ImageAdjust",
                   [](std::unique_ptr<QWidget>& owned) -> QWidget* {
                       static const leafrun::TIEBitmap page = colourPage();
                       owned = std::make_unique<leafrun::ImageAdjustDialog>(page);
                       return owned.get();
                   }},
        WindowCase{"ImageOpen",
                   [](std::unique_ptr<QWidget>& owned) -> QWidget* {
                       leafrun::FileDialogOptions options;
                       options.filter = QStringLiteral("TIFF (*.tif *.tiff);;All files (*)");
                       options.multiSelect = true;
                       options.preview = true;
                       options.directory = QDir::tempPath();
                       owned = std::make_unique<leafrun::ImageOpenDialog>(frmMain, options);
                       return owned.get();
                   }},
        WindowCase{"Help",
                   [](std::unique_ptr<QWidget>& owned) -> QWidget* {
                       owned = std::make_unique<leafrun::HelpWindow>(frmMain);
                       return owned.get();
                   }}),
    [](const ::testing::TestParamInfo<WindowCase>& row) { return row.param.name; });

} // namespace
