#pragma once

// Parsers for the objects of a compiled HTML help file (CHM) that the help
// window needs. Pure functions over bytes read from the file; every one
// accepts any input (the file comes from outside) and returns what it could
// make of it.

#include <QByteArray>
#include <QMap>
#include <QString>

#include <cstdint>
#include <vector>

namespace leafrun {

// Each object read from a help file is capped at this size.
inline constexpr std::int64_t kMaxChmObjectBytes = 16 * 1024 * 1024;

// From /#SYSTEM: records of (code, length, data); code 0 is the contents
// file, 1 the index file, 2 the default topic, 3 the title.
struct ChmSystemInfo {
    QString contentsFile;
    QString indexFile;
    QString defaultTopic;
    QString title;
};
ChmSystemInfo parseChmSystem(const QByteArray& system);

// One entry of a sitemap (.hhc contents or .hhk index): its name, the topic
// it opens ("Local", may be empty) and the entries nested under it.
struct SitemapEntry {
    QString name;
    QString local;
    std::vector<SitemapEntry> children;
};
// Reads the <OBJECT type="text/sitemap"> entries and their <UL> nesting.
std::vector<SitemapEntry> parseSitemap(const QByteArray& html);

// Context numbers and their topics from /#IVB (a byte count, then pairs of
// 32-bit little-endian context number and offset into /#STRINGS) and
// /#STRINGS (NUL-terminated texts).
QMap<std::uint32_t, QString> parseContextMap(const QByteArray& ivb, const QByteArray& strings);

} // namespace leafrun
