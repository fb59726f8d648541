/*
 * Looks up interface texts by number, switches the language they appear in and fills arguments
 * into message patterns. A text goes from its id to an English table entry and from there through
 * Qt's translation lookup, so with no translator installed the English comes back. One tLocalizer
 * at a time registers itself in a file-level pointer, through which the free GetText reaches it.
 * SetLanguage decides which translators are active, while the .qm files on disk decide which
 * languages can be offered. A substitute list, while one is set, replaces the table for lookups by
 * id.
 */
#include "i18n/utLocalizer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

#include <array>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

// The built-in English table, indexed by id. Empty entries are ids that no
// screen or message uses.
// clang-format off
// Each entry's key tells its translations apart (the id and its name, so
// the two "Adjust" differ).
constexpr std::array<leafrun::TableSource, leafrun::StringCount> kEnglish = {{
    /*   0 */ QT_TRANSLATE_NOOP3("TextTable", "Click \"next\" to continue.", "0 ClickNextToContinue"),
    /*   1 */ {"", ""},
    /*   2 */ {"", ""},
    /*   3 */ {"", ""},
    /*   4 */ QT_TRANSLATE_NOOP3("TextTable", "Check Leafrun website for available updates", "4 CheckForUpdates"),
    /*   5 */ QT_TRANSLATE_NOOP3("TextTable", "Help", "5 Help"),
    /*   6 */ QT_TRANSLATE_NOOP3("TextTable", "Select a specified language for the program interface", "6 SelectLanguage"),
    /*   7 */ QT_TRANSLATE_NOOP3("TextTable", "Next", "7 Next"),
    /*   8 */ {"", ""},
    /*   9 */ QT_TRANSLATE_NOOP3("TextTable", "Document and Source definition", "9 DocumentAndSourceDefinition"),
    /*  10 */ QT_TRANSLATE_NOOP3("TextTable", "Start a new document or retrieve a previous session and select a scanning device.", "10 DocumentAndSourceExplanation"),
    /*  11 */ QT_TRANSLATE_NOOP3("TextTable", "Document", "11 Document"),
    /*  12 */ QT_TRANSLATE_NOOP3("TextTable", "New document", "12 NewDocument"),
    /*  13 */ QT_TRANSLATE_NOOP3("TextTable", "Saved session...", "13 SavedSession"),
    /*  14 */ QT_TRANSLATE_NOOP3("TextTable", "Source", "14 Source"),
    /*  15 */ QT_TRANSLATE_NOOP3("TextTable", "Exit", "15 Exit"),
    /*  16 */ QT_TRANSLATE_NOOP3("TextTable", "Page configuration", "16 PageConfiguration"),
    /*  17 */ QT_TRANSLATE_NOOP3("TextTable", "Scan your document pages or import from image files on disk.", "17 PageConfigurationExplanation"),
    /*  18 */ QT_TRANSLATE_NOOP3("TextTable", "Scan", "18 Scan"),
    /*  19 */ QT_TRANSLATE_NOOP3("TextTable", "Import...", "19 Import"),
    /*  20 */ QT_TRANSLATE_NOOP3("TextTable", "Previous", "20 Previous"),
    /*  21 */ QT_TRANSLATE_NOOP3("TextTable", "Save session file", "21 SaveSessionFile"),
    /*  22 */ QT_TRANSLATE_NOOP3("TextTable", "Loading...", "22 Loading"),
    /*  23 */ QT_TRANSLATE_NOOP3("TextTable", "Output file definition", "23 OutputFileDefinition"),
    /*  24 */ QT_TRANSLATE_NOOP3("TextTable", "Select the file format, paper size and compression level to create your output.", "24 OutputFileExplanation"),
    /*  25 */ QT_TRANSLATE_NOOP3("TextTable", "Output", "25 Output"),
    /*  26 */ QT_TRANSLATE_NOOP3("TextTable", "File name", "26 FileName"),
    /*  27 */ QT_TRANSLATE_NOOP3("TextTable", "Format", "27 Format"),
    /*  28 */ QT_TRANSLATE_NOOP3("TextTable", "Paper Size", "28 PaperSize"),
    /*  29 */ QT_TRANSLATE_NOOP3("TextTable", "Orientation", "29 Orientation"),
    /*  30 */ QT_TRANSLATE_NOOP3("TextTable", "Portrait", "30 Portrait"),
    /*  31 */ QT_TRANSLATE_NOOP3("TextTable", "Landscape", "31 Landscape"),
    /*  32 */ QT_TRANSLATE_NOOP3("TextTable", "File Options", "32 FileOptions"),
    /*  33 */ QT_TRANSLATE_NOOP3("TextTable", "Create", "33 Create"),
    /*  34 */ QT_TRANSLATE_NOOP3("TextTable", "Summary...", "34 Summary"),
    /*  35 */ QT_TRANSLATE_NOOP3("TextTable", "Compressed (recommended)", "35 Compressed"),
    /*  36 */ QT_TRANSLATE_NOOP3("TextTable", "Create individual file for each page (auto count)", "36 IndividualFilePerPage"),
    /*  37 */ QT_TRANSLATE_NOOP3("TextTable", "Set predefined page suffix for file name", "37 SetPageSuffix"),
    /*  38 */ QT_TRANSLATE_NOOP3("TextTable", "Saving...", "38 Saving"),
    /*  39 */ QT_TRANSLATE_NOOP3("TextTable", "View", "39 View"),
    /*  40 */ QT_TRANSLATE_NOOP3("TextTable", "Adjust", "40 Adjust"),
    /*  41 */ QT_TRANSLATE_NOOP3("TextTable", "Negative", "41 Negative"),
    /*  42 */ QT_TRANSLATE_NOOP3("TextTable", "Drag mode", "42 DragMode"),
    /*  43 */ QT_TRANSLATE_NOOP3("TextTable", "Move...", "43 Move"),
    /*  44 */ QT_TRANSLATE_NOOP3("TextTable", "To...", "44 MoveTo"),
    /*  45 */ QT_TRANSLATE_NOOP3("TextTable", "Delete", "45 Delete"),
    /*  46 */ QT_TRANSLATE_NOOP3("TextTable", "Zoom", "46 Zoom"),
    /*  47 */ QT_TRANSLATE_NOOP3("TextTable", "Fit to Width", "47 FitToWidth"),
    /*  48 */ QT_TRANSLATE_NOOP3("TextTable", "Fit to Height", "48 FitToHeight"),
    /*  49 */ QT_TRANSLATE_NOOP3("TextTable", "Rotate left", "49 RotateLeft"),
    /*  50 */ QT_TRANSLATE_NOOP3("TextTable", "Rotate right", "50 RotateRight"),
    /*  51 */ QT_TRANSLATE_NOOP3("TextTable", "Copy to clipboard", "51 CopyToClipboard"),
    /*  52 */ QT_TRANSLATE_NOOP3("TextTable", "Crop to Selection", "52 CropToSelection"),
    /*  53 */ QT_TRANSLATE_NOOP3("TextTable", "Paste from clipboard as new layer", "53 PasteAsLayer"),
    /*  54 */ QT_TRANSLATE_NOOP3("TextTable", "Apply layer into image", "54 ApplyLayer"),
    /*  55 */ QT_TRANSLATE_NOOP3("TextTable", "delete layer from image", "55 DeleteLayer"),
    /*  56 */ QT_TRANSLATE_NOOP3("TextTable", "adjust image", "56 AdjustImage"),
    /*  57 */ {"", ""},
    /*  58 */ {"", ""},
    /*  59 */ QT_TRANSLATE_NOOP3("TextTable", "OK", "59 Ok"),
    /*  60 */ QT_TRANSLATE_NOOP3("TextTable", "Cancel", "60 Cancel"),
    /*  61 */ QT_TRANSLATE_NOOP3("TextTable", "Scan settings", "61 ScanSettings"),
    /*  62 */ QT_TRANSLATE_NOOP3("TextTable", "Method", "62 Method"),
    /*  63 */ QT_TRANSLATE_NOOP3("TextTable", "Manufacturer dialog", "63 ManufacturerDialog"),
    /*  64 */ QT_TRANSLATE_NOOP3("TextTable", "No dialog (application scan)", "64 NoDialog"),
    /*  65 */ QT_TRANSLATE_NOOP3("TextTable", "Color type", "65 ColorType"),
    /*  66 */ QT_TRANSLATE_NOOP3("TextTable", "Resolution (DPI)", "66 Resolution"),
    /*  67 */ QT_TRANSLATE_NOOP3("TextTable", "Line art (black &white)", "67 LineArt"),
    /*  68 */ QT_TRANSLATE_NOOP3("TextTable", "Greyscale", "68 Greyscale"),
    /*  69 */ QT_TRANSLATE_NOOP3("TextTable", "Color", "69 Color"),
    /*  70 */ QT_TRANSLATE_NOOP3("TextTable", "Adjust", "70 ScanAdjust"),
    /*  71 */ QT_TRANSLATE_NOOP3("TextTable", "Brightness", "71 Brightness"),
    /*  72 */ QT_TRANSLATE_NOOP3("TextTable", "Contrast", "72 Contrast"),
    /*  73 */ QT_TRANSLATE_NOOP3("TextTable", "B/W Post processing", "73 BwPostProcessing"),
    /*  74 */ QT_TRANSLATE_NOOP3("TextTable", "Inverse", "74 Inverse"),
    /*  75 */ QT_TRANSLATE_NOOP3("TextTable", "Options", "75 Options"),
    /*  76 */ QT_TRANSLATE_NOOP3("TextTable", "PDF Properties", "76 PdfProperties"),
    /*  77 */ QT_TRANSLATE_NOOP3("TextTable", "Title", "77 Title"),
    /*  78 */ QT_TRANSLATE_NOOP3("TextTable", "Subject", "78 Subject"),
    /*  79 */ QT_TRANSLATE_NOOP3("TextTable", "Keywords", "79 Keywords"),
    /*  80 */ QT_TRANSLATE_NOOP3("TextTable", "Author", "80 Author"),
    /*  81 */ QT_TRANSLATE_NOOP3("TextTable", "Upgrade found", "81 UpgradeFound"),
    /*  82 */ QT_TRANSLATE_NOOP3("TextTable", "Open download page in web browser", "82 OpenDownloadPage"),
    /*  83 */ QT_TRANSLATE_NOOP3("TextTable", "Set Options", "83 SetOptions"),
    /*  84 */ QT_TRANSLATE_NOOP3("TextTable", "Available languages:", "84 AvailableLanguages"),
    /*  85 */ QT_TRANSLATE_NOOP3("TextTable", "The file %0:s was successfully saved.", "85 FileSaved"),
    /*  86 */ QT_TRANSLATE_NOOP3("TextTable", "Clear all and create another document ?", "86 ClearAllAndCreateAnother"),
    /*  87 */ QT_TRANSLATE_NOOP3("TextTable", "Scan another page ?", "87 ScanAnotherPage"),
    /*  88 */ QT_TRANSLATE_NOOP3("TextTable", "Page %0:s will be deleted. Continue ?", "88 PageWillBeDeleted"),
    /*  89 */ QT_TRANSLATE_NOOP3("TextTable", "The file \"%0:s\" already exists. Do you wish to overwrite it ?", "89 FileExistsOverwrite"),
    /*  90 */ QT_TRANSLATE_NOOP3("TextTable", "This will close this application. Do you wish to continue?", "90 CloseApplication"),
    /*  91 */ QT_TRANSLATE_NOOP3("TextTable", "No update is currently available.", "91 NoUpdateAvailable"),
    /*  92 */ QT_TRANSLATE_NOOP3("TextTable", "You loaded a saved session. Do you want to update \"%0:s\" now ?", "92 UpdateSavedSession"),
    /*  93 */ QT_TRANSLATE_NOOP3("TextTable", "The selected area has been copied to the clipboard.", "93 AreaCopied"),
    /*  94 */ QT_TRANSLATE_NOOP3("TextTable", "The selected area will become the current page. Changes cannot be reversed. Do you wish to proceed?", "94 SelectionBecomesPage"),
    /*  95 */ QT_TRANSLATE_NOOP3("TextTable", "Changes were made to this page. Apply changes?", "95 ApplyChanges"),
    /*  96 */ {"", ""},
    /*  97 */ {"", ""},
    /*  98 */ {"", ""},
    /*  99 */ {"", ""},
    /* 100 */ QT_TRANSLATE_NOOP3("TextTable", "%0:s (build %1:s) is available for download.", "100 UpdateAvailable"),
    /* 101 */ QT_TRANSLATE_NOOP3("TextTable", "Page", "101 Page"),
    /* 102 */ QT_TRANSLATE_NOOP3("TextTable", "Yes", "102 Yes"),
    /* 103 */ QT_TRANSLATE_NOOP3("TextTable", "No", "103 No"),
    /* 104 */ {"", ""},
    /* 105 */ {"", ""},
    /* 106 */ {"", ""},
    /* 107 */ QT_TRANSLATE_NOOP3("TextTable", "Twain Acquisition", "107 TwainAcquisition"),
    /* 108 */ QT_TRANSLATE_NOOP3("TextTable", "Enable explicit driver session opening", "108 EnableExplicitSessionOpening"),
    /* 109 */ QT_TRANSLATE_NOOP3("TextTable", "Enable progress indicator", "109 EnableProgressIndicator"),
    /* 110 */ QT_TRANSLATE_NOOP3("TextTable", "Compatibility mode", "110 CompatibilityMode"),
    /* 111 */ QT_TRANSLATE_NOOP3("TextTable", "Storage", "111 Storage"),
    /* 112 */ QT_TRANSLATE_NOOP3("TextTable", "Keep all images in memory (use Memory Mode)", "112 KeepImagesInMemory"),
    /* 113 */ QT_TRANSLATE_NOOP3("TextTable", "Automatically check for update on opening", "113 AutoCheckForUpdate"),
    /* 114 */ QT_TRANSLATE_NOOP3("TextTable", "Negociate parameters with device", "114 NegotiateWithDevice"),
    /* 115 */ QT_TRANSLATE_NOOP3("TextTable", "%0:d file(s) were saved. %1:d file(s) were ignored.", "115 FilesSavedAndIgnored"),
    /* 116 */ QT_TRANSLATE_NOOP3("TextTable", "Create && close", "116 CreateAndClose"),
    /* 117 */ QT_TRANSLATE_NOOP3("TextTable", "%0:s is not a valid file name.", "117 InvalidFileName"),
}};
// clang-format on

