// The editor text view's managed frame: the content measure, the bottom overscroll, the
// reading-width column, the container's stacking and the thresholds that keep sizing from
// looping.
#include "EditorViewsSupport.h"

#include "MarkdownEngine/NativeTextView.h"
#include "MarkdownEngine/NativeTextViewContainer.h"
#include "platform/foundation/TextStorage.h"
#include "platform/graphics/ParagraphStyle.h"
#include "platform/text/TextElement.h"
#include "platform/text/TextLayoutFragment.h"
#include "platform/text/TextLayoutManager.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using editortest::EditorViews;
using editortest::configurationWith;
using editortest::nextTurns;
using editortest::numberedLines;

namespace {

// One row of the table: the content height, the viewport height and the overscroll expected for
// them, in points.
struct OverscrollCase {
    double total;
    double viewport;
    double expected;
};

} // namespace

// Calls the calculation on a bare view, with no scroll view or layout involved, so each result
// depends only on the three arguments and the view's overscroll settings.
TEST(EditorOverscroll, growsWithTheDocumentUpToTheTargetLessOneLine)
{
    md::NativeTextView view;
    const double lineHeight = 17;
    // Short content gets none, as at 50 and 90, and then the amount grows until it levels off. In
    // a 600-point viewport the target is half, 300, and less one line of 17 that is 283, whether
    // the text is 600 or 2000 high. At 1200 the target stops at 450 instead of 600, giving 433.
    const OverscrollCase cases[] = {
        {50, 600, 0},   {90, 600, 0},    {100, 600, 15},  {345, 600, 269},
        {600, 600, 283}, {2000, 600, 283}, {3000, 1200, 433},
    };
    for (const OverscrollCase& c : cases)
        EXPECT_EQ(view.bottomOverscroll(c.total, c.viewport, lineHeight), c.expected) << c.total << " in " << c.viewport;

    // The minimum wins over a smaller maximum.
    view.minOverscrollPoints = 500;
    // With the limits in conflict the target is 500, and 500 less the line of 17 gives the
    // expected 483. A maximum applied last would have held the target to 100.
    view.maxOverscrollPoints = 100;
    EXPECT_EQ(view.bottomOverscroll(600, 600, lineHeight), 483);
}

// A text height of 50 alone gives no overscroll in the table above. With the header's 50 added the
// total is 100, whose row gives 15.
TEST(EditorOverscroll, theHeaderCountsAsContent)
{
    EditorViews v(QStringLiteral("x"));
    v.container->headerHeight = 50;
    EXPECT_EQ(v.text->bottomOverscroll(50, 600, 17), 15);
}

// The view keeps its own copies of the three overscroll values beside the configuration. Setting a
// configuration must update both, or the view would go on calculating with the old limits.
TEST(EditorOverscroll, configurationSetterCopiesThePolicy)
{
    md::NativeTextView view;
    md::MarkdownEditorConfiguration configuration = md::MarkdownEditorConfiguration::defaultValue();
    configuration.overscroll.percent = 0.25;
    configuration.overscroll.maxPoints = 90;
    configuration.overscroll.minPoints = 12;
    view.setConfiguration(configuration);
    EXPECT_EQ(view.overscrollPercent, 0.25);
    EXPECT_EQ(view.maxOverscrollPoints, 90);
    EXPECT_EQ(view.minOverscrollPoints, 12);
    EXPECT_EQ(view.configuration.overscroll.maxPoints, 90);
}

// When the text is shorter than the viewport, its frame is stretched to fill the space, so the
// empty area below the last line still belongs to the text view.
TEST(EditorSizing, aShortNoteFillsTheViewportBelowTheHeaderWithoutOverscroll)
{
    EditorViews v(QStringLiteral("One short line"));
    EXPECT_EQ(v.text->activeBottomOverscroll, 0);
    EXPECT_GT(v.text->baseContentHeight, 0);
    EXPECT_EQ(v.text->frame().height(), 600);
    EXPECT_EQ(v.container->frame().height(), 600);

    v.container->headerHeight = 40;
    // Passing the current width leaves the width alone and has only the height and the stacking
    // worked out again. With a header of 40 the text gets 600 - 40 = 560 and starts at 40, and the
    // container stays at 600.
    v.text->applyManagedFrameSize(v.text->frame().width());
    EXPECT_EQ(v.text->frame().height(), 560);
    EXPECT_EQ(v.text->frame().y(), 40);
    EXPECT_EQ(v.container->frame().height(), 600);
}

