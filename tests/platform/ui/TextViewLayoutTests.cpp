// How much of its text a text view lays out, sizes itself to and draws: a large document in a
// scroll view is laid out a screen at a time and still reaches its true end, and drawing takes in
// every fragment whose rendering surface meets the dirty area, wherever its frame lies.
#include "platform/foundation/TextStorage.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/text/TextElement.h"
#include "platform/text/TextLayoutFragment.h"
#include "platform/text/TextLayoutManager.h"
#include "platform/ui/ClipView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace platform;

namespace {

void nextTurn()
{
    QApplication::processEvents();
}

qsizetype laidOutFragments(TextLayoutManager& manager)
{
    qsizetype count = 0;
    manager.enumerateTextLayoutFragments(std::nullopt, TextLayoutFragmentEnumerationOptions::none,
                                         [&](TextLayoutFragment& fragment) {
                                             count += fragment.state() == TextLayoutFragmentState::layoutAvailable;
                                             return true;
                                         });
    return count;
}

double lineHeightOf(const Font& font)
{
    return font.ascender() - font.descender() + font.leading();
}

// 10,000 paragraphs; every seventh wraps over several lines, so that the estimates for the
// paragraphs not laid out are off and the height has to settle as they come into view.
QString largeDocument()
{
    QString text;
    for (int i = 0; i < 10000; ++i) {
        text += QString("Paragraph %1").arg(i);
        if (i % 7 == 0)
            text += QString(" that goes on and on").repeated(8);
        text += '\n';
    }
    return text;
}

struct LargeDocument {
    ScrollView scroll{QRectF(0, 0, 400, 300)};
    TextView* view = new TextView(QRectF(0, 0, 400, 300));
    Font font = Font::systemFont(13);

    LargeDocument()
    {
        view->setAutoresizingMask(AutoresizingMask::widthSizable);
        scroll.setDocumentView(view);
        scroll.setHasVerticalScroller(true);
        view->setFont(font);
        view->setString(largeDocument());
        scroll.show();
        scroll.grab();
        nextTurn();
    }
    ClipView& clip() const { return *scroll.contentView(); }
    // At most this many paragraphs show at once: each is at least a line high.
    qsizetype paragraphsPerScreen() const { return qsizetype(std::ceil(clip().bounds().height() / lineHeightOf(font))) + 1; }
    QRectF endCaret() const { return view->firstRectForCharacterRange(Range(view->string().size(), 0)); }
};

} // namespace

TEST(TextViewLayout, aLargeDocumentInAScrollViewIsLaidOutAScreenAtATimeAndReachesItsTrueEnd)
{
    struct WayToTheEnd {
        const char* name;
        std::function<void(LargeDocument&)> go;
    };
    const WayToTheEnd ways[] = {
        {"scrolling the clip view to the bottom",
         [](LargeDocument& d) {
             QRectF bounds = d.clip().bounds();
             bounds.moveTop(d.view->frame().height() - bounds.height());
             d.clip().scrollToPoint(d.clip().constrainBoundsRect(bounds).topLeft());
             d.scroll.reflectScrolledClipView(&d.clip());
         }},
        {"moving the caret to the end of the document",
         [](LargeDocument& d) { d.view->doCommandBySelector("moveToEndOfDocument:"); }},
    };
    for (const WayToTheEnd& way : ways) {
        SCOPED_TRACE(way.name);
        LargeDocument d;
        TextLayoutManager& manager = *d.view->textLayoutManager();
        const qsizetype screen = d.paragraphsPerScreen();
        const qsizetype opened = laidOutFragments(manager);
        EXPECT_GT(opened, 0);
        EXPECT_LE(opened, screen + 1); // the last partly shown paragraph included
        // The view is as tall as the whole text is estimated to be, not as the part laid out.
        EXPECT_GT(d.view->frame().height(), 10000 * lineHeightOf(d.font));

        // Each round draws what the new position shows; the height settles once the paragraphs
        // at the end are laid out.
        int rounds = 0;
        double height = -1;
        while (height != d.view->frame().height() && rounds < 10) {
            height = d.view->frame().height();
            way.go(d);
            d.scroll.grab();
            nextTurn();
            ++rounds;
        }
        ASSERT_NE(rounds, 10) << "the height did not settle";

        // The end of the text is the bottom of the view, and it shows.
        std::shared_ptr<TextLayoutFragment> last;
        manager.enumerateTextLayoutFragments(std::nullopt, TextLayoutFragmentEnumerationOptions::reverse,
                                             [&](TextLayoutFragment& fragment) {
                                                 last = fragment.shared_from_this();
                                                 return false;
                                             });
        ASSERT_TRUE(last);
        EXPECT_EQ(last->state(), TextLayoutFragmentState::layoutAvailable);
        EXPECT_EQ(std::ceil(last->layoutFragmentFrame().bottom()), d.view->frame().height());
        const QRectF visible = d.clip().documentVisibleRect();
        EXPECT_NEAR(visible.bottom(), d.view->frame().height(), 1.0); // a reveal stops at the caret line
        EXPECT_TRUE(visible.contains(d.endCaret().center())) << visible.bottom() << " " << d.endCaret().top();
        // Only the screens that were shown (and the one above the end) were laid out.
        EXPECT_LE(laidOutFragments(manager), 3 * screen + 2);
    }
}

