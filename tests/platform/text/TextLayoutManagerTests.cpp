/*
 * Checks the layout of attributed text into fragments, lines and segments. Edits go into a
 * TextStorage, pass through a TextContentStorage to a TextLayoutManager, and mark fragments as
 * having no layout; enumerating or ensuring layout then lays them out again. The paragraph layout
 * counter shows how much work that took. Several tests compare an incrementally updated system
 * with one built afresh from the same storage. Fragment pointers belong to the manager, and a
 * fragment whose paragraph is edited is replaced, so such pointers must be fetched again.
 */
#include "platform/foundation/TextStorage.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/ParagraphStyle.h"
#include "platform/text/ParagraphLayout.h"
#include "platform/text/TextContainer.h"
#include "platform/text/TextContentStorage.h"
#include "platform/text/TextElement.h"
#include "platform/text/TextLayoutFragment.h"
#include "platform/text/TextLayoutManager.h"
#include "platform/text/TextViewportLayoutController.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace platform;

namespace {

constexpr auto ensure = TextLayoutFragmentEnumerationOptions::ensuresLayout;

// A storage, its content storage and one layout manager in a container of the given width.
struct TextSystem {
    // The content storage is given the address of the manager member, so an object of this type
    // has to stay where it was built.
    std::shared_ptr<TextStorage> storage = std::make_shared<TextStorage>();
    TextContentStorage content;
    TextLayoutManager manager;
    std::shared_ptr<TextContainer> container;

    explicit TextSystem(const QString& text, qreal width = 300, const Attributes& attributes = baseAttributes())
    {
        // The text goes in before the storage is attached, so the manager starts with the finished
        // text instead of seeing it arrive as an edit.
        storage->replaceCharacters(Range(0, 0), AttributedString(text, attributes));
        content.setTextStorage(storage);
        content.addTextLayoutManager(&manager);
        container = std::make_shared<TextContainer>(QSizeF(width, TextContainer::unbounded));
        manager.setTextContainer(container);
    }

    static Attributes baseAttributes()
    {
        return {{AttributeName::font, Font::systemFont(13)}, {AttributeName::foregroundColor, Color::black()}};
    }

    // Lays out the whole document and returns its fragments in order. The pointers are not owning:
    // an edit replaces the fragments of the paragraphs it touches.
    std::vector<TextLayoutFragment*> fragments()
    {
        std::vector<TextLayoutFragment*> result;
        manager.enumerateTextLayoutFragments(std::nullopt, ensure, [&](TextLayoutFragment& f) {
            result.push_back(&f);
            return true;
        });
        return result;
    }

    // The optional is dereferenced unchecked, so the length must not be negative. The range is not
    // compared with the document, which lets a caller ask about places beyond its end.
    TextRange range(qsizetype location, qsizetype length) const
    {
        return *TextRange::make(TextLocation(location), TextLocation(location + length));
    }

    // Returns the frames in the order they are reported, with one rectangle for each piece of a
    // line the range covers. A zero length gives the caret's place, with zero width.
    std::vector<QRectF> segments(qsizetype location, qsizetype length, TextSegmentType type = TextSegmentType::standard,
                                 TextSegmentOptions options = TextSegmentOptions::none)
    {
        std::vector<QRectF> frames;
        manager.enumerateTextSegments(range(location, length), type, options,
                                      [&](std::optional<TextRange>, QRectF frame, qreal, TextContainer*) {
                                          frames.push_back(frame);
                                          return true;
                                      });
        return frames;
    }
};

ParagraphStyle styleWith(double minimumLineHeight, double spacing, double spacingBefore)
{
    ParagraphStyle style;
    style.minimumLineHeight = minimumLineHeight;
    style.paragraphSpacing = spacing;
    style.paragraphSpacingBefore = spacingBefore;
    return style;
}

// Words are separated by single spaces, which the wrapping checks rely on, and the final line
// break gives a document made of this text an extra empty line.
const QString longParagraph = "The quick brown fox jumps over the lazy dog and keeps running far away from here.\n";

} // namespace

TEST(TextLayoutManager, WrapsAParagraphIntoLinesThatCoverItsCharacters)
{
    TextSystem system(longParagraph, 150);
    const auto fragments = system.fragments();
    ASSERT_EQ(fragments.size(), 1u);
    // A reference into the first fragment, so it is usable as long as that fragment and its layout
    // stay in place.
    const auto& lines = fragments[0]->textLineFragments();
    // Several text lines, then the extra line fragment after the final line break.
    ASSERT_GE(lines.size(), 4u);
    qsizetype expectedStart = 0;
    qreal expectedTop = 0;
    // Walks the text lines and leaves out the extra one at the end. Each line must start where the
    // one before it ended, in characters and in height, so there are no gaps or overlaps.
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const Range range = lines[i].characterRange();
        EXPECT_EQ(range.location, expectedStart);
        EXPECT_GT(range.length, 0);
        EXPECT_DOUBLE_EQ(lines[i].typographicBounds().top(), expectedTop);
        // The right limit is the container's width less its padding of 5, with half a point for
        // rounding.
        EXPECT_LE(lines[i].typographicBounds().right(), 150 - 5 + 0.5);
        expectedStart = range.end();
        expectedTop = lines[i].typographicBounds().bottom();
    }
    EXPECT_EQ(expectedStart, longParagraph.size()); // the terminator is on the last text line
    EXPECT_TRUE(lines.back().isExtraLineFragment());
    EXPECT_EQ(lines.back().characterRange(), Range(longParagraph.size(), 0));
    // Word wrapping: no line starts inside a word.
    for (size_t i = 1; i + 1 < lines.size(); ++i)
        EXPECT_EQ(longParagraph.at(lines[i].characterRange().location - 1), u' ');
}

TEST(TextLayoutManager, SegmentsOfARangeAcrossLinesUniteToAllItsLines)
{
    TextSystem system(longParagraph, 150);
    const auto& lines = system.fragments()[0]->textLineFragments();
    const Range first = lines[0].characterRange();
    const Range third = lines[2].characterRange();
    // From the middle of the first line to the middle of the third.
    const qsizetype start = first.location + first.length / 2;
    const qsizetype end = third.location + third.length / 2;
    const auto frames = system.segments(start, end - start);
    // One frame for each line touched; the checks below index them.
    ASSERT_EQ(frames.size(), 3u);
    QRectF united;
    for (const QRectF& frame : frames)
        united = united.isNull() ? frame : united.united(frame);
    EXPECT_DOUBLE_EQ(united.top(), lines[0].typographicBounds().top());
    EXPECT_DOUBLE_EQ(united.bottom(), lines[2].typographicBounds().bottom());
    EXPECT_GT(frames[0].left(), 5.0);               // starts mid-line
    EXPECT_NEAR(frames[1].left(), 5.0, 0.01);        // the middle line is covered from its start
    // A selection segment of a range that goes on past a line runs to the line's trailing edge.
    const auto selection = system.segments(start, end - start, TextSegmentType::selection);
    ASSERT_EQ(selection.size(), 3u);
    EXPECT_NEAR(selection[0].right(), 145.0, 0.01);
    // The last line is not continued by the range, so its selection ends at the range's end, as
    // the standard segment does.
    EXPECT_NEAR(selection[2].right(), frames[2].right(), 0.01);
    // Only the ends when the middle is excluded.
    EXPECT_EQ(system.segments(start, end - start, TextSegmentType::standard, TextSegmentOptions::middleFragmentsExcluded).size(), 2u);
}

