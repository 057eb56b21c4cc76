/*
 * Draws named symbols from vector paths, using a table that pairs a name with a function drawing
 * in a unit box. Looking up a name fixes the table index, and configurations are then layered onto
 * copies of the symbol. Drawing into the current context and rendering to pixels both end in
 * paint, which builds the pens and maps the unit box onto a square centred in the target. The
 * drawing functions leave pen and brush changed, and the save and restore in paint undo that.
 */
#include "platform/graphics/SymbolImage.h"

#include "platform/graphics/GraphicsContext.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace platform {

namespace {

// Our own drawings, each in a unit box (0..1 on both axes, y downward). Lines are stroked with
// the weight's width; filled shapes use the primary colour, secondary details a lighter one.
struct Pens {
    // Pen widths are in unit-box coordinates too, so the painter's scale thickens the lines along
    // with the symbol.
    QPen primary;
    QPen secondary;
    QColor fill;
};

using Drawing = void (*)(QPainter&, const Pens&);

void drawSquare(QPainter& p, const Pens& pens)
{
    p.setPen(pens.primary);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(0.12, 0.12, 0.76, 0.76), 0.17, 0.17);
}

// The filled box with the tick cut out of it (so that the background shows through), for a
// stroke width; cutting paths is slow and task boxes are drawn on every repaint.
QPainterPath checkmarkSquareFillPath(qreal strokeWidth)
{
    // Looking up a floating-point key by exact value works because the widths come from the fixed
    // table in strokeWidth, which also limits the map to nine entries. Being per thread, the map
    // needs no lock.
    thread_local std::map<qreal, QPainterPath> made; // one entry per symbol weight in use
    if (const auto it = made.find(strokeWidth); it != made.end())
        return it->second;
    QPainterPath box;
    box.addRoundedRect(QRectF(0.08, 0.08, 0.84, 0.84), 0.19, 0.19);
    QPainterPathStroker stroker;
    // The cut is 15 percent wider than a normal stroke of the same weight: 0.082 becomes about
    // 0.094 at regular weight.
    stroker.setWidth(strokeWidth * 1.15);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    QPainterPath tick;
    tick.moveTo(0.29, 0.52);
    tick.lineTo(0.44, 0.67);
    tick.lineTo(0.72, 0.34);
    return made.emplace(strokeWidth, box.subtracted(stroker.createStroke(tick))).first->second;
}

void drawCheckmarkSquareFill(QPainter& p, const Pens& pens)
{
    p.setPen(Qt::NoPen);
    p.setBrush(pens.fill);
    // The primary pen is not drawn with here; it only carries the weight's width to the path.
    p.drawPath(checkmarkSquareFillPath(pens.primary.widthF()));
}

void drawCheckmark(QPainter& p, const Pens& pens)
{
    QPainterPath tick;
    tick.moveTo(0.16, 0.54);
    tick.lineTo(0.4, 0.78);
    tick.lineTo(0.86, 0.22);
    p.setPen(pens.primary);
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
}

// Spaces text lines down the page by fractions of its height and insets them by 22 percent of its
// width on both sides. For the page in drawNoteText the first line lies at 0.08 + 0.84 * 0.3 =
// 0.332. The positions suit three lines; a fifth would fall at 1.06 of the height, below the page.
void drawPageLines(QPainter& p, const QPen& pen, const QRectF& page, int lines)
{
    p.setPen(pen);
    const qreal left = page.left() + page.width() * 0.22;
    const qreal right = page.right() - page.width() * 0.22;
    for (int i = 0; i < lines; ++i) {
        const qreal y = page.top() + page.height() * (0.3 + 0.19 * i);
        // The last line stops halfway, like the end of a paragraph.
        p.drawLine(QPointF(left, y), QPointF(i == lines - 1 ? (left + right) / 2 : right, y));
    }
}

void drawNoteText(QPainter& p, const Pens& pens)
{
    const QRectF page(0.14, 0.08, 0.72, 0.84);
    p.setPen(pens.primary);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(page, 0.12, 0.12);
    drawPageLines(p, pens.secondary, page, 3);
}

