// Table pictures: the grid's measures, the rendered cell text and the drawn pixels in both
// appearances.

#include "MarkdownEngine/MarkdownEditorServices.h"
#include "MarkdownEngine/MarkdownStyler.h"
#include "StylerTestSupport.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/text/StringDrawing.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>

#include <cmath>

using namespace md;
using namespace Qt::StringLiterals;
using MarkdownStyler::TableAlignment;
namespace Name = platform::AttributeName;

namespace {

// Renders every formula as a red block 20 wide and 30 high, 5 points below the baseline.
class BlockLatexRenderer final : public LatexRenderer {
public:
    // Ignores the size and theme it is handed, so a formula measures the same whatever font the
    // fixture uses and tests can assert exact bounds.
    std::optional<LatexRenderResult> render(const QString &latex, double, const MarkdownEditorTheme &) override
    {
        // Keeps the formulas in call order, which lets a test check both the text passed in,
        // without its dollar signs, and how often rendering ran.
        formulas.push_back(latex);
        QImage pixels(20, 30, QImage::Format_ARGB32_Premultiplied);
        pixels.fill(Qt::red);
        return LatexRenderResult{platform::Image(pixels), QSizeF(20, 30), -5};
    }
    std::vector<QString> formulas;
};

// Holds one font, theme and code background for both measuring and cell rendering, so expected
// values can be worked out from the same inputs. A test that needs other colours changes `theme`
// before its first call.
struct TableFixture {
    platform::Font font = md::testing::testFont();
    MarkdownEditorTheme theme = MarkdownEditorTheme::defaultValue();
    platform::Color codeBackground = platform::Color::srgb(0.9, 0.9, 0.2);
    // Stands in when a caller passes no renderer. Formulas then stay in the cell as their source
    // text.
    NoOpLatexRenderer noLatex;

    // A null `latex` selects `noLatex`. The appearance matters for the grid's colours, which come
    // back already resolved for it.
    MarkdownStyler::TableGrid grid(const std::vector<QString> &header, const std::vector<TableAlignment> &alignments,
                                   const std::vector<std::vector<QString>> &rows, LatexRenderer *latex = nullptr,
                                   platform::Appearance appearance = platform::Appearance::light)
    {
        return MarkdownStyler::measureTableGrid(header, alignments, rows, font, theme, codeBackground,
                                                latex ? *latex : noLatex, appearance);
    }
    platform::AttributedString cell(const QString &text, bool isHeader, LatexRenderer *latex = nullptr)
    {
        return MarkdownStyler::renderTableCell(text, isHeader, font, theme, codeBackground, latex ? *latex : noLatex);
    }
    // The descender is subtracted because it is negative below the baseline. Rounding up gives a
    // whole number, so row positions built from it are whole too and can be compared exactly.
    double baseLineHeight() const { return std::ceil(font.ascender() - font.descender() + font.leading()); }
};

// Rasterises the picture at one pixel per point over a backdrop that suits the appearance. The
// current appearance is global state, so it is switched before drawing, for colours that resolve
// while the picture draws, and put back afterwards so later tests are not affected.
QImage drawn(const platform::Image &image, platform::Appearance appearance)
{
    const platform::Appearance saved = platform::currentAppearance();
    platform::setCurrentAppearance(appearance);
    QImage pixels(int(image.size().width()), int(image.size().height()), QImage::Format_ARGB32_Premultiplied);
    pixels.fill(appearance == platform::Appearance::dark ? QColor(30, 30, 30) : QColor(Qt::white));
    {
        // The inner block ends the painter before `pixels` is returned. The scope, context and
        // painter are destroyed in that order, each before the object it was built on.
        QPainter painter(&pixels);
        platform::GraphicsContext context(&painter);
        platform::GraphicsStateScope scope(context);
        image.drawInRect(QRectF(QPointF(0, 0), image.size()));
    }
    platform::setCurrentAppearance(saved);
    return pixels;
}

// The leftmost and rightmost columns in [x0, x1) of rows [y0, y1) that differ from `background`.
std::pair<int, int> inkSpan(const QImage &image, int x0, int x1, int y0, int y1, QRgb background)
{
    // Both stay -1 when no pixel differs. Columns are walked from left to right, so the first hit
    // fixes `left` and the last one leaves `right`; both ends are inclusive, unlike `x1` and `y1`.
    int left = -1;
    int right = -1;
    for (int x = x0; x < x1; ++x)
        for (int y = y0; y < y1; ++y)
            if (image.pixel(x, y) != background) {
                if (left < 0)
                    left = x;
                right = x;
            }
    return {left, right};
}

} // namespace

