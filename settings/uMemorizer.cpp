/*
 * Keeps the user's settings as typed registry values addressed by a small numeric id. A constant
 * table gives each id a section, a value name and a kind; a typed read or write first looks its id
 * up there and goes on only if the kind fits. Reads decode what is stored and note in
 * m_lastReadMissed whether it was usable, so callers must look at that flag before the next read
 * overwrites it. A separate process-wide pointer lets other code reach one registered store
 * without owning it.
 */
#include "settings/uMemorizer.h"

#include <QtEndian>

#include <array>
#include <cstring>

namespace leafrun {

namespace {

using K = SettingKind;

// clang-format off
constexpr std::array<SettingDefinition, settingid::Count> kSettings = {{
    { 0, "Scan",   "ScanType",      K::Integer},
    { 1, "Scan",   "ColorType",     K::Integer},
    { 2, "Scan",   "ScanSize",      K::Integer},
    { 3, "Scan",   "DPI",           K::Float},
    { 4, "Scan",   "Brightness",    K::Integer},
    { 5, "Scan",   "Contrast",      K::Integer},
    { 6, "Scan",   "Source",        K::Integer},
    { 7, "Scan",   "Inverse",       K::Boolean},
    { 8, "Output", "Format",        K::Integer},
    { 9, "Output", "PaperSize",     K::Integer},
    {10, "Output", "Orientation",   K::Integer},
    {11, "Output", "Compressed",    K::Boolean},
    {12, "Output", "Individual",    K::Boolean},
    {13, "Output", "Suffix",        K::String},
    {14, "Output", "Filename",      K::String},
    {15, "App",    "Language",      K::Integer},
    {16, "Option", "DisableOpen",   K::Boolean},
    {17, "Option", "Progress",      K::Boolean},
    {18, "Option", "Compatibility", K::Boolean},
    {19, "Option", "MemoryMode",    K::Boolean},
    {20, "Option", "Probe",         K::Boolean},
    {21, "App",    "WindowWidth",   K::Integer},
    {22, "App",    "WindowHeight",  K::Integer},
    {23, "App",    "ImportFolder",  K::String},
    {24, "App",    "SessionFolder", K::String},
    {25, "App",    "RecentSession1", K::String},
    {26, "App",    "RecentSession2", K::String},
    {27, "App",    "RecentSession3", K::String},
    {28, "App",    "RecentSession4", K::String},
    {29, "App",    "RecentSession5", K::String},
    {30, "App",    "RecentSession6", K::String},
    {31, "App",    "RecentSession7", K::String},
    {32, "App",    "RecentSession8", K::String},
    {33, "Output", "PdfFileSize",   K::Integer},
    {34, "Output", "PdfArchival",   K::Boolean},
    {35, "Output", "Ocr",           K::Boolean},
    {36, "Output", "OcrLanguages",  K::String},
    {37, "Scan",   "DeskewArriving", K::Boolean},
    {38, "Scan",   "RemoveBordersArriving", K::Boolean},
    {39, "Scan",   "FixOrientationArriving", K::Boolean},
}};
// clang-format on

tMemorizer* g_shared = nullptr;

// The gate in front of every typed read and write. An id past the table and an id of another kind
// both give nullptr, so callers need a single test: id 3 is a Float, and asking for it as an
// Integer yields nullptr.
const SettingDefinition* settingOfKind(std::uint8_t id, SettingKind kind) {
    const SettingDefinition* def = findSetting(id);
    return def != nullptr && def->kind == kind ? def : nullptr;
}

// The base path has no trailing backslash, so one is added here. Id 3 resolves to the base path
// followed by \Scan, and readSetting and writeSetting then use DPI as the value name inside that
// key.
QString sectionPath(const SettingDefinition& def) {
    return tMemorizer::BasePath() + u'\\' + QLatin1String(def.section);
}

RegistryReadResult readSetting(const RegistryStore& registry, const SettingDefinition& def) {
    return registry.readValue(RegistryRoot::CurrentUser, sectionPath(def),
                              QLatin1String(def.valueName));
}

void writeSetting(RegistryStore& registry, const SettingDefinition& def,
                  const RegistryValue& value) {
    registry.writeValue(RegistryRoot::CurrentUser, sectionPath(def), QLatin1String(def.valueName),
                        value);
}

// The DWORD of a read, or no value when the read found no DWORD.
std::optional<std::uint32_t> dwordOf(const RegistryReadResult& r) {
    // The order matters: value is optional, so its kind may be looked at only after it is known to
    // be present.
    if (r.keyFound && r.value && r.value->kind == RegistryValueKind::Dword) {
        return r.value->dword;
    }
    return std::nullopt;
}

} // namespace

// The id serves directly as the array index and the id column is not consulted, so the rows must
// stay in the order of the settingid constants. The bounds test has to come first: with 40 rows,
// id 39 is the last that may index, and id 40 gives nullptr. The result points into the static
// table and stays valid for the whole run.
const SettingDefinition* findSetting(std::uint8_t id) {
    // Ids without a name are not assigned.
    return id < kSettings.size() && kSettings[id].valueName != nullptr ? &kSettings[id] : nullptr;
}

tMemorizer* sharedMemorizer() {
    return g_shared;
}

// Only the pointer is replaced; the store registered before is not deleted, and no lock is taken.
void setSharedMemorizer(tMemorizer* store) {
    g_shared = store;
}

} // namespace leafrun

