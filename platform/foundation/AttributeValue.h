#pragma once

#include "platform/foundation/Range.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ParagraphStyle.h"

#include <QMap>
#include <QRectF>
#include <QString>
#include <QUrl>

#include <optional>
#include <type_traits>
#include <variant>

namespace platform {

/// One text attribute's value. The kinds are kept apart: an integer is not a double, a string
/// is not a URL, and a typed accessor of another kind reads as absent.
class AttributeValue {
public:
    using Storage = std::variant<std::monostate, bool, qint64, double, QString, QUrl, Color, Font, ParagraphStyle,
                                 Image, QRectF, Range>;

    /// The empty value (no attribute).
    AttributeValue() = default;
    AttributeValue(bool v) : value(v) {}
    /// Any integer type is stored as a 64-bit integer.
    template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    AttributeValue(T v) : value(qint64(v))
    {
    }
    AttributeValue(double v) : value(v) {}
    AttributeValue(const QString& v) : value(v) {}
    AttributeValue(const char16_t* v) : value(QString::fromUtf16(v)) {}
    AttributeValue(const char*) = delete; // would read as a bool; say QString or u"..."
    AttributeValue(const QUrl& v) : value(v) {}
    AttributeValue(const Color& v) : value(v) {}
    AttributeValue(const Font& v) : value(v) {}
    AttributeValue(const ParagraphStyle& v) : value(v) {}
    AttributeValue(const Image& v) : value(v) {}
    AttributeValue(const QRectF& v) : value(v) {}
    AttributeValue(Range v) : value(v) {}

    bool isEmpty() const { return std::holds_alternative<std::monostate>(value); }

    std::optional<bool> boolValue() const { return get<bool>(); }
    std::optional<qint64> intValue() const { return get<qint64>(); }
    std::optional<double> doubleValue() const { return get<double>(); }
    /// An integer or a double, as a double; absent for every other kind.
    std::optional<double> numberValue() const;
    std::optional<QString> stringValue() const { return get<QString>(); }
    std::optional<QUrl> urlValue() const { return get<QUrl>(); }
    std::optional<Color> colorValue() const { return get<Color>(); }
    std::optional<Font> fontValue() const { return get<Font>(); }
    std::optional<ParagraphStyle> paragraphStyleValue() const { return get<ParagraphStyle>(); }
    std::optional<Image> imageValue() const { return get<Image>(); }
    std::optional<QRectF> rectValue() const { return get<QRectF>(); }
    std::optional<Range> rangeValue() const { return get<Range>(); }

    const Storage& storage() const { return value; }

    /// Equal when of the same kind with equal values (a double 1.0 is not the integer 1).
    friend bool operator==(const AttributeValue& a, const AttributeValue& b) { return a.value == b.value; }

private:
    template <typename T>
    std::optional<T> get() const
    {
        if (const T* v = std::get_if<T>(&value))
            return *v;
        return std::nullopt;
    }

    Storage value;
};

/// A dictionary of text attributes by key. Implicitly shared: copies are cheap.
using Attributes = QMap<QString, AttributeValue>;

/// Keys of the standard text attributes (custom keys are other UpperCamelCase strings).
namespace AttributeName {
inline const QString font = QStringLiteral("platform.font");                         ///< Font
inline const QString foregroundColor = QStringLiteral("platform.foregroundColor");   ///< Color
inline const QString backgroundColor = QStringLiteral("platform.backgroundColor");   ///< Color
inline const QString paragraphStyle = QStringLiteral("platform.paragraphStyle");     ///< ParagraphStyle
inline const QString kern = QStringLiteral("platform.kern");                         ///< double, points
inline const QString strikethroughStyle = QStringLiteral("platform.strikethrough");  ///< integer, UnderlineStyle
inline const QString strikethroughColor = QStringLiteral("platform.strikethroughColor"); ///< Color
inline const QString underlineStyle = QStringLiteral("platform.underline");          ///< integer, UnderlineStyle
inline const QString underlineColor = QStringLiteral("platform.underlineColor");     ///< Color
inline const QString baselineOffset = QStringLiteral("platform.baselineOffset");     ///< double, points
inline const QString link = QStringLiteral("platform.link");                         ///< URL or string
inline const QString spellingState = QStringLiteral("platform.spellingState");       ///< integer; 0 = no marks
inline const QString toolTip = QStringLiteral("platform.toolTip");                   ///< string
/// Image: a picture shown in place of each character of the run (the object replacement
/// character U+FFFC by habit); the character takes the picture's width and its line the height.
inline const QString attachment = QStringLiteral("platform.attachment");
/// QRectF: the attachment's size, with y its bottom edge above the baseline (negative below);
/// the image's own size at y 0 when absent. x is unused.
inline const QString attachmentBounds = QStringLiteral("platform.attachmentBounds");
} // namespace AttributeName

/// Values of the underline and strikethrough attributes.
enum class UnderlineStyle : qint64 { none = 0, single = 1, thick = 2, doubleLine = 9 };

} // namespace platform
