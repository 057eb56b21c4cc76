/*
 * Runs the styling passes in their fixed order and holds the small decisions they share. The
 * inputs are gathered once into a context, the text is parsed into blocks, and each pass then
 * appends to a single list of runs: blocks, hidden markers, bare addresses, unfinished links.
 * Whether a construct shows its markers rests on the caret test here, and partial restyling on the
 * scope test.
 */
#include "MarkdownEngine/MarkdownASTStyler.h"

#include "MarkdownEngine/MarkdownAST.h"

#include <cmath>

namespace md::MarkdownASTStyler {

using platform::Font;
using platform::Range;

namespace {

platform::ParagraphStyle codeParagraphStyle(const Font &codeFont, const CodeBlockStyle &codeBlock)
{
    platform::ParagraphStyle style;
    style.lineBreakMode = platform::LineBreakMode::byCharWrapping;
    style.lineSpacing = 0;
    style.paragraphSpacingBefore = codeBlock.paragraphSpacing;
    style.paragraphSpacing = codeBlock.paragraphSpacing;
    style.firstLineHeadIndent = codeBlock.horizontalIndent;
    style.headIndent = codeBlock.horizontalIndent;
    style.tailIndent = -codeBlock.horizontalIndent;
    // Equal minimum and maximum heights fix the height of code lines: a font line height of 17.2
    // gives 18 for both.
    style.minimumLineHeight = std::ceil(codeFont.lineHeight());
    style.maximumLineHeight = style.minimumLineHeight;
    return style;
}

} // namespace

// The configuration must carry a syntax highlighter, as it is dereferenced here without a test.
Ctx makeCtx(const QString &text, const Font &baseFont, qsizetype caret,
    const MarkdownEditorConfiguration &configuration, const WikiLinkIDLookup &wikiLinkID,
    const std::optional<std::vector<Range>> &scopedRanges)
{
    Ctx ctx;
    ctx.ns = text;
    ctx.fontName = baseFont.familyName();
    ctx.baseFont = Font::withFamily(ctx.fontName, baseFont.pointSize());
    ctx.baseLineHeight = std::ceil(ctx.baseFont.lineHeight());
    // Rounded up after scaling: a factor of 0.5 and a line height of 17 give 8.5, stored as 9.
    ctx.baseParagraphSpacing = std::ceil(configuration.paragraph.spacingFactor * ctx.baseLineHeight);
    const std::shared_ptr<SyntaxHighlighter> &highlighter = configuration.services.syntaxHighlighter;
    // std::round takes halves away from zero, as the code size rule wants.
    ctx.codeFont = highlighter->font(std::round(baseFont.pointSize() * configuration.codeBlock.fontSizeScale));
    ctx.codeBackground = highlighter->codeBlockBackgroundColor();
    ctx.codeParagraphStyle = codeParagraphStyle(ctx.codeFont, configuration.codeBlock);
    ctx.inlineMarkerFont = Font::withFamily(ctx.fontName, configuration.markers.hiddenMarkerFontSize);
    ctx.caret = caret;
    ctx.config = configuration;
    ctx.wikiLinkID = wikiLinkID;
    ctx.scopedRanges = scopedRanges;
    return ctx;
}

bool isActive(Range range, const Ctx &ctx)
{
    return isActiveAt(range, ctx.caret, ctx.ns);
}

bool isActiveAt(Range range, qsizetype c, const QString &text)
{
    if (c < 0 || range.isNotFound())
        return false;
    if (range.location <= c && c < range.end())
        return true;
    // From here on the caret can only count when it sits exactly at the end. A length of at least
    // 1 and the bound on the text keep the read of `text[c - 1]` valid.
    if (range.length < 1 || c != range.end() || c > text.size())
        return false;
    // After "**a**" at 0..5 a caret at 5 is still active. After "# a\n" at 0..4 a caret at 4 is
    // already on the next line, so it is not.
    const char16_t last = text[c - 1].unicode();
    return last != u'\n' && last != u'\r';
}

bool isInScope(Range range, const Ctx &ctx)
{
    if (!ctx.scopedRanges)
        return true;
    // An empty list of scoped ranges puts nothing in scope, whereas an absent one puts everything
    // in scope.
    for (const Range &scoped : *ctx.scopedRanges) {
        if (scoped.intersects(range))
            return true;
    }
    return false;
}

platform::Attributes collapseAttributes(const Ctx &ctx)
{
    return {{platform::AttributeName::font, ctx.inlineMarkerFont},
            {platform::AttributeName::kern, -ctx.inlineMarkerFont.pointSize()}};
}

// Callers rely on the length test: they pass ranges computed by subtraction, such as the gap
// between two markers, without checking for empty ones.
void appendRun(StylingRuns &runs, Range range, platform::Attributes attributes)
{
    if (range.length > 0)
        runs.push_back(StylingRun {range, std::move(attributes)});
}

StylingRuns style(const QString &text, const Font &baseFont, qsizetype caret,
                  const MarkdownEditorConfiguration &configuration, const WikiLinkIDLookup &wikiLinkID,
                  const std::optional<std::vector<Range>> &scopedRanges)
{
    const Ctx ctx = makeCtx(text, baseFont, caret, configuration, wikiLinkID, scopedRanges);
    const std::vector<BlockNode> blocks = MarkdownAST::parse(text, scopedRanges);
    StylingRuns runs;
    for (const BlockNode &block : blocks) {
        if (isInScope(block.range, ctx))
            styleBlock(block, ctx.baseFont, ctx, runs);
    }
    hideInactiveMarkers(blocks, ctx, runs);
    // Collected once from the parsed blocks and shared by the two text searches below, which would
    // otherwise style code and task boxes as links.
    const std::vector<Range> codes = codeRanges(blocks);
    const std::vector<Range> boxes = taskCheckboxRanges(blocks);
    linkBareURLs(ctx, codes, explicitLinkRanges(blocks), runs);
    styleIncompleteLinks(ctx, codes, boxes, runs);
    return runs;
}

} // namespace md::MarkdownASTStyler
