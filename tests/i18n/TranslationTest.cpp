// The translations: the choice of language from the environment, switching
// languages, and for every language the compiled texts and their sources.

#include "i18n/utLocalizer.h"
#include "tests/common/QtPrinting.h"
#include "tests/common/ScopedEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using leafrun::TextId;

// Checks how a language number is chosen, how the running program switches to it, and whether each
// compiled translation agrees with the XML source beside it. Tables of rows drive the
// parameterised tests; the others build a small setting of their own, such as a directory with a
// single file. The translations directory and the texts in force belong to the whole process, so
// tests that set the directory reset it with a null string. One QCoreApplication serves the entire
// run.
const QString kTranslationsDir = QStringLiteral(LEAFRUN_BIN_DIR "/translations");
const QString kSourcesDir = QStringLiteral(LEAFRUN_SOURCE_DIR "/i18n/translations");

class App : public ::testing::Environment {
public:
    void SetUp() override {
        // QCoreApplication takes argc by reference and keeps the argv pointer, so these must live
        // as long as the application; as plain locals they would be gone once SetUp returns.
        static int argc = 1;
        static char arg0[] = "leafrun_i18n_translation_tests";
        static char* argv[] = {arg0, nullptr};
        m_app = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QCoreApplication> m_app;
};
// The constant exists for its initialiser, which registers the environment before main runs the
// tests. GoogleTest then owns the pointer, so nothing here may delete it.
const auto* const kApp = ::testing::AddGlobalTestEnvironment(new App);

// ---- The language the environment asks for ----------------------------------

struct EnvRow {
    const char* name;
    const char* language; // LANGUAGE
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    // The language number: 0 English, 1 German, 2 French, 3 Spanish, 4 Italian, 5 Brazilian
    // Portuguese.
    int expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of EnvRow.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const EnvRow& row, std::ostream* os) {
    *os << row.name;
}

// LANGUAGE is a colon-separated list tried in order: "ja:es" passes over Japanese, which is not
// offered, and gives 3, while "en_GB:de" stops at English and gives 0. LC_ALL and LC_MESSAGES each
// come before LANG. A locale of C gives 0 even with "de" in the list. Region and modifier do not
// prevent a match, so "de_AT@euro" is 1 and "pt_PT" is 5.
const EnvRow kEnvRows[] = {
    {"GermanLang", nullptr, nullptr, nullptr, "de_DE.UTF-8", 1},
    {"BrazilianPortuguese", nullptr, nullptr, nullptr, "pt_BR.UTF-8", 5},
    {"PortugalGetsBrazilian", nullptr, nullptr, nullptr, "pt_PT.UTF-8", 5},
    {"AustrianWithModifier", nullptr, nullptr, nullptr, "de_AT@euro", 1},
    {"LanguageListComesFirst", "it:de", nullptr, nullptr, "fr_FR.UTF-8", 4},
    {"LanguageListSkipsWhatIsMissing", "ja:es", nullptr, nullptr, "en_US.UTF-8", 3},
    {"EnglishInTheListWins", "en_GB:de", nullptr, nullptr, "de_DE.UTF-8", 0},
    {"CLocaleIgnoresLanguageList", "de", nullptr, nullptr, "C", 0},
    {"LcAllBeatsLang", nullptr, "es_ES.UTF-8", nullptr, "de_DE.UTF-8", 3},
    {"LcMessagesBeatsLang", nullptr, nullptr, "fr_CA.UTF-8", "de_DE.UTF-8", 2},
    {"EnglishLocale", nullptr, nullptr, nullptr, "en_GB.UTF-8", 0},
    {"UnknownLanguage", nullptr, nullptr, nullptr, "ja_JP.UTF-8", 0},
    {"NothingSet", nullptr, nullptr, nullptr, nullptr, 0},
};

class LanguageFromEnvironment : public ::testing::TestWithParam<EnvRow> {};

TEST_P(LanguageFromEnvironment, PicksTheFirstOfferedMatch) {
    const EnvRow& row = GetParam();
    leafrun::testing::ScopedEnv env;
    const std::pair<const char*, const char*> variables[] = {{"LANGUAGE", row.language},
                                                             {"LC_ALL", row.lcAll},
                                                             {"LC_MESSAGES", row.lcMessages},
                                                             {"LANG", row.lang}};
    // Each row decides all four variables. Unsetting those with a null value keeps the calling
    // shell's settings out of the result; NothingSet would otherwise follow the developer's own
    // LANG.
    for (const auto& [variable, value] : variables) {
        if (value)
            env.set(variable, value);
        else
            env.unset(variable);
    }
    const auto known = leafrun::knownLanguages();
    EXPECT_EQ(
        leafrun::languageFromEnvironment(QList<leafrun::Language>(known.begin(), known.end())),
        row.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, LanguageFromEnvironment, ::testing::ValuesIn(kEnvRows),
                         [](const ::testing::TestParamInfo<EnvRow>& row) {
                             return std::string(row.param.name);
                         });

// Only installed languages are offered, and so only they can be chosen.
TEST(InstalledLanguages, AreEnglishAndTheLanguagesWithAFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(kTranslationsDir + QStringLiteral("/leafrun_fr.qm"),
                            dir.path() + QStringLiteral("/leafrun_fr.qm")));
    leafrun::setTranslationsDir(dir.path());
    const QList<leafrun::Language> installed = leafrun::installedLanguages();
    // Reset before the next ASSERT, which could return and leave later tests pointing at a
    // directory that is deleted together with dir.
    leafrun::setTranslationsDir(QString());
    ASSERT_EQ(installed.size(), 2);
    EXPECT_STREQ(installed[0].name, "English");
    EXPECT_STREQ(installed[1].name, "Fran\u00e7ais");
    // German is known but not in this list, so English is the answer. French stands at index 1 of
    // the list and still gives 2: the result is the language's fixed number, not its position.
    EXPECT_EQ(leafrun::languageForLocaleNames({QStringLiteral("de_DE.UTF-8")}, installed), 0);
    EXPECT_EQ(leafrun::languageForLocaleNames({QStringLiteral("fr_BE.UTF-8")}, installed), 2);

    // The build installs every known language beside the program.
    EXPECT_EQ(leafrun::installedLanguages().size(),
              static_cast<qsizetype>(leafrun::knownLanguages().size()));
}

// ---- Switching languages ------------------------------------------------------

class Switching : public ::testing::Test {
protected:
    // Runs after m_localizer is constructed, so the directory has to count when SetLanguage is
    // called and not when the object is made.
    void SetUp() override { leafrun::setTranslationsDir(kTranslationsDir); }
    void TearDown() override { leafrun::setTranslationsDir(QString()); }