// Ties the stored height, the overscroll and the final frame together: the frame is the measure
// plus the overscroll, rounded up, and the container is exactly as tall as the text when there is
// no header.
TEST(EditorSizing, aLongNoteIsAsTallAsItsTextPlusTheOverscroll)
{
    EditorViews v(numberedLines(200));
    const double measured = v.text->measureContentHeight(true, v.text->baseLineHeight());
    EXPECT_EQ(v.text->baseContentHeight, measured);
    // Makes sure the text is far taller than the 600-point viewport; otherwise the full overscroll
    // expected next would not apply.
    EXPECT_GT(measured, 1500);
    // A document far taller than the viewport gets the full target less one line.
    const double expectedOverscroll = std::floor(300 - v.text->baseLineHeight());
    EXPECT_EQ(v.text->activeBottomOverscroll, expectedOverscroll);
    EXPECT_EQ(v.text->frame().height(), std::ceil(measured + expectedOverscroll));
    EXPECT_EQ(v.container->frame().height(), v.text->frame().height());
    EXPECT_FALSE(v.text->pendingFullLayoutMeasure);
}

// A text ending in a line break has one more line for the caret, although no characters stand on
// it. The measure must include it, or the caret would fall below the content.
TEST(EditorSizing, aFinalLineBreakAddsTheEmptyLastLine)
{
    EditorViews plain(QStringLiteral("abc"));
    EditorViews broken(QStringLiteral("abc\n"));
    const double lineHeight = broken.text->baseLineHeight();
    const double extraSpacing = broken.text->configuration.paragraph.lineHeightExtraSpacing;
    // The extra line counts as its height rounded up plus the configured extra spacing. The
    // tolerance of one point absorbs rounding in the two measures.
    EXPECT_NEAR(broken.text->baseContentHeight - plain.text->baseContentHeight, std::ceil(lineHeight) + extraSpacing, 1.0);
}

// Compares two measures that differ only in paragraph spacing, so everything else cancels out. A
// spacing of 10 must add 10; counting it both after "abc" and again for the empty line would add
// 20.
TEST(EditorSizing, paragraphSpacingBeforeTheEmptyLastLineCountsOnce)
{
    auto heightWithSpacing = [](double spacing) {
        EditorViews v(QStringLiteral("abc\n"));
        platform::ParagraphStyle style;
        style.paragraphSpacing = spacing;
        // The style covers the line break as well as the letters, so the whole paragraph before
        // the empty line carries the spacing.
        v.text->textStorage()->addAttribute(platform::AttributeName::paragraphStyle, platform::AttributeValue(style),
                                            platform::Range(0, v.text->string().size()));
        return v.text->measureContentHeight(true, v.text->baseLineHeight());
    };
    EXPECT_NEAR(heightWithSpacing(10) - heightWithSpacing(0), 10, 1.0);
    EXPECT_NEAR(heightWithSpacing(24) - heightWithSpacing(0), 24, 1.0);
}

// An empty document still measures at least one line, and the vertical inset of 12 counts at the
// top and at the bottom, which makes 24.
TEST(EditorSizing, verticalInsetsCountTwiceAndOneLineIsTheMinimum)
{
    EditorViews v(QString(), configurationWith(std::nullopt, md::TextInsets{0, 12}));
    const double lineHeight = v.text->baseLineHeight();
    EXPECT_GE(v.text->baseContentHeight, std::ceil(lineHeight + 24));
    // The braces matter: with round brackets this line would declare a function that returns
    // `EditorViews`, not create an object.
    EditorViews bare{QString()};
    EXPECT_NEAR(v.text->baseContentHeight - bare.text->baseContentHeight, 24, 1.0);
}