void drawDocOnDoc(QPainter& p, const Pens& pens)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(pens.secondary);
    // The back sheet shows only where the front one does not cover it.
    QPainterPath front;
    front.addRoundedRect(QRectF(0.14, 0.26, 0.56, 0.68), 0.1, 0.1);
    p.save();
    QPainterPath clip;
    // Larger than the unit box on all sides, so that subtracting the front area is the only thing
    // that cuts into the strokes.
    clip.addRect(QRectF(-1, -1, 3, 3));
    QPainterPath frontArea;
    // The front sheet grown by 0.06 on each side, which leaves a gap between the two outlines.
    frontArea.addRoundedRect(QRectF(0.14 - 0.06, 0.26 - 0.06, 0.68, 0.8), 0.14, 0.14);
    p.setClipPath(clip.subtracted(frontArea));
    p.drawRoundedRect(QRectF(0.3, 0.06, 0.56, 0.68), 0.1, 0.1);
    // Drops the clip before the front sheet is drawn, since the clip excludes exactly that area.
    p.restore();
    p.setPen(pens.primary);
    p.drawPath(front);
}

void drawDocOnClipboard(QPainter& p, const Pens& pens)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(pens.primary);
    p.drawRoundedRect(QRectF(0.14, 0.14, 0.72, 0.8), 0.12, 0.12);
    // Only the clip at the top is filled; the brush is cleared again afterwards.
    p.setBrush(pens.fill);
    p.drawRoundedRect(QRectF(0.34, 0.06, 0.32, 0.14), 0.05, 0.05);
    p.setBrush(Qt::NoBrush);
    drawPageLines(p, pens.secondary, QRectF(0.14, 0.2, 0.72, 0.74), 3);
}

// Builds the pencil along the line from tip to end, so callers choose its angle and length by two
// points. These must differ, because the axis is divided by its length to get a unit vector.
void drawPencilAt(QPainter& p, const Pens& pens, QPointF tip, QPointF end, qreal width)
{
    const QPointF axis = end - tip;
    const qreal length = std::hypot(axis.x(), axis.y());
    const QPointF unit = axis / length;
    // The unit vector turned by a quarter, used to step half the width to either side of the axis.
    const QPointF normal(-unit.y(), unit.x());
    const QPointF half = normal * (width / 2);
    // The sharpened part is 1.1 widths long: 0.22 for the width of 0.2 that drawPencil passes.
    const QPointF shoulder = tip + unit * (width * 1.1);
    QPainterPath body;
    body.moveTo(tip);
    body.lineTo(shoulder + half);
    body.lineTo(end + half);
    body.lineTo(end - half);
    body.lineTo(shoulder - half);
    body.closeSubpath();
    p.setPen(pens.primary);
    p.setBrush(Qt::NoBrush);
    p.drawPath(body);
    // Separates the sharpened point from the shaft.
    p.drawLine(shoulder + half, shoulder - half);
}

void drawPencil(QPainter& p, const Pens& pens)
{
    drawPencilAt(p, pens, QPointF(0.12, 0.88), QPointF(0.86, 0.14), 0.2);
}

void drawSquareAndPencil(QPainter& p, const Pens& pens)
{
    QPainterPath box;
    // The outline runs from the top edge round to the right edge and is left open, making room for
    // the pencil at the top right corner.
    box.moveTo(0.56, 0.16);
    box.lineTo(0.22, 0.16);
    box.quadTo(0.1, 0.16, 0.1, 0.28);
    box.lineTo(0.1, 0.78);
    box.quadTo(0.1, 0.9, 0.22, 0.9);
    box.lineTo(0.72, 0.9);
    box.quadTo(0.84, 0.9, 0.84, 0.78);
    box.lineTo(0.84, 0.46);
    p.setPen(pens.primary);
    p.setBrush(Qt::NoBrush);
    p.drawPath(box);
    drawPencilAt(p, pens, QPointF(0.4, 0.62), QPointF(0.9, 0.1), 0.14);
}

QPainterPath folderPath()
{
    QPainterPath folder;
    folder.moveTo(0.08, 0.3);
    folder.quadTo(0.08, 0.2, 0.18, 0.2);
    folder.lineTo(0.38, 0.2);
    // The slope from here down to y 0.28 forms the folder's tab.
    folder.lineTo(0.46, 0.28);
    folder.lineTo(0.82, 0.28);
    folder.quadTo(0.92, 0.28, 0.92, 0.38);
    folder.lineTo(0.92, 0.74);
    folder.quadTo(0.92, 0.84, 0.82, 0.84);
    folder.lineTo(0.18, 0.84);
    folder.quadTo(0.08, 0.84, 0.08, 0.74);
    folder.closeSubpath();
    return folder;
}

