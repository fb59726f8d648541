#pragma once

// The version file that the update server answers with: a comma-separated
// list of items; item 1 is the newest build number, item 2 the newest
// version's name. QtCore only; pure functions.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace leafrun {

// Splits a body into its items:
//  - characters with codes 1 to 32 are skipped at the start, after each item
//    and after each comma;
//  - an item that starts with a double quote runs to the matching closing
//    quote; inside it "" is one double quote, and commas and blanks belong
//    to it; an unterminated quote runs to the end;
//  - any other item runs up to the next comma, character 1 to 32, or the end;
//  - two commas in a row enclose an empty item; a comma at the very end adds
//    one empty item.
// The body is decoded as UTF-8 (invalid bytes become U+FFFD); a NUL ends it.
QStringList splitVersionItems(const QByteArray& body);

// Item 1 as a build number: an optional sign and decimal digits that fit a
// 32-bit signed integer; nothing else (no blanks, no hex, no empty text).
std::optional<std::int32_t> parseBuildNumber(const QString& item);

} // namespace leafrun