TEST(TextViewLayout, paintingTheLastScreenOfALargeDocumentLaysOutNothingFarAboveIt)
{
    LargeDocument d;
    TextLayoutManager& manager = *d.view->textLayoutManager();
    const qsizetype screen = d.paragraphsPerScreen();
    const qint64 opened = manager.paragraphLayoutCount();
    // Paint the bottom of the view straight away, as an expose of the end would.
    const double height = d.view->frame().height();
    const QRectF lastScreen(0, height - d.clip().bounds().height(), d.view->frame().width(), d.clip().bounds().height());
    QImage image(lastScreen.size().toSize(), QImage::Format_ARGB32);
    {
        QPainter painter(&image);
        painter.translate(-lastScreen.topLeft());
        d.view->drawRect(lastScreen, painter);
    }
    // What was laid out: the first screen when the view opened, and at most the painted screen
    // and one above it (a fragment's surface may reach down into it) at the end.
    qsizetype index = 0;
    qsizetype laidOutNearTheEnd = 0;
    qsizetype laidOutElsewhere = 0;
    manager.enumerateTextLayoutFragments(std::nullopt, TextLayoutFragmentEnumerationOptions::none,
                                         [&](TextLayoutFragment& fragment) {
                                             if (fragment.state() == TextLayoutFragmentState::layoutAvailable)
                                                 ++(index >= 10000 - 3 * screen ? laidOutNearTheEnd : laidOutElsewhere);
                                             ++index;
                                             return true;
                                         });
    EXPECT_EQ(index, 10000);
    EXPECT_GT(laidOutNearTheEnd, 0);
    EXPECT_LE(laidOutElsewhere, opened);
    EXPECT_LE(manager.paragraphLayoutCount() - opened, 2 * screen + 2);
}

TEST(TextViewLayout, aViewThatStartsWithoutHeightTakesTheExactHeightOfTheTextThatShows)
{
    // Far from the size the estimates start from, so that an estimated height would be off.
    const Font font = Font::systemFont(24);
    ScrollView scroll(QRectF(0, 0, 400, 600));
    auto* view = new TextView(QRectF(0, 0, 400, 0));
    scroll.setDocumentView(view);
    view->setFont(font);
    QString text;
    for (int i = 0; i < 8; ++i)
        text += QString("line %1\n").arg(i);
    view->setString(text.chopped(1));

    // No drawing yet: sizing alone laid out the text the growing view uncovered.
    TextLayoutManager& manager = *view->textLayoutManager();
    EXPECT_EQ(laidOutFragments(manager), 8);
    manager.ensureLayoutForRange(manager.documentRange());
    EXPECT_EQ(view->frame().height(), std::ceil(manager.usageBoundsForTextContainer().bottom()));
    EXPECT_GT(view->frame().height(), 8 * lineHeightOf(font) - 1);
}