// The languages with texts, by their stored number; each is offered only
// when its translation file is installed. Numbers are stored in the
// settings, so they never change.
constexpr std::array<leafrun::Language, 6> kLanguages = {{
    {0, "en", "English"},
    {1, "de", "Deutsch"},
    {2, "fr", "Fran\u00e7ais"},
    {3, "es", "Espa\u00f1ol"},
    {4, "it", "Italiano"},
    {5, "pt_BR", "Portugu\u00eas (Brasil)"},
}};

tLocalizer* g_localizer = nullptr;
// Points into the ScopedStringTable set last, or is null when lookups use the built-in table. It
// does not own the list.
const QStringList* g_substitute = nullptr;
QString g_translationsDir;

// Reports the index of the '%' that starts the faulty placeholder, counted from 0. "100% sure"
// fails at position 3, since a space follows the '%' where a digit is needed. Being noreturn, it
// lets FormatText carry on after each check without an else.
[[noreturn]] void badPattern(const QString& pattern, qsizetype at, const char* why) {
    throw std::invalid_argument("FormatText: " + std::string(why) + " at position " +
                                std::to_string(at) + " in \"" + pattern.toStdString() + "\"");
}

} // namespace

tLocalizer::tLocalizer() {
    // Throwing here leaves the first localizer registered, because the destructor of an object
    // whose constructor threw is not run.
    if (g_localizer != nullptr) {
        throw std::logic_error("tLocalizer: a localizer already exists");
    }
    g_localizer = this;
}

