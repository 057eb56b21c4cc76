/*
 * Defines the attribute name functions through one macro, each returning a reference to its own
 * static string.
 */
#include "MarkdownEngine/RenderingAttributeKeys.h"

namespace md::AttributeKey {

// QStringLiteral needs a literal at compile time, so the name is passed through a macro and not as
// a function parameter. The entry for thematicBreak, for example, defines thematicBreak()
// returning "ThematicBreak".
#define MD_RENDERING_KEY(function, raw)                                                                          \
    const QString &function()                                                                                    \
    {                                                                                                            \
        static const QString name = QStringLiteral(raw);                                                         \
        return name;                                                                                             \
    }

// Each raw name must be unique: two attributes sharing one would overwrite each other on the same
// run of text.
MD_RENDERING_KEY(latexRenderedImage, "LatexRenderedImage")
MD_RENDERING_KEY(latexImageBounds, "LatexImageBounds")
MD_RENDERING_KEY(latexIsBlock, "LatexIsBlock")
MD_RENDERING_KEY(latexBlockOffsetY, "LatexBlockOffsetY")
MD_RENDERING_KEY(thematicBreak, "ThematicBreak")
MD_RENDERING_KEY(blockquoteLevel, "BlockquoteLevel")
MD_RENDERING_KEY(bulletListMarker, "BulletListMarker")
MD_RENDERING_KEY(scrollableBlockNaturalWidth, "ScrollableBlockNaturalWidth")
MD_RENDERING_KEY(scrollableBlockSourceID, "ScrollableBlockSourceID")
MD_RENDERING_KEY(scrollableBlockTotalHeight, "ScrollableBlockTotalHeight")
MD_RENDERING_KEY(scrollableBlockFullRange, "ScrollableBlockFullRange")

#undef MD_RENDERING_KEY

} // namespace md::AttributeKey
