#pragma once

// Every tunable of the editor engine, carried in one plain value. Hosts start from the presets
// (`T::defaultValue()`, the parameterless initializer gives the same values), change what they
// want and hand the result to the editor. Lengths are points, "em" values multiples of a font's
// point size, alphas 0 to 1.

#include "MarkdownEngine/MarkdownEditorServices.h"
#include "MarkdownEngine/MarkdownEditorTheme.h"

#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace md {

/// How Markdown markers ("#", "**", backticks, brackets) look.
struct MarkerStyle {
    /// Point size of the face that hidden markers are set in.
    double hiddenMarkerFontSize = 0.1;
    /// Alpha of `mutedText` for the backticks of an inline code span that is not active.
    double inlineCodeMarkerAlpha = 0.5;
    /// Alpha of `findMatchHighlight` for every find match but the current one.
    double findMatchHighlightAlpha = 0.65;

    static constexpr MarkerStyle defaultValue() { return {}; }
    friend bool operator==(const MarkerStyle &, const MarkerStyle &) = default;
};

/// Fenced code blocks.
struct CodeBlockStyle {
    /// Code font size = base size times this, rounded to the nearest whole point.
    double fontSizeScale = 0.85;
    /// Spacing before and after each code line.
    double paragraphSpacing = 2.0;
    /// Head indents of code lines; their tail indent is the negative of it.
    double horizontalIndent = 12.0;

    static constexpr CodeBlockStyle defaultValue() { return {}; }
    friend bool operator==(const CodeBlockStyle &, const CodeBlockStyle &) = default;
};

/// Inline code. Carried for hosts; inline code is sized by `CodeBlockStyle::fontSizeScale`.
struct InlineCodeStyle {
    double fontSizeScale = 0.85;

    static constexpr InlineCodeStyle defaultValue() { return {}; }
    friend bool operator==(const InlineCodeStyle &, const InlineCodeStyle &) = default;
};

/// Lists, and the typing assistant's list and pair helpers.
struct ListStyle {
    /// List and quote continuation and Tab indentation; when off, list blocks are not styled either.
    bool helpersEnabled = true;
    /// Closing partners for "(", "{" and "[".
    bool autoClosePairsEnabled = true;
    /// Indentation per nesting level, also the interval of the base paragraph style's tab stops.
    double indentPerLevel = 27.5;
    /// A list line at this level or deeper is not indented further by Tab.
    int maximumNestingLevel = 3;
    /// Added to the base line height of list item lines.
    double extraLineHeight = 2.0;

    static constexpr ListStyle defaultValue() { return {}; }
    friend bool operator==(const ListStyle &, const ListStyle &) = default;
};

/// Headings, by level: element 0 is level 1.
struct HeadingStyle {
    /// Heading font size = base size times the level's multiplier.
    std::vector<double> fontMultipliers = presetFontMultipliers();
    /// Space above a heading = heading font size times the level's value.
    std::vector<double> topSpacingEm = presetTopSpacingEm();

    HeadingStyle() = default;
    HeadingStyle(std::vector<double> fontMultipliers, std::vector<double> topSpacingEm)
        : fontMultipliers(std::move(fontMultipliers)), topSpacingEm(std::move(topSpacingEm))
    {
    }

    /// The preset (built once, on first use); each call returns a copy.
    static HeadingStyle defaultValue();

    /// The multiplier of `level`, clamped into 1...count: below 1 the first, above the count the last.
    /// An empty list answers 1.
    double fontMultiplier(int level) const;
    /// The top spacing of `level`, clamped as `fontMultiplier`. An empty list answers 0.
    double topSpacingEmForLevel(int level) const;

    friend bool operator==(const HeadingStyle &, const HeadingStyle &) = default;

private:
    static const std::vector<double> &presetFontMultipliers();
    static const std::vector<double> &presetTopSpacingEm();
};

