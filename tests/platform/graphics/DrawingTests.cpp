/*
 * Checks drawing by painting into small in-memory images and reading pixels back. A QPainter on a
 * QImage is wrapped in a GraphicsContext, and a GraphicsStateScope makes that context the current
 * one, which the static BezierPath calls, image drawing and drawing handlers rely on. The painter
 * is ended or destroyed before the pixels are read. Symbols and images are also rendered without a
 * canvas, where transparency rather than colour shows what was painted.
 */
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ImageDrawing.h"
#include "platform/graphics/SymbolImage.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>

using namespace platform;

namespace {

// The fill is needed because a new QImage has uninitialised pixels; on white, unpainted places
// read as light.
QImage canvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// The alpha test matters because a fully transparent pixel has zero colour channels and would pass
// as black on its grey value alone.
bool isDark(QRgb pixel) { return qGray(pixel) < 128 && qAlpha(pixel) > 128; }

// Measures how much was painted on a transparent image. The threshold of 40 leaves out the
// faintest antialiased edge pixels.
int countNonTransparent(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 40;
    return count;
}

} // namespace

TEST(GraphicsContext, DrawsIntoTheCurrentContextOnlyInsideItsScope)
{
    QImage image = canvas(20, 20);
    QPainter painter(&image);
    GraphicsContext context(&painter);
    EXPECT_EQ(GraphicsContext::current(), nullptr);
    {
        GraphicsStateScope scope(context);
        EXPECT_EQ(GraphicsContext::current(), &context);
        context.setFillColor(Qt::black);
        BezierPath::fillRect(QRectF(0, 0, 10, 10)); // y grows downward: the top left quarter
        // Red is set last so that the check after the scope can tell a restored colour from a
        // leftover one. The black expected there is the colour the context had before the scope,
        // not the one set inside it.
        context.setFillColor(Qt::red);
    }
    EXPECT_EQ(GraphicsContext::current(), nullptr);
    EXPECT_EQ(context.fillColor(), QColor(Qt::black)); // restored with the state
    BezierPath::fillRect(QRectF(10, 10, 10, 10));        // no current context: nothing
    painter.end();
    EXPECT_TRUE(isDark(image.pixel(2, 2)));
    EXPECT_FALSE(isDark(image.pixel(15, 15)));
}

TEST(BezierPath, EvenOddFillLeavesTheInnerRectangleUnpainted)
{
    QImage image = canvas(40, 40);
    QPainter painter(&image);
    GraphicsContext context(&painter);
    GraphicsStateScope scope(context);
    context.setFillColor(Qt::black);
    BezierPath path = BezierPath::rect(QRectF(0, 0, 40, 40));
    path.appendRect(QRectF(10, 10, 20, 20));
    // Under this rule a point is inside when an odd number of outlines enclose it: (5, 5) lies in
    // one rectangle and is filled, (20, 20) lies in both and is left out.
    path.setWindingRule(WindingRule::evenOdd);
    path.fill();
    EXPECT_TRUE(path.containsPoint(QPointF(5, 5)));
    EXPECT_FALSE(path.containsPoint(QPointF(20, 20)));
    painter.end();
    EXPECT_TRUE(isDark(image.pixel(5, 5)));
    EXPECT_FALSE(isDark(image.pixel(20, 20)));
}

TEST(BezierPath, RoundedRectangleRadiiAreClampedToHalfTheSide)
{
    // The radii become 5 and 2, half of 10 and of 4. The corner ellipse is then centred at (5, 2),
    // and (0.2, 0.2) falls outside it: 0.96² + 0.9² is about 1.73, more than 1.
    const BezierPath path = BezierPath::roundedRect(QRectF(0, 0, 10, 4), 50, 50);
    EXPECT_EQ(path.bounds(), QRectF(0, 0, 10, 4));
    EXPECT_FALSE(path.containsPoint(QPointF(0.2, 0.2))); // the corner is cut
    EXPECT_TRUE(path.containsPoint(QPointF(5, 2)));
}

TEST(SymbolImage, EveryNamedSymbolDrawsAndUnknownNamesGiveNone)
{
    const char* names[] = {"checkmark.square.fill", "square", "note.text", "doc.on.doc", "doc.on.clipboard",
                           "square.and.pencil", "folder.badge.plus", "folder", "sidebar.leading", "chevron.down",
                           "pencil", "trash", "checkmark"};
    for (const char* name : names) {
        const auto symbol = SymbolImage::systemSymbol(QString::fromLatin1(name));
        // A fatal check, because the optional is dereferenced right after it.
        ASSERT_TRUE(symbol.has_value()) << name;
        const QImage pixels = symbol->withConfiguration(SymbolConfiguration::withPointSize(24, SymbolWeight::regular))
                                  .render(1.0);
        EXPECT_EQ(pixels.size(), QSize(24, 24)) << name;
        EXPECT_GT(countNonTransparent(pixels), 20) << name;
    }
    EXPECT_FALSE(SymbolImage::systemSymbol("no.such.symbol").has_value());
}

