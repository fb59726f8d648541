#include "i18n/utLocalizer.h"

#include <array>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

// The built-in English table, indexed by id. Empty entries are ids that no
// screen or message uses.
// clang-format off
constexpr std::array<const char*, leafrun::StringCount> kEnglish = {
    /*   0 */ "Click \"next\" to continue.",
    /*   1 */ "",
    /*   2 */ "",
    /*   3 */ "",
    /*   4 */ "Check Leafrun website for available updates",
    /*   5 */ "Help",
    /*   6 */ "Select a specified language for the program interface",
    /*   7 */ "Next",
    /*   8 */ "",
    /*   9 */ "Document and Source definition",
    /*  10 */ "Start a new document or retrieve a previous session and select a scanning device.",
    /*  11 */ "Document",
    /*  12 */ "New document",
    /*  13 */ "Saved session...",
    /*  14 */ "Source",
    /*  15 */ "Exit",
    /*  16 */ "Page configuration",
    /*  17 */ "Scan your document pages or import from image files on disk.",
    /*  18 */ "Scan",
    /*  19 */ "Import...",
    /*  20 */ "Previous",
    /*  21 */ "Save session file",
    /*  22 */ "Loading...",
    /*  23 */ "Output file definition",
    /*  24 */ "Select the file format, paper size and compression level to create your output.",
    /*  25 */ "Output",
    /*  26 */ "File name",
    /*  27 */ "Format",
    /*  28 */ "Paper Size",
    /*  29 */ "Orientation",
    /*  30 */ "Portrait",
    /*  31 */ "Landscape",
    /*  32 */ "File Options",
    /*  33 */ "Create",
    /*  34 */ "Summary...",
    /*  35 */ "Compressed (recommended)",
    /*  36 */ "Create individual file for each page (auto count)",
    /*  37 */ "Set predefined page suffix for file name",
    /*  38 */ "Saving...",
    /*  39 */ "View",
    /*  40 */ "Adjust",
    /*  41 */ "Negative",
    /*  42 */ "Drag mode",
    /*  43 */ "Move...",
    /*  44 */ "To...",
    /*  45 */ "Delete",
    /*  46 */ "Zoom",
    /*  47 */ "Fit to Width",
    /*  48 */ "Fit to Height",
    /*  49 */ "Rotate left",
    /*  50 */ "Rotate right",
    /*  51 */ "Copy to clipboard",
    /*  52 */ "Crop to Selection",
    /*  53 */ "Paste from clipboard as new layer",
    /*  54 */ "Apply layer into image",
    /*  55 */ "delete layer from image",
    /*  56 */ "adjust image",
    /*  57 */ "",
    /*  58 */ "",
    /*  59 */ "OK",
    /*  60 */ "Cancel",
    /*  61 */ "Scan settings",
    /*  62 */ "Method",
    /*  63 */ "Manufacturer dialog",
    /*  64 */ "No dialog (application scan)",
    /*  65 */ "Color type",
    /*  66 */ "Resolution (DPI)",
    /*  67 */ "Line art (black &white)",
    /*  68 */ "Greyscale",
    /*  69 */ "Color",
    /*  70 */ "Adjust",
    /*  71 */ "Brightness",
    /*  72 */ "Contrast",
    /*  73 */ "B/W Post processing",
    /*  74 */ "Inverse",
    /*  75 */ "Options",
    /*  76 */ "PDF Properties",
    /*  77 */ "Title",
    /*  78 */ "Subject",
    /*  79 */ "Keywords",
    /*  80 */ "Author",
    /*  81 */ "Upgrade found",
    /*  82 */ "Open download page in web browser",
    /*  83 */ "Set Options",
    /*  84 */ "Available languages:",
    /*  85 */ "The file %0:s was successfully saved.",
    /*  86 */ "Clear all and create another document ?",
    /*  87 */ "Scan another page ?",
    /*  88 */ "Page %0:s will be deleted. Continue ?",
    /*  89 */ "The file \"%0:s\" already exists. Do you wish to overwrite it ?",
    /*  90 */ "This will close this application. Do you wish to continue?",
    /*  91 */ "No update is currently available.",
    /*  92 */ "You loaded a saved session. Do you want to update \"%0:s\" now ?",
    /*  93 */ "The selected area has been copied to the clipboard.",
    /*  94 */ "The selected area will become the current page. Changes cannot be reversed. Do you wish to proceed?",
    /*  95 */ "Changes were made to this page. Apply changes?",
    /*  96 */ "",
    /*  97 */ "",
    /*  98 */ "",
    /*  99 */ "",
    /* 100 */ "%0:s (build %1:s) is available for download.",
    /* 101 */ "Page",
    /* 102 */ "Yes",
    /* 103 */ "No",
    /* 104 */ "",
    /* 105 */ "",
    /* 106 */ "",
    /* 107 */ "Twain Acquisition",
    /* 108 */ "Enable explicit driver session opening",
    /* 109 */ "Enable progress indicator",
    /* 110 */ "Compatibility mode",
    /* 111 */ "Storage",
    /* 112 */ "Keep all images in memory (use Memory Mode)",
    /* 113 */ "Automatically check for update on opening",
    /* 114 */ "Negociate parameters with device",
    /* 115 */ "%0:d file(s) were saved. %1:d file(s) were ignored.",
    /* 116 */ "Create && close",
    /* 117 */ "%0:s is not a valid file name.",
};
// clang-format on

tLocalizer* g_localizer = nullptr;
const QStringList* g_substitute = nullptr;

[[noreturn]] void badPattern(const QString& pattern, qsizetype at, const char* why) {
    throw std::invalid_argument("FormatText: " + std::string(why) + " at position " +
                                std::to_string(at) + " in \"" + pattern.toStdString() + "\"");
}

} // namespace

tLocalizer::tLocalizer() {
    if (g_localizer != nullptr) {
        throw std::logic_error("tLocalizer: a localizer already exists");
    }
    g_localizer = this;
}

tLocalizer::~tLocalizer() {
    if (g_localizer == this) {
        g_localizer = nullptr;
    }
}

QString tLocalizer::GetText(leafrun::TextId textId) const {
    const auto id = static_cast<std::int32_t>(textId);
    if (id < 0 || id >= leafrun::StringCount) {
        return QString();
    }
    if (g_substitute != nullptr) {
        return g_substitute->value(id);
    }
    return QString::fromLatin1(kEnglish[static_cast<std::size_t>(id)]);
}

namespace leafrun {

tLocalizer& localizer() {
    if (g_localizer == nullptr) {
        throw std::logic_error("No localizer exists yet: a text was asked for before the "
                               "language dialog was created");
    }
    return *g_localizer;
}

tLocalizer* localizerOrNull() {
    return g_localizer;
}

ScopedStringTable::ScopedStringTable(QStringList texts)
    : m_texts(std::move(texts)), m_previous(g_substitute) {
    g_substitute = &m_texts;
}

ScopedStringTable::~ScopedStringTable() {
    g_substitute = m_previous;
}

QString GetText(TextId id) {
    return localizer().GetText(id);
}

QString withColon(TextId id) {
    return GetText(id) + QLatin1Char(':');
}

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
            if (index > 1000000) {
                badPattern(pattern, start, "argument number too large");
            }
            ++i;
        }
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
        if (index >= static_cast<qsizetype>(args.size())) {
            badPattern(pattern, start, "no argument for this placeholder");
        }
        const FormatArg& arg = *(args.begin() + index);
        if (type == u's' || type == u'S') {
            out.append(arg.isText() ? arg.text() : QString::number(arg.number()));
        } else if (type == u'd' || type == u'D') {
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