/// Images shown in place of image links and image embeds.
struct ImageEmbedStyle {
    /// Least width of a shown image link; lower bound of an embed's requested width.
    double minimumWidth = 50;
    /// Largest shown width when the available width cannot be measured or is unreasonable.
    double fallbackMaxWidth = 650;
    /// An available width at or above this is not used.
    double unreasonableMaxWidth = 1'000'000;
    /// Least spacing before and after the paragraph that shows an image.
    double paragraphSpacing = 8;
    /// Gap between an image's visible source line and its preview while the caret is on it.
    double imageGap = 8;

    static constexpr ImageEmbedStyle defaultValue() { return {}; }
    friend bool operator==(const ImageEmbedStyle &, const ImageEmbedStyle &) = default;
};

/// Display formulas between "$$".
struct BlockLatexStyle {
    /// Least spacing before a rendered display formula.
    double paragraphSpacingBefore = 16;
    /// Spacing below a rendered display formula.
    double paragraphSpacing = 20;
    /// Carried for hosts; nothing in the engine reads it.
    double singleLetterPaddingBottom = 1;

    static constexpr BlockLatexStyle defaultValue() { return {}; }
    friend bool operator==(const BlockLatexStyle &, const BlockLatexStyle &) = default;
};

/// Inline formulas: no settings yet. Its one field holds nothing.
struct InlineLatexStyle {
    [[no_unique_address]] std::monostate placeholder;

    friend bool operator==(const InlineLatexStyle &, const InlineLatexStyle &) = default;
};

/// The boxes of task-list items.
struct CheckboxStyle {
    /// The extra space of a task item's box is the larger of this and
    /// ceil(`extraSpacingPerFontPointFraction` x the font's point size).
    double minimumExtraSpacing = 2;
    double extraSpacingPerFontPointFraction = 0.18;
    /// Carried for hosts; the layout fragment uses fixed factors equal to these presets.
    double sizeFromFontHeightFactor = 1.2;
    double sizeFromMarkerWidthFactor = 1.2;
    double iconInsetFraction = 0.01;

    static constexpr CheckboxStyle defaultValue() { return {}; }
    friend bool operator==(const CheckboxStyle &, const CheckboxStyle &) = default;
};

/// Links.
struct LinkStyle {
    /// Alpha of the theme's `link` colour for the text of an active link.
    double activeLinkAlpha = 0.55;
    /// Alpha of the theme's `incompleteLink` colour for link syntax that is not complete yet.
    double incompleteLinkAlpha = 0.7;

    static constexpr LinkStyle defaultValue() { return {}; }
    friend bool operator==(const LinkStyle &, const LinkStyle &) = default;
};

/// The base paragraph style of body text.
struct ParagraphStyle {
    /// Paragraph spacing as a fraction of the base font's natural line height, rounded up.
    double spacingFactor = 0.3;
    /// Added to the rounded-up natural line height to give body text's minimum line height.
    double lineHeightExtraSpacing = 2;

    static constexpr ParagraphStyle defaultValue() { return {}; }
    friend bool operator==(const ParagraphStyle &, const ParagraphStyle &) = default;
};

/// Empty scrollable space below the last line.
struct OverscrollPolicy {
    /// Overscroll as a fraction of the visible height, kept within `minPoints`...`maxPoints`.
    double percent = 0.5;
    double maxPoints = 450;
    double minPoints = 40;
    /// The overscroll starts once the content height passes this fraction of the visible height...
    double activationStartFraction = 0.15;
    /// ...and is fully present once it has grown by this fraction beyond the start.
    double activationRangeFraction = 0.85;

    static constexpr OverscrollPolicy defaultValue() { return {}; }
    friend bool operator==(const OverscrollPolicy &, const OverscrollPolicy &) = default;
};

/// Automatic scrolling while a selection is dragged past the editor's edge.
struct DragSelectionPolicy {
    /// Mouse movement (the larger of both axes) before a press counts as a drag.
    double movementThreshold = 5;
    /// Distance from the visible edge within which scrolling starts.
    double edgeTriggerDistance = 5;
    /// Distance scrolled per timer tick.
    double scrollStepPerTick = 12;
    /// Timer rate; the interval is 1 / this seconds.
    double ticksPerSecond = 60;

