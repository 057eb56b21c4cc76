#include "MarkdownEngine/MarkdownStyler.h"

#include "MarkdownEngine/LayoutBridge.h"
#include "MarkdownEngine/MarkdownASTStyler.h"
#include "MarkdownEngine/MarkdownTokenizer.h"
#include "MarkdownEngine/NativeTextView.h"
#include "platform/foundation/TextStorage.h"
#include "platform/text/TextLayoutManager.h"
#include "platform/ui/TextView.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace md::MarkdownStyler {

namespace {

using platform::AttributeName::font;
using platform::AttributeName::foregroundColor;
using platform::AttributeName::paragraphStyle;
using platform::AttributeName::spellingState;
using platform::Range;

constexpr int tabStopCount = 24;

// Ranges of runs that keep spelling and grammar marks off their text.
std::vector<Range> spellingRanges(const StylingRuns &runs)
{
    std::vector<Range> ranges;
    for (const StylingRun &run : runs) {
        const auto state = run.attributes.constFind(spellingState);
        if (state != run.attributes.constEnd() && state->intValue() == 0)
            ranges.push_back(run.range);
    }
    return ranges;
}

// Sets `key` as a run does: an empty value removes it.
void addEntry(platform::Attributes &attributes, const QString &key, const platform::AttributeValue &value)
{
    if (value.isEmpty())
        attributes.remove(key);
    else
        attributes.insert(key, value);
}

// Gives every unit of `dirty` the base attributes with the runs that cover it added in run
// order, the way resetting the range and adding each clipped run would. A sweep over the run
// edges composes each stretch once, and one setAttributes per stretch reaches the storage, so
// stretches that come out as they were report no change.
void writeDirtyRange(platform::TextStorage &storage, Range dirty, const platform::Attributes &base,
                     const StylingRuns &runs)
{
    struct Edge {
        qsizetype at;
        size_t run;
        bool opens;
    };
    std::vector<Edge> edges;
    for (size_t i = 0; i < runs.size(); ++i) {
        const Range clipped = runs[i].range.intersection(dirty);
        if (clipped.isNotFound() || clipped.length < 1)
            continue;
        edges.push_back({clipped.location, i, true});
        edges.push_back({clipped.end(), i, false});
    }
    std::sort(edges.begin(), edges.end(), [](const Edge &a, const Edge &b) { return a.at < b.at; });

    std::set<size_t> covering;
    qsizetype position = dirty.location;
    const auto writeUpTo = [&](qsizetype end) {
        if (end <= position)
            return;
        platform::Attributes attributes = base;
        for (const size_t run : covering) {
            const platform::Attributes &added = runs[run].attributes;
            for (auto entry = added.constBegin(); entry != added.constEnd(); ++entry)
                addEntry(attributes, entry.key(), entry.value());
        }
        storage.setAttributes(attributes, Range(position, end - position));
        position = end;
    };
    for (const Edge &edge : edges) {
        writeUpTo(edge.at);
        if (edge.opens)
            covering.insert(edge.run);
        else
            covering.erase(edge.run);
    }
    writeUpTo(dirty.end());
}

// Lays out what the visible area shows, so that the view draws finished fragments. Paragraphs
// above it keep whatever layout they have: the walk starts at the top of the visible area, not
// at the document start, so a keystroke costs what it shows rather than what lies above.
void ensureVisibleLayout(platform::TextView &textView)
{
    if (!dynamic_cast<NativeTextView *>(&textView))
        return;
    platform::TextLayoutManager *manager = textView.textLayoutManager();
    if (!manager)
        return;
    const QRectF band = textView.visibleRect().translated(-textView.textContainerOrigin());
    manager->ensureLayoutForBounds(band);
}

} // namespace

BaseFontAndParagraphStyle baseFontAndParagraphStyle(const QString &fontName, double fontSize,
                                                    const std::shared_ptr<LayoutBridge> &,
                                                    const MarkdownEditorConfiguration &configuration)
{
    BaseFontAndParagraphStyle result {platform::Font::withFamily(fontName, fontSize), {}};
    const double naturalHeight = result.font.lineHeight();
    platform::ParagraphStyle &style = result.paragraphStyle;
    style.minimumLineHeight = std::ceil(naturalHeight) + configuration.paragraph.lineHeightExtraSpacing;
    style.lineSpacing = 0;
    style.paragraphSpacing = std::ceil(naturalHeight * configuration.paragraph.spacingFactor);
    style.paragraphSpacingBefore = 0;
    style.lineBreakMode = platform::LineBreakMode::byWordWrapping;
    style.tabStops.clear();
    for (int k = 1; k <= tabStopCount; ++k)
        style.tabStops.push_back({platform::TextAlignment::left, configuration.lists.indentPerLevel * k});
    style.defaultTabInterval = 0;
    return result;
}