namespace {

// A paragraph that draws past its frame, as a block picture or a decoration may: a bar at the
// far end of a rendering surface that reaches `below` points under its frame or `above` points
// over it.
struct OverhangingFragment : TextLayoutFragment {
    OverhangingFragment(std::shared_ptr<TextElement> element, double below, double above)
        : TextLayoutFragment(element, element->elementRange()), below(below), above(above)
    {
    }
    const double below;
    const double above;
    int draws = 0;
    static constexpr double barHeight = 8;

    QRectF renderingSurfaceBounds() const override
    {
        QRectF surface = TextLayoutFragment::renderingSurfaceBounds();
        surface.setBottom(layoutFragmentFrame().height() + below);
        surface.setTop(-above);
        return surface;
    }
    // The bar, relative to the frame's origin.
    QRectF bar() const
    {
        const QRectF surface = renderingSurfaceBounds();
        return below > 0 ? QRectF(0, surface.bottom() - barHeight, 60, barHeight) : QRectF(0, surface.top(), 60, barHeight);
    }
    void draw(QPointF at, GraphicsContext& context) override
    {
        ++draws;
        TextLayoutFragment::draw(at, context);
        context.setFillColor(QColor(Qt::red));
        context.fillRect(bar().translated(at));
    }
};

struct OverhangDelegate : TextLayoutManagerDelegate {
    qsizetype paragraphStart = 0;
    double below = 0;
    double above = 0;
    std::shared_ptr<OverhangingFragment> made;

    std::shared_ptr<TextLayoutFragment> textLayoutFragmentForLocation(TextLayoutManager&, TextLocation location,
                                                                       const std::shared_ptr<TextElement>& element) override
    {
        if (location.offset() != paragraphStart)
            return nullptr;
        made = std::make_shared<OverhangingFragment>(element, below, above);
        return made;
    }
};

} // namespace

