// The editor's layout fragment paints code-block backgrounds, pictures, task boxes, bullets, rules
// and quote bars from the marks styling leaves in the text storage. The marks are set by hand
// here, so that each painter is checked on its own, by the geometry the layout reports and a
// few pixels of a real draw of the text view.

#include "MarkdownEngine/MarkdownAttributeKeys.h"
#include "MarkdownEngine/MarkdownEditorServices.h"
#include "MarkdownEngine/MarkdownEditorTheme.h"
#include "MarkdownEngine/MarkdownLayoutManagerDelegate.h"
#include "MarkdownEngine/MarkdownTextLayoutFragment.h"
#include "MarkdownEngine/NativeTextView.h"
#include "MarkdownEngine/RenderingAttributeKeys.h"
#include "platform/foundation/TextStorage.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ParagraphStyle.h"
#include "platform/text/StringDrawing.h"
#include "platform/text/TextContainer.h"
#include "platform/text/TextLayoutManager.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace md;
namespace AttributeName = platform::AttributeName;
using platform::AttributeValue;
using platform::Color;
using platform::Font;
using platform::Range;

namespace {

// Each colour leans to a channel of its own, so that a pixel tells which painter made it:
// `reddish` finds the body colour, `bluish` the muted one, and the rule's colour has no red at
// all, which lets its ink be measured in the red channel.
const Color codeGrey = Color::srgb(0.5, 0.5, 0.5);
const Color bodyRed = Color::srgb(0.8, 0.1, 0.1);
const Color mutedBlue = Color::srgb(0.1, 0.1, 0.8);
const Color ruleGreen = Color::srgb(0.0, 0.6, 0.0);
const QColor selectionGrey(220, 220, 220); // the text view's selection without focus

// Supplies a fixed background colour for the fragment to recognise code by. It returns no
// highlighted text, so the marks a test sets are the only styling in the storage.
class GreyCodeHighlighter final : public SyntaxHighlighter {
public:
    Font font(double size) override { return Font::monospacedSystemFont(size); }
    Color codeBlockBackgroundColor() override { return codeGrey; }
    std::optional<platform::AttributedString> highlight(const QString &, const std::optional<QString> &) override
    {
        return std::nullopt;
    }
    std::optional<QString> appearanceChangeNotification() const override { return std::nullopt; }
};

MarkdownEditorConfiguration testConfiguration()
{
    MarkdownEditorConfiguration configuration = MarkdownEditorConfiguration::defaultValue();
    // The arguments are positional: body text comes first, muted text second and the rule colour
    // last. The colours in between play no part in the checks below.
    configuration.theme = MarkdownEditorTheme(bodyRed, mutedBlue, Color::systemGray(), Color::systemGray(),
                                              Color::systemBlue(), Color::systemOrange(), Color::systemYellow(),
                                              Color::systemOrange(), Color::black(), Color::whiteColor(), ruleGreen);
    const MarkdownEditorServices defaults = MarkdownEditorServices::defaultValue();
    // Rebuilt from the default services with only the highlighter exchanged.
    configuration.services = MarkdownEditorServices(defaults.wikiLinks, defaults.images,
                                                    std::make_shared<GreyCodeHighlighter>(), defaults.latex,
                                                    defaults.bus);
    return configuration;
}

// A text view (the engine's own, unless asked otherwise) with the markdown delegate, showing
// `text` in the body font, with marks added by `mark`.
struct Painted {
    // Declared before `view` because members are destroyed in reverse order: the view, whose
    // layout manager refers to the delegate, has to go first.
    MarkdownLayoutManagerDelegate delegate; // outlives the view
    std::unique_ptr<platform::TextView> view;
    Font font = Font::systemFont(14);

    explicit Painted(const QString &text, const std::function<void(platform::TextStorage &)> &mark = {},
                     bool native = true)
    {
        if (native) {
            // Configuration and base font are set while the pointer still has the derived type;
            // `view` only knows the plain text view. With `native` false neither is set, and the
            // fragments have to do without the test's theme.
            auto editor = std::make_unique<NativeTextView>(QRectF(0, 0, 400, 240));
            editor->configuration = testConfiguration();
            editor->baseFont = font;
            view = std::move(editor);
        } else {
            view = std::make_unique<platform::TextView>(QRectF(0, 0, 400, 240));
        }
        // Set before there is any text, so that every fragment is made by the delegate.
        // `fragment()` fails on one that is not.
        view->textLayoutManager()->setDelegate(&delegate);
        view->setFont(font);
        view->setString(text);
        // Each test starts from a bare caret at the document's start, whatever setting the text
        // did to the selection. Selections matter here, as they cut into backgrounds and hide
        // boxes and bullets.
        view->setSelectedRange(Range(0, 0));
        if (mark) {
            platform::TextStorage &storage = *view->textStorage();
            // Bracketing the marks makes them one edit, handled once at `endEditing`.
            storage.beginEditing();
            mark(storage);
            storage.endEditing();
        }
        layout();
    }

    // Lays out the whole document, not only the visible part. `fragment()` and `render()` call it
    // again, so geometry read after a change of marks or selection is up to date.
    void layout() const
    {
        platform::TextLayoutManager &manager = *view->textLayoutManager();
        manager.ensureLayoutForRange(manager.documentRange());
    }
    double containerWidth() const { return view->textContainer()->size().width(); }

