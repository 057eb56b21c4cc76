#pragma once

// The custom attributes that styling leaves in the text storage as drawing instructions for the
// layout fragment, the wide-table overlays and the text view. Each name is made once, on first
// use (thread-safe), and stays the same object for the process's life.
//
// Value kinds as stored in platform::AttributeValue: image (platform::Image), rectangle (QRectF),
// range (platform::Range), boolean, integer (qint64) and double. Readers treat a value of another
// kind, and a boolean false, as absent.

#include <QString>

namespace md::AttributeKey {

/// "LatexRenderedImage" (image): the picture painted at this run (a formula, the image of an
/// image link or embed, a table's grid).
const QString &latexRenderedImage();
/// "LatexImageBounds" (rectangle): the picture's drawing size; for an inline picture y raises its
/// bottom edge above the baseline (negative lowers it), as LatexRenderResult describes. x is unused.
const QString &latexImageBounds();
/// "LatexIsBlock" (boolean, true when present): a display picture placed against its run's lines.
const QString &latexIsBlock();
/// "LatexBlockOffsetY" (double, points): offset of the preview drawn under the revealed source of
/// an image link or embed.
const QString &latexBlockOffsetY();
/// "ThematicBreak" (boolean, true when present): hidden rule text, painted as a line.
const QString &thematicBreak();
/// "BlockquoteLevel" (integer, 1 or more): the nesting depth of a quoted line.
const QString &blockquoteLevel();
/// "BulletListMarker" (boolean, true when present): the hidden marker of an unordered item,
/// painted as a bullet.
const QString &bulletListMarker();
/// "ScrollableBlockNaturalWidth" (double): full width of a table image too wide for the text; its
/// presence means an overlay shows the picture, not the layout fragment.
const QString &scrollableBlockNaturalWidth();
/// "ScrollableBlockSourceID" (integer): the identity of a wide table's overlay.
const QString &scrollableBlockSourceID();
/// "ScrollableBlockTotalHeight" (double): the overlay's height, the table image's plus 14 points.
const QString &scrollableBlockTotalHeight();
/// "ScrollableBlockFullRange" (range): the whole source range of a wide table.
const QString &scrollableBlockFullRange();

} // namespace md::AttributeKey