platform::Attributes baseAttributes(const platform::Font &baseFont, const platform::ParagraphStyle &baseStyle,
                                    const MarkdownEditorTheme &theme)
{
    return {{font, platform::AttributeValue(baseFont)},
            {foregroundColor, platform::AttributeValue(theme.bodyText)},
            {paragraphStyle, platform::AttributeValue(baseStyle)}};
}

std::vector<Range> uniqueRanges(const std::vector<Range> &ranges)
{
    std::vector<Range> kept;
    for (const Range &range : ranges) {
        if (range.isNotFound() || range.length < 1)
            continue;
        if (std::find(kept.begin(), kept.end(), range) == kept.end())
            kept.push_back(range);
    }
    return kept;
}

StylingContext makeStylingContext(const QString &text, std::vector<MarkdownToken> tokens,
                                  const std::set<qsizetype> &activeTokenIndices, const platform::Font &baseFont,
                                  const std::shared_ptr<LayoutBridge> &layoutBridge,
                                  const MarkdownEditorConfiguration &configuration)
{
    StylingContext context;
    context.nsText = text;
    context.tokens = std::move(tokens);
    for (const MarkdownToken &token : context.tokens) {
        if (token.kind == MarkdownTokenKind::codeBlock || token.kind == MarkdownTokenKind::inlineCode)
            context.codeTokens.push_back(token);
    }
    context.activeTokenIndices = activeTokenIndices;
    // The base font is already the named face (or the system font); resizing it keeps the face
    // without searching the installed families again.
    context.baseFont = baseFont;
    context.layoutBridge = layoutBridge;
    context.baseDefaultLineHeight = std::ceil(context.baseFont.lineHeight());
    context.codeBackgroundColor = configuration.services.syntaxHighlighter->codeBlockBackgroundColor();
    context.latexMarkerFont = baseFont.withSize(configuration.markers.hiddenMarkerFontSize);
    context.configuration = configuration;
    return context;
}

void appendTokenPassRuns(const StylingContext &context, StylingRuns &runs)
{
    // In this order: block LaTeX, inline LaTeX, image embeds, image links, tables. The inline
    // LaTeX pass reads the fonts the runs so far give its closing delimiters.
    const auto append = [&runs](StylingRuns &&more) {
        runs.insert(runs.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    };
    append(styleBlockLatex(context));
    append(styleInlineLatex(context, runs));
    append(styleImageEmbeds(context));
    append(styleImageLinks(context));
    append(styleTables(context));
}

void apply(platform::TextView &textView, const std::shared_ptr<LayoutBridge> &layoutBridge,
           const std::vector<Range> &dirtyRanges, const platform::Font &baseFont,
           const platform::ParagraphStyle &baseParagraphStyle, qsizetype caret,
           const std::set<qsizetype> &activeTokenIndices, const WikiLinkIDLookup &wikiLinkID,
           std::optional<std::vector<MarkdownToken>> tokens, const MarkdownEditorConfiguration &configuration)
{
    std::vector<Range> dirty;
    for (const Range &range : uniqueRanges(dirtyRanges)) {
        const Range inText = range.intersection(Range(0, textView.string().size()));
        if (!inText.isNotFound() && inText.length >= 1)
            dirty.push_back(inText);
    }
    const platform::Attributes base = baseAttributes(baseFont, baseParagraphStyle, configuration.theme);
    textView.setTypingAttributes(base);
    if (dirty.empty()) {
        textView.setNeedsDisplayInRect(textView.visibleRect());
        return;
    }

    const QString text = textView.string();
    StylingContext context = makeStylingContext(
        text, tokens ? std::move(*tokens) : MarkdownTokenizer::tokens(text), activeTokenIndices, baseFont, layoutBridge,
        configuration);
    context.dirtyRanges = dirty;

    StylingRuns allRuns = MarkdownASTStyler::style(text, baseFont, caret, configuration, wikiLinkID, dirty);
    appendTokenPassRuns(context, allRuns);

    const std::vector<Range> spelling = spellingRanges(allRuns);
    if (layoutBridge && layoutBridge->textLayoutManager()) {
        for (const Range &range : spelling) {
            if (const auto textRange = layoutBridge->textRange(range.location, range.length))
                layoutBridge->textLayoutManager()->removeRenderingAttribute(spellingState, *textRange);
        }
    }

    platform::TextStorage &storage = *textView.textStorage();
    storage.beginEditing();
    for (const Range &range : spelling)
        storage.addAttribute(spellingState, platform::AttributeValue(0), range);
    for (const Range &range : dirty)
        writeDirtyRange(storage, range, base, allRuns);
    storage.endEditing();

    textView.setNeedsDisplayInRect(textView.visibleRect());
    ensureVisibleLayout(textView);
}

} // namespace md::MarkdownStyler