    QStringList allTexts() const {
        QStringList texts;
        for (int id = 0; id < leafrun::StringCount; ++id)
            texts << m_localizer.GetText(TextId{id});
        return texts;
    }

    tLocalizer m_localizer;
};

TEST_F(Switching, TextsFollowTheLanguageAndEnglishComesBackExactly) {
    const QStringList english = allTexts();
    ASSERT_TRUE(m_localizer.SetLanguage(1));
    EXPECT_EQ(m_localizer.Language(), 1);
    EXPECT_EQ(m_localizer.GetText(TextId::Next), QStringLiteral("Weiter"));
    // withColon and QCoreApplication::translate are given no localizer, so these lines show that
    // SetLanguage acts on the whole process and not just on its object.
    EXPECT_EQ(leafrun::withColon(TextId::Document), QStringLiteral("Dokument:"));
    // Qt's own texts come along (its dialogs' standard buttons).
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));

    ASSERT_TRUE(m_localizer.SetLanguage(2));
    EXPECT_EQ(m_localizer.GetText(TextId::Next), QStringLiteral("Suivant"));
    EXPECT_EQ(leafrun::withColon(TextId::Document), QStringLiteral("Document\u00a0:"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annuler"));

    ASSERT_TRUE(m_localizer.SetLanguage(0));
    EXPECT_EQ(m_localizer.Language(), 0);
    EXPECT_EQ(allTexts(), english);
    EXPECT_EQ(leafrun::withColon(TextId::Document), QStringLiteral("Document:"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}

TEST_F(Switching, AnUnknownNumberOrAMissingFileChangesNothing) {
    // Starting from Spanish makes a fall back to English visible, which a start in English would
    // hide.
    ASSERT_TRUE(m_localizer.SetLanguage(3));
    EXPECT_FALSE(m_localizer.SetLanguage(6));
    EXPECT_FALSE(m_localizer.SetLanguage(-1));
    QTemporaryDir empty;
    leafrun::setTranslationsDir(empty.path());
    // 1 is a valid number, but its file is not in the empty directory. The failed load must leave
    // Spanish in force, both as number and as texts.
    EXPECT_FALSE(m_localizer.SetLanguage(1));
    EXPECT_EQ(m_localizer.Language(), 3);
    EXPECT_EQ(m_localizer.GetText(TextId::Next), QStringLiteral("Siguiente"));
}

// A plain TEST with an inner scope, because a fixture's localizer would live until after the test
// body and the effect of its end could not be checked.
TEST(SwitchingLifetime, TheLanguageGoesWithTheLocalizer) {
    leafrun::setTranslationsDir(kTranslationsDir);
    {
        tLocalizer localizer;
        ASSERT_TRUE(localizer.SetLanguage(4));
        EXPECT_EQ(QCoreApplication::translate("TfrmMain", "Reverse order"),
                  QStringLiteral("Inverti l\u2019ordine"));
    }
    leafrun::setTranslationsDir(QString());
    // translate returns the source text when no installed translator knows it, so English here
    // means that the Italian one is gone.
    EXPECT_EQ(QCoreApplication::translate("TfrmMain", "Reverse order"),
              QStringLiteral("Reverse order"));
}

// ---- Each language ------------------------------------------------------------

struct LanguageRow {
    const char* name;
    const char* code;
};

void PrintTo(const LanguageRow& row, std::ostream* os) {
    *os << row.name;
}

const LanguageRow kLanguages[] = {
    {"German", "de"},
    {"French", "fr"},
    {"Spanish", "es"},
    {"Italian", "it"},
    {"BrazilianPortuguese", "pt_BR"},
};

// One message of a translation source.
struct Message {
    QString context;
    QString source;
    // The text of the comment element, which tells apart messages with the same context and
    // source; empty if there is none.
    QString key;
    QString translation;
    bool finished = false;
};

// The messages of a .ts file, in file order.
std::vector<Message> readSource(const QString& path) {
    std::vector<Message> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return messages;
    }
    QXmlStreamReader xml(&file);
    QString context;
    // Only start tags matter. A name element gives the context for the messages after it, and a
    // message element appends the entry that the tags inside it then fill, so back() relies on
    // message coming first.
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            messages.push_back({});
            messages.back().context = context;
        } else if (xml.name() == QLatin1String("source")) {
            messages.back().source = xml.readElementText();
        } else if (xml.name() == QLatin1String("comment")) {
            messages.back().key = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            // The attribute must be read first, as readElementText moves the reader past the start
            // tag. A finished entry has no type, an open one has "unfinished".
            const auto type = xml.attributes().value(QLatin1String("type"));
            messages.back().finished = type.isEmpty();
            messages.back().translation = xml.readElementText();
        }
    }
    // atEnd is also true after an error, so without this check a damaged file would pass as a
    // shorter one.
    EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
    return messages;
}

