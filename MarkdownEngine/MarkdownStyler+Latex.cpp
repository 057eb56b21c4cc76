// Display and inline formulas, drawn by the host's LaTeX renderer in place of their source.

#include "MarkdownEngine/MarkdownStyler.h"

#include "MarkdownEngine/MarkdownEditorServices.h"
#include "MarkdownEngine/RenderingAttributeKeys.h"
#include "platform/foundation/StringRules.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>

namespace md::MarkdownStyler {

namespace {

using platform::AttributeValue;
using platform::Range;
namespace Name = platform::AttributeName;

// Formula sizes follow the heading they sit in. Fixed here rather than read from the heading
// settings, so that a host's heading sizes do not rescale its formulas.
constexpr std::array<double, 6> headingScale {2.0, 1.5, 1.17, 1.0, 0.83, 0.67};

QString textOf(const QString &text, Range range)
{
    return text.mid(range.location, range.length);
}

std::vector<MarkdownToken> tokensOfKind(const std::vector<MarkdownToken> &tokens, MarkdownTokenKind kind)
{
    std::vector<MarkdownToken> found;
    for (const MarkdownToken &token : tokens) {
        if (token.kind == kind)
            found.push_back(token);
    }
    return found;
}

// The tokens of one kind, collected on first use: a document without formulas never walks its
// whole token list for them.
class TokensOfKind {
public:
    TokensOfKind(const std::vector<MarkdownToken> &tokens, MarkdownTokenKind kind) : all(tokens), kind(kind) {}
    const std::vector<MarkdownToken> &get()
    {
        if (!found)
            found = tokensOfKind(all, kind);
        return *found;
    }

private:
    const std::vector<MarkdownToken> &all;
    MarkdownTokenKind kind;
    std::optional<std::vector<MarkdownToken>> found;
};

// The size a formula is typeset at: the body size, scaled by the level of the heading whose
// text holds the formula's start.
double formulaFontSize(const MarkdownToken &formula, const std::vector<MarkdownToken> &headings,
                       const StylingContext &context)
{
    const qsizetype start = formula.contentRange.location;
    double factor = 1;
    for (const MarkdownToken &heading : headings) {
        const Range content = heading.contentRange;
        if (content.location <= start && start < content.end()) {
            const qsizetype level = heading.markerRanges.empty() ? 1 : heading.markerRanges.front().length;
            factor = headingScale[size_t(std::clamp<qsizetype>(level, 1, 6) - 1)];
            break;
        }
    }
    return context.baseFont.pointSize() * factor;
}

StylingRun spellingRun(const MarkdownToken &token)
{
    return {token.range, {{Name::spellingState, AttributeValue(0)}}};
}

bool meetsCode(const MarkdownToken &token, const StylingContext &context)
{
    return MarkdownToken::anyIntersects(token.range, context.codeTokens);
}

std::optional<LatexRenderResult> rendered(const QString &latex, double fontSize, const MarkdownEditorTheme &theme,
                                          const StylingContext &context)
{
    std::optional<LatexRenderResult> result = context.configuration.services.latex->render(latex, fontSize, theme);
    if (result && result->image.isNull())
        return std::nullopt;
    return result;
}

void append(StylingRuns &runs, StylingRuns &&more)
{
    runs.insert(runs.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// The font each character ends up with once the given runs are applied in order (the base
// font where none sets one), answered by a binary search over the stretches of one winner.
class CarriedFonts {
public:
    CarriedFonts(const StylingRuns &runs, platform::Font baseFont) : base(std::move(baseFont))
    {
        struct Edge {
            qsizetype at;
            size_t run;
            bool opens;
        };
        std::vector<Edge> edges;
        for (size_t i = 0; i < runs.size(); ++i) {
            const auto font = runs[i].attributes.constFind(Name::font);
            if (font == runs[i].attributes.constEnd() || !font->fontValue() || runs[i].range.length < 1)
                continue;
            fonts.push_back(*font->fontValue());
            edges.push_back({runs[i].range.location, fonts.size() - 1, true});
            edges.push_back({runs[i].range.end(), fonts.size() - 1, false});
        }
        std::sort(edges.begin(), edges.end(), [](const Edge &a, const Edge &b) { return a.at < b.at; });
        std::set<size_t> covering; // by run order: the last one wins
        for (size_t i = 0; i < edges.size();) {
            const qsizetype at = edges[i].at;
            for (; i < edges.size() && edges[i].at == at; ++i) {
                if (edges[i].opens)
                    covering.insert(edges[i].run);
                else
                    covering.erase(edges[i].run);
            }
            stretches[at] = covering.empty() ? none : *covering.rbegin();
        }
    }

    const platform::Font &at(qsizetype location) const
    {
        auto stretch = stretches.upper_bound(location);
        if (stretch == stretches.begin())
            return base;
        --stretch;
        return stretch->second == none ? base : fonts[stretch->second];
    }

private:
    static constexpr size_t none = size_t(-1);
    platform::Font base;
    std::vector<platform::Font> fonts;
    std::map<qsizetype, size_t> stretches; // stretch start -> winning font (to the next start)
};

} // namespace

StylingRuns styleBlockLatex(const StylingContext &context)
{
    StylingRuns runs;
    const QString &text = context.nsText;
    const MarkdownEditorConfiguration &configuration = context.configuration;
    TokensOfKind headings(context.tokens, MarkdownTokenKind::heading);
    for (size_t index = 0; index < context.tokens.size(); ++index) {
        const MarkdownToken &token = context.tokens[index];
        if (token.kind != MarkdownTokenKind::blockLatex || meetsCode(token, context))
            continue;
        const bool active = context.activeTokenIndices.contains(qsizetype(index));
        const QString content = textOf(text, token.contentRange);
        const QString formula = platform::trimmed(content);
        runs.push_back(spellingRun(token));

        // A formula sharing its paragraph with other text stays plain source.
        const std::optional<Range> paragraph = emptyParagraphRange(text, token.range);
        if (!paragraph)
            continue;
        const double fontSize = formulaFontSize(token, headings.get(), context);
        const std::optional<LatexRenderResult> result =
            active || formula.isEmpty() ? std::nullopt : rendered(formula, fontSize, configuration.theme, context);
        if (!result) {
            appendColorRuns(token.markerRanges, runs, configuration.theme);
            continue;
        }

        platform::ParagraphStyle anchorStyle;
        anchorStyle.paragraphSpacingBefore = std::max(0.0, configuration.blockLatex.paragraphSpacingBefore);
        anchorStyle.alignment = platform::TextAlignment::center;
        const QSizeF size = result->size;
        applyBlockImageAttributes(token.range.location, token.contentRange, token.markerRanges, content,
                                  result->image, anchorStyle,
                                  QRectF(0, result->baselineOffset, size.width(), size.height()),
                                  configuration.blockLatex.paragraphSpacing, size.width(), size.height(), *paragraph,
                                  {}, {QStringLiteral("$$"), QStringLiteral("$$")}, context, runs);
    }
    return runs;
}

StylingRuns styleInlineLatex(const StylingContext &context, const StylingRuns &earlierRuns)
{
    StylingRuns runs;
    const QString &text = context.nsText;
    const MarkdownEditorConfiguration &configuration = context.configuration;
    const platform::Font &markerFont = context.latexMarkerFont;
    TokensOfKind headings(context.tokens, MarkdownTokenKind::heading);
    TokensOfKind tables(context.tokens, MarkdownTokenKind::table);
    TokensOfKind quotes(context.tokens, MarkdownTokenKind::blockquote);
    std::optional<CarriedFonts> carriedFonts; // made when the first formula is drawn

    MarkdownEditorTheme quotedTheme = configuration.theme;
    quotedTheme.latexLightModeText = configuration.theme.mutedText;
    quotedTheme.latexDarkModeText = configuration.theme.mutedText;

    for (size_t index = 0; index < context.tokens.size(); ++index) {
        const MarkdownToken &token = context.tokens[index];
        if (token.kind != MarkdownTokenKind::inlineLatex || token.markerRanges.size() < 2 || meetsCode(token, context))
            continue;
        // The table pass draws the formulas of its cells.
        const bool inTable = std::any_of(tables.get().begin(), tables.get().end(), [&](const MarkdownToken &table) {
            return table.range.location <= token.range.location && token.range.end() <= table.range.end();
        });
        if (inTable)
            continue;
        runs.push_back(spellingRun(token));

        const Range content = token.contentRange;
        const bool active = context.activeTokenIndices.contains(qsizetype(index));
        const bool quoted = std::any_of(quotes.get().begin(), quotes.get().end(), [&](const MarkdownToken &quote) {
            return quote.range.location <= token.range.location && token.range.location < quote.range.end();
        });
        const std::optional<LatexRenderResult> result =
            active ? std::nullopt
                   : rendered(textOf(text, content), formulaFontSize(token, headings.get(), context),
                              quoted ? quotedTheme : configuration.theme, context);
        if (!result) {
            appendColorRuns(token.markerRanges, runs, configuration.theme);
            continue;
        }

        const QSizeF size = result->size;
        if (content.length >= 1) {
            // The whole first character (both halves of a surrogate pair) carries the picture
            // and advances by its width.
            const Range anchor(content.location, platform::codePointLength(text, content.location));
            runs.push_back(
                {anchor,
                 {{AttributeKey::latexRenderedImage(), AttributeValue(result->image)},
                  {AttributeKey::latexImageBounds(),
                   AttributeValue(QRectF(0, result->baselineOffset, size.width(), size.height()))},
                  {Name::foregroundColor, AttributeValue(platform::Color::clear())},
                  {Name::font, AttributeValue(markerFont)},
                  {Name::kern, AttributeValue(size.width() - markerFont.width(textOf(text, anchor)))}}});
            const Range rest(anchor.end(), content.end() - anchor.end());
            if (rest.length > 0)
                append(runs, hiddenSourceRuns(rest, textOf(text, rest), markerFont));
        }
        const Range opening = token.markerRanges[0];
        append(runs, hiddenSourceRuns(opening, textOf(text, opening), markerFont));

        // The closing "$" keeps the font the other stylers gave it, so it is pulled back by its
        // width in that font.
        const Range closing = token.markerRanges[1];
        if (!carriedFonts)
            carriedFonts.emplace(earlierRuns, context.baseFont);
        const double closingWidth = carriedFonts->at(closing.location).width(textOf(text, closing));
        runs.push_back({closing,
                        {{Name::foregroundColor, AttributeValue(platform::Color::clear())},
                         {Name::kern, AttributeValue(-closingWidth)}}});
    }
    return runs;
}

} // namespace md::MarkdownStyler