    MarkdownTextLayoutFragment &fragment(qsizetype offset) const
    {
        layout();
        auto *found = view->textLayoutManager()->textLayoutFragmentForLocation(platform::TextLocation(offset));
        // The type check doubles as a check of the delegate: a fragment of the base class would
        // mean that the delegate was not asked.
        auto *fragment = dynamic_cast<MarkdownTextLayoutFragment *>(found);
        EXPECT_NE(fragment, nullptr) << "the delegate did not make the fragment at " << offset;
        return *fragment;
    }
    // Where the fragment's origin lies when the view draws it.
    QPointF originOf(const MarkdownTextLayoutFragment &fragment) const
    {
        // Fragment frames are in the text container's coordinates; adding the container's origin
        // gives the view's, which are also the coordinates of an image rendered at scale 1.
        return fragment.layoutFragmentFrame().topLeft() + view->textContainerOrigin();
    }
    QRectF frameInView(qsizetype offset) const
    {
        const auto &f = fragment(offset);
        return QRectF(originOf(f), f.layoutFragmentFrame().size());
    }

    /// The view drawn into an image of `scale` pixels per point.
    QImage render(int scale = 1) const
    {
        layout();
        QImage image(400 * scale, 240 * scale, QImage::Format_ARGB32_Premultiplied);
        // With the ratio set, the painter works in points while the image holds `scale` times as
        // many pixels each way. Reading pixels back still goes by device pixels, so callers with a
        // scale above 1 must multiply their coordinates.
        image.setDevicePixelRatio(scale);
        // The ground that `overWhite` and the checks for untouched areas count on.
        image.fill(Qt::white);
        QPainter painter(&image);
        view->drawRect(QRectF(0, 0, 400, 240), painter);
        return image;
    }
};

// `color` drawn at `alpha` over white, as an 8-bit pixel.
QColor overWhite(const Color &color, double alpha = 1.0)
{
    const QColor c = color.toQColor();
    // A weighted mean per channel. A channel of 0 at alpha 0.4 becomes 255 * 0.6 = 153, and at
    // alpha 1 the colour comes back unchanged.
    auto mix = [&](int channel) { return int(std::lround(255 * (1 - alpha) + channel * alpha)); };
    return QColor(mix(c.red()), mix(c.green()), mix(c.blue()));
}

// Compares each channel on its own and includes the tolerance itself; alpha is ignored. The slack
// takes up rounding in blending.
bool near(QRgb pixel, const QColor &expected, int tolerance = 3)
{
    return std::abs(qRed(pixel) - expected.red()) <= tolerance && std::abs(qGreen(pixel) - expected.green()) <= tolerance
        && std::abs(qBlue(pixel) - expected.blue()) <= tolerance;
}

// Takes the pixel that contains the point, so 6.5 reads pixel 6. The coordinates are device
// pixels, which equal points only in an image rendered at scale 1.
QRgb pixel(const QImage &image, double x, double y) { return image.pixel(int(std::floor(x)), int(std::floor(y))); }

std::string describe(QRgb p)
{
    return "(" + std::to_string(qRed(p)) + ", " + std::to_string(qGreen(p)) + ", " + std::to_string(qBlue(p)) + ")";
}

// Pixels of `image` inside `area` for which `accept` holds, and their bounding box.
struct Ink {
    int count = 0;
    // Null until the first hit. Uniting a null rectangle with another gives the other one, so the
    // first pixel needs no special case.
    QRect box;
};
Ink inkIn(const QImage &image, const QRectF &area, const std::function<bool(QRgb)> &accept)
{
    Ink ink;
    // Grown outwards to whole pixels, so partly covered edge pixels count, then clipped, since
    // reading outside the image is not valid.
    const QRect pixels = area.toAlignedRect().intersected(image.rect());
    // `bottom()` and `right()` of a QRect are the last row and column inside it, hence `<=`. An
    // empty rectangle ends before it starts and the loop does not run.
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            if (accept(image.pixel(x, y))) {
                ++ink.count;
                ink.box = ink.box.united(QRect(x, y, 1, 1));
            }
    return ink;
}
// White, grey and black fail, their channels being equal. The muted colour's blue lies about 178
// above its red, so an edge pixel counts once it is covered by a little more than a third.
bool bluish(QRgb p) { return qBlue(p) > qRed(p) + 60 && qBlue(p) > qGreen(p) + 60; }
bool reddish(QRgb p) { return qRed(p) > qGreen(p) + 60 && qRed(p) > qBlue(p) + 60; }

platform::ParagraphStyle spaced(double before, double after)
{
    platform::ParagraphStyle style;
    style.paragraphSpacingBefore = before;
    style.paragraphSpacing = after;
    return style;
}

} // namespace

// ---- The delegate and the extra line --------------------------------------------------------------

