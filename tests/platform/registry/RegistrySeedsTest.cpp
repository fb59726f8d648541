/*
 * Runs the stored seed files through the fuzz target and through the settings store itself. The
 * first test only needs the target to return for every file in the folder. The second copies each
 * listed seed to a temporary folder, reads a value and then tries a write, so that files the store
 * can use are told apart from those it must leave alone. A last check reads one string with
 * unusual characters back in full.
 */
#include "platform/registry/RegistryStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>

// The fuzz target's entry point, linked in so its seed corpus runs here too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using namespace leafrun;

// A literal that may hold NUL characters.
template <std::size_t N> QString text16(const char16_t (&s)[N]) {
    // N counts the closing NUL, hence N - 1. Passing the length keeps the text from ending at a
    // NUL inside it.
    return QString::fromUtf16(s, static_cast<qsizetype>(N - 1));
}

QByteArray seed(const QString& name) {
    QFile f(QStringLiteral(LEAFRUN_TEST_DATA_DIR "/seeds/") + name);
    // A missing seed is reported here, but the function still returns, with empty bytes.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

TEST(RegistrySeeds, FuzzTargetHoldsOnEverySeed) {
    const QStringList names =
        QDir(QStringLiteral(LEAFRUN_TEST_DATA_DIR "/seeds")).entryList(QDir::Files, QDir::Name);
    // Without a lower limit, a missing or empty folder would pass with nothing run.
    ASSERT_GE(names.size(), 5);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray bytes = seed(name);
        // Aborts the test program if a promise of the store is broken.
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                         static_cast<std::size_t>(bytes.size())),
                  0);
    }
}

// Which seeds are usable files and what a usable file yields.
TEST(RegistrySeeds, SeedsReadAsExpected) {
    const std::map<QString, bool> usable = {
        {QStringLiteral("typical.txt"), true},       {QStringLiteral("hand-edited-crlf.txt"), true},
        {QStringLiteral("escapes.txt"), true},       {QStringLiteral("empty.txt"), true},
        {QStringLiteral("damaged-text.txt"), false}, {QStringLiteral("duplicate-value.txt"), true},
    };
    const QString scan = QStringLiteral("\\Software\\Quillane\\Leafrun\\1.8\\Scan");
    const QString output = QStringLiteral("\\Software\\Quillane\\Leafrun\\1.8\\Output");
    // The number 300.0 as a little-endian double: 0x4072C00000000000 is 1.171875 times 2 to the
    // power 8.
    const QByteArray dpi300 = QByteArray::fromHex("0000000000c07240");
    for (const auto& [name, ok] : usable) {
        SCOPED_TRACE(name.toStdString());
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.path() + QStringLiteral("/registry.txt");
        // Works on a copy, since the write below changes the file.
        ASSERT_TRUE(QFile::copy(QStringLiteral(LEAFRUN_TEST_DATA_DIR "/seeds/") + name, path));
        RegistryStore store(path);
        const auto dpi = store.readValue(RegistryRoot::CurrentUser, scan, QStringLiteral("DPI"));
        if (name == QLatin1String("typical.txt") || name == QLatin1String("hand-edited-crlf.txt")) {
            ASSERT_TRUE(dpi.value.has_value());
            EXPECT_EQ(dpi.value->binary, dpi300);
        }
        if (!ok) {
            // Reading an unusable file does not throw; it finds no key. Only the write further
            // down raises an error.
            EXPECT_FALSE(dpi.keyFound);
        }
        bool wrote = true;
        try {
            store.writeValue(RegistryRoot::CurrentUser, output, QStringLiteral("Format"),
                             RegistryValue::fromDword(2));
        } catch (const RegistryError&) {
            wrote = false;
        }
        // An empty file is usable and takes the write, while the damaged one must refuse it.
        EXPECT_EQ(wrote, ok);
    }

    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/registry.txt");
    ASSERT_TRUE(QFile::copy(QStringLiteral(LEAFRUN_TEST_DATA_DIR "/seeds/escapes.txt"), path));
    const auto text = RegistryStore(path).readValue(RegistryRoot::CurrentUser, output,
                                                    QStringLiteral("filename"));
    ASSERT_TRUE(text.value.has_value());
    EXPECT_EQ(text.value->kind, RegistryValueKind::Sz);
    // The lone surrogate 0xD800 is added as a QChar because a string literal cannot name it with
    // an escape. Together with the NUL and the character beyond 16 bits, it shows that the text
    // survives unit by unit.
    EXPECT_EQ(text.value->text, text16(u"tab\there \"q\" back\\slash\nnew \u0000 ") +
                                    QChar(0xd800) + text16(u" \u00e9 \U0001F600"));
}

} // namespace