    static constexpr DragSelectionPolicy defaultValue() { return {}; }
    friend bool operator==(const DragSelectionPolicy &, const DragSelectionPolicy &) = default;
};

/// Content insets of the editor's scroll view.
struct SafeAreaInsets {
    double top = 0;
    double leading = 0;
    double trailing = 0;
    double bottom = 0;

    static constexpr SafeAreaInsets defaultValue() { return {}; }
    friend bool operator==(const SafeAreaInsets &, const SafeAreaInsets &) = default;
};

/// The scrollers of the editor's scroll view.
struct ScrollersPolicy {
    bool hasVerticalScroller = true;
    bool hasHorizontalScroller = false;
    bool autohidesScrollers = true;

    static constexpr ScrollersPolicy defaultValue() { return {}; }
    static constexpr ScrollersPolicy verticalAutohiding() { return {true, false, true}; }
    static constexpr ScrollersPolicy hidden() { return {false, false, true}; }
    static constexpr ScrollersPolicy bothAutohiding() { return {true, true, true}; }
    static constexpr ScrollersPolicy verticalAlways() { return {true, false, false}; }
    /// The same as `hidden()`.
    static constexpr ScrollersPolicy none() { return hidden(); }

    friend bool operator==(const ScrollersPolicy &, const ScrollersPolicy &) = default;
};

/// The text container inset of the editor's text view.
struct TextInsets {
    double horizontal = 0;
    double vertical = 0;

    static constexpr TextInsets defaultValue() { return {}; }
    friend bool operator==(const TextInsets &, const TextInsets &) = default;
};

/// The initial spell-checking switches of the editor's text view (the user may change them).
struct SpellCheckingPolicy {
    bool continuousSpellChecking = true;
    bool grammarChecking = true;
    bool automaticSpellingCorrection = true;

    static constexpr SpellCheckingPolicy defaultValue() { return {}; }
    friend bool operator==(const SpellCheckingPolicy &, const SpellCheckingPolicy &) = default;
};

/// The whole configuration of one editor: theme, services and every style and policy record.
/// A plain value: copies share the theme's colours and the service objects.
struct MarkdownEditorConfiguration {
    MarkdownEditorTheme theme;
    MarkdownEditorServices services;
    MarkerStyle markers;
    CodeBlockStyle codeBlock;
    InlineCodeStyle inlineCode;
    ListStyle lists;
    HeadingStyle headings;
    ImageEmbedStyle imageEmbed;
    BlockLatexStyle blockLatex;
    [[no_unique_address]] InlineLatexStyle inlineLatex;
    CheckboxStyle checkbox;
    LinkStyle link;
    ParagraphStyle paragraph;
    OverscrollPolicy overscroll;
    DragSelectionPolicy dragSelection;
    SafeAreaInsets safeAreaInsets;
    ScrollersPolicy scrollers;
    TextInsets textInsets;
    /// When present, the text is laid out at most this wide and centred; else it fills the editor.
    std::optional<double> readingWidth;
    SpellCheckingPolicy spellChecking;

    /// Every field is required; this is how a host builds a configuration.
    MarkdownEditorConfiguration(MarkdownEditorTheme theme, MarkdownEditorServices services, MarkerStyle markers,
                                CodeBlockStyle codeBlock, InlineCodeStyle inlineCode, ListStyle lists,
                                HeadingStyle headings, ImageEmbedStyle imageEmbed, BlockLatexStyle blockLatex,
                                InlineLatexStyle inlineLatex, CheckboxStyle checkbox, LinkStyle link,
                                ParagraphStyle paragraph, OverscrollPolicy overscroll,
                                DragSelectionPolicy dragSelection, SafeAreaInsets safeAreaInsets,
                                ScrollersPolicy scrollers, TextInsets textInsets, std::optional<double> readingWidth,
                                SpellCheckingPolicy spellChecking);

    /// The presets with the default theme and services, no reading width. Built once, on first
    /// use (from any thread); each call returns a copy.
    static MarkdownEditorConfiguration defaultValue();
};

} // namespace md
