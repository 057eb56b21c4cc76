/*
 * Turns table tokens into styling runs: a table in the active token set stays as source text with
 * muted pipes, and the others are shown as a drawn picture. styleTables walks the tokens in order,
 * parses the source, counts repeats of equal tables and only then skips those outside the dirty
 * ranges. Pictures come from a process-wide cache looked up by source and drawing inputs. The
 * width available in the view decides whether a picture also carries the scrollable-block
 * attributes.
 */
#include "MarkdownEngine/MarkdownStyler.h"

#include "MarkdownEngine/LayoutBridge.h"
#include "MarkdownEngine/RenderingAttributeKeys.h"
#include "platform/foundation/StringRules.h"
#include "platform/text/TextContainer.h"
#include "platform/text/TextLayoutManager.h"
#include "platform/ui/TextView.h"

#include <QHash>
#include <QRandomGenerator>

#include <cmath>
#include <unordered_map>

namespace md::MarkdownStyler {

namespace {

using platform::AttributeValue;
using platform::Range;
namespace Name = platform::AttributeName;

constexpr double fallbackTableWidth = 500;
// A container this wide or wider counts as unbounded, so its width says nothing about the visible
// room and the text view is measured instead.
constexpr double unboundedContainerWidth = 100000;
constexpr double scrollerStripHeight = 14;

size_t processSeed()
{
    // Drawn once per process, so hashes agree within one run but differ between runs; they must
    // not be stored and compared later.
    static const size_t seed = size_t(QRandomGenerator::system()->generate64());
    return seed;
}

platform::TextView *textViewOf(const StylingContext &context)
{
    if (!context.layoutBridge || !context.layoutBridge->textLayoutManager())
        return nullptr;
    const platform::TextContainer *container = context.layoutBridge->textLayoutManager()->textContainer();
    return container ? dynamic_cast<platform::TextView *>(container->textView()) : nullptr;
}

// Table pictures by what they are drawn from, so that a restyle does not build the picture of a
// table that did not change. Main thread only, like the pass. The entries left unused by the
// most recent passes go once the cache outgrows its capacity.
class TableImageCache {
public:
    static TableImageCache &shared()
    {
        static TableImageCache cache;
        return cache;
    }

    platform::Image image(const QString &source, const ParsedTable &table, const StylingContext &context,
                          platform::Appearance appearance)
    {
        const MarkdownEditorTheme &theme = context.configuration.theme;
        LatexRenderer *renderer = context.configuration.services.latex.get();
        std::vector<Entry> &entries = entriesBySource[source];
        for (Entry &entry : entries) {
            if (entry.font == context.baseFont && entry.bodyText == theme.bodyText && entry.mutedText == theme.mutedText
                && entry.codeBackground == context.codeBackgroundColor && entry.appearance == appearance
                && entry.renderer == renderer) {
                // The clock moves on with each hit and each insertion, so no two entries share a
                // stamp and dropOldest can split them exactly.
                entry.lastUse = ++useClock;
                return entry.image;
            }
        }
        // This local renderer only has to last through the drawing call. The entry records the
        // null pointer instead, so later lookups without a renderer still match.
        NoOpLatexRenderer none;
        LatexRenderer &latex = renderer ? *renderer : static_cast<LatexRenderer &>(none);
        const platform::Image image = renderTableImage(table.header, table.alignments, table.rows, context.baseFont,
                                                       theme, context.codeBackgroundColor, latex, appearance);
        entries.push_back({context.baseFont, theme.bodyText, theme.mutedText, context.codeBackgroundColor, appearance,
                           renderer, image, ++useClock});
        // The count covers entries across all sources, not map keys. Dropping may erase map nodes,
        // so `entries` must not be used after it; the picture returned is a local copy.
        if (++count > capacity)
            dropOldest();
        return image;
    }

private:
    struct Entry {
        platform::Font font;
        platform::Color bodyText;
        platform::Color mutedText;
        platform::Color codeBackground;
        platform::Appearance appearance;
        LatexRenderer *renderer;
        platform::Image image;
        quint64 lastUse;
    };

