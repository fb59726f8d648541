/*
 * Splits the body of a version answer into text items and reads one item as a build number. The
 * splitter walks the decoded text once with a single index and is lenient about blanks. The number
 * parser takes one finished item and is strict. Neither keeps state between calls.
 */
#include "support/VersionFile.h"

#include <limits>

namespace leafrun {

namespace {

bool isSkipped(QChar c) {
    return c.unicode() >= 1 && c.unicode() <= 32;
}

} // namespace

QStringList splitVersionItems(const QByteArray& body) {
    QString text = QString::fromUtf8(body);
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0)
        text.truncate(nul);

    QStringList items;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && isSkipped(text.at(i)))
        ++i;
    while (i < n) {
        QString item;
        if (text.at(i) == u'"') {
            ++i;
            while (i < n) {
                if (text.at(i) == u'"') {
                    // The doubled quote has to be tested before the closing one: "a""b" then
                    // yields a"b as one item instead of ending after a.
                    if (i + 1 < n && text.at(i + 1) == u'"') {
                        item += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text.at(i);
                ++i;
            }
        } else {
            const qsizetype start = i;
            // A blank ends an item just as a comma does, so 12 34 gives two items, 12 and 34.
            while (i < n && text.at(i) != u',' && !isSkipped(text.at(i)))
                ++i;
            item = text.mid(start, i - start);
        }
        items << item;
        while (i < n && isSkipped(text.at(i)))
            ++i;
        if (i < n && text.at(i) == u',') {
            ++i;
            while (i < n && isSkipped(text.at(i)))
                ++i;
            if (i == n)
                items << QString(); // a comma at the very end
        }
    }
    return items;
}

std::optional<std::int32_t> parseBuildNumber(const QString& item) {
    qsizetype i = 0;
    bool negative = false;
    if (i < item.size() && (item.at(i) == u'+' || item.at(i) == u'-')) {
        negative = item.at(i) == u'-';
        ++i;
    }
    if (i == item.size())
        return std::nullopt;
    long long value = 0;
    // One more than the largest 32-bit value, so that the digits of -2147483648 get through the
    // loop; the range test after the sign is applied still refuses +2147483648. Testing after each
    // digit also keeps the long long from overflowing on long input.
    constexpr long long limit =
        static_cast<long long>(std::numeric_limits<std::int32_t>::max()) + 1;
    for (; i < item.size(); ++i) {
        const char16_t c = item.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        if (value > limit)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<std::int32_t>::max() ||
        value < std::numeric_limits<std::int32_t>::min())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

} // namespace leafrun