// Typing changes the height, the height changes the frame, and a frame change can ask for another
// measure. The test first shows that the frame grows, then that this chain comes to rest.
TEST(EditorSizing, typingGrowsTheFrameAndSettlesWithoutALoop)
{
    EditorViews v(numberedLines(60));
    v.text->setSelectedRange(platform::Range(v.text->string().size(), 0));
    // The key clicks need a window that is key and a caret at the end of the text, so that each
    // Return adds a new line at the bottom.
    v.window.makeKeyAndOrderFront();
    const double before = v.text->frame().height();
    QTest::keyClick(v.text, Qt::Key_Return);
    QTest::keyClicks(v.text, QStringLiteral("another line"));
    QTest::keyClick(v.text, Qt::Key_Return);
    QTest::keyClicks(v.text, QStringLiteral("and one more"));
    nextTurns();
    // Two Returns add two lines, so the frame must grow by about two line heights; the one point
    // taken off allows for rounding.
    EXPECT_GT(v.text->frame().height(), before + 2 * v.text->baseLineHeight() - 1);

    // Once settled, further turns and measures change nothing.
    int frameChanges = 0;
    // The observer is added only after the turns have passed, so it counts changes made after
    // settling. The token is kept in a local because the observation lasts as long as it does.
    const platform::ObservationToken token = v.text->observeFrame([&] { ++frameChanges; });
    nextTurns(5);
    v.text->updateManagedFrameSize(v.scroll, v.text->frame().width(), true, QStringLiteral("textDidChange"));
    v.text->updateManagedFrameSize(v.scroll, v.text->frame().width(), true, QStringLiteral("?"));
    EXPECT_EQ(frameChanges, 0);
    EXPECT_FALSE(v.text->pendingFullLayoutMeasure);
}

// Sizing has a dead band of half a point. Without it, tiny differences between measures or
// requested widths would keep setting the frame, and each new frame could start another measure.
TEST(EditorSizing, changesOfHalfAPointOrLessAreLeftAlone)
{
    EditorViews v(numberedLines(80));
    const QRectF frame = v.text->frame();
    int frameChanges = 0;
    const platform::ObservationToken token = v.text->observeFrame([&] { ++frameChanges; });

    // A measure within half a point of the stored one applies nothing.
    v.text->baseContentHeight -= 0.4;
    v.text->updateManagedFrameSize(v.scroll, frame.width(), true, QStringLiteral("textDidChange"));
    EXPECT_EQ(frameChanges, 0);

    // A platform request with the same width (within half a point) is a height request, and the
    // height is the view's own.
    v.text->setFrameSize(QSizeF(frame.width() + 0.4, 5));
    EXPECT_EQ(v.text->frame(), frame);
    EXPECT_EQ(frameChanges, 0);

    // A real width change is taken, and the height stays managed.
    v.text->setFrameSize(QSizeF(frame.width() - 100, 5));
    EXPECT_EQ(v.text->frame().width(), frame.width() - 100);
    EXPECT_GT(v.text->frame().height(), 600);
}

// With no scroll view around it there is no viewport to manage the height against, so the view
// takes the height it is given, 180, and stores it as the content height.
TEST(EditorSizing, outsideAScrollViewTheRequestedHeightIsTheContentHeight)
{
    md::NativeTextView view(QRectF(0, 0, 200, 50));
    view.setFrameSize(QSizeF(200, 180));
    EXPECT_EQ(view.baseContentHeight, 180);
    EXPECT_EQ(view.frame().size(), QSizeF(200, 180));
}

// `pendingFullLayoutMeasure` says that the last measure still changed something and another is
// wanted. The first update finds a height far from the stored 10 and leaves the flag set; the
// second finds nothing new and clears it.
TEST(EditorSizing, theWholeDocumentMeasureRepeatsUntilNothingChanges)
{
    EditorViews v(numberedLines(40));
    v.text->baseContentHeight = 10; // stale, as after an outside change
    v.text->updateManagedFrameSize(v.scroll, v.text->frame().width(), true, QStringLiteral("?"));
    EXPECT_TRUE(v.text->pendingFullLayoutMeasure);
    v.text->updateManagedFrameSize(v.scroll, v.text->frame().width(), true, QStringLiteral("textDidChange"));
    EXPECT_FALSE(v.text->pendingFullLayoutMeasure);
}

// ---- Drawings that reach below their fragment -------------------------------------------------------

