// Wide tables in sideways-scrolling overlays over the editor's text, on the offscreen platform.

#include "EditorHostSupport.h"
#include "EditorViewsSupport.h"
#include "MarkdownEngine/LayoutBridge.h"
#include "MarkdownEngine/MarkdownStyler.h"
#include "MarkdownEngine/MarkdownTokenizer.h"
#include "MarkdownEngine/RenderingAttributeKeys.h"
#include "MarkdownEngine/WideTableOverlay.h"
#include "platform/foundation/TextStorage.h"

#include <gtest/gtest.h>

using namespace md;
using namespace Qt::StringLiterals;
using editortest::nextTurns;
using platform::Range;

namespace {

// Styles Markdown notes that hold tables too wide for the editor, then checks the
// sideways-scrolling overlay each such table gets. Styling marks a drawn wide table's place in the
// text storage with a source id, and the text view's overlay map and its saved sideways offsets
// are both keyed by that id. OverlayFixture tokenizes and styles by hand, so its tests must ask
// for an overlay update after each restyle before they look at the map. The last two tests use a
// hosted editor, which schedules its own updates, so they only let event turns pass.
QString wideTable(const QString &tag, int columns = 8)
{
    QString header = u"|"_s;
    QString delimiter = u"|"_s;
    for (int i = 0; i < columns; ++i) {
        header += u" %1 column %2 |"_s.arg(tag).arg(i);
        delimiter += u"---|"_s;
    }
    return header + u"\n"_s + delimiter + u"\n"_s;
}

// The editor's views with a layout bridge, styled as the coordinator styles them.
struct OverlayFixture {
    std::unique_ptr<editortest::EditorViews> views;
    // The fixture's pointer is what keeps the bridge alive: resetting it is how a test takes the
    // bridge away from the text view.
    std::shared_ptr<LayoutBridge> bridge;
    MarkdownEditorConfiguration configuration;

    explicit OverlayFixture(const QString &text, std::optional<double> readingWidth = std::nullopt)
        : configuration(editortest::configurationWith(readingWidth))
    {
        views = std::make_unique<editortest::EditorViews>(text, configuration, QSizeF(400, 300));
        // The bridge is built on the text view's own layout manager, and both must exist before
        // the first restyle, which measures through the bridge.
        bridge = std::make_shared<LayoutBridge>(views->text->sharedTextLayoutManager());
        views->text->layoutBridge = bridge;
        restyle(-1);
    }
    NativeTextView &text() const { return *views->text; }

    // A negative caret means no caret. The tokenizer still needs a range, so -1 becomes Range(0,
    // 0) with the last argument true, while the styler gets the -1 itself. Overlays are left as
    // they were until a test asks for an update.
    void restyle(qsizetype caret)
    {
        const QString shown = text().string();
        const auto tokens = MarkdownTokenizer::tokens(shown);
        const auto active =
            MarkdownTokenizer::activeTokenIndices(Range(std::max<qsizetype>(caret, 0), 0), tokens, shown, caret < 0);
        const auto base = MarkdownStyler::baseFontAndParagraphStyle(text().baseFont.familyName(), 14, bridge, configuration);
        // The whole text is styled in one range, and the link callback gives no id for any wiki
        // link.
        MarkdownStyler::apply(text(), bridge, {Range(0, shown.size())}, base.font, base.paragraphStyle, caret, active,
                              [](Range) { return std::optional<QString>(); }, tokens, configuration);
    }
    // Styles the new text without a caret, so its tables are drawn rather than shown as source.
    // The overlay map still describes the old text when this returns.
    void replaceText(const QString &text)
    {
        views->text->setString(text);
        restyle(-1);
    }
    // Gives null when nothing is registered under the id, so tests can check for absence as well
    // as presence. The caller doesn't own the result.
    WideTableOverlay *overlay(qint64 id) const
    {
        const auto found = text().wideTableOverlays.find(id);
        return found == text().wideTableOverlays.end() ? nullptr : found->second.data();
    }
    // Source id and location of each wide-table anchor, in text order.
    std::vector<std::pair<qint64, qsizetype>> anchors() const
    {
        std::vector<std::pair<qint64, qsizetype>> found;
        text().textStorage()->enumerateAttribute(AttributeKey::scrollableBlockSourceID(), Range(0, text().string().size()),
                                                 [&](const platform::AttributeValue &value, Range range, bool &) {
                                                     // Runs without an integer value are skipped, and the
                                                     // stop flag is left alone so that the walk reaches
                                                     // the end of the text.
                                                     if (const auto id = value.intValue())
                                                         found.emplace_back(*id, range.location);
                                                 });
        return found;
    }
};

// Negative deltas scroll towards the content's end: a dx of -120 takes a table from offset 0 to
// 120.
platform::Event wheel(double dx, double dy)
{
    platform::Event event = platform::Event::make(platform::EventType::scrollWheel);
    event.scrollingDeltaX = dx;
    event.scrollingDeltaY = dy;
    return event;
}

// A text view that counts its overlay updates.
class CountingTextView : public NativeTextView {
public:
    int updates = 0;
    void updateWideTableOverlays() override
    {
        // Counts direct calls and those made by the scheduler alike. The call to the base class
        // has to stay, because scheduling behaves differently once a real overlay exists.
        ++updates;
        NativeTextView::updateWideTableOverlays();
    }
};

} // namespace

