/*
 * Drives the real main window against a private folder tree. SetUp makes the folders and points
 * the environment at them, so it has to run before start() builds the windows that may read those
 * variables. After that the helpers reach the controls by object name through frmMain, not through
 * m_windows. TearDown undoes it all in reverse: windows, base checks, current folder, environment.
 */
#include "tests/common/MainWindowFixture.h"

#include "app/uVuzAruv.h"
#include "tests/common/SourceListingWait.h"
#include "widgets/ThumbnailGrid.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStackedWidget>
#include <QTest>

namespace leafrun::testing {

void MainWindowFixture::SetUp() {
    ASSERT_TRUE(m_root.isValid());
    makeFolders({"config", "tmp"});
    setEnv("XDG_CONFIG_HOME", QFile::encodeName(filePath(QStringLiteral("config"))));
    setEnv("TMPDIR", QFile::encodeName(filePath(QStringLiteral("tmp"))));
}

void MainWindowFixture::TearDown() {
    // Does nothing when the test never called start(). The windows go while the variables and the
    // current folder are still the test's own.
    m_windows.reset();
    WindowFixture::TearDown();
    if (!m_oldCurrent.isEmpty())
        QDir::setCurrent(m_oldCurrent);
    m_env.restore();
}

TfrmMain& MainWindowFixture::start() {
    // On a second call the new windows are built before the assignment destroys the old ones;
    // reset m_windows first if they must not overlap.
    m_windows = std::make_unique<StartupWindows>();
    TfrmMain& window = m_windows->mainWindow();
    window.show();
    QCoreApplication::processEvents();
    return window;
}

void MainWindowFixture::openPage(int index) {
    find<QStackedWidget>("Pagina")->setCurrentIndex(index);
    QCoreApplication::processEvents();
}

void MainWindowFixture::setEnv(const char* name, const QByteArray& value) {
    m_env.set(name, value.toStdString());
}

void MainWindowFixture::unsetEnv(const char* name) {
    m_env.unset(name);
}

void MainWindowFixture::makeFolders(std::initializer_list<const char*> names) {
    for (const char* name : names)
        ASSERT_TRUE(QDir(m_root.path()).mkpath(QLatin1String(name))) << name;
}

void MainWindowFixture::enterFolder(const char* name) {
    // Only the first call saves the folder, so after entering "a" and then "b" TearDown still
    // returns to the one from before "a".
    if (m_oldCurrent.isEmpty())
        m_oldCurrent = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(filePath(QLatin1String(name)))) << name;
}

QString MainWindowFixture::filePath(const QString& name) const {
    return m_root.filePath(name);
}

std::string MainWindowFixture::path(const std::string& name) const {
    return QFile::encodeName(filePath(QString::fromStdString(name))).toStdString();
}

QString MainWindowFixture::registryFile() const {
    return filePath(QStringLiteral("config/leafrun/registry.txt"));
}

void MainWindowFixture::click(const char* name) {
    QAbstractButton* button = find<QAbstractButton>(name);
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << name;
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(waitForSourceListing()) << "the source listing did not end";
}

void MainWindowFixture::choose(const char* box, int index) {
    QComboBox* combo = find<QComboBox>(box);
    combo->setCurrentIndex(index);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so it is sent by hand,
    // also when the index stays the same.
    Q_EMIT combo->activated(index);
}

QString MainWindowFixture::page() {
    return find<QStackedWidget>("Pagina")->currentWidget()->objectName();
}

int MainWindowFixture::currentPage() {
    return find<QStackedWidget>("Pagina")->currentIndex();
}

tVuzAruv& MainWindowFixture::engine() {
    return *frmMain->Engine();
}

ThumbnailGrid& MainWindowFixture::grid() {
    return *find<ThumbnailGrid>("Mviews");
}

} // namespace leafrun::testing
