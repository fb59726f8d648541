/*
 * Turns the raw bytes of three kinds of help file object into plain structures: the settings
 * records, the HTML lists behind contents and index, and the map from context numbers to topics.
 * The two binary readers fetch little-endian numbers through le16() and le32() and test the bounds
 * first, since those helpers do not. The list reader goes through the tags in one pass with a
 * stack of open lists. Damaged input yields what could still be gathered rather than an error.
 */
#include "platform/htmlhelp/ChmParsers.h"

#include <QRegularExpression>

#include <algorithm>

namespace leafrun {

namespace {

// Requires at + 1 < b.size(). The casts keep a byte such as 0xFF from turning into -1 where char
// is signed; the bytes 34 12 give 0x1234.
std::uint32_t le16(const QByteArray& b, qsizetype at) {
    return static_cast<std::uint8_t>(b[at]) | (static_cast<std::uint8_t>(b[at + 1]) << 8);
}

std::uint32_t le32(const QByteArray& b, qsizetype at) {
    return le16(b, at) | (le16(b, at + 2) << 16);
}

// A text up to its NUL (or the end). Help files name their texts in the
// build machine's code page; UTF-8 and Latin-1 cover ours and most others.
QString cText(const QByteArray& bytes) {
    const qsizetype nul = bytes.indexOf('\0');
    const QByteArray text = nul >= 0 ? bytes.left(nul) : bytes;
    QString decoded = QString::fromUtf8(text);
    // A lone byte E9 is broken UTF-8 and decodes to the replacement character, so the whole text
    // is read again as Latin-1, where that byte is an accented e.
    if (decoded.contains(QChar::ReplacementCharacter))
        decoded = QString::fromLatin1(text);
    return decoded;
}

QString entityDecoded(QString text) {
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    // The ampersand goes last: decoded first, "&amp;lt;" would become "&lt;" and then a less-than
    // sign.
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

// The value of attribute `name` inside a tag's text, or a null string.
QString attribute(const QString& tag, const QString& name) {
    static const QRegularExpression pattern(
        QStringLiteral(R"re((\w+)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re"));
    QRegularExpressionMatchIterator it = pattern.globalMatch(tag);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(1).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        for (int group = 2; group <= 4; ++group) {
            // A start of -1 means the group took no part in the match, so an empty quoted value
            // still counts as found.
            if (m.capturedStart(group) >= 0)
                return entityDecoded(m.captured(group));
        }
    }
    return QString();
}

// Nesting deeper than this is a damaged file; deeper lists join the last
// level so that parsing stays linear and the tree shallow.
constexpr int kMaxDepth = 64;

} // namespace

ChmSystemInfo parseChmSystem(const QByteArray& system) {
    ChmSystemInfo info;
    qsizetype at = 4; // version
    // Each pass moves on by at least 4 bytes, so the loop ends. A record at offset 4 with length 5
    // has its data in bytes 8 to 12, and the next one starts at 13.
    while (at + 4 <= system.size()) {
        const std::uint32_t code = le16(system, at);
        const std::uint32_t length = le16(system, at + 2);
        at += 4;
        // A record that claims more bytes than remain ends the scan; fields already read stay.
        if (at + static_cast<qsizetype>(length) > system.size())
            break;
        const QByteArray data = system.mid(at, length);
        at += length;
        switch (code) {
        case 0:
            info.contentsFile = cText(data);
            break;
        case 1:
            info.indexFile = cText(data);
            break;
        case 2:
            info.defaultTopic = cText(data);
            break;
        case 3:
            info.title = cText(data);
            break;
        default:
            break;
        }
    }
    return info;
}

std::vector<SitemapEntry> parseSitemap(const QByteArray& html) {
    const QString text = QString::fromUtf8(html);
    std::vector<SitemapEntry> roots;
    // The path of lists from the roots to the current one: each level is the
    // list that new entries join.
    std::vector<std::vector<SitemapEntry>*> levels{&roots};
    bool inObject = false;
    SitemapEntry current;
    qsizetype at = 0;
    while (true) {
        const qsizetype open = text.indexOf(u'<', at);
        if (open < 0)
            break;
        qsizetype close = text.indexOf(u'>', open);
        if (close < 0)
            close = text.size();
        const QString tag = text.mid(open + 1, close - open - 1).trimmed();
        // After a tag with no closing bracket this lies past the end, so the next search finds
        // nothing and the loop stops.
        at = close + 1;
        const QString name =
            tag.section(QRegularExpression(QStringLiteral("\\s+")), 0, 0).toLower();
        if (name == QLatin1String("ul")) {
            std::vector<SitemapEntry>* list = levels.back();
            // An empty list has no entry to nest under, so the same list is pushed again and the
            // matching /ul has its own level to pop. Only the last list on the stack grows, which
            // keeps the pointers to lists inside earlier entries valid.
            if (!list->empty() && static_cast<int>(levels.size()) < kMaxDepth)
                levels.push_back(&list->back().children);
            else
                levels.push_back(list);
        } else if (name == QLatin1String("/ul")) {
            // The roots stay on the stack however many closing tags come, so levels.back() is
            // always valid.
            if (levels.size() > 1)
                levels.pop_back();
        } else if (name == QLatin1String("object")) {
            // An entry left open by a damaged file still counts.
            if (inObject && !current.name.isEmpty())
                levels.back()->push_back(std::move(current));
            // An object of another type turns this off, and its param tags are then skipped.
            inObject = attribute(tag, QStringLiteral("type"))
                           .compare(QLatin1String("text/sitemap"), Qt::CaseInsensitive) == 0;
            current = SitemapEntry{};
        } else if (name == QLatin1String("param") && inObject) {
            const QString param = attribute(tag, QStringLiteral("name"));
            const QString value = attribute(tag, QStringLiteral("value"));
            // The first non-empty Name and Local win; repeats within the same object are ignored.
            if (param.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0 &&
                current.name.isEmpty())
                current.name = value;
            else if (param.compare(QLatin1String("Local"), Qt::CaseInsensitive) == 0 &&
                     current.local.isEmpty())
                current.local = value;
        } else if (name == QLatin1String("/object")) {
            if (inObject)
                levels.back()->push_back(std::move(current));
            inObject = false;
            current = SitemapEntry{};
        }
    }
    return roots;
}

QMap<std::uint32_t, QString> parseContextMap(const QByteArray& ivb, const QByteArray& strings) {
    QMap<std::uint32_t, QString> map;
    if (ivb.size() < 4)
        return map;
    // The stated byte count is cut to the bytes present. A count of 16 in a 20-byte object gives
    // an end of 20 and pairs at 4 and 12; an incomplete last pair is not read.
    qsizetype end =
        4 + static_cast<qsizetype>(std::min<std::uint32_t>(le32(ivb, 0), ivb.size() - 4));
    for (qsizetype at = 4; at + 8 <= end; at += 8) {
        const std::uint32_t context = le32(ivb, at);
        const std::uint32_t offset = le32(ivb, at + 4);
        if (offset >= static_cast<std::uint32_t>(strings.size()))
            continue;
        const QString topic = cText(strings.mid(offset));
        // A context number that occurs again replaces the earlier topic.
        if (!topic.isEmpty())
            map.insert(context, topic);
    }
    return map;
}

} // namespace leafrun