// The overlay is looked up by the same id after every text change, which works because the id
// stays with an unchanged table source wherever the table moves.
TEST(WideTableOverlays, CreatedMovedAndRemovedAsTablesComeAndGo)
{
    const QString table = wideTable(u"a"_s);
    OverlayFixture f(u"Intro\n\n"_s + table + u"\nafter\n"_s);
    const auto anchors = f.anchors();
    ASSERT_EQ(anchors.size(), 1u);
    const auto [id, anchor] = anchors[0];

    f.text().scheduleWideTableOverlayUpdate(); // no overlay yet: at once
    WideTableOverlay *overlay = f.overlay(id);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->superview(), &f.text());
    EXPECT_EQ(overlay->anchorTextLocation, anchor);
    // The rectangle of the single anchor unit is in text container coordinates; adding the
    // container origin turns it into the text view's, where the overlay's frame is set.
    const QRectF run = f.bridge->boundingRect(anchor, 1);
    const QPointF origin = f.text().textContainerOrigin();
    const platform::Image image = f.text().textStorage()->attribute(AttributeKey::latexRenderedImage(), anchor).imageValue().value();
    // The overlay is as wide as the container, not the image, so the image is what overflows and
    // scrolls. Its height follows the image: one 60 high gives a frame 74 high.
    EXPECT_EQ(overlay->frame(), QRectF(run.left() + origin.x(), run.top() + origin.y(),
                                       f.text().textContainer()->size().width(), image.size().height() + 14));
    EXPECT_EQ(overlay->tableImageView->frame(), QRectF(QPointF(0, 0), image.size()));
    EXPECT_EQ(overlay->contentInsets().left, 0);

    // Lines before the table move its overlay; the same view and image stay.
    const double oldY = overlay->frame().y();
    f.replaceText(u"Intro\nmore\nand more\n\n"_s + table + u"\nafter\n"_s);
    f.text().updateWideTableOverlays();
    ASSERT_EQ(f.overlay(id), overlay);
    EXPECT_GT(overlay->frame().y(), oldY);
    EXPECT_EQ(overlay->anchorTextLocation, f.anchors().at(0).second);
    EXPECT_TRUE(overlay->tableImageView->image() == image);

    // A second table gets its own overlay; taking the first away removes only its overlay.
    const QString other = wideTable(u"b"_s);
    f.replaceText(u"Intro\n\n"_s + table + u"\n"_s + other);
    f.text().updateWideTableOverlays();
    EXPECT_EQ(f.text().wideTableOverlays.size(), 2u);
    // A guarded pointer, because the removed overlay may be deleted during the update or only
    // later; a plain one could dangle by the check below.
    QPointer<WideTableOverlay> first = f.overlay(id);
    f.replaceText(u"Intro\n\n"_s + other);
    f.text().updateWideTableOverlays();
    EXPECT_EQ(f.text().wideTableOverlays.size(), 1u);
    EXPECT_TRUE(first.isNull() || first->superview() == nullptr);

    // No table left: every overlay goes.
    f.replaceText(u"just text\n"_s);
    f.text().updateWideTableOverlays();
    EXPECT_TRUE(f.text().wideTableOverlays.empty());
    // The map alone can't prove removal: an overlay dropped from it could still be attached and
    // drawn, so the subviews are searched too.
    for (const platform::View *child : f.text().subviews())
        EXPECT_EQ(dynamic_cast<const WideTableOverlay *>(child), nullptr);
}

