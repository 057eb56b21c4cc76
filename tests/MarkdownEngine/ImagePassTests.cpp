// Image links and image embeds with a provider that gives pictures of known sizes.

#include "FakeMediaServices.h"
#include "QtPrinters.h"
#include "StylingTestSupport.h"

#include "MarkdownEngine/LayoutBridge.h"
#include "MarkdownEngine/RenderingAttributeKeys.h"
#include "platform/text/TextContainer.h"
#include "platform/text/TextLayoutManager.h"

#include <gtest/gtest.h>

using namespace md;
using media_test::FakeMedia;
using media_test::flattened;
using media_test::solidImage;
using platform::Range;
namespace Name = platform::AttributeName;

namespace {

// A bridge over a layout manager whose container is `width` wide with `padding` at each end.
std::shared_ptr<LayoutBridge> bridgeWithContainer(double width, double padding)
{
    // The height is unbounded, so only the width can limit a picture. Padding counts at both ends:
    // 600 with a padding of 5 leaves 590.
    auto manager = std::make_shared<platform::TextLayoutManager>();
    auto container = std::make_shared<platform::TextContainer>(QSizeF(width, platform::TextContainer::unbounded));
    container->setLineFragmentPadding(padding);
    manager->setTextContainer(container);
    return std::make_shared<LayoutBridge>(manager);
}

// Runs both image passes and joins their runs, embeds first. The order is kept because flattened
// applies runs one after another, and a later run overrides an earlier one where both set the same
// attribute.
StylingRuns imageRuns(const MarkdownStyler::StylingContext &context)
{
    StylingRuns runs = MarkdownStyler::styleImageEmbeds(context);
    const StylingRuns links = MarkdownStyler::styleImageLinks(context);
    runs.insert(runs.end(), links.begin(), links.end());
    return runs;
}

// The one unit that carries a picture, or -1 (a second one fails the test).
qsizetype pictureAnchor(const platform::AttributedString &styled)
{
    // Goes through every character even after a hit, so a picture attribute that spreads over two
    // characters is reported and not overlooked.
    qsizetype found = -1;
    for (qsizetype i = 0; i < styled.length(); ++i) {
        if (styled.attributes(i).contains(AttributeKey::latexRenderedImage())) {
            EXPECT_EQ(found, -1) << "a second picture at " << i;
            found = i;
        }
    }
    return found;
}

} // namespace