TEST(TextLayoutManager, ATextEndingInALineBreakHasAnExtraLineFragment)
{
    Attributes attributes = TextSystem::baseAttributes();
    // A paragraph spacing of 6 and nothing else, so the gap before the extra line can be told from
    // the line heights.
    attributes.insert(AttributeName::paragraphStyle, styleWith(0, 6, 0));
    TextSystem system("one\ntwo\n", 300, attributes);
    const auto fragments = system.fragments();
    ASSERT_EQ(fragments.size(), 2u);
    // The first paragraph also ends in a line break, but it has no extra line: that belongs to the
    // end of the document.
    EXPECT_EQ(fragments[0]->textLineFragments().size(), 1u);
    const auto& lines = fragments[1]->textLineFragments();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[1].isExtraLineFragment());
    // The extra line starts after the last line's paragraph spacing; the frame ends with it.
    EXPECT_DOUBLE_EQ(lines[1].typographicBounds().top(), lines[0].typographicBounds().bottom() + 6);
    EXPECT_DOUBLE_EQ(fragments[1]->layoutFragmentFrame().height(), lines[1].typographicBounds().bottom());

    // The caret at the document end stands on the extra line.
    const auto caret = system.segments(8, 0);
    ASSERT_EQ(caret.size(), 1u);
    // Line bounds count from the top of their fragment, so the fragment's own top is added to get
    // the container's coordinates.
    EXPECT_DOUBLE_EQ(caret[0].top(), fragments[1]->layoutFragmentFrame().top() + lines[1].typographicBounds().top());
    EXPECT_DOUBLE_EQ(caret[0].width(), 0.0);

    // Without the final line break there is none.
    TextSystem plain("one\ntwo", 300, attributes);
    // The paragraph ends the document without a terminator, so its last line is an ordinary text
    // line.
    EXPECT_FALSE(plain.fragments().back()->textLineFragments().back().isExtraLineFragment());
}

TEST(TextLayoutManager, HiddenMarkerRunsTakeNearlyNoWidth)
{
    Attributes hidden = TextSystem::baseAttributes();
    hidden.insert(AttributeName::font, Font::systemFont(0.1));
    hidden.insert(AttributeName::kern, -0.1);
    TextSystem system("**bold** text");
    // The markers sit at 0 to 2 and 6 to 8, around "bold" at 2 to 6. They are hidden after the
    // text was attached, as a restyle would do it.
    system.storage->addAttributes(hidden, Range(0, 2));
    system.storage->addAttributes(hidden, Range(6, 2));
    const auto& line = system.fragments()[0]->textLineFragments()[0];
    const qreal start = line.locationForCharacterAtIndex(0).x();
    // The position of character 2 is where the opening marker ends. Within half a point of the
    // start means that the two asterisks take practically no room.
    EXPECT_NEAR(line.locationForCharacterAtIndex(2).x(), start, 0.5);
    // The word between the markers must keep its normal width, so the hiding attributes do not
    // spread past their ranges.
    const qreal boldWidth = line.locationForCharacterAtIndex(6).x() - line.locationForCharacterAtIndex(2).x();
    EXPECT_GT(boldWidth, 10);
    EXPECT_NEAR(line.locationForCharacterAtIndex(8).x(), line.locationForCharacterAtIndex(6).x(), 0.5);
}

TEST(TextLayoutManager, MinimumLineHeightAndParagraphSpacingAreInTheFrame)
{
    Attributes attributes = TextSystem::baseAttributes();
    // Minimum line height 30, spacing 7 after and 4 before. The natural line of the 13 point font
    // is lower than 30, so the minimum decides.
    attributes.insert(AttributeName::paragraphStyle, styleWith(30, 7, 4));
    TextSystem system("alpha\nbeta", 300, attributes);
    const auto fragments = system.fragments();
    ASSERT_EQ(fragments.size(), 2u);
    const QRectF first = fragments[0]->layoutFragmentFrame();
    EXPECT_DOUBLE_EQ(first.top(), 0);
    // The frame contains both spacings, 41 in all, and the next fragment follows directly at 41.
    // Even the first paragraph keeps its spacing before.
    EXPECT_DOUBLE_EQ(first.height(), 4 + 30 + 7);
    EXPECT_DOUBLE_EQ(fragments[1]->layoutFragmentFrame().top(), first.bottom());
    const auto& line = fragments[0]->textLineFragments()[0];
    // Relative to the fragment, the line starts below the spacing before.
    EXPECT_DOUBLE_EQ(line.typographicBounds().top(), 4);
    EXPECT_DOUBLE_EQ(line.typographicBounds().height(), 30);
    // The extra height lies above the glyphs: the baseline sits a descent above the line's bottom.
    const Font font = Font::systemFont(13);
    // The descender is negative, so adding it moves up from the bottom of the line; the leading is
    // taken off as well.
    EXPECT_NEAR(line.glyphOrigin().y(), 30 + font.descender() - font.leading(), 0.6);
}

TEST(TextLayoutManager, IndentsPlaceTheLinesOfAParagraph)
{
    ParagraphStyle style;
    style.firstLineHeadIndent = 20;
    style.headIndent = 40;
    // A negative tail indent counts from the trailing edge, so lines must end by 250 - 5 - 30 =
    // 215.
    style.tailIndent = -30;
    Attributes attributes = TextSystem::baseAttributes();
    attributes.insert(AttributeName::paragraphStyle, style);
    TextSystem system(longParagraph, 250, attributes);
    const auto& lines = system.fragments()[0]->textLineFragments();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_DOUBLE_EQ(lines[0].glyphOrigin().x(), 5 + 20);
    // From the second line on the head indent applies, giving 45 instead of the first line's 25.
    EXPECT_DOUBLE_EQ(lines[1].glyphOrigin().x(), 5 + 40);
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_LE(lines[i].typographicBounds().right(), 250 - 5 - 30 + 0.5);
}