tLocalizer::~tLocalizer() {
    // The translators leave the application first, while this object is still the registered one.
    removeTranslators();
    if (g_localizer == this) {
        g_localizer = nullptr;
    }
}

QString tLocalizer::GetText(leafrun::TextId textId) const {
    const auto id = static_cast<std::int32_t>(textId);
    // Checked before either list is touched, since the id may have been cast from any number and
    // is used as an index below.
    if (id < 0 || id >= leafrun::StringCount) {
        return QString();
    }
    if (g_substitute != nullptr) {
        // QStringList::value gives an empty string past the end, so a substitute list may be
        // shorter than the table.
        return g_substitute->value(id);
    }
    const leafrun::TableSource& entry = kEnglish[static_cast<std::size_t>(id)];
    // Ids without a text end here and are never sent to the translators.
    if (entry.text[0] == '\0') {
        return QString();
    }
    // The key goes along as Qt's disambiguation, so ids 40 and 70, both "Adjust" in English, can
    // have different translations. The context has to be the one the entries were extracted under,
    // or Qt finds nothing and returns the English.
    return QCoreApplication::translate(leafrun::kTextContext, entry.text, entry.key);
}

void tLocalizer::removeTranslators() {
    // Loops over pointers to the two members because a unique_ptr cannot be copied into the list.
    // Both are null afterwards, and SetLanguage takes a null m_texts to mean that no translation
    // is loaded.
    for (std::unique_ptr<QTranslator>* translator : {&m_texts, &m_qtTexts}) {
        if (*translator) {
            QCoreApplication::removeTranslator(translator->get());
            translator->reset();
        }
    }
}

