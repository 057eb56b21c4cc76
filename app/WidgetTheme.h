#pragma once

#include <QHashFunctions>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>

namespace velun {

struct WidgetPalette;

/// The three looks of the widget, stored by their raw value.
class WidgetTheme {
public:
    enum Value { glass, semi, blend };

    constexpr WidgetTheme(Value value = glass) : value_(value) {}

    /// The theme whose raw value is exactly `rawValue` (case counts); none for any other text.
    static std::optional<WidgetTheme> fromRawValue(const QString& rawValue);
    /// Glass, semi, blend.
    static const std::array<WidgetTheme, 3>& allCases();

    Value value() const { return value_; }
    /// "glass", "semi" or "blend".
    QString rawValue() const;
    /// The identity of a theme: its raw value.
    QString id() const { return rawValue(); }
    /// The raw value with its first letter in upper case, as menus show it.
    QString title() const;
    /// The colours and styles the widget draws with in this theme.
    WidgetPalette palette() const;

    friend bool operator==(WidgetTheme a, WidgetTheme b) { return a.value_ == b.value_; }
    friend bool operator!=(WidgetTheme a, WidgetTheme b) { return a.value_ != b.value_; }

private:
    Value value_;
};

inline size_t qHash(WidgetTheme theme, size_t seed = 0)
{
    return ::qHash(theme.rawValue(), seed);
}

} // namespace velun