TEST(TextLayoutManager, TabsAdvanceToStopsCountedFromTheLeadingMargin)
{
    ParagraphStyle stops;
    // The style's own stops are removed first, so that the positions come from the list built
    // here, from 27.5 up to 660.
    stops.tabStops.clear();
    for (int k = 1; k <= 24; ++k)
        stops.tabStops.push_back({TextAlignment::left, 27.5 * k});
    ParagraphStyle indentedStops = stops;
    indentedStops.firstLineHeadIndent = 20;
    indentedStops.headIndent = 20;
    // A list paragraph: no explicit stops, a stop every 18 points, lines indented by 18.
    ParagraphStyle interval;
    interval.tabStops.clear();
    // With no explicit stops left, tabs go to multiples of this interval.
    interval.defaultTabInterval = 18;
    interval.firstLineHeadIndent = 18;
    interval.headIndent = 18;
    struct Case {
        ParagraphStyle style;
        QString text;
        qsizetype index;
        qreal x; // from the container's edge; the padding is 5
    };
    // The index names the character after the tabs, whose x shows where they ended. In the second
    // row "A" starts at 27.5 and ends before 55, so the two tabs after it lead to 55 and 82.5. In
    // the interval rows the line starts at 18, itself a stop, so one tab goes on to 36 and two to
    // 54.
    const Case cases[] = {
        {stops, "\tA\t\tB", 1, 5 + 27.5},
        {stops, "\tA\t\tB", 4, 5 + 82.5},
        // The indent does not move the stops: the first one past it is taken.
        {indentedStops, "\tA", 1, 5 + 27.5},
        {indentedStops, "\t\tA", 2, 5 + 55},
        {interval, "\t- item", 1, 5 + 36},
        {interval, "\t\t- item", 2, 5 + 54},
    };
    for (const Case& c : cases) {
        Attributes attributes = TextSystem::baseAttributes();
        attributes.insert(AttributeName::paragraphStyle, c.style);
        // The container is wide enough that none of the cases wrap, so the first line holds the
        // whole text.
        TextSystem system(c.text, 800, attributes);
        const auto& line = system.fragments()[0]->textLineFragments()[0];
        EXPECT_NEAR(line.locationForCharacterAtIndex(c.index).x(), c.x, 0.5) << c.text.toStdString() << " @" << c.index;
    }
}

TEST(TextLayoutManager, IndexForAPointAtLineEnds)
{
    TextSystem system(longParagraph, 150);
    const auto& lines = system.fragments()[0]->textLineFragments();
    const Range wrapped = lines[0].characterRange();
    // The final line break adds an extra line, so the last line with text is the one before the
    // end of the list.
    const Range last = lines[lines.size() - 2].characterRange();
    // Each line is asked about its own characters, so one y serves for all of them and x alone
    // decides the answer.
    const qreal middle = lines[0].typographicBounds().height() / 2;
    // Right of a wrapped line: the caret stays on that line, before its last character.
    EXPECT_EQ(lines[0].characterIndexForPoint(QPointF(1000, middle)), wrapped.end() - 1);
    // Right of the paragraph's last line: before the line break.
    EXPECT_EQ(lines[lines.size() - 2].characterIndexForPoint(QPointF(1000, middle)), last.end() - 1);
    // Left of a line: its first character.
    EXPECT_EQ(lines[1].characterIndexForPoint(QPointF(-50, middle)), lines[1].characterRange().location);
}

TEST(TextLayoutManager, AnEditLaysOutOnlyTheParagraphsItTouches)
{
    TextSystem system("first\nsecond\nthird\n");
    const auto before = system.fragments();
    ASSERT_EQ(before.size(), 3u);
    // Holds the fragment that the edit is going to replace. Without this reference it could be
    // freed, and a new fragment at the same address would make the pointer comparison below
    // meaningless.
    const std::shared_ptr<TextLayoutFragment> edited = before[1]->shared_from_this();
    const qint64 layouts = system.manager.paragraphLayoutCount();
    const QRectF thirdFrame = before[2]->layoutFragmentFrame();

    // Offset 8 is inside "second\n". The third paragraph moves by one character but keeps its
    // fragment object and its layout.
    system.storage->replaceCharacters(Range(8, 0), "X");
    const auto after = system.fragments();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[2], before[2]);
    EXPECT_NE(after[1], edited.get());
    EXPECT_EQ(edited->textLayoutManager(), nullptr); // the replaced fragment is out of the layout
    // Exactly one paragraph was laid out again, the one with the inserted letter.
    EXPECT_EQ(system.manager.paragraphLayoutCount(), layouts + 1);
    EXPECT_EQ(after[2]->rangeInElement().documentRange(), Range(14, 6));
    // The new letter does not make the second paragraph taller, so the third stays at the same
    // height.
    EXPECT_EQ(after[2]->layoutFragmentFrame(), thirdFrame);

    // An attribute change lays out its paragraph again; a write of equal values does nothing,
    // and neither does a batch that resets attributes and sets the same ones again.
    system.storage->addAttribute(AttributeName::foregroundColor, Color::black(), Range(0, 20));
    system.fragments();
    EXPECT_EQ(system.manager.paragraphLayoutCount(), layouts + 1);
    system.storage->beginEditing();
    system.storage->setAttributes(Attributes(), Range(0, 20));
    system.storage->setAttributes(TextSystem::baseAttributes(), Range(0, 20));
    system.storage->endEditing();
    // The batch does mark the fragment, because attributes were written in it. The next layout
    // finds the same content as before and takes the old lines back, so the counter stays where it
    // was.
    EXPECT_EQ(after[1]->state(), TextLayoutFragmentState::none);
    system.fragments();
    EXPECT_EQ(system.manager.paragraphLayoutCount(), layouts + 1);
    EXPECT_EQ(after[1]->state(), TextLayoutFragmentState::layoutAvailable);
    // Characters 1 to 3 lie in the first paragraph, so its fragment alone loses its layout.
    system.storage->addAttribute(AttributeName::foregroundColor, Color::systemRed(), Range(1, 2));
    EXPECT_EQ(after[0]->state(), TextLayoutFragmentState::none);
    EXPECT_EQ(after[1]->state(), TextLayoutFragmentState::layoutAvailable);
    system.fragments();
    EXPECT_EQ(system.manager.paragraphLayoutCount(), layouts + 2);
}

TEST(TextLayoutManager, InvalidatingOneParagraphLeavesTheOthersAlone)
{
    TextSystem system("a\nb\nc\n");
    const auto fragments = system.fragments();
    // Offset 2 is the "b", whose paragraph runs from 2 to 4.
    system.manager.invalidateLayoutForRange(system.range(2, 1));
    EXPECT_EQ(fragments[0]->state(), TextLayoutFragmentState::layoutAvailable);
    EXPECT_EQ(fragments[1]->state(), TextLayoutFragmentState::none);
    EXPECT_EQ(fragments[2]->state(), TextLayoutFragmentState::layoutAvailable);
    const qint64 layouts = system.manager.paragraphLayoutCount();
    system.manager.ensureLayoutForRange(system.manager.documentRange());
    EXPECT_EQ(system.manager.paragraphLayoutCount(), layouts + 1);
    // Invalidation drops the layout but keeps the fragment objects, unlike an edit of the text.
    EXPECT_EQ(system.fragments(), fragments);
    // A fragment invalidated by itself is laid out anew too, even after a restyle had already
    // marked it (a restyle alone that changes nothing would keep its lines).
    system.storage->addAttribute(AttributeName::foregroundColor, Color::systemRed(), Range(4, 1));
    system.storage->addAttribute(AttributeName::foregroundColor, Color::black(), Range(4, 1));
    // The two restyles before this cancel out and by themselves would keep the old lines. The
    // explicit invalidation has to win over that, which brings the counter to two.
    fragments[2]->invalidateLayout();
    system.manager.ensureLayoutForRange(system.manager.documentRange());
    EXPECT_EQ(system.manager.paragraphLayoutCount(), layouts + 2);
}