TEST(TextViewLayout, drawsEveryFragmentWhoseSurfaceMeetsTheDirtyAreaWhereverItsFrameLies)
{
    struct Case {
        const char* name;
        int paragraph;        // the one that draws past its frame
        double below, above;  // how far its surface reaches
        bool shownBefore;     // whether the view has drawn it before the partial repaint
    };
    const Case cases[] = {
        {"reaching down by less than a viewport, never drawn before", 2, 120, 0, false},
        {"reaching down by more than a viewport, drawn before", 2, 500, 0, true},
        {"reaching up from below the area, drawn before", 50, 0, 300, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollView scroll(QRectF(0, 0, 400, 300));
        auto* view = new TextView(QRectF(0, 0, 400, 300));
        scroll.setDocumentView(view);
        view->setFont(Font::systemFont(13));
        QString text;
        for (int i = 0; i < 80; ++i)
            text += QString("line %1\n").arg(i);
        OverhangDelegate delegate;
        delegate.paragraphStart = text.indexOf(QString("line %1\n").arg(c.paragraph));
        delegate.below = c.below;
        delegate.above = c.above;
        view->textLayoutManager()->setDelegate(&delegate);
        view->setString(text);
        if (c.shownBefore) {
            // Scroll the paragraph into view, draw, and scroll back to the top.
            view->scrollRectToVisible(QRectF(0, c.paragraph * lineHeightOf(Font::systemFont(13)), 10, 20));
            scroll.grab();
            scroll.contentView()->scrollToPoint(QPointF(0, 0));
            scroll.reflectScrolledClipView(scroll.contentView());
        }
        TextLayoutManager& manager = *view->textLayoutManager();
        manager.ensureLayoutForRange(TextRange(TextLocation(delegate.paragraphStart)));
        ASSERT_TRUE(delegate.made);
        OverhangingFragment& fragment = *delegate.made;
        const QRectF frame = fragment.layoutFragmentFrame().translated(view->textContainerOrigin());
        const QRectF bar = fragment.bar().translated(frame.topLeft());
        // The repaint covers the bar only, away from the fragment's own frame.
        ASSERT_FALSE(bar.intersects(frame));
        ASSERT_GT(std::abs(bar.center().y() - frame.center().y()), 5 * lineHeightOf(Font::systemFont(13)));
        ASSERT_LT(bar.bottom(), view->frame().height());
        const QRectF dirty(0, bar.top() + 2, view->frame().width(), 4);

        QImage image(view->frame().size().toSize(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        const int drawsBefore = fragment.draws;
        EXPECT_EQ(drawsBefore > 0, c.shownBefore);
        {
            QPainter painter(&image);
            view->drawRect(dirty, painter);
        }
        EXPECT_EQ(fragment.draws, drawsBefore + 1);
        EXPECT_EQ(image.pixelColor(QPoint(30, int(dirty.center().y()))).name(), QColor(Qt::red).name());
        view->textLayoutManager()->setDelegate(nullptr);
    }
}

namespace {

// Pixels of `rect` (view coordinates) in `image` that are mostly red.
int redPixels(const QImage& image, const QRectF& rect)
{
    int count = 0;
    const QRect r = rect.toAlignedRect().intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.red() > 180 && c.green() < 90 && c.blue() < 90;
        }
    return count;
}

} // namespace

TEST(TextViewLayout, linkRunsAreDrawnWithTheLinkTextAttributesWhileTheStorageKeepsItsOwn)
{
    TextView view(QRectF(0, 0, 300, 60));
    view.setFont(Font::systemFont(16));
    view.setString("plain words then a link at the end");
    const Range link(19, 4);
    TextStorage& storage = *view.textStorage();
    storage.addAttribute(AttributeName::link, QUrl("https://example.org"), link);
    const Attributes stored = storage.attributes(link.location);
    EXPECT_EQ(view.linkTextAttributes().value(AttributeName::underlineStyle), AttributeValue(1));

    const Color red = Color::srgb(1, 0, 0);
    struct Case {
        const char* name;
        Attributes linkAttributes;
        bool redLink;      // the link drawn in red
        bool underlined;   // ink below the link's glyphs
    };
    const Case cases[] = {
        {"red and underlined", {{AttributeName::foregroundColor, red}, {AttributeName::underlineStyle, 1}}, true, true},
        {"red only", {{AttributeName::foregroundColor, red}}, true, false},
        {"none: the storage's own look", {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.setLinkTextAttributes(c.linkAttributes);
        EXPECT_EQ(view.linkTextAttributes(), c.linkAttributes);
        QImage image(view.frame().size().toSize(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            view.drawRect(view.bounds(), painter);
        }
        const QRectF linkRect = view.firstRectForCharacterRange(link);
        const QRectF before = view.firstRectForCharacterRange(Range(0, 5));
        EXPECT_EQ(redPixels(image, linkRect) > 0, c.redLink);
        EXPECT_EQ(redPixels(image, before), 0); // text without a link keeps its colour
        // The underline sits between the baseline and the line's bottom, under the whole run.
        const QRectF belowGlyphs(linkRect.left() + 1, linkRect.bottom() - 0.3 * linkRect.height(),
                                 linkRect.width() - 2, 0.3 * linkRect.height());
        int inkRows = 0;
        for (int y = int(belowGlyphs.top()); y < int(belowGlyphs.bottom()); ++y) {
            int dark = 0;
            for (int x = int(belowGlyphs.left()); x < int(belowGlyphs.right()); ++x)
                dark += image.pixelColor(x, y).lightness() < 200;
            inkRows += dark > 0.9 * belowGlyphs.width();
        }
        EXPECT_EQ(inkRows > 0, c.underlined);
        EXPECT_EQ(storage.attributes(link.location), stored); // drawing only
    }
}