// The offset lives in two places, the overlay's own bounds and the text view's map by source id.
// Only the map outlasts the overlay, so it is what a new overlay starts from.
TEST(WideTableOverlays, OffsetsKeptBySourceIDAcrossRestyles)
{
    const QString table = wideTable(u"a"_s);
    OverlayFixture f(u"Intro\n\n"_s + table + u"\nafter\n"_s);
    f.text().updateWideTableOverlays();
    const auto [id, anchor] = f.anchors().at(0);
    WideTableOverlay *overlay = f.overlay(id);
    ASSERT_NE(overlay, nullptr);

    overlay->scrollWheel(wheel(-120, 0)); // the user scrolls the table sideways
    EXPECT_EQ(overlay->contentView()->bounds().x(), 120);
    EXPECT_EQ(f.text().tableHorizontalScrollOffsets.at(id), 120);

    // The caret enters the table: its source shows and the overlay goes; the offset stays.
    f.restyle(anchor + 3);
    // A table being edited carries no source id, and that is what makes the next update drop its
    // overlay.
    EXPECT_TRUE(f.anchors().empty());
    f.text().updateWideTableOverlays();
    EXPECT_EQ(f.overlay(id), nullptr);
    EXPECT_EQ(f.text().tableHorizontalScrollOffsets.at(id), 120);

    // Drawn again under the same id, it comes back where it was left.
    f.restyle(-1);
    f.text().updateWideTableOverlays();
    ASSERT_NE(f.overlay(id), nullptr);
    EXPECT_EQ(f.overlay(id)->contentView()->bounds().x(), 120);

    // Left at 0, it comes back at 0; an edited table is another table and starts at 0.
    f.overlay(id)->scrollWheel(wheel(200, 0));
    // From 120, a delta of 200 would lead to -80, which is held at 0. That 0 must replace the
    // stored 120, or the table would jump back when next drawn.
    EXPECT_EQ(f.text().tableHorizontalScrollOffsets.at(id), 0);
    // Taking the caret into the table and out again forces a new overlay, so the position checked
    // next comes from the stored offset and not from a surviving view.
    f.restyle(anchor + 3);
    f.text().updateWideTableOverlays();
    f.restyle(-1);
    f.text().updateWideTableOverlays();
    EXPECT_EQ(f.overlay(id)->contentView()->bounds().x(), 0);

    f.replaceText(u"Intro\n\n"_s + wideTable(u"c"_s) + u"\nafter\n"_s);
    f.text().updateWideTableOverlays();
    // The id has to be read again: the changed header text gives the table a different id, under
    // which no offset is stored.
    const qint64 newID = f.anchors().at(0).first;
    EXPECT_NE(newID, id);
    EXPECT_EQ(f.overlay(id), nullptr);
    ASSERT_NE(f.overlay(newID), nullptr);
    EXPECT_EQ(f.overlay(newID)->contentView()->bounds().x(), 0);
}