namespace {

// Stands in for a view: it reports a settable rectangle as visible and counts how often the
// controller hands it a fragment to show.
struct FixedViewport : TextViewportLayoutControllerDelegate {
    QRectF bounds;
    int configured = 0;
    QRectF viewportBounds(TextViewportLayoutController&) override { return bounds; }
    void textViewportLayoutControllerConfigureRenderingSurface(TextViewportLayoutController&, TextLayoutFragment&) override
    {
        ++configured;
    }
};

} // namespace

TEST(TextLayoutManager, LaysOutOnlyTheViewportAndEstimatesTheRest)
{
    QString text;
    for (int i = 0; i < 2000; ++i)
        text += QString("Paragraph %1 with a few words in it.\n").arg(i);
    TextSystem system(text, 400);
    FixedViewport viewport;
    // About 200 points of height hold a dozen or so single lines, so the limits of 5 and 40 below
    // are wide enough for different fonts and some layout beyond the edges.
    viewport.bounds = QRectF(0, 0, 400, 200);
    auto* controller = system.manager.textViewportLayoutController();
    controller->setDelegate(&viewport);
    controller->layoutViewport();
    const qint64 layouts = system.manager.paragraphLayoutCount();
    EXPECT_GT(layouts, 5);
    EXPECT_LT(layouts, 40);
    // The delegate is called once for each fragment in the viewport, so the two counts agree.
    EXPECT_EQ(viewport.configured, int(controller->viewportFragments().size()));
    ASSERT_TRUE(controller->viewportRange().has_value());
    EXPECT_EQ(controller->viewportRange()->location().offset(), 0);
    // The whole text has an estimated height; one paragraph far down is laid out on request.
    EXPECT_GT(system.manager.usageBoundsForTextContainer().height(), 2000 * 10.0);
    // The returned fragment is laid out by this call, which adds one paragraph to the counter and
    // leaves those between it and the viewport estimated.
    TextLayoutFragment* far = system.manager.textLayoutFragmentForLocation(TextLocation(text.size() / 2));
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->state(), TextLayoutFragmentState::layoutAvailable);
    EXPECT_EQ(system.manager.paragraphLayoutCount(), layouts + 1);
    // A hit test finds the fragment under a point.
    const QRectF frame = far->layoutFragmentFrame();
    EXPECT_EQ(system.manager.textLayoutFragmentForPosition(QPointF(10, frame.center().y())), far);
    // The delegate is a local declared after the system and so is destroyed before it; the
    // controller must not keep its address.
    controller->setDelegate(nullptr);
}

namespace {

// The indices of the paragraphs that are laid out, read without laying anything out.
std::vector<qsizetype> laidOutParagraphs(TextLayoutManager& manager)
{
    std::vector<qsizetype> indices;
    qsizetype index = 0;
    // Without the option that ensures layout the walk also reaches fragments that have none, so
    // the index counts all paragraphs and asking changes nothing.
    manager.enumerateTextLayoutFragments(std::nullopt, TextLayoutFragmentEnumerationOptions::none,
                                         [&](TextLayoutFragment& fragment) {
                                             if (fragment.state() == TextLayoutFragmentState::layoutAvailable)
                                                 indices.push_back(index);
                                             ++index;
                                             return true;
                                         });
    return indices;
}

} // namespace

TEST(TextLayoutManager, TheLastScreenOfALongDocumentIsLaidOutWithoutTheParagraphsAboveIt)
{
    constexpr int paragraphs = 5000;
    QString text;
    for (int i = 0; i < paragraphs; ++i)
        text += QString("Paragraph %1 with a few words in it%2.\n").arg(i).arg(i % 9 == 0 ? QString(" and more").repeated(9) : QString());
    const qreal screen = 300;
    // Three routes to the same screen. Each takes the bounds in container coordinates and must lay
    // out no more than that part of the text needs.
    struct Way {
        const char* name;
        std::function<void(TextSystem&, const QRectF&)> layOut;
    };
    const Way ways[] = {
        {"a viewport layout", [](TextSystem& system, const QRectF& bounds) {
             FixedViewport viewport;
             viewport.bounds = bounds;
             auto* controller = system.manager.textViewportLayoutController();
             controller->setDelegate(&viewport);
             controller->layoutViewport();
             // The delegate lives on this lambda's stack, so it is taken out before the call
             // returns.
             controller->setDelegate(nullptr);
         }},
        {"ensuring layout for the bounds", [](TextSystem& system, const QRectF& bounds) {
             system.manager.ensureLayoutForBounds(bounds);
         }},
        {"a hit test at the screen's top and a walk down from it", [](TextSystem& system, const QRectF& bounds) {
             TextLayoutFragment* top = system.manager.textLayoutFragmentForPosition(bounds.topLeft());
             ASSERT_NE(top, nullptr);
             // Starts at the fragment the hit test found and goes on until one begins below the
             // screen. That last one has been laid out as well, which the limits below allow for.
             system.manager.enumerateTextLayoutFragments(top->rangeInElement().location(), ensure,
                                                         [&](TextLayoutFragment& fragment) {
                                                             return fragment.layoutFragmentFrame().top() <= bounds.bottom();
                                                         });
         }},
    };
    for (const Way& way : ways) {
        // Adds the route's name to the messages of checks that fail in this round.
        SCOPED_TRACE(way.name);
        TextSystem system(text, 400);
        // Nothing has been laid out yet, so this height is made of estimates, and the last screen
        // is placed by them.
        const qreal height = system.manager.usageBoundsForTextContainer().height();
        const QRectF lastScreen(0, height - screen, 400, screen);
        way.layOut(system, lastScreen);
        const std::vector<qsizetype> laidOut = laidOutParagraphs(system.manager);
        ASSERT_FALSE(laidOut.empty());
        // Only paragraphs at the end: each is at least one line of about 15 points.
        EXPECT_GT(laidOut.front(), paragraphs - qsizetype(screen / 10));
        // At about 15 points a line, 300 points hold some 20 paragraphs, which stays below the
        // limit of 30.
        EXPECT_LT(qsizetype(laidOut.size()), qsizetype(screen / 10));
        // The counter equals the number of laid-out paragraphs, so no paragraph was laid out twice
        // while estimates gave way to exact heights.
        EXPECT_EQ(system.manager.paragraphLayoutCount(), qint64(laidOut.size()));

        // A restyle of the last paragraphs and a new layout of the screen lay out only those
        // that changed: the ones above stay untouched.
        const qint64 before = system.manager.paragraphLayoutCount();
        // The inner search finds the last paragraph, and the outer one, starting just before it,
        // the one above. The location is what counts here; the length is left at 0.
        const Range lastTwo(text.lastIndexOf("Paragraph", text.lastIndexOf("Paragraph") - 1), 0);
        system.storage->addAttribute(AttributeName::foregroundColor, Color::srgb(1, 0, 0),
                                     Range(lastTwo.location, text.size() - lastTwo.location));
        // The end moved as exact heights replaced estimates: the last screen is where it is now.
        const qreal laidOutHeight = system.manager.usageBoundsForTextContainer().height();
        way.layOut(system, QRectF(0, laidOutHeight - screen, 400, screen));
        EXPECT_EQ(system.manager.paragraphLayoutCount(), before + 2);
        // The same paragraph is still the topmost one with a layout, so going back to the end did
        // not reach further up.
        EXPECT_EQ(laidOutParagraphs(system.manager).front(), laidOut.front());
    }
}