namespace {

// A fragment that claims to draw further down than its layout frame reaches, as tall drawings can.
// Its layout height is untouched, so only code that asks for the rendering bounds sees the
// overhang.
class OverhangingFragment : public platform::TextLayoutFragment {
public:
    OverhangingFragment(std::shared_ptr<platform::TextElement> element, platform::TextRange range, double overhang)
        : platform::TextLayoutFragment(std::move(element), range), overhang_(overhang)
    {
    }
    QRectF renderingSurfaceBounds() const override
    {
        // The bounds are in the fragment's own coordinates, hence the origin at 0, and they are
        // worked out from the current frame on each call, so they follow a new layout.
        const QRectF frame = layoutFragmentFrame();
        return QRectF(0, 0, frame.width(), frame.height() + overhang_);
    }

private:
    double overhang_;
};

// Hands the layout manager an `OverhangingFragment` with the same overhang for each element it
// asks about, so a test can add overhang without any real drawing.
class OverhangingDelegate : public platform::TextLayoutManagerDelegate {
public:
    explicit OverhangingDelegate(double overhang) : overhang_(overhang) {}
    std::shared_ptr<platform::TextLayoutFragment> textLayoutFragmentForLocation(
        platform::TextLayoutManager&, platform::TextLocation, const std::shared_ptr<platform::TextElement>& element) override
    {
        return std::make_shared<OverhangingFragment>(element, element->elementRange(), overhang_);
    }

private:
    double overhang_;
};

} // namespace

// Measures the same text before and after its fragments overhang. Eight points are ignored as too
// little to matter; beyond that the whole overhang counts, so 12 adds 12 and not just the 4 above
// the limit.
TEST(EditorSizing, aDrawingCountsOnlyWhenItReachesMoreThanEightPointsBelow)
{
    struct Case {
        double overhang;
        double expectedGrowth;
    };
    for (const Case c : {Case{8, 0}, Case{12, 12}, Case{30, 30}}) {
        EditorViews v(QStringLiteral("first\nlast line"));
        const double plain = v.text->measureContentHeight(true, v.text->baseLineHeight());
        OverhangingDelegate delegate(c.overhang);
        platform::TextLayoutManager* layout = v.text->textLayoutManager();
        layout->setDelegate(&delegate);
        layout->invalidateLayoutForRange(layout->documentRange());
        // The last paragraph's fragment is made anew (by the delegate) when its text changes.
        const qsizetype end = v.text->string().size();
        // Inserting one character and removing it again leaves the text as it was, so the two
        // measures stay comparable, while the edit makes the layout ask the delegate for a new
        // last fragment.
        v.text->textStorage()->replaceCharacters(platform::Range(end, 0), QStringLiteral("x"));
        v.text->textStorage()->replaceCharacters(platform::Range(end, 1), QString());
        const double measured = v.text->measureContentHeight(true, v.text->baseLineHeight());
        EXPECT_NEAR(measured - plain, c.expectedGrowth, 1.0) << "overhang " << c.overhang;
        // The delegate is a local declared after the views, so it is destroyed before them.
        // Clearing it here keeps the layout manager from holding a pointer to an object that is
        // gone.
        layout->setDelegate(nullptr);
    }
}

// ---- Reading width and the container ----------------------------------------------------------------

TEST(EditorReadingWidth, theColumnIsCentredInWholePoints)
{
    // The text view is as wide as the reading width plus both side insets, 700 + 2 * 10 = 720, and
    // the rest of the 1000 points is split evenly: (1000 - 720) / 2 = 140. The text container
    // inside keeps the bare 700.
    EditorViews v(numberedLines(10), configurationWith(700, md::TextInsets{10, 0}), QSizeF(1000, 500));
    EXPECT_EQ(v.text->frame().width(), 720);
    EXPECT_EQ(v.text->frame().x(), 140);
    EXPECT_EQ(v.text->textContainer()->size().width(), 700);

    struct Case {
        double containerWidth;
        double expectedX;
    };
    // 0.3 points moves nothing; wider containers re-centre (floored); narrower ones pin at 0.
    for (const Case c : {Case{1000.3, 140}, Case{1003, 141}, Case{1100, 190}, Case{600, 0}}) {
        v.container->setFrameSize(QSizeF(c.containerWidth, v.container->frame().height()));
        EXPECT_EQ(v.text->frame().x(), c.expectedX) << c.containerWidth;
        EXPECT_EQ(v.text->frame().width(), 720);
    }

    // This call sets the container's width as well as the column's place: (1200 - 720) / 2 = 240.
    v.text->centerForReadingWidth(1200);
    EXPECT_EQ(v.container->frame().width(), 1200);
    EXPECT_EQ(v.text->frame().x(), 240);
}

