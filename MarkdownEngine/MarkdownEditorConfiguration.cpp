/*
 * Builds the editor's configuration value and answers per-level heading lookups. The heading
 * presets are function-local statics that feed the default member initializers of HeadingStyle, so
 * a default-constructed style and defaultValue() hold equal lists. Both lookups go through
 * elementForLevel, which makes every integer level acceptable. The configuration's own default is
 * assembled once from the default of each part and then copied out, so a caller changes only its
 * own copy.
 */
#include "MarkdownEngine/MarkdownEditorConfiguration.h"

#include <algorithm>
#include <utility>

namespace md {

namespace {

/// The element for `level`, clamped into 1...count; `fallback` for an empty list.
double elementForLevel(const std::vector<double> &values, int level, double fallback)
{
    // This must come before the clamp: with a count of 0 the bounds would be 1 and 0, which
    // std::clamp does not allow.
    if (values.empty())
        return fallback;
    const qsizetype count = qsizetype(values.size());
    // Levels start at 1 and indexes at 0. With six values, level 0 becomes 1 and reads index 0,
    // level 3 reads index 2, and level 9 becomes 6 and reads index 5.
    const qsizetype index = std::clamp<qsizetype>(level, 1, count) - 1;
    return values[size_t(index)];
}

} // namespace

const std::vector<double> &HeadingStyle::presetFontMultipliers()
{
    static const std::vector<double> multipliers {2.0, 1.5, 1.17, 1.0, 0.83, 0.67};
    return multipliers;
}

const std::vector<double> &HeadingStyle::presetTopSpacingEm()
{
    static const std::vector<double> spacing {0.35, 0.3, 0.25, 0.2, 0.15, 0.1};
    return spacing;
}

HeadingStyle HeadingStyle::defaultValue()
{
    static const HeadingStyle preset;
    return preset;
}

double HeadingStyle::fontMultiplier(int level) const
{
    // The fallback of 1 leaves the base size unscaled; with the presets, level 9 gives 0.67.
    return elementForLevel(fontMultipliers, level, 1.0);
}

double HeadingStyle::topSpacingEmForLevel(int level) const
{
    return elementForLevel(topSpacingEm, level, 0.0);
}

MarkdownEditorConfiguration::MarkdownEditorConfiguration(
    MarkdownEditorTheme theme, MarkdownEditorServices services, MarkerStyle markers, CodeBlockStyle codeBlock,
    InlineCodeStyle inlineCode, ListStyle lists, HeadingStyle headings, ImageEmbedStyle imageEmbed,
    BlockLatexStyle blockLatex, InlineLatexStyle inlineLatex, CheckboxStyle checkbox, LinkStyle link,
    ParagraphStyle paragraph, OverscrollPolicy overscroll, DragSelectionPolicy dragSelection,
    SafeAreaInsets safeAreaInsets, ScrollersPolicy scrollers, TextInsets textInsets,
    std::optional<double> readingWidth, SpellCheckingPolicy spellChecking)
    : theme(std::move(theme)),
      services(std::move(services)),
      markers(markers),
      codeBlock(codeBlock),
      inlineCode(inlineCode),
      lists(lists),
      headings(std::move(headings)),
      imageEmbed(imageEmbed),
      blockLatex(blockLatex),
      inlineLatex(inlineLatex),
      checkbox(checkbox),
      link(link),
      paragraph(paragraph),
      overscroll(overscroll),
      dragSelection(dragSelection),
      safeAreaInsets(safeAreaInsets),
      scrollers(scrollers),
      textInsets(textInsets),
      readingWidth(readingWidth),
      spellChecking(spellChecking)
{
}

MarkdownEditorConfiguration MarkdownEditorConfiguration::defaultValue()
{
    // Arguments are matched by position, so they must follow the constructor's parameter order;
    // std::nullopt fills readingWidth.
    static const MarkdownEditorConfiguration configuration(
        MarkdownEditorTheme::defaultValue(), MarkdownEditorServices::defaultValue(), MarkerStyle::defaultValue(),
        CodeBlockStyle::defaultValue(), InlineCodeStyle::defaultValue(), ListStyle::defaultValue(),
        HeadingStyle::defaultValue(), ImageEmbedStyle::defaultValue(), BlockLatexStyle::defaultValue(),
        InlineLatexStyle {}, CheckboxStyle::defaultValue(), LinkStyle::defaultValue(), ParagraphStyle::defaultValue(),
        OverscrollPolicy::defaultValue(), DragSelectionPolicy::defaultValue(), SafeAreaInsets::defaultValue(),
        ScrollersPolicy::defaultValue(), TextInsets::defaultValue(), std::nullopt, SpellCheckingPolicy::defaultValue());
    return configuration;
}

} // namespace md