TEST(MarkdownLayoutManagerDelegate, GivesTheExtraLineTheBodyMetricsOnlyInTheEnginesTextView)
{
    // The last character is set large; only the engine's view overrides what the extra line takes from it.
    const Font large = Font::systemFont(30);
    auto enlarge = [&](platform::TextStorage &storage) {
        // Covers the newline as well, since that is the character before the extra line.
        storage.addAttribute(AttributeName::font, large, Range(0, storage.length()));
    };
    for (const bool native : {true, false}) {
        SCOPED_TRACE(native ? "NativeTextView" : "plain TextView");
        // Offset 4 is the end of the document, after the newline. It belongs to the fragment of
        // "one", which then holds two lines: the text and the empty extra line.
        const Painted painted("one\n", enlarge, native);
        const MarkdownTextLayoutFragment &last = painted.fragment(4);
        ASSERT_EQ(last.textLineFragments().size(), 2u);
        const platform::TextLineFragment &extraLine = last.textLineFragments().back();
        ASSERT_TRUE(extraLine.isExtraLineFragment());

        // The descender is negative, so subtracting it adds its depth.
        const double h = painted.font.ascender() - painted.font.descender() + painted.font.leading();
        const auto attributes = last.extraLineFragmentAttributes();
        if (!native) {
            EXPECT_FALSE(attributes.has_value());
            // Left to itself the extra line takes the 30 point font. The margin of 5 keeps a
            // slightly tall body line from passing for that.
            EXPECT_GT(extraLine.typographicBounds().height(), std::ceil(h) + 2 + 5);
            continue;
        }
        ASSERT_TRUE(attributes.has_value());
        EXPECT_EQ(attributes->size(), 3);
        EXPECT_EQ(attributes->value(AttributeName::font).fontValue(), painted.font);
        EXPECT_EQ(attributes->value(AttributeName::foregroundColor).colorValue(), bodyRed);
        const auto style = attributes->value(AttributeName::paragraphStyle).paragraphStyleValue();
        ASSERT_TRUE(style.has_value());
        // If h were 16.7, the line height would be 17 + 2 = 19 and the spacing below ceil(5.01) =
        // 6.
        EXPECT_EQ(style->minimumLineHeight, std::ceil(h) + 2);
        EXPECT_EQ(style->paragraphSpacing, std::ceil(h * 0.3));
        EXPECT_EQ(style->paragraphSpacingBefore, 0);
        // The laid-out extra line is a body line, not one of the large font.
        EXPECT_DOUBLE_EQ(extraLine.typographicBounds().height(), std::ceil(h) + 2);
    }
}

TEST(MarkdownLayoutManagerDelegate, FragmentsOfAnotherTextViewPaintWithTheDefaultTheme)
{
    // A plain text view has no editor configuration to take a theme from. The text is made clear
    // so that the sampled pixel can only hold the bar.
    const Painted painted(
        "quoted\n",
        [](platform::TextStorage &storage) {
            storage.addAttribute(AttributeKey::blockquoteLevel(), 1, Range(0, 6));
            storage.addAttribute(AttributeName::foregroundColor, Color::clear(), Range(0, 6));
        },
        false);
    const QImage image = painted.render();
    const MarkdownTextLayoutFragment &fragment = painted.fragment(0);
    const QPointF origin = painted.originOf(fragment);
    const QRectF line = fragment.textLineFragments().front().typographicBounds();
    // 6 points in lies within the first bar, which spans 4.5 to 7.5, clear of its blended edges.
    const QRgb bar = pixel(image, origin.x() + 6, origin.y() + line.center().y());
    const QColor expected = overWhite(MarkdownEditorTheme::defaultValue().mutedText, 0.5);
    EXPECT_TRUE(near(bar, expected, 4)) << describe(bar);
}

// ---- Code-block background ------------------------------------------------------------------------

namespace {

// "intro", two code lines with spacing above and below each, "after".
struct CodeBlock : Painted {
    // "intro" and its newline take 0 to 5, and each code line takes nine units with its newline,
    // which gives 6, 15 and 24.
    static constexpr qsizetype firstCode = 6, secondCode = 15, after = 24;
    CodeBlock()
        : Painted("intro\ncode one\ncode two\nafter", [](platform::TextStorage &storage) {
              storage.addAttribute(AttributeName::backgroundColor, codeGrey, Range(firstCode, after - firstCode));
              // The spacing opens gaps above, between and below the code lines. The background has
              // to fill them, and a background drawn only behind the lines would leave white
              // stripes.
              storage.addAttribute(AttributeName::paragraphStyle, spaced(6, 6), Range(firstCode, after - firstCode));
          })
    {
    }
};

} // namespace

