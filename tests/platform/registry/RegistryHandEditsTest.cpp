// Settings files a user has edited or protected by hand.

#include "platform/registry/RegistryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace leafrun;

constexpr RegistryRoot HKCU = RegistryRoot::CurrentUser;
// The key path without its root, which is passed separately. In the file the same key is headed by
// HKEY_CURRENT_USER and this path.
const QString kApp = QStringLiteral("\\Software\\Quillane\\Leafrun\\1.8\\App");

// Each test gets a temporary folder of its own, removed with the fixture, and opens its store only
// after the file is in the wanted state.
class RegistryHandEdits : public ::testing::Test {
protected:
    QString path() const { return m_dir.path() + QStringLiteral("/registry.txt"); }

    // A failed ASSERT leaves only this helper; the calling test goes on.
    void writeFile(const QByteArray& bytes) {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    // Gives empty bytes both for an empty file and for one that cannot be opened.
    QByteArray readFile() const {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The message of a refused write, empty when the write succeeded.
    QString writeError(RegistryStore& store) {
        try {
            store.writeValue(HKCU, kApp, QStringLiteral("WindowWidth"),
                             RegistryValue::fromDword(700));
        } catch (const RegistryError& e) {
            return e.message();
        }
        return QString();
    }

    QTemporaryDir m_dir;
};

TEST_F(RegistryHandEdits, DuplicatedNameReadsAsItsLastOccurrenceAndKeepsTheOtherValues) {
    // The two spellings differ only in case and count as one name. Numbers after dword: are
    // decimal here, as 900 reads back as 900u, unlike in Windows .reg files, where they are
    // hexadecimal.
    writeFile("[HKEY_CURRENT_USER\\Software\\Quillane\\Leafrun\\1.8\\App]\n"
              "\"WindowWidth\"=dword:800\n"
              "\"WindowHeight\"=dword:600\n"
              "\"windowwidth\"=dword:900\n");
    RegistryStore store(path());
    const auto width = store.readValue(HKCU, kApp, QStringLiteral("WindowWidth"));
    ASSERT_TRUE(width.value.has_value());
    EXPECT_EQ(width.value->dword, 900u);
    const auto height = store.readValue(HKCU, kApp, QStringLiteral("WindowHeight"));
    ASSERT_TRUE(height.value.has_value());
    EXPECT_EQ(height.value->dword, 600u);

    // The rewrite keeps one of the two, with the value that was read.
    store.writeValue(HKCU, kApp, QStringLiteral("Language"), RegistryValue::fromDword(0));
    const QString text = QString::fromUtf8(readFile());
    // Searching for the tail "idth" without regard to case would count either spelling. What
    // remains is the first spelling with the last value: WindowWidth with 900.
    EXPECT_EQ(text.count(QStringLiteral("idth\"=dword:"), Qt::CaseInsensitive), 1)
        << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("\"WindowWidth\"=dword:900"))) << qPrintable(text);
}

TEST_F(RegistryHandEdits, CommentLinesSurviveRewrites) {
    writeFile("# my settings, do not share\n"
              "[HKEY_CURRENT_USER\\Software\\Quillane\\Leafrun\\1.8\\App]\n"
              "; the wide monitor\n"
              "\"WindowWidth\"=dword:1800\n"
              "# last words\n");
    RegistryStore store(path());
    // Three rewrites, because a comment or heading added again each time would show only as a
    // growing count.
    for (int i = 0; i < 3; ++i)
        store.writeValue(HKCU, kApp, QStringLiteral("WindowHeight"),
                         RegistryValue::fromDword(700 + i));
    const QString text = QString::fromUtf8(readFile());
    EXPECT_EQ(text.count(QStringLiteral("# my settings, do not share\n")), 1) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("; the wide monitor\n\"WindowWidth\"=dword:1800\n")))
        << qPrintable(text);
    EXPECT_EQ(text.count(QStringLiteral("# last words\n")), 1) << qPrintable(text);
    // This heading is not in the text written above: the store adds it, and must do so once.
    EXPECT_EQ(text.count(QStringLiteral("# Leafrun settings.")), 1) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("\"WindowHeight\"=dword:702"))) << qPrintable(text);
}

TEST_F(RegistryHandEdits, ReadOnlyFileIsNotReplacedAndTheReasonSaysSo) {
    const QByteArray before = "[HKEY_CURRENT_USER\\Software\\Quillane\\Leafrun\\1.8\\App]\n"
                              "\"WindowWidth\"=dword:800\n";
    writeFile(before);
    // On Unix, replacing a file by renaming another over it needs rights to the folder, not to the
    // file, so these permissions alone would not stop such a write.
    ASSERT_TRUE(QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::ReadUser));
    RegistryStore store(path());
    const QString error = writeError(store);
    EXPECT_TRUE(error.contains(QStringLiteral("read-only"))) << qPrintable(error);
    // The message must name the value that was not saved as well as the cause.
    EXPECT_TRUE(error.contains(QStringLiteral("WindowWidth"))) << qPrintable(error);
    EXPECT_EQ(readFile(), before);

    // Writable again: the write goes through and no lock file is left.
    ASSERT_TRUE(QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(writeError(store), QString());
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files),
              QStringList{QStringLiteral("registry.txt")});
}

TEST_F(RegistryHandEdits, FolderInPlaceOfTheFileGivesItsReason) {
    // Makes a folder called registry.txt. The store must report it and not treat it as a settings
    // file that does not exist yet.
    ASSERT_TRUE(QDir().mkpath(path()));
    RegistryStore store(path());
    const QString error = writeError(store);
    EXPECT_TRUE(error.contains(QStringLiteral("cannot be read"))) << qPrintable(error);
    EXPECT_TRUE(QFileInfo(path()).isDir());
}

} // namespace