TEST(WideTableOverlays, WheelEventsAndClicks)
{
    // The numbered lines around the table make the note taller than its view, so a wheel event
    // passed on to the note has room to move it.
    OverlayFixture f(editortest::numberedLines(40) + u"\n\n"_s + wideTable(u"a"_s) + u"\n"_s + editortest::numberedLines(40));
    f.text().updateWideTableOverlays();
    const auto [id, anchor] = f.anchors().at(0);
    WideTableOverlay *overlay = f.overlay(id);
    ASSERT_NE(overlay, nullptr);

    struct WheelCase {
        const char *name;
        double dx;
        double dy;
        bool scrollsTable;
    };
    // The larger delta decides. With 40 sideways against 10 down the table scrolls; at 20 against
    // 20 sideways doesn't win, so the note scrolls.
    const std::vector<WheelCase> cases = {
        {"vertical", 0, -30, false},
        {"diagonal, mostly sideways", -40, -10, true},
        {"equal parts", -20, -20, false},
    };
    for (const WheelCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Positions carry over from case to case, so each case compares with where it began.
        // Exactly one of the two may move.
        const double noteY = f.views->clipY();
        const double tableX = overlay->contentView()->bounds().x();
        overlay->scrollWheel(wheel(c.dx, c.dy));
        EXPECT_EQ(overlay->contentView()->bounds().x() != tableX, c.scrollsTable);
        EXPECT_EQ(f.views->clipY() != noteY, !c.scrollsTable);
        EXPECT_EQ(overlay->contentView()->bounds().y(), 0);
    }

    // Any vertical scroll of the overlay is undone when it lays out.
    overlay->contentView()->scrollToPoint(QPointF(overlay->contentView()->bounds().x(), 25));
    // The scroll to 25 went straight to the content view, past the wheel handling, so it is the
    // layout pass that has to bring y back to 0.
    overlay->tile();
    EXPECT_EQ(overlay->contentView()->bounds().y(), 0);

    // A click puts the caret at the anchor, also at exactly the text's end; beyond it the click
    // is the image view's.
    const platform::Event click = platform::Event::make(platform::EventType::leftMouseDown);
    // Starting with the caret at 0 makes sure that finding it at the anchor is the click's doing.
    f.text().setSelectedRange(Range(0, 0));
    overlay->tableImageView->mouseDown(click);
    EXPECT_EQ(f.text().selectedRange(), Range(anchor, 0));
    // The text's end is a valid caret place, since a caret stands between units: a text of 100
    // units has places 0 to 100.
    overlay->anchorTextLocation = f.text().string().size();
    overlay->tableImageView->mouseDown(click);
    EXPECT_EQ(f.text().selectedRange(), Range(f.text().string().size(), 0));
    // Beyond the text: the click goes on as the image view's would, to the text view below.
    f.text().setSelectedRange(Range(3, 0));
    f.text().mouseDown(click);
    // The expected selection is whatever the text view itself makes of the same event. Both clicks
    // start from location 3, so that an earlier selection can't cause a difference.
    const Range byTextView = f.text().selectedRange();
    f.text().setSelectedRange(Range(3, 0));
    overlay->anchorTextLocation = f.text().string().size() + 1;
    overlay->tableImageView->mouseDown(click);
    EXPECT_EQ(f.text().selectedRange(), byTextView);
}

TEST(WideTableOverlays, OneCoalescedUpdatePerTurn)
{
    OverlayFixture f(u"Intro\n\n"_s + wideTable(u"a"_s));
    // The plain pointer lets the test delete this view itself while an update is still queued.
    auto *counting = new CountingTextView;
    counting->setConfiguration(f.configuration);
    counting->setFrame(f.text().frame());
    counting->baseFont = f.text().baseFont;
    f.views->container->addSubview(counting);
    counting->setString(f.text().string());
    // Copying the styled storage brings the table's source id and image along, so this view has an
    // anchor to work from without being styled itself.
    counting->textStorage()->setAttributedString(*f.text().textStorage());
    // This view needs a bridge of its own, because the fixture's measures another view's layout.
    // The local pointer keeps it alive for the rest of the test.
    auto bridge = std::make_shared<LayoutBridge>(counting->sharedTextLayoutManager());
    counting->layoutBridge = bridge;

    counting->scheduleWideTableOverlayUpdate();
    EXPECT_EQ(counting->updates, 1); // no overlay yet: at once
    ASSERT_EQ(counting->wideTableOverlays.size(), 1u);
    for (int i = 0; i < 3; ++i)
        counting->scheduleWideTableOverlayUpdate();
    EXPECT_EQ(counting->updates, 1);
    EXPECT_TRUE(counting->pendingWideTableOverlayUpdate);
    nextTurns();
    // Three requests add one update, taking the count from 1 to 2 and not to 4. The pending flag
    // is what later requests find set, and it must be cleared afterwards or no further update
    // would be queued.
    EXPECT_EQ(counting->updates, 2);
    EXPECT_FALSE(counting->pendingWideTableOverlayUpdate);

    // A queued update of a text view that is gone does nothing.
    counting->scheduleWideTableOverlayUpdate();
    // Nothing is asserted after this: the test passes if the queued call runs in the next turns
    // without touching the deleted view.
    delete counting;
    nextTurns();
}

