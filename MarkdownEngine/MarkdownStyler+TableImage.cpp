/*
 * Turns a table's cell strings into one picture. Each cell is parsed into inline nodes and
 * flattened into attributed text; measuring that text fixes the column widths, one shared row
 * height and the edges of the columns and rows. The resulting grid is complete before the image is
 * made, and the image's drawing handler keeps it alive and paints from it alone. Measuring must
 * therefore come first, and the drawing step relies on the same one-point rules and padding that
 * went into the edges.
 */
#include "MarkdownEngine/MarkdownStyler.h"

#include "MarkdownEngine/InlineParser.h"
#include "MarkdownEngine/MarkdownEditorServices.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/text/StringDrawing.h"

#include <cmath>

namespace md::MarkdownStyler {

namespace {

using platform::AttributeValue;
using platform::AttributedString;
using platform::Range;
namespace Name = platform::AttributeName;

constexpr double gridLineWidth = 1;
constexpr double horizontalCellPadding = 12;
constexpr double verticalCellPadding = 6;
// Applies to the text alone: with 12 points of padding on both sides, the narrowest column is 40
// points between its rules.
constexpr double minimumColumnWidth = 16;

QString textIn(const QString &text, Range range) { return text.mid(range.location, range.length); }

void appendText(AttributedString &output, const QString &text, const platform::Font &font,
                const MarkdownEditorTheme &theme)
{
    if (text.isEmpty())
        return;
    output.append(AttributedString(
        text, {{Name::font, AttributeValue(font)}, {Name::foregroundColor, AttributeValue(theme.bodyText)}}));
}

// Adds the new trait to those already in force, so italic inside bold, or inside a bold header
// cell, gives bold italic. The face is rebuilt from the base font at the base size, and only the
// traits are taken from the current font.
platform::Font emphasisFont(const platform::Font &currentFont, EmphasisKind kind, const platform::Font &baseFont,
                            double basePointSize)
{
    bool bold = currentFont.isBold();
    bool italic = currentFont.isItalic();
    switch (kind) {
    case EmphasisKind::italic: italic = true; break;
    case EmphasisKind::bold: bold = true; break;
    case EmphasisKind::boldItalic:
        bold = true;
        italic = true;
        break;
    }
    return baseFont.withTraits(bold, italic).withSize(basePointSize);
}

platform::ParagraphStyle cellParagraphStyle(TableAlignment alignment)
{
    platform::ParagraphStyle style;
    switch (alignment) {
    case TableAlignment::left: style.alignment = platform::TextAlignment::left; break;
    case TableAlignment::center: style.alignment = platform::TextAlignment::center; break;
    case TableAlignment::right: style.alignment = platform::TextAlignment::right; break;
    }
    // Cells are measured without a width limit and get a box of one row height, so their text must
    // not wrap when drawn.
    style.lineBreakMode = platform::LineBreakMode::byClipping;
    return style;
}

} // namespace

// Settles the colour for one appearance before the opacity is set. The grid stores the outcome, so
// drawing needs neither theme nor appearance for its rules and header fill.
platform::Color resolvedTableColor(const MarkdownEditorTheme &theme, platform::Appearance appearance, double alpha)
{
    return theme.mutedText.resolved(appearance).withAlpha(alpha);
}

// Walks the nodes depth first and appends to the shared output. Node ranges index into the whole
// cell text, so nested calls must receive that same text and not a slice of it. Attributes that
// cover a whole node are added afterwards, over the stretch between the output length before and
// after its content was appended.
void appendTableInlineNodes(const std::vector<InlineNode> &nodes, const platform::Font &currentFont,
                            const QString &cellText, AttributedString &output, const platform::Font &baseFont,
                            const platform::Font &codeFont, const MarkdownEditorTheme &theme,
                            const platform::Color &codeBackgroundColor, LatexRenderer &latexRenderer,
                            double basePointSize)
{
    for (const InlineNode &node : nodes) {
        switch (node.kind()) {
        case InlineNode::Kind::text:
            appendText(output, textIn(cellText, node.range()), currentFont, theme);
            break;
        case InlineNode::Kind::code: {
            const qsizetype start = output.length();
            // Takes the content without its delimiters. The code font replaces the current one, so
            // code inside bold text does not become bold.
            appendText(output, textIn(cellText, node.content()), codeFont, theme);
            output.addAttribute(Name::backgroundColor, AttributeValue(codeBackgroundColor),
                                Range(start, output.length() - start));
            break;
        }
        case InlineNode::Kind::emphasis:
            appendTableInlineNodes(node.children(),
                                   emphasisFont(currentFont, node.emphasisKind(), baseFont, basePointSize), cellText,
                                   output, baseFont, codeFont, theme, codeBackgroundColor, latexRenderer,
                                   basePointSize);
            break;
        case InlineNode::Kind::link:
        case InlineNode::Kind::image:
        case InlineNode::Kind::wikiLink:
        case InlineNode::Kind::imageEmbed:
            // These kinds appear as their source text, since the full node range is copied and
            // their parts are not visited.
            appendText(output, textIn(cellText, node.range()), currentFont, theme);
            break;
        case InlineNode::Kind::strikethrough: {
            const qsizetype start = output.length();
            appendTableInlineNodes(node.children(), currentFont, cellText, output, baseFont, codeFont, theme,
                                   codeBackgroundColor, latexRenderer, basePointSize);
            const Range struck(start, output.length() - start);
            // Children may append nothing, and then there is no stretch to strike through.
            if (struck.length > 0) {
                output.addAttribute(Name::strikethroughStyle, AttributeValue(1), struck);
                output.addAttribute(Name::strikethroughColor, AttributeValue(theme.bodyText), struck);
            }
            break;
        }
        case InlineNode::Kind::inlineLatex: {
            // Formulas are typeset at the base size in header and body cells alike, with the theme
            // as given.
            const std::optional<LatexRenderResult> rendered =
                latexRenderer.render(textIn(cellText, node.content()), basePointSize, theme);
            if (!rendered || rendered->image.isNull()) {
                // Falls back to the node's whole range, so a formula that could not be drawn stays
                // readable as source.
                appendText(output, textIn(cellText, node.range()), currentFont, theme);
                break;
            }
            const qsizetype start = output.length();
            // U+FFFC, the object replacement character, is a single UTF-16 unit that stands in the
            // text for the picture; hence the anchor length of 1.
            appendText(output, QString(QChar(0xFFFC)), currentFont, theme);
            const Range anchor(start, 1);
            output.addAttribute(Name::attachment, AttributeValue(rendered->image), anchor);
            output.addAttribute(
                Name::attachmentBounds,
                AttributeValue(QRectF(0, rendered->baselineOffset, rendered->size.width(), rendered->size.height())),
                anchor);
            break;
        }
        case InlineNode::Kind::escape:
            appendText(output, textIn(cellText, node.character()), currentFont, theme);
            break;
        }
    }
}

AttributedString renderTableCell(const QString &cell, bool isHeader, const platform::Font &baseFont,
                                 const MarkdownEditorTheme &theme, const platform::Color &codeBackgroundColor,
                                 LatexRenderer &latexRenderer)
{
    const double size = baseFont.pointSize();
    const platform::Font codeFont = platform::Font::monospacedSystemFont(size);
    // Header cells start out bold, and nested emphasis builds on that through the current font.
    const platform::Font cellFont = isHeader ? baseFont.withTraits(true, false).withSize(size) : baseFont;
    AttributedString output;
    appendTableInlineNodes(InlineParser::parse(cell), cellFont, cell, output, baseFont, codeFont, theme,
                           codeBackgroundColor, latexRenderer, size);
    return output;
}

TableGrid measureTableGrid(const std::vector<QString> &header, const std::vector<TableAlignment> &alignments,
                           const std::vector<std::vector<QString>> &rows, const platform::Font &baseFont,
                           const MarkdownEditorTheme &theme, const platform::Color &codeBackgroundColor,
                           LatexRenderer &latexRenderer, platform::Appearance appearance)
{
    TableGrid grid;
    grid.strokeColor = resolvedTableColor(theme, appearance, 0.5);
    grid.fillColor = resolvedTableColor(theme, appearance, 0.08);
    grid.lineWidth = gridLineWidth;
    grid.horizontalPadding = horizontalCellPadding;
    grid.alignments = alignments;
    // The alignments decide the number of columns. Surplus cells in a row are rendered but neither
    // measured nor drawn, and a short row leaves its last columns blank.
    grid.columnCount = alignments.size();
    for (const QString &cell : header)
        grid.headerCells.push_back(renderTableCell(cell, true, baseFont, theme, codeBackgroundColor, latexRenderer));
    for (const auto &row : rows) {
        auto &cells = grid.bodyCells.emplace_back();
        for (const QString &cell : row)
            cells.push_back(renderTableCell(cell, false, baseFont, theme, codeBackgroundColor, latexRenderer));
    }

    std::vector<double> widths(grid.columnCount, minimumColumnWidth);
    // Starts from the base font's line height, so a table of empty cells still has normal rows.
    // The tallest cell, such as one with a high formula, then raises every row.
    grid.rowHeight = std::ceil(baseFont.ascender() - baseFont.descender() + baseFont.leading());
    const auto measure = [&](const std::vector<AttributedString> &cells) {
        for (size_t i = 0; i < cells.size() && i < grid.columnCount; ++i) {
            const QSizeF size = platform::StringDrawing::size(cells[i]);
            // Rounding up keeps the text inside its box and puts the column edges on whole points.
            widths[i] = std::max(widths[i], std::ceil(size.width()));
            grid.rowHeight = std::max(grid.rowHeight, std::ceil(size.height()));
        }
    };
    measure(grid.headerCells);
    for (const auto &cells : grid.bodyCells)
        measure(cells);

    grid.rowH = grid.rowHeight + 2 * verticalCellPadding;
    // Each entry is the left edge of a column's inside, just past its rule, and one extra entry
    // closes the last column. Two columns of the minimum width give 1, 42 and 83.
    grid.xs.push_back(gridLineWidth);
    for (double width : widths)
        grid.xs.push_back(grid.xs.back() + width + 2 * horizontalCellPadding + gridLineWidth);
    // The header counts as a row. With a row height of 18, rowH is 30, and one body row gives the
    // edges 1, 32 and 63.
    grid.rowCount = rows.size() + 1;
    grid.ys.push_back(gridLineWidth);
    for (size_t r = 0; r < grid.rowCount; ++r)
        grid.ys.push_back(grid.ys.back() + grid.rowH + gridLineWidth);
    double widthSum = 0;
    for (double width : widths)
        widthSum += width;
    // Counts one point for each rule, so it equals the last column edge only while gridLineWidth
    // is 1: 32 + 48 + 3 = 83 for two minimum columns.
    grid.width = widthSum + 2 * horizontalCellPadding * double(grid.columnCount) + double(grid.columnCount + 1);
    grid.height = grid.rowH * double(grid.rowCount) + double(grid.rowCount + 1);
    return grid;
}

bool drawTableGrid(const TableGrid &grid, const QRectF &bounds)
{
    (void)bounds; // the grid fills the image's own points
    platform::GraphicsContext *context = platform::GraphicsContext::current();
    if (!context)
        return true;
    const double W = grid.width;
    const double H = grid.height;
    context->setFillColor(grid.fillColor);
    // Tints the header row only, and before any stroke, so that the rules lie on top of the fill.
    platform::BezierPath::fillRect(QRectF(1, 1, W - 2, grid.rowH));

    context->setStrokeColor(grid.strokeColor);
    // A stroke is centred on its path, so the half-point inset makes the one-point border cover
    // exactly the outermost point of the image.
    platform::BezierPath border = platform::BezierPath::rect(QRectF(0.5, 0.5, W - 1, H - 1));
    border.setLineWidth(grid.lineWidth);
    border.stroke();

    platform::BezierPath lines;
    lines.setLineWidth(grid.lineWidth);
    // Starts at 1 because the border already draws the outer edges. For a column edge at 42 the
    // rule is centred on 41.5 and fills 41 to 42.
    for (size_t i = 1; i < grid.columnCount; ++i) {
        lines.moveTo(QPointF(grid.xs[i] - 0.5, 0));
        lines.lineTo(QPointF(grid.xs[i] - 0.5, H));
    }
    for (size_t j = 1; j < grid.rowCount; ++j) {
        lines.moveTo(QPointF(0, grid.ys[j] - 0.5));
        lines.lineTo(QPointF(W, grid.ys[j] - 0.5));
    }
    lines.stroke();

    // Gives back the vertical padding: (30 - 18) / 2 = 6.
    const double inset = std::max(0.0, (grid.rowH - grid.rowHeight) / 2);
    const auto drawRow = [&](const std::vector<platform::AttributedString> &cells, double top) {
        for (size_t i = 0; i < cells.size() && i < grid.columnCount; ++i) {
            // Works on a copy because the grid is const and shared with the image's handler, which
            // may draw it more than once.
            platform::AttributedString shown = cells[i];
            shown.addAttribute(platform::AttributeName::paragraphStyle,
                               AttributeValue(cellParagraphStyle(grid.alignments[i])), Range(0, shown.length()));
            const double left = grid.xs[i] + grid.horizontalPadding;
            // Steps back over the rule and the padding. Between the edges 1 and 42 the text runs
            // from 13 to 29, which is the measured width of 16.
            const double right = grid.xs[i + 1] - 1 - grid.horizontalPadding;
            platform::StringDrawing::drawWithRect(shown, QRectF(left, top + inset, right - left, grid.rowHeight));
        }
    };
    drawRow(grid.headerCells, grid.ys[0]);
    // Body rows are offset by one, since the first row edge belongs to the header.
    for (size_t r = 0; r < grid.bodyCells.size(); ++r)
        drawRow(grid.bodyCells[r], grid.ys[r + 1]);
    return true;
}

platform::Image renderTableImage(const std::vector<QString> &header, const std::vector<TableAlignment> &alignments,
                                 const std::vector<std::vector<QString>> &rows, const platform::Font &baseFont,
                                 const MarkdownEditorTheme &theme, const platform::Color &codeBackgroundColor,
                                 LatexRenderer &latexRenderer, platform::Appearance appearance)
{
    // The handler shares ownership of the grid because it can run after this function has
    // returned. It captures nothing else, so the references passed in, the formula renderer among
    // them, are used only while measuring.
    auto grid = std::make_shared<const TableGrid>(
        measureTableGrid(header, alignments, rows, baseFont, theme, codeBackgroundColor, latexRenderer, appearance));
    const QSizeF size(grid->width, grid->height);
    return platform::Image::withDrawingHandler(
        size, [grid](const QRectF &bounds) { return drawTableGrid(*grid, bounds); });
}

} // namespace md::MarkdownStyler
