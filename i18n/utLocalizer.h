#pragma once

// The numbered string table and the one localizer that hands it out.
//
// Every text the program sets at run time is fetched by its table number,
// named by leafrun::TextId: GetText(TextId::ScanAnotherPage). Texts are
// returned raw:
//  - placeholders stay unexpanded; fill them with leafrun::FormatText;
//  - "&" marks an accelerator and "&&" shows one "&". Qt's buttons, labels,
//    check boxes and actions use the same convention, so a text goes into
//    setText() unchanged ("Create && close" shows as Create & close).
//
// Lifetime: the language dialog's form creates the one tLocalizer when it is
// created and destroys it when it is destroyed; while it exists every window
// reaches it through leafrun::localizer(). The document engine may be handed
// a pointer to it and keep it; it must not outlive the language dialog.

#include <QList>
#include <QString>
#include <QStringList>

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>

class QTranslator;

namespace leafrun {

// The string table's entries by name; each value is the entry's number. Ids
// 2, 3, 8, 57, 58, 96 to 99 and 104 to 106 carry no text and have no name.
enum class TextId : std::int32_t {
    ClickNextToContinue = 0,
    Rights = 1, // the welcome page's rights line, empty
    CheckForUpdates = 4,
    Help = 5,
    SelectLanguage = 6,
    Next = 7,
    DocumentAndSourceDefinition = 9,
    DocumentAndSourceExplanation = 10,
    Document = 11,
    NewDocument = 12,
    SavedSession = 13,
    Source = 14,
    Exit = 15,
    PageConfiguration = 16,
    PageConfigurationExplanation = 17,
    Scan = 18,
    Import = 19,
    Previous = 20,
    SaveSessionFile = 21,
    Loading = 22,
    OutputFileDefinition = 23,
    OutputFileExplanation = 24,
    Output = 25,
    FileName = 26,
    Format = 27,
    PaperSize = 28,
    Orientation = 29,
    Portrait = 30,
    Landscape = 31,
    FileOptions = 32,
    Create = 33,
    Summary = 34,
    Compressed = 35,
    IndividualFilePerPage = 36,
    SetPageSuffix = 37,
    Saving = 38,
    View = 39,
    Adjust = 40, // the thumbnail menu's
    Negative = 41,
    DragMode = 42,
    Move = 43,
    MoveTo = 44,
    Delete = 45,
    Zoom = 46,
    FitToWidth = 47,
    FitToHeight = 48,
    RotateLeft = 49,
    RotateRight = 50,
    CopyToClipboard = 51,
    CropToSelection = 52,
    PasteAsLayer = 53,
    ApplyLayer = 54,
    DeleteLayer = 55,
    AdjustImage = 56,
    Ok = 59,
    Cancel = 60,
    ScanSettings = 61,
    Method = 62,
    ManufacturerDialog = 63,
    NoDialog = 64,
    ColorType = 65,
    Resolution = 66,
    LineArt = 67,
    Greyscale = 68,
    Color = 69,
    ScanAdjust = 70, // the scan settings' "Adjust" group
    Brightness = 71,
    Contrast = 72,
    BwPostProcessing = 73,
    Inverse = 74,
    Options = 75,
    PdfProperties = 76,
    Title = 77,
    Subject = 78,
    Keywords = 79,
    Author = 80,
    UpgradeFound = 81,
    OpenDownloadPage = 82,
    SetOptions = 83,
    AvailableLanguages = 84,
    FileSaved = 85,
    ClearAllAndCreateAnother = 86,
    ScanAnotherPage = 87,
    PageWillBeDeleted = 88,
    FileExistsOverwrite = 89,
    CloseApplication = 90,
    NoUpdateAvailable = 91,
    UpdateSavedSession = 92,
    AreaCopied = 93,
    SelectionBecomesPage = 94,
    ApplyChanges = 95,
    UpdateAvailable = 100,
    Page = 101,
    Yes = 102,
    No = 103,
    TwainAcquisition = 107,
    EnableExplicitSessionOpening = 108,
    EnableProgressIndicator = 109,
    CompatibilityMode = 110,
    Storage = 111,
    KeepImagesInMemory = 112,
    AutoCheckForUpdate = 113,
    NegotiateWithDevice = 114,
    FilesSavedAndIgnored = 115,
    CreateAndClose = 116,
    InvalidFileName = 117,
};

} // namespace leafrun

// The texts of the table are English as built in; a language other than
// English comes from Qt's translation files (translationsDir()/
// leafrun_<code>.qm, made from i18n/translations/*.ts), together with Qt's
// own texts for its dialogs (qt_<code>.qm from Qt's translations folder).
class tLocalizer {
public:
    // Registers this object as the process-wide localizer, with language 0
    // (English). Throws std::logic_error if a localizer already exists.
    tLocalizer();
    // Unregisters it.
    ~tLocalizer();

    tLocalizer(const tLocalizer&) = delete;
    tLocalizer& operator=(const tLocalizer&) = delete;

