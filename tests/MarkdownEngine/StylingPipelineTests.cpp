// The styling pipeline: base styles, dirty-range scoping, spelling state and layout after a
// restyle. What each construct looks like is tabled with the block and inline stylers.

#include "MarkdownEngine/MarkdownASTStyler.h"
#include "MarkdownEngine/RenderingAttributeKeys.h"
#include "StylingTestSupport.h"
#include "platform/text/TextLayoutFragment.h"
#include "platform/text/TextLayoutManager.h"
#include "platform/ui/ClipView.h"
#include "platform/ui/ScrollView.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cmath>

using namespace md;
using namespace styling_test;
using platform::AttributeValue;
using platform::Range;
namespace Name = platform::AttributeName;

// Checks which characters a restyle may change and what they carry afterwards. The early tests
// cover the helpers that filter ranges and build the base font, paragraph style and attributes;
// the later ones restyle a view and compare its storage with a snapshot, with a reference built by
// hand or with a fully styled copy. A "Sentinel" attribute that no styling writes reveals which
// units were reset. The last two tests look at the layout manager, for spelling marks and for
// which fragments are laid out on return.
TEST(StylingPipeline, UniqueRangesKeepOrderAndDropTheUnusable)
{
    // The repeat, the zero length and the notFound location go. Range(2, 3) lies inside Range(0,
    // 5) yet stays: overlapping ranges are not merged.
    EXPECT_EQ(MarkdownStyler::uniqueRanges({Range(0, 5), Range(0, 5), Range(3, 0), Range(Range::notFound, 2),
                                            Range(2, 3)}),
              std::vector<Range>({Range(0, 5), Range(2, 3)}));
    // The result keeps the order of first appearance and is not sorted by location; the negative
    // length is dropped.
    EXPECT_EQ(MarkdownStyler::uniqueRanges({Range(4, 1), Range(0, 9), Range(4, 1), Range(1, -2)}),
              std::vector<Range>({Range(4, 1), Range(0, 9)}));
    EXPECT_TRUE(MarkdownStyler::uniqueRanges({}).empty());
}

TEST(StylingPipeline, BaseParagraphStyleIsMeasuredOnTheBaseFont)
{
    struct Row {
        double indentPerLevel, spacingFactor, extraSpacing;
    };
    for (const Row row : {Row {27.5, 0.3, 2}, Row {18, 0.5, 0}, Row {10, 0, 3.5}}) {
        MarkdownEditorConfiguration configuration = MarkdownEditorConfiguration::defaultValue();
        configuration.lists.indentPerLevel = row.indentPerLevel;
        configuration.paragraph.spacingFactor = row.spacingFactor;
        configuration.paragraph.lineHeightExtraSpacing = row.extraSpacing;
        const QString family = platform::Font::systemFont(13).familyName();
        const auto [font, style] = MarkdownStyler::baseFontAndParagraphStyle(family, 15.5, nullptr, configuration);
        EXPECT_EQ(font.pointSize(), 15.5);
        const double natural = font.lineHeight();
        // The extra spacing is added after rounding up and is not rounded itself. For a natural
        // height of 18.2, the first row gives 19 + 2 = 21.
        EXPECT_EQ(style.minimumLineHeight, std::ceil(natural) + row.extraSpacing);
        EXPECT_EQ(style.maximumLineHeight, 0);
        // Here the factor is applied before rounding: 18.2 * 0.3 = 5.46 gives 6. A factor of 0
        // gives no spacing.
        EXPECT_EQ(style.paragraphSpacing, std::ceil(natural * row.spacingFactor));
        EXPECT_EQ(style.paragraphSpacingBefore, 0);
        EXPECT_EQ(style.lineSpacing, 0);
        EXPECT_EQ(style.defaultTabInterval, 0);
        EXPECT_EQ(style.lineBreakMode, platform::LineBreakMode::byWordWrapping);
        // Stops the test on a wrong count, since the loop indexes 24 stops. With an indent of 27.5
        // they stand at 27.5, 55 and so on up to 660.
        ASSERT_EQ(style.tabStops.size(), 24u);
        for (size_t k = 0; k < 24; ++k) {
            EXPECT_EQ(style.tabStops[k].alignment, platform::TextAlignment::left);
            EXPECT_DOUBLE_EQ(style.tabStops[k].location, row.indentPerLevel * double(k + 1));
        }
    }
    // A family that is not installed gives the system font of the size.
    const auto missing = MarkdownStyler::baseFontAndParagraphStyle(u"No Such Family 42"_qs, 11, nullptr,
                                                                   MarkdownEditorConfiguration::defaultValue());
    EXPECT_EQ(missing.font, platform::Font::systemFont(11));
}