TEST(TextLayoutManager, TheUsedWidthFollowsTheWidestLaidOutLineThroughEditsAndRestyles)
{
    // Unwrapped lines wider than the container widen the used area; the widest one decides.
    ParagraphStyle unwrapped;
    // Clipping keeps a paragraph on one line, which can then be wider than the container's 100
    // points.
    unwrapped.lineBreakMode = LineBreakMode::byClipping;
    Attributes attributes = TextSystem::baseAttributes();
    attributes.insert(AttributeName::paragraphStyle, unwrapped);
    const QString wide = QString("wide ").repeated(40);
    const QString wider = QString("wider ").repeated(60);
    TextSystem system("short\n" + wide + "\n" + wider + "\nshort", 100, attributes);
    // Read anew at each call, since layout, edits and restyles all change the value.
    auto usedWidth = [&] { return system.manager.usageBoundsForTextContainer().width(); };
    EXPECT_EQ(usedWidth(), 100); // nothing laid out yet
    system.fragments();
    const qreal widest = usedWidth();
    EXPECT_GT(widest, 300);

    // Deleting the widest line leaves the next widest; a restyle that wraps it again leaves the container's.
    const qsizetype widerStart = system.storage->string().indexOf(wider);
    // The paragraph stays but holds a single letter, so the width has to fall back to the line of
    // "wide " repeats. Keeping a running maximum would fail here.
    system.storage->replaceCharacters(Range(widerStart, wider.size()), "x");
    system.fragments();
    const qreal second = usedWidth();
    EXPECT_LT(second, widest);
    EXPECT_GT(second, 100);
    // The default style wraps, so the long line is broken to fit and the container's width decides
    // again.
    system.storage->addAttribute(AttributeName::paragraphStyle, ParagraphStyle(), Range(0, system.storage->length()));
    system.fragments();
    EXPECT_EQ(usedWidth(), 100);
}

TEST(TextLayoutManager, LayingOutAParagraphMovesTheFragmentsBelowIt)
{
    QString text;
    for (int i = 0; i < 30; ++i)
        text += QString("Paragraph %1 is long enough to wrap onto several lines here.\n").arg(i);
    Attributes large = TextSystem::baseAttributes();
    large.insert(AttributeName::font, Font::systemFont(30)); // far from the first estimates
    TextSystem system(text, 250, large);
    // Five characters before the end lies in the last paragraph. Asking for its fragment lays it
    // out, while its top still rests on the estimated heights of the 29 paragraphs above.
    TextLayoutFragment* far = system.manager.textLayoutFragmentForLocation(TextLocation(text.size() - 5));
    ASSERT_NE(far, nullptr);
    const QRectF estimated = far->layoutFragmentFrame();
    system.manager.ensureLayoutForRange(system.manager.documentRange());
    // Exact heights above it move it; its own height stays; the frames stay edge to edge.
    EXPECT_NE(far->layoutFragmentFrame().top(), estimated.top());
    // The height was exact from the start, so laying out the rest moves the fragment without
    // resizing it.
    EXPECT_DOUBLE_EQ(far->layoutFragmentFrame().height(), estimated.height());
    qreal bottom = 0;
    for (TextLayoutFragment* fragment : system.fragments()) {
        EXPECT_DOUBLE_EQ(fragment->layoutFragmentFrame().top(), bottom);
        bottom = fragment->layoutFragmentFrame().bottom();
    }
    // With no estimates left, the used height is simply the bottom of the last fragment.
    EXPECT_DOUBLE_EQ(system.manager.usageBoundsForTextContainer().height(), bottom);
}

TEST(TextLayoutManager, AnAppearanceChangeResolvesTheColoursAgain)
{
    // The first paragraph's colour follows the appearance, the second's does not.
    TextSystem system("named colour\nfixed colour");
    // Thirteen characters cover "named colour" and its line break, so nothing of the second
    // paragraph takes the dynamic colour.
    system.storage->addAttribute(AttributeName::foregroundColor, Color::text(), Range(0, 13));
    const auto fragments = system.fragments();
    int invalidations = 0;
    const int token = system.manager.addLayoutInvalidationObserver([&] { ++invalidations; });
    const qint64 layouts = system.manager.paragraphLayoutCount();
    // This changes shared state and reaches the manager without a call to it. The fragments lose
    // their layout, since the change alone does not tell whose colours differ.
    setCurrentAppearance(Appearance::dark);
    EXPECT_GE(invalidations, 1);
    EXPECT_EQ(fragments[0]->state(), TextLayoutFragmentState::none);
    EXPECT_EQ(fragments[1]->state(), TextLayoutFragmentState::none);
    // The fragments are kept, and the layout this call asks for finds out which paragraphs really
    // look different.
    EXPECT_EQ(system.fragments(), fragments);
    // Only the paragraph whose colour changed is shaped again.
    EXPECT_EQ(system.manager.paragraphLayoutCount(), layouts + 1);
    // Going back shapes the first paragraph once more, and it also restores the appearance for the
    // tests that follow.
    setCurrentAppearance(Appearance::light);
    system.fragments();
    EXPECT_EQ(system.manager.paragraphLayoutCount(), layouts + 2);
    // The observer refers to a local counter that is gone before the system is, so it must not
    // stay registered.
    system.manager.removeLayoutInvalidationObserver(token);
}