void drawFolder(QPainter& p, const Pens& pens)
{
    p.setPen(pens.primary);
    p.setBrush(Qt::NoBrush);
    p.drawPath(folderPath());
    p.drawLine(QPointF(0.08, 0.4), QPointF(0.92, 0.4));
}

void drawFolderBadgePlus(QPainter& p, const Pens& pens)
{
    // The plus sits in the lower right, centred on (0.77, 0.71). The badge itself has no outline;
    // it only sets the place and size of the plus and of the gap round it.
    const QRectF badge(0.56, 0.5, 0.42, 0.42);
    p.save();
    QPainterPath clip;
    clip.addRect(QRectF(-1, -1, 3, 3));
    QPainterPath badgeArea;
    // The gap reaches 0.06 beyond the badge on each side, so the folder's lines stop short of the
    // plus.
    badgeArea.addEllipse(badge.adjusted(-0.06, -0.06, 0.06, 0.06));
    p.setClipPath(clip.subtracted(badgeArea));
    drawFolder(p, pens);
    p.restore();
    p.setPen(pens.primary);
    const QPointF c = badge.center();
    // Arms of 0.126 make the plus span 0.644 to 0.896 across.
    const qreal arm = badge.width() * 0.3;
    p.drawLine(QPointF(c.x() - arm, c.y()), QPointF(c.x() + arm, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - arm), QPointF(c.x(), c.y() + arm));
}

void drawSidebarLeading(QPainter& p, const Pens& pens)
{
    const QRectF frame(0.06, 0.16, 0.88, 0.68);
    p.setPen(pens.primary);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame, 0.12, 0.12);
    p.drawLine(QPointF(0.38, 0.16), QPointF(0.38, 0.84));
    p.setPen(pens.secondary);
    // Three short rows at 0.32, 0.44 and 0.56, kept left of the divider at 0.38.
    for (int i = 0; i < 3; ++i) {
        const qreal y = 0.32 + 0.12 * i;
        p.drawLine(QPointF(0.16, y), QPointF(0.28, y));
    }
}

void drawChevronDown(QPainter& p, const Pens& pens)
{
    QPainterPath chevron;
    chevron.moveTo(0.14, 0.34);
    chevron.lineTo(0.5, 0.7);
    chevron.lineTo(0.86, 0.34);
    p.setPen(pens.primary);
    p.setBrush(Qt::NoBrush);
    p.drawPath(chevron);
}

void drawTrash(QPainter& p, const Pens& pens)
{
    p.setPen(pens.primary);
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(0.1, 0.22), QPointF(0.9, 0.22));
    QPainterPath handle;
    handle.moveTo(0.36, 0.22);
    handle.lineTo(0.38, 0.1);
    handle.lineTo(0.62, 0.1);
    handle.lineTo(0.64, 0.22);
    p.drawPath(handle);
    QPainterPath can;
    can.moveTo(0.18, 0.22);
    can.lineTo(0.24, 0.84);
    can.quadTo(0.25, 0.92, 0.34, 0.92);
    can.lineTo(0.66, 0.92);
    can.quadTo(0.75, 0.92, 0.76, 0.84);
    can.lineTo(0.82, 0.22);
    p.drawPath(can);
    p.setPen(pens.secondary);
    for (qreal x : {0.38, 0.5, 0.62})
        p.drawLine(QPointF(x, 0.36), QPointF(x, 0.78));
}

struct SymbolShape {
    const char* name;
    Drawing draw;
};

// A SymbolImage stores its position in this table, so adding a row here is enough to make a new
// name known to both systemSymbol and hasSymbol.
constexpr std::array shapes{
    SymbolShape{"square", drawSquare},
    SymbolShape{"checkmark.square.fill", drawCheckmarkSquareFill},
    SymbolShape{"checkmark", drawCheckmark},
    SymbolShape{"note.text", drawNoteText},
    SymbolShape{"doc.on.doc", drawDocOnDoc},
    SymbolShape{"doc.on.clipboard", drawDocOnClipboard},
    SymbolShape{"square.and.pencil", drawSquareAndPencil},
    SymbolShape{"pencil", drawPencil},
    SymbolShape{"folder", drawFolder},
    SymbolShape{"folder.badge.plus", drawFolderBadgePlus},
    SymbolShape{"sidebar.leading", drawSidebarLeading},
    SymbolShape{"chevron.down", drawChevronDown},
    SymbolShape{"trash", drawTrash},
};

