#pragma once

#include <QString>

namespace velun {

/// `text` without the white space and line breaks (the Unicode White_Space set) at both ends.
QString trimmedOfWhitespaceAndNewlines(const QString& text);

/// `text` in lower case by the full Unicode case mapping of the root locale (so "İ" becomes two units).
QString lowercased(const QString& text);

/// Whether `a` and `b` are equal after Unicode case folding ("Straße" equals "STRASSE").
bool equalsIgnoringCase(const QString& a, const QString& b);

} // namespace velun