TEST(SymbolImage, HierarchicalColourAndWeightShapeTheDrawing)
{
    const auto square = SymbolImage::systemSymbol("square")->withConfiguration(
        SymbolConfiguration::withPointSize(40, SymbolWeight::regular)
            .applying(SymbolConfiguration::withHierarchicalColor(Qt::red)));
    EXPECT_EQ(square.size(), QSizeF(40, 40));
    const QImage regular = square.render(1.0);
    const QImage bold = square.withConfiguration(SymbolConfiguration::withPointSize(40, SymbolWeight::bold)).render(1.0);
    EXPECT_GT(countNonTransparent(bold), countNonTransparent(regular));
    // The outline is red, its inside empty.
    const QRgb edge = regular.pixel(20, 5);
    // Limits instead of exact red leave room for antialiasing at the outline.
    EXPECT_GT(qRed(edge), 150);
    EXPECT_LT(qGreen(edge), 80);
    EXPECT_EQ(qAlpha(regular.pixel(20, 20)), 0);
    // The filled checkbox is filled except where the tick is cut out.
    const QImage checked = SymbolImage::systemSymbol("checkmark.square.fill")
                               ->withConfiguration(SymbolConfiguration::withPointSize(40, SymbolWeight::regular))
                               .render(1.0);
    EXPECT_GT(qAlpha(checked.pixel(8, 8)), 200);
    // The sample is pixel (17, 26), since 17.6 and 26.8 are truncated. Full transparency there
    // shows a hole, not a tick painted in another colour.
    EXPECT_EQ(qAlpha(checked.pixel(int(0.44 * 40), int(0.67 * 40))), 0);
}

TEST(ImageDrawing, MakesAnImageByDrawingAndDrawsItScaled)
{
    // Size and bounds are in points, the backing store in pixels: 10 by 5 points at scale 2 gives
    // 20 by 10 pixels, while the callback still draws in points.
    const Image image = makeImage(QSizeF(10, 5), [](GraphicsContext& context, const QRectF& bounds) {
        EXPECT_EQ(bounds, QRectF(0, 0, 10, 5));
        EXPECT_DOUBLE_EQ(context.backingScaleFactor(), 2.0);
        context.setFillColor(Qt::blue);
        context.fillRect(QRectF(0, 0, 5, 5)); // the left half
    }, 2.0);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSizeF(10, 5));
    EXPECT_EQ(image.qimage().size(), QSize(20, 10));

    QImage target = canvas(40, 20);
    QPainter painter(&target);
    GraphicsContext context(&painter);
    {
        GraphicsStateScope scope(context);
        // The image is stretched four times, so its blue left half covers x from 0 to 20. The
        // sample at 5 is inside it, the one at 35 in the unpainted half.
        image.drawInRect(QRectF(0, 0, 40, 20));
    }
    painter.end();
    EXPECT_EQ(QColor(target.pixel(5, 10)), QColor(Qt::blue));
    EXPECT_EQ(QColor(target.pixel(35, 10)), QColor(Qt::white));
    EXPECT_TRUE(makeImage(QSizeF(0, 4), [](GraphicsContext&, const QRectF&) {}).isNull());
}

TEST(ImageDrawing, AHandlersImageIsPaintedAfreshEachTimeItIsDrawn)
{
    int draws = 0;
    QColor colour = Qt::blue;
    // The lambda captures by reference, so a later change of the colour shows in the next draw,
    // and the counter and colour must outlive the image's use.
    const Image image = Image::withDrawingHandler(QSizeF(10, 5), [&](const QRectF& bounds) {
        ++draws;
        EXPECT_EQ(bounds, QRectF(0, 0, 10, 5));
        GraphicsContext::current()->setFillColor(colour);
        BezierPath::fillRect(QRectF(0, 0, 5, 5)); // the left half, in the image's own points
        return true;
    });
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(draws, 0); // nothing is drawn when it is made
    EXPECT_EQ(image.size(), QSizeF(10, 5));

    auto drawInto = [&](QImage& target) {
        QPainter painter(&target);
        GraphicsContext context(&painter);
        GraphicsStateScope scope(context);
        // The target spans x from 20 to 60 at four times the size, so the handler's left half
        // lands on 20 to 40. Samples at 30, 50 and 10 hit the painted half, the empty half and the
        // outside.
        image.drawInRect(QRectF(20, 0, 40, 20));
    };
    QImage first = canvas(80, 20);
    drawInto(first);
    EXPECT_EQ(QColor(first.pixel(30, 10)), QColor(Qt::blue));
    EXPECT_EQ(QColor(first.pixel(50, 10)), QColor(Qt::white)); // right half of the image: unpainted
    EXPECT_EQ(QColor(first.pixel(10, 10)), QColor(Qt::white)); // left of the target: untouched
    // The next draw asks the handler again and shows what it draws now.
    colour = Qt::red;
    QImage second = canvas(80, 20);
    drawInto(second);
    EXPECT_EQ(draws, 2);
    EXPECT_EQ(QColor(second.pixel(30, 10)), QColor(Qt::red));
    // Its pixels are drawn once, on demand.
    const qreal scale = mainScreenBackingScaleFactor();
    // Fractional pixel sizes are rounded up: at a scale of 1.5 the image would have 15 by 8
    // pixels, the height coming from 7.5.
    EXPECT_EQ(image.qimage().size(), QSize(int(std::ceil(10 * scale)), int(std::ceil(5 * scale))));
    image.qimage();
    // Two draws into targets and one for the pixels make three; the second request for the pixels
    // reuses the first result.
    EXPECT_EQ(draws, 3);
    EXPECT_TRUE(Image::withDrawingHandler(QSizeF(0, 5), [](const QRectF&) { return true; }).isNull());
}