TEST(StylingPipeline, BaseAttributesAreExactlyThree)
{
    const MarkdownEditorTheme theme = MarkdownEditorTheme::defaultValue();
    const platform::Font font = platform::Font::systemFont(12);
    platform::ParagraphStyle style;
    style.paragraphSpacing = 7;
    const platform::Attributes base = MarkdownStyler::baseAttributes(font, style, theme);
    // Compares the whole map, so an additional attribute fails as surely as a missing one.
    EXPECT_EQ(base, platform::Attributes({{Name::font, AttributeValue(font)},
                                          {Name::foregroundColor, AttributeValue(theme.bodyText)},
                                          {Name::paragraphStyle, AttributeValue(style)}}));
}

TEST(StylingPipeline, WithoutDirtyRangesOnlyTheTypingAttributesChange)
{
    StyledView s(u"# Title\n\nSome *text* with `code`."_qs);
    s.storage().addAttribute(u"Sentinel"_qs, AttributeValue(true), Range(0, 4));
    const platform::AttributedString before = snapshot(s.storage());
    int batches = 0;
    // Registered after the sentinel was added, so that edit is not counted.
    const auto observation = s.storage().addLayoutObserver([&](auto &, const auto &) { ++batches; });
    // The second list is not empty, but both of its ranges are unusable, so it must act like the
    // empty one.
    for (const auto &dirty : {std::vector<Range> {}, {Range(3, 0), Range(Range::notFound, 4)}}) {
        // Cleared each time, so that the comparison below can succeed only if this restyle set
        // them.
        s.view->setTypingAttributes({});
        s.restyle(dirty, 2);
        EXPECT_EQ(s.view->typingAttributes(),
                  MarkdownStyler::baseAttributes(s.base.font, s.base.paragraphStyle, s.configuration.theme));
        EXPECT_EQ(snapshot(s.storage()), before);
    }
    // Writing back equal values would leave the snapshots equal; the count also catches such
    // edits.
    EXPECT_EQ(batches, 0);
}

TEST(StylingPipeline, DirtyRangesAreResetBeforeRunsAreAdded)
{
    //                  0123456789012345678
    StyledView s(u"plain one\nplain two\nplain three"_qs);
    s.storage().addAttributes({{Name::link, AttributeValue(QUrl(u"https://example.com"_qs))},
                               {u"Sentinel"_qs, AttributeValue(qint64(3))}},
                              Range(0, s.text().size()));
    // Units 10 to 19 are "plain two" and its line break.
    s.restyle({Range(10, 10)}, -1);
    const platform::Attributes base =
        MarkdownStyler::baseAttributes(s.base.font, s.base.paragraphStyle, s.configuration.theme);
    // Plain text adds no runs, so exactly the base must remain: both the link and the sentinel
    // have to be gone, not just overwritten where the base has the same key.
    for (qsizetype i = 10; i < 20; ++i)
        EXPECT_EQ(s.storage().attributes(i), base) << "unit " << i;
    // Outside the dirty range the stale link stays: nothing there is touched.
    EXPECT_TRUE(s.storage().attributes(9).contains(Name::link));
    EXPECT_TRUE(s.storage().attributes(20).contains(u"Sentinel"_qs));
}

TEST(StylingPipeline, RestyleTouchesNothingOutsideTheDirtyRanges)
{
    const QString text = u"# Heading **bold**\n\n- item one\n- [ ] task\n\n> quote `code`\n\n```\nfenced\ncode\n```\n"
                         u"\nA [link](https://example.com) and [[Wiki]] and https://bare.example.org end.\n\n---\n"
                         u"last *line*"_qs;
    StyledView s(text);
    s.styleAll(0);
    // Marks that no styling writes show whether anything outside the ranges was rewritten.
    s.storage().addAttribute(u"Sentinel"_qs, AttributeValue(true), Range(0, text.size()));
    const platform::AttributedString before = snapshot(s.storage());
    // The first range is the whole "- item one" line with its break, the second is "fenced" with
    // its break, and the third ends inside the link's URL, cutting the link in two.
    const std::vector<Range> dirty {Range(20, 11), Range(text.indexOf(u"fenced"_qs), 7),
                                    Range(text.indexOf(u"A [link"_qs), 20)};
    // The caret has moved from 0 into the fenced code, yet the heading at the old caret lies
    // outside the ranges and must keep its earlier look.
    s.restyle(dirty, text.indexOf(u"fenced"_qs) + 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool inside = std::any_of(dirty.begin(), dirty.end(), [i](Range r) { return r.contains(i); });
        if (inside) {
            // Losing the sentinel shows that the unit was reset, not merely added to.
            EXPECT_FALSE(s.storage().attributes(i).contains(u"Sentinel"_qs)) << "unit " << i;
            continue;
        }
        // Outside, only the spelling state of runs that keep marks off may be added.
        platform::Attributes now = s.storage().attributes(i);
        platform::Attributes then = before.attributes(i);
        if (now.value(Name::spellingState) != then.value(Name::spellingState)) {
            EXPECT_EQ(now.value(Name::spellingState).intValue(), 0) << "unit " << i;
            // Taken out of both copies once checked, so that the comparison below covers the
            // remaining attributes.
            now.remove(Name::spellingState);
            then.remove(Name::spellingState);
        }
        EXPECT_EQ(now, then) << "unit " << i;
    }
}