// The placeholders of a text, sorted: the table's "%0:s" kind in its own
// context, Qt's "%1" in the others.
QStringList placeholders(const QString& text, bool table) {
    static const QRegularExpression pascal(QStringLiteral("%\\d+:[sdSD]"));
    static const QRegularExpression qt(QStringLiteral("%\\d+"));
    QStringList found;
    auto it = (table ? pascal : qt).globalMatch(text);
    while (it.hasNext())
        found << it.next().captured();
    // Sorting allows a translation to change the order: "%1 of %2" and "%2: %1" both give %1, %2.
    // Repeats stay in the list, so a placeholder used twice must appear twice in the translation.
    found.sort();
    return found;
}

// How many accelerator marks a caption has: single "&"s ("&&" shows one).
int accelerators(const QString& text) {
    // "Save && &Exit" gives 1: the pair is stepped over as a whole and the single mark before E is
    // counted. In "&&&x" the first two pair up and the third counts.
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != u'&')
            continue;
        if (i + 1 < text.size() && text.at(i + 1) == u'&')
            ++i;
        else
            ++count;
    }
    return count;
}

QString leadingSpace(const QString& text) {
    qsizetype n = 0;
    while (n < text.size() && text.at(n).isSpace())
        ++n;
    return text.left(n);
}

QString trailingSpace(const QString& text) {
    qsizetype n = 0;
    while (n < text.size() && text.at(text.size() - 1 - n).isSpace())
        ++n;
    // A no-break space before French punctuation counts as the word's.
    return text.right(n).remove(QChar(0x00a0));
}

// Loads one compiled file into a translator of its own, which is never installed, so the answers
// depend neither on a localizer nor on the shared directory.
class EachLanguage : public ::testing::TestWithParam<LanguageRow> {
protected:
    QString code() const { return QString::fromLatin1(GetParam().code); }
    QString sourcePath() const {
        return kSourcesDir + QStringLiteral("/leafrun_%1.ts").arg(code());
    }
    void load() {
        ASSERT_TRUE(m_compiled.load(QStringLiteral("leafrun_") + code(), kTranslationsDir))
            << "no compiled translation in " << kTranslationsDir.toStdString();
    }

    QTranslator m_compiled;
};

TEST_P(EachLanguage, EveryTableIdHasAText) {
    load();
    for (int id = 0; id < leafrun::StringCount; ++id) {
        const leafrun::TableSource source = leafrun::tableSource(TextId{id});
        if (source.text[0] == '\0')
            continue;
        EXPECT_FALSE(m_compiled.translate(leafrun::kTextContext, source.text, source.key).isEmpty())
            << "id " << id << " \"" << source.text << "\"";
    }
}

