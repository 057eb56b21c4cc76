#pragma once

#include <QString>
#include <QUuid>

#include <cstddef>
#include <functional>
#include <optional>

namespace platform {

/// A 128-bit universally unique identifier. Its text form is 36 characters: hexadecimal digits in
/// groups of 8, 4, 4, 4 and 12 separated by "-", written in upper case.
class UUID {
public:
    /// A new random (version 4) identifier.
    UUID();

    /// The identifier of `text` when it has exactly the 36-character form above; either case of the
    /// hexadecimal digits is accepted. Braces, a missing group or any other character give none.
    static std::optional<UUID> fromString(const QString& text);

    /// The upper-case 36-character text.
    QString uuidString() const;
    /// The same text as 36 ASCII characters at `out`, for writers that produce bytes.
    void writeText(char* out) const;

    /// The same identifier as a Qt value (for hashing and interchange).
    const QUuid& quuid() const { return value_; }

    friend bool operator==(const UUID& a, const UUID& b) { return a.value_ == b.value_; }
    friend bool operator!=(const UUID& a, const UUID& b) { return !(a == b); }

private:
    explicit UUID(const QUuid& value) : value_(value) {}
    QUuid value_;
};

inline size_t qHash(const UUID& id, size_t seed = 0) { return qHash(id.quuid(), seed); }

} // namespace platform

template <>
struct std::hash<platform::UUID> {
    size_t operator()(const platform::UUID& id) const noexcept { return qHash(id.quuid()); }
};