TEST(WideTableOverlays, AllGoWhenTheLayoutBridgeGoes)
{
    // Different tags give the tables different sources and so separate ids, which the count of 2
    // relies on.
    OverlayFixture f(wideTable(u"a"_s) + u"\n"_s + wideTable(u"b"_s));
    f.text().updateWideTableOverlays();
    ASSERT_EQ(f.text().wideTableOverlays.size(), 2u);
    std::vector<QPointer<WideTableOverlay>> overlays;
    for (const auto &[id, overlay] : f.text().wideTableOverlays)
        overlays.push_back(overlay);
    // Both tables are still marked in the text, so it is the loss of the bridge alone that removes
    // their overlays.
    f.bridge.reset();
    f.text().updateWideTableOverlays();
    EXPECT_TRUE(f.text().wideTableOverlays.empty());
    for (const auto &overlay : overlays)
        EXPECT_TRUE(overlay.isNull() || overlay->superview() == nullptr);
    // Detaching has to be immediate, but deletion may wait for the event loop, so the stricter
    // check comes after these turns.
    nextTurns();
    for (const auto &overlay : overlays)
        EXPECT_TRUE(overlay.isNull()); // their superview owned them
}

TEST(WideTableOverlays, ReadingWidthSpansTheContainer)
{
    OverlayFixture f(u"Intro\n\n"_s + wideTable(u"a"_s), 300.0);
    f.text().updateWideTableOverlays();
    const auto [id, anchor] = f.anchors().at(0);
    WideTableOverlay *overlay = f.overlay(id);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->superview(), f.views->container);
    // Text view position, container origin and run position add up to the column's start in the
    // container's coordinates, which the overlay uses here because the container is its superview.
    const double columnStart = f.text().frame().x() + f.text().textContainerOrigin().x() + f.bridge->boundingRect(anchor, 1).x();
    EXPECT_EQ(overlay->frame().x(), 0);
    EXPECT_EQ(overlay->frame().width(), f.views->container->bounds().width());
    EXPECT_EQ(overlay->leftContentInset, columnStart);
    EXPECT_EQ(overlay->contentInsets().left, columnStart);

    // Centred 40 points further right: the inset follows, the frame still starts at 0.
    f.text().centerForReadingWidth(f.views->container->bounds().width() + 80);
    // The 80 extra points are split between both sides, hence 40. No overlay update is requested
    // here, so centring has to adjust the inset itself.
    EXPECT_EQ(overlay->leftContentInset, columnStart + 40);
    EXPECT_EQ(overlay->contentInsets().left, columnStart + 40);
    EXPECT_EQ(overlay->frame().x(), 0);

    // Moved down by the container: the overlays follow.
    const double y = overlay->frame().y();
    f.views->container->headerHeight += 30;
    // The restack moves the text view down by the header's 30 points. An overlay that is its
    // sibling doesn't move along by itself, so the restack must shift it too.
    f.views->container->restack(false);
    EXPECT_EQ(overlay->frame().y(), y + 30);
}

