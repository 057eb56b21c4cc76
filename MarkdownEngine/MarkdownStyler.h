#pragma once

// The styling pipeline: turns the parsed document into text attributes inside the dirty ranges
// of an edit, and the shared helpers its passes use. Stateless; main thread only.

#include "MarkdownEngine/InlineNode.h"
#include "MarkdownEngine/MarkdownEditorConfiguration.h"
#include "MarkdownEngine/MarkdownToken.h"
#include "MarkdownEngine/StylingRun.h"
#include "platform/foundation/AttributeValue.h"
#include "platform/foundation/AttributedString.h"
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
    /// The ranges the restyle writes, when known: a pass may then leave out the runs of a
    /// construct whose paragraphs lie wholly outside them, since those would be dropped.
    std::optional<std::vector<platform::Range>> dirtyRanges;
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

/// The runs of every token pass, in their order, appended to `runs`, which holds the
/// syntax-tree styler's runs for the same text (they decide the fonts some passes measure with).
void appendTokenPassRuns(const StylingContext &context, StylingRuns &runs);

// ---- Token passes ----------------------------------------------------------------------------------

/// Display formulas between "$$" that stand alone in their paragraphs become centred block
/// pictures drawn by the host's LaTeX renderer while the caret is away; otherwise (caret on
/// them, nothing rendered, empty formula) their delimiters are muted. Every formula outside
/// code is kept free of spelling marks.
StylingRuns styleBlockLatex(const StylingContext &context);

/// Inline formulas between "$" (outside code and tables) become a picture carried by the first
/// character of the formula while the caret is away and the renderer draws them; the rest of
/// the source then takes no width. Otherwise their delimiters are muted. `earlierRuns` are the
/// runs already made for the text (the syntax-tree styler's): the closing "$" is pulled back by
/// its width in the font they give it (a heading's or bold font), the base font without them.
StylingRuns styleInlineLatex(const StylingContext &context, const StylingRuns &earlierRuns = {});

/// Image embeds ("![[name|id|width]]") that stand alone in their paragraph show the host's
/// picture (through the shared embedded-image cache): in place of the source away from the
/// caret, under the visible source while the caret is on them. Otherwise their markers are muted.
StylingRuns styleImageEmbeds(const StylingContext &context);

/// Image links ("![alt](url)") that stand alone in their paragraph show the host's picture for
/// the url as written, like image embeds; otherwise their markers are muted.
StylingRuns styleImageLinks(const StylingContext &context);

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

// ---- Tables ------------------------------------------------------------------------------------

/// The alignment of one table column; the order is part of the contract.
enum class TableAlignment : quint8 { left, center, right };

/// A pipe table read from its source: every field has the same column count, at least 1. Cells
/// are trimmed and keep their inline Markdown; `rows` may be empty.
struct ParsedTable {
    std::vector<QString> header;
    std::vector<TableAlignment> alignments;
    std::vector<std::vector<QString>> rows;

    friend bool operator==(const ParsedTable &, const ParsedTable &) = default;
};

/// The table in `source`, or nothing when it has fewer than two non-blank lines. Never rejects
/// any other text: the second line is read as the delimiter row and rows are padded or cut to
/// the wider of the header and that row.
std::optional<ParsedTable> parseTable(const QString &source);
/// The trimmed cells of one row (never empty): one pipe at each end is dropped, every other pipe
/// that stands alone as a character separates cells, escaped or not.
std::vector<QString> splitTableRow(QStringView line);
/// One alignment per cell of a delimiter row (never empty).
std::vector<TableAlignment> parseTableAlignments(QStringView line);
/// `cells` cut or padded with `filler` to exactly `count` entries.
std::vector<QString> padCells(std::vector<QString> cells, size_t count, const QString &filler);
/// `alignments` cut or padded with `filler` to exactly `count` entries.
std::vector<TableAlignment> padAlignments(std::vector<TableAlignment> alignments, size_t count,
                                          TableAlignment filler);