    void dropOldest()
    {
        // Keep the most recently used half.
        std::vector<quint64> uses;
        for (const auto &[source, entries] : entriesBySource)
            for (const Entry &entry : entries)
                uses.push_back(entry.lastUse);
        // Only the middle stamp has to be in place, so no full sort is needed. With 513 entries
        // the cutoff is the stamp at index 256: the 256 older entries go and 257 stay, among them
        // the one just added.
        std::nth_element(uses.begin(), uses.begin() + long(uses.size() / 2), uses.end());
        const quint64 cutoff = uses[uses.size() / 2];
        count = 0;
        for (auto it = entriesBySource.begin(); it != entriesBySource.end();) {
            std::erase_if(it->second, [cutoff](const Entry &entry) { return entry.lastUse < cutoff; });
            count += it->second.size();
            it = it->second.empty() ? entriesBySource.erase(it) : std::next(it);
        }
    }

    static constexpr size_t capacity = 512;
    std::unordered_map<QString, std::vector<Entry>> entriesBySource;
    size_t count = 0;
    quint64 useClock = 0;
};

// Without dirty ranges the whole text is being styled, so every table counts. Otherwise the token
// is widened to whole paragraphs first, so a change elsewhere in a paragraph it touches also
// restyles it.
bool meetsDirtyRanges(const StylingContext &context, Range tokenRange)
{
    if (!context.dirtyRanges)
        return true;
    const Range lines = platform::paragraphRange(context.nsText, tokenRange);
    return std::any_of(context.dirtyRanges->begin(), context.dirtyRanges->end(),
                       [&](Range dirty) { return dirty.intersects(lines); });
}

} // namespace

qint64 tableContentHash(const QString &source)
{
    size_t hash = ::qHash(QStringView(u"table-overlay-v1"), processSeed());
    hash = ::qHash(source, hash);
    return qint64(hash);
}

// Mixing in the occurrence tells equal tables apart: the first copy hashes with 0, the second with
// 1. No text position goes in, so typing above a table keeps its ID, while inserting an equal
// table before it shifts the number.
qint64 tableSourceID(const QString &source, qint64 occurrence)
{
    size_t hash = ::qHash(QStringView(u"table-overlay-v2"), processSeed());
    hash = ::qHash(source, hash);
    hash = ::qHash(quint64(occurrence), hash);
    return qint64(hash);
}

double availableTableWidth(const StylingContext &context)
{
    if (!context.layoutBridge || !context.layoutBridge->textLayoutManager())
        return fallbackTableWidth;
    const platform::TextContainer *container = context.layoutBridge->textLayoutManager()->textContainer();
    if (!container)
        return fallbackTableWidth;
    const double width = container->size().width();
    if (std::isfinite(width) && width > 0 && width < unboundedContainerWidth)
        return width;
    const platform::TextView *textView = textViewOf(context);
    if (!textView)
        return fallbackTableWidth;
    // The inset applies on both sides: a view 700 wide with an inset of 20 leaves 660. A view
    // narrower than its insets gives a negative width, which the checks below reject.
    const double insets = 2 * textView->textContainerInset().width();
    if (const double v = textView->bounds().width() - insets; std::isfinite(v) && v > 0)
        return v;
    if (const double v = textView->frame().width() - insets; std::isfinite(v) && v > 0)
        return v;
    return fallbackTableWidth;
}

StylingRuns styleTables(const StylingContext &context)
{
    StylingRuns runs;
    QHash<qint64, qint64> counts;
    const MarkdownEditorTheme &theme = context.configuration.theme;
    for (size_t i = 0; i < context.tokens.size(); ++i) {
        const MarkdownToken &token = context.tokens[i];
        if (token.kind != MarkdownTokenKind::table)
            continue;
        // Pushed before parsing, so a table token that parseTable rejects still keeps spelling
        // marks off its text.
        runs.push_back({token.range, {{Name::spellingState, AttributeValue(0)}}});
        const QString source = context.nsText.mid(token.range.location, token.range.length);
        const std::optional<ParsedTable> parsed = parseTable(source);
        if (!parsed)
            continue;
        const qint64 contentHash = tableContentHash(source);
        // Counting has to come before the dirty check. Otherwise the second of two equal tables,
        // restyled alone, would get occurrence 0 and with it the source ID of the first.
        const qint64 occurrence = counts.value(contentHash, 0);
        counts.insert(contentHash, occurrence + 1);

        // Only the spelling state reaches the storage outside the dirty ranges; a table whose
        // paragraphs lie outside them needs nothing more (its occurrence is counted above).
        if (!meetsDirtyRanges(context, token.range))
            continue;

        // The active set holds positions in the token list, so it must have been computed from the
        // same list as context.tokens.
        if (context.activeTokenIndices.count(qsizetype(i))) {
            runs.push_back({token.range,
                            {{Name::foregroundColor, AttributeValue(theme.bodyText)},
                             {Name::font, AttributeValue(context.baseFont)}}});
            // These runs must follow the body colour run, because writeDirtyRange lets later runs
            // override earlier ones for the same key. Positions in `source` are shifted by the
            // token's location to become text positions.
            for (qsizetype p = 0; p < source.size(); ++p) {
                if (source.at(p) == u'|')
                    runs.push_back({Range(token.range.location + p, 1),
                                    {{Name::foregroundColor, AttributeValue(theme.mutedText)}}});
            }
            continue;
        }

        // The grid's colours follow the appearance the table is shown in; this layer has one
        // appearance for the whole application.
        const platform::Appearance appearance = platform::currentAppearance();
        const platform::Image image = TableImageCache::shared().image(source, *parsed, context, appearance);
        const double w = image.size().width();
        const double h = image.size().height();
        const double available = availableTableWidth(context);
        const qint64 sourceID = tableSourceID(source, occurrence);
        // Without this range the table gets no picture and keeps only its spelling run.
        const std::optional<Range> fullRange = emptyParagraphRange(context.nsText, token.range);
        if (!fullRange)
            continue;

        platform::ParagraphStyle anchorStyle;
        anchorStyle.paragraphSpacingBefore = std::max(0.0, 0.5 * context.baseDefaultLineHeight);
        anchorStyle.alignment = platform::TextAlignment::left;
        platform::Attributes extra;
        double anchorAdvance = w;
        double anchorLineHeight = h;
        // The half-unit tolerance keeps rounding from making a fitting table scroll: with 600
        // available, a width of 600.4 stays whole and 600.6 scrolls. A scrolling table advances by
        // just the available width, and its line grows by the scroller strip, so a picture 200
        // high takes 214.
        if (w > available + 0.5) {
            extra.insert(AttributeKey::scrollableBlockNaturalWidth(), AttributeValue(w));
            extra.insert(AttributeKey::scrollableBlockSourceID(), AttributeValue(sourceID));
            extra.insert(AttributeKey::scrollableBlockTotalHeight(), AttributeValue(h + scrollerStripHeight));
            extra.insert(AttributeKey::scrollableBlockFullRange(), AttributeValue(*fullRange));
            anchorAdvance = available;
            anchorLineHeight = h + scrollerStripHeight;
        }
        // The picture's bounds keep the natural size even when the table scrolls; only the advance
        // and the line height differ.
        applyBlockImageAttributes(token.range.location, token.contentRange, token.markerRanges, source, image,
                                  anchorStyle, QRectF(0, 0, w, h), 0.5 * context.baseDefaultLineHeight, anchorAdvance,
                                  anchorLineHeight, *fullRange, extra, {}, context, runs);
    }
    return runs;
}

} // namespace md::MarkdownStyler