TEST(TextLayoutManager, GeometryStaysTheSameAfterTheShapedTextWasDropped)
{
    // More paragraphs than keep their shaped text: the first one is shaped again on demand.
    QString text;
    // Fifty paragraphs beyond the capacity, so laying out the whole document pushes the first
    // paragraph's shaped text out of the cache.
    for (int i = 0; i < ParagraphLayout::shapedCacheCapacity + 50; ++i)
        text += QString("Line %1 of a text long enough to wrap in a narrow container.\n").arg(i);
    TextSystem system(text, 160);
    TextLayoutFragment* first = system.manager.textLayoutFragmentForLocation(TextLocation(0));
    // The second line is used because its positions depend on where the first one broke. The
    // reference is kept across the full layout, which must leave this fragment's lines in place.
    const auto& line = first->textLineFragments()[1];
    std::vector<qreal> before;
    for (qsizetype i = line.characterRange().location; i < line.characterRange().end(); ++i)
        before.push_back(line.locationForCharacterAtIndex(i).x());
    const auto segmentsBefore = system.segments(3, 40);
    // From here on the first paragraph's positions have to come from text that is shaped again,
    // and they must be equal to the earlier ones, not just close.
    system.manager.ensureLayoutForRange(system.manager.documentRange());
    std::vector<qreal> after;
    for (qsizetype i = line.characterRange().location; i < line.characterRange().end(); ++i)
        after.push_back(line.locationForCharacterAtIndex(i).x());
    EXPECT_EQ(after, before);
    EXPECT_EQ(system.segments(3, 40), segmentsBefore);
}

TEST(TextLayoutManager, WalksFromTheDocumentEnd)
{
    // Starts at the end of the document and stops after two fragments, because the callback
    // returns false once it has stored the second.
    auto walk = [](TextSystem& system, TextLayoutFragmentEnumerationOptions options) {
        std::vector<Range> ranges;
        system.manager.enumerateTextLayoutFragments(system.manager.documentRange().endLocation(), ensure | options,
                                                    [&](TextLayoutFragment& f) {
                                                        ranges.push_back(f.rangeInElement().documentRange());
                                                        return ranges.size() < 2;
                                                    });
        return ranges;
    };
    struct Case {
        QString text;
        std::vector<Range> forward; // only a fragment with a line at the end starts there
        std::vector<Range> reverse;
    };
    // Forward from offset 5 in "a\nb\nc" there is nothing, as no line starts there. In "a\nb\n"
    // the extra line starts at the end offset 4 and belongs to the fragment at 2, so that one is
    // reported. Backward, the last fragment comes first in all cases.
    const Case cases[] = {
        {"a\nb\nc", {}, {Range(4, 1), Range(2, 2)}},
        {"a\nb\n", {Range(2, 2)}, {Range(2, 2), Range(0, 2)}},
        {QString(), {Range(0, 0)}, {Range(0, 0)}},
    };
    for (const Case& c : cases) {
        TextSystem system(c.text);
        EXPECT_EQ(walk(system, TextLayoutFragmentEnumerationOptions::none), c.forward) << c.text.toStdString();
        EXPECT_EQ(walk(system, TextLayoutFragmentEnumerationOptions::reverse), c.reverse) << c.text.toStdString();
    }
    // The fragment for the end location is still the last one.
    TextSystem plain("a\nb");
    ASSERT_NE(plain.manager.textLayoutFragmentForLocation(TextLocation(3)), nullptr);
    EXPECT_EQ(plain.manager.textLayoutFragmentForLocation(TextLocation(3))->rangeInElement().documentRange(), Range(2, 1));
}

TEST(TextLayoutManager, LinesAtSeparatorsLineBreakPairsAndSurrogates)
{
    ParagraphStyle hanging;
    // The first-line indent stays at its default, so a line that takes 30 is treated as a
    // continuation of the paragraph.
    hanging.headIndent = 30;
    Attributes attributes = TextSystem::baseAttributes();
    attributes.insert(AttributeName::paragraphStyle, hanging);

    // A line separator breaks the line but not the paragraph; the new line takes the head indent.
    TextSystem separated(QString::fromUtf16(u"abc\u2028def"), 300, attributes);
    ASSERT_EQ(separated.fragments().size(), 1u);
    const auto& lines = separated.fragments()[0]->textLineFragments();
    ASSERT_EQ(lines.size(), 2u);
    // The separator is the fourth character and belongs to the line it ends.
    EXPECT_EQ(lines[0].characterRange(), Range(0, 4));
    EXPECT_EQ(lines[1].characterRange(), Range(4, 3));
    EXPECT_DOUBLE_EQ(lines[1].glyphOrigin().x(), 5 + 30);
    EXPECT_EQ(lines[0].characterIndexForPoint(QPointF(1000, 5)), 3); // not past the separator
    // Offset 4 is both the end of the first line and the start of the second; by default the caret
    // goes to the second.
    const auto caret = separated.segments(4, 0);
    ASSERT_EQ(caret.size(), 1u);
    EXPECT_DOUBLE_EQ(caret[0].top(), lines[1].typographicBounds().top());

    // CR LF ends a paragraph as one terminator, held by its last line.
    TextSystem crlf("ab\r\ncd");
    const auto fragments = crlf.fragments();
    ASSERT_EQ(fragments.size(), 2u);
    EXPECT_EQ(fragments[0]->textLineFragments().size(), 1u);
    EXPECT_EQ(fragments[0]->textLineFragments()[0].characterRange(), Range(0, 4));
    EXPECT_EQ(fragments[1]->rangeInElement().documentRange(), Range(4, 2));
    // The index stops before the CR, so a click beyond the line cannot land between CR and LF.
    EXPECT_EQ(fragments[0]->textLineFragments()[0].characterIndexForPoint(QPointF(1000, 5)), 2);
    const auto terminator = crlf.segments(2, 2);
    // The two terminator characters give one segment with no width. As a selection it does show,
    // reaching the trailing edge at 295.
    ASSERT_EQ(terminator.size(), 1u);
    EXPECT_DOUBLE_EQ(terminator[0].width(), 0.0);
    EXPECT_NEAR(crlf.segments(2, 2, TextSegmentType::selection)[0].right(), 300 - 5, 0.01);

    // A caret never lands inside a surrogate pair; the pair's segment has its glyph's width.
    TextSystem emoji(QString::fromUtf16(u"a\U0001F600b"));
    const auto& line = emoji.fragments()[0]->textLineFragments()[0];
    // The emoji takes the UTF-16 units 1 and 2, so index 2 would split it. The sweep goes point by
    // point from the left edge to past the end of the text.
    for (qreal x = 0; x < 80; x += 1)
        EXPECT_NE(line.characterIndexForPoint(QPointF(x, 5)), 2) << x;
    // The range covers both units and gives one frame, not one for each half.
    const auto pair = emoji.segments(1, 2);
    ASSERT_EQ(pair.size(), 1u);
    EXPECT_GT(pair[0].width(), 5);
}

TEST(TextLayoutManager, EmptyDocumentHasOneEmptyLine)
{
    TextSystem system{QString()};
    const auto fragments = system.fragments();
    ASSERT_EQ(fragments.size(), 1u);
    ASSERT_EQ(fragments[0]->textLineFragments().size(), 1u);
    // An empty line has the height of real text, so a caret in an empty document can be seen.
    EXPECT_GT(fragments[0]->layoutFragmentFrame().height(), 10);
    EXPECT_EQ(system.segments(0, 0).size(), 1u);
}

