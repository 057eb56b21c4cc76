#pragma once

// The styling pipeline: turns the parsed document into text attributes inside the dirty ranges
// of an edit, and the shared helpers its passes use. Stateless; main thread only.

#include "MarkdownEngine/MarkdownEditorConfiguration.h"
#include "MarkdownEngine/MarkdownToken.h"
#include "MarkdownEngine/StylingRun.h"
#include "platform/foundation/AttributeValue.h"
#include "platform/foundation/Range.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ParagraphStyle.h"

#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace platform {
class Regex;
class TextView;
} // namespace platform

namespace md {

class LayoutBridge;

/// Gives the stored id of the wiki link whose whole shown range ("[[" through "]]") is given,
/// or nothing when that range has none.
using WikiLinkIDLookup = std::function<std::optional<QString>(platform::Range)>;

namespace MarkdownStyler {

/// The inputs of the token passes, built once per restyle.
struct StylingContext {
    /// The document text.
    QString nsText;
    /// The document's tokens.
    std::vector<MarkdownToken> tokens;
    /// The code block and inline code tokens of `tokens`, in token order.
    std::vector<MarkdownToken> codeTokens;
    /// Indices into `tokens` of the tokens whose source stays visible at the caret.
    std::set<qsizetype> activeTokenIndices;
    /// The body font.
    platform::Font baseFont;
    /// The editor's layout bridge, when there is one.
    std::shared_ptr<LayoutBridge> layoutBridge;
    /// ceil(ascender - descender + leading) of `baseFont`.
    double baseDefaultLineHeight = 0;
    /// The syntax highlighter's code-block background.
    platform::Color codeBackgroundColor;
    /// The body face at `markers.hiddenMarkerFontSize`: the near-invisible font of collapsed source.
    platform::Font latexMarkerFont;
    /// The editor's configuration.
    MarkdownEditorConfiguration configuration = MarkdownEditorConfiguration::defaultValue();
};

/// The body font and the paragraph style every styled range starts from.
struct BaseFontAndParagraphStyle {
    platform::Font font;
    platform::ParagraphStyle paragraphStyle;
};

/// The font of `fontName` at `fontSize` (the system font of that size when no such family is
/// installed) and the base paragraph style measured on it. `layoutBridge` is accepted for the
/// callers' sake and not used.
BaseFontAndParagraphStyle baseFontAndParagraphStyle(const QString &fontName, double fontSize,
                                                    const std::shared_ptr<LayoutBridge> &layoutBridge,
                                                    const MarkdownEditorConfiguration &configuration);

/// Exactly three entries: the font, the theme's body colour and the paragraph style.
platform::Attributes baseAttributes(const platform::Font &font, const platform::ParagraphStyle &paragraphStyle,
                                    const MarkdownEditorTheme &theme);

/// `ranges` in order without not-found ranges, ranges shorter than 1 and repeats of a range
/// already kept.
std::vector<platform::Range> uniqueRanges(const std::vector<platform::Range> &ranges);

/// Restyles `dirtyRanges` of `textView`'s text storage in one editing batch: each range is reset
/// to the base attributes and the runs of the syntax-tree styler and the token passes are added,
/// clipped to it; nothing outside the ranges changes except the spelling state of runs that
/// carry spelling state 0. Always sets the typing attributes and asks for a redraw. For the
/// engine's NativeTextView, every paragraph the visible area shows is laid out on return. `caret` is -1 for a read-only editor; `tokens`, when given, is
/// the caller's parse of the current text (moved in, it is not copied).
void apply(platform::TextView &textView, const std::shared_ptr<LayoutBridge> &layoutBridge,
           const std::vector<platform::Range> &dirtyRanges, const platform::Font &baseFont,
           const platform::ParagraphStyle &baseParagraphStyle, qsizetype caret,
           const std::set<qsizetype> &activeTokenIndices, const WikiLinkIDLookup &wikiLinkID,
           std::optional<std::vector<MarkdownToken>> tokens, const MarkdownEditorConfiguration &configuration);

/// The context the token passes read, as `apply` builds it for `text`.
StylingContext makeStylingContext(const QString &text, std::vector<MarkdownToken> tokens,
                                  const std::set<qsizetype> &activeTokenIndices, const platform::Font &baseFont,
                                  const std::shared_ptr<LayoutBridge> &layoutBridge,
                                  const MarkdownEditorConfiguration &configuration);

/// The runs of every token pass, in their order, appended to `runs`.
void appendTokenPassRuns(const StylingContext &context, StylingRuns &runs);

// ---- Pictures in place of source, and muted markers ---------------------------------------------

/// Runs that make `range` (whose text is `text`) transparent, set in `markerFont` and take no
/// width: every character is pulled back by its own advance in that font.
StylingRuns hiddenSourceRuns(platform::Range range, const QString &text, const platform::Font &markerFont);

/// Replaces the source of `blockRange` by `image` on one anchor character (the first one after
/// the leading blanks of `blockText`): the anchor's paragraph gets `anchorStyle` (raised in place
/// to the image's line height and `anchorParagraphSpacing`), the block's other paragraphs collapse
/// to one point, and every other character of the block, of `hiddenRanges` (measured with
/// `hiddenRangeTexts` by position, else the document text) and of the paragraph stretch before
/// `prefixEnd` is hidden. `extraAttributes` go on the anchor last. Only appends to `runs`.
void applyBlockImageAttributes(qsizetype prefixEnd, platform::Range blockRange,
                               const std::vector<platform::Range> &hiddenRanges, const QString &blockText,
                               const platform::Image &image, platform::ParagraphStyle &anchorStyle,
                               const QRectF &imageBounds, double anchorParagraphSpacing, double anchorAdvance,
                               double anchorLineHeight, platform::Range paragraphRange,
                               const platform::Attributes &extraAttributes,
                               const std::vector<QString> &hiddenRangeTexts, const StylingContext &context,
                               StylingRuns &runs);

/// Appends one run per range, in order, colouring it with the theme's muted text colour.
void appendColorRuns(const std::vector<platform::Range> &ranges, StylingRuns &runs, const MarkdownEditorTheme &theme);

// ---- Decorations under the caret (the editor restyles when one of these changes) ---------------

/// Marker, blanks, no box: "^([ \t]*)([-*+])([ \t]+)(?!\[[ xX]\])", lines anchored.
const platform::Regex &bulletMarkerRegex();
/// The bullet marker and the blanks after it on `location`'s line, when `location` lies on them.
std::optional<platform::Range> bulletMarkerRange(qsizetype location, const QString &text);

/// List marker, blanks, box and one more blank: lines anchored.
const platform::Regex &taskCheckboxRegex();
/// From the list marker through the box's "]" on `location`'s line, when `location` lies on it
/// or right after it.
std::optional<platform::Range> taskCheckboxMarkerRange(qsizetype location, const QString &text);

/// The whole line of `location` (with its terminator) when that line is a thematic break.
std::optional<platform::Range> thematicBreakLineRange(qsizetype location, const QString &text);

} // namespace MarkdownStyler

} // namespace md