TEST(TableImage, GridMeasures)
{
    TableFixture f;
    // A row is one line of text plus 12 points of vertical padding.
    const double rowH = f.baseLineHeight() + 12;

    const auto empty = f.grid({u""_s}, {TableAlignment::left}, {});
    // One empty column is the 16 point minimum, 24 points of horizontal padding and two 1 point
    // lines: 16 + 24 + 2 = 42.
    EXPECT_EQ(empty.width, 42);
    EXPECT_EQ(empty.height, rowH + 2);
    // Each position is where a cell starts, just past its 1 point line; the last entry is the far
    // edge of the picture. Hence 1 and 42 here, and the same pattern vertically.
    EXPECT_EQ(empty.xs, (std::vector<double>{1, 42}));
    EXPECT_EQ(empty.ys, (std::vector<double>{1, rowH + 2}));
    // The header counts as a row, even with no body rows.
    EXPECT_EQ(empty.rowCount, 1u);

    const QString wide = u"a much wider body cell"_s;
    const auto grid = f.grid({u"Name"_s, u"x"_s, u""_s}, {TableAlignment::left, TableAlignment::center, TableAlignment::right},
                             {{wide, u"1"_s, u"2"_s}, {u"b"_s, u""_s, u""_s}});
    // Header text is measured in bold and body text in the plain font, each rounded up, and the
    // wider one sets the column.
    const double headerWidth = std::ceil(f.font.withTraits(true, false).width(u"Name"_s));
    const double column0 = std::max(headerWidth, std::ceil(f.font.width(wide)));
    // Neighbouring starts differ by the content width plus 24 of padding and 1 for the line, so
    // taking off 25 leaves the content.
    EXPECT_EQ(grid.xs[1] - grid.xs[0] - 25, column0);
    EXPECT_EQ(grid.xs[2] - grid.xs[1] - 25, 16); // narrow cells keep the minimum width
    EXPECT_EQ(grid.xs[3] - grid.xs[2] - 25, 16);
    // Three columns carry 3 * 24 = 72 of padding and four vertical lines.
    EXPECT_EQ(grid.width, column0 + 16 + 16 + 72 + 4);
    EXPECT_EQ(grid.height, 3 * rowH + 4);
    EXPECT_EQ(grid.rowH, rowH);
    // Each start adds one row and one line to the previous one: 1, then 1 + rowH + 1 = rowH + 2,
    // then 2 * rowH + 3.
    EXPECT_EQ(grid.ys, (std::vector<double>{1, rowH + 2, 2 * rowH + 3, 3 * rowH + 4}));
    EXPECT_EQ(grid.xs.back(), grid.width);
    EXPECT_EQ(grid.strokeColor, f.theme.mutedText.resolved(platform::Appearance::light).withAlpha(0.5));
    EXPECT_EQ(grid.fillColor, f.theme.mutedText.resolved(platform::Appearance::light).withAlpha(0.08));

    // Cells beyond the column count are neither measured nor drawn.
    const auto cut = f.grid({u"a"_s}, {TableAlignment::left}, {{u"b"_s, u"an extra cell that is very long"_s}});
    // The same 42 as the empty table: "a" and "b" fit in the 16 point minimum and the long second
    // cell adds nothing.
    EXPECT_EQ(cut.width, 42);

    // A taller formula raises every row, not only its own.
    BlockLatexRenderer latex;
    const auto tall = f.grid({u"h"_s, u"g"_s}, {TableAlignment::left, TableAlignment::left},
                             {{u"$x^2$"_s, u"y"_s}, {u"z"_s, u"w"_s}}, &latex);
    EXPECT_GE(tall.rowHeight, 30);
    // The first difference is the formula's row and the second the header, which holds plain
    // letters yet is just as tall.
    EXPECT_EQ(tall.ys[2] - tall.ys[1], tall.ys[1] - tall.ys[0]);
    // `rowHeight` is the content height without padding, whereas `rowH` above includes the 12
    // points.
    EXPECT_EQ(tall.height, 3 * (tall.rowHeight + 12) + 4);
    // Measuring renders the formula exactly once, though both its width and its height are needed.
    EXPECT_EQ(latex.formulas, std::vector<QString>{u"x^2"_s});
}

