#pragma once

// Readable GoogleTest output for Qt text values.

#include <QString>

#include <optional>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const std::optional<QString> &text, std::ostream *os)
{
    if (text)
        PrintTo(*text, os);
    else
        *os << "none";
}
