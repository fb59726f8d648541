#pragma once

// The settings store: the user's remembered choices, one registry value per
// setting id, under HKEY_CURRENT_USER\Software\Quillane\Leafrun\1.8\<section>.
//
// Every read and write goes to the registry stand-in, which reads its file
// once per run and shares what it read among all stores on that file, so any
// number of stores in one process always agree and see each other's writes.
//
// Reads never fail and never create anything. A read that finds no usable
// value "misses": it returns the kind's miss value (-1, false, empty text,
// 0.0) and sets LastReadMissed(); callers test LastReadMissed() right after
// each read and keep their own value on a miss. There are no defaults here.
//
// Writes create the section key as needed and replace an earlier value of the
// same name whatever its kind. A failed write throws SettingsWriteError whose
// message names the value (name and section) and the settings file. Nothing in
// the settings store catches it: the application's general error guard around
// the handler does, shows it, and the rest of that user action does not run.
//
// An id of another kind than the operation's (or an id past the table) makes a
// write do nothing and a read miss.

#include "platform/registry/RegistryStore.h"

#include <QString>

#include <cstdint>

namespace leafrun {

using SettingsWriteError = RegistryError;

enum class SettingKind { Integer, Boolean, String, Float };

struct SettingDefinition {
    std::uint8_t id;
    const char* section;   // "Scan", "Output", "App" or "Option"
    const char* valueName; // e.g. "ScanType"
    SettingKind kind;
};

// The definition of setting `id`, or nullptr for an id past the table.
const SettingDefinition* findSetting(std::uint8_t id);

// Setting ids by value name.
namespace settingid {
inline constexpr std::uint8_t ScanType = 0;
inline constexpr std::uint8_t ColorType = 1;
inline constexpr std::uint8_t ScanSize = 2;
inline constexpr std::uint8_t DPI = 3;
inline constexpr std::uint8_t Brightness = 4;
inline constexpr std::uint8_t Contrast = 5;
inline constexpr std::uint8_t Source = 6;
inline constexpr std::uint8_t Inverse = 7;
inline constexpr std::uint8_t Format = 8;
inline constexpr std::uint8_t PaperSize = 9;
inline constexpr std::uint8_t Orientation = 10;
inline constexpr std::uint8_t Compressed = 11;
inline constexpr std::uint8_t Individual = 12;
inline constexpr std::uint8_t Suffix = 13;
inline constexpr std::uint8_t Filename = 14;
inline constexpr std::uint8_t Language = 15;
inline constexpr std::uint8_t DisableOpen = 16;
inline constexpr std::uint8_t Progress = 17;
inline constexpr std::uint8_t Compatibility = 18;
inline constexpr std::uint8_t MemoryMode = 19;
inline constexpr std::uint8_t Probe = 20;
inline constexpr std::uint8_t WindowWidth = 21;
inline constexpr std::uint8_t WindowHeight = 22;
// The folders the import and session dialogs open in, and the sessions last
// saved or loaded, the newest first.
inline constexpr std::uint8_t ImportFolder = 23;
inline constexpr std::uint8_t SessionFolder = 24;
inline constexpr std::uint8_t RecentSession1 = 25;
inline constexpr std::uint8_t RecentSessionCount = 8;
// The PDF options dialog's file size (0 standard, 1 smaller) and archival box.
inline constexpr std::uint8_t PdfFileSize = RecentSession1 + RecentSessionCount;
inline constexpr std::uint8_t PdfArchival = PdfFileSize + 1;
// Searchable PDFs: the box on the output page and the languages ("eng+deu").
inline constexpr std::uint8_t OcrEnabled = PdfArchival + 1;
inline constexpr std::uint8_t OcrLanguages = OcrEnabled + 1;
// Straightening applied to pages as they are scanned or imported.
inline constexpr std::uint8_t DeskewArriving = OcrLanguages + 1;
inline constexpr std::uint8_t RemoveBordersArriving = DeskewArriving + 1;
inline constexpr std::uint8_t FixOrientationArriving = RemoveBordersArriving + 1;
inline constexpr std::uint8_t Count = FixOrientationArriving + 1;
} // namespace settingid

} // namespace leafrun

class tMemorizer {
public:
    // The registry stand-in at its default file (resolved from the
    // environment now). Creating a store touches nothing on disk.
    tMemorizer();
    // The registry stand-in at `registryFilePath` (tests, tools).
    explicit tMemorizer(const QString& registryFilePath);
    ~tMemorizer();

    tMemorizer(const tMemorizer&) = delete;
    tMemorizer& operator=(const tMemorizer&) = delete;

    // "\Software\Quillane\Leafrun\1.8"
    static const QString& BasePath();

    // Ids 0, 1, 2, 4, 5, 6, 8, 9, 10, 15, 21, 22, 23. Stored as a DWORD.
    void WriteIntegerSetting(std::uint8_t id, std::int32_t value);
    // Accepts a DWORD only; -1 on a miss.
    std::int32_t ReadIntegerSetting(std::uint8_t id);

    // Ids 7, 11, 12, 16 to 20, 34, 35. Stored as DWORD 1 or 0.
    void WriteBoolSetting(std::uint8_t id, bool value);
    // Accepts a DWORD only, any non-zero value is true; false on a miss.
    bool ReadBoolSetting(std::uint8_t id);

    // Ids 13, 14, 23 to 32 and 36. Stored as SZ.
    void WriteStringSetting(std::uint8_t id, const QString& text);
    // Accepts SZ or EXPAND_SZ, returned as stored. An absent value in an
    // existing section, or an empty one, gives the empty text WITHOUT a miss;
    // a missing section or a value of another kind is a miss (empty text).
    QString ReadStringSetting(std::uint8_t id);

    // Id 3. Stored as BINARY of 8 bytes: IEEE 754 double, little-endian.
    void WriteFloatSetting(std::uint8_t id, double value);
    // Accepts BINARY of exactly 8 bytes; on a miss the result is 0.0 and
    // means nothing.
    double ReadFloatSetting(std::uint8_t id);

    // Whether the last read missed. Set by every read; writes leave it alone.
    bool LastReadMissed() const { return m_lastReadMissed; }

    const leafrun::RegistryStore& registry() const { return m_registry; }

private:
    leafrun::RegistryStore m_registry;
    bool m_lastReadMissed = false;
};

namespace leafrun {

// The shared store that the main window creates and owns. The main window
// registers it right after creating it and unregisters it (nullptr) before
// destroying it; the dialogs reach it here. Not owning; null when none is
// registered.
tMemorizer* sharedMemorizer();
void setSharedMemorizer(tMemorizer* store);

} // namespace leafrun
