#pragma once

#include <QString>

namespace velun {

/// `text` in lower case by the full Unicode case mapping of the root locale (so "İ" becomes two units).
QString lowercased(const QString& text);

/// Whether `a` and `b` are equal after Unicode case folding ("Straße" equals "STRASSE").
bool equalsIgnoringCase(const QString& a, const QString& b);

} // namespace velun