// Loads everything for the new language before touching the old one, so a false return, for an
// unknown number or a missing text file, leaves the current language fully in place.
bool tLocalizer::SetLanguage(std::int32_t number) {
    const leafrun::Language* language = leafrun::languageByNumber(number);
    if (language == nullptr) {
        return false;
    }
    // Nothing to do when the language is already active. English needs no translator, but any
    // other number counts as active only while its texts are loaded.
    if (number == m_language && (number == 0 || m_texts)) {
        return true;
    }
    auto texts = std::make_unique<QTranslator>();
    std::unique_ptr<QTranslator> qtTexts;
    if (number != 0) {
        const QString code = QString::fromLatin1(language->code);
        // QTranslator adds ".qm" itself, so number 1 loads leafrun_de.qm, the same name that
        // installedLanguages() looks for.
        if (!texts->load(QStringLiteral("leafrun_") + code, leafrun::translationsDir())) {
            return false;
        }
        // Qt's own dialogs and menus; a missing file leaves them in English.
        qtTexts = std::make_unique<QTranslator>();
        // When the full name is not found, QTranslator cuts it at the last underscore and tries
        // again, so "qt_pt_BR" can be served by qt_pt.qm.
        if (!qtTexts->load(QStringLiteral("qt_") + code,
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            // Dropped so that only a translator with something in it is installed below.
            qtTexts.reset();
        }
    }
    // From here on nothing can fail. For English this is the whole switch, because lookups without
    // a translator return the source text.
    removeTranslators();
    // Set before the installs, because each of them sends a LanguageChange event and whatever runs
    // on it should find the new number.
    m_language = number;
    if (number != 0) {
        m_texts = std::move(texts);
        m_qtTexts = std::move(qtTexts);
        if (m_qtTexts) {
            QCoreApplication::installTranslator(m_qtTexts.get());
        }
        // Qt asks the translator installed last first, so the program's own texts win over Qt's
        // where both have an entry.
        QCoreApplication::installTranslator(m_texts.get());
    }
    return true;
}

namespace leafrun {

// Throws instead of returning an empty text, so that a lookup made too early in start-up is
// noticed at once.
tLocalizer& localizer() {
    if (g_localizer == nullptr) {
        throw std::logic_error("No localizer exists yet: a text was asked for before the "
                               "language dialog was created");
    }
    return *g_localizer;
}

// For callers that can do without a localizer, such as code that may run before it is created or
// after it is gone.
tLocalizer* localizerOrNull() {
    return g_localizer;
}

// Remembers the list that was active so that tables can be nested. The global points at this
// object's own member, so the object has to stay where it is while it is active. No LanguageChange
// is sent: texts already set in a window stay until they are asked for again.
ScopedStringTable::ScopedStringTable(QStringList texts)
    : m_texts(std::move(texts)), m_previous(g_substitute) {
    g_substitute = &m_texts;
}

// Puts back the list found at construction, which is right only when nested tables are destroyed
// in reverse order, as scoped objects are.
ScopedStringTable::~ScopedStringTable() {
    g_substitute = m_previous;
}

// Needs a living localizer even while a substitute list is set, because the list is consulted
// inside the member function.
QString GetText(TextId id) {
    return localizer().GetText(id);
}

// The pattern itself is translated, so a language can change the spacing as well as the word. Id
// 60 gives "Cancel:" in English. Id 84 already ends in a colon and would get two.
QString withColon(TextId id) {
    //: A label with its colon; French puts a no-break space before it.
    return QCoreApplication::translate("TextTable", "%1:", "label colon").arg(GetText(id));
}

// Returns the English text and its key as they stand in the table, ignoring both the language and
// a substitute list. An id out of range gives the same empty pair as an unused one.
TableSource tableSource(TextId textId) {
    const auto id = static_cast<std::int32_t>(textId);
    if (id < 0 || id >= StringCount) {
        return {"", ""};
    }
    return kEnglish[static_cast<std::size_t>(id)];
}

// The span looks at a constant array that lives as long as the program, so it may be kept. It
// lists languages whether or not their files are installed.
std::span<const Language> knownLanguages() {
    return kLanguages;
}

// Searches by the number field, not by position, so the array's order carries no meaning here. The
// pointer stays valid for the whole run; null means the number is unknown.
const Language* languageByNumber(std::int32_t number) {
    for (const Language& language : kLanguages) {
        if (language.number == number) {
            return &language;
        }
    }
    return nullptr;
}

// Without an override, a program in /opt/app/bin looks in /opt/app/bin/translations. The default
// needs the QCoreApplication object to exist, since Qt derives the program's folder from it.
QString translationsDir() {
    if (!g_translationsDir.isEmpty()) {
        return g_translationsDir;
    }
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"));
}

// An empty string brings back the default. Translators already loaded are not touched: the new
// folder counts from the next listing or the next change to another language.
void setTranslationsDir(const QString& dir) {
    g_translationsDir = dir;
}

QList<Language> installedLanguages() {
    QList<Language> found;
    const QDir dir(translationsDir());
    for (const Language& language : kLanguages) {
        // English is built in and needs no file, so the result is never empty. For the others only
        // the file's existence is tested; whether it can be loaded shows in SetLanguage.
        if (language.number == 0 ||
            QFileInfo::exists(dir.filePath(
                QStringLiteral("leafrun_%1.qm").arg(QString::fromLatin1(language.code))))) {
            found.append(language);
        }
    }
    return found;
}

// Takes the names in order of preference and stops at the first that fits an offered language,
// exactly or by its language part. With all languages offered, {"sv", "fr_CA"} passes over Swedish
// and gives 2. A "C" ends the search with English even if more names follow, and so does running
// out of names.
std::int32_t languageForLocaleNames(const QStringList& names, const QList<Language>& offered) {
    for (const QString& name : names) {
        // "pt_BR.UTF-8@euro" -> "pt_BR"; "C" and "POSIX" mean English.
        QString plain = name.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
        // Accepts the hyphenated spelling too: "pt-BR" becomes "pt_BR" and matches the code
        // exactly.
        plain.replace(QLatin1Char('-'), QLatin1Char('_'));
        if (plain.isEmpty()) {
            continue;
        }
        if (plain == QLatin1String("C") || plain == QLatin1String("POSIX")) {
            return 0;
        }
        const QString languagePart = plain.section(QLatin1Char('_'), 0, 0);
        // Keeps the first offered language that shares only the language part, while the loop goes
        // on looking for an exact match. "pt_PT" has none, but its "pt" equals the front of
        // "pt_BR", so it gives 5; "de_AT" gives 1 in the same way.
        const Language* sameLanguage = nullptr;
        for (const Language& language : offered) {
            const QString code = QString::fromLatin1(language.code);
            if (code.compare(plain, Qt::CaseInsensitive) == 0) {
                return language.number;
            }
            if (sameLanguage == nullptr &&
                code.section(QLatin1Char('_'), 0, 0).compare(languagePart, Qt::CaseInsensitive) ==
                    0) {
                sameLanguage = &language;
            }
        }
        // Used only after all offered languages were compared, so an exact match later in the list
        // still wins over this one.
        if (sameLanguage != nullptr) {
            return sameLanguage->number;
        }
    }
    return 0;
}

std::int32_t languageFromEnvironment(const QList<Language>& offered) {
    // The order gettext follows: the locale of messages decides, and when it
    // is not plain C its LANGUAGE list of preferences comes first.
    QString locale;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = qEnvironmentVariable(variable);
        // A variable that is set but empty counts as unset, and the next one is asked.
        if (!locale.isEmpty()) {
            break;
        }
    }
    QStringList names;
    const QString plain = locale.section(QLatin1Char('.'), 0, 0);
    if (!locale.isEmpty() && plain != QLatin1String("C") && plain != QLatin1String("POSIX")) {
        // With LANG=en_US.UTF-8 and LANGUAGE=fr:de the names become fr, de, en_US.UTF-8, and
        // French wins if it is installed. With LANG=C.UTF-8 the list is not read and English
        // follows.
        names = qEnvironmentVariable("LANGUAGE").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    }
    // The locale comes last, as the fallback after the preferences. When no variable is set this
    // adds an empty name, which the search skips, and the result is 0.
    names.append(locale);
    return languageForLocaleNames(names, offered);
}

// Copies the pattern in one pass and replaces placeholders of the form %number:letter, numbered
// from 0; "%%" gives a single '%'. "%0:d file(s) were saved. %1:d file(s) were ignored." with 3
// and 1 becomes "3 file(s) were saved. 1 file(s) were ignored." Inserted text is not scanned
// again, so a file name containing "%1:s" stays as it is. A malformed placeholder throws
// std::invalid_argument; surplus arguments are ignored.
QString FormatText(const QString& pattern, std::initializer_list<FormatArg> args) {
    QString out;
    out.reserve(pattern.size() + 32);
    const qsizetype n = pattern.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = pattern.at(i);
        if (c != u'%') {
            out.append(c);
            ++i;
            continue;
        }
        // Kept for the error messages, because i moves on through the placeholder before a fault
        // is found.
        const qsizetype start = i;
        ++i;
        if (i < n && pattern.at(i) == u'%') {
            out.append(u'%');
            ++i;
            continue;
        }
        // Argument number: one or more ASCII digits.
        qsizetype index = 0;
        const qsizetype digitsStart = i;
        while (i < n && pattern.at(i) >= u'0' && pattern.at(i) <= u'9') {
            index = index * 10 + (pattern.at(i).unicode() - u'0');
            // Tested after each digit, so index stays far below the limits of its type however
            // many digits follow. "%12:s" builds 1, then 12.
            if (index > 1000000) {
                badPattern(pattern, start, "argument number too large");
            }
            ++i;
        }
        // No digit was read: the pattern ended after the '%' or something else follows it. There
        // is no implied numbering.
        if (i == digitsStart) {
            badPattern(pattern, start, "missing argument number after '%'");
        }
        if (i >= n || pattern.at(i) != u':') {
            badPattern(pattern, start, "missing ':' after the argument number");
        }
        ++i;
        if (i >= n) {
            badPattern(pattern, start, "missing type letter");
        }
        const QChar type = pattern.at(i);
        ++i;
        // Argument numbers start at 0, so with two arguments %1 is the last valid one and %2
        // throws.
        if (index >= static_cast<qsizetype>(args.size())) {
            badPattern(pattern, start, "no argument for this placeholder");
        }
        const FormatArg& arg = *(args.begin() + index);
        if (type == u's' || type == u'S') {
            // 's' takes either kind of argument and writes a number in decimal, so a translation
            // may use it where the English has 'd'.
            out.append(arg.isText() ? arg.text() : QString::number(arg.number()));
        } else if (type == u'd' || type == u'D') {
            // The reverse is refused: a text is not parsed as a number, even if it consists of
            // digits.
            if (arg.isText()) {
                badPattern(pattern, start, "'d' placeholder given a text argument");
            }
            out.append(QString::number(arg.number()));
        } else {
            badPattern(pattern, start, "unknown type letter");
        }
    }
    return out;
}

} // namespace leafrun