    // The table entry for `id`. Ids without text give the empty text; so
    // does a value outside 0 to 117 (no caller passes one). A number worked
    // out at run time, as in a loop over the table, is passed as TextId{n}.
    QString GetText(leafrun::TextId id) const;

    // Current language number (leafrun::knownLanguages()); 0 is English.
    std::int32_t Language() const { return m_language; }

    // Switches every text to the language `number`: installs its translation
    // files in the application (Qt then sends every widget a LanguageChange
    // event, on which windows set their texts again) and removes those of the
    // previous language; 0 returns to the built-in English. Returns false, and
    // changes nothing, for an unknown number or when the program's
    // translation file cannot be loaded. A missing file of Qt's own texts
    // leaves only Qt's dialogs in English.
    bool SetLanguage(std::int32_t number);

private:
    void removeTranslators();

    std::int32_t m_language = 0;
    std::unique_ptr<QTranslator> m_texts;
    std::unique_ptr<QTranslator> m_qtTexts;
};

namespace leafrun {

// Number of entries in the string table (ids 0 to 117).
inline constexpr std::int32_t StringCount = 118;

// The process-wide localizer. Throws std::logic_error when none exists (a
// text asked for before the language dialog's form was created: a bug).
tLocalizer& localizer();
// The process-wide localizer, or nullptr when none exists.
tLocalizer* localizerOrNull();

// Puts a substitute table (entry N at index N) in place of the built-in one
// while it lives, so a test can tell which window text comes from which
// entry. Ids the list does not reach read as empty.
class ScopedStringTable {
public:
    explicit ScopedStringTable(QStringList texts);
    ~ScopedStringTable();
    ScopedStringTable(const ScopedStringTable&) = delete;
    ScopedStringTable& operator=(const ScopedStringTable&) = delete;

private:
    QStringList m_texts;
    const QStringList* m_previous;
};

// Shorthand for localizer().GetText(id).
QString GetText(TextId id);
// GetText(id) with a colon appended, as a label or group title shows it (in
// the current language's way: French puts a no-break space before it).
QString withColon(TextId id);

// Where the translations of the table are filed: under the context
// kTextContext, by the entry's English text and its key (the id and its name,
// "40 Adjust"). Both are empty for an id without text or outside the table.
inline constexpr char kTextContext[] = "TextTable";
struct TableSource {
    const char* text;
    const char* key;
};
TableSource tableSource(TextId id);

// A language the interface can be shown in.
struct Language {
    std::int32_t number; // stored as the language setting
    const char* code;    // "de", "pt_BR": the translation file's suffix
    const char* name;    // in its own language, UTF-8: "Deutsch"
};

// Every language with texts, English (number 0) first.
std::span<const Language> knownLanguages();
// The language with this number, or nullptr.
const Language* languageByNumber(std::int32_t number);

// Where the program's translation files are: the folder "translations"
// beside the program (so in the build tree and after installation), unless
// setTranslationsDir() named another one (an empty name restores it).
QString translationsDir();
void setTranslationsDir(const QString& dir);

// English and every known language whose translation file is installed, in
// the order of knownLanguages().
QList<Language> installedLanguages();

// The first of `offered` that a list of locale names asks for ("de_DE.UTF-8",
// "pt_BR", "fr"): a name's language and territory, else its language alone;
// "C" and "POSIX" mean English. 0 (English) when none matches.
std::int32_t languageForLocaleNames(const QStringList& names, const QList<Language>& offered);
// The language the environment asks for: LC_ALL, LC_MESSAGES or LANG (the
// first that is set), preceded by LANGUAGE's list unless that locale is C.
std::int32_t languageFromEnvironment(const QList<Language>& offered);

// One argument of FormatText: a text or an integer.
class FormatArg {
public:
    FormatArg(const QString& text) : m_isText(true), m_text(text) {}
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) FormatArg(T number)
        : m_isText(false), m_number(static_cast<long long>(number)) {}

    bool isText() const { return m_isText; }
    const QString& text() const { return m_text; }
    long long number() const { return m_number; }

private:
    bool m_isText;
    QString m_text;
    long long m_number = 0;
};

// Fills the positional placeholders of a table text:
//   "%N:s"  argument N (counted from 0) as text (an integer as decimal);
//   "%N:d"  argument N, which must be an integer, as a decimal number;
//   "%%"    one percent sign.
// The type letter may also be upper case.
// An argument may be used any number of times, in any order; inserted
// arguments are not scanned again, so a "%" inside one stays as it is.
// Anything else after a "%" (a missing index, colon or type letter, another
// type letter, an index with no argument, a text under "d", a trailing "%")
// is a caller error and throws std::invalid_argument.
//
// Example: FormatText(GetText(TextId::UpdateAvailable), {version, build})
QString FormatText(const QString& pattern, std::initializer_list<FormatArg> args);

} // namespace leafrun