// Without a reading width the text view follows its container, so narrowing the container to 300
// also narrows the text container and wraps the lines anew.
TEST(EditorReadingWidth, withoutAReadingWidthTheTextViewTakesTheContainerWidth)
{
    EditorViews v(numberedLines(10));
    EXPECT_EQ(v.text->frame().width(), v.container->frame().width());
    v.container->setFrameSize(QSizeF(300, v.container->frame().height()));
    EXPECT_EQ(v.text->frame().width(), 300);
    EXPECT_EQ(v.text->frame().x(), 0);
    EXPECT_NEAR(v.text->textContainer()->size().width(), 300, 1e-9);
    // Centring needs a reading width.
    v.text->centerForReadingWidth(900);
    EXPECT_EQ(v.container->frame().width(), 300);
}

// Moving the text view can cause another request to restack. `isRestacking` stops such a nested
// call from doing anything, and a finished restack must leave it false or later ones would be
// ignored.
TEST(EditorContainer, stacksTheTextBelowTheHeaderAndIgnoresNestedRestacks)
{
    EditorViews v(QStringLiteral("Short"));
    v.container->headerHeight = 30;
    // Sets the flag by hand to imitate a restack in progress. The text must stay at 0 although the
    // header is already 30 high.
    v.container->isRestacking = true;
    v.container->restack(true);
    EXPECT_EQ(v.text->frame().y(), 0);
    v.container->isRestacking = false;

    v.container->restack(false);
    EXPECT_EQ(v.text->frame().y(), 30);
    // The container is as tall as header and text together, but no shorter than the visible area,
    // so a short note still fills the view.
    EXPECT_EQ(v.container->frame().height(), std::max(30 + v.text->frame().height(), v.clipHeight()));
    EXPECT_FALSE(v.container->isRestacking);

    // A move of 0.01 points or less stays where it is.
    v.container->headerHeight = 30.005;
    v.container->restack(false);
    EXPECT_EQ(v.text->frame().y(), 30);

    // Without its text view the container does nothing.
    delete v.text;
    v.container->headerHeight = 80;
    v.container->restack(true);
    EXPECT_TRUE(v.container->textView.isNull());
}

// The header takes its 100 points from the space the text has to fill: 600 - 100 = 500. If the
// text kept the full 600, even a short note would be 700 high and would scroll.
TEST(EditorContainer, theViewportShrinksByTheHeaderSoTheTextStillFillsIt)
{
    EditorViews v(QStringLiteral("Short"));
    v.container->headerHeight = 100;
    // The overscroll is brought up to date before the frame is applied, because the frame height
    // includes it.
    v.text->updateBottomOverscroll(v.scroll);
    v.text->applyManagedFrameSize(v.text->frame().width());
    EXPECT_EQ(v.text->frame().height(), 500);
    EXPECT_EQ(v.text->frame().y(), 100);
    EXPECT_EQ(v.container->frame().height(), 600);
}

// Laying out 3000 paragraphs for each new width would make resizing slow. The test counts
// paragraph layouts to show that a width change costs only a small part of the document.
TEST(EditorSizing, aWidthChangeOfALongNoteLaysOutWhatShowsNotTheWholeNote)
{
    const int paragraphs = 3000;
    EditorViews v(numberedLines(paragraphs));
    platform::TextLayoutManager* layout = v.text->textLayoutManager();
    // The counter keeps a running total, so its value after the views are built is taken off to
    // leave only the work caused by the new width.
    const qint64 before = layout->paragraphLayoutCount();
    v.container->setFrameSize(QSizeF(300, v.container->frame().height()));
    nextTurns();
    const qint64 laidOut = layout->paragraphLayoutCount() - before;
    // Some layout must have happened, or the upper limit would be met by a view that ignored the
    // new width.
    EXPECT_GT(laidOut, 0);
    EXPECT_LT(laidOut, paragraphs / 10);
    EXPECT_EQ(v.text->frame().width(), 300);
    // The flag must be clear after the turns: if it stayed set, a measure of the whole document
    // would still be due, and the saving would only be put off.
    EXPECT_FALSE(v.text->pendingFullLayoutMeasure);
    // The height still covers the whole note (estimated where not laid out).
    EXPECT_GT(v.text->baseContentHeight, paragraphs * v.text->baseLineHeight() * 0.8);
}
