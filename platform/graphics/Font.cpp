/*
 * Wraps a QFont together with the size that was asked for, where one point is one logical pixel.
 * Every maker and every changed copy ends in the private constructor, which limits the size and
 * converts it to Qt's points, so the callers pass plain sizes. `fromQFont` does the conversion the
 * other way. Metrics are measured from the stored face on each call.
 */
#include "platform/graphics/Font.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QPointer>

#include <algorithm>
#include <cmath>

// Qt's own logical DPI for fonts that have no paint device; QFontMetricsF(QFont) measures with
// it, so the point-to-pixel conversion must use the same figure to come out exact.
Q_GUI_EXPORT int qt_defaultDpiY();

namespace platform {

namespace {

// QFont refuses a point size of 0 or less and would keep its old size, so sizes are raised to this
// first.
constexpr double smallestSize = 0.01;

QFont::Weight qtWeight(FontWeight w)
{
    switch (w) {
    // The names cross over here: Qt's Thin (100) is lighter than its ExtraLight (200), while
    // `ultraLight` comes before `thin` in FontWeight.
    case FontWeight::ultraLight: return QFont::Thin;
    case FontWeight::thin: return QFont::ExtraLight;
    case FontWeight::light: return QFont::Light;
    case FontWeight::regular: return QFont::Normal;
    case FontWeight::medium: return QFont::Medium;
    case FontWeight::semibold: return QFont::DemiBold;
    case FontWeight::bold: return QFont::Bold;
    case FontWeight::heavy: return QFont::ExtraBold;
    case FontWeight::black: return QFont::Black;
    }
    return QFont::Normal;
}

// Asking the font database resolves the family's aliases each time, which every restyle would
// pay; the answers are kept until the application's fonts change.
bool familyExists(const QString& family)
{
    if (family.isEmpty())
        return false;
    static QMutex mutex;
    static QHash<QString, bool> known;
    static QPointer<QGuiApplication> watched;
    // Guards both the table and the watched application, and is held during the database query
    // too.
    QMutexLocker lock(&mutex);
    auto *app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Without an application there is no signal to clear the table, so the answer is not kept.
    if (!app)
        return QFontDatabase::hasFamily(family);
    // The QPointer turns null when its application is destroyed, so a later one is noticed even at
    // the same address, and the old answers are dropped.
    if (watched != app) {
        known.clear();
        watched = app;
        QObject::connect(app, &QGuiApplication::fontDatabaseChanged, app, [] {
            QMutexLocker clearing(&mutex);
            known.clear();
        });
    }
    const auto found = known.constFind(family);
    if (found != known.constEnd())
        return *found;
    const bool exists = QFontDatabase::hasFamily(family);
    // Missing families are kept too, so asking again for a font that is not installed is just as
    // cheap.
    known.insert(family, exists);
    return exists;
}

QFontMetricsF metrics(const QFont& f)
{
    return QFontMetricsF(f);
}

} // namespace

double qtPointSizeForPoints(double points)
{
    // At 96 DPI, 12 points become 9 Qt points, which Qt turns back into 9 * 96 / 72 = 12 pixels.
    return points * 72.0 / double(qt_defaultDpiY());
}

QFont Font::sized(QFont f, double s)
{
    f.setPointSizeF(qtPointSizeForPoints(s));
    return f;
}

Font::Font() : Font(systemFont(12.0)) {}

// The limit is applied to both members so that the face and the reported size cannot disagree.
Font::Font(QFont f, double s) : face(sized(std::move(f), std::max(s, smallestSize))), size(std::max(s, smallestSize)) {}

std::optional<Font> Font::named(const QString& family, double size)
{
    if (!familyExists(family))
        return std::nullopt;
    QFont f(family);
    f.setStyleStrategy(QFont::PreferDefault);
    return Font(f, size);
}

Font Font::withFamily(const QString& family, double size)
{
    if (std::optional<Font> f = named(family, size))
        return *f;
    return systemFont(size);
}

Font Font::systemFont(double size, FontWeight weight)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Weight and slant are set outright, so those of the desktop's font setting do not carry over.
    f.setWeight(qtWeight(weight));
    f.setItalic(false);
    return Font(f, size);
}

Font Font::monospacedSystemFont(double size, FontWeight weight)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    f.setFixedPitch(true);
    f.setWeight(qtWeight(weight));
    f.setItalic(false);
    return Font(f, size);
}

Font Font::fromQFont(const QFont& font)
{
    // `pixelSize()` is -1 for a font sized in points; then 9 Qt points at 96 DPI give 12.
    const double s = font.pixelSize() > 0 ? double(font.pixelSize()) : font.pointSizeF() * double(qt_defaultDpiY()) / 72.0;
    return Font(font, s);
}

Font Font::withSize(double s) const
{
    return Font(face, s);
}

Font Font::withTraits(bool bold, bool italic) const
{
    QFont f = face;
    // The weight changes only when the trait does: a black font stays black when bold is asked
    // for, and a light one stays light when it is not.
    if (bold != isBold())
        f.setWeight(bold ? QFont::Bold : QFont::Normal);
    f.setItalic(italic);
    return Font(f, size);
}

Font Font::withWeight(FontWeight w) const
{
    QFont f = face;
    f.setWeight(qtWeight(w));
    return Font(f, size);
}

QString Font::familyName() const
{
    // QFontInfo tells the family that was really matched, which can differ from the one requested.
    return QFontInfo(face).family();
}

FontWeight Font::weight() const
{
    const int w = face.weight();
    // The limits lie halfway between Qt's hundreds, so an in-between weight goes to the nearest
    // name: 430 is regular, 460 medium.
    if (w < 150) return FontWeight::ultraLight;
    if (w < 250) return FontWeight::thin;
    if (w < 350) return FontWeight::light;
    if (w < 450) return FontWeight::regular;
    if (w < 550) return FontWeight::medium;
    if (w < 650) return FontWeight::semibold;
    if (w < 750) return FontWeight::bold;
    if (w < 850) return FontWeight::heavy;
    return FontWeight::black;
}

bool Font::isBold() const
{
    return face.weight() >= QFont::DemiBold;
}

bool Font::isItalic() const
{
    return face.italic();
}

bool Font::isFixedPitch() const
{
    return QFontInfo(face).fixedPitch();
}

double Font::ascender() const
{
    return metrics(face).ascent();
}

double Font::descender() const
{
    // Qt gives the descent as a positive depth; the sign is forced here because `lineHeight`
    // subtracts it. Ascent 11, descent 3 and leading 1 make 11 + 3 + 1 = 15.
    return -std::abs(metrics(face).descent());
}

double Font::leading() const
{
    // A face may report negative leading, which would make lines overlap.
    return std::max(0.0, metrics(face).leading());
}

double Font::lineHeight() const
{
    return ascender() - descender() + leading();
}

double Font::capHeight() const
{
    return metrics(face).capHeight();
}

double Font::xHeight() const
{
    return metrics(face).xHeight();
}

double Font::width(const QString& text) const
{
    return metrics(face).horizontalAdvance(text);
}

} // namespace platform
