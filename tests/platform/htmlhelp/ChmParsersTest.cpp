/*
 * Feeds stored sample files to the parsers for help-file system records, contents sitemaps and
 * context maps, and compares the results with known values. The tests load their samples by file
 * name through one helper. The first test also sends each file in the sample directory through the
 * fuzzing entry point, so a new sample is covered without a code change.
 */
#include "platform/htmlhelp/ChmParsers.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

// The fuzz target's entry point, linked in so its seeds run here too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using namespace leafrun;

// A failed open is recorded but does not stop the test, since the fatal assertions only work in
// functions returning void; the caller then gets an empty array.
QByteArray seed(const char* name) {
    QFile f(QStringLiteral(LEAFRUN_TEST_DATA_DIR "/seeds/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

TEST(ChmParsers, FuzzTargetHoldsOnEverySeed) {
    const QStringList names =
        QDir(QStringLiteral(LEAFRUN_TEST_DATA_DIR "/seeds")).entryList(QDir::Files, QDir::Name);
    // Without this floor an empty or missing directory would let the loop below pass with nothing
    // checked.
    ASSERT_GE(names.size(), 5);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray bytes = seed(name.toUtf8().constData());
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                         static_cast<std::size_t>(bytes.size())),
                  0);
    }
}

TEST(ChmParsers, SystemRecordsNameTheFilesTopicAndTitle) {
    const ChmSystemInfo info = parseChmSystem(seed("system-leafrun.bin"));
    EXPECT_EQ(info.contentsFile, QStringLiteral("toc.hhc"));
    EXPECT_EQ(info.indexFile, QStringLiteral("index.hhk"));
    EXPECT_EQ(info.defaultTopic, QStringLiteral("welcome.html"));
    EXPECT_EQ(info.title, QStringLiteral("Leafrun Help"));

    // Cut inside a record: the records before it still count.
    const ChmSystemInfo cut = parseChmSystem(seed("system-truncated.bin"));
    EXPECT_TRUE(cut.title.isEmpty());
    // A null and an empty QString compare equal, so this checks for "no name", not for nullness.
    EXPECT_EQ(parseChmSystem(QByteArray()).contentsFile, QString());
}

TEST(ChmParsers, SitemapKeepsOrderAndNesting) {
    const std::vector<SitemapEntry> toc = parseSitemap(seed("toc-leafrun.hhc"));
    // Counts top-level entries only; the three children of entry 0 are not among the six.
    ASSERT_EQ(toc.size(), 6u);
    EXPECT_EQ(toc[0].name, QStringLiteral("Welcome to Leafrun"));
    EXPECT_EQ(toc[0].local, QStringLiteral("welcome.html"));
    ASSERT_EQ(toc[0].children.size(), 3u);
    EXPECT_EQ(toc[0].children[1].local, QStringLiteral("pages.html"));
    EXPECT_EQ(toc[5].local, QStringLiteral("files.html"));

    // Entities, single quotes, bare values; a damaged tail is dropped.
    const std::vector<SitemapEntry> odd = parseSitemap(seed("sitemap-unclosed.hhc"));
    ASSERT_FALSE(odd.empty());
    EXPECT_EQ(odd[0].name, QStringLiteral("A & B"));
    EXPECT_EQ(odd[0].local, QStringLiteral("a.html"));
    EXPECT_TRUE(parseSitemap(seed("sitemap-not-html.hhc")).empty());
}

TEST(ChmParsers, ContextMapSkipsOffsetsOutsideTheStrings) {
    const QByteArray both = seed("ivb-strings.bin");
    // The sample holds the number table and the strings back to back in equal halves.
    const qsizetype half = both.size() / 2;
    const QMap<std::uint32_t, QString> map = parseContextMap(both.left(half), both.mid(half));
    EXPECT_EQ(map.value(10), QStringLiteral("welcome.htm"));
    // Tested with contains() because value() would give an empty string for a missing key too.
    EXPECT_FALSE(map.contains(20));
    EXPECT_EQ(map.value(30), QStringLiteral("/b/pages.htm"));
    // The explicit length keeps the zero byte, at which a plain C string would end.
    EXPECT_TRUE(parseContextMap(QByteArray("\x01\x00", 2), QByteArray()).isEmpty());
}

} // namespace