TEST(StylingPipeline, DirtyRangesGetTheBaseAndThenEveryRunInItsOrder)
{
    // Overlapping runs (a link inside a quoted list item, markers inside emphasis) where the
    // later run must win, and ranges that cut through some of them.
    const QString text = u"> - [x] see **[a `b` c](https://x.io)** and ~~*d*~~\n\n# T\u00eftle **\U0001F600**\r\n"
                         u"text [[Wiki]] https://bare.io\n"_qs;
    const qsizetype caret = text.indexOf(u"Wiki"_qs);
    // The ranges overlap: the second covers units 53 to 64 and the third 40 to 69. Units in both
    // are reset twice, and each pass must leave them complete.
    const std::vector<Range> dirty {Range(3, 20), Range(text.indexOf(u"# T"_qs), 12), Range(40, 30)};
    StyledView s(text);
    s.restyle(dirty, caret);

    // The runs are computed with the same text, font, caret and dirty ranges as the restyle; a
    // different caret could give different markers.
    const StylingRuns runs =
        MarkdownASTStyler::style(text, s.base.font, caret, s.configuration, [](Range) { return std::nullopt; }, dirty);
    platform::AttributedString expected(text);
    for (const Range &range : dirty) {
        // Resetting one range and then adding its runs, before going on to the next, keeps the
        // overlap right: the third range wipes units 53 to 64 and adds their runs again.
        expected.setAttributes(MarkdownStyler::baseAttributes(s.base.font, s.base.paragraphStyle, s.configuration.theme),
                               range);
        for (const StylingRun &run : runs) {
            const Range clipped = run.range.intersection(range);
            // A run that misses the range gives no usable intersection and is skipped. Those that
            // remain are added in list order, so a later run wins where keys collide.
            if (!clipped.isNotFound() && clipped.length > 0)
                expected.addAttributes(run.attributes, clipped);
        }
    }
    for (const Range &range : dirty) {
        for (qsizetype i = range.location; i < range.end(); ++i) {
            platform::Attributes styled = s.storage().attributes(i);
            platform::Attributes reference = expected.attributes(i);
            // The spelling state also reaches past the ranges; its own test covers it.
            styled.remove(Name::spellingState);
            reference.remove(Name::spellingState);
            EXPECT_EQ(styled, reference) << "unit " << i;
        }
    }
}

TEST(StylingPipeline, RunsThatStartBeforeTheRangeAreClippedNotDropped)
{
    const QString text = u"intro\n\n```swift\nlet a = 1\nlet b = 2\n```\n\nafter `code span` tail"_qs;
    StyledView whole(text);
    whole.styleAll(-1);
    // Both parts start inside a construct: "let b = 2" with its break in the middle of the fence,
    // and "span` t" in the code span, running past its closing backtick into plain text.
    const std::vector<Range> parts {Range(text.indexOf(u"let b"_qs), 10),
                                    Range(text.indexOf(u"span"_qs), 7)};
    StyledView scoped(text);
    scoped.restyle(parts, -1);
    for (const Range &part : parts) {
        for (qsizetype i = part.location; i < part.end(); ++i)
            EXPECT_EQ(scoped.storage().attributes(i), whole.storage().attributes(i)) << "unit " << i;
    }
    // The code's font reached the clipped part.
    EXPECT_NE(scoped.storage().attributes(parts[0].location).value(Name::font),
              AttributeValue(scoped.base.font));
}