TEST(MarkdownTextLayoutFragment, CodeBlockBackgroundSpansTheContainerAndLeavesTheSelectionOpen)
{
    struct Case {
        const char *name;
        Range selection;
        bool firstLineCutOut; // the selection runs on past the first code line's end
    };
    const Case cases[] = {
        {"no selection", Range(0, 0), false},
        {"caret inside", Range(12, 0), false},
        {"from the first code line into the second", Range(10, 9), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CodeBlock painted;
        painted.view->setSelectedRange(c.selection);
        const QImage image = painted.render();
        const QRectF first = painted.frameInView(CodeBlock::firstCode);
        const QRectF second = painted.frameInView(CodeBlock::secondCode);
        const QColor grey = codeGrey.toQColor();
        // No text reaches this far, so only the background or the selection can colour a pixel
        // here.
        const double right = painted.containerWidth() - 20; // past the text, inside the trailing edge

        // Full width: the far right and the far left of both code paragraphs, over their spacing too.
        for (const QRectF &frame : {first, second}) {
            // The three probes sit just inside the top, right and bottom of the frame, so the
            // paragraph spacing is covered by the check as well as the line itself.
            EXPECT_TRUE(near(pixel(image, frame.left() + 1, frame.top() + 0.5), grey));
            EXPECT_TRUE(near(pixel(image, frame.right() - 2, frame.center().y()), grey));
            EXPECT_TRUE(near(pixel(image, frame.left() + 1, frame.bottom() - 0.5), grey));
        }
        // Grey in every case: even the longest selection ends at 19, well to the left of this
        // column.
        EXPECT_TRUE(near(pixel(image, right, second.center().y()), grey));
        // The paragraphs around the block stay white.
        EXPECT_TRUE(near(pixel(image, right, first.top() - 1.5), Qt::white));
        EXPECT_TRUE(near(pixel(image, right, second.bottom() + 1.5), Qt::white));

        // 1.5 points down is still in the 6 points of spacing above the line, where the text view
        // paints no selection. White there shows that the background was really left out and not
        // merely painted over.
        const QRgb spacingAbove = pixel(image, right, first.top() + 1.5);
        const QRgb lineMiddle = pixel(image, right, first.center().y());
        if (c.firstLineCutOut) {
            // Open across the background's whole height: the spacing shows white, the line the selection.
            EXPECT_TRUE(near(spacingAbove, Qt::white)) << describe(spacingAbove);
            EXPECT_TRUE(near(lineMiddle, selectionGrey)) << describe(lineMiddle);
        } else {
            EXPECT_TRUE(near(spacingAbove, grey)) << describe(spacingAbove);
            EXPECT_TRUE(near(lineMiddle, grey)) << describe(lineMiddle);
        }
    }
}

TEST(MarkdownTextLayoutFragment, SelectionCutoutsFollowTheSelectionSegmentsInsideTheFragment)
{
    CodeBlock painted;
    painted.view->setSelectedRange(Range(10, 9));
    const MarkdownTextLayoutFragment &first = painted.fragment(CodeBlock::firstCode);
    const MarkdownTextLayoutFragment &second = painted.fragment(CodeBlock::secondCode);
    // Deliberately not the real origin. The result must follow the arguments: x moves with the
    // origin, while top and bottom are taken from the other two parameters.
    const QPointF origin(30, 100);

    std::vector<QRectF> segments;
    // The same range as the selection, asked of the layout manager directly, so the expected
    // widths do not come from the code under test.
    painted.view->textLayoutManager()->enumerateTextSegments(
        *platform::TextRange::make(platform::TextLocation(10), platform::TextLocation(19)),
        platform::TextSegmentType::selection, platform::TextSegmentOptions::none,
        [&](std::optional<platform::TextRange>, QRectF frame, qreal, platform::TextContainer *) {
            segments.push_back(frame);
            return true;
        });
    ASSERT_EQ(segments.size(), 2u);

    const auto inFirst = first.selectionCutouts(origin, 100, 130);
    ASSERT_EQ(inFirst.size(), 1u);
    // The segment's own y and height are dropped: the cutout spans 100 to 130 as passed in, hence
    // a height of 30. In the second fragment 7 to 9 gives a height of 2.
    EXPECT_EQ(inFirst[0], QRectF(segments[0].x() + 30, 100, segments[0].width(), 30));
    const auto inSecond = second.selectionCutouts(origin, 7, 9);
    ASSERT_EQ(inSecond.size(), 1u);
    EXPECT_EQ(inSecond[0], QRectF(segments[1].x() + 30, 7, segments[1].width(), 2));
    // The paragraph before the selection gets none, nor does any fragment for a caret.
    EXPECT_TRUE(painted.fragment(0).selectionCutouts(origin, 0, 10).empty());
    // `first` is asked again after the selection changes: cutouts are worked out from the current
    // selection on each call, and a caret has no extent to cut out.
    painted.view->setSelectedRange(Range(12, 0));
    EXPECT_TRUE(first.selectionCutouts(origin, 0, 10).empty());
}

TEST(MarkdownTextLayoutFragment, CodeBlockBackgroundStopsAboveTheEmptyLastLine)
{
    auto code = [](platform::TextStorage &storage) {
        // The mark includes the newline, so the code paragraph is covered to its end.
        storage.addAttribute(AttributeName::backgroundColor, codeGrey, Range(0, 5));
    };
    const QColor grey = codeGrey.toQColor();
    {
        SCOPED_TRACE("a code line followed by the extra line");
        const Painted painted("code\n", code);
        const MarkdownTextLayoutFragment &fragment = painted.fragment(0);
        // The empty last line is part of the code line's own fragment, so the fragment's frame
        // reaches below the code. The background has to stop at the first line's bottom instead.
        ASSERT_EQ(fragment.textLineFragments().size(), 2u);
        const QRectF line = fragment.textLineFragments().front().typographicBounds();
        const QRectF extra = fragment.textLineFragments().back().typographicBounds();
        const QImage image = painted.render();
        const QPointF origin = painted.originOf(fragment);
        // 380 lies right of the text and within the view's 400 points.
        EXPECT_TRUE(near(pixel(image, 380, origin.y() + line.bottom() - 0.5), grey));
        EXPECT_TRUE(near(pixel(image, 380, origin.y() + extra.top() + 1.5), Qt::white));
        EXPECT_TRUE(near(pixel(image, 380, origin.y() + extra.center().y()), Qt::white));
    }
    {
        SCOPED_TRACE("a code line of its own");
        const Painted painted("code\nafter", code);
        // With text after it the fragment holds only the code line, so here the background goes
        // down to the frame's bottom.
        const QRectF frame = painted.frameInView(0);
        const QImage image = painted.render();
        EXPECT_TRUE(near(pixel(image, 380, frame.bottom() - 0.5), grey));
        EXPECT_TRUE(near(pixel(image, 380, frame.bottom() + 1.5), Qt::white));
    }
}

TEST(MarkdownTextLayoutFragment, CodeBlockColourMatchesWithinStrictlyLessThanTheTolerance)
{
    const Painted painted("x\n");
    const MarkdownTextLayoutFragment &fragment = painted.fragment(0);
    struct Case {
        double red, green, blue;
        bool matches;
    };
    // A channel off by 0.029 matches and one off by 0.03 does not. The third case is off by 0.029
    // in two channels and still matches, so differences are judged channel by channel and not
    // added up. The failing cases move one channel each.
    const Case cases[] = {
        {0.5, 0.5, 0.5, true},     {0.529, 0.5, 0.5, true},  {0.5, 0.471, 0.529, true},
        {0.53, 0.5, 0.5, false},   {0.5, 0.47, 0.5, false},  {0.5, 0.5, 0.53, false},
        {0.5, 0.5, 0.9, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fragment.isCodeBlockBackground(Color::srgb(c.red, c.green, c.blue)), c.matches)
            << c.red << ", " << c.green << ", " << c.blue;
    // Alpha plays no part.
    EXPECT_TRUE(fragment.isCodeBlockBackground(Color::srgb(0.5, 0.5, 0.5, 0.1)));
}

// ---- Task boxes and bullets -------------------------------------------------------------------------

namespace {

struct TaskList : Painted {
    // "- [ ] open" then "- [x] done"; each box is clear text carrying its state. Boxes are taller
    // than a bare line: the spacing keeps them apart.
    TaskList()
        : Painted("- [ ] open\n- [x] done\n", [](platform::TextStorage &storage) {
              // Set over the whole text, newlines included, so that both paragraphs get the gap.
              storage.addAttribute(AttributeName::paragraphStyle, spaced(4, 6), Range(0, storage.length()));
              storage.addAttribute(AttributeName::foregroundColor, Color::clear(), Range(0, 5));
              storage.addAttribute(AttributeName::foregroundColor, Color::clear(), Range(11, 5));
              // The attribute's presence marks a box and its value is the state, so `false` still
              // paints one. The first line is 11 units long, which puts the second box at 13.
              storage.addAttribute(AttributeKey::taskCheckbox(), false, Range(2, 3));
              storage.addAttribute(AttributeKey::taskCheckbox(), true, Range(13, 3));
          })
    {
    }

    // The square the box is painted in, worked out from the line's geometry and the font.
    QRectF expectedBox(qsizetype boxLocation) const
    {
        const auto &f = fragment(boxLocation);
        const auto at = f.characterOrigin(boxLocation, originOf(f));
        EXPECT_TRUE(at.has_value());
        // Both are positive distances from the baseline, `a` upwards and `d` downwards.
        const double a = font.ascender(), d = -font.descender();
        const double markerWidth = platform::StringDrawing::sizeWithAttributes("[ ]", {{AttributeName::font, font}}).width();
        // The smaller of 1.2 times the marker's width and 1.2 times the line's height. For a
        // marker 15 wide, a = 13 and d = 3 that is min(18, 19) = 18.
        const double side = std::min(std::floor(markerWidth * 1.2), std::floor(std::ceil(a + d) * 1.2));
        // Centred on the marker only when the box is narrower. With 15 and 18 the offset would be
        // -1.5, so it is held at 0 and the box starts at the marker's left edge instead of
        // reaching out to its left.
        const double x = at->point.x() + std::max((markerWidth - side) * 0.5, 0.0);
        // The middle of the text lies (d - a) / 2 from the baseline, 5 above it for a = 13 and d =
        // 3. Half a side of 18 further up, the box starts 14 above the baseline.
        const double y = at->point.y() + (d - a) * 0.5 - side * 0.5;
        return QRectF(x, y, side, side);
    }
};

} // namespace

TEST(MarkdownTextLayoutFragment, TaskBoxesShowTheirStateInTheThemeColours)
{
    TaskList painted;
    const QImage image = painted.render();
    const QRectF open = painted.expectedBox(2);
    const QRectF done = painted.expectedBox(13);
    // A degenerate square would let the ink counts below pass or fail for the wrong reason.
    ASSERT_GE(open.width(), 1);

    // The unticked box is an outline in the muted colour, inside its square, hollow in the middle.
    const Ink openInk = inkIn(image, open.adjusted(-4, -4, 4, 4), bluish);
    // At least half of the outline's length in strongly coloured pixels: more than 36 for a side
    // of 18. The slack is for edges blended over two pixels.
    EXPECT_GT(openInk.count, 4 * int(open.width()) / 2);
    EXPECT_TRUE(open.adjusted(-1, -1, 1, 1).contains(QRectF(openInk.box))) << openInk.box.x() << "," << openInk.box.y();
    EXPECT_TRUE(near(pixel(image, open.center().x(), open.center().y()), Qt::white));
    EXPECT_EQ(inkIn(image, open, reddish).count, 0);

    // The ticked box is filled in the body colour.
    const Ink doneInk = inkIn(image, done.adjusted(-2, -2, 2, 2), reddish);
    // Tells a filled box from an outline: with a side of 18 a one pixel outline covers 68 of 324
    // pixels, well under a third.
    EXPECT_GT(doneInk.count, int(done.width() * done.height()) / 3);
    EXPECT_TRUE(done.adjusted(-1, -1, 1, 1).contains(QRectF(doneInk.box)));
    EXPECT_EQ(inkIn(image, done, bluish).count, 0);
}

TEST(MarkdownTextLayoutFragment, TaskBoxesAndBulletsGiveWayToASelectionThatOverlapsThem)
{
    struct Case {
        Range selection;
        bool painted;
    };
    // The first task's box is (2, 3); the bullet marker of "- item" is (0, 1). Touching is not overlapping.
    const Case boxCases[] = {
        {Range(0, 0), true}, {Range(3, 0), true}, {Range(0, 2), true}, {Range(5, 3), true},
        {Range(4, 1), false}, {Range(0, 3), false}, {Range(2, 3), false}, {Range(0, 20), false},
    };
    for (const Case &c : boxCases) {
        SCOPED_TRACE("box, selection " + std::to_string(c.selection.location) + "+" + std::to_string(c.selection.length));
        // A fresh view for each case, so no selection carries over from the last one.
        TaskList painted;
        painted.view->setSelectedRange(c.selection);
        const Ink ink = inkIn(painted.render(), painted.expectedBox(2).adjusted(-2, -2, 2, 2), bluish);
        EXPECT_EQ(ink.count > 0, c.painted);
    }

    const Case bulletCases[] = {
        {Range(0, 0), true}, {Range(1, 3), true}, {Range(0, 1), false}, {Range(0, 4), false},
    };
    for (const Case &c : bulletCases) {
        SCOPED_TRACE("bullet, selection " + std::to_string(c.selection.location) + "+"
                     + std::to_string(c.selection.length));
        Painted painted("- item\n", [](platform::TextStorage &storage) {
            storage.addAttribute(AttributeName::foregroundColor, Color::clear(), Range(0, 2));
            storage.addAttribute(AttributeKey::bulletListMarker(), true, Range(0, 1));
        });
        painted.view->setSelectedRange(c.selection);
        const QRectF frame = painted.frameInView(0);
        // The first 20 points of the line, where the bullet stands.
        const Ink ink = inkIn(painted.render(), QRectF(frame.left(), frame.top(), 20, frame.height()), reddish);
        EXPECT_EQ(ink.count > 0, c.painted);
    }
}

TEST(MarkdownTextLayoutFragment, BulletSitsOverItsHiddenMarkerInTheBodyColour)
{
    struct Case {
        const char *text;
        AttributeValue mark;
        bool painted;
    };
    // Only the boolean `true` asks for a bullet. `false` and the integer 1 must both be refused,
    // so the attribute's type counts as well as its value. The "*" case shows that the bullet does
    // not depend on the marker's character.
    const Case cases[] = {
        {"- item\n", AttributeValue(true), true},
        {"* item\n", AttributeValue(true), true},
        {"- item\n", AttributeValue(false), false},
        {"- item\n", AttributeValue(qint64(1)), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Painted painted(c.text, [&](platform::TextStorage &storage) {
            storage.addAttribute(AttributeName::foregroundColor, Color::clear(), Range(0, 2));
            storage.addAttribute(AttributeKey::bulletListMarker(), c.mark, Range(0, 1));
        });
        const MarkdownTextLayoutFragment &fragment = painted.fragment(0);
        const auto at = fragment.characterOrigin(0, painted.originOf(fragment));
        ASSERT_TRUE(at.has_value());
        const QRectF frame = painted.frameInView(0);
        const Ink ink = inkIn(painted.render(), frame, reddish);
        // These cases also show that the item's text gives no red ink, so red in the painted cases
        // is the bullet's.
        if (!c.painted) {
            EXPECT_EQ(ink.count, 0);
            continue;
        }
        ASSERT_GT(ink.count, 3);
        const double markerWidth = painted.font.width(QString::fromLatin1(c.text, 1));
        const double bulletWidth = painted.font.width(QStringLiteral("\u2022"));
        // Horizontally over the marker, vertically between the baseline and the ascender.
        EXPECT_GE(ink.box.left(), std::floor(at->point.x()) - 1);
        // The bullet may be wider than the "-" it covers, so the wider of the two sets the right
        // limit.
        EXPECT_LE(ink.box.right(), at->point.x() + std::max(markerWidth, bulletWidth) + 1);
        EXPECT_LT(ink.box.bottom(), at->point.y() + 1);
        EXPECT_GT(ink.box.top(), at->point.y() - painted.font.ascender());
    }
}

// ---- Rules and quote bars -----------------------------------------------------------------------------

TEST(MarkdownTextLayoutFragment, ThematicBreakIsAOnePointRuleAcrossTheContainer)
{
    const Painted painted("above\n---\nbelow", [](platform::TextStorage &storage) {
        storage.addAttribute(AttributeName::foregroundColor, Color::clear(), Range(6, 3));
        storage.addAttribute(AttributeKey::thematicBreak(), true, Range(6, 3));
    });
    const MarkdownTextLayoutFragment &rule = painted.fragment(6);
    const QRectF surface = rule.renderingSurfaceBounds();
    // Surface bounds are relative to the fragment's origin. Minus the frame's x is therefore the
    // container's left edge, from which the surface runs over the full width.
    EXPECT_EQ(surface.x(), -rule.layoutFragmentFrame().x());
    EXPECT_EQ(surface.width(), painted.containerWidth());

    // Four pixels per point, so that the rule's place shows to a quarter of a point.
    const int scale = 4;
    const QImage image = painted.render(scale);
    const QPointF origin = painted.originOf(rule);
    const QRectF line = rule.textLineFragments().front().typographicBounds();
    const double centre = origin.y() + line.y() + line.height() * 0.5;
    // Down one column the rule adds up to one point of colour at 0.4, centred on the line.
    const double fullInk = 255 - overWhite(ruleGreen, 0.4).red();
    // Close to the left edge, in the middle and close to the right edge, so a rule that stops
    // short of the container fails.
    for (const double x : {origin.x() + 0.1, origin.x() + 200.1, origin.x() + painted.containerWidth() - 0.1}) {
        // Summing ink instead of looking for coloured rows makes the check independent of how the
        // rule falls on the pixel grid: spread over five rows with blended ends, it still gives
        // the same total and the same centre.
        double ink = 0, weighted = 0;
        const QRectF frame = painted.frameInView(6);
        for (int y = int(frame.top() * scale); y < int(frame.bottom() * scale); ++y) {
            const int amount = 255 - qRed(image.pixel(int(x * scale), y));
            ink += amount;
            // Weighted by the pixel's centre, converted back to points.
            weighted += amount * (y + 0.5) / scale;
        }
        EXPECT_NEAR(ink, fullInk * scale, 3 * scale) << "column " << x;
        // The divisor is at least 1, so a column without any ink fails the comparison instead of
        // dividing by zero.
        EXPECT_NEAR(weighted / std::max(ink, 1.0), centre, 0.2) << "column " << x;
    }
    // The other paragraphs get no rule.
    const QRectF above = painted.frameInView(0);
    // The area is given in device pixels, hence the scaling. It starts at 300 points, past the end
    // of the word "above".
    EXPECT_EQ(inkIn(image, QRectF(300 * scale, above.top() * scale, 90 * scale, above.height() * scale),
                    [](QRgb p) { return qRed(p) < 250; })
                  .count,
              0);
}

TEST(MarkdownTextLayoutFragment, QuoteLinesGetOneBarPerLevel)
{
    struct Case {
        const char *name;
        AttributeValue level;
        int bars;
    };
    // The text has three ">" in every case, so the number of bars has to come from the attribute.
    // Zero, negative and non-integer levels give none.
    const Case cases[] = {
        {"level 1", AttributeValue(qint64(1)), 1},
        {"level 3", AttributeValue(qint64(3)), 3},
        {"level 0", AttributeValue(qint64(0)), 0},
        {"negative level", AttributeValue(qint64(-2)), 0},
        {"a double is no level", AttributeValue(2.0), 0},
    };
    const QColor barColour = overWhite(mutedBlue, 0.5);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The text starts right of where any bar can be.
        platform::ParagraphStyle indented;
        // Four bars would reach to 7.5 + 54 = 61.5, so an indent of 80 keeps the letters out of
        // every sampled pixel.
        indented.firstLineHeadIndent = indented.headIndent = 80;
        const Painted painted("> > > quote\n", [&](platform::TextStorage &storage) {
            storage.addAttribute(AttributeName::paragraphStyle, indented, Range(0, 12));
            storage.addAttribute(AttributeKey::blockquoteLevel(), c.level, Range(0, 11));
        });
        const MarkdownTextLayoutFragment &fragment = painted.fragment(0);
        const QPointF origin = painted.originOf(fragment);
        const QRectF line = fragment.textLineFragments().front().typographicBounds();
        const double top = origin.y() + line.top();
        const QImage image = painted.render();
        // One position more than the highest level has bars, so a surplus bar would be noticed.
        for (int k = 0; k < 4; ++k) {
            // Bar k covers [4.5, 7.5) + 18k: its whole pixels 5 and 6, top to bottom of the line.
            const double left = origin.x() + 4.5 + 18 * k;
            const bool expected = k < c.bars;
            for (const double y : {top + 0.5, top + line.height() * 0.5, top + line.height() - 0.5}) {
                // Only the two whole pixels are sampled; the half covered ones at 4 and 7 would be
                // a blend.
                for (const double x : {left + 1, left + 2}) {
                    const QRgb p = pixel(image, x, y);
                    EXPECT_TRUE(near(p, expected ? barColour : QColor(Qt::white), 4))
                        << "bar " << k << " at " << x << "," << y << " " << describe(p);
                }
            }
            // 10.5 points in for the first bar: the gap before the next one has to stay white.
            EXPECT_TRUE(near(pixel(image, left + 6, top + line.height() * 0.5), Qt::white));
        }
        // Nothing below the line.
        EXPECT_TRUE(near(pixel(image, origin.x() + 6, top + line.height() + 1.5), Qt::white));
    }
}

// ---- Pictures ---------------------------------------------------------------------------------------

namespace {

platform::Image redImage(int width, int height)
{
    QImage pixels(width, height, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(QColor(255, 0, 0));
    // A scale of 1 makes one pixel one point, so the picture's size in points is its pixel size.
    return platform::Image(pixels, 1.0);
}

} // namespace

TEST(MarkdownTextLayoutFragment, PicturesArePlacedByTheirKindAndWideTablesAreLeftToTheirOverlay)
{
    enum class Kind { inlinePicture, block, preview, wideTable };
    struct Case {
        const char *name;
        Kind kind;
    };
    const Case cases[] = {
        {"inline", Kind::inlinePicture},
        {"block, centred on its line", Kind::block},
        {"preview below its line", Kind::preview},
        {"wide table", Kind::wideTable},
    };
    const QSizeF size(40, 30);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype anchor = 6; // the "X" of the second paragraph
        const Painted painted("above\nX\nbelow", [&](platform::TextStorage &storage) {
            // No text ink over the picture.
            storage.addAttribute(AttributeName::foregroundColor, Color::clear(), Range(0, storage.length()));
            // What every kind shares; the marks below build on it. A preview is a block picture
            // with an offset, and a wide table is a block picture with a natural width of 900,
            // more than twice the 400 points of the view.
            platform::Attributes picture{{AttributeKey::latexRenderedImage(), redImage(40, 30)},
                                         {AttributeKey::latexImageBounds(), QRectF(QPointF(0, -4), size)}};
            if (c.kind != Kind::inlinePicture)
                picture.insert(AttributeKey::latexIsBlock(), true);
            if (c.kind == Kind::preview)
                picture.insert(AttributeKey::latexBlockOffsetY(), 5.0);
            if (c.kind == Kind::wideTable)
                picture.insert(AttributeKey::scrollableBlockNaturalWidth(), 900.0);
            storage.addAttributes(picture, Range(anchor, 1));
        });
        const MarkdownTextLayoutFragment &fragment = painted.fragment(anchor);
        const QPointF origin = painted.originOf(fragment);
        const auto at = fragment.characterOrigin(anchor, origin);
        ASSERT_TRUE(at.has_value());
        const QRectF line = fragment.textLineFragments().front().typographicBounds();
        const double lineTop = origin.y() + line.top();

        QRectF expected;
        switch (c.kind) {
        // A negative bounds y lowers an inline picture: its bottom edge sits 4 below the baseline.
        case Kind::inlinePicture: expected = QRectF(at->point.x(), at->point.y() + 4 - 30, 40, 30); break;
        case Kind::block: expected = QRectF(at->point.x(), lineTop + (line.height() - 30) * 0.5, 40, 30); break;
        // The offset counts from the line's top, and the line's height plays no part.
        case Kind::preview: expected = QRectF(at->point.x(), lineTop + 5, 40, 30); break;
        case Kind::wideTable: break;
        }

        const QImage image = painted.render();
        // The whole view is searched, so a picture painted in the wrong place or a second copy is
        // found too.
        const Ink red = inkIn(image, QRectF(0, 0, 400, 240), [](QRgb p) { return near(p, QColor(255, 0, 0), 8); });
        const QRectF surface = fragment.renderingSurfaceBounds().translated(origin);
        if (c.kind == Kind::wideTable) {
            EXPECT_EQ(red.count, 0);
            // The qualified call goes past the override to the base class: a wide table leaves the
            // surface as it would be without any picture.
            EXPECT_EQ(fragment.renderingSurfaceBounds(), fragment.platform::TextLayoutFragment::renderingSurfaceBounds());
            continue;
        }
        EXPECT_TRUE(expected.adjusted(-1, -1, 1, 1).contains(QRectF(red.box)))
            << red.box.x() << "," << red.box.y() << " " << red.box.width() << "x" << red.box.height();
        // 1064 of the picture's 1200 pixels, which allows for a blended pixel along every edge
        // when the position is fractional.
        EXPECT_GE(red.count, 38 * 28);
        // Block pictures reach past the line and widen the surface to hold them; inline ones do not.
        if (c.kind == Kind::inlinePicture) {
            EXPECT_EQ(fragment.renderingSurfaceBounds(), fragment.platform::TextLayoutFragment::renderingSurfaceBounds());
        } else {
            // Both rectangles are in the view's coordinates here. Ink beyond the rendering surface
            // is not sure to be drawn or refreshed, so the surface has to hold the whole picture.
            EXPECT_TRUE(surface.contains(expected)) << surface.top() << " " << expected.top();
        }
    }
}
