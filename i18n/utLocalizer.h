#pragma once

// The numbered string table and the one localizer that hands it out.
//
// Every text the program sets at run time is fetched by number with
// GetText(id); ids run from 0 to 117. Texts are returned raw:
//  - placeholders stay unexpanded; fill them with leafrun::FormatText;
//  - "&" marks an accelerator and "&&" shows one "&". Qt's buttons, labels,
//    check boxes and actions use the same convention, so a text goes into
//    setText() unchanged ("Create && close" shows as Create & close).
//
// Lifetime: the language dialog's form creates the one tLocalizer when it is
// created and destroys it when it is destroyed; while it exists every window
// reaches it through leafrun::localizer(). The document engine may be handed
// a pointer to it and keep it; it must not outlive the language dialog.

#include <QString>
#include <QStringList>

#include <concepts>
#include <cstdint>
#include <initializer_list>

class tLocalizer {
public:
    // Registers this object as the process-wide localizer, with language 0
    // (English). Throws std::logic_error if a localizer already exists.
    tLocalizer();
    // Unregisters it.
    ~tLocalizer();

    tLocalizer(const tLocalizer&) = delete;
    tLocalizer& operator=(const tLocalizer&) = delete;

    // The table entry for `id` (0 to 117). Ids without text give the empty
    // text; so does any id outside 0 to 117 (no caller passes one).
    QString GetText(std::int32_t id) const;

    // Current language number: 0 (English), for the life of the process.
    std::int32_t Language() const { return m_language; }

private:
    std::int32_t m_language = 0;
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
QString GetText(std::int32_t id);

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
// Example: FormatText(GetText(100), {version, build})
QString FormatText(const QString& pattern, std::initializer_list<FormatArg> args);

} // namespace leafrun