TEST(StylingPipeline, SpellingStateCoversWholeRunsAndClearsTheLayoutMarks)
{
    //                   0123456789012345678901234
    const QString text = u"words `inline code` words"_qs;
    for (const bool useBridge : {true, false}) {
        SCOPED_TRACE(useBridge ? "with a bridge" : "without a bridge");
        StyledView s(text);
        platform::TextLayoutManager &manager = *s.view->textLayoutManager();
        const auto everything = s.bridge->textRange(0, text.size());
        ASSERT_TRUE(everything);
        // Marks every unit in the layout manager beforehand, so a cleared unit can be told from
        // one that never had a mark.
        manager.addRenderingAttribute(Name::spellingState, AttributeValue(qint64(1)), *everything);
        // Only the first unit of the code span is dirty.
        s.restyle({Range(0, 7)}, -1, std::nullopt, useBridge);
        // The code span with its backticks takes up units 6 to 18, while the dirty range ends
        // after unit 6. The state must still reach the end of the span.
        for (qsizetype i = 6; i < 19; ++i) {
            EXPECT_EQ(s.storage().attributes(i).value(Name::spellingState).intValue(), 0) << "unit " << i;
            // The storage gets its state either way, but the marks in the layout manager are
            // cleared only when a bridge is passed.
            EXPECT_EQ(manager.renderingAttributesAt(i).contains(Name::spellingState), !useBridge) << "unit " << i;
        }
        EXPECT_FALSE(s.storage().attributes(2).contains(Name::spellingState));
        EXPECT_FALSE(s.storage().attributes(21).contains(Name::spellingState));
        // Unit 2 is dirty too, but it is plain text outside the code span, so its mark stays.
        EXPECT_TRUE(manager.renderingAttributesAt(2).contains(Name::spellingState));
    }
}

TEST(StylingPipeline, VisibleFragmentsAreLaidOutOnReturn)
{
    QString text;
    for (int i = 0; i < 400; ++i)
        text += u"Paragraph %1 with *some* `styled` words that wrap across the width of the view.\n"_qs.arg(i);
    platform::ScrollView scroll(QRectF(0, 0, 400, 300));
    auto *view = new md::NativeTextView(QRectF(0, 0, 400, 300)); // owned by the scroll view
    scroll.setDocumentView(view);
    view->setString(text);
    scroll.show();
    // Lets the pending events from showing the view run before it is scrolled.
    QCoreApplication::processEvents();
    platform::ClipView &clip = *scroll.contentView();
    clip.scrollToPoint(QPointF(0, 3000));
    scroll.reflectScrolledClipView(&clip);

    platform::TextLayoutManager &manager = *view->textLayoutManager();
    // Drops all layout, so a fragment found laid out below owes it to the apply call and not to
    // the earlier scrolling.
    manager.invalidateLayoutForRange(manager.documentRange());
    const qsizetype caret = text.indexOf(u"Paragraph 200 "_qs);
    const auto configuration = MarkdownEditorConfiguration::defaultValue();
    const auto base = MarkdownStyler::baseFontAndParagraphStyle(view->baseFont.familyName(), 14, nullptr, configuration);
    MarkdownStyler::apply(*view, nullptr, {Range(caret, 40)}, base.font, base.paragraphStyle, caret, {}, {},
                          std::nullopt, configuration);

    // Fragment frames are in container coordinates, so the visible rectangle is shifted by the
    // container's origin before they are compared.
    const QRectF band = view->visibleRect().translated(-view->textContainerOrigin());
    // Makes sure the scroll took effect; near the top, the check on the first fragment would mean
    // nothing.
    ASSERT_GT(band.top(), 1000);
    qsizetype shown = 0;
    // Holds the state of the first fragment visited and stays empty if there is none.
    std::optional<bool> firstLaidOut;
    // Walks without asking for layout, so each state is read as apply left it.
    manager.enumerateTextLayoutFragments(std::nullopt, platform::TextLayoutFragmentEnumerationOptions::none,
                                         [&](platform::TextLayoutFragment &fragment) {
                                             const bool laidOut = fragment.state()
                                                                  == platform::TextLayoutFragmentState::layoutAvailable;
                                             if (!firstLaidOut)
                                                 firstLaidOut = laidOut;
                                             const QRectF frame = fragment.layoutFragmentFrame();
                                             if (frame.bottom() >= band.top() && frame.top() <= band.bottom()) {
                                                 EXPECT_TRUE(laidOut) << frame.top();
                                                 ++shown;
                                             }
                                             // Ends the walk at the first fragment that starts
                                             // below the visible band.
                                             return frame.top() <= band.bottom();
                                         });
    // Without a fragment in the band, the check inside the walk would never have run.
    EXPECT_GT(shown, 0);
    // The walk starts at the visible area: the document start is not laid out for it.
    EXPECT_EQ(firstLaidOut, false);
}
