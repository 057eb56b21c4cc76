/*
 * Turns the inline nodes of parsed blocks into styling runs, appended to one shared list. One pass
 * sets fonts, colours and link attributes, and a second shrinks the markers of constructs the
 * caret is not in. The last two passes search the raw text for bare web addresses and unfinished
 * links, and skip matches that meet ranges collected from the tree beforehand. Those collected
 * ranges have to be in text order and free of overlaps, because the overlap test is a binary
 * search. Tree traversals use explicit stacks, whose entries carry what a child inherits, such as
 * its font or whether an enclosing construct is active.
 */
#include "MarkdownEngine/MarkdownASTStyler.h"

#include "MarkdownEngine/MarkdownAttributeKeys.h"
#include "platform/foundation/LinkDetector.h"

#include <QUrl>

#include <algorithm>
#include <cctype>

namespace md::MarkdownASTStyler {

using platform::Attributes;
using platform::Color;
using platform::Font;
using platform::Range;
namespace Name = platform::AttributeName;

namespace {

/// Pushes `nodes` so that the first one comes off the stack first.
template <typename Entry, typename Make>
void pushInOrder(std::vector<Entry> &stack, const std::vector<InlineNode> &nodes, Make make)
{
    // The stack is last in, first out, so the nodes go on in reverse: for a, b, c the pushes are
    // c, b, a, and a is popped first.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
        stack.push_back(make(*it));
}

/// Visits `nodes` and their descendants in text order; `visit(node)` answers whether to go
/// into the node's children. An explicit stack keeps deep nesting off the call stack.
template <typename Visit>
void walk(const std::vector<InlineNode> &nodes, Visit visit)
{
    // The entries point into the caller's tree, so `visit` must not change the node lists while
    // the walk runs.
    std::vector<const InlineNode *> stack;
    pushInOrder(stack, nodes, [](const InlineNode &n) { return &n; });
    while (!stack.empty()) {
        const InlineNode *node = stack.back();
        stack.pop_back();
        // Children land on top of the node's remaining siblings, so a whole subtree is visited
        // before the next sibling. This is what keeps the visits in text order.
        if (visit(*node))
            pushInOrder(stack, node->children(), [](const InlineNode &n) { return &n; });
    }
}

/// Calls `body` with each list of inlines of `block`, in order (a list gives one per item).
template <typename Body>
void forEachInlineList(const BlockNode &block, Body body)
{
    switch (block.kind) {
    case BlockNode::Kind::paragraph:
    case BlockNode::Kind::heading:
    case BlockNode::Kind::blockquote:
        body(block.inlines);
        break;
    case BlockNode::Kind::list:
        for (const ListItem &item : block.items)
            body(item.inlines);
        break;
    default:
        break;
    }
}

/// True when `range` shares a unit with one of `sorted` (in text order, without overlaps).
bool meetsAny(const std::vector<Range> &sorted, Range range)
{
    // Finds the first range that ends after `range` starts. If that one does not intersect, it
    // begins at or after the end of `range`, and so do the later ones, so one check is enough.
    // With sorted ranges 2..5 and 8..10, a query of 5..7 skips the first (5 < 5 fails), tests
    // 8..10 and answers false.
    auto it = std::upper_bound(sorted.begin(), sorted.end(), range.location,
                               [](qsizetype location, const Range &r) { return location < r.end(); });
    return it != sorted.end() && it->intersects(range);
}

unsigned traitsOf(EmphasisKind kind)
{
    switch (kind) {
    case EmphasisKind::italic:
        return italicTrait;
    case EmphasisKind::bold:
        return boldTrait;
    case EmphasisKind::boldItalic:
        return italicTrait | boldTrait;
    }
    return 0;
}

/// The range between an emphasis's or strikethrough's two markers.
Range between(const MarkerRanges &markers)
{
    // For "**bold**" at 0 the markers are 0..2 and 6..8, which gives location 2 and length 4. With
    // fewer than two markers there is nothing to enclose.
    if (markers.size() < 2)
        return Range::none();
    return Range(markers[0].end(), markers[1].location - markers[0].end());
}

// Styles a code span completely, including its backticks, which is why hideInlineMarkers passes
// over code nodes. Whether the backticks show depends on the span's own range alone: a caret
// elsewhere in a surrounding emphasis leaves them shrunk.
void styleCodeSpan(const InlineNode &node, const Ctx &ctx, StylingRuns &runs)
{
    const Range range = node.range();
    const Range content = node.content();
    appendRun(runs, content, {{Name::font, ctx.codeFont}, {Name::backgroundColor, ctx.codeBackground}});
    appendRun(runs, range, {{Name::spellingState, 0}});
    const Color muted = ctx.config.theme.mutedText;
    const Attributes backticks = isActive(range, ctx)
        ? Attributes {{Name::foregroundColor, muted}, {Name::font, ctx.codeFont}}
        : Attributes {{Name::foregroundColor, muted.withAlpha(ctx.config.markers.inlineCodeMarkerAlpha)},
                      {Name::font, ctx.inlineMarkerFont}};
    // The backtick runs are the gaps between the whole range and the content, so delimiters of
    // several backticks work too: range 0..5 with content 2..3 gives 0..2 and 3..5.
    appendRun(runs, Range(range.location, content.location - range.location), backticks);
    appendRun(runs, Range(content.end(), range.end() - content.end()), backticks);
}

/// True unless `url` holds a control character or a "%" that two hex digits do not follow:
/// characters a URL may not hold as written (spaces, letters beyond ASCII, braces) are
/// escaped, as a browser's address field would.
bool isWellFormedURL(const QString &url)
{
    // For "%" the length is tested before the two following units are read: in "a%4" the sign is
    // at 1 and 1 + 2 >= 3, so the string is rejected without reading past its end.
    for (qsizetype i = 0; i < url.size(); ++i) {
        const char16_t c = url[i].unicode();
        if (c < 0x20 || c == 0x7F)
            return false;
        if (c == u'%' && (i + 2 >= url.size() || !isxdigit(url[i + 1].unicode()) || !isxdigit(url[i + 2].unicode())))
            return false;
    }
    return true;
}

/// The link attribute of a written destination: a URL, or the text as written when the URL
/// type cannot hold it (a port that is no number); nothing when it is no URL at all.
std::optional<platform::AttributeValue> linkValue(const QString &destination)
{
    if (!isWellFormedURL(destination))
        return std::nullopt;
    const QUrl url(destination, QUrl::TolerantMode);
    if (url.isValid())
        return platform::AttributeValue(url);
    return platform::AttributeValue(destination);
}

// Styles the link's own text range and markers; nested inlines are left to styleInlines, which
// pushes the children afterwards. When linkValue gives nothing, the text gets neither colour nor
// link here, but the markers are still muted.
void styleLink(const InlineNode &node, const Ctx &ctx, StylingRuns &runs)
{
    const Range range = node.range();
    appendRun(runs, range, {{Name::spellingState, 0}});
    QString destination = ctx.ns.mid(node.url().location, node.url().length);
    if (!destination.contains(QLatin1String("://")))
        destination.prepend(QLatin1String("https://"));
    const MarkdownEditorTheme &theme = ctx.config.theme;
    if (const std::optional<platform::AttributeValue> link = linkValue(destination)) {
        const Color activeColour = theme.link.withAlpha(ctx.config.link.activeLinkAlpha);
        // While the caret is in the link, its text gets just a colour, with no link attribute and
        // no underline.
        if (isActive(range, ctx))
            appendRun(runs, node.textRange(), {{Name::foregroundColor, activeColour}});
        else
            appendRun(runs, node.textRange(),
                      {{Name::link, *link},
                       {Name::underlineStyle, qint64(platform::UnderlineStyle::single)},
                       {Name::foregroundColor, theme.link}});
    }
    // The markers are muted in both states. For an inactive link, hideInlineMarkers later appends
    // its collapsing runs over the same ranges.
    for (const Range &marker : node.markers())
        appendRun(runs, marker, {{Name::foregroundColor, theme.mutedText}});
}

// Shrinks and clears "(destination)" of a link or image whose markers are [, ], (, ).
void hideDestination(const MarkerRanges &markers, const Ctx &ctx, StylingRuns &runs)
{
    // For "[a](b)" at 0 the third marker is 3..4 and the fourth 5..6, so the run covers 3..6: both
    // parentheses and the destination between them. With fewer than four markers there is no such
    // part to hide.
    if (markers.size() >= 4)
        appendRun(runs, Range(markers[2].location, markers[3].end() - markers[2].location),
                  {{Name::font, ctx.inlineMarkerFont}, {Name::foregroundColor, Color::clear()}});
}

bool isBracket(char16_t c)
{
    return c == u'[' || c == u']' || c == u'(' || c == u')';
}

} // namespace

// Traits are added and never removed, so nested emphasis accumulates: italic inside a bold font
// gives bold italic, and a bold heading font stays bold.
Font fontAddingTraits(unsigned traits, const Font &font)
{
    return font.withTraits(font.isBold() || (traits & boldTrait), font.isItalic() || (traits & italicTrait));
}

// Walks the nodes in text order with a stack of node and inherited font. A parent's run is
// appended before those of its children, so the more specific font of an inner emphasis comes
// later in `runs` than the outer one.
void styleInlines(const std::vector<InlineNode> &nodes, const Font &font, const Ctx &ctx, StylingRuns &runs)
{
    struct Pending {
        const InlineNode *node;
        Font font;
    };
    std::vector<Pending> stack;
    pushInOrder(stack, nodes, [&](const InlineNode &n) { return Pending {&n, font}; });
    while (!stack.empty()) {
        // The entry is taken out before the pop, which destroys it; the pushes at the end of the
        // loop may also reallocate the stack.
        const Pending pending = std::move(stack.back());
        stack.pop_back();
        const InlineNode &node = *pending.node;
        Font childFont = pending.font;
        switch (node.kind()) {
        case InlineNode::Kind::code:
            styleCodeSpan(node, ctx, runs);
            break;
        case InlineNode::Kind::emphasis:
            childFont = fontAddingTraits(traitsOf(node.emphasisKind()), pending.font);
            // The font run leaves out the markers themselves, which keep the font of the
            // surrounding text until hideInlineMarkers collapses them.
            appendRun(runs, between(node.markers()), {{Name::font, childFont}});
            break;
        case InlineNode::Kind::link:
            styleLink(node, ctx, runs);
            break;
        case InlineNode::Kind::wikiLink:
            styleWikiLink(node.range(), node.name(), node.markers(), ctx, runs);
            break;
        case InlineNode::Kind::strikethrough:
            appendRun(runs, between(node.markers()),
                      {{Name::strikethroughStyle, qint64(platform::UnderlineStyle::single)},
                       {Name::strikethroughColor, ctx.config.theme.strikethroughColor}});
            break;
        case InlineNode::Kind::text:
        case InlineNode::Kind::image:
        case InlineNode::Kind::imageEmbed:
        case InlineNode::Kind::inlineLatex:
        case InlineNode::Kind::escape:
            break; // the image and LaTeX passes draw these; escapes only hide their backslash
        }
        // Just the emphasis case changes `childFont`; children of other kinds, such as a link's
        // text, go on with the font their parent was given.
        pushInOrder(stack, node.children(), [&](const InlineNode &n) { return Pending {&n, childFont}; });
    }
}

// Works in two layers. The stored id, if there is one, is attached whether or not the caret is in
// the link. The resolver is asked only when the caret is outside, and its answer decides between a
// link attribute and the disabled text colour.
void styleWikiLink(Range range, Range name, const MarkerRanges &markers, const Ctx &ctx, StylingRuns &runs)
{
    appendRun(runs, range, {{Name::spellingState, 0}});
    // `wikiLinkID` may be an empty function, and calling one would throw, hence the test before
    // the call.
    const std::optional<QString> id = ctx.wikiLinkID ? ctx.wikiLinkID(range) : std::nullopt;
    const QString nameText = ctx.ns.mid(name.location, name.length);
    Attributes attributes;
    if (id)
        attributes.insert(AttributeKey::nodeLinkID(), *id);
    if (!isActive(range, ctx)) {
        // The stored id takes precedence over the shown name, both for the lookup and as the value
        // of the link attribute.
        const QString target = id.value_or(nameText);
        const std::optional<WikiLinkResolution> resolution = ctx.config.services.wikiLinks->resolve(target, name);
        if (resolution && resolution->exists)
            attributes.insert(Name::link, target);
        else
            attributes.insert(Name::foregroundColor, ctx.config.theme.disabledText);
    }
    // Nothing is left to append when the link is active and has no stored id.
    if (!attributes.isEmpty())
        appendRun(runs, name, attributes);
    for (const Range &marker : markers)
        appendRun(runs, marker, {{Name::foregroundColor, ctx.config.theme.mutedText}});
}

// Must run after the blocks are styled, so that the collapsing runs follow the colours already
// given to the same markers.
void hideInactiveMarkers(const std::vector<BlockNode> &blocks, const Ctx &ctx, StylingRuns &runs)
{
    for (const BlockNode &block : blocks) {
        if (!isInScope(block.range, ctx))
            continue;
        // Headings are the one block kind whose own markers are collapsed here. The whole block
        // range is tested, so a caret anywhere in the heading keeps its markers visible.
        if (block.kind == BlockNode::Kind::heading && !isActive(block.range, ctx)) {
            for (const Range &marker : block.markers)
                appendRun(runs, marker, collapseAttributes(ctx));
        }
        // Inline constructs start with `false` even in an active heading: a caret in its plain
        // text shows the heading markers but not those of a bold word further along.
        forEachInlineList(block, [&](const std::vector<InlineNode> &inlines) {
            hideInlineMarkers(inlines, ctx, false, runs);
        });
    }
}

// Each stack entry carries whether a construct around the node is active, so visibility passes
// from the outside in but not the other way.
void hideInlineMarkers(const std::vector<InlineNode> &nodes, const Ctx &ctx, bool enclosingActive, StylingRuns &runs)
{
    struct Pending {
        const InlineNode *node;
        bool enclosingActive;
    };
    std::vector<Pending> stack;
    pushInOrder(stack, nodes, [&](const InlineNode &n) { return Pending {&n, enclosingActive}; });
    const Attributes collapse = collapseAttributes(ctx);
    while (!stack.empty()) {
        const Pending pending = stack.back();
        stack.pop_back();
        const InlineNode &node = *pending.node;
        const MarkerRanges &markers = node.markers();
        switch (node.kind()) {
        case InlineNode::Kind::emphasis:
        case InlineNode::Kind::strikethrough:
        case InlineNode::Kind::link: {
            // With "**a *b* c**" and the caret on "a", the outer emphasis is active and passes
            // that on, so the inner asterisks show too. With the caret outside both, each pair is
            // collapsed by its own test.
            const bool active = pending.enclosingActive || isActive(node.range(), ctx);
            if (!active) {
                for (const Range &marker : markers)
                    appendRun(runs, marker, collapse);
                if (node.kind() == InlineNode::Kind::link)
                    hideDestination(markers, ctx, runs);
            }
            pushInOrder(stack, node.children(), [&](const InlineNode &n) { return Pending {&n, active}; });
            break;
        }
        case InlineNode::Kind::image:
        case InlineNode::Kind::wikiLink:
        case InlineNode::Kind::escape:
            if (!pending.enclosingActive && !isActive(node.range(), ctx)) {
                for (const Range &marker : markers)
                    appendRun(runs, marker, collapse);
                // An image that is not shown as a picture reads as its alt text, as a link
                // reads as its text: its destination goes with its markers.
                if (node.kind() == InlineNode::Kind::image)
                    hideDestination(markers, ctx, runs);
            }
            break;
        case InlineNode::Kind::text:
        case InlineNode::Kind::code:
        case InlineNode::Kind::imageEmbed:
        case InlineNode::Kind::inlineLatex:
            break;
        }
    }
}

// Nodes are visited in text order and a code span is not entered, so the ranges come out sorted
// and apart, as meetsAny needs.
void collectInlineCodeRanges(const std::vector<InlineNode> &nodes, std::vector<Range> &ranges)
{
    walk(nodes, [&](const InlineNode &node) {
        switch (node.kind()) {
        case InlineNode::Kind::code:
            ranges.push_back(node.range());
            return false;
        case InlineNode::Kind::emphasis:
        case InlineNode::Kind::link:
        case InlineNode::Kind::strikethrough:
            return true;
        default:
            return false;
        }
    });
}

// A fenced block adds its whole range and has no inline lists in forEachInlineList, so it is not
// counted twice. The order of the result follows the order of `blocks`.
std::vector<Range> codeRanges(const std::vector<BlockNode> &blocks)
{
    std::vector<Range> ranges;
    for (const BlockNode &block : blocks) {
        if (block.kind == BlockNode::Kind::codeBlock)
            ranges.push_back(block.range);
        forEachInlineList(
            block, [&](const std::vector<InlineNode> &inlines) { collectInlineCodeRanges(inlines, ranges); });
    }
    return ranges;
}

// These ranges matter to styleIncompleteLinks: a box such as "[ ]" or "[x]" has the form of
// bracketed text without a destination and would otherwise be coloured as an unfinished link.
std::vector<Range> taskCheckboxRanges(const std::vector<BlockNode> &blocks)
{
    std::vector<Range> ranges;
    for (const BlockNode &block : blocks) {
        if (block.kind != BlockNode::Kind::list)
            continue;
        for (const ListItem &item : block.items) {
            if (item.checkbox)
                ranges.push_back(*item.checkbox);
        }
    }
    return ranges;
}

// Unlike the search for code spans, this one stops at a link instead of entering it: the outer
// range already covers what is inside, and adding inner ranges would break the no-overlap rule of
// meetsAny.
std::vector<Range> explicitLinkRanges(const std::vector<BlockNode> &blocks)
{
    std::vector<Range> ranges;
    for (const BlockNode &block : blocks) {
        forEachInlineList(block, [&](const std::vector<InlineNode> &inlines) {
            walk(inlines, [&](const InlineNode &node) {
                switch (node.kind()) {
                case InlineNode::Kind::link:
                case InlineNode::Kind::image:
                case InlineNode::Kind::wikiLink:
                case InlineNode::Kind::imageEmbed:
                    ranges.push_back(node.range());
                    return false;
                case InlineNode::Kind::emphasis:
                case InlineNode::Kind::strikethrough:
                    return true;
                default:
                    return false;
                }
            });
        });
    }
    return ranges;
}

void linkBareURLs(const Ctx &ctx, const std::vector<Range> &codes, const std::vector<Range> &explicitLinks,
                  StylingRuns &runs)
{
    // Stands in for the scoped ranges when the whole document is styled, so both cases share one
    // loop.
    const std::vector<Range> whole {Range(0, ctx.ns.size())};
    for (const Range &range : ctx.scopedRanges ? *ctx.scopedRanges : whole) {
        for (const platform::DetectedLink &found : platform::LinkDetector::links(ctx.ns, range)) {
            // Code shows as typed, and an explicit link's written destination wins.
            if (meetsAny(codes, found.range) || meetsAny(explicitLinks, found.range))
                continue;
            appendRun(runs, found.range, {{Name::link, found.url}});
        }
    }
}

// Runs the patterns one after another in enum order over the ranges, so text matched by two
// patterns gets runs from both. For "[[]]" the inner "[]" is coloured first and the whole
// construct after it.
void styleIncompleteLinks(const Ctx &ctx, const std::vector<Range> &codes, const std::vector<Range> &boxes,
                          StylingRuns &runs)
{
    const QString &text = ctx.ns;
    const Color muted = ctx.config.theme.mutedText;
    const Color incomplete = ctx.config.theme.incompleteLink.withAlpha(ctx.config.link.incompleteLinkAlpha);
    const std::vector<Range> whole {Range(0, text.size())};
    const std::vector<Range> &ranges = ctx.scopedRanges ? *ctx.scopedRanges : whole;
    for (int pattern = 0; pattern < incompleteLinkPatternCount; ++pattern) {
        for (const Range &range : ranges) {
            for (const Range &matched : incompleteLinkMatches(pattern, text, range)) {
                if (meetsAny(codes, matched) || meetsAny(boxes, matched))
                    continue;
                // Brackets muted, everything else in the unfinished colour; neighbours of one
                // kind share a run.
                qsizetype spanStart = matched.location;
                // The loop goes one step past the last unit so that the final span is also
                // appended. For "[ab]" at 0 it cuts at 1, 3 and 4, giving 0..1 muted, 1..3
                // incomplete and 3..4 muted.
                for (qsizetype i = matched.location; i <= matched.end(); ++i) {
                    // The end test comes first and short-circuits, so `text[i]` is not read at the
                    // match's end, which may be the end of the text.
                    const bool ends = i == matched.end()
                        || (i > spanStart && isBracket(text[i].unicode()) != isBracket(text[spanStart].unicode()));
                    if (!ends)
                        continue;
                    appendRun(runs, Range(spanStart, i - spanStart),
                              {{Name::foregroundColor, isBracket(text[spanStart].unicode()) ? muted : incomplete}});
                    spanStart = i;
                }
            }
        }
    }
}

} // namespace md::MarkdownASTStyler