TEST(WideTableOverlays, WithoutReadingWidthNothingShifts)
{
    OverlayFixture f(u"Intro\n\n"_s + wideTable(u"a"_s));
    f.text().updateWideTableOverlays();
    WideTableOverlay *overlay = f.overlay(f.anchors().at(0).first);
    ASSERT_NE(overlay, nullptr);
    const QRectF frame = overlay->frame();
    // Without a reading width the overlay is a child of the text view and already moves with it.
    // Applying the 30 or the 40 as well would count the move twice.
    f.text().shiftWideTableOverlays(30);
    f.text().adjustWideTableOverlaysForWidthChange(40);
    EXPECT_EQ(overlay->frame(), frame);
    EXPECT_EQ(overlay->leftContentInset, 0);
}

TEST(WideTableOverlays, SubtleKnob)
{
    // The bar loses 2 points at each end, so 10 to 60 becomes 12 to 58. Its thickness stops at 5
    // and is centred: in a height of 11, (11 - 5) / 2 gives y = 3, while a height of 4 is kept
    // whole.
    EXPECT_EQ(SubtleScroller::knobBar(QRectF(10, 0, 50, 4)), QRectF(12, 0, 46, 4));
    EXPECT_EQ(SubtleScroller::knobBar(QRectF(10, 0, 50, 11)), QRectF(12, 3, 46, 5));
    // A width of 1 less the 4 points of inset leaves nothing to draw, so there is no bar rather
    // than one of negative width.
    EXPECT_EQ(SubtleScroller::knobBar(QRectF(10, 0, 1, 11)), std::nullopt);
    EXPECT_EQ(SubtleScroller::knobBar(QRectF(10, 0, 50, 1)), std::nullopt);
}

TEST(WideTableOverlays, TheEditorKeepsThemInStep)
{
    const QString note = u"Intro\n\n"_s + wideTable(u"a"_s) + u"\nafter\n"_s;
    editorhost::Host host(note);
    NativeTextView &view = host.view();
    nextTurns();
    ASSERT_EQ(view.wideTableOverlays.size(), 1u); // the restyle after the first formatting scheduled it

    // The caret in the table shows its source; the overlay goes on a following turn.
    host.select(note.indexOf(u'|') + 2);
    // The selection change only schedules the update, so the overlay may still be there until the
    // event loop has run.
    nextTurns();
    EXPECT_TRUE(view.wideTableOverlays.empty());
    host.select(0);
    nextTurns();
    EXPECT_EQ(view.wideTableOverlays.size(), 1u);

    // Another document drops them before it is styled.
    host.documentId.setValue(u"B"_s);
    host.text.setValue(u"plain\n"_s);
    // Id and text are both set before the one render, so the editor sees them change together as a
    // switch of document.
    host.host->render();
    nextTurns();
    EXPECT_TRUE(view.wideTableOverlays.empty());
}

TEST(WideTableOverlays, AWiderEditorDrawsTheTableInTheText)
{
    const QString note = u"Intro\n\n"_s + wideTable(u"a"_s, 5) + u"\nafter\n"_s;
    editorhost::Host host(note);
    NativeTextView &view = host.view();
    nextTurns();
    const qsizetype anchor = note.indexOf(u'|');
    // Confirms that five columns are too wide at the starting size; otherwise the missing id after
    // widening would prove nothing.
    ASSERT_FALSE(host.storage().attribute(AttributeKey::scrollableBlockSourceID(), anchor).isEmpty());
    ASSERT_EQ(view.wideTableOverlays.size(), 1u);

    host.host->view()->setFrameSize(QSizeF(3000, host.host->view()->frame().height()));
    nextTurns();
    // Makes sure the text view itself grew, not just the host around it, before the table is
    // expected to fit.
    ASSERT_GT(view.frame().width(), 2000);
    EXPECT_TRUE(host.storage().attribute(AttributeKey::scrollableBlockSourceID(), anchor).isEmpty());
    // The image stays although the source id is gone. It is the id, not the image, that calls for
    // an overlay; without it the text draws the image.
    EXPECT_TRUE(host.storage().attribute(AttributeKey::latexRenderedImage(), anchor).imageValue().has_value());
    EXPECT_TRUE(view.wideTableOverlays.empty());
}