// Each translation keeps what the program fills in or reads: placeholders,
// accelerators, the spaces and line breaks at its ends; and the compiled file
// holds exactly the source's text.
TEST_P(EachLanguage, EveryTextIsTranslatedAndKeepsItsPlaceholdersAndAccelerators) {
    load();
    const std::vector<Message> messages = readSource(sourcePath());
    ASSERT_FALSE(messages.empty());
    for (const Message& m : messages) {
        const std::string where = "[" + m.context.toStdString() + "] \"" + m.source.toStdString() +
                                  "\" -> \"" + m.translation.toStdString() + "\"";
        // Both conditions are needed, as an entry can lose its unfinished mark while its text is
        // still empty.
        EXPECT_TRUE(m.finished && !m.translation.isEmpty()) << where << ": not translated";
        const bool table = m.context == QLatin1String(leafrun::kTextContext);
        EXPECT_EQ(placeholders(m.translation, table), placeholders(m.source, table)) << where;
        // No other "%": the table's formatter takes a stray one for a
        // broken placeholder.
        EXPECT_EQ(m.translation.count(u'%'), m.source.count(u'%')) << where;
        EXPECT_EQ(accelerators(m.translation), accelerators(m.source)) << where;
        EXPECT_EQ(leadingSpace(m.translation), leadingSpace(m.source)) << where;
        EXPECT_EQ(trailingSpace(m.translation), trailingSpace(m.source)) << where;
        const QByteArray context = m.context.toUtf8();
        const QByteArray source = m.source.toUtf8();
        const QByteArray key = m.key.toUtf8();
        // A message without a comment is looked up with a null key. An outdated .qm file fails
        // here even if the source itself is in order.
        EXPECT_EQ(m_compiled.translate(context.constData(), source.constData(),
                                       m.key.isEmpty() ? nullptr : key.constData()),
                  m.translation)
            << where << ": the compiled file differs from its source";
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, EachLanguage, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<LanguageRow>& row) {
                             // The name is used and not the code, because GoogleTest names should
                             // not contain the underscore of "pt_BR".
                             return std::string(row.param.name);
                         });

// Every text that the sources mark for translation is in the translation
// sources, and nothing else: lupdate, run afresh over the sources, finds the
// same messages as the committed German file holds.
TEST(TranslationSources, HoldEveryTextOfTheProgram) {
    QTemporaryDir dir;
    // A new file, so lupdate has no older entries to merge and the committed source is left alone.
    const QString fresh = dir.path() + QStringLiteral("/fresh_de.ts");
    QProcess lupdate;
    lupdate.setWorkingDirectory(QStringLiteral(LEAFRUN_SOURCE_DIR));
    lupdate.start(QStringLiteral(LEAFRUN_LUPDATE),
                  {QStringLiteral("-silent"), QStringLiteral("-I"),
                   QStringLiteral(LEAFRUN_SOURCE_DIR), QStringLiteral("-locations"),
                   QStringLiteral("none"), QStringLiteral("app"), QStringLiteral("widgets"),
                   QStringLiteral("viewer"), QStringLiteral("scan"), QStringLiteral("support"),
                   QStringLiteral("i18n"), QStringLiteral("-ts"), fresh});
    ASSERT_TRUE(lupdate.waitForFinished(60000));
    ASSERT_EQ(lupdate.exitCode(), 0) << lupdate.readAllStandardError().toStdString();

    using Key = std::tuple<std::string, std::string, std::string>;
    const auto keys = [](const std::vector<Message>& messages) {
        std::map<Key, int> found;
        for (const Message& m : messages)
            ++found[{m.context.toStdString(), m.source.toStdString(), m.key.toStdString()}];
        return found;
    };
    const std::map<Key, int> inSources = keys(readSource(fresh));
    const std::map<Key, int> committed =
        keys(readSource(kSourcesDir + QStringLiteral("/leafrun_de.ts")));
    for (const auto& [key, count] : inSources)
        EXPECT_TRUE(committed.count(key))
            << "not in the translations (run scripts/translations.py update): [" << std::get<0>(key)
            << "] \"" << std::get<1>(key) << "\"";
    for (const auto& [key, count] : committed)
        EXPECT_TRUE(inSources.count(key))
            << "no longer used: [" << std::get<0>(key) << "] \"" << std::get<1>(key) << "\"";
    // The run did read the sources.
    EXPECT_TRUE(inSources.count({"TextTable", "Next", "7 Next"}));
    // If both maps were empty the two loops would pass, so known messages are required too. The &
    // is stored as an entity that the XML reader turns back.
    EXPECT_TRUE(inSources.count({"TfrmOptionsPDF", "&Archival (PDF/A-2b)", ""}));
}

} // namespace
