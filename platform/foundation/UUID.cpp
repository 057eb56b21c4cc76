/*
 * Converts identifiers to and from their 36-character text, with a strict check of the shape
 * before Qt parses it and a writer of its own for the upper-case form.
 */
#include "platform/foundation/UUID.h"

#include <cstring>

namespace platform {

UUID::UUID() : value_(QUuid::createUuid()) {}

std::optional<UUID> UUID::fromString(const QString& text)
{
    // QUuid's own parser also takes braces and ignores some malformed input, so check the shape first.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // Groups of 8, 4, 4 and 4 digits put the separators at 8, 13, 18 and 23.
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
    char text[36];
    writeText(text);
    // The length is passed because writeText adds no terminating zero.
    return QString::fromLatin1(text, 36);
}

// Writes exactly 36 characters, so `out` must have room for them. The shifts take the integer
// fields apart by value, which gives the same text on any byte order.
void UUID::writeText(char* out) const
{
    static constexpr char digits[] = "0123456789ABCDEF";
    // The 16 bytes in their text order (most significant first).
    unsigned char bytes[16] = {
        static_cast<unsigned char>(value_.data1 >> 24), static_cast<unsigned char>(value_.data1 >> 16),
        static_cast<unsigned char>(value_.data1 >> 8), static_cast<unsigned char>(value_.data1),
        static_cast<unsigned char>(value_.data2 >> 8), static_cast<unsigned char>(value_.data2),
        static_cast<unsigned char>(value_.data3 >> 8), static_cast<unsigned char>(value_.data3),
    };
    std::memcpy(bytes + 8, value_.data4, 8);
    int at = 0;
    for (int i = 0; i < 16; ++i) {
        // Bytes 4, 6, 8 and 10 begin a new group; before byte 4, eight digits are out, so the
        // first separator lands at 8.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out[at++] = '-';
        // High half first: 0xA7 gives "A" and then "7".
        out[at++] = digits[bytes[i] >> 4];
        out[at++] = digits[bytes[i] & 0xF];
    }
}

} // namespace platform
