#pragma once

#include <vector>

namespace platform {

enum class TextAlignment { natural, left, right, center, justified };

/// Where lines break when text is wider than its line: at words, at any character, or not at
/// all (clipping and the truncating modes keep each paragraph on one line).
enum class LineBreakMode { byWordWrapping, byCharWrapping, byClipping, byTruncatingHead, byTruncatingTail, byTruncatingMiddle };

/// A tab stop: its alignment and its location in points from the leading margin (where an
/// unindented line starts); indents do not move it.
struct TextTab {
    TextAlignment alignment = TextAlignment::left;
    double location = 0;
    friend bool operator==(const TextTab&, const TextTab&) = default;
};

/// How paragraphs are laid out: indents, line heights and spacing, in points. A value type;
/// 0 for a limit means "no limit", 0 for `lineHeightMultiple` means "the natural height".
struct ParagraphStyle {
    TextAlignment alignment = TextAlignment::natural;
    double firstLineHeadIndent = 0;
    double headIndent = 0;
    /// Positive: from the leading margin; zero or negative: inset from the trailing margin.
    double tailIndent = 0;
    double minimumLineHeight = 0;
    double maximumLineHeight = 0;
    double lineHeightMultiple = 0;
    /// Extra space after each line of the paragraph.
    double lineSpacing = 0;
    /// Space after the paragraph.
    double paragraphSpacing = 0;
    double paragraphSpacingBefore = 0;
    /// The default style's twelve left tab stops, 28 points apart.
    std::vector<TextTab> tabStops = defaultTabStops();
    /// Interval of the implicit tab stops after the last explicit one; 0 means none.
    double defaultTabInterval = 0;
    LineBreakMode lineBreakMode = LineBreakMode::byWordWrapping;

    /// Twelve left-aligned stops at 28, 56, ... 336 points.
    static std::vector<TextTab> defaultTabStops();

    friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;
};

} // namespace platform