/// What a table picture holds to paint itself: the measured grid (in points, whole numbers) and
/// the cells' texts. Column i's padded area runs from xs[i] to xs[i + 1] - 1; row r's (0 the
/// header) from ys[r] to ys[r + 1] - 1.
struct TableGrid {
    platform::Color fillColor;
    platform::Color strokeColor;
    double lineWidth = 1;
    double width = 0;
    double height = 0;
    double rowH = 0;
    size_t columnCount = 0;
    std::vector<double> xs;
    size_t rowCount = 0;
    std::vector<double> ys;
    double horizontalPadding = 12;
    std::vector<TableAlignment> alignments;
    double rowHeight = 0;
    std::vector<platform::AttributedString> headerCells;
    std::vector<std::vector<platform::AttributedString>> bodyCells;
};

/// The grid of a parsed table: every cell rendered and measured once, columns as wide as their
/// widest cell (at least 16) plus 12 on each side, all rows as high as the tallest cell plus 6
/// above and below, 1-point lines between and around them. The grid colours are `mutedText` as
/// `appearance` shows it.
TableGrid measureTableGrid(const std::vector<QString> &header, const std::vector<TableAlignment> &alignments,
                           const std::vector<std::vector<QString>> &rows, const platform::Font &baseFont,
                           const MarkdownEditorTheme &theme, const platform::Color &codeBackgroundColor,
                           LatexRenderer &latexRenderer, platform::Appearance appearance);
/// A picture of the grid that paints itself whenever it is drawn (cell text in the body colour of
/// the appearance current at that time).
platform::Image renderTableImage(const std::vector<QString> &header, const std::vector<TableAlignment> &alignments,
                                 const std::vector<std::vector<QString>> &rows, const platform::Font &baseFont,
                                 const MarkdownEditorTheme &theme, const platform::Color &codeBackgroundColor,
                                 LatexRenderer &latexRenderer, platform::Appearance appearance);
/// One cell's inline Markdown as display text: bold for the header, emphasis, code, strike-through
/// and rendered formulas; links and embeds keep their source.
platform::AttributedString renderTableCell(const QString &cell, bool isHeader, const platform::Font &baseFont,
                                           const MarkdownEditorTheme &theme, const platform::Color &codeBackgroundColor,
                                           LatexRenderer &latexRenderer);
/// Appends the rendering of `nodes` (ranges in `cellText`) to `output` in `currentFont`.
void appendTableInlineNodes(const std::vector<InlineNode> &nodes, const platform::Font &currentFont,
                            const QString &cellText, platform::AttributedString &output,
                            const platform::Font &baseFont, const platform::Font &codeFont,
                            const MarkdownEditorTheme &theme, const platform::Color &codeBackgroundColor,
                            LatexRenderer &latexRenderer, double basePointSize);
/// The theme's muted colour as `appearance` shows it, with `alpha`.
platform::Color resolvedTableColor(const MarkdownEditorTheme &theme, platform::Appearance appearance, double alpha);
/// Paints `grid` into the current graphics context, in its own points; always true.
bool drawTableGrid(const TableGrid &grid, const QRectF &bounds);

/// The runs of every table token: source with muted pipes while the caret is in the table,
/// otherwise the drawn grid on the table's anchor character, marked for a sideways-scrolling
/// overlay when it is wider than `availableTableWidth`.
StylingRuns styleTables(const StylingContext &context);
/// The width a table may take without scrolling: the text container's (the text view's less its
/// insets when the container is unbounded), 500 without a layout bridge, container or view.
double availableTableWidth(const StylingContext &context);
/// The identity of a table's text for this process's life.
qint64 tableContentHash(const QString &source);
/// The identity of a drawn table: its text and how many tables of the same text come before it.
qint64 tableSourceID(const QString &source, qint64 occurrence);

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