// A link is raised to at least 50 wide, while an embed without a width keeps its natural size; an
// embed that asks for a width gets it between 50 and the available width. Heights follow the
// natural proportions.
TEST(ImagePasses, PictureSizesFollowTheAvailableWidthAndTheKind)
{
    struct Row {
        const char *name;
        QString text;
        QSizeF natural;
        std::optional<QSizeF> container; // width and padding; none: no bridge
        QSizeF drawn;
    };
    // 1000 x 500 in 590 available points becomes 590 x 295, and a 20 x 10 link becomes 50 x 25.
    // Without a bridge, or when padding uses up the container as with 10 - 2 * 5 = 0, the width
    // falls back to 650. For the zero-width row solidImage still makes a pixel one wide, but
    // reports a size of 0 x 30.
    const Row rows[] = {
        {"large link, 600 container", "![a](pic.png)", {1000, 500}, QSizeF(600, 5), {590, 295}},
        {"small link enlarged", "![a](pic.png)", {20, 10}, QSizeF(600, 5), {50, 25}},
        {"small embed kept", "![[pic]]", {20, 10}, QSizeF(600, 5), {20, 10}},
        {"embed asks below the minimum", "![[pic|30]]", {20, 10}, QSizeF(600, 5), {50, 25}},
        {"embed asks 400", "![[pic|400]]", {20, 10}, QSizeF(600, 5), {400, 200}},
        {"embed asks more than fits", "![[pic|900]]", {20, 10}, QSizeF(600, 5), {590, 295}},
        {"no bridge", "![a](pic.png)", {1000, 500}, std::nullopt, {650, 325}},
        {"container no wider than its padding", "![a](pic.png)", {1000, 500}, QSizeF(10, 5), {650, 325}},
        {"zero width shown as it is", "![a](pic.png)", {0, 30}, QSizeF(600, 5), {0, 30}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FakeMedia media;
        // A link looks its picture up by the whole destination and an embed by its bare name, so
        // the key depends on the syntax.
        media.images->images.insert(row.text.contains("[[") ? "pic" : "pic.png",
                                    solidImage(row.natural.width(), row.natural.height()));
        const auto bridge = row.container ? bridgeWithContainer(row.container->width(), row.container->height())
                                          : nullptr;
        const auto context = media.context(row.text, -1, bridge);
        const platform::AttributedString styled = flattened(row.text, imageRuns(context));
        const qsizetype anchor = pictureAnchor(styled);
        ASSERT_GE(anchor, 0);
        const platform::Attributes at = styled.attributes(anchor);
        EXPECT_EQ(at.value(AttributeKey::latexImageBounds()).rectValue(), QRectF(QPointF(0, 0), row.drawn));
        EXPECT_EQ(at.value(AttributeKey::latexIsBlock()).boolValue(), true);
        const auto style = at.value(Name::paragraphStyle).paragraphStyleValue();
        ASSERT_TRUE(style.has_value());
        // The line must be as tall as the picture, or the picture would run into its neighbours,
        // but never lower than the font's own line. The 20 x 10 embed shows the second case if the
        // font's line is taller than 10.
        EXPECT_DOUBLE_EQ(style->minimumLineHeight, std::max(row.drawn.height(), context.baseFont.lineHeight()));
        EXPECT_DOUBLE_EQ(style->paragraphSpacingBefore, 8);
        // Only a lower bound, so the test leaves room for a paragraph style that asks for more
        // space below.
        EXPECT_GE(style->paragraphSpacing, 8);
        EXPECT_EQ(style->alignment, platform::TextAlignment::left);
    }
}

TEST(ImagePasses, AwayFromTheCaretThePictureReplacesTheSource)
{
    struct Row {
        QString text;
        qsizetype anchor;
    };
    // Exactly one character carries the picture. In "  ![alt](pic.png)" the alt text begins at 2 +
    // 2 = 4; in "![[ pic | 300 ]]" the blank at 3 is skipped, which also gives 4.
    const Row rows[] = {
        {"  ![alt](pic.png)", 4},   // the alt text's first character; the blanks before go too
        {"![](pic.png)", 1},        // no alt text: the "[" of the opening marker
        {"![[ pic | 300 ]]", 4},    // the embed's first non-blank character
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        FakeMedia media;
        media.images->images.insert("pic.png", solidImage(100, 40));
        media.images->images.insert("pic", solidImage(100, 40));
        const auto context = media.context(row.text);
        const platform::AttributedString styled = flattened(row.text, imageRuns(context));
        EXPECT_EQ(pictureAnchor(styled), row.anchor);
        EXPECT_TRUE(styled.attributes(row.anchor).contains(AttributeKey::latexImageBounds()));
        // Without a vertical offset the picture sits on the line itself, in place of the source.
        // The offset belongs to the preview shown while the caret is in the token.
        EXPECT_FALSE(styled.attributes(row.anchor).contains(AttributeKey::latexBlockOffsetY()));
        // Every other character is clear and takes no width, the url's included.
        const platform::Font &marker = context.latexMarkerFont;
        for (qsizetype i = 0; i < row.text.size(); ++i) {
            if (i == row.anchor)
                continue;
            SCOPED_TRACE(i);
            const platform::Attributes at = styled.attributes(i);
            EXPECT_EQ(at.value(Name::foregroundColor).colorValue(), platform::Color::clear());
            EXPECT_EQ(at.value(Name::font).fontValue(), marker);
            // A kern of minus the character's own width in the marker font cancels its advance. It
            // is worked out for each character, so the hidden source takes no room however long it
            // is. A missing kern reads as 0 and fails for any character that has a width.
            EXPECT_DOUBLE_EQ(at.value(Name::kern).doubleValue().value_or(0), -marker.width(row.text.mid(i, 1)));
        }
    }
    // The link asks for its destination exactly as written; the embed for its parsed request.
    FakeMedia media;
    // The passes are called for their requests alone and the runs are dropped. The link comes
    // first, so its request is at index 0. The blank before "my" must survive, because a
    // destination is not trimmed as an embed's name is.
    MarkdownStyler::styleImageLinks(media.context("![a]( my pic.png)"));
    MarkdownStyler::styleImageEmbeds(media.context("![[pic|300]]"));
    ASSERT_EQ(media.images->requests.size(), 2u);
    EXPECT_EQ(media.images->requests[0], (EmbeddedImageRequest {" my pic.png", std::nullopt, std::nullopt}));
    EXPECT_EQ(media.images->requests[1], (EmbeddedImageRequest {"pic", std::nullopt, 300.0}));
}

TEST(ImagePasses, AtTheCaretTheSourceStaysAndThePreviewIsDrawnBelow)
{
    for (const QString &text : {QString("![alt](pic.png)"), QString("![[pic]]")}) {
        SCOPED_TRACE(text.toStdString());
        FakeMedia media;
        media.images->images.insert("pic.png", solidImage(100, 40));
        media.images->images.insert("pic", solidImage(100, 40));
        // Offset 3 lies inside both texts, so the token is active and its source must stay
        // readable.
        const auto context = media.context(text, 3);
        const StylingRuns runs = imageRuns(context);
        const platform::AttributedString styled = flattened(text, runs);
        const double line = context.baseFont.lineHeight();
        for (qsizetype i = 0; i < text.size(); ++i) {
            SCOPED_TRACE(i);
            const platform::Attributes at = styled.attributes(i);
            EXPECT_EQ(at.value(AttributeKey::latexImageBounds()).rectValue(), QRectF(0, 0, 100, 40));
            // The preview starts one text line plus a gap of 8 below the top, clear of the source.
            EXPECT_EQ(at.value(AttributeKey::latexBlockOffsetY()).doubleValue(), 8 + line);
            EXPECT_FALSE(at.contains(Name::kern)); // the source keeps its width
            const auto style = at.value(Name::paragraphStyle).paragraphStyleValue();
            ASSERT_TRUE(style.has_value());
            // Minimum and maximum are both pinned to the font's line height, so the 40 point
            // picture cannot stretch the line being edited. Its room comes from the paragraph
            // spacing instead.
            EXPECT_DOUBLE_EQ(style->minimumLineHeight, line);
            EXPECT_DOUBLE_EQ(style->maximumLineHeight, line);
            // The picture's 40 plus a gap of 8 on either side makes 56. Less space would let the
            // next paragraph run into the preview.
            EXPECT_DOUBLE_EQ(style->paragraphSpacing, 8 + 8 + 40);
        }
        // Only one run carries the picture, over the whole token.
        EXPECT_EQ(std::count_if(runs.begin(), runs.end(),
                                [](const StylingRun &run) {
                                    // The bounds checked above are on every character, but they
                                    // must come from a single run. Several runs with the picture
                                    // would be several places to draw it.
                                    return run.attributes.contains(AttributeKey::latexRenderedImage());
                                }),
                  1);
        EXPECT_EQ(styled.attributes(0).value(Name::foregroundColor).colorValue(), media.configuration.theme.mutedText);
    }
}

TEST(ImagePasses, WithoutAPictureOrAParagraphOfTheirOwnOnlyMarkersAreMuted)
{
    struct Row {
        const char *name;
        QString text;
        qsizetype caret;
    };
    // A picture needs a paragraph of its own, a provider that has it and a name to ask for. Each
    // row lacks one of these, and having the caret on the token does not make up for it.
    const Row rows[] = {
        {"link beside text", "see ![a](pic.png) here", -1},
        {"link beside text, caret on it", "see ![a](pic.png) here", 7},
        {"embed beside text", "see ![[pic]] here", -1},
        {"provider has nothing", "![a](other.png)", -1},
        {"embed with an empty name", "![[ | 300]]", -1},
        {"empty embed", "![[]]", -1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FakeMedia media;
        media.images->images.insert("pic.png", solidImage(100, 40));
        media.images->images.insert("pic", solidImage(100, 40));
        const auto context = media.context(row.text, row.caret);
        const StylingRuns runs = imageRuns(context);
        const auto token = std::find_if(context.tokens.begin(), context.tokens.end(), [](const MarkdownToken &t) {
            return t.kind == MarkdownTokenKind::imageLink || t.kind == MarkdownTokenKind::imageEmbed;
        });
        // Makes sure the text really produced an image token; otherwise a tokenizer that ignored
        // it could pass for a styler that left it alone.
        ASSERT_NE(token, context.tokens.end());
        // One run per marker and nothing more, in the order of the marker ranges. Comparing the
        // whole attribute set below also rules out a font, kern or picture added next to the muted
        // colour.
        ASSERT_EQ(runs.size(), size_t(token->markerRanges.size()));
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].range, token->markerRanges[qsizetype(i)]);
            EXPECT_EQ(runs[i].attributes,
                      (platform::Attributes {{Name::foregroundColor, media.configuration.theme.mutedText}}));
        }
    }
    // Inside code nothing at all.
    FakeMedia media;
    media.images->images.insert("pic.png", solidImage(100, 40));
    // Covers inline and fenced code. Here even the muted markers are absent, although the provider
    // does have the picture.
    for (const QString &text : {QString("`![a](pic.png)`"), QString("```\n![a](pic.png)\n```")})
        EXPECT_TRUE(imageRuns(media.context(text)).empty()) << text.toStdString();
}