TEST(TableImage, CellText)
{
    TableFixture f;
    const auto fontAt = [](const platform::AttributedString &text, qsizetype at) {
        return text.attribute(Name::font, at).fontValue().value();
    };

    const auto header = f.cell(u"Plain *it* `code`"_s, true);
    EXPECT_EQ(header.string(), u"Plain it code"_s);
    // Offsets are into the shown text "Plain it code", where the markers are gone: "it" starts at
    // 6 and "code" at 9.
    EXPECT_TRUE(fontAt(header, 0).isBold());
    EXPECT_FALSE(fontAt(header, 0).isItalic());
    EXPECT_TRUE(fontAt(header, 6).isBold());
    EXPECT_TRUE(fontAt(header, 6).isItalic());
    // Code in a header takes the regular monospaced font and not the header's bold.
    EXPECT_EQ(fontAt(header, 9), platform::Font::monospacedSystemFont(f.font.pointSize()));
    EXPECT_EQ(header.attribute(Name::backgroundColor, 9).colorValue(), f.codeBackground);
    EXPECT_TRUE(header.attribute(Name::backgroundColor, 0).isEmpty());
    EXPECT_EQ(header.attribute(Name::foregroundColor, 0).colorValue(), f.theme.bodyText);

    const auto nested = f.cell(u"**bold *both***"_s, false);
    EXPECT_EQ(nested.string(), u"bold both"_s);
    EXPECT_TRUE(fontAt(nested, 0).isBold());
    EXPECT_FALSE(fontAt(nested, 0).isItalic());
    // Inner emphasis adds to the outer one, so "both", from unit 5, is bold and italic together.
    EXPECT_TRUE(fontAt(nested, 5).isBold() && fontAt(nested, 5).isItalic());
    EXPECT_EQ(fontAt(f.cell(u"body"_s, false), 0), f.font);

    struct SourceCase {
        QString cell;
        QString shown;
    };
    // Links, images and wiki links keep their source in a cell, and so does a formula without a
    // working renderer. A backslash escape is still resolved: `\*` shows as `*`.
    const std::vector<SourceCase> kept = {
        {u"[site](https://example.com)"_s, u"[site](https://example.com)"_s},
        {u"![alt](pic.png)"_s, u"![alt](pic.png)"_s},
        {u"see [[Note|1234]]"_s, u"see [[Note|1234]]"_s},
        {u"$x^2$ and \\*"_s, u"$x^2$ and *"_s},
    };
    for (const SourceCase &c : kept) {
        const auto shown = f.cell(c.cell, false);
        EXPECT_EQ(shown.string(), c.shown);
        EXPECT_TRUE(shown.attribute(Name::link, 0).isEmpty());
    }

    const auto struck = f.cell(u"a ~~gone~~ b"_s, false);
    EXPECT_EQ(struck.string(), u"a gone b"_s);
    // "gone" covers units 2 to 5 of "a gone b", so the spaces at 1 and 6 must stay unstruck.
    EXPECT_EQ(struck.attribute(Name::strikethroughStyle, 2).intValue(), 1);
    EXPECT_EQ(struck.attribute(Name::strikethroughColor, 5).colorValue(), f.theme.bodyText);
    EXPECT_TRUE(struck.attribute(Name::strikethroughStyle, 1).isEmpty());
    EXPECT_TRUE(struck.attribute(Name::strikethroughStyle, 6).isEmpty());

    BlockLatexRenderer latex;
    const auto formula = f.cell(u"area $x^2$"_s, false, &latex);
    // The formula becomes a single object replacement character at unit 5. This must hold before
    // the attributes at that unit are read, hence the assertion that stops the test.
    ASSERT_EQ(formula.string(), u"area \uFFFC"_s);
    EXPECT_TRUE(formula.attribute(Name::attachment, 5).imageValue().has_value());
    EXPECT_EQ(formula.attribute(Name::attachmentBounds, 5).rectValue(), QRectF(0, -5, 20, 30));
}

