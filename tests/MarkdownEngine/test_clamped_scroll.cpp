// The editor scroll view's clamp of the vertical position, by wheel and by live resize, and the
// reading column's reveal of a range with its margin.
#include "EditorViewsSupport.h"

#include "MarkdownEngine/ClampedScrollView.h"
#include "MarkdownEngine/NativeTextView.h"
#include "MarkdownEngine/NativeTextViewContainer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/text/TextLayoutFragment.h"
#include "platform/text/TextLayoutManager.h"

#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

using editortest::EditorViews;
using editortest::configurationWith;
using editortest::nextTurns;
using editortest::numberedLines;

namespace {

// A scroll view whose container and text view carry the measures of each case, with a tall
// container frame so that only the clamp limits the position.
struct ClampFixture {
    md::ClampedScrollView scroll{QRectF(0, 0, 300, 300)};
    md::NativeTextViewContainer* container = new md::NativeTextViewContainer(QRectF(0, 0, 300, 5000));
    // The frame is only 10 high on purpose: the clamp goes by the heights a test sets on the view,
    // not by this frame.
    md::NativeTextView* text = new md::NativeTextView(QRectF(0, 0, 300, 10));

    ClampFixture()
    {
        container->textView = text;
        container->isRestacking = true; // keep the frames as set here
        container->addSubview(text);
        scroll.setDocumentView(container);
    }
    void setClipHeight(double height) { scroll.setFrameSize(QSizeF(300, height)); }
    double y() const { return scroll.contentView()->bounds().y(); }
    // Moves the clip view without calling the clamp, so a test can start from a place outside the
    // limits.
    void scrollTo(double y) { scroll.contentView()->scrollToPoint(QPointF(0, y)); }
};

// Positive values scroll towards the end of the document, negative ones back up. The event is
// delivered synchronously, so the new position can be read as soon as this returns.
void sendWheel(platform::View* view, int pixelsDown)
{
    QWheelEvent wheel(QPointF(20, 20), QPointF(20, 20), QPoint(0, -pixelsDown), QPoint(0, -pixelsDown * 2),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
}

} // namespace

TEST(ClampedScrollView, keepsThePositionWithinTheMeasuredDocument)
{
    struct Case {
        const char* name;
        double topInset;
        double content;
        double overscroll;
        double header;
        double clipHeight;
        double startY;
        double expectedY;
    };
    // The lowest position is minus the top inset. The highest is header, content and overscroll,
    // rounded up, less the clip height, but never under the lowest. So 400 + 120 - 300 gives 220,
    // 101 - 50 gives 51, and 100 - 300 falls below 0 and becomes 0.
    const Case cases[] = {
        {"short document pins at the top", 0, 100, 0, 0, 300, 50, 0},
        {"top inset is the lowest position", 20, 1000, 0, 0, 300, -35, -20},
        {"content height rounds up", 0, 100.2, 0, 0, 50, 80, 51},
        {"overscroll counts", 0, 400, 120, 0, 300, 400, 220},
        {"in range stays", 0, 400, 120, 0, 300, 200, 200},
        {"header counts", 0, 400, 0, 60, 300, 500, 160},
    };
    for (const Case& c : cases) {
        ClampFixture f;
        f.setClipHeight(c.clipHeight);
        f.scroll.setContentInsets(platform::EdgeInsets{c.topInset, 0, 0, 0});
        f.text->baseContentHeight = c.content;
        f.text->activeBottomOverscroll = c.overscroll;
        f.container->headerHeight = c.header;
        f.scrollTo(c.startY);
        f.scroll.clampScrollPosition();
        EXPECT_EQ(f.y(), c.expectedY) << c.name;
    }
}

TEST(ClampedScrollView, aContainerWithoutItsTextViewClampsToTheHeader)
{
    ClampFixture f;
    f.setClipHeight(10);
    f.container->headerHeight = 40;
    // With the text view deleted, the header's 40 is all that is measured. Less the clip height of
    // 10 that allows 30, although the container's frame is still 5000 high.
    delete f.text;
    f.scrollTo(100);
    f.scroll.clampScrollPosition();
    EXPECT_EQ(f.y(), 30);
}

TEST(ClampedScrollView, anInRangePositionScrollsNothing)
{
    ClampFixture f;
    f.text->baseContentHeight = 2000;
    f.scrollTo(100);
    int boundsChanges = 0;
    // The observer is added after the scroll to 100, so that change isn't counted. Counting shows
    // a needless scroll that an unchanged final position would hide.
    const platform::ObserverToken token = platform::NotificationCenter::defaultCenter().addObserver(
        platform::View::boundsDidChangeNotification, f.scroll.contentView(),
        [&](const platform::Notification&) { ++boundsChanges; });
    f.scroll.clampScrollPosition();
    EXPECT_EQ(boundsChanges, 0);
    EXPECT_EQ(f.y(), 100);
}

TEST(ClampedScrollView, theWheelStopsAtTheMeasuredEndEvenWhenTheFrameIsTaller)
{
    EditorViews v(numberedLines(100));
    // A frame that still shows an older, taller measure.
    v.container->isRestacking = true;
    // The restacking flag is raised around this call so that the container keeps the taller frame
    // instead of laying itself out again.
    v.container->setFrameSize(QSizeF(v.container->frame().width(), v.container->frame().height() + 2000));
    v.container->isRestacking = false;
    // The end comes from the text's measured height, so the 2000 extra points of frame must not
    // become reachable.
    const double end = std::ceil(v.text->baseContentHeight + v.text->activeBottomOverscroll) - v.clipHeight();
    for (int i = 0; i < 40; ++i)
        sendWheel(v.text, 400);
    EXPECT_EQ(v.clipY(), end);
    // After 16000 pixels of wheel, one step of 100 back must show at once; distance spent against
    // the limit must not be stored up.
    sendWheel(v.text, -100);
    EXPECT_EQ(v.clipY(), end - 100);
}

TEST(ClampedScrollView, aLiveResizeRestoresThePositionWithinTheNewLimits)
{
    EditorViews v(numberedLines(100));
    v.scroll->contentView()->scrollToPoint(QPointF(0, 700));
    const double content = std::ceil(v.text->baseContentHeight + v.text->activeBottomOverscroll);

    // Growing the window during the resize moves the clip view; the end restores 700.
    v.window.performLiveResize(QRectF(50, 50, 400, 650));
    // The saved position is used up by the end of the resize, so a later one can't restore an old
    // value.
    EXPECT_FALSE(v.scroll->scrollYBeforeLiveResize.has_value());
    EXPECT_EQ(v.clipY(), std::min(700.0, content - v.clipHeight()));

    // Near the end, a taller window brings the position back inside the limits.
    v.scroll->contentView()->scrollToPoint(QPointF(0, content - v.clipHeight()));
    v.window.performLiveResize(QRectF(50, 50, 400, 900));
    // The heights are read again, as the resize may have changed them. In 2000 points of content,
    // a clip growing from 600 to 850 lowers the limit from 1400 to 1150, so the restored position
    // has to give way.
    EXPECT_EQ(v.clipY(), std::ceil(v.text->baseContentHeight + v.text->activeBottomOverscroll) - v.clipHeight());

    // An end without a start leaves the position alone.
    v.scroll->contentView()->scrollToPoint(QPointF(0, 120));
    // With no position saved at a start there is nothing to restore, and 120 is already within the
    // limits.
    v.scroll->viewDidEndLiveResize();
    EXPECT_EQ(v.clipY(), 120);
}

// ---- Reveal in the reading column -----------------------------------------------------------------

namespace {

// Returns the frame of the fragment at the location, after making sure it is laid out. Returning
// false ends the walk at that first fragment; if there is none, the rectangle stays empty.
QRectF fragmentFrameAt(md::NativeTextView& text, qsizetype location)
{
    QRectF found;
    text.textLayoutManager()->enumerateTextLayoutFragments(
        platform::TextLocation(location), platform::TextLayoutFragmentEnumerationOptions::ensuresLayout,
        [&](platform::TextLayoutFragment& fragment) {
            found = fragment.layoutFragmentFrame();
            return false;
        });
    return found;
}

} // namespace

TEST(EditorReveal, aLineOutsideTheClipIsRevealedWithTwentyFourPoints)
{
    EditorViews v(numberedLines(200), configurationWith(500), QSizeF(800, 400));
    const QString& text = v.text->string();
    const qsizetype farLine = text.indexOf(QStringLiteral("Line 120 "));
    const QRectF below = fragmentFrameAt(*v.text, farLine);

    v.text->scrollRangeToVisible(platform::Range(farLine, 0));
    // Going down, the line's bottom ends up 24 points above the clip's lower edge: a bottom at
    // 2400 in a clip 400 high gives 2400 - 400 + 24 = 2024.
    EXPECT_EQ(v.clipY(), below.bottom() - v.clipHeight() + 24);

    const qsizetype nearLine = text.indexOf(QStringLiteral("Line 30 "));
    const QRectF above = fragmentFrameAt(*v.text, nearLine);
    v.text->scrollRangeToVisible(platform::Range(nearLine, 0));
    // Going up, the margin is on the other side: the line's top comes to rest 24 points below the
    // clip's upper edge.
    EXPECT_EQ(v.clipY(), above.top() - 24);

    // A visible line scrolls nothing.
    v.text->scrollRangeToVisible(platform::Range(text.indexOf(QStringLiteral("Line 32 ")), 0));
    EXPECT_EQ(v.clipY(), above.top() - 24);

    // The revealed place sits below the header.
    v.container->headerHeight = 50;
    v.container->restack(false);
    v.text->scrollRangeToVisible(platform::Range(farLine, 0));
    // The frame measured earlier still holds, because fragment frames don't include the header;
    // its 50 points are added to reach the document position.
    EXPECT_EQ(v.clipY(), below.bottom() + 50 - v.clipHeight() + 24);
}

TEST(EditorReveal, theTopOfTheDocumentClampsAndTheEndIsReachable)
{
    EditorViews v(numberedLines(200), configurationWith(500), QSizeF(800, 400));
    v.scroll->contentView()->scrollToPoint(QPointF(0, 1000));
    v.text->scrollRangeToVisible(platform::Range(0, 0));
    EXPECT_EQ(v.clipY(), 0); // 24 above the first line is clamped away

    // This location lies after the last unit and still belongs to the last line, whose frame is
    // looked up from its first letters.
    const qsizetype end = v.text->string().size();
    v.text->scrollRangeToVisible(platform::Range(end, 0));
    const QRectF last = fragmentFrameAt(*v.text, v.text->string().lastIndexOf(QStringLiteral("Line 199")));
    // The 24 points lie beneath the last line, so the scroll limit must leave room beyond the text
    // for them.
    EXPECT_EQ(v.clipY(), last.bottom() - v.clipHeight() + 24);
}

TEST(EditorReveal, aSuppressedRevealSkipsOneRequestOnly)
{
    EditorViews v(numberedLines(200), configurationWith(500), QSizeF(800, 400));
    const qsizetype farLine = v.text->string().indexOf(QStringLiteral("Line 150 "));
    v.text->suppressAutoRevealOnce = true;
    v.text->scrollRangeToVisible(platform::Range(farLine, 0));
    EXPECT_EQ(v.clipY(), 0);
    // The skipped request has to clear the flag itself, or the same request below would be ignored
    // as well.
    EXPECT_FALSE(v.text->suppressAutoRevealOnce);
    v.text->scrollRangeToVisible(platform::Range(farLine, 0));
    EXPECT_GT(v.clipY(), 0);
}

TEST(EditorReveal, theBandPredicateWalksDownToTheBandAndStopsBelowIt)
{
    EditorViews v(numberedLines(50));
    struct Case {
        double top;
        double bottom;
    };
    // The bands start at the top, start further down, and are thinner than a line. Fragments above
    // a band must keep the walk going too, or the second and third would never be reached.
    for (const Case c : {Case{0, 100}, Case{200, 260}, Case{400, 400.5}}) {
        int handed = 0;
        double lastTop = -1;
        v.text->textLayoutManager()->enumerateTextLayoutFragments(
            std::nullopt, platform::TextLayoutFragmentEnumerationOptions::ensuresLayout,
            [&](platform::TextLayoutFragment& fragment) {
                ++handed;
                lastTop = fragment.layoutFragmentFrame().top();
                // The predicate's answer is passed on as the walk's own: true asks for the next
                // fragment, false stops.
                return md::NativeTextView::fragmentNotBelowBand(fragment, c.top, c.bottom);
            });
        // The walk ends on the first fragment that starts below the band.
        EXPECT_GT(lastTop, c.bottom) << c.top;
        EXPECT_LE(lastTop - v.text->baseLineHeight(), c.bottom + 1) << c.top;
        EXPECT_GT(handed, 1);
    }
}