using namespace leafrun;

tMemorizer::tMemorizer() = default;

tMemorizer::tMemorizer(const QString& registryFilePath) : m_registry(registryFilePath) {}

tMemorizer::~tMemorizer() = default;

const QString& tMemorizer::BasePath() {
    static const QString path = QStringLiteral("\\Software\\Quillane\\Leafrun\\1.8");
    return path;
}

void tMemorizer::WriteIntegerSetting(std::uint8_t id, std::int32_t value) {
    if (const SettingDefinition* def = settingOfKind(id, SettingKind::Integer)) {
        // The cast keeps the bit pattern, so negative numbers survive the round trip: -1 is stored
        // as 4294967295, and ReadIntegerSetting casts it back to -1.
        writeSetting(m_registry, *def, RegistryValue::fromDword(static_cast<std::uint32_t>(value)));
    }
}

std::int32_t tMemorizer::ReadIntegerSetting(std::uint8_t id) {
    // A miss is assumed until a usable value is in hand, so each early way out leaves the flag
    // right without setting it.
    m_lastReadMissed = true;
    if (const SettingDefinition* def = settingOfKind(id, SettingKind::Integer)) {
        if (const auto dword = dwordOf(readSetting(m_registry, *def))) {
            m_lastReadMissed = false;
            return static_cast<std::int32_t>(*dword);
        }
    }
    // A stored -1 returns the same number, so only the flag tells it from a miss.
    return -1;
}

void tMemorizer::WriteBoolSetting(std::uint8_t id, bool value) {
    if (const SettingDefinition* def = settingOfKind(id, SettingKind::Boolean)) {
        writeSetting(m_registry, *def, RegistryValue::fromDword(value ? 1u : 0u));
    }
}

bool tMemorizer::ReadBoolSetting(std::uint8_t id) {
    m_lastReadMissed = true;
    if (const SettingDefinition* def = settingOfKind(id, SettingKind::Boolean)) {
        if (const auto dword = dwordOf(readSetting(m_registry, *def))) {
            m_lastReadMissed = false;
            return *dword != 0;
        }
    }
    return false;
}

void tMemorizer::WriteStringSetting(std::uint8_t id, const QString& text) {
    if (const SettingDefinition* def = settingOfKind(id, SettingKind::String)) {
        writeSetting(m_registry, *def, RegistryValue::fromSz(text));
    }
}

QString tMemorizer::ReadStringSetting(std::uint8_t id) {
    m_lastReadMissed = true;
    const SettingDefinition* def = settingOfKind(id, SettingKind::String);
    if (def == nullptr) {
        return QString();
    }
    // The result is kept whole, because a missing key and a missing value inside an existing key
    // are answered differently below.
    const RegistryReadResult r = readSetting(m_registry, *def);
    if (!r.keyFound) {
        return QString();
    }
    if (!r.value) {
        m_lastReadMissed = false; // an absent text is the empty text
        return QString();
    }
    if (r.value->kind != RegistryValueKind::Sz && r.value->kind != RegistryValueKind::ExpandSz) {
        return QString();
    }
    m_lastReadMissed = false;
    return r.value->text;
}

void tMemorizer::WriteFloatSetting(std::uint8_t id, double value) {
    if (const SettingDefinition* def = settingOfKind(id, SettingKind::Float)) {
        // The buffer needs its full 8 bytes beforehand, since qToLittleEndian writes into it and
        // does not grow it. For 300.0 the bytes are 00 00 00 00 00 C0 72 40, whatever the byte
        // order of the machine.
        QByteArray bytes(8, '\0');
        qToLittleEndian(value, bytes.data());
        writeSetting(m_registry, *def, RegistryValue::fromBinary(bytes));
    }
}

double tMemorizer::ReadFloatSetting(std::uint8_t id) {
    m_lastReadMissed = true;
    if (const SettingDefinition* def = settingOfKind(id, SettingKind::Float)) {
        const RegistryReadResult r = readSetting(m_registry, *def);
        // The exact size test also keeps the conversion below from reading past the end of a
        // shorter value.
        if (r.keyFound && r.value && r.value->kind == RegistryValueKind::Binary &&
            r.value->binary.size() == 8) {
            m_lastReadMissed = false;
            return qFromLittleEndian<double>(r.value->binary.constData());
        }
    }
    return 0.0;
}