TEST(ImagePasses, EmbedsOfOneImageShareItsPictureAtTheirOwnSizes)
{
    FakeMedia media;
    const QString id = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
    media.images->images.insert(id, solidImage(200, 100));
    // Names and widths differ and only the id is shared, so a single request shows that the id
    // decides which picture is used.
    const QString text = "![[a|" + id + "|100]]\n\n![[b|" + id + "|300]]";
    const platform::AttributedString styled = flattened(text, MarkdownStyler::styleImageEmbeds(media.context(text)));
    EXPECT_EQ(media.images->requests.size(), 1u);
    // Offset 3 is the "a" after "![[", the first character of the embed and thus the one that
    // carries the picture.
    const platform::Attributes first = styled.attributes(3);
    const platform::Attributes second = styled.attributes(text.indexOf("b|"));
    // The natural size of 200 x 100 is halved to 100 x 50 for the first embed and enlarged to 300
    // x 150 for the second. Both widths are below the 650 used without a bridge, so neither is
    // cut.
    EXPECT_EQ(first.value(AttributeKey::latexImageBounds()).rectValue(), QRectF(0, 0, 100, 50));
    EXPECT_EQ(second.value(AttributeKey::latexImageBounds()).rectValue(), QRectF(0, 0, 300, 150));
    // The shared picture is not resized for either embed; the drawn size lives in the bounds
    // alone.
    EXPECT_EQ(first.value(AttributeKey::latexRenderedImage()), second.value(AttributeKey::latexRenderedImage()));
}

