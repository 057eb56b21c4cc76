#pragma once

#include "platform/graphics/Color.h"

namespace md {

/// The named colours every styling pass draws with. The default theme's colours are the
/// platform's dynamic system colours, so it follows the light and dark appearance by itself.
/// Copies share the colour objects.
struct MarkdownEditorTheme {
    /// Body text; table source text while the caret is in a table.
    platform::Color bodyText;
    /// Shown syntax that is toned down: quote markers and bars, fences, wiki-link brackets,
    /// inline-code backticks, table pipes in source mode.
    platform::Color mutedText;
    /// Wiki links away from the caret that do not resolve or whose target does not exist.
    platform::Color disabledText;
    /// Heading "#" markers while shown.
    platform::Color headingMarker;
    /// Links; the text of an active link (with `LinkStyle::activeLinkAlpha`).
    platform::Color link;
    /// Link syntax that is not complete yet (with `LinkStyle::incompleteLinkAlpha`).
    platform::Color incompleteLink;
    /// Background of every find match but the current one (its alpha replaced).
    platform::Color findMatchHighlight;
    /// Background of the current find match, at full strength.
    platform::Color findCurrentMatchHighlight;
    /// Formula text under a light appearance, for the LaTeX renderer.
    platform::Color latexLightModeText;
    /// Formula text under a dark appearance, for the LaTeX renderer.
    platform::Color latexDarkModeText;
    /// Strikethrough lines, checked task items, thematic-break rules.
    platform::Color strikethroughColor;

    /// Every colour is required.
    MarkdownEditorTheme(platform::Color bodyText, platform::Color mutedText, platform::Color disabledText,
                        platform::Color headingMarker, platform::Color link, platform::Color incompleteLink,
                        platform::Color findMatchHighlight, platform::Color findCurrentMatchHighlight,
                        platform::Color latexLightModeText, platform::Color latexDarkModeText,
                        platform::Color strikethroughColor);

    /// The system colours. Built once, on first use (from any thread); each call returns a copy.
    static MarkdownEditorTheme defaultValue();
};

} // namespace md