namespace {

struct MarkingDelegate : TextLayoutManagerDelegate {
    struct Fragment : TextLayoutFragment {
        using TextLayoutFragment::TextLayoutFragment;
        std::optional<Attributes> extraLineFragmentAttributes() const override
        {
            ParagraphStyle style;
            style.minimumLineHeight = 40;
            return Attributes{{AttributeName::font, Font::systemFont(13)}, {AttributeName::paragraphStyle, style}};
        }
    };
    std::shared_ptr<TextLayoutFragment> textLayoutFragmentForLocation(TextLayoutManager&, TextLocation,
                                                                      const std::shared_ptr<TextElement>& element) override
    {
        // The fragment covers the whole element, so there is one fragment for each paragraph.
        return std::make_shared<Fragment>(element, element->elementRange());
    }
};

} // namespace

TEST(TextLayoutManager, TheDelegateMakesFragmentsAndGivesTheExtraLineItsLook)
{
    TextSystem system("x\n");
    MarkingDelegate delegate;
    system.manager.setDelegate(&delegate);
    system.manager.setTextContainer(system.container); // lays out anew
    // The edit replaces the paragraph's fragment, so the new one is asked of the delegate that has
    // been set by now.
    system.storage->replaceCharacters(Range(0, 1), "y");
    const auto fragments = system.fragments();
    ASSERT_NE(dynamic_cast<MarkingDelegate::Fragment*>(fragments[0]), nullptr);
    EXPECT_DOUBLE_EQ(fragments[0]->textLineFragments().back().typographicBounds().height(), 40);
    // The delegate is destroyed before the system, so the manager must not keep its address.
    system.manager.setDelegate(nullptr);
}

TEST(TextContentStorage, ConvertsBetweenOffsetsAndLocationsInsideTheDocumentOnly)
{
    TextSystem system("one\ntwo");
    const TextContentStorage& content = system.content;
    const TextLocation start = content.documentRange().location();
    EXPECT_EQ(content.documentRange().documentRange(), Range(0, 7));
    struct Case {
        qsizetype from;
        qsizetype offset;
        std::optional<qsizetype> expected;
    };
    // The text has 7 characters and offset 7, the end, is still a valid location. A result before
    // 0 or beyond 7 gives none, and so does a start outside the document, even with an offset of
    // 0. The huge notFound value must be refused as well, without overflowing the sum.
    const Case cases[] = {{0, 0, 0}, {0, 7, 7}, {0, 8, std::nullopt}, {3, -3, 0}, {3, -4, std::nullopt},
                          {8, 0, std::nullopt}, {0, Range::notFound, std::nullopt}};
    for (const Case& c : cases) {
        const auto location = content.locationFromLocation(TextLocation(c.from), c.offset);
        ASSERT_EQ(location.has_value(), c.expected.has_value()) << c.from << " + " << c.offset;
        if (location) {
            EXPECT_EQ(location->offset(), *c.expected);
        }
    }
    EXPECT_EQ(content.offsetFromLocation(start, TextLocation(5)), 5);
    // The distance is signed, negative when the second location comes first.
    EXPECT_EQ(content.offsetFromLocation(TextLocation(5), start), -5);
    EXPECT_EQ(content.offsetFromLocation(start, TextLocation(9)), Range::notFound);

    std::vector<Range> elements;
    // Offset 5 is in the middle of the second paragraph, and the walk starts with the whole
    // element around it, range 4 to 7.
    system.content.enumerateTextElements(TextLocation(5), false, [&](TextElement& element) {
        elements.push_back(element.elementRange().documentRange());
        return true;
    });
    EXPECT_EQ(elements, (std::vector<Range>{Range(4, 3)}));
    auto paragraph = std::dynamic_pointer_cast<TextParagraph>(system.content.textElementForLocation(start));
    ASSERT_TRUE(paragraph);
    EXPECT_EQ(paragraph->string(), "one\n");
}

TEST(TextLayoutManager, ACaretAtASoftLineEndFollowsItsAffinity)
{
    TextSystem system(longParagraph, 150);
    const auto& lines = system.fragments()[0]->textLineFragments();
    const qsizetype boundary = lines[1].characterRange().location;
    const auto downstream = system.segments(boundary, 0);
    const auto upstream = system.segments(boundary, 0, TextSegmentType::standard, TextSegmentOptions::upstreamAffinity);
    ASSERT_EQ(downstream.size(), 1u);
    ASSERT_EQ(upstream.size(), 1u);
    EXPECT_DOUBLE_EQ(downstream[0].top(), lines[1].typographicBounds().top());
    EXPECT_NEAR(downstream[0].left(), 5, 0.01);
    EXPECT_DOUBLE_EQ(upstream[0].top(), lines[0].typographicBounds().top());
    // The upstream caret is at the end of a wrapped line, far from the left edge.
    EXPECT_GT(upstream[0].left(), 50);
    // Nothing for a range outside the document.
    EXPECT_TRUE(system.segments(longParagraph.size() + 1, 0).empty());
}

namespace {

// Everything compared between two layouts. Ranges must be equal exactly, while QRectF compares its
// coordinates with a small tolerance.
struct FragmentGeometry {
    Range range;
    QRectF frame;
    std::vector<std::pair<Range, QRectF>> lines;
    friend bool operator==(const FragmentGeometry&, const FragmentGeometry&) = default;
};

// Enumerating the fragments lays out what is pending, so calling this also brings an edited system
// up to date.
std::vector<FragmentGeometry> geometryOf(TextSystem& system)
{
    std::vector<FragmentGeometry> result;
    for (TextLayoutFragment* fragment : system.fragments()) {
        FragmentGeometry geometry{fragment->rangeInElement().documentRange(), fragment->layoutFragmentFrame(), {}};
        for (const auto& line : fragment->textLineFragments())
            geometry.lines.emplace_back(line.characterRange(), line.typographicBounds());
        result.push_back(std::move(geometry));
    }
    return result;
}

} // namespace