TEST(TableImage, DrawnInLightAndDark)
{
    TableFixture f;
    // Pure, opposite colours for the two appearances make a wrongly resolved line or tint show up
    // in single colour channels.
    f.theme.mutedText = platform::Color::dynamic(u"TableMuted"_s, platform::Color::srgb(0, 0, 1), platform::Color::srgb(1, 1, 0));
    f.theme.bodyText = platform::Color::dynamic(u"TableBody"_s, platform::Color::black(), platform::Color::whiteColor());
    // Long headers make the columns far wider than the body cells, leaving room to see which side
    // a short cell is set against.
    const std::vector<QString> header = {u"Left header that is long"_s, u"Right header that is long"_s};
    const std::vector<TableAlignment> alignments = {TableAlignment::left, TableAlignment::right};
    const std::vector<std::vector<QString>> rows = {{u"x"_s, u"y"_s}, {u"**b**"_s, u"`c`"_s}};

    QDir().mkpath(VELUN_TEST_ARTIFACTS);
    for (const platform::Appearance appearance : {platform::Appearance::light, platform::Appearance::dark}) {
        const bool dark = appearance == platform::Appearance::dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        const auto grid = f.grid(header, alignments, rows, nullptr, appearance);
        const platform::Image image = MarkdownStyler::renderTableImage(header, alignments, rows, f.font, f.theme,
                                                                       f.codeBackground, f.noLatex, appearance);
        ASSERT_TRUE(image.hasDrawingHandler());
        // Measuring and rendering must agree, since the sample points below are computed from the
        // grid and read from the picture.
        ASSERT_EQ(image.size(), QSizeF(grid.width, grid.height));
        const QImage pixels = drawn(image, appearance);
        EXPECT_TRUE(pixels.save(QString(VELUN_TEST_ARTIFACTS) + (dark ? "/table-dark.png" : "/table-light.png")));

        // Two pixels into the first body row, inside the 12 point padding, so neither a line nor
        // text is hit.
        const QRgb background = pixels.pixel(int(grid.xs[0]) + 2, int(grid.ys[1]) + 2);
        const QColor line = pixels.pixelColor(int(grid.xs[1]) - 1, int(grid.ys[1]) + 2);
        const QColor border = pixels.pixelColor(0, int(grid.height) / 2);
        const QColor tint = pixels.pixelColor(int(grid.xs[0]) + 2, 2);
        // Blue lines over white in light, yellow over near black in dark.
        if (dark) {
            // Half-transparent yellow over the 30 grey backdrop gives red near 0.5 * 255 + 0.5 *
            // 30 = 142 and blue near 15. The 0.08 header tint lifts red from 30 to about 48.
            EXPECT_GT(line.red(), 100);
            EXPECT_LT(line.blue(), 40);
            EXPECT_GT(tint.red(), 30);
        } else {
            // Half-transparent blue over white keeps blue at 255 and brings red to about 127; the
            // tint lowers red to about 235.
            EXPECT_GT(line.blue(), 200);
            EXPECT_LT(line.red(), 160);
            EXPECT_LT(tint.red(), 255);
            EXPECT_EQ(tint.blue(), 255);
        }
        EXPECT_EQ(line, border);
        // The header is tinted and the body row is not.
        EXPECT_NE(tint.rgb(), background);
        // The horizontal line between header and body.
        EXPECT_EQ(pixels.pixelColor(int(grid.xs[0]) + 4, int(grid.ys[1]) - 1), line);

        // Short body cells sit against their column's left or right padding.
        const int top = int(grid.ys[1]) + 1;
        // `inkSpan` excludes its end row and column, so these bounds stop short of the grid lines,
        // which would otherwise count as ink.
        const int bottom = int(grid.ys[2]) - 1;
        const auto [leftStart, leftEnd] = inkSpan(pixels, int(grid.xs[0]), int(grid.xs[1]) - 1, top, bottom, background);
        const auto [rightStart, rightEnd] = inkSpan(pixels, int(grid.xs[1]), int(grid.xs[2]) - 1, top, bottom, background);
        // Text begins 12 points of padding after the column start; the slack of 2 covers glyph
        // side bearings and smoothed edges. The bounds with 16 check that the ink does not spread
        // across the wide column.
        EXPECT_NEAR(leftStart, grid.xs[0] + 12, 2);
        EXPECT_LT(leftEnd, grid.xs[0] + 12 + 16);
        EXPECT_NEAR(rightEnd, grid.xs[2] - 1 - 12, 2);
        EXPECT_GT(rightStart, grid.xs[2] - 1 - 12 - 16);
    }
}

