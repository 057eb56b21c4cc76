#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

namespace platform {

/// Stroke weights of a symbol, thinnest first.
enum class SymbolWeight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };

/// How a symbol is drawn: its point size, weight and hierarchical colour. Unset fields take the
/// defaults (point size 17, regular weight, black) or, when applied over another configuration,
/// keep that configuration's values.
struct SymbolConfiguration {
    std::optional<qreal> pointSize;
    std::optional<SymbolWeight> weight;
    std::optional<QColor> hierarchicalColor;

    static SymbolConfiguration withPointSize(qreal pointSize, SymbolWeight weight);
    static SymbolConfiguration withHierarchicalColor(const QColor& color);
    /// The colour resolves under the current appearance.
    static SymbolConfiguration withHierarchicalColor(const Color& color) { return withHierarchicalColor(color.toQColor()); }
    /// This configuration with every field that `other` sets taken from `other`.
    SymbolConfiguration applying(const SymbolConfiguration& other) const;
};

/// One of the system's named symbols, drawn from our own vector shapes. Names that have no drawing
/// give no symbol. Primary parts are drawn in the hierarchical colour, secondary parts in the same
/// colour at a lower opacity.
class SymbolImage {
public:
    /// The symbol of that name, or nothing when the name is unknown.
    static std::optional<SymbolImage> systemSymbol(const QString& name);
    /// Whether a drawing exists for `name`.
    static bool hasSymbol(const QString& name);

    /// This symbol with `configuration` applied over its own.
    SymbolImage withConfiguration(const SymbolConfiguration& configuration) const;

    const QString& name() const { return name_; }
    const SymbolConfiguration& configuration() const { return configuration_; }
    /// The size in points at the configured point size (square symbols are pointSize on each side).
    QSizeF size() const;

    /// Draws the symbol scaled into `rect` of the current graphics context; nothing without one.
    void drawInRect(const QRectF& rect) const;
    /// Draws the symbol scaled into `rect` with `painter`, in `color` unless a hierarchical colour is set.
    void paint(QPainter& painter, const QRectF& rect, const QColor& color = Qt::black) const;
    /// The symbol rendered at its size and `scale` device pixels per point.
    QImage render(qreal scale) const;
    /// The symbol as an image of its size, rendered at `scale` pixels per point.
    Image image(qreal scale) const { return Image(render(scale), size()); }

private:
    SymbolImage(QString name, int shape) : name_(std::move(name)), shape_(shape) {}
    QString name_;
    int shape_;
    SymbolConfiguration configuration_;
};

} // namespace platform
