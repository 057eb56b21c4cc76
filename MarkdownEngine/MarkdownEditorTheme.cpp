/*
 * Fills the colour set, either from eleven colours the caller passes or from the platform's system
 * colours.
 */
#include "MarkdownEngine/MarkdownEditorTheme.h"

#include <utility>

namespace md {

using platform::Color;

// The parameters have the members' names, so inside each initialiser the moved value is the
// parameter. All eleven share one type, so two swapped arguments still compile; keep this order
// the same as in the declaration.
MarkdownEditorTheme::MarkdownEditorTheme(Color bodyText, Color mutedText, Color disabledText, Color headingMarker,
                                         Color link, Color incompleteLink, Color findMatchHighlight,
                                         Color findCurrentMatchHighlight, Color latexLightModeText,
                                         Color latexDarkModeText, Color strikethroughColor)
    : bodyText(std::move(bodyText)),
      mutedText(std::move(mutedText)),
      disabledText(std::move(disabledText)),
      headingMarker(std::move(headingMarker)),
      link(std::move(link)),
      incompleteLink(std::move(incompleteLink)),
      findMatchHighlight(std::move(findMatchHighlight)),
      findCurrentMatchHighlight(std::move(findCurrentMatchHighlight)),
      latexLightModeText(std::move(latexLightModeText)),
      latexDarkModeText(std::move(latexDarkModeText)),
      strikethroughColor(std::move(strikethroughColor))
{
}

MarkdownEditorTheme MarkdownEditorTheme::defaultValue()
{
    // Arguments go by position: yellow is passed twice, for the find matches and for the current
    // one, and black before white gives the light-mode formula colour first.
    static const MarkdownEditorTheme theme(Color::label(), Color::secondaryLabel(), Color::tertiaryLabel(),
                                           Color::systemGray(), Color::link(), Color::systemBlue(),
                                           Color::systemYellow(), Color::systemYellow(), Color::black(),
                                           Color::whiteColor(), Color::label());
    return theme;
}

} // namespace md
