#include "platform/foundation/UUID.h"

namespace platform {

UUID::UUID() : value_(QUuid::createUuid()) {}

std::optional<UUID> UUID::fromString(const QString& text)
{
    // QUuid's own parser also takes braces and ignores some malformed input, so check the shape first.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return std::nullopt;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return std::nullopt;
        }
    }
    return UUID(QUuid::fromString(text));
}

QString UUID::uuidString() const
{
    return value_.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace platform