int shapeIndex(const QString& name)
{
    for (size_t i = 0; i < shapes.size(); ++i) {
        // The match is exact, including case.
        if (name == QLatin1String(shapes[i].name))
            return int(i);
    }
    return -1;
}

// Stroke width in unit-box coordinates; regular weight is about a twelfth of the symbol.
qreal strokeWidth(SymbolWeight weight)
{
    // One factor per SymbolWeight in the order of the enum, which serves as the index. A new
    // weight needs its factor at the same position. Bold, at index 6, gives 0.082 * 1.5 = 0.123.
    static constexpr std::array<qreal, 9> factors{0.35, 0.5, 0.75, 1.0, 1.15, 1.3, 1.5, 1.75, 2.0};
    return 0.082 * factors[size_t(weight)];
}

constexpr qreal defaultPointSize = 17.0;

} // namespace

SymbolConfiguration SymbolConfiguration::withPointSize(qreal pointSize, SymbolWeight weight)
{
    SymbolConfiguration configuration;
    configuration.pointSize = pointSize;
    configuration.weight = weight;
    return configuration;
}

SymbolConfiguration SymbolConfiguration::withHierarchicalColor(const QColor& color)
{
    SymbolConfiguration configuration;
    configuration.hierarchicalColor = color;
    return configuration;
}

SymbolConfiguration SymbolConfiguration::applying(const SymbolConfiguration& other) const
{
    SymbolConfiguration result = *this;
    // The tests ask whether a field is set, not what it holds, so a point size set to 0 still
    // overrides.
    if (other.pointSize)
        result.pointSize = other.pointSize;
    if (other.weight)
        result.weight = other.weight;
    if (other.hierarchicalColor)
        result.hierarchicalColor = other.hierarchicalColor;
    return result;
}

std::optional<SymbolImage> SymbolImage::systemSymbol(const QString& name)
{
    const int index = shapeIndex(name);
    if (index < 0)
        return std::nullopt;
    // The private constructor takes the index unchecked, and paint relies on it being valid; this
    // is where that is ensured.
    return SymbolImage(name, index);
}

bool SymbolImage::hasSymbol(const QString& name) { return shapeIndex(name) >= 0; }

SymbolImage SymbolImage::withConfiguration(const SymbolConfiguration& configuration) const
{
    SymbolImage copy = *this;
    // Settings add up over several calls: a colour applied after a point size and weight leaves
    // those two in place.
    copy.configuration_ = configuration_.applying(configuration);
    return copy;
}

QSizeF SymbolImage::size() const
{
    const qreal side = configuration_.pointSize.value_or(defaultPointSize);
    return QSizeF(side, side);
}

void SymbolImage::paint(QPainter& painter, const QRectF& rect, const QColor& color) const
{
    if (rect.isEmpty())
        return;
    const QColor primary = configuration_.hierarchicalColor.value_or(color);
    QColor secondary = primary;
    // Scales the colour's own alpha, so a primary at 0.6 gets details at 0.3.
    secondary.setAlphaF(primary.alphaF() * 0.5);
    // The shorter side decides, which keeps the symbol square: in a 40 by 20 rect it is 20 wide
    // and starts 10 from the left.
    const qreal side = std::min(rect.width(), rect.height());

    Pens pens;
    pens.primary = QPen(primary, strokeWidth(configuration_.weight.value_or(SymbolWeight::regular)));
    pens.primary.setCapStyle(Qt::RoundCap);
    pens.primary.setJoinStyle(Qt::RoundJoin);
    pens.secondary = pens.primary;
    pens.secondary.setColor(secondary);
    pens.fill = primary;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
    // From here one unit is the whole symbol, and a regular stroke of 0.082 comes out about 1.4
    // points wide at side 17.
    painter.scale(side, side);
    shapes[size_t(shape_)].draw(painter, pens);
    painter.restore();
}

void SymbolImage::drawInRect(const QRectF& rect) const
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context || !context->painter())
        return;
    paint(*context->painter(), rect);
}

QImage SymbolImage::render(qreal scale) const
{
    const QSizeF points = size();
    const qreal s = scale > 0 ? scale : 1.0;
    // Rounding up keeps the edges from being cut off: 17 points at scale 1.5 are 25.5, so 26
    // pixels. The minimum of 1 gives a valid transparent image even for a point size of 0, where
    // paint draws nothing.
    QImage image(std::max(1, int(std::ceil(points.width() * s))), std::max(1, int(std::ceil(points.height() * s))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(s);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, QRectF(QPointF(0, 0), points));
    return image;
}

} // namespace platform
