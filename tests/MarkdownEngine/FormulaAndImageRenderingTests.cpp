// Formulas and pictures drawn by fake services, styled through the whole pipeline and laid out
// by the editor's text view: where the text after a formula lands, and a drawn note kept as an
// artifact with its pixels checked where the layout puts the pictures.

#include "FakeMediaServices.h"

#include "MarkdownEngine/LayoutBridge.h"
#include "MarkdownEngine/MarkdownLayoutManagerDelegate.h"
#include "MarkdownEngine/MarkdownTextLayoutFragment.h"
#include "LaidOutFragments.h"
#include "MarkdownEngine/NativeTextView.h"
#include "MarkdownEngine/RenderingAttributeKeys.h"
#include "platform/foundation/TextStorage.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/text/StringDrawing.h"
#include "platform/text/TextContainer.h"
#include "platform/text/TextLayoutManager.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace md;
using media_test::FakeMedia;
using media_test::solidImage;
using platform::Range;

namespace {

struct MediaNote {
    MarkdownLayoutManagerDelegate delegate; // outlives the view
    FakeMedia media;
    std::unique_ptr<NativeTextView> view = std::make_unique<NativeTextView>(QRectF(0, 0, 520, 460));
    std::shared_ptr<LayoutBridge> bridge = std::make_shared<LayoutBridge>(view->sharedTextLayoutManager());

    explicit MediaNote(const QString &text, qsizetype caret = -1,
                       const std::function<void(FakeMedia &)> &prepare = {})
    {
        if (prepare)
            prepare(media);
        media.images->images.insert("chart.png", solidImage(300, 120, QColor(20, 160, 60)));
        const auto base = MarkdownStyler::baseFontAndParagraphStyle(platform::Font::systemFont(14).familyName(), 14,
                                                                    bridge, media.configuration);
        view->configuration = media.configuration;
        view->baseFont = base.font;
        view->textLayoutManager()->setDelegate(&delegate);
        view->setString(text);
        const auto tokens = MarkdownTokenizer::tokens(text);
        const auto active =
            MarkdownTokenizer::activeTokenIndices(Range(std::max<qsizetype>(caret, 0), 0), tokens, text, caret < 0);
        MarkdownStyler::apply(*view, bridge, {Range(0, text.size())}, base.font, base.paragraphStyle, caret, active,
                              [](Range) { return std::optional<QString>(); }, tokens, media.configuration);
        platform::TextLayoutManager &manager = *view->textLayoutManager();
        manager.ensureLayoutForRange(manager.documentRange());
    }

    const QString &text() const { return view->string(); }

    MarkdownTextLayoutFragment &fragmentAt(qsizetype offset) const { return md::testing::fragmentAt(*view, offset); }
    QPointF originOf(const MarkdownTextLayoutFragment &fragment) const { return md::testing::fragmentOrigin(*view, fragment); }
    /// Where the character at `offset` starts on its line (leading x, baseline), in view coordinates.
    QPointF characterAt(qsizetype offset) const
    {
        const MarkdownTextLayoutFragment &fragment = fragmentAt(offset);
        const auto at = fragment.characterOrigin(offset, originOf(fragment));
        EXPECT_TRUE(at.has_value()) << offset;
        return at ? at->point : QPointF();
    }

    QImage render() const
    {
        const QSize size(520, 460);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        view->drawRect(QRectF(QPointF(0, 0), QSizeF(size)), painter);
        return image;
    }
};

// Pixels of `image` inside `area` that are close to `color`, and the box around them.
struct Ink {
    int count = 0;
    QRect box;
};
Ink inkOf(const QImage &image, const QRectF &area, QColor color)
{
    Ink ink;
    const QRect pixels = area.toAlignedRect().intersected(image.rect());
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QColor p(image.pixel(x, y));
            if (std::abs(p.red() - color.red()) + std::abs(p.green() - color.green())
                    + std::abs(p.blue() - color.blue())
                < 24) {
                ++ink.count;
                ink.box = ink.box.united(QRect(x, y, 1, 1));
            }
        }
    }
    return ink;
}

const QColor formulaBlue(30, 60, 200);

// The lowest row of `color` in `image`, or -1.
int bottomRowOf(const QImage &image, QColor color)
{
    const Ink ink = inkOf(image, QRectF(image.rect()), color);
    return ink.count ? ink.box.bottom() : -1;
}
const QColor chartGreen(20, 160, 60);

} // namespace

TEST(FormulaAndImageRendering, TextAfterAnInlineFormulaStartsWhereThePictureEnds)
{
    // Long formulas (whose hidden rest would pull the text back if each character were kerned by
    // the whole rest's width) in body text, in a heading and in bold.
    const QString rows[] = {
        "Area $\\pi r^2 + \\alpha\\beta$ tail",
        "## Area $\\pi r^2 + \\alpha\\beta$ tail",
        "**Area $\\pi r^2 + \\alpha\\beta$ tail**",
    };
    for (const QString &text : rows) {
        SCOPED_TRACE(text.toStdString());
        const MediaNote note(text);
        const qsizetype opening = text.indexOf('$');
        const qsizetype after = text.lastIndexOf('$') + 1;
        const double start = note.characterAt(opening).x();
        EXPECT_NEAR(note.characterAt(opening + 1).x(), start, 0.5); // the "$" takes no room
        EXPECT_NEAR(note.characterAt(after).x() - start, 40, 0.5);
        // The text before the formula is where it would be without one.
        EXPECT_GT(start, note.characterAt(text.indexOf("Area")).x());
    }
}