TEST(TableImage, AttachmentsInMeasuredAndDrawnText)
{
    const platform::Font font = md::testing::testFont();
    QImage red(40, 30, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    platform::AttributedString text(u"a\uFFFCb"_s, {{Name::font, platform::AttributeValue(font)},
                                                   {Name::foregroundColor, platform::AttributeValue(platform::Color::black())}});
    // Taken before the attachment is added, so "ab" has the same font and colour but no picture,
    // as the baseline for the sizes below.
    const QSizeF plain = platform::StringDrawing::size(platform::AttributedString(u"ab"_s, text.attributes(0)));
    text.addAttribute(Name::attachment, platform::AttributeValue(platform::Image(red)), platform::Range(1, 1));
    text.addAttribute(Name::attachmentBounds, platform::AttributeValue(QRectF(0, -4, 40, 30)), platform::Range(1, 1));

    const QSizeF size = platform::StringDrawing::size(text);
    // The replacement character itself adds no width; the picture's 40 points take its place.
    EXPECT_NEAR(size.width(), plain.width() + 40, 0.5);
    EXPECT_GE(size.height(), 30);
    EXPECT_GT(size.height(), plain.height());

    // Four spare pixels on each axis let a picture drawn too wide or too low show up instead of
    // being clipped to size.
    QImage pixels(int(std::ceil(size.width())) + 4, int(std::ceil(size.height())) + 4, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::white);
    {
        QPainter painter(&pixels);
        platform::GraphicsContext context(&painter);
        platform::GraphicsStateScope scope(context);
        platform::StringDrawing::drawAtPoint(text, QPointF(0, 0));
    }
    int redLeft = -1;
    int redRight = -1;
    int redTop = -1;
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x)
            if (pixels.pixel(x, y) == qRgb(255, 0, 0)) {
                // Rows are the outer loop, so the first hit is the top. Columns restart on each
                // row, so left and right need a comparison.
                if (redTop < 0)
                    redTop = y;
                if (redLeft < 0 || x < redLeft)
                    redLeft = x;
                redRight = std::max(redRight, x);
            }
    const double aWidth = font.width(u"a"_s);
    EXPECT_NEAR(redLeft, aWidth, 1.5);
    // Both ends are inclusive, hence the 1: the picture is drawn at its full width, neither scaled
    // nor clipped.
    EXPECT_EQ(redRight - redLeft + 1, 40);
    EXPECT_EQ(redTop, 0); // the picture is the tallest thing on the line
}