TEST(ImagePasses, AnImageLinkInsideTextHidesItsDestinationAwayFromTheCaret)
{
    // With the default services nothing is drawn: the link reads as its alt text, as a link does.
    const QString text = "see ![apic](pic.png) here";
    // Searches with the bracket because "pic" also occurs in the alt text "apic", which must stay
    // visible.
    const qsizetype destination = text.indexOf("(pic");
    for (const qsizetype caret : {qsizetype(-1), qsizetype(text.indexOf("pic)"))}) {
        SCOPED_TRACE(caret);
        styling_test::StyledView styled(text);
        styled.styleAll(caret);
        const bool away = caret < 0;
        // "(pic.png)" shrinks to the near-invisible marker size, the url itself clear.
        const double hiddenSize = styled.configuration.markers.hiddenMarkerFontSize;
        // The destination "(pic.png)" is nine characters long: seven for the url and one for each
        // bracket.
        for (qsizetype i = destination; i < destination + 9; ++i) {
            const platform::Attributes at = styled.storage().attributes(i);
            EXPECT_EQ(at.value(Name::font).fontValue()->pointSize() == hiddenSize, away) << i;
            // Only offsets 1 to 7, the url itself, are checked for the clear colour. The brackets
            // are markers, and for them just the font size is checked.
            if (i > destination && i < destination + 8) {
                EXPECT_EQ(at.value(Name::foregroundColor).colorValue() == platform::Color::clear(), away) << i;
            }
        }
        // The alt text is shown either way.
        EXPECT_NE(styled.storage().attributes(text.indexOf("apic")).value(Name::foregroundColor).colorValue(),
                  platform::Color::clear());
    }
}
