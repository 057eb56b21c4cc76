#pragma once

#include <QFont>
#include <QString>

#include <optional>

namespace platform {

/// Weights from thinnest to heaviest.
enum class FontWeight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };

/// A font face at a size. A size is in points, and one point is one logical pixel;
/// `pointSize()` keeps the requested size exactly. Qt sets glyphs at whole pixel sizes, so the
/// face that draws (`qfont()`) is the nearest whole size, and every metric here is that face's,
/// so that measuring and laying out agree. Metrics are in points; the descender is negative.
class Font {
public:
    /// The regular system font at 12 points.
    Font();

    /// The font of family `family` at `size`, or nothing when no such family is installed.
    static std::optional<Font> named(const QString& family, double size);
    /// The font of family `family` at `size`; the system font when no such family is installed.
    static Font withFamily(const QString& family, double size);
    /// The system font at `size` and `weight`.
    static Font systemFont(double size, FontWeight weight = FontWeight::regular);
    /// The bold system font at `size`.
    static Font boldSystemFont(double size) { return systemFont(size, FontWeight::bold); }
    /// The monospaced system font at `size` and `weight`.
    static Font monospacedSystemFont(double size, FontWeight weight = FontWeight::regular);
    /// The font that `font` describes, with its size taken from its pixel or point size as this
    /// process maps points to pixels.
    static Font fromQFont(const QFont& font);

    /// The same face at another size (sizes at or below 0 become the smallest size, 0.01).
    Font withSize(double size) const;
    /// The same family and size with the bold and italic traits set as given.
    Font withTraits(bool bold, bool italic) const;
    Font bolded() const { return withTraits(true, isItalic()); }
    Font italicized() const { return withTraits(isBold(), true); }
    Font withWeight(FontWeight weight) const;

    double pointSize() const { return size; }
    QString familyName() const;
    FontWeight weight() const;
    /// True for semibold and heavier.
    bool isBold() const;
    bool isItalic() const;
    bool isFixedPitch() const;

    /// Height above the baseline (positive).
    double ascender() const;
    /// Depth below the baseline: zero or negative.
    double descender() const;
    /// Extra space between lines that the face asks for (never negative).
    double leading() const;
    /// ascender - descender + leading.
    double lineHeight() const;
    double capHeight() const;
    double xHeight() const;
    /// Advance width of `text` set in this font on one line.
    double width(const QString& text) const;

    /// The Qt font to draw and lay out with (sized for this process's logical DPI).
    const QFont& qfont() const { return face; }

    /// Equal when the faces and sizes are equal.
    friend bool operator==(const Font& a, const Font& b) { return a.size == b.size && a.face == b.face; }

private:
    Font(QFont face, double size);
    static QFont sized(QFont face, double size);

    QFont face;
    double size = 12.0;
};

/// Points to Qt point size: Qt's points are 1/72 inch at the logical DPI, ours are pixels.
double qtPointSizeForPoints(double points);

} // namespace platform