TEST(FormulaAndImageRendering, DrawsANoteWithAFormulaAndAPicture)
{
    const QString text = QStringLiteral("# Formulas and pictures\n"
                                        "The area is $\\pi r^2$ for a circle.\n"
                                        "$$\n"
                                        "\\int_0^1 x\\,dx\n"
                                        "$$\n"
                                        "![chart](chart.png)\n"
                                        "After the picture.\n");
    const MediaNote note(text);
    const QImage image = note.render();
    QDir().mkpath(VELUN_TEST_ARTIFACTS);
    EXPECT_TRUE(image.save(QString(VELUN_TEST_ARTIFACTS) + "/formula-and-picture-note.png"));

    // The inline formula: 40 x 12 at its anchor, its bottom 3 below the baseline (offset -3).
    const qsizetype inlineAnchor = text.indexOf("\\pi");
    const QPointF inlineAt = note.characterAt(inlineAnchor);
    const Ink inlineInk = inkOf(image, QRectF(inlineAt.x() - 2, inlineAt.y() - 30, 60, 40), formulaBlue);
    EXPECT_GE(inlineInk.count, 36 * 10);
    EXPECT_NEAR(inlineInk.box.left(), inlineAt.x(), 1.5);
    EXPECT_NEAR(inlineInk.box.bottom() + 1, inlineAt.y() + 3, 1.5);

    // The display formula: centred in the container, on its own line.
    const qsizetype blockAnchor = text.indexOf("\\int");
    const MarkdownTextLayoutFragment &blockFragment = note.fragmentAt(blockAnchor);
    const QRectF blockLine = blockFragment.layoutFragmentFrame().translated(note.view->textContainerOrigin());
    const Ink blockInk = inkOf(image, QRectF(0, blockLine.top() - 2, 520, blockLine.height() + 4), formulaBlue);
    EXPECT_GE(blockInk.count, 36 * 10);
    const double middle = note.view->textContainerOrigin().x() + note.view->textContainer()->size().width() / 2;
    EXPECT_NEAR(blockInk.box.center().x(), middle, 6);

    // The picture: 300 x 120 at the left of its own line, the source hidden; the next line below it.
    const qsizetype pictureAnchor = text.indexOf("chart](");
    const QPointF pictureAt = note.characterAt(pictureAnchor);
    const Ink picture = inkOf(image, QRectF(0, 0, 520, 460), chartGreen);
    EXPECT_GE(picture.count, 298 * 118);
    EXPECT_NEAR(picture.box.left(), pictureAt.x(), 1.5);
    const QPointF nextLine = note.characterAt(text.indexOf("After"));
    EXPECT_GT(nextLine.y(), picture.box.bottom());
    EXPECT_EQ(inkOf(image, QRectF(picture.box.right() + 2, picture.box.top(), 520, picture.box.height()),
                    QColor(0, 0, 0))
                  .count,
              0);
}

TEST(FormulaAndImageRendering, ABaselineOffsetMovesAFormulaTheSameWayInTextAndInTableCells)
{
    // Small formulas, so that no line grows with them and each baseline stays where it is.
    const QSizeF size(20, 4);
    std::map<int, int> textBottoms;
    std::map<int, int> cellBottoms;
    for (const int offset : {-2, 0, 2}) {
        SCOPED_TRACE(offset);
        const MediaNote note("see $x^2$ here", -1, [&](FakeMedia &media) {
            media.latex->size = size;
            media.latex->baselineOffset = offset;
        });
        textBottoms[offset] = bottomRowOf(note.render(), formulaBlue);
        // Raised by the offset from the baseline: the bottom edge at baseline - offset.
        EXPECT_NEAR(textBottoms[offset] + 1, note.characterAt(5).y() - offset, 1.0);

        FakeMedia media;
        media.latex->size = size;
        media.latex->baselineOffset = offset;
        const platform::AttributedString cell = MarkdownStyler::renderTableCell(
            "a $x^2$ b", false, platform::Font::systemFont(14), media.configuration.theme,
            platform::Color::clear(), *media.latex);
        const QSizeF measured = platform::StringDrawing::size(cell);
        QImage pixels(int(measured.width()) + 4, int(measured.height()) + 4, QImage::Format_ARGB32_Premultiplied);
        pixels.fill(Qt::white);
        {
            QPainter painter(&pixels);
            platform::GraphicsContext context(&painter);
            platform::GraphicsStateScope scope(context);
            platform::StringDrawing::drawAtPoint(cell, QPointF(0, 0));
        }
        cellBottoms[offset] = bottomRowOf(pixels, formulaBlue);
    }
    for (const int offset : {-2, 2}) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(textBottoms[offset], textBottoms[0] - offset);
        EXPECT_EQ(cellBottoms[offset], cellBottoms[0] - offset);
    }
}