TEST(TextLayoutManager, IncrementalLayoutAfterEditsMatchesAFreshLayout)
{
    // The fixed seed gives the same edits on each run, so the step number in a failure message can
    // be reproduced.
    std::mt19937 random(11);
    TextSystem system("alpha beta gamma\ndelta epsilon\n\nzeta eta theta iota kappa lambda mu\nnu");
    const Attributes big{{AttributeName::font, Font::systemFont(20)}};
    const QString pieces[] = {"x", " ", "\n", "word ", "\r\n", "longer piece of text "};
    for (int step = 0; step < 150; ++step) {
        const qsizetype length = system.storage->length();
        const qsizetype location = std::uniform_int_distribution<qsizetype>(0, length)(random);
        // 0 deletes, 1 restyles, 2 and 3 insert, so the text tends to grow. With an empty text the
        // first two fall through to an insertion.
        const int kind = std::uniform_int_distribution<int>(0, 3)(random);
        if (kind == 0 && length > 0) {
            // The location may be the end of the text, where nothing can be deleted, so it is
            // moved back by one character. The count is then between 1 and 4 and does not pass the
            // end.
            const qsizetype count = std::uniform_int_distribution<qsizetype>(1, std::min<qsizetype>(4, length - std::min(location, length - 1)))(random);
            system.storage->replaceCharacters(Range(std::min(location, length - 1), count), QString());
        } else if (kind == 1 && length > 0) {
            // At the end of the text the count is 0, so an empty restyle is part of the mix.
            const qsizetype count = std::min<qsizetype>(5, length - location);
            system.storage->addAttributes(big, Range(location, count));
        } else {
            system.storage->replaceCharacters(Range(location, 0), pieces[std::uniform_int_distribution<int>(0, 5)(random)]);
        }
        // Comparing lays out the system, so doing it on each fifth step lets several edits pile up
        // before the layout catches up.
        if (step % 5 != 4)
            continue;
        TextSystem fresh(QString(), 300);
        // Copies text and attributes in one insertion, so the reference system has the same
        // content but none of the history.
        fresh.storage->replaceCharacters(Range(0, 0), *system.storage);
        ASSERT_EQ(geometryOf(system), geometryOf(fresh)) << "step " << step;
    }
}

TEST(TextLayoutManager, WrappedParagraphsEditedAndResizedMatchAFreshLayout)
{
    std::mt19937 random(2026);
    QString text;
    for (int i = 0; i < 6; ++i)
        text += longParagraph;
    TextSystem system(text, 260);
    // From narrow enough to break nearly each word to wide enough for most of a paragraph, so a
    // change of size moves many line breaks.
    const qreal widths[] = {90, 140, 260, 400, 61};
    // Includes a zero width space, which allows a break without showing, and an emoji made of a
    // surrogate pair.
    const QString pieces[] = {"w", " ", "several more words that wrap ", "\n", "x\u200by", "\U0001F600 "};
    std::uniform_int_distribution<int> kinds(0, 3);
    for (int step = 0; step < 200; ++step) {
        system.fragments(); // lay out, so that the next change meets laid-out fragments
        const qsizetype length = system.storage->length();
        const int kind = kinds(random);
        if (kind == 0) {
            // Shorten a wrapped paragraph: drop most of one paragraph's text, or a few words.
            const qsizetype at = std::uniform_int_distribution<qsizetype>(0, std::max<qsizetype>(length - 1, 0))(random);
            // The count is cut at the end of the text and is 0 when the text is empty. Forty
            // characters can take out a line break and so join two paragraphs.
            const qsizetype count = std::min<qsizetype>(length - at, random() % 2 ? 3 : 40);
            system.storage->replaceCharacters(Range(at, count), QString());
        } else if (kind == 1) {
            // The size is changed on the container itself, and the manager using it has to notice
            // and wrap the text again.
            system.container->setSize(QSizeF(widths[random() % std::size(widths)], TextContainer::unbounded));
        } else {
            // Lengthen: insert at a random place, never inside a surrogate pair.
            qsizetype at = std::uniform_int_distribution<qsizetype>(0, length)(random);
            // A low surrogate at the place means that its other half is just before it, so one
            // step back puts the insertion in front of the pair.
            if (at > 0 && at < length && QChar::isLowSurrogate(system.storage->string()[at].unicode()))
                --at;
            system.storage->replaceCharacters(Range(at, 0), pieces[random() % std::size(pieces)]);
        }
        if (step % 4 != 3)
            continue;
        // The width is read from the container, because earlier steps may have resized it.
        TextSystem fresh(QString(), system.container->size().width());
        fresh.storage->replaceCharacters(Range(0, 0), *system.storage);
        const auto incremental = geometryOf(system);
        const auto reference = geometryOf(fresh);
        ASSERT_EQ(incremental.size(), reference.size()) << "step " << step;
        for (size_t i = 0; i < reference.size(); ++i) {
            // The number of lines is compared first, so a wrong wrap is reported as such and not
            // as a general difference.
            ASSERT_EQ(incremental[i].lines.size(), reference[i].lines.size()) << "step " << step << " paragraph " << i;
            ASSERT_EQ(incremental[i], reference[i]) << "step " << step << " paragraph " << i;
        }
    }
}

TEST(TextLayoutManager, RenderingAttributesFollowEditsInTheParagraphsAboveThem)
{
    TextSystem system("first line\nsecond line\nthird has a mispelt word\nlast\n");
    const qsizetype word = system.storage->string().indexOf("mispelt");
    // A rendering attribute is kept by the layout manager and not in the storage, so it has to be
    // moved along when text before it changes.
    system.manager.addRenderingAttribute(AttributeName::spellingState, AttributeValue(1), system.range(word, 7));
    // Looks at each character and returns the span from the first to the last marked one, or a
    // not-found range when there is none. Unmarked characters in between would not be noticed.
    const auto markedRange = [&] {
        Range marked = Range::none();
        for (qsizetype i = 0; i < system.storage->length(); ++i) {
            if (system.manager.renderingAttributesAt(i).contains(AttributeName::spellingState)) {
                if (marked.isNotFound())
                    marked = Range(i, 0);
                marked.length = i + 1 - marked.location;
            }
        }
        return marked;
    };
    struct Edit {
        Range range;
        const char* replacement;
        qsizetype shift;
    };
    // The edits build on each other, so each range refers to the text the one before it left. The
    // word starts at 35 and goes to 42, 37, 44, 35 and 37.
    const Edit edits[] = {
        {Range(0, 0), "longer ", 7},          // typing in the first paragraph
        {Range(0, 5), "", -5},                // deleting in it
        {Range(3, 0), "\nsplit\n", 7},        // new paragraphs above
        {Range(2, 9), "", -9},                // paragraphs above joined
        {Range(0, 0), "\r\n", 2},
    };
    for (const Edit& edit : edits) {
        const Range before = markedRange();
        system.storage->replaceCharacters(edit.range, QString(edit.replacement));
        system.fragments();
        // The mark must move by the change in length and keep its seven characters, even when
        // paragraphs are split or joined above it.
        EXPECT_EQ(markedRange(), Range(before.location + edit.shift, 7)) << edit.replacement;
        EXPECT_EQ(system.storage->string().mid(markedRange().location, 7), "mispelt");
    }
    // An edit after the mark leaves it; an edit in its own paragraph clears it.
    const Range before = markedRange();
    // Three characters before the end is inside "last\n", the paragraph after the marked one.
    system.storage->replaceCharacters(Range(system.storage->length() - 3, 0), "more");
    EXPECT_EQ(markedRange(), before);
    // Replaces the single "a" two places before the word. The length does not change, so the mark
    // goes because its paragraph was edited and not because it was moved.
    system.storage->replaceCharacters(Range(before.location - 2, 1), "X");
    EXPECT_TRUE(markedRange().isNotFound());
}
